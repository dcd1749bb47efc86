// The object pool behind every reference-counted object: blocks are never shared by two live
// owners, memory freed on one thread serves another, ending threads give their blocks back,
// and a steady flow stops taking memory from the heap. The cross-thread test goes to the pool
// directly, so that the sanitizer builds (whose objects bypass the pool) check it too.

#include "pins/VokObjectPool.h"
#include "pins/VokRefCounted.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

/// A pool block filled with one tag byte; two owners of one block overwrite each other's tag.
struct TTaggedBlock {
    static constexpr std::array<size_t, 5> kSizes = {1, 40, 100, 230, 600};

    TTaggedBlock(size_t index, uint8_t tag)
        : m_size(kSizes[index % kSizes.size()]),
          m_bytes(static_cast<uint8_t*>(detail::VokPoolTake(m_size))), m_tag(tag) {
        std::memset(m_bytes, tag, m_size);
    }
    /// Checks the tag and gives the block back; true when it was intact.
    bool GiveBack() {
        bool intact = true;
        for (size_t index = 0; index < m_size; ++index) {
            intact = intact && m_bytes[index] == m_tag;
        }
        detail::VokPoolGive(m_bytes, m_size);
        return intact;
    }

    size_t m_size;
    uint8_t* m_bytes;
    uint8_t m_tag;
};

TEST(ObjectPool, BlocksTakenOnOneThreadAndGivenBackOnAnotherNeverHaveTwoOwners) {
    // Producer threads come and go (handing their lists back as they end) while one consumer
    // gives back what it is handed; every block's tag is checked before it goes back.
    constexpr int kRounds = 4;
    constexpr size_t kPerRound = 20000;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<TTaggedBlock> handed; // guarded by mutex
    bool producing = true;           // guarded by mutex
    std::atomic<bool> stalled{false};
    std::atomic<size_t> broken{0};

    std::thread consumer([&] {
        for (;;) {
            std::unique_lock<std::mutex> lock(mutex);
            if (!changed.wait_for(lock, 10s, [&] { return !handed.empty() || !producing; })) {
                stalled = true;
            }
            if (handed.empty()) {
                return;
            }
            TTaggedBlock block = handed.front();
            handed.pop_front();
            lock.unlock();
            changed.notify_all();
            broken += block.GiveBack() ? 0 : 1;
        }
    });
    for (int round = 0; round < kRounds; ++round) {
        std::thread producer([&] {
            std::vector<TTaggedBlock> local;
            for (size_t index = 0; index < kPerRound; ++index) {
                TTaggedBlock block(index, static_cast<uint8_t>(index * 7 + round));
                // Some blocks go back on the producer, the rest on the consumer.
                if (index % 3 == 0) {
                    local.push_back(block);
                    if (local.size() > 50) {
                        for (TTaggedBlock& kept : local) {
                            broken += kept.GiveBack() ? 0 : 1;
                        }
                        local.clear();
                    }
                    continue;
                }
                std::unique_lock<std::mutex> lock(mutex);
                if (!changed.wait_for(lock, 10s, [&] { return handed.size() < 500; })) {
                    stalled = true;
                    return;
                }
                handed.push_back(block);
                changed.notify_all();
            }
            for (TTaggedBlock& kept : local) {
                broken += kept.GiveBack() ? 0 : 1;
            }
        });
        producer.join();
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        producing = false;
    }
    changed.notify_all();
    consumer.join();
    EXPECT_FALSE(stalled);
    EXPECT_EQ(broken, 0u);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
TEST(ObjectPool, ASteadyFlowOfObjectsReusesItsBlocks) {
    // 100 reference-counted objects alive at a time, made and freed in a loop: after the first
    // rounds the pool has every block it needs.
    struct TPayload : TVokRefCounted {
        std::array<uint8_t, 72> m_bytes{};
    };
    auto round = [] {
        std::vector<TRef<TPayload>> alive;
        for (int index = 0; index < 100; ++index) {
            alive.push_back(MakeRef<TPayload>());
        }
    };
    round();
    round();
    const uint64_t before = VokPoolStatistics().m_heapBlocks;
    for (int repeat = 0; repeat < 1000; ++repeat) {
        round();
    }
    EXPECT_EQ(VokPoolStatistics().m_heapBlocks, before);
}
#endif

} // namespace
