/*
 * Implements the shared controls of the property dialogs. A key typed in a TKipTextBox goes first
 * to its Enter, Escape or digit callback; HandleDialogKey then decides from the dialog's
 * OK-default state whether TKipDialog::keyPressEvent may see the key and close the dialog.
 * TKipNumberBox cleans its text to digits on every change and reads it through KipParseCount,
 * clamped to 1 … 500. The colour and font choosers go through process-wide hooks that tests
 * replace. A derived dialog must call SetOkButton before Enter or Escape can close it.
 */
#include "editors/KipPropertyControls.h"

#include "display/ZemCanvas.h"
#include "display/ZemDataDisplay.h"
#include "display/ZemFonts.h"

#include <QColorDialog>
#include <QFocusEvent>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>

// --- TKipDialog
// -----------------------------------------------------------------------------------

TKipDialog::TKipDialog(QWidget* parent) : QDialog(parent) {
}

// Clicking OK always closes with the Accepted result; being the default is what lets Enter and
// Escape reach it in keyPressEvent.
void TKipDialog::SetOkButton(QPushButton* ok) {
    m_ok = ok;
    m_ok->setDefault(true);
    QObject::connect(m_ok, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
}

// The new QVBoxLayout becomes the dialog's layout; the stretch pushes OK to the right.
// KipMakeButton clears autoDefault, and SetOkButton then makes OK the default.
void TKipDialog::LayOutAboveOk(QLayout* content) {
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(content);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    QPushButton* ok = KipMakeButton("OK", this);
    row->addWidget(ok);
    layout->addLayout(row);
    SetOkButton(ok);
}

// False before SetOkButton, and while a page has cleared the default during typing.
bool TKipDialog::IsOkDefault() const {
    return m_ok != nullptr && m_ok->isDefault();
}

void TKipDialog::SetOkDefault(bool value) {
    if (m_ok != nullptr) {
        m_ok->setDefault(value);
    }
}

void TKipDialog::keyPressEvent(QKeyEvent* event) {
    // Keypad Enter carries KeypadModifier, so it counts as plain; Shift+Return does not and goes
    // to QDialog.
    const bool plain = event->modifiers() == Qt::NoModifier ||
                       (event->modifiers() == Qt::KeypadModifier && event->key() == Qt::Key_Enter);
    if (plain) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter is accepted even when OK is not clicked, so QDialog's own default-button
            // handling never sees it; likewise Escape cannot close the dialog while a text is
            // being typed.
            if (IsOkDefault() && m_ok->isEnabled()) {
                m_ok->click();
            }
            event->accept();
            return;
        case Qt::Key_Escape:
            if (IsOkDefault()) {
                done(QDialog::Accepted);
            }
            event->accept();
            return;
        default:
            break;
        }
    }
    QDialog::keyPressEvent(event);
}

// The close box and every other reject path give the OK result.
void TKipDialog::reject() {
    done(QDialog::Accepted);
}

QPushButton* KipMakeButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    // Without this, a button taking the focus would become the default and take Enter away from
    // OK.
    button->setAutoDefault(false);
    return button;
}

QLabel* KipBuddyLabel(const QString& text, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

// --- TKipTextBox
// ----------------------------------------------------------------------------------

TKipTextBox::TKipTextBox(QWidget* parent) : QLineEdit(parent) {
}

// wasDefault is read before the handler runs, because the handler may call EndEdit and make OK the
// default again. Example: a name is typed (OK not default), Enter writes it and restores the
// default, but wasDefault is false, so the same Enter does not close the dialog. A box outside a
// TKipDialog counts as default. If the handler throws, consumed stays false.
bool TKipTextBox::HandleDialogKey(const std::function<bool()>& handler) {
    const auto* dialog = dynamic_cast<const TKipDialog*>(window());
    const bool wasDefault = dialog == nullptr || dialog->IsOkDefault();
    bool consumed = false;
    ZemGuard("handling a key in a text box", [&] { consumed = handler(); });
    return consumed || !wasDefault;
}

void TKipTextBox::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Enter or Escape without a handler falls through to QLineEdit's own handling.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_onEnter) {
        if (HandleDialogKey(m_onEnter)) {
            event->accept();
            return;
        }
    } else if (key == Qt::Key_Escape && m_onEscape) {
        if (HandleDialogKey(m_onEscape)) {
            event->accept();
            return;
        }
    } else if (m_digitsOnly) {
        // Keys held with Ctrl are commands (paste, select all), not typed characters.
        const QString text = event->text();
        const bool command = (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) != 0;
        // Keys with empty or non-printable text (Backspace, arrows) pass. Pasted non-digits are
        // removed later by the number box's TextChanged.
        if (!command && !text.isEmpty() && text.front().isPrint()) {
            const QChar c = text.front();
            if (text.size() != 1 || c < QLatin1Char('0') || c > QLatin1Char('9')) {
                event->accept(); // refused: only 0 to 9 and control keys
                return;
            }
            // m_onDigit runs before the digit is inserted.
            if (m_onDigit) {
                ZemGuard("typing a digit", m_onDigit);
            }
        }
    }
    QLineEdit::keyPressEvent(event);
}

void TKipTextBox::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // Opening the "..." menu beside a label box is no leaving.
    if (event->reason() != Qt::PopupFocusReason && m_onLeave) {
        ZemGuard("leaving a text box", m_onLeave);
    }
}

// --- TKipNumberBox
// --------------------------------------------------------------------------------

int KipParseCount(const QString& text, int emptyValue, int minimum, int maximum) {
    // Example: "a1b2" gives 12, and "x" gives emptyValue.
    bool anyDigit = false;
    int64_t value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            continue;
        }
        anyDigit = true;
        // Saturate well above the range: a long digit string must not wrap.
        value = std::min<int64_t>(value * 10 + (c.unicode() - '0'), int64_t{1} << 40);
    }
    if (!anyDigit) {
        return emptyValue;
    }
    // "0" gives minimum, and "99999999999" saturates, then clamps to maximum.
    return static_cast<int>(std::clamp<int64_t>(value, minimum, maximum));
}

TKipNumberBox::TKipNumberBox(QWidget* parent, int emptyValue)
    : QWidget(parent), m_edit(new TKipTextBox(this)), m_up(new QToolButton(this)),
      m_down(new QToolButton(this)), m_emptyValue(emptyValue) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Filters typed keys; pasted text is cleaned in TextChanged.
    m_edit->m_digitsOnly = true;
    m_edit->setMaximumWidth(64);
    layout->addWidget(m_edit);
    auto* arrows = new QVBoxLayout();
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->setSpacing(0);
    for (QToolButton* button : {m_up, m_down}) {
        button->setArrowType(button == m_up ? Qt::UpArrow : Qt::DownArrow);
        button->setAutoRepeat(true);
        // With no focus, clicking an arrow does not take the focus from the edit, so the leave
        // handling does not run.
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedWidth(16);
        // The two arrows split whatever height the row gives them, ignoring their own size hints.
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
        arrows->addWidget(button);
    }
    layout->addLayout(arrows);
    layout->addStretch(1);
    // Buddy labels and setFocus on the box reach the edit.
    setFocusProxy(m_edit);
    QObject::connect(m_edit, &QLineEdit::textChanged, this,
                     [this](const QString& text) { TextChanged(text); });
    QObject::connect(m_up, &QToolButton::clicked, this, [this] { Step(1); });
    QObject::connect(m_down, &QToolButton::clicked, this, [this] { Step(-1); });
    // Leaving shows the value the text stands for (an empty box shows what it counts as).
    m_edit->m_onLeave = [this] {
        // With emptyValue 1, an empty box shows "1"; "0" also shows "1", and "600" shows "500".
        const QString shown = QString::number(GetValue());
        // setText is skipped when nothing differs, since it would report the value through
        // TextChanged again.
        if (m_edit->text() != shown) {
            m_edit->setText(shown);
        }
        if (m_onLeave) {
            m_onLeave();
        }
    };
}

int TKipNumberBox::GetValue() const {
    return KipParseCount(m_edit->text(), m_emptyValue, kMinimum, kMaximum);
}

void TKipNumberBox::SetValue(int value) {
    m_edit->setText(QString::number(std::clamp(value, kMinimum, kMaximum)));
}

void TKipNumberBox::TextChanged(const QString& text) {
    QString digits;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digits += c;
        }
    }
    if (digits != text) {
        // The cursor is kept within the cleaned text. Example: "1a2" with the cursor at 3 becomes
        // "12" with the cursor at 2.
        const int cursor = std::min<int>(m_edit->cursorPosition(), static_cast<int>(digits.size()));
        m_edit->setText(digits); // reports the cleaned text through this handler again
        m_edit->setCursorPosition(cursor);
        // Returning here keeps the change from being reported twice: the re-entered call reports
        // the cleaned text.
        return;
    }
    if (m_onChange) {
        ZemGuard("changing a number", [this] { m_onChange(GetValue()); });
    }
}

// At 500 "up" asks for 501 and SetValue clamps it back to 500. An empty box with empty value 1
// steps down from 1 to 0, which is clamped to 1.
void TKipNumberBox::Step(int delta) {
    SetValue(GetValue() + delta);
}

// --- TKipLabelBox
// ---------------------------------------------------------------------------------

TKipLabelBox::TKipLabelBox(QWidget* parent, const std::vector<std::pair<QString, QString>>& items)
    : QWidget(parent), m_edit(new TKipTextBox(this)), m_button(new QToolButton(this)),
      m_menu(new QMenu(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // The edit takes all spare width, and the button keeps its size.
    layout->addWidget(m_edit, 1);
    m_button->setText("...");
    m_button->setPopupMode(QToolButton::InstantPopup);
    m_button->setMenu(m_menu);
    // Clicking "..." leaves the focus in the edit; the menu's popup focus does not count as
    // leaving.
    m_button->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_button);
    for (const auto& [text, placeholder] : items) {
        QAction* action = m_menu->addAction(text);
        // Each action captures its own copy of the placeholder; insert replaces the selection at
        // the caret.
        const QString inserted = placeholder;
        // With m_edit as context, the connection goes away with the edit.
        QObject::connect(action, &QAction::triggered, m_edit, [this, inserted] {
            ZemGuard("inserting a placeholder", [&] { m_edit->insert(inserted); });
        });
    }
    setFocusProxy(m_edit);
}

// --- TKipColorSwatch
// ------------------------------------------------------------------------------

TKipColorSwatch::TKipColorSwatch(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setAutoFillBackground(true);
    setFixedSize(25, 21);
    // Every swatch starts at colour 0 until a page sets it.
    SetColor(0);
}

void TKipColorSwatch::SetColor(TVokColor color) {
    m_color = color;
    QPalette palette = this->palette();
    // With autoFillBackground set, the Window colour fills the panel.
    palette.setColor(QPalette::Window, TZemCanvas::ToQColor(color));
    setPalette(palette);
    update();
}

QHBoxLayout* KipColorRow(TKipColorSwatch* swatch, QPushButton* button) {
    auto* row = new QHBoxLayout();
    row->addWidget(swatch);
    row->addWidget(button);
    row->addStretch(1);
    return row;
}

// --- Enumeration names
// ----------------------------------------------------------------------------

QStringList KipEnumNames(const std::vector<std::string>& valueNames, bool splitWords) {
    QStringList names;
    for (const std::string& valueName : valueNames) {
        // The leading lower-case prefix is skipped: "psSolid" starts at index 2. An all lower-case
        // name gives an empty string.
        size_t start = 0;
        while (start < valueName.size() &&
               std::islower(static_cast<unsigned char>(valueName[start]))) {
            ++start;
        }
        std::string name;
        for (size_t index = start; index < valueName.size(); ++index) {
            const char c = valueName[index];
            // The index > start test keeps a blank from leading: "HLine" becomes "H Line".
            if (splitWords && index > start && std::isupper(static_cast<unsigned char>(c))) {
                name += ' ';
            }
            name += c;
        }
        names << QString::fromStdString(name);
    }
    return names;
}

QStringList KipEnumNames(const TVokClassInfo& info, const char* property, bool splitWords) {
    // An unknown property gives an empty list.
    const TVokPropertyInfo* found = info.FindProperty(property);
    return found != nullptr ? KipEnumNames(found->GetValueNames(), splitWords) : QStringList();
}

// --- Colour and font dialogs
// ----------------------------------------------------------------------

namespace {

// Function-local statics, made on first use and shared by every dialog.
TKipColorDialogHook& ColorHook() {
    static TKipColorDialogHook s_hook;
    return s_hook;
}

TKipFontDialogHook& FontHook() {
    static TKipFontDialogHook s_hook;
    return s_hook;
}

} // namespace

TKipColorDialogHook KipSetColorDialogHook(TKipColorDialogHook hook) {
    // The previous hook is returned so a test can put it back.
    return std::exchange(ColorHook(), std::move(hook));
}

TKipFontDialogHook KipSetFontDialogHook(TKipFontDialogHook hook) {
    return std::exchange(FontHook(), std::move(hook));
}

bool KipChooseColor(QWidget* parent, TVokColor& color) {
    // A copy, so the call keeps its hook even if that hook installs another.
    const TKipColorDialogHook hook = ColorHook();
    if (hook) {
        return hook(parent, color);
    }
    const QColor chosen = QColorDialog::getColor(TZemCanvas::ToQColor(color), parent);
    // An invalid QColor means the dialog was cancelled; color is left as it was.
    if (!chosen.isValid()) {
        return false;
    }
    color = TZemCanvas::FromQColor(chosen);
    return true;
}

bool KipChooseFont(QWidget* parent, TVokFont& font) {
    const TKipFontDialogHook hook = FontHook();
    if (hook) {
        return hook(parent, font);
    }
    bool accepted = false;
    const QFont chosen =
        QFontDialog::getFont(&accepted, TZemCanvas::ToQFont(ZemFontDescOf(font)), parent);
    if (!accepted) {
        return false;
    }
    // Only these four Qt style flags map; colour and charset come from the old font, because the
    // dialog does not choose them.
    TVokFontStyles style;
    if (chosen.bold()) {
        style.Include(fsBold);
    }
    if (chosen.italic()) {
        style.Include(fsItalic);
    }
    if (chosen.underline()) {
        style.Include(fsUnderline);
    }
    if (chosen.strikeOut()) {
        style.Include(fsStrikeOut);
    }
    // Forms keep character heights in pixels as negative numbers.
    const int pixels = chosen.pixelSize() > 0
                           ? chosen.pixelSize()
                           : std::max(1, static_cast<int>(chosen.pointSizeF() * 96.0 / 72.0 + 0.5));
    // Example: a 12-point choice with no pixel size gives 12 × 96 / 72 + 0.5 = 16.5, so 16 pixels
    // and a height of -16.
    TVokFont result(chosen.family().toStdString(), -pixels, font.GetColor(), style);
    result.SetCharset(font.GetCharset());
    font.Assign(result);
    return true;
}
