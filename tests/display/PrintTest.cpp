// Printing a display: the picture is the display laid out at the page's size in screen pixels
// (each axis by its own resolution), a failure while drawing still ends the job and restores the
// display, the toolbar's printer button holds the picture around the dialog, and a PDF print is
// one page that pdfinfo reads.

#include "RunProgram.h"
#include "ScopeTestSupport.h"

#include "display/ZemPrintTarget.h"
#include "display/ZemToolBar.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

using namespace scopetest;

namespace {

/// A printer of 600 × 300 pixels per inch that keeps the page it is given: differing
/// resolutions are what no Qt printer can be made to report.
class TFakePrintTarget : public IZemPrintTarget {
  public:
    explicit TFakePrintTarget(const TZemDataDisplay* display) : m_display(display) {}

    void BeginJob(const std::string& title) override {
        m_title = title;
        ++m_begun;
    }
    int GetPageWidth() const override { return 6000; }
    int GetPageHeight() const override { return 1500; }
    double GetPixelsPerInchX() const override { return 600.0; }
    double GetPixelsPerInchY() const override { return 300.0; }
    void DrawPage(const QImage& picture) override {
        m_page = picture.copy();
        m_heldWhileDrawing = m_display->GetHold();
        if (m_pagesDrawn != nullptr) {
            ++*m_pagesDrawn;
        }
    }
    void EndJob(bool completed) override { m_ends.push_back(completed); }

    const TZemDataDisplay* m_display;
    std::string m_title;
    int m_begun = 0;
    QImage m_page;
    bool m_heldWhileDrawing = false;
    std::vector<bool> m_ends;
    int* m_pagesDrawn = nullptr; ///< counts pages for a target that a hook hands out
};

class PrintTest : public testing::Test {
  protected:
    PrintTest() {
        std::vector<double> ramp(100);
        for (size_t i = 0; i < ramp.size(); ++i) {
            ramp[i] = 150.0 * static_cast<double>(i) - 7000.0;
        }
        m_rig.Send(0, ramp);
        m_rig.Scope().CheckNewData();
    }
    ~PrintTest() override { ZemSetPrintDialogHook({}); }

    TScopeRig m_rig;
};

} // namespace

TEST_F(PrintTest, PrintsTheDisplayLaidOutAtThePageSizeInScreenPixels) {
    double screenX = 0.0;
    double screenY = 0.0;
    ZemScreenPixelsPerInch(screenX, screenY);
    ASSERT_EQ(screenX, 96.0);
    ASSERT_EQ(screenY, 96.0);
    TZemScope& scope = m_rig.Scope();
    TFakePrintTarget target(&scope);
    scope.Print(target);

    EXPECT_EQ(target.m_begun, 1);
    EXPECT_EQ(target.m_title, "Unknown");
    EXPECT_EQ(target.m_ends, std::vector<bool>{true});
    EXPECT_TRUE(target.m_heldWhileDrawing);
    ASSERT_EQ(target.m_page.width(), 6000 * 96 / 600);
    ASSERT_EQ(target.m_page.height(), 1500 * 96 / 300);
    EXPECT_FALSE(scope.GetHold());
    EXPECT_FALSE(scope.IsPrinting());
    EXPECT_EQ(scope.RenderPicture().size(), QSize(374, 286)) << "back at its own size";

    // The page is what the display shows at that size, not a stretched screen picture.
    scope.SetBounds(0, 0, target.m_page.width(), target.m_page.height());
    EXPECT_EQ(target.m_page, scope.RenderPicture());
}

TEST_F(PrintTest, AFailureWhileDrawingEndsTheJobAndRestoresTheDisplay) {
    TZemScope& scope = m_rig.Scope();
    // An axis label handler that fails: it runs while the display lays itself out and draws.
    scope.GetXAxis()->SetOnCustomLabel(
        [](TZemDisplayAxis*, double, std::string&) { throw std::runtime_error("broken"); });
    TFakePrintTarget target(&scope);
    EXPECT_THROW(scope.Print(target), std::runtime_error);
    EXPECT_EQ(target.m_ends, std::vector<bool>{false});
    EXPECT_TRUE(target.m_page.isNull());
    EXPECT_FALSE(scope.GetHold());
    EXPECT_FALSE(scope.IsPrinting());
    EXPECT_TRUE(scope.IsLayoutNeeded());

    scope.GetXAxis()->SetOnCustomLabel({});
    EXPECT_EQ(scope.RenderPicture().size(), QSize(374, 286));
}

TEST_F(PrintTest, ThePrinterButtonHoldsAroundTheDialogAndACancelLeavesItHeld) {
    TZemScope& scope = m_rig.Scope();
    int pages = 0;
    bool heldInDialog = false;
    ZemSetPrintDialogHook([&](TZemDataDisplay& display) {
        heldInDialog = display.GetHold();
        auto target = std::make_unique<TFakePrintTarget>(&display);
        target->m_pagesDrawn = &pages;
        return target;
    });
    scope.GetToolBar()->UpdateButtons();
    const TZemRect printer = scope.GetToolBar()->GetButtonRect(TZemScopeToolBar::kPrinterButton);
    scope.HandleMouseDown(mbLeft, ssLeft, printer.m_left + 8, printer.m_top + 8);
    scope.HandleMouseUp(mbLeft, 0, printer.m_left + 8, printer.m_top + 8);
    EXPECT_TRUE(heldInDialog);
    EXPECT_EQ(pages, 1);
    EXPECT_FALSE(scope.GetHold());

    ZemSetPrintDialogHook([](TZemDataDisplay&) { return std::unique_ptr<IZemPrintTarget>(); });
    ZemPrintWithDialog(scope);
    EXPECT_TRUE(scope.GetHold());
}

TEST_F(PrintTest, APdfPrintIsOnePageAndAnUnwritableFileIsAnError) {
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    TZemScope& scope = m_rig.Scope();
    const std::string pdf = directory.filePath("scope.pdf").toStdString();
    scope.Print(*TZemPrinterTarget::ForPdfFile(pdf));
    ASSERT_TRUE(QFile::exists(QString::fromStdString(pdf)));
    std::string info;
    ASSERT_EQ(testrun::RunProgram("pdfinfo", "'" + pdf + "'", info), 0)
        << "pdfinfo (poppler-utils, installed by scripts/setup.sh) failed: " << info;
    EXPECT_TRUE(std::regex_search(info, std::regex("Pages:\\s+1\\n"))) << info;
    EXPECT_TRUE(std::regex_search(
        info, std::regex("Page size:\\s+84[12](\\.\\d+)? x 595(\\.\\d+)? pts \\(A4\\)")))
        << "A4 landscape: " << info;

    const std::string unwritable = directory.filePath("missing/scope.pdf").toStdString();
    try {
        scope.Print(*TZemPrinterTarget::ForPdfFile(unwritable));
        ADD_FAILURE() << "printing to " << unwritable << " succeeded";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(unwritable), std::string::npos) << error.what();
    }
    EXPECT_FALSE(scope.GetHold());
    EXPECT_FALSE(scope.IsPrinting());
}
