#pragma once

// What the property dialog tests share: the scope and waterfall rigs of the display tests, a way
// to look at a modal dialog while it runs (with a watchdog), the texts a dialog shows, and
// scoped replacements of the colour, font and properties hooks.

#include "tests/display/ScopeTestSupport.h"
#include "tests/waterfall/WaterfallTestSupport.h"

#include "display/ZemPropertiesHook.h"
#include "editors/KipPropertyControls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace editorstest {

/// Runs `open` (which shows a modal dialog and returns when it closes), calls `inspect` with the
/// dialog while it is open, then closes it with OK. Fails when no dialog appeared within 5 s
/// (then `open` has returned without one, or the dialog is closed by the watchdog).
inline void WithModalDialog(const std::function<void()>& open,
                            const std::function<void(QDialog&)>& inspect) {
    bool inspected = false;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog != nullptr && !inspected) {
            inspected = true;
            inspect(*dialog);
            dialog->done(QDialog::Accepted);
        } else if (dialog != nullptr || clock.elapsed() > 5000) {
            poll.stop();
            if (dialog != nullptr) {
                dialog->done(QDialog::Accepted); // the watchdog: never hang on a dialog
            }
        }
    });
    poll.start();
    open();
    poll.stop();
    EXPECT_TRUE(inspected) << "no modal dialog was shown";
}

/// Every text `widget` and its descendants show: label texts, button and check box texts,
/// group box titles and the tab texts of inner page controls (`withTabs`), in a sorted list.
inline std::vector<std::string> TextsOf(const QWidget& widget, bool withTabs = true) {
    std::vector<std::string> texts;
    auto add = [&](const QString& text) {
        if (!text.isEmpty()) {
            texts.push_back(text.toStdString());
        }
    };
    for (const QObject* child : widget.findChildren<QObject*>()) {
        if (const auto* label = qobject_cast<const QLabel*>(child)) {
            add(label->text());
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(child)) {
            add(button->text());
        } else if (const auto* group = qobject_cast<const QGroupBox*>(child)) {
            add(group->title());
        } else if (const auto* tabs = qobject_cast<const QTabWidget*>(child); tabs && withTabs) {
            for (int index = 0; index < tabs->count(); ++index) {
                add(tabs->tabText(index));
            }
        }
    }
    std::sort(texts.begin(), texts.end());
    return texts;
}

/// The items of every combo box under `widget`, by the text of the label that names it.
inline std::map<std::string, std::vector<std::string>> ListsOf(const QWidget& widget) {
    std::map<std::string, std::vector<std::string>> lists;
    for (const QLabel* label : widget.findChildren<QLabel*>()) {
        if (const auto* box = qobject_cast<const QComboBox*>(label->buddy())) {
            std::vector<std::string>& items = lists[label->text().toStdString()];
            for (int index = 0; index < box->count(); ++index) {
                items.push_back(box->itemText(index).toStdString());
            }
        }
    }
    return lists;
}

/// Replaces a hook for its lifetime.
template <class Hook> class THookScope {
  public:
    using TSetter = Hook (*)(Hook);
    THookScope(TSetter setter, Hook hook) : m_setter(setter), m_old(setter(std::move(hook))) {}
    ~THookScope() { m_setter(std::move(m_old)); }
    THookScope(const THookScope&) = delete;
    THookScope& operator=(const THookScope&) = delete;

  private:
    TSetter m_setter;
    Hook m_old;
};

} // namespace editorstest
