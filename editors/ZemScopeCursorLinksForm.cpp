/*
 * Builds the Cursor Links page of a scope, where each link joins a begin and an end cursor and
 * owns a measurement line, a label and a selection. Handlers write single properties of Selected()
 * through Write, and ShowItem reads them back and then calls UpdateStates. The two cursor combos
 * list the scope's cursors by position, so a combo index equals a cursor index. FillCursorLists
 * refills them at construction and on each activation. AddItem, RemoveItem and UpdateStates tie
 * the frame's Add and Remove buttons to the cursor count and to links added here.
 */
#include "editors/ZemScopeCursorLinksForm.h"

#include "display/ZemScope.h"
#include "display/ZemScopeItems.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

TZemScopeCursorLinksForm::TZemScopeCursorLinksForm(TZemScope* scope, int selection)
    : TZemPropertyPageForm(scope, "Cursor Links"), m_scope(scope), m_name(new TKipTextBox(this)),
      m_begin(new QComboBox(this)), m_end(new QComboBox(this)),
      m_lineVisible(new QCheckBox("&Visible", this)), m_swatch(new TKipColorSwatch(this)),
      m_mode(new QComboBox(this)), m_style(new QComboBox(this)),
      m_labelVisible(new QCheckBox("&Visible", this)),
      m_label(new TKipLabelBox(this, {{"Value", "%V"}, {"%", "%%"}})),
      m_selectionVisible(new QCheckBox("&Visible", this)) {
    auto* list = new QListWidget(this);
    QVBoxLayout* column = LayOutWithList(list);
    auto* form = new QFormLayout();
    form->addRow(KipBuddyLabel("&Name", m_name, this), m_name);
    form->addRow(KipBuddyLabel("Be&gin Cursor", m_begin, this), m_begin);
    form->addRow(KipBuddyLabel("&End Cursor", m_end, this), m_end);
    column->addLayout(form);

    auto* line = new QGroupBox(" Measurment ", this);
    auto* lineForm = new QFormLayout(line);
    QPushButton* color = KipMakeButton("&Color...", line);
    m_mode->addItems(KipEnumNames(TVokPen::ClassInfo(), "Mode", false));
    m_style->addItems(KipEnumNames(TVokPen::ClassInfo(), "Style", false));
    lineForm->addRow(m_lineVisible);
    lineForm->addRow(KipColorRow(m_swatch, color));
    lineForm->addRow(KipBuddyLabel("&Mode", m_mode, line), m_mode);
    lineForm->addRow(KipBuddyLabel("&Style", m_style, line), m_style);
    column->addWidget(line);

    auto* label = new QGroupBox(" Label ", this);
    auto* labelForm = new QFormLayout(label);
    QPushButton* font = KipMakeButton("&Font...", label);
    labelForm->addRow(m_labelVisible);
    labelForm->addRow(KipBuddyLabel("&Label", m_label->GetEdit(), label), m_label);
    auto* fontRow = new QHBoxLayout();
    fontRow->addWidget(font);
    fontRow->addStretch(1);
    labelForm->addRow(fontRow);
    column->addWidget(label);

    auto* selectionGroup = new QGroupBox(" Selection ", this);
    auto* selectionLayout = new QHBoxLayout(selectionGroup);
    QPushButton* brush = KipMakeButton("&Brush...", selectionGroup);
    selectionLayout->addWidget(m_selectionVisible);
    selectionLayout->addWidget(brush);
    selectionLayout->addStretch(1);
    column->addWidget(selectionGroup);
    column->addStretch(1);

    WireNameBox(m_name);
    // activated fires only on a user choice, not on setCurrentIndex, so refilling the combos or
    // showing a link never writes a cursor index back; Refresh follows each write.
    QObject::connect(m_begin, &QComboBox::activated, this, [this](int index) {
        Write([&] { Selected()->SetBeginCursorIndex(index); });
        Refresh();
    });
    QObject::connect(m_end, &QComboBox::activated, this, [this](int index) {
        Write([&] { Selected()->SetEndCursorIndex(index); });
        Refresh();
    });
    QObject::connect(m_lineVisible, &QCheckBox::toggled, this, [this](bool checked) {
        Write([&] { Selected()->GetMeasurementLine()->SetVisible(checked); });
    });
    WireColorButton(
        color, m_swatch, [this] { return Selected()->GetMeasurementLine()->GetColor(); },
        [this](TVokColor value) { Selected()->GetMeasurementLine()->SetColor(value); });
    // Mode and style indexes are the pen enum values in declared order, since the items came from
    // TVokPen's enum names.
    QObject::connect(m_mode, &QComboBox::currentIndexChanged, this, [this](int index) {
        Write([&] { Selected()->GetMeasurementLine()->SetMode(static_cast<TVokPenMode>(index)); });
    });
    QObject::connect(m_style, &QComboBox::currentIndexChanged, this, [this](int index) {
        Write(
            [&] { Selected()->GetMeasurementLine()->SetStyle(static_cast<TVokPenStyle>(index)); });
    });
    QObject::connect(m_labelVisible, &QCheckBox::toggled, this, [this](bool checked) {
        Write(
            [&] { Selected()->GetMeasurementLine()->GetMeasurementLabel()->SetVisible(checked); });
    });
    WireLabelBox(m_label, [this](const std::string& text) {
        Selected()->GetMeasurementLine()->GetMeasurementLabel()->SetText(text);
    });
    // The whole font dialog runs inside Write. The chooser edits a copy of the label font, which
    // is assigned back only on acceptance, so cancelling leaves the font as it was.
    QObject::connect(font, &QPushButton::clicked, this, [this] {
        Write([this] {
            TVokFont* labelFont =
                Selected()->GetMeasurementLine()->GetMeasurementLabel()->GetFont();
            TVokFont chosen;
            chosen.Assign(*labelFont);
            if (KipChooseFont(window(), chosen)) {
                labelFont->Assign(chosen);
            }
        });
    });
    QObject::connect(m_selectionVisible, &QCheckBox::toggled, this, [this](bool checked) {
        Write([&] { Selected()->GetSelection()->SetVisible(checked); });
    });
    // The selection's brush editor has no change callback: the brush repaints by itself.
    WireBrushButton(
        brush,
        [this] {
            TZemDisplayCursorLink* link = Selected();
            return link != nullptr ? link->GetSelection()->GetBrush() : nullptr;
        },
        false);

    // The cursor combos are filled before the list is set up, so a link shown from then on can
    // select its begin and end indices. UpdateStates then disables the page if there are no links.
    FillCursorLists();
    SetUpList(list, scope->GetCursorLinks(), false, nullptr, selection);
    UpdateStates();
}

TZemDisplayCursorLink* TZemScopeCursorLinksForm::Selected() const {
    return dynamic_cast<TZemDisplayCursorLink*>(GetSelectedItem());
}

void TZemScopeCursorLinksForm::FillCursorLists() {
    // TUpdating is held for the whole refill of both combos.
    TUpdating updating(this);
    for (QComboBox* box : {m_begin, m_end}) {
        // Blocking the box keeps clear() and addItem from emitting currentIndexChanged while its
        // items are replaced. Entry i is cursor i, which SetBeginCursorIndex and SetEndCursorIndex
        // rely on.
        const QSignalBlocker blocker(box);
        box->clear();
        const TZemDisplayCursors* cursors = m_scope->GetCursors();
        for (int index = 0; index < cursors->GetCount(); ++index) {
            box->addItem(QString::fromStdString(cursors->GetCursor(index)->GetName()));
        }
    }
}

// The base activation runs first; the cursor combos are then refilled so they match the scope's
// current cursors.
void TZemScopeCursorLinksForm::PageActivated() {
    TZemPropertyPageForm::PageActivated();
    FillCursorLists();
    // GetFrame may be null. With 1 cursor Add is disabled, and with 2 or more it is enabled.
    if (GetFrame() != nullptr) {
        GetFrame()->GetAddButton()->setEnabled(m_scope->GetCursors()->GetCount() >= 2);
    }
    {
        TUpdating updating(this);
        ShowItem();
    }
    // UpdateStates is called again here because ShowItem returns before its own call when no link
    // is selected.
    UpdateStates();
}

void TZemScopeCursorLinksForm::AddItem() {
    // The cursor count is checked here as well as through the button state. A new link is marked
    // as added here, so that RemoveItem may remove it later.
    if (m_scope->GetCursors()->GetCount() >= 2) {
        AddListedItem([](TZemDisplayCollectionItem* item) {
            static_cast<TZemDisplayCursorLink*>(item)->SetAddedHere(true);
        });
    }
}

void TZemScopeCursorLinksForm::RemoveItem() {
    // Only a link whose AddedHere flag is set passes the predicate; the static_cast relies on this
    // collection holding only cursor links.
    RemoveSelectedItem([](TZemDisplayCollectionItem* item) {
        return static_cast<TZemDisplayCursorLink*>(item)->GetAddedHere();
    });
}

void TZemScopeCursorLinksForm::UpdateStates() {
    // Zero links disable the whole page.
    setEnabled(m_scope->GetCursorLinks()->GetCount() > 0);
    // Remove is changed only while this page is the frame's active one, so the state another page
    // set is not overwritten. It is enabled only for a selected link that was added here.
    if (GetFrame() != nullptr && GetFrame()->GetActivePage() == this) {
        const TZemDisplayCursorLink* link = Selected();
        GetFrame()->GetRemoveButton()->setEnabled(link != nullptr && link->GetAddedHere());
    }
}

void TZemScopeCursorLinksForm::ShowItem() {
    const TZemDisplayCursorLink* link = Selected();
    if (link == nullptr) {
        return;
    }
    m_name->setText(QString::fromStdString(link->GetName()));
    // The indices pick combo entries by position, which match cursor indices after
    // FillCursorLists.
    m_begin->setCurrentIndex(link->GetBeginCursorIndex());
    m_end->setCurrentIndex(link->GetEndCursorIndex());
    const TZemScopeMeasurementLine* line = link->GetMeasurementLine();
    m_lineVisible->setChecked(line->GetVisible());
    m_swatch->SetColor(line->GetColor());
    m_mode->setCurrentIndex(line->GetMode());
    m_style->setCurrentIndex(line->GetStyle());
    m_labelVisible->setChecked(line->GetMeasurementLabel()->GetVisible());
    m_label->GetEdit()->setText(QString::fromStdString(line->GetMeasurementLabel()->GetText()));
    m_selectionVisible->setChecked(link->GetSelection()->GetVisible());
    // Updates Remove for the link just shown.
    UpdateStates();
}
