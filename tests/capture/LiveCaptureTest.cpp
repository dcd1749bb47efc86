// Live capture from the private sound server that ./test.sh starts (scripts/audio-server.sh):
// a 1000 Hz sine source at 44100 Hz is the default capture device. Every test here is skipped
// when the server's directory is not in the environment; the device-lost test kills and
// restarts that server, so these tests take turns (CTest resource lock). The bursty tests start
// a second server of their own.
//
// Figures (latency, cycle times, thread and descriptor counts, detection time) are printed as
// "[ figures ]" lines for the closing note; nothing asserts a timing beyond the bounds the
// design promises (device loss noticed within 2 s).

#include "buffers/ZemInternalStore.h"
#include "capture/DruDSAudioIn.h"
#include "capture/HoxPaCaptureService.h"
#include "capture/HoxPulseCaptureService.h"
#include "components/DruAudioToReal.h"
#include "components/DruSpectrum.h"
#include "tests/support/CaptureTestSupport.h"
#include "tests/support/PinFixtures.h"
#include "tests/support/StreamComponents.h"
#include "tests/support/Waits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "AllocationCounting.h"

namespace {

using namespace std::chrono_literals;
using namespace testsupport;
using TClock = std::chrono::steady_clock;

constexpr double kSineFrequency = 1000.0;
constexpr uint32_t kSampleRate = 44100;
constexpr uint32_t kBufferSize = 1024;

double Milliseconds(TClock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

/// Entries of a /proc directory of this process.
int CountEntries(const char* path) {
    DIR* directory = opendir(path);
    if (directory == nullptr) {
        return -1;
    }
    int count = 0;
    while (const dirent* entry = readdir(directory)) {
        count += entry->d_name[0] != '.' ? 1 : 0;
    }
    closedir(directory);
    return count - (std::string(path) == "/proc/self/fd" ? 1 : 0); // the directory itself
}

/// Runs the sound server script with `command`; true on success.
bool ServerScript(const char* command) {
    const std::string line = std::string(AUDIO_SERVER_SCRIPT) + " " + command + " >/dev/null 2>&1";
    return std::system(line.c_str()) == 0;
}

class LiveCapture : public TLeakCheckedTest<kLivePins, kLiveOperations, kPoolBlocks> {
  protected:
    void SetUp() override {
        if (std::getenv("AUDIO_SERVER_DIR") == nullptr) {
            GTEST_SKIP() << "no private sound server (run ./test.sh, or eval \"$("
                         << AUDIO_SERVER_SCRIPT << " start)\")";
        }
        // A previous test may have left the server killed.
        if (!ServerScript("status")) {
            ASSERT_TRUE(ServerScript("restart"));
        }
        RecordLiveCounts();
    }
    void TearDown() override {
        if (!IsSkipped()) {
            ExpectNoLeaks();
        }
    }

    static std::unique_ptr<TDruDSAudioIn> MakeAudioIn() {
        auto audioIn = std::make_unique<TDruDSAudioIn>(nullptr);
        audioIn->GetAudioFormat()->SetSampleRate(kSampleRate);
        audioIn->GetAudioFormat()->SetBufferSize(kBufferSize);
        return audioIn;
    }

    /// A capture component linked to a recording sink, counting device losses and keeping the
    /// warnings of its graph (the handlers run on this thread).
    struct TWatchedCapture {
        TWatchedCapture() : audioIn(MakeAudioIn()) {
            EXPECT_TRUE(audioIn->GetOutputPin()->Connect(sink.GetInputPin()));
            audioIn->GetGraph()->SetOnDeviceLost([this](TVokComponent*) { ++lost; });
            audioIn->GetGraph()->SetOnWarning([this](TVokComponent*, const std::string& text,
                                                     int32_t) { warnings.push_back(text); });
        }
        TRecordingSink sink;
        std::unique_ptr<TDruDSAudioIn> audioIn;
        int lost = 0;
        std::vector<std::string> warnings;
    };

    static bool WaitForBuffers(const TRecordingSink& sink, size_t count,
                               std::chrono::milliseconds timeout = 10s) {
        return PumpUntil([&] { return sink.CountOf(TRecordedEvent::kBuffer) >= count; }, timeout);
    }
};

/// What the program makes of captured audio, in part: a recording sink, the splitter and the
/// spectrum analyser (order 12) with drains on their outputs (only linked outputs are
/// computed), and the peak frequencies of channel 0 as the analyser reports them.
struct TAnalysisChain {
    TAnalysisChain() {
        spectrum.SetOrder(12);
        for (int32_t channel = 0; channel < 2; ++channel) {
            EXPECT_TRUE(
                splitter.GetOutputPin(channel)->Connect(splitterDrain.GetInputPin(channel)));
            EXPECT_TRUE(
                spectrum.GetOutputPin(channel)->Connect(spectrumDrain.GetInputPin(channel)));
        }
        spectrum.SetOnFrequencyResult([this](TDruSpectrum*, int32_t channel, double frequency) {
            if (channel == 0) {
                peaks.push_back(frequency);
            }
        });
    }
    void Connect(TDruDSAudioIn& audioIn) {
        EXPECT_TRUE(audioIn.GetOutputPin()->Connect(sink.GetInputPin()));
        EXPECT_TRUE(audioIn.GetOutputPin()->Connect(splitter.GetInputPin()));
        EXPECT_TRUE(audioIn.GetOutputPin()->Connect(spectrum.GetInputPin()));
    }

    TRecordingSink sink;
    TDruAudioToReal splitter{nullptr};
    TDruSpectrum spectrum{nullptr};
    TRealDrain splitterDrain{2};
    TRealDrain spectrumDrain{2};
    /// Written on the GUI thread (the analyser posts its results there).
    std::vector<double> peaks;
};

TEST_F(LiveCapture, OneSecondFromDefaultFindsTheSineWithinOneBin) {
    TAnalysisChain chain;
    TRecordingSink& sink = chain.sink;
    TRealDrain& splitterDrain = chain.splitterDrain;
    TRealDrain& spectrumDrain = chain.spectrumDrain;
    TDruSpectrum& spectrum = chain.spectrum;
    std::vector<double>& peaks = chain.peaks;
    std::unique_ptr<TDruDSAudioIn> audioIn = MakeAudioIn();
    ASSERT_EQ(audioIn->GetAudioCaptureDevice()->GetDeviceName(), "Default");
    chain.Connect(*audioIn);

    const TClock::time_point started = TClock::now();
    audioIn->Start();
    ASSERT_TRUE(audioIn->GetEnabled());
    ASSERT_TRUE(WaitForBuffers(sink, 1));
    const double firstLatency = Milliseconds(sink.GetEvents()[1].m_arrival - started);
    ASSERT_TRUE(PumpUntil([&] { return sink.GetFrames() >= kSampleRate; }, 15s));
    audioIn->Stop();
    ASSERT_TRUE(PumpUntil([&] { return !peaks.empty(); }, 5s));
    std::printf("[ figures ] first start (building the graph) to first buffer: %.1f ms\n",
                firstLatency);

    const std::vector<TRecordedEvent> events = sink.GetEvents();
    ASSERT_GE(events.size(), 3u);
    // The announcement: plain 16-bit stereo PCM completed to the extensible record.
    ASSERT_EQ(events[0].m_kind, TRecordedEvent::kStartWave);
    const TDruWaveFormat format = DruLoadWaveFormat(events[0].m_format.data());
    EXPECT_EQ(format.m_formatTag, kDruFormatTagExtensible);
    EXPECT_EQ(format.m_extraSize, 22);
    EXPECT_EQ(format.m_channels, 2);
    EXPECT_EQ(format.m_samplesPerSecond, kSampleRate);
    EXPECT_EQ(format.m_validBitsPerSample, 16);
    EXPECT_EQ(format.m_channelMask, 3u);
    EXPECT_EQ(format.m_blockAlign, 4);
    EXPECT_EQ(format.m_subFormat, kDruSubFormatPcm);
    EXPECT_EQ(events[0].m_rate, 43.06640625f);
    // Then whole 1024-frame buffers, contiguous in stream time, one resume after the first.
    int64_t expectedStart = 0;
    size_t resumes = 0;
    for (size_t index = 1; index < events.size(); ++index) {
        const TRecordedEvent& event = events[index];
        if (event.m_kind == TRecordedEvent::kResume) {
            EXPECT_EQ(index, 2u);
            ++resumes;
            continue;
        }
        if (event.m_kind == TRecordedEvent::kStop) {
            EXPECT_EQ(index, events.size() - 1);
            continue;
        }
        ASSERT_EQ(event.m_kind, TRecordedEvent::kBuffer) << "event " << index;
        EXPECT_EQ(event.m_frames, kBufferSize);
        EXPECT_EQ(event.m_sampleBytes, kBufferSize * 4);
        EXPECT_TRUE(event.m_timeValid);
        EXPECT_EQ(event.m_startTime, expectedStart);
        expectedStart = event.m_stopTime;
    }
    EXPECT_EQ(resumes, 1u);
    const double bin = static_cast<double>(kSampleRate) / 4096.0;
    EXPECT_NEAR(peaks.back(), kSineFrequency, bin) << "bin width " << bin << " Hz";
    EXPECT_GE(splitterDrain.GetValues(0), uint64_t{kSampleRate});
    EXPECT_EQ(splitterDrain.GetValues(1), splitterDrain.GetValues(0));
    EXPECT_GE(spectrumDrain.GetValues(0), uint64_t{kSampleRate} / 4096 * 2048);
    EXPECT_NEAR(spectrum.GetResultFrequency(1), kSineFrequency, bin);
}

TEST_F(LiveCapture, StopAndStartAgainRunTheSameGraph) {
    TRecordingSink sink;
    std::unique_ptr<TDruDSAudioIn> audioIn = MakeAudioIn();
    ASSERT_TRUE(audioIn->GetOutputPin()->Connect(sink.GetInputPin()));
    int built = 0;
    audioIn->GetGraph()->SetOnGraphBuilt([&built](TVokComponent*) { ++built; });
    audioIn->Start();
    ASSERT_TRUE(WaitForBuffers(sink, 3));
    EXPECT_EQ(built, 2);
    audioIn->Stop();
    EXPECT_FALSE(audioIn->GetEnabled());
    EXPECT_EQ(sink.GetEvents().back().m_kind, TRecordedEvent::kStop);
    const size_t buffersAtStop = sink.CountOf(TRecordedEvent::kBuffer);
    PumpUntil([] { return false; }, 100ms);
    EXPECT_EQ(sink.CountOf(TRecordedEvent::kBuffer), buffersAtStop) << "a buffer after the stop";
    audioIn->Stop(); // not capturing: no second stop operation
    EXPECT_EQ(sink.CountOf(TRecordedEvent::kStop), 1u);

    sink.Clear();
    const TClock::time_point restarted = TClock::now();
    audioIn->Start();
    ASSERT_TRUE(WaitForBuffers(sink, 3));
    std::printf("[ figures ] restart on the same graph to first buffer: %.1f ms\n",
                Milliseconds(sink.GetEvents()[1].m_arrival - restarted));
    EXPECT_EQ(audioIn->GetBuildCount(), 1u);
    EXPECT_EQ(built, 3);
    EXPECT_EQ(sink.GetEvents()[0].m_kind, TRecordedEvent::kStartWave);

    // Enabled := true while capturing: a new announcement, a new resume, no rebuild.
    sink.Clear();
    audioIn->SetEnabled(true);
    ASSERT_TRUE(WaitForBuffers(sink, 2));
    const std::vector<TRecordedEvent> events = sink.GetEvents();
    EXPECT_EQ(events[0].m_kind, TRecordedEvent::kStartWave);
    EXPECT_EQ(events[1].m_kind, TRecordedEvent::kBuffer);
    EXPECT_EQ(events[2].m_kind, TRecordedEvent::kResume);
    EXPECT_EQ(built, 3);
    EXPECT_TRUE(audioIn->GetEnabled());
    audioIn->SetEnabled(false);
    EXPECT_FALSE(audioIn->GetEnabled());
}

TEST_F(LiveCapture, TwoHundredStartStopCyclesKeepThreadsAndDescriptorsFlat) {
    TRecordingSink sink;
    std::unique_ptr<TDruDSAudioIn> audioIn = MakeAudioIn();
    ASSERT_TRUE(audioIn->GetOutputPin()->Connect(sink.GetInputPin()));
    // The first cycle builds the graph and opens the sound system; counts are taken after it.
    audioIn->Start();
    ASSERT_TRUE(WaitForBuffers(sink, 1));
    audioIn->Stop();
    const int threadsBefore = CountEntries("/proc/self/task");
    const int descriptorsBefore = CountEntries("/proc/self/fd");

    constexpr int kCycles = 200;
    double longestStop = 0.0;
    double totalFirstBuffer = 0.0;
    const TClock::time_point begin = TClock::now();
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        sink.Clear();
        const TClock::time_point started = TClock::now();
        {
            TWatchdog watchdog(20s, "start " + std::to_string(cycle));
            audioIn->Start();
            ASSERT_TRUE(audioIn->GetEnabled()) << "cycle " << cycle;
            ASSERT_TRUE(WaitForBuffers(sink, 1)) << "cycle " << cycle;
        }
        totalFirstBuffer += Milliseconds(sink.GetEvents()[1].m_arrival - started);
        const TClock::time_point stopping = TClock::now();
        {
            TWatchdog watchdog(20s, "stop " + std::to_string(cycle));
            audioIn->Stop();
        }
        longestStop = std::max(longestStop, Milliseconds(TClock::now() - stopping));
        ASSERT_FALSE(audioIn->GetEnabled());
    }
    const double total = Milliseconds(TClock::now() - begin);
    const int threadsAfter = CountEntries("/proc/self/task");
    const int descriptorsAfter = CountEntries("/proc/self/fd");
    std::printf("[ figures ] %d start/stop cycles: %.0f ms, %.1f ms per cycle, first buffer "
                "%.1f ms on average, longest stop %.1f ms; threads %d -> %d, descriptors "
                "%d -> %d\n",
                kCycles, total, total / kCycles, totalFirstBuffer / kCycles, longestStop,
                threadsBefore, threadsAfter, descriptorsBefore, descriptorsAfter);
    EXPECT_EQ(threadsAfter, threadsBefore);
    EXPECT_EQ(descriptorsAfter, descriptorsBefore);
    EXPECT_EQ(audioIn->GetBuildCount(), 1u);
}

TEST_F(LiveCapture, AnImpossibleFormatIsReportedOrRaised) {
    std::unique_ptr<TDruDSAudioIn> audioIn = MakeAudioIn();
    audioIn->GetAudioFormat()->SetSampleRate(1);
    std::vector<std::string> reports;
    audioIn->GetGraph()->SetOnError(
        [&reports](TVokComponent*, const std::string& text, int32_t code, bool& handled) {
            reports.push_back(text + " " + std::to_string(code));
            handled = true;
        });
    EXPECT_NO_THROW(audioIn->Start());
    EXPECT_FALSE(audioIn->GetEnabled());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].rfind("Can't set desired audio format. -", 0), 0u) << reports[0];

    audioIn->GetGraph()->SetOnError(nullptr);
    try {
        audioIn->Start();
        FAIL() << "no exception";
    } catch (const EDSException& error) {
        EXPECT_EQ(error.GetErrorText(), "Can't set desired audio format.");
        EXPECT_EQ(std::string(error.what()).rfind("Can't set desired audio format. - 4294", 0), 0u)
            << error.what();
    }
    EXPECT_FALSE(audioIn->GetEnabled());

    // A possible format from then on works on the same component.
    TRecordingSink sink;
    ASSERT_TRUE(audioIn->GetOutputPin()->Connect(sink.GetInputPin()));
    audioIn->GetAudioFormat()->SetSampleRate(kSampleRate);
    audioIn->Start();
    EXPECT_TRUE(WaitForBuffers(sink, 1));
    audioIn->Stop();
}

TEST_F(LiveCapture, FormatChangesApplyFromTheNextBuiltGraph) {
    TRecordingSink sink;
    std::unique_ptr<TDruDSAudioIn> audioIn = MakeAudioIn();
    ASSERT_TRUE(audioIn->GetOutputPin()->Connect(sink.GetInputPin()));
    audioIn->Start();
    ASSERT_TRUE(WaitForBuffers(sink, 1));
    // While capturing: neither this run nor the next start on the same graph changes.
    audioIn->GetAudioFormat()->SetSampleRate(22050);
    audioIn->Stop();
    sink.Clear();
    audioIn->Start();
    ASSERT_TRUE(WaitForBuffers(sink, 1));
    EXPECT_EQ(DruLoadWaveFormat(sink.GetEvents()[0].m_format.data()).m_samplesPerSecond,
              kSampleRate);
    audioIn->Stop();
    EXPECT_EQ(audioIn->GetBuildCount(), 1u);
    // While stopped: the graph closes and the next start builds one with the new rate, here
    // 24-bit stereo, announced with its whole extensible record.
    audioIn->GetAudioFormat()->SetBits(24);
    sink.Clear();
    audioIn->Start();
    ASSERT_TRUE(WaitForBuffers(sink, 2));
    audioIn->Stop();
    EXPECT_EQ(audioIn->GetBuildCount(), 2u);
    const std::vector<TRecordedEvent> events = sink.GetEvents();
    const TDruWaveFormat format = DruLoadWaveFormat(events[0].m_format.data());
    EXPECT_EQ(format.m_samplesPerSecond, 22050u);
    EXPECT_EQ(format.m_bitsPerSample, 24);
    EXPECT_EQ(format.m_blockAlign, 6);
    EXPECT_EQ(events[0].m_rate, 22050.0f / kBufferSize);
    EXPECT_EQ(events[1].m_frames, kBufferSize);
    EXPECT_EQ(events[1].m_sampleBytes, kBufferSize * 6);
}

TEST_F(LiveCapture, AtMostElevenBlocksGoOutPerWake) {
    TRecordingSink sink;
    std::unique_ptr<TDruDSAudioIn> audioIn = MakeAudioIn();
    audioIn->GetAudioFormat()->SetBufferSize(256); // 5.8 ms per block
    ASSERT_TRUE(audioIn->GetOutputPin()->Connect(sink.GetInputPin()));
    TZemNotifyThread* thread = audioIn->GetNotifyThread();
    sink.SetWakeCounter([thread] { return thread->GetWakeCount(); });
    audioIn->Start();
    ASSERT_TRUE(WaitForBuffers(sink, 1));
    size_t queued = 0;
    {
        // The output pin shares the component's lock group: holding it holds the delivery.
        TVokWriteLockSection hold(*audioIn->GetOutputPin());
        PumpUntil([&] { return audioIn->GetBufferQueue().GetCount() >= 15; }, 5s);
        queued = audioIn->GetBufferQueue().GetCount();
        sink.Clear();
    }
    ASSERT_GE(queued, 15u);
    ASSERT_TRUE(WaitForBuffers(sink, queued));
    audioIn->Stop();
    // The counter reads the delivery thread, which goes before the component's output pin.
    sink.SetWakeCounter(nullptr);
    const std::vector<TRecordedEvent> events = sink.GetEvents();
    // The first wake after the release delivers 11 blocks, no more.
    const uint64_t firstWake = events.front().m_wake;
    size_t inFirstWake = 0;
    for (const TRecordedEvent& event : events) {
        inFirstWake += event.m_kind == TRecordedEvent::kBuffer && event.m_wake == firstWake;
    }
    EXPECT_EQ(inFirstWake, static_cast<size_t>(TDruDSAudioIn::kMaxBlocksPerWake));
}

// ---- the callback's contract -------------------------------------------------------------------

/// The stream's side of the hand-over: each block goes into a ring that nobody empties while
/// the test holds the consumer back. Counts the calls and what they allocated.
class TRingProducer final : public IHoxSampleSink, public IHoxStreamListener {
  public:
    explicit TRingProducer(THoxDSBufferQueue& queue) : m_queue(queue) {}
    void SampleArrived(const uint8_t* data, uint32_t length, int64_t startTime,
                       int64_t stopTime) noexcept override {
        const uint64_t before = CurrentThreadAllocations();
        m_queue.Enqueue(startTime, stopTime, data, length);
        m_allocations.fetch_add(CurrentThreadAllocations() - before);
        m_calls.fetch_add(1);
    }
    void StreamLost() noexcept override { m_lost = true; }

    std::atomic<uint64_t> m_calls{0};
    std::atomic<uint64_t> m_allocations{0};
    std::atomic<bool> m_lost{false};

  private:
    THoxDSBufferQueue& m_queue;
};

/// The capture services the program can run on: the PulseAudio one and the PortAudio
/// fallback, both on the private server.
std::shared_ptr<IHoxCaptureService> MakeService(const std::string& name) {
    return name == "pulse" ? HoxCreatePulseCaptureService() : HoxCreatePaCaptureService();
}

class LiveCaptureServices : public LiveCapture,
                            public ::testing::WithParamInterface<std::string> {};

TEST_P(LiveCaptureServices, AHeldConsumerNeitherBlocksNorAllocatesTheCallbackAndCountsOverruns) {
    constexpr uint32_t kSlots = 16;
    constexpr uint32_t kFrames = 256;
    THoxDSBufferQueue queue;
    TDruWaveFormat format;
    format.m_channels = 2;
    format.m_samplesPerSecond = kSampleRate;
    format.m_averageBytesPerSecond = kSampleRate * 4;
    format.m_blockAlign = 4;
    format.m_bitsPerSample = 16;
    format.m_validBitsPerSample = 16;
    format.m_channelMask = 3;
    queue.Prepare(format, kFrames, kSlots);
    TRingProducer producer(queue);
    std::shared_ptr<IHoxCaptureService> service = MakeService(GetParam());
    std::optional<THoxCaptureDeviceDesc> device = service->GetDefaultInputDevice();
    ASSERT_TRUE(device.has_value());
    std::unique_ptr<IHoxCaptureStream> stream;
    ASSERT_EQ(service->OpenStream(device->m_monikerName,
                                  THoxStreamFormat{2, 16, kSampleRate, kFrames}, producer, producer,
                                  stream),
              kHoxOk);
    {
        TWatchdog watchdog(60s, "capture with the consumer held");
        ASSERT_EQ(stream->Start(), kHoxOk);
        // The consumer is held (nobody takes a block): the callbacks keep coming all the same,
        // each past the 16th refused and counted.
        PumpUntil([&] { return producer.m_calls.load() >= 4 * kSlots; }, 20s);
        ASSERT_EQ(stream->Stop(), kHoxOk);
    }
    const uint64_t calls = producer.m_calls.load();
    ASSERT_GE(calls, 4 * kSlots);
    EXPECT_FALSE(producer.m_lost.load());
    EXPECT_EQ(queue.GetCount(), kSlots);
    EXPECT_EQ(queue.GetOverrunCount(), calls - kSlots);
#if CAPTURE_COUNTS_ALLOCATIONS
    EXPECT_EQ(producer.m_allocations.load(), 0u);
#endif
    // What was kept are the first blocks, whole and contiguous in stream time.
    int64_t expectedStart = 0;
    while (THoxDSQueueEntry* entry = queue.Front()) {
        EXPECT_EQ(entry->m_length, kFrames * 4);
        EXPECT_EQ(entry->m_startTime, expectedStart);
        expectedStart = entry->m_stopTime;
        queue.PopFront();
    }
    stream.reset();
    queue.Release();
}

TEST_P(LiveCaptureServices, DeviceLostAbortsWithinTwoSecondsAndRestartCapturesAgain) {
    // The PortAudio watchdog tries to open the device again first; with the server gone that
    // fails.
    TServiceScope scope(MakeService(GetParam()));
    TWatchedCapture capture;
    TRecordingSink& sink = capture.sink;
    TDruDSAudioIn* audioIn = capture.audioIn.get();
    audioIn->Start();
    ASSERT_TRUE(WaitForBuffers(sink, 5));

    const TClock::time_point killed = TClock::now();
    ASSERT_TRUE(ServerScript("kill"));
    const bool aborted = PumpUntil([&] { return !audioIn->GetEnabled(); }, 2s);
    const double detection = Milliseconds(TClock::now() - killed);
    ASSERT_TRUE(aborted) << "still capturing 2 s after the server was killed";
    std::printf("[ figures ] %s: device lost noticed (Enabled false) %.1f ms after the kill\n",
                GetParam().c_str(), detection);
    EXPECT_EQ(capture.lost, 1);
    // What was queued at the abort still goes out; nothing is captured after it.
    EXPECT_TRUE(PumpUntil([&] { return audioIn->GetBufferQueue().GetCount() == 0; }, 2s));
    const size_t buffers = sink.CountOf(TRecordedEvent::kBuffer);
    PumpUntil([] { return false; }, 300ms);
    EXPECT_EQ(sink.CountOf(TRecordedEvent::kBuffer), buffers) << "a buffer after the abort";
    // An abort sends no stop downstream.
    EXPECT_EQ(sink.CountOf(TRecordedEvent::kStop), 0u);

    ASSERT_TRUE(ServerScript("restart"));
    sink.Clear();
    const TClock::time_point restarted = TClock::now();
    audioIn->Start();
    ASSERT_TRUE(audioIn->GetEnabled());
    ASSERT_TRUE(WaitForBuffers(sink, 5));
    std::printf("[ figures ] %s: start after the server came back to first buffer: %.1f ms\n",
                GetParam().c_str(), Milliseconds(sink.GetEvents()[1].m_arrival - restarted));
    EXPECT_EQ(audioIn->GetBuildCount(), 1u) << "the same graph runs again";
    audioIn->Stop();
}

// Named "Live/...": CTest runs every test whose name starts with "Live" under the server lock.
INSTANTIATE_TEST_SUITE_P(Live, LiveCaptureServices, ::testing::Values("pulse", "portaudio"));

#if CAPTURE_COUNTS_ALLOCATIONS
TEST_F(LiveCapture, DeliveringFromTheQueueAllocatesNothingInSteadyState) {
    constexpr size_t kBuffers = 200;
    TAllocationProbe probe(kBuffers);
    std::unique_ptr<TDruDSAudioIn> audioIn = MakeAudioIn();
    audioIn->GetAudioFormat()->SetBufferSize(256);
    ASSERT_TRUE(audioIn->GetOutputPin()->Connect(probe.GetInputPin()));
    audioIn->Start();
    ASSERT_TRUE(PumpUntil([&] { return probe.GetCount() >= kBuffers; }, 20s));
    audioIn->Stop();
    // From one buffer's arrival to the next the delivery thread took the slot back, filled
    // nothing itself and sent the next buffer as it was: no allocation once it runs.
    EXPECT_EQ(probe.AllocationsSince(20), 0u);
    EXPECT_EQ(audioIn->GetOverrunCount(), 0u);
    EXPECT_EQ(audioIn->GetDataErrorCount(), 0u);
}
#endif

// ---- a source that delivers in bursts, and restarts ---------------------------------------

/// A private server of its own whose default source delivers two seconds at once every two
/// seconds; the environment points at it for the test's lifetime, and back afterwards.
class TBurstyServer {
  public:
    TBurstyServer() {
        for (const char* name : kVariables) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(value != nullptr ? value : "");
        }
        const std::string line = std::string(AUDIO_SERVER_SCRIPT) + " start --bursty 2>/dev/null";
        if (FILE* output = popen(line.c_str(), "r")) {
            char text[512];
            while (std::fgets(text, sizeof text, output) != nullptr) {
                // export NAME='value'
                std::string exportLine(text);
                const size_t equals = exportLine.find('=');
                const size_t open = exportLine.find('\'');
                const size_t close = exportLine.rfind('\'');
                if (exportLine.rfind("export ", 0) == 0 && equals != std::string::npos &&
                    open != std::string::npos && close > open) {
                    setenv(exportLine.substr(7, equals - 7).c_str(),
                           exportLine.substr(open + 1, close - open - 1).c_str(), 1);
                    m_started = true;
                }
            }
            m_started = pclose(output) == 0 && m_started;
        }
    }
    ~TBurstyServer() {
        if (m_started) {
            ServerScript("stop");
        }
        for (size_t index = 0; index < std::size(kVariables); ++index) {
            setenv(kVariables[index], m_saved[index].c_str(), 1);
        }
    }
    bool IsStarted() const { return m_started; }

  private:
    static constexpr const char* kVariables[] = {"AUDIO_SERVER_DIR", "PULSE_SERVER",
                                                 "PULSE_CLIENTCONFIG", "PULSE_RUNTIME_PATH",
                                                 "ALSA_CONFIG_PATH"};
    std::vector<std::string> m_saved;
    bool m_started = false;
};

TEST_F(LiveCapture, ABurstySourceDeliversEveryBlockForTenSecondsWithTheToneInItsBin) {
    TBurstyServer server;
    ASSERT_TRUE(server.IsStarted());
    TServiceScope scope(HoxCreateDefaultCaptureService());
    TAnalysisChain chain;
    const TRecordingSink& sink = chain.sink;
    const std::vector<double>& peaks = chain.peaks;
    std::unique_ptr<TDruDSAudioIn> audioIn = MakeAudioIn();
    int lost = 0;
    int warnings = 0;
    audioIn->GetGraph()->SetOnDeviceLost([&lost](TVokComponent*) { ++lost; });
    audioIn->GetGraph()->SetOnWarning(
        [&warnings](TVokComponent*, const std::string&, int32_t) { ++warnings; });
    chain.Connect(*audioIn);
    audioIn->Start();
    ASSERT_TRUE(audioIn->GetEnabled());
    const uint64_t tenSeconds = 10 * kSampleRate;
    ASSERT_TRUE(PumpUntil([&] { return sink.GetFrames() >= tenSeconds || lost > 0; }, 30s));
    EXPECT_TRUE(audioIn->GetEnabled());
    audioIn->Stop();
    PumpUntil([&] { return !peaks.empty(); }, 5s);

    EXPECT_EQ(lost, 0);
    EXPECT_EQ(warnings, 0);
    EXPECT_EQ(audioIn->GetOverrunCount(), 0u);
    EXPECT_EQ(audioIn->GetDataErrorCount(), 0u);
    // Every block: whole, contiguous in stream time from 0, one after the other.
    int64_t expectedStart = 0;
    uint64_t frames = 0;
    for (const TRecordedEvent& event : sink.GetEvents()) {
        if (event.m_kind == TRecordedEvent::kBuffer) {
            EXPECT_EQ(event.m_frames, kBufferSize);
            EXPECT_EQ(event.m_startTime, expectedStart);
            expectedStart = event.m_stopTime;
            frames += event.m_frames;
        }
    }
    EXPECT_GE(frames, tenSeconds);
    EXPECT_EQ(chain.splitterDrain.GetValues(0), frames);
    EXPECT_EQ(chain.spectrumDrain.GetValues(0), frames / 4096 * 2048);
    const double bin = static_cast<double>(kSampleRate) / 4096.0;
    ASSERT_FALSE(peaks.empty());
    for (const double peak : peaks) {
        EXPECT_NEAR(peak, kSineFrequency, bin);
    }
}

TEST_F(LiveCapture, AStreamTheServerEndsIsRestartedCountedAndReported) {
    TWatchedCapture capture;
    const TRecordingSink& sink = capture.sink;
    const std::vector<std::string>& warnings = capture.warnings;
    TDruDSAudioIn* audioIn = capture.audioIn.get();
    audioIn->Start();
    ASSERT_TRUE(WaitForBuffers(sink, 5));
    // The server ends this program's record stream; the source stays.
    ASSERT_TRUE(ServerScript("end-streams"));
    ASSERT_TRUE(PumpUntil([&] { return !warnings.empty(); }, 5s));
    const size_t buffers = sink.CountOf(TRecordedEvent::kBuffer);
    EXPECT_TRUE(WaitForBuffers(sink, buffers + 5)) << "capture goes on after the restart";
    EXPECT_TRUE(audioIn->GetEnabled());
    EXPECT_EQ(capture.lost, 0);
    EXPECT_EQ(warnings, std::vector<std::string>{kDSWarningStreamRestarted});
    EXPECT_EQ(audioIn->GetRecoveryCount(), 1u);
    audioIn->Stop();
}

TEST_F(LiveCapture, ASourceThatGoesAwayWhileTheServerStaysIsLostWithinTwoSeconds) {
    auto capture = std::make_unique<TWatchedCapture>();
    TDruDSAudioIn* audioIn = capture->audioIn.get();
    audioIn->Start();
    ASSERT_TRUE(WaitForBuffers(capture->sink, 5));
    // The tone's sink, and with it the default source (its monitor), is removed.
    const TClock::time_point removed = TClock::now();
    ASSERT_EQ(std::system("pactl unload-module module-null-sink"), 0);
    const bool aborted = PumpUntil([&] { return !audioIn->GetEnabled(); }, 2s);
    std::printf("[ figures ] a source removed: lost %.1f ms after\n",
                Milliseconds(TClock::now() - removed));
    EXPECT_TRUE(aborted) << "still capturing 2 s after the source went away";
    EXPECT_EQ(capture->lost, 1);
    EXPECT_TRUE(capture->warnings.empty()) << "a source that is gone is not restarted";
    audioIn->Stop();
    capture.reset();
    // The next tests need the tone again.
    ASSERT_TRUE(ServerScript("restart"));
}

TEST_F(LiveCapture, ThePortAudioFallbackKeepsABurstySourceGoingByRestartingIt) {
    TBurstyServer server;
    ASSERT_TRUE(server.IsStarted());
    TServiceScope scope(HoxCreatePaCaptureService());
    TWatchedCapture capture;
    const TRecordingSink& sink = capture.sink;
    TDruDSAudioIn* audioIn = capture.audioIn.get();
    audioIn->Start();
    // Six seconds of a source that goes quiet for two seconds at a time.
    ASSERT_TRUE(
        PumpUntil([&] { return sink.GetFrames() >= 6 * kSampleRate || capture.lost > 0; }, 30s));
    audioIn->Stop();
    // A restart reported just before the stop reaches the window now.
    PumpUntil([] { return false; }, 200ms);
    std::printf("[ figures ] PortAudio on the bursty source: %d restart(s) in %.1f s of audio\n",
                static_cast<int>(capture.warnings.size()),
                static_cast<double>(sink.GetFrames()) / kSampleRate);
    EXPECT_EQ(capture.lost, 0);
    EXPECT_EQ(capture.warnings.size(), audioIn->GetRecoveryCount());
}

} // namespace
