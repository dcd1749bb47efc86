// Runs the processing part of the main window's graph as fast as it goes through a long stretch
// of audio and prints the process's resident memory along the way: memory that grows with the
// number of buffers (a leak, a queue that never drains, a pool that never reuses) shows as
// drift between the first and the last line.
//   demo_soak [BUFFERS]   (default 1 240 000: 8 hours of 1024-frame buffers at 44100 Hz)

#include "DemoGraphRig.h"
#include "buffers/ZemInternalStore.h"
#include "pins/VokObjectPool.h"
#include "platform/VokMessageWindow.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

/// Resident set size of this process in bytes, from /proc/self/statm.
double ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

void Report(const char* when, uint64_t buffers, double startBytes) {
    const double bytes = ResidentBytes();
    const TVokPoolStatistics pool = VokPoolStatistics();
    std::printf("%-6s %9llu buffers (%6.2f h of audio): resident %7.2f MB (%+6.2f MB), "
                "sample blocks in use %lld, pooled objects %llu\n",
                when, static_cast<unsigned long long>(buffers),
                static_cast<double>(buffers) / benchrig::kCaptureBuffersPerSecond / 3600.0,
                bytes / 1e6, (bytes - startBytes) / 1e6, static_cast<long long>(PoolBlocksInUse()),
                static_cast<unsigned long long>(pool.m_heapBlocks));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    uint64_t total = 1'240'000;
    if (argc > 1) {
        char* end = nullptr;
        total = std::strtoull(argv[1], &end, 10);
        if (end == argv[1] || *end != '\0' || total == 0) {
            std::fprintf(stderr, "usage: %s [BUFFERS]  (a positive whole number)\n", argv[0]);
            return 2;
        }
    }
    benchrig::TDemoGraphRig rig;
    // Warm up first: the pools and queues take what they need in the first buffers.
    constexpr uint64_t kWarmUp = 10'000;
    for (uint64_t sent = 0; sent < kWarmUp; ++sent) {
        rig.Send();
    }
    const double startBytes = ResidentBytes();
    Report("start", 0, startBytes);
    const auto began = std::chrono::steady_clock::now();
    for (uint64_t sent = 1; sent <= total; ++sent) {
        rig.Send();
        if (sent % 64 == 0) {
            // The spectrum analysers' peak reports, as the GUI thread would take them.
            TVokHeadlessMessageLoop::ProcessMessages();
        }
        if (sent % (total / 10 == 0 ? 1 : total / 10) == 0 && sent != total) {
            Report("", sent, startBytes);
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    Report("end", total, startBytes);
    std::printf("%.1f s, %.0f buffers/s, %.0f× real time; drift %.2f MB\n", seconds,
                static_cast<double>(total) / seconds,
                static_cast<double>(total) / seconds / benchrig::kCaptureBuffersPerSecond,
                (ResidentBytes() - startBytes) / 1e6);
    return 0;
}
