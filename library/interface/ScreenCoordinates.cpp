#include "interface/ScreenCoordinates.h"

#include <QGuiApplication>
#include <QScreen>

namespace orvel {

namespace {
// The Qt y of the primary screen's bottom edge: the model's y = 0.
qreal modelBaseline() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) return 0;
    const QRect g = primary->geometry();
    return qreal(g.y()) + qreal(g.height());
}
}  // namespace

QRectF modelRectFromQt(const QRectF& qtRect) {
    return QRectF(qtRect.x(), modelBaseline() - (qtRect.y() + qtRect.height()), qtRect.width(), qtRect.height());
}

QPointF modelPointFromQt(QPointF qtPoint) { return QPointF(qtPoint.x(), modelBaseline() - qtPoint.y()); }

QPointF qtTopLeftFromModel(QPointF modelOrigin, qreal height) {
    return QPointF(modelOrigin.x(), modelBaseline() - modelOrigin.y() - height);
}

}  // namespace orvel
