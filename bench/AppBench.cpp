// app_bench: the window as the user sees it, against the polyline anchor of the display
// benchmarks (measured in the same run).
//   BM_DemoWindowFrame: one captured buffer (1024 stereo frames of a 1000 Hz tone) sent through
//     the window's whole graph, then one refresh of each of the four displays: hand-over of the
//     new data and a full render of its picture.
#include "DisplayBenchSupport.h"
#include "app/Unit1.h"
#include "buffers/DruAudioBuffer.h"
#include "buffers/DruAudioFormat.h"
#include "capture/DruDSAudioIn.h"
#include "components/DruSignalGen.h"
#include "display/ZemDataDisplay.h"

#include <cmath>
#include <numbers>

namespace {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kFrames = 1024;

void BM_DemoWindowFrame(benchmark::State& state) {
    InitializeWindowProgram();
    const std::unique_ptr<TForm1> form = CreateForm1();
    for (int index = 0; index < 3; ++index) {
        form->GetGenerator(index).SetEnabled(true);
    }
    // The capture's output is driven from here, as the capture's delivery thread drives it.
    TDruVokAudioSourcePin& capture = *form->GetCapture().GetOutputPin();
    uint8_t record[kDruFormatRecordSize];
    DruStoreWaveFormat(DruMakeWaveFormat(kRate, 3, 2, 16), record);
    TRef<TVokNotifyOperation> start =
        MakeRef<TVokStartWaveOperation>(record, static_cast<float>(kRate) / kFrames);
    capture.Notify(start.Get());

    std::vector<TZemDataDisplay*> displays;
    for (const char* name : {"ZemScope1", "ZemScope2", "ZemScope3", "ZemWaterfall1"}) {
        displays.push_back(dynamic_cast<TZemDataDisplay*>(form->FindComponent(name)));
    }
    uint64_t sample = 0;
    for (auto _ : state) {
        TRef<TDruAudioBuffer> buffer = MakeRef<TDruAudioBuffer>(kRate, 3u, kFrames, 2u, 16u);
        auto* samples = reinterpret_cast<int16_t*>(buffer->GetWritePointer());
        for (uint32_t frame = 0; frame < kFrames; ++frame, ++sample) {
            const double phase = 2.0 * std::numbers::pi * 1000.0 * static_cast<double>(sample) /
                                 static_cast<double>(kRate);
            samples[2 * frame] = static_cast<int16_t>(std::lround(8000.0 * std::sin(phase)));
            samples[2 * frame + 1] = samples[2 * frame];
        }
        capture.SendBuffer(buffer);
        for (TZemDataDisplay* display : displays) {
            display->CheckNewData();
            display->RenderToImage();
            benchmark::DoNotOptimize(display->GetImage().constBits());
        }
    }
    capture.SendStop();
}
BENCHMARK(BM_DemoWindowFrame);

} // namespace

int main(int argc, char** argv) {
    return benchsupport::RunWithApplication(argc, argv);
}
