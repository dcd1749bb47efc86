#pragma once

// Drawing and hit testing shared by the scope and the waterfall: marker symbols (cursor channel
// links, channel markers, waterfall markers), their hit boxes, the mouse hit point with its
// value label, and the zoom rectangle. GUI thread only.

#include "display/ZemCanvas.h"
#include "display/ZemDisplayTypes.h"
#include "display/ZemScopeItems.h"
#include "pins/VokGraphicsObjects.h"

#include <cstdlib>
#include <string>

/// Selects `pen` (colour, width, style, mode) on `canvas`; `widthExtra` is added to the width.
void ZemSelectPen(TZemCanvas& canvas, const TVokPen& pen, int widthExtra = 0);
/// Selects `brush` (colour and style) on `canvas`.
void ZemSelectBrush(TZemCanvas& canvas, const TVokBrush& brush);

/// Draws marker symbol `shape` centred on (x, y) with half-size `size` in the canvas's pen and
/// brush: the box is (x − size, y − size) to (x + size + 1, y + size + 1). msHLine and msVLine
/// cross the whole `dataRect` (swapped when `vertical`); with `lines` false they draw nothing
/// (channel links). `lineInset` pulls the far ends of the plus and cross strokes in by that many
/// pixels (the highlight of a channel's points).
void ZemDrawMarkerSymbol(TZemCanvas& canvas, TZemDisplayMarkerShape shape, int x, int y, int size,
                         const TZemRect& dataRect, bool vertical, bool lines = true,
                         int lineInset = 0);

/// True when (px, py) lies in the hit box of a marker drawn at (x, y): tolerance t = max(size,
/// 3) around the centred symbols, the bounding box of the four triangles, a band of 3 pixels
/// either side of msHLine and msVLine (swapped when `vertical`).
bool ZemMarkerHit(TZemDisplayMarkerShape shape, int x, int y, int size, int px, int py,
                  bool vertical);

/// The mouse hit point: a 5 × 5 square around (x, y) outlined in `color` on a solid brush in
/// `background`; with `label` visible, its text in a box at (x + 4, y − text height), moved below
/// the point (and, where there is room, to its left) when it would pass the right edge of
/// `dataRect` or lie above it. The canvas's tools are restored afterwards.
void ZemDrawHitPoint(TZemCanvas& canvas, int x, int y, TVokColor color, TVokColor background,
                     const TZemMeasurementLabel& label, const std::string& text,
                     const TZemRect& dataRect);

/// Where the hit-point label box of a `textWidth` × `textHeight` text at (x, y) goes (its
/// top-left corner), after the edge rules of `ZemDrawHitPoint`.
void ZemHitPointLabelOrigin(int x, int y, int textWidth, int textHeight, const TZemRect& dataRect,
                            int& left, int& top);

/// Whether a drag from (startX, startY) to (x, y) zooms: at least 5 pixels along either axis.
inline bool ZemIsZoomDrag(int startX, int startY, int x, int y) {
    return std::abs(x - startX) >= 5 || std::abs(y - startY) >= 5;
}

/// Outlines the zoom rectangle between the corners (x0, y0) and (x1, y1), both inside it, in
/// `color`; the canvas's tools are restored afterwards.
void ZemDrawZoomRectangle(TZemCanvas& canvas, TVokColor color, int x0, int y0, int x1, int y1);
