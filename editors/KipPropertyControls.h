#pragma once

// The controls every property dialog is built from: the dialog base with its OK button that is
// both the default and the cancel button, text boxes that report Enter, Escape, typing and
// leaving, number boxes with up and down buttons (1 to 500), label format boxes with a menu of
// placeholders, colour swatches, the lists of enumeration names, and the colour and font dialogs
// (behind hooks, so tests run without a person to answer them).
//
// GUI thread only. Every callback runs inside the display error guard: an exception is reported
// and the dialog carries on.

#include "pins/VokGraphicsObjects.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class QHBoxLayout;
class QKeyEvent;
class QLayout;
class QMenu;
class QPushButton;
class QToolButton;

/// A modal dialog whose OK button closes it with the OK result, as the default button (Enter)
/// and as the cancel button (Escape, the window's close box). While OK is not the default
/// (a text is being typed) Enter and Escape do not close the dialog.
class TKipDialog : public QDialog {
    Q_OBJECT

  public:
    explicit TKipDialog(QWidget* parent);

    /// The OK button (made by the derived dialog, which calls `SetOkButton` once).
    QPushButton* GetOkButton() const { return m_ok; }
    bool IsOkDefault() const;
    void SetOkDefault(bool value);

  protected:
    void SetOkButton(QPushButton* ok);
    /// Lays the dialog out as `content` above an "OK" button at the bottom right, which becomes
    /// the OK button (the small editors).
    void LayOutAboveOk(QLayout* content);
    void keyPressEvent(QKeyEvent* event) override;
    /// Closes with the OK result: there is nothing to cancel, every change is applied at once.
    void reject() override;

  private:
    QPushButton* m_ok = nullptr;
};

/// A push button that never becomes the default by taking the focus (only OK is ever default).
QPushButton* KipMakeButton(const QString& text, QWidget* parent);
/// A label whose mnemonic ("&Name") moves the focus to `buddy`.
QLabel* KipBuddyLabel(const QString& text, QWidget* buddy, QWidget* parent);

/// A one-line text box that reports its keys to the page it sits on.
///
/// Enter and Escape go to `m_onEnter` / `m_onEscape` first; the dialog sees the key (and may
/// close) only when the handler did not consume it (answered false) and OK was the default
/// before the key, as in a dialog that looks at the key before the box does. With `m_digitsOnly`
/// any printable key other than 0 to 9 is refused (control keys, paste and editing keys pass),
/// and a digit calls `m_onDigit`. `m_onLeave` runs when the focus leaves the box (not for a
/// popup menu opened from beside it).
class TKipTextBox : public QLineEdit {
    Q_OBJECT

  public:
    explicit TKipTextBox(QWidget* parent = nullptr);

    std::function<bool()> m_onEnter;
    std::function<bool()> m_onEscape;
    std::function<void()> m_onDigit;
    std::function<void()> m_onLeave;
    bool m_digitsOnly = false;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    /// Runs `handler` for the key; true when the key must go no further.
    bool HandleDialogKey(const std::function<bool()>& handler);
};

/// Reads a number box text: every character other than 0 to 9 is ignored, an empty text gives
/// `emptyValue`, and the value saturates and is clamped to `minimum` … `maximum` (a long digit
/// string gives `maximum`, never a wrapped value).
int KipParseCount(const QString& text, int emptyValue, int minimum, int maximum);

/// A number box with up and down buttons for 1 … 500. On every change the characters other than
/// 0 to 9 are removed and `m_onChange` gets the value (`KipParseCount` with the empty value given
/// at construction). Leaving the box shows the value it stands for.
class TKipNumberBox : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kMinimum = 1;
    static constexpr int kMaximum = 500;

    explicit TKipNumberBox(QWidget* parent = nullptr, int emptyValue = 1);

    TKipTextBox* GetEdit() const { return m_edit; }
    QToolButton* GetUpButton() const { return m_up; }
    QToolButton* GetDownButton() const { return m_down; }
    int GetValue() const;
    /// Shows `value` (calls `m_onChange` like any other change).
    void SetValue(int value);

    std::function<void(int)> m_onChange;
    /// Runs after the box was left (and shows its value).
    std::function<void()> m_onLeave;

  private:
    void TextChanged(const QString& text);
    void Step(int delta);

    TKipTextBox* m_edit;
    QToolButton* m_up;
    QToolButton* m_down;
    int m_emptyValue;
};

/// A label format box: a text box and a "..." button whose menu inserts placeholders at the
/// caret, replacing the selection.
class TKipLabelBox : public QWidget {
    Q_OBJECT

  public:
    /// `items` pairs a menu text with the text it inserts.
    TKipLabelBox(QWidget* parent, const std::vector<std::pair<QString, QString>>& items);

    TKipTextBox* GetEdit() const { return m_edit; }
    QToolButton* GetMenuButton() const { return m_button; }
    QMenu* GetMenu() const { return m_menu; }

  private:
    TKipTextBox* m_edit;
    QToolButton* m_button;
    QMenu* m_menu;
};

/// A small panel filled with a colour.
class TKipColorSwatch : public QFrame {
    Q_OBJECT

  public:
    explicit TKipColorSwatch(QWidget* parent = nullptr);
    TVokColor GetColor() const { return m_color; }
    void SetColor(TVokColor color);

  private:
    TVokColor m_color = 0;
};

/// A colour swatch with its "&Color..." button on one row.
QHBoxLayout* KipColorRow(TKipColorSwatch* swatch, QPushButton* button);

/// The names a list shows for the values of the enumeration property `property` of `info`, in
/// declaration order: the lower-case prefix removed ("psSolid" → "Solid") and, with
/// `splitWords`, a blank put before every upper-case letter after the first character
/// ("TriangleUp" → "Triangle Up", "HLine" → "H Line").
QStringList KipEnumNames(const TVokClassInfo& info, const char* property, bool splitWords);
/// The same for a list of value names.
QStringList KipEnumNames(const std::vector<std::string>& valueNames, bool splitWords);

/// Asks for a colour, starting from `color`; true (with `color` changed) when one was chosen.
using TKipColorDialogHook = std::function<bool(QWidget* parent, TVokColor& color)>;
/// Asks for a font, starting from `font`; true (with `font` changed) when one was chosen.
using TKipFontDialogHook = std::function<bool(QWidget* parent, TVokFont& font)>;
/// Install a hook (empty: the platform's colour or font dialog); each returns the one before.
TKipColorDialogHook KipSetColorDialogHook(TKipColorDialogHook hook);
TKipFontDialogHook KipSetFontDialogHook(TKipFontDialogHook hook);
bool KipChooseColor(QWidget* parent, TVokColor& color);
bool KipChooseFont(QWidget* parent, TVokFont& font);
