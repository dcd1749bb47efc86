/*
 * Implements the push button, option button, slider and edit box. Each class describes its
 * published properties in a static class info, keeps the values in members, and copies them into
 * its Qt widget once `GetExistingWidget` returns one. Widget signals come back through the same
 * setters. The setters compare or clamp the value, update the widget with its signals blocked, and
 * raise the named event unless the control is loading. `RegisterControlClasses` hands the
 * container classes and these four to the form reader.
 */
#include "app/ZemInputControls.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>

namespace {

QString ToQString(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

// --- TButton ----------------------------------------------------------------------------------

const TVokClassInfo& TButton::ClassInfo() {
    using T = TButton;
    // Built on the first call and shared afterwards; the parent info links in `TZemWinControl`'s
    // properties.
    static const TVokClassInfo info(
        "TButton", &TZemWinControl::ClassInfo(), TVokClassInfo::FactoryOf<T>,
        {
            TVokProp::String("Caption", &T::GetCaption, &T::SetCaption, ""),
            TVokProp::Event("OnClick", &T::GetOnClick, &T::SetOnClick),
        });
    return info;
}

TButton::TButton(TVokComponent* owner) : TZemWinControl(owner) {
    // `TabStop` starts true here; the option button leaves the inherited default.
    InitTabStop(true);
}

void TButton::SetCaption(const std::string& value) {
    m_caption = value;
    // The cast relies on the widget being the `QPushButton` made by `CreateWidget`; before that
    // only the member changes.
    if (auto* button = static_cast<QPushButton*>(GetExistingWidget())) {
        button->setText(ToQString(value));
    }
}

void TButton::Click() {
    // A disabled button ignores both user presses (routed here by `CreateWidget`) and calls made
    // in code.
    if (GetEnabled()) {
        ZemFireEvent(m_onClick, *this, "clicking " + GetName());
    }
}

QWidget* TButton::CreateWidget() {
    auto* button = new QPushButton(ToQString(m_caption));
    ApplyCommonState(*button);
    QObject::connect(button, &QPushButton::clicked, [this] { Click(); });
    return button;
}

// --- TRadioButton -----------------------------------------------------------------------------

const TVokClassInfo& TRadioButton::ClassInfo() {
    using T = TRadioButton;
    static const TVokClassInfo info(
        "TRadioButton", &TZemWinControl::ClassInfo(), TVokClassInfo::FactoryOf<T>,
        {
            TVokProp::String("Caption", &T::GetCaption, &T::SetCaption, ""),
            TVokProp::Bool("Checked", &T::GetChecked, &T::SetChecked, false),
            TVokProp::Event("OnClick", &T::GetOnClick, &T::SetOnClick),
        });
    return info;
}

TRadioButton::TRadioButton(TVokComponent* owner) : TZemWinControl(owner) {
}

void TRadioButton::SetCaption(const std::string& value) {
    m_caption = value;
    if (auto* button = static_cast<QRadioButton*>(GetExistingWidget())) {
        button->setText(ToQString(value));
    }
}

void TRadioButton::StoreChecked(bool value) {
    m_checked = value;
    // The blocker stops `clicked` and `toggled` from calling back into `SetChecked` or the toggled
    // handler while the state is forced.
    if (auto* button = static_cast<QRadioButton*>(GetExistingWidget())) {
        // Qt keeps one button of a group checked: lift that rule to clear the last one.
        const QSignalBlocker blocker(button);
        button->setAutoExclusive(false);
        button->setChecked(value);
        button->setAutoExclusive(true);
    }
}

void TRadioButton::SetChecked(bool value) {
    // Checking a button that is already checked returns here, so it raises no second `OnClick` and
    // does not clear the siblings again.
    if (value == m_checked) {
        return;
    }
    StoreChecked(value);
    // Clearing touches only this button and raises nothing.
    if (!value) {
        return;
    }
    // Example: A, B and C share a panel and B is checked; `SetChecked(true)` on C stores C, clears
    // A and B, then raises C's `OnClick`. Without a `TZemWinControl` parent, no sibling is
    // cleared.
    if (auto* parent = dynamic_cast<TZemWinControl*>(GetParentComponent())) {
        for (TZemControl* sibling : parent->GetChildControls()) {
            if (auto* other = dynamic_cast<TRadioButton*>(sibling);
                other != nullptr && other != this) {
                other->StoreChecked(false);
            }
        }
    }
    // While a description is read, siblings are still cleared, so the last button read with
    // `Checked = true` stays checked.
    if (!IsLoading()) {
        ZemFireEvent(m_onClick, *this, "choosing " + GetName());
    }
}

QWidget* TRadioButton::CreateWidget() {
    auto* button = new QRadioButton(ToQString(m_caption));
    ApplyCommonState(*button);
    button->setChecked(m_checked);
    // Only checking is forwarded; the toggled handler below covers buttons that Qt clears.
    QObject::connect(button, &QRadioButton::clicked, [this](bool checked) {
        if (checked) {
            SetChecked(true);
        }
    });
    // Qt clears the other buttons of the group itself; follow it.
    QObject::connect(button, &QRadioButton::toggled, [this](bool checked) {
        if (!checked) {
            m_checked = false;
        }
    });
    return button;
}

// --- TTrackBar --------------------------------------------------------------------------------

const TVokClassInfo& TTrackBar::ClassInfo() {
    using T = TTrackBar;
    static const TVokClassInfo info(
        "TTrackBar", &TZemWinControl::ClassInfo(), TVokClassInfo::FactoryOf<T>,
        {
            TVokProp::Integer("Frequency", &T::GetFrequency, &T::SetFrequency, 1),
            TVokProp::Integer("LineSize", &T::GetLineSize, &T::SetLineSize, 1),
            TVokProp::Integer("Max", &T::GetMax, &T::SetMax, 10),
            TVokProp::Integer("Min", &T::GetMin, &T::SetMin, 0),
            TVokProp::Enum("Orientation", {"trHorizontal", "trVertical"}, &T::GetOrientation,
                           &T::SetOrientation, trHorizontal),
            TVokProp::Integer("PageSize", &T::GetPageSize, &T::SetPageSize, 2),
            TVokProp::Integer("Position", &T::GetPosition, &T::SetPosition, 0),
            TVokProp::Event("OnChange", &T::GetOnChange, &T::SetOnChange),
        });
    return info;
}

TTrackBar::TTrackBar(TVokComponent* owner) : TZemWinControl(owner) {
    InitTabStop(true);
}

void TTrackBar::SetFrequency(int value) {
    // Zero means no ticks (see `Configure`); negative values become zero.
    m_frequency = std::max(0, value);
    ApplyToWidget();
}

void TTrackBar::SetLineSize(int value) {
    m_lineSize = std::max(1, value);
    ApplyToWidget();
}

void TTrackBar::SetMax(int value) {
    m_max = value;
    // Example: with Min 0 and Position 7, `SetMax(5)` leaves Min 0 and Position 5. `SetMax(-3)`
    // moves both Min and Position to −3. Clamping here raises no `OnChange`.
    m_min = std::min(m_min, value);
    m_position = std::clamp(m_position, m_min, m_max);
    ApplyToWidget();
}

void TTrackBar::SetMin(int value) {
    m_min = value;
    m_max = std::max(m_max, value);
    m_position = std::clamp(m_position, m_min, m_max);
    ApplyToWidget();
}

void TTrackBar::SetOrientation(TZemTrackBarOrientation value) {
    m_orientation = value;
    ApplyToWidget();
}

void TTrackBar::SetPageSize(int value) {
    m_pageSize = std::max(1, value);
    ApplyToWidget();
}

void TTrackBar::SetPosition(int value) {
    // The value is clamped before the comparison. With Max 10 and Position 10, `SetPosition(15)`
    // changes nothing and raises nothing.
    value = std::clamp(value, m_min, m_max);
    if (value == m_position) {
        return;
    }
    m_position = value;
    // The widget is updated before the event, so a handler sees the slider already at the new
    // value.
    ApplyToWidget();
    if (!IsLoading()) {
        ZemFireEvent(m_onChange, *this, "moving " + GetName());
    }
}

void TTrackBar::ApplyToWidget() {
    if (auto* slider = static_cast<QSlider*>(GetExistingWidget())) {
        Configure(*slider);
    }
}

void TTrackBar::Configure(QSlider& widget) const {
    QSlider* slider = &widget;
    // Blocking `valueChanged` keeps `setRange` and `setValue` from re-entering `SetPosition`.
    const QSignalBlocker blocker(slider);
    const bool vertical = m_orientation == trVertical;
    slider->setOrientation(vertical ? Qt::Vertical : Qt::Horizontal);
    // A vertical slider has its minimum at the top, and the keys move the thumb the way they
    // point.
    slider->setInvertedAppearance(vertical);
    slider->setInvertedControls(vertical);
    // The range is set before the value, so `setValue` is not clamped to the old range.
    slider->setRange(m_min, m_max);
    slider->setValue(m_position);
    slider->setSingleStep(m_lineSize);
    slider->setPageStep(m_pageSize);
    slider->setTickInterval(m_frequency);
    slider->setTickPosition(m_frequency == 0 ? QSlider::NoTicks
                            : vertical       ? QSlider::TicksRight
                                             : QSlider::TicksBelow);
}

QWidget* TTrackBar::CreateWidget() {
    auto* slider = new QSlider();
    ApplyCommonState(*slider);
    Configure(*slider);
    // A user move goes through `SetPosition`. The value is already stored when `Configure` writes
    // it back, so it is not reported twice.
    QObject::connect(slider, &QSlider::valueChanged, [this](int value) { SetPosition(value); });
    return slider;
}

// --- TEdit ------------------------------------------------------------------------------------

const TVokClassInfo& TEdit::ClassInfo() {
    using T = TEdit;
    static const TVokClassInfo info(
        "TEdit", &TZemWinControl::ClassInfo(), TVokClassInfo::FactoryOf<T>,
        {
            TVokProp::String("Text", &T::GetText, &T::SetText, ""),
            TVokProp::Event("OnChange", &T::GetOnChange, &T::SetOnChange),
        });
    return info;
}

TEdit::TEdit(TVokComponent* owner) : TZemWinControl(owner) {
    InitTabStop(true);
}

void TEdit::SetText(const std::string& value) {
    // Setting the same text again raises no `OnChange`.
    if (value == m_text) {
        return;
    }
    m_text = value;
    if (auto* edit = static_cast<QLineEdit*>(GetExistingWidget())) {
        const QString text = ToQString(value);
        // Text the user typed already matches the widget and is not written back; `setText` would
        // move the cursor to the end.
        if (edit->text() != text) {
            const QSignalBlocker blocker(edit);
            edit->setText(text);
        }
    }
    if (!IsLoading()) {
        ZemFireEvent(m_onChange, *this, "editing " + GetName());
    }
}

QWidget* TEdit::CreateWidget() {
    auto* edit = new QLineEdit(ToQString(m_text));
    ApplyCommonState(*edit);
    // `textEdited` fires only for user edits, not for `setText`, so changes made by the setter do
    // not loop back.
    QObject::connect(edit, &QLineEdit::textEdited,
                     [this](const QString& text) { SetText(text.toStdString()); });
    return edit;
}

void RegisterControlClasses() {
    RegisterVokClass(TPanel::ClassInfo());
    RegisterVokClass(TGroupBox::ClassInfo());
    RegisterVokClass(TSplitter::ClassInfo());
    RegisterVokClass(TButton::ClassInfo());
    RegisterVokClass(TRadioButton::ClassInfo());
    RegisterVokClass(TTrackBar::ClassInfo());
    RegisterVokClass(TEdit::ClassInfo());
}
