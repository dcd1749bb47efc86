/*
 * Implements the base display behind a Qt widget. The widget forwards paint, resize, pointer,
 * wheel, key and leave events into the display, and each call is wrapped in ZemGuard so that
 * exceptions are reported instead of escaping the event loop. Painting lays out the views by
 * alignment, renders them into a cached off-screen QImage and copies that image to the screen.
 * Zooming keeps bounded undo and redo histories of visible ranges. State shared across threads is
 * limited to the atomic paint target and layout flag. A leave timer, created with the widget and
 * started on the first move inside, polls for a pointer that has left.
 */
#include "display/ZemDataDisplay.h"

#include "display/ZemCanvas.h"
#include "display/ZemToolBar.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include <cctype>
#include <cstdio>
#include <exception>
#include <mutex>

// --- Error reporting at Qt event boundaries -------------------------------------------------

namespace {

// A function-local static is built on first use, so ZemSetErrorReporter and ZemReportError always
// share one reporter whatever the static initialization order.
TZemErrorReporter& Reporter() {
    static TZemErrorReporter s_reporter;
    return s_reporter;
}

// Each Qt modifier and held button sets its own flag independently; for example Ctrl with the left
// button held gives ssCtrl | ssLeft.
TZemShiftState ShiftOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
    TZemShiftState shift = 0;
    if (modifiers & Qt::ShiftModifier) {
        shift |= ssShift;
    }
    if (modifiers & Qt::AltModifier) {
        shift |= ssAlt;
    }
    if (modifiers & Qt::ControlModifier) {
        shift |= ssCtrl;
    }
    if (buttons & Qt::LeftButton) {
        shift |= ssLeft;
    }
    if (buttons & Qt::RightButton) {
        shift |= ssRight;
    }
    if (buttons & Qt::MiddleButton) {
        shift |= ssMiddle;
    }
    return shift;
}

// Only the left, right and middle buttons map; any other button returns false with `button`
// untouched, and the press and release handlers then drop the event.
bool ButtonOf(Qt::MouseButton qtButton, TZemMouseButton& button) {
    switch (qtButton) {
    case Qt::LeftButton:
        button = mbLeft;
        return true;
    case Qt::RightButton:
        button = mbRight;
        return true;
    case Qt::MiddleButton:
        button = mbMiddle;
        return true;
    default:
        return false;
    }
}

/// The widget of a display: paints the display's off-screen image and hands pointer, wheel and
/// key input to the display. Owned by the display (through `TZemControl`).
class TZemDisplayWidget final : public QWidget {
  public:
    // The opaque-paint attributes fit a paintEvent that covers the whole widget with the display's
    // image; mouse tracking delivers moves without a held button, which hover and entry detection
    // rely on.
    explicit TZemDisplayWidget(TZemDataDisplay* display) : m_display(display) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setMouseTracking(true);
    }
    /// Called by the display's destructor: no event reaches it afterwards.
    void Detach() { m_display = nullptr; }

  protected:
    void paintEvent(QPaintEvent* event) override {
        if (m_display == nullptr) {
            return;
        }
        QPainter painter(this);
        ZemGuard("painting a display", [&] { m_display->Paint(painter, event->region()); });
    }
    // SetBounds is called only when the widget's size differs from the display's bounds; the
    // display keeps its left and top and takes just the new width and height.
    void resizeEvent(QResizeEvent*) override {
        if (m_display != nullptr &&
            (width() != m_display->GetWidth() || height() != m_display->GetHeight())) {
            ZemGuard("resizing a display", [&] {
                m_display->SetBounds(m_display->GetLeft(), m_display->GetTop(), width(), height());
            });
        }
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (m_display != nullptr) {
            // Qt reports the position as floating point, and toPoint rounds it to whole pixels for
            // the display's integer coordinates.
            const QPoint point = event->position().toPoint();
            ZemGuard("moving the pointer", [&] {
                m_display->HandleMouseMove(ShiftOf(event->modifiers(), event->buttons()), point.x(),
                                           point.y());
            });
        }
    }
    void mousePressEvent(QMouseEvent* event) override {
        TZemMouseButton button;
        if (m_display != nullptr && ButtonOf(event->button(), button)) {
            const QPoint point = event->position().toPoint();
            ZemGuard("pressing a mouse button", [&] {
                m_display->HandleMouseDown(button, ShiftOf(event->modifiers(), event->buttons()),
                                           point.x(), point.y());
            });
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        TZemMouseButton button;
        if (m_display != nullptr && ButtonOf(event->button(), button)) {
            const QPoint point = event->position().toPoint();
            ZemGuard("releasing a mouse button", [&] {
                m_display->HandleMouseUp(button, ShiftOf(event->modifiers(), event->buttons()),
                                         point.x(), point.y());
            });
        }
    }
    // A detached widget ignores the wheel without accepting the event.
    void wheelEvent(QWheelEvent* event) override {
        if (m_display == nullptr) {
            return;
        }
        // Touchpads deliver fractions of a notch: one step per 120 units in either direction.
        m_wheelSum += event->angleDelta().y();
        const QPoint point = event->position().toPoint();
        const TZemShiftState shift = ShiftOf(event->modifiers(), event->buttons());
        // Leftover units carry over between events. Three touchpad events of 40 each reach 120 on
        // the third and give one step up. A burst of 360 gives three steps, and a later −40 first
        // cancels part of any remainder.
        while (m_wheelSum >= 120 || m_wheelSum <= -120) {
            const bool up = m_wheelSum > 0;
            m_wheelSum += up ? -120 : 120;
            ZemGuard("turning the wheel",
                     [&] { m_display->HandleWheel(up, shift, point.x(), point.y()); });
        }
        // Accepted even when no whole step was reached, so partial deltas are not passed to the
        // parent.
        event->accept();
    }
    void keyPressEvent(QKeyEvent* event) override {
        // Only keys that produce text are forwarded; arrows and bare modifiers have empty text and
        // are ignored.
        if (m_display != nullptr && !event->text().isEmpty()) {
            ZemGuard("pressing a key", [&] { m_display->HandleKey(event->text().toStdString()); });
        }
    }
    void leaveEvent(QEvent*) override {
        if (m_display != nullptr) {
            ZemGuard("leaving a display", [&] { m_display->MouseLeft(); });
        }
    }
    void focusInEvent(QFocusEvent*) override { update(); }
    void focusOutEvent(QFocusEvent*) override { update(); }

  private:
    // Non-owning pointer, nulled by Detach; every handler checks it first.
    TZemDataDisplay* m_display;
    // Wheel units below one step of 120; the sign gives the direction.
    int m_wheelSum = 0;
};

} // namespace

// std::exchange returns the previous reporter so a caller can restore it; installing an empty
// function sends messages to stderr.
TZemErrorReporter ZemSetErrorReporter(TZemErrorReporter reporter) {
    return std::exchange(Reporter(), std::move(reporter));
}

// A missing reporter, or one that throws, leads to the message being printed to stderr with a
// newline.
void ZemReportError(const std::string& message) {
    if (Reporter()) {
        try {
            Reporter()(message);
            return;
        } catch (...) {
            // A failing reporter must not take the event loop down; fall back to stderr.
        }
    }
    std::fprintf(stderr, "%s\n", message.c_str());
}

// Catches everything the action throws and reports "Error while <where>: <message>", e.g. "Error
// while painting a display: …". Nothing is rethrown, and whatever the action changed before
// throwing stays changed.
void ZemGuard(const char* where, const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& error) {
        ZemReportError(std::string("Error while ") + where + ": " + error.what());
    } catch (...) {
        ZemReportError(std::string("Error while ") + where + ": unknown error");
    }
}

// Literal characters are copied. "%" plus a code is uppercased and passed to valueText, "%%" gives
// one "%", and "%D" is replaced by the expanded default text. Example: "x=%x %%" with
// valueText('X') returning "1.5" gives "x=1.5 %", and "%x" and "%X" behave alike.
std::string ZemExpandValueFormat(const std::string& format, const std::string& defaultText,
                                 const std::function<std::string(char code)>& valueText) {
    std::string result;
    for (size_t index = 0; index < format.size(); ++index) {
        const char c = format[index];
        if (c != '%') {
            result += c;
            continue;
        }
        if (index + 1 >= format.size()) {
            break; // a "%" at the very end ends the text
        }
        const char code =
            static_cast<char>(std::toupper(static_cast<unsigned char>(format[++index])));
        if (code == '%') {
            result += '%';
        } else if (code == 'D') {
            // The inner expansion has no default: a "%D" inside the default is dropped.
            result += ZemExpandValueFormat(defaultText, std::string(), valueText);
        } else {
            result += valueText(code);
        }
    }
    return result;
}

// --- Zoom settings and histories --------------------------------------------------------------

const TVokClassInfo& TZemDisplayZoom::ClassInfo() {
    using T = TZemDisplayZoom;
    // Built once on first call; each entry pairs a published property name with its member and its
    // default value.
    static const TVokClassInfo info(
        "TZemDisplayZoom", nullptr, nullptr,
        {
            TVokProp::Bool("MouseZoom", &T::m_mouseZoom, &T::m_mouseZoom, true),
            TVokProp::Bool("KeyboardZoom", &T::m_keyboardZoom, &T::m_keyboardZoom, true),
            TVokProp::Color("SelectionColor", &T::m_selectionColor, &T::m_selectionColor, 0xFFFFFF),
            TVokProp::Bool("MouseWheelEnabled", &T::m_mouseWheelEnabled, &T::m_mouseWheelEnabled,
                           true),
            TVokProp::Bool("HoldOnZoom", &T::m_holdOnZoom, &T::m_holdOnZoom, true),
        });
    return info;
}

// A state equal to the newest entry is not stored twice. At kCapacity the oldest entry is dropped
// from the front, so the history keeps the most recent states.
void TZemDisplayZoomList::Push(const TZemDisplayZoomListItem& item) {
    if (!m_items.empty() && m_items.back() == item) {
        return;
    }
    if (m_items.size() >= kCapacity) {
        m_items.pop_front();
    }
    m_items.push_back(item);
}

// Last in, first out; on an empty list it returns false and leaves `item` unchanged.
bool TZemDisplayZoomList::Pop(TZemDisplayZoomListItem& item) {
    if (m_items.empty()) {
        return false;
    }
    item = m_items.back();
    m_items.pop_back();
    return true;
}

// --- The display ----------------------------------------------------------------------------

const TVokClassInfo& TZemDataDisplay::ClassInfo() {
    using T = TZemDataDisplay;
    // The Width and Height defaults of 450 × 280 match the bounds the constructor sets.
    static const TVokClassInfo info(
        "TZemDataDisplay", &TZemControl::ClassInfo(), nullptr,
        {
            TVokProp::Integer("Width", &T::GetWidth, &T::SetWidth, 450),
            TVokProp::Integer("Height", &T::GetHeight, &T::SetHeight, 280),
            TVokProp::Bool("TabStop", &T::GetTabStop, &T::SetTabStop, true),
            TVokProp::Color("Color", &T::GetColor, &T::SetColor, 0),
            TVokProp::Object("ToolBar", &T::GetToolBar),
            TVokProp::Object("Zooming", &T::GetZooming),
            TVokProp::Event("OnZoomChanged", &T::GetOnZoomChanged, &T::SetOnZoomChanged),
        });
    return info;
}

TZemDataDisplay::TZemDataDisplay(TVokComponent* owner)
    : TZemControl(owner), m_zooming(std::make_unique<TZemDisplayZoom>(this)) {
    InitTabStop(true);
    SetBounds(0, 0, 450, 280);
}

// The canvas drawn onto m_image is freed first. The paint target is then cleared, so
// InvalidateFromAnyThread on another thread finds null from here on. The widget is detached last,
// so events arriving during the rest of teardown no longer reach this object.
TZemDataDisplay::~TZemDataDisplay() {
    m_imageCanvas.reset();
    m_paintTarget.store(nullptr, std::memory_order_release);
    if (QWidget* widget = GetExistingWidget()) {
        static_cast<TZemDisplayWidget*>(widget)->Detach();
    }
}

// The leave timer is a child of the widget and is deleted with it. It polls LeaveCheck every 100
// ms but only runs once HandleMouseMove starts it. The release store publishes the widget to
// threads that call InvalidateFromAnyThread.
QWidget* TZemDataDisplay::CreateWidget() {
    auto* widget = new TZemDisplayWidget(this);
    m_leaveTimer = new QTimer(widget);
    m_leaveTimer->setInterval(100);
    QObject::connect(m_leaveTimer, &QTimer::timeout,
                     [this] { ZemGuard("checking the pointer", [this] { LeaveCheck(); }); });
    m_paintTarget.store(widget, std::memory_order_release);
    return widget;
}

void TZemDataDisplay::Loaded() {
    TZemControl::Loaded();
    // Requests a layout once loading has finished, so the first paint is laid out with the loaded
    // properties.
    SetLayoutNeeded();
}

void TZemDataDisplay::SetColor(TVokColor value) {
    if (value != m_color) {
        m_color = value;
        RedrawDisplay();
    }
}

void TZemDataDisplay::SetToolBar(std::unique_ptr<TZemDisplayToolBar> toolBar) {
    m_toolBar = std::move(toolBar);
}

// Schedules an asynchronous repaint; before the widget exists this does nothing.
void TZemDataDisplay::RedrawDisplay() {
    if (QWidget* widget = GetExistingWidget()) {
        widget->update();
    }
}

void TZemDataDisplay::InvalidateLayout() {
    SetLayoutNeeded();
    RedrawDisplay();
}

// An empty rect is skipped, and the left/top/right/bottom rect is turned into Qt's x, y, width,
// height.
void TZemDataDisplay::InvalidateRect(const TZemRect& rect) {
    QWidget* widget = GetExistingWidget();
    if (widget != nullptr && !rect.IsEmpty()) {
        widget->update(rect.m_left, rect.m_top, rect.Width(), rect.Height());
    }
}

void TZemDataDisplay::InvalidateFromAnyThread() {
    // Only the pointer to the widget is read here; the widget outlives every producer because a
    // display disconnects its input pins before it is freed.
    if (QWidget* widget = m_paintTarget.load(std::memory_order_acquire)) {
        // The queued call runs the lambda in the widget's thread, so update() is called only on
        // the GUI thread even when a data producer triggers it.
        QMetaObject::invokeMethod(
            widget, [widget] { widget->update(); }, Qt::QueuedConnection);
    }
}

// The flag is cleared before laying out, so a request made during layout is not lost. Every view
// first gets the whole remaining area, and views that take no part keep it. Edge views then cut
// slices off `remaining` in list order.
void TZemDataDisplay::Layout() {
    m_layoutNeeded.store(false, std::memory_order_release);
    const int width = GetDrawWidth();
    const int height = GetDrawHeight();
    TZemRect remaining{0, 0, width, height};
    int leftMargin = 0;
    int rightMargin = 0;
    int topMargin = 0;
    int bottomMargin = 0;
    for (const auto& view : m_views) {
        view->SetRect(remaining);
        if (!view->TakesPart()) {
            continue;
        }
        int preferredWidth = -1;
        int preferredHeight = -1;
        TZemRect rect = remaining;
        // Example at 450 × 280: a top title of height 20 gets rows 0–20, leaving top 20. A right
        // legend of width 80 then gets columns 370–450, leaving right 370. Each edge view also
        // raises the margins that bound a later client view.
        switch (view->GetAlignment()) {
        case zvaTop:
            view->GetPreferredSize(preferredWidth, preferredHeight);
            rect.m_bottom = remaining.m_top + preferredHeight;
            remaining.m_top += preferredHeight;
            leftMargin = std::max(leftMargin, view->GetLeadingMargin());
            rightMargin = std::max(rightMargin, view->GetTrailingMargin());
            break;
        case zvaBottom:
            view->GetPreferredSize(preferredWidth, preferredHeight);
            rect.m_top = remaining.m_bottom - preferredHeight;
            remaining.m_bottom -= preferredHeight;
            leftMargin = std::max(leftMargin, view->GetLeadingMargin());
            rightMargin = std::max(rightMargin, view->GetTrailingMargin());
            break;
        case zvaLeft:
            view->GetPreferredSize(preferredWidth, preferredHeight);
            rect.m_right = remaining.m_left + preferredWidth;
            remaining.m_left += preferredWidth;
            topMargin = std::max(topMargin, view->GetLeadingMargin());
            bottomMargin = std::max(bottomMargin, view->GetTrailingMargin());
            break;
        case zvaRight:
            view->GetPreferredSize(preferredWidth, preferredHeight);
            rect.m_left = remaining.m_right - preferredWidth;
            remaining.m_right -= preferredWidth;
            topMargin = std::max(topMargin, view->GetLeadingMargin());
            bottomMargin = std::max(bottomMargin, view->GetTrailingMargin());
            break;
        case zvaClient:
            // The client view takes its hit rect, narrowed to keep clear of the largest margins
            // asked for by the edge views before it. Left and top are measured from 0, and right
            // and bottom from the draw size.
            rect = view->GetHitRect();
            rect.m_left = std::max(rect.m_left, leftMargin);
            rect.m_top = std::max(rect.m_top, topMargin);
            rect.m_bottom = std::min(rect.m_bottom, height - bottomMargin);
            rect.m_right = std::min(rect.m_right, width - rightMargin);
            break;
        }
        view->SetRect(rect);
    }
}

void TZemDataDisplay::RenderToImage(const QRegion& region) {
    // Sizes are clamped to at least 1 so a collapsed widget still gets a valid image.
    const int width = std::max(1, GetWidth());
    const int height = std::max(1, GetHeight());
    // A new image is made only when the size or format changed or no canvas exists. A new image
    // also forces a fresh layout, since the views' rects depend on the size.
    if (m_image.width() != width || m_image.height() != height ||
        m_image.format() != QImage::Format_RGB32 || m_imageCanvas == nullptr) {
        m_imageCanvas.reset();
        m_image = QImage(width, height, QImage::Format_RGB32);
        m_imageCanvas = std::make_unique<TZemCanvas>(m_image);
        SetLayoutNeeded();
    }
    Render(*m_imageCanvas, region, false);
    // Counts off-screen renders; DrawTo does not add to it.
    ++m_renderCount;
}

void TZemDataDisplay::DrawTo(TZemCanvas& canvas) {
    // An empty region and `true` make a full render into the caller's canvas instead of the cached
    // image.
    Render(canvas, QRegion(), true);
}

void TZemDataDisplay::CopyToClipboard() {
    QGuiApplication::clipboard()->setImage(RenderPicture());
}

QImage TZemDataDisplay::RenderPicture() {
    // Layout is requested before drawing, so the picture is laid out afresh, and again after, so
    // the next screen paint lays out for the widget again. The canvas is scoped so it is destroyed
    // before the picture is returned.
    QImage picture(std::max(1, GetWidth()), std::max(1, GetHeight()), QImage::Format_RGB32);
    // The layout may have been made for another size (printing) or never: lay out afresh.
    SetLayoutNeeded();
    {
        TZemCanvas canvas(picture);
        DrawTo(canvas);
    }
    SetLayoutNeeded();
    return picture;
}

void TZemDataDisplay::Paint(QPainter& painter, const QRegion& region) {
    // Nothing is painted while loading or hidden. While printing, the last rendered image is drawn
    // as it stands without rendering again.
    if (IsLoading() || !GetVisible()) {
        return;
    }
    if (!m_printing) {
        RenderToImage(region);
    }
    painter.drawImage(0, 0, m_image);
}

bool TZemDataDisplay::HasFocus() const {
    const QWidget* widget = GetExistingWidget();
    return widget != nullptr && widget->hasFocus();
}

// Stores the print state and size and requests a layout for the next render.
void TZemDataDisplay::SetPrintSize(bool printing, int width, int height) {
    m_printing = printing;
    m_printWidth = width;
    m_printHeight = height;
    SetLayoutNeeded();
}

// An auto-hiding toolbar is drawn only while the pointer is inside or at design time. An empty
// region means a full paint, so the clip is cleared instead of set.
void TZemDataDisplay::DrawToolBar(TZemCanvas& canvas, const QRegion& region) {
    if (m_toolBar == nullptr || !m_toolBar->GetVisible()) {
        return;
    }
    if (m_toolBar->GetAutoHide() && !m_mouseInside && !IsDesigning()) {
        return;
    }
    if (region.isEmpty()) {
        canvas.ClearClip();
    } else {
        canvas.SetClipRegion(region);
    }
    m_toolBar->Draw(canvas);
}

// --- Hold -------------------------------------------------------------------------------------

void TZemDataDisplay::SetHold(bool value) {
    // On a change of hold, CheckNewData runs before the repaint.
    if (value != m_hold) {
        m_hold = value;
        CheckNewData();
        RedrawDisplay();
    }
}

// --- Zoom -------------------------------------------------------------------------------------

TZemDisplayZoomListItem TZemDataDisplay::CurrentZoomState() {
    // The snapshot includes m_zoomed so that undo can tell a zoomed state from the full unzoomed
    // range.
    return TZemDisplayZoomListItem{GetVisibleXMin(), GetVisibleXMax(), GetVisibleYMin(),
                                   GetVisibleYMax(), m_zoomed};
}

// With `once`, only the first of a run of calls saves a state, so five wheel steps give one undo
// entry. A call with once false clears the flag, so the next run saves again. Every save empties
// the redo history.
void TZemDataDisplay::SaveZoomState(bool once) {
    if (once && m_zoomStateSaved) {
        return;
    }
    m_zoomStateSaved = once;
    m_undo.Push(CurrentZoomState());
    m_redo.Clear();
}

void TZemDataDisplay::RaiseZoomChanged(TZemZoomOperation operation) {
    // The layout is invalidated first so the axes follow the new range. The handler gets the
    // ranges as {X min, Y min} and {X max, Y max}.
    InvalidateLayout();
    if (m_onZoomChanged) {
        const TZemRealRanges ranges{{GetVisibleXMin(), GetVisibleYMin()},
                                    {GetVisibleXMax(), GetVisibleYMax()}};
        m_onZoomChanged(this, operation, ranges);
    }
}

void TZemDataDisplay::ZoomByFactors(bool saveHistory, double factorY, double factorX) {
    if (saveHistory) {
        SaveZoomState(false);
    }
    // Unlike ZoomToRange, zooming by factors leaves hold as it is.
    ZoomAxes(factorY, factorX);
    m_zoomed = true;
    RedrawDisplay();
    RaiseZoomChanged(zoZoom);
}

void TZemDataDisplay::ZoomToRange(bool saveHistory, const TZemRealRange& yRange,
                                  const TZemRealRange& xRange) {
    if (saveHistory) {
        SaveZoomState(false);
    }
    // With HoldOnZoom set, a range zoom also turns hold on before the new range is applied.
    if (m_zooming->m_holdOnZoom) {
        SetHold(true);
    }
    SetVisibleRange(zoZoom, yRange, xRange);
    RaiseZoomChanged(zoZoom);
}

// Gives where the pointer lies across the data view from 0 to 1, or 0.5 when there is no view or
// its extent is zero. Example: a view spanning x 50–450 with x 150 gives 0.25 along X. For Y when
// not vertical, top 20 to bottom 220 with y 70 gives 1 − 0.25 = 0.75.
double TZemDataDisplay::ZoomPointerFraction(bool alongX, int x, int y) {
    const TZemDisplayView* dataView = GetDataView();
    if (dataView == nullptr) {
        return 0.5;
    }
    const TZemRect& rect = dataView->GetRect();
    const bool vertical = IsVertical();
    const bool horizontalRun = alongX != vertical;
    const double start = horizontalRun ? rect.m_left : rect.m_top;
    const double extent = horizontalRun ? rect.m_right - rect.m_left : rect.m_bottom - rect.m_top;
    const double pointer = horizontalRun ? x : y;
    const double fraction = extent > 0.0 ? (pointer - start) / extent : 0.5;
    // X grows with the pixel; Y grows upwards (to the right when vertical).
    return alongX || vertical ? fraction : 1.0 - fraction;
}

// The wheel setting gates this zoom, and nothing happens without a data view.
void TZemDataDisplay::ZoomAtPoint(int x, int y, double factorY, double factorX) {
    if (!m_zooming->m_mouseWheelEnabled || GetDataView() == nullptr) {
        return;
    }
    // `once` keeps one undo entry for a whole run of wheel steps.
    SaveZoomState(true);
    // With the visible range [a, b] and r = b − a, each end moves out by the half change
    // l = (r·F − r) / 2 and both by the shift h = r·(2u − 1)·(1 − F) / 2, u being where the
    // pointer lies along the range (0 at a, 1 at b): the value under the pointer stays put.
    auto zoomAlong = [&](bool alongX, double a, double b, double factor) {
        // Example: range [0, 10] with F = 0.9 gives half −0.5 if WheelHalfChange returns it as
        // passed. At u = 0.5 the shift is 0, giving [0.5, 9.5]; at u = 1 the shift is 0.5, giving
        // [1, 10], so b stays under the pointer.
        const double range = b - a;
        const double half = WheelHalfChange(alongX, (range * factor - range) / 2.0);
        const double fraction = ZoomPointerFraction(alongX, x, y);
        const double shift = range * (2.0 * fraction - 1.0) * (1.0 - factor) / 2.0;
        return TZemRealRange{a - half + shift, b + half + shift};
    };
    const TZemRealRange xRange = zoomAlong(true, GetVisibleXMin(), GetVisibleXMax(), factorX);
    const TZemRealRange yRange = zoomAlong(false, GetVisibleYMin(), GetVisibleYMax(), factorY);
    SetVisibleRange(zoMouseWheel, yRange, xRange);
    m_zoomed = true;
    RedrawDisplay();
    RaiseZoomChanged(zoMouseWheel);
}

void TZemDataDisplay::Unzoom() {
    // The current range is saved first so the unzoom can be undone.
    SaveZoomState(false);
    ResetVisibleRange();
    RaiseZoomChanged(zoZoomOff);
}

void TZemDataDisplay::ZoomUndo() {
    // Clears the `once` flag so the next wheel run saves a new entry. The current state goes to
    // redo before the undo state is popped.
    m_zoomStateSaved = false;
    m_redo.Push(CurrentZoomState());
    TZemDisplayZoomListItem state;
    if (!m_undo.Pop(state)) {
        return;
    }
    // Zoomed states are restored by range; unzoomed ones go through ResetVisibleRange so the full
    // range is derived afresh instead of from stored numbers.
    if (state.m_zoomed) {
        SetVisibleRange(zoUndo, {state.m_yMin, state.m_yMax}, {state.m_xMin, state.m_xMax});
    } else {
        ResetVisibleRange();
    }
    RaiseZoomChanged(zoUndo);
}

void TZemDataDisplay::ZoomRedo() {
    // The mirror of ZoomUndo: the current state goes to undo, then redo is popped.
    m_undo.Push(CurrentZoomState());
    TZemDisplayZoomListItem state;
    if (!m_redo.Pop(state)) {
        return;
    }
    if (state.m_zoomed) {
        SetVisibleRange(zoRedo, {state.m_yMin, state.m_yMax}, {state.m_xMin, state.m_xMax});
    } else {
        ResetVisibleRange();
    }
    RaiseZoomChanged(zoRedo);
}

// Empties both histories and clears the `once` flag, so the next wheel zoom saves again.
void TZemDataDisplay::ClearZoomHistory() {
    m_undo.Clear();
    m_redo.Clear();
    m_zoomStateSaved = false;
}

// --- Pointer and keys ------------------------------------------------------------------------

void TZemDataDisplay::SetCursor(TVokCursor value) {
    // Clearing the flag makes the next move over the toolbar switch to the toolbar's cursor shape
    // again.
    TZemControl::SetCursor(value);
    m_cursorOverToolBar = false;
}

void TZemDataDisplay::MouseEntered() {
    m_mouseInside = true;
    // Views are told of the pointer only at run time; an auto-hiding toolbar is repainted so it
    // appears.
    if (!IsDesigning()) {
        for (const auto& view : m_views) {
            view->DisplayMouseEntered();
        }
    }
    if (m_toolBar != nullptr && m_toolBar->GetVisible() && m_toolBar->GetAutoHide()) {
        RedrawDisplay();
    }
}

void TZemDataDisplay::MouseLeft() {
    if (m_leaveTimer != nullptr) {
        m_leaveTimer->stop();
    }
    const bool wasInside = m_mouseInside;
    m_mouseInside = false;
    // The pointer position is moved far off the widget so no view sees it as being over anything.
    m_mouseX = -1000;
    m_mouseY = -1000;
    if (!IsDesigning()) {
        for (const auto& view : m_views) {
            view->DisplayMouseLeft();
        }
    }
    // Repaints when an auto-hiding toolbar was showing, or when a button had been drawn
    // highlighted under the pointer.
    if (m_toolBar != nullptr && m_toolBar->GetVisible() &&
        ((m_toolBar->GetAutoHide() && wasInside) || m_toolBar->WasButtonDrawnUnderMouse())) {
        RedrawDisplay();
    }
    if (m_cursorOverToolBar) {
        m_cursorOverToolBar = false;
        ShowCursorShape(GetCursor());
    }
}

// Compares the global pointer position with the widget's rect. This catches a pointer that left
// without a leaveEvent, and MouseLeft runs only if the display still thinks the pointer is inside.
void TZemDataDisplay::LeaveCheck() {
    if (!HasWidget()) {
        return;
    }
    QWidget* widget = GetWidget();
    if (!widget->rect().contains(widget->mapFromGlobal(QCursor::pos()))) {
        m_leaveTimer->stop();
        if (m_mouseInside) {
            MouseLeft();
        }
    }
}

// Ignored at design time. The first move while outside starts the leave poll and raises
// MouseEntered before the views see the move.
void TZemDataDisplay::HandleMouseMove(TZemShiftState shift, int x, int y) {
    if (IsDesigning()) {
        return;
    }
    m_mouseX = x;
    m_mouseY = y;
    if (!m_mouseInside) {
        if (m_leaveTimer != nullptr) {
            m_leaveTimer->start();
        }
        MouseEntered();
    }
    for (const auto& view : m_views) {
        if (view->IsShown()) {
            view->MouseMove(shift, x, y);
        }
    }
    // Entering the toolbar swaps in its cursor. Its track rect is repainted on each move over it
    // so the hover drawing follows the pointer, and leaving it restores the display's cursor.
    if (m_toolBar != nullptr && m_toolBar->GetVisible()) {
        const TZemRect track = m_toolBar->GetTrackRect();
        if (m_toolBar->IsOverToolBar(x, y)) {
            if (!m_cursorOverToolBar) {
                m_cursorOverToolBar = true;
                ShowCursorShape(m_toolBar->GetCursor());
            }
            InvalidateRect(track);
        } else if (m_cursorOverToolBar) {
            m_cursorOverToolBar = false;
            if (m_toolBar->WasButtonDrawnUnderMouse()) {
                InvalidateRect(track);
            }
            ShowCursorShape(GetCursor());
        }
    }
}

// A press takes keyboard focus so key zooming works. A left press that the toolbar handles goes no
// further; otherwise each shown view learns whether the press hit its rect.
void TZemDataDisplay::HandleMouseDown(TZemMouseButton button, TZemShiftState shift, int x, int y) {
    if (IsDesigning()) {
        return;
    }
    if (HasWidget()) {
        GetWidget()->setFocus(Qt::MouseFocusReason);
    }
    if (button == mbLeft && m_toolBar != nullptr && m_toolBar->GetVisible() &&
        m_toolBar->MouseDown(button, x, y)) {
        return;
    }
    for (const auto& view : m_views) {
        if (view->IsShown()) {
            view->MouseDown(button, shift, view->GetHitRect().Contains(x, y), x, y);
        }
    }
}

void TZemDataDisplay::HandleMouseUp(TZemMouseButton button, TZemShiftState shift, int x, int y) {
    if (IsDesigning()) {
        return;
    }
    // Unlike move and press, release reaches every view, shown or not; the toolbar gets a left
    // release wherever it happened.
    for (const auto& view : m_views) {
        view->MouseUp(button, shift, view->GetHitRect().Contains(x, y), x, y);
    }
    if (button == mbLeft && m_toolBar != nullptr) {
        m_toolBar->MouseUp();
    }
}

// Every view under the pointer gets the wheel step. Over the data view the range also zooms about
// the pointer, to 0.9 of its size on a step up and 1.1 on a step down.
void TZemDataDisplay::HandleWheel(bool up, TZemShiftState shift, int x, int y) {
    for (const auto& view : m_views) {
        if (view->GetHitRect().Contains(x, y)) {
            if (up) {
                view->WheelUp(shift, x, y);
            } else {
                view->WheelDown(shift, x, y);
            }
        }
    }
    const TZemDisplayView* dataView = GetDataView();
    if (dataView != nullptr && dataView->GetHitRect().Contains(x, y)) {
        const double factor = up ? 0.9 : 1.1;
        ZoomAtPoint(x, y, factor, factor);
    }
}

// Matches the key's text rather than its key code, so "+" from the keypad or any layout counts.
// "+" calls Zoom with 0.5 and "-" with 2.0; any other text does nothing.
void TZemDataDisplay::HandleKey(const std::string& text) {
    if (!m_zooming->m_keyboardZoom) {
        return;
    }
    if (text == "+") {
        Zoom(0.5);
    } else if (text == "-") {
        Zoom(2.0);
    }
}
