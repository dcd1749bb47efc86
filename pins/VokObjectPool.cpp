#include "pins/VokObjectPool.h"

#include <array>
#include <atomic>
#include <mutex>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VOK_POOL_PASS_THROUGH 1
#else
#define VOK_POOL_PASS_THROUGH 0
#endif

namespace {

constexpr std::size_t kGranule = 16;
constexpr std::size_t kClasses = kVokPoolMaxSize / kGranule;
/// Blocks moved between a thread's list and the global one at a time.
constexpr uint32_t kBatch = 32;
/// A thread keeps at most this many free blocks per class before it hands a batch back.
constexpr uint32_t kThreadLimit = 2 * kBatch;

struct TFreeBlock {
    TFreeBlock* m_next;
};

constexpr std::size_t ClassOf(std::size_t size) {
    return (size + kGranule - 1) / kGranule - 1;
}

constexpr std::size_t BlockSize(std::size_t sizeClass) {
    return (sizeClass + 1) * kGranule;
}

/// A run of blocks linked through their first word, with its ends and length.
struct TChain {
    TFreeBlock* m_head = nullptr;
    TFreeBlock* m_tail = nullptr;
    uint32_t m_count = 0;
};

/// The shared free lists, one per size class, each under its own mutex.
class TGlobalLists {
  public:
    /// Takes up to one batch; carves a new heap chunk when the class has none free.
    TChain TakeBatch(std::size_t sizeClass) {
        TClass& list = m_classes[sizeClass];
        {
            std::lock_guard<std::mutex> lock(list.m_mutex);
            if (list.m_free.m_head != nullptr) {
                TChain batch;
                batch.m_head = list.m_free.m_head;
                TFreeBlock* last = batch.m_head;
                batch.m_count = 1;
                while (batch.m_count < kBatch && last->m_next != nullptr) {
                    last = last->m_next;
                    ++batch.m_count;
                }
                list.m_free.m_head = last->m_next;
                list.m_free.m_count -= batch.m_count;
                if (list.m_free.m_head == nullptr) {
                    list.m_free.m_tail = nullptr;
                }
                last->m_next = nullptr;
                batch.m_tail = last;
                return batch;
            }
        }
        return Carve(sizeClass);
    }

    void GiveBack(std::size_t sizeClass, const TChain& chain) noexcept {
        if (chain.m_head == nullptr) {
            return;
        }
        TClass& list = m_classes[sizeClass];
        std::lock_guard<std::mutex> lock(list.m_mutex);
        chain.m_tail->m_next = list.m_free.m_head;
        list.m_free.m_head = chain.m_head;
        if (list.m_free.m_tail == nullptr) {
            list.m_free.m_tail = chain.m_tail;
        }
        list.m_free.m_count += chain.m_count;
    }

    TVokPoolStatistics Statistics() const {
        return {m_heapBlocks.load(std::memory_order_relaxed),
                m_heapBytes.load(std::memory_order_relaxed)};
    }

  private:
    struct TClass {
        // Guards m_free.
        std::mutex m_mutex;
        TChain m_free;
    };

    /// One heap chunk of a batch of blocks, linked into a chain. Chunks are never freed.
    TChain Carve(std::size_t sizeClass) {
        const std::size_t blockSize = BlockSize(sizeClass);
        auto* chunk = static_cast<unsigned char*>(::operator new(blockSize* kBatch));
        TChain chain;
        for (uint32_t index = kBatch; index-- > 0;) {
            auto* block = reinterpret_cast<TFreeBlock*>(chunk + index * blockSize);
            block->m_next = chain.m_head;
            chain.m_head = block;
            if (chain.m_tail == nullptr) {
                chain.m_tail = block;
            }
        }
        chain.m_count = kBatch;
        m_heapBlocks.fetch_add(kBatch, std::memory_order_relaxed);
        m_heapBytes.fetch_add(blockSize * kBatch, std::memory_order_relaxed);
        return chain;
    }

    std::array<TClass, kClasses> m_classes;
    std::atomic<uint64_t> m_heapBlocks{0};
    std::atomic<uint64_t> m_heapBytes{0};
};

/// Made on first use and never destroyed: objects may be released during static destruction
/// and by threads that end after main returns.
TGlobalLists& Global() {
    static TGlobalLists* const lists = new TGlobalLists;
    return *lists;
}

/// A thread's free lists. Trivially destructible, so it stays usable while the thread's other
/// thread-local objects are destroyed (their releases land here, or globally once the thread's
/// lists were handed back).
struct TThreadLists {
    std::array<TChain, kClasses> m_free;
    bool m_handedBack;
};
thread_local TThreadLists t_lists{};

/// Hands the thread's lists to the global ones when the thread ends.
struct TThreadExit {
    bool m_armed = false;
    ~TThreadExit() {
        t_lists.m_handedBack = true;
        for (std::size_t sizeClass = 0; sizeClass < kClasses; ++sizeClass) {
            Global().GiveBack(sizeClass, t_lists.m_free[sizeClass]);
            t_lists.m_free[sizeClass] = {};
        }
    }
};
thread_local TThreadExit t_exit;

} // namespace

namespace detail {

void* VokPoolAllocate(std::size_t size) {
    if (VOK_POOL_PASS_THROUGH) {
        return ::operator new(size);
    }
    return VokPoolTake(size);
}

void VokPoolFree(void* memory, std::size_t size) noexcept {
    if (VOK_POOL_PASS_THROUGH) {
        ::operator delete(memory);
        return;
    }
    VokPoolGive(memory, size);
}

void* VokPoolTake(std::size_t size) {
    if (size > kVokPoolMaxSize) {
        return ::operator new(size);
    }
    const std::size_t sizeClass = ClassOf(size == 0 ? 1 : size);
    TChain& free = t_lists.m_free[sizeClass];
    if (free.m_head == nullptr) {
        if (t_lists.m_handedBack) {
            // The thread is ending: no list of its own any more.
            TChain batch = Global().TakeBatch(sizeClass);
            TFreeBlock* block = batch.m_head;
            batch.m_head = block->m_next;
            batch.m_count -= 1;
            if (batch.m_head == nullptr) {
                batch.m_tail = nullptr;
            }
            Global().GiveBack(sizeClass, batch);
            return block;
        }
        // Touching the exit object registers its destructor for this thread.
        t_exit.m_armed = true;
        free = Global().TakeBatch(sizeClass);
    }
    TFreeBlock* block = free.m_head;
    free.m_head = block->m_next;
    free.m_count -= 1;
    if (free.m_head == nullptr) {
        free.m_tail = nullptr;
    }
    return block;
}

void VokPoolGive(void* memory, std::size_t size) noexcept {
    if (memory == nullptr) {
        return;
    }
    if (size > kVokPoolMaxSize) {
        ::operator delete(memory);
        return;
    }
    const std::size_t sizeClass = ClassOf(size == 0 ? 1 : size);
    auto* block = static_cast<TFreeBlock*>(memory);
    if (t_lists.m_handedBack) {
        block->m_next = nullptr;
        Global().GiveBack(sizeClass, TChain{block, block, 1});
        return;
    }
    TChain& free = t_lists.m_free[sizeClass];
    block->m_next = free.m_head;
    free.m_head = block;
    if (free.m_tail == nullptr) {
        // A thread that only frees still hands its blocks back when it ends.
        t_exit.m_armed = true;
        free.m_tail = block;
    }
    free.m_count += 1;
    if (free.m_count > kThreadLimit) {
        // Hand the oldest batch on (the tail end), keeping the blocks freed last, which are
        // the ones most likely still in this core's cache.
        TChain batch;
        TFreeBlock* keepLast = free.m_head;
        for (uint32_t kept = 1; kept < free.m_count - kBatch; ++kept) {
            keepLast = keepLast->m_next;
        }
        batch.m_head = keepLast->m_next;
        batch.m_tail = free.m_tail;
        batch.m_count = kBatch;
        keepLast->m_next = nullptr;
        free.m_tail = keepLast;
        free.m_count -= kBatch;
        Global().GiveBack(sizeClass, batch);
    }
}

} // namespace detail

TVokPoolStatistics VokPoolStatistics() {
    return Global().Statistics();
}
