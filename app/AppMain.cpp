// audio-recorder-demo: the program. Opens the window "Audio Recorder Demo", which starts live
// capture from the default capture device when it is first shown, and runs until the window
// closes. The options only serve unattended runs (screenshots, smoke tests):
//   --quit-after SECONDS   close the window as the user would after that long
//   --screenshot FILE.png  write a picture of the window's client area when it closes
//   --help, --version
// Exit codes: 0 done, 1 the window could not be built or the screenshot not written, 2 bad
// arguments.
#include "app/Unit1.h"
#include "display/ZemDataDisplay.h"
#include "editors/ZemScopePropertiesForm.h"

#include <QApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr const char* kProgram = "audio-recorder-demo";
constexpr const char* kUsage =
    "usage: audio-recorder-demo [--quit-after SECONDS] [--screenshot FILE.png] [--help] "
    "[--version]";

struct TOptions {
    std::optional<double> m_quitAfter;
    std::string m_screenshot;
};

/// Parses the command line. Returns the exit code when the program should end at once.
std::optional<int> ParseOptions(int argc, char** argv, TOptions& options) {
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        if (argument == "--help") {
            std::cout
                << kUsage << "\n\n"
                << "Captures live sound from the default capture device, mixes it with three\n"
                   "test signals and shows everything on three scopes and a waterfall.\n\n"
                   "  --quit-after SECONDS   close the window after SECONDS (0 to 86400)\n"
                   "  --screenshot FILE.png  write a picture of the window when it closes\n"
                   "  --help                 show this text\n"
                   "  --version              show the version\n";
            return 0;
        }
        if (argument == "--version") {
            std::cout << kProgram << " " << AUDIO_RECORDER_DEMO_VERSION << "\n";
            return 0;
        }
        if (argument == "--quit-after" || argument == "--screenshot") {
            if (index + 1 >= argc) {
                std::cerr << kProgram << ": " << argument << " expects "
                          << (argument == "--quit-after" ? "a number of seconds" : "a file name")
                          << "\n"
                          << kUsage << "\n";
                return 2;
            }
            const std::string value = argv[++index];
            if (argument == "--screenshot") {
                options.m_screenshot = value;
                continue;
            }
            char* end = nullptr;
            const double seconds = std::strtod(value.c_str(), &end);
            if (value.empty() || *end != '\0' || !(seconds >= 0.0) || seconds > 86400.0) {
                std::cerr << kProgram << ": --quit-after expects a number of seconds from 0 to "
                          << "86400, found '" << value << "'\n";
                return 2;
            }
            options.m_quitAfter = seconds;
            continue;
        }
        std::cerr << kProgram << ": unknown option '" << argument << "'\n" << kUsage << "\n";
        return 2;
    }
    return std::nullopt;
}

bool HasDisplayServer() {
    return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr ||
           std::getenv("QT_QPA_PLATFORM") != nullptr;
}

/// The program's window, the parent of message boxes.
QPointer<QWidget> s_window;

/// Errors that reach an event boundary: one line on standard error always, and a message box
/// when there is a screen to show it on. The box does not block, so a running capture and a
/// pending `--quit-after` go on.
void ReportError(const std::string& message) {
    std::cerr << kProgram << ": " << message << std::endl;
    const QString platform = QGuiApplication::platformName();
    if (platform == "offscreen" || platform == "minimal") {
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Critical, "Audio Recorder Demo",
                                QString::fromStdString(message), QMessageBox::Ok, s_window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

std::atomic<bool> s_stopRequested{false};

extern "C" void RequestStop(int) {
    s_stopRequested.store(true);
}

/// Watches the window close: writes its picture first when asked to, then ends the event loop
/// (a message box still open would otherwise keep it running).
class TCloseWatcher final : public QObject {
  public:
    TCloseWatcher(QWidget* window, std::string screenshot)
        : QObject(window), m_window(window), m_screenshot(std::move(screenshot)) {}

    bool ScreenshotFailed() const { return m_failed; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_window && event->type() == QEvent::Close && !m_closed) {
            m_closed = true;
            if (!m_screenshot.empty() &&
                !m_window->grab().save(QString::fromStdString(m_screenshot), "PNG")) {
                m_failed = true;
                ReportError("Cannot write the screenshot " + m_screenshot +
                            ": expected a writable PNG file name");
            }
            QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                      Qt::QueuedConnection);
        }
        return false;
    }

  private:
    QPointer<QWidget> m_window;
    std::string m_screenshot;
    bool m_closed = false;
    bool m_failed = false;
};

} // namespace

int main(int argc, char** argv) {
    TOptions options;
    if (const std::optional<int> exitCode = ParseOptions(argc, argv, options)) {
        return *exitCode;
    }
    if (!HasDisplayServer()) {
        if (!options.m_quitAfter && options.m_screenshot.empty()) {
            std::cerr << kProgram
                      << ": no display server (neither DISPLAY nor WAYLAND_DISPLAY is set); run "
                         "it on a desktop, or under xvfb-run, or with --quit-after and "
                         "--screenshot to render offscreen\n";
            return 1;
        }
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(kProgram);
    QApplication::setApplicationVersion(AUDIO_RECORDER_DEMO_VERSION);
    QGuiApplication::setDesktopFileName(kProgram);

    InitializeWindowProgram();
    ZemSetErrorReporter(ReportError);
    KipInstallPropertyDialogs();

    std::unique_ptr<TForm1> form;
    try {
        form = CreateForm1();
    } catch (const std::exception& error) {
        std::cerr << kProgram << ": cannot build the window: " << error.what() << "\n";
        return 1;
    }
    QWidget* window = form->GetWidget();
    s_window = window;
    auto* closeWatcher = new TCloseWatcher(window, options.m_screenshot);
    window->installEventFilter(closeWatcher);

    std::signal(SIGINT, RequestStop);
    std::signal(SIGTERM, RequestStop);
    QTimer stopPoll;
    QObject::connect(&stopPoll, &QTimer::timeout, [&form] {
        if (s_stopRequested.load()) {
            form->Close();
        }
    });
    stopPoll.start(100);
    if (options.m_quitAfter) {
        QTimer::singleShot(static_cast<int>(*options.m_quitAfter * 1000.0), window,
                           [&form] { form->Close(); });
    }

    form->Show();
    // A window that closed during start-up leaves no event loop to run.
    const int status = form->IsShowing() ? QApplication::exec() : 0;
    const bool screenshotFailed = closeWatcher->ScreenshotFailed();
    stopPoll.stop();
    form.reset();
    return status != 0 ? status : (screenshotFailed ? 1 : 0);
}
