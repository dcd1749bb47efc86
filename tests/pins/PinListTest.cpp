/*
 * Tests pin lists, pin naming and state dispatchers, all under the fixture's form `m_form`. Small
 * test pins are built on the library's pin bases: a real source, a real sink that can also take
 * boolean state, a boolean state pin, and a placeholder. `TTestNode` publishes pins and lists
 * through its class info, so pin names can be derived from property paths. Each test makes nodes
 * with `Node`, attaches pins or lists, and then checks counts, names and the values passed between
 * dispatcher members. Tests also read the live counts of pins and dispatchers before and after, to
 * check that lists and dispatchers free exactly what they own.
 */
#include "pins/VokComponent.h"
#include "pins/VokPin.h"
#include "pins/VokPinList.h"
#include "pins/VokStateDispatcher.h"
#include "tests/support/PinFixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A type id other than the boolean one; a state pin built with it can't link with the other
// boolean pins (see IncompatibleStatePinsAreRefused).
constexpr TVokGuid kOtherStateType = TVokGuid::Parse("{C4E81A09-5D2B-4F7E-A613-9B0D27E4F85C}");

// Source pin that offers only the real stream type and accepts no other type in QueryType.
class TTestSource : public TVokSourcePin {
  public:
    explicit TTestSource(TVokComponent* owner) : TVokSourcePin(owner) {
        AddStreamTypeId(kVokRealType);
    }
    bool QueryType(const TVokGuid& typeId) const override { return typeId == kVokRealType; }
};

// A real sink; with `stateToo` it also takes boolean state values and counts them.
class TTestSink : public TVokSinkPin {
  public:
    // The added stream types and QueryType must agree: boolean is added only with `stateToo`, so a
    // plain sink is refused by a state pin (the `realOnly` check in
    // SinkJoiningAStatePinLeavesItsSource).
    explicit TTestSink(TVokComponent* owner, bool stateToo = false)
        : TVokSinkPin(owner), m_stateToo(stateToo) {
        AddStreamTypeId(kVokRealType);
        if (stateToo) {
            AddStreamTypeId(kVokBoolType);
        }
    }
    bool QueryType(const TVokGuid& typeId) const override {
        return typeId == kVokRealType || (m_stateToo && typeId == kVokBoolType);
    }
    // Counts only supplied boolean operations; any other operation is ignored, and an empty result
    // is returned either way.
    TVokNotifyResults Receive(const TVokGuid& /*typeId*/, TVokNotifyOperation* operation,
                              TVokNotifyFlags /*flags*/) override {
        if (OperationAs<TVokSuppliedBoolOperation>(operation) != nullptr) {
            ++m_stateValues;
        }
        return {};
    }

    int m_stateValues = 0;

  private:
    const bool m_stateToo;
};

// A boolean state pin: sends its value on link changes, passes value operations on, and takes
// the value of any value operation it receives.
class TTestBoolPin : public TVokStatePin {
  public:
    // Registers DispatchState as the link handler for its type, so values sent to linked pins pass
    // through it first.
    TTestBoolPin(TVokComponent* owner, bool value, const TVokGuid& typeId = kVokBoolType)
        : TVokStatePin(owner), m_typeId(typeId), m_value(value) {
        AddStreamType(typeId, TVokLinkHandler::Of<&TTestBoolPin::DispatchState>(this));
    }
    bool QueryType(const TVokGuid& typeId) const override { return typeId == m_typeId; }
    // Adopts the value of each supplied boolean operation and counts it, so tests can tell how
    // many values reached this pin.
    TVokNotifyResults Receive(const TVokGuid& /*typeId*/, TVokNotifyOperation* operation,
                              TVokNotifyFlags /*flags*/) override {
        if (const auto* value = OperationAs<TVokSuppliedBoolOperation>(operation)) {
            m_value = value->GetValue();
            ++m_received;
        }
        return {};
    }
    bool GetValue() const { return m_value; }
    // Returns early on an unchanged value, so setting the same value twice notifies only once (the
    // second `SetValue(false)` leaves `m_received` unchanged).
    void SetValue(bool value) {
        if (value == m_value) {
            return;
        }
        m_value = value;
        TRef<TVokSuppliedBoolOperation> operation = MakeRef<TVokSuppliedBoolOperation>(value);
        Notify(operation.Get());
    }

    int m_received = 0;

  private:
    // Keeps the sender's own value in step with any value it passes on, skips receivers that don't
    // accept this pin's type, and then either sends the current value or forwards the operation.
    TVokNotifyResults DispatchState(TVokBasicPin* receiver, const TVokGuid& typeId,
                                    TVokNotifyFlags flags, TVokNotifyOperation* operation) {
        if (const auto* value = OperationAs<TVokSuppliedBoolOperation>(operation)) {
            m_value = value->GetValue();
        }
        if (!receiver->QueryType(m_typeId)) {
            return {};
        }
        // On a link change the operation may carry no value, so a fresh operation holding
        // `m_value` is sent instead; this is how a new member gets the group's value, as when the
        // sink's `m_stateValues` becomes 1.
        if (flags.Contains(nfLinkChanged)) {
            TRef<TVokSuppliedBoolOperation> current = MakeRef<TVokSuppliedBoolOperation>(m_value);
            return receiver->Receive(typeId, current.Get(), flags);
        }
        return receiver->Receive(typeId, operation, flags);
    }

    const TVokGuid m_typeId;
    bool m_value;
};

// Stands for a pin named by a form description before it exists.
class TTestPlaceholder : public TVokBasicPin {
  public:
    // Reports itself as a sink placeholder and only records what the list does to it: whether it
    // is held and which real pin it was handed over to.
    TVokPinKind GetPinKind() const override { return vpkSink; }
    bool IsPlaceholder() const override { return true; }
    void SetHeldByList(bool held) override { m_held = held; }
    void HandOverTo(TVokBasicPin* pin) override { m_handedTo = pin; }

    bool m_held = false;
    TVokBasicPin* m_handedTo = nullptr;
};

// A published sub-object that is neither a component nor a pin list (like a channel item).
class TTestChannel : public TVokPersistent, public IVokPublished {
  public:
    // Publishes one object property, "Pin", and names no parent class info; the pin inside is
    // therefore named through the path Comp2.Channel.Pin.
    static const TVokClassInfo& ClassInfo() {
        static const TVokClassInfo info("TPinListTestChannel", nullptr, nullptr,
                                        {TVokProp::Object("Pin", &TTestChannel::GetPin)});
        return info;
    }
    const TVokClassInfo& GetClassInfo() const override { return ClassInfo(); }
    TVokBasicPin* GetPin() const { return m_pin.get(); }

    TVokPinPtr<TVokBasicPin> m_pin;
};

// A component publishing whichever of its pins and pin lists a test fills in.
class TTestNode : public TVokComponent {
  public:
    TTestNode(TVokComponent* owner, const std::string& name) : TVokComponent(owner) {
        SetName(name);
    }

    static const TVokClassInfo& ClassInfo() {
        using T = TTestNode;
        // The parent is the component's class info, so the node's name and owner chain apply. The
        // pin is named by the first published property that holds it. `m_unpublishedPin` has no
        // property here, which is why its pin name comes out empty.
        static const TVokClassInfo info("TPinListTestNode", &TVokComponent::ClassInfo(), nullptr,
                                        {
                                            TVokProp::Object("Channel", &T::GetChannel),
                                            TVokProp::Object("InputPin", &T::GetInputPin),
                                            TVokProp::Object("OutputPin", &T::GetOutputPin),
                                            TVokProp::Object("InputPins", &T::GetInputPins),
                                            TVokProp::Object("OutputPins", &T::GetOutputPins),
                                        });
        return info;
    }
    const TVokClassInfo& GetClassInfo() const override { return ClassInfo(); }

    TTestChannel* GetChannel() const { return m_channel.get(); }
    TVokBasicPin* GetInputPin() const { return m_inputPin.get(); }
    TVokBasicPin* GetOutputPin() const { return m_outputPin.get(); }
    TVokPinList* GetInputPins() const { return m_inputPins.get(); }
    TVokPinList* GetOutputPins() const { return m_outputPins.get(); }

    std::unique_ptr<TTestChannel> m_channel;
    TVokPinPtr<TVokBasicPin> m_inputPin;
    TVokPinPtr<TVokBasicPin> m_outputPin;
    TVokPinPtr<TVokBasicPin> m_unpublishedPin;
    std::unique_ptr<TVokPinList> m_inputPins;
    std::unique_ptr<TVokPinListOwner> m_outputPins;
};

// Growth callback for owner lists: each call makes a new real source whose component is the list's
// owner.
TVokPinListOwner::TCreateCallback CreateSources() {
    return [](TVokPinListOwner& list) -> TVokBasicPin* { return new TTestSource(list.GetOwner()); };
}

using namespace testsupport;

// Fixture whose template arguments select the live counts it tracks; `Node` makes a test node with
// the form as its owner.
class PinListTest : public TFormTest<kLivePins, kLiveOperations, kLiveDispatchers> {
  protected:
    TTestNode* Node(const std::string& name) { return new TTestNode(m_form.get(), name); }
};

// ---------------------------------------------------------------- pin lists

TEST_F(PinListTest, DefaultDisplayNameIsStoredEmpty) {
    // Writing a display name equal to the index's default ("Pin [i]") stores it empty, so the name
    // then follows whatever index the pin moves to.
    TTestNode* scope = Node("ZemScope1");
    scope->m_inputPins = std::make_unique<TVokPinList>(scope, true);
    TVokPinList& list = *scope->m_inputPins;
    list.Add(new TTestSink(scope));
    list.Add(new TTestSink(scope));
    list.SetPinDisplayName(0, "Pin [0]");
    EXPECT_EQ(list.GetPinDisplayName(0), "Pin [0]");
    // At index 1 the same text is not the default and is stored as given.
    list.SetPinDisplayName(1, "Pin [0]");
    // After the swap, the pin with the empty name sits at index 1 and reads "Pin [1]". The pin
    // whose name "Pin [0]" was stored at index 1 now sits at 0 and still reads "Pin [0]".
    list.Exchange(0, 1);
    EXPECT_EQ(list.GetPinDisplayName(1), "Pin [1]"); // the empty name follows the index
    EXPECT_EQ(list.GetPinDisplayName(0), "Pin [0]");
    // "Pin [5]" differs from index 0's default, so it is stored and moves with the pin to index 1.
    list.SetPinDisplayName(0, "Pin [5]");
    list.Exchange(0, 1);
    EXPECT_EQ(list.GetPinDisplayName(1), "Pin [5]");
    // Out of range: renaming is ignored, reading raises.
    list.SetPinDisplayName(2, "X");
    list.SetPinDisplayName(-1, "X");
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_THROW(list.GetPinDisplayName(2), std::out_of_range);
    EXPECT_THROW(list.GetPin(2), std::out_of_range);
    EXPECT_THROW(list.Exchange(0, 2), std::out_of_range);
    EXPECT_THROW(list.Delete(-1), std::out_of_range);
    EXPECT_THROW(list.Add(nullptr), std::invalid_argument);
}

TEST_F(PinListTest, ExchangeSwapsNamesAndPins) {
    TTestNode* scope = Node("ZemScope1");
    scope->m_inputPins = std::make_unique<TVokPinList>(scope, true);
    TVokPinList& list = *scope->m_inputPins;
    auto* left = new TTestSink(scope);
    auto* right = new TTestSink(scope);
    list.AddNamed(left, "Left");
    list.AddNamed(right, "Right");
    list.Exchange(0, 1);
    EXPECT_EQ(list.GetPin(0), right);
    EXPECT_EQ(list.GetPin(1), left);
    EXPECT_EQ(list.GetPinDisplayName(0), "Right");
    EXPECT_EQ(list.GetPinDisplayName(1), "Left");
    EXPECT_EQ(list.IndexOf(left), 1);
    // The full name uses the stored display name, while the index name uses "_Pin" plus the
    // current index (1 after the swap).
    EXPECT_EQ(left->GetFullName(true), "Form1.ZemScope1.InputPins.Left");
    EXPECT_EQ(left->GetFullIndexName(true), "Form1.ZemScope1.InputPins._Pin1");
}

TEST_F(PinListTest, OwnerListKeepsItsCountBetweenMinimumAndMaximum) {
    TTestNode* spectrum = Node("DruSpectrum1");
    std::vector<TVokBasicPin*> removed;
    std::vector<bool> aliveWhenRemoved;
    // Records, for each removal, whether the pin was still listed and still pointed at this list
    // when the callback ran; all true shows that the callback comes before the pin leaves.
    auto onRemove = [&](TVokPinListOwner& list, TVokBasicPin* pin) {
        removed.push_back(pin);
        aliveWhenRemoved.push_back(list.IndexOf(pin) >= 0 && pin->GetPinList() == &list);
    };
    const int64_t before = TVokBasicPin::LiveCount();
    // As the checks show, the last two arguments act as a maximum of 8 and a minimum of 1: the
    // list starts with one pin, SetCount(0) keeps it, and SetCount(20) stops at 8.
    spectrum->m_outputPins =
        std::make_unique<TVokPinListOwner>(spectrum, onRemove, CreateSources(), 8, 1);
    TVokPinListOwner& list = *spectrum->m_outputPins;
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_TRUE(list.OwnsPins());
    list.SetCount(0);
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_TRUE(removed.empty());
    list.SetCount(20);
    EXPECT_EQ(list.GetCount(), 8);
    EXPECT_EQ(TVokBasicPin::LiveCount(), before + 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(list.GetPin(i)->GetPinList(), &list);
    }
    // Shrinking from 8 to 5 is expected to remove the last three, in the order 7, 6, 5.
    const std::vector<TVokBasicPin*> last{list.GetPin(7), list.GetPin(6), list.GetPin(5)};
    // The published Count property goes through SetCount.
    TVokPinListOwner::ClassInfo().SetValue(&list, "Count", int64_t{5});
    EXPECT_EQ(std::get<int64_t>(TVokPinListOwner::ClassInfo().GetValue(&list, "Count")), 5);
    EXPECT_EQ(removed, last); // from the end
    EXPECT_EQ(aliveWhenRemoved, std::vector<bool>(3, true));
    EXPECT_EQ(TVokBasicPin::LiveCount(), before + 5);
    // The list frees every pin when it goes, minimum or not, unlinking them first.
    TVokPinPtr<TTestSink> sink = MakePin<TTestSink>(spectrum);
    ASSERT_TRUE(list.GetPin(0)->Connect(sink.get()));
    spectrum->m_outputPins.reset();
    EXPECT_EQ(TVokBasicPin::LiveCount(), before + 1);
    EXPECT_EQ(sink->GetSourcePin(), nullptr);
}

TEST_F(PinListTest, OwnerListWithoutCreateCallbackCannotGrow) {
    TTestNode* node = Node("Comp1");
    // Without a create callback the list can't build even its minimum of 2 pins, so it starts
    // empty and SetCount can't grow it.
    TVokPinListOwner list(node, nullptr, nullptr, 8, 2);
    EXPECT_EQ(list.GetCount(), 0);
    list.SetCount(4);
    EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(PinListTest, OwningListFreesAndSharingListForgets) {
    TTestNode* node = Node("Comp1");
    // The flag decides ownership: the owning list destroys pins it drops, and the sharing list
    // only unlists them.
    TVokPinList owning(node, true);
    TVokPinList sharing(node, false);
    const int64_t before = TVokBasicPin::LiveCount();
    auto* a = new TTestSink(node);
    auto* b = new TTestSink(node);
    auto* c = new TTestSink(node);
    owning.Add(a);
    owning.Add(b);
    owning.Add(c);
    // Deleting index 1 destroys b, leaving a and c alive (before + 2).
    owning.Delete(1);
    EXPECT_EQ(TVokBasicPin::LiveCount(), before + 2);
    owning.Remove(c);
    EXPECT_EQ(TVokBasicPin::LiveCount(), before + 1);
    EXPECT_EQ(owning.GetCount(), 1);
    owning.Clear();
    EXPECT_EQ(TVokBasicPin::LiveCount(), before);

    TVokPinPtr<TTestSink> kept = MakePin<TTestSink>(node);
    sharing.Add(kept.get());
    EXPECT_EQ(kept->GetPinList(), &sharing);
    sharing.Clear();
    EXPECT_EQ(kept->GetPinList(), nullptr);
    EXPECT_EQ(TVokBasicPin::LiveCount(), before + 1);
    // A pin destroyed while listed leaves the list.
    sharing.Add(kept.get());
    kept.reset();
    EXPECT_EQ(sharing.GetCount(), 0);
}

TEST_F(PinListTest, OnlyPinsOfTheListsOwnerRecordTheList) {
    TTestNode* scope = Node("ZemScope1");
    TTestNode* other = Node("Comp1");
    TVokPinPtr<TTestSink> own = MakePin<TTestSink>(scope);
    TVokPinPtr<TTestSink> foreign = MakePin<TTestSink>(other);
    // `foreign` belongs to another node, so it is listed but doesn't record the list as its own;
    // the list's root name still comes from its owner's form.
    TVokPinList list(scope, false);
    list.Add(own.get());
    list.Add(foreign.get());
    EXPECT_EQ(own->GetPinList(), &list);
    EXPECT_EQ(foreign->GetPinList(), nullptr);
    EXPECT_EQ(list.GetRootName(), "Form1");
    // Destroyed first, the foreign pin still leaves the list (no dangling entry).
    foreign.reset();
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetPin(0), own.get());
}

TEST_F(PinListTest, RealPinFillsTheFirstPendingPlaceholder) {
    TTestNode* adder = Node("ZemAdd1");
    TVokPinList list(adder, false);
    TVokPinPtr<TTestPlaceholder> first = MakePin<TTestPlaceholder>();
    TVokPinPtr<TTestPlaceholder> second = MakePin<TTestPlaceholder>();
    TVokPinPtr<TTestSink> real = MakePin<TTestSink>(adder);
    // While the owner loads, placeholders go into pending slots and not into the count; a real pin
    // added next fills the first pending slot, and that placeholder is released and handed over to
    // it.
    adder->BeginLoading();
    list.Add(first.get());
    list.Add(second.get());
    EXPECT_TRUE(first->m_held);
    EXPECT_EQ(list.GetPendingCount(), 2);
    EXPECT_EQ(list.GetCount(), 0);
    list.Add(real.get());
    EXPECT_EQ(first->m_handedTo, real.get());
    EXPECT_FALSE(first->m_held);
    EXPECT_EQ(second->m_handedTo, nullptr);
    EXPECT_EQ(list.GetPin(0), real.get());
    EXPECT_EQ(list.GetCount(), 1);
    // Once loading is over, slots nobody filled are dropped.
    adder->Loaded();
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetPendingCount(), 0);
    EXPECT_FALSE(second->m_held);
    EXPECT_THROW(list.GetPin(1), std::out_of_range);
}

// ---------------------------------------------------------------- names

TEST_F(PinListTest, NamesOfAPinInAnOwnedList) {
    TTestNode* spectrum = Node("DruSpectrum1");
    // A minimum of 2 makes the list create two sources at once. They are named "Pin [i]" for
    // display and "_Pin i" by index, both under the list's property name.
    spectrum->m_outputPins =
        std::make_unique<TVokPinListOwner>(spectrum, nullptr, CreateSources(), 8, 2);
    TVokBasicPin* pin = spectrum->m_outputPins->GetPin(0);
    EXPECT_EQ(pin->GetFullName(true), "Form1.DruSpectrum1.OutputPins.Pin [0]");
    EXPECT_EQ(pin->GetFullName(false), "DruSpectrum1.OutputPins.Pin [0]");
    EXPECT_EQ(pin->GetFullIndexName(true), "Form1.DruSpectrum1.OutputPins._Pin0");
    EXPECT_EQ(pin->GetFullIndexName(false), "DruSpectrum1.OutputPins._Pin0");
    EXPECT_EQ(pin->GetPinName(), "OutputPins.Pin [0]");
    EXPECT_EQ(pin->GetPinIndexName(), "OutputPins._Pin0");
    EXPECT_EQ(pin->GetOwnerPath(), "DruSpectrum1.OutputPins");
    EXPECT_EQ(pin->GetRootName(), "Form1");
    EXPECT_EQ(pin->GetRoot(), m_form.get());
    EXPECT_EQ(spectrum->m_outputPins->GetPin(1)->GetFullIndexName(true),
              "Form1.DruSpectrum1.OutputPins._Pin1");
}

TEST_F(PinListTest, NamesOfAPropertyPin) {
    TTestNode* audioIn = Node("DruDSAudioIn1");
    // A pin held directly by a published property has the property name as both its display name
    // and its index name.
    audioIn->m_outputPin = MakePin<TTestSource>(audioIn);
    TVokBasicPin* pin = audioIn->m_outputPin.get();
    EXPECT_EQ(pin->GetFullName(true), "Form1.DruDSAudioIn1.OutputPin");
    EXPECT_EQ(pin->GetFullIndexName(true), "Form1.DruDSAudioIn1.OutputPin");
    EXPECT_EQ(pin->GetFullName(false), "DruDSAudioIn1.OutputPin");
    EXPECT_EQ(pin->GetPinName(), "OutputPin");
    EXPECT_EQ(pin->GetPinIndexName(), "OutputPin");
    EXPECT_EQ(pin->GetOwnerPath(), "DruDSAudioIn1");
    // The first published property holding the pin names it.
    audioIn->m_inputPin = MakePin<TTestSink>(audioIn);
    EXPECT_EQ(audioIn->m_inputPin->GetPinName(), "InputPin");
}

TEST_F(PinListTest, NamesOfAPinWithAStoredDisplayName) {
    TTestNode* scope = Node("ZemScope1");
    scope->m_inputPins = std::make_unique<TVokPinList>(scope, true);
    auto* pin = new TTestSink(scope);
    scope->m_inputPins->AddNamed(pin, "Channel0");
    EXPECT_EQ(pin->GetFullName(true), "Form1.ZemScope1.InputPins.Channel0");
    EXPECT_EQ(pin->GetFullIndexName(true), "Form1.ZemScope1.InputPins._Pin0");
    EXPECT_EQ(pin->GetPinName(), "InputPins.Channel0");
    scope->m_inputPins->SetPinDisplayName(0, "Left");
    EXPECT_EQ(pin->GetFullName(true), "Form1.ZemScope1.InputPins.Left");
}

TEST_F(PinListTest, NamesThroughAPublishedSubObject) {
    TTestNode* node = Node("Comp2");
    node->m_channel = std::make_unique<TTestChannel>();
    node->m_channel->m_pin = MakePin<TTestSink>(node);
    EXPECT_EQ(node->m_channel->m_pin->GetFullName(true), "Form1.Comp2.Channel.Pin");
    EXPECT_EQ(node->m_channel->m_pin->GetOwnerPath(), "Comp2.Channel");
}

TEST_F(PinListTest, NamesOfUnpublishedAndOwnerlessPins) {
    TTestNode* node = Node("Comp1");
    // The pin isn't held by any published property, so its names end after the owner with a bare
    // dot and its pin name is empty.
    node->m_unpublishedPin = MakePin<TTestSink>(node);
    TVokBasicPin* pin = node->m_unpublishedPin.get();
    EXPECT_EQ(pin->GetFullName(true), "Form1.Comp1.");
    EXPECT_EQ(pin->GetFullIndexName(true), "Form1.Comp1.");
    EXPECT_EQ(pin->GetPinName(), "");
    EXPECT_EQ(pin->GetOwnerPath(), "Comp1");

    // With no owner component every full name is the fixed text "(No owner)", and there is no
    // root.
    TVokPinPtr<TTestSink> ownerless = MakePin<TTestSink>(nullptr);
    EXPECT_EQ(ownerless->GetFullName(true), "(No owner)");
    EXPECT_EQ(ownerless->GetFullName(false), "(No owner)");
    EXPECT_EQ(ownerless->GetFullIndexName(true), "(No owner)");
    EXPECT_EQ(ownerless->GetRoot(), nullptr);
}

// ---------------------------------------------------------------- state dispatchers

TEST_F(PinListTest, ConnectingTwoStatePinsCreatesANamedDispatcher) {
    // Connecting two state pins creates a dispatcher named after the form plus "Link" and a
    // number. The connecting pin `a` joins first, and its value (true) ends up in `b`.
    TTestNode* gen = Node("Gen1");
    TVokPinPtr<TTestBoolPin> a = MakePin<TTestBoolPin>(gen, true);
    TVokPinPtr<TTestBoolPin> b = MakePin<TTestBoolPin>(gen, false);
    ASSERT_TRUE(a->Connect(b.get()));
    ASSERT_TRUE(a->IsInDispatcher());
    TVokStateDispatcher* dispatcher = a->GetDispatcher(0);
    EXPECT_EQ(dispatcher->GetName(), "Form1Link1");
    EXPECT_EQ(TVokStateDispatcher::Find("Form1Link1", false), dispatcher);
    ASSERT_EQ(dispatcher->GetPinCount(), 2);
    EXPECT_EQ(dispatcher->GetPin(0), a.get());
    EXPECT_EQ(dispatcher->GetPin(1), b.get());
    EXPECT_TRUE(b->IsDispatcher(dispatcher));
    EXPECT_TRUE(a->IsInSameDispatcher(b.get()));
    EXPECT_TRUE(a->IsConnectedTo(b.get()));
    EXPECT_EQ(a->GetStateLinkCount(), 2);
    EXPECT_EQ(a->GetLinkType(b.get()), kVokBoolType);
    EXPECT_TRUE(a->GetValue());
    EXPECT_TRUE(b->GetValue());

    // A change reaches the other member once.
    const int received = b->m_received;
    a->SetValue(false);
    EXPECT_FALSE(b->GetValue());
    EXPECT_EQ(b->m_received, received + 1);
    a->SetValue(false);
    EXPECT_EQ(b->m_received, received + 1);
}

// The parameter picks the side that connects: true has the new pin `c` call Connect, and false has
// the member `b` call it.
class PinDispatcherJoinTest : public PinListTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PinDispatcherJoinTest, ThirdPinEndsWithTheGroupsValue) {
    const bool joinerConnects = GetParam();
    TTestNode* gen = Node("Gen1");
    // For each value, `a` holds it and `b` and `c` start with the opposite. Connecting `a` to `b`
    // gives the group `a`'s value, and `c` must take that value whichever side connects.
    for (const bool groupValue : {true, false}) {
        SCOPED_TRACE(groupValue);
        TVokPinPtr<TTestBoolPin> a = MakePin<TTestBoolPin>(gen, groupValue);
        TVokPinPtr<TTestBoolPin> b = MakePin<TTestBoolPin>(gen, !groupValue);
        TVokPinPtr<TTestBoolPin> c = MakePin<TTestBoolPin>(gen, !groupValue);
        ASSERT_TRUE(a->Connect(b.get()));
        ASSERT_TRUE(joinerConnects ? c->Connect(b.get()) : b->Connect(c.get()));
        TVokStateDispatcher* dispatcher = a->GetDispatcher(0);
        ASSERT_EQ(dispatcher->GetPinCount(), 3);
        EXPECT_EQ(dispatcher->GetPin(2), c.get());
        EXPECT_TRUE(c->IsDispatcher(dispatcher));
        EXPECT_EQ(a->GetValue(), groupValue);
        EXPECT_EQ(b->GetValue(), groupValue);
        EXPECT_EQ(c->GetValue(), groupValue);
        // Joining the same dispatcher again changes nothing.
        EXPECT_FALSE(c->JoinDispatcher(dispatcher));
        EXPECT_EQ(dispatcher->GetPinCount(), 3);
    }
}

INSTANTIATE_TEST_SUITE_P(FromEitherEnd, PinDispatcherJoinTest, ::testing::Bool());

// A dispatcher is destroyed as soon as only one member would remain, and its name can no longer be
// found.
TEST_F(PinListTest, DispatcherGoesWhenOneMemberWouldRemain) {
    TTestNode* gen = Node("Gen1");
    const int64_t before = TVokStateDispatcher::LiveCount();
    TVokPinPtr<TTestBoolPin> a = MakePin<TTestBoolPin>(gen, true);
    TVokPinPtr<TTestBoolPin> b = MakePin<TTestBoolPin>(gen, false);
    TVokPinPtr<TTestBoolPin> c = MakePin<TTestBoolPin>(gen, false);
    ASSERT_TRUE(a->Connect(b.get()));
    EXPECT_EQ(TVokStateDispatcher::LiveCount(), before + 1);
    b->Disconnect();
    EXPECT_FALSE(a->IsInDispatcher());
    EXPECT_FALSE(b->IsInDispatcher());
    EXPECT_EQ(a->GetStateLinkCount(), 0);
    EXPECT_EQ(TVokStateDispatcher::LiveCount(), before);
    EXPECT_EQ(TVokStateDispatcher::Find("Form1Link1", false), nullptr);

    // Three members: destroying one keeps the other two joined.
    ASSERT_TRUE(a->Connect(b.get()));
    ASSERT_TRUE(c->Connect(a.get()));
    // Destroying `b` leaves two members in the dispatcher; destroying `c` then leaves one, so the
    // dispatcher goes and the live count is back to `before`.
    b.reset();
    ASSERT_TRUE(a->IsInSameDispatcher(c.get()));
    EXPECT_EQ(a->GetDispatcher(0)->GetPinCount(), 2);
    c.reset();
    EXPECT_FALSE(a->IsInDispatcher());
    EXPECT_EQ(TVokStateDispatcher::LiveCount(), before);
}

// Names take the smallest free number. After `a` disconnects, "Form1Link1" is free again, so the
// new link between `b` and `a` reuses it instead of taking 3.
TEST_F(PinListTest, DispatcherNamesTakeTheSmallestFreeNumber) {
    TTestNode* gen = Node("Gen1");
    TVokPinPtr<TTestBoolPin> a = MakePin<TTestBoolPin>(gen, true);
    TVokPinPtr<TTestBoolPin> b = MakePin<TTestBoolPin>(gen, true);
    TVokPinPtr<TTestBoolPin> c = MakePin<TTestBoolPin>(gen, true);
    TVokPinPtr<TTestBoolPin> d = MakePin<TTestBoolPin>(gen, true);
    ASSERT_TRUE(a->Connect(b.get()));
    ASSERT_TRUE(c->Connect(d.get()));
    EXPECT_EQ(a->GetDispatcher(0)->GetName(), "Form1Link1");
    EXPECT_EQ(c->GetDispatcher(0)->GetName(), "Form1Link2");
    a->Disconnect();
    ASSERT_TRUE(b->Connect(a.get()));
    EXPECT_EQ(b->GetDispatcher(0)->GetName(), "Form1Link1");
    // Joining another dispatcher leaves the old one first.
    ASSERT_TRUE(a->JoinDispatcher(c->GetDispatcher(0)));
    EXPECT_FALSE(b->IsInDispatcher());
    EXPECT_EQ(c->GetDispatcher(0)->GetPinCount(), 3);
}

TEST_F(PinListTest, IncompatibleStatePinsAreRefused) {
    TTestNode* gen = Node("Gen1");
    const int64_t before = TVokStateDispatcher::LiveCount();
    TVokPinPtr<TTestBoolPin> a = MakePin<TTestBoolPin>(gen, true);
    // `other` has a different type id, so Connect is refused from both sides and no dispatcher is
    // created; later it also can't join `a`'s group, whose value stays true.
    TVokPinPtr<TTestBoolPin> other = MakePin<TTestBoolPin>(gen, false, kOtherStateType);
    TVokPinPtr<TTestBoolPin> b = MakePin<TTestBoolPin>(gen, false);
    EXPECT_FALSE(a->Connect(other.get()));
    EXPECT_FALSE(other->Connect(a.get()));
    EXPECT_FALSE(a->IsInDispatcher());
    EXPECT_EQ(TVokStateDispatcher::LiveCount(), before);
    ASSERT_TRUE(a->Connect(b.get()));
    EXPECT_FALSE(other->JoinDispatcher(a->GetDispatcher(0)));
    EXPECT_FALSE(other->IsInDispatcher());
    EXPECT_EQ(a->GetDispatcher(0)->GetPinCount(), 2);
    EXPECT_TRUE(b->GetValue());
}

// The sink accepts boolean too, so it may join a state pin. Joining drops its source link, and the
// state pin's link-change handling sends it exactly one value.
TEST_F(PinListTest, SinkJoiningAStatePinLeavesItsSource) {
    TTestNode* node = Node("Comp1");
    TVokPinPtr<TTestSource> source = MakePin<TTestSource>(node);
    TVokPinPtr<TTestSink> realOnly = MakePin<TTestSink>(node);
    TVokPinPtr<TTestSink> sink = MakePin<TTestSink>(node, true);
    TVokPinPtr<TTestBoolPin> state = MakePin<TTestBoolPin>(node, true);
    EXPECT_FALSE(realOnly->Connect(state.get()));
    ASSERT_TRUE(sink->Connect(source.get()));
    ASSERT_TRUE(sink->Connect(state.get()));
    EXPECT_EQ(sink->GetSourcePin(), nullptr);
    EXPECT_EQ(source->GetSinkCount(), 0);
    EXPECT_TRUE(sink->IsInSameDispatcher(state.get()));
    EXPECT_EQ(sink->GetLinkType(state.get()), kVokBoolType);
    EXPECT_EQ(sink->m_stateValues, 1); // the state pin sent its value to the new member
    // Linking to a source again leaves the dispatcher, which then goes.
    ASSERT_TRUE(sink->Connect(source.get()));
    EXPECT_FALSE(state->IsInDispatcher());
    EXPECT_EQ(sink->GetSourcePin(), source.get());
}

TEST_F(PinListTest, NamedDispatcherIsFoundOrCreated) {
    TTestNode* gen = Node("Gen1");
    TVokPinPtr<TTestBoolPin> a = MakePin<TTestBoolPin>(gen, true);
    TVokPinPtr<TTestBoolPin> b = MakePin<TTestBoolPin>(gen, false);
    // Joining a name that no dispatcher has yet creates one with that name; `b` then finds the
    // same dispatcher and is added after `a`.
    ASSERT_TRUE(a->JoinNamedDispatcher("Form1Link7"));
    ASSERT_TRUE(b->JoinNamedDispatcher("Form1Link7"));
    ASSERT_TRUE(a->IsInSameDispatcher(b.get()));
    EXPECT_EQ(a->GetDispatcher(0), TVokStateDispatcher::Find("Form1Link7", false));
    EXPECT_EQ(a->GetDispatcher(0)->GetPin(1), b.get());
}

} // namespace
