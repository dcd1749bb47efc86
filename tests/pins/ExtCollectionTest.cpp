/*
 * Exercises TVokExtCollection: how items join and leave, the order of the ItemAdded and Update
 * hooks against registered observers, the change marker, update batching, item IDs, index moves,
 * range errors and Assign. TTestCollection and TTestObserver append every hook they receive to
 * g_log, which the fixture points at m_log. Each observer reports the item's index and the
 * collection's change marker as they stand at the moment of the call. Tests call Fill to create
 * captioned items A, B, C…, perform one operation, and compare the exact log or the resulting
 * caption string.
 */
#include "pins/VokExtCollection.h"
#include "tests/support/Errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using testsupport::ErrorOf;

// ---------------------------------------------------------------- small test classes

/// Everything the collections and observers below report, in order.
std::vector<std::string>* g_log = nullptr;

// Entries are dropped while no fixture has installed g_log.
void Log(const std::string& entry) {
    if (g_log != nullptr) {
        g_log->push_back(entry);
    }
}

/// An item with one integer and one string published property, plus a read-only one that
/// `Assign` must leave alone.
class TTestItem : public TVokExtCollectionItem {
  public:
    explicit TTestItem(TVokExtCollection* collection) : TVokExtCollectionItem(collection) {}
    // Items without a caption log "destroyed " with a trailing space, which several expected logs
    // rely on.
    ~TTestItem() override { Log("destroyed " + m_caption); }

    // Serial has no setter, so it is read-only and Assign leaves it uncopied.
    static const TVokClassInfo& ClassInfo() {
        using T = TTestItem;
        static const TVokClassInfo info(
            "TTestItem", &TVokExtCollectionItem::ClassInfo(), nullptr,
            {TVokProp::Integer("Level", &T::GetLevel, &T::SetLevel, 0),
             TVokProp::String("Caption", &T::m_caption, &T::m_caption, ""),
             TVokProp::Integer("Serial", &T::m_serial, nullptr, 0)});
        return info;
    }
    const TVokClassInfo& GetClassInfo() const override { return ClassInfo(); }
    std::string GetDisplayName() const override { return m_caption; }

    int GetLevel() const { return m_level; }
    // Changed(false) makes the collection report an Update for this one item. The report is held
    // back while an update batch is open.
    void SetLevel(int level) {
        m_level = level;
        Changed(false);
    }

    std::string m_caption;
    int m_serial = 0;

  private:
    int m_level = 0;
};

/// A different item class, for the class checks of `Assign`.
class TOtherItem : public TVokExtCollectionItem {
  public:
    using TVokExtCollectionItem::TVokExtCollectionItem;
    static const TVokClassInfo& ClassInfo() {
        static const TVokClassInfo info("TOtherItem", &TVokExtCollectionItem::ClassInfo(), nullptr,
                                        {});
        return info;
    }
    const TVokClassInfo& GetClassInfo() const override { return ClassInfo(); }
};

/// Whose constructor fails after the base has joined the collection.
class TFailingItem : public TVokExtCollectionItem {
  public:
    // Throws after the base constructor has already joined the collection, so the collection has
    // to remove the half-built item itself.
    explicit TFailingItem(TVokExtCollection* collection) : TVokExtCollectionItem(collection) {
        throw std::runtime_error("no item today");
    }
    static const TVokClassInfo& ClassInfo() {
        static const TVokClassInfo info("TFailingItem", &TVokExtCollectionItem::ClassInfo(),
                                        nullptr, {});
        return info;
    }
    const TVokClassInfo& GetClassInfo() const override { return ClassInfo(); }
};

/// Logs its hooks; `ItemAdded` sees the item complete and can be made to fail.
class TTestCollection : public TVokExtCollection {
  public:
    // Defaults to TTestItem items and has no owner.
    explicit TTestCollection(
        TVokCollectionItemClass itemClass = TVokCollectionItemClass::Of<TTestItem>())
        : TVokExtCollection(nullptr, std::move(itemClass)) {}
    // The test of collection destruction expects items to be freed newest first with no hook or
    // observer call.
    ~TTestCollection() override { DestroyItems(); }

    bool m_failItemAdded = false;

  protected:
    void ItemAdded(TVokExtCollectionItem* item) override {
        // The cast succeeds only once the item is fully constructed, so " complete" in the log
        // shows when the hook runs.
        auto* testItem = dynamic_cast<TTestItem*>(item);
        Log("ItemAdded " + std::to_string(item->GetID()) + " at " +
            std::to_string(item->GetIndex()) + (testItem != nullptr ? " complete" : ""));
        // Lets a test make Add fail after the item is built.
        if (m_failItemAdded) {
            throw std::runtime_error("refused");
        }
    }
    void Update(TVokExtCollectionItem* item) override {
        // A null item means an update of the whole collection.
        Log(item == nullptr ? "Update all" : "Update " + std::to_string(item->GetID()));
    }
};

class TTestObserver : public IVokCollectionObserver {
  public:
    TTestObserver(std::string name, TVokExtCollection& collection)
        : m_name(std::move(name)), m_collection(collection) {}

    void ItemAdded(TVokExtCollectionItem* item) override { Report("added", item); }
    void ItemRemoving(TVokExtCollectionItem* item) override { Report("removing", item); }

    bool m_throws = false;
    std::function<void()> m_onNotify;

  private:
    void Report(const std::string& what, TVokExtCollectionItem* item) {
        // Reports the index at notification time, so a removal logs the index the item still
        // occupies.
        Log(m_name + " " + what + " " + std::to_string(item->GetID()) + " at " +
            std::to_string(m_collection.IndexOf(item)) + " marker " +
            std::to_string(m_collection.GetChangeMarker()));
        // Lets a test act in the middle of a notification.
        if (m_onNotify) {
            m_onNotify();
        }
        // Throws only after logging, so the log still shows the call was made.
        if (m_throws) {
            throw std::runtime_error("observer failed");
        }
    }

    std::string m_name;
    TVokExtCollection& m_collection;
};

class ExtCollectionTest : public ::testing::Test {
  protected:
    void SetUp() override { g_log = &m_log; }
    void TearDown() override { g_log = nullptr; }

    /// Adds `count` items captioned "A", "B", … and forgets what that logged.
    void Fill(int count) {
        for (int index = 0; index < count; ++index) {
            // Captions come from 'A' + index, so index 2 gets "C".
            static_cast<TTestItem*>(m_collection.Add())->m_caption = std::string(1, 'A' + index);
        }
        // Clears the log, so a test sees only its own operations.
        m_log.clear();
    }
    std::string Captions() const {
        std::string result;
        // Joins captions in index order, for example "ABC".
        for (int index = 0; index < m_collection.GetCount(); ++index) {
            result += static_cast<TTestItem*>(m_collection.GetItem(index))->m_caption;
        }
        return result;
    }

    std::vector<std::string> m_log;
    TTestCollection m_collection;
    // The observers keep a reference to m_collection, which is declared and therefore constructed
    // before them.
    TTestObserver m_first{"first", m_collection};
    TTestObserver m_second{"second", m_collection};
};

using TLog = std::vector<std::string>;

// ---------------------------------------------------------------- notification order

TEST_F(ExtCollectionTest, AddAndInsertAnnounceTheCompleteItemInPlaceThenUpdate) {
    Fill(2);
    m_collection.AddObserver(&m_first);
    m_collection.AddObserver(&m_second);
    // Re-adding a registered observer does not make it hear twice.
    m_collection.AddObserver(&m_first); // again: still told once
    // The insert resets the marker to -1 before the observers run.
    m_collection.SetChangeMarker(0);

    // Fill used IDs 0 and 1, so the inserted item gets ID 2. The order is: hook, then each
    // observer, then one whole-collection update.
    TVokExtCollectionItem* item = m_collection.Insert(1);
    EXPECT_EQ(m_log, (TLog{"ItemAdded 2 at 1 complete", "first added 2 at 1 marker -1",
                           "second added 2 at 1 marker -1", "Update all"}));
    EXPECT_EQ(m_collection.GetItem(1), item);
    EXPECT_EQ(m_collection.GetChangeMarker(), -1);

    m_log.clear();
    m_collection.Add();
    // Add appends at index 3 with the next ID, 3.
    EXPECT_EQ(m_log, (TLog{"ItemAdded 3 at 3 complete", "first added 3 at 3 marker -1",
                           "second added 3 at 3 marker -1", "Update all"}));
}

TEST_F(ExtCollectionTest, ExtractTellsObserversWhileInPlaceAndKeepsTheItemAlive) {
    Fill(3);
    m_collection.AddObserver(&m_first);
    TVokExtCollectionItem* middle = m_collection.GetItem(1);

    // Extract hands over ownership, so the unique_ptr frees the item later.
    std::unique_ptr<TVokExtCollectionItem> extracted(m_collection.Extract(middle));
    // Observers hear the removal while the item is still at index 1, and no ItemAdded hook fires.
    EXPECT_EQ(m_log, (TLog{"first removing 1 at 1 marker -1", "Update all"}));
    EXPECT_EQ(Captions(), "AC");
    EXPECT_EQ(extracted->GetCollection(), nullptr);
    EXPECT_EQ(extracted->GetIndex(), -1);
    EXPECT_EQ(static_cast<TTestItem*>(extracted.get())->m_caption, "B");

    // Destroying it later no longer touches the collection.
    m_log.clear();
    extracted.reset();
    // The extracted item no longer belongs to a collection, so destroying it logs only its own
    // destructor.
    EXPECT_EQ(m_log, (TLog{"destroyed B"}));
    EXPECT_EQ(m_collection.GetCount(), 2);

    EXPECT_EQ(ErrorOf([&] { m_collection.Extract(nullptr); }),
              "Cannot extract an item that is not in this collection of TTestItem items");
}

TEST_F(ExtCollectionTest, DeleteTellsObserversThenFreesTheItem) {
    Fill(3);
    m_collection.AddObserver(&m_first);
    m_collection.Delete(0);
    // Observers are told first, then the item is freed, then the whole collection is updated.
    EXPECT_EQ(m_log, (TLog{"first removing 0 at 0 marker -1", "destroyed A", "Update all"}));
    EXPECT_EQ(Captions(), "BC");
}

TEST_F(ExtCollectionTest, DestroyingAnItemRemovesItFromItsCollection) {
    Fill(3);
    m_collection.AddObserver(&m_first);
    m_collection.SetChangeMarker(0);
    delete m_collection.GetItem(1);
    // The derived destructor logs first. Removal happens afterwards, while the item still holds
    // index 1.
    EXPECT_EQ(m_log, (TLog{"destroyed B", "first removing 1 at 1 marker -1", "Update all"}));
    EXPECT_EQ(Captions(), "AC");
    EXPECT_EQ(m_collection.GetChangeMarker(), -1);
}

TEST_F(ExtCollectionTest, ThrowingObserversDoNotBreakTheChange) {
    m_collection.AddObserver(&m_first);
    m_collection.AddObserver(&m_second);
    m_first.m_throws = true;

    // A throwing observer is swallowed: the second observer is still told, and the add and delete
    // both complete.
    EXPECT_NO_THROW(m_collection.Add());
    EXPECT_EQ(m_collection.GetCount(), 1);
    EXPECT_NO_THROW(m_collection.Delete(0));
    EXPECT_EQ(m_collection.GetCount(), 0);
    EXPECT_EQ(m_log, (TLog{"ItemAdded 0 at 0 complete", "first added 0 at 0 marker -1",
                           "second added 0 at 0 marker -1", "Update all",
                           "first removing 0 at 0 marker -1", "second removing 0 at 0 marker -1",
                           "destroyed ", "Update all"}));
}

TEST_F(ExtCollectionTest, AnObserverMayUnregisterAnotherDuringANotification) {
    m_collection.AddObserver(&m_first);
    m_collection.AddObserver(&m_second);
    // Removes the second observer during the first one's notification, so the second is never
    // called for this add.
    m_first.m_onNotify = [this] { m_collection.RemoveObserver(&m_second); };
    m_collection.Add();
    EXPECT_EQ(m_log,
              (TLog{"ItemAdded 0 at 0 complete", "first added 0 at 0 marker -1", "Update all"}));
}

TEST_F(ExtCollectionTest, FailingItemAddedOrConstructorLeavesNothingBehind) {
    m_collection.AddObserver(&m_first);
    m_collection.m_failItemAdded = true;
    EXPECT_EQ(ErrorOf([&] { m_collection.Add(); }), "refused");
    EXPECT_EQ(m_collection.GetCount(), 0);
    // The add is undone: the item is destroyed, observers never hear of it, and no update is
    // reported.
    EXPECT_EQ(m_log, (TLog{"ItemAdded 0 at 0 complete", "destroyed "}));

    m_log.clear();
    // A collection whose item constructor throws.
    TTestCollection failing(TVokCollectionItemClass::Of<TFailingItem>());
    failing.AddObserver(&m_first);
    EXPECT_EQ(ErrorOf([&] { failing.Add(); }), "no item today");
    EXPECT_EQ(failing.GetCount(), 0);
    // The half-built item was never announced, so observers hear nothing of it.
    EXPECT_EQ(m_log, (TLog{"Update all"}));
}

TEST_F(ExtCollectionTest, ItemChangesReportTheItemAndBatchesUpdateOnce) {
    Fill(2);
    auto* item = static_cast<TTestItem*>(m_collection.GetItem(1));
    m_collection.SetChangeMarker(0);
    // Reports an update of item ID 1 alone and resets the marker.
    item->SetLevel(5);
    EXPECT_EQ(m_log, (TLog{"Update 1"}));
    EXPECT_EQ(m_collection.GetChangeMarker(), -1);

    m_log.clear();
    // Batches nest. Per-item updates inside a batch are suppressed, and only the outermost
    // EndUpdate emits one whole-collection update.
    m_collection.BeginUpdate();
    m_collection.BeginUpdate();
    m_collection.Add();
    item->SetLevel(6);
    m_collection.Delete(0);
    m_collection.EndUpdate();
    EXPECT_EQ(m_collection.GetUpdateCount(), 1);
    m_collection.EndUpdate();
    EXPECT_EQ(m_log, (TLog{"ItemAdded 2 at 2 complete", "destroyed A", "Update all"}));

    // An EndUpdate without a matching BeginUpdate throws.
    EXPECT_EQ(ErrorOf([&] { m_collection.EndUpdate(); }),
              "EndUpdate without BeginUpdate on a collection of TTestItem items");
}

TEST_F(ExtCollectionTest, ClearFreesNewestFirstInOneUpdate) {
    Fill(3);
    m_collection.Clear();
    // One update follows the three deletions.
    EXPECT_EQ(m_log, (TLog{"destroyed C", "destroyed B", "destroyed A", "Update all"}));
    m_log.clear();
    // Clearing an empty collection reports nothing.
    m_collection.Clear();
    EXPECT_TRUE(m_log.empty());
}

TEST_F(ExtCollectionTest, DestroyingTheCollectionFreesItemsNewestFirstWithoutCallbacks) {
    {
        // Destroyed at the end of the scope while m_first is registered, yet the log shows only
        // destructors.
        TTestCollection doomed;
        doomed.Add();
        static_cast<TTestItem*>(doomed.Add())->m_caption = "2";
        static_cast<TTestItem*>(doomed.GetItem(0))->m_caption = "1";
        doomed.AddObserver(&m_first);
        m_log.clear();
    }
    EXPECT_EQ(m_log, (TLog{"destroyed 2", "destroyed 1"}));
}

// ---------------------------------------------------------------- places and IDs

struct TMoveCase {
    int from;
    int to;
    const char* order;
};

class ExtCollectionMoveTest : public ExtCollectionTest,
                              public ::testing::WithParamInterface<TMoveCase> {};

TEST_P(ExtCollectionMoveTest, SetIndexMovesAndShiftsTheOthers) {
    Fill(4);
    TVokExtCollectionItem* item = m_collection.GetItem(GetParam().from);
    item->SetIndex(GetParam().to);
    EXPECT_EQ(Captions(), GetParam().order);
    EXPECT_EQ(item->GetIndex(), GetParam().to);
    for (int index = 0; index < m_collection.GetCount(); ++index) {
        EXPECT_EQ(m_collection.GetItem(index)->GetIndex(), index);
    }
    // Moving an item onto its own place reports nothing.
    EXPECT_EQ(m_log, GetParam().from == GetParam().to ? TLog{} : TLog{"Update all"});
}

// For example {0, 3}: removing A leaves BCD, and placing it at 3 gives BCDA.
INSTANTIATE_TEST_SUITE_P(ExtCollectionMoves, ExtCollectionMoveTest,
                         ::testing::Values(TMoveCase{0, 3, "BCDA"}, TMoveCase{3, 0, "DABC"},
                                           TMoveCase{1, 2, "ACBD"}, TMoveCase{2, 1, "ACBD"},
                                           TMoveCase{2, 2, "ABCD"}));

TEST_F(ExtCollectionTest, IdsAreUniqueAndNeverGivenTwice) {
    Fill(3);
    // Deleting C (ID 2) and A (ID 0) leaves B with ID 1. The next IDs are 3 and 4, so freed IDs
    // are not reused.
    m_collection.Delete(2);
    m_collection.Delete(0);
    EXPECT_EQ(m_collection.Add()->GetID(), 3);
    EXPECT_EQ(m_collection.Insert(0)->GetID(), 4);
    // After Insert(0) the order is IDs 4, 1, 3, so ID 1 sits at index 1.
    EXPECT_EQ(m_collection.FindItemID(1), m_collection.GetItem(1));
    EXPECT_EQ(m_collection.FindItemID(0), nullptr);
    EXPECT_EQ(m_collection.IndexOf(nullptr), -1);

    // An item moved to another collection gets that collection's next ID.
    TTestCollection other;
    other.Add();
    TVokExtCollectionItem* moved = m_collection.GetItem(0);
    m_log.clear();
    // Leaves the old collection with an update, then joins the other one through its hook and
    // update. There it gets ID 1, because the other collection already used ID 0.
    moved->SetCollection(&other);
    EXPECT_EQ(moved->GetID(), 1);
    EXPECT_EQ(moved->GetIndex(), 1);
    EXPECT_EQ(m_collection.GetCount(), 2);
    EXPECT_EQ(m_log, (TLog{"Update all", "ItemAdded 1 at 1 complete", "Update all"}));
}

struct TRangeCase {
    const char* operation;
    std::function<void(TVokExtCollection&)> action;
    const char* message;
};

class ExtCollectionRangeTest : public ExtCollectionTest,
                               public ::testing::WithParamInterface<TRangeCase> {};

// A failed operation must leave the items, the marker and the log untouched.
TEST_P(ExtCollectionRangeTest, BadIndexThrowsNamingIndexAndCountAndChangesNothing) {
    Fill(3);
    m_collection.SetChangeMarker(0);
    try {
        GetParam().action(m_collection);
        FAIL() << "no error";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), GetParam().message);
    }
    EXPECT_EQ(Captions(), "ABC");
    EXPECT_EQ(m_collection.GetChangeMarker(), 0);
    EXPECT_TRUE(m_log.empty());
}

// The last argument names each instance after its operation.
INSTANTIATE_TEST_SUITE_P(
    ExtCollectionOperations, ExtCollectionRangeTest,
    ::testing::Values(
        TRangeCase{"GetItemNegative", [](auto& c) { c.GetItem(-1); },
                   "Index out of range = -1 (count 3)"},
        TRangeCase{"GetItemPastEnd", [](auto& c) { c.GetItem(3); },
                   "Index out of range = 3 (count 3)"},
        TRangeCase{"Delete", [](auto& c) { c.Delete(3); }, "Index out of range = 3 (count 3)"},
        TRangeCase{"Insert", [](auto& c) { c.Insert(4); }, "Index out of range = 4 (count 3)"},
        TRangeCase{"SetIndex", [](auto& c) { c.GetItem(0)->SetIndex(3); },
                   "Index out of range = 3 (count 3)"}),
    [](const auto& info) { return std::string(info.param.operation); });

// ---------------------------------------------------------------- assigning

TEST_F(ExtCollectionTest, AssignReplacesItemsAndCopiesWritablePublishedProperties) {
    TTestCollection source;
    auto* first = static_cast<TTestItem*>(source.Add());
    first->SetLevel(7);
    first->m_caption = "seven";
    first->m_serial = 99;
    static_cast<TTestItem*>(source.Add())->m_caption = "empty";
    // Fill runs after the source is built, so its log clearing also drops the source's own
    // entries.
    Fill(3);

    // Replaces the three existing items with copies of the source's two.
    m_collection.Assign(&source);
    ASSERT_EQ(m_collection.GetCount(), 2);
    auto* copy = static_cast<TTestItem*>(m_collection.GetItem(0));
    EXPECT_EQ(copy->GetLevel(), 7);
    EXPECT_EQ(copy->GetDisplayName(), "seven");
    EXPECT_EQ(copy->m_serial, 0); // read-only: not copied
    EXPECT_EQ(m_collection.GetItem(1)->GetDisplayName(), "empty");
    // The copies are new objects, not the source's items moved over.
    EXPECT_NE(m_collection.GetItem(0), first);
    // One update for the whole assignment, after the old items went and the new ones came.
    EXPECT_EQ(std::count(m_log.begin(), m_log.end(), "Update all"), 1);
    EXPECT_EQ(m_log.back(), "Update all");
}

TEST_F(ExtCollectionTest, AssignRefusesOtherItemClassesAndLeavesTheTargetAlone) {
    Fill(2);
    TTestCollection others(TVokCollectionItemClass::Of<TOtherItem>());
    others.Add();
    // A different item class is refused before anything changes.
    EXPECT_EQ(ErrorOf([&] { m_collection.Assign(&others); }),
              "Cannot assign a collection of TOtherItem items to a collection of TTestItem items");
    EXPECT_EQ(Captions(), "AB");

    EXPECT_EQ(ErrorOf([&] { m_collection.GetItem(0)->Assign(others.GetItem(0)); }),
              "Cannot assign a TOtherItem to a TTestItem");
    // An item of the base class shares no properties but is accepted.
    TVokExtCollectionItem plain(nullptr);
    EXPECT_NO_THROW(m_collection.GetItem(0)->Assign(&plain));
    // The base display name is the class name.
    EXPECT_EQ(plain.GetDisplayName(), "TVokExtCollectionItem");
}

} // namespace
