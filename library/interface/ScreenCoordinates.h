// The model's screen coordinates put the origin at the bottom left of the primary
// screen with y growing upwards (state files and preferences keep them); Qt puts it at
// the top left with y growing downwards. Windows and menus meet Qt only through these.
#pragma once

#include <QPointF>
#include <QRect>
#include <QRectF>

namespace orvel {

// A rectangle in Qt's global coordinates as the model sees it.
QRectF modelRectFromQt(const QRectF& qtRect);
// A point in Qt's global coordinates as the model sees it.
QPointF modelPointFromQt(QPointF qtPoint);
// The Qt top-left corner of a rectangle with the model's origin and the given height;
// with height 0, the Qt point of a model point.
QPointF qtTopLeftFromModel(QPointF modelOrigin, qreal height);

}  // namespace orvel
