// The capture component against a stand-in service, for what a real sound server cannot
// produce on demand: blocks that are not a whole number of frames, machines without a capture
// device, devices that vanish or change.

#include "buffers/ZemInternalStore.h"
#include "capture/DruDSAudioIn.h"
#include "tests/support/CaptureTestSupport.h"
#include "tests/support/PinFixtures.h"
#include "tests/support/StreamComponents.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace testsupport;

class AudioInTest : public TLeakCheckedTest<kLivePins, kLiveOperations, kPoolBlocks> {
  protected:
    // m_service is declared before m_scope, so it is built first and the scope receives the live
    // service. Swapping the two declarations would hand the scope an empty pointer.
    AudioInTest() : m_service(std::make_shared<TFakeCaptureService>()), m_scope(m_service) {}

    /// A stereo 16-bit 44100 Hz component linked to `sink`.
    std::unique_ptr<TDruDSAudioIn> MakeAudioIn(TRecordingSink& sink) {
        // No owner is given, so the returned unique_ptr alone holds the component.
        auto audioIn = std::make_unique<TDruDSAudioIn>(nullptr);
        audioIn->GetAudioFormat()->SetSampleRate(44100);
        // This uses EXPECT rather than ASSERT because gtest's fatal assertions may only be used in
        // functions returning void. A failed connection still lets the test go on and fail later.
        EXPECT_TRUE(audioIn->GetOutputPin()->Connect(sink.GetInputPin()));
        return audioIn;
    }

    bool WaitForBuffers(const TRecordingSink& sink, size_t count) {
        // Returns true as soon as the sink has recorded at least `count` buffer events, and other
        // event kinds do not count toward it. Returns false after ten seconds of pumping.
        return PumpUntil([&] { return sink.CountOf(TRecordedEvent::kBuffer) >= count; }, 10s);
    }

    std::shared_ptr<TFakeCaptureService> m_service;
    TServiceScope m_scope;
};

TEST_F(AudioInTest, BlocksDeliverTheirWholeFramesOnly) {
    m_service->m_devices = {TFakeCaptureService::Device("Mic")};
    TRecordingSink sink(true);
    std::unique_ptr<TDruDSAudioIn> audioIn = MakeAudioIn(sink);
    audioIn->Start();
    ASSERT_TRUE(audioIn->GetEnabled());
    const std::optional<THoxStreamFormat> opened = m_service->GetOpenedFormat();
    ASSERT_TRUE(opened.has_value());
    // The stream was opened as 2 channels, 16 bits, 44100 Hz and 1024 frames per block.
    // MakeAudioIn sets only the rate, so the channel count and bit depth come from the component
    // itself.
    EXPECT_EQ(*opened, (THoxStreamFormat{2, 16, 44100, 1024}));

    // 1024 frames and 3 bytes of a frame: the buffer holds the 1024 frames.
    std::vector<uint8_t> block(4099);
    // Byte values rise by one and wrap at 256, so any shift or reordering of the delivered samples
    // shows up in the comparison below.
    std::iota(block.begin(), block.end(), uint8_t{0});
    // The block's start and stop times, 1000 and 233219, are expected unchanged on the delivered
    // buffer.
    ASSERT_TRUE(m_service->Push(block, 1000, 233219));
    ASSERT_TRUE(WaitForBuffers(sink, 1));
    // Less than a frame: no buffer; then two frames.
    ASSERT_TRUE(m_service->Push(std::vector<uint8_t>(3, 9), 233219, 233220));
    // Eight bytes are exactly two 4-byte frames. The three stray bytes pushed before are not
    // prepended, as the last check shows.
    ASSERT_TRUE(m_service->Push(std::vector<uint8_t>(8, 5), 233220, 233221));
    ASSERT_TRUE(WaitForBuffers(sink, 2));
    audioIn->Stop();
    // A second Stop is harmless: the sink still records a single kStop, which keeps the event
    // count at five.
    audioIn->Stop();

    const std::vector<TRecordedEvent> events = sink.GetEvents();
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].m_kind, TRecordedEvent::kStartWave);
    EXPECT_EQ(events[1].m_kind, TRecordedEvent::kBuffer);
    EXPECT_EQ(events[2].m_kind, TRecordedEvent::kResume);
    EXPECT_EQ(events[3].m_kind, TRecordedEvent::kBuffer);
    EXPECT_EQ(events[4].m_kind, TRecordedEvent::kStop);
    EXPECT_EQ(events[1].m_frames, 1024u);
    EXPECT_EQ(events[1].m_sampleBytes, 4096u);
    // std::equal reads only as many bytes as the delivered samples hold. So the 4096 bytes of
    // whole frames are compared with the start of the 4099-byte block, and the three stray bytes
    // are left out.
    EXPECT_TRUE(std::equal(events[1].m_samples.begin(), events[1].m_samples.end(), block.begin()));
    EXPECT_TRUE(events[1].m_timeValid);
    EXPECT_EQ(events[1].m_startTime, 1000);
    EXPECT_EQ(events[1].m_stopTime, 233219);
    EXPECT_EQ(events[3].m_frames, 2u);
    EXPECT_EQ(events[3].m_samples, std::vector<uint8_t>(8, 5));
}

TEST_F(AudioInTest, WithoutAnyDeviceTheGraphRunsAndProducesNothing) {
    m_service->m_devices.clear();
    // With no devices and no default (index -1), no capture device can be resolved.
    m_service->m_defaultIndex = -1;
    TRecordingSink sink;
    std::unique_ptr<TDruDSAudioIn> audioIn = MakeAudioIn(sink);
    int built = 0;
    audioIn->GetGraph()->SetOnGraphBuilt([&built](TVokComponent*) { ++built; });
    audioIn->Start();
    EXPECT_TRUE(audioIn->GetEnabled());
    // Starting still succeeds: the component reports itself enabled and prepared although no
    // stream was opened.
    EXPECT_TRUE(audioIn->IsPrepared());
    // Built and connected once by the preparation, once more by the run.
    EXPECT_EQ(built, 2);
    // The service refuses the push because no stream is open, so neither a buffer nor a StartWave
    // reaches the sink.
    EXPECT_FALSE(m_service->Push(std::vector<uint8_t>(16), 0, 1));
    EXPECT_EQ(sink.CountOf(TRecordedEvent::kStartWave), 0u);
    EXPECT_EQ(audioIn->GetModes().GetCount(), 0);
    EXPECT_EQ(audioIn->GetInputSources().GetCount(), 0);
    audioIn->Stop();
    EXPECT_FALSE(audioIn->GetEnabled());
    EXPECT_EQ(sink.CountOf(TRecordedEvent::kBuffer), 0u);
}

TEST_F(AudioInTest, AStoredDeviceThatIsGoneFallsBackToAnAlternative) {
    m_service->m_devices = {TFakeCaptureService::Device("Mic"),
                            TFakeCaptureService::Device("Line")};
    TRecordingSink sink;
    std::unique_ptr<TDruDSAudioIn> audioIn = MakeAudioIn(sink);
    TDSAudioCaptureDevice* device = audioIn->GetAudioCaptureDevice();
    device->SetDeviceName("Mic");
    device->GetAlternativeDevices()->Add();
    device->GetAlternativeDevices()->GetAlternative(0)->SetDeviceName("Line");
    // Mic is removed only after the names are set, so the stored selection and its alternative
    // were both accepted. At Start the stored Mic is missing and the first alternative is used.
    m_service->m_devices.erase(m_service->m_devices.begin());

    audioIn->Start();
    ASSERT_TRUE(audioIn->GetEnabled());
    EXPECT_EQ(device->GetCurrentName(), "Line");
    // The current names record what the start actually resolved to, not the stored selection.
    EXPECT_EQ(device->GetCurrentMonikerName(), "Fake:Line");
    ASSERT_TRUE(m_service->Push(std::vector<uint8_t>(64), 0, 1));
    EXPECT_TRUE(WaitForBuffers(sink, 1));
    audioIn->Stop();
}

TEST_F(AudioInTest, ChangingTheDeviceWhileCapturingStopsAndBuildsAnewAtTheNextStart) {
    m_service->m_devices = {TFakeCaptureService::Device("Mic"),
                            TFakeCaptureService::Device("Line")};
    TRecordingSink sink;
    std::unique_ptr<TDruDSAudioIn> audioIn = MakeAudioIn(sink);
    audioIn->Start();
    ASSERT_TRUE(audioIn->GetEnabled());
    EXPECT_EQ(audioIn->GetBuildCount(), 1u);

    // Changing the device of a running component stops it at once. The sink gets one kStop, the
    // preparation is dropped and the current device name is cleared.
    audioIn->GetAudioCaptureDevice()->SetDeviceName("Line");
    EXPECT_FALSE(audioIn->GetEnabled());
    EXPECT_FALSE(audioIn->IsPrepared());
    EXPECT_EQ(sink.CountOf(TRecordedEvent::kStop), 1u);
    EXPECT_EQ(audioIn->GetAudioCaptureDevice()->GetCurrentName(), "");

    audioIn->Start();
    // The build count rises from 1 to 2: the next Start builds the graph anew with the newly
    // chosen device.
    EXPECT_EQ(audioIn->GetBuildCount(), 2u);
    EXPECT_EQ(audioIn->GetAudioCaptureDevice()->GetCurrentMonikerName(), "Fake:Line");
    audioIn->Stop();
}

TEST_F(AudioInTest, EnabledIsStoredWhileLoadingAndStartsAtLoaded) {
    m_service->m_devices.clear();
    m_service->m_defaultIndex = -1;
    TDruDSAudioIn stayOff(nullptr);
    stayOff.BeginLoading();
    // While loading, SetEnabled only stores the value on the enable pin. Loaded then honours the
    // stored false and does not start.
    stayOff.SetEnabled(false);
    EXPECT_FALSE(stayOff.GetEnablePin()->GetValue());
    stayOff.Loaded();
    EXPECT_FALSE(stayOff.GetEnabled());

    TDruDSAudioIn startsAtLoad(nullptr);
    startsAtLoad.BeginLoading();
    // Without a stored value, Loaded starts the component even though no device exists, as in the
    // device-less test above.
    startsAtLoad.Loaded();
    EXPECT_TRUE(startsAtLoad.GetEnabled());
    startsAtLoad.SetEnabled(false);
    EXPECT_FALSE(startsAtLoad.GetEnabled());
}

TEST_F(AudioInTest, AStopComingUpFromASinkStopsTheCapture) {
    m_service->m_devices = {TFakeCaptureService::Device("Mic")};
    TRecordingSink sink;
    TRecordingSink other;
    std::unique_ptr<TDruDSAudioIn> audioIn = MakeAudioIn(sink);
    ASSERT_TRUE(audioIn->GetOutputPin()->Connect(other.GetInputPin()));
    audioIn->Start();
    ASSERT_TRUE(audioIn->GetEnabled());
    const TRef<TVokStopOperation> stop = MakeRef<TVokStopOperation>();
    // The stop is raised at one sink's input pin and travels up to the source. The source stops
    // capturing and sends kStop to every linked sink, including the one that raised it.
    sink.GetInputPin()->Notify(stop.Get());
    EXPECT_FALSE(audioIn->GetEnabled());
    EXPECT_EQ(sink.CountOf(TRecordedEvent::kStop), 1u);
    EXPECT_EQ(other.CountOf(TRecordedEvent::kStop), 1u);
}

/// An audio sink that throws for every buffer it receives.
class TThrowingSink : public TVokComponent {
  public:
    TThrowingSink() : TVokComponent(nullptr) {
        m_input =
            MakePin<TDruVokAudioSinkPin>(this, TZemPinHandler::Of<&TThrowingSink::Receive>(this));
        TVokObject::LinkObjects(&m_lock, m_input.get());
    }
    // The pin is released in the destructor body, while m_lock and the TVokComponent base still
    // exist.
    ~TThrowingSink() override { m_input.reset(); }
    TDruVokAudioSinkPin* GetInputPin() const { return m_input.get(); }

  private:
    TVokNotifyResults Receive(TVokBasicPin*, const TVokGuid&, TVokNotifyFlags,
                              TVokNotifyOperation* operation) {
        // Only supplied buffers throw; every other notification returns an empty result.
        if (OperationAs<TVokSuppliedBufferOperation>(operation) != nullptr) {
            throw std::runtime_error("receiver failed");
        }
        return {};
    }
    TVokObject m_lock;
    TVokPinPtr<TDruVokAudioSinkPin> m_input;
};

TEST_F(AudioInTest, AFailingReceiverIsCountedOnItselfAndTheStreamGoesOn) {
    m_service->m_devices = {TFakeCaptureService::Device("Mic")};
    TThrowingSink failing;
    TRecordingSink sink;
    std::unique_ptr<TDruDSAudioIn> audioIn = MakeAudioIn(sink);
    ASSERT_TRUE(audioIn->GetOutputPin()->Connect(failing.GetInputPin()));
    audioIn->Start();
    // Each failure is the receiver's own; the other receiver still gets every block.
    ASSERT_TRUE(m_service->Push(std::vector<uint8_t>(4096, 1), 0, 10));
    ASSERT_TRUE(m_service->Push(std::vector<uint8_t>(4096, 2), 10, 20));
    // Waits until the failing sink has counted both failures. Its error count comes from the
    // TVokComponent base, since TThrowingSink keeps none of its own.
    ASSERT_TRUE(PumpUntil([&] { return failing.GetDataErrorCount() >= 2; }, 10s));
    audioIn->Stop();
    EXPECT_EQ(failing.GetDataErrorCount(), 2u);
    EXPECT_EQ(failing.GetFirstDataError(), "receiver failed");
    EXPECT_EQ(sink.CountOf(TRecordedEvent::kBuffer), 2u);
    // The source counts neither an error nor an overrun: the exceptions were charged to the
    // receiver that threw them.
    EXPECT_EQ(audioIn->GetDataErrorCount(), 0u);
    EXPECT_EQ(audioIn->GetOverrunCount(), 0u);
}

} // namespace
