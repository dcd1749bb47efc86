// The scope's pointer handling: value mapping, the hover order (cursors, cursor links, marker
// groups, channels), cursor and measurement-line drags, the zoom rectangle and cursor snapping.

#include "display/ZemCanvas.h"
#include "display/ZemItemDrawing.h"
#include "display/ZemScope.h"
#include "display/ZemScopeAxes.h"
#include "display/ZemScopeItems.h"

#include <cmath>
#include <cstdlib>

// --- TZemScopeMapping ----------------------------------------------------------------------------

namespace {

// Pixel length of the X direction: the data rectangle's height when the scope is vertical, its
// width otherwise. Callers subtract one to get the number of pixel steps between the first and
// last X pixel.
int XSpan(const TZemScopeMapping& mapping) {
    const TZemRect& rect = mapping.m_dataRect;
    return mapping.m_vertical ? rect.m_bottom - rect.m_top : rect.m_right - rect.m_left;
}

// A zero or non-finite visible X range becomes 0.00001, so the divisions in XPixel and XValue stay
// finite. For example, xMin 2 and xMax 2 give a range of 0, which is replaced by 0.00001.
double XRange(const TZemScopeMapping& mapping) {
    const double range = mapping.m_xMax - mapping.m_xMin;
    return range == 0.0 || !std::isfinite(range) ? 0.00001 : range;
}

// Y values are subtracted from this pixel. In vertical mode Y runs across the screen, and the base
// is the right edge minus one minus the offset. Otherwise it is the bottom of the data rectangle
// minus the offset; GetValueMapping has already moved that bottom up by one.
int64_t YBase(const TZemScopeMapping& mapping) {
    const TZemRect& rect = mapping.m_dataRect;
    return mapping.m_vertical ? int64_t(rect.m_right) - mapping.m_yOffset - 1
                              : int64_t(rect.m_bottom) - mapping.m_yOffset;
}

} // namespace

// Linear map from the near X pixel across span − 1 steps, summed in int64_t before ZemClampPixel.
// For example, xMin 0, xMax 10, a span of 101 and XNear 50 give x = 5 → 50 + round(5·100/10) =
// 100.
int TZemScopeMapping::XPixel(double x) const {
    return ZemClampPixel(int64_t(XNear()) +
                         ZemRound((x - m_xMin) * (XSpan(*this) - 1) / XRange(*this)));
}

// Inverse of XPixel. A span of one pixel or none has no steps, so it returns xMin instead of
// dividing by zero. For example, with the numbers above, pixel 100 → 0 + 50·10/100 = 5.
double TZemScopeMapping::XValue(int pixel) const {
    const int steps = XSpan(*this) - 1;
    return steps > 0 ? m_xMin + double(pixel - XNear()) * XRange(*this) / steps : m_xMin;
}

// In logarithmic mode the value goes through ZemSignedLog first, then it is scaled and subtracted
// from the base, so larger values get smaller pixels. For example, base 300, scale 2 and y 50 →
// 300 − 100 = 200.
int TZemScopeMapping::YPixel(double y) const {
    const double value = m_logarithmic ? ZemSignedLog(y) : y;
    return ZemClampPixel(YBase(*this) - ZemRound(value * m_yScale));
}

// Inverse of YPixel. A zero or non-finite scale yields 0 before the logarithmic inverse is
// applied. For example, base 300, scale 2 and pixel 200 → 100/2 = 50.
double TZemScopeMapping::YValue(int pixel) const {
    const double value =
        m_yScale != 0.0 && std::isfinite(m_yScale) ? double(YBase(*this) - pixel) / m_yScale : 0.0;
    return m_logarithmic ? ZemSignedPow(value) : value;
}

// --- TZemScope: mapping, hit tests, snapping -----------------------------------------------------

TZemScopeMapping TZemScope::GetValueMapping() {
    // The mapping is rebuilt from the data view and both axes on each call, so each caller works
    // on a snapshot of the current layout and zoom. m_viewRect keeps the view's full rectangle;
    // only m_dataRect loses its last row.
    TZemScopeMapping mapping;
    mapping.m_viewRect = GetScopeDataView()->GetRect();
    mapping.m_dataRect = mapping.m_viewRect;
    mapping.m_dataRect.m_bottom -= 1;
    mapping.m_xMin = GetXAxis()->GetVisibleMin();
    mapping.m_xMax = GetXAxis()->GetVisibleMax();
    // Equal limits are widened by one on each side, so 5..5 becomes 4..6 and the X range is never
    // zero here.
    if (mapping.m_xMin == mapping.m_xMax) {
        mapping.m_xMin -= 1.0;
        mapping.m_xMax += 1.0;
    }
    mapping.m_yMax = GetYAxis()->GetVisibleMax();
    mapping.m_yMin = GetYAxis()->GetVisibleMin();
    // GetMapping receives the visible Y limits and the offset and scale fields by reference;
    // YPixel and YValue read the offset and scale.
    GetYAxis()->GetMapping(mapping.m_yMax, mapping.m_yMin, mapping.m_yOffset, mapping.m_yScale);
    mapping.m_logarithmic = GetYAxis()->GetLogarithmic();
    mapping.m_vertical = IsVertical();
    return mapping;
}

double TZemScope::GetXUnitFactor() {
    // Sample indices become axis units (seconds, hertz or samples) by the ratio of the axis's
    // unit range to the chart's data range.
    TZemScopeXAxis* axis = GetXAxis();
    const double unitSpan = axis->GetUnitMax() - axis->GetUnitMin();
    const double dataSpan = GetDataXMax() - GetDataXMin();
    // The ratio is used only when the spans differ, the data span is non-zero and the quotient is
    // finite; otherwise the factor is 1. For example, a unit span of 2 over a data span of 1000
    // gives 0.002.
    return unitSpan != dataSpan && dataSpan != 0.0 && std::isfinite(unitSpan / dataSpan)
               ? unitSpan / dataSpan
               : 1.0;
}

// Gives where the pointer lies in the visible range along one axis: 0 at the minimum and 1 at the
// maximum. A degenerate range gives the middle, 0.5.
double TZemScope::ZoomPointerFraction(bool alongX, int x, int y) {
    const TZemScopeMapping mapping = GetValueMapping();
    if (alongX) {
        const double range = mapping.m_xMax - mapping.m_xMin;
        const double value = mapping.XValue(mapping.AlongX(x, y));
        // For example, xMin 0, xMax 10 and a pointer value of 2.5 → 0.25.
        return range != 0.0 ? (value - mapping.m_xMin) / range : 0.5;
    }
    // The visible Y range is linear in values; the pixel's place along it follows the mapping.
    const int low = mapping.YPixel(mapping.m_yMin);
    const int high = mapping.YPixel(mapping.m_yMax);
    // Measured between the pixels of yMin and yMax. For example, low 300, high 100 and a pointer
    // at 250 → (250 − 300)/(100 − 300) = 0.25. In logarithmic mode the fraction follows the
    // pixels, not the values.
    return high != low ? double(mapping.AlongY(x, y) - low) / double(high - low) : 0.5;
}

// Scans channels from the last index to the first and keeps the closest hit; an exact distance of
// zero ends the scan at once. On false, channelIndex and value are left unchanged.
bool TZemScope::HitTestChannels(int x, int y, int& channelIndex, TZemChannelHit& hit,
                                TZemRealPoint& value) {
    bool found = false;
    for (int index = m_channels->GetCount() - 1; index >= 0; --index) {
        TZemChannelHit candidate;
        if (!m_channels->GetChannel(index)->HitTest(x, y, candidate)) {
            continue;
        }
        // The strict comparison means that on equal distances the higher-indexed channel, met
        // first, wins.
        if (!found || candidate.m_distance < hit.m_distance) {
            hit = candidate;
            channelIndex = index;
            found = true;
            if (hit.m_distance == 0.0) {
                break;
            }
        }
    }
    if (!found) {
        return false;
    }
    const TZemScopeChannel* channel = m_channels->GetChannel(channelIndex);
    // Interpolates a per-sample array between the hit's begin and end samples by the hit fraction.
    // When end lies past the array, it falls back to the begin sample, or 0. For example,
    // values[3] = 10, values[4] = 20 and fraction 0.25 → 12.5.
    auto between = [&](const std::vector<double>& values) {
        const auto begin = static_cast<size_t>(hit.m_begin);
        const auto end = static_cast<size_t>(hit.m_end);
        if (end >= values.size()) {
            return begin < values.size() ? values[begin] : 0.0;
        }
        return values[begin] + hit.m_fraction * (values[end] - values[begin]);
    };
    value.m_x = between(channel->GetUnitX());
    const TZemScopeMapping mapping = GetValueMapping();
    // In logarithmic mode Y is read back from the hit pixel through the mapping rather than
    // interpolated from the channel's display values.
    value.m_y = mapping.m_logarithmic ? mapping.YValue(mapping.AlongY(hit.m_pixelX, hit.m_pixelY))
                                      : between(channel->GetDisplayY());
    return true;
}

namespace {

/// Moves `value` to the nearest of `values` when they are more than one and their range holds it.
bool SnapToNearest(const std::vector<double>& values, double factor, double& value, double& best,
                   bool& found) {
    // A channel with fewer than two samples offers no snap target.
    if (values.size() < 2) {
        return false;
    }
    double low = values[0] * factor;
    double high = low;
    double nearest = low;
    for (double sample : values) {
        const double scaled = sample * factor;
        low = std::min(low, scaled);
        high = std::max(high, scaled);
        // Tracks the range and the nearest sample in one pass, all scaled by factor. For example,
        // samples 0, 1, 2 with factor 0.5 become 0, 0.5, 1; a value of 0.6 finds 0.5.
        if (std::fabs(scaled - value) < std::fabs(nearest - value)) {
            nearest = scaled;
        }
    }
    // A value outside this channel's scaled range is not snapped to it, even if a sample lies
    // close by.
    if (value < low || value > high) {
        return false;
    }
    // best is shared across calls, so the overall nearest sample wins. The strict comparison keeps
    // the earlier channel on ties.
    if (!found || std::fabs(nearest - value) < std::fabs(best - value)) {
        best = nearest;
        found = true;
    }
    return true;
}

} // namespace

// Display X samples are scaled into axis units before comparison. x changes only when some
// channel's range covers it; the return value says whether it did.
bool TZemScope::SnapCursorX(double& x) {
    const double factor = GetXUnitFactor();
    bool found = false;
    double best = x;
    for (int index = 0; index < m_channels->GetCount(); ++index) {
        SnapToNearest(m_channels->GetChannel(index)->GetDisplayX(), factor, x, best, found);
    }
    if (found) {
        x = best;
    }
    return found;
}

// The same as SnapCursorX, but on display Y values with no unit scaling.
bool TZemScope::SnapCursorY(double& y) {
    bool found = false;
    double best = y;
    for (int index = 0; index < m_channels->GetCount(); ++index) {
        SnapToNearest(m_channels->GetChannel(index)->GetDisplayY(), 1.0, y, best, found);
    }
    if (found) {
        y = best;
    }
    return found;
}

// Redraws even when the hover state did not change.
void TZemScope::UpdateHover() {
    GetScopeDataView()->UpdateHover();
    RedrawDisplay();
}

// --- TZemScopeDataView: pointer
// --------------------------------------------------------------------

namespace {

/// Whether items of a kind follow the pointer in the plot at all.
bool Tracks(const TZemDisplayItemHighlighting* highlighting) {
    return highlighting->GetHiglightLegendButton() || highlighting->GetHiglightFromMouse();
}

/// The lines of `cursor` within 3 pixels of the pointer: the one at X and the one at Y.
bool HitCursor(const TZemDisplayCursor& cursor, const TZemScopeMapping& mapping, int x, int y,
               bool& xLine, bool& yLine) {
    // Both flags are cleared first, so an invisible cursor reports neither line.
    xLine = false;
    yLine = false;
    if (!cursor.GetVisible()) {
        return false;
    }
    const TZemDisplayCursorKind kind = cursor.GetKind();
    // A horizontal cursor has no X line and a vertical cursor has no Y line; any other kind is
    // tested on both.
    if (kind != ckHorizontal) {
        const int pixel = mapping.XPixel(cursor.GetPosition()->GetX());
        // A hit means a distance of 0 to 2 pixels. For example, with the cursor at pixel 100, a
        // pointer at 102 hits and one at 103 misses.
        xLine = std::abs(int64_t(mapping.AlongX(x, y)) - pixel) < 3;
    }
    if (kind != ckVertical) {
        const int pixel = mapping.YPixel(cursor.GetPosition()->GetY());
        yLine = std::abs(int64_t(mapping.AlongY(x, y)) - pixel) < 3;
    }
    return xLine || yLine;
}

} // namespace

// Gives the measurement line's pixel across the view (cross) and the clamped pixels of its two
// cursors along the view. The orientation depends only on the begin cursor's kind. Returns false,
// leaving the outputs untouched, when either cursor is missing.
bool detail::ZemMeasurementGeometry(const TZemDisplayCursorLink& link,
                                    const TZemScopeMapping& mapping, bool forHitTest,
                                    bool& betweenX, int& cross, int& first, int& second) {
    const TZemDisplayCursor* begin = link.GetBeginCursor();
    const TZemDisplayCursor* end = link.GetEndCursor();
    if (begin == nullptr || end == nullptr) {
        return false;
    }
    const TZemScopeMeasurementLine* line = link.GetMeasurementLine();
    betweenX = begin->GetKind() != ckHorizontal;
    if (betweenX) {
        // Y = 100 is the near edge across the view, −100 the far one.
        const int a = mapping.YNear();
        const int b = mapping.YFar() + 1;
        // Hit testing uses an extent one pixel longer than drawing. For example, YNear 10 and YFar
        // 209 give an extent of 200 (201 for hit tests), and a line Y of 0 → 10 + round(0.5·200) =
        // 110.
        const int extent = forHitTest ? b - a + 1 : b - a;
        cross = a + ZemRound((100.0 - line->GetY()) / 200.0 * extent);
        // Clamping keeps the endpoints inside the view even when a cursor's value is scrolled out
        // of sight.
        first = std::clamp(mapping.XPixel(begin->GetPosition()->GetX()), mapping.XNear(),
                           mapping.XFar());
        second =
            std::clamp(mapping.XPixel(end->GetPosition()->GetX()), mapping.XNear(), mapping.XFar());
    } else {
        const int a = mapping.XNear();
        const int b = mapping.XFar() + 1;
        // Here −100 is the near edge and 100 the far one. For example, XNear 0 and XFar 99 put X =
        // 100 at 0 + round(1·99) = 99.
        cross = a + ZemRound((line->GetX() + 100.0) / 200.0 * (b - a - 1));
        first = std::clamp(mapping.YPixel(begin->GetPosition()->GetY()), mapping.YNear(),
                           mapping.YFar());
        second =
            std::clamp(mapping.YPixel(end->GetPosition()->GetY()), mapping.YNear(), mapping.YFar());
    }
    return true;
}

namespace {

bool HitLink(const TZemDisplayCursorLink& link, const TZemScopeMapping& mapping, int x, int y) {
    bool betweenX = true;
    int cross = 0;
    int first = 0;
    int second = 0;
    // An invisible measurement line, or a link missing either cursor, is never hit.
    if (!link.GetMeasurementLine()->GetVisible() ||
        !detail::ZemMeasurementGeometry(link, mapping, true, betweenX, cross, first, second)) {
        return false;
    }
    const int along = betweenX ? mapping.AlongX(x, y) : mapping.AlongY(x, y);
    const int across = betweenX ? mapping.AlongY(x, y) : mapping.AlongX(x, y);
    // The pointer must lie between the endpoints, inclusive, and within 2 pixels of the line
    // across.
    return along >= std::min(first, second) && along <= std::max(first, second) &&
           std::abs(int64_t(across) - cross) < 3;
}

} // namespace

TZemScope* TZemScopeDataView::Scope() const {
    // Null when the chart is not a TZemScope; every caller checks for this.
    return dynamic_cast<TZemScope*>(m_chart);
}

void TZemScopeDataView::SetLegendChannel(int index) {
    // Redraws only when the legend channel really changes.
    if (index != m_legendChannel) {
        m_legendChannel = index;
        m_display->RedrawDisplay();
    }
}

void TZemScopeDataView::SetHoverFlags(const TZemHoverItem& item, bool value) {
    // Only cursors, cursor links and marker groups carry a hovered flag. Channel and empty hover
    // items do nothing, and an index at or past the collection's count is ignored.
    switch (item.m_kind) {
    case hkCursor:
        if (item.m_index < m_chart->GetCursors()->GetCount()) {
            m_chart->GetCursors()->GetCursor(item.m_index)->SetHovered(value);
        }
        break;
    case hkCursorLink:
        if (item.m_index < m_chart->GetCursorLinks()->GetCount()) {
            m_chart->GetCursorLinks()->GetLink(item.m_index)->SetHovered(value);
        }
        break;
    case hkMarkerGroup:
        if (item.m_index < m_chart->GetMarkerGroups()->GetCount()) {
            m_chart->GetMarkerGroups()->GetGroup(item.m_index)->SetHovered(value);
        }
        break;
    default:
        break;
    }
}

// Finds the single item under the pointer in priority order: cursors, then cursor links, then
// marker groups, then channels. Each collection is scanned from its last index. Returns true when
// the hover item or the hovered marker changed.
bool TZemScopeDataView::UpdateHover() {
    TZemScope* scope = Scope();
    if (scope == nullptr) {
        return false;
    }
    const TZemHoverItem old = m_hover;
    const int oldMarkerChannel = m_hoverMarkerChannel;
    const int oldMarker = m_hoverMarker;
    TZemHoverItem found;
    // The marker identity stays −1 unless a marker is hit while mouse highlighting is on.
    m_hoverMarkerChannel = -1;
    m_hoverMarker = -1;
    const int x = m_pointerX;
    const int y = m_pointerY;
    TZemDisplayHighlighting* highlighting = m_chart->GetHighlighting();
    TZemRealPoint hitValue;
    TZemChannelHit hit;
    // During any drag, or outside the hit rectangle, nothing is found, so the hover is cleared.
    if (!m_itemDragging && !m_zoomDragging && GetHitRect().Contains(x, y)) {
        const TZemScopeMapping mapping = scope->GetValueMapping();
        TZemDisplayCursors* cursors = m_chart->GetCursors();
        if (Tracks(highlighting->GetCursors())) {
            for (int index = cursors->GetCount() - 1; index >= 0; --index) {
                bool xLine = false;
                bool yLine = false;
                if (HitCursor(*cursors->GetCursor(index), mapping, x, y, xLine, yLine)) {
                    found = {hkCursor, index};
                    break;
                }
            }
        }
        TZemDisplayCursorLinks* links = m_chart->GetCursorLinks();
        if (found.m_kind == hkNone && Tracks(highlighting->GetCursorLinks())) {
            for (int index = links->GetCount() - 1; index >= 0; --index) {
                if (HitLink(*links->GetLink(index), mapping, x, y)) {
                    found = {hkCursorLink, index};
                    break;
                }
            }
        }
        TZemScopeMarkerGroups* groups = m_chart->GetMarkerGroups();
        if (found.m_kind == hkNone && Tracks(highlighting->GetMarkers())) {
            // The outer loop also stops once the inner loop has found a marker.
            for (int index = groups->GetCount() - 1; index >= 0 && found.m_kind == hkNone;
                 --index) {
                const TZemScopeMarkerGroup* group = groups->GetGroup(index);
                if (!group->GetVisible()) {
                    continue;
                }
                for (const TZemScopeChannelMarker* marker : group->GetMarkers()) {
                    // Only drawn markers count; the test uses the marker's last pixel position and
                    // the group's shape and size.
                    if (marker->IsDrawn() &&
                        ZemMarkerHit(group->GetShape(), marker->GetPixelX(), marker->GetPixelY(),
                                     int(group->GetSize()), x, y, mapping.m_vertical)) {
                        found = {hkMarkerGroup, index};
                        // A group tracked only through its legend button is still flagged as
                        // hovered, but without recording which marker.
                        if (highlighting->GetMarkers()->GetHiglightFromMouse()) {
                            auto* markers =
                                static_cast<TZemScopeChannelMarkers*>(marker->GetCollection());
                            m_hoverMarkerChannel = markers->GetChannel() != nullptr
                                                       ? markers->GetChannel()->GetIndex()
                                                       : -1;
                            m_hoverMarker = marker->GetIndex();
                        }
                        break;
                    }
                }
            }
        }
        int channelIndex = -1;
        // Channels are hit-tested when channel tracking is on or when the mouse hit point is
        // enabled.
        if (found.m_kind == hkNone &&
            (Tracks(highlighting->GetChannels()) ||
             highlighting->GetMouseHitPoint()->GetEnabled()) &&
            scope->HitTestChannels(x, y, channelIndex, hit, hitValue)) {
            found = {hkChannel, channelIndex};
        }
    }
    // Clearing the old flag before setting the new one leaves the flag true when the item is
    // unchanged.
    SetHoverFlags(old, false);
    m_hover = found;
    SetHoverFlags(found, true);
    if (found.m_kind == hkChannel) {
        m_hitPixelX = hit.m_pixelX;
        m_hitPixelY = hit.m_pixelY;
        m_hitX = hitValue.m_x;
        m_hitY = hitValue.m_y;
        // OnLeaveChannel fires first whenever a different item was hovered before. OnOverChannel
        // then fires on every update over a channel, even if it is the same one.
        if (old.m_kind != hkNone && old != found && m_chart->GetOnLeaveChannel()) {
            m_chart->GetOnLeaveChannel()(m_chart);
        }
        if (m_chart->GetOnOverChannel()) {
            m_chart->GetOnOverChannel()(m_chart, found.m_index, hit.m_begin, hit.m_end, m_hitX,
                                        m_hitY);
        }
        if (highlighting->GetMouseHitPoint()->GetEnabled()) {
            // Invalidates the view so the hit point is drawn at its new position.
            Invalidate();
        }
    } else if (old.m_kind == hkChannel && m_chart->GetOnLeaveChannel()) {
        m_chart->GetOnLeaveChannel()(m_chart);
    }
    return old != m_hover || oldMarkerChannel != m_hoverMarkerChannel || oldMarker != m_hoverMarker;
}

void TZemScopeDataView::MouseMove(TZemShiftState shift, int x, int y) {
    TZemDisplayView::MouseMove(shift, x, y);
    // The stored pointer is what UpdateHover and DrawOverlay read.
    m_pointerX = x;
    m_pointerY = y;
    m_chart->GetXAxis()->PointerMoved(x, y);
    m_chart->GetYAxis()->PointerMoved(x, y);
    // During a drag, every move redraws so the zoom rectangle follows the pointer; a hover change
    // redraws again.
    if (m_zoomDragging || m_itemDragging) {
        m_display->RedrawDisplay();
    }
    if (UpdateHover()) {
        m_display->RedrawDisplay();
    }
}

void TZemScopeDataView::MouseDown(TZemMouseButton button, TZemShiftState shift, bool inside, int x,
                                  int y) {
    TZemDisplayView::MouseDown(button, shift, inside, x, y);
    TZemScope* scope = Scope();
    // Only a left press inside the view with a scope starts anything. The base class still sees
    // every press.
    if (button != mbLeft || !inside || scope == nullptr) {
        return;
    }
    m_pointerX = x;
    m_pointerY = y;
    // The start point anchors the zoom rectangle.
    m_startX = x;
    m_startY = y;
    const TZemScopeMapping mapping = scope->GetValueMapping();
    TZemDisplayCursors* cursors = m_chart->GetCursors();
    for (int index = cursors->GetCount() - 1; index >= 0; --index) {
        TZemDisplayCursor* cursor = cursors->GetCursor(index);
        // HitCursor writes directly into the drag flags, which record the lines the drag will
        // move. A press on a crossing point moves both.
        if (HitCursor(*cursor, mapping, x, y, m_dragXLine, m_dragYLine)) {
            m_dragCursor = index;
            cursor->SetDragging(true);
            // The drag state is set before the cursor's callbacks run.
            BeginItemDrag();
            if (cursor->GetOnMouseDown()) {
                cursor->GetOnMouseDown()(cursor, button, shift, x, y);
            }
            if (cursor->GetOnClick()) {
                cursor->GetOnClick()(cursor);
            }
            return;
        }
    }
    TZemDisplayCursorLinks* links = m_chart->GetCursorLinks();
    for (int index = links->GetCount() - 1; index >= 0; --index) {
        TZemDisplayCursorLink* link = links->GetLink(index);
        if (HitLink(*link, mapping, x, y)) {
            m_dragLink = index;
            link->SetDragging(true);
            BeginItemDrag();
            return;
        }
    }
    bool handled = false;
    // The channel click handler can set handled to keep the press from starting a zoom rectangle.
    const TZemChannelClickEvent& onClick = scope->GetChannels()->GetOnClick();
    int channelIndex = -1;
    TZemChannelHit hit;
    TZemRealPoint value;
    if (onClick && scope->HitTestChannels(x, y, channelIndex, hit, value)) {
        onClick(scope, channelIndex, hit.m_begin, hit.m_end, value, handled);
    }
    // Any unhandled press that hits no item starts a zoom drag. Whether mouse zoom is enabled is
    // checked only when it finishes.
    if (!handled) {
        m_zoomDragging = true;
        SetHoverFlags(m_hover, false);
        m_hover = {};
        m_display->RedrawDisplay();
    }
}

void TZemScopeDataView::BeginItemDrag() {
    // Nothing is under the pointer while an item is dragged.
    SetHoverFlags(m_hover, false);
    m_hover = {};
    // While this flag is set, UpdateHover skips hit testing until FinishItemDrag.
    m_itemDragging = true;
    m_display->RedrawDisplay();
}

void TZemScopeDataView::MouseUp(TZemMouseButton button, TZemShiftState shift, bool inside, int x,
                                int y) {
    TZemDisplayView::MouseUp(button, shift, inside, x, y);
    if (button != mbLeft) {
        return;
    }
    m_pointerX = x;
    m_pointerY = y;
    // An item drag takes precedence; a zoom drag is finished only when no item was dragged.
    if (m_itemDragging) {
        FinishItemDrag(button, shift, x, y);
    } else if (m_zoomDragging) {
        FinishZoomRectangle(x, y);
    }
}

// The drag state is copied and cleared before any event runs, so the final UpdateHover hit-tests
// again. The new position is computed only here, from the release point.
void TZemScopeDataView::FinishItemDrag(TZemMouseButton button, TZemShiftState shift, int x, int y) {
    TZemScope* scope = Scope();
    const int cursorIndex = m_dragCursor;
    const int linkIndex = m_dragLink;
    const bool xLine = m_dragXLine;
    const bool yLine = m_dragYLine;
    m_itemDragging = false;
    m_dragCursor = -1;
    m_dragLink = -1;
    m_dragXLine = false;
    m_dragYLine = false;
    m_display->RedrawDisplay();
    // Without a scope the drag state is still cleared.
    if (scope == nullptr) {
        return;
    }
    const TZemScopeMapping mapping = scope->GetValueMapping();
    TZemDisplayCursors* cursors = m_chart->GetCursors();
    // The saved index is checked against the collection's current count before use.
    if (cursorIndex >= 0 && cursorIndex < cursors->GetCount()) {
        TZemDisplayCursor* cursor = cursors->GetCursor(cursorIndex);
        cursor->SetDragging(false);
        TZemDisplayCursorPosition* position = cursor->GetPosition();
        // The old position is captured before the change so the position-change event receives
        // both.
        const TZemRealPoint oldPosition = position->GetPoint();
        if (xLine) {
            position->SetX(mapping.XValue(mapping.AlongX(x, y)));
        }
        if (yLine) {
            position->SetY(mapping.YValue(mapping.AlongY(x, y)));
        }
        if (cursor->GetOnMouseUp()) {
            cursor->GetOnMouseUp()(cursor, button, shift, x, y);
        }
        if (cursors->GetOnPositionChange()) {
            cursors->GetOnPositionChange()(m_chart, cursorIndex, oldPosition, position->GetPoint());
        }
    }
    TZemDisplayCursorLinks* links = m_chart->GetCursorLinks();
    if (linkIndex >= 0 && linkIndex < links->GetCount()) {
        TZemDisplayCursorLink* link = links->GetLink(linkIndex);
        link->SetDragging(false);
        TZemScopeMeasurementLine* line = link->GetMeasurementLine();
        const TZemRealPoint oldPosition{line->GetX(), line->GetY()};
        const TZemDisplayCursor* begin = link->GetBeginCursor();
        // This inverts ZemMeasurementGeometry with the drawing extent. For example, YNear 10 and
        // YFar 209 give an extent of 200, and a release at 110 → 100 − 100·200/200 = 0.
        if (begin != nullptr && begin->GetKind() != ckHorizontal) {
            // The line runs between X lines: its place across the view is Y (100 near edge).
            const double a = mapping.YNear();
            const double extent = mapping.YFar() + 1 - a;
            // A collapsed view leaves the line where it was.
            if (extent > 0) {
                line->SetY(100.0 - (mapping.AlongY(x, y) - a) * 200.0 / extent);
            }
        } else {
            const double a = mapping.XNear();
            // For example, XNear 0, XFar 99 and a release at 99 → 99·200/99 − 100 = 100; a release
            // at XNear gives −100.
            const double extent = mapping.XFar() - a;
            if (extent > 0) {
                line->SetX((mapping.AlongX(x, y) - a) * 200.0 / extent - 100.0);
            }
        }
        if (links->GetOnPositionChange()) {
            links->GetOnPositionChange()(m_chart, linkIndex, oldPosition,
                                         TZemRealPoint{line->GetX(), line->GetY()});
        }
    }
    if (UpdateHover()) {
        m_display->RedrawDisplay();
    }
}

void TZemScopeDataView::FinishZoomRectangle(int x, int y) {
    // The flag is cleared first, so every exit below ends the zoom drag.
    m_zoomDragging = false;
    TZemScope* scope = Scope();
    if (!m_display->GetZooming()->m_mouseZoom || scope == nullptr) {
        // With mouse zoom off, the redraw only erases the rectangle.
        m_display->RedrawDisplay();
        return;
    }
    // A press and release too close together by ZemIsZoomDrag cause no zoom, only a layout
    // invalidation.
    if (!ZemIsZoomDrag(m_startX, m_startY, x, y)) {
        m_display->InvalidateLayout();
        return;
    }
    // The rectangle, limited to the data view, gives the new ranges through the value mapping.
    const TZemScopeMapping mapping = scope->GetValueMapping();
    const TZemRect& rect = mapping.m_dataRect;
    const int left = std::clamp(std::min(x, m_startX), rect.m_left, rect.m_right - 1);
    const int right = std::clamp(std::max(x, m_startX), rect.m_left, rect.m_right - 1);
    // The rectangle is clipped to the data rectangle, whose bottom is already one row up. X is
    // clipped to right − 1.
    const int top = std::clamp(std::min(y, m_startY), rect.m_top, rect.m_bottom);
    const int bottom = std::clamp(std::max(y, m_startY), rect.m_top, rect.m_bottom);
    const bool vertical = mapping.m_vertical;
    // In vertical mode screen Y carries X values and screen X carries Y values.
    const double x0 = mapping.XValue(vertical ? top : left);
    const double x1 = mapping.XValue(vertical ? bottom : right);
    const double y0 = mapping.YValue(vertical ? left : top);
    const double y1 = mapping.YValue(vertical ? right : bottom);
    // ZoomTo takes the Y range first and the X range second, each ordered. This matters because
    // higher Y values sit at smaller pixels, so top gives the larger Y.
    m_display->ZoomTo({std::min(y0, y1), std::max(y0, y1)}, {std::min(x0, x1), std::max(x0, x1)});
}

void TZemScopeDataView::DisplayMouseEntered() {
    TZemDisplayView::DisplayMouseEntered();
    // Takes the position from the display, so hover works before the first move.
    m_pointerX = m_display->GetMouseX();
    m_pointerY = m_display->GetMouseY();
}

void TZemScopeDataView::ForgetPointer() {
    // Parks the pointer at −1000, −1000 while the hover state is cleared.
    m_pointerX = -1000;
    m_pointerY = -1000;
    // Recorded before clearing, to decide whether a channel-leave event is due.
    const bool overChannel = m_hover.m_kind == hkChannel;
    SetHoverFlags(m_hover, false);
    m_hover = {};
    m_hoverMarkerChannel = -1;
    m_hoverMarker = -1;
    if (m_legendChannel >= 0) {
        m_legendChannel = -1;
    }
    m_hitX = 0.0;
    m_hitY = 0.0;
    // Only leaving while over a channel fires OnLeaveChannel.
    if (overChannel && m_chart->GetOnLeaveChannel()) {
        m_chart->GetOnLeaveChannel()(m_chart);
    }
}

void TZemScopeDataView::DisplayMouseLeft() {
    TZemDisplayView::DisplayMouseLeft();
    ForgetPointer();
    m_display->RedrawDisplay();
}

void TZemScopeDataView::DrawOverlay(TZemCanvas& canvas) {
    // The rectangle is drawn only during a zoom drag with mouse zoom enabled.
    if (!m_zoomDragging || !m_display->GetZooming()->m_mouseZoom) {
        return;
    }
    const TZemRect& rect = GetRect();
    // Only the moving corner is clamped inside the view; the start corner stays where the press
    // was.
    const int x = std::clamp(m_pointerX, rect.m_left, rect.m_right - 1);
    const int y = std::clamp(m_pointerY, rect.m_top, rect.m_bottom - 1);
    ZemDrawZoomRectangle(canvas, m_display->GetZooming()->m_selectionColor, m_startX, m_startY, x,
                         y);
}
