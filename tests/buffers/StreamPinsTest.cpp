/*
 * Checks the stream pins, which carry data buffers and start, stop and resume operations from one
 * source pin to its linked sink pins. Connecting picks the most specific type both ends accept,
 * and a refused link leaves the sink unlinked. Sending shares the one buffer object with every
 * sink. A source remembers its start, and a resume after it, and replays them to sinks linked
 * later; unlinking or destroying the source sends stops. TRecorder keeps every operation its
 * handler sees so tests can count them per pin. The fixture owns the pins and checks that pins,
 * operations and pool blocks do not leak.
 */
#include "buffers/ZemVokStreamPins.h"
#include "pins/VokComponent.h"
#include "pins/VokStandardPins.h"
#include "tests/support/PinFixtures.h"
#include "tests/support/StreamComponents.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

/// A component with one data handler that records what its sinks receive.
class TRecorder : public TVokComponent {
  public:
    // Holding a reference keeps the operation alive for later inspection, so it counts as a live
    // operation until the deliveries are cleared.
    struct TDelivery {
        TVokBasicPin* m_pin;
        TVokGuid m_type;
        TRef<TVokNotifyOperation> m_operation;
    };

    explicit TRecorder(TVokComponent* owner) : TVokComponent(owner) {}

    TVokNotifyResults OnData(TVokBasicPin* pin, const TVokGuid& typeId, TVokNotifyFlags,
                             TVokNotifyOperation* operation) {
        // The delivery is recorded before the throw, so failed deliveries can still be counted.
        m_deliveries.push_back({pin, typeId, TRef<TVokNotifyOperation>(operation)});
        if (m_throw) {
            throw std::runtime_error("receiver failed");
        }
        return {};
    }
    TZemPinHandler Handler() { return TZemPinHandler::Of<&TRecorder::OnData>(this); }

    // Counts the deliveries to one pin whose operation is of type T. The bool adds as 0 or 1.
    template <class T> int Count(TVokBasicPin* pin) const {
        int count = 0;
        for (const TDelivery& delivery : m_deliveries) {
            count += delivery.m_pin == pin && OperationAs<T>(delivery.m_operation.Get()) != nullptr;
        }
        return count;
    }

    std::vector<TDelivery> m_deliveries;
    bool m_throw = false;
};

using namespace testsupport;

class StreamPinsTest : public TLeakCheckedTest<kLivePins, kLiveOperations, kPoolBlocks> {
  protected:
    void SetUp() override {
        // The live counts are recorded after the form is set up, so only what the test creates is
        // checked.
        m_form.SetName("Form1");
        RecordLiveCounts();
    }
    void TearDown() override {
        // Destroying the pins can deliver stops to the recorder, so the deliveries (and the
        // operation references they hold) are cleared after the pins and before the leak check.
        m_pins.clear();
        m_recorder.m_deliveries.clear();
        ExpectNoLeaks();
    }
    // The fixture keeps ownership of each pin until TearDown and hands back a raw pointer for the
    // test body.
    template <class T, class... Args> T* Make(Args&&... args) {
        auto pin = MakePin<T>(&m_form, std::forward<Args>(args)...);
        T* raw = pin.get();
        m_pins.emplace_back(std::move(pin));
        return raw;
    }
    // The buffer's length is the vector's size, so an empty vector gives an empty buffer.
    TRef<IZemDataBuffer> RealBuffer(std::vector<double> values) {
        return MakeRef<TZemRealBuffer>(values.data(), static_cast<uint32_t>(values.size()));
    }
    void Start(TZemVokSourcePin* source) {
        // A block size of 0 makes the rate the sample rate itself, as StartOperationsTest shows.
        TRef<TVokNotifyOperation> start = MakeRef<TVokStartSampleRateOperation>(0, 44100.0);
        source->Notify(start.Get());
    }

    TVokForm m_form;
    // Declared after m_form because the form is its owner and must be constructed first.
    TRecorder m_recorder{&m_form};
    std::vector<TVokPinPtr<TVokBasicPin>> m_pins;
};

// The combo real/int sink still links as a real stream, and an audio source linked to a clock sink
// gets the clock type.
TEST_F(StreamPinsTest, LinkTypesFollowTheMostSpecificCommonType) {
    auto* real = Make<TZemVokRealSourcePin>(TZemPinHandler{});
    auto* audio = Make<TDruVokAudioSourcePin>(TZemPinHandler{});
    auto* realSink = Make<TZemVokComboRealIntSinkPin>(m_recorder.Handler());
    auto* audioSink = Make<TDruVokAudioSinkPin>(m_recorder.Handler());
    auto* clock = Make<TVokClockSinkPin>(0, nullptr);

    ASSERT_TRUE(real->Connect(realSink));
    EXPECT_EQ(real->GetLinkType(realSink), kZemRealBufferStreamType);
    EXPECT_EQ(realSink->GetUpstreamType(), kZemRealBufferStreamType);
    ASSERT_TRUE(audio->Connect(audioSink));
    EXPECT_EQ(audio->GetLinkType(audioSink), kDruAudioBufferStreamType);
    ASSERT_TRUE(audio->Connect(clock));
    EXPECT_EQ(audio->GetLinkType(clock), kVokClockType);

    auto* otherReal = Make<TZemVokRealSinkPin>(m_recorder.Handler());
    EXPECT_FALSE(audio->Connect(otherReal)) << "a real sink cannot take audio";
    // A refused connection leaves no half-made link behind.
    EXPECT_FALSE(otherReal->HasSourcePin());
}

TEST_F(StreamPinsTest, TwoSinksSeeTheVeryBufferObjectAndLinkNotificationsStayOut) {
    auto* source = Make<TZemVokRealSourcePin>(TZemPinHandler{});
    auto* first = Make<TZemVokRealSinkPin>(m_recorder.Handler());
    auto* second = Make<TZemVokRealSinkPin>(m_recorder.Handler());
    ASSERT_TRUE(source->Connect(first));
    ASSERT_TRUE(source->Connect(second));
    // Connecting with no stream running delivers nothing.
    EXPECT_TRUE(m_recorder.m_deliveries.empty()) << "link notifications reach no data handler";

    TRef<IZemDataBuffer> buffer = RealBuffer({1.0, 2.0, 3.0});
    source->SendBuffer(buffer);
    ASSERT_EQ(m_recorder.m_deliveries.size(), 2u);
    for (const auto& delivery : m_recorder.m_deliveries) {
        const auto* supplied = OperationAs<TVokSuppliedBufferOperation>(delivery.m_operation.Get());
        ASSERT_NE(supplied, nullptr);
        // Checks pointer identity: both sinks got the very object that was sent.
        EXPECT_EQ(supplied->GetBuffer(), buffer.Get()) << "buffers are shared, never copied";
        EXPECT_EQ(delivery.m_type, kZemRealBufferStreamType);
    }
}

TEST_F(StreamPinsTest, LateSinkGetsTheRememberedStartThenBuffersAndNothingAfterAStop) {
    auto* source = Make<TZemVokRealSourcePin>(TZemPinHandler{});
    Start(source);
    auto* late = Make<TZemVokRealSinkPin>(m_recorder.Handler());
    ASSERT_TRUE(source->Connect(late));
    // The start sent before any sink was linked is delivered on connect, as the first delivery.
    ASSERT_EQ(m_recorder.m_deliveries.size(), 1u);
    EXPECT_NE(
        OperationAs<TVokStartSampleRateOperation>(m_recorder.m_deliveries[0].m_operation.Get()),
        nullptr);
    source->SendBuffer(RealBuffer({1.0}));
    EXPECT_EQ(m_recorder.Count<TVokSuppliedBufferOperation>(late), 1);

    source->SendStop();
    // A stop forgets the remembered start, so a sink linked afterwards receives no start.
    EXPECT_EQ(source->GetRememberedStart(), nullptr);
    auto* afterStop = Make<TZemVokRealSinkPin>(m_recorder.Handler());
    ASSERT_TRUE(source->Connect(afterStop));
    EXPECT_EQ(m_recorder.Count<TVokStartOperation>(afterStop), 0);
}

TEST_F(StreamPinsTest, UnlinkingSendsOneStopToThatSinkOnly) {
    auto* source = Make<TZemVokRealSourcePin>(TZemPinHandler{});
    auto* staying = Make<TZemVokRealSinkPin>(m_recorder.Handler());
    auto* leaving = Make<TZemVokRealSinkPin>(m_recorder.Handler());
    ASSERT_TRUE(source->Connect(staying));
    ASSERT_TRUE(source->Connect(leaving));
    ASSERT_TRUE(leaving->Connect(nullptr)); // no stream running: the stop comes all the same
    EXPECT_EQ(m_recorder.Count<TVokStopOperation>(leaving), 1);
    EXPECT_EQ(m_recorder.Count<TVokStopOperation>(staying), 0);
    // Only the leaving sink got a stop, and the source's sink count drops from 2 to 1.
    EXPECT_EQ(source->GetSinkCount(), 1);

    // Destroying the source stops every sink still linked.
    m_pins.erase(m_pins.begin()); // the source
    EXPECT_EQ(m_recorder.Count<TVokStopOperation>(staying), 1);
    EXPECT_FALSE(staying->HasSourcePin());
}

TEST_F(StreamPinsTest, AudioSourceTicksAClockSinkOncePerBuffer) {
    int ticks = 0;
    auto* audio = Make<TDruVokAudioSourcePin>(TZemPinHandler{});
    // The clock callback runs once per buffer: three buffers give three ticks, and the stop adds
    // none.
    auto* clock = Make<TVokClockSinkPin>(0, [&](TVokClockSinkPin&) { ++ticks; });
    ASSERT_TRUE(audio->Connect(clock));
    TRef<TVokNotifyOperation> start = MakeRef<TVokStartWaveOperation>(nullptr, 43.0f);
    audio->Notify(start.Get());
    for (int i = 0; i < 3; ++i) {
        audio->SendBuffer(MakeRef<TZemBlockBuffer>(16u));
    }
    audio->SendStop();
    EXPECT_EQ(ticks, 3);
}

TEST_F(StreamPinsTest, AudioSourceReplaysStartThenResume) {
    auto* audio = Make<TDruVokAudioSourcePin>(TZemPinHandler{});
    TRef<TVokNotifyOperation> start = MakeRef<TVokStartWaveOperation>(nullptr, 43.0f);
    TRef<TVokNotifyOperation> resume = MakeRef<TVokZemResumeOperation>();
    audio->Notify(start.Get());
    audio->Notify(resume.Get());
    auto* sink = Make<TDruVokAudioSinkPin>(m_recorder.Handler());
    ASSERT_TRUE(audio->Connect(sink));
    ASSERT_EQ(m_recorder.m_deliveries.size(), 2u);
    // The replay delivers the same operation objects, in the order they were first sent.
    EXPECT_EQ(m_recorder.m_deliveries[0].m_operation.Get(), start.Get());
    EXPECT_EQ(m_recorder.m_deliveries[1].m_operation.Get(), resume.Get());
}

TEST_F(StreamPinsTest, AFailingReceiverCountsEachBufferItsOtherSinksStillGetThemAndUpstreamWorks) {
    int upstream = 0;
    struct TContext {
        int* m_count;
    } context{&upstream};
    // The handler's context arrives as the void pointer and leads back to the local counter.
    auto* source = Make<TZemVokRealSourcePin>(TZemPinHandler{
        [](void* raw, TVokBasicPin*, const TVokGuid&, TVokNotifyFlags, TVokNotifyOperation*) {
            ++*static_cast<TContext*>(raw)->m_count;
            return TVokNotifyResults{};
        },
        &context});
    // Each sink belongs to its recorder: a failure is counted on the component that failed.
    auto failingPin = MakePin<TZemVokRealSinkPin>(&m_recorder, m_recorder.Handler());
    TRecorder other(&m_form);
    auto healthyPin = MakePin<TZemVokRealSinkPin>(&other, other.Handler());
    TZemVokRealSinkPin* failing = failingPin.get();
    TZemVokRealSinkPin* healthy = healthyPin.get();
    ASSERT_TRUE(source->Connect(failing));
    ASSERT_TRUE(source->Connect(healthy));
    m_recorder.m_throw = true;
    // A start it cannot take fails the one who sets the stream up.
    EXPECT_THROW(Start(source), std::runtime_error);
    // A failing start reaches the caller as an exception and is not added to the error count.
    EXPECT_EQ(m_recorder.GetDataErrorCount(), 0u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NO_THROW(source->SendBuffer(RealBuffer({1.0})));
    }
    // Buffer failures are caught: each of the three is counted on the failing component, and the
    // first message is kept.
    EXPECT_EQ(m_recorder.GetDataErrorCount(), 3u);
    EXPECT_EQ(m_recorder.GetFirstDataError(), "receiver failed");
    EXPECT_EQ(other.Count<TVokSuppliedBufferOperation>(healthy), 3);
    EXPECT_EQ(other.GetDataErrorCount(), 0u);
    TRef<TVokNotifyOperation> pump = MakeRef<TVokPumpRequestOperation>();
    // A pump request notified on a sink travels upstream to the source's handler.
    failing->Notify(pump.Get());
    EXPECT_EQ(upstream, 1);
    // m_throw is reset before unlinking, so any stop sent to the failing recorder does not throw.
    m_recorder.m_throw = false;
    source->Disconnect();
    m_recorder.m_deliveries.clear();
    other.m_deliveries.clear();
}

TEST_F(StreamPinsTest, FloatReceiversGetTheFirstSampleOfEachBuffer) {
    auto* source = Make<TZemVokRealSourcePin>(TZemPinHandler{});
    std::vector<float> values;
    auto* state = Make<TVokFloatIntStatePin>(
        0, [&](TVokFloatIntStatePin&, float value) { values.push_back(value); });
    ASSERT_TRUE(source->Connect(state));
    // Only the first sample of each buffer reaches the callback: 2.5 from {2.5, 9.0}. The empty
    // buffer produces no call at all.
    source->SendBuffer(RealBuffer({2.5, 9.0}));
    source->SendBuffer(RealBuffer({}));
    source->SendBuffer(RealBuffer({-1.0}));
    EXPECT_EQ(values, (std::vector<float>{2.5f, -1.0f}));
}

TEST(StartOperationsTest, RatesAndTheDefaultFormatBlock) {
    const TRef<TVokStartSampleRateOperation> blocks =
        MakeRef<TVokStartSampleRateOperation>(1024, 44100.0);
    // With a nonzero block size, the rate is blocks per second: 44100 / 1024 ≈ 43.07.
    EXPECT_FLOAT_EQ(blocks->GetRate(), 44100.0f / 1024.0f);
    const TRef<TVokStartSampleRateOperation> samples =
        MakeRef<TVokStartSampleRateOperation>(0, 44100.0);
    EXPECT_EQ(samples->GetRate(), 44100.0f);

    // With a null format, the operation supplies the default format block below.
    const TRef<TVokStartWaveOperation> wave = MakeRef<TVokStartWaveOperation>(nullptr, 43.0f);
    EXPECT_EQ(wave->GetBlockSize(), 0);
    EXPECT_EQ(wave->GetSampleRate(), 43.0);
    const TVokWaveFormatBlock expected = {
        0xFE, 0xFF, 0x02, 0x00, 0x10, 0x2B, 0x00, 0x00, 0x40, 0xAC, 0x00, 0x00, 0x04, 0x00,
        0x10, 0x00, 0x16, 0x00, 0x10, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    EXPECT_EQ(wave->GetFormat(), expected);
    // A given record is copied as it is.
    TVokWaveFormatBlock given = expected;
    given[2] = 1;
    // The record is copied at construction, so the change to given[2] afterwards is not seen.
    const TRef<TVokStartWaveOperation> copied =
        MakeRef<TVokStartWaveOperation>(given.data(), 43.0f);
    given[2] = 7;
    EXPECT_EQ(copied->GetFormatRecord()[2], 1);
}

} // namespace
