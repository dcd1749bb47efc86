// The worker thread that runs a callback per wake, the bounded counting semaphore and the
// error count they and the capture delivery keep.

#include "platform/VokErrorCount.h"
#include "platform/ZemCountingSemaphore.h"
#include "platform/ZemNotifyThread.h"
#include "tests/support/Waits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

using testsupport::WaitUntil;

// The first call blocks until release is set. The ten signals sent while it is busy must merge
// into one pending wake, giving exactly two calls and two wakes.
TEST(NotifyThread, SignalsWhileBusyCollapseIntoOneMoreWake) {
    std::atomic<bool> release{false};
    std::atomic<int> calls{0};
    TZemNotifyThread thread([&] {
        ++calls;
        while (!release.load()) {
            std::this_thread::sleep_for(1ms);
        }
    });
    thread.Signal();
    ASSERT_TRUE(WaitUntil([&] { return calls.load() == 1; }));
    for (int index = 0; index < 10; ++index) {
        thread.Signal();
    }
    release = true;
    ASSERT_TRUE(WaitUntil([&] { return thread.GetWakeCount() >= 2; }));
    // This gives a third wake time to appear if the signals had not been merged.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(calls.load(), 2);
    EXPECT_EQ(thread.GetWakeCount(), 2u);
    thread.Stop();
    // A second Stop is allowed and changes nothing.
    thread.Stop();
    EXPECT_FALSE(thread.IsRunning());
    // A null callback is refused at construction.
    EXPECT_THROW(TZemNotifyThread(nullptr), std::invalid_argument);
}

TEST(NotifyThread, PollsWithoutSignalsOnlyWhileAPeriodIsSet) {
    std::atomic<int> calls{0};
    TZemNotifyThread thread([&] { ++calls; }, 2ms);
    // Nobody signals: the period alone keeps it calling.
    ASSERT_TRUE(WaitUntil([&] { return calls.load() >= 5; }));
    // A zero period turns polling off; from then on, only Signal brings a call.
    thread.SetPollPeriod(0ms);
    // The change itself wakes it once; after that, no more calls without a signal.
    std::this_thread::sleep_for(20ms);
    // This is sampled after the wake caused by the period change has settled.
    const int settled = calls.load();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(calls.load(), settled);
    thread.Signal();
    EXPECT_TRUE(WaitUntil([&] { return calls.load() == settled + 1; }));
}

TEST(NotifyThread, CountsWhatTheCallbackThrowsAndKeepsServing) {
    std::atomic<int> calls{0};
    TZemNotifyThread thread([&] {
        // Odd calls (1 and 3) throw. The wake count still advances for them, so the loop waits on
        // wakes, not on successful calls.
        if (++calls % 2 == 1) {
            throw std::runtime_error("callback failure " + std::to_string(calls.load()));
        }
    });
    for (int expected = 1; expected <= 4; ++expected) {
        thread.Signal();
        ASSERT_TRUE(WaitUntil([&] { return thread.GetWakeCount() >= uint64_t(expected); }));
    }
    EXPECT_EQ(calls.load(), 4);
    // Two failures are counted, and the first message is kept, not the latest.
    EXPECT_EQ(thread.GetErrors().GetCount(), 2u);
    EXPECT_EQ(thread.GetErrors().GetFirstMessage(), "callback failure 1");
}

TEST(CountingSemaphore, ReleasesBeyondTheMaximumAreRefused) {
    TZemCountingSemaphore semaphore(3);
    EXPECT_TRUE(semaphore.Release());
    EXPECT_TRUE(semaphore.Release());
    EXPECT_TRUE(semaphore.Release());
    // With a maximum of 3, the fourth Release is refused and the count stays at 3.
    EXPECT_FALSE(semaphore.Release());
    EXPECT_EQ(semaphore.GetCount(), 3u);
    semaphore.Acquire();
    EXPECT_EQ(semaphore.GetCount(), 2u);
    // After one Acquire there is room for exactly one more Release.
    EXPECT_TRUE(semaphore.Release());
}

TEST(ErrorCount, ConcurrentFailuresAreAllCountedAndOneWholeFirstMessageIsKept) {
    TVokErrorCount errors;
    EXPECT_EQ(errors.GetFirstMessage(), "");
    const std::string longMessage(1000, 'x');
    std::vector<std::thread> threads;
    for (int index = 0; index < 4; ++index) {
        threads.emplace_back([&errors, &longMessage, index] {
            for (int count = 0; count < 1000; ++count) {
                errors.Add(index == 0 ? longMessage.c_str() : "short");
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // 4 threads × 1000 adds; no concurrent add may be lost.
    EXPECT_EQ(errors.GetCount(), 4000u);
    const std::string first = errors.GetFirstMessage();
    // Whichever came first, it is whole (cut to the buffer) and never a mixture.
    EXPECT_TRUE(first == "short" ||
                first == longMessage.substr(0, TVokErrorCount::kMessageSize - 1))
        << first.size();
    // A null message is still counted.
    errors.Add(nullptr);
    EXPECT_EQ(errors.GetCount(), 4001u);
}

} // namespace
