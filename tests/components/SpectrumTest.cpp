/*
 * Tests the spectrum component by feeding it 16-bit interleaved audio from a test source and
 * comparing each recorded magnitude spectrum with a direct DFT of the same samples. The fixture
 * connects the source to the spectrum's input, and each test then attaches recording sinks to the
 * magnitude and frequency pins. Each test calls Start before Send, and a stream ends with
 * SendStop. Frequency reports are posted to the headless message loop and reach the handler only
 * when that loop is processed, so tests count pending posts before and after processing.
 */
#include "components/DruSpectrum.h"
#include "tests/support/PinFixtures.h"
#include "tests/support/StreamComponents.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <future>
#include <numbers>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace testsupport;
using TSignal = std::vector<std::vector<int32_t>>; // per channel

// Sample rate of the stream: a peak on bin k of a 256-sample window is reported as k · kRate / 256
// Hz.
constexpr double kRate = 44100.0;

// Drives an audio stream the way the capture component does.
class TTestAudioSource : public TAudioSource {
  public:
    using TAudioSource::TAudioSource;
    // Starts a 16-bit stream of `channels` channels at 44100 samples per second.
    void Start(uint32_t channels) {
        // The format is packed into a fixed-size record that the start operation carries
        // downstream. Its first Notify tells the spectrum the channel count and sample size that
        // later buffers follow.
        const TDruWaveFormat format = DruMakeWaveFormat(44100, 3, channels, 16);
        uint8_t record[kDruFormatRecordSize];
        DruStoreWaveFormat(format, record);
        TRef<TVokNotifyOperation> start = MakeRef<TVokStartWaveOperation>(record, 43.07f);
        m_output->Notify(start.Get());
    }
    // Sends frames first … first + count − 1 of `signal` as one 16-bit buffer.
    void Send(const TSignal& signal, size_t first, size_t count) {
        // One channel of the buffer per vector in `signal`, all assumed to hold at least first +
        // count samples.
        const auto channels = static_cast<uint32_t>(signal.size());
        auto buffer =
            MakeRef<TDruAudioBuffer>(44100u, 3u, static_cast<uint32_t>(count), channels, 16u);
        // Samples are written interleaved, frame by frame and channel by channel within a frame.
        // Values outside the 16-bit range would wrap in the cast, so the generators below stay
        // within −32768 … 32767.
        auto* data = reinterpret_cast<int16_t*>(buffer->GetWritePointer());
        for (size_t frame = 0; frame < count; ++frame) {
            for (uint32_t channel = 0; channel < channels; ++channel) {
                *data++ = static_cast<int16_t>(signal[channel][first + frame]);
            }
        }
        m_output->SendBuffer(buffer);
    }
    // Sends `signal` cut into buffers of the given sizes.
    void SendInPieces(const TSignal& signal, const std::vector<size_t>& sizes) {
        // Buffers follow on from each other, so the pieces together cover `signal` from sample 0
        // to the sum of `sizes`.
        size_t first = 0;
        for (const size_t size : sizes) {
            Send(signal, first, size);
            first += size;
        }
    }
};

// Records what reaches its sink pin, which takes real buffers and real values.
class TTestSink : public TRecordingComponent<TZemVokComboRealSinkPin> {
  public:
    // Type-free upstream lets the same sink class record both the magnitude pins and the
    // real-valued frequency pins.
    explicit TTestSink(TVokComponent* owner) : TRecordingComponent(owner) {
        m_input->SetUpstreamTypeFree(true); // like a display channel: also fed by value pins
    }
};

// |X[k]| for k = 0 … N/2 − 1 of x[start … start + N − 1] by the direct sum, scaled, with the DC
// bin set to 0.
std::vector<double> DirectMagnitudes(const std::vector<int32_t>& x, size_t start, uint32_t length,
                                     double scale) {
    // Only the first N/2 bins are produced, matching the component's output length. For N = 256
    // that is 128 values.
    std::vector<double> result(length / 2, 0.0);
    // Bin 0 is never summed and stays 0.0, since the component suppresses DC.
    for (uint32_t k = 1; k < length / 2; ++k) {
        long double re = 0;
        long double im = 0;
        for (uint32_t n = 0; n < length; ++n) {
            // Reducing k·n modulo N before scaling keeps the angle within one turn, so cos and sin
            // stay accurate for large products. The 64-bit product cannot overflow for any 32-bit
            // k and n.
            const long double angle =
                2 * std::numbers::pi_v<long double> * ((uint64_t{k} * n) % length) / length;
            re += x[start + n] * std::cos(angle);
            im -= x[start + n] * std::sin(angle);
        }
        // For a sine of amplitude A exactly on bin k, |X[k]| is A·N/2. With A = 10000 and N = 256
        // that is 1,280,000 before `scale`.
        result[k] = static_cast<double>(std::sqrt(re * re + im * im)) * scale;
    }
    return result;
}

void ExpectSpectrum(const std::vector<double>& actual, const std::vector<double>& expected,
                    const std::string& what) {
    // The relative tolerance 1e-6·(1 + expected) absorbs rounding differences between the
    // component's transform and the long-double direct sum. The sizes are asserted first so the
    // loop never reads past `actual`.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    EXPECT_EQ(actual[0], 0.0) << what << ": the DC bin is suppressed";
    for (size_t k = 0; k < actual.size(); ++k) {
        ASSERT_NEAR(actual[k], expected[k], 1e-6 * (1 + expected[k])) << what << " bin " << k;
    }
}

std::vector<int32_t> Noise(size_t count, uint32_t seed) {
    // A fixed seed makes every run produce the same samples, and different seeds give channels
    // that are not copies of each other.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int32_t> value(-32768, 32767);
    std::vector<int32_t> result(count);
    for (auto& sample : result) {
        sample = value(random);
    }
    return result;
}

// amplitude × sin(2π·bin·n/256), rounded: exactly on bin `bin` of a 256-sample window.
std::vector<int32_t> Tone(size_t count, uint32_t bin, double amplitude) {
    std::vector<int32_t> result(count);
    for (size_t n = 0; n < count; ++n) {
        // Taking n % 256 makes the tone repeat every 256 samples, so every window aligned to a
        // multiple of 256 sees the same whole number of periods.
        result[n] = static_cast<int32_t>(
            std::lround(amplitude * std::sin(2 * std::numbers::pi * bin * (n % 256) / 256)));
    }
    return result;
}

// Fixture shared by all tests: a source and a spectrum named DruSpectrum1, with the source's
// output connected to the spectrum's input.
class SpectrumTest : public TFormTest<kLivePins, kLiveOperations, kPoolBlocks> {
  protected:
    void SetUp() override {
        TFormTest::SetUp();
        m_source = Make<TTestAudioSource>();
        m_spectrum = Make<TDruSpectrum>();
        m_spectrum->SetName("DruSpectrum1");
        ASSERT_TRUE(m_source->m_output->Connect(m_spectrum->GetInputPin()));
    }
    void TearDown() override {
        // The components are destroyed before the message loop is drained. Zero delivered messages
        // shows that posts still pending for destroyed components are dropped rather than
        // delivered.
        m_form->DestroyComponents();
        EXPECT_EQ(TVokHeadlessMessageLoop::ProcessMessages(), 0u) << "posts outlived the window";
        TFormTest::TearDown();
    }
    // Sink i is connected to magnitude output pin i, so sinks[channel] holds that channel's
    // spectra. The channel count is read when this is called, so tests change it first.
    std::vector<TTestSink*> LinkSinks() {
        std::vector<TTestSink*> sinks;
        for (int32_t i = 0; i < m_spectrum->GetCountChannels(); ++i) {
            sinks.push_back(Make<TTestSink>());
            EXPECT_TRUE(m_spectrum->GetOutputPin(i)->Connect(sinks.back()->m_input.get()));
        }
        return sinks;
    }
    // Records every report of the handler.
    void RecordFrequencies() {
        // The handler runs on whichever thread processes the message loop. m_reports therefore
        // fills only during ProcessMessages or WaitAndProcessMessages calls.
        m_spectrum->SetOnFrequencyResult(
            [this](TDruSpectrum* sender, int32_t channel, double frequency) {
                EXPECT_EQ(sender, m_spectrum);
                m_reports.emplace_back(channel, frequency);
            });
    }

    TTestAudioSource* m_source = nullptr;
    TDruSpectrum* m_spectrum = nullptr;
    // Pairs of (channel, frequency in Hz) in the order the handler received them.
    std::vector<std::pair<int32_t, double>> m_reports;
};

TEST_F(SpectrumTest, PublishedPropertiesDefaultsAndClamps) {
    const TVokClassInfo& info = TDruSpectrum::ClassInfo();
    std::vector<std::string> names;
    for (const TVokPropertyInfo* property : info.GetProperties()) {
        names.push_back(property->GetName());
        // Apart from Name, object-valued properties and events, every published property must
        // already be at its default on a freshly made component.
        if (!property->IsObjectValued() && property->GetKind() != pkEvent &&
            property->GetName() != "Name") {
            EXPECT_TRUE(property->IsDefault(m_spectrum)) << property->GetName();
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Name", "InputPin", "OutputPins", "CountChannels",
                                               "Order", "SamplingWindowStep", "Normalization",
                                               "FrequencyOutputPins", "OnFrequencyResult"}));
    EXPECT_EQ(std::get<TVokEnumValue>(info.GetValue(m_spectrum, "Normalization")).m_name,
              "fnNormalize");

    // The order is clamped into 8 … 30: 5 is stored as 8, 31 as 30, and 12 is kept.
    for (const auto& [requested, stored] :
         {std::pair{5, 8}, std::pair{31, 30}, std::pair{12, 12}}) {
        m_spectrum->SetOrder(requested);
        EXPECT_EQ(m_spectrum->GetOrder(), stored);
    }
    // The frequency pins follow the channel count, also when it is set through their list.
    ClassInfoOf(m_spectrum->GetFrequencyOutputPins())
        ->SetValue(m_spectrum->GetFrequencyOutputPins(), "Count", int64_t{3});
    // Setting Count on the frequency pin list changes the channel count, and the magnitude pins
    // follow it.
    EXPECT_EQ(m_spectrum->GetCountChannels(), 3);
    EXPECT_EQ(m_spectrum->GetOutputPins()->GetCount(), 3);
    ASSERT_EQ(m_spectrum->GetFrequencyOutputPins()->GetCount(), 3);
    TVokRealSourcePin* third = m_spectrum->GetFrequencyOutputPin(2);
    EXPECT_EQ(third->GetFullName(true), "Form1.DruSpectrum1.FrequencyOutputPins.Pin [2]");
    EXPECT_TRUE(third->DependsOn(m_spectrum->GetInputPin()));
    m_spectrum->SetCountChannels(1);
    EXPECT_EQ(m_spectrum->GetFrequencyOutputPins()->GetCount(), 1);
    // Shrinking to one channel removes the higher pins, so index 1 is out of range for both the
    // pin and the stored frequency.
    EXPECT_THROW(m_spectrum->GetFrequencyOutputPin(1), std::out_of_range);
    EXPECT_THROW(m_spectrum->GetResultFrequency(1), std::out_of_range);
}

// A 16-bit sine of amplitude 10000 exactly on bin 20 and the magnitude each scale gives there.
class SpectrumScaleTest
    : public SpectrumTest,
      public ::testing::WithParamInterface<std::pair<TZemFourierNormalization, double>> {};

TEST_P(SpectrumScaleTest, ASineOnBin20GivesItsScaledAmplitudeAndItsFrequency) {
    // Each case pairs a normalization with the magnitude a 10000-amplitude sine gives on bin 20:
    // 1,280,000 unscaled, divided by 256 for fnNormalize and by 16 (√256) for fnNormalizeSqrt.
    const auto [normalization, expected] = GetParam();
    m_spectrum->SetNormalization(normalization);
    const auto sinks = LinkSinks();
    RecordFrequencies();
    // Channel 1 is a constant: its only bin, DC, is suppressed.
    const TSignal signal{Tone(1024, 20, 10000), std::vector<int32_t>(1024, 1000)};
    m_source->Start(2);
    m_source->Send(signal, 0, 1024);

    const auto starts = sinks[0]->All<TVokStartSpectrumOperation>();
    ASSERT_EQ(starts.size(), 1u);
    // The default order gives a 128-bin block, i.e. 256-sample windows, so 1024 frames make four
    // spectra per channel.
    EXPECT_EQ(starts[0]->GetBlockSize(), 128);
    EXPECT_EQ(starts[0]->GetSampleRate(), kRate);
    const auto tones = sinks[0]->Values();
    ASSERT_EQ(tones.size(), 4u);
    // 5000/256 equals 1/256, so dividing `expected` by it yields the scale factor: 1/256, 1 or
    // 1/16 for the three cases.
    const double scale = expected / 5000.0 / 256.0; // 1/N for fnNormalize
    // The fourth spectrum is the window over samples 768 … 1023.
    ExpectSpectrum(tones[3], DirectMagnitudes(signal[0], 768, 256, scale), "tone");
    EXPECT_NEAR(tones[3][20], expected, expected * 1e-4);
    const auto constants = sinks[1]->Values();
    ASSERT_EQ(constants.size(), 4u);
    for (const double magnitude : constants[0]) {
        EXPECT_LT(magnitude, 1e-6 * expected);
    }

    EXPECT_TRUE(m_reports.empty()) << "reports come on the GUI thread only";
    // Four spectra on each of two channels give eight posts.
    EXPECT_EQ(TVokHeadlessMessageLoop::GetPendingCount(), 8u) << "one post per spectrum";
    EXPECT_EQ(TVokHeadlessMessageLoop::ProcessMessages(), 8u);
    ASSERT_EQ(m_reports.size(), 16u) << "every message reports every channel";
    // The last message's channel 0 report is bin 20: 20 × 44100 / 256 = 3445.3125 Hz.
    EXPECT_EQ(m_reports[14], (std::pair<int32_t, double>{0, 3445.3125}));
    EXPECT_EQ(m_reports[15].first, 1);
}

INSTANTIATE_TEST_SUITE_P(Scales, SpectrumScaleTest,
                         ::testing::Values(std::pair{fnNormalize, 5000.0},
                                           std::pair{fnNone, 1280000.0},
                                           std::pair{fnNormalizeSqrt, 80000.0}),
                         [](const auto& info) {
                             // Names each instance by its normalization, e.g. fnNormalize, rather
                             // than by index.
                             return ZemFourierNormalizationNames()[info.param.first];
                         });

// With the default step, windows follow each other with no gap or overlap, and a window can span
// the two buffers. Two buffers of 1024 give windows starting at 0, 256, … 1792.
TEST_F(SpectrumTest, FourSpectraPerBufferAndChannelEachOfItsOwnWindow) {
    const auto sinks = LinkSinks();
    const TSignal signal{Noise(2048, 1), Noise(2048, 2)};
    m_source->Start(2);
    m_source->Send(signal, 0, 1024);
    m_source->Send(signal, 1024, 1024);
    for (size_t channel = 0; channel < 2; ++channel) {
        const auto spectra = sinks[channel]->Values();
        ASSERT_EQ(spectra.size(), 8u);
        for (size_t window = 0; window < 8; ++window) {
            ExpectSpectrum(
                spectra[window], DirectMagnitudes(signal[channel], window * 256, 256, 1.0 / 256),
                "channel " + std::to_string(channel) + " window " + std::to_string(window));
        }
    }
}

// A step, the buffer sizes a stream comes in and the distance between window starts.
struct TStepCase {
    uint32_t m_step;
    std::vector<size_t> m_sizes;
    size_t m_stride;
};

class SpectrumStepTest : public SpectrumTest, public ::testing::WithParamInterface<TStepCase> {};

// The expected count holds whichever way the buffers cut the windows: total 2048 with stride 512
// gives (2048 − 256) / 512 + 1 = 4 spectra.
TEST_P(SpectrumStepTest, WindowsStartEveryStepSamplesWhateverTheBuffers) {
    const TStepCase& param = GetParam();
    m_spectrum->SetCountChannels(1);
    m_spectrum->SetSamplingWindowStep(param.m_step);
    const auto sinks = LinkSinks();
    size_t total = 0;
    for (const size_t size : param.m_sizes) {
        total += size;
    }
    // Seeding the noise with the step gives each case its own signal.
    const TSignal signal{Noise(total, param.m_step)};
    m_source->Start(1);
    m_source->SendInPieces(signal, param.m_sizes);

    const auto spectra = sinks[0]->Values();
    // Window w starts at w · stride, and every window that fits in `total` must have been
    // produced.
    ASSERT_EQ(spectra.size(), (total - 256) / param.m_stride + 1);
    for (size_t window = 0; window < spectra.size(); ++window) {
        ExpectSpectrum(spectra[window],
                       DirectMagnitudes(signal[0], window * param.m_stride, 256, 1.0 / 256),
                       "window " + std::to_string(window));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, SpectrumStepTest,
    ::testing::Values(
        // Gaps between windows.
        TStepCase{512, {300, 700, 1, 999, 1000, 100}, 512},
        TStepCase{300, {123, 456, 789, 1011}, 300}, TStepCase{1000, {256, 1000, 37, 2000}, 1000},
        // Overlapping windows (the first window ends with the first buffer), with buffers
        // shorter than what the next window misses.
        TStepCase{64, {256, 100, 10, 20, 30, 1000, 5, 63, 64, 65}, 64},
        TStepCase{255, {256, 100, 100, 100, 300}, 255}, TStepCase{1, {256, 3, 1, 17}, 1}),
    [](const auto& info) { return "Step" + std::to_string(info.param.m_step); });

TEST_F(SpectrumTest, AnOverlappingStepSkipsTheRestOfTheBufferThatCompletesTheFirstWindow) {
    m_spectrum->SetCountChannels(1);
    m_spectrum->SetSamplingWindowStep(64);
    const auto sinks = LinkSinks();
    const TSignal signal{Noise(2048, 7)};
    m_source->Start(1);
    // The first buffer completes window 0 at sample 255. Its remaining samples 256 … 1023 yield no
    // further spectrum, as the next assertion shows.
    m_source->Send(signal, 0, 1024);
    ASSERT_EQ(sinks[0]->Values().size(), 1u);
    m_source->Send(signal, 1024, 1024);
    const auto spectra = sinks[0]->Values();
    ASSERT_EQ(spectra.size(), 17u) << "then one spectrum per 64 samples";
    // The window slid on from the first one, over samples 256 … 1023.
    std::vector<int32_t> joined(signal[0].begin() + 64, signal[0].begin() + 256);
    joined.insert(joined.end(), signal[0].begin() + 1024, signal[0].end());
    // Checking every eighth window (1 and 9) covers both a window spanning the join and one wholly
    // inside the second buffer.
    for (size_t window = 1; window < spectra.size(); window += 8) {
        ExpectSpectrum(spectra[window], DirectMagnitudes(joined, (window - 1) * 64, 256, 1.0 / 256),
                       "window " + std::to_string(window));
    }
}

TEST_F(SpectrumTest, PeakFrequenciesReachTheHandlerAndTheFrequencyPins) {
    const auto sinks = LinkSinks();
    auto* frequencySink = Make<TTestSink>();
    ASSERT_TRUE(m_spectrum->GetFrequencyOutputPin(0)->Connect(frequencySink->m_input.get()));
    RecordFrequencies();
    // A strong tone on bin 37 and a weaker one on bin 90; channel 1 is silent.
    TSignal signal{Tone(512, 37, 8000), std::vector<int32_t>(512, 0)};
    // Adding 3000 to 8000 keeps the sum within the 16-bit range.
    const auto weaker = Tone(512, 90, 3000);
    for (size_t n = 0; n < 512; ++n) {
        signal[0][n] += weaker[n];
    }
    m_source->Start(2);
    m_source->Send(signal, 0, 512);
    // The frequency pin is updated only when reports are processed on the GUI thread, so it still
    // holds 0 after Send.
    EXPECT_EQ(m_spectrum->GetFrequencyOutputPin(0)->GetValue(), 0.0);
    // Two spectra on each of two channels give four posts, and each post reports both channels.
    EXPECT_EQ(TVokHeadlessMessageLoop::ProcessMessages(), 4u);

    // The stronger bin wins: 37 × 44100 / 256.
    const double peak = 37 * kRate / 256; // 6373.828125 Hz
    ASSERT_EQ(m_reports.size(), 8u);
    for (size_t report = 0; report < 8; report += 2) {
        EXPECT_EQ(m_reports[report], (std::pair<int32_t, double>{0, peak}));
        // A silent channel has no peak and is reported as 0 Hz.
        EXPECT_EQ(m_reports[report + 1], (std::pair<int32_t, double>{1, 0.0}));
    }
    EXPECT_EQ(m_spectrum->GetResultFrequency(0), peak);
    EXPECT_EQ(m_spectrum->GetFrequencyOutputPin(0)->GetValue(), peak);
    EXPECT_EQ(m_spectrum->GetFrequencyOutputPin(1)->GetValue(), 0.0);
    // The link brought the pin's value 0; the first report changes it, later ones do not.
    const auto values = frequencySink->All<TVokSuppliedRealOperation>();
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0]->GetValue(), 0.0);
    EXPECT_EQ(values[1]->GetValue(), peak);
}

TEST_F(SpectrumTest, NoPeakIsSoughtOrPostedWhenNothingWantsIt) {
    m_spectrum->SetCountChannels(2);
    auto* magnitudes = Make<TTestSink>();
    auto* frequencies = Make<TTestSink>();
    // Channel 0: magnitudes wanted, its frequency not; channel 1: only its frequency pin.
    ASSERT_TRUE(m_spectrum->GetOutputPin(0)->Connect(magnitudes->m_input.get()));
    ASSERT_TRUE(m_spectrum->GetFrequencyOutputPin(1)->Connect(frequencies->m_input.get()));
    const TSignal signal{Tone(512, 37, 8000), Tone(512, 50, 8000)};
    m_source->Start(2);
    m_source->Send(signal, 0, 512);
    // 512 samples give two 256-sample windows.
    EXPECT_EQ(magnitudes->Values().size(), 2u);
    EXPECT_EQ(TVokHeadlessMessageLoop::GetPendingCount(), 0u);
    EXPECT_EQ(m_spectrum->GetResultFrequency(0), 0.0);
    EXPECT_EQ(m_spectrum->GetResultFrequency(1), 0.0) << "an unconnected output is not analysed";
    EXPECT_EQ(frequencies->All<TVokSuppliedRealOperation>().size(), 1u) << "only the link's";
}

class SpectrumOrderTest : public SpectrumTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(SpectrumOrderTest, AnOrderWhoseWindowCannotBeStoredProducesNoSpectraForThatRun) {
    m_spectrum->SetCountChannels(1);
    m_spectrum->SetOrder(GetParam());
    const auto sinks = LinkSinks();
    const TSignal signal{Noise(4096, 3)};
    m_source->Start(1);
    const auto starts = sinks[0]->All<TVokStartSpectrumOperation>();
    ASSERT_EQ(starts.size(), 1u);
    // The start still announces the block size of the requested order, 2^(order − 1) bins.
    EXPECT_EQ(starts[0]->GetBlockSize(), 1 << (GetParam() - 1));
    EXPECT_FALSE(m_spectrum->IsTransforming());
    // The pool block count must not change while the unusable run receives samples, so no window
    // storage is taken for it.
    const int64_t blocks = PoolBlocksInUse();
    m_source->Send(signal, 0, 4096);
    EXPECT_TRUE(sinks[0]->Values().empty());
    EXPECT_EQ(PoolBlocksInUse(), blocks);

    // The next run with a usable order works again.
    m_source->m_output->SendStop();
    // The order takes effect at the next Start, and 1024-sample windows give 4096 / 1024 = 4
    // spectra of 512 bins.
    m_spectrum->SetOrder(10);
    m_source->Start(1);
    EXPECT_TRUE(m_spectrum->IsTransforming());
    m_source->Send(signal, 0, 4096);
    const auto spectra = sinks[0]->Values();
    ASSERT_EQ(spectra.size(), 4u);
    EXPECT_EQ(spectra[0].size(), 512u);
}

INSTANTIATE_TEST_SUITE_P(Orders, SpectrumOrderTest, ::testing::Values(28, 30));

TEST_F(SpectrumTest, TheTransformLivesFromStartToStopAndFollowsTheNormalization) {
    const auto sinks = LinkSinks();
    const TSignal signal{Tone(1024, 20, 10000), Tone(1024, 20, 10000)};
    // Buffers arriving before any Start produce nothing.
    m_source->Send(signal, 0, 256);
    EXPECT_TRUE(sinks[0]->Values().empty()) << "no spectra before a start";
    m_source->Start(2);
    m_source->Send(signal, 0, 128);
    // The normalization changes while the first window is only half full. The completed window is
    // still scaled by fnNone, so the scale is applied when a window completes, not when it begins.
    m_spectrum->SetNormalization(fnNone);
    m_source->Send(signal, 128, 128);
    ASSERT_EQ(sinks[0]->Values().size(), 1u);
    ExpectSpectrum(sinks[0]->Values()[0], DirectMagnitudes(signal[0], 0, 256, 1.0),
                   "the new scale applies at once");

    // These 128 samples never make a spectrum, because the stop discards the partial window.
    m_source->Send(signal, 256, 128); // half a window, dropped by the stop
    m_source->m_output->SendStop();
    EXPECT_FALSE(m_spectrum->IsTransforming());
    for (const TTestSink* sink : sinks) {
        EXPECT_EQ(sink->All<TVokStopOperation>().size(), 1u);
    }
    // After a stop, buffers are ignored until the next Start.
    m_source->Send(signal, 0, 1024);
    EXPECT_EQ(sinks[0]->Values().size(), 1u);

    // A new run starts with empty windows.
    m_source->Start(2);
    // If the dropped half window had been kept, this spectrum would mix it in. Matching samples
    // 512 … 767 alone shows the window began empty.
    m_source->Send(signal, 512, 256);
    ASSERT_EQ(sinks[1]->Values().size(), 2u);
    ExpectSpectrum(sinks[1]->Values()[1], DirectMagnitudes(signal[1], 512, 256, 1.0), "restart");
}

// The processing thread feeds the analyser while the GUI thread reports and changes settings.
TEST_F(SpectrumTest, ProcessingAndTheGuiThreadShareTheAnalyserSafely) {
    const auto sinks = LinkSinks();
    auto* frequencySink = Make<TTestSink>();
    ASSERT_TRUE(m_spectrum->GetFrequencyOutputPin(1)->Connect(frequencySink->m_input.get()));
    RecordFrequencies();
    const TSignal signal{Tone(1024, 37, 8000), Tone(1024, 11, 8000)};
    m_source->Start(2);
    std::atomic<bool> done{false};
    // The producer thread sends 200 buffers while this thread keeps the message loop running and
    // changes the step and normalization. Settings thus change between and during windows.
    auto producer = std::async(std::launch::async, [&] {
        for (int buffer = 0; buffer < 200; ++buffer) {
            m_source->Send(signal, 0, 1024);
        }
        done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    // The deadline stops the loop even if the producer hangs, and the assertion below then reports
    // it.
    for (int round = 0; !done && std::chrono::steady_clock::now() < deadline; ++round) {
        TVokHeadlessMessageLoop::WaitAndProcessMessages(1ms);
        // Steps alternate between 0 and 128, so at least four spectra come from every 1024-sample
        // buffer.
        m_spectrum->SetSamplingWindowStep(round % 3 == 0 ? 0 : 128);
        m_spectrum->SetNormalization(round % 2 == 0 ? fnNone : fnNormalize);
    }
    ASSERT_EQ(producer.wait_until(deadline), std::future_status::ready) << "watchdog";
    producer.get();
    // Delivers the posts still queued after the producer finishes, so the last peak reaches the
    // handler and the pin.
    TVokHeadlessMessageLoop::ProcessMessages();
    EXPECT_FALSE(m_reports.empty());
    // Channel 1's tone sits on bin 11, so the stored frequency is 11 × 44100 / 256 whatever step
    // or scale was active.
    EXPECT_EQ(m_spectrum->GetResultFrequency(1), 11 * kRate / 256);
    EXPECT_EQ(m_spectrum->GetFrequencyOutputPin(1)->GetValue(), 11 * kRate / 256);
    // 200 buffers with at least four spectra each give at least 800.
    EXPECT_GE(sinks[0]->Values().size(), 800u);
}

} // namespace
