/*
 * Property pages that edit the items of a display collection, and the tabbed dialog that hosts
 * them. A page binds a QListWidget to a TZemDisplayCollection. Changing the selection runs
 * ShowItem inside a TUpdating scope, and every write from a control goes through Write, which does
 * nothing while m_updating is set. This stops controls that ShowItem refills from writing their
 * values back. The dialog owns the tabs and the shared Add, Remove and OK buttons and sends their
 * clicks to the active page. Each page reaches the dialog through m_frame, which stays null until
 * AddPage sets it.
 */
#include "editors/KipCommonPropertiesForm.h"

#include "display/ZemDataDisplay.h"
#include "display/ZemDisplayCollection.h"
#include "editors/ZemPenBrushForms.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

// --- TZemPropertyPageForm
// -------------------------------------------------------------------------

TZemPropertyPageForm::TZemPropertyPageForm(TZemDataDisplay* display, const QString& caption)
    : m_display(display), m_caption(caption) {
}

// Disables both shared buttons on the dialog; before AddPage, m_frame is null and nothing happens.
void TZemPropertyPageForm::PageActivated() {
    if (m_frame != nullptr) {
        m_frame->GetAddButton()->setEnabled(false);
        m_frame->GetRemoveButton()->setEnabled(false);
    }
}

// While a field is being edited, OK stops being the default button; EndEdit gives it back.
void TZemPropertyPageForm::BeginEdit() {
    if (m_frame != nullptr) {
        m_frame->SetOkDefault(false);
    }
}

void TZemPropertyPageForm::EndEdit() {
    if (m_frame != nullptr) {
        m_frame->SetOkDefault(true);
    }
}

// Null when the list or collection is unset, when nothing is selected (row −1), or when the row is
// past the collection's count.
TZemDisplayCollectionItem* TZemPropertyPageForm::GetSelectedItem() const {
    if (m_list == nullptr || m_collection == nullptr) {
        return nullptr;
    }
    const int row = m_list->currentRow();
    return row >= 0 && row < m_collection->GetCount() ? m_collection->GetDisplayItem(row) : nullptr;
}

// Out-of-range selections fall back to row 0 rather than the last row: selection 5 with 3 items
// shows row 0.
void TZemPropertyPageForm::SetUpList(QListWidget* list, TZemDisplayCollection* collection,
                                     bool checkable, QCheckBox* visibleBox, int selection) {
    m_list = list;
    m_collection = collection;
    m_checkable = checkable;
    m_visibleBox = visibleBox;
    // Inside TUpdating, controls that ShowItem refills cannot write back through Write.
    QObject::connect(list, &QListWidget::currentRowChanged, this, [this](int) {
        ZemGuard("selecting an item", [this] {
            TUpdating updating(this);
            ShowItem();
        });
    });
    QObject::connect(list, &QListWidget::itemChanged, this, [this](QListWidgetItem* entry) {
        // setCheckState from SetSelectedVisible also emits itemChanged; the m_updating test keeps
        // that echo from writing again.
        if (m_updating || !m_checkable) {
            return;
        }
        ZemGuard("checking an item", [&] {
            // A check mark on another entry selects that entry first.
            const int row = m_list->row(entry);
            // Selecting first makes GetSelectedItem return this entry's item, and the row-change
            // handler shows it before the visibility is stored.
            if (row != m_list->currentRow()) {
                m_list->setCurrentRow(row);
            }
            SetSelectedVisible(entry->checkState() == Qt::Checked);
        });
    });
    if (visibleBox != nullptr) {
        QObject::connect(visibleBox, &QCheckBox::toggled, this,
                         [this](bool checked) { SetSelectedVisible(checked); });
    }
    const int count = collection != nullptr ? collection->GetCount() : 0;
    FillList(selection >= 0 && selection < count ? selection : 0);
}

// Installs a horizontal layout on the page with the list on the left, and returns the right
// column, stretched with factor 1, where the caller places the item's controls.
QVBoxLayout* TZemPropertyPageForm::LayOutWithList(QListWidget* list) {
    auto* layout = new QHBoxLayout(this);
    list->setMinimumWidth(130);
    list->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    layout->addWidget(list);
    auto* column = new QVBoxLayout();
    layout->addLayout(column, 1);
    return column;
}

// Rebuilds the list with its signals blocked, so clear and setCurrentRow do not fire ShowItem;
// ShowItem then runs once explicitly. For row 7 with 3 items the clamp selects row 2; an empty
// collection selects −1.
void TZemPropertyPageForm::FillList(int row) {
    {
        TUpdating updating(this);
        const QSignalBlocker blocker(m_list);
        m_list->clear();
        const int count = m_collection != nullptr ? m_collection->GetCount() : 0;
        for (int index = 0; index < count; ++index) {
            const TZemDisplayCollectionItem* item = m_collection->GetDisplayItem(index);
            auto* entry = new QListWidgetItem(QString::fromStdString(item->GetName()), m_list);
            if (m_checkable) {
                entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
                entry->setCheckState(item->IsItemVisible() ? Qt::Checked : Qt::Unchecked);
            }
        }
        m_list->setCurrentRow(count > 0 ? std::clamp(row, 0, count - 1) : -1);
    }
    TUpdating updating(this);
    ShowItem();
}

void TZemPropertyPageForm::AddListedItem(
    const std::function<void(TZemDisplayCollectionItem*)>& mark) {
    // mark sets the new item up before it is listed; the rebuilt list then selects the item's own
    // index. Needs m_collection to be set.
    auto* item = static_cast<TZemDisplayCollectionItem*>(m_collection->Add());
    mark(item);
    FillList(item->GetIndex());
    UpdateStates();
    LayoutChanged();
}

void TZemPropertyPageForm::RemoveSelectedItem(
    const std::function<bool(TZemDisplayCollectionItem*)>& removable) {
    TZemDisplayCollectionItem* item = GetSelectedItem();
    if (item == nullptr || !removable(item)) {
        return;
    }
    // The index is read before Delete; the selection then stays on that row or moves to the new
    // last one: deleting row 2 of 3 selects row 1, and deleting the only item gives −1.
    const int row = item->GetIndex();
    m_collection->Delete(row);
    FillList(std::min(row, m_collection->GetCount() - 1));
    UpdateStates();
    LayoutChanged();
}

void TZemPropertyPageForm::SetSelectedVisible(bool visible) {
    Write([&] {
        // Only optional items can be hidden; any other item makes this call a no-op.
        auto* item = dynamic_cast<TZemOptionalDisplayCollectionItem*>(GetSelectedItem());
        if (item == nullptr) {
            return;
        }
        item->SetVisible(visible);
        // The list check and visibility box are synchronised under TUpdating; their signals come
        // back into Write, which then does nothing.
        TUpdating updating(this);
        if (QListWidgetItem* entry = m_list->currentItem(); entry != nullptr && m_checkable) {
            entry->setCheckState(visible ? Qt::Checked : Qt::Unchecked);
        }
        if (m_visibleBox != nullptr) {
            m_visibleBox->setChecked(visible);
        }
        LayoutChanged();
    });
}

// Also passed to the pen and brush editors as their live callback, so each change is shown and
// redrawn at once.
void TZemPropertyPageForm::Refresh() {
    {
        TUpdating updating(this);
        ShowItem();
    }
    if (m_display != nullptr) {
        m_display->RedrawDisplay();
    }
}

void TZemPropertyPageForm::LayoutChanged() {
    if (m_display != nullptr) {
        m_display->InvalidateLayout();
    }
}

// Single gate for every write from a control: it is skipped while controls are being refilled or
// when no item is selected, and otherwise runs under ZemGuard.
void TZemPropertyPageForm::Write(const std::function<void()>& write) {
    if (m_updating || GetSelectedItem() == nullptr) {
        return;
    }
    ZemGuard("changing a setting", write);
}

// The name is stored only on Enter or on leaving the box, not on each keystroke. The list entry
// then shows what the item reports back from GetName. onEnter returns consumeEnter.
void TZemPropertyPageForm::WireNameBox(TKipTextBox* box, bool consumeEnter) {
    auto store = [this, box] {
        Write([&] {
            TZemDisplayCollectionItem* item = GetSelectedItem();
            item->SetName(box->text().toStdString());
            if (QListWidgetItem* entry = m_list->currentItem()) {
                TUpdating updating(this);
                entry->setText(QString::fromStdString(item->GetName()));
            }
            LayoutChanged();
        });
        // Runs even when Write was skipped, so OK's default state is always restored.
        EndEdit();
    };
    QObject::connect(box, &QLineEdit::textEdited, this, [this] { BeginEdit(); });
    box->m_onEnter = [store, consumeEnter] {
        store();
        return consumeEnter;
    };
    box->m_onLeave = store;
    // Escape drops the typed text by restoring the stored name.
    box->m_onEscape = [this, box] {
        if (const TZemDisplayCollectionItem* item = GetSelectedItem()) {
            box->setText(QString::fromStdString(item->GetName()));
        }
        box->selectAll();
        EndEdit();
        return false;
    };
}

void TZemPropertyPageForm::WireNumberBox(TKipNumberBox* box, std::function<void(int)> write,
                                         bool editStates) {
    // Every change is written at once; editStates only adds the BeginEdit and EndEdit calls.
    box->m_onChange = [this, write = std::move(write)](int value) { Write([&] { write(value); }); };
    if (!editStates) {
        return;
    }
    box->GetEdit()->m_onDigit = [this] { BeginEdit(); };
    auto end = [this] {
        EndEdit();
        return false;
    };
    box->GetEdit()->m_onEnter = end;
    box->GetEdit()->m_onEscape = end;
    box->m_onLeave = [this] { EndEdit(); };
}

void TZemPropertyPageForm::WireLabelBox(TKipLabelBox* box,
                                        std::function<void(const std::string&)> write,
                                        bool editStates) {
    TKipTextBox* edit = box->GetEdit();
    // textChanged also fires on programmatic setText, hence the m_updating check. Each change is
    // written immediately, unlike the name box.
    QObject::connect(edit, &QLineEdit::textChanged, this,
                     [this, editStates, write = std::move(write)](const QString& text) {
                         if (m_updating) {
                             return;
                         }
                         Write([&] { write(text.toStdString()); });
                         if (editStates) {
                             BeginEdit();
                         }
                     });
    if (!editStates) {
        return;
    }
    edit->m_onEnter = [this] {
        EndEdit();
        return true;
    };
    edit->m_onLeave = [this] { EndEdit(); };
    edit->m_onEscape = [this, edit] {
        edit->selectAll();
        EndEdit();
        return false;
    };
}

void TZemPropertyPageForm::WireColorButton(QPushButton* button, TKipColorSwatch* swatch,
                                           std::function<TVokColor()> read,
                                           std::function<void(TVokColor)> write) {
    // The chooser opens with the current colour; the colour and swatch change only when it reports
    // a choice.
    QObject::connect(button, &QPushButton::clicked, this, [=, this] {
        Write([&] {
            TVokColor color = read();
            if (KipChooseColor(window(), color)) {
                write(color);
                swatch->SetColor(color);
            }
        });
    });
}

void TZemPropertyPageForm::WirePenButton(QPushButton* button, std::function<TVokPen*()> pen) {
    QObject::connect(button, &QPushButton::clicked, this, [this, pen] {
        Write([&] {
            if (TVokPen* edited = pen()) {
                // Refresh runs on every live change and again after the editor is accepted.
                TZemPenForm editor(window(), edited, [this] { Refresh(); });
                if (editor.exec() == QDialog::Accepted) {
                    Refresh();
                }
            }
        });
    });
}

void TZemPropertyPageForm::WireBrushButton(QPushButton* button, std::function<TVokBrush*()> brush,
                                           bool withCallback) {
    QObject::connect(button, &QPushButton::clicked, this, [this, brush, withCallback] {
        Write([&] {
            if (TVokBrush* edited = brush()) {
                // Without withCallback the editor gets an empty function, and the page refreshes
                // only when the editor is accepted.
                TZemBrushForm editor(window(), edited,
                                     withCallback ? std::function<void()>([this] { Refresh(); })
                                                  : std::function<void()>());
                if (editor.exec() == QDialog::Accepted) {
                    Refresh();
                }
            }
        });
    });
}

// --- TKipCommonPropertiesForm
// ---------------------------------------------------------------------

TKipCommonPropertiesForm::TKipCommonPropertiesForm(QWidget* parent)
    : TKipDialog(parent), m_pages(new QTabWidget(this)), m_add(KipMakeButton("Add", this)),
      m_remove(KipMakeButton("Remove", this)) {
    setWindowTitle("Settings");
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pages, 1);
    auto* bar = new QWidget(this);
    bar->setFixedHeight(41);
    auto* buttons = new QHBoxLayout(bar);
    buttons->setContentsMargins(8, 8, 8, 8);
    buttons->addWidget(m_add);
    buttons->addWidget(m_remove);
    buttons->addStretch(1);
    QPushButton* ok = KipMakeButton("OK", this);
    buttons->addWidget(ok);
    layout->addWidget(bar);
    SetOkButton(ok);
    // Starts tiny; AddPage grows the dialog to fit each page.
    resize(80, 80);
    // Fires only when the user switches tabs: AddPage and SetActivePage block this signal.
    QObject::connect(m_pages, &QTabWidget::currentChanged, this, [this](int) {
        if (TZemPropertyPageForm* page = GetActivePage()) {
            ZemGuard("changing the page", [page] { page->PageActivated(); });
        }
    });
    QObject::connect(m_add, &QPushButton::clicked, this, [this] {
        if (TZemPropertyPageForm* page = GetActivePage()) {
            ZemGuard("adding an item", [page] { page->AddItem(); });
        }
    });
    QObject::connect(m_remove, &QPushButton::clicked, this, [this] {
        if (TZemPropertyPageForm* page = GetActivePage()) {
            ZemGuard("removing an item", [page] { page->RemoveItem(); });
        }
    });
}

TKipCommonPropertiesForm::~TKipCommonPropertiesForm() {
    hide();
}

void TKipCommonPropertiesForm::AddPage(TZemPropertyPageForm* page) {
    // Set before the tab is added, so the page can reach the shared buttons from then on.
    page->m_frame = this;
    {
        // The tab shows the page at once; it is activated only when chosen.
        const QSignalBlocker blocker(m_pages);
        m_pages->addTab(page, page->GetCaption());
    }
    // Grow so that every page fits, never shrink. Sizes are final only once the style has
    // polished the controls.
    ensurePolished();
    layout()->activate();
    const QSize needed = sizeHint().expandedTo(minimumSizeHint());
    // Each dimension takes the larger of the current and needed size, so a smaller later page
    // never shrinks the dialog.
    resize(std::max(width(), needed.width()), std::max(height(), needed.height()));
}

int TKipCommonPropertiesForm::GetPageCount() const {
    return m_pages->count();
}

TZemPropertyPageForm* TKipCommonPropertiesForm::GetPage(int index) const {
    // Null for an index with no tab or for a tab that is not a property page.
    return dynamic_cast<TZemPropertyPageForm*>(m_pages->widget(index));
}

TZemPropertyPageForm* TKipCommonPropertiesForm::GetActivePage() const {
    return dynamic_cast<TZemPropertyPageForm*>(m_pages->currentWidget());
}

// Does nothing without pages; the index is clamped, so 9 with 3 pages selects the last. The signal
// is blocked so that PageActivated runs exactly once here, even when the index does not change.
void TKipCommonPropertiesForm::SetActivePage(int index) {
    if (m_pages->count() == 0) {
        return;
    }
    {
        const QSignalBlocker blocker(m_pages);
        m_pages->setCurrentIndex(std::clamp(index, 0, m_pages->count() - 1));
    }
    if (TZemPropertyPageForm* page = GetActivePage()) {
        page->PageActivated();
    }
}
