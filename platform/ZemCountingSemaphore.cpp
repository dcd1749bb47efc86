/*
 * A bounded counting semaphore: Release adds one under the mutex and wakes a single waiter after
 * unlocking, refusing at the maximum, and Acquire blocks until the count is positive.
 */
#include "platform/ZemCountingSemaphore.h"

bool TZemCountingSemaphore::Release() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_count >= m_maximum) {
            return false;
        }
        ++m_count;
    }
    m_released.notify_one();
    return true;
}

void TZemCountingSemaphore::Acquire() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_released.wait(lock, [this] { return m_count > 0; });
    --m_count;
}

uint32_t TZemCountingSemaphore::GetCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_count;
}
