#pragma once

// The window's containers and their layout: a control that holds others (`TZemWinControl`),
// the panel, the group box, the splitter and the window base `TZemForm`.
//
// Layout follows the published bounds: a container places its children by their `Align` —
// first every alTop child from the top down, then alBottom from the bottom up, alLeft from the
// left, alRight from the right, each kind in creation order, and alClient children fill what
// is left — inside its client rectangle (the bounds less the border). Children placed freely
// (alNone) keep their bounds. The layout runs whenever a container's size changes and once
// after a description is read (`Loaded`, parents before children); while a description is
// being read nothing is laid out. Everything here runs on the GUI thread.

#include "display/ZemControl.h"
#include "pins/VokGraphicsObjects.h"

#include <functional>
#include <string>
#include <vector>

class QWidget;

/// An event handler bound by name: the window's method `m_name`, called with the control that
/// raised the event. Descriptions store the name (`OnClick = StartButtonClick`); the window
/// class resolves it when the description is read (`TForm1::ResolveHandler`).
struct TZemNamedHandler {
    std::string m_name;
    std::function<void(TVokComponent& sender)> m_call;

    explicit operator bool() const { return static_cast<bool>(m_call); }
};

/// Names the handler an event property holds, for the form writer (`TVokEventNamer`): the
/// bound name of a `TZemNamedHandler`, empty for anything else.
std::string ZemHandlerName(const TVokEventValue& value);

/// Calls `handler` with `sender` unless it is empty. Any exception is reported through
/// `ZemReportError` and goes no further, since this runs at Qt event boundaries; `what` names
/// the event for the message ("clicking StartButton").
void ZemFireEvent(const TZemNamedHandler& handler, TVokComponent& sender, const std::string& what);

/// A rectangle of a container in its own coordinates.
struct TZemClientRect {
    int m_left = 0;
    int m_top = 0;
    int m_width = 0;
    int m_height = 0;
};

/// A control that can hold other controls and lays them out (see the file comment).
///
/// Published (after `TZemControl`'s): `Enabled` (true).
class TZemWinControl : public TZemControl {
  public:
    explicit TZemWinControl(TVokComponent* owner);

    static const TVokClassInfo& ClassInfo();
    const TVokClassInfo& GetClassInfo() const override { return ClassInfo(); }

    bool GetEnabled() const { return m_enabled; }
    void SetEnabled(bool value);

    /// The controls whose parent is this one, in creation order (the order of their owner).
    std::vector<TZemControl*> GetChildControls() const;
    /// The rectangle aligned children share: the bounds less the border.
    virtual TZemClientRect GetClientRect() const;
    /// Places the aligned children; nothing while this control is being read.
    void AlignControls();

    void Loaded() override;

  protected:
    void BoundsChanged() override { AlignControls(); }
    /// Applies the published state that every kind of widget shares (enabled).
    void ApplyCommonState(QWidget& widget) const;

  private:
    bool m_enabled = true;
};

/// Bevel kinds of a panel's outer and inner edge.
enum TZemBevelCut : uint8_t { bvNone, bvLowered, bvRaised, bvSpace };

/// A plain container with a bevelled edge and an optional centred caption.
///
/// Published: `AutoSize` (false; kept and written back: a panel's stored size already fits what
/// it holds), `BevelInner` (bvNone), `BevelOuter` (bvRaised), `BevelWidth` (1), `BorderWidth`
/// (0), `Caption` (""), `Color` (clBtnFace).
class TPanel : public TZemWinControl {
  public:
    explicit TPanel(TVokComponent* owner);

    static const TVokClassInfo& ClassInfo();
    const TVokClassInfo& GetClassInfo() const override { return ClassInfo(); }

    bool GetAutoSize() const { return m_autoSize; }
    void SetAutoSize(bool value) { m_autoSize = value; }
    TZemBevelCut GetBevelInner() const { return m_bevelInner; }
    void SetBevelInner(TZemBevelCut value);
    TZemBevelCut GetBevelOuter() const { return m_bevelOuter; }
    void SetBevelOuter(TZemBevelCut value);
    int GetBevelWidth() const { return m_bevelWidth; }
    /// Clamped to 1 … 100.
    void SetBevelWidth(int value);
    int GetBorderWidth() const { return m_borderWidth; }
    /// Clamped to 0 … 100.
    void SetBorderWidth(int value);
    const std::string& GetCaption() const { return m_caption; }
    void SetCaption(const std::string& value);
    TVokColor GetColor() const { return m_color; }
    void SetColor(TVokColor value);

    /// Inside both bevels and the border.
    TZemClientRect GetClientRect() const override;

  protected:
    QWidget* CreateWidget() override;
    Qt::FocusPolicy GetFocusPolicy() const override { return Qt::NoFocus; }

  private:
    friend class TZemPanelWidget;
    void Repaint();

    bool m_autoSize = false;
    TZemBevelCut m_bevelInner = bvNone;
    TZemBevelCut m_bevelOuter = bvRaised;
    int m_bevelWidth = 1;
    int m_borderWidth = 0;
    std::string m_caption;
    TVokColor m_color = kVokClBtnFace;
};

/// A framed group of controls with a caption in its top edge.
///
/// Published: `Caption` ("").
class TGroupBox : public TZemWinControl {
  public:
    explicit TGroupBox(TVokComponent* owner);

    static const TVokClassInfo& ClassInfo();
    const TVokClassInfo& GetClassInfo() const override { return ClassInfo(); }

    const std::string& GetCaption() const { return m_caption; }
    void SetCaption(const std::string& value);

    /// Below the caption, inside the frame.
    TZemClientRect GetClientRect() const override;

  protected:
    QWidget* CreateWidget() override;
    Qt::FocusPolicy GetFocusPolicy() const override { return Qt::NoFocus; }

  private:
    std::string m_caption;
};

/// A bar between two aligned controls that the user drags to resize its neighbour: the sibling
/// with the same `Align` whose edge touches the splitter (for alTop the control above it, for
/// alLeft the one to its left, for alRight and alBottom the ones beyond it). Neither the
/// neighbour nor the client-aligned sibling shrinks below `MinSize`; without a neighbour the
/// splitter does nothing. The layout follows the pointer while the button is down.
///
/// Published: `Align` (alLeft), `Cursor` (crHSplit), `MinSize` (30), `Width` (3).
class TSplitter : public TZemWinControl {
  public:
    explicit TSplitter(TVokComponent* owner);

    static const TVokClassInfo& ClassInfo();
    const TVokClassInfo& GetClassInfo() const override { return ClassInfo(); }

    int GetMinSize() const { return m_minSize; }
    /// Clamped to 1 … 10000.
    void SetMinSize(int value);

    /// The control this splitter resizes, or null.
    TZemControl* FindNeighbour() const;
    /// Starts a drag at `position` (in the parent's coordinates along the splitter's axis);
    /// false when there is nothing to resize.
    bool BeginDrag(int position);
    /// Moves the dragged edge to follow `position`; nothing without a drag in progress.
    void DragTo(int position);
    void EndDrag() { m_dragNeighbour = nullptr; }

  protected:
    QWidget* CreateWidget() override;
    Qt::FocusPolicy GetFocusPolicy() const override { return Qt::NoFocus; }

  private:
    bool IsHorizontalBar() const { return GetAlign() == alTop || GetAlign() == alBottom; }

    int m_minSize = 30;
    TZemControl* m_dragNeighbour = nullptr;
    int m_dragStart = 0;
    int m_dragStartSize = 0;
    int m_dragMaxSize = 0;
};

/// Window placements.
enum TZemPosition : uint8_t {
    poDesigned,
    poDefault,
    poDefaultPosOnly,
    poDefaultSizeOnly,
    poScreenCenter,
    poDesktopCenter,
    poMainFormCenter,
    poOwnerFormCenter
};

/// The base of window classes: the root of a description, shown as a top-level window.
///
/// `Width` and `Height` are the outer size of the original window frame; the client area, which
/// the Qt window gets, is `kFrameWidth` and `kFrameHeight` smaller. `Left` and `Top` are used
/// only with `Position` poDesigned; otherwise the window system places the window.
///
/// Events: `OnCreate` once the window is built (`BuildWindow`), `OnShow` when the window is
/// shown (not when it is restored from an icon), `OnClose` when it is asked to close, before it
/// hides. Each runs guarded (`ZemFireEvent`).
///
/// Published: `Caption` (""), `Color` (clBtnFace), `Font` ("MS Sans Serif", −11,
/// clWindowText), `OnCreate`, `OnShow`, `OnClose`, `PixelsPerInch` (96), `Position`
/// (poDesigned), `TextHeight` (13).
class TZemForm : public TZemWinControl {
  public:
    /// Frame of the original window at 96 pixels per inch: borders and caption bar.
    static constexpr int kFrameWidth = 8;
    static constexpr int kFrameHeight = 34;

    explicit TZemForm(TVokComponent* owner);
    ~TZemForm() override;

    static const TVokClassInfo& ClassInfo();
    const TVokClassInfo& GetClassInfo() const override { return ClassInfo(); }
    bool IsForm() const override { return true; }

    const std::string& GetCaption() const { return m_caption; }
    void SetCaption(const std::string& value);
    TVokColor GetColor() const { return m_color; }
    void SetColor(TVokColor value);
    TVokFont* GetFont() const { return m_font.get(); }
    const TZemNamedHandler& GetOnCreate() const { return m_onCreate; }
    void SetOnCreate(TZemNamedHandler value) { m_onCreate = std::move(value); }
    const TZemNamedHandler& GetOnShow() const { return m_onShow; }
    void SetOnShow(TZemNamedHandler value) { m_onShow = std::move(value); }
    const TZemNamedHandler& GetOnClose() const { return m_onClose; }
    void SetOnClose(TZemNamedHandler value) { m_onClose = std::move(value); }
    int GetPixelsPerInch() const { return m_pixelsPerInch; }
    void SetPixelsPerInch(int value) { m_pixelsPerInch = value; }
    TZemPosition GetPosition() const { return m_position; }
    void SetPosition(TZemPosition value) { m_position = value; }
    int GetTextHeight() const { return m_textHeight; }
    void SetTextHeight(int value) { m_textHeight = value; }

    int GetClientWidth() const { return std::max(0, GetWidth() - kFrameWidth); }
    int GetClientHeight() const { return std::max(0, GetHeight() - kFrameHeight); }
    TZemClientRect GetClientRect() const override;

    /// Creates the widget of every control in creation order, orders the keyboard focus by
    /// `TabOrder` and raises `OnCreate`. Call once, after the description is read.
    void BuildWindow();
    /// Shows the window (raises `OnShow` when it was hidden).
    void Show();
    void Hide();
    /// Asks the window to close as the user would: raises `OnClose`, then hides it.
    void Close();
    /// Whether the window is shown.
    bool IsShowing() const;

  protected:
    QWidget* CreateWidget() override;
    void ApplyGeometry() override;
    Qt::FocusPolicy GetFocusPolicy() const override { return Qt::NoFocus; }

  private:
    friend class TZemFormWidget;
    void OrderFocus();
    void ApplyFont();
    void ApplyColor();

    std::string m_caption;
    TVokColor m_color = kVokClBtnFace;
    std::unique_ptr<TVokFont> m_font;
    TZemNamedHandler m_onCreate;
    TZemNamedHandler m_onShow;
    TZemNamedHandler m_onClose;
    int m_pixelsPerInch = 96;
    TZemPosition m_position = poDesigned;
    int m_textHeight = 13;
};
