/*
 * Checks the block pool and the pooled storage objects built on it. Requested sizes round up to a
 * power of two between 4 bytes and 2^30. Released blocks are kept on one free list per exact
 * requested size and handed back last in, first out. Clearing or shutting down the pool sends
 * later releases straight to the heap. Storage objects count holders and owners, and the last
 * holder to leave returns both the object and its data block. Every test fixture checks that the
 * pool's block count ends where it started.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "buffers/ZemInternalStore.h"
#include "tests/support/StreamComponents.h"

namespace {

// Every test must give back every block it took from the pool.
using SmartBufferTest = testsupport::TLeakCheckedTest<testsupport::kPoolBlocks>;

// The pool's blocks and the blocks from AllocAligned must both pass this check against
// kBlockAlignment.
bool IsAligned(const void* block) {
    return reinterpret_cast<uintptr_t>(block) % kBlockAlignment == 0;
}

// Each parameter is a pair of request size and expected size class.
class RoundAllocationSizeTest : public ::testing::TestWithParam<std::pair<uint32_t, uint32_t>> {};

TEST_P(RoundAllocationSizeTest, GivesThePowerOfTwoClass) {
    EXPECT_EQ(RoundAllocationSize(GetParam().first), GetParam().second);
}

// The sizes are clamped to 4 at the low end, as in 0 → 4, and to 2^30 at the high end, as in
// 0xFFFFFFFF → 1073741824. In between they round up to the next power of two, as in 1025 → 2048.
INSTANTIATE_TEST_SUITE_P(Sizes, RoundAllocationSizeTest,
                         ::testing::Values(std::pair{0u, 4u}, std::pair{1u, 4u}, std::pair{3u, 4u},
                                           std::pair{4u, 4u}, std::pair{5u, 8u},
                                           std::pair{1000u, 1024u}, std::pair{1024u, 1024u},
                                           std::pair{1025u, 2048u}, std::pair{1u << 30, 1u << 30},
                                           std::pair{(1u << 30) + 1, 1u << 30},
                                           std::pair{0xFFFFFFFFu, 1u << 30}));

// The size is unique, so the free list starts empty. After releasing a then b, the next two
// acquires return b and then a.
TEST_F(SmartBufferTest, ReleasedBlocksComeBackLastInFirstOut) {
    constexpr int64_t kSize = 12347; // a size no other test uses
    void* a = AcquireBlock(kSize);
    ReleaseBlock(a, kSize);
    EXPECT_EQ(AcquireBlock(kSize), a) << "acquire, release, acquire must reuse the block";

    void* b = AcquireBlock(kSize);
    ASSERT_NE(a, b);
    ReleaseBlock(a, kSize);
    ReleaseBlock(b, kSize);
    EXPECT_EQ(PoolFreeBlocks(kSize), 2);
    EXPECT_EQ(AcquireBlock(kSize), b);
    EXPECT_EQ(AcquireBlock(kSize), a);
    ReleaseBlock(a, kSize);
    ReleaseBlock(b, kSize);
}

// Lists are keyed by the exact request, so 7771 and 7772 get separate lists even though both would
// round to 8192. New lists are appended in order of first request, not sorted by size.
TEST_F(SmartBufferTest, SizeListsAreExactAndKeptInFirstRequestOrder) {
    const size_t listsBefore = PoolListSizes().size();
    // A zero or negative request returns null before any list is looked up or created.
    EXPECT_EQ(AcquireBlock(0), nullptr);
    EXPECT_EQ(AcquireBlock(-5), nullptr);
    EXPECT_EQ(PoolListSizes().size(), listsBefore) << "size 0 must not create a list";

    void* first = AcquireBlock(7771);
    void* second = AcquireBlock(3331);
    void* third = AcquireBlock(7772); // one byte more is another list, not a range
    const std::vector<uint32_t> sizes = PoolListSizes();
    ASSERT_EQ(sizes.size(), listsBefore + 3);
    EXPECT_EQ(sizes[listsBefore], 7771u);
    EXPECT_EQ(sizes[listsBefore + 1], 3331u);
    EXPECT_EQ(sizes[listsBefore + 2], 7772u);
    ReleaseBlock(first, 7771);
    ReleaseBlock(second, 3331);
    ReleaseBlock(third, 7772);
}

class BlockAlignmentTest : public SmartBufferTest, public ::testing::WithParamInterface<int64_t> {};

// Both the direct aligned allocation and the pooled block must be non-null and aligned. Each must
// also be writable across all of its requested bytes.
TEST_P(BlockAlignmentTest, EveryBlockIsAlignedAndUsableToItsEnd) {
    const int64_t size = GetParam();
    void* raw = AllocAligned(size);
    void* pooled = AcquireBlock(size);
    for (void* block : {raw, pooled}) {
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(IsAligned(block));
        std::memset(block, 0xA5, static_cast<size_t>(size)); // the sanitizer checks the extent
    }
    FreeAligned(raw);
    ReleaseBlock(pooled, size);
}

// The sizes are chosen to fall on both sides of small powers of two, plus one large block.
INSTANTIATE_TEST_SUITE_P(Sizes, BlockAlignmentTest,
                         ::testing::Values(1, 3, 8, 31, 32, 33, 1000, 4096, 65537, 1 << 20));

// A zero or negative size gives null, and freeing null is accepted.
TEST_F(SmartBufferTest, AlignedAllocationEdgeCases) {
    EXPECT_EQ(AllocAligned(0), nullptr);
    EXPECT_EQ(AllocAligned(-1), nullptr);
    FreeAligned(nullptr);
}

// 2^30 + 1 is one byte over the largest size class. It must raise std::length_error, not quietly
// fall back to a smaller block.
TEST_F(SmartBufferTest, OversizedRequestsAreRefusedNotTruncated) {
    constexpr int64_t kTooBig = (int64_t{1} << 30) + 1;
    try {
        AcquireBlock(kTooBig);
        FAIL() << "no exception";
    } catch (const std::length_error& error) {
        const std::string message = error.what();
        // The message must name both the requested size (1073741825) and the limit (1073741824 =
        // 2^30).
        EXPECT_NE(message.find("1073741825"), std::string::npos) << message;
        EXPECT_NE(message.find("1073741824"), std::string::npos) << message;
    }
    EXPECT_THROW(new TZemSmartMemoryBuffer(static_cast<uint32_t>(kTooBig)), std::length_error);
    EXPECT_THROW(CheckBlockSize(uint64_t{1} << 32), std::length_error);
    // The limit is inclusive: exactly 2^30 passes through unchanged.
    EXPECT_EQ(CheckBlockSize(1u << 30), 1u << 30);
}

// Once ClearPool has dropped every list, PoolFreeBlocks reports -1 for a size with no list.
TEST_F(SmartBufferTest, ReleaseAfterClearPoolGoesBackToTheHeap) {
    constexpr int64_t kSize = 54321;
    void* kept = AcquireBlock(kSize);
    void* pooled = AcquireBlock(kSize);
    ReleaseBlock(pooled, kSize);
    ClearPool();
    EXPECT_TRUE(PoolListSizes().empty());
    EXPECT_EQ(PoolFreeBlocks(kSize), -1);
    // Releasing does not re-create the list.
    ReleaseBlock(kept, kSize); // no list any more: freed, not retained (the leak checker agrees)
    EXPECT_EQ(PoolFreeBlocks(kSize), -1);
    // Releasing null is accepted.
    ReleaseBlock(nullptr, kSize);
}

// Runs in a child process: shutting the pool down must not disturb the other tests.
TEST(SmartBufferShutdownTest, ShutdownFreesEveryListAndLateReleasesGoToTheHeap) {
    // With the threadsafe style, gtest re-executes the test binary for the child, so the shutdown
    // happens in a fresh process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const int64_t before = PoolBlocksInUse();
            void* held = AcquireBlock(4000);
            void* pooled = AcquireBlock(4000);
            ReleaseBlock(pooled, 4000);
            TZemSmartBufferManager::Instance().Shutdown();
            bool ok = PoolListSizes().empty();
            ReleaseBlock(held, 4000); // arrives after shutdown: freed at once, no crash
            ok = ok && PoolFreeBlocks(4000) == -1 && PoolBlocksInUse() == before;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Storage objects: owner and holder counting.
TEST_F(SmartBufferTest, ExclusiveWhileAtMostOneOwner) {
    // Exclusivity depends on the owner count only. Trace: one owner is exclusive; two owners are
    // not; adding a non-owner keeps holders at 3; removing an owner leaves holders 2 and owners 1,
    // which is exclusive again.
    auto* storage = new TZemSmartMemoryBuffer(100);
    storage->AddHolder(true);
    EXPECT_TRUE(storage->IsExclusive());
    storage->AddHolder(true);
    EXPECT_FALSE(storage->IsExclusive());
    storage->AddHolder(false); // a non-owner does not count against exclusivity
    storage->RemoveHolder(true);
    EXPECT_TRUE(storage->IsExclusive());
    EXPECT_EQ(storage->GetHolders(), 2);

    storage->AddHolder(true);
    // DropOwnership turns one owner into a plain holder. Owners go from 2 to 1 while holders stay
    // at 3.
    storage->DropOwnership();
    EXPECT_TRUE(storage->IsExclusive());
    EXPECT_EQ(storage->GetHolders(), 3);
    EXPECT_EQ(storage->GetOwners(), 1);
    storage->RemoveHolder(false);
    storage->RemoveHolder(false);
    storage->RemoveHolder(true); // the last holder: the storage and its block go back
}

TEST_F(SmartBufferTest, LastHolderDestroysEvenWithAnOwnerLeft) {
    auto* storage = new TZemSmartMemoryBuffer(64);
    storage->AddHolder(true);
    EXPECT_EQ(PoolBlocksInUse(), AtStart(testsupport::kPoolBlocks) + 2); // the object and its block
    // Removing the only holder destroys the storage even though that holder was added as an owner
    // and is removed as a non-owner.
    storage->RemoveHolder(false);
    EXPECT_EQ(PoolBlocksInUse(), AtStart(testsupport::kPoolBlocks));
}

TEST_F(SmartBufferTest, StorageObjectsArePooledByExactObjectSize) {
    // A size of 0 still rounds to the 4-byte minimum, so the data pointer is real and aligned.
    auto* first = new TZemSmartMemoryBuffer(0);
    EXPECT_EQ(first->GetAllocatedSize(), 4u) << "an empty storage still owns a 4-byte block";
    EXPECT_NE(first->GetData(), nullptr);
    EXPECT_TRUE(IsAligned(first->GetData()));
    first->AddHolder(true);
    first->RemoveHolder(true);
    // The object itself comes from the pool list keyed by sizeof(TZemSmartMemoryBuffer). The next
    // new of the same type gets the same address back, by last in, first out.
    EXPECT_GE(PoolFreeBlocks(sizeof(TZemSmartMemoryBuffer)), 1);
    auto* second = new TZemSmartMemoryBuffer(0);
    EXPECT_EQ(static_cast<void*>(second), static_cast<void*>(first)) << "object block recycled";
    second->AddHolder(true);
    second->RemoveHolder(true);
}

TEST_F(SmartBufferTest, CloneAndCopyStorageContents) {
    uint8_t pattern[100];
    for (int i = 0; i < 100; ++i) {
        pattern[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    auto* source = new TZemSmartMemoryBuffer(100, pattern);
    source->AddHolder(true);
    // 100 bytes round up to a 128-byte size class.
    EXPECT_EQ(source->GetAllocatedSize(), 128u);
    EXPECT_EQ(std::memcmp(source->GetData(), pattern, 100), 0);

    // Cloning with true copies the bytes. Cloning with false only gets a block of the same size.
    std::unique_ptr<TZemSmartBuffer> copy = source->CloneStorage(true);
    std::unique_ptr<TZemSmartBuffer> blank = source->CloneStorage(false);
    EXPECT_EQ(copy->GetAllocatedSize(), 128u);
    EXPECT_EQ(blank->GetAllocatedSize(), 128u);
    // A clone starts with no holders, so the unique_ptr can delete it.
    EXPECT_EQ(copy->GetHolders(), 0);
    EXPECT_NE(copy->GetData(), source->GetData());
    EXPECT_EQ(std::memcmp(copy->GetData(), source->GetData(), 128), 0);

    // Copying between sizes takes the smaller allocated size.
    auto* large = new TZemSmartMemoryBuffer(200);
    // 200 rounds to 256, so all 256 bytes are filled to show which ones the copy leaves alone.
    std::memset(large->GetData(), 0xEE, 256);
    // The copy moves min(256, 128) = 128 bytes, so byte 128 of the destination keeps its 0xEE.
    TZemSmartMemoryBuffer::CopyStorageContents(*large, *source);
    EXPECT_EQ(std::memcmp(large->GetData(), source->GetData(), 128), 0);
    EXPECT_EQ(static_cast<uint8_t*>(large->GetData())[128], 0xEE);
    delete large; // never registered, so deleting directly is allowed

    // A default storage has no data, and neither does its clone.
    EXPECT_EQ(TZemSmartBuffer().CloneStorage(true)->GetData(), nullptr);
    source->RemoveHolder(true);
}

} // namespace
