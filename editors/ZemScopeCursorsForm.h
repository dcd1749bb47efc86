#pragma once

#include "editors/KipCommonPropertiesForm.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QTabWidget;
class TZemDisplayChannel;
class TZemDisplayChannelLink;
class TZemDisplayCursor;
class TZemScope;
class TZemScopeCursorsForm;

/// The channel-link panel of the "Cursors" page: group " Channel Link " with the tabs "Point"
/// ("&Use Channel Color", "&Size", "S&hape", "&Pen...", "&Brush...") and "Label" ("&Visible",
/// "&Label" with its placeholder menu, "&Font..."). Any change writes all five settings of the
/// link at once. Its typing, Enter, Escape and leaving reach the Cursors page as `BeginEdit` and
/// `EndEdit`.
class TZemScopeChannelLinkForm : public QWidget {
  public:
    explicit TZemScopeChannelLinkForm(TZemScopeCursorsForm* page);

    /// Shows `link` (null: none; the controls then write nothing).
    void SetLink(TZemDisplayChannelLink* link);
    TZemDisplayChannelLink* GetLink() const { return m_link; }

    QTabWidget* GetTabs() const { return m_tabs; }
    QCheckBox* GetUseChannelColorBox() const { return m_useChannelColor; }
    TKipNumberBox* GetSizeBox() const { return m_size; }
    QComboBox* GetShapeBox() const { return m_shape; }
    QCheckBox* GetLabelVisibleBox() const { return m_labelVisible; }
    TKipLabelBox* GetLabelBox() const { return m_label; }
    QPushButton* GetFontButton() const { return m_font; }

  private:
    void ShowLink();
    void WriteAll();

    TZemScopeCursorsForm* m_page;
    TZemDisplayChannelLink* m_link = nullptr;
    bool m_filling = false;
    QTabWidget* m_tabs;
    QCheckBox* m_useChannelColor;
    TKipNumberBox* m_size;
    QComboBox* m_shape;
    QCheckBox* m_labelVisible;
    TKipLabelBox* m_label;
    QPushButton* m_font;
};

/// The "Cursors" page of a scope's dialog: a check list of the cursors; "&Name", "&Kind",
/// "&Visible", the colour; on the right group " Channlels " with a check list of the scope's
/// channels, checked where the cursor has a channel link to that channel. Checking adds a link
/// (unless there is one), unchecking removes every link of the cursor to that channel. While the
/// selected channel is checked the channel-link panel below edits that link.
///
/// "Add" adds a cursor (marked as added here); "Remove" removes only a cursor added in a
/// property dialog and selects its neighbour. Without cursors every control is disabled.
class TZemScopeCursorsForm : public TZemPropertyPageForm {
  public:
    TZemScopeCursorsForm(TZemScope* scope, int selection);

    void PageActivated() override;
    void AddItem() override;
    void RemoveItem() override;

    TKipTextBox* GetNameBox() const { return m_name; }
    QComboBox* GetKindBox() const { return m_kind; }
    QCheckBox* GetVisibleBox() const { return m_visible; }
    TKipColorSwatch* GetSwatch() const { return m_swatch; }
    QListWidget* GetChannelList() const { return m_channels; }
    /// The channel-link panel, or null while no checked channel is selected.
    TZemScopeChannelLinkForm* GetLinkPanel() const { return m_panel; }

  protected:
    void ShowItem() override;

  private:
    TZemDisplayCursor* Selected() const;
    /// The first link of `cursor` to `channel`, or null.
    static TZemDisplayChannelLink* FindLink(const TZemDisplayCursor* cursor,
                                            const TZemDisplayChannel* channel);
    void FillChannels();
    void ChannelChecked(int row, bool checked);
    /// Shows, re-targets or frees the channel-link panel for the selected channel.
    void UpdateLinkPanel();
    void DropLinkPanel();
    /// "Remove" for the selected cursor, controls for a non-empty list.
    void UpdateStates() override;

    TZemScope* m_scope;
    TKipTextBox* m_name;
    QComboBox* m_kind;
    QCheckBox* m_visible;
    TKipColorSwatch* m_swatch;
    QListWidget* m_channels;
    QVBoxLayout* m_panelPlace;
    TZemScopeChannelLinkForm* m_panel = nullptr;
};
