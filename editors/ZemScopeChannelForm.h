#pragma once

#include "editors/KipCommonPropertiesForm.h"

class QCheckBox;
class QComboBox;
class TZemScope;
class TZemScopeChannel;

/// The "Channels" page of a scope's dialog: a check list of the channels; "&Visible", "&Name",
/// "&Mode", "&Shade", "&Width", the colour; group " Point " with "&Visible", "&Shape", "&Size",
/// "&Use Channel Color", "&Pen...", "&Brush...". The width and point-size boxes share one change
/// handler, which writes both `Width` and `Points.Size`.
class TZemScopeChannelForm : public TZemPropertyPageForm {
  public:
    TZemScopeChannelForm(TZemScope* scope, int selection);

    QCheckBox* GetVisibleBox() const { return m_visible; }
    TKipTextBox* GetNameBox() const { return m_name; }
    QComboBox* GetModeBox() const { return m_mode; }
    QComboBox* GetShadeBox() const { return m_shade; }
    TKipNumberBox* GetWidthBox() const { return m_width; }
    TKipColorSwatch* GetSwatch() const { return m_swatch; }
    QCheckBox* GetPointsVisibleBox() const { return m_pointsVisible; }
    QComboBox* GetPointsShapeBox() const { return m_pointsShape; }
    TKipNumberBox* GetPointsSizeBox() const { return m_pointsSize; }
    QCheckBox* GetUseChannelColorBox() const { return m_useChannelColor; }

  protected:
    void ShowItem() override;

  private:
    TZemScopeChannel* Selected() const;
    /// The shared handler of the width and point-size boxes.
    void WriteSizes();

    TZemScope* m_scope;
    QCheckBox* m_visible;
    TKipTextBox* m_name;
    QComboBox* m_mode;
    QComboBox* m_shade;
    TKipNumberBox* m_width;
    TKipColorSwatch* m_swatch;
    QCheckBox* m_pointsVisible;
    QComboBox* m_pointsShape;
    TKipNumberBox* m_pointsSize;
    QCheckBox* m_useChannelColor;
};
