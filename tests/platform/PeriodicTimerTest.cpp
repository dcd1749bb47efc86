/*
 * Tests a timer that calls its callback on its own thread at the absolute deadlines start + (k +
 * 1) × period. TTickLog is written from the timer thread and read from the test thread under one
 * mutex, and WaitFor lets the test block, up to kWatchdog, until enough ticks have arrived. After
 * that, each test calls Stop and takes one snapshot with Calls, then ExpectOnGrid checks every
 * tick against GetDeadline and the period spacing. The cases cover order and thread identity,
 * catching up after a stall without drift, skipping beyond kMaxCatchUpTicks, a prompt and
 * repeatable Stop, Stop called from inside the callback, counting exceptions, and bad arguments.
 */
#include "platform/VokPeriodicTimer.h"
#include "tests/support/Waits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

// Every wait is bounded (kWatchdog). Timing checks only ever use slack far beyond scheduling
// noise.
using testsupport::kWatchdog;

// CalledAt is taken when the callback runs, so CalledAt − Tick.Deadline is how late the tick was.
struct TCall {
    TVokTimerTick Tick;
    TClock::time_point CalledAt;
};

// Collects ticks; a test waits until a given number arrived.
class TTickLog {
  public:
    // The condition variable is notified after the lock is released, so a woken waiter does not
    // block at once on the mutex the timer thread still holds.
    void Add(const TVokTimerTick& tick) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_calls.push_back({tick, TClock::now()});
        }
        m_changed.notify_all();
    }
    // The predicate form also covers ticks logged before the wait starts and spurious wakeups. It
    // returns false only when kWatchdog elapses with fewer than count calls.
    bool WaitFor(size_t count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, kWatchdog, [&] { return m_calls.size() >= count; });
    }
    // Returns a copy, so callers iterate without holding the lock while the timer thread may still
    // append.
    std::vector<TCall> Calls() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }

  private:
    std::mutex m_mutex; // guards m_calls
    std::condition_variable m_changed;
    std::vector<TCall> m_calls;
};

// Ticks lie on the grid start + (k + 1) × period and are never early.
void ExpectOnGrid(const TVokPeriodicTimer& timer, const std::vector<TCall>& calls) {
    for (const TCall& call : calls) {
        // Each deadline must match the timer's own formula for its index, and the callback must
        // not run before it.
        EXPECT_EQ(call.Tick.Deadline, timer.GetDeadline(call.Tick.Index));
        EXPECT_GE(call.CalledAt, call.Tick.Deadline) << "tick " << call.Tick.Index << " early";
    }
    for (size_t k = 1; k < calls.size(); ++k) {
        // steps counts grid positions, not calls, so skipped ticks are allowed. With a 1 ms
        // period, indices 0 and 250 need deadlines exactly 250 ms apart.
        const auto steps = static_cast<int64_t>(calls[k].Tick.Index - calls[0].Tick.Index);
        EXPECT_EQ(calls[k].Tick.Deadline - calls[0].Tick.Deadline, timer.GetPeriod() * steps);
    }
}

TEST(PeriodicTimerTest, TicksComeInOrderOnTheTimerThreadAtAbsoluteDeadlines) {
    TTickLog log;
    std::atomic<bool> onCaller{false};
    const std::thread::id caller = std::this_thread::get_id();
    TVokPeriodicTimer timer(2ms, [&](const TVokTimerTick& tick) {
        // The flag is sticky: once any tick ran on the test thread, later ticks cannot clear it.
        onCaller = onCaller || std::this_thread::get_id() == caller;
        log.Add(tick);
    });
    ASSERT_TRUE(log.WaitFor(30));
    timer.Stop();
    const std::vector<TCall> calls = log.Calls();
    for (size_t k = 0; k < calls.size(); ++k) {
        // Indices must run 0, 1, 2, … with no gap or repeat.
        EXPECT_EQ(calls[k].Tick.Index, k);
    }
    ExpectOnGrid(timer, calls);
    EXPECT_FALSE(onCaller);
    EXPECT_EQ(timer.GetSkippedTicks(), 0u);
}

TEST(PeriodicTimerTest, ALateTickDoesNotShiftLaterDeadlines) {
    // Tick 0 holds the thread for 50 periods; ticks 1 … 49 are then overdue and follow back to
    // back. A timer that slept one period after each tick would reach tick 80 no sooner than
    // 50 periods (500 ms) after its deadline.
    constexpr auto kPeriod = 10ms;
    TTickLog log;
    TVokPeriodicTimer timer(kPeriod, [&](const TVokTimerTick& tick) {
        if (tick.Index == 0) {
            std::this_thread::sleep_for(kPeriod * 50);
        }
        log.Add(tick);
    });
    // Waiting for 81 calls guarantees that index 80 exists.
    ASSERT_TRUE(log.WaitFor(81));
    timer.Stop();
    const std::vector<TCall> calls = log.Calls();
    for (size_t k = 0; k < calls.size(); ++k) {
        ASSERT_EQ(calls[k].Tick.Index, k) << "no tick may be skipped after a stall of 50";
    }
    ExpectOnGrid(timer, calls);
    // Tick 0 (deadline 10 ms) returns at about 510 ms, and tick 80 falls due at 810 ms, so an
    // on-grid timer is barely late. A drifting timer would call it at 510 + 800 = 1310 ms, which
    // is 500 ms late.
    EXPECT_LT(calls[80].CalledAt - calls[80].Tick.Deadline, 400ms);
}

TEST(PeriodicTimerTest, ALongStallSkipsAllButTheLastOverdueTicks) {
    constexpr auto kPeriod = 1ms;
    TTickLog log;
    TVokPeriodicTimer timer(kPeriod, [&](const TVokTimerTick& tick) {
        if (tick.Index == 0) {
            std::this_thread::sleep_for(kPeriod * 300);
        }
        log.Add(tick);
    });
    // The extra two are tick 0 and one tick past the catch-up run, so the log spans the whole run.
    ASSERT_TRUE(log.WaitFor(2 + TVokPeriodicTimer::kMaxCatchUpTicks));
    timer.Stop();
    const std::vector<TCall> calls = log.Calls();
    // calls[1] is the first tick after the stall; every index from 1 to resumedAt − 1 was skipped,
    // which gives the lower bound on GetSkippedTicks.
    const uint64_t resumedAt = calls[1].Tick.Index;
    // At least 300 deadlines passed during the stall; only the last 64 of them are called.
    EXPECT_GE(resumedAt, 300u - TVokPeriodicTimer::kMaxCatchUpTicks);
    EXPECT_GE(timer.GetSkippedTicks(), resumedAt - 1);
    for (size_t k = 2; k < calls.size(); ++k) {
        EXPECT_GT(calls[k].Tick.Index, calls[k - 1].Tick.Index);
    }
    ExpectOnGrid(timer, calls);
}

TEST(PeriodicTimerTest, StopDoesNotWaitForTheNextDeadlineAndEndsTheTicks) {
    std::atomic<int> ticks{0};
    auto slow = std::make_unique<TVokPeriodicTimer>(1h, [&](const TVokTimerTick&) { ++ticks; });
    // Stop runs on another thread so that a hang shows up as a watchdog timeout and not as a
    // blocked test. With a one-hour period, a Stop that waited for the next deadline would fail
    // here.
    auto stopped = std::async(std::launch::async, [&slow] { slow->Stop(); });
    ASSERT_EQ(stopped.wait_for(kWatchdog), std::future_status::ready);
    slow.reset();
    EXPECT_EQ(ticks, 0);

    TTickLog log;
    TVokPeriodicTimer fast(1ms, [&](const TVokTimerTick& tick) { log.Add(tick); });
    ASSERT_TRUE(log.WaitFor(3));
    fast.Stop();
    const size_t atStop = log.Calls().size();
    // This is twenty periods: any tick after Stop would grow the log.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(log.Calls().size(), atStop);
    fast.Stop(); // idempotent
}

TEST(PeriodicTimerTest, TheCallbackCannotStopItsOwnTimerAndItsExceptionsDoNotEndTheTicks) {
    std::atomic<int> refused{0};
    TTickLog log;
    TVokPeriodicTimer* self = nullptr;
    std::promise<void> ready;
    std::shared_future<void> readyFuture = ready.get_future().share();
    TVokPeriodicTimer timer(1ms, [&](const TVokTimerTick& tick) {
        // Gates every tick until self is assigned, since tick 0 may fire before the constructor
        // has returned it to the test.
        readyFuture.wait();
        log.Add(tick);
        if (tick.Index == 0) {
            try {
                // Stop from the timer's own callback must throw std::logic_error; the count checks
                // that it happened exactly once.
                self->Stop();
            } catch (const std::logic_error&) {
                ++refused;
            }
        }
        if (tick.Index == 1) {
            throw std::runtime_error("callback failed");
        }
    });
    self = &timer;
    ready.set_value();
    // Reaching tick 3 shows that the throw at tick 1 did not end the ticks.
    ASSERT_TRUE(log.WaitFor(4));
    timer.Stop();
    EXPECT_EQ(refused, 1);
    // The throw is counted with its message, not lost.
    EXPECT_EQ(timer.GetErrors().GetCount(), 1u);
    EXPECT_EQ(timer.GetErrors().GetFirstMessage(), "callback failed");
}

TEST(PeriodicTimerTest, BadArgumentsAreRefused) {
    const TVokTimerCallback callback = [](const TVokTimerTick&) {};
    // Zero and negative periods, and an empty callback, are all refused with
    // std::invalid_argument.
    EXPECT_THROW(TVokPeriodicTimer(0ms, callback), std::invalid_argument);
    EXPECT_THROW(TVokPeriodicTimer(-5ms, callback), std::invalid_argument);
    EXPECT_THROW(TVokPeriodicTimer(1ms, TVokTimerCallback{}), std::invalid_argument);
}

} // namespace
