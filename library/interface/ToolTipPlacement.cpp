/*
 * Computes tool-tip positions by plain arithmetic on y-up rectangles, where subtracting a height
 * moves a tip down; nothing is kept between calls.
 */
#include "interface/ToolTipPlacement.h"

#include <algorithm>
#include <cmath>

namespace orvel {

QRectF screenCornerToolTipFrame(const QRectF& screenFrame, QSizeF preferredSize) {
    const double w = std::ceil(preferredSize.width()), h = std::ceil(preferredSize.height());
    // On a 1920 by 1080 screen at the origin, a tip of 200.4 by 30.2 becomes 201 by 31 at y 1080 -
    // 63 = 1017.
    return {screenFrame.x() + 32, screenFrame.y() + screenFrame.height() - (h + 32), w, h};
}

BalloonPlacement imageToolTipPlacement(const QRectF& anchor, const QRectF& visibleFrame, QSizeF preferredSize) {
    const double w = preferredSize.width(), h = preferredSize.height();
    double y = anchor.y() - h;
    int style = 3;
    // For an anchor at y 50, 20 high, and a balloon 60 high, y is -10; if the visible frame starts
    // at 0, the balloon moves above, to y 70.
    if (y < visibleFrame.y()) {
        y = anchor.y() + anchor.height();
        style = 2;
    }
    const double x = anchor.x() + std::floor(0.5 * (anchor.width() - w));
    return {QRectF(x, y, w, h), style};
}

QPointF expansionToolTipOrigin(QPointF point, int edge, const QRectF& rect, QSizeF size,
                               const std::optional<QRectF>& screenFrame) {
    const double w = size.width(), h = size.height();
    double x = 0, y = 0;
    switch (edge) {
    case 0: x = rect.x() - w, y = point.y() - std::floor(0.5 * h); break;
    case 1: x = point.x() - std::floor(0.5 * w), y = rect.y() - h; break;
    case 2: x = rect.x() + rect.width(), y = point.y() - std::floor(0.5 * h); break;
    case 3: x = point.x() - std::floor(0.5 * w), y = rect.y() + rect.height(); break;
    default: break;
    }
    if (screenFrame) {
        // Capping comes before raising to the origin, so a tip wider than the screen keeps its
        // left edge on it: 2000 on 1920 gives -80, then 0.
        x = std::min(x, screenFrame->x() + screenFrame->width() - w);
        y = std::min(y, screenFrame->y() + screenFrame->height() - h);
        // The screen's own origin, not 0: a screen left of or below the primary one has
        // negative coordinates, and 0 would move the tip onto another screen.
        x = std::max(x, screenFrame->x());
        y = std::max(y, screenFrame->y());
    } else {
        x = std::max(x, 0.0);
        y = std::max(y, 0.0);
    }
    return {x, y};
}

}  // namespace orvel
