#pragma once

#include "buffers/ZemVokStreamPins.h"
#include "pins/VokComponent.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

// Counts heap allocations (malloc, calloc, realloc: operator new and the C libraries included)
// per thread, so that code running on a thread the test does not own (the capture stream's or
// the delivery thread) can tell whether a call allocated. Sanitizer builds bring their own
// allocator, so there the count is not kept.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define CAPTURE_COUNTS_ALLOCATIONS 1
#else
#define CAPTURE_COUNTS_ALLOCATIONS 0
#endif

/// Heap allocations made by the calling thread so far.
uint64_t CurrentThreadAllocations();

/// An audio sink that records, allocation-free, how many heap allocations its (delivering)
/// thread had made at each buffer's arrival, for the first `kept` buffers.
class TAllocationProbe : public TVokComponent {
  public:
    explicit TAllocationProbe(size_t kept, TVokComponent* owner = nullptr);
    ~TAllocationProbe() override;
    TDruVokAudioSinkPin* GetInputPin() const { return m_input.get(); }

    /// Buffers recorded so far (at most `kept`).
    size_t GetCount() const { return m_count.load(std::memory_order_acquire); }
    /// Allocations of the delivering thread between the arrival of buffer `from` and the last
    /// recorded one: everything it did for the buffers in between, whoever did it.
    uint64_t AllocationsSince(size_t from) const;

  private:
    TVokNotifyResults Receive(TVokBasicPin*, const TVokGuid&, TVokNotifyFlags,
                              TVokNotifyOperation* operation);

    TVokObject m_lock;
    TVokPinPtr<TDruVokAudioSinkPin> m_input;
    std::vector<uint64_t> m_allocations;
    std::atomic<size_t> m_count{0};
};
