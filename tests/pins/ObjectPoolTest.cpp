// The object pool behind every reference-counted object: blocks are never shared by two live
// objects, memory freed on one thread serves another, ending threads give their blocks back,
// and a steady flow stops taking memory from the heap.

#include "pins/VokObjectPool.h"
#include "pins/VokRefCounted.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

/// An object of `kBytes` payload that fills its payload with its own tag and checks it when
/// destroyed: two live objects sharing memory overwrite each other's tag.
template <size_t kBytes> class TTagged : public TVokRefCounted {
  public:
    explicit TTagged(uint8_t tag) : m_tag(tag) { std::memset(m_payload.data(), tag, kBytes); }
    bool IsIntact() const {
        for (uint8_t byte : m_payload) {
            if (byte != m_tag) {
                return false;
            }
        }
        return true;
    }

  private:
    uint8_t m_tag;
    std::array<uint8_t, kBytes> m_payload;
};

/// Makes objects of sizes across the pool's classes and past its largest one.
TRef<TVokRefCounted> MakeTagged(size_t index, uint8_t tag) {
    switch (index % 5) {
    case 0:
        return MakeRef<TTagged<1>>(tag);
    case 1:
        return MakeRef<TTagged<40>>(tag);
    case 2:
        return MakeRef<TTagged<100>>(tag);
    case 3:
        return MakeRef<TTagged<230>>(tag);
    default:
        return MakeRef<TTagged<600>>(tag);
    }
}

bool Intact(size_t index, const TRef<TVokRefCounted>& object) {
    switch (index % 5) {
    case 0:
        return static_cast<const TTagged<1>*>(object.Get())->IsIntact();
    case 1:
        return static_cast<const TTagged<40>*>(object.Get())->IsIntact();
    case 2:
        return static_cast<const TTagged<100>*>(object.Get())->IsIntact();
    case 3:
        return static_cast<const TTagged<230>*>(object.Get())->IsIntact();
    default:
        return static_cast<const TTagged<600>*>(object.Get())->IsIntact();
    }
}

TEST(ObjectPool, ObjectsMadeOnOneThreadAndFreedOnAnotherNeverShareMemory) {
    // Producer threads come and go (handing their lists back as they end) while one consumer
    // frees everything; every object is checked for its tag before it is freed.
    constexpr int kRounds = 4;
    constexpr size_t kPerRound = 20000;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::pair<size_t, TRef<TVokRefCounted>>> handed; // guarded by mutex
    bool producing = true;                                      // guarded by mutex
    bool stalled = false;                                       // guarded by mutex
    size_t broken = 0;
    using namespace std::chrono_literals;

    std::thread consumer([&] {
        for (;;) {
            std::unique_lock<std::mutex> lock(mutex);
            if (!changed.wait_for(lock, 10s, [&] { return !handed.empty() || !producing; })) {
                stalled = true;
            }
            if (handed.empty()) {
                return;
            }
            auto [index, object] = std::move(handed.front());
            handed.pop_front();
            lock.unlock();
            changed.notify_all();
            broken += Intact(index, object) ? 0 : 1;
        }
    });
    for (int round = 0; round < kRounds; ++round) {
        std::thread producer([&] {
            std::vector<std::pair<size_t, TRef<TVokRefCounted>>> local;
            for (size_t index = 0; index < kPerRound; ++index) {
                // Some objects die on the producer, the rest on the consumer.
                auto object = MakeTagged(index, static_cast<uint8_t>(index * 7 + round));
                if (index % 3 == 0) {
                    local.emplace_back(index, object);
                    if (local.size() > 50) {
                        for (auto& [kept, keptObject] : local) {
                            broken += Intact(kept, keptObject) ? 0 : 1;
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
                handed.emplace_back(index, std::move(object));
                changed.notify_all();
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

#if !defined(__SANITIZE_ADDRESS__)
TEST(ObjectPool, ASteadyFlowReusesItsBlocks) {
    // 100 objects alive at a time, made and freed in a loop: after the first rounds the pool
    // has all the blocks it needs.
    auto round = [] {
        std::vector<TRef<TVokRefCounted>> alive;
        for (int index = 0; index < 100; ++index) {
            alive.push_back(MakeRef<TTagged<72>>(static_cast<uint8_t>(index)));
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
