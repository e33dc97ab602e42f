/*
 * Checks the shape builders for rounded boxes and tool-tip balloons by their exact points, and the
 * drawing helpers by pixels. The path tests reduce a path to its end points and element types and
 * compare these lists in order, so a change of starting corner or direction fails even if the
 * outline looks the same. Balloon tests also read the body rectangle that toolTipRect() hands
 * back: the part left for content once the strip for the tip is taken off. Coordinates grow
 * upwards, so MinYEdge is the bottom.
 */
#include "interface/BezierPaths.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace orvel;

namespace bezier_paths_test {

using Type = BezierPath::ElementType;

// The points the path passes through, in order: each element's end point.
QList<QPointF> endPoints(const BezierPath& path) {
    QList<QPointF> points;
    for (const BezierPath::Element& e : path.elements()) {
        // A curve holds two control points before its end, so the end is at index 2; moves and
        // lines have their point at index 0. A close is skipped because it adds no point of its
        // own.
        if (e.type == Type::CurveTo)
            points.append(e.points[2]);
        else if (e.type != Type::ClosePath)
            points.append(e.points[0]);
    }
    return points;
}

QList<Type> types(const BezierPath& path) {
    QList<Type> list;
    for (const BezierPath::Element& e : path.elements()) list.append(e.type);
    return list;
}

TEST(BezierPaths, TheRoundedRectangleKeepsOrCapsItsRadius) {
    struct Case {
        double radius;
        // A radius of 30 is cut to 12, which for this rectangle is both its height and half its
        // width. 7 and 12 pass unchanged, and 0 still yields all nine elements, with curves that
        // go nowhere.
        double used;
    } cases[] = {{7, 7}, {30, 12}, {12, 12}, {0, 0}};
    for (const Case& c : cases) {
        const BezierPath path = roundedRect(QRectF(0, 0, 24, 12), c.radius);
        const double r = c.used;
        // Start, then each corner as a line to its start and one curve to its end.
        const QList<QPointF> expected{{r, 0},  {24 - r, 0}, {24, r}, {24, 12 - r}, {24 - r, 12},
                                      {r, 12}, {0, 12 - r}, {0, r},  {r, 0}};
        EXPECT_EQ(endPoints(path), expected) << c.radius;
        EXPECT_EQ(types(path), (QList<Type>{Type::MoveTo, Type::LineTo, Type::CurveTo, Type::LineTo, Type::CurveTo,
                                            Type::LineTo, Type::CurveTo, Type::LineTo, Type::CurveTo}))
            << c.radius;
    }
    // Each corner is one cubic curve whose control points lie on the tangents, at the
    // distance that follows a quarter circle most closely.
    const BezierPath path = roundedRect(QRectF(0, 0, 24, 12), 7);
    // Element 0 is the start and 1 the bottom side, so 2 is the first corner, from (17, 0) to (24,
    // 7). k is about 3.866, which puts the control points near (20.866, 0) and (24, 3.134).
    const BezierPath::Element& corner = path.elementAt(2);
    const double k = 0.5522847498 * 7;
    EXPECT_NEAR(corner.points[0].x(), 17 + k, 1e-6);
    EXPECT_EQ(corner.points[0].y(), 0);
    EXPECT_EQ(corner.points[1].x(), 24);
    EXPECT_NEAR(corner.points[1].y(), 7 - k, 1e-6);
}

TEST(BezierPaths, ClosednessNeedsAClosingElement) {
    const BezierPath rounded = roundedRect(QRectF(0, 0, 24, 12), 7);
    // The outline ends on the point where it began, and still doesn't count as closed: what
    // decides is a closing element, not matching points.
    EXPECT_FALSE(isClosed(rounded));
    const BezierPath closed = closedPath(rounded);
    EXPECT_TRUE(isClosed(closed));
    EXPECT_EQ(closed.elementCount(), rounded.elementCount() + 1);
    // Closing twice adds nothing, so callers may close a path without asking first.
    EXPECT_EQ(closedPath(closed), closed);
    EXPECT_FALSE(isClosed(BezierPath()));
    // Even an empty path gets its closing element and then counts as closed.
    EXPECT_TRUE(isClosed(closedPath(BezierPath())));
    EXPECT_EQ(closed.currentPoint(), QPointF(7, 0));
}

TEST(BezierPaths, ThePlainBalloonOnTheBottomEdge) {
    QRectF body;
    const BezierPath path = toolTipRect(QRectF(0, 0, 100, 40), false, 7, MinYEdge, QPointF(3, 3), &body);
    // The body loses 12 at the bottom for the tip. The tip's x is the point's 3, its y comes from
    // the edge and not from the point, and its base reaches 8 to either side, here past the corner
    // to -5.
    EXPECT_EQ(endPoints(path), (QList<QPointF>{{0, 12}, {0, 40}, {100, 40}, {100, 12}, {11, 12}, {3, 0}, {-5, 12}}));
    EXPECT_TRUE(isClosed(path));
    EXPECT_EQ(body, QRectF(0, 12, 100, 28));
}

// Along a side edge the point's y counts, along the top edge its x. The base reaches 12 to either
// side on the left and right (15 gives 27 and 3) but 8 on the top (30 gives 22 and 38).
TEST(BezierPaths, PlainBalloonsOnEveryEdge) {
    struct Case {
        int edge;
        QList<QPointF> points;
        QRectF body;
    } cases[] = {
        {MinXEdge, {{12, 0}, {100, 0}, {100, 40}, {12, 40}, {12, 27}, {0, 15}, {12, 3}}, QRectF(12, 0, 88, 40)},
        {MaxXEdge, {{0, 0}, {0, 40}, {88, 40}, {88, 27}, {100, 15}, {88, 3}, {88, 0}}, QRectF(0, 0, 88, 40)},
        {MaxYEdge, {{0, 0}, {0, 28}, {22, 28}, {30, 40}, {38, 28}, {100, 28}, {100, 0}}, QRectF(0, 0, 100, 28)},
    };
    for (const Case& c : cases) {
        QRectF body;
        const BezierPath path = toolTipRect(QRectF(0, 0, 100, 40), false, 7, c.edge, QPointF(30, 15), &body);
        EXPECT_EQ(endPoints(path), c.points) << c.edge;
        EXPECT_EQ(body, c.body) << c.edge;
    }
}

TEST(BezierPaths, TheRoundedBalloonOnTheLeftEdge) {
    QRectF body;
    const BezierPath path = toolTipRect(QRectF(1000, 2000, 300, 50), true, 7, MinXEdge, QPointF(40, 13), &body);
    // The point is measured from the rectangle's origin: (40, 13) puts the tip at (1000, 2013).
    // The body starts 12 further right and is 12 narrower.
    EXPECT_EQ(body, QRectF(1012, 2000, 288, 50));
    const QList<QPointF> points = endPoints(path);
    ASSERT_GE(points.size(), 5);
    // The base ends at 2013 - 12 = 2001, inside the lower corner's arc, so the path goes back up
    // to 2007, where the arc begins.
    EXPECT_EQ(points.mid(0, 5), (QList<QPointF>{{1012, 2043}, {1012, 2025}, {1000, 2013}, {1012, 2001}, {1012, 2007}}));
    // Then the corners of the body: lower left, lower right, upper right, upper left.
    EXPECT_EQ(points.mid(5), (QList<QPointF>{{1012, 2007},
                                             {1019, 2000},
                                             {1293, 2000},
                                             {1300, 2007},
                                             {1300, 2043},
                                             {1293, 2050},
                                             {1019, 2050},
                                             {1012, 2043}}));
    EXPECT_TRUE(isClosed(path));
}

TEST(BezierPaths, RoundedBalloonsStartWhereTheirEdgeSays) {
    struct Case {
        int edge;
        QPointF start;
        QPointF tip;
    } cases[] = {
        {MinYEdge, {7, 12}, {30, 0}},
        {MaxXEdge, {0, 33}, {100, 15}},
        {MaxYEdge, {7, 0}, {30, 40}},
    };
    for (const Case& c : cases) {
        const BezierPath path = toolTipRect(QRectF(0, 0, 100, 40), true, 7, c.edge, QPointF(30, 15), nullptr);
        const QList<QPointF> points = endPoints(path);
        // value(0) gives a default point for an empty list, so a missing path shows up as a failed
        // comparison and not as a crash. The null body pointer above means the caller doesn't want
        // the rectangle.
        EXPECT_EQ(points.value(0), c.start) << c.edge;
        EXPECT_TRUE(points.contains(c.tip)) << c.edge;
        EXPECT_TRUE(isClosed(path)) << c.edge;
    }
}

TEST(BezierPaths, TheBalloonWithoutAPointAndWithAnUnknownEdge) {
    QRectF body;
    const BezierPath top = toolTipRect(QRectF(10, 20, 100, 40), false, 7, MaxYEdge, &body);
    // Without a point the tip goes to the middle of the edge: 10 + 100 / 2 across, and 20 + 40 up.
    EXPECT_TRUE(endPoints(top).contains(QPointF(60, 60)));  // the middle of the top edge
    EXPECT_EQ(body, QRectF(10, 20, 100, 28));

    const BezierPath none = toolTipRect(QRectF(10, 20, 100, 40), true, 7, 4, &body);
    // 4 is none of the four edges: the path then has nothing but its closing element, and the body
    // is the whole rectangle, with no strip taken off.
    EXPECT_EQ(types(none), QList<Type>{Type::ClosePath});
    EXPECT_EQ(body, QRectF(10, 20, 100, 40));
}

TEST(BezierPaths, StrokingAndFillingAtAPointMoveTheOriginOnlyForThePath) {
    QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setBrush(Qt::red);
    painter.setPen(QPen(Qt::blue, 1));
    BezierPath square;
    square.moveTo({0, 0});
    square.lineTo({4, 0});
    square.lineTo({4, 4});
    square.lineTo({0, 4});
    square.closePath();
    fillAtPoint(square, painter, QPointF(10, 10));
    strokeAtPoint(square, painter, QPointF(2, 2));
    // Must be read before end(); a painter that is no longer active has no transform of its own to
    // report.
    const QTransform after = painter.transform();
    painter.end();
    EXPECT_TRUE(after.isIdentity());
    EXPECT_EQ(image.pixel(12, 12), qRgb(255, 0, 0));
    // Painted without the offset, the filled square would cover (1, 1), so a clear pixel here
    // proves that the fill moved.
    EXPECT_EQ(image.pixel(1, 1), 0u);
    // The line lies right on the border between columns 1 and 2, and which one gets the colour is
    // up to the rasteriser, so either will do.
    EXPECT_NE(qAlpha(image.pixel(1, 4)) + qAlpha(image.pixel(2, 4)), 0);  // the stroke's left side at x 2
}

TEST(BezierPaths, FramedBoxesFillAndOutline) {
    for (bool small : {true, false}) {
        QImage image(30, 20, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        drawRoundedRect(painter, QRectF(2, 2, 26, 16), 4, small);
        painter.end();
        const QColor inside = QColor::fromRgba(image.pixel(15, 10));
        EXPECT_EQ(inside.red(), small ? 255 : 242) << small;
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << small;
        // Row 2 holds the box's upper outline, which has to be darker than the filling in both
        // sizes.
        EXPECT_LT(QColor::fromRgba(image.pixel(15, 2)).red(), inside.red()) << small;
    }
}

}  // namespace bezier_paths_test
