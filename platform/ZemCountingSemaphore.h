#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

/// A counting semaphore with a maximum: a release that would pass it is refused (the count
/// stays), as ticks beyond the maximum are dropped. Thread safe.
class TZemCountingSemaphore {
  public:
    explicit TZemCountingSemaphore(uint32_t maximum) : m_maximum(maximum) {}

    /// Adds one to the count and wakes a waiter; false (and nothing changes) at the maximum.
    bool Release();
    /// Waits without time-out until the count is above 0, then takes one.
    void Acquire();
    uint32_t GetCount() const;

  private:
    /// Guards m_count.
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    uint32_t m_count = 0;
    const uint32_t m_maximum;
};
