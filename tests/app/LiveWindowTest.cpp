// The whole program path on the private sound server (its default source plays 1000 Hz): the
// window shown, capture through the graph into every display.

#include "WindowTestSupport.h"
#include "tests/display/RunProgram.h"
#include "tests/support/Waits.h"

#include "capture/DruDSAudioIn.h"
#include "display/ZemScope.h"
#include "display/ZemScopeChannel.h"
#include "waterfall/ZemWaterfall.h"

#include <QImage>

#include <algorithm>
#include <cstdio>

namespace {

using testsupport::ProcessEventsUntil;

/// Two seconds, the promise for data on the screen; longer in the slower sanitizer builds.
constexpr std::chrono::seconds kOnScreen{2 * testsupport::kSanitizerSlowdown};

/// Bin of a 256-sample window at 44100 Hz nearest to `frequency`.
int BinOf(double frequency) {
    return static_cast<int>(std::lround(frequency * 256.0 / 44100.0));
}

int PeakBin(const std::vector<double>& spectrum) {
    return static_cast<int>(std::max_element(spectrum.begin() + 1, spectrum.end()) -
                            spectrum.begin());
}

class LiveWindowTest : public windowtest::TWindowFixture {
  protected:
    size_t Samples(const char* scope, int channel) {
        return Find<TZemScope>(scope).GetScopeChannel(channel)->GetDisplayY().size();
    }
};

TEST_F(LiveWindowTest, CaptureReachesEveryDisplayWithinTwoSeconds) {
    Form().Show();
    ASSERT_TRUE(m_errors.empty()) << m_errors.front();
    ASSERT_TRUE(Form().GetCapture().GetEnabled());

    auto& waterfall = Find<TZemWaterfall>("ZemWaterfall1");
    const bool arrived = ProcessEventsUntil(
        [&]() -> bool {
            return Samples("ZemScope1", 0) == 1024 && Samples("ZemScope1", 1) == 1024 &&
                   Samples("ZemScope2", 0) > 0 && Samples("ZemScope3", 0) == 1024 &&
                   Samples("ZemScope3", 1) == 1024 && Samples("ZemScope3", 2) == 1024 &&
                   waterfall.SnapshotHistory(false).size() >= 4;
        },
        kOnScreen);
    ASSERT_TRUE(arrived) << "scope 1: " << Samples("ZemScope1", 0) << "/" << Samples("ZemScope1", 1)
                         << ", scope 3: " << Samples("ZemScope3", 0)
                         << ", waterfall spectra: " << waterfall.SnapshotHistory(false).size();

    // The spectrum scope's first channel peaks at the server's 1000 Hz.
    EXPECT_NEAR(PeakBin(Find<TZemScope>("ZemScope2").GetScopeChannel(0)->GetDisplayY()),
                BinOf(1000.0), 1);

    // The waterfall's newest spectrum: the capture's tone and the three generators' tones
    // (520, 10000 and 21500 Hz) stand far above the rest. The first spectra may still hold the
    // onsets of the generators, which spread over every bin, so the check waits (within the same
    // two seconds) for a spectrum in which every tone stands out.
    std::string quiet;
    const auto tonesStandOut = [&]() -> bool {
        const TRef<TZemRealBuffer> newest = waterfall.SnapshotHistory(false).back();
        std::vector<double> spectrum(newest->GetReadPointer(),
                                     newest->GetReadPointer() + newest->GetSize());
        std::vector<double> sorted = spectrum;
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        const double median = sorted[sorted.size() / 2];
        for (double tone : {1000.0, 520.0, 10000.0, 21500.0}) {
            const int bin = BinOf(tone);
            const double peak =
                *std::max_element(spectrum.begin() + std::max(0, bin - 1),
                                  spectrum.begin() + std::min<int>(bin + 2, spectrum.size()));
            if (!(peak > 10.0 * median)) {
                quiet = std::to_string(tone) + " Hz: " + std::to_string(peak) + " against median " +
                        std::to_string(median);
                return false;
            }
        }
        return true;
    };
    EXPECT_TRUE(ProcessEventsUntil(tonesStandOut, kOnScreen)) << quiet;

    // Every display shows a picture, not a blank area.
    for (const char* name : {"ZemScope1", "ZemScope2", "ZemScope3", "ZemWaterfall1"}) {
        const QImage picture = Find<TZemControl>(name).GetWidget()->grab().toImage();
        const QRgb first = picture.pixel(0, 0);
        bool uniform = true;
        for (int y = 0; y < picture.height() && uniform; ++y) {
            for (int x = 0; x < picture.width() && uniform; ++x) {
                uniform = picture.pixel(x, y) == first;
            }
        }
        EXPECT_FALSE(uniform) << name;
    }
    Form().Close();
    EXPECT_FALSE(Form().GetCapture().GetEnabled());
}

// The program itself on a virtual X display: it starts capturing, closes after three seconds as
// the user would and leaves a picture of its window. Sanitizer builds fail it on any report,
// also from the shutdown while capturing.
TEST(LiveProgramTest, RunsUnderAVirtualDisplayAndWritesThePictureOfItsWindow) {
    const std::string picture = testing::TempDir() + "audio-recorder-demo-smoke.png";
    std::remove(picture.c_str());
    std::string output;
    const int status = testrun::RunProgram("env -u QT_QPA_PLATFORM xvfb-run -a " DEMO_PROGRAM,
                                           "--quit-after 3 --screenshot " + picture, output);
    ASSERT_EQ(status, 0) << output;
    EXPECT_EQ(output.find("audio-recorder-demo:"), std::string::npos) << output;
    const QImage image(QString::fromStdString(picture));
    ASSERT_EQ(image.size(), QSize(760, 664));
    int differing = 0;
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4) {
            differing += image.pixel(x, y) != image.pixel(0, 0) ? 1 : 0;
        }
    }
    EXPECT_GT(differing, 1000);
}

} // namespace
