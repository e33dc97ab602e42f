/*
 * Checks where tool tips and image balloons are placed, in coordinates whose y grows upwards. The
 * placement functions are fed plain rectangles, so no application or window is needed, and screens
 * with origins other than zero are covered too.
 */
#include "interface/ToolTipPlacement.h"

#include <gtest/gtest.h>

namespace orvel {
namespace {

TEST(ToolTipPlacementTest, ScreenCornerTip) {
    // The width is rounded up to 101, and the tip stays 32 inside the left and top edges: y = 900
    // - 32 - 22 = 846.
    EXPECT_EQ(screenCornerToolTipFrame({0, 0, 1440, 900}, {100.5, 22}), QRectF(32, 846, 101, 22));
    EXPECT_EQ(screenCornerToolTipFrame({-1280, 100, 1280, 1024}, {60, 20}), QRectF(-1248, 1072, 60, 20));
}

TEST(ToolTipPlacementTest, ImageBalloonGoesBelowUnlessThatLeavesTheScreen) {
    // Below would start at 10 - 60 = -50, under the screen's bottom of 4, so the balloon sits on
    // the image's top edge at 50.
    const BalloonPlacement above = imageToolTipPlacement({100, 10, 40, 40}, {0, 4, 1440, 872}, {80, 60});
    EXPECT_EQ(above.frame, QRectF(80, 50, 80, 60));
    EXPECT_EQ(above.style, 2);
    const BalloonPlacement below = imageToolTipPlacement({100, 700, 40, 40}, {0, 4, 1440, 872}, {80, 60});
    EXPECT_EQ(below.frame, QRectF(80, 640, 80, 60));
    EXPECT_EQ(below.style, 3);
}

TEST(ToolTipPlacementTest, ExpansionTipStaysOnItsScreen) {
    const QRectF primary(0, 0, 1440, 900), left(-1280, 0, 1280, 1024);
    struct Case {
        const char* name;
        QPointF point;
        int edge;
        QRectF rect;
        std::optional<QRectF> screen;
        QPointF expected;
    } cases[] = {
        {"left edge at x 5", {5, 400}, 0, {5, 390, 50, 20}, primary, {0, 390}},
        {"left edge, no screen", {5, 400}, 0, {5, 390, 50, 20}, std::nullopt, {0, 390}},
        {"left edge, screen left of the primary", {-1275, 400}, 0, {-1275, 390, 50, 20}, left, {-1280, 390}},
        {"above, at the top", {300, 890}, 3, {250, 880, 100, 20}, primary, {240, 880}},
        {"right, past the right edge", {1430, 400}, 2, {1400, 390, 40, 20}, primary, {1320, 390}},
        {"below", {300, 400}, 1, {250, 390, 100, 20}, primary, {240, 370}},
        {"unknown edge: the origin, capped at the screen's right edge", {300, 400}, 7, {250, 390, 100, 20}, left, {-120, 0}},
    };
    // The tip is 120 by 20, so on the left of x 5 it would start at -115 and is pushed back to 0.
    for (const Case& c : cases)
        EXPECT_EQ(expansionToolTipOrigin(c.point, c.edge, c.rect, {120, 20}, c.screen), c.expected) << c.name;
}

}  // namespace
}  // namespace orvel
