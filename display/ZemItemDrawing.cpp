/*
 * Draws marker symbols, the hit-point box with its label and the zoom rectangle onto a
 * `TZemCanvas`, and tests whether a pointer position hits a marker. Pixels pass through
 * `ZemClampPixel`, and box arithmetic runs in 64 bits. `ZemSelectPen` and `ZemSelectBrush` copy
 * style objects onto the canvas. The hit-point and zoom drawings wrap their own settings in
 * `SaveTools`/`RestoreTools`. `ZemDrawHitPoint` places its label through `ZemHitPointLabelOrigin`,
 * and `ZemMarkerHit` uses boxes laid out like the drawn triangles.
 */
#include "display/ZemItemDrawing.h"

#include "display/ZemFonts.h"

#include <QPoint>

#include <algorithm>

// `widthExtra` thickens or thins the style's pen, and the result stays within 1 … 2000: width 3
// with an extra of -5 gives 1.
void ZemSelectPen(TZemCanvas& canvas, const TVokPen& pen, int widthExtra) {
    canvas.SetPen(pen.GetColor(), std::clamp(pen.GetWidth() + widthExtra, 1, 2000),
                  static_cast<TZemPenStyle>(pen.GetStyle()),
                  static_cast<TZemPenMode>(pen.GetMode()));
}

void ZemSelectBrush(TZemCanvas& canvas, const TVokBrush& brush) {
    canvas.SetBrush(brush.GetColor(), static_cast<TZemBrushStyle>(brush.GetStyle()));
}

void ZemDrawMarkerSymbol(TZemCanvas& canvas, TZemDisplayMarkerShape shape, int x, int y, int size,
                         const TZemRect& dataRect, bool vertical, bool lines, int lineInset) {
    // Box arithmetic in 64 bits on clamped pixels: a marker far outside the view stays defined.
    const int64_t s = std::clamp(size, 0, 100000);
    const int cx = ZemClampPixel(x);
    const int cy = ZemClampPixel(y);
    // The box reaches `s` pixels on each side, and right and bottom are exclusive: size 4 at cx 10
    // gives left 6 and right 15, 9 pixels across.
    const int left = ZemClampPixel(int64_t(cx) - s);
    const int top = ZemClampPixel(int64_t(cy) - s);
    const int right = ZemClampPixel(int64_t(cx) + s + 1);
    const int bottom = ZemClampPixel(int64_t(cy) + s + 1);
    const int twice = ZemClampPixel(2 * s);
    switch (shape) {
    case msPoint:
        // A point ignores `size` and sets a single pixel in the pen colour.
        canvas.SetPixel(cx, cy, canvas.GetPenColor());
        break;
    case msCircle:
        canvas.Ellipse(left, top, right, bottom);
        break;
    case msSquare:
        canvas.Rectangle(left, top, right, bottom);
        break;
    case msDiamond: {
        // The `bottom - 1` and `right - 1` put the diamond's tips on the last pixels inside the
        // box.
        const QPoint corners[4] = {QPoint(cx, top), QPoint(left, cy), QPoint(cx, bottom - 1),
                                   QPoint(right - 1, cy)};
        canvas.Polygon(corners, 4);
        break;
    }
    case msPlus:
    case msCross:
    case msStar:
        // A plus draws the two axis lines, a cross the two diagonals, and a star both.
        if (shape != msCross) {
            canvas.MoveTo(cx, top);
            // `lineInset` shortens each line's far end by that many pixels; with 0 the lines reach
            // the exclusive right and bottom edges.
            canvas.LineTo(cx, bottom - lineInset);
            canvas.MoveTo(left, cy);
            canvas.LineTo(right - lineInset, cy);
        }
        if (shape != msPlus) {
            canvas.MoveTo(left, top);
            canvas.LineTo(right - lineInset, bottom - lineInset);
            canvas.MoveTo(right - 1, top);
            canvas.LineTo(left + lineInset - 1, bottom - lineInset);
        }
        break;
    case msTriangleUp: {
        // Each triangle has its tip at the marker point and its base `2 * s` away. Screen y grows
        // downwards, so the up triangle's base lies below its tip.
        const QPoint corners[3] = {QPoint(cx, cy), QPoint(cx - int(s), cy + twice),
                                   QPoint(cx + int(s), cy + twice)};
        canvas.Polygon(corners, 3);
        break;
    }
    case msTriangleDown: {
        const QPoint corners[3] = {QPoint(cx, cy), QPoint(cx - int(s), cy - twice),
                                   QPoint(cx + int(s), cy - twice)};
        canvas.Polygon(corners, 3);
        break;
    }
    case msTriangleLeft: {
        const QPoint corners[3] = {QPoint(cx, cy), QPoint(cx + twice, cy - int(s)),
                                   QPoint(cx + twice, cy + int(s))};
        canvas.Polygon(corners, 3);
        break;
    }
    case msTriangleRight: {
        const QPoint corners[3] = {QPoint(cx, cy), QPoint(cx - twice, cy - int(s)),
                                   QPoint(cx - twice, cy + int(s))};
        canvas.Polygon(corners, 3);
        break;
    }
    case msHLine:
    case msVLine:
        // With `lines` false, line markers draw nothing.
        if (!lines) {
            break;
        }
        // A vertical scope swaps the two: its X direction runs down the view.
        if ((shape == msHLine) != vertical) {
            // For example, `msHLine` on a horizontal scope draws across the data rectangle's full
            // width at cy.
            canvas.MoveTo(dataRect.m_left, cy);
            canvas.LineTo(dataRect.m_right, cy);
        } else {
            canvas.MoveTo(cx, dataRect.m_top);
            canvas.LineTo(cx, dataRect.m_bottom);
        }
        break;
    }
}

bool ZemMarkerHit(TZemDisplayMarkerShape shape, int x, int y, int size, int px, int py,
                  bool vertical) {
    // The hit area is at least 3 pixels on each side, so a size-1 marker still accepts dx from -3
    // to 3.
    const int64_t t = std::max<int64_t>(size, 3);
    const int64_t dx = int64_t(px) - x;
    const int64_t dy = int64_t(py) - y;
    auto inside = [&](int64_t left, int64_t top, int64_t right, int64_t bottom) {
        return dx >= left && dx <= right && dy >= top && dy <= bottom;
    };
    switch (shape) {
    // The triangle boxes match the triangles' placement in `ZemDrawMarkerSymbol`: tip at the
    // point, extending `2 * t` away.
    case msTriangleUp:
        return inside(-t, 0, t, 2 * t);
    case msTriangleDown:
        return inside(-t, -2 * t, t, 0);
    case msTriangleLeft:
        return inside(0, -t, 2 * t, t);
    case msTriangleRight:
        return inside(-2 * t, -t, 0, t);
    case msHLine:
    case msVLine:
        // A line marker is hit anywhere along its length within 2 pixels across it.
        return (shape == msHLine) != vertical ? dy > -3 && dy < 3 : dx > -3 && dx < 3;
    default:
        // Every other shape is tested against a square of half-width `t` around the point.
        return inside(-t, -t, t, t);
    }
}

void ZemHitPointLabelOrigin(int x, int y, int textWidth, int textHeight, const TZemRect& dataRect,
                            int& left, int& top) {
    // The label prefers to sit above and to the right: 4 pixels right of the point, one text
    // height above it.
    left = ZemClampPixel(int64_t(x) + 4);
    top = ZemClampPixel(int64_t(y) - textHeight);
    // For example, with x 95, text width 20 and right edge 100, 95+4+20+4 = 123 exceeds 100. The
    // label then moves below the point, and to 95-20-11 = 64 only when that is not left of the
    // data rectangle.
    if (int64_t(left) + textWidth + 4 > dataRect.m_right || top < dataRect.m_top) {
        top = ZemClampPixel(int64_t(y) + textHeight);
        const int64_t leftOfPoint = int64_t(x) - textWidth - 11;
        if (leftOfPoint >= dataRect.m_left) {
            left = ZemClampPixel(leftOfPoint);
        }
    }
}

void ZemDrawHitPoint(TZemCanvas& canvas, int x, int y, TVokColor color, TVokColor background,
                     const TZemMeasurementLabel& label, const std::string& text,
                     const TZemRect& dataRect) {
    // Saving and restoring the tools keeps the caller's pen, brush and font for later drawing.
    canvas.SaveTools();
    canvas.SetBrush(background, zbsSolid);
    canvas.SetPen(color, 1);
    const int cx = ZemClampPixel(x);
    const int cy = ZemClampPixel(y);
    // Draws a 5 x 5 box centred on the point, since right and bottom are exclusive.
    canvas.Rectangle(cx - 2, cy - 2, cx + 3, cy + 3);
    if (label.GetVisible()) {
        canvas.SetFont(ZemFontDescOf(*label.GetFont()));
        const int textWidth = canvas.TextWidth(text);
        // Empty text is measured as "Xg" so the label box keeps a full line height.
        const int textHeight = canvas.TextHeight(text.empty() ? std::string("Xg") : text);
        int left = 0;
        int top = 0;
        ZemHitPointLabelOrigin(cx, cy, textWidth, textHeight, dataRect, left, top);
        // The box is filled with the solid background brush, with 2 pixels of padding left and
        // right and 1 above and below the text.
        canvas.Rectangle(left, top, left + textWidth + 4, top + textHeight + 2);
        // The clear brush is set before the text, so the text is drawn over the already filled
        // box.
        canvas.SetBrush(background, zbsClear);
        canvas.TextOut(left + 2, top + 1, text);
    }
    canvas.RestoreTools();
}

void ZemDrawZoomRectangle(TZemCanvas& canvas, TVokColor color, int x0, int y0, int x1, int y1) {
    canvas.SaveTools();
    canvas.SetPen(color, 1);
    canvas.SetBrush(0, zbsClear);
    // The corners are normalised, so a drag in any direction gives the same box, and +1 includes
    // the end pixels.
    canvas.Rectangle(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1) + 1,
                     std::max(y0, y1) + 1);
    canvas.RestoreTools();
}
