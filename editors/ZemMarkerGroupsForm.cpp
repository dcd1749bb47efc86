/*
 * Builds one property page over a collection of marker groups and keeps its controls in step with
 * the group picked in the list. Each control is wired to write one property of Selected() back to
 * that group, while ShowItem reads every property of the selected group into the controls.
 * TOptions carries what differs between hosts: ScopeOptions and WaterfallOptions fill it, and the
 * two subclasses pass their display's marker groups plus those options to the shared constructor.
 */
#include "editors/ZemMarkerGroupsForm.h"

#include "display/ZemScope.h"
#include "display/ZemScopeItems.h"
#include "waterfall/ZemWaterfall.h"
#include "waterfall/ZemWaterfallItems.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TZemMarkerGroupsForm::TZemMarkerGroupsForm(TZemDataDisplay* display, TZemDisplayCollection* groups,
                                           int selection, const TOptions& options)
    : TZemPropertyPageForm(display, "Marker Groups"), m_visible(new QCheckBox("&Visible", this)),
      m_name(new TKipTextBox(this)), m_shape(new QComboBox(this)), m_size(new TKipNumberBox(this)),
      m_labelsVisible(new QCheckBox("&Visible", this)),
      m_labels(new TKipLabelBox(this, options.m_labelMenu)) {
    // The list and every control are laid out and wired before SetUpList runs at the end, so every
    // handler is connected before any group is selected.
    auto* list = new QListWidget(this);
    QVBoxLayout* column = LayOutWithList(list);
    m_shape->addItems(KipEnumNames(ZemMarkerShapeNames(), options.m_splitShapeNames));
    column->addWidget(m_visible);
    auto* form = new QFormLayout();
    form->addRow(KipBuddyLabel("&Name", m_name, this), m_name);
    form->addRow(KipBuddyLabel("&Shape", m_shape, this), m_shape);
    form->addRow(KipBuddyLabel("Si&ze", m_size->GetEdit(), this), m_size);
    column->addLayout(form);
    auto* buttons = new QHBoxLayout();
    QPushButton* pen = KipMakeButton("&Pen...", this);
    QPushButton* brush = KipMakeButton("&Brush...", this);
    buttons->addWidget(pen);
    buttons->addWidget(brush);
    buttons->addStretch(1);
    column->addLayout(buttons);
    auto* labels = new QGroupBox(" Labels ", this);
    auto* labelsLayout = new QVBoxLayout(labels);
    labelsLayout->addWidget(m_labelsVisible);
    labelsLayout->addWidget(m_labels);
    column->addWidget(labels);
    column->addStretch(1);

    WireNameBox(m_name, options.m_consumeNameEnter);
    // The index is cast straight to the shape enum, so item i of the combo must be shape value i;
    // m_splitShapeNames changes only how the names are spelled, not their order.
    QObject::connect(m_shape, &QComboBox::currentIndexChanged, this, [this](int index) {
        Write([&] { Selected()->SetShape(static_cast<TZemDisplayMarkerShape>(index)); });
    });
    WireNumberBox(
        m_size, [this](int value) { Selected()->SetSize(static_cast<uint32_t>(value)); },
        options.m_editStates);
    // The pen and brush getters return nullptr while no group is selected, instead of
    // dereferencing Selected().
    WirePenButton(pen, [this] {
        TZemDisplayMarkerGroup* group = Selected();
        return group != nullptr ? group->GetPen() : nullptr;
    });
    WireBrushButton(brush, [this] {
        TZemDisplayMarkerGroup* group = Selected();
        return group != nullptr ? group->GetBrush() : nullptr;
    });
    QObject::connect(m_labelsVisible, &QCheckBox::toggled, this, [this](bool checked) {
        Write([&] { Selected()->GetLabels()->SetVisible(checked); });
    });
    WireLabelBox(
        m_labels, [this](const std::string& text) { Selected()->GetLabels()->SetText(text); },
        options.m_editStates);

    // Passing true and m_visible gives a check list; the cursor-links page passes false and
    // nullptr for a plain one.
    SetUpList(list, groups, true, m_visible, selection);
    // The null test comes first, so GetCount is never called on a missing collection; with the
    // option off, as on the waterfall page, the page stays enabled either way.
    if (options.m_disableWhenEmpty && (groups == nullptr || groups->GetCount() == 0)) {
        setEnabled(false);
    }
}

TZemDisplayMarkerGroup* TZemMarkerGroupsForm::Selected() const {
    return dynamic_cast<TZemDisplayMarkerGroup*>(GetSelectedItem());
}

void TZemMarkerGroupsForm::ShowItem() {
    const TZemDisplayMarkerGroup* group = Selected();
    if (group == nullptr) {
        return;
    }
    m_visible->setChecked(group->GetVisible());
    m_name->setText(QString::fromStdString(group->GetName()));
    m_shape->setCurrentIndex(group->GetShape());
    // The size is clamped before the cast: a stored 800 shows as 500, and a stored value beyond
    // the int range cannot turn negative.
    m_size->SetValue(static_cast<int>(std::min<uint32_t>(group->GetSize(), 500)));
    m_labelsVisible->setChecked(group->GetLabels()->GetVisible());
    m_labels->GetEdit()->setText(QString::fromStdString(group->GetLabels()->GetText()));
}

namespace {

// Only the label menu is set here; split shape names, edit states, consumed Enter in the name box
// and disabling when empty keep their default of true.
TZemMarkerGroupsForm::TOptions ScopeOptions() {
    TZemMarkerGroupsForm::TOptions options;
    options.m_labelMenu = {{"X Axis", "%X"}, {"Y Axis", "%Y"}, {"%", "%%"}};
    return options;
}

// Turns every flag off and adds Level and Default to the label menu.
TZemMarkerGroupsForm::TOptions WaterfallOptions() {
    TZemMarkerGroupsForm::TOptions options;
    options.m_splitShapeNames = false;
    options.m_labelMenu = {
        {"X Axis", "%X"}, {"Y Axis", "%Y"}, {"Level", "%Z"}, {"Default", "%D"}, {"%", "%%"}};
    options.m_editStates = false;
    options.m_consumeNameEnter = false;
    options.m_disableWhenEmpty = false;
    return options;
}

} // namespace

TZemScopeMerkerGroupsForm::TZemScopeMerkerGroupsForm(TZemScope* scope, int selection)
    : TZemMarkerGroupsForm(scope, scope->GetMarkerGroups(), selection, ScopeOptions()) {
}

TZemWaterfallMarkerGroupsForm::TZemWaterfallMarkerGroupsForm(TZemBasicWaterfall* waterfall,
                                                             int selection)
    : TZemMarkerGroupsForm(waterfall, waterfall->GetMarkerGroups(), selection, WaterfallOptions()) {
}
