/*
 * Prints a data display onto one page. `Print` holds the display, opens the job on an
 * `IZemPrintTarget`, lays the display out at the page's size measured in screen pixels, renders it
 * into an image and hands that image to the target, which stretches it over the page.
 * `TZemPrinterTarget` is the Qt implementation, and its painter exists only between `BeginJob` and
 * `EndJob`. `ZemPrintWithDialog` gets a target from an installable hook, or from the Qt print
 * dialog when no hook is set, and then calls `Print`. A local restore object returns the display
 * to its own size, layout and hold state on every exit from `Print`, exceptions included.
 */
#include "display/ZemPrintTarget.h"

#include "display/ZemCanvas.h"
#include "display/ZemDataDisplay.h"

#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>

#include <stdexcept>
#include <utility>

namespace {

/// The largest side of a print picture: the page in screen pixels. A printer reporting more
/// (a page of metres, or a resolution near zero) is refused rather than allocating gigabytes.
constexpr int kLargestPrintSide = 16384;

// A function-local static, so the hook exists on first use whatever the static initialisation
// order. It stays empty until `ZemSetPrintDialogHook` installs one.
TZemPrintDialogHook& PrintDialogHook() {
    static TZemPrintDialogHook s_hook;
    return s_hook;
}

// The default when no hook is installed. The dialog is parented to the display's top-level window
// when the display has a widget. A rejected dialog yields null, which `ZemPrintWithDialog` treats
// as cancelled. The printer moves into a target only after the user accepts.
std::unique_ptr<IZemPrintTarget> AskWithPrintDialog(TZemDataDisplay& display) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QWidget* widget = display.GetExistingWidget();
    QPrintDialog dialog(printer.get(), widget != nullptr ? widget->window() : nullptr);
    if (dialog.exec() != QDialog::Accepted) {
        return nullptr;
    }
    return std::make_unique<TZemPrinterTarget>(std::move(printer));
}

/// `pagePixels` × screen ppi ÷ printer ppi, truncated; throws for values no page can have.
int PrintSide(int pagePixels, double screenPpi, double printerPpi, const char* axis) {
    // Example: a page 11000 printer pixels wide at 1200 ppi on a 96 ppi screen gives 11000 × 96 ÷
    // 1200 = 880 screen pixels. A printer ppi of zero or less yields 0 here, which the check below
    // rejects, and `!(side >= 1.0)` also rejects NaN.
    const double side = printerPpi > 0.0 ? pagePixels * screenPpi / printerPpi : 0.0;
    if (pagePixels < 1 || !(side >= 1.0) || side > kLargestPrintSide) {
        throw std::runtime_error(std::string("The printer reports a page ") + axis + " of " +
                                 std::to_string(pagePixels) + " pixels at " +
                                 std::to_string(printerPpi) +
                                 " pixels per inch, expected a page of 1 to 16384 screen pixels");
    }
    return static_cast<int>(side);
}

} // namespace

// --- TZemPrinterTarget
// ----------------------------------------------------------------------------

TZemPrinterTarget::TZemPrinterTarget(std::unique_ptr<QPrinter> printer)
    : m_printer(std::move(printer)) {
    if (m_printer == nullptr) {
        throw std::invalid_argument("A printer target needs a printer, got none");
    }
}

// Ends a painter that is still active when the target is destroyed in the middle of a job, so the
// painter is not left painting on the printer it owns.
TZemPrinterTarget::~TZemPrinterTarget() {
    if (m_painter != nullptr && m_painter->isActive()) {
        m_painter->end();
    }
}

// The 10 mm margins shrink the printable page that `GetPageWidth` and `GetPageHeight` report.
std::unique_ptr<TZemPrinterTarget> TZemPrinterTarget::ForPdfFile(const std::string& fileName) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(QString::fromStdString(fileName));
    // Displays are wider than tall.
    printer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                       QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
    return std::make_unique<TZemPrinterTarget>(std::move(printer));
}

std::string TZemPrinterTarget::Describe() const {
    if (m_printer->outputFormat() == QPrinter::PdfFormat) {
        return "the PDF file '" + m_printer->outputFileName().toStdString() + "'";
    }
    return "the printer '" + m_printer->printerName().toStdString() + "'";
}

void TZemPrinterTarget::BeginJob(const std::string& title) {
    m_printer->setDocName(QString::fromStdString(title));
    m_painter = std::make_unique<QPainter>();
    // `m_painter` is non-null exactly while a job is open, because it is dropped again when
    // `begin` fails. `DrawPage` and `EndJob` test for that.
    if (!m_painter->begin(m_printer.get())) {
        m_painter.reset();
        throw std::runtime_error("Cannot start printing on " + Describe() +
                                 ", expected a printer or a writable file");
    }
}

int TZemPrinterTarget::GetPageWidth() const {
    return m_printer->width();
}

int TZemPrinterTarget::GetPageHeight() const {
    return m_printer->height();
}

double TZemPrinterTarget::GetPixelsPerInchX() const {
    return m_printer->logicalDpiX();
}

double TZemPrinterTarget::GetPixelsPerInchY() const {
    return m_printer->logicalDpiY();
}

void TZemPrinterTarget::DrawPage(const QImage& picture) {
    if (m_painter == nullptr) {
        throw std::logic_error("DrawPage outside a print job");
    }
    // The picture was rendered at screen-pixel size, and the target rectangle scales it up to the
    // page's printer pixels.
    m_painter->drawImage(QRect(0, 0, GetPageWidth(), GetPageHeight()), picture);
}

void TZemPrinterTarget::EndJob(bool completed) {
    if (m_painter == nullptr) {
        return;
    }
    // An uncompleted job is aborted before `end`, and the result of `end` is then ignored, so the
    // caller rethrows its own exception rather than a second one.
    if (!completed) {
        m_printer->abort();
    }
    const bool ended = m_painter->end();
    m_painter.reset();
    if (completed && !ended) {
        throw std::runtime_error("Cannot finish printing on " + Describe());
    }
}

// --- Printing a display
// ---------------------------------------------------------------------------

void ZemScreenPixelsPerInch(double& x, double& y) {
    // These defaults stay when there is no primary screen.
    x = 96.0;
    y = 96.0;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        x = screen->logicalDotsPerInchX();
        y = screen->logicalDotsPerInchY();
    }
}

void TZemDataDisplay::Print(IZemPrintTarget& target) {
    const bool previousHold = GetHold();
    // Whatever happens below, the display returns to its own size, layout and hold state.
    struct TRestore {
        TZemDataDisplay* m_display;
        bool m_hold;
        // Runs on a normal return and during unwinding alike. The display goes back to its normal
        // size first, is redrawn at that size, and only then gets its hold flag back inside
        // `ZemGuard`.
        ~TRestore() {
            m_display->SetPrintSize(false, 0, 0);
            m_display->RedrawDisplay();
            ZemGuard("restoring a display after printing", [this] { m_display->SetHold(m_hold); });
        }
    } restore{this, previousHold};
    // Held while the picture is laid out and rendered at page size, because the scope's
    // `CheckNewData` moves no new data while held.
    SetHold(true);

    // `BeginJob` sits outside the try: a job that never started is not ended, and its exception
    // passes straight out, with the restore object still running.
    target.BeginJob(GetPrintTitle());
    try {
        double screenX = 96.0;
        double screenY = 96.0;
        ZemScreenPixelsPerInch(screenX, screenY);
        const int width =
            PrintSide(target.GetPageWidth(), screenX, target.GetPixelsPerInchX(), "width");
        const int height =
            PrintSide(target.GetPageHeight(), screenY, target.GetPixelsPerInchY(), "height");
        // The display lays itself out at the page size in screen pixels, so text and lines keep
        // their on-screen proportions and the target does the scaling.
        SetPrintSize(true, width, height);
        QImage picture(width, height, QImage::Format_RGB32);
        {
            // The canvas is confined to this block, so drawing on the image has finished before
            // the picture is passed on.
            TZemCanvas canvas(picture);
            DrawTo(canvas);
        }
        target.DrawPage(picture);
    } catch (...) {
        target.EndJob(false);
        throw;
    }
    target.EndJob(true);
}

TZemPrintDialogHook ZemSetPrintDialogHook(TZemPrintDialogHook hook) {
    // Returns the previous hook, so a test can put it back.
    return std::exchange(PrintDialogHook(), std::move(hook));
}

void ZemPrintWithDialog(TZemDataDisplay& display) {
    const bool previousHold = display.GetHold();
    // Hold is taken before asking, so the display stays frozen while the dialog is open.
    display.SetHold(true);
    // A copy: the hook may install another one while it runs.
    const TZemPrintDialogHook hook = PrintDialogHook();
    std::unique_ptr<IZemPrintTarget> target = hook ? hook(display) : AskWithPrintDialog(display);
    if (target == nullptr) {
        return; // cancelled: the display stays held
    }
    display.Print(*target);
    // Reached only when `Print` returns. A failed print throws before this line and leaves the
    // display held, as a cancel does.
    display.SetHold(previousHold);
}
