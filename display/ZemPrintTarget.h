#pragma once

// Printing a display: a small interface over a print job (so tests can stand in a printer with
// any resolutions), its implementation on a Qt printer or a PDF file, and the print dialog behind
// the toolbar's printer button. `TZemDataDisplay::Print` (defined with these) lays the display
// out at the page's size in screen pixels, renders it through `DrawTo` and stretches that
// picture over the whole page.
//
// GUI thread only.

#include <QImage>

#include <functional>
#include <memory>
#include <string>

class QPainter;
class QPrinter;
class TZemDataDisplay;

/// One print job of one page. `Print` calls `BeginJob`, then asks the page size and the
/// resolutions, calls `DrawPage` once, and `EndJob` always, also after a failure.
class IZemPrintTarget {
  public:
    virtual ~IZemPrintTarget() = default;
    /// Starts the job named `title`; throws when it cannot start.
    virtual void BeginJob(const std::string& title) = 0;
    /// The printable page in printer pixels.
    virtual int GetPageWidth() const = 0;
    virtual int GetPageHeight() const = 0;
    /// Printer pixels per inch along the page's width and height.
    virtual double GetPixelsPerInchX() const = 0;
    virtual double GetPixelsPerInchY() const = 0;
    /// Draws `picture` stretched over the whole page, (0, 0) to (page width, page height).
    virtual void DrawPage(const QImage& picture) = 0;
    /// Ends the job; `completed` is false when a step failed (the job may then be dropped).
    /// Throws when a completed job cannot be finished.
    virtual void EndJob(bool completed) = 0;
};

/// A print job on a Qt printer: a printer the print dialog set up, or a PDF file.
class TZemPrinterTarget : public IZemPrintTarget {
  public:
    /// `printer` must not be null.
    explicit TZemPrinterTarget(std::unique_ptr<QPrinter> printer);
    ~TZemPrinterTarget() override;

    /// A PDF file of one A4 landscape page at high resolution; needs no display server or
    /// printer. The file is written by `EndJob`.
    static std::unique_ptr<TZemPrinterTarget> ForPdfFile(const std::string& fileName);

    QPrinter& GetPrinter() const { return *m_printer; }

    void BeginJob(const std::string& title) override;
    int GetPageWidth() const override;
    int GetPageHeight() const override;
    double GetPixelsPerInchX() const override;
    double GetPixelsPerInchY() const override;
    void DrawPage(const QImage& picture) override;
    void EndJob(bool completed) override;

  private:
    /// Names the printer or the output file for messages.
    std::string Describe() const;

    std::unique_ptr<QPrinter> m_printer;
    std::unique_ptr<QPainter> m_painter; ///< active between BeginJob and EndJob
};

/// Screen pixels per inch of the primary screen (96 on both axes without a screen).
void ZemScreenPixelsPerInch(double& x, double& y);

/// Asks the user where to print `display`; null means cancelled.
using TZemPrintDialogHook = std::function<std::unique_ptr<IZemPrintTarget>(TZemDataDisplay&)>;
/// Installs `hook` (empty: the platform's print dialog in the display's window); returns the one
/// installed before. Tests install their own.
TZemPrintDialogHook ZemSetPrintDialogHook(TZemPrintDialogHook hook);

/// The toolbar's printer button: holds the picture, asks for a printer, prints and restores the
/// hold flag it found. A cancelled dialog leaves the display held (so play offers to resume),
/// and so does a failed print, whose error is thrown on.
void ZemPrintWithDialog(TZemDataDisplay& display);
