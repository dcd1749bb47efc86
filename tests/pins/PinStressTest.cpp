// Concurrency stress: one thread keeps changing the graph (link, unlink, destroy) while two
// threads dispatch through the same sources, downstream and upstream. Runs in every preset;
// under the thread sanitizer it doubles as the race check of the pin framework.
#include "pins/VokPin.h"
#include "tests/support/PinFixtures.h"
#include "tests/support/Waits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

// The one stream type of this test: both pin classes register it and their QueryType accepts
// nothing else, so every link the changer makes is typed with it.
const TVokGuid kStressType = TVokGuid::Parse("{5E1A7C33-2B4D-4F6E-8A9B-0C1D2E3F4A5B}");

// Incremented from both dispatcher threads. Relaxed ordering is enough because it is read only
// after the threads are joined, and the test only checks that it moved.
std::atomic<int64_t> g_upstreamCalls{0};

// Runs when a dispatcher calls Notify on the downstream sink. It is registered with the sink as
// its context, but the count is global, so the context is ignored.
TVokNotifyResults CountUpstream(void*, TVokBasicPin*, const TVokGuid&, TVokNotifyFlags,
                                TVokNotifyOperation*) {
    g_upstreamCalls.fetch_add(1, std::memory_order_relaxed);
    return {};
}

/// A sink counting deliveries; the count is guarded by the sink's group lock, which the
/// dispatch holds around the handler.
class TCountingSink : public TVokSinkPin {
  public:
    TCountingSink() : TVokSinkPin(nullptr) {
        AddStreamType(kStressType, TVokLinkHandler{&CountUpstream, this});
    }
    bool QueryType(const TVokGuid& typeId) const override { return typeId == kStressType; }
    TVokNotifyResults Receive(const TVokGuid&, TVokNotifyOperation* operation,
                              TVokNotifyFlags flags) override {
        // Skipping link notifications keeps m_received equal to the number of data dispatches,
        // which the keeper checks compare exactly with the sent counters.
        if (flags.Contains(nfLinkChanged)) {
            return {}; // link notifications carry no data
        }
        ++m_received;
        // Only the middle input has m_forward set. Forwarding inside Receive makes the downstream
        // count equal the middle input's count, which the test asserts at the end.
        if (m_forward != nullptr) {
            m_forward->Notify(operation); // nested dispatch in the same thread
        }
        return {};
    }
    int64_t Received() {
        // The read section takes this pin's group lock, the same lock dispatch holds around
        // Receive, so the read does not race a delivery.
        TVokReadLockSection section(*this);
        return m_received;
    }

    TVokSourcePin* m_forward = nullptr;

  private:
    int64_t m_received = 0;
};

class TStressSource : public TVokSourcePin {
  public:
    TStressSource() : TVokSourcePin(nullptr) {
        AddStreamType(kStressType, TVokLinkHandler::Of<&TStressSource::Dispatch>(this));
    }
    bool QueryType(const TVokGuid& typeId) const override { return typeId == kStressType; }
    TVokNotifyResults Dispatch(TVokBasicPin* receiver, const TVokGuid& typeId,
                               TVokNotifyFlags flags, TVokNotifyOperation* operation) {
        return receiver->Receive(typeId, operation, flags);
    }
};

using PinStressTest =
    testsupport::TLeakCheckedTest<testsupport::kLivePins, testsupport::kLiveOperations>;

TEST_F(PinStressTest, LinkingUnlinkingAndDestroyingWhileTwoThreadsDispatch) {
    {
        // Bounds the run so that a deadlock between the three threads fails the test instead of
        // hanging it. The enclosing block ends every pin and thread before the test body returns.
        testsupport::TWatchdog watchdog(std::chrono::seconds(120), "the pin stress test");

        auto first = MakePin<TStressSource>();
        auto second = MakePin<TStressSource>();
        // Sinks that stay linked all the time: their counts must match the dispatches exactly.
        auto firstKeeper = MakePin<TCountingSink>();
        auto secondKeeper = MakePin<TCountingSink>();
        ASSERT_TRUE(first->Connect(firstKeeper.get()));
        ASSERT_TRUE(second->Connect(secondKeeper.get()));
        // A component in the middle: its input forwards to its output, which depends on it and
        // shares its lock group; the input moves between the two sources.
        auto middleIn = MakePin<TCountingSink>();
        auto middleOut = MakePin<TStressSource>();
        // The dependency puts both middle pins in one lock group, so the nested Notify in the
        // input's Receive runs while that group is already held. Downstream's lock chain then
        // passes through both pins.
        middleOut->FunctionSinkPins().Add(middleIn.get(), true);
        middleIn->m_forward = middleOut.get();
        auto downstream = MakePin<TCountingSink>();
        ASSERT_TRUE(middleOut->Connect(downstream.get()));
        ASSERT_TRUE(first->Connect(middleIn.get()));

        std::atomic<bool> stop{false};
        std::atomic<int64_t> firstSent{0};
        std::atomic<int64_t> secondSent{0};
        // Each dispatcher picks first half the time, second a quarter of the time and an upstream
        // call a quarter of the time. The sent counters are bumped only after Notify returns and
        // are read only after join.
        auto dispatcher = [&](unsigned seed) {
            std::minstd_rand random(seed);
            while (!stop.load(std::memory_order_relaxed)) {
                const TRef<TVokNotifyOperation> operation = MakeRef<TVokClockOperation>();
                switch (random() % 4) {
                case 0:
                case 1:
                    first->Notify(operation.Get());
                    firstSent.fetch_add(1, std::memory_order_relaxed);
                    break;
                case 2:
                    second->Notify(operation.Get());
                    secondSent.fetch_add(1, std::memory_order_relaxed);
                    break;
                default:
                    downstream->Notify(operation.Get()); // upstream through the lock chain
                    break;
                }
            }
        };
        int64_t structuralChanges = 0;
        auto changer = [&] {
            std::minstd_rand random(7);
            // Owns the extra sinks, so erasing one destroys it while a dispatcher may be about to
            // deliver to it. The rest are destroyed when the lambda returns, before the join.
            std::vector<TVokPinPtr<TCountingSink>> churn;
            while (!stop.load(std::memory_order_relaxed)) {
                TStressSource* source = random() % 2 == 0 ? first.get() : second.get();
                // There are five choices: link a new sink, relink a random sink to the chosen
                // source (possibly moving it between sources), unlink one, destroy one, or move
                // the middle input. The empty checks keep the modulo from dividing by zero.
                switch (random() % 5) {
                case 0:
                    churn.push_back(MakePin<TCountingSink>());
                    source->Connect(churn.back().get());
                    break;
                case 1:
                    if (!churn.empty()) {
                        churn[random() % churn.size()]->Connect(source); // re-link
                    }
                    break;
                case 2:
                    if (!churn.empty()) {
                        churn[random() % churn.size()]->Connect(nullptr);
                    }
                    break;
                case 3:
                    if (!churn.empty()) {
                        churn.erase(churn.begin() +
                                    static_cast<ptrdiff_t>(random() % churn.size()));
                    }
                    break;
                default:
                    // The source is never null, so at the end the middle input is linked and
                    // downstream's chain is four pins long.
                    middleIn->Connect(source);
                    break;
                }
                ++structuralChanges;
                std::this_thread::yield();
            }
        };

        std::thread one(dispatcher, 1u);
        std::thread two(dispatcher, 2u);
        std::thread three(changer);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        stop = true;
        one.join();
        two.join();
        three.join();

        EXPECT_GT(structuralChanges, 10);
        EXPECT_GT(firstSent.load() + secondSent.load(), 100);
        // The keepers are never unlinked, so every Notify on first or second must reach its keeper
        // exactly once, whatever the changer did to the other sinks.
        EXPECT_EQ(firstKeeper->Received(), firstSent.load()) << "lost or duplicated deliveries";
        EXPECT_EQ(secondKeeper->Received(), secondSent.load()) << "lost or duplicated deliveries";
        EXPECT_EQ(downstream->Received(), middleIn->Received())
            << "every delivery to the middle component is forwarded exactly once";
        EXPECT_GT(g_upstreamCalls.load(), 0);
        EXPECT_EQ(downstream->GetLockChain().size(), 4u)
            << "source, middle input, middle output, downstream sink";
    }
}

} // namespace
