// Captured blocks through the capture component and the whole processing graph of the window,
// counted on the delivery thread: once warm, a captured buffer costs no heap allocation from
// the hand-over to the last display input.

#include "AllocationCounting.h"
#include "buffers/DruAudioFormat.h"
#include "capture/DruDSAudioIn.h"
#include "components/DruDemoGraph.h"
#include "tests/support/CaptureTestSupport.h"
#include "tests/support/KeepingInput.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#if CAPTURE_COUNTS_ALLOCATIONS
namespace {

using namespace std::chrono_literals;

TEST(CapturedGraphAllocation, AThousandCapturedBuffersThroughTheWholeGraphAllocateNothing) {
    constexpr size_t kWarmUp = 100;
    constexpr size_t kCounted = 1000;
    constexpr uint32_t kFrames = 1024;
    auto service = std::make_shared<TFakeCaptureService>();
    service->m_devices = {TFakeCaptureService::Device("Mic")};
    TServiceScope scope(service);

    auto form = std::make_unique<TVokForm>();
    form->SetName("Form1");
    auto* audioIn = new TDruDSAudioIn(form.get());
    audioIn->SetName("DruDSAudioIn1");
    audioIn->GetAudioFormat()->SetSampleRate(44100);
    std::array<TKeepingInput*, 8> inputs{};
    for (TKeepingInput*& input : inputs) {
        input = new TKeepingInput(form.get());
    }
    TDruDemoDisplays displays;
    displays.m_scope1 = {inputs[0]->GetInputPin(), inputs[1]->GetInputPin()};
    displays.m_scope2 = {inputs[2]->GetInputPin(), inputs[3]->GetInputPin()};
    displays.m_scope3 = {inputs[4]->GetInputPin(), inputs[5]->GetInputPin(),
                         inputs[6]->GetInputPin()};
    displays.m_waterfall = inputs[7]->GetInputPin();
    const TDruDemoGraph graph = BuildDemoGraph(*form, *audioIn->GetOutputPin(), displays);
    // Linked last, so each arrival counts everything the graph did for the buffer before.
    auto* probe = new TAllocationProbe(kWarmUp + kCounted + 1, form.get());
    ASSERT_TRUE(audioIn->GetOutputPin()->Connect(probe->GetInputPin()));

    audioIn->Start();
    graph.EnableGenerators(true);
    ASSERT_TRUE(audioIn->GetEnabled());

    // A stereo tone, pushed as the stream's callback would, never more than a few blocks ahead
    // of the delivery so that the ring never overruns.
    std::vector<uint8_t> block(kFrames * 4);
    auto* samples = reinterpret_cast<int16_t*>(block.data());
    for (uint32_t frame = 0; frame < kFrames; ++frame) {
        const double phase = 2.0 * std::numbers::pi * 40.0 * frame / kFrames;
        samples[2 * frame] = static_cast<int16_t>(8000.0 * std::sin(phase));
        samples[2 * frame + 1] = static_cast<int16_t>(4000.0 * std::sin(3.0 * phase));
    }
    for (size_t pushed = 0; pushed < kWarmUp + kCounted + 1; ++pushed) {
        ASSERT_TRUE(PumpUntil([&] { return pushed < probe->GetCount() + 8; }, 10s));
        ASSERT_TRUE(service->Push(block, 0, 0));
    }
    ASSERT_TRUE(PumpUntil([&] { return probe->GetCount() == kWarmUp + kCounted + 1; }, 10s));

    EXPECT_EQ(probe->AllocationsSince(kWarmUp), 0u);
    for (const TKeepingInput* input : inputs) {
        EXPECT_GT(input->GetKeptSize(), 0u) << "a display input received nothing";
    }
    EXPECT_EQ(audioIn->GetOverrunCount(), 0u);
    EXPECT_EQ(audioIn->GetDataErrorCount(), 0u);
    graph.EnableGenerators(false);
    audioIn->Stop();
}

} // namespace
#endif
