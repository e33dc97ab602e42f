/*
 * Builds outlines as lists of elements and turns them into painter paths when they are drawn.
 * Every rounded shape is put together from quarter arcs, each of which draws the straight side
 * leading to it, so a shape is a start point and its corners in counter-clockwise order. The
 * balloon picks its body, arrow points and outline by the edge that carries the arrow. The drawing
 * functions save and restore the painter, so its state is the same afterwards.
 */
#include "interface/BezierPaths.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <variant>

namespace orvel {

namespace {
// The control-point distance, as a fraction of the radius, of one cubic curve that
// follows a quarter circle.
constexpr double quarterArcKappa = 0.5522847498307936;

// The unit vector at a multiple of 90 degrees, exactly.
QPointF unitAt(int degrees) {
    // Adding 4 before the second remainder brings negative angles into range: -90 gives -1, then
    // 3, the downward vector. 450 gives 5, then 1, the upward one.
    switch (((degrees / 90) % 4 + 4) % 4) {
        case 0:
            return {1, 0};
        case 1:
            return {0, 1};
        case 2:
            return {-1, 0};
        default:
            return {0, -1};
    }
}

constexpr double arrowDepth = 12;
constexpr double arrowSideHalfWidth = 12;  // on the left and right edges
constexpr double arrowEndHalfWidth = 8;    // on the bottom and top edges

// The four named corners of a body, as quarter arcs.
enum class Corner { LowerLeft, LowerRight, UpperRight, UpperLeft };

// The angle is where the arc begins as seen from the corner's centre. For a body of 100 by 50 at
// the origin and r = 10, LowerLeft has its centre at (10, 10) and runs from (0, 10) on the left
// side to (10, 0) on the bottom.
void appendCorner(BezierPath& path, const QRectF& b, double r, Corner corner) {
    switch (corner) {
        case Corner::LowerLeft:
            path.appendQuarterArc({b.x() + r, b.y() + r}, r, 180);
            break;
        case Corner::LowerRight:
            path.appendQuarterArc({b.x() + b.width() - r, b.y() + r}, r, 270);
            break;
        case Corner::UpperRight:
            path.appendQuarterArc({b.x() + b.width() - r, b.y() + b.height() - r}, r, 0);
            break;
        case Corner::UpperLeft:
            path.appendQuarterArc({b.x() + r, b.y() + b.height() - r}, r, 90);
            break;
    }
}

// A rounded outline: from the start, straight lines to points and quarter arcs round
// the body's corners, in order, then closed.
using OutlineStep = std::variant<Corner, QPointF>;

// The steps name no point where a corner begins, as the arc draws the line to it. They must go
// counter-clockwise round the body, the way the arcs turn, or the joining lines would cross it.
BezierPath roundedOutline(QPointF start, const QRectF& body, double r, std::initializer_list<OutlineStep> steps) {
    BezierPath path;
    path.moveTo(start);
    for (const OutlineStep& step : steps) {
        if (const auto* corner = std::get_if<Corner>(&step))
            appendCorner(path, body, r, *corner);
        else
            path.lineTo(std::get<QPointF>(step));
    }
    path.closePath();
    return path;
}

// The closing element draws the last side, so the first point is not repeated at the end.
BezierPath polygon(std::initializer_list<QPointF> points) {
    BezierPath path;
    bool first = true;
    for (const QPointF& p : points) {
        if (first)
            path.moveTo(p);
        else
            path.lineTo(p);
        first = false;
    }
    path.closePath();
    return path;
}
}  // namespace

void BezierPath::moveTo(QPointF point) { _elements.append({ElementType::MoveTo, {point, {}, {}}}); }

void BezierPath::lineTo(QPointF point) { _elements.append({ElementType::LineTo, {point, {}, {}}}); }

void BezierPath::curveTo(QPointF end, QPointF control1, QPointF control2) {
    // The end point comes first in the arguments but last in the element, the order cubicTo takes.
    _elements.append({ElementType::CurveTo, {control1, control2, end}});
}

void BezierPath::closePath() { _elements.append({ElementType::ClosePath, {}}); }

void BezierPath::appendQuarterArc(QPointF centre, double radius, int startDegrees) {
    const QPointF from = unitAt(startDegrees), to = unitAt(startDegrees + 90);
    // With centre (10, 10), radius 10 and 180 degrees, the arc runs from (0, 10) to (10, 0). k is
    // about 5.52, so the control points are about (0, 4.48) and (4.48, 0).
    const QPointF start = centre + radius * from, end = centre + radius * to;
    // The tangents run counter-clockwise: the start's is the end's direction and the
    // end's the start's reversed.
    const double k = quarterArcKappa * radius;
    // The line is added even when the path already ends at the arc's start, so element counts
    // include such zero-length lines.
    if (isEmpty())
        moveTo(start);
    else
        lineTo(start);
    curveTo(end, start + k * to, end + k * from);
}

QPointF BezierPath::currentPoint() const {
    for (qsizetype i = _elements.size() - 1; i >= 0; --i) {
        const Element& e = _elements[i];
        if (e.type == ElementType::CurveTo) return e.points[2];
        if (e.type != ElementType::ClosePath) {
            if (i == _elements.size() - 1) return e.points[0];
            // Closed: the subpath's start, the last move before the close.
            for (qsizetype j = i; j >= 0; --j)
                if (_elements[j].type == ElementType::MoveTo) return _elements[j].points[0];
            return e.points[0];
        }
    }
    // Reached by an empty path and by one made of closing elements alone, such as toolTipRect
    // gives for an unknown edge.
    return {};
}

QPainterPath BezierPath::toPainterPath() const {
    QPainterPath path;
    for (const Element& e : _elements) {
        switch (e.type) {
            case ElementType::MoveTo:
                path.moveTo(e.points[0]);
                break;
            case ElementType::LineTo:
                path.lineTo(e.points[0]);
                break;
            case ElementType::CurveTo:
                path.cubicTo(e.points[0], e.points[1], e.points[2]);
                break;
            case ElementType::ClosePath:
                path.closeSubpath();
                break;
        }
    }
    return path;
}

bool isClosed(const BezierPath& self) {
    // The last element decides: a closed outline followed by a new move counts as open. An empty
    // path is open too, so closedPath gives it a lone closing element.
    return !self.isEmpty() && self.elementAt(self.elementCount() - 1).type == BezierPath::ElementType::ClosePath;
}

BezierPath closedPath(const BezierPath& self) {
    if (isClosed(self)) return self;
    BezierPath copy = self;
    copy.closePath();
    return copy;
}

BezierPath roundedRect(const QRectF& rect, double radius) {
    const double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    double r = radius;
    // The limit is the whole shorter side, not half of it: a radius of 30 in a box of 100 by 20
    // becomes 20.
    if (r > w || r > h) r = std::min(w, h);
    BezierPath path;
    path.moveTo({x + r, y});
    // The first arc also draws the bottom side. In a box of 100 by 50 at the origin with r = 10
    // the path moves to (10, 0), runs to (90, 0) and turns there; the last arc comes back to (10,
    // 0).
    path.appendQuarterArc({x + w - r, y + r}, r, 270);
    path.appendQuarterArc({x + w - r, y + h - r}, r, 0);
    path.appendQuarterArc({x + r, y + h - r}, r, 90);
    path.appendQuarterArc({x + r, y + r}, r, 180);
    return path;
}

void drawRoundedRect(QPainter& painter, const QRectF& rect, double radius, bool small) {
    const QPainterPath path = roundedRect(rect, radius).toPainterPath();
    const QColor darkGray = QColor::fromRgbF(1.0 / 3, 1.0 / 3, 1.0 / 3);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, small ? QColor::fromRgbF(1, 1, 1) : QColor::fromRgbF(0.95, 0.95, 0.95));
    QPen pen(darkGray, small ? 0.5 : 1.0);
    if (small) {
        // Qt measures dashes in pen widths; these are 2 points each.
        pen.setDashPattern({2.0 / 0.5, 2.0 / 0.5});
        pen.setDashOffset(0);
    }
    // The default square cap would lengthen each dash by half the pen width at both ends, making
    // the 2-point dashes 2.5 points long and the gaps 1.5.
    pen.setCapStyle(Qt::FlatCap);
    painter.strokePath(path, pen);
    painter.restore();
}

BezierPath toolTipRect(const QRectF& rect, bool rounded, double r, int edge, QPointF point, QRectF* innerRect) {
    // The tip uses py on the left and right edges and px on the bottom and top; the other
    // coordinate is ignored. Nothing is clamped: for the arrow's base to lie between rounded
    // corners, py must be from r + 12 to h - r - 12, or px from r + 8 to w - r - 8.
    const double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    const double px = point.x(), py = point.y();
    QRectF b = rect;
    BezierPath path;
    switch (edge) {
        case MinXEdge: {
            b = QRectF(x + arrowDepth, y, w - arrowDepth, h);
            const QPointF tip(x, y + py), up(b.x(), y + py + arrowSideHalfWidth),
                down(b.x(), y + py - arrowSideHalfWidth);
            if (!rounded) {
                path = polygon({{b.x(), y}, {x + w, y}, {x + w, y + h}, {b.x(), y + h}, up, tip, down});
            } else {
                // Goes down the left side through the arrow, then round the body; the last corner
                // ends at the start point, so the closing line has no length.
                path = roundedOutline({b.x(), b.y() + b.height() - r}, b, r,
                                      {up, tip, down, QPointF(b.x(), b.y() + r), Corner::LowerLeft, Corner::LowerRight,
                                       Corner::UpperRight, Corner::UpperLeft});
            }
            break;
        }
        case MinYEdge: {
            b = QRectF(x, y + arrowDepth, w, h - arrowDepth);
            const QPointF tip(x + px, y), left(x + px - arrowEndHalfWidth, b.y()),
                right(x + px + arrowEndHalfWidth, b.y());
            if (!rounded) {
                path = polygon({{x, b.y()}, {x, y + h}, {x + w, y + h}, {x + w, b.y()}, right, tip, left});
            } else {
                path = roundedOutline({b.x() + r, b.y()}, b, r,
                                      {left, tip, right, Corner::LowerRight, Corner::UpperRight, Corner::UpperLeft,
                                       Corner::LowerLeft});
            }
            break;
        }
        case MaxXEdge: {
            b = QRectF(x, y, w - arrowDepth, h);
            const double right = b.x() + b.width();
            const QPointF tip(x + w, y + py), down(right, y + py - arrowSideHalfWidth),
                up(right, y + py + arrowSideHalfWidth);
            if (!rounded) {
                path = polygon({{x, y}, {x, y + h}, {right, y + h}, up, tip, down, {right, y}});
            } else {
                path = roundedOutline({b.x(), b.y() + b.height() - r}, b, r,
                                      {Corner::LowerLeft, Corner::LowerRight, down, tip, up, Corner::UpperRight,
                                       Corner::UpperLeft});
            }
            break;
        }
        case MaxYEdge: {
            // For a rectangle of 114 by 74 at the origin with the point in its middle, the body is
            // 62 high, the tip is at (57, 74) and the base runs from (49, 62) to (65, 62).
            b = QRectF(x, y, w, h - arrowDepth);
            const double top = b.y() + b.height();
            const QPointF tip(x + px, y + h), left(x + px - arrowEndHalfWidth, top),
                right(x + px + arrowEndHalfWidth, top);
            if (!rounded) {
                path = polygon({{x, y}, {x, top}, left, tip, right, {x + w, top}, {x + w, y}});
            } else {
                path = roundedOutline({b.x() + r, b.y()}, b, r,
                                      {Corner::LowerRight, Corner::UpperRight, right, tip, left, Corner::UpperLeft,
                                       Corner::LowerLeft});
            }
            break;
        }
        default:
            // A closing element alone becomes an empty painter path, so drawing it leaves no mark.
            path.closePath();
            break;
    }
    if (innerRect) *innerRect = b;
    return path;
}

BezierPath toolTipRect(const QRectF& rect, bool rounded, double radius, int edge, QRectF* innerRect) {
    return toolTipRect(rect, rounded, radius, edge, QPointF(rect.width() / 2, rect.height() / 2), innerRect);
}

void strokeAtPoint(const BezierPath& self, QPainter& painter, QPointF point) {
    painter.save();
    // The move adds to the painter's present transform, so the point is in the caller's
    // coordinates.
    painter.translate(point);
    painter.strokePath(self.toPainterPath(), painter.pen());
    painter.restore();
}

void fillAtPoint(const BezierPath& self, QPainter& painter, QPointF point) {
    painter.save();
    painter.translate(point);
    // fillPath treats open subpaths as closed, so an outline without a closing element, like that
    // of roundedRect, fills whole.
    painter.fillPath(self.toPainterPath(), painter.brush());
    painter.restore();
}

}  // namespace orvel
