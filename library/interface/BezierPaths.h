// Paths of move, line, curve and close elements, in drawing coordinates with y growing
// upwards: rounded rectangles, framed boxes and the balloon outline of tool tips and
// alerts (a rectangle with an arrow on one edge pointing at a spot). A QPainterPath
// cannot tell a closing element from a line back to the start, so paths are kept as
// their own list of elements and become QPainterPaths only for drawing.
#pragma once

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace orvel {

class BezierPath {
public:
    enum class ElementType { MoveTo = 0, LineTo = 1, CurveTo = 2, ClosePath = 3 };
    struct Element {
        ElementType type = ElementType::MoveTo;
        // MoveTo and LineTo: the point; CurveTo: the two control points, then the end point.
        QPointF points[3];
        friend bool operator==(const Element&, const Element&) = default;
    };

    void moveTo(QPointF point);
    void lineTo(QPointF point);
    void curveTo(QPointF end, QPointF control1, QPointF control2);
    void closePath();
    // A quarter of a circle of the radius about the centre, counter-clockwise from the
    // start angle (a multiple of 90 degrees), as one cubic curve, joined to the current
    // point by a straight line.
    void appendQuarterArc(QPointF centre, double radius, int startDegrees);

    bool isEmpty() const { return _elements.isEmpty(); }
    qsizetype elementCount() const { return _elements.size(); }
    const Element& elementAt(qsizetype index) const { return _elements.at(index); }
    const QList<Element>& elements() const { return _elements; }
    // Where the last element ended (a closed subpath ends at its start); (0, 0) when empty.
    QPointF currentPoint() const;

    // The same path for drawing with a painter.
    QPainterPath toPainterPath() const;

    friend bool operator==(const BezierPath&, const BezierPath&) = default;

private:
    QList<Element> _elements;
};

// Whether the path has elements and ends with a closing element.
bool isClosed(const BezierPath& self);
// The path itself when closed, else a copy with a closing element added.
BezierPath closedPath(const BezierPath& self);

// Edges of a rectangle as they are numbered: left, bottom (minimum y), right, top.
inline constexpr int MinXEdge = 0;
inline constexpr int MinYEdge = 1;
inline constexpr int MaxXEdge = 2;
inline constexpr int MaxYEdge = 3;

// The outline of the rectangle with quarter-circle corners, starting and ending at
// (x + r, y) without a closing element. A radius above the width or the height becomes
// the smaller of the two, so corners of a radius above half a side overlap.
BezierPath roundedRect(const QRectF& rect, double radius);

// Draws a framed box at once: small, filled white and outlined with a 0.5-point dashed
// dark-gray line; else filled with 95 % white and outlined with a 1-point dark-gray line.
void drawRoundedRect(QPainter& painter, const QRectF& rect, double radius, bool small);

// The balloon: the rectangle less 12 points on the edge that carries the arrow (its
// body, written to innerRect when given), the arrow's tip on the rectangle's edge at the
// point's coordinate along it (the point is relative to the rectangle's origin), its
// base 24 points wide on the left and right edges and 16 on the bottom and top. Rounded
// bodies have corners of the radius. Any other edge gives a path of one closing element
// and the rectangle itself as the body.
BezierPath toolTipRect(const QRectF& rect, bool rounded, double radius, int edge, QPointF alignedToPointInRect,
                       QRectF* innerRect);
// The arrow at the middle of its edge.
BezierPath toolTipRect(const QRectF& rect, bool rounded, double radius, int edge, QRectF* innerRect);

// Strokes (with the painter's pen) or fills (with its brush) the path with the
// painter's origin moved to the point, and puts the origin back.
void strokeAtPoint(const BezierPath& self, QPainter& painter, QPointF point);
void fillAtPoint(const BezierPath& self, QPainter& painter, QPointF point);

}  // namespace orvel
