/*
 * Implements the bounded waits: WaitUntil polls a condition against a steady-clock deadline,
 * TWatchdog runs a thread that aborts the process unless the destructor sets m_finished first, and
 * THolderThread runs take and giveBack on its own thread, with one promise reporting that take
 * returned and a shared future holding giveBack back until Release.
 */
#include "tests/support/Waits.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace testsupport {

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Asked once more after the loop, so a condition that turned true just as the deadline passed
    // still counts.
    return done();
}

TWatchdog::TWatchdog(std::chrono::seconds bound, std::string what)
    : m_what(std::move(what)), m_thread([this, bound] {
          std::unique_lock<std::mutex> lock(m_mutex);
          // The predicate form covers both spurious wakeups and a destructor whose notify comes
          // before this wait begins.
          if (!m_done.wait_for(lock, bound, [this] { return m_finished; })) {
              std::fprintf(stderr, "watchdog: %s did not finish within %lld s (deadlock?)\n",
                           m_what.c_str(), static_cast<long long>(bound.count()));
              std::abort();
          }
      }) {
}

TWatchdog::~TWatchdog() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_finished = true;
    }
    m_done.notify_all();
    m_thread.join();
}

THolderThread::THolderThread(std::function<void()> take, std::function<void()> giveBack) {
    m_takenFuture = m_taken.get_future();
    std::shared_future<void> release = m_release.get_future().share();
    m_thread = std::thread([this, take = std::move(take), giveBack = std::move(giveBack), release] {
        take();
        m_taken.set_value();
        release.wait();
        giveBack();
    });
}

THolderThread::~THolderThread() {
    // Releasing first lets giveBack run, so the join cannot hang when a test never called Release.
    Release();
    m_thread.join();
}

void THolderThread::Release() {
    if (!m_released) {
        m_released = true;
        m_release.set_value();
    }
}

} // namespace testsupport
