/*
 * Counts failures without a lock and keeps the first one's message in a fixed buffer. The message
 * is published through a release store, so a reader with an acquire load sees it only after it is
 * fully copied.
 */
#include "platform/VokErrorCount.h"

#include <cstring>
#include <exception>

void TVokErrorCount::Add(const char* message) noexcept {
    // Only the caller that moves the count from 0 copies a message; every later caller just
    // counts.
    if (m_count.fetch_add(1, std::memory_order_acq_rel) != 0) {
        return;
    }
    const size_t length = message != nullptr ? strnlen(message, kMessageSize - 1) : 0;
    if (length > 0) {
        std::memcpy(m_first, message, length);
    }
    m_first[length] = '\0';
    m_firstKept.store(true, std::memory_order_release);
}

void TVokErrorCount::AddCurrentException() noexcept {
    try {
        throw;
    } catch (const std::exception& error) {
        Add(error.what());
    } catch (...) {
        Add("unknown exception");
    }
}

std::string TVokErrorCount::GetFirstMessage() const {
    return m_firstKept.load(std::memory_order_acquire) ? std::string(m_first) : std::string();
}
