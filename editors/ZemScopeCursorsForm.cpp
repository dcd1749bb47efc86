/*
 * The cursors page of a scope's property dialog shows the selected cursor's name, kind, visibility
 * and colour, plus a checkable list of the scope's channels; each check mirrors whether the cursor
 * has a link to that channel. ShowItem fills the fields, FillChannels rebuilds the channel list,
 * and UpdateLinkPanel creates, re-targets or drops the channel-link panel for the current row. The
 * panel holds a raw pointer to one link and writes every setting back whenever any of its controls
 * changes. Because that pointer points into the cursor's links, DropLinkPanel has to run before a
 * link or a cursor is deleted.
 */
#include "editors/ZemScopeCursorsForm.h"

#include "display/ZemScope.h"
#include "display/ZemScopeItems.h"
#include "editors/ZemPenBrushForms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

// --- TZemScopeChannelLinkForm
// ---------------------------------------------------------------------

TZemScopeChannelLinkForm::TZemScopeChannelLinkForm(TZemScopeCursorsForm* page)
    : QWidget(page), m_page(page), m_tabs(new QTabWidget()),
      m_useChannelColor(new QCheckBox("&Use Channel Color")), m_size(new TKipNumberBox(nullptr, 3)),
      m_shape(new QComboBox()), m_labelVisible(new QCheckBox("&Visible")),
      m_label(new TKipLabelBox(
          nullptr, {{"X Axis", "%X"}, {"Y Axis", "%Y"}, {"Default", "%D"}, {"%", "%%"}})),
      m_font(KipMakeButton("&Font...", nullptr)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* group = new QGroupBox(" Channel Link ", this);
    outer->addWidget(group);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(m_tabs);

    auto* point = new QWidget();
    auto* pointForm = new QFormLayout(point);
    pointForm->addRow(m_useChannelColor);
    pointForm->addRow(KipBuddyLabel("&Size", m_size->GetEdit(), point), m_size);
    // The combo rows follow the marker shape enum order, because ShowLink sets the index straight
    // from GetShape and WriteAll casts the index straight back.
    m_shape->addItems(KipEnumNames(ZemMarkerShapeNames(), true));
    pointForm->addRow(KipBuddyLabel("S&hape", m_shape, point), m_shape);
    auto* buttons = new QHBoxLayout();
    QPushButton* pen = KipMakeButton("&Pen...", point);
    QPushButton* brush = KipMakeButton("&Brush...", point);
    buttons->addWidget(pen);
    buttons->addWidget(brush);
    buttons->addStretch(1);
    pointForm->addRow(buttons);
    m_tabs->addTab(point, "Point");

    auto* label = new QWidget();
    auto* labelForm = new QFormLayout(label);
    labelForm->addRow(m_labelVisible);
    labelForm->addRow(KipBuddyLabel("&Label", m_label->GetEdit(), label), m_label);
    auto* fontRow = new QHBoxLayout();
    fontRow->addWidget(m_font);
    fontRow->addStretch(1);
    labelForm->addRow(fontRow);
    m_tabs->addTab(label, "Label");

    // Every control change goes through WriteAll, which rewrites all five settings of the link,
    // not only the one that changed.
    QObject::connect(m_useChannelColor, &QCheckBox::toggled, this, [this] { WriteAll(); });
    QObject::connect(m_shape, &QComboBox::currentIndexChanged, this, [this] { WriteAll(); });
    QObject::connect(m_labelVisible, &QCheckBox::toggled, this, [this] { WriteAll(); });
    m_size->m_onChange = [this](int) { WriteAll(); };
    // Typing a digit in the size box starts an edit on the page, and Enter, Escape or leaving the
    // box end it.
    m_size->GetEdit()->m_onDigit = [this] { m_page->BeginEdit(); };
    auto end = [this] {
        m_page->EndEdit();
        return false;
    };
    m_size->GetEdit()->m_onEnter = end;
    m_size->GetEdit()->m_onEscape = end;
    m_size->m_onLeave = [this] { m_page->EndEdit(); };
    TKipTextBox* labelEdit = m_label->GetEdit();
    // setText in ShowLink also fires textChanged, so the m_filling check keeps a refresh from
    // writing back or starting an edit.
    QObject::connect(labelEdit, &QLineEdit::textChanged, this, [this] {
        if (!m_filling) {
            WriteAll();
            m_page->BeginEdit();
        }
    });
    labelEdit->m_onEnter = [this] {
        m_page->EndEdit();
        return true;
    };
    labelEdit->m_onLeave = [this] { m_page->EndEdit(); };
    // Escape selects the whole label text before it ends the edit.
    labelEdit->m_onEscape = [this, labelEdit] {
        labelEdit->selectAll();
        m_page->EndEdit();
        return false;
    };
    // The pen editor runs modally on the link's own pen and is given ShowLink as a callback; the
    // panel is refreshed once more after the editor closes.
    QObject::connect(pen, &QPushButton::clicked, this, [this] {
        if (m_link != nullptr) {
            TZemPenForm editor(window(), m_link->GetPen(), [this] { ShowLink(); });
            editor.exec();
            ShowLink();
        }
    });
    QObject::connect(brush, &QPushButton::clicked, this, [this] {
        if (m_link != nullptr) {
            TZemBrushForm editor(window(), m_link->GetBrush(), [this] { ShowLink(); });
            editor.exec();
            ShowLink();
        }
    });
    QObject::connect(m_font, &QPushButton::clicked, this, [this] {
        if (m_link != nullptr) {
            // The chooser edits a copy of the label's font, and the copy is assigned back only
            // when KipChooseFont returns true, so cancelling leaves the font unchanged.
            ZemGuard("choosing a font", [this] {
                TVokFont font;
                font.Assign(*m_link->GetChannelLabel()->GetFont());
                if (KipChooseFont(window(), font)) {
                    m_link->GetChannelLabel()->GetFont()->Assign(font);
                }
            });
        }
    });
}

// With a null link, ShowLink returns at once and the controls keep their old values, while
// WriteAll writes nothing.
void TZemScopeChannelLinkForm::SetLink(TZemDisplayChannelLink* link) {
    m_link = link;
    ShowLink();
}

void TZemScopeChannelLinkForm::ShowLink() {
    if (m_link == nullptr) {
        return;
    }
    // While m_filling is set, the change signals raised by these setters do not write back
    // half-updated values. Without it, checking the box first would write the link's old size and
    // shape together with the new colour flag.
    m_filling = true;
    m_useChannelColor->setChecked(m_link->GetUseChannelColor());
    // The size is clamped to 500 before it is narrowed to int. A stored 4294967295 shows as 500
    // instead of wrapping to -1.
    m_size->SetValue(static_cast<int>(std::min<uint32_t>(m_link->GetSize(), 500)));
    m_shape->setCurrentIndex(m_link->GetShape());
    m_labelVisible->setChecked(m_link->GetChannelLabel()->GetVisible());
    m_label->GetEdit()->setText(QString::fromStdString(m_link->GetChannelLabel()->GetText()));
    m_filling = false;
}

void TZemScopeChannelLinkForm::WriteAll() {
    if (m_filling || m_link == nullptr) {
        return;
    }
    ZemGuard("changing a channel link", [this] {
        m_link->GetChannelLabel()->SetVisible(m_labelVisible->isChecked());
        m_link->GetChannelLabel()->SetText(m_label->GetEdit()->text().toStdString());
        m_link->SetUseChannelColor(m_useChannelColor->isChecked());
        m_link->SetSize(static_cast<uint32_t>(m_size->GetValue()));
        // currentIndex is -1 when the combo has no current row, and max maps that to shape 0.
        m_link->SetShape(static_cast<TZemDisplayMarkerShape>(std::max(0, m_shape->currentIndex())));
    });
}

// --- TZemScopeCursorsForm
// -------------------------------------------------------------------------

TZemScopeCursorsForm::TZemScopeCursorsForm(TZemScope* scope, int selection)
    : TZemPropertyPageForm(scope, "Cursors"), m_scope(scope), m_name(new TKipTextBox(this)),
      m_kind(new QComboBox(this)), m_visible(new QCheckBox("&Visible", this)),
      m_swatch(new TKipColorSwatch(this)), m_channels(new QListWidget(this)),
      m_panelPlace(new QVBoxLayout()) {
    auto* list = new QListWidget(this);
    QVBoxLayout* column = LayOutWithList(list);
    // The row order comes from the Kind property's enum names, and the handler below casts the row
    // index straight to TZemDisplayCursorKind.
    m_kind->addItems(KipEnumNames(TZemDisplayCursor::ClassInfo(), "Kind", false));
    QPushButton* color = KipMakeButton("&Color...", this);
    auto* top = new QHBoxLayout();
    auto* form = new QFormLayout();
    form->addRow(KipBuddyLabel("&Name", m_name, this), m_name);
    form->addRow(KipBuddyLabel("&Kind", m_kind, this), m_kind);
    form->addRow(m_visible);
    form->addRow(KipColorRow(m_swatch, color));
    top->addLayout(form, 1);
    auto* channels = new QGroupBox(" Channlels ", this);
    auto* channelsLayout = new QVBoxLayout(channels);
    m_channels->setMinimumWidth(120);
    channelsLayout->addWidget(m_channels);
    top->addWidget(channels);
    column->addLayout(top);
    column->addLayout(m_panelPlace);
    column->addStretch(1);

    WireNameBox(m_name);
    QObject::connect(m_kind, &QComboBox::currentIndexChanged, this, [this](int index) {
        Write([&] { Selected()->SetKind(static_cast<TZemDisplayCursorKind>(index)); });
    });
    WireColorButton(
        color, m_swatch, [this] { return Selected()->GetColor(); },
        [this](TVokColor value) { Selected()->SetColor(value); });
    // List rows match channel indices in the scope because FillChannels adds one row per channel
    // in order. IsUpdating filters out the check changes that refills cause.
    QObject::connect(m_channels, &QListWidget::itemChanged, this, [this](QListWidgetItem* entry) {
        if (!IsUpdating()) {
            ZemGuard("checking a channel", [&] {
                ChannelChecked(m_channels->row(entry), entry->checkState() == Qt::Checked);
            });
        }
    });
    // Three signals re-evaluate the panel, because clicking the row that is already current does
    // not emit currentRowChanged.
    auto reevaluate = [this] {
        if (!IsUpdating()) {
            ZemGuard("selecting a channel", [this] { UpdateLinkPanel(); });
        }
    };
    QObject::connect(m_channels, &QListWidget::currentRowChanged, this, reevaluate);
    QObject::connect(m_channels, &QListWidget::itemClicked, this, reevaluate);
    QObject::connect(m_channels, &QListWidget::itemDoubleClicked, this, reevaluate);

    // The cursor list is set up only after every handler is connected, and then the controls are
    // enabled or disabled.
    SetUpList(list, scope->GetCursors(), true, m_visible, selection);
    UpdateStates();
}

// The result is null when nothing is selected or when the selected item is not a cursor.
TZemDisplayCursor* TZemScopeCursorsForm::Selected() const {
    return dynamic_cast<TZemDisplayCursor*>(GetSelectedItem());
}

// The links are scanned in order and the first match is returned; later duplicates to the same
// channel are ignored here.
TZemDisplayChannelLink* TZemScopeCursorsForm::FindLink(const TZemDisplayCursor* cursor,
                                                       const TZemDisplayChannel* channel) {
    const TZemDisplayChannelLinks* links = cursor->GetChannels();
    for (int index = 0; index < links->GetCount(); ++index) {
        if (links->GetLink(index)->GetChannel() == channel) {
            return links->GetLink(index);
        }
    }
    return nullptr;
}

void TZemScopeCursorsForm::PageActivated() {
    TZemPropertyPageForm::PageActivated();
    if (GetFrame() != nullptr) {
        GetFrame()->GetAddButton()->setEnabled(true);
    }
    {
        // Filling the fields inside TUpdating keeps their change handlers from writing back, and
        // UpdateStates runs after that scope ends.
        TUpdating updating(this);
        ShowItem();
    }
    UpdateStates();
}

void TZemScopeCursorsForm::AddItem() {
    AddListedItem([](TZemDisplayCollectionItem* item) {
        // The mark lets RemoveItem accept this cursor later.
        static_cast<TZemDisplayCursor*>(item)->SetAddedHere(true);
    });
}

void TZemScopeCursorsForm::RemoveItem() {
    RemoveSelectedItem([this](TZemDisplayCollectionItem* item) {
        // Returning false refuses to remove a cursor that was not added on this page.
        if (!static_cast<TZemDisplayCursor*>(item)->GetAddedHere()) {
            return false;
        }
        // The panel may show a link of the cursor that goes.
        DropLinkPanel();
        return true;
    });
}

void TZemScopeCursorsForm::UpdateStates() {
    // The whole page is disabled when the scope has no cursors. The Remove button is adjusted only
    // while this page is the frame's active page.
    const bool any = m_scope->GetCursors()->GetCount() > 0;
    setEnabled(any);
    if (GetFrame() != nullptr && GetFrame()->GetActivePage() == this) {
        const TZemDisplayCursor* cursor = Selected();
        GetFrame()->GetRemoveButton()->setEnabled(cursor != nullptr && cursor->GetAddedHere());
    }
}

void TZemScopeCursorsForm::ShowItem() {
    // With no cursor selected, the fields keep their previous text, but FillChannels empties the
    // channel list and UpdateLinkPanel drops the panel.
    const TZemDisplayCursor* cursor = Selected();
    if (cursor != nullptr) {
        m_name->setText(QString::fromStdString(cursor->GetName()));
        m_kind->setCurrentIndex(cursor->GetKind());
        m_visible->setChecked(cursor->GetVisible());
        m_swatch->SetColor(cursor->GetColor());
    }
    FillChannels();
    UpdateLinkPanel();
    UpdateStates();
}

void TZemScopeCursorsForm::FillChannels() {
    TUpdating updating(this);
    // The blocker together with TUpdating keeps setCheckState from reaching ChannelChecked. It
    // also stops currentRowChanged, so callers call UpdateLinkPanel themselves.
    const QSignalBlocker blocker(m_channels);
    // The current row is read before clear resets it. It is restored only if it is still in range,
    // so row 3 comes back only when the scope still has at least four channels.
    const int row = m_channels->currentRow();
    m_channels->clear();
    const TZemDisplayCursor* cursor = Selected();
    if (cursor == nullptr) {
        return;
    }
    for (int index = 0; index < m_scope->GetChannelCount(); ++index) {
        const TZemDisplayChannel* channel = m_scope->GetChannel(index);
        auto* entry = new QListWidgetItem(QString::fromStdString(channel->GetName()), m_channels);
        entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
        entry->setCheckState(FindLink(cursor, channel) != nullptr ? Qt::Checked : Qt::Unchecked);
    }
    if (row >= 0 && row < m_channels->count()) {
        m_channels->setCurrentRow(row);
    }
}

void TZemScopeCursorsForm::ChannelChecked(int row, bool checked) {
    TZemDisplayCursor* cursor = Selected();
    // A row beyond the scope's channel count, or the -1 of no row, changes nothing.
    if (cursor == nullptr || row < 0 || row >= m_scope->GetChannelCount()) {
        return;
    }
    TZemDisplayChannel* channel = m_scope->GetChannel(row);
    TZemDisplayChannelLinks* links = cursor->GetChannels();
    if (checked) {
        if (FindLink(cursor, channel) == nullptr) {
            // Add returns a plain collection item, which is cast to a link and then pointed at the
            // channel; no second link is added when one already exists.
            static_cast<TZemDisplayChannelLink*>(links->Add())->SetChannel(channel);
        }
    } else {
        // The panel may show one of the links that go.
        DropLinkPanel();
        // Iterating backwards keeps the indices still to be visited valid after Delete, so every
        // duplicate link to the channel is removed.
        for (int index = links->GetCount() - 1; index >= 0; --index) {
            if (links->GetLink(index)->GetChannel() == channel) {
                links->Delete(index);
            }
        }
    }
    // The toggled row becomes current with signals blocked, so the re-evaluate handler does not
    // run before the links have changed. The UpdateLinkPanel call below then shows the link that
    // was just added.
    if (m_channels->currentRow() != row) {
        const QSignalBlocker blocker(m_channels);
        m_channels->setCurrentRow(row);
    }
    UpdateLinkPanel();
}

void TZemScopeCursorsForm::UpdateLinkPanel() {
    const TZemDisplayCursor* cursor = Selected();
    const int row = m_channels->currentRow();
    const QListWidgetItem* entry = m_channels->item(row);
    TZemDisplayChannelLink* link = nullptr;
    // A panel is shown only for a checked row that maps to a channel and has a link. An unchecked
    // current row drops the panel, and an existing panel is reused and simply re-targeted.
    if (cursor != nullptr && entry != nullptr && entry->checkState() == Qt::Checked &&
        row < m_scope->GetChannelCount()) {
        link = FindLink(cursor, m_scope->GetChannel(row));
    }
    if (link == nullptr) {
        DropLinkPanel();
        return;
    }
    if (m_panel == nullptr) {
        m_panel = new TZemScopeChannelLinkForm(this);
        m_panelPlace->addWidget(m_panel);
        m_panel->show();
    }
    m_panel->SetLink(link);
}

void TZemScopeCursorsForm::DropLinkPanel() {
    if (m_panel != nullptr) {
        // The link is cleared first so that nothing the panel receives before its deferred
        // deletion can write to a link that is going away. deleteLater leaves the actual freeing
        // to the event loop.
        m_panel->SetLink(nullptr);
        m_panel->hide();
        m_panel->deleteLater();
        m_panel = nullptr;
    }
}
