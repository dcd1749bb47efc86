/*
 * Tests a first-in-first-out queue of shared sample buffers: writers add whole buffers, and a
 * reader fills a destination of fixed size by copying across buffer boundaries, taking either the
 * whole request or nothing. Ramp and FirstMismatch let each check confirm order and completeness
 * from a start value alone. GetAvailable and GetBufferCount are checked after each step, together
 * with reference counts, copy-on-write detachment, refused input and a concurrent writer and
 * reader. Each test also checks that every pool block it took is given back.
 */
#include "components/ZemBufferQueue.h"
#include "tests/support/StreamComponents.h"
#include "tests/support/Waits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <random>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using namespace testsupport;

// A real buffer holding first, first + 1, ... (count values).
TRef<IZemDataBuffer> Ramp(uint32_t count, double first) {
    // Consecutive values make every sample unique, so a reader can verify both position and order
    // just by knowing which value should come first.
    auto buffer = MakeRef<TZemRealBuffer>(count);
    double* data = buffer->GetWritePointer();
    for (uint32_t i = 0; i < count; ++i) {
        data[i] = first + i;
    }
    return buffer;
}

// Index of the first element of `buffer` that is not first, first + 1, ..., or -1.
int64_t FirstMismatch(const TZemRealBuffer& buffer, double first) {
    const double* data = buffer.GetReadPointer();
    for (uint32_t i = 0; i < buffer.GetSize(); ++i) {
        // Exact comparison works because every ramp value is a small whole number, which a double
        // holds exactly.
        if (data[i] != first + i) {
            return i;
        }
    }
    // An empty buffer also gives -1, since there is nothing to mismatch.
    return -1;
}

// Every test gives back every pool block it took.
using BufferQueueTest = TLeakCheckedTest<kPoolBlocks>;

TEST_F(BufferQueueTest, ARequestSpansBuffersAndTheQueueRefusesWhatItCannotFill) {
    TZemBufferQueue queue;
    queue.AddBuffer(Ramp(300, 0));
    queue.AddBuffer(Ramp(500, 300));
    EXPECT_EQ(queue.GetAvailable(), 800u);

    // 512 takes all 300 samples of the first buffer and 212 of the second, leaving 500 - 212 =
    // 288.
    auto first = MakeRef<TZemRealBuffer>(512);
    ASSERT_TRUE(queue.ExtractSamples(*first));
    EXPECT_EQ(FirstMismatch(*first, 0), -1);
    EXPECT_EQ(queue.GetAvailable(), 288u);
    EXPECT_EQ(queue.GetBufferCount(), 1u); // the 300-sample buffer is released

    // One more than the 288 available: the refused request must leave both the destination (still
    // all -1) and the queue unchanged.
    auto tooMany = MakeRef<TZemRealBuffer>(289);
    tooMany->Fill(-1);
    EXPECT_FALSE(queue.ExtractSamples(*tooMany));
    EXPECT_EQ(tooMany->Max(), -1.0); // untouched
    EXPECT_EQ(queue.GetAvailable(), 288u);

    auto rest = MakeRef<TZemRealBuffer>(288);
    ASSERT_TRUE(queue.ExtractSamples(*rest));
    EXPECT_EQ(FirstMismatch(*rest, 512), -1);
    EXPECT_EQ(queue.GetAvailable(), 0u);
    EXPECT_EQ(queue.GetBufferCount(), 0u);

    // An empty queue refuses one sample, but a zero-size destination succeeds whether or not data
    // is queued, and it consumes nothing.
    auto one = MakeRef<TZemRealBuffer>(1);
    EXPECT_FALSE(queue.ExtractSamples(*one));
    auto none = MakeRef<TZemRealBuffer>();
    EXPECT_TRUE(queue.ExtractSamples(*none));
    queue.AddBuffer(Ramp(3, 0));
    EXPECT_TRUE(queue.ExtractSamples(*none));
    EXPECT_EQ(queue.GetAvailable(), 3u);
}

// (largest writer buffer, reader request size): every sample comes out once, in order,
// whatever the cut; the bookkeeping matches a naive model after every step.
class BufferQueueCutTest : public BufferQueueTest,
                           public ::testing::WithParamInterface<std::tuple<uint32_t, uint32_t>> {};

TEST_P(BufferQueueCutTest, TheReaderGetsEverySampleOnceInOrder) {
    const auto [largestWrite, readSize] = GetParam();
    std::mt19937 random(1234);
    // A size of 0 is possible, so empty writes are mixed in with the rest.
    std::uniform_int_distribution<uint32_t> writeSize(0, largestWrite);
    TZemBufferQueue queue;
    auto destination = MakeRef<TZemRealBuffer>(readSize);
    // Kept as doubles because they double as ramp start values, and whole numbers stay exact.
    double written = 0;
    double read = 0;
    for (int step = 0; step < 400; ++step) {
        const uint32_t size = writeSize(random);
        queue.AddBuffer(Ramp(size, written));
        written += size;
        // Drain every complete request the writes so far allow; each must start exactly where the
        // previous one ended.
        while (written - read >= readSize && readSize > 0) {
            ASSERT_TRUE(queue.ExtractSamples(*destination));
            ASSERT_EQ(FirstMismatch(*destination, read), -1) << "step " << step;
            read += readSize;
        }
        ASSERT_EQ(queue.GetAvailable(), static_cast<uint64_t>(written - read));
        // Less than one request left, so extraction has to be refused.
        if (readSize > 0 && written - read < readSize) {
            EXPECT_FALSE(queue.ExtractSamples(*destination));
        }
    }
    queue.Clear();
    EXPECT_EQ(queue.GetAvailable(), 0u);
    EXPECT_EQ(queue.GetBufferCount(), 0u);
}

// The cases cover one-sample buffers, requests spanning several buffers, equal sizes, one buffer
// serving several requests (4096 vs 1024), many tiny reads (7), and many tiny buffers per read (16
// vs 1000).
INSTANTIATE_TEST_SUITE_P(Cuts, BufferQueueCutTest,
                         ::testing::Values(std::make_tuple(1u, 1u), std::make_tuple(300u, 1024u),
                                           std::make_tuple(1024u, 1024u),
                                           std::make_tuple(4096u, 1024u),
                                           std::make_tuple(5000u, 7u),
                                           std::make_tuple(16u, 1000u)));

TEST_F(BufferQueueTest, BuffersAreQueuedByReferenceAndReleasedWhenTakenCompletely) {
    TZemBufferQueue queue;
    TRef<IZemDataBuffer> buffer = Ramp(100, 0);
    const int64_t blocks = PoolBlocksInUse();
    queue.AddBuffer(buffer);
    // The pool count stays the same, so adding the buffer did not copy its samples.
    EXPECT_EQ(PoolBlocksInUse(), blocks); // no copy
    // One reference is held locally and one by the queue.
    EXPECT_EQ(buffer->RefCount(), 2);
    auto part = MakeRef<TZemRealBuffer>(60);
    ASSERT_TRUE(queue.ExtractSamples(*part));
    // A partial take keeps the queue's reference; only taking the last 40 samples releases it.
    EXPECT_EQ(buffer->RefCount(), 2);
    auto rest = MakeRef<TZemRealBuffer>(40);
    ASSERT_TRUE(queue.ExtractSamples(*rest));
    EXPECT_EQ(buffer->RefCount(), 1);
    EXPECT_EQ(FirstMismatch(*rest, 60), -1);

    // The same buffer is queued twice; Clear must drop both references.
    queue.AddBuffer(buffer);
    queue.AddBuffer(buffer);
    queue.Clear();
    EXPECT_EQ(buffer->RefCount(), 1);
}

TEST_F(BufferQueueTest, ADestinationSharingItsStorageIsDetachedBeforeItIsWritten) {
    TZemBufferQueue queue;
    queue.AddBuffer(Ramp(8, 100));
    auto destination = MakeRef<TZemRealBuffer>(8);
    destination->Fill(5);
    // The clone shares the destination's storage, so the queue must detach the destination before
    // writing into it, leaving the clone still full of 5s.
    TRef<TZemGenericBuffer> sharer = destination->Clone();
    ASSERT_TRUE(queue.ExtractSamples(*destination));
    EXPECT_EQ(FirstMismatch(*destination, 100), -1);
    const auto* shared = BufferCast<TZemRealBuffer>(sharer.Get());
    EXPECT_EQ(shared->Min(), 5.0);
    EXPECT_EQ(shared->Max(), 5.0);
}

TEST_F(BufferQueueTest, IntegerBuffersAreCountedInElementsToo) {
    TZemBufferQueue queue;
    // Two integer buffers hold 0..4 and 5..9; a destination of 7 crosses the boundary and leaves 3
    // samples queued.
    for (int32_t start : {0, 5}) {
        auto buffer = MakeRef<TZemIntegerBuffer>(5);
        for (int32_t i = 0; i < 5; ++i) {
            buffer->SetValue(i, start + i);
        }
        queue.AddBuffer(TRef<IZemDataBuffer>(buffer));
    }
    auto destination = MakeRef<TZemIntegerBuffer>(7);
    ASSERT_TRUE(queue.ExtractSamples(*destination));
    for (int32_t i = 0; i < 7; ++i) {
        EXPECT_EQ(destination->GetValue(i), i);
    }
    EXPECT_EQ(queue.GetAvailable(), 3u);
}

TEST_F(BufferQueueTest, BadInputIsRefusedWithoutChangingTheQueue) {
    TZemBufferQueue queue;
    EXPECT_THROW(queue.AddBuffer(TRef<IZemDataBuffer>()), std::invalid_argument);
    queue.AddBuffer(MakeRef<TZemRealBuffer>());
    EXPECT_EQ(queue.GetBufferCount(), 0u); // an empty buffer adds nothing

    queue.AddBuffer(Ramp(10, 0));
    auto integers = MakeRef<TZemIntegerBuffer>(4);
    EXPECT_THROW(queue.ExtractSamples(*integers), std::invalid_argument);
    EXPECT_EQ(queue.GetAvailable(), 10u);

    TRef<IZemDataBuffer> shrinking = Ramp(10, 10);
    queue.AddBuffer(shrinking);
    // The buffer shrinks after it was queued; the queue still counts the 10 samples it was given,
    // so 20 are available.
    shrinking->SetSize(4, true);
    auto destination = MakeRef<TZemRealBuffer>(15);
    // The request of 15 reaches into the shrunk buffer and is refused, and the count stays at 20.
    EXPECT_THROW(queue.ExtractSamples(*destination), std::invalid_argument);
    EXPECT_EQ(queue.GetAvailable(), 20u);
    // What lies before the shrunk buffer can still be taken.
    auto head = MakeRef<TZemRealBuffer>(10);
    ASSERT_TRUE(queue.ExtractSamples(*head));
    EXPECT_EQ(FirstMismatch(*head, 0), -1);
}

TEST_F(BufferQueueTest, AWriterAndAReaderOnDifferentThreadsAgree) {
    // 400000 samples in reads of 1024: 390 full reads take 399360, so 640 samples stay queued at
    // the end.
    static constexpr double kTotal = 400000;
    static constexpr uint32_t kRead = 1024;
    TZemBufferQueue queue;
    auto writer = std::async(std::launch::async, [&queue] {
        std::mt19937 random(99);
        std::uniform_int_distribution<uint32_t> size(1, 3000);
        double written = 0;
        while (written < kTotal) {
            const auto count =
                static_cast<uint32_t>(std::min<double>(size(random), kTotal - written));
            queue.AddBuffer(Ramp(count, written));
            written += count;
        }
    });
    auto reader = std::async(std::launch::async, [&queue] {
        auto destination = MakeRef<TZemRealBuffer>(kRead);
        const auto deadline = std::chrono::steady_clock::now() + kWatchdog;
        double read = 0;
        // Stop once another full read would pass the total, or when the watchdog deadline passes.
        while (read + kRead <= kTotal && std::chrono::steady_clock::now() < deadline) {
            if (!queue.ExtractSamples(*destination)) {
                std::this_thread::yield();
                continue;
            }
            if (FirstMismatch(*destination, read) != -1) {
                return false;
            }
            read += kRead;
        }
        // True only if every full read was taken; it is false after a timeout.
        return read + kRead > kTotal;
    });
    // Wait a bounded time for both tasks first, so that get() cannot block the test forever.
    ASSERT_TRUE(Finishes(writer));
    ASSERT_TRUE(Finishes(reader));
    writer.get();
    EXPECT_TRUE(reader.get());
    EXPECT_EQ(queue.GetAvailable(), static_cast<uint64_t>(kTotal) % kRead);
}

} // namespace
