// The ring of audio buffers between the stream's thread and the delivery thread, and the
// grabber's callback object.

#include "buffers/ZemInternalStore.h"
#include "capture/HoxDSBufferQueue.h"
#include "tests/support/PinFixtures.h"
#include "tests/support/StreamComponents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Returns `count` bytes rising by one from `first` and wrapping at 256, so the content of each
// slot can be told apart.
std::vector<uint8_t> Bytes(uint32_t count, uint8_t first) {
    std::vector<uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

/// 16-bit stereo at 44100 Hz: 4 bytes per frame.
TDruWaveFormat StereoFormat() {
    TDruWaveFormat format;
    format.m_channels = 2;
    format.m_samplesPerSecond = 44100;
    format.m_averageBytesPerSecond = 44100 * 4;
    // Two channels of 16 bits make 4 bytes per frame. Prepare checks this, as the blockAlign 6
    // case below shows.
    format.m_blockAlign = 4;
    format.m_bitsPerSample = 16;
    format.m_validBitsPerSample = 16;
    format.m_channelMask = 3;
    return format;
}

class BufferQueueTest
    : public testsupport::TLeakCheckedTest<testsupport::kPoolBlocks, testsupport::kLiveOperations> {
  protected:
    // The queue is released before the leak check, so the buffers its slots still hold are given
    // back first. Checking first would report them as leaked.
    void TearDown() override {
        m_queue.Release();
        ExpectNoLeaks();
    }

    /// Takes the oldest entry's bytes, times and buffer and gives the slot back.
    struct TTaken {
        std::vector<uint8_t> m_bytes;
        int64_t m_start = 0;
        int64_t m_stop = 0;
        // Kept only as an identity to compare. It is not owned and stays valid only while the ring
        // or someone else holds the buffer.
        TDruAudioBuffer* m_buffer = nullptr;
    };
    TTaken Take() {
        THoxDSQueueEntry* entry = m_queue.Front();
        EXPECT_NE(entry, nullptr);
        TTaken taken;
        if (entry != nullptr) {
            // The bytes are copied before PopFront, because a popped slot may be written by the
            // next Enqueue.
            taken.m_bytes.assign(entry->m_samples, entry->m_samples + entry->m_length);
            taken.m_start = entry->m_startTime;
            taken.m_stop = entry->m_stopTime;
            taken.m_buffer = entry->m_buffer.Get();
            EXPECT_EQ(static_cast<const void*>(entry->m_samples), entry->m_buffer->GetReadPointer())
                << "the block is written into the buffer that is sent";
            EXPECT_TRUE(m_queue.PopFront());
        }
        return taken;
    }

    THoxDSBufferQueue m_queue;
};

TEST_F(BufferQueueTest, BlocksComeOutInOrderWholeFramesOnlyLongOnesSplitByLength) {
    // Each slot holds up to 256 frames (1024 bytes in this format) and the ring has 8 slots.
    // Nothing is queued yet, so Front is null.
    m_queue.Prepare(StereoFormat(), 256, 8);
    EXPECT_EQ(m_queue.Front(), nullptr);
    // One block of 256 frames, one of 2 frames and 3 stray bytes, one of less than a frame.
    const std::vector<uint8_t> full = Bytes(1024, 0);
    ASSERT_TRUE(m_queue.Enqueue(0, 100, full.data(), 1024));
    const std::vector<uint8_t> odd = Bytes(11, 50);
    // Eleven bytes are two frames and three stray bytes, so the entry keeps only the first 8
    // bytes.
    ASSERT_TRUE(m_queue.Enqueue(100, 200, odd.data(), 11));
    // Three bytes are less than a frame: the call succeeds but queues nothing. That is why the
    // count below is five and not six.
    ASSERT_TRUE(m_queue.Enqueue(200, 300, odd.data(), 3));
    // 600 frames: two whole slots and 88 frames, the times cut by length.
    const std::vector<uint8_t> longBlock = Bytes(2400, 7);
    // 2400 bytes are 600 frames, split into 256 + 256 + 88. The 600 time units are shared out by
    // frame count, one unit per frame here, giving 1000-1256, 1256-1512 and 1512-1600.
    ASSERT_TRUE(m_queue.Enqueue(1000, 1600, longBlock.data(), 2400));
    EXPECT_EQ(m_queue.GetCount(), 5u);

    TTaken taken = Take();
    EXPECT_EQ(taken.m_bytes, full);
    EXPECT_EQ(taken.m_start, 0);
    EXPECT_EQ(taken.m_stop, 100);
    taken = Take();
    EXPECT_EQ(taken.m_bytes, std::vector<uint8_t>(odd.begin(), odd.begin() + 8));
    const int64_t starts[] = {1000, 1256, 1512};
    const int64_t stops[] = {1256, 1512, 1600};
    for (int piece = 0; piece < 3; ++piece) {
        taken = Take();
        const uint32_t offset = 1024u * piece;
        // Offsets 0, 1024 and 2048 give lengths 1024, 1024 and 352, the last being the 88
        // remaining frames.
        const uint32_t length = std::min(1024u, 2400 - offset);
        EXPECT_EQ(taken.m_bytes, std::vector<uint8_t>(longBlock.begin() + offset,
                                                      longBlock.begin() + offset + length));
        EXPECT_EQ(taken.m_start, starts[piece]);
        EXPECT_EQ(taken.m_stop, stops[piece]);
    }
    EXPECT_EQ(m_queue.Front(), nullptr);
    EXPECT_EQ(m_queue.GetOverrunCount(), 0u);
}

TEST_F(BufferQueueTest, AFullRingDropsAndCountsWhileClearAndReleaseGiveEverythingBack) {
    // Sixteen frames per slot and four slots: each 64-byte block fills exactly one slot.
    m_queue.Prepare(StereoFormat(), 16, 4);
    const std::vector<uint8_t> block = Bytes(64, 1);
    for (int index = 0; index < 4; ++index) {
        ASSERT_TRUE(m_queue.Enqueue(index, index + 1, block.data(), 64));
    }
    // With all four slots taken, the fifth block is refused and counted as the first overrun.
    EXPECT_FALSE(m_queue.Enqueue(9, 10, block.data(), 64));
    // A block that fits only in part counts once as well.
    Take();
    // The 128-byte block needs two slots but only one is free. Its first slot is queued (the count
    // is back to 4), the rest is dropped, and the block adds a single overrun.
    EXPECT_FALSE(m_queue.Enqueue(10, 12, Bytes(128, 3).data(), 128));
    EXPECT_EQ(m_queue.GetOverrunCount(), 2u);
    EXPECT_EQ(m_queue.GetCount(), 4u);
    // The oldest remaining entry is the second block, since the first was taken above.
    EXPECT_EQ(Take().m_start, 1);
    m_queue.Clear();
    EXPECT_EQ(m_queue.GetCount(), 0u);
    ASSERT_TRUE(m_queue.Enqueue(20, 21, block.data(), 64));
    EXPECT_EQ(Take().m_start, 20);
    // Unprepared: every block is refused and counted.
    m_queue.Release();
    EXPECT_FALSE(m_queue.Enqueue(0, 1, block.data(), 64));
    EXPECT_EQ(m_queue.GetOverrunCount(), 3u);
    // A default-constructed format is rejected, as is a blockAlign that does not match 2 channels
    // of 16 bits.
    EXPECT_THROW(m_queue.Prepare(TDruWaveFormat(), 16, 4), std::invalid_argument);
    TDruWaveFormat mismatched = StereoFormat();
    mismatched.m_blockAlign = 6;
    EXPECT_THROW(m_queue.Prepare(mismatched, 16, 4), std::invalid_argument);
}

TEST_F(BufferQueueTest, BuffersGoRoundUnlessSomebodyStillHoldsThem) {
    // There are two slots, so six enqueue-and-take rounds visit each slot three times.
    m_queue.Prepare(StereoFormat(), 16, 2);
    const std::vector<uint8_t> block = Bytes(64, 1);
    std::vector<TDruAudioBuffer*> seen;
    for (int round = 0; round < 6; ++round) {
        ASSERT_TRUE(m_queue.Enqueue(round, round + 1, block.data(), 64));
        seen.push_back(Take().m_buffer);
    }
    // Two slots, each with its own buffer the whole time.
    EXPECT_EQ(seen[0], seen[2]);
    EXPECT_EQ(seen[1], seen[3]);
    EXPECT_NE(seen[0], seen[1]);

    // A receiver keeps the buffer (or a clone sharing its storage): the slot gets a new one,
    // and what the receiver holds is never written again.
    ASSERT_TRUE(m_queue.Enqueue(100, 101, block.data(), 64));
    // A reference to the front buffer, plus a clone of it, keeps the buffer alive past PopFront.
    TRef<TDruAudioBuffer> kept(m_queue.Front()->m_buffer);
    TRef<TZemGenericBuffer> clone = kept->Clone();
    const std::vector<uint8_t> before(kept->GetReadPointer(), kept->GetReadPointer() + 64);
    ASSERT_TRUE(m_queue.PopFront());
    const std::vector<uint8_t> other = Bytes(64, 99);
    for (int round = 0; round < 4; ++round) {
        ASSERT_TRUE(m_queue.Enqueue(round, round + 1, other.data(), 64));
        // The slot that handed out the kept buffer now has a new one, so no later entry carries
        // the kept pointer.
        EXPECT_NE(Take().m_buffer, kept.Get());
    }
    // The kept bytes are unchanged after four more writes of different data.
    EXPECT_TRUE(std::equal(before.begin(), before.end(), kept->GetReadPointer()));
}

TEST_F(BufferQueueTest, ProducerAndConsumerThreadsHandOverEveryBlockOrCountIt) {
    // Under the thread sanitizer this checks the ring's ordering: every byte the consumer reads
    // was written before the slot was published.
    m_queue.Prepare(StereoFormat(), 64, 8);
    // Each 256-byte block is 64 frames, one slot. With 8 slots and 20000 blocks, drops may occur
    // and are accounted for at the end.
    constexpr int kBlocks = 20000;
    std::atomic<bool> producerDone{false};
    std::atomic<bool> finished{false};
    // The watchdog aborts the process after 120 seconds, so a hand-over that hangs fails the run
    // instead of blocking it.
    std::thread watchdog([&finished] {
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (!finished.load()) {
            if (std::chrono::steady_clock::now() > deadline) {
                std::fprintf(stderr, "watchdog: the ring hand-over did not finish\n");
                std::abort();
            }
            std::this_thread::sleep_for(10ms);
        }
    });
    std::thread producer([&] {
        std::vector<uint8_t> block(256);
        for (int index = 0; index < kBlocks; ++index) {
            // Every byte of a block is its index truncated to 8 bits, and the start time is the
            // index. The consumer can therefore check the content against the entry's own start
            // time.
            std::fill(block.begin(), block.end(), static_cast<uint8_t>(index));
            // The result is ignored: a refused block is accounted for through the overrun count.
            m_queue.Enqueue(index, index + 1, block.data(), 256);
            if (index % 64 == 0) {
                // Yielding now and then gives the consumer a chance to drain the ring.
                std::this_thread::yield();
            }
        }
        producerDone = true;
    });
    uint64_t received = 0;
    int64_t last = -1;
    bool ordered = true;
    bool intact = true;
    for (;;) {
        THoxDSQueueEntry* entry = m_queue.Front();
        if (entry == nullptr) {
            // producerDone is read before the count, because once it is true no more Enqueue calls
            // come and an empty ring means the stream is over. The reverse order could break while
            // a last block was queued in between.
            if (producerDone.load() && m_queue.GetCount() == 0) {
                break;
            }
            std::this_thread::yield();
            continue;
        }
        // Start times must rise strictly: dropped blocks leave gaps but never reorder entries.
        ordered = ordered && entry->m_startTime > last;
        last = entry->m_startTime;
        const auto expected = static_cast<uint8_t>(entry->m_startTime);
        intact = intact && entry->m_length == 256 &&
                 std::all_of(entry->m_samples, entry->m_samples + 256,
                             [expected](uint8_t byte) { return byte == expected; });
        ++received;
        m_queue.PopFront();
    }
    producer.join();
    finished = true;
    watchdog.join();
    EXPECT_TRUE(ordered);
    EXPECT_TRUE(intact);
    // Every block is either received or counted as an overrun, so the two add up to exactly the
    // number produced.
    EXPECT_EQ(received + m_queue.GetOverrunCount(), uint64_t{kBlocks});
    EXPECT_GT(received, 0u);
}

TEST(SampleGrabberCallback, ForwardsSamplesOnlyThroughTheSampleMethod) {
    std::vector<int64_t> starts;
    THoxDSSampleGrabberCB callback(
        [&starts](const THoxMediaSample& sample) { starts.push_back(sample.m_startTime); });
    THoxSampleGrabber grabber;
    const uint8_t data[4] = {1, 2, 3, 4};
    grabber.SampleArrived(data, 4, 1, 2); // no callback yet
    // With mode 0 the arriving sample reaches the lambda through the callback's sample method.
    // With mode 1, set below, it does not, so only the start time 10 is recorded.
    grabber.SetCallback(&callback, 0);
    grabber.SampleArrived(data, 4, 10, 20);
    grabber.SetCallback(&callback, 1);
    grabber.SampleArrived(data, 4, 30, 40);
    EXPECT_EQ(starts, (std::vector<int64_t>{10}));
    EXPECT_EQ(callback.BufferCB(0.0, data, 4), 0);
}

} // namespace
