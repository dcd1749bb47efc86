// The waterfall's pointer handling: the read-out at the pointer, the marker under it, the drag
// zoom and the wheel rules of the history axis; drawing of markers at cell centres and of the
// mouse hit point.

#include "display/ZemCanvas.h"
#include "display/ZemFonts.h"
#include "display/ZemItemDrawing.h"
#include "pins/VokObject.h"
#include "waterfall/ZemLevelDisplay.h"
#include "waterfall/ZemWaterfall.h"
#include "waterfall/ZemWaterfallAxes.h"
#include "waterfall/ZemWaterfallItems.h"

#include <cmath>
#include <cstdlib>

// --- TZemBasicWaterfall: zoom geometry -----------------------------------------------------------

double TZemBasicWaterfall::ZoomPointerFraction(bool alongX, int x, int y) {
    const TZemDisplayView* view = GetDataView();
    if (view == nullptr || view->Width() <= 0 || view->Height() <= 0) {
        return 0.5;
    }
    // The fractions are not clamped, so a pointer outside the view gives values below 0 or above
    // 1; a view that is missing or has no size gives the middle, 0.5.
    const double across = double(x - view->Left()) / view->Width();
    const double down = double(y - view->Top()) / view->Height();
    if (alongX) {
        // The history axis runs down the view in vertical layout and across it otherwise; a
        // reversed history axis flips the fraction.
        const double fraction = m_vertical ? down : across;
        return m_xAxis->GetReversed() ? 1.0 - fraction : fraction;
    }
    // Pixel y grows downward but bins grow upward, so in horizontal layout the bin fraction is
    // inverted: with Top 100, Height 200 and y 150, down is 0.25 and 0.75 is returned.
    return m_vertical ? across : 1.0 - down;
}

double TZemBasicWaterfall::WheelHalfChange(bool alongX, double halfChange) {
    // On the history axis, a nonzero half change smaller than one either way becomes a whole step
    // (0.3 gives 1, -0.2 gives -1), so a small wheel step still moves that axis. Zero and larger
    // changes, and any change on the bin axis, pass through unchanged.
    if (alongX && halfChange != 0.0 && std::fabs(halfChange) < 1.0) {
        return halfChange > 0.0 ? 1.0 : -1.0;
    }
    return halfChange;
}

void TZemBasicWaterfall::TickValuesAt(int x, int y, double& history, double& bin) {
    const double historyFraction = ZoomPointerFraction(true, x, y);
    const double binFraction = ZoomPointerFraction(false, x, y);
    const double h0 = m_xAxis->GetTickVisibleMin();
    const double h1 = m_xAxis->GetTickVisibleMax();
    const double b0 = m_yAxis->GetTickVisibleMin();
    const double b1 = m_yAxis->GetTickVisibleMax();
    // Linear interpolation over the visible tick range: with h0 0, h1 100 and a fraction of 0.25,
    // history is 25.
    history = h0 + (h1 - h0) * historyFraction;
    bin = b0 + (b1 - b0) * binFraction;
}

// --- TZemWaterfallDataView: drag zoom ------------------------------------------------------------

void TZemWaterfallDataView::MouseMove(TZemShiftState shift, int x, int y) {
    TZemBasicWaterfallDataView::MouseMove(shift, x, y);
    // The view keeps its own copy of the pointer for the drag rectangle, and the owner gets one
    // for hit tracking.
    m_pointerX = x;
    m_pointerY = y;
    m_owner->SetPointer(x, y);
    const bool changed = m_owner->UpdateMouseTracking();
    // Repaint while dragging so the rectangle follows the pointer, or when tracking reports a
    // changed read-out or hover state.
    if (m_dragging || changed) {
        m_owner->Repaint();
    }
}

void TZemWaterfallDataView::MouseDown(TZemMouseButton button, TZemShiftState shift, bool inside,
                                      int x, int y) {
    TZemBasicWaterfallDataView::MouseDown(button, shift, inside, x, y);
    // Only a left press inside the data view, with mouse zoom enabled, starts a drag.
    if (button != mbLeft || !inside || !m_owner->GetZooming()->m_mouseZoom) {
        return;
    }
    m_dragging = true;
    m_startX = x;
    m_startY = y;
    m_pointerX = x;
    m_pointerY = y;
    // The owner's drag flag feeds into whether it holds the spectra that arrive during the drag.
    m_owner->SetDragZoom(true);
    m_owner->Repaint();
}

void TZemWaterfallDataView::MouseUp(TZemMouseButton button, TZemShiftState shift, bool inside,
                                    int x, int y) {
    TZemBasicWaterfallDataView::MouseUp(button, shift, inside, x, y);
    // Releases of other buttons, and releases with no drag started here, are ignored.
    if (button != mbLeft || !m_dragging) {
        return;
    }
    m_dragging = false;
    // However the drag ends, the spectra held meanwhile go to the history (unless the display is
    // held): first the zoom, which may hold the display, then the release.
    struct TEndDrag {
        TZemWaterfall* m_owner;
        ~TEndDrag() { m_owner->SetDragZoom(false); }
    } endDrag{m_owner};
    // A release that does not count as a zoom drag only repaints to remove the rectangle; the
    // destructor still clears the drag flag.
    if (!ZemIsZoomDrag(m_startX, m_startY, x, y)) {
        m_owner->Repaint();
        return;
    }
    const int left = Left();
    const int top = Top();
    const int right = left + Width();
    const int bottom = top + Height();
    // The corners are clamped to the view, so dragging past an edge zooms only up to that edge,
    // and ordered so (x0, y0) is top left.
    const int x0 = std::clamp(std::min(x, m_startX), left, right);
    const int x1 = std::clamp(std::max(x, m_startX), left, right);
    const int y0 = std::clamp(std::min(y, m_startY), top, bottom);
    const int y1 = std::clamp(std::max(y, m_startY), top, bottom);
    double historyA = 0.0;
    double binA = 0.0;
    double historyB = 0.0;
    double binB = 0.0;
    // Orientation and a reversed axis can swap which corner has the smaller value, so each range
    // is put in order before ZoomTo, which takes the bin range first and then the history range.
    m_owner->TickValuesAt(x0, y0, historyA, binA);
    m_owner->TickValuesAt(x1, y1, historyB, binB);
    m_owner->ZoomTo({std::min(binA, binB), std::max(binA, binB)},
                    {std::min(historyA, historyB), std::max(historyA, historyB)});
}

void TZemWaterfallDataView::DrawOverlay(TZemCanvas& canvas) {
    // The rectangle is drawn only during a drag and only while mouse zoom is still enabled.
    if (!m_dragging || !m_owner->GetZooming()->m_mouseZoom) {
        return;
    }
    ZemDrawZoomRectangle(canvas, m_owner->GetZooming()->m_selectionColor, m_startX, m_startY,
                         m_pointerX, m_pointerY);
}

// --- TZemWaterfall: read-out and markers ---------------------------------------------------------

void TZemWaterfall::SetDragZoom(bool dragging) {
    {
        // Both locks are held while the flag changes, so the hold state and the release of pending
        // spectra are decided together; the repaint comes after the locks are released.
        TVokWriteLockSection section(m_pinGroup);
        std::lock_guard<std::mutex> guard(m_dataLock);
        m_dragging = dragging;
        UpdateHoldingDataLocked();
        if (!m_holdingData) {
            ReleasePendingLocked();
        }
    }
    Repaint();
}

void TZemWaterfall::SetPointer(int x, int y) {
    // Only stores the position; UpdateMouseTracking reads it later.
    m_pointerX = x;
    m_pointerY = y;
}

void TZemWaterfall::SetHoverGroup(int index) {
    // Index -1 means no group. The old index is checked against the current count before it is
    // cleared, since groups may have been removed since it was set.
    if (index == m_hoverGroup) {
        return;
    }
    TZemWaterfallMarkerGroups* groups = GetMarkerGroups();
    if (m_hoverGroup >= 0 && m_hoverGroup < groups->GetCount()) {
        groups->GetGroup(m_hoverGroup)->SetHovered(false);
    }
    m_hoverGroup = index;
    if (index >= 0 && index < groups->GetCount()) {
        groups->GetGroup(index)->SetHovered(true);
    }
}

bool TZemWaterfall::UpdateMouseTracking() {
    // The old hover and over-data state is kept so the return value can say whether anything
    // visible changed and a repaint is needed.
    const int oldGroup = m_hoverGroup;
    const int oldMarkerGroup = m_hoverMarkerGroup;
    const int oldMarker = m_hoverMarker;
    const bool oldOver = m_overData;
    m_hoverMarkerGroup = -1;
    m_hoverMarker = -1;
    int group = -1;
    bool changed = false;
    const TZemChannelMouseHitPoint* hitPoint = GetHighlighting()->GetMouseHitPoint();
    const int x = m_pointerX;
    const int y = m_pointerY;
    bool over = false;
    if (m_dataView->GetHitRect().Contains(x, y)) {
        const double value = m_dataView->UpdateValueUnderMouse(x, y, over);
        // The read-out is recomputed only when the hit point is enabled, the pointer is over data,
        // and either the pointer moved or it has just come onto the data.
        if (hitPoint->GetEnabled() && over &&
            (x != m_readoutPointerX || y != m_readoutPointerY || !oldOver)) {
            m_readoutPointerX = x;
            m_readoutPointerY = y;
            TickValuesAt(x, y, m_readoutX, m_readoutY);
            m_readoutZ = value;
            changed = true;
        }
    }
    const TZemDisplayItemHighlighting* markers = GetHighlighting()->GetMarkers();
    bool markerFound = false;
    if ((markers->GetHiglightLegendButton() || markers->GetHiglightFromMouse()) &&
        m_dataView->GetHitRect().Contains(x, y)) {
        TZemWaterfallMarkerGroups* groups = GetMarkerGroups();
        // Groups are searched from last to first, so the group drawn on top wins. The search uses
        // the pixel positions stored by DrawMarkers, so a marker that was not drawn in the last
        // paint cannot be hit.
        for (int index = groups->GetCount() - 1; index >= 0 && !markerFound; --index) {
            const TZemWaterfallMarkerGroup* markerGroup = groups->GetGroup(index);
            if (!markerGroup->GetVisible()) {
                continue;
            }
            const TZemWaterfallMarkers* list = markerGroup->GetMarkers();
            for (int marker = 0; marker < list->GetCount(); ++marker) {
                const TZemWaterfallMarker* item = list->GetMarker(marker);
                if (item->IsDrawn() &&
                    ZemMarkerHit(markerGroup->GetShape(), item->GetPixelX(), item->GetPixelY(),
                                 int(markerGroup->GetSize()), x, y, IsVertical())) {
                    // The whole group is hovered for legend-button or mouse highlighting, but a
                    // single marker is tracked only with highlighting from the mouse.
                    group = index;
                    if (markers->GetHiglightFromMouse()) {
                        m_hoverMarkerGroup = index;
                        m_hoverMarker = marker;
                    }
                    markerFound = true;
                    // This ends the marker loop; markerFound then stops the group loop.
                    break;
                }
            }
        }
    }
    SetHoverGroup(group);
    // While the pointer is on a marker, the over-data flag keeps its previous value.
    if (!markerFound) {
        m_overData = over;
        // Entering or leaving the data counts as a change only when the hit point is enabled.
        changed |= over != oldOver && hitPoint->GetEnabled();
    }
    return changed || oldGroup != m_hoverGroup || oldMarkerGroup != m_hoverMarkerGroup ||
           oldMarker != m_hoverMarker;
}

void TZemWaterfall::MouseLeft() {
    TZemDataDisplay::MouseLeft();
    SetHoverGroup(-1);
    m_hoverMarkerGroup = -1;
    m_hoverMarker = -1;
    TZemWaterfallMarkerGroups* groups = GetMarkerGroups();
    for (int index = 0; index < groups->GetCount(); ++index) {
        groups->GetGroup(index)->SetHighlightedFromLegend(false);
    }
    // -10000 marks the pointer as gone, and DrawMouseHitPoint checks for it.
    m_pointerX = -10000;
    m_overData = false;
    Repaint();
}

std::string TZemWaterfall::FormatHitPointText() {
    // Uses the last stored read-out, which changes only when UpdateMouseTracking recomputes it.
    return FormatReadout(GetHighlighting()->GetMouseHitPoint()->GetPointLabel()->GetText(),
                         m_readoutX, m_readoutY, m_readoutZ);
}

void TZemWaterfall::CellCentre(int historyIndex, int bin, int& x, int& y) {
    TZemWaterfallXAxis* xAxis = GetXAxis();
    TZemWaterfallYAxis* yAxis = GetYAxis();
    const double hs = xAxis->GetFirstVisibleSample();
    const double he = xAxis->GetLastVisibleSample();
    const double b0 = yAxis->GetFirstVisibleBin();
    const double b1 = yAxis->GetEndVisibleBin();
    // c and a are the visible counts of samples and bins, at least 1. With first sample 10, last
    // 20 and width 200 in horizontal layout, c is 10 and a cell is 20 pixels wide.
    const double c = std::max(1.0, he - hs);
    const double a = std::max(1.0, b1 - b0);
    const double left = m_dataView->Left();
    const double top = m_dataView->Top();
    const double width = m_dataView->Width();
    const double height = m_dataView->Height();
    const bool vertical = IsVertical();
    const double historyLength = vertical ? height : width;
    const double binLength = vertical ? width : height;
    const double historyCell = historyLength / c;
    const double binCell = binLength / a;
    const double steps =
        xAxis->GetReversed() ? c - (historyIndex - hs + 1.0) : double(historyIndex) - hs;
    const double alongHistory = steps * historyLength / c + historyCell / 2.0;
    const double alongBins = (bin - b0) * binLength / a + binCell / 2.0;
    if (vertical) {
        x = ZemRound(left + alongBins);
        y = ZemRound(top + alongHistory);
    } else {
        x = ZemRound(left + alongHistory);
        // In horizontal layout, bins are measured up from the bottom edge.
        y = ZemRound(top + height - alongBins);
    }
}

void TZemWaterfall::DrawMarkers(TZemCanvas& canvas) {
    TZemWaterfallMarkerGroups* groups = GetMarkerGroups();
    TZemWaterfallXAxis* xAxis = GetXAxis();
    TZemWaterfallYAxis* yAxis = GetYAxis();
    const int hs = xAxis->GetFirstVisibleSample();
    const int he = xAxis->GetLastVisibleSample();
    const int b0 = yAxis->GetFirstVisibleBin();
    const int b1 = yAxis->GetEndVisibleBin();
    const double tickMin = yAxis->GetTickMin();
    const double tickSpan = yAxis->GetTickMax() - tickMin;
    const int binCount = std::max(1, yAxis->GetBinCount());
    const TZemDisplayItemHighlighting* highlighting = GetHighlighting()->GetMarkers();
    const TZemRect& dataRect = m_dataView->GetRect();
    canvas.SaveTools();
    for (int groupIndex = 0; groupIndex < groups->GetCount(); ++groupIndex) {
        TZemWaterfallMarkerGroup* group = groups->GetGroup(groupIndex);
        TZemWaterfallMarkers* markers = group->GetMarkers();
        const TZemDisplayMarkerShape shape = group->GetShape();
        // The size is capped before the unsigned value is narrowed to int.
        const int size = static_cast<int>(std::min<uint32_t>(group->GetSize(), 100000));
        for (int index = 0; index < markers->GetCount(); ++index) {
            TZemWaterfallMarker* marker = markers->GetMarker(index);
            const int historyIndex = marker->GetPosition()->GetX();
            const int bin = marker->GetPosition()->GetY();
            // Markers in hidden groups or outside the visible window forget their pixel position,
            // so mouse tracking cannot hit them.
            if (!group->GetVisible() || historyIndex < hs || historyIndex >= he || bin < b0 ||
                bin >= b1) {
                marker->ForgetPixel();
                continue;
            }
            int x = 0;
            int y = 0;
            CellCentre(historyIndex, bin, x, y);
            const bool highlighted =
                (highlighting->GetHiglightFromLegend() && group->IsHighlightedFromLegend()) ||
                (m_hoverMarkerGroup == groupIndex && m_hoverMarker == index);
            // The highlight is drawn first, one size larger, and the normal marker is drawn over
            // it, leaving a coloured rim. Line-only shapes get a pen two pixels wider than the
            // group's pen so the rim shows.
            if (highlighted) {
                const bool lineShape = shape == msPlus || shape == msCross || shape == msStar ||
                                       shape == msHLine || shape == msVLine;
                canvas.SetPen(highlighting->GetColor(),
                              lineShape ? group->GetPen()->GetWidth() + 2 : 1);
                canvas.SetBrush(highlighting->GetColor(), zbsSolid);
                ZemDrawMarkerSymbol(canvas, shape, x, y, size + 1, dataRect, IsVertical());
            }
            ZemSelectPen(canvas, *group->GetPen());
            ZemSelectBrush(canvas, *group->GetBrush());
            ZemDrawMarkerSymbol(canvas, shape, x, y, size, dataRect, IsVertical());
            marker->SetPixel(x, y);
            const TZemMeasurementLabel* labels = group->GetLabels();
            if (labels->GetVisible()) {
                // The label maps the bin onto the full tick range: with tickMin 0, tickMax 1000
                // and 100 bins, bin 25 gives 250.
                const double binValue = tickSpan * bin / binCount + tickMin;
                canvas.SetFont(ZemFontDescOf(*labels->GetFont()));
                canvas.SetBrush(0, zbsClear);
                // The label sits 4 pixels right of the marker centre and one text height above it.
                canvas.TextOut(
                    x + 4, y - canvas.TextHeight("Xg"),
                    FormatValueText(labels->GetText(), std::string(), historyIndex, binValue));
            }
        }
    }
    canvas.RestoreTools();
}

void TZemWaterfall::DrawMouseHitPoint(TZemCanvas& canvas) {
    const TZemChannelMouseHitPoint* hitPoint = GetHighlighting()->GetMouseHitPoint();
    if (!hitPoint->GetEnabled() || !m_overData || m_pointerX == -10000) {
        return;
    }
    TVokColor colour = hitPoint->GetColor();
    if (hitPoint->GetUseChannelColor()) {
        const double minimum = GetLevelMin();
        const double maximum = GetLevelMax();
        const bool logarithmic = m_levels->GetAxis()->GetLogarithmic();
        // The read-out's position within the level range selects the colour, measured in
        // signed-log units when the level axis is logarithmic.
        double range =
            logarithmic ? ZemSignedLog(maximum) - ZemSignedLog(minimum) : maximum - minimum;
        // A flat or non-finite range is replaced by 1, so the colour lookup still gets a usable
        // span.
        if (range == 0.0 || !std::isfinite(range)) {
            range = 1.0;
        }
        const double level =
            logarithmic ? ZemSignedLog(m_readoutZ) - ZemSignedLog(minimum) : m_readoutZ - minimum;
        colour = m_levels->ColorOf(range, level);
    }
    // The hit point is drawn where the read-out was last taken, which can differ from the current
    // pointer.
    ZemDrawHitPoint(canvas, m_readoutPointerX, m_readoutPointerY, colour, GetColor(),
                    *hitPoint->GetPointLabel(), FormatHitPointText(), m_dataView->GetRect());
}
