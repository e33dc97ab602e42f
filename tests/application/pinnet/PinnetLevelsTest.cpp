#include "pinnet/PinnetLevels.h"

#include <gtest/gtest.h>

using namespace glimmerdeck;

namespace window_levels_test {
constexpr qint64 D = DesktopWindowLevel;
constexpr qint64 I = DesktopIconWindowLevel;
constexpr qint64 N = NormalWindowLevel;
constexpr qint64 O = OverlayWindowLevel;

TEST(WindowLevels, BandsAndTheDefaultLevelPreference) {
    EXPECT_EQ(levelBand(D + 1), PinnetLevelBand::Back);
    EXPECT_EQ(levelBand(-1), PinnetLevelBand::Back);
    EXPECT_EQ(levelBand(N), PinnetLevelBand::Normal);
    EXPECT_EQ(levelBand(FloatingWindowLevel), PinnetLevelBand::Normal);
    EXPECT_EQ(levelBand(O - 1), PinnetLevelBand::Normal);
    EXPECT_EQ(levelBand(O), PinnetLevelBand::Front);
    EXPECT_EQ(levelBand(1000), PinnetLevelBand::Front);
    EXPECT_EQ(baseLevelForDefaultLevel(0), D + 1);
    EXPECT_EQ(baseLevelForDefaultLevel(1), N);
    EXPECT_EQ(baseLevelForDefaultLevel(2), O);
    EXPECT_EQ(baseLevelForDefaultLevel(7), N);
}

// The window manager's layers: TV mode's level, floating + 1, lies above the normal
// windows though its band is the normal one.
TEST(WindowLevels, LayersOfTheWindowManager) {
    const std::pair<qint64, WindowLayer> cases[] = {
        {D + 1, WindowLayer::Below}, {-1, WindowLayer::Below},           {N, WindowLayer::Normal},
        {FloatingWindowLevel - 1, WindowLayer::Normal}, {FloatingWindowLevel, WindowLayer::Above},
        {FloatingWindowLevel + 1, WindowLayer::Above},  {O, WindowLayer::Above}, {1000, WindowLayer::Above},
    };
    for (const auto& [level, layer] : cases) EXPECT_EQ(windowLayer(level), layer) << level;
}

// The registry after a move: the moved pinnet last or first, then everything sorted by
// the levels before the move, equal levels keeping the order; the marker only moves.
TEST(WindowLevels, TheRegistryIsSortedByLevelAfterAMove) {
    struct Case {
        const char* what;
        QList<qint64> levels;  // in registry order
        qsizetype moved;
        qint64 base;
        bool toFront;
        QList<qsizetype> expected;  // positions in `levels`
    };
    const Case cases[] = {
        {"a desktop pinnet to the front lands among its level", {N, D + 2, O, D + 1}, 3, D + 1, true, {3, 1, 0, 2}},
        // Its new level, D + 2, puts it in front of the other, still last in the list.
        {"a desktop pinnet to the front keeps its place", {D + 1, D + 2}, 0, D + 1, true, {0, 1}},
        {"a front pinnet to the back of the desktop band", {D + 1, N, O, D + 2}, 2, D + 1, false, {0, 3, 1, 2}},
        {"a normal pinnet to the front stays after the desktop ones", {N, D + 3, N, D + 1}, 0, N, true, {3, 1, 2, 0}},
        {"equal levels keep the order of the move", {N, N, N}, 1, N, false, {1, 0, 2}},
        {"the keep marker only moves", {O, D + 1, N}, 0, KeepLevelMarker, true, {1, 2, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(orderAfterMove(c.levels, c.moved, c.base, c.toFront), c.expected) << c.what;
}

TEST(WindowLevels, MovesRenumberTheDesktopBandAndNormaliseTheOthers) {
    struct Case {
        const char* what;
        QList<qint64> levels;  // in registry order
        qsizetype moved;
        qint64 base;
        bool toFront;
        QList<qint64> expected;
    };
    const Case cases[] = {
        {"lowest desktop pinnet to the front", {D + 1, D + 2, D + 3}, 0, D + 1, true, {D + 3, D + 1, D + 2}},
        {"highest desktop pinnet to the back", {D + 1, D + 2, D + 3}, 2, D + 1, false, {D + 2, D + 3, D + 1}},
        {"gaps in the desktop band close up", {D + 5, D + 9, N}, 1, D + 1, false, {D + 2, D + 1, N}},
        {"a normal pinnet to the front keeps its level", {D + 4, N, O}, 1, N, true, {D + 1, N, O}},
        {"a level between N and O becomes N", {FloatingWindowLevel, N}, 1, N, true, {N, N}},
        {"a level above O becomes O", {500, N}, 1, O, true, {O, O}},
        {"a normal pinnet to the back of the desktop band", {D + 1, D + 2, N}, 2, D + 1, false, {D + 2, D + 3, D + 1}},
        {"the keep marker changes nothing", {D + 7, FloatingWindowLevel, 3000}, 0, KeepLevelMarker, true,
         {D + 7, FloatingWindowLevel, 3000}},
        {"equal desktop levels keep the registry order", {D + 1, D + 1, D + 1}, 0, D + 1, true, {D + 3, D + 1, D + 2}},
    };
    for (const Case& c : cases) EXPECT_EQ(levelsAfterMove(c.levels, c.moved, c.base, c.toFront), c.expected) << c.what;
}

TEST(WindowLevels, TheDesktopBandEndsBelowTheIconLevel) {
    // More pinnets than levels between D + 1 and I - 1: the front-most share I - 1.
    const qint64 room = I - 1 - D;  // levels D + 1 ... I - 1
    QList<qint64> levels;
    for (qint64 i = 0; i < room + 3; ++i) levels.append(N + i);  // ascending: the last is the front-most
    const QList<qint64> back = levelsForAllToBack(levels);
    EXPECT_EQ(back.first(), D + 1);
    EXPECT_EQ(back[room - 1], I - 1);
    EXPECT_EQ(back[room], I - 1);
    EXPECT_EQ(back.last(), I - 1);

    // All to the back keeps the order by level, not by registry position.
    EXPECT_EQ(levelsForAllToBack({O, D + 9, N}), (QList<qint64>{D + 3, D + 1, D + 2}));

    // A move into a full band gives the moved pinnet I - 1 too.
    QList<qint64> full;
    for (qint64 i = 1; i < room + 1; ++i) full.append(D + i);
    full.append(N);
    const QList<qint64> moved = levelsAfterMove(full, full.size() - 1, D + 1, true);
    EXPECT_EQ(moved.last(), I - 1);
    EXPECT_EQ(moved[full.size() - 2], I - 1);
}

}  // namespace window_levels_test
