/*
 * Exercises a multi-read, exclusive-write synchronizer and the lock groups that linked TVokObject
 * instances share. The synchronizer tests cover the following: a lone reader upgrading to writer,
 * a waiting writer holding back new readers but not re-entrant ones, nested writes with reads
 * inside, releases in either order, and exceptions on unpaired ends. The group tests cover the
 * following: linking that merges two objects' lock objects, unlinking that splits them by
 * remaining connectivity, held locks carried across regrouping, destruction that unlinks, sections
 * that move by value, and a timed multithreaded stress run. Cross-thread behaviour is judged with
 * Blocks and Finishes on futures, and THolderThread keeps a lock on its own thread until Release.
 */
#include "pins/VokObject.h"
#include "tests/support/PinFixtures.h"
#include "tests/support/Waits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace testsupport;

class SynchronizerTest : public ::testing::Test {
  protected:
    // Each test gets a fresh synchronizer with nothing held.
    TVokMultiReadExclusiveWriteSynchronizer m_sync;
};

// A reader upgrades at once when it is the only reader, but must wait while any other thread also
// reads.
TEST_F(SynchronizerTest, ReaderUpgradesAloneAndWaitsForAnotherReader) {
    m_sync.BeginRead();
    m_sync.BeginWrite(); // alone: no wait
    EXPECT_TRUE(m_sync.IsWriter());
    m_sync.EndWrite();
    EXPECT_FALSE(m_sync.IsWriter());
    // EndWrite returns the thread to its earlier read hold instead of dropping it.
    EXPECT_EQ(m_sync.ReadDepth(), 1u);
    m_sync.EndRead();

    // The other thread takes a read lock and keeps it until Release; Taken tells when it actually
    // holds.
    THolderThread other([this] { m_sync.BeginRead(); }, [this] { m_sync.EndRead(); });
    ASSERT_TRUE(Finishes(other.Taken()));
    // The upgrade runs on its own thread, so it needs its own read first.
    auto upgrade = std::async(std::launch::async, [this] {
        m_sync.BeginRead();
        m_sync.BeginWrite();
        m_sync.EndWrite();
        m_sync.EndRead();
    });
    // Two readers exist now, so the upgrade cannot become writer.
    EXPECT_TRUE(Blocks(upgrade));
    other.Release();
    EXPECT_TRUE(Finishes(upgrade));
}

// Once a writer waits, a thread reading for the first time must queue behind it. A thread already
// reading may nest further reads; otherwise it would wait on a writer that itself waits for that
// thread's outer read, and neither could proceed.
TEST_F(SynchronizerTest, WaitingWriterBlocksFirstReadsButNotReentrantOnes) {
    THolderThread first([this] { m_sync.BeginRead(); }, [this] { m_sync.EndRead(); });
    std::promise<void> secondReads;
    std::promise<void> writerWaits;
    std::promise<void> reentrantDone;
    std::promise<void> letSecondGo;
    // The promises sequence this thread so that its nested read happens strictly while the writer
    // is queued.
    std::thread second([&] {
        m_sync.BeginRead();
        secondReads.set_value();
        writerWaits.get_future().wait();
        m_sync.BeginRead(); // re-entrant while the writer waits: must not block
        m_sync.EndRead();
        reentrantDone.set_value();
        letSecondGo.get_future().wait();
        m_sync.EndRead();
    });
    // Both readers hold their locks before the writer starts.
    ASSERT_TRUE(Finishes(first.Taken()));
    auto secondReadsFuture = secondReads.get_future();
    ASSERT_TRUE(Finishes(secondReadsFuture));

    auto writer = std::async(std::launch::async, [this] {
        m_sync.BeginWrite();
        m_sync.EndWrite();
    });
    // The writer waits on both outer reads.
    EXPECT_TRUE(Blocks(writer));
    auto newReader = std::async(std::launch::async, [this] {
        m_sync.BeginRead();
        m_sync.EndRead();
    });
    // A new reader queues behind the waiting writer instead of joining the current readers.
    EXPECT_TRUE(Blocks(newReader));
    // Only now, with writer and new reader both waiting, does the second thread attempt its nested
    // read.
    writerWaits.set_value();

    auto reentrant = reentrantDone.get_future();
    // The nested read completed even though the writer was waiting.
    EXPECT_TRUE(Finishes(reentrant));
    EXPECT_TRUE(Blocks(writer));
    // Both outer reads must end before the writer can go; the new reader then follows it.
    first.Release();
    letSecondGo.set_value();
    EXPECT_TRUE(Finishes(writer));
    EXPECT_TRUE(Finishes(newReader));
    second.join();
}

// Writes nest on the owning thread, and reads taken inside a write never wait; other threads stay
// shut out until every write level has ended.
TEST_F(SynchronizerTest, WriterReadsFreelyAndExcludesOthers) {
    m_sync.BeginWrite();
    m_sync.BeginWrite();
    for (int i = 0; i < 5; ++i) {
        m_sync.BeginRead();
    }
    for (int i = 0; i < 5; ++i) {
        m_sync.EndRead();
    }
    auto reader = std::async(std::launch::async, [this] {
        m_sync.BeginRead();
        m_sync.EndRead();
    });
    // A foreign reader blocks while the write is held twice.
    EXPECT_TRUE(Blocks(reader));
    m_sync.EndWrite();
    EXPECT_TRUE(Blocks(reader)); // still held once
    m_sync.EndWrite();
    EXPECT_TRUE(Finishes(reader));
}

TEST_F(SynchronizerTest, ReadsTakenWhileWritingOutliveTheWrite) {
    // Read inside the write, end the write first: the thread stays a reader and a writer on
    // another thread must wait for its EndRead.
    m_sync.BeginWrite();
    // The read taken inside the write is counted separately, so ending the write leaves it in
    // place.
    m_sync.BeginRead();
    m_sync.EndWrite();
    auto writer = std::async(std::launch::async, [this] {
        m_sync.BeginWrite();
        m_sync.EndWrite();
    });
    EXPECT_TRUE(Blocks(writer));
    // The read is the last hold, so the foreign writer proceeds.
    m_sync.EndRead();
    EXPECT_TRUE(Finishes(writer));
    // Read, upgrade, end the read first: after EndWrite the thread holds nothing.
    m_sync.BeginRead();
    // The upgrade here succeeds because no other thread is reading.
    m_sync.BeginWrite();
    m_sync.EndRead();
    m_sync.EndWrite();
    // Both holds ended in reverse order of nesting, and no read depth remains.
    EXPECT_EQ(m_sync.ReadDepth(), 0u);
    auto writer2 = std::async(std::launch::async, [this] {
        m_sync.BeginWrite();
        m_sync.EndWrite();
    });
    EXPECT_TRUE(Finishes(writer2));
}

// Each unpaired end raises std::logic_error: an EndWrite with nothing held, an EndRead with
// nothing held, and an EndWrite while only reading.
TEST_F(SynchronizerTest, UnpairedEndsThrow) {
    EXPECT_THROW(m_sync.EndWrite(), std::logic_error);
    EXPECT_THROW(m_sync.EndRead(), std::logic_error);
    m_sync.BeginRead();
    EXPECT_THROW(m_sync.EndWrite(), std::logic_error);
    m_sync.EndRead();
    // Write ownership is per thread, so holding here does not let the test thread end it.
    THolderThread writer([this] { m_sync.BeginWrite(); }, [this] { m_sync.EndWrite(); });
    ASSERT_TRUE(Finishes(writer.Taken()));
    EXPECT_THROW(m_sync.EndWrite(), std::logic_error); // foreign thread's write lock
}

// ---- groups ----------------------------------------------------------------------------------

class GroupTest : public TLeakCheckedTest<kLiveLockObjects> {
  protected:
    // Objects are destroyed before the check because each one keeps lock objects alive, which
    // would otherwise count as leaks.
    void TearDown() override {
        m_objects.clear();
        ExpectNoLeaks();
    }
    // The fixture owns every object, so the returned pointer stays valid until TearDown.
    TVokObject* Make() { return m_objects.emplace_back(std::make_unique<TVokObject>()).get(); }

    // Whether another thread can write-lock `object` right now; if it blocks, waits until the
    // caller's `release` lets it through.
    static std::future<void> LockElsewhere(TVokObject* object) {
        // The section locks and unlocks at once, so the future completes only after the lock could
        // be taken.
        return std::async(std::launch::async, [object] { TVokWriteLockSection section(*object); });
    }

    // Holds the objects Make created; TearDown empties it before the leak check.
    std::vector<std::unique_ptr<TVokObject>> m_objects;
};

// LinkObjects reports true only for a new link, not for a repeated pair or a null partner. Linked
// objects share one lock object, so a write hold through one excludes writes through the other;
// unlinking restores separate locks.
TEST_F(GroupTest, LinkMergesAndUnlinkSplitsGroups) {
    TVokObject* a = Make();
    TVokObject* b = Make();
    EXPECT_NE(a->GetLockObject(), b->GetLockObject());
    ASSERT_TRUE(TVokObject::LinkObjects(a, b));
    EXPECT_FALSE(TVokObject::LinkObjects(a, b)); // already linked
    EXPECT_FALSE(TVokObject::LinkObjects(a, nullptr));
    EXPECT_EQ(a->GetLockObject(), b->GetLockObject());
    {
        TVokWriteLockSection held(*a);
        auto other = LockElsewhere(b);
        EXPECT_TRUE(Blocks(other));
        // Releasing before scope end lets the blocked thread finish while the test still checks
        // it.
        held.Release();
        EXPECT_TRUE(Finishes(other));
    }
    ASSERT_TRUE(TVokObject::UnlinkObjects(a, b));
    EXPECT_FALSE(TVokObject::UnlinkObjects(a, b));
    EXPECT_NE(a->GetLockObject(), b->GetLockObject());
    TVokWriteLockSection held(*a);
    auto other = LockElsewhere(b);
    EXPECT_TRUE(Finishes(other));
}

// Holds taken before a regroup stay on the lock the group then uses: a merge carries a's write
// hold to b, and a split leaves b's hold with b and c.
TEST_F(GroupTest, HoldsSurviveRegroup) {
    TVokObject* a = Make();
    TVokObject* b = Make();
    TVokObject* c = Make();
    TVokWriteLockSection held(*a);
    {
        TVokReadLockSection nested(*a); // a read hold moves along too
        ASSERT_TRUE(TVokObject::LinkObjects(a, b));
    }
    auto other = LockElsewhere(b);
    EXPECT_TRUE(Blocks(other)); // the merged lock is still held through a
    held.Release();             // one EndWrite releases it
    EXPECT_TRUE(Finishes(other));

    // And through a split: hold b, unlink, a is free and b still held.
    TVokWriteLockSection heldB(*b);
    // With this link the group is a, b and c.
    ASSERT_TRUE(TVokObject::LinkObjects(b, c));
    // a loses its only link and gets a free lock; b and c remain connected and keep the held lock.
    ASSERT_TRUE(TVokObject::UnlinkObjects(a, b));
    auto onA = LockElsewhere(a);
    auto onC = LockElsewhere(c);
    EXPECT_TRUE(Finishes(onA));
    EXPECT_TRUE(Blocks(onC));
    heldB.Release();
    EXPECT_TRUE(Finishes(onC));
}

// Links have a direction (LinkedObjects forward, BackLinks backward), but grouping follows them
// both ways: c reaches b and d, so all four share a lock, and after a leaves, b, c and d still
// form one group through c.
TEST_F(GroupTest, ClosureThroughChainsAndSplitInTheMiddle) {
    TVokObject* a = Make();
    TVokObject* b = Make();
    TVokObject* c = Make();
    TVokObject* d = Make();
    TVokObject::LinkObjects(a, b);
    TVokObject::LinkObjects(c, b); // b is joined from two sides
    TVokObject::LinkObjects(c, d);
    EXPECT_EQ(a->GetLockObject(), d->GetLockObject());
    TVokObject::UnlinkObjects(a, b); // a leaves; b-c-d stay together
    EXPECT_NE(a->GetLockObject(), b->GetLockObject());
    EXPECT_EQ(b->GetLockObject(), d->GetLockObject());
    // d's only link was to c, so it becomes a group of its own.
    TVokObject::UnlinkObjects(c, d);
    EXPECT_EQ(b->GetLockObject(), c->GetLockObject());
    EXPECT_NE(c->GetLockObject(), d->GetLockObject());
    {
        // Locking d no longer excludes b.
        TVokWriteLockSection held(*d);
        auto onB = LockElsewhere(b);
        EXPECT_TRUE(Finishes(onB));
    }
}

// Destroying an object removes its links from both ends; with the only path between a and c gone,
// they end up in separate groups.
TEST_F(GroupTest, DestroyingAnObjectUnlinksIt) {
    TVokObject* a = Make();
    auto middle = std::make_unique<TVokObject>();
    TVokObject* c = Make();
    TVokObject::LinkObjects(a, middle.get());
    TVokObject::LinkObjects(middle.get(), c);
    EXPECT_EQ(a->GetLockObject(), c->GetLockObject());
    middle.reset();
    EXPECT_TRUE(a->LinkedObjects().empty());
    EXPECT_TRUE(c->BackLinks().empty());
    EXPECT_NE(a->GetLockObject(), c->GetLockObject());
}

// A section returned by value keeps its lock, and a move transfers the hold, leaving the source
// empty.
TEST_F(GroupTest, SectionsReturnedByValueHoldTheirLocks) {
    TVokObject* a = Make();
    TVokLockSection section = a->WriteSection();
    EXPECT_TRUE(section.Holds());
    TVokLockSection moved = std::move(section);
    EXPECT_FALSE(section.Holds());
    auto other = LockElsewhere(a);
    EXPECT_TRUE(Blocks(other));
    // A structural change waits for the section's global read.
    auto writer = std::async(std::launch::async, [] { TVokGlobalWriteLockSection global; });
    EXPECT_TRUE(Blocks(writer));
    // Assigning an empty section drops the held locks, so both waiting threads proceed.
    moved = TVokLockSection();
    EXPECT_TRUE(Finishes(other));
    EXPECT_TRUE(Finishes(writer));

    // Locking through the lock object directly excludes locks taken through the object, because it
    // is the same lock.
    TRef<TVokLockObject> lock = a->GetLockObject();
    TVokLockSection stream = lock->WriteSection();
    auto viaObject = LockElsewhere(a);
    EXPECT_TRUE(Blocks(viaObject));
    stream.Release();
    EXPECT_TRUE(Finishes(viaObject));
}

// Several threads read, write and upgrade on the global lock and on objects that other threads
// link and unlink. Each counter is changed only under the lock that protects it; a torn update
// shows up as a wrong total (and as a race under ThreadSanitizer).
TEST_F(GroupTest, Stress) {
    // Six objects keep link and unlink targets colliding often.
    constexpr int kObjects = 6;
    std::vector<TVokObject*> objects;
    for (int i = 0; i < kObjects; ++i) {
        objects.push_back(Make());
    }
    int64_t globalCounter = 0;                       // under the global write lock
    std::vector<int64_t> objectCounter(kObjects, 0); // under the object's group lock
    std::atomic<int64_t> globalWrites{0};
    std::atomic<int64_t> objectWrites{0};
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};

    // A fixed seed per thread makes each thread's choice sequence repeatable, though the
    // interleaving is not.
    auto worker = [&](unsigned seed) {
        std::mt19937 rng(seed);
        while (!stop.load(std::memory_order_relaxed)) {
            // The same draw picks the object used by the group cases and the source object for
            // link and unlink.
            const int pick = static_cast<int>(rng() % kObjects);
            TVokObject* object = objects[static_cast<size_t>(pick)];
            // Six cases with equal weight, the last (default) unlinking.
            switch (rng() % 6) {
            case 0: { // write, with reads nested inside
                TVokGlobalWriteLockSection global;
                TVokGlobalReadLockSection nested;
                ++globalCounter;
                globalWrites.fetch_add(1, std::memory_order_relaxed);
                break;
            }
            case 1: { // upgrade
                TVokGlobalReadLockSection read;
                // Between the read and the upgrade, another writer may run, so the value can grow
                // but must never fall below what this thread already saw.
                const int64_t seen = globalCounter;
                TVokGlobalWriteLockSection write;
                if (globalCounter < seen) {
                    failures.fetch_add(1);
                }
                ++globalCounter;
                globalWrites.fetch_add(1, std::memory_order_relaxed);
                break;
            }
            case 2: { // re-entrant reads see a stable value
                TVokGlobalReadLockSection read;
                // A nested read must not wait even when a writer is queued, and the value must not
                // change while any read is held.
                const int64_t seen = globalCounter;
                TVokGlobalReadLockSection again;
                std::this_thread::yield();
                if (globalCounter != seen) {
                    failures.fetch_add(1);
                }
                break;
            }
            case 3: { // group write, nested group read
                // Another thread may link or unlink this object meanwhile; the counter stays
                // protected because holds move with the group.
                TVokWriteLockSection write(*object);
                TVokReadLockSection read(*object);
                ++objectCounter[static_cast<size_t>(pick)];
                objectWrites.fetch_add(1, std::memory_order_relaxed);
                break;
            }
            case 4: {
                // The partner is drawn independently and may be any of the six objects.
                TVokObject::LinkObjects(object, objects[rng() % kObjects]);
                break;
            }
            default: {
                TVokObject::UnlinkObjects(object, objects[rng() % kObjects]);
                break;
            }
            }
        }
    };
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < 4; ++i) {
        // Four workers seeded 1000 through 1003.
        threads.emplace_back(worker, 1000 + i);
    }
    // The run length is fixed by time, not by iteration count.
    std::this_thread::sleep_for(1500ms);
    stop = true;
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
    // Every increment counted in the atomic happened under the global write lock, so a lost update
    // makes the totals differ.
    EXPECT_EQ(globalCounter, globalWrites.load());
    int64_t objectTotal = 0;
    for (int64_t count : objectCounter) {
        objectTotal += count;
    }
    // Likewise for group writes, summed over all objects whatever groups they moved through.
    EXPECT_EQ(objectTotal, objectWrites.load());
    for (TVokObject* object : objects) { // linked state is consistent both ways
        for (TVokObject* linked : object->LinkedObjects()) {
            // Each forward link must appear in the target's back links, and linked objects must
            // share one lock object.
            EXPECT_NE(std::find(linked->BackLinks().begin(), linked->BackLinks().end(), object),
                      linked->BackLinks().end());
            EXPECT_EQ(linked->GetLockObject(), object->GetLockObject());
        }
    }
}

} // namespace
