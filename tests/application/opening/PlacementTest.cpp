#include "opening/Placement.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace glimmerdeck;

namespace placement_test {

// A 1600 x 1000 screen with a 30-point panel along its top.
const ScreenSnapshot desk{QRectF(0, 0, 1600, 1000), QRectF(0, 0, 1600, 970)};
// A second screen right of it, lower down, with a 40-point panel along its bottom.
const ScreenSnapshot second{QRectF(1600, 100, 1280, 1024), QRectF(1600, 140, 1280, 984)};

PlacementRequest picture(double w, double h, bool isLocal = true) {
    PlacementRequest r;
    r.pixelSize = QSizeF(w, h);
    r.size = QSizeF(w / 2, h / 2);  // a 144 dpi picture
    r.aspectRatio = w / h;
    r.isLocal = isLocal;
    return r;
}

const SizingAdapter keepSize = [](QSizeF&, bool, double, QSizeF, QSizeF, const QRectF&) { return false; };

TEST(Placement, TheCascadeRunsDownFromTheTopLeftAndWraps) {
    struct Step {
        QPointF origin;
        qint64 offsetAfter, indexAfter;
    };
    struct Case {
        const char* what;
        ScreenSnapshot screen;
        QSizeF pixels;
        Cascade start;
        std::vector<Step> steps;
    };
    // A short screen whose visible part starts 30 points up: top edges at 160, 140, 120,
    // 100 and 80; the sixth (60) would come within 40 points of 30 and wraps.
    const ScreenSnapshot shortScreen{QRectF(0, 0, 800, 200), QRectF(0, 30, 800, 170)};
    const Case cases[] = {
        {"first three into an empty desktop", desk, {100, 80}, {},
         {{{20, 880}, 20, 1}, {{40, 860}, 20, 2}, {{60, 840}, 20, 3}}},
        {"wrap on a short screen",
         shortScreen,
         {100, 20},
         {},
         {{{20, 140}, 20, 1},
          {{40, 120}, 20, 2},
          {{60, 100}, 20, 3},
          {{80, 80}, 20, 4},
          {{100, 60}, 20, 5},
          {{40, 120}, 40, 1},  // starts again 60 below the top, 40 from the left
          {{60, 100}, 40, 2}}},
        {"a grown base offset moves every wrap further right", shortScreen, {100, 20}, {60, 4}, {{{80, 80}, 80, 1}}},
        {"a screen that does not start at the origin", second, {100, 80}, {}, {{{1620, 1124 - 40 - 80}, 20, 1}}},
        // A strip 45 points deep along the top (the menu-bar window's): the cascade starts
        // just under it, and again 20 points lower at the wrap.
        {"under a strip deeper than the first place",
         {QRectF(0, 0, 800, 300), QRectF(0, 130, 800, 125)},
         {100, 20},
         {},
         {{{20, 235}, 20, 1}, {{40, 215}, 20, 2}, {{60, 195}, 20, 3}, {{80, 175}, 20, 4}, {{100, 155}, 20, 5}, {{40, 215}, 40, 1}}},
        // Pictures that would reach below the visible part start the cascade again as soon
        // as they would, not when the top edges come near its bottom.
        {"taller pictures on a short screen",
         shortScreen,
         {100, 80},
         {},
         {{{20, 80}, 20, 1}, {{40, 60}, 20, 2}, {{60, 40}, 20, 3}, {{40, 60}, 40, 1}, {{60, 40}, 40, 2}}},
    };
    for (const Case& c : cases) {
        Cascade cascade = c.start;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Placement p = placeNewPinnet(picture(c.pixels.width(), c.pixels.height()), c.screen, cascade,
                                               InitialSizePixels, keepSize);
            EXPECT_EQ(p.origin, c.steps[i].origin) << c.what << ", window " << i;
            EXPECT_EQ(p.size, c.pixels) << c.what << ", window " << i;
            EXPECT_EQ(p.viewSize, p.size) << c.what << ", window " << i;
            EXPECT_EQ(cascade.windowOffset, c.steps[i].offsetAfter) << c.what << ", window " << i;
            EXPECT_EQ(cascade.windowIndex, c.steps[i].indexAfter) << c.what << ", window " << i;
        }
    }
    Cascade moved{60, 7};
    moved.restart();
    EXPECT_EQ(moved.windowOffset, 20);
    EXPECT_EQ(moved.windowIndex, 0);
}

// A pinnet that fits on the screen is placed wholly on it, however far the cascade has
// gone: one that would pass the bottom or the right edge where it would not at the top
// starts the cascade again there; one that would pass it at the top too keeps its place
// in the cascade, moved just onto the screen. One larger than the screen keeps its place.
TEST(Placement, APinnetThatFitsOnTheScreenIsPlacedWhollyOnIt) {
    struct Case {
        const char* what;
        Cascade start;
        QSizeF pixels;
        QPointF origin;
        qint64 offsetAfter, indexAfter;
    };
    // On the desk the cascade's place at offset o has its top-left corner at (o, 980 - o).
    const Case cases[] = {
        {"fits at its place", {20, 40}, {200, 100}, {820, 60}, 20, 41},
        {"would pass the bottom: the cascade starts again", {20, 40}, {200, 200}, {40, 740}, 40, 1},
        {"would pass the right edge: the cascade starts again", {20, 30}, {1200, 100}, {40, 840}, 40, 1},
        {"would pass the bottom at the top too: lifted onto the screen", {400, 20}, {300, 600}, {800, 0}, 400, 21},
        {"would pass the right edge at the top too: moved left", {400, 20}, {1300, 100}, {300, 80}, 400, 21},
        {"larger than the screen: its place in the cascade", {20, 0}, {2000, 1200}, {20, -240}, 20, 1},
    };
    for (const Case& c : cases) {
        Cascade cascade = c.start;
        const Placement p =
            placeNewPinnet(picture(c.pixels.width(), c.pixels.height()), desk, cascade, InitialSizePixels, keepSize);
        EXPECT_EQ(p.origin, c.origin) << c.what;
        EXPECT_EQ(p.size, c.pixels) << c.what;
        EXPECT_EQ(cascade.windowOffset, c.offsetAfter) << c.what;
        EXPECT_EQ(cascade.windowIndex, c.indexAfter) << c.what;
    }
}

TEST(Placement, InitialSizeModes) {
    struct Case {
        const char* what;
        quint64 mode;
        QSizeF pixels;
        ScreenSnapshot screen;
        QSizeF size;
        QPointF origin;
    };
    const quint64 minusOne = std::numeric_limits<quint64>::max();
    // Cascade origins of the first window: (20, 960 - height) on the desk.
    const Case cases[] = {
        {"0: size in points", InitialSizePoints, {100, 80}, desk, {50, 40}, {20, 920}},
        {"1: size in pixels", InitialSizePixels, {100, 80}, desk, {100, 80}, {20, 880}},
        {"2: the screen's size, centred", InitialSizeScreen, {100, 80}, desk, {1600, 1000}, {0, 0}},
        {"2 on a second screen", InitialSizeScreen, {100, 80}, second, {1280, 1024}, {1600, 100}},
        // Sized to the visible frame, they lie wholly in it, moved from the cascade's place.
        {"3: a small picture grows to the visible height", InitialSizeFitVisible, {100, 80}, desk, {1212.5, 970},
         {20, 0}},
        {"3: a wide one to the width", InitialSizeFitVisible, {400, 100}, desk, {1600, 400}, {0, 560}},
        {"4: a small picture keeps its pixels", InitialSizeShrinkToVisible, {100, 80}, desk, {100, 80}, {20, 880}},
        {"4: a large one shrinks into the visible frame", InitialSizeShrinkToVisible, {3200, 1600}, desk,
         {1600, 800}, {0, 160}},
        {"4: a tall one keeps its proportions", InitialSizeShrinkToVisible, {1000, 1940}, desk, {500, 970},
         {20, 0}},
        {"5: covers the screen, centred", InitialSizeCoverScreen, {100, 80}, desk, {1600, 1280}, {0, -140}},
        {"5 on a second screen", InitialSizeCoverScreen, {640, 480}, second, {1365.3333333333333, 1024},
         {1600 - 42.666666666666664, 100}},
        {"9 acts as 1", 9, {100, 80}, desk, {100, 80}, {20, 880}},
        {"-1 acts as 1", minusOne, {100, 80}, desk, {100, 80}, {20, 880}},
    };
    for (const Case& c : cases) {
        Cascade cascade;
        const Placement p =
            placeNewPinnet(picture(c.pixels.width(), c.pixels.height()), c.screen, cascade, c.mode, keepSize);
        EXPECT_DOUBLE_EQ(p.size.width(), c.size.width()) << c.what;
        EXPECT_DOUBLE_EQ(p.size.height(), c.size.height()) << c.what;
        EXPECT_EQ(p.viewSize, p.size) << c.what;
        EXPECT_DOUBLE_EQ(p.origin.x(), c.origin.x()) << c.what;
        EXPECT_DOUBLE_EQ(p.origin.y(), c.origin.y()) << c.what;
        // Centred windows take their place in the cascade too.
        EXPECT_EQ(cascade.windowIndex, 1) << c.what;
    }
}

TEST(Placement, SavedGeometryGoesBackToItsPlaceAdaptedByTheSizingMode) {
    struct Seen {
        QSizeF wanted, original, previous;
        QRectF frame;
        bool isLocal = false;
        double aspect = 0;
        int calls = 0;
    };
    struct Case {
        const char* what;
        qint64 x, y, w, h;
        bool answer;        // the sizing mode's centring answer
        QSizeF adaptTo;     // what it makes of the size (empty: unchanged)
        Placement expected;
    };
    const Case cases[] = {
        {"kept", 50, 60, 300, 200, false, {}, {{50, 60}, {300, 200}, {300, 200}}},
        {"only a width is saved geometry too", 50, 60, 300, 0, false, {}, {{50, 60}, {300, 0}, {300, 0}}},
        {"a proportional mode changes Size, not the view", 50, 60, 300, 200, false, {300, 240},
         {{50, 60}, {300, 240}, {300, 200}}},
        {"a centring mode centres on the screen", 50, 60, 300, 200, true, {800, 600},
         {{1600 + 240, 100 + 212}, {800, 600}, {800, 600}}},
    };
    for (const Case& c : cases) {
        Seen seen;
        const SizingAdapter adapt = [&](QSizeF& wanted, bool isLocal, double aspect, QSizeF original,
                                        QSizeF previous, const QRectF& frame) {
            seen = {wanted, original, previous, frame, isLocal, aspect, seen.calls + 1};
            if (!c.adaptTo.isEmpty()) wanted = c.adaptTo;
            return c.answer;
        };
        PlacementRequest request = picture(320, 240, false);
        readSavedGeometry({{QStringLiteral("X"), c.x},
                           {QStringLiteral("Y"), c.y},
                           {QStringLiteral("W"), c.w},
                           {QStringLiteral("H"), c.h}},
                          request);
        Cascade cascade{40, 3};
        EXPECT_EQ(placeNewPinnet(request, second, cascade, InitialSizePixels, adapt), c.expected) << c.what;
        EXPECT_EQ(seen.calls, 1) << c.what;
        EXPECT_EQ(seen.wanted, QSizeF(double(c.w), double(c.h))) << c.what;
        EXPECT_EQ(seen.original, QSizeF(320, 240)) << c.what;
        EXPECT_EQ(seen.previous, QSizeF(0, 0)) << c.what;
        EXPECT_EQ(seen.frame, second.frame) << c.what;
        EXPECT_FALSE(seen.isLocal) << c.what;
        EXPECT_DOUBLE_EQ(seen.aspect, 320.0 / 240.0) << c.what;
        // Saved geometry leaves the cascade where it was.
        EXPECT_EQ(cascade.windowOffset, 40) << c.what;
        EXPECT_EQ(cascade.windowIndex, 3) << c.what;
    }

    // A record without geometry (absent keys read as 0) goes into the cascade.
    PlacementRequest request = picture(100, 80);
    readSavedGeometry({{QStringLiteral("X"), 500}}, request);
    Cascade cascade;
    EXPECT_EQ(placeNewPinnet(request, desk, cascade, InitialSizePixels, keepSize).origin, QPointF(20, 880));
}

}  // namespace placement_test
