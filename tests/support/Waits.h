#pragma once

// Bounded waits for tests with threads. Every wait has a watchdog, generous enough for sanitizer
// builds on a loaded machine; nothing here asserts how fast anything happens.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport {

/// How long something that must happen may take before the test counts it as never.
inline constexpr std::chrono::seconds kWatchdog{20};
/// How long something that must not happen is watched: "blocked" means not done after this.
inline constexpr std::chrono::milliseconds kBlocked{100};

/// How much slower the build runs than an optimised one, for deadlines that are part of what a
/// test checks (data on the screen within two seconds): the thread sanitizer slows the whole
/// capture path about fivefold, the address sanitizer about twofold.
#if defined(__SANITIZE_THREAD__)
inline constexpr int kSanitizerSlowdown = 5;
#elif defined(__SANITIZE_ADDRESS__)
inline constexpr int kSanitizerSlowdown = 2;
#else
inline constexpr int kSanitizerSlowdown = 1;
#endif

/// Polls `done` every millisecond until it answers true or `bound` passed; answers `done()`.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = kWatchdog);

/// True when `future` is ready within `bound`.
template <class T>
bool Finishes(std::future<T>& future, std::chrono::milliseconds bound = kWatchdog) {
    return future.wait_for(bound) == std::future_status::ready;
}

/// True when `future` is still not ready after kBlocked.
template <class T> bool Blocks(std::future<T>& future) {
    return future.wait_for(kBlocked) == std::future_status::timeout;
}

/// Ends the process with a message naming `what` when it is not destroyed within `bound`: a
/// deadlocked thread cannot be stopped any other way, and a hang must fail instead of stalling
/// the run.
class TWatchdog {
  public:
    TWatchdog(std::chrono::seconds bound, std::string what);
    ~TWatchdog();
    TWatchdog(const TWatchdog&) = delete;
    TWatchdog& operator=(const TWatchdog&) = delete;

  private:
    const std::string m_what;
    std::mutex m_mutex; ///< guards m_finished
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

/// A thread that runs `take` (which takes a lock), reports that, waits until released and then
/// runs `giveBack`; both run on that thread, as locks given back by their owner must. Released
/// and joined at the latest when destroyed.
class THolderThread {
  public:
    THolderThread(std::function<void()> take, std::function<void()> giveBack);
    ~THolderThread();
    THolderThread(const THolderThread&) = delete;
    THolderThread& operator=(const THolderThread&) = delete;

    /// Ready once `take` has returned.
    std::future<void>& Taken() { return m_takenFuture; }
    /// True when `take` returned within the watchdog.
    bool WaitTaken() { return Finishes(m_takenFuture); }
    /// Lets the thread give the lock back (once; later calls do nothing).
    void Release();

  private:
    std::promise<void> m_taken;
    std::promise<void> m_release;
    std::future<void> m_takenFuture;
    bool m_released = false;
    std::thread m_thread;
};

} // namespace testsupport
