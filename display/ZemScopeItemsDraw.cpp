// What the scope draws over its channels: channel markers, cursor-link selections, cursors with
// their channel links, measurement lines with their labels, the drag ghosts and the hit point.

#include "display/ZemCanvas.h"
#include "display/ZemFonts.h"
#include "display/ZemItemDrawing.h"
#include "display/ZemScope.h"
#include "display/ZemScopeAxes.h"
#include "display/ZemScopeItems.h"

#include <cmath>

namespace {

/// Where the line at X value `value` (`atX`) or at Y value `value` crosses `channel`'s polyline
/// as last drawn: calls `crossing(x, y, crossing X, crossing Y)` with the screen pixel and the
/// values of each crossing, both interpolated between the two samples around it.
template <class F>
void ForEachCrossing(const TZemScopeChannel& channel, bool atX, double value, F&& crossing) {
    const std::vector<int32_t>& pixelX = channel.GetPixelX();
    const std::vector<int32_t>& pixelY = channel.GetPixelY();
    const std::vector<double>& unitX = channel.GetUnitX();
    const std::vector<double>& valueY = channel.GetDisplayY();
    // Taking the shortest of the four arrays keeps every index below inside all of them. With
    // fewer than two samples there is no segment, so `crossing` is never called.
    const size_t count = std::min({pixelX.size(), pixelY.size(), unitX.size(), valueY.size()});
    // A NaN or infinite value yields no crossing at all.
    if (!std::isfinite(value)) {
        return;
    }
    // The search runs in data values: X units for a line at X, display Y values for a line at Y.
    // The fraction found there then places the pixel and both values by the same proportion.
    const std::vector<double>& along = atX ? unitX : valueY;
    for (size_t i = 0; i + 1 < count; ++i) {
        const double from = along[i];
        const double to = along[i + 1];
        // Each crossing once: a segment holds its first end, the last segment both ends.
        const bool last = i + 2 == count;
        // Worked example with along = {0, 1, 2}. A value of 1 fails on segment 0, since 1 < 1 is
        // false, and matches segment 1, so it is reported once. A value of 2 matches only because
        // segment 1 is the last one. A falling segment mirrors these tests.
        const bool inside = from <= to ? value >= from && (value < to || (last && value == to))
                                       : value <= from && (value > to || (last && value == to));
        // A flat segment is skipped, which also keeps the division below from dividing by zero.
        if (!inside || from == to) {
            continue;
        }
        // Worked example: from 2, to 6, value 3 gives a fraction of 0.25. With pixels 100 and 140
        // that gives x = 110.
        const double fraction = (value - from) / (to - from);
        // The pixel difference is taken in double, so subtracting two large int32 values cannot
        // overflow before rounding.
        const int x = ZemRound(pixelX[i] + fraction * (double(pixelX[i + 1]) - pixelX[i]));
        const int y = ZemRound(pixelY[i] + fraction * (double(pixelY[i + 1]) - pixelY[i]));
        crossing(x, y, unitX[i] + fraction * (unitX[i + 1] - unitX[i]),
                 valueY[i] + fraction * (valueY[i + 1] - valueY[i]));
    }
}

/// A line along the Y direction at pixel `along` of X (`atX`), or along X at pixel `along` of Y,
/// across the data rectangle from one pixel inside its near edge.
void CursorLine(TZemCanvas& canvas, const TZemScopeMapping& mapping, bool atX, int along) {
    const TZemRect& rect = mapping.m_dataRect;
    // In a normal scope a line at X runs down a column. With `m_vertical` the axes swap and it
    // runs along a row.
    const bool columnLine = atX != mapping.m_vertical; // a line down the view
    if (columnLine) {
        canvas.MoveTo(along, rect.m_top + 1);
        canvas.LineTo(along, rect.m_bottom);
    } else {
        canvas.MoveTo(rect.m_left + 1, along);
        canvas.LineTo(rect.m_right, along);
    }
}

/// A line from `from` to `to` at `at`: along a row (`row`) or down a column.
void LineBetween(TZemCanvas& canvas, bool row, int from, int to, int at) {
    if (row) {
        canvas.MoveTo(from, at);
        canvas.LineTo(to, at);
    } else {
        canvas.MoveTo(at, from);
        canvas.LineTo(at, to);
    }
}

/// A text on a solid brush in `background` with its top-left at (x, y).
void SolidLabel(TZemCanvas& canvas, const TZemFontDesc& font, TVokColor background, int x, int y,
                const std::string& text) {
    canvas.SetFont(font);
    canvas.SetBrush(background, zbsSolid);
    canvas.TextOut(x, y, text);
}

} // namespace

// The channel counts as highlighted if mouse highlighting is on and the data view hovers this
// channel's index, or if legend highlighting is on and the legend's channel is this index.
// `channel` must not be null.
bool TZemScope::IsChannelHighlighted(const TZemDisplayChannel* channel) const {
    const TZemChannelItemHighlighting* highlighting = GetHighlighting()->GetChannels();
    const TZemScopeDataView* view = GetScopeDataView();
    const int index = channel->GetIndex();
    return (highlighting->GetHiglightFromMouse() && view->IsHovered(hkChannel, index)) ||
           (highlighting->GetHiglightFromLegend() && view->GetLegendChannel() == index);
}

void TZemScope::DrawMarkers(TZemCanvas& canvas, const TZemScopeMapping& mapping, int channelIndex) {
    TZemScopeChannel* channel = m_channels->GetChannel(channelIndex);
    TZemScopeChannelMarkers* markers = channel->GetMarkers();
    // Returning before SaveTools means no tool state needs restoring on this path.
    if (markers->GetCount() == 0) {
        return;
    }
    const std::vector<int32_t>& pixelX = channel->GetPixelX();
    const std::vector<int32_t>& pixelY = channel->GetPixelY();
    const std::vector<double>& unitX = channel->GetUnitX();
    const std::vector<double>& valueY = channel->GetDisplayY();
    const int64_t count = std::min({pixelX.size(), pixelY.size(), unitX.size(), valueY.size()});
    const TZemDisplayItemHighlighting* highlighting = GetHighlighting()->GetMarkers();
    const TZemScopeDataView* view = GetScopeDataView();
    // SaveTools and RestoreTools bracket every pen, brush and font change made by the loop.
    canvas.SaveTools();
    for (int index = 0; index < markers->GetCount(); ++index) {
        TZemScopeChannelMarker* marker = markers->GetMarker(index);
        TZemScopeMarkerGroup* group = marker->NeedMarkerGroup();
        const int64_t position = marker->GetPosition();
        // Each skipped marker gets ForgetPixel, while each drawn one gets SetPixel with the pixel
        // it was drawn at. A position of -1 or one at or past the drawn sample count is skipped
        // like a hidden marker.
        if (group == nullptr || !group->GetVisible() || !channel->GetVisible() || position < 0 ||
            position >= count) {
            marker->ForgetPixel();
            continue;
        }
        const auto sample = static_cast<size_t>(position);
        const int x = pixelX[sample];
        const int y = pixelY[sample];
        const TZemDisplayMarkerShape shape = group->GetShape();
        // The size is capped at 100000 before the cast, so a large uint32 cannot turn into a
        // negative int.
        const int size = static_cast<int>(std::min<uint32_t>(group->GetSize(), 100000));
        const bool hovered = highlighting->GetHiglightFromMouse() &&
                             view->GetHoverMarkerChannel() == channelIndex &&
                             view->GetHoverMarker() == index;
        const bool fromLegend =
            highlighting->GetHiglightFromLegend() && group->IsHighlightedFromLegend();
        // The highlight symbol is drawn first and one size larger, so the normal symbol drawn over
        // it leaves a coloured rim. Line shapes have no fill to show that rim, so they get a pen
        // two pixels wider than the group's pen instead.
        if (hovered || fromLegend) {
            const bool lineShape = shape == msPlus || shape == msCross || shape == msStar ||
                                   shape == msHLine || shape == msVLine;
            canvas.SetPen(highlighting->GetColor(),
                          lineShape ? group->GetPen()->GetWidth() + 2 : 1);
            canvas.SetBrush(highlighting->GetColor(), zbsSolid);
            ZemDrawMarkerSymbol(canvas, shape, x, y, size + 1, mapping.m_dataRect,
                                mapping.m_vertical);
        }
        ZemSelectPen(canvas, *group->GetPen());
        ZemSelectBrush(canvas, *group->GetBrush());
        ZemDrawMarkerSymbol(canvas, shape, x, y, size, mapping.m_dataRect, mapping.m_vertical);
        marker->SetPixel(x, y);
        const TZemMeasurementLabel* labels = group->GetLabels();
        if (labels->GetVisible()) {
            const std::string text =
                FormatValueText(labels->GetText(), std::string(), unitX[sample], valueY[sample]);
            canvas.SetFont(ZemFontDescOf(*labels->GetFont()));
            canvas.SetBrush(0, zbsClear);
            // The label sits 4 px right of the sample and one "Xg" text height above it. That
            // height covers both ascenders and descenders. The brush is clear while the label is
            // drawn.
            canvas.TextOut(x + 4, y - canvas.TextHeight("Xg"), text);
        }
    }
    canvas.RestoreTools();
}

void TZemScope::DrawSelections(TZemCanvas& canvas, const TZemScopeMapping& mapping) {
    TZemDisplayCursorLinks* links = GetCursorLinks();
    for (int index = 0; index < links->GetCount(); ++index) {
        const TZemDisplayCursorLink* link = links->GetLink(index);
        const TZemDisplayCursor* begin = link->GetBeginCursor();
        const TZemDisplayCursor* end = link->GetEndCursor();
        // A link is skipped if its selection is hidden or it lacks either cursor.
        if (!link->GetSelection()->GetVisible() || begin == nullptr || end == nullptr) {
            continue;
        }
        // Only the begin cursor's kind decides which ranges are narrowed.
        const TZemDisplayCursorKind kind = begin->GetKind();
        // Along X between the X lines, along Y between the Y lines; the rectangle for both.
        int x0 = mapping.XNear();
        // The far edges get +1, so x1 and y1 are exclusive ends. A horizontal kind keeps the full
        // X range, and a vertical kind keeps the full Y range.
        int x1 = mapping.XFar() + 1;
        int y0 = mapping.YNear();
        int y1 = mapping.YFar() + 1;
        if (kind != ckHorizontal) {
            const int a = mapping.XPixel(begin->GetPosition()->GetX());
            const int b = mapping.XPixel(end->GetPosition()->GetX());
            // Worked example: near 10 and far 109 give x1 = 110. Cursors at pixels 50 and 30 give
            // x0 = 30 and x1 = 51. Cursors at 200 and 250 give x0 = 110 and x1 = 110, an empty
            // fill.
            x0 = std::clamp(std::min(a, b), x0, x1);
            x1 = std::clamp(std::max(a, b) + 1, x0, x1);
        }
        if (kind != ckVertical) {
            const int a = mapping.YPixel(begin->GetPosition()->GetY());
            const int b = mapping.YPixel(end->GetPosition()->GetY());
            y0 = std::clamp(std::min(a, b), y0, y1);
            y1 = std::clamp(std::max(a, b) + 1, y0, y1);
        }
        canvas.SaveTools();
        ZemSelectBrush(canvas, *link->GetSelection()->GetBrush());
        // In a vertical scope X runs down the view, so the Y range becomes the horizontal extent
        // of the rectangle.
        if (mapping.m_vertical) {
            canvas.FillRect(y0, x0, y1, x1);
        } else {
            canvas.FillRect(x0, y0, x1, y1);
        }
        canvas.RestoreTools();
    }
}

void TZemScope::DrawCursors(TZemCanvas& canvas, const TZemScopeMapping& mapping) {
    TZemDisplayCursors* cursors = GetCursors();
    const TZemDisplayItemHighlighting* highlighting = GetHighlighting()->GetCursors();
    const TZemScopeDataView* view = GetScopeDataView();
    canvas.SaveTools();
    for (int index = 0; index < cursors->GetCount(); ++index) {
        TZemDisplayCursor* cursor = cursors->GetCursor(index);
        if (!cursor->GetVisible()) {
            continue;
        }
        const TZemDisplayCursorKind kind = cursor->GetKind();
        const int xPixel = mapping.XPixel(cursor->GetPosition()->GetX());
        const int yPixel = mapping.YPixel(cursor->GetPosition()->GetY());
        // Only the cursor whose index the data view reports as dragged gets the drag drawing
        // below.
        const bool dragged = view->GetDragCursor() == index;
        const bool hovered =
            (highlighting->GetHiglightFromMouse() && cursor->IsHovered()) ||
            (highlighting->GetHiglightFromLegend() && cursor->IsHighlightedFromLegend());
        // The highlight under the line: the dragged line in the highlight colour, the other line
        // of a dragged cross in dark cyan, a hovered cursor in dark green.
        if (dragged || hovered) {
            auto highlight = [&](bool atX, int pixel, bool lineDragged) {
                const TVokColor colour =
                    lineDragged ? highlighting->GetColor() : (dragged ? 0x008080 : 0x008000);
                canvas.SetPen(colour, 3);
                CursorLine(canvas, mapping, atX, pixel);
            };
            // A horizontal kind draws only its Y line, a vertical kind only its X line, and any
            // other kind draws both.
            if (kind != ckHorizontal) {
                highlight(true, xPixel, dragged && view->DragsXLine());
            }
            if (kind != ckVertical) {
                highlight(false, yPixel, dragged && view->DragsYLine());
            }
        }
        canvas.SetPen(cursor->GetColor(), 1);
        if (kind != ckHorizontal) {
            CursorLine(canvas, mapping, true, xPixel);
        }
        if (kind != ckVertical) {
            CursorLine(canvas, mapping, false, yPixel);
        }
        const int pointerX = view->GetPointerX();
        const int pointerY = view->GetPointerY();
        // The pointer's values are computed once per cursor. They are shared by the drag crossings
        // and the ghost label.
        const double pointerXValue = mapping.XValue(mapping.AlongX(pointerX, pointerY));
        const double pointerYValue = mapping.YValue(mapping.AlongY(pointerX, pointerY));
        // Where the cursor crosses its linked channels: a symbol and a value label.
        TZemDisplayChannelLinks* links = cursor->GetChannels();
        for (int linkIndex = 0; linkIndex < links->GetCount(); ++linkIndex) {
            TZemDisplayChannelLink* link = links->GetLink(linkIndex);
            // Links whose channel is not a scope channel are skipped, because ForEachCrossing
            // needs the polyline from the last drawing.
            const auto* channel = dynamic_cast<const TZemScopeChannel*>(link->GetChannel());
            if (channel == nullptr || !channel->GetVisible()) {
                continue;
            }
            TVokColor penColour = link->GetPen()->GetColor();
            TVokColor brushColour = link->GetBrush()->GetColor();
            // With channel colour on, both pen and brush take the channel's colour. Width and
            // style still come from the link's pen, set by ZemSelectPen inside the crossing
            // callback.
            if (link->GetUseChannelColor()) {
                penColour = channel->GetColor();
                brushColour = channel->GetColor();
            }
            const int size = static_cast<int>(std::min<uint32_t>(link->GetSize(), 100000));
            const TZemOptionalLabel* label = link->GetChannelLabel();
            auto mark = [&](bool atX, double value) {
                ForEachCrossing(*channel, atX, value, [&](int x, int y, double xv, double yv) {
                    // The tools are reselected at every crossing because the label drawn after
                    // each symbol switches the brush to clear and changes the font.
                    ZemSelectPen(canvas, *link->GetPen());
                    canvas.SetPenColor(penColour);
                    canvas.SetBrush(brushColour,
                                    static_cast<TZemBrushStyle>(link->GetBrush()->GetStyle()));
                    ZemDrawMarkerSymbol(canvas, link->GetShape(), x, y, size, mapping.m_dataRect,
                                        mapping.m_vertical, false);
                    if (label->GetVisible()) {
                        const std::string text =
                            FormatValueText(label->GetText(), atX ? "%X" : "%Y", xv, yv);
                        canvas.SetFont(ZemFontDescOf(*label->GetFont()));
                        canvas.SetBrush(0, zbsClear);
                        canvas.TextOut(x + 4, y - canvas.TextHeight("Xg"), text);
                    }
                });
            };
            if (kind != ckHorizontal) {
                mark(true, cursor->GetPosition()->GetX());
            }
            if (kind != ckVertical) {
                mark(false, cursor->GetPosition()->GetY());
            }
            // While dragged, the crossings where the cursor would go as well.
            if (dragged && view->DragsXLine()) {
                mark(true, pointerXValue);
            }
            if (dragged && view->DragsYLine()) {
                mark(false, pointerYValue);
            }
        }
        // The ghost of a drag: where the cursor goes when the button is released.
        if (dragged) {
            // The ghost lines are dotted in the trail colour. The pen is then reset to solid for
            // the label.
            canvas.SetPen(GetTrails()->GetColor(), 1, zpsDot);
            const bool atX = view->DragsXLine();
            const bool atY = view->DragsYLine();
            if (atX) {
                CursorLine(canvas, mapping, true, mapping.AlongX(pointerX, pointerY));
            }
            if (atY) {
                CursorLine(canvas, mapping, false, mapping.AlongY(pointerX, pointerY));
            }
            canvas.SetPen(GetTrails()->GetColor(), 1);
            // Dragging both lines shows both values. A drag reporting neither line draws no ghost
            // line but still labels with "%Y".
            const char* format = atX && atY ? "%X : %Y" : (atX ? "%X" : "%Y");
            const TZemFontDesc font = ZemFontDescOf(*GetTrails()->GetFont());
            // The font has to be selected here as well. The TextHeight call in SolidLabel's
            // arguments is evaluated before SolidLabel sets the font, so this line decides which
            // font is measured.
            canvas.SetFont(font);
            SolidLabel(canvas, font, GetColor(), pointerX + 4, pointerY - canvas.TextHeight("Xg"),
                       FormatValueText(std::string(), format, pointerXValue, pointerYValue));
        }
    }
    canvas.RestoreTools();
}

void TZemScope::DrawCursorLinks(TZemCanvas& canvas, const TZemScopeMapping& mapping) {
    TZemDisplayCursorLinks* links = GetCursorLinks();
    const TZemScopeDataView* view = GetScopeDataView();
    canvas.SaveTools();
    for (int index = 0; index < links->GetCount(); ++index) {
        const TZemDisplayCursorLink* link = links->GetLink(index);
        const TZemScopeMeasurementLine* line = link->GetMeasurementLine();
        bool betweenX = true;
        int cross = 0;
        int c1 = 0;
        int c2 = 0;
        // ZemMeasurementGeometry fills `betweenX`, `cross`, `c1` and `c2`. When it returns false,
        // the link draws neither its line nor its drag ghost.
        if (!line->GetVisible() ||
            !detail::ZemMeasurementGeometry(*link, mapping, false, betweenX, cross, c1, c2)) {
            continue;
        }
        const TZemDisplayCursor* begin = link->GetBeginCursor();
        const TZemDisplayCursor* end = link->GetEndCursor();
        const double first = betweenX ? begin->GetPosition()->GetX() : begin->GetPosition()->GetY();
        const double second = betweenX ? end->GetPosition()->GetX() : end->GetPosition()->GetY();
        const int nearEdge = betweenX ? mapping.XNear() : mapping.YNear();
        const int farEdge = betweenX ? mapping.XFar() : mapping.YFar();
        // On screen the line runs across (a row) when it joins X lines of a normal scope.
        const bool rowLine = betweenX != mapping.m_vertical;
        // The line and label are drawn only when the two cursor values differ, both ends are not
        // at the near edge, and c1 is not at the far edge.
        if (first != second && !(c1 == nearEdge && c2 == nearEdge) && c1 != farEdge) {
            canvas.SetPen(line->GetColor(), 1, static_cast<TZemPenStyle>(line->GetStyle()),
                          static_cast<TZemPenMode>(line->GetMode()));
            canvas.SetBrush(0, zbsClear);
            LineBetween(canvas, rowLine, c1, c2, cross);
            canvas.SetPen(line->GetColor(), 1);
            TZemDisplayAxis* axis = betweenX ? static_cast<TZemDisplayAxis*>(GetXAxis())
                                             : static_cast<TZemDisplayAxis*>(GetYAxis());
            // The distance is the absolute difference of the two cursor values, formatted by the
            // axis those values lie on.
            const std::string distance = axis->FormatLabel(std::fabs(second - first));
            const TZemMeasurementLabel* label = line->GetMeasurementLabel();
            // Empty label text falls back to "%V". Only the code 'V' expands, to the distance; any
            // other code expands to nothing.
            const std::string text = ZemExpandValueFormat(
                label->GetText().empty() ? std::string("%V") : label->GetText(), std::string("%V"),
                [&](char code) { return code == 'V' ? distance : std::string(); });
            const TZemFontDesc font = ZemFontDescOf(*label->GetFont());
            canvas.SetFont(font);
            const int textWidth = canvas.TextWidth(text);
            const int textHeight = canvas.TextHeight("Xg");
            if (rowLine) {
                // A row label is centred over the span with its bottom on the line. For example,
                // c1 = 100, c2 = 300 and width 40 give x = 180. A column label sits 5 px right of
                // the line, centred vertically.
                SolidLabel(canvas, font, GetColor(), c1 + (c2 - c1 - textWidth) / 2,
                           cross - textHeight, text);
            } else {
                SolidLabel(canvas, font, GetColor(), cross + 5, c1 + (c2 - c1 - textHeight) / 2,
                           text);
            }
        }
        // The drag ghost of a link does not depend on the measurement-line test above. It needs
        // only a visible line and successful geometry.
        if (view->GetDragLink() == index) {
            const int pointerX = view->GetPointerX();
            const int pointerY = view->GetPointerY();
            canvas.SetPen(GetTrails()->GetColor(), 1, zpsDot);
            LineBetween(canvas, rowLine, c1, c2, rowLine ? pointerY : pointerX);
            canvas.SetPen(GetTrails()->GetColor(), 1);
            const TZemFontDesc font = ZemFontDescOf(*GetTrails()->GetFont());
            canvas.SetFont(font);
            // The ghost reports the value across the line under the pointer: the Y value for a
            // line between X cursors, and the X value otherwise.
            const double across = betweenX ? mapping.YValue(mapping.AlongY(pointerX, pointerY))
                                           : mapping.XValue(mapping.AlongX(pointerX, pointerY));
            SolidLabel(canvas, font, GetColor(), pointerX + 4, pointerY - canvas.TextHeight("Xg"),
                       FormatValueText(std::string(), betweenX ? "%Y" : "%X", across, across));
        }
    }
    canvas.RestoreTools();
}

void TZemScope::DrawHitPoint(TZemCanvas& canvas) {
    const TZemScopeDataView* view = GetScopeDataView();
    const TZemChannelMouseHitPoint* hitPoint = GetHighlighting()->GetMouseHitPoint();
    const TZemHoverItem& hover = view->GetHover();
    // The hit point is drawn only if it is enabled, the hover is on a channel and the hovered
    // index is below the channel count.
    if (!hitPoint->GetEnabled() || hover.m_kind != hkChannel ||
        hover.m_index >= m_channels->GetCount()) {
        return;
    }
    const TZemScopeChannel* channel = m_channels->GetChannel(hover.m_index);
    if (!channel->GetVisible()) {
        return;
    }
    const TVokColor colour =
        hitPoint->GetUseChannelColor() ? channel->GetColor() : hitPoint->GetColor();
    // "%X : %Y" is passed with the label's text, and the values are the hit values held by the
    // data view.
    const std::string text = FormatValueText(hitPoint->GetPointLabel()->GetText(), "%X : %Y",
                                             view->GetHitX(), view->GetHitY());
    ZemDrawHitPoint(canvas, view->GetHitPixelX(), view->GetHitPixelY(), colour, GetColor(),
                    *hitPoint->GetPointLabel(), text, view->GetRect());
}
