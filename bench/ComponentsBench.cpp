// The processing part of the main window's graph fed as fast as possible: buffers per second
// and the real-time factor against the capture's 44100 ÷ 1024 = 43.07 buffers per second.
#include "DemoGraphRig.h"

#include <benchmark/benchmark.h>

namespace {

void BM_DemoGraph(benchmark::State& state) {
    benchrig::TDemoGraphRig rig;
    for (auto _ : state) {
        rig.Send();
    }
    state.counters["buffers_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["realtime_factor"] = benchmark::Counter(static_cast<double>(state.iterations()) /
                                                               benchrig::kCaptureBuffersPerSecond,
                                                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DemoGraph)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
