/*
 * Counts heap allocations per thread and records that count each time an audio buffer arrives, so
 * tests can measure allocations made while buffers flow. TAllocationProbe stores one count per
 * supplied buffer, up to the capacity given at construction. When CAPTURE_COUNTS_ALLOCATIONS is
 * set, malloc, calloc and realloc are replaced so that each call adds one to the counter and then
 * forwards to the C library; free forwards without counting.
 */
#include "AllocationCounting.h"

#include <cstddef>

namespace {
// Each thread counts only its own calls, so the probe reads the count of whichever thread delivers
// the buffer.
thread_local uint64_t t_allocations = 0;
}

uint64_t CurrentThreadAllocations() {
    return t_allocations;
}

TAllocationProbe::TAllocationProbe(size_t kept, TVokComponent* owner)
    : TVokComponent(owner), m_allocations(kept) {
    m_input =
        MakePin<TDruVokAudioSinkPin>(this, TZemPinHandler::Of<&TAllocationProbe::Receive>(this));
    TVokObject::LinkObjects(&m_lock, m_input.get());
}

TAllocationProbe::~TAllocationProbe() {
    m_input.reset();
}

uint64_t TAllocationProbe::AllocationsSince(size_t from) const {
    const size_t count = GetCount();
    // This is the difference between the last recorded count and the one at index from. For
    // example, with counts 10, 12 and 15, from 0 gives 5. It is 0 when nothing was recorded after
    // from.
    return count > from ? m_allocations[count - 1] - m_allocations[from] : 0;
}

TVokNotifyResults TAllocationProbe::Receive(TVokBasicPin*, const TVokGuid&, TVokNotifyFlags,
                                            TVokNotifyOperation* operation) {
    if (OperationAs<TVokSuppliedBufferOperation>(operation) != nullptr) {
        const size_t index = m_count.load(std::memory_order_relaxed);
        // Buffers beyond the capacity are not recorded.
        if (index < m_allocations.size()) {
            m_allocations[index] = CurrentThreadAllocations();
            // The release store publishes the slot before the new count becomes visible to
            // readers.
            m_count.store(index + 1, std::memory_order_release);
        }
    }
    return {};
}

#if CAPTURE_COUNTS_ALLOCATIONS
// The test program's own allocator entry points: they count and hand over to the C library's
// allocator, so every library in the process (and operator new) goes through them.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void __libc_free(void* block);

void* malloc(size_t size) {
    ++t_allocations;
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
    ++t_allocations;
    return __libc_calloc(count, size);
}

void* realloc(void* block, size_t size) {
    ++t_allocations;
    return __libc_realloc(block, size);
}

void free(void* block) {
    __libc_free(block);
}
}
#endif
