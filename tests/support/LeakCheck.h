#pragma once

// Leak checks of test fixtures: process-wide counts of live objects (pins, operations, pool
// blocks, ...) read before each test and expected back at the same values after it.

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace testsupport {

/// A count of live objects and what it counts, for the failure message.
struct TLiveCounter {
    const char* m_what;
    int64_t (*m_read)();
};

/// The fixture base `TBase` with a leak check of `kCounters`. The default SetUp and TearDown
/// only record and check; a fixture that overrides them calls RecordLiveCounts before it makes
/// anything and ExpectNoLeaks after it released everything.
template <class TBase, const TLiveCounter&... kCounters> class TLeakChecked : public TBase {
  protected:
    void SetUp() override { RecordLiveCounts(); }
    void TearDown() override { ExpectNoLeaks(); }

    void RecordLiveCounts() { m_atStart = {kCounters.m_read()...}; }
    void ExpectNoLeaks() const {
        for (size_t index = 0; index < kCount; ++index) {
            EXPECT_EQ(kAll[index]->m_read(), m_atStart[index]) << kAll[index]->m_what << " leaked";
        }
    }
    /// The value `counter` (one of kCounters) had when RecordLiveCounts ran.
    int64_t AtStart(const TLiveCounter& counter) const {
        for (size_t index = 0; index < kCount; ++index) {
            if (kAll[index] == &counter) {
                return m_atStart[index];
            }
        }
        ADD_FAILURE() << counter.m_what << " is not counted by this fixture";
        return 0;
    }

  private:
    static constexpr size_t kCount = sizeof...(kCounters);
    static constexpr std::array<const TLiveCounter*, kCount> kAll{&kCounters...};
    std::array<int64_t, kCount> m_atStart{};
};

template <const TLiveCounter&... kCounters>
using TLeakCheckedTest = TLeakChecked<::testing::Test, kCounters...>;

} // namespace testsupport
