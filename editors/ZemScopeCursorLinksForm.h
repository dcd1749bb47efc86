#pragma once

#include "editors/KipCommonPropertiesForm.h"

class QCheckBox;
class QComboBox;
class TZemDisplayCursorLink;
class TZemScope;

/// The "Cursor Links" page of a scope's dialog: a plain list of the links; "&Name",
/// "Be&gin Cursor" and "&End Cursor" (the cursors by name); group " Measurment " ("&Visible",
/// the colour, "&Mode", "&Style"); group " Label " ("&Visible", "&Label" with a menu inserting
/// "%V" for "Value" and "%%" for "%", "&Font..."); group " Selection " ("&Visible", "&Brush...").
///
/// "Add" is offered only while the scope has at least 2 cursors; "Remove" removes only a link
/// added in a property dialog and selects its neighbour. Without links every control is
/// disabled.
class TZemScopeCursorLinksForm : public TZemPropertyPageForm {
  public:
    TZemScopeCursorLinksForm(TZemScope* scope, int selection);

    /// Refills both cursor lists, offers "Add" with 2 cursors or more, shows the selected link.
    void PageActivated() override;
    void AddItem() override;
    void RemoveItem() override;

    TKipTextBox* GetNameBox() const { return m_name; }
    QComboBox* GetBeginBox() const { return m_begin; }
    QComboBox* GetEndBox() const { return m_end; }
    QCheckBox* GetLineVisibleBox() const { return m_lineVisible; }
    TKipColorSwatch* GetSwatch() const { return m_swatch; }
    QComboBox* GetModeBox() const { return m_mode; }
    QComboBox* GetStyleBox() const { return m_style; }
    QCheckBox* GetLabelVisibleBox() const { return m_labelVisible; }
    TKipLabelBox* GetLabelBox() const { return m_label; }
    QCheckBox* GetSelectionVisibleBox() const { return m_selectionVisible; }

  protected:
    void ShowItem() override;

  private:
    TZemDisplayCursorLink* Selected() const;
    void FillCursorLists();
    /// "Remove" for the selected link, controls for a non-empty list.
    void UpdateStates() override;

    TZemScope* m_scope;
    TKipTextBox* m_name;
    QComboBox* m_begin;
    QComboBox* m_end;
    QCheckBox* m_lineVisible;
    TKipColorSwatch* m_swatch;
    QComboBox* m_mode;
    QComboBox* m_style;
    QCheckBox* m_labelVisible;
    TKipLabelBox* m_label;
    QCheckBox* m_selectionVisible;
};
