// Where the tool-tip windows go: pure functions of y-up screen frames (origin at the
// lower left of the primary screen), so the windows only convert the result once.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace orvel {

// The screen-corner tip: 32 points from the screen's left and top edges, its size
// rounded up.
QRectF screenCornerToolTipFrame(const QRectF& screenFrame, QSizeF preferredSize);

// The image balloon: below the anchor with its tip on the top edge (style 3), or above
// it with the tip on the bottom edge (style 2) when below would leave the visible
// frame; centred on the anchor across.
struct BalloonPlacement {
    QRectF frame;
    int style = 0;
};
BalloonPlacement imageToolTipPlacement(const QRectF& anchor, const QRectF& visibleFrame, QSizeF preferredSize);

// The expansion tip beside the rect on an edge (0 left, 1 below, 2 right, 3 above; any
// other value puts it at the origin), kept inside the given screen: capped at its right
// and top edges, then at least its origin. Without a screen it is kept at 0 or above.
QPointF expansionToolTipOrigin(QPointF point, int edge, const QRectF& rect, QSizeF size,
                               const std::optional<QRectF>& screenFrame);

}  // namespace orvel
