/*
 * Checks the real, integer, complex and byte data buffers: sizing and block growth, alignment,
 * shared storage with copy on write, index errors, range statistics, element-wise arithmetic
 * against plain reference formulas, fills, access objects and concurrent sharing. Small helpers
 * build buffers from vectors and read them back, so a test can compare whole contents in one
 * expectation. Buffers are created with MakeRef and duplicated with Clone or the sharing
 * constructor, and many tests then check that a write detaches only the writer while other holders
 * keep their samples. The fixture fails any test that leaves pool blocks outstanding.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "buffers/ZemSimpleDataBuffer.h"
#include "tests/support/Errors.h"
#include "tests/support/StreamComponents.h"

namespace {

// Every test must give back every block it took from the pool.
using DataBufferTest = testsupport::TLeakCheckedTest<testsupport::kPoolBlocks>;

// Builds a real buffer from the pointer-and-count constructor, so the samples are taken from the
// vector at construction.
TRef<TZemRealBuffer> MakeReal(const std::vector<double>& values) {
    return MakeRef<TZemRealBuffer>(values.data(), static_cast<uint32_t>(values.size()));
}

// Copies exactly GetSize samples out of the buffer, so comparisons also check the element count.
std::vector<double> Values(const TZemRealBuffer& buffer) {
    const double* data = buffer.GetReadPointer();
    return std::vector<double>(data, data + buffer.GetSize());
}

// Fills an integer buffer through SetValue, one element at a time, because no pointer-and-count
// form is used for integers here.
TRef<TZemIntegerBuffer> MakeInteger(const std::vector<int32_t>& values) {
    auto buffer = MakeRef<TZemIntegerBuffer>(static_cast<uint32_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) {
        buffer->SetValue(static_cast<int32_t>(i), values[i]);
    }
    return buffer;
}

// ---- sizes ---------------------------------------------------------------------------------

TEST_F(DataBufferTest, SetSizeRules) {
    // Creating with a count of 5 and then calling SetSize with 0 must leave the count at 5.
    auto five = MakeRef<TZemRealBuffer>(5u);
    five->SetSize(0, true);
    EXPECT_EQ(five->GetSize(), 5u) << "count 0 keeps the size";

    // 100 doubles take 800 bytes, and the test expects a 1024-byte block for them.
    auto buffer = MakeRef<TZemRealBuffer>(100u);
    EXPECT_EQ(buffer->GetStorage()->GetAllocatedSize(), 1024u);
    for (int32_t i = 0; i < 100; ++i) {
        buffer->SetValue(i, i * 1.5);
    }
    const double* block = buffer->GetReadPointer();
    // 128 doubles are exactly 1024 bytes, so the size grows inside the existing block and the data
    // pointer must not move.
    buffer->SetSize(128, true);
    EXPECT_EQ(buffer->GetReadPointer(), block) << "fits the block: grows in place";
    EXPECT_EQ(buffer->GetByteSize(), 1024u);
    for (int32_t i = 100; i < 128; ++i) {
        buffer->SetValue(i, i * 1.5);
    }
    // 129 doubles need 1032 bytes, which exceeds 1024, so the test expects a new 2048-byte block
    // with the first 128 values carried over.
    buffer->SetSize(129, true);
    EXPECT_EQ(buffer->GetStorage()->GetAllocatedSize(), 2048u);
    EXPECT_EQ(buffer->GetSize(), 129u);
    for (int32_t i = 0; i < 128; ++i) {
        ASSERT_EQ(buffer->GetValue(i), i * 1.5) << i;
    }
    const double* moved = buffer->GetReadPointer();
    // 3 doubles report 24 bytes while the read pointer stays the same.
    buffer->SetSize(3, true);
    EXPECT_EQ(buffer->GetReadPointer(), moved) << "shrinking never reallocates";
    EXPECT_EQ(buffer->GetByteSize(), 24u);

    // Shared storage grows into a new block even though the old one would fit.
    auto other = BufferCast<TZemRealBuffer>(buffer->Clone());
    // Growing from 3 to 4 would fit the 2048-byte block, but the clone shares it, so the writer
    // must move to its own storage while the clone keeps size 3.
    buffer->SetSize(4, true);
    EXPECT_NE(buffer->GetStorage(), other->GetStorage());
    EXPECT_EQ(buffer->GetValue(2), 3.0);
    EXPECT_EQ(other->GetSize(), 3u);
}

// Counts just above 2^27 reals, 2^29 complex values and 2^30 integers must throw length_error
// rather than allocate.
TEST_F(DataBufferTest, OversizedCountsAreRefused) {
    EXPECT_THROW(MakeRef<TZemRealBuffer>((1u << 27) + 1), std::length_error);
    EXPECT_THROW(MakeRef<TZemComplexBuffer>(0x20000000u), std::length_error);
    auto buffer = MakeRef<TZemIntegerBuffer>(4u);
    EXPECT_THROW(buffer->SetSize(0x40000000u, false), std::length_error);
    // A refused SetSize must leave the previous size of 4 in place.
    EXPECT_EQ(buffer->GetSize(), 4u);
}

TEST_F(DataBufferTest, EveryDataAddressIsAligned) {
    // Count 0 is included, so even an empty buffer must return a 32-byte aligned address.
    for (uint32_t count : {0u, 1u, 3u, 17u, 1000u}) {
        auto real = MakeRef<TZemRealBuffer>(count);
        auto block = MakeRef<TZemBlockBuffer>(count);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(real->GetReadPointer()) % 32, 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block->GetReadPointer()) % 32, 0u);
    }
}

// ---- sharing and copy on write -------------------------------------------------------------

TEST_F(DataBufferTest, CopyOnWriteIsolatesSharers) {
    auto a = MakeReal({1, 2, 3, 4});
    // The sharing constructor takes the same storage, so both read pointers are equal and the
    // owner count becomes 2.
    auto b = MakeRef<TZemRealBuffer>(a.Get());
    EXPECT_EQ(b->GetReadPointer(), a->GetReadPointer()) << "sharing copies nothing";
    EXPECT_EQ(a->GetStorage()->GetOwners(), 2);

    // Writing through b's modify pointer detaches b, leaving a with the original four samples.
    b->GetModifyPointer()[0] = 10;
    EXPECT_EQ(Values(*a), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(Values(*b), (std::vector<double>{10, 2, 3, 4}));
    // After the detach each buffer is the only owner of its storage, so neither MakeUnique call
    // copies.
    EXPECT_FALSE(a->MakeUnique(true)) << "sole owner writes in place";
    EXPECT_FALSE(b->MakeUnique(true));

    auto c = BufferCast<TZemRealBuffer>(a->Clone());
    // A fresh clone shares a's storage, so MakeUnique must copy it (returns true) while keeping
    // equal contents.
    EXPECT_TRUE(c->MakeUnique(true));
    EXPECT_EQ(Values(*c), Values(*a));

    // A buffer that gives up ownership lets the remaining owner write in place.
    auto d = BufferCast<TZemRealBuffer>(a->Clone());
    d->ReleaseOwnership();
    EXPECT_FALSE(d->IsOwner());
    // Because d no longer counts as an owner, a's modify pointer must be the same block d still
    // reads.
    EXPECT_EQ(a->GetModifyPointer(), d->GetReadPointer());
}

TEST_F(DataBufferTest, AssignSharesStorageAndSize) {
    auto source = MakeReal({5, 6, 7});
    auto target = MakeRef<TZemRealBuffer>(10u);
    // Assign replaces the target's 10 elements with the source's storage and its size of 3, giving
    // two holders.
    target->Assign(*source);
    EXPECT_EQ(target->GetStorage(), source->GetStorage());
    EXPECT_EQ(target->GetSize(), 3u);
    EXPECT_EQ(source->GetStorage()->GetHolders(), 2);
    // Self-assignment must leave the holder count at 2, neither adding nor dropping a hold.
    target->Assign(*target);
    EXPECT_EQ(source->GetStorage()->GetHolders(), 2);

    // GetInstance must cast to the real interface but not to the integer one, and the sequence
    // stamp must point back at the source buffer.
    EXPECT_NE(BufferCast<IZemRealBuffer>(source->GetInstance()), nullptr);
    EXPECT_EQ(BufferCast<IZemIntegerBuffer>(source->GetInstance()), nullptr);
    EXPECT_EQ(source->GetSequenceStamp()->GetBuffer(), source.Get());
}

TEST_F(DataBufferTest, ConstructionFormsConvertExactly) {
    // INT32_MIN is written as -2147483647 - 1 because 2147483648 does not fit in an int literal.
    const int32_t ints[] = {-2147483647 - 1, -1, 0, 2147483647};
    const float floats[] = {0.1f, -3.5f, 1e30f};
    EXPECT_EQ(Values(*MakeRef<TZemRealBuffer>(ints, 4u)),
              (std::vector<double>{-2147483648.0, -1, 0, 2147483647.0}));
    // Floats widen to double exactly, so 0.1f is expected as double(0.1f), not as 0.1.
    EXPECT_EQ(Values(*MakeRef<TZemRealBuffer>(floats, 3u)),
              (std::vector<double>{double(0.1f), -3.5, double(1e30f)}));
    EXPECT_EQ(MakeRef<TZemRealBuffer>()->GetSize(), 0u);
}

TEST_F(DataBufferTest, CopyToCountsElementsOnlyBetweenSameTypes) {
    auto source = MakeReal({1, 2, 3, 4});
    auto target = MakeReal({0, 0, 0, 0});
    auto keep = BufferCast<TZemRealBuffer>(target->Clone());
    // Between two real buffers the offsets and count are in elements: source elements 1 and 2
    // (values 2 and 3) land in target slots 2 and 3.
    source->CopyTo(1, *target, 2, 2);
    EXPECT_EQ(Values(*target), (std::vector<double>{0, 0, 2, 3}));
    // keep shared target's storage, so the copy must detach target first and leave keep all zero.
    EXPECT_EQ(Values(*keep), (std::vector<double>{0, 0, 0, 0})) << "destination detached first";

    auto bytes = MakeRef<TZemBlockBuffer>(16u);
    bytes->Zero();
    // Into a byte buffer the arguments count bytes: offset 8 skips element 0 (1.0) and 8 bytes
    // copy element 1.
    source->CopyTo(8, *bytes, 0, 8); // bytes: exactly the element 2.0
    double copied = 0;
    std::memcpy(&copied, bytes->GetReadPointer(), 8);
    EXPECT_EQ(copied, 2.0);
    // Byte 8 staying 0 shows that no more than the requested 8 bytes were written.
    EXPECT_EQ(bytes->GetReadPointer()[8], 0);

    auto ints = MakeInteger({1, 2, 3});
    auto intTarget = MakeInteger({0, 0, 0});
    // Integer elements 0 and 1 go to target slots 1 and 2, giving {0, 1, 2}.
    ints->CopyTo(0, *intTarget, 1, 2);
    EXPECT_EQ(intTarget->GetValue(2), 2);
}

// ---- element access and statistics ---------------------------------------------------------

TEST_F(DataBufferTest, RealIndexErrorsCarryTheExactMessage) {
    auto buffer = MakeReal({1, 2, 3});
    // Compares the message of the ERangeError thrown by the call with the exact expected text.
    auto expectMessage = [](const std::function<void()>& call, const char* message) {
        EXPECT_EQ(testsupport::ErrorOf<ERangeError>(call), message);
    };
    expectMessage([&] { buffer->GetValue(3); }, "Index out of rabge = 3");
    // Index -1 shows up as 4294967295, its value when read as an unsigned 32-bit number.
    expectMessage([&] { buffer->GetValue(-1); }, "Index out of rabge = 4294967295");
    expectMessage([&] { buffer->SetValue(7, 0); }, "Index out of rabge = 7");
    // A failed SetValue must leave the buffer unchanged.
    EXPECT_EQ(buffer->GetValue(2), 3.0);
}

TEST_F(DataBufferTest, RangeExtremesClampTheirBounds) {
    auto buffer = MakeReal({4, -2, 9, 1});
    EXPECT_EQ(buffer->Min(), -2);
    EXPECT_EQ(buffer->Max(), 9);
    // The expectations treat the second argument as an exclusive end clamped to the count: start
    // -5 becomes 0, so indices 0 and 1 give max 4.
    EXPECT_EQ(buffer->MaxInRange(-5, 2), 4);
    // End 100 is clamped to 4, so indices 2 and 3 ({9, 1}) give min 1.
    EXPECT_EQ(buffer->MinInRange(2, 100), 1);
    EXPECT_EQ(buffer->MaxInRange(10, 100), 1) << "start at or above the count → count − 1";
    // An empty range (start equal to end) or an end below the start yields 0.
    EXPECT_EQ(buffer->MinInRange(2, 2), 0);
    EXPECT_EQ(buffer->MaxInRange(3, -1), 0);

    // On an empty buffer every statistic is expected to be 0, for reals and integers alike.
    auto empty = MakeRef<TZemRealBuffer>();
    EXPECT_EQ(empty->Min(), 0);
    EXPECT_EQ(empty->MaxInRange(0, 5), 0);
    EXPECT_EQ(empty->MaxOfValues(0, 5), 0);
    EXPECT_EQ(MakeRef<TZemIntegerBuffer>()->Max(), 0);
    EXPECT_EQ(MakeInteger({3, -8, 5})->Min(), -8);
}

TEST_F(DataBufferTest, OfValuesSkipsMarkers) {
    // The 1.7e308 entries are expected to be skipped, so the maximum over all four is 5.
    auto buffer = MakeReal({1.7e308, 3, 1.7e308, 5});
    EXPECT_EQ(buffer->MaxOfValues(0, 4), 5);
    EXPECT_EQ(buffer->MinOfValues(0, 4), 0) << "a marker at start counts as 0";
    EXPECT_EQ(buffer->MinOfValues(1, 4), 3);
    auto markers = MakeReal({1.7e308, -1.7e308, 1.7e308});
    // When only 1.7e308 and -1.7e308 entries are in range, both results are 0.
    EXPECT_EQ(markers->MaxOfValues(0, 3), 0);
    EXPECT_EQ(markers->MinOfValues(0, 3), 0);
    // Range (1, 1) is empty, so the result is 0 even though every value is negative.
    EXPECT_EQ(MakeReal({-1, -7})->MaxOfValues(1, 1), 0);
}

// ---- arithmetic against naive references ---------------------------------------------------

TEST_F(DataBufferTest, RealArithmeticAndZeroDivisors) {
    std::mt19937 random(1234);
    std::uniform_real_distribution<double> value(-100, 100);
    std::vector<double> x(257), y(257);
    for (size_t i = 0; i < x.size(); ++i) {
        x[i] = value(random);
        // Every fifth divisor is zero so that the zero-divisor rule is exercised many times.
        y[i] = i % 5 == 0 ? 0.0 : value(random);
    }
    // Indices 0, 5 and 10 have zero divisors, and setting their dividends to 3, -3 and 0 hits the
    // positive, negative and zero branches for certain.
    x[0] = 3, x[5] = -3, x[10] = 0;
    auto divisor = MakeReal(y);
    auto sum = MakeReal(x), diff = MakeReal(x), prod = MakeReal(x), quot = MakeReal(x);
    sum->Add(*divisor);
    diff->Subtract(*divisor);
    prod->Multiply(*divisor);
    quot->Divide(*divisor);
    for (size_t i = 0; i < x.size(); ++i) {
        const int32_t k = static_cast<int32_t>(i);
        ASSERT_EQ(sum->GetValue(k), x[i] + y[i]);
        ASSERT_EQ(diff->GetValue(k), x[i] - y[i]);
        ASSERT_EQ(prod->GetValue(k), x[i] * y[i]);
        // Division by zero is expected to give 1e15 for a positive dividend, -1e14 for a negative
        // one and 0 for zero, with exact equality elsewhere.
        const double expected = y[i] != 0 ? x[i] / y[i] : (x[i] > 0 ? 1e15 : x[i] < 0 ? -1e14 : 0);
        ASSERT_EQ(quot->GetValue(k), expected) << i;
    }
    auto self = MakeReal({0, 2, -4});
    // Dividing a buffer by itself gives 0/0 = 0 at index 0 and 1 elsewhere.
    self->Divide(*self);
    EXPECT_EQ(Values(*self), (std::vector<double>{0, 1, 1}));
}

// Clamps a 64-bit result into the int32 range, e.g. INT32_MAX + 1 becomes INT32_MAX.
int32_t Saturate(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Reference quotient rounded to nearest with ties to even, computed in 64 bits and then saturated;
// a zero divisor saturates by the sign of a.
int32_t ReferenceDivide(int64_t a, int64_t b) {
    if (b == 0) {
        return a == 0 ? 0 : (a > 0 ? INT32_MAX : INT32_MIN);
    }
    int64_t q = a / b, r = a % b;
    // Traced: 5/2 gives q=2, r=1, a tie with q even, so 2; 7/2 gives q=3, tie with q odd, so 4;
    // -7/2 gives q=-3, odd, and opposite signs step it to -4.
    if (2 * std::abs(r) > std::abs(b) || (2 * std::abs(r) == std::abs(b) && q % 2 != 0)) {
        q += ((a < 0) != (b < 0)) ? -1 : 1;
    }
    return Saturate(q);
}

TEST_F(DataBufferTest, IntegerArithmeticIsExactAndSaturated) {
    // Fixed cases cover overflow (INT32_MAX + 1), INT32_MIN / -1, which saturates to INT32_MAX,
    // zero divisors and all four signed ties.
    std::vector<int32_t> x = {INT32_MAX, 5, 7, -5, -7, INT32_MIN, 0, 9, INT32_MIN, 6};
    std::vector<int32_t> y = {1, 2, 2, 2, 2, -1, 0, 0, 0, 4};
    std::mt19937 random(99);
    std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
    for (int i = 0; i < 500; ++i) {
        x.push_back(any(random));
        // Every third divisor is shifted right by 16 to keep it small, so quotients often carry
        // remainders that need rounding.
        y.push_back(i % 3 == 0 ? any(random) >> 16 : any(random));
    }
    auto other = MakeInteger(y);
    auto sum = MakeInteger(x), diff = MakeInteger(x), prod = MakeInteger(x), quot = MakeInteger(x);
    sum->Add(*other);
    diff->Subtract(*other);
    prod->Multiply(*other);
    quot->Divide(*other);
    for (size_t i = 0; i < x.size(); ++i) {
        const int32_t k = static_cast<int32_t>(i);
        const int64_t a = x[i], b = y[i];
        ASSERT_EQ(sum->GetValue(k), Saturate(a + b)) << i;
        ASSERT_EQ(diff->GetValue(k), Saturate(a - b)) << i;
        ASSERT_EQ(prod->GetValue(k), Saturate(a * b)) << i;
        ASSERT_EQ(quot->GetValue(k), ReferenceDivide(a, b)) << a << " / " << b;
    }
    EXPECT_EQ(quot->GetValue(1), 2);
    EXPECT_EQ(quot->GetValue(2), 4);
}

TEST_F(DataBufferTest, BlockArithmeticOverEveryBytePair) {
    // The 65536 indices enumerate every byte pair: the high byte is the dividend a and the low
    // byte the divisor b.
    auto x = MakeRef<TZemBlockBuffer>(65536u);
    auto y = MakeRef<TZemBlockBuffer>(65536u);
    for (uint32_t i = 0; i < 65536; ++i) {
        x->GetModifyPointer()[i] = static_cast<uint8_t>(i >> 8);
        y->GetModifyPointer()[i] = static_cast<uint8_t>(i);
    }
    // The four clones share x's storage, so each operation must detach its own copy.
    auto sum = BufferCast<TZemBlockBuffer>(x->Clone());
    auto diff = BufferCast<TZemBlockBuffer>(x->Clone());
    auto prod = BufferCast<TZemBlockBuffer>(x->Clone());
    auto quot = BufferCast<TZemBlockBuffer>(x->Clone());
    sum->Add(*y);
    diff->Subtract(*y);
    prod->Multiply(*y);
    quot->Divide(*y);
    for (uint32_t i = 0; i < 65536; ++i) {
        const int a = static_cast<int>(i >> 8), b = static_cast<int>(i & 255);
        ASSERT_EQ(sum->GetReadPointer()[i], std::min(a + b, 255));
        ASSERT_EQ(diff->GetReadPointer()[i], std::max(a - b, 0));
        ASSERT_EQ(prod->GetReadPointer()[i], std::min(a * b, 255));
        // Byte results saturate at 0 and 255; a nonzero byte divided by zero gives 255 and 0/0
        // gives 0.
        ASSERT_EQ(quot->GetReadPointer()[i], b != 0 ? a / b : (a != 0 ? 255 : 0)) << a << "/" << b;
    }
    EXPECT_EQ(x->GetReadPointer()[65535], 255) << "the shared source stays untouched";
}

TEST_F(DataBufferTest, ComplexArithmeticFollowsTheFormulas) {
    auto x = MakeRef<TZemComplexBuffer>(3u);
    auto y = MakeRef<TZemComplexBuffer>(3u);
    const TVecComplex a[] = {{1, 2}, {-3, 0.5}, {4, -4}};
    const TVecComplex b[] = {{3, -1}, {0, 2}, {0, 0}};
    for (int32_t i = 0; i < 3; ++i) {
        x->SetValue(i, a[i]);
        y->SetValue(i, b[i]);
    }
    auto prod = BufferCast<TZemComplexBuffer>(x->Clone());
    auto quot = BufferCast<TZemComplexBuffer>(x->Clone());
    prod->Multiply(*y);
    quot->Divide(*y);
    // Only the first two pairs are checked against the formulas because the third divisor is 0 +
    // 0i.
    for (int32_t i = 0; i < 2; ++i) {
        const double ac = a[i].re * b[i].re, bd = a[i].im * b[i].im;
        const double ad = a[i].re * b[i].im, bc = a[i].im * b[i].re;
        const double norm = b[i].re * b[i].re + b[i].im * b[i].im;
        EXPECT_DOUBLE_EQ(prod->GetValue(i).re, ac - bd);
        EXPECT_DOUBLE_EQ(prod->GetValue(i).im, ad + bc);
        EXPECT_DOUBLE_EQ(quot->GetValue(i).re, (ac + bd) / norm);
        EXPECT_DOUBLE_EQ(quot->GetValue(i).im, (bc - ad) / norm);
    }
    // Dividing by 0 + 0i is expected to give NaN in both parts.
    EXPECT_TRUE(std::isnan(quot->GetValue(2).re) && std::isnan(quot->GetValue(2).im));
    x->Add(*y);
    // Element 1 adds (-3 + 0.5i) and (0 + 2i), so its imaginary part is 2.5.
    EXPECT_EQ(x->GetValue(1).im, 2.5);
    x->Zero();
    EXPECT_EQ(x->GetValue(0).re, 0.0);
}

TEST_F(DataBufferTest, FillZeroAndJaehne) {
    auto buffer = MakeRef<TZemRealBuffer>(64u);
    buffer->Fill(2.5);
    EXPECT_EQ(buffer->Min(), 2.5);
    buffer->FillJaehne(-1);
    EXPECT_EQ(buffer->Max(), 2.5) << "a negative magnitude leaves the buffer unchanged";
    // The expected n-th sample is 3 * sin(pi/2 * n^2 / 64), checked to 1e-12.
    buffer->FillJaehne(3);
    for (int32_t n = 0; n < 64; ++n) {
        ASSERT_NEAR(buffer->GetValue(n), 3 * std::sin(std::numbers::pi / 2 * n * n / 64.0), 1e-12);
    }
    auto single = MakeReal({7});
    single->FillJaehne(5);
    // With one element n is 0, so sin(0) makes the sample 0 whatever the magnitude.
    EXPECT_EQ(single->GetValue(0), 0);

    auto ints = MakeRef<TZemIntegerBuffer>(9u);
    ints->Fill(-4);
    EXPECT_EQ(ints->Max(), -4);
    ints->Zero();
    EXPECT_EQ(ints->Min(), 0);
    auto bytes = MakeRef<TZemBlockBuffer>(5u);
    bytes->Fill(200);
    EXPECT_EQ(bytes->GetReadPointer()[4], 200);
}

// ---- access objects ------------------------------------------------------------------------

TEST_F(DataBufferTest, AccessObjectsForwardAndDetachWhenTheBufferDies) {
    auto buffer = MakeReal({1, 2, 3});
    // Access objects forward reads, writes, statistics and copies to the buffer that created them.
    TRef<TZemRealDataBufferAccess> access = buffer->GetAccess();
    TRef<TZemRealDataBufferAccess> early = buffer->GetAccess();
    early.Reset(); // leaves the buffer's list; the buffer must not touch it later
    access->SetValue(0, 8);
    EXPECT_EQ(buffer->GetValue(0), 8);
    EXPECT_EQ(access->MaxInRange(0, 3), 8);
    EXPECT_EQ(access->GetBuffer(), TRef<TZemGenericBuffer>(buffer.Get()));
    // Resizing to the same count through the access object must leave the read pointer equal to
    // the buffer's.
    access->SetSize(3, false);
    EXPECT_EQ(access->GetReadPointer(), buffer->GetReadPointer());

    auto targetBuffer = MakeReal({0, 0, 0});
    TRef<TZemDataBufferAccess> target = targetBuffer->GetAccess();
    access->CopyTo(0, *target, 0, 3);
    EXPECT_EQ(targetBuffer->GetValue(0), 8);

    // Dropping the last buffer reference must detach the access object, so its buffer becomes null
    // and further calls throw logic_error.
    buffer.Reset();
    EXPECT_TRUE(access->IsDetached());
    EXPECT_EQ(access->GetBuffer(), nullptr);
    EXPECT_THROW(access->GetValue(0), std::logic_error);
    EXPECT_THROW(access->GetSize(), std::logic_error);
}

// ---- threads -------------------------------------------------------------------------------

// Several threads share one storage: they clone it, read it, detach through GetModifyPointer
// and drop references, all at once. Every reader must keep seeing the original samples.
TEST_F(DataBufferTest, ConcurrentSharingDetachingAndDropping) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    constexpr uint32_t kCount = 64;
    std::vector<double> original(kCount);
    for (uint32_t i = 0; i < kCount; ++i) {
        original[i] = i * 0.25;
    }
    auto master = MakeReal(original);
    std::atomic<int> finished{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                auto mine = BufferCast<TZemRealBuffer>(master->Clone());
                // shared holds the same storage as mine, so each round two holders detach from one
                // block while other threads work on clones of master.
                auto shared = MakeRef<TZemRealBuffer>(mine.Get());
                if (shared->GetReadPointer()[kCount - 1] != original[kCount - 1]) {
                    ++failures;
                }
                // Two holders of one storage detaching concurrently with other threads'.
                double* mineData = mine->GetModifyPointer();
                mineData[round % kCount] = -1.0 - t;
                shared->GetModifyPointer()[0] = 1e9;
                // mine must see its own write and, unless that write was index 0, still the
                // original 0.0 at index 0 rather than shared's 1e9.
                if (mine->GetValue(static_cast<int32_t>(round % kCount)) != -1.0 - t ||
                    (round % kCount != 0 && mine->GetValue(0) != 0.0)) {
                    ++failures;
                }
                if (round % 3 == 0) {
                    mine->SetSize(kCount * 4, true); // forces new storage while others read
                }
            }
            ++finished;
        });
    }
    // Waits for the workers with a 120-second watchdog instead of joining at once, so a hang ends
    // the run instead of blocking forever.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (finished.load() < kThreads) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "watchdog: workers did not finish";
            std::abort(); // stuck threads cannot be joined
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
    // All clones have been dropped, so master must hold its storage alone with the original
    // samples.
    EXPECT_EQ(Values(*master), original);
    EXPECT_EQ(master->GetStorage()->GetHolders(), 1);
}

} // namespace
