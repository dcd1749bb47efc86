#pragma once

// Driving a display's real widget on the offscreen platform: pointer moves, presses, drags and
// wheel steps through QTest and hand-built wheel events, and the picture the screen shows (with
// hover decorations and overlays, which exported pictures leave out). Shared by the scope and
// waterfall interaction tests.

#include "display/ZemDataDisplay.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include <functional>

namespace interactiontest {

/// Shows the display's widget as a window of its own (once) and answers it.
inline QWidget* Show(TZemDataDisplay& display) {
    QWidget* widget = display.GetWidget();
    if (!widget->isVisible()) {
        widget->resize(display.GetWidth(), display.GetHeight());
        widget->show();
        QApplication::processEvents();
    }
    return widget;
}

/// What the screen shows now: a repaint of the whole control into the display's own image.
inline QImage Screen(TZemDataDisplay& display) {
    display.RenderToImage();
    return display.GetImage().copy();
}

inline void Move(QWidget* widget, int x, int y) {
    QTest::mouseMove(widget, QPoint(x, y));
}

inline void Press(QWidget* widget, int x, int y) {
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
}

inline void Release(QWidget* widget, int x, int y) {
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
}

/// Press at `from`, move to `to`, release there (left button).
inline void Drag(QWidget* widget, QPoint from, QPoint to) {
    Press(widget, from.x(), from.y());
    Move(widget, to.x(), to.y());
    Release(widget, to.x(), to.y());
}

/// One wheel notch at (x, y): up (`delta` > 0) or down, in units of 1/8 degree (120 a notch).
inline void Wheel(QWidget* widget, int x, int y, int delta) {
    const QPointF local(x, y);
    QWheelEvent event(local, widget->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

/// The column (or row, with `rows`) of `image` holding most pixels of colour `rgb` (0x00RRGGBB);
/// −1 when none does.
inline int DensestLine(const QImage& image, uint32_t rgb, bool rows) {
    int best = -1;
    int bestCount = 0;
    const int lines = rows ? image.height() : image.width();
    const int length = rows ? image.width() : image.height();
    for (int line = 0; line < lines; ++line) {
        int count = 0;
        for (int k = 0; k < length; ++k) {
            const QRgb pixel = rows ? image.pixel(k, line) : image.pixel(line, k);
            count += (pixel & 0xFFFFFF) == rgb ? 1 : 0;
        }
        if (count > bestCount) {
            bestCount = count;
            best = line;
        }
    }
    return best;
}

/// The bounding box of the pixels inside `area` for which `ink(0x00RRGGBB)` holds; empty when
/// there are none.
inline QRect InkBoxOf(const QImage& image, const QRect& area,
                      const std::function<bool(uint32_t)>& ink) {
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.rect().contains(x, y) && ink(image.pixel(x, y) & 0xFFFFFF)) {
                box = box.united(QRect(x, y, 1, 1));
            }
        }
    }
    return box;
}

/// The bounding box of the pixels of colour `rgb` inside `area`.
inline QRect InkBox(const QImage& image, uint32_t rgb, const QRect& area) {
    return InkBoxOf(image, area, [rgb](uint32_t pixel) { return pixel == rgb; });
}

/// The bounding box of light grey to white pixels (antialiased white text) inside `area`.
inline QRect TextInkBox(const QImage& image, const QRect& area) {
    return InkBoxOf(image, area, [](uint32_t pixel) {
        const uint32_t red = pixel >> 16;
        const uint32_t green = (pixel >> 8) & 0xFF;
        const uint32_t blue = pixel & 0xFF;
        return red >= 0x60 && red == green && green == blue;
    });
}

} // namespace interactiontest
