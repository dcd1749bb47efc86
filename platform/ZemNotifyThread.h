#pragma once

#include "platform/VokErrorCount.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

/// A worker thread that runs a callback after each wake.
///
/// Created running; it waits on an auto-reset event. `Signal` sets the event (signals that
/// arrive while the callback runs collapse into one more wake). With a poll period above zero
/// the wait also ends when the period passed without a signal, so that a producer that must not
/// signal (a real-time thread: signalling takes a lock and may enter the kernel) is served all
/// the same; without one the wait has no time-out. After each wake the thread ends if it was
/// told to, otherwise it calls the callback. It raises its own priority to `tpHighest` where
/// the system permits. Exceptions of the callback are counted with the first one's message
/// (`GetErrors`); the thread keeps serving.
class TZemNotifyThread {
  public:
    using TCallback = std::function<void()>;

    /// Starts the thread. Throws std::invalid_argument for an empty callback.
    explicit TZemNotifyThread(TCallback callback,
                              std::chrono::milliseconds pollPeriod = std::chrono::milliseconds(0));
    /// `Stop`.
    ~TZemNotifyThread();
    TZemNotifyThread(const TZemNotifyThread&) = delete;
    TZemNotifyThread& operator=(const TZemNotifyThread&) = delete;

    /// Any thread but a real-time one (takes the event's short lock, never allocates): wakes
    /// the thread.
    void Signal() noexcept;
    /// Any thread: the poll period from the next wait on (0: none). Wakes the thread.
    void SetPollPeriod(std::chrono::milliseconds period) noexcept;
    /// Tells the thread to end, wakes it and waits for it (a callback in progress finishes
    /// first). Idempotent. Must not be called from the thread itself.
    void Stop();
    /// Wakes served so far (callback calls).
    uint64_t GetWakeCount() const { return m_wakes.load(std::memory_order_acquire); }
    bool IsRunning() const { return m_thread.joinable(); }
    /// Exceptions the callback let out.
    const TVokErrorCount& GetErrors() const { return m_errors; }

  private:
    void Run();

    const TCallback m_callback;
    std::atomic<int64_t> m_pollMilliseconds;
    /// Guards m_signalled and m_terminated.
    std::mutex m_mutex;
    std::condition_variable m_event;
    bool m_signalled = false;
    bool m_terminated = false;
    std::atomic<uint64_t> m_wakes{0};
    TVokErrorCount m_errors;
    std::thread m_thread;
};
