/*
 * Runs a callback on a thread of its own after each wake. Signal and Stop set flags under m_mutex
 * and then notify m_event. Run waits on that event, with or without a time-out, and reads the poll
 * period afresh on every pass. Stop also sets m_signalled, so a wait without a time-out ends too,
 * and then joins the thread.
 */
#include "platform/ZemNotifyThread.h"

#include "platform/VokThreadPriority.h"

#include <stdexcept>
#include <utility>

TZemNotifyThread::TZemNotifyThread(TCallback callback, std::chrono::milliseconds pollPeriod)
    : m_callback(std::move(callback)), m_pollMilliseconds(pollPeriod.count()) {
    if (!m_callback) {
        throw std::invalid_argument("TZemNotifyThread needs a callback");
    }
    m_thread = std::thread([this] { Run(); });
}

TZemNotifyThread::~TZemNotifyThread() {
    Stop();
}

void TZemNotifyThread::Signal() noexcept {
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_signalled = true;
    }
    m_event.notify_one();
}

void TZemNotifyThread::SetPollPeriod(std::chrono::milliseconds period) noexcept {
    m_pollMilliseconds.store(period.count(), std::memory_order_release);
    // A wait without time-out in progress takes the new period from the wake on.
    Signal();
}

void TZemNotifyThread::Stop() {
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_terminated = true;
        m_signalled = true;
    }
    m_event.notify_one();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void TZemNotifyThread::Run() {
    RaiseCurrentThreadPriority(tpHighest);
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            const int64_t poll = m_pollMilliseconds.load(std::memory_order_acquire);
            // A time-out leaves m_signalled false but still falls through to the callback; this is
            // how polling serves producers that never signal.
            if (poll > 0) {
                m_event.wait_for(lock, std::chrono::milliseconds(poll),
                                 [this] { return m_signalled; });
            } else {
                m_event.wait(lock, [this] { return m_signalled; });
            }
            // Auto-reset: one wake consumes every signal given so far.
            m_signalled = false;
            if (m_terminated) {
                return;
            }
        }
        try {
            // The callback runs outside the lock, so Signal from another thread, or from the
            // callback itself, never blocks on m_mutex while the callback runs.
            m_callback();
        } catch (...) {
            m_errors.AddCurrentException();
        }
        m_wakes.fetch_add(1, std::memory_order_acq_rel);
    }
}
