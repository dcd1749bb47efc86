/*
 * Tests an adder component that sums the samples of several real input streams into one output
 * stream. `Build` makes the adder, a recorder on its output, and one source per input pin. A test
 * then starts the sources and feeds them samples. It checks what the recorder received and how
 * much waits in each input pin's queue. The output starts only once every connected input has
 * started or declined, at the largest input rate. Each block is 1024 output samples by default,
 * and slower inputs are stretched by repeating samples.
 */
#include "components/ZemAdd.h"
#include "tests/support/PinFixtures.h"
#include "tests/support/StreamComponents.h"
#include "tests/support/Waits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace testsupport;

// A real source that sends its start the way a generator sends its start: under the global
// write lock. The adder may then query its other inputs' sources from inside the start's
// dispatch without putting a sink-before-source order into the lock-order graph.
class TTestRealSource : public TRealSource {
  public:
    using TRealSource::TRealSource;
    void Start(double sampleRate, int32_t blockSize = 0) {
        // The section lives until the base `Start` returns, so the whole downstream dispatch runs
        // inside it, including the adder's queries to its other inputs' sources.
        TVokGlobalWriteLockSection global;
        TRealSource::Start(sampleRate, blockSize);
    }
};

// Makes `source` answer every stream query with an ignore.
void DeclineQueries(TRealSource& source) {
    // The lambda keeps a reference to `source`, so the source must outlive its use. Only stream
    // queries are answered, and the ignore goes out through the source itself. Every other
    // upstream operation is left unanswered.
    source.m_onUpstream = [&source](TVokNotifyOperation* operation) {
        if (OperationAs<TVokQueryStreamOperation>(operation) != nullptr) {
            source.Send(new TVokIgnoreStreamOperation());
        }
    };
}

// `count` values first, first + step, ... (integers, so sums are exact).
std::vector<double> Ramp(size_t count, double first, double step = 1.0) {
    std::vector<double> values(count);
    for (size_t i = 0; i < count; ++i) {
        // For example, `Ramp(3, -7.0, -3.0)` gives -7, -10, -13.
        values[i] = first + step * static_cast<double>(i);
    }
    return values;
}

class AddTest : public TFormTest<kLivePins, kLiveOperations, kPoolBlocks> {
  protected:
    // An adder with `inputs` input pins, its output recorded, and one source per input
    // linked to it (the first `linked` of them).
    void Build(int inputs, int linked = -1) {
        m_adder = new TZemAdd(m_form.get());
        m_adder->SetName("ZemAdd1");
        // The pin count is set before any source is linked, so that `Input(i)` exists for every `i
        // < inputs`.
        m_adder->GetInputPins()->SetCount(inputs);
        m_sink = new TRealRecorder(m_form.get());
        // The recorder is linked before any source starts, so it sees the output's start.
        ASSERT_TRUE(m_adder->GetRealOutputPin()->Connect(m_sink->m_input.get()));
        for (int i = 0; i < inputs; ++i) {
            m_sources.push_back(new TTestRealSource(m_form.get()));
            // A negative `linked` links every source. `Build(4, 3)` links sources 0 to 2 and
            // leaves source 3 created but unlinked, and `Build(2, 0)` links none.
            if (linked < 0 || i < linked) {
                ASSERT_TRUE(m_sources.back()->m_output->Connect(Input(i)));
            }
        }
    }
    TZemVokQueuedRealSinkPin* Input(int index) const {
        // The cast relies on every pin in the adder's list being a queued real sink pin, which the
        // pin-count test checks through `QueryType`.
        return static_cast<TZemVokQueuedRealSinkPin*>(m_adder->GetInputPins()->GetPin(index));
    }
    // `at` throws `std::out_of_range` for an index outside the built sources.
    TTestRealSource& Source(int index) { return *m_sources.at(static_cast<size_t>(index)); }

    TZemAdd* m_adder = nullptr;
    TRealRecorder* m_sink = nullptr;
    std::vector<TTestRealSource*> m_sources;
};

// ---------------------------------------------------------------- blocks and sums

TEST_F(AddTest, TwoInputsAtOneRateGiveOneSumPerPairWhenItsSecondBufferArrives) {
    Build(2);
    Source(0).Start(44100.0);
    // Starting one input queries the other input's source once and holds the output start back
    // until that source answers.
    EXPECT_EQ(m_sink->Count<TVokStartOperation>(), 0) << "the second input has not started";
    EXPECT_EQ(Source(1).CountUpstream<TVokQueryStreamOperation>(), 1);
    Source(1).Start(44100.0);
    ASSERT_EQ(m_sink->Count<TVokStartOperation>(), 1);
    const auto* start = m_sink->Last<TVokStartSampleRateOperation>();
    ASSERT_NE(start, nullptr);
    // 1024 is the adder's default `BufferSize`.
    EXPECT_EQ(start->GetBlockSize(), 1024);
    EXPECT_EQ(start->GetSampleRate(), 44100.0);

    for (int round = 0; round < 3; ++round) {
        const auto a = Ramp(1024, round * 5000.0);
        const auto b = Ramp(1024, -7.0, -3.0);
        Source(0).SendSamples(a);
        // After the first input's buffer the recorder still holds only the previous rounds' sums.
        // The new sum appears only once the second buffer arrives.
        EXPECT_EQ(m_sink->Values().size(), static_cast<size_t>(round));
        Source(1).SendSamples(b);
        const auto buffers = m_sink->Values();
        ASSERT_EQ(buffers.size(), static_cast<size_t>(round + 1));
        for (size_t k = 0; k < 1024; ++k) {
            // The `b` samples are -7, -10, -13, …, so the first sample of round 1 is 5000 + (-7) =
            // 4993.
            ASSERT_EQ(buffers.back()[k], a[k] + b[k]) << "round " << round << " sample " << k;
        }
    }
}

// (first input's buffer length, second input's buffer length)
class AddBlockingTest : public AddTest,
                        public ::testing::WithParamInterface<std::tuple<size_t, size_t>> {};

// Blocks are cut across buffer boundaries with exact sums, a block comes as soon as both inputs
// hold 1024 samples, and every complete block is made at once, so an input that delivers more
// than a block per buffer never holds a full block in its queue.
TEST_P(AddBlockingTest, EveryCompleteBlockIsMadeAtOnceAndQueuesStayBelowABlock) {
    const auto [lengthA, lengthB] = GetParam();
    Build(2);
    Source(0).Start(44100.0);
    Source(1).Start(44100.0);
    constexpr size_t kTotal = 16 * 1024;
    // Each stream is `length` longer than `kTotal`. Each side sends only while it is below
    // `kTotal`, so its last slice ends before `kTotal + length` and never runs past the stream.
    const auto streamA = Ramp(kTotal + lengthA, 1.0, 2.0);
    const auto streamB = Ramp(kTotal + lengthB, 1000000.0, -3.0);
    size_t sentA = 0;
    size_t sentB = 0;
    while (sentA < kTotal || sentB < kTotal) {
        // The input that is behind sends next, with ties going to the first input. With (300, 500)
        // the totals run 300/0, 300/500, 600/500, 600/1000, 900/1000, 1200/1000, 1200/1500. That
        // last step leaves one block out and 176 and 476 samples queued.
        if (sentA <= sentB) {
            Source(0).SendSamples({streamA.begin() + sentA, streamA.begin() + sentA + lengthA});
            sentA += lengthA;
        } else {
            Source(1).SendSamples({streamB.begin() + sentB, streamB.begin() + sentB + lengthB});
            sentB += lengthB;
        }
        // Every complete block must already have been made, so the block count is exactly the
        // smaller total divided by 1024.
        const size_t blocks = std::min(sentA, sentB) / 1024;
        ASSERT_EQ(m_sink->Values().size(), blocks) << "after " << sentA << " + " << sentB;
        EXPECT_EQ(Input(0)->GetQueue().GetAvailable(), sentA - blocks * 1024);
        EXPECT_EQ(Input(1)->GetQueue().GetAvailable(), sentB - blocks * 1024);
        // If both queues held 1024 or more, a block that could be summed was left unmade.
        ASSERT_LT(
            std::min(Input(0)->GetQueue().GetAvailable(), Input(1)->GetQueue().GetAvailable()),
            1024u)
            << "a complete block was left in the queues";
    }
    const auto buffers = m_sink->Values();
    for (size_t block = 0; block < buffers.size(); ++block) {
        ASSERT_EQ(buffers[block].size(), 1024u);
        for (size_t k = 0; k < 1024; ++k) {
            // `n` is the sample's position in the whole stream, so a block that was cut across
            // buffers must still pair the same positions of both streams.
            const size_t n = block * 1024 + k;
            ASSERT_EQ(buffers[block][k], streamA[n] + streamB[n]) << "block " << block << " " << k;
        }
    }
}

// The cases cover buffers smaller than a block, unequal lengths, exactly one block, and several
// blocks from one buffer (4096 makes four at once when the other input has caught up). They also
// cover lengths that are not multiples of 1024.
INSTANTIATE_TEST_SUITE_P(BufferLengths, AddBlockingTest,
                         ::testing::Values(std::make_tuple(300, 300), std::make_tuple(300, 500),
                                           std::make_tuple(1024, 1024), std::make_tuple(4096, 1024),
                                           std::make_tuple(3000, 700),
                                           std::make_tuple(5000, 5000)));

// Nearest(k × 511 ÷ 1024) with ties to even, in exact integer arithmetic.
uint32_t ExpectedIndex(uint32_t k) {
    // Worked values: k = 1 gives 511/1024, which rounds to 0. k = 2 gives 1022/1024, which rounds
    // to 1. k = 1023 gives 510 remainder 513, which rounds up to 511.
    const uint64_t numerator = uint64_t{k} * 511;
    uint64_t quotient = numerator / 1024;
    const uint64_t twiceRemainder = 2 * (numerator % 1024);
    if (twiceRemainder > 1024 || (twiceRemainder == 1024 && quotient % 2 == 1)) {
        ++quotient;
    }
    // For k up to 1023 the quotient already stays at or below 511, the last index of the
    // 512-sample slow buffer.
    return static_cast<uint32_t>(std::min<uint64_t>(quotient, 511));
}

// Which input starts first must not matter: the output rate is the larger one.
class AddRateTest : public AddTest, public ::testing::WithParamInterface<bool> {};

TEST_P(AddRateTest, AHalfRateInputGives512SamplesPerBlockEachRepeatedAboutTwice) {
    const bool slowFirst = GetParam();
    Build(2);
    if (slowFirst) {
        Source(1).Start(22050.0);
        Source(0).Start(44100.0);
    } else {
        Source(0).Start(44100.0);
        Source(1).Start(22050.0);
    }
    ASSERT_EQ(m_sink->Count<TVokStartOperation>(), 1);
    // 44100 is the larger of the two rates, whichever input started first.
    EXPECT_EQ(m_sink->Last<TVokStartSampleRateOperation>()->GetSampleRate(), 44100.0);
    EXPECT_EQ(Input(0)->GetBlockSamples(), 1024u);
    // Each input's block takes 1024 × its rate ÷ the output rate samples: 1024 × 22050 ÷ 44100 =
    // 512.
    EXPECT_EQ(Input(1)->GetBlockSamples(), 512u);

    for (int round = 0; round < 2; ++round) {
        const auto fast = Ramp(1024, 0.0, 0.0); // silence: the sum shows the slow input alone
        const auto slow = Ramp(512, 10000.0 * (round + 1), 7.0);
        Source(0).SendSamples(fast);
        Source(1).SendSamples(slow);
        const auto buffers = m_sink->Values();
        ASSERT_EQ(buffers.size(), static_cast<size_t>(round + 1));
        std::vector<int> uses(512, 0);
        for (uint32_t k = 0; k < 1024; ++k) {
            // The sum equals the slow sample alone, because the fast input sends zeros.
            ASSERT_EQ(buffers.back()[k], slow[ExpectedIndex(k)]) << "sample " << k;
            ++uses[ExpectedIndex(k)];
        }
        EXPECT_EQ(buffers.back().front(), slow.front());
        EXPECT_EQ(buffers.back().back(), slow.back());
        // 1024 output samples drawn from 512 slow samples means each one is used about twice. The
        // bound allows 1 to 3.
        for (int count : uses) {
            EXPECT_GE(count, 1);
            EXPECT_LE(count, 3);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(StartOrder, AddRateTest, ::testing::Bool());

TEST_F(AddTest, ThreeInputsInTheDemonstrationSizesSumExactly) {
    Build(3);
    for (int i = 0; i < 3; ++i) {
        Source(i).Start(44100.0);
    }
    // The fixed seed makes every run draw the same values. The values are integers in the 16-bit
    // range, so three-way sums stay exact in `double`.
    std::mt19937 random(20240605);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    for (int round = 0; round < 8; ++round) {
        std::vector<std::vector<double>> inputs(3, std::vector<double>(1024));
        for (int i = 0; i < 3; ++i) {
            for (double& value : inputs[static_cast<size_t>(i)]) {
                value = sample(random);
            }
            Source(i).SendSamples(inputs[static_cast<size_t>(i)]);
        }
        const auto buffers = m_sink->Values();
        ASSERT_EQ(buffers.size(), static_cast<size_t>(round + 1));
        for (size_t k = 0; k < 1024; ++k) {
            ASSERT_EQ(buffers.back()[k], inputs[0][k] + inputs[1][k] + inputs[2][k]);
        }
    }
}

// ---------------------------------------------------------------- start and stop

TEST_F(AddTest, TheOutputStartsOnlyAfterEveryConnectedInputStartedWithTheLargestRate) {
    // Each start in turn queries the next linked source that has not started. The output waits
    // until all three linked inputs have started.
    Build(4, 3); // the fourth input stays unconnected and holds nothing back
    Source(0).Start(22050.0);
    EXPECT_EQ(Source(1).CountUpstream<TVokQueryStreamOperation>(), 1);
    Source(1).Start(44100.0);
    EXPECT_EQ(Source(2).CountUpstream<TVokQueryStreamOperation>(), 1);
    EXPECT_EQ(m_sink->Count<TVokStartOperation>(), 0);
    Source(2).Start(11025.0);
    ASSERT_EQ(m_sink->Count<TVokStartOperation>(), 1);
    // The largest of 22050, 44100 and 11025 is 44100.
    EXPECT_EQ(m_sink->Last<TVokStartSampleRateOperation>()->GetSampleRate(), 44100.0);
    EXPECT_EQ(Input(0)->GetBlockSamples(), 512u);
    // 1024 × 22050 ÷ 44100 = 512 and 1024 × 11025 ÷ 44100 = 256.
    EXPECT_EQ(Input(2)->GetBlockSamples(), 256u);

    // A late start joins the running output without a second output start.
    ASSERT_TRUE(Source(3).m_output->Connect(Input(3)));
    Source(3).Start(44100.0);
    EXPECT_EQ(m_sink->Count<TVokStartOperation>(), 1);
    // A late input's block size follows the running output rate, which gives 1024 at 44100.
    EXPECT_EQ(Input(3)->GetBlockSamples(), 1024u);
}

TEST_F(AddTest, AnInputWhoseSourceDeclinesTheQueryLetsTheOutputStartWithTheOthers) {
    Build(2);
    DeclineQueries(Source(1));
    Source(0).Start(44100.0);
    // The declining input is treated as started, so the first input's start alone is enough.
    ASSERT_EQ(m_sink->Count<TVokStartOperation>(), 1) << "started with the first input alone";
    EXPECT_EQ(m_sink->Count<TVokIgnoreStreamOperation>(), 1) << "the ignore is passed on";
    EXPECT_TRUE(Input(1)->IsIgnoring());

    const auto a = Ramp(1024, 3.0);
    Source(0).SendSamples(a);
    const auto buffers = m_sink->Values();
    ASSERT_EQ(buffers.size(), 1u);
    // The ignoring input adds nothing, so the output block equals the first input's samples.
    EXPECT_EQ(buffers[0], a);
}

TEST_F(AddTest, StoppingOneInputKeepsTheOutputGoingAndStoppingBothStopsIt) {
    Build(2);
    Source(0).Start(44100.0);
    Source(1).Start(44100.0);
    // These 700 samples are below a block, so no sum is made before the stop discards them.
    Source(0).SendSamples(Ramp(700, 1.0)); // queued, never used: its stream ends
    Source(0).m_output->SendStop();
    EXPECT_EQ(m_sink->Count<TVokStopOperation>(), 0);
    // A stop clears the stopped input's queue. The output keeps running because the other input is
    // still started.
    EXPECT_EQ(Input(0)->GetQueue().GetAvailable(), 0u);
    EXPECT_TRUE(m_adder->IsStarted());

    const auto b = Ramp(1024, 50.0);
    Source(1).SendSamples(b);
    auto buffers = m_sink->Values();
    ASSERT_EQ(buffers.size(), 1u) << "the remaining input alone makes the blocks";
    EXPECT_EQ(buffers[0], b);

    Source(1).m_output->SendStop();
    EXPECT_EQ(m_sink->Count<TVokStopOperation>(), 1);
    // The output stops only when its last started input stops.
    EXPECT_FALSE(m_adder->IsStarted());

    // A new start negotiates again; the stopped input no longer holds it back.
    Source(1).Start(22050.0);
    ASSERT_EQ(m_sink->Count<TVokStartOperation>(), 2);
    // Only input 1 is started now, so its 22050 becomes the output rate and its block is the full
    // 1024.
    EXPECT_EQ(m_sink->Last<TVokStartSampleRateOperation>()->GetSampleRate(), 22050.0);
    EXPECT_EQ(Input(1)->GetBlockSamples(), 1024u);
}

TEST_F(AddTest, AnInputStarvedByAStalledOneKeepsABoundedQueue) {
    Build(2);
    Source(0).Start(44100.0);
    Source(1).Start(44100.0);
    ASSERT_TRUE(m_adder->IsStarted());
    // The first input never delivers (nor stops): no sum can be made, and the second input's
    // samples must not pile up without bound.
    for (int i = 0; i < 400; ++i) {
        // 400 buffers of 1024 samples total 409600 samples, far more than the bound checked below.
        Source(1).SendSamples(Ramp(1024, i));
    }
    EXPECT_TRUE(m_sink->Values().empty());
    // The queue may keep at most 257 blocks (263168 samples) and must keep at least one.
    EXPECT_LE(Input(1)->GetQueue().GetAvailable(), 257u * 1024u);
    EXPECT_GE(Input(1)->GetQueue().GetAvailable(), 1024u);
}

TEST_F(AddTest, UnlinkingAStartedInputStopsItsPart) {
    Build(2);
    Source(0).Start(44100.0);
    Source(1).Start(44100.0);
    // `Connect(nullptr)` on the sink pin unlinks it from its source.
    ASSERT_TRUE(Input(1)->Connect(nullptr));
    EXPECT_FALSE(Input(1)->IsStarted());
    // The unlinked input stops, but the output keeps running on the remaining input.
    EXPECT_EQ(m_sink->Count<TVokStopOperation>(), 0);
    const auto a = Ramp(1024, 9.0);
    Source(0).SendSamples(a);
    ASSERT_EQ(m_sink->Values().size(), 1u);
    EXPECT_EQ(m_sink->Values()[0], a);
}

// ---------------------------------------------------------------- the upstream protocol

TEST_F(AddTest, APumpStartIsHeldUntilTheOutputStartsThenAnsweredWithAPumpRequest) {
    Build(2);
    Source(0).Send(new TVokStartPumpOperation());
    // A pump start that arrives before the output has started is held, not forwarded.
    EXPECT_TRUE(m_sink->m_received.empty());
    Source(0).Start(44100.0);
    Source(1).Start(44100.0);
    // Once the output starts, the recorder sees the start first and then the adder's own pump
    // request.
    ASSERT_EQ(m_sink->m_received.size(), 2u);
    EXPECT_NE(OperationAs<TVokStartSampleRateOperation>(m_sink->m_received[0].Get()), nullptr);
    const auto* pump = OperationAs<TVokPumpRequestOperation>(m_sink->m_received[1].Get());
    ASSERT_NE(pump, nullptr);
    // The adder's pump request carries no pump, a zero rate, and zero priority and type.
    EXPECT_EQ(pump->GetPump(), nullptr);
    EXPECT_EQ(pump->GetDesiredRate(), 0.0f);
    EXPECT_EQ(pump->GetPumpPriority(), 0);
    EXPECT_EQ(pump->GetPumpType(), 0);

    // Once started, a pump start is passed on; pump requests from upstream never are.
    Source(1).Send(new TVokStartPumpOperation());
    Source(1).Send(new TVokPumpRequestOperation(nullptr, 5.0f, 1, 2));
    Source(1).Send(new TVokZemResumeOperation());
    EXPECT_EQ(m_sink->Count<TVokStartPumpOperation>(), 1);
    // The count stays 1, the adder's own request. The pump request sent from upstream is not
    // forwarded.
    EXPECT_EQ(m_sink->Count<TVokPumpRequestOperation>(), 1);
    EXPECT_EQ(m_sink->Count<TVokZemResumeOperation>(), 1);
}

TEST_F(AddTest, OperationsFromDownstreamGoUpEveryConnectedInput) {
    Build(3, 2);
    TRef<TVokNotifyOperation> query = MakeRef<TVokQueryStreamOperation>();
    // The query enters at the recorder's input and travels back up through the adder.
    m_sink->m_input->Notify(query.Get());
    // Only the two linked inputs' sources receive the query, and none of it comes back down to the
    // recorder.
    EXPECT_EQ(Source(0).CountUpstream<TVokQueryStreamOperation>(), 1);
    EXPECT_EQ(Source(1).CountUpstream<TVokQueryStreamOperation>(), 1);
    EXPECT_TRUE(m_sink->m_received.empty());
}

TEST_F(AddTest, WithoutConnectedInputsADownstreamStartIsAnsweredWithAPumpRequestAndEchoed) {
    Build(2, 0);
    TRef<TVokNotifyOperation> start = MakeRef<TVokStartSampleRateOperation>(0, 8000.0);
    m_sink->m_input->Notify(start.Get());
    ASSERT_EQ(m_sink->m_received.size(), 2u);
    // With nothing linked upstream, the adder answers the start itself: first a pump request, then
    // the same start object echoed back.
    EXPECT_NE(OperationAs<TVokPumpRequestOperation>(m_sink->m_received[0].Get()), nullptr);
    EXPECT_EQ(m_sink->m_received[1].Get(), start.Get());

    TRef<TVokNotifyOperation> resume = MakeRef<TVokZemResumeOperation>();
    m_sink->m_input->Notify(resume.Get());
    ASSERT_EQ(m_sink->m_received.size(), 3u) << "other operations are echoed without a pump";
    EXPECT_EQ(m_sink->m_received[2].Get(), resume.Get());
}

// ---------------------------------------------------------------- properties and pins

TEST_F(AddTest, ABufferSizeChangeWhileRunningResizesTheBlocksWithoutANewStart) {
    Build(2);
    Source(0).Start(44100.0);
    Source(1).Start(22050.0);
    // The size is set through the published property, the same path a form description uses.
    TZemAdd::ClassInfo().SetValue(m_adder, "BufferSize", int64_t{512});
    EXPECT_EQ(m_adder->GetBufferSize(), 512);
    EXPECT_EQ(Input(0)->GetBlockSamples(), 512u);
    // The slow input's block stays half of the output block: 512 × 22050 ÷ 44100 = 256.
    EXPECT_EQ(Input(1)->GetBlockSamples(), 256u);
    EXPECT_EQ(m_sink->Count<TVokStartOperation>(), 1);
    Source(0).SendSamples(Ramp(1024, 0.0));
    Source(1).SendSamples(Ramp(512, 0.0, 0.0));
    const auto buffers = m_sink->Values();
    ASSERT_EQ(buffers.size(), 2u);
    // Input 1 sends zeros, so the second 512-sample block is input 0's samples 512 to 1023.
    EXPECT_EQ(buffers[1], Ramp(512, 512.0));

    for (int32_t bad : {0, -5}) {
        try {
            m_adder->SetBufferSize(bad);
            ADD_FAILURE() << bad << " was accepted";
        } catch (const std::invalid_argument& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find("ZemAdd1"), std::string::npos) << message;
            EXPECT_NE(message.find(std::to_string(bad)), std::string::npos) << message;
        }
    }
    // The rejected sizes left the earlier 512 in place.
    EXPECT_EQ(m_adder->GetBufferSize(), 512);
}

TEST_F(AddTest, InputPinsStayBetweenTwoAndAHundredAndFeedTheOutput) {
    Build(2, 0);
    TVokPinListOwner* pins = m_adder->GetInputPins();
    pins->SetCount(1);
    // Counts are clamped into 2 to 100, so asking for 1 gives 2 and asking for 500 gives 100.
    EXPECT_EQ(pins->GetCount(), 2);
    pins->SetCount(7);
    ASSERT_EQ(pins->GetCount(), 7);
    EXPECT_EQ(m_adder->GetInputCount(), 7);
    // Every new pin is made a dependency of the output pin.
    EXPECT_TRUE(m_adder->GetRealOutputPin()->DependsOn(pins->GetPin(6)));
    EXPECT_EQ(pins->GetPin(6)->GetFullName(false), "ZemAdd1.InputPins.Pin [6]");
    EXPECT_TRUE(pins->GetPin(6)->QueryType(kZemQueuedRealSinkPinInterface));
    pins->SetCount(500);
    EXPECT_EQ(pins->GetCount(), 100);
    pins->SetCount(3);
    EXPECT_EQ(m_adder->GetInputCount(), 3);

    std::vector<std::string> names;
    for (const TVokPropertyInfo* property : TZemAdd::ClassInfo().GetProperties()) {
        names.push_back(property->GetName());
    }
    // The published properties come in this order.
    EXPECT_EQ(names, (std::vector<std::string>{"Name", "BufferSize", "OutputPin", "InputPins"}));
    EXPECT_EQ(std::get<int64_t>(*TZemAdd::ClassInfo().GetProperty("BufferSize").GetDefault()),
              1024);
}

// ---------------------------------------------------------------- threads

// Two producers feed the two inputs from their own threads; every block still pairs the
// inputs' samples in order.
TEST_F(AddTest, InputsFedFromTwoThreadsStillSumInOrder) {
    Build(2);
    Source(0).Start(44100.0);
    Source(1).Start(44100.0);
    constexpr int kBuffers = 400;
    constexpr size_t kLength = 256;
    auto produce = [this](int index, double sign) {
        for (int n = 0; n < kBuffers; ++n) {
            // Source `index` sends sign × (n × 256 + i), so the k-th sample overall is k from
            // input 0 and 3k from input 1.
            Source(index).SendSamples(Ramp(kLength, sign * static_cast<double>(n * kLength), sign));
        }
    };
    auto first = std::async(std::launch::async, produce, 0, 1.0);
    auto second = std::async(std::launch::async, produce, 1, 3.0);
    // `Finishes` bounds the wait at 60 seconds, so a deadlock fails the test instead of hanging
    // it.
    ASSERT_TRUE(Finishes(first, std::chrono::seconds(60)));
    ASSERT_TRUE(Finishes(second, std::chrono::seconds(60)));

    const auto buffers = m_sink->Values();
    // 400 × 256 = 102400 samples per input, which makes 100 blocks.
    ASSERT_EQ(buffers.size(), kBuffers * kLength / 1024);
    for (size_t block = 0; block < buffers.size(); ++block) {
        for (size_t k = 0; k < 1024; ++k) {
            // Each sum is k + 3k = 4k, which holds only if both inputs' samples stayed in order
            // and were paired by position.
            ASSERT_EQ(buffers[block][k], 4.0 * static_cast<double>(block * 1024 + k));
        }
    }
}

} // namespace
