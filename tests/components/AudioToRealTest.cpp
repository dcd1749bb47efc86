/*
 * Tests a splitter that turns interleaved integer audio buffers into one real-valued stream per
 * channel, each on its own output pin. The fixture links a test audio source to the splitter.
 * `LinkSinks` puts a recorder on every output pin. A test announces a format with `Start`, then
 * sends buffers built by `MakeAudio` and checks what each recorder got. `TCountingSplitter`
 * records which channels were handed on and exposes `ProcessInputOperation` for direct calls. The
 * tests cover sample widths, partial frames, channel-count clamping and changes, stop and resume,
 * upstream routing and destruction.
 */
#include "components/DruAudioToReal.h"
#include "tests/support/PinFixtures.h"
#include "tests/support/StreamComponents.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace testsupport;

// Drives an audio stream the way the capture component does.
class TTestAudioSource : public TAudioSource {
  public:
    using TAudioSource::TAudioSource;
    // Announces the stream described by `buffer`'s own format record.
    void Start(const TDruAudioBuffer& buffer) {
        // The format comes from the buffer's own header. The sinks' start still reports 44100
        // samples per second (see the stereo test), not this second argument.
        Send(new TVokStartWaveOperation(buffer.GetHeader(), 44100.0f / 1024));
    }
};

// The real splitter, counting the channels it hands on.
class TCountingSplitter : public TDruAudioToReal {
  public:
    using TDruAudioToReal::ProcessInputOperation;
    using TDruAudioToReal::TDruAudioToReal;
    void DeliverChannel(int32_t channel, const TRef<TZemRealBuffer>& samples) override {
        // The channel is recorded before it is handed on, so `m_delivered` lists channels in
        // delivery order, for example {0, 1}.
        m_delivered.push_back(channel);
        TDruAudioToReal::DeliverChannel(channel, samples);
    }
    std::vector<int32_t> m_delivered;
};

// An audio buffer whose sample (frame, channel) holds the low container bytes of
// `raw(frame, channel)`, little-endian.
template <class F>
TRef<TDruAudioBuffer> MakeAudio(uint32_t channels, uint32_t bits, uint32_t frames, F raw) {
    // The second argument gets the low `channels` bits set, for example 3 for two channels and 7
    // for three.
    auto buffer = MakeRef<TDruAudioBuffer>(44100u, (1u << channels) - 1, frames, channels, bits);
    uint8_t* data = buffer->GetWritePointer();
    // `width` assumes `bits` is a multiple of 8.
    const uint32_t width = bits / 8;
    for (uint32_t frame = 0; frame < frames; ++frame) {
        for (uint32_t channel = 0; channel < channels; ++channel) {
            // Samples are interleaved frame by frame. Each is written low byte first, and any bits
            // above `width` bytes are dropped: a 24-bit 0x123456 becomes the bytes 0x56 0x34 0x12.
            const uint32_t value = raw(frame, channel);
            for (uint32_t byte = 0; byte < width; ++byte) {
                *data++ = static_cast<uint8_t>(value >> (8 * byte));
            }
        }
    }
    return buffer;
}

class AudioToRealTest : public TFormTest<kLivePins, kLiveOperations, kPoolBlocks> {
  protected:
    void SetUp() override {
        TFormTest::SetUp();
        m_source = Make<TTestAudioSource>();
        m_splitter = Make<TCountingSplitter>();
        m_splitter->SetName("DruAudioToReal1");
        ASSERT_TRUE(m_source->m_output->Connect(m_splitter->GetInputPin()));
    }
    void TearDown() override {
        // The form's components are destroyed before the base `TearDown` runs.
        m_form->DestroyComponents();
        TFormTest::TearDown();
    }
    // A sink on each output pin of the splitter.
    std::vector<TRealRecorder*> LinkSinks() {
        std::vector<TRealRecorder*> sinks;
        // One recorder per output pin at the splitter's current channel count, so calling
        // `SetCountChannels` first decides how many sinks there are.
        for (int32_t i = 0; i < m_splitter->GetCountChannels(); ++i) {
            sinks.push_back(Make<TRealRecorder>());
            EXPECT_TRUE(m_splitter->GetOutputPin(i)->Connect(sinks.back()->m_input.get()));
        }
        return sinks;
    }

    TTestAudioSource* m_source = nullptr;
    TCountingSplitter* m_splitter = nullptr;
};

TEST_F(AudioToRealTest, StereoBufferGivesTheLeftAndRightSamplesAfterASampleRateStart) {
    const auto sinks = LinkSinks();
    auto audio = MakeAudio(2, 16, 1024, [](uint32_t frame, uint32_t channel) {
        // Only the low 16 bits are written, so frame 0 of channel 0 (0 - 32768, wrapped) is stored
        // as 0x8000 and read back as -32768.
        return static_cast<uint32_t>(channel == 0 ? frame * 64 - 32768 : 32767 - frame * 7);
    });
    m_source->Start(*audio);
    m_source->m_output->SendBuffer(audio);

    for (uint32_t channel = 0; channel < 2; ++channel) {
        const auto& received = sinks[channel]->m_received;
        ASSERT_EQ(received.size(), 2u);
        const auto* start = OperationAs<TVokStartSampleRateOperation>(received[0].Get());
        ASSERT_NE(start, nullptr);
        // The splitter's start to its sinks carries a block size of 0.
        EXPECT_EQ(start->GetBlockSize(), 0);
        EXPECT_EQ(start->GetSampleRate(), 44100.0);
        EXPECT_EQ(start->GetRate(), 44100.0f) << "the rate is in samples per second";
        const auto buffers = sinks[channel]->Values();
        ASSERT_EQ(buffers.size(), 1u);
        ASSERT_EQ(buffers[0].size(), 1024u);
        // Every 101st frame is checked: frames 0, 101, …, 1010.
        for (uint32_t frame = 0; frame < 1024; frame += 101) {
            EXPECT_EQ(buffers[0][frame], channel == 0 ? frame * 64.0 - 32768 : 32767.0 - frame * 7);
        }
    }
}

// Raw container values and what the splitter must make of them.
struct TConversionCase {
    // The sample width in bits, used both to build the buffer and to name the case.
    uint32_t m_bits;
    // Raw container values, one per frame.
    std::vector<uint32_t> m_raw;
    // The signed value the splitter must give for each raw value at the same index.
    std::vector<double> m_expected;
};

class AudioToRealConversionTest : public AudioToRealTest,
                                  public ::testing::WithParamInterface<TConversionCase> {};

TEST_P(AudioToRealConversionTest, EveryWidthGivesTheRawSignedValuesOfItsOwnChannel) {
    const TConversionCase& param = GetParam();
    m_splitter->SetCountChannels(3);
    const auto sinks = LinkSinks();
    const auto frames = static_cast<uint32_t>(param.m_raw.size());
    // Channel c holds the values rotated by c, so reading a neighbour's bytes shows.
    auto audio = MakeAudio(3, param.m_bits, frames, [&](uint32_t frame, uint32_t channel) {
        // Channel c at frame f holds raw value (f + c) mod frames, so with 5 frames channel 2
        // starts at raw index 2.
        return param.m_raw[(frame + channel) % frames];
    });
    m_source->Start(*audio);
    m_source->m_output->SendBuffer(audio);
    for (uint32_t channel = 0; channel < 3; ++channel) {
        const auto buffers = sinks[channel]->Values();
        ASSERT_EQ(buffers.size(), 1u);
        ASSERT_EQ(buffers[0].size(), frames);
        for (uint32_t frame = 0; frame < frames; ++frame) {
            EXPECT_EQ(buffers[0][frame], param.m_expected[(frame + channel) % frames])
                << param.m_bits << "-bit channel " << channel << " frame " << frame;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Widths, AudioToRealConversionTest,
    ::testing::Values(
        TConversionCase{8, {127, 0, 255, 128, 1}, {0, -127, 128, 1, -126}},
        TConversionCase{16, {0x7FFF, 0x8000, 0xFFFF, 0, 1000}, {32767, -32768, -1, 0, 1000}},
        TConversionCase{
            24, {0xFFFFFF, 0x800000, 0x7FFFFF, 1, 0x123456}, {-1, -8388608, 8388607, 1, 0x123456}},
        TConversionCase{32,
                        {0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0, 123456789},
                        {2147483647.0, -2147483648.0, -1, 0, 123456789}}),
    [](const auto& info) { return std::to_string(info.param.m_bits) + "Bit"; });

TEST_F(AudioToRealTest, OnlyConnectedOutputsBelowTheStreamsChannelCountAreConverted) {
    m_splitter->SetCountChannels(4);
    auto* onOne = Make<TRealRecorder>();
    auto* onThree = Make<TRealRecorder>();
    ASSERT_TRUE(m_splitter->GetOutputPin(1)->Connect(onOne->m_input.get()));
    ASSERT_TRUE(m_splitter->GetOutputPin(3)->Connect(onThree->m_input.get()));
    // A three-channel stream: pin 3 has no channel, pins 0 and 2 no sink.
    auto audio =
        MakeAudio(3, 16, 8, [](uint32_t frame, uint32_t channel) { return frame * 10 + channel; });
    m_source->Start(*audio);
    m_source->m_output->SendBuffer(audio);

    // Only pin 1 is both linked and below the stream's channel count.
    EXPECT_EQ(m_splitter->m_delivered, std::vector<int32_t>{1});
    ASSERT_EQ(onOne->Values().size(), 1u);
    // Frame 7 of channel 1 holds 7 × 10 + 1 = 71.
    EXPECT_EQ(onOne->Values()[0][7], 71.0);
    EXPECT_EQ(onThree->Count<TVokStartOperation>(), 1) << "every output hears the start";
    EXPECT_EQ(onThree->Count<TVokSuppliedBufferOperation>(), 0);
}

TEST_F(AudioToRealTest, APartialFrameAtTheEndIsLeftOut) {
    const auto sinks = LinkSinks();
    for (const uint32_t bits : {16u, 24u}) {
        auto whole = MakeAudio(
            2, bits, 10, [](uint32_t frame, uint32_t channel) { return frame + 100 * channel; });
        // The same record with 10 frames and all but one byte of an eleventh.
        const uint32_t bytes = whole->GetByteSize() + 2 * bits / 8 - 1;
        auto partial = MakeRef<TDruAudioBuffer>(whole->GetHeader(), bytes);
        std::copy(whole->GetReadPointer(), whole->GetReadPointer() + whole->GetByteSize(),
                  partial->GetWritePointer());
        EXPECT_EQ(partial->GetByteSize(), bytes);
        m_source->Start(*whole);
        m_source->m_output->SendBuffer(partial);
        for (uint32_t channel = 0; channel < 2; ++channel) {
            const auto buffers = sinks[channel]->Values();
            ASSERT_FALSE(buffers.empty());
            // The same recorders serve both widths, so each check looks at the newest buffer.
            ASSERT_EQ(buffers.back().size(), 10u) << bits << "-bit channel " << channel;
            EXPECT_EQ(buffers.back()[9], 9.0 + 100 * channel);
        }
    }
}

TEST_F(AudioToRealTest, ABufferBeforeAnyStartOrThatIsNotAudioProducesNothing) {
    const auto sinks = LinkSinks();
    auto audio = MakeAudio(2, 16, 16, [](uint32_t, uint32_t) { return 5u; });
    m_source->m_output->SendBuffer(audio);
    EXPECT_TRUE(m_splitter->m_delivered.empty()) << "no format yet";

    m_source->Start(*audio);
    const double values[] = {1.0, 2.0};
    // The test source's send drops a non-audio buffer, so the splitter never sees it.
    m_source->m_output->SendBuffer(MakeRef<TZemRealBuffer>(values, 2u)); // swallowed by the send
    EXPECT_TRUE(m_splitter->m_delivered.empty());
    TRef<TVokNotifyOperation> supplied =
        MakeRef<TVokSuppliedBufferOperation>(MakeRef<TZemRealBuffer>(values, 2u));
    try {
        // A direct call bypasses that send and hands the splitter a real buffer as if it were
        // audio.
        m_splitter->ProcessInputOperation(nullptr, kDruAudioBufferStreamType, {}, supplied.Get());
        ADD_FAILURE() << "a real buffer was taken for audio";
    } catch (const std::invalid_argument& error) {
        // The error message names the class and the component's name.
        EXPECT_NE(std::string(error.what()).find("TDruAudioToReal DruAudioToReal1"),
                  std::string::npos)
            << error.what();
    }

    m_source->m_output->SendBuffer(audio);
    // The earlier buffers left no lasting harm: after the start, a proper audio buffer reaches
    // both channels.
    EXPECT_EQ(m_splitter->m_delivered, (std::vector<int32_t>{0, 1}));
}

TEST_F(AudioToRealTest, StopAndResumeReachEveryOutputPin) {
    m_splitter->SetCountChannels(3);
    const auto sinks = LinkSinks();
    m_source->Send(new TVokZemResumeOperation());
    m_source->m_output->SendStop();
    m_source->Send(new TVokEndStopOperation());
    for (const TRealRecorder* sink : sinks) {
        EXPECT_EQ(sink->Count<TVokZemResumeOperation>(), 1);
        // The plain stop and the end stop each count once, giving 2 per sink.
        EXPECT_EQ(sink->Count<TVokStopOperation>(), 2) << "an end stop is a stop too";
    }
}

class AudioToRealCountTest : public AudioToRealTest,
                             public ::testing::WithParamInterface<std::pair<int32_t, int32_t>> {};

TEST_P(AudioToRealCountTest, TheChannelCountIsClampedAndIsThePinListsCount) {
    const auto [requested, expected] = GetParam();
    // Counts are clamped into 1 to 32.
    m_splitter->SetCountChannels(requested);
    EXPECT_EQ(m_splitter->GetCountChannels(), expected);
    EXPECT_EQ(m_splitter->GetOutputPins()->GetCount(), expected);
    // Through the list's published Count, as a form description sets it.
    const TVokClassInfo* listInfo = ClassInfoOf(m_splitter->GetOutputPins());
    // Setting the list's published `Count` clamps the same way as `SetCountChannels`.
    listInfo->SetValue(m_splitter->GetOutputPins(), "Count", int64_t{requested});
    EXPECT_EQ(m_splitter->GetCountChannels(), expected);
    for (int32_t i = 0; i < expected; ++i) {
        TVokSourcePin* pin = m_splitter->GetOutputPin(i);
        EXPECT_EQ(m_splitter->GetOutputPins()->GetPin(i), pin);
        // Every output pin depends on the single input pin.
        EXPECT_TRUE(pin->DependsOn(m_splitter->GetInputPin()));
        EXPECT_EQ(pin->GetFullName(true),
                  "Form1.DruAudioToReal1.OutputPins.Pin [" + std::to_string(i) + "]");
    }
    // One past the last pin is out of range.
    EXPECT_THROW(m_splitter->GetOutputPin(expected), std::out_of_range);
}

INSTANTIATE_TEST_SUITE_P(Counts, AudioToRealCountTest,
                         ::testing::Values(std::pair{0, 1}, std::pair{-5, 1}, std::pair{3, 3},
                                           std::pair{32, 32}, std::pair{40, 32}));

TEST_F(AudioToRealTest, ChangingTheCountWhileStreamingStopsRemovedPinsAndFeedsNewOnes) {
    const auto sinks = LinkSinks();
    auto audio = MakeAudio(3, 16, 4, [](uint32_t, uint32_t channel) { return channel; });
    m_source->Start(*audio);
    // Shrinking from two pins to one frees pin 1, which stops and unlinks its recorder.
    m_splitter->SetCountChannels(1);
    EXPECT_EQ(sinks[1]->Count<TVokStopOperation>(), 1) << "a freed pin stops its sinks";
    EXPECT_FALSE(sinks[1]->m_input->HasSourcePin());

    m_splitter->SetCountChannels(3);
    auto* late = Make<TRealRecorder>();
    ASSERT_TRUE(m_splitter->GetOutputPin(2)->Connect(late->m_input.get()));
    m_source->m_output->SendBuffer(audio);
    // A pin added after the start gets no start of its own, only the next buffer's samples.
    EXPECT_EQ(late->Count<TVokStartOperation>(), 0) << "no start until the next start";
    ASSERT_EQ(late->Values().size(), 1u);
    // Channel 2 of the buffer holds the value 2 in every frame.
    EXPECT_EQ(late->Values()[0][0], 2.0);
}

TEST_F(AudioToRealTest, OperationsFromDownstreamGoUpstreamOrAreHandledAsInput) {
    const auto sinks = LinkSinks();
    TRef<TVokNotifyOperation> query = MakeRef<TVokQueryStreamOperation>();
    sinks[0]->m_input->Notify(query.Get());
    ASSERT_EQ(m_source->m_upstream.size(), 1u);
    // A query from any sink goes up to the source unchanged.
    EXPECT_EQ(m_source->m_upstream[0], query);

    // Unlinking the input is a stop for the stream, passed on to every output.
    m_splitter->GetInputPin()->Disconnect();
    EXPECT_EQ(sinks[0]->Count<TVokStopOperation>(), 1);
    EXPECT_EQ(sinks[1]->Count<TVokStopOperation>(), 1);
    // Without an upstream the splitter acts on it itself: a stop reaches every output.
    TRef<TVokNotifyOperation> stop = MakeRef<TVokStopOperation>();
    sinks[1]->m_input->Notify(stop.Get());
    // With no upstream left, a stop from one sink is acted on by the splitter, so both sinks get a
    // second stop and nothing goes upstream.
    EXPECT_EQ(sinks[0]->Count<TVokStopOperation>(), 2);
    EXPECT_EQ(sinks[1]->Count<TVokStopOperation>(), 2);
    EXPECT_EQ(m_source->m_upstream.size(), 1u);
}

TEST_F(AudioToRealTest, DestroyingTheSplitterStopsItsSinks) {
    const auto sinks = LinkSinks();
    m_source->Start(*MakeAudio(2, 16, 1, [](uint32_t, uint32_t) { return 0u; }));
    // Deleting the splitter directly must unlink it on both sides.
    delete m_splitter;
    EXPECT_FALSE(m_source->m_output->HasSinks());
    for (const TRealRecorder* sink : sinks) {
        // At least one stop is required, because the destruction may stop a sink more than once.
        EXPECT_GE(sink->Count<TVokStopOperation>(), 1);
        EXPECT_FALSE(sink->m_input->HasSourcePin());
    }
}

} // namespace
