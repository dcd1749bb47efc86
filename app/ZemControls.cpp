/*
 * Builds Qt widgets for the framework's window controls and keeps their state. `TZemWinControl`
 * holds the enabled flag and lays out child controls by alignment. `TPanel`, `TGroupBox` and
 * `TSplitter` add their own client areas, painting or dragging on top of that. `TZemForm` owns the
 * top-level widget: `BuildWindow` creates every control's widget, aligns them, orders tab focus
 * and then raises OnCreate, while its widget relays show, close and resize back to the form.
 * Setters store their value even before a widget exists; `ApplyCommonState` or the Apply methods
 * copy it into the widget when one is created. Child controls are found by walking the whole owner
 * tree from the root and keeping those whose parent component matches.
 */
#include "app/ZemControls.h"

#include "display/ZemCanvas.h"
#include "display/ZemDataDisplay.h"
#include "display/ZemFonts.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QMouseEvent>
#include <QPainter>
#include <QShowEvent>
#include <QWidget>

#include <algorithm>
#include <any>

namespace {

// The cursor the `TSplitter` constructor gives every splitter.
constexpr TVokCursor kCrHSplit = -14;

/// Every component under `root`, depth first, in creation order.
void CollectComponents(const TVokComponent& root, std::vector<TVokComponent*>& out) {
    // Follows ownership (`GetComponent`), not visual parenthood; callers filter by parent
    // component themselves.
    for (int index = 0; index < root.GetComponentCount(); ++index) {
        TVokComponent* component = root.GetComponent(index);
        out.push_back(component);
        CollectComponents(*component, out);
    }
}

/// Paints a background colour unless it is the theme's own window colour.
void ApplyBackground(QWidget& widget, TVokColor color) {
    // The theme colour restores the default palette and turns off autofill, so the style's own
    // background shows. Any other colour is written into the Window role of a copy of the current
    // palette.
    if (color == kVokClBtnFace) {
        widget.setAutoFillBackground(false);
        widget.setPalette(QPalette());
        return;
    }
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, TZemCanvas::ToQColor(color));
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
}

} // namespace

std::string ZemHandlerName(const TVokEventValue& value) {
    // The pointer form of `any_cast` gives null when the value is empty or holds another type;
    // both cases give an empty name.
    if (const auto* handler = std::any_cast<TZemNamedHandler>(&value.m_handler)) {
        return handler->m_name;
    }
    return {};
}

void ZemFireEvent(const TZemNamedHandler& handler, TVokComponent& sender, const std::string& what) {
    // An empty handler is skipped. An exception from the call is handled by `ZemGuard`, with
    // `what` describing the action.
    if (handler) {
        ZemGuard(what.c_str(), [&] { handler.m_call(sender); });
    }
}

// --- TZemWinControl ---------------------------------------------------------------------------

const TVokClassInfo& TZemWinControl::ClassInfo() {
    using T = TZemWinControl;
    // No factory, so a description cannot create a bare `TZemWinControl`, only subclasses that
    // register `FactoryOf`. Enabled defaults to true.
    static const TVokClassInfo info(
        "TZemWinControl", &TZemControl::ClassInfo(), nullptr,
        {TVokProp::Bool("Enabled", &T::GetEnabled, &T::SetEnabled, true)});
    return info;
}

TZemWinControl::TZemWinControl(TVokComponent* owner) : TZemControl(owner) {
}

void TZemWinControl::SetEnabled(bool value) {
    // The value is kept even without a widget; `ApplyCommonState` copies it into the widget when
    // `CreateWidget` runs.
    m_enabled = value;
    if (QWidget* widget = GetExistingWidget()) {
        widget->setEnabled(value);
    }
}

void TZemWinControl::ApplyCommonState(QWidget& widget) const {
    widget.setEnabled(m_enabled);
}

std::vector<TZemControl*> TZemWinControl::GetChildControls() const {
    // The whole tree is scanned from the root, because a control's visual parent need not be its
    // owner. The result keeps creation order, and each call costs one pass over all components.
    std::vector<TVokComponent*> all;
    CollectComponents(*GetRoot(), all);
    std::vector<TZemControl*> children;
    for (TVokComponent* component : all) {
        if (component != this && component->GetParentComponent() == this) {
            if (auto* control = dynamic_cast<TZemControl*>(component)) {
                children.push_back(control);
            }
        }
    }
    return children;
}

TZemClientRect TZemWinControl::GetClientRect() const {
    return {0, 0, GetWidth(), GetHeight()};
}

void TZemWinControl::AlignControls() {
    // Skipped while loading; `Loaded` calls this again once every property has been read.
    if (IsLoading()) {
        return;
    }
    TZemClientRect free = GetClientRect();
    const std::vector<TZemControl*> children = GetChildControls();
    // One pass per kind, in this order, so top and bottom controls take the full width before left
    // and right ones split the remaining height. Example: in a 400×300 client area with a 50-high
    // top control, a 100-wide left control and a client control, the results are (0,0,400,50),
    // (0,50,100,250) and (100,50,300,250).
    for (TZemAlign kind : {alTop, alBottom, alLeft, alRight, alClient}) {
        for (TZemControl* child : children) {
            // Hidden children keep their bounds and take no space. Children with an alignment
            // outside these five are never moved.
            if (child->GetAlign() != kind || !child->GetVisible()) {
                continue;
            }
            const int width = child->GetWidth();
            const int height = child->GetHeight();
            switch (kind) {
            case alTop:
                child->SetBounds(free.m_left, free.m_top, free.m_width, height);
                free.m_top += height;
                // Clamped at 0 so that children larger than the space left cannot give a negative
                // size.
                free.m_height = std::max(0, free.m_height - height);
                break;
            case alBottom:
                child->SetBounds(free.m_left, free.m_top + free.m_height - height, free.m_width,
                                 height);
                free.m_height = std::max(0, free.m_height - height);
                break;
            case alLeft:
                child->SetBounds(free.m_left, free.m_top, width, free.m_height);
                free.m_left += width;
                free.m_width = std::max(0, free.m_width - width);
                break;
            case alRight:
                child->SetBounds(free.m_left + free.m_width - width, free.m_top, width,
                                 free.m_height);
                free.m_width = std::max(0, free.m_width - width);
                break;
            // Only alClient reaches here. Several client-aligned children all get the same
            // remaining rectangle, and the free rectangle does not shrink.
            default:
                child->SetBounds(free.m_left, free.m_top, free.m_width, free.m_height);
                break;
            }
        }
    }
}

void TZemWinControl::Loaded() {
    // The base runs first, so that loading has finished when `AlignControls` checks `IsLoading`.
    TZemControl::Loaded();
    AlignControls();
}

// --- TPanel -----------------------------------------------------------------------------------

/// Paints the panel: its colour, the bevels (light on the top and left edges of a raised bevel,
/// dark on the others; the reverse when lowered) and the caption centred in the client area.
class TZemPanelWidget final : public QWidget {
  public:
    explicit TZemPanelWidget(TPanel* panel) : m_panel(panel) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Fills the whole widget with the panel colour first; the bevels are drawn over it.
        painter.fillRect(rect(), TZemCanvas::ToQColor(m_panel->m_color));
        QRect edge = rect();
        const int width = m_panel->m_bevelWidth;
        // Draws `width` one-pixel rings and then shrinks `edge` by `width`. bvSpace shrinks
        // without painting, and bvNone does neither, matching the inset in `GetClientRect`.
        auto bevel = [&](TZemBevelCut cut) {
            if (cut == bvNone) {
                return;
            }
            if (cut != bvSpace) {
                const QColor light = palette().color(QPalette::Light);
                const QColor dark = palette().color(QPalette::Dark);
                // Raised: light on the top and left edges, dark on the bottom and right; lowered
                // is the reverse.
                const QColor& topLeft = cut == bvRaised ? light : dark;
                const QColor& bottomRight = cut == bvRaised ? dark : light;
                for (int ring = 0; ring < width; ++ring) {
                    const QRect r = edge.adjusted(ring, ring, -ring, -ring);
                    painter.fillRect(r.left(), r.top(), r.width(), 1, topLeft);
                    painter.fillRect(r.left(), r.top(), 1, r.height(), topLeft);
                    painter.fillRect(r.left(), r.bottom(), r.width(), 1, bottomRight);
                    painter.fillRect(r.right(), r.top(), 1, r.height(), bottomRight);
                }
            }
            // Example: width 2 on a 100×40 panel paints rings at insets 0 and 1, leaving `edge`
            // 96×36 at (2,2).
            edge.adjust(width, width, -width, -width);
        };
        bevel(m_panel->m_bevelOuter);
        // The border sits between the outer and inner bevel and shows only the fill colour.
        edge.adjust(m_panel->m_borderWidth, m_panel->m_borderWidth, -m_panel->m_borderWidth,
                    -m_panel->m_borderWidth);
        bevel(m_panel->m_bevelInner);
        if (!m_panel->m_caption.empty()) {
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawText(edge, Qt::AlignCenter, QString::fromStdString(m_panel->m_caption));
        }
    }

  private:
    TPanel* m_panel;
};

const TVokClassInfo& TPanel::ClassInfo() {
    using T = TPanel;
    static const std::vector<std::string> kBevels = {"bvNone", "bvLowered", "bvRaised", "bvSpace"};
    static const TVokClassInfo info(
        "TPanel", &TZemWinControl::ClassInfo(), TVokClassInfo::FactoryOf<T>,
        {
            TVokProp::Bool("AutoSize", &T::GetAutoSize, &T::SetAutoSize, false),
            TVokProp::Enum("BevelInner", kBevels, &T::GetBevelInner, &T::SetBevelInner, bvNone),
            TVokProp::Enum("BevelOuter", kBevels, &T::GetBevelOuter, &T::SetBevelOuter, bvRaised),
            TVokProp::Integer("BevelWidth", &T::GetBevelWidth, &T::SetBevelWidth, 1),
            TVokProp::Integer("BorderWidth", &T::GetBorderWidth, &T::SetBorderWidth, 0),
            TVokProp::String("Caption", &T::GetCaption, &T::SetCaption, ""),
            TVokProp::Color("Color", &T::GetColor, &T::SetColor, kVokClBtnFace),
        });
    return info;
}

TPanel::TPanel(TVokComponent* owner) : TZemWinControl(owner) {
}

void TPanel::Repaint() {
    if (QWidget* widget = GetExistingWidget()) {
        widget->update();
    }
}

void TPanel::SetBevelInner(TZemBevelCut value) {
    m_bevelInner = value;
    // The client area depends on the bevels, so the children are laid out again before the
    // repaint.
    AlignControls();
    Repaint();
}

void TPanel::SetBevelOuter(TZemBevelCut value) {
    m_bevelOuter = value;
    AlignControls();
    Repaint();
}

void TPanel::SetBevelWidth(int value) {
    // Limited to 1..100, so a width of 0 becomes 1.
    m_bevelWidth = std::clamp(value, 1, 100);
    AlignControls();
    Repaint();
}

void TPanel::SetBorderWidth(int value) {
    // Limited to 0..100.
    m_borderWidth = std::clamp(value, 0, 100);
    AlignControls();
    Repaint();
}

void TPanel::SetCaption(const std::string& value) {
    m_caption = value;
    Repaint();
}

void TPanel::SetColor(TVokColor value) {
    m_color = value;
    Repaint();
}

TZemClientRect TPanel::GetClientRect() const {
    // Example: border 2 with a raised outer bevel 3 wide and no inner bevel gives an inset of 5,
    // so a 200×100 panel has client (5,5,190,90). bvSpace counts like a painted bevel here.
    const int inset = m_borderWidth + (m_bevelOuter != bvNone ? m_bevelWidth : 0) +
                      (m_bevelInner != bvNone ? m_bevelWidth : 0);
    return {inset, inset, std::max(0, GetWidth() - 2 * inset),
            std::max(0, GetHeight() - 2 * inset)};
}

QWidget* TPanel::CreateWidget() {
    auto* widget = new TZemPanelWidget(this);
    ApplyCommonState(*widget);
    return widget;
}

// --- TGroupBox --------------------------------------------------------------------------------

const TVokClassInfo& TGroupBox::ClassInfo() {
    using T = TGroupBox;
    static const TVokClassInfo info(
        "TGroupBox", &TZemWinControl::ClassInfo(), TVokClassInfo::FactoryOf<T>,
        {TVokProp::String("Caption", &T::GetCaption, &T::SetCaption, "")});
    return info;
}

TGroupBox::TGroupBox(TVokComponent* owner) : TZemWinControl(owner) {
}

void TGroupBox::SetCaption(const std::string& value) {
    m_caption = value;
    // The static_cast relies on the existing widget being the QGroupBox made by `CreateWidget`.
    if (auto* box = static_cast<QGroupBox*>(GetExistingWidget())) {
        box->setTitle(QString::fromStdString(value));
    }
}

TZemClientRect TGroupBox::GetClientRect() const {
    // Fixed sizes for the frame and the caption line, not measured from the font.
    constexpr int kFrame = 2;
    constexpr int kCaptionLine = 15;
    return {kFrame, kCaptionLine, std::max(0, GetWidth() - 2 * kFrame),
            std::max(0, GetHeight() - kCaptionLine - kFrame)};
}

QWidget* TGroupBox::CreateWidget() {
    auto* box = new QGroupBox(QString::fromStdString(m_caption));
    ApplyCommonState(*box);
    return box;
}

// --- TSplitter --------------------------------------------------------------------------------

/// Forwards drags to the splitter, in the parent's coordinates along the splitter's axis.
class TZemSplitterWidget final : public QWidget {
  public:
    TZemSplitterWidget(TSplitter* splitter, bool horizontalBar)
        : m_splitter(splitter), m_horizontalBar(horizontalBar) {}

  protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            // When `BeginDrag` fails or throws, `m_dragging` stays false and mouse moves are
            // ignored.
            ZemGuard("starting to drag a splitter",
                     [&] { m_dragging = m_splitter->BeginDrag(Along(event)); });
        }
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (m_dragging) {
            ZemGuard("dragging a splitter", [&] { m_splitter->DragTo(Along(event)); });
        }
    }
    // Any release ends the drag, even one that never started.
    void mouseReleaseEvent(QMouseEvent*) override {
        m_dragging = false;
        m_splitter->EndDrag();
    }

  private:
    int Along(QMouseEvent* event) const {
        // Mapped into the parent, because the splitter's own widget moves while it is dragged;
        // local coordinates would shift under the pointer.
        const QPoint inParent = mapToParent(event->position().toPoint());
        return m_horizontalBar ? inParent.y() : inParent.x();
    }

    TSplitter* m_splitter;
    bool m_horizontalBar;
    bool m_dragging = false;
};

const TVokClassInfo& TSplitter::ClassInfo() {
    using T = TSplitter;
    static const TVokClassInfo info(
        "TSplitter", &TZemWinControl::ClassInfo(), TVokClassInfo::FactoryOf<T>,
        {TVokProp::Integer("MinSize", &T::GetMinSize, &T::SetMinSize, 30)});
    return info;
}

TSplitter::TSplitter(TVokComponent* owner) : TZemWinControl(owner) {
    // New splitters are 3 pixels wide and aligned left unless the description says otherwise.
    SetAlign(alLeft);
    SetWidth(3);
    SetCursor(kCrHSplit);
}

void TSplitter::SetMinSize(int value) {
    // Limited to 1..10000.
    m_minSize = std::clamp(value, 1, 10000);
}

TZemControl* TSplitter::FindNeighbour() const {
    auto* parent = dynamic_cast<TZemWinControl*>(GetParentComponent());
    if (parent == nullptr) {
        return nullptr;
    }
    for (TZemControl* sibling : parent->GetChildControls()) {
        // The neighbour is the first visible sibling, in creation order, with the same alignment
        // whose far edge touches the splitter's near edge.
        if (sibling == this || sibling->GetAlign() != GetAlign() || !sibling->GetVisible()) {
            continue;
        }
        const bool touches = [&] {
            switch (GetAlign()) {
            case alTop:
                return sibling->GetTop() + sibling->GetHeight() == GetTop();
            case alBottom:
                return sibling->GetTop() == GetTop() + GetHeight();
            case alLeft:
                // Example: a sibling at left 0 and width 120 touches a left-aligned splitter at
                // left 120.
                return sibling->GetLeft() + sibling->GetWidth() == GetLeft();
            case alRight:
                return sibling->GetLeft() == GetLeft() + GetWidth();
            default:
                return false;
            }
        }();
        if (touches) {
            return sibling;
        }
    }
    return nullptr;
}

bool TSplitter::BeginDrag(int position) {
    TZemControl* neighbour = FindNeighbour();
    auto* parent = dynamic_cast<TZemWinControl*>(GetParentComponent());
    if (neighbour == nullptr || parent == nullptr) {
        m_dragNeighbour = nullptr;
        return false;
    }
    // A horizontal bar resizes heights; otherwise widths.
    const bool vertical = IsHorizontalBar();
    m_dragNeighbour = neighbour;
    m_dragStart = position;
    m_dragStartSize = vertical ? neighbour->GetHeight() : neighbour->GetWidth();
    // The neighbour may take what the client-aligned sibling can give up; without one, what
    // the parent's client area leaves.
    int spare = 0;
    bool hasClient = false;
    for (TZemControl* sibling : parent->GetChildControls()) {
        if (sibling->GetAlign() == alClient && sibling->GetVisible()) {
            // The client-aligned sibling can shrink down to MinSize, so that much is what the
            // neighbour may gain.
            spare = (vertical ? sibling->GetHeight() : sibling->GetWidth()) - m_minSize;
            hasClient = true;
            break;
        }
    }
    if (!hasClient) {
        const TZemClientRect client = parent->GetClientRect();
        // Without one, the space is what the parent's client area holds beyond the neighbour and
        // MinSize.
        spare = (vertical ? client.m_height : client.m_width) - m_dragStartSize - m_minSize;
    }
    // Example: neighbour 150, client sibling 200, MinSize 30 gives spare 170 and a maximum of 320.
    // A negative spare counts as 0, and the maximum is never below MinSize.
    m_dragMaxSize = std::max(m_dragStartSize + std::max(0, spare), m_minSize);
    return true;
}

void TSplitter::DragTo(int position) {
    if (m_dragNeighbour == nullptr) {
        return;
    }
    int delta = position - m_dragStart;
    // For right or bottom alignment, moving the pointer towards higher coordinates shrinks the
    // neighbour, so the sign flips.
    if (GetAlign() == alRight || GetAlign() == alBottom) {
        delta = -delta;
    }
    // Example: a start size of 150 with the pointer 40 further gives 190, clamped to [MinSize,
    // m_dragMaxSize].
    const int size = std::clamp(m_dragStartSize + delta, m_minSize, m_dragMaxSize);
    if (IsHorizontalBar()) {
        m_dragNeighbour->SetHeight(size);
    } else {
        m_dragNeighbour->SetWidth(size);
    }
    // Laying the parent out again moves the splitter and the client sibling to follow the new
    // size.
    if (auto* parent = dynamic_cast<TZemWinControl*>(GetParentComponent())) {
        parent->AlignControls();
    }
}

QWidget* TSplitter::CreateWidget() {
    auto* widget = new TZemSplitterWidget(this, IsHorizontalBar());
    ApplyCommonState(*widget);
    return widget;
}

// --- TZemForm ---------------------------------------------------------------------------------

/// The top-level window of a form: forwards show, close and resize to the form.
class TZemFormWidget final : public QWidget {
  public:
    explicit TZemFormWidget(TZemForm* form) : m_form(form) {}

  protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        // A window restored from an icon is shown again by the window system; only showing it
        // from the program counts as showing the form.
        if (!event->spontaneous()) {
            ZemFireEvent(m_form->m_onShow, *m_form, "showing the window");
        }
    }
    void closeEvent(QCloseEvent* event) override {
        ZemFireEvent(m_form->m_onClose, *m_form, "closing the window");
        // The close is always accepted: OnClose cannot cancel it, and an error in it is only
        // reported.
        event->accept();
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        const QSize size = event->size();
        // A widget already at the form's client size, such as after `ApplyGeometry`, causes no
        // `SetBounds`. `SetBounds` takes the outer size, so the frame sizes are added back: a
        // 640×480 client becomes 640+kFrameWidth by 480+kFrameHeight.
        if (size.width() != m_form->GetClientWidth() ||
            size.height() != m_form->GetClientHeight()) {
            ZemGuard("resizing the window", [&] {
                m_form->SetBounds(m_form->GetLeft(), m_form->GetTop(),
                                  size.width() + TZemForm::kFrameWidth,
                                  size.height() + TZemForm::kFrameHeight);
            });
        }
    }

  private:
    TZemForm* m_form;
};

const TVokClassInfo& TZemForm::ClassInfo() {
    using T = TZemForm;
    static const TVokClassInfo info(
        "TZemForm", &TZemWinControl::ClassInfo(), nullptr,
        {
            TVokProp::String("Caption", &T::GetCaption, &T::SetCaption, ""),
            TVokProp::Color("Color", &T::GetColor, &T::SetColor, kVokClBtnFace),
            TVokProp::Object("Font", &T::GetFont),
            TVokProp::Event("OnCreate", &T::GetOnCreate, &T::SetOnCreate),
            TVokProp::Event("OnShow", &T::GetOnShow, &T::SetOnShow),
            TVokProp::Event("OnClose", &T::GetOnClose, &T::SetOnClose),
            TVokProp::Integer("PixelsPerInch", &T::GetPixelsPerInch, &T::SetPixelsPerInch, 96),
            TVokProp::Enum("Position",
                           {"poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly",
                            "poScreenCenter", "poDesktopCenter", "poMainFormCenter",
                            "poOwnerFormCenter"},
                           &T::GetPosition, &T::SetPosition, poDesigned),
            TVokProp::Integer("TextHeight", &T::GetTextHeight, &T::SetTextHeight, 13),
        });
    return info;
}

TZemForm::TZemForm(TVokComponent* owner)
    : TZemWinControl(owner), m_font(std::make_unique<TVokFont>()) {
    // Any change to the font is copied into the widget at once.
    m_font->SetOnChange([this] { ApplyFont(); });
}

TZemForm::~TZemForm() {
    // The controls' widgets live inside the window's widget: free the controls (and with them
    // their widgets, children first) before the window goes.
    DestroyComponents();
}

void TZemForm::SetCaption(const std::string& value) {
    m_caption = value;
    if (QWidget* widget = GetExistingWidget()) {
        widget->setWindowTitle(QString::fromStdString(value));
    }
}

void TZemForm::SetColor(TVokColor value) {
    m_color = value;
    ApplyColor();
}

// Does nothing before the widget exists; `BuildWindow` applies it then.
void TZemForm::ApplyFont() {
    if (QWidget* widget = GetExistingWidget()) {
        widget->setFont(TZemCanvas::ToQFont(ZemFontDescOf(*m_font)));
    }
}

void TZemForm::ApplyColor() {
    if (QWidget* widget = GetExistingWidget()) {
        ApplyBackground(*widget, m_color);
    }
}

TZemClientRect TZemForm::GetClientRect() const {
    return {0, 0, GetClientWidth(), GetClientHeight()};
}

QWidget* TZemForm::CreateWidget() {
    auto* widget = new TZemFormWidget(this);
    widget->setWindowTitle(QString::fromStdString(m_caption));
    return widget;
}

void TZemForm::ApplyGeometry() {
    QWidget* widget = GetExistingWidget();
    if (widget == nullptr) {
        return;
    }
    // Resizes only when the size differs, which keeps the widget's resize event from firing
    // needlessly. Only poDesigned moves the window here; other Position values leave it where it
    // is.
    if (widget->size() != QSize(GetClientWidth(), GetClientHeight())) {
        widget->resize(GetClientWidth(), GetClientHeight());
    }
    if (m_position == poDesigned) {
        widget->move(GetLeft(), GetTop());
    }
}

void TZemForm::BuildWindow() {
    // Creates the top-level widget, then each control's widget in creation order. OnCreate comes
    // last, so its handler sees laid-out controls with their tab order set, but the window is not
    // yet shown.
    QWidget* window = GetWidget();
    ApplyCommonState(*window);
    ApplyFont();
    ApplyColor();
    std::vector<TVokComponent*> all;
    CollectComponents(*this, all);
    for (TVokComponent* component : all) {
        if (auto* control = dynamic_cast<TZemControl*>(component)) {
            control->GetWidget();
        }
    }
    AlignControls();
    OrderFocus();
    ZemFireEvent(m_onCreate, *this, "creating the window");
}

void TZemForm::OrderFocus() {
    std::vector<QWidget*> chain;
    auto visit = [&](auto& self, const TZemWinControl& container) -> void {
        std::vector<TZemControl*> children = container.GetChildControls();
        std::stable_sort(children.begin(), children.end(), [](TZemControl* a, TZemControl* b) {
            // Controls without a tab position come after those with one.
            const unsigned orderA = static_cast<unsigned>(a->GetTabOrder());
            const unsigned orderB = static_cast<unsigned>(b->GetTabOrder());
            return orderA < orderB;
        });
        for (TZemControl* child : children) {
            QWidget* widget = child->GetExistingWidget();
            // Only widgets that take tab focus join the chain. A container's children are visited
            // right after the container itself, so the chain runs depth first.
            if (widget != nullptr && (widget->focusPolicy() & Qt::TabFocus) != 0) {
                chain.push_back(widget);
            }
            if (auto* inner = dynamic_cast<TZemWinControl*>(child)) {
                self(self, *inner);
            }
        }
    };
    visit(visit, *this);
    // Links neighbours in the chain pairwise; with fewer than two widgets nothing changes.
    for (size_t index = 1; index < chain.size(); ++index) {
        QWidget::setTabOrder(chain[index - 1], chain[index]);
    }
}

void TZemForm::Show() {
    // Creates the widget if needed. Showing it from the program gives a non-spontaneous show
    // event, which raises OnShow.
    GetWidget()->show();
}

void TZemForm::Hide() {
    if (QWidget* widget = GetExistingWidget()) {
        widget->hide();
    }
}

void TZemForm::Close() {
    if (QWidget* widget = GetExistingWidget()) {
        // Leads to the widget's close event and so to OnClose; does nothing before a widget
        // exists.
        widget->close();
    }
}

bool TZemForm::IsShowing() const {
    const QWidget* widget = GetExistingWidget();
    // False before a widget has been created.
    return widget != nullptr && widget->isVisible();
}
