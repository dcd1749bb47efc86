// Pictures of a display leaving the program: the clipboard copy equals DrawTo's picture and holds
// neither the toolbar nor a lit legend button even while they show on screen; BMP files carry
// their header and the exact pixels; JPEG files are baseline at quality 90 and decode close to the
// picture; the save dialog's file name decides the format; a failed save is reported and leaves
// the display held.

#include "ScopeTestSupport.h"

#include "display/ZemImageExport.h"
#include "display/ZemLegend.h"
#include "display/ZemToolBar.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace scopetest;

namespace {

/// A two-channel scope with a sine and a ramp, so pictures have lines, text and flat areas.
class ImageExportTest : public testing::Test {
  protected:
    // The fixture sends 200 samples to each channel and calls CheckNewData, so each test starts
    // from a scope that already holds both traces.
    ImageExportTest() : m_rig(2) {
        std::vector<double> sine(200);
        std::vector<double> ramp(200);
        for (size_t i = 0; i < sine.size(); ++i) {
            sine[i] = 8000.0 * std::sin(static_cast<double>(i) / 9.0);
            // The ramp climbs from −9000 at i = 0 to −9000 + 90·199 = 8910 at the last sample.
            ramp[i] = -9000.0 + 90.0 * static_cast<double>(i);
        }
        m_rig.Send(0, sine);
        m_rig.Send(1, ramp);
        m_rig.Scope().CheckNewData();
        // The reporter in force before is kept, and the new one collects each message in m_errors,
        // which the tests then check.
        m_previousReporter = ZemSetErrorReporter(
            [this](const std::string& message) { m_errors.push_back(message); });
    }
    ~ImageExportTest() override {
        // The save hook is cleared because tests install hooks that capture their own locals by
        // reference, and those locals end with the test.
        ZemSetErrorReporter(m_previousReporter);
        ZemSetSaveDialogHook({});
    }

    std::string PathOf(const char* name) const { return m_directory.filePath(name).toStdString(); }

    static std::vector<uint8_t> ReadAll(const std::string& path) {
        QFile file(QString::fromStdString(path));
        // A file that cannot be opened gives an empty vector, so the callers' size assertions fail
        // rather than index past the end.
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        const QByteArray bytes = file.readAll();
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }

    TScopeRig m_rig;
    QTemporaryDir m_directory;
    std::vector<std::string> m_errors;
    TZemErrorReporter m_previousReporter;
};

// This reads a little-endian value whose first byte is the least significant: 36 00 00 00 gives
// 54. The caller must supply at least four bytes from `at`.
uint32_t Le32(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

uint16_t Le16(const std::vector<uint8_t>& bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

/// Pixels inside `rect` whose colour is `rgb`.
int CountColour(const QImage& image, const TZemRect& rect, uint32_t rgb) {
    int count = 0;
    // The bounds are half-open: m_right and m_bottom themselves are not counted.
    for (int y = rect.m_top; y < rect.m_bottom; ++y) {
        for (int x = rect.m_left; x < rect.m_right; ++x) {
            count += PixelAt(image, x, y) == rgb ? 1 : 0;
        }
    }
    return count;
}

/// The JPEG marker segments: (marker, payload) in file order up to the start of scan.
std::vector<std::pair<uint8_t, std::vector<uint8_t>>> JpegSegments(const std::vector<uint8_t>& j) {
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> segments;
    // Parsing starts at offset 2 to step over the start-of-image marker FF D8.
    size_t at = 2;
    while (at + 4 <= j.size() && j[at] == 0xFF) {
        const uint8_t marker = j[at + 1];
        // The big-endian length counts its own two bytes but not the marker. A DQT segment with
        // one table has length 67 and a payload of 65 bytes, from at + 4 up to at + 2 + 67.
        const size_t length = size_t(j[at + 2]) << 8 | j[at + 3];
        // A length below 2, or one that runs past the file's end, stops parsing, so a truncated
        // file yields only the segments before the damage.
        if (length < 2 || at + 2 + length > j.size()) {
            break;
        }
        segments.emplace_back(marker,
                              std::vector<uint8_t>(j.begin() + static_cast<long>(at) + 4,
                                                   j.begin() + static_cast<long>(at + 2 + length)));
        // Parsing stops after the start-of-scan header, because the entropy-coded data that
        // follows is not split into length-prefixed segments.
        if (marker == 0xDA) {
            break;
        }
        at += 2 + length;
    }
    return segments;
}

} // namespace

TEST_F(ImageExportTest, ClipboardGetsDrawToPictureWithoutToolbarOrLitLegendButton) {
    TZemScope& scope = m_rig.Scope();
    // The pointer over the first channel's legend button lights it and shows the toolbar.
    scope.RenderToImage();
    const TZemRect item = scope.GetLegend()->GetItemButtonRect(0, 0);
    ASSERT_FALSE(item.IsEmpty());
    // The pointer goes 4 pixels inside the button's left edge, at its vertical centre.
    scope.HandleMouseMove(0, item.m_left + 4, (item.m_top + item.m_bottom) / 2);
    scope.RenderToImage();
    // copy() keeps this screen state fixed after later renders of the scope.
    const QImage screen = scope.GetImage().copy();
    const uint32_t litButton = 0x008000; // the legend's mouse-over button colour, as 0x00RRGGBB
    const uint32_t glyph = 0xFFFF00;     // the toolbar's glyph colour 0x00FFFF as 0x00RRGGBB
    const TZemRect toolBar = scope.GetToolBar()->GetTrackRect();
    // Requiring more than 20 lit pixels on screen means that the zero counts for the copy show
    // those decorations are left out of the export, not that they were never drawn.
    ASSERT_GT(CountColour(screen, item, litButton), 20) << "the button is lit on screen";
    ASSERT_GT(CountColour(screen, toolBar, glyph), 20) << "the toolbar shows on screen";

    scope.CopyToClipboard();
    // The clipboard image is converted to RGB32, so both pictures are compared in one pixel
    // format.
    const QImage copied = QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(copied, scope.RenderPicture());
    EXPECT_EQ(CountColour(copied, item, litButton), 0);
    EXPECT_EQ(CountColour(copied, toolBar, glyph), 0);

    // The toolbar's own copy button, pressed with the pointer over it, gives the same picture.
    QApplication::clipboard()->clear();
    const TZemRect copyButton = scope.GetToolBar()->GetButtonRect(TZemScopeToolBar::kCopyButton);
    // The pointer is moved over the button first, then pressed and released 8 pixels inside its
    // top-left corner.
    scope.HandleMouseMove(0, copyButton.m_left + 8, copyButton.m_top + 8);
    scope.HandleMouseDown(mbLeft, ssLeft, copyButton.m_left + 8, copyButton.m_top + 8);
    scope.HandleMouseUp(mbLeft, 0, copyButton.m_left + 8, copyButton.m_top + 8);
    EXPECT_EQ(QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
              scope.RenderPicture());
    EXPECT_TRUE(m_errors.empty());
}

TEST_F(ImageExportTest, BmpOfANeverShownDisplayHasItsHeaderAndExactPixels) {
    TZemScope& scope = m_rig.Scope();
    ASSERT_FALSE(scope.HasWidget());
    const std::string path = PathOf("trace.bmp");
    ZemSaveAsBmp(scope, path);
    // Saving as BMP must not create the widget the display lacked before.
    EXPECT_FALSE(scope.HasWidget()) << "exporting needs no window";

    const std::vector<uint8_t> bytes = ReadAll(path);
    // 54 bytes are the 14-byte file header plus the 40-byte info header.
    ASSERT_GE(bytes.size(), 54U);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    EXPECT_EQ(Le32(bytes, 2), bytes.size()) << "file size";
    // Pixel data starting right at offset 54 means no palette sits between the headers and the
    // pixels.
    EXPECT_EQ(Le32(bytes, 10), 54U) << "pixel offset";
    EXPECT_EQ(Le32(bytes, 14), 40U) << "info header size";
    EXPECT_EQ(Le32(bytes, 18), uint32_t(scope.GetWidth()));
    EXPECT_EQ(Le32(bytes, 22), uint32_t(scope.GetHeight())) << "positive: bottom-up rows";
    EXPECT_EQ(Le16(bytes, 26), 1U) << "planes";
    EXPECT_EQ(Le16(bytes, 28), 24U) << "bits per pixel";
    // 24 bits per pixel with compression 0 means plain BGR rows.
    EXPECT_EQ(Le32(bytes, 30), 0U) << "no compression";

    const QImage decoded =
        QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
    // BMP is lossless, so the decoded file must equal the rendered picture exactly.
    EXPECT_EQ(decoded, scope.RenderPicture());
}

TEST_F(ImageExportTest, JpegIsBaselineAtQuality90AndDecodesCloseToThePicture) {
    TZemScope& scope = m_rig.Scope();
    const std::string path = PathOf("trace.jpg");
    ZemSaveAsJpeg(scope, path);
    const std::vector<uint8_t> bytes = ReadAll(path);
    ASSERT_GE(bytes.size(), 4U);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xD8);

    bool baseline = false;
    bool progressive = false;
    // The tables are indexed by the low two bits of each DQT table's id, 0 to 3.
    std::vector<std::vector<uint8_t>> tables(4);
    for (const auto& [marker, payload] : JpegSegments(bytes)) {
        // The SOF0 marker C0 means baseline and C2 means progressive; exactly one of them must
        // appear.
        baseline |= marker == 0xC0;
        progressive |= marker == 0xC2;
        if (marker == 0xC0) {
            // The SOF payload holds precision, height (two bytes), width (two bytes) and then the
            // component count at index 5.
            ASSERT_GE(payload.size(), 6U);
            EXPECT_EQ(payload[0], 8) << "8-bit samples";
            EXPECT_EQ(payload[5], 3) << "three components: 24-bit colour";
        }
        // A DQT segment holds tables of a precision/index byte and 64 values in zig-zag order.
        for (size_t at = 0; marker == 0xDB && at + 65 <= payload.size(); at += 65) {
            // A high nibble of 0 means 8-bit values. A 16-bit table would be 129 bytes long, so
            // the 65-byte step would misread it.
            ASSERT_EQ(payload[at] >> 4, 0) << "8-bit tables";
            tables[payload[at] & 3].assign(payload.begin() + static_cast<long>(at) + 1,
                                           payload.begin() + static_cast<long>(at) + 65);
        }
    }
    EXPECT_TRUE(baseline);
    EXPECT_FALSE(progressive);
    // Quality 90 scales the standard tables to 20 %: (16·20 + 50) / 100 = 3, (11·20 + 50) / 100
    // = 2 for luminance, (17·20 + 50) / 100 = 3 for chrominance.
    ASSERT_EQ(tables[0].size(), 64U);
    // Both the luminance table (id 0) and the chrominance table (id 1) must be complete.
    ASSERT_EQ(tables[1].size(), 64U);
    EXPECT_EQ(tables[0][0], 3);
    EXPECT_EQ(tables[0][1], 2);
    EXPECT_EQ(tables[1][0], 3);

    const QImage source = scope.RenderPicture();
    // The bytes already checked above are the ones decoded, rather than a second read of the file.
    const QImage decoded = QImage::fromData(bytes.data(), static_cast<int>(bytes.size()), "JPEG")
                               .convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(decoded.size(), source.size());
    double difference = 0.0;
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x) {
            const QRgb a = source.pixel(x, y);
            const QRgb b = decoded.pixel(x, y);
            difference += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                          std::abs(qBlue(a) - qBlue(b));
        }
    }
    // Absolute differences are summed over red, green and blue, then divided by 3·width·height.
    // The mean per channel must stay under 4 out of 255.
    EXPECT_LT(difference / (3.0 * source.width() * source.height()), 4.0)
        << "mean difference per channel";
}

// One case of the save-name test. m_jpeg chooses whether the stored file must start with JPEG's FF
// D8 or BMP's "BM".
struct TSaveNameCase {
    const char* m_typed;  ///< what the user types in the save dialog
    const char* m_stored; ///< the file that must appear
    bool m_jpeg;
};

// Each case gets the fixture's scope, temporary directory and error collector.
class SaveNameTest : public ImageExportTest, public testing::WithParamInterface<TSaveNameCase> {};

TEST_P(SaveNameTest, TheChosenNameDecidesFormatAndExtension) {
    const TSaveNameCase& test = GetParam();
    TZemScope& scope = m_rig.Scope();
    const std::string typed = PathOf(test.m_typed);
    // The hook returns the typed path in place of a dialog. It captures `typed` by reference,
    // which is why the fixture's destructor clears it.
    ZemSetSaveDialogHook([&](TZemDataDisplay&) { return typed; });
    ASSERT_FALSE(scope.GetHold());
    ZemSaveWithDialog(scope);
    EXPECT_FALSE(scope.GetHold()) << "a completed save restores the hold state";
    const std::vector<uint8_t> bytes = ReadAll(PathOf(test.m_stored));
    ASSERT_GE(bytes.size(), 2U) << test.m_stored << " was not written";
    if (test.m_jpeg) {
        EXPECT_EQ(bytes[0], 0xFF);
        EXPECT_EQ(bytes[1], 0xD8);
    } else {
        EXPECT_EQ(bytes[0], 'B');
        EXPECT_EQ(bytes[1], 'M');
    }
}

// "Jpeg" and "JPG" save as JPEG whatever their case. "jpe" and "png" keep their name but are
// written as BMP, and a name with no extension gets ".bmp" appended.
INSTANTIATE_TEST_SUITE_P(Names, SaveNameTest,
                         testing::Values(TSaveNameCase{"trace.Jpeg", "trace.Jpeg", true},
                                         TSaveNameCase{"trace.JPG", "trace.JPG", true},
                                         TSaveNameCase{"trace.jpe", "trace.jpe", false},
                                         TSaveNameCase{"trace", "trace.bmp", false},
                                         TSaveNameCase{"trace.png", "trace.png", false}));

TEST_F(ImageExportTest, AFailedSaveFromTheToolbarIsReportedAndLeavesTheDisplayHeld) {
    TZemScope& scope = m_rig.Scope();
    // The folder does not exist inside the temporary directory, so writing the file fails.
    const std::string unwritable = PathOf("no-such-folder/trace.jpg");
    ZemSetSaveDialogHook([&](TZemDataDisplay&) { return unwritable; });
    scope.GetToolBar()->UpdateButtons();
    const TZemRect disk = scope.GetToolBar()->GetButtonRect(TZemScopeToolBar::kDiskButton);
    // Only a press is sent; the checks below show it is enough to run the save.
    scope.HandleMouseDown(mbLeft, 0, disk.m_left + 8, disk.m_top + 8);

    // Exactly one message is reported, and it names both the path and the format.
    ASSERT_EQ(m_errors.size(), 1U);
    EXPECT_NE(m_errors[0].find(unwritable), std::string::npos) << m_errors[0];
    EXPECT_NE(m_errors[0].find("JPEG"), std::string::npos) << m_errors[0];
    // Unlike a completed save, a failed one leaves the display held, and no partial file is left
    // behind.
    EXPECT_TRUE(scope.GetHold());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(unwritable)));

    // A cancelled dialog leaves it held too, and reports nothing.
    scope.SetHold(false);
    // The hook returning no name plays the part of the cancelled dialog.
    ZemSetSaveDialogHook([](TZemDataDisplay&) { return std::string(); });
    ZemSaveWithDialog(scope);
    EXPECT_TRUE(scope.GetHold());
    // The count stays at the single earlier message, because a cancel reports nothing.
    EXPECT_EQ(m_errors.size(), 1U);
}
