/*
 * Builds the Channels page of a scope: one list of channels, plus controls for the selected
 * channel's line and its points. Each control writes one property of Selected() through Write,
 * except the width and point-size boxes, which both go through WriteSizes. ShowItem reads every
 * property of the selected channel back into the controls. The list is set up last, after every
 * handler is wired.
 */
#include "editors/ZemScopeChannelForm.h"

#include "display/ZemScope.h"
#include "display/ZemScopeChannel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TZemScopeChannelForm::TZemScopeChannelForm(TZemScope* scope, int selection)
    : TZemPropertyPageForm(scope, "Channels"), m_scope(scope),
      m_visible(new QCheckBox("&Visible", this)), m_name(new TKipTextBox(this)),
      m_mode(new QComboBox(this)), m_shade(new QComboBox(this)), m_width(new TKipNumberBox(this)),
      m_swatch(new TKipColorSwatch(this)), m_pointsVisible(new QCheckBox("&Visible", this)),
      m_pointsShape(new QComboBox(this)), m_pointsSize(new TKipNumberBox(this)),
      m_useChannelColor(new QCheckBox("&Use Channel Color", this)) {
    auto* list = new QListWidget(this);
    QVBoxLayout* column = LayOutWithList(list);
    // Mode, shade and point-shape items come from the enum names in declared order, and the
    // handlers below cast the combo index straight back to the enum, so the two orders must match.
    const TVokClassInfo& channelInfo = TZemScopeChannel::ClassInfo();
    m_mode->addItems(KipEnumNames(channelInfo, "ChannelMode", false));
    m_shade->addItems(KipEnumNames(channelInfo, "ShadeMode", false));
    m_pointsShape->addItems(KipEnumNames(TZemScopePoints::ClassInfo(), "Shape", false));
    // The colour button is not kept as a field; it is only handed to WireColorButton together with
    // the swatch.
    QPushButton* color = KipMakeButton("&Color...", this);

    column->addWidget(m_visible);
    auto* form = new QFormLayout();
    form->addRow(KipBuddyLabel("&Name", m_name, this), m_name);
    form->addRow(KipBuddyLabel("&Mode", m_mode, this), m_mode);
    form->addRow(KipBuddyLabel("&Shade", m_shade, this), m_shade);
    form->addRow(KipBuddyLabel("&Width", m_width->GetEdit(), this), m_width);
    form->addRow(KipColorRow(m_swatch, color));
    column->addLayout(form);

    // The point controls sit in their own group box, so their buddy labels and buttons are
    // parented to it.
    auto* points = new QGroupBox(" Point ", this);
    auto* pointsForm = new QFormLayout(points);
    pointsForm->addRow(m_pointsVisible);
    pointsForm->addRow(KipBuddyLabel("&Shape", m_pointsShape, points), m_pointsShape);
    pointsForm->addRow(KipBuddyLabel("&Size", m_pointsSize->GetEdit(), points), m_pointsSize);
    pointsForm->addRow(m_useChannelColor);
    auto* buttons = new QHBoxLayout();
    QPushButton* pen = KipMakeButton("&Pen...", points);
    QPushButton* brush = KipMakeButton("&Brush...", points);
    buttons->addWidget(pen);
    buttons->addWidget(brush);
    buttons->addStretch(1);
    pointsForm->addRow(buttons);
    column->addWidget(points);
    column->addStretch(1);

    WireNameBox(m_name);
    // Both boxes ignore the new value and call WriteSizes, which writes both sizes from the boxes.
    // For example, changing the width from 2 to 3 also rewrites the point size with whatever its
    // box holds.
    WireNumberBox(m_width, [this](int) { WriteSizes(); });
    WireNumberBox(m_pointsSize, [this](int) { WriteSizes(); });
    QObject::connect(m_mode, &QComboBox::currentIndexChanged, this, [this](int index) {
        Write([&] { Selected()->SetChannelMode(static_cast<TZemScopeChannelMode>(index)); });
    });
    QObject::connect(m_shade, &QComboBox::currentIndexChanged, this, [this](int index) {
        Write([&] { Selected()->SetShadeMode(static_cast<TZemChannelShadeMode>(index)); });
    });
    // The getter supplies the starting colour and the setter stores the chosen one.
    WireColorButton(
        color, m_swatch, [this] { return Selected()->GetColor(); },
        [this](TVokColor value) { Selected()->SetColor(value); });
    QObject::connect(m_pointsVisible, &QCheckBox::toggled, this, [this](bool checked) {
        Write([&] { Selected()->GetPoints()->SetVisible(checked); });
    });
    QObject::connect(m_pointsShape, &QComboBox::currentIndexChanged, this, [this](int index) {
        Write([&] { Selected()->GetPoints()->SetShape(static_cast<TZemScopePointsShape>(index)); });
    });
    QObject::connect(m_useChannelColor, &QCheckBox::toggled, this, [this](bool checked) {
        Write([&] { Selected()->GetPoints()->SetUseChannelColor(checked); });
    });
    // Returns nullptr while no channel is selected, rather than dereferencing Selected().
    WirePenButton(pen, [this] {
        TZemScopeChannel* channel = Selected();
        return channel != nullptr ? channel->GetPoints()->GetPen() : nullptr;
    });
    WireBrushButton(brush, [this] {
        TZemScopeChannel* channel = Selected();
        return channel != nullptr ? channel->GetPoints()->GetBrush() : nullptr;
    });

    // This runs last, after every handler is connected; true with m_visible gives a check list, as
    // on the marker groups page.
    SetUpList(list, scope->GetChannels(), true, m_visible, selection);
}

TZemScopeChannel* TZemScopeChannelForm::Selected() const {
    return dynamic_cast<TZemScopeChannel*>(GetSelectedItem());
}

// Both writes sit in one Write call, so a change in either box stores the two values together.
void TZemScopeChannelForm::WriteSizes() {
    Write([this] {
        TZemScopeChannel* channel = Selected();
        channel->SetWidth(m_width->GetValue());
        channel->GetPoints()->SetSize(static_cast<uint32_t>(m_pointsSize->GetValue()));
    });
}

void TZemScopeChannelForm::ShowItem() {
    const TZemScopeChannel* channel = Selected();
    if (channel == nullptr) {
        return;
    }
    m_visible->setChecked(channel->GetVisible());
    m_name->setText(QString::fromStdString(channel->GetName()));
    m_mode->setCurrentIndex(channel->GetChannelMode());
    m_shade->setCurrentIndex(channel->GetShadeMode());
    m_width->SetValue(channel->GetWidth());
    m_swatch->SetColor(channel->GetColor());
    const TZemScopePoints* points = channel->GetPoints();
    m_pointsVisible->setChecked(points->GetVisible());
    m_pointsShape->setCurrentIndex(points->GetShape());
    // The point size is clamped to 500 before the cast, so 900 shows as 500; the width is shown as
    // stored.
    m_pointsSize->SetValue(static_cast<int>(std::min<uint32_t>(points->GetSize(), 500)));
    m_useChannelColor->setChecked(points->GetUseChannelColor());
}
