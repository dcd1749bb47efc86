#pragma once

#include <cstddef>
#include <cstdint>

/// Recycled memory for the small reference-counted objects that travel with every sample block
/// (buffer objects, operations, lock sections). Each captured block makes a few dozen of them on
/// the processing thread and the displays release many of them on the GUI thread; taking them
/// from the heap every time cost about 50 allocations per block. Freed blocks are kept in
/// per-thread lists of their size class and move between threads through one global list per
/// class in batches, so a thread that only allocates (the capture delivery) and one that only
/// frees (the GUI) meet under a lock once per batch, never per object.
///
/// Blocks are 16-byte aligned and sized in steps of 16 bytes up to `kVokPoolMaxSize`; larger
/// requests go to the global allocator. Memory taken from the heap is never returned: the pool
/// grows to the peak number of live objects and stays there, like the sample block pool.
///
/// Builds with a sanitizer hand the objects' requests to the global allocator instead: the
/// address sanitizer then still catches a use after release, and the thread sanitizer, which
/// forgets a freed object's mutexes only when the memory goes back through `free`, does not
/// mistake a new lock at a recycled address for the old one. The pool itself is still there
/// (`VokPoolTake`/`VokPoolGive`) for its own tests.
///
/// Threads: any thread may allocate and free; a block may be freed on another thread than the
/// one that allocated it. A thread's list is handed to the global lists when the thread ends.

inline constexpr std::size_t kVokPoolMaxSize = 256;

namespace detail {

/// Memory for an object of `size` bytes (16-byte aligned): from the pool, or in sanitizer
/// builds from the global allocator. Throws std::bad_alloc.
void* VokPoolAllocate(std::size_t size);
/// Gives back memory from `VokPoolAllocate` with the same `size`.
void VokPoolFree(void* memory, std::size_t size) noexcept;
/// `VokPoolAllocate` and `VokPoolFree` without the sanitizer builds' detour: always the pool.
void* VokPoolTake(std::size_t size);
void VokPoolGive(void* memory, std::size_t size) noexcept;

} // namespace detail

/// What the pool took from the heap so far (all threads), for tests and the soak run.
struct TVokPoolStatistics {
    /// Blocks carved from heap chunks, over all size classes.
    uint64_t m_heapBlocks = 0;
    /// Bytes of the heap chunks.
    uint64_t m_heapBytes = 0;
};
TVokPoolStatistics VokPoolStatistics();
