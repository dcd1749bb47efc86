/*
 * Two modal editors, one for a pen and one for a brush, write the edited object as soon as a
 * control changes and then run the caller's optional callback. The pen form rebuilds a whole pen
 * from all of its controls in WritePen and assigns it, whereas the brush form sets single
 * properties. Both take their starting values from the object once in the constructor and connect
 * their handlers only afterwards.
 */
#include "editors/ZemPenBrushForms.h"

#include "display/ZemDataDisplay.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// --- TZemPenForm
// ----------------------------------------------------------------------------------

TZemPenForm::TZemPenForm(QWidget* owner, TVokPen* pen, std::function<void()> onChange)
    : TKipDialog(owner), m_pen(pen), m_onChange(std::move(onChange)),
      m_swatch(new TKipColorSwatch(this)), m_color(KipMakeButton("&Color...", this)),
      m_mode(new QComboBox(this)), m_width(new TKipNumberBox(this)), m_style(new QComboBox(this)) {
    setWindowTitle("Pen");
    // Mode and style items come from the pen's enum names in declared order, so a combo index is
    // the enum value that WritePen writes back.
    m_mode->addItems(KipEnumNames(TVokPen::ClassInfo(), "Mode", false));
    m_style->addItems(KipEnumNames(TVokPen::ClassInfo(), "Style", false));
    auto* form = new QFormLayout();
    form->addRow(KipColorRow(m_swatch, m_color));
    form->addRow(KipBuddyLabel("&Mode", m_mode, this), m_mode);
    form->addRow(KipBuddyLabel("&Width", m_width->GetEdit(), this), m_width);
    form->addRow(KipBuddyLabel("&Style", m_style, this), m_style);
    LayOutAboveOk(form);

    m_swatch->SetColor(pen->GetColor());
    m_mode->setCurrentIndex(pen->GetMode());
    m_width->SetValue(pen->GetWidth());
    m_style->setCurrentIndex(pen->GetStyle());
    // This is cleared only once every control holds the pen's values; WritePen does nothing while
    // it is set.
    m_filling = false;

    // The chooser starts from the pen's stored colour. Only on acceptance is the swatch updated,
    // and this must happen before WritePen, because WritePen reads the colour from the swatch, not
    // from this local.
    QObject::connect(m_color, &QPushButton::clicked, this, [this] {
        TVokColor color = m_pen->GetColor();
        if (KipChooseColor(this, color)) {
            m_swatch->SetColor(color);
            WritePen();
        }
    });
    QObject::connect(m_mode, &QComboBox::currentIndexChanged, this, [this] { WritePen(); });
    QObject::connect(m_style, &QComboBox::currentIndexChanged, this, [this] { WritePen(); });
    m_width->m_onChange = [this](int) { WritePen(); };
    TKipTextBox* edit = m_width->GetEdit();
    // A digit takes the default away from OK; Enter and Escape both hand it back and differ only
    // in their return value.
    edit->m_onDigit = [this] { SetOkDefault(false); };
    edit->m_onEnter = [this] {
        SetOkDefault(true);
        return true;
    };
    edit->m_onEscape = [this] {
        SetOkDefault(true);
        return false;
    };
}

void TZemPenForm::WritePen() {
    if (m_filling) {
        return;
    }
    ZemGuard("changing a pen", [this] {
        // All four properties are rebuilt from the controls, not only the one that changed. An
        // empty combo reports index -1, which std::max turns into 0, the first enum value.
        TVokPen edited(m_swatch->GetColor(), m_width->GetValue(),
                       static_cast<TVokPenStyle>(std::max(0, m_style->currentIndex())),
                       static_cast<TVokPenMode>(std::max(0, m_mode->currentIndex())));
        // Assign copies the edited pen over the caller's pen, so the caller already sees the
        // change when its callback runs.
        m_pen->Assign(edited);
        if (m_onChange) {
            m_onChange();
        }
    });
}

// --- TZemBrushForm
// --------------------------------------------------------------------------------

TZemBrushForm::TZemBrushForm(QWidget* owner, TVokBrush* brush, std::function<void()> onChange)
    : TKipDialog(owner), m_brush(brush), m_onChange(std::move(onChange)),
      m_swatch(new TKipColorSwatch(this)), m_color(KipMakeButton("&Color...", this)),
      m_style(new QComboBox(this)) {
    setWindowTitle("Brush");
    m_style->addItems(KipEnumNames(TVokBrush::ClassInfo(), "Style", false));
    auto* form = new QFormLayout();
    form->addRow(KipColorRow(m_swatch, m_color));
    form->addRow(KipBuddyLabel("&Style", m_style, this), m_style);
    LayOutAboveOk(form);

    m_swatch->SetColor(brush->GetColor());
    m_style->setCurrentIndex(brush->GetStyle());

    // As in the pen form, the chooser starts from the stored colour, and nothing is written when
    // it is cancelled.
    QObject::connect(m_color, &QPushButton::clicked, this, [this] {
        TVokColor color = m_brush->GetColor();
        if (KipChooseColor(this, color)) {
            m_swatch->SetColor(color);
            ZemGuard("changing a brush", [&] {
                m_brush->SetColor(color);
                Changed();
            });
        }
    });
    QObject::connect(m_style, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The index is -1 when the combo has no current item; std::max maps it to style 0.
        ZemGuard("changing a brush", [&] {
            m_brush->SetStyle(static_cast<TVokBrushStyle>(std::max(0, index)));
            m_brush->SetColor(m_swatch->GetColor());
            Changed();
        });
    });
}

// Both brush handlers end here; an empty callback is skipped.
void TZemBrushForm::Changed() {
    if (m_onChange) {
        m_onChange();
    }
}
