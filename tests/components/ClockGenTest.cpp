/*
 * Tests a registry of clock generators. Registering a client with a period either joins the
 * existing generator for that period or creates a new one with its own worker thread. Callbacks
 * run on that worker while the lock group formed by the generator and its clients is held.
 * UnregisterClockClient returns true only when no generator is left in the registry. TClient
 * counts ticks and records the thread they ran on, and every wait is bounded by kWatchdog. The
 * fixture owns a private registry and checks that no clock thread outlives a test.
 */
#include "components/ZemClockGen.h"
#include "pins/VokComponent.h"
#include "tests/support/LeakCheck.h"
#include "tests/support/Waits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;
using namespace testsupport;

// Every wait is bounded (kWatchdog); nothing asserts how fast a clock ticks. Clock threads are
// counted for the leak check.
constexpr TLiveCounter kClockThreads{"clock threads", &TZemClockGenThread::LiveCount};

// A clock client: its own lock object, a tick count and the thread its ticks ran on.
class TClient {
  public:
    // The lambda captures this, so a client must outlive its registration. m_onTick runs first, so
    // if it throws, the tick is never counted.
    TZemClockCallback Callback() {
        return [this] {
            if (m_onTick) {
                m_onTick(*this);
            }
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_thread = std::this_thread::get_id();
                ++m_ticks;
            }
            // Notified after the lock is released, so a woken waiter can take the mutex at once.
            m_changed.notify_all();
        };
    }
    bool WaitForTicks(int count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Returns false when the watchdog expires before count ticks have arrived.
        return m_changed.wait_for(lock, kWatchdog, [&] { return m_ticks >= count; });
    }
    int Ticks() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_ticks;
    }
    std::thread::id Thread() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_thread;
    }

    // The lock object that registration joins to the generator's lock group; unregistering takes
    // it out again.
    TVokObject m_lock;
    // Atomic because the test thread stores the item after Register returns, while the callback on
    // the clock thread exchanges it to null. That ensures at most one self-unregistration.
    std::atomic<TZemClockGenItem*> m_item{nullptr};
    /// Runs on the clock thread before the tick is counted; set before registering.
    std::function<void(TClient&)> m_onTick;

  private:
    std::mutex m_mutex; // guards m_ticks and m_thread
    std::condition_variable m_changed;
    int m_ticks = 0;
    std::thread::id m_thread;
};

class ClockGenTest : public TLeakCheckedTest<kClockThreads> {
  protected:
    void TearDown() override {
        // The registry is destroyed before ExpectNoLeaks compares the clock-thread count with its
        // starting value.
        m_list.reset();
        ExpectNoLeaks();
    }

    TZemClockGenItem* Register(TClient& client, uint32_t period) {
        TZemClockGenItem* item =
            m_list->RegisterClockClient(period, &client.m_lock, client.Callback(), nullptr);
        client.m_item = item;
        return item;
    }
    bool ThreadsEnd() {
        // Workers end on their own thread after unregistration, so this polls instead of checking
        // once.
        return WaitUntil([this] { return m_list->GetLiveThreadCount() == 0; });
    }

    // A private registry per test keeps the tests apart from the process-wide Instance used at the
    // end of the file.
    std::unique_ptr<TZemClockGenList> m_list = std::make_unique<TZemClockGenList>();
};

TEST_F(ClockGenTest, ClientsOfOnePeriodShareOneGeneratorAndWorkerOtherPeriodsGetTheirOwn) {
    TClient a;
    TClient b;
    TClient c;
    TZemClockGenItem* itemA = Register(a, 23);
    TZemClockGenItem* itemB = Register(b, 23);
    EXPECT_EQ(itemA->GetGenerator(), itemB->GetGenerator());
    EXPECT_EQ(m_list->GetGeneratorCount(), 1u);
    EXPECT_EQ(m_list->GetLiveThreadCount(), 1);
    // A different period (46) gets its own generator and a second worker thread.
    TZemClockGenItem* itemC = Register(c, 46);
    EXPECT_NE(itemC->GetGenerator(), itemA->GetGenerator());
    EXPECT_EQ(m_list->GetGeneratorCount(), 2u);
    EXPECT_EQ(m_list->GetLiveThreadCount(), 2);
    EXPECT_EQ(m_list->FindGenerator(23), itemA->GetGenerator());
    EXPECT_EQ(itemA->GetGenerator()->GetItemCount(), 2u);
    EXPECT_TRUE(itemA->GetGenerator()->HasTimer());

    // The generator and its clients form one lock group: callbacks run with it held.
    EXPECT_EQ(itemA->GetGenerator()->GetLockObject(), a.m_lock.GetLockObject());
    EXPECT_EQ(a.m_lock.GetLockObject(), b.m_lock.GetLockObject());
    EXPECT_NE(a.m_lock.GetLockObject(), c.m_lock.GetLockObject());

    ASSERT_TRUE(a.WaitForTicks(3));
    ASSERT_TRUE(b.WaitForTicks(3));
    ASSERT_TRUE(c.WaitForTicks(3));
    const std::thread::id worker23 = itemA->GetGenerator()->GetThread()->GetId();
    EXPECT_EQ(a.Thread(), worker23);
    EXPECT_EQ(b.Thread(), worker23);
    EXPECT_EQ(c.Thread(), itemC->GetGenerator()->GetThread()->GetId());
    EXPECT_NE(c.Thread(), worker23);
    EXPECT_NE(a.Thread(), std::this_thread::get_id());

    // False because other generators remain. Leaving also takes a's lock out of the shared group,
    // as the next line checks.
    EXPECT_FALSE(m_list->UnregisterClockClient(itemA, &a.m_lock));
    EXPECT_NE(b.m_lock.GetLockObject(), a.m_lock.GetLockObject());
    EXPECT_FALSE(m_list->UnregisterClockClient(itemC, &c.m_lock));
    // b was the last client anywhere, so the registry is now empty and a null lock is accepted.
    EXPECT_TRUE(m_list->UnregisterClockClient(itemB, nullptr));
    EXPECT_TRUE(ThreadsEnd());
}

TEST_F(ClockGenTest, TheLastClientLeavingEndsTheWorkerAndALaterRegistrationStartsAnew) {
    TClient first;
    TZemClockGenItem* item = Register(first, 23);
    ASSERT_TRUE(first.WaitForTicks(2));
    EXPECT_TRUE(m_list->UnregisterClockClient(item, &first.m_lock));
    // Gone from the registry at once; its worker ends after one more tick.
    EXPECT_EQ(m_list->GetGeneratorCount(), 0u);
    EXPECT_EQ(m_list->FindGenerator(23), nullptr);
    EXPECT_TRUE(ThreadsEnd());
    // Read after the worker has ended, so no late tick can change it. The new registration at the
    // same period must not revive the old client.
    const int ticksAtEnd = first.Ticks();

    TClient second;
    TZemClockGenItem* again = Register(second, 23);
    EXPECT_EQ(m_list->GetLiveThreadCount(), 1);
    ASSERT_TRUE(second.WaitForTicks(2));
    EXPECT_EQ(first.Ticks(), ticksAtEnd);
    EXPECT_TRUE(m_list->UnregisterClockClient(again, &second.m_lock));
    EXPECT_TRUE(ThreadsEnd());
}

TEST_F(ClockGenTest, NoCallbackRunsAfterUnregisteringReturns) {
    TClient leaving;
    TClient staying;
    // Long callbacks make an unregistration during a running tick likely.
    leaving.m_onTick = [](TClient&) { std::this_thread::sleep_for(2ms); };
    // A period of 1 gives frequent ticks, which run on the same worker as staying's.
    TZemClockGenItem* leavingItem = Register(leaving, 1);
    TZemClockGenItem* stayingItem = Register(staying, 1);
    ASSERT_TRUE(leaving.WaitForTicks(5));
    // Once this returns, leaving's callback must never run again. Five further ticks for staying
    // prove the worker kept running meanwhile.
    EXPECT_FALSE(m_list->UnregisterClockClient(leavingItem, &leaving.m_lock));
    const int atReturn = leaving.Ticks();
    const int stayingAtReturn = staying.Ticks();
    ASSERT_TRUE(staying.WaitForTicks(stayingAtReturn + 5));
    EXPECT_EQ(leaving.Ticks(), atReturn);
    EXPECT_TRUE(m_list->UnregisterClockClient(stayingItem, &staying.m_lock));
    EXPECT_TRUE(ThreadsEnd());
}

TEST_F(ClockGenTest, ACallbackMayUnregisterItselfWithoutDeadlock) {
    TClient self;
    TClient other;
    std::atomic<int> registryEmptyAnswer{-1};
    self.m_onTick = [this, &registryEmptyAnswer](TClient& client) {
        if (client.Ticks() >= 2) { // from its third tick on, once its item is known
            // exchange hands the item to just one tick, so the client cannot unregister twice.
            if (TZemClockGenItem* item = client.m_item.exchange(nullptr)) {
                // The call is made from inside the callback with the lock group held. It must not
                // deadlock, and it returns false (0) because other still keeps the generator.
                registryEmptyAnswer = m_list->UnregisterClockClient(item, &client.m_lock);
            }
        }
    };
    Register(self, 5);
    TZemClockGenItem* otherItem = Register(other, 5);
    // -1 marks that no answer has been recorded yet.
    ASSERT_TRUE(WaitUntil([&] { return registryEmptyAnswer != -1; }));
    const int selfAfter = self.Ticks();
    ASSERT_TRUE(other.WaitForTicks(other.Ticks() + 5));
    EXPECT_EQ(self.Ticks(), selfAfter);
    EXPECT_EQ(registryEmptyAnswer, 0);
    EXPECT_EQ(otherItem->GetGenerator()->GetItemCount(), 1u);
    EXPECT_TRUE(m_list->UnregisterClockClient(otherItem, &other.m_lock));

    // The last client of a generator leaving from its own callback: the worker destroys the
    // generator right after that tick.
    TClient last;
    last.m_onTick = [this](TClient& client) {
        if (TZemClockGenItem* item = client.m_item.exchange(nullptr)) {
            // This is the only client of period 7, so the worker has to tear down its own
            // generator after this tick.
            m_list->UnregisterClockClient(item, nullptr);
        }
    };
    Register(last, 7);
    ASSERT_TRUE(last.WaitForTicks(1));
    EXPECT_TRUE(ThreadsEnd());
    const int lastTicks = last.Ticks();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(last.Ticks(), lastTicks);
    EXPECT_EQ(m_list->GetGeneratorCount(), 0u);
}

TEST_F(ClockGenTest, TicksArrivingWhileCallbacksRunAreQueued) {
    std::atomic<bool> release{false};
    TClient slow;
    slow.m_onTick = [&release](TClient& client) {
        // Only the first tick blocks until release; the ticks that fire meanwhile pile up in the
        // worker's semaphore.
        if (client.Ticks() == 0) {
            WaitUntil([&release] { return release.load(); });
        }
    };
    TZemClockGenItem* item = Register(slow, 2);
    TZemClockGenThread* worker = item->GetGenerator()->GetThread();
    // With a 2 ms period, at least five queued ticks are awaited.
    EXPECT_TRUE(WaitUntil([worker] { return worker->GetSemaphore().GetCount() >= 5; }));
    const uint32_t queued = worker->GetSemaphore().GetCount();
    release = true;
    // The queued ticks run back to back once the first one returns.
    EXPECT_TRUE(slow.WaitForTicks(1 + static_cast<int>(queued)));
    EXPECT_TRUE(m_list->UnregisterClockClient(item, &slow.m_lock));
    EXPECT_TRUE(ThreadsEnd());
}

TEST_F(ClockGenTest, AThrowingCallbackIsCountedOnItsClientAndTheOtherClientsGoOn) {
    TClient thrower;
    TClient counter;
    // The component collects data errors for the client registered with it.
    TVokComponent component(nullptr);
    thrower.m_onTick = [](TClient&) { throw std::runtime_error("client failed"); };
    TZemClockGenItem* throwerItem =
        m_list->RegisterClockClient(3, &thrower.m_lock, thrower.Callback(), &component);
    TZemClockGenItem* counterItem = Register(counter, 3);
    EXPECT_TRUE(counter.WaitForTicks(5));
    // Every throw is counted on the component, and the first message is kept.
    EXPECT_TRUE(WaitUntil([&] { return component.GetDataErrorCount() >= 2; }));
    EXPECT_EQ(component.GetFirstDataError(), "client failed");
    // m_onTick throws before the count is raised, so the thrower never records a tick, while the
    // counter on the same generator keeps ticking.
    EXPECT_EQ(thrower.Ticks(), 0);
    m_list->UnregisterClockClient(throwerItem, &thrower.m_lock);
    m_list->UnregisterClockClient(counterItem, &counter.m_lock);
    EXPECT_TRUE(ThreadsEnd());
}

TEST_F(ClockGenTest, APeriodOfZeroGivesAGeneratorWithoutTicks) {
    TClient client;
    TZemClockGenItem* item = Register(client, 0);
    // A period of 0 creates a generator, but one without a timer, so no tick ever arrives.
    EXPECT_FALSE(item->GetGenerator()->HasTimer());
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(client.Ticks(), 0);
    EXPECT_TRUE(m_list->UnregisterClockClient(item, &client.m_lock));
    EXPECT_TRUE(ThreadsEnd());
    EXPECT_EQ(client.Ticks(), 0);
}

TEST_F(ClockGenTest, ShutdownStopsRemainingGeneratorsAndWaitsForEveryWorker) {
    TClient a;
    TClient b;
    TClient c;
    TClient d;
    Register(a, 4);
    Register(b, 4);
    Register(c, 9);
    TZemClockGenItem* itemD = Register(d, 11);
    ASSERT_TRUE(a.WaitForTicks(1));
    ASSERT_TRUE(c.WaitForTicks(1));
    // d's worker may still be ending, and Shutdown has to wait for it as well.
    m_list->UnregisterClockClient(itemD, &d.m_lock); // its worker is ending on its own
    m_list->Shutdown();
    EXPECT_EQ(m_list->GetLiveThreadCount(), 0);
    EXPECT_EQ(m_list->GetGeneratorCount(), 0u);
    // No clock thread started by this test remains alive.
    EXPECT_EQ(TZemClockGenThread::LiveCount(), AtStart(kClockThreads));
    const int ticksA = a.Ticks();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(a.Ticks(), ticksA);
    // The clients that shared a generator no longer share a lock group.
    EXPECT_NE(a.m_lock.GetLockObject(), b.m_lock.GetLockObject());
    // Registering after Shutdown throws logic_error, while a second Shutdown is accepted without
    // error.
    EXPECT_THROW(Register(a, 4), std::logic_error);
    m_list->Shutdown();
}

TEST_F(ClockGenTest, BadArgumentsAreRefusedWithoutChangingAnything) {
    TClient client;
    TClient stranger;
    // A null lock object is refused before any generator is created.
    EXPECT_THROW(m_list->RegisterClockClient(23, nullptr, client.Callback(), nullptr),
                 std::invalid_argument);
    EXPECT_EQ(m_list->GetGeneratorCount(), 0u);
    EXPECT_THROW(m_list->UnregisterClockClient(nullptr, &client.m_lock), std::invalid_argument);

    TZemClockGenItem* item = Register(client, 23);
    // A lock object that does not belong to the item is refused, and the item stays registered.
    EXPECT_THROW(m_list->UnregisterClockClient(item, &stranger.m_lock), std::invalid_argument);
    EXPECT_EQ(item->GetGenerator()->GetItemCount(), 1u);
    EXPECT_TRUE(m_list->UnregisterClockClient(item, &client.m_lock));
    // Unregistering twice is refused: the item is found nowhere.
    EXPECT_THROW(m_list->UnregisterClockClient(item, &client.m_lock), std::invalid_argument);
    EXPECT_TRUE(ThreadsEnd());
}

// Uses the free functions and the process-wide Instance, without the fixture's leak check.
TEST(ClockGenRegistry, TheProcessWideRegistryServesTheFreeFunctions) {
    TClient client;
    TZemClockGenItem* item = RegisterClockClient(23, &client.m_lock, client.Callback(), nullptr);
    EXPECT_EQ(TZemClockGenList::Instance().FindGenerator(23), item->GetGenerator());
    ASSERT_TRUE(client.WaitForTicks(2));
    EXPECT_TRUE(UnregisterClockClient(item, &client.m_lock));
    EXPECT_TRUE(WaitUntil([] { return TZemClockGenList::Instance().GetLiveThreadCount() == 0; }));
}

} // namespace
