// form-run FILE [--seconds S] [--enable NAME]... [--snapshot NAME=FILE.png|.jpg|.bmp]...
//          [--print NAME=FILE.pdf]...
//
// Reads a form description with every class of the window registered, sets `Enabled` on the named
// components, lets the graph run for S seconds of wall time on an event loop, then writes each
// named display's picture at the display's size from the description: a PNG for a ".png" name,
// otherwise through the display's image export (JPEG for ".jpg" and ".jpeg", BMP for anything
// else), and prints each display named with --print into a one-page PDF through the display's
// printing. Without a display server the offscreen platform is used.
//
// Exit codes: 0 done, 1 a bad description ("FILE:LINE:COLUMN: message") or a failed step (one
// line naming the component), 2 bad arguments.
#include "app/Unit1.h"
#include "display/ZemImageExport.h"
#include "display/ZemPrintTarget.h"
#include "display/ZemScope.h"
#include "pins/VokComponent.h"
#include "pins/VokFormReader.h"
#include "pins/VokFormText.h"
#include "pins/VokPin.h"
#include "waterfall/ZemWaterfall.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QTimer>

#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct TOptions {
    std::string m_file;
    double m_seconds = 0.0;
    std::vector<std::string> m_enable;
    std::vector<std::pair<std::string, std::string>> m_snapshots;
    std::vector<std::pair<std::string, std::string>> m_prints;
};

constexpr const char* kUsage =
    "usage: form-run FILE [--seconds S] [--enable NAME]... [--snapshot NAME=FILE.png]... "
    "[--print NAME=FILE.pdf]...";

/// Splits "NAME=FILE"; false when either side is empty.
bool SplitPair(const std::string& pair, std::pair<std::string, std::string>& parts) {
    const size_t equals = pair.find('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == pair.size()) {
        return false;
    }
    parts = {pair.substr(0, equals), pair.substr(equals + 1)};
    return true;
}

/// Parses the command line; false (after a message) for anything it does not understand.
bool ParseOptions(int argc, char** argv, TOptions& options) {
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        auto value = [&](const char* what) -> const char* {
            if (index + 1 >= argc) {
                std::cerr << "form-run: " << argument << " expects " << what << "\n";
                return nullptr;
            }
            return argv[++index];
        };
        if (argument == "--seconds") {
            const char* text = value("a number of seconds");
            if (text == nullptr) {
                return false;
            }
            char* end = nullptr;
            options.m_seconds = std::strtod(text, &end);
            if (end == text || *end != '\0' || !(options.m_seconds >= 0.0) ||
                options.m_seconds > 86400.0) {
                std::cerr << "form-run: --seconds expects a number from 0 to 86400, found '" << text
                          << "'\n";
                return false;
            }
        } else if (argument == "--enable") {
            const char* text = value("a component name");
            if (text == nullptr) {
                return false;
            }
            options.m_enable.emplace_back(text);
        } else if (argument == "--snapshot" || argument == "--print") {
            const bool print = argument == "--print";
            const char* expected = print ? "NAME=FILE.pdf" : "NAME=FILE.png";
            const char* text = value(expected);
            if (text == nullptr) {
                return false;
            }
            std::pair<std::string, std::string> parts;
            if (!SplitPair(text, parts)) {
                std::cerr << "form-run: " << argument << " expects " << expected << ", found '"
                          << text << "'\n";
                return false;
            }
            (print ? options.m_prints : options.m_snapshots).push_back(parts);
        } else if (!argument.empty() && argument[0] == '-') {
            std::cerr << "form-run: unknown option " << argument << "\n";
            return false;
        } else if (options.m_file.empty()) {
            options.m_file = argument;
        } else {
            std::cerr << "form-run: only one description may be given, found '" << argument
                      << "' as well\n";
            return false;
        }
    }
    if (options.m_file.empty()) {
        std::cerr << "form-run: no description given\n";
        return false;
    }
    return true;
}

/// The component named `name` among those `root` owns (or the root itself).
TVokComponent& FindNamed(TVokComponent& root, const std::string& name) {
    if (root.GetName() == name) {
        return root;
    }
    if (TVokComponent* found = root.FindComponent(name)) {
        return *found;
    }
    throw std::runtime_error("no component named '" + name + "' in the description");
}

void Enable(TVokComponent& root, const std::string& name) {
    TVokComponent& component = FindNamed(root, name);
    const TVokPropertyInfo* property = component.GetClassInfo().FindProperty("Enabled");
    if (property == nullptr || property->GetKind() != pkBool) {
        throw std::runtime_error("component '" + name + "' (" +
                                 component.GetClassInfo().GetClassName() +
                                 ") has no Enabled property to set");
    }
    property->Set(&component, true);
}

TZemDataDisplay& FindDisplay(TVokComponent& root, const std::string& name) {
    auto* display = dynamic_cast<TZemDataDisplay*>(&FindNamed(root, name));
    if (display == nullptr) {
        throw std::runtime_error("component '" + name + "' is not a display, expected one to " +
                                 "take a picture of");
    }
    display->CheckNewData();
    return *display;
}

void Snapshot(TVokComponent& root, const std::string& name, const std::string& path) {
    TZemDataDisplay& display = FindDisplay(root, name);
    if (QFileInfo(QString::fromStdString(path)).suffix().compare("png", Qt::CaseInsensitive) != 0) {
        ZemSavePicture(display, path);
        return;
    }
    const QImage picture = display.RenderPicture();
    if (!picture.save(QString::fromStdString(path), "PNG")) {
        throw std::runtime_error("cannot write the picture of '" + name + "' to " + path);
    }
}

void PrintToPdf(TVokComponent& root, const std::string& name, const std::string& path) {
    TZemDataDisplay& display = FindDisplay(root, name);
    std::unique_ptr<TZemPrinterTarget> target = TZemPrinterTarget::ForPdfFile(path);
    display.Print(*target);
}

} // namespace

int main(int argc, char** argv) {
    TOptions options;
    if (!ParseOptions(argc, argv, options)) {
        std::cerr << kUsage << "\n";
        return 2;
    }
    if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr &&
        std::getenv("WAYLAND_DISPLAY") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication application(argc, argv);
    const std::string& path = options.m_file;
    std::ifstream file(path, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    if (!file.is_open() || file.bad()) {
        std::cerr << path << ":1:1: cannot read the file, expected a readable description\n";
        return 1;
    }
    std::unique_ptr<TVokComponent> root;
    try {
        InitializeWindowProgram();
        TVokFormReader reader(path);
        // Handlers belong to a program that shows the window; any name is accepted here.
        reader.SetEventResolver([](TVokComponent&, const TVokPropertyInfo&, const std::string&) {
            return TVokEventValue{};
        });
        root = reader.Read(contents.str());
    } catch (const EVokFormError& error) {
        std::cerr << error.what() << '\n';
        return 1;
    } catch (const std::exception& error) {
        std::cerr << path << ":1:1: " << error.what() << '\n';
        return 1;
    }
    int status = 0;
    try {
        for (const std::string& name : options.m_enable) {
            Enable(*root, name);
        }
        QEventLoop loop;
        QTimer::singleShot(static_cast<int>(options.m_seconds * 1000.0), &loop, &QEventLoop::quit);
        loop.exec();
        for (const auto& [name, picture] : options.m_snapshots) {
            Snapshot(*root, name, picture);
        }
        for (const auto& [name, pdf] : options.m_prints) {
            PrintToPdf(*root, name, pdf);
        }
    } catch (const std::exception& error) {
        std::cerr << "form-run: " << error.what() << '\n';
        status = 1;
    }
    // Stop every producer before the displays go: components stop their threads as they are
    // freed, and freeing the root frees the whole tree.
    for (const std::string& name : options.m_enable) {
        try {
            TVokComponent& component = FindNamed(*root, name);
            component.GetClassInfo().SetValue(&component, "Enabled", false);
        } catch (...) {
            // Already reported above.
        }
    }
    // What the streams went on after: reported, not fatal.
    for (const std::string& line : DescribeDataErrors(*root)) {
        std::cerr << "form-run: warning: " << line << '\n';
    }
    root.reset();
    return status;
}
