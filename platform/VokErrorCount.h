#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

/// Failures of a path that must go on after them (a delivery, a timer tick, a worker's
/// callback): how many there were, and the first one's message.
///
/// Threads: `Add` and `AddCurrentException` may run on any thread, concurrently, also a
/// real-time one: they take no lock and never allocate (the first message is copied into a
/// fixed buffer, cut at `kMessageSize` − 1 bytes). The readers may run on any thread.
class TVokErrorCount {
  public:
    static constexpr size_t kMessageSize = 256;

    /// One more failure; the first one's `message` is kept (null counts as empty).
    void Add(const char* message) noexcept;
    /// `Add` with the message of the exception being handled (call it in a catch block):
    /// `what()` of a std::exception, "unknown exception" for anything else.
    void AddCurrentException() noexcept;

    uint64_t GetCount() const noexcept { return m_count.load(std::memory_order_acquire); }
    /// The first failure's message; empty while there was none.
    std::string GetFirstMessage() const;

  private:
    std::atomic<uint64_t> m_count{0};
    /// Set once the first message is complete; only the first `Add` writes it.
    std::atomic<bool> m_firstKept{false};
    char m_first[kMessageSize] = {};
};
