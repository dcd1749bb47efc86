#pragma once

// The small modal editors of one pen ("Pen") or one brush ("Brush") that property pages open.
// They write the object as the user changes it and call the opener's change callback after every
// change; OK closes them. GUI thread only; the pen or brush must outlive the editor.

#include "editors/KipPropertyControls.h"

#include <functional>

class QComboBox;
class TVokBrush;
class TVokPen;

/// "Pen": colour swatch and "&Color...", "&Mode" (the 16 pen modes), "&Width" (1 to 500),
/// "&Style" (the 7 pen styles), "OK". Enter in the width box makes OK the default (consumed),
/// Escape makes it the default, a digit makes it not the default.
class TZemPenForm : public TKipDialog {
  public:
    /// `onChange` may be empty.
    TZemPenForm(QWidget* owner, TVokPen* pen, std::function<void()> onChange);

    TKipColorSwatch* GetSwatch() const { return m_swatch; }
    QPushButton* GetColorButton() const { return m_color; }
    QComboBox* GetModeBox() const { return m_mode; }
    TKipNumberBox* GetWidthBox() const { return m_width; }
    QComboBox* GetStyleBox() const { return m_style; }

  private:
    /// Writes every control into the pen, then calls the change callback.
    void WritePen();

    TVokPen* m_pen;
    std::function<void()> m_onChange;
    bool m_filling = true;
    TKipColorSwatch* m_swatch;
    QPushButton* m_color;
    QComboBox* m_mode;
    TKipNumberBox* m_width;
    QComboBox* m_style;
};

/// "Brush": colour swatch and "&Color...", "&Style" (the 8 brush styles), "OK". A style change
/// writes the style and then the swatch colour.
class TZemBrushForm : public TKipDialog {
  public:
    /// `onChange` may be empty.
    TZemBrushForm(QWidget* owner, TVokBrush* brush, std::function<void()> onChange);

    TKipColorSwatch* GetSwatch() const { return m_swatch; }
    QPushButton* GetColorButton() const { return m_color; }
    QComboBox* GetStyleBox() const { return m_style; }

  private:
    void Changed();

    TVokBrush* m_brush;
    std::function<void()> m_onChange;
    TKipColorSwatch* m_swatch;
    QPushButton* m_color;
    QComboBox* m_style;
};
