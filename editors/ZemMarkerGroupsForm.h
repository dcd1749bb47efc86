#pragma once

// The "Marker Groups" pages of the scope's and the waterfall's dialogs: one page over a
// display's marker groups (check list, "&Visible", "&Name", "&Shape", "Si&ze", "&Pen...",
// "&Brush...", group " Labels " with "&Visible" and the label format box). The two differ only
// in what the user sees: the shape names, the label menu, the default-button rules of the boxes
// and whether an empty page is disabled.

#include "editors/KipCommonPropertiesForm.h"

#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class TZemBasicWaterfall;
class TZemDisplayMarkerGroup;
class TZemScope;

/// The shared page. GUI thread only.
class TZemMarkerGroupsForm : public TZemPropertyPageForm {
  public:
    struct TOptions {
        /// Shape names split into words ("Triangle Up") or not ("TriangleUp").
        bool m_splitShapeNames = true;
        /// The label menu: texts and the placeholders they insert.
        std::vector<std::pair<QString, QString>> m_labelMenu;
        /// Typing in the size and label boxes takes the default from OK, and Enter and Escape
        /// there give it back (Enter in a label box is consumed).
        bool m_editStates = true;
        /// Enter in the name box is consumed (it never closes the dialog).
        bool m_consumeNameEnter = true;
        /// Without marker groups every control is disabled.
        bool m_disableWhenEmpty = true;
    };

    TZemMarkerGroupsForm(TZemDataDisplay* display, TZemDisplayCollection* groups, int selection,
                         const TOptions& options);

    QCheckBox* GetVisibleBox() const { return m_visible; }
    TKipTextBox* GetNameBox() const { return m_name; }
    QComboBox* GetShapeBox() const { return m_shape; }
    TKipNumberBox* GetSizeBox() const { return m_size; }
    QCheckBox* GetLabelsVisibleBox() const { return m_labelsVisible; }
    TKipLabelBox* GetLabelBox() const { return m_labels; }

  protected:
    void ShowItem() override;

  private:
    TZemDisplayMarkerGroup* Selected() const;

    QCheckBox* m_visible;
    TKipTextBox* m_name;
    QComboBox* m_shape;
    TKipNumberBox* m_size;
    QCheckBox* m_labelsVisible;
    TKipLabelBox* m_labels;
};

/// The scope's page: shapes split into words, menu "X Axis", "Y Axis", "%"; disabled when empty.
class TZemScopeMerkerGroupsForm : public TZemMarkerGroupsForm {
  public:
    TZemScopeMerkerGroupsForm(TZemScope* scope, int selection);
};

/// The waterfall's page: shape names as declared, menu "X Axis", "Y Axis", "Level", "Default",
/// "%"; the size and label boxes leave the default button alone, Enter in the name box writes
/// the name and goes on to the dialog, and the controls stay enabled without groups.
class TZemWaterfallMarkerGroupsForm : public TZemMarkerGroupsForm {
  public:
    TZemWaterfallMarkerGroupsForm(TZemBasicWaterfall* waterfall, int selection);
};
