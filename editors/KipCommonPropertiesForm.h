#pragma once

// The frame every property dialog shares, and the base of its pages.
//
// The frame ("Settings", a small tool window) holds a page control above a bottom bar 41 pixels
// high with "Add", "Remove" and "OK". Every change a page makes is applied to the display at
// once; OK only closes. A page lists the items of one collection of a display by name (a check
// list shows `Visible` as the check mark); selecting an entry fills the page's controls from that
// item, and every control writes its property of the selected item as soon as it changes.
// Nothing happens when no entry is selected.
//
// GUI thread only. The dialog holds no copy of the settings: it reads and writes the display's
// items, which must outlive it (the display opens it modally).

#include "editors/KipPropertyControls.h"

#include <QString>

#include <functional>
#include <string>

class QCheckBox;
class QListWidget;
class QTabWidget;
class QVBoxLayout;
class TKipCommonPropertiesForm;
class TVokBrush;
class TVokPen;
class TZemDataDisplay;
class TZemDisplayCollection;
class TZemDisplayCollectionItem;

/// A page of a property dialog: a borderless form in a tab of the frame, whose caption is the
/// tab's text.
class TZemPropertyPageForm : public QWidget {
  public:
    TZemPropertyPageForm(TZemDataDisplay* display, const QString& caption);

    const QString& GetCaption() const { return m_caption; }
    TZemDataDisplay* GetDisplay() const { return m_display; }
    TKipCommonPropertiesForm* GetFrame() const { return m_frame; }

    /// The page became the active tab: "Add" and "Remove" are disabled in the base.
    virtual void PageActivated();
    /// "Add" and "Remove" of the frame: nothing in the base.
    virtual void AddItem() {}
    virtual void RemoveItem() {}
    /// While a text is typed, "OK" is not the default button, so Enter does not close the
    /// dialog; `EndEdit` makes it the default again.
    void BeginEdit();
    void EndEdit();

    /// True while the page fills its controls from an item (their change events are ignored).
    bool IsUpdating() const { return m_updating; }
    /// The list of the page's items (null before the derived page made it).
    QListWidget* GetList() const { return m_list; }
    /// The selected item, or null.
    TZemDisplayCollectionItem* GetSelectedItem() const;

  protected:
    friend class TKipCommonPropertiesForm;

    /// Sets the updating flag for its lifetime.
    class TUpdating {
      public:
        explicit TUpdating(TZemPropertyPageForm* page) : m_page(page), m_old(page->m_updating) {
            m_page->m_updating = true;
        }
        ~TUpdating() { m_page->m_updating = m_old; }
        TUpdating(const TUpdating&) = delete;
        TUpdating& operator=(const TUpdating&) = delete;

      private:
        TZemPropertyPageForm* m_page;
        bool m_old;
    };

    /// Makes the list of `collection` (a check list when `checkable`: the check mark is the
    /// item's `Visible`), selects entry `selection` (the first entry when out of range) and
    /// shows it. `visibleBox`, when given, is kept in step with the check mark.
    void SetUpList(QListWidget* list, TZemDisplayCollection* collection, bool checkable,
                   QCheckBox* visibleBox, int selection);
    /// Lays the page out as `list` on the left and a column of controls on the right; returns
    /// the column.
    QVBoxLayout* LayOutWithList(QListWidget* list);
    /// Refills the list from the collection and selects `row` (clamped; none when empty).
    void FillList(int row);
    /// "Add" of a page whose items the user may add: a new item in the collection, marked as
    /// added here by `mark`, listed and selected.
    void AddListedItem(const std::function<void(TZemDisplayCollectionItem*)>& mark);
    /// "Remove": deletes the selected item when `removable` says so, then selects the entry at
    /// the same index, or the one before when the last went.
    void RemoveSelectedItem(const std::function<bool(TZemDisplayCollectionItem*)>& removable);
    /// Re-evaluates what depends on the items: nothing in the base.
    virtual void UpdateStates() {}
    /// Fills the controls from the selected item (with the updating flag set).
    virtual void ShowItem() = 0;
    /// Shows the item again and repaints the display: the change callback of the pen and brush
    /// editors.
    void Refresh();
    /// The display's layout depends on names, visibility and the number of items (the legend).
    void LayoutChanged();

    // --- The common behaviour of controls -----------------------------------------------------
    /// Name box: typing calls `BeginEdit`; Enter or leaving writes `Name` and the list entry,
    /// then `EndEdit` (Enter is consumed unless `consumeEnter` is false); Escape puts the item's
    /// name back, selects the whole text and calls `EndEdit`.
    void WireNameBox(TKipTextBox* box, bool consumeEnter = true);
    /// Number box: `write` gets every change of the selected item's value; with `editStates`, a
    /// digit calls `BeginEdit`, and Enter, Escape and leaving call `EndEdit`.
    void WireNumberBox(TKipNumberBox* box, std::function<void(int)> write, bool editStates = true);
    /// Label box: every change writes the text (and, with `editStates`, calls `BeginEdit`);
    /// Enter (consumed) and leaving call `EndEdit`; Escape selects the whole text and calls
    /// `EndEdit`.
    void WireLabelBox(TKipLabelBox* box, std::function<void(const std::string&)> write,
                      bool editStates = true);
    /// "&Color...": the colour dialog on `read()`; on acceptance `write` and the swatch.
    void WireColorButton(QPushButton* button, TKipColorSwatch* swatch,
                         std::function<TVokColor()> read, std::function<void(TVokColor)> write);
    /// "&Pen..." / "&Brush...": the editor on the selected item's pen or brush (`pen()` may give
    /// null: nothing opens) with `Refresh` as change callback; after OK the item is shown again.
    void WirePenButton(QPushButton* button, std::function<TVokPen*()> pen);
    void WireBrushButton(QPushButton* button, std::function<TVokBrush*()> brush,
                         bool withCallback = true);
    /// Runs `write` for a control change: not while updating, nor without a selected item.
    void Write(const std::function<void()>& write);

    TZemDataDisplay* m_display;

  private:
    /// The list's check mark or the "&Visible" box changed.
    void SetSelectedVisible(bool visible);

    QString m_caption;
    TKipCommonPropertiesForm* m_frame = nullptr;
    bool m_updating = false;
    QListWidget* m_list = nullptr;
    TZemDisplayCollection* m_collection = nullptr;
    bool m_checkable = false;
    QCheckBox* m_visibleBox = nullptr;
};

/// The dialog frame: caption "Settings", a page control filling the dialog above a bottom bar
/// 41 pixels high holding "Add" (left), "Remove" (next to it) and "OK" (right). It starts at a
/// client size of 80 × 80 and grows (never shrinks) to fit every page added.
class TKipCommonPropertiesForm : public TKipDialog {
  public:
    explicit TKipCommonPropertiesForm(QWidget* parent = nullptr);
    /// Hides the dialog first: the focused box's leave handling then runs while every page is
    /// still whole.
    ~TKipCommonPropertiesForm() override;

    /// Adds `page` in a new tab captioned with the page's caption; the frame owns it.
    void AddPage(TZemPropertyPageForm* page);
    int GetPageCount() const;
    TZemPropertyPageForm* GetPage(int index) const;
    TZemPropertyPageForm* GetActivePage() const;
    /// Makes tab `index` (clamped) active and calls its `PageActivated`.
    void SetActivePage(int index);

    QTabWidget* GetPageControl() const { return m_pages; }
    QPushButton* GetAddButton() const { return m_add; }
    QPushButton* GetRemoveButton() const { return m_remove; }

  private:
    QTabWidget* m_pages;
    QPushButton* m_add;
    QPushButton* m_remove;
};
