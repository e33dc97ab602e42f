/*
 * Pins down the rules for launch, window placement and keys by calling plain functions with fixed
 * values, so no window or key event is needed. Most tests walk a table of cases and print the
 * row's name or inputs when an expectation fails, and the remaining rows still run. Rectangles
 * have y growing upwards: y is the lower edge, and y plus height the upper one.
 */
#include "PinnetApp.h"
#include "PinnetDelegate.h"

#include "interface/EventState.h"
#include "interface/HotKeys.h"

#include <gtest/gtest.h>

using namespace glimmerdeck;

// Alternate flips the preference in both directions. Shift, Control and Command change nothing,
// either beside Alternate or without it.
TEST(StartupRules, OptionAtLaunchInvertsRevertingToTheSavedState) {
    struct Case {
        bool preference;
        quint64 modifiers;
        bool expected;
    };
    const Case cases[] = {
        {true, 0, true},
        {false, 0, false},
        {false, orvel::AlternateKeyMask, true},
        {true, orvel::AlternateKeyMask, false},
        {true, orvel::AlternateKeyMask | orvel::ShiftKeyMask, false},
        {true, orvel::ShiftKeyMask | orvel::ControlKeyMask | orvel::CommandKeyMask, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(revertAtLaunch(c.preference, c.modifiers), c.expected) << c.preference << " " << c.modifiers;
}

TEST(StartupRules, TheMenuBarsSavedFrameIsKeptOnAScreen) {
    // The primary screen, and a second one to its right whose visible frame leaves out a
    // panel of 30 points at its top.
    const QList<QRectF> screens{QRectF(0, 0, 1600, 1000), QRectF(1600, 200, 1280, 800)};
    // The panel takes its 30 points from the height alone: y stays 200 and the upper edge falls
    // from 1000 to 970.
    const QList<QRectF> visible{QRectF(0, 0, 1600, 1000), QRectF(1600, 200, 1280, 770)};
    struct Case {
        const char* name;
        QRectF saved, kept;
    };
    // The size is kept and only the position moves, by no more than needed. Across the top, 980 +
    // 65 passes 1000, so y becomes 1000 - 65 = 935; under the panel the limit is 970, so y becomes
    // 905. The frame at x = 1500 has 100 points on the primary and 502 on the second screen, so it
    // goes to the second one's left edge. A frame that touches neither screen ends on the primary,
    // at x = 1600 - 602 = 998 and y = 0.
    const Case cases[] = {
        {"inside", QRectF(630, 867, 602, 65), QRectF(630, 867, 602, 65)},
        {"across the top of the primary", QRectF(100, 980, 602, 65), QRectF(100, 935, 602, 65)},
        {"mostly on the second", QRectF(1500, 500, 602, 65), QRectF(1600, 500, 602, 65)},
        {"under the second's panel", QRectF(2000, 960, 602, 65), QRectF(2000, 905, 602, 65)},
        {"on a screen gone", QRectF(4000, -900, 602, 65), QRectF(998, 0, 602, 65)},
    };
    for (const Case& c : cases) EXPECT_EQ(frameOnAScreen(c.saved, screens, visible), c.kept) << c.name;
}

TEST(StartupRules, TheMenuBarAlongTheTopOfAScreenTakesItsStripFromTheVisibleFrame) {
    // A screen whose visible frame leaves out a panel of 30 points at its top; the bar is
    // 602 x 45 points.
    const QRectF visible(0, 0, 1600, 970);
    struct Case {
        const char* name;
        QRectF bar, expected;
    };
    // When the bar counts as being at the top, the visible frame is cut down to the bar's lower
    // edge, over its whole width even if the bar covers only part of it. The bar's upper edge may
    // lie up to 10 points below the frame's: 915 + 45 = 960 still counts against 970, but 914 + 45
    // = 959 does not. A bar that starts at 970 or lies beside the screen shares no area with the
    // frame and leaves it whole, as does the empty rectangle of a hidden bar.
    const Case cases[] = {
        {"under the panel", QRectF(500, 925, 602, 45), QRectF(0, 0, 1600, 925)},
        {"a few points lower", QRectF(500, 915, 602, 45), QRectF(0, 0, 1600, 915)},
        {"over the panel, reaching under it", QRectF(500, 950, 602, 45), QRectF(0, 0, 1600, 950)},
        {"at the left end, partly off the screen", QRectF(-300, 925, 602, 45), QRectF(0, 0, 1600, 925)},
        {"dragged down the screen", QRectF(500, 700, 602, 45), visible},
        {"just too far down", QRectF(500, 914, 602, 45), visible},
        {"wholly on the panel", QRectF(500, 970, 602, 30), visible},
        {"on a screen to the right", QRectF(1700, 925, 602, 45), visible},
        {"hidden", QRectF(), visible},
    };
    for (const Case& c : cases) EXPECT_EQ(visibleFrameClearOfMenuBar(visible, c.bar), c.expected) << c.name;
}

TEST(KeyRules, SpaceAndArrowsFollowTheMainPinnetAndThePanelBeingTyped) {
    using orvel::DownArrowFunctionKey;
    using orvel::LeftArrowFunctionKey;
    using orvel::RightArrowFunctionKey;
    using orvel::UpArrowFunctionKey;
    const quint64 shift = orvel::ShiftKeyMask;
    const quint64 capsLockOnly = 0x10000;  // not one of the four: ignored
    const KeyDecision dispatch{};
    // The distance is part of the compared decision, so it stays zero for a toggle.
    const KeyDecision toggle{KeyAction::ToggleRunMode, {}};
    // Up is a positive dy, in line with y growing upwards.
    auto move = [](double dx, double dy) { return KeyDecision{KeyAction::Move, {dx, dy}}; };
    // Rows may leave out the last members of the context, which then take their defaults. Plain
    // space toggles only with a main pinnet whose view refreshes, and gives way to typing and to a
    // focused control that uses space. Shift-space overrides both of these, but not an open menu.
    // Arrows give way to a field editor yet not to a text view, and are not taken with shift.
    struct Case {
        const char* name;
        KeyContext context;
        // The length of one arrow step; with 0 the arrow still decides on a move, of no distance,
        // and is not dispatched.
        quint64 grid;
        KeyDecision expected;
    };
    // key, modifiers, mainIsPinnet, otherKeyWindow, typingInText, fieldEditor, viewRefreshes,
    // menuOpen, focusUsesArrows, focusUsesSpace
    const Case cases[] = {
        {"space on a webcam", {u' ', 0, true, false, false, false, true}, 5, toggle},
        {"space on a local picture", {u' ', 0, true, false, false, false, false}, 5, dispatch},
        {"space without a main pinnet", {u' ', 0, false, false, false, false, true}, 5, dispatch},
        {"space typed in a panel", {u' ', 0, true, true, true, true, true}, 5, dispatch},
        {"space in a panel's text view", {u' ', 0, true, true, true, false, true}, 5, dispatch},
        {"shift-space while typing", {u' ', shift, true, true, true, true, true}, 5, toggle},
        {"space with caps lock while typing", {u' ', capsLockOnly, true, true, true, true, true}, 5, dispatch},
        {"space with a panel key but no text", {u' ', 0, true, true, false, false, true}, 5, toggle},
        {"up", {UpArrowFunctionKey, 0, true, false, false, false, false}, 5, move(0, 5)},
        {"down", {DownArrowFunctionKey, 0, true, false, false, false, false}, 5, move(0, -5)},
        {"left", {LeftArrowFunctionKey, 0, true, false, false, false, false}, 5, move(-5, 0)},
        {"right", {RightArrowFunctionKey, 0, true, false, false, false, false}, 7, move(7, 0)},
        {"right with grid 0", {RightArrowFunctionKey, 0, true, false, false, false, false}, 0, move(0, 0)},
        {"arrow with shift", {UpArrowFunctionKey, shift, true, false, false, false, false}, 5, dispatch},
        {"arrow in a text field", {LeftArrowFunctionKey, 0, true, true, true, true, false}, 5, dispatch},
        {"arrow in a text view", {LeftArrowFunctionKey, 0, true, true, true, false, false}, 5, move(-5, 0)},
        {"arrow without a main pinnet", {UpArrowFunctionKey, 0, false, false, false, false, false}, 5, dispatch},
        {"another key", {u'a', 0, true, false, false, false, true}, 5, dispatch},
        {"space while a menu is open", {u' ', 0, true, false, false, false, true, true}, 5, dispatch},
        {"shift-space while a menu is open", {u' ', shift, true, false, false, false, true, true}, 5, dispatch},
        {"arrow while a menu is open", {DownArrowFunctionKey, 0, true, false, false, false, false, true}, 5, dispatch},
        {"arrow in a list or on a slider", {DownArrowFunctionKey, 0, true, true, false, false, false, false, true, true}, 5, dispatch},
        {"space in a list", {u' ', 0, true, true, false, false, true, false, true, true}, 5, dispatch},
        {"space on a button", {u' ', 0, true, true, false, false, true, false, false, true}, 5, dispatch},
        {"shift-space on a button", {u' ', shift, true, true, false, false, true, false, false, true}, 5, toggle},
        {"arrow on a button", {LeftArrowFunctionKey, 0, true, true, false, false, false, false, false, true}, 5, move(-5, 0)},
    };
    for (const Case& c : cases) EXPECT_EQ(decideKey(c.context, c.grid), c.expected) << c.name;
}

// Waiting counts as already started, so toggling it stops; a second toggle then leads to running,
// not back to waiting.
TEST(KeyRules, SpaceTogglesStoppedAndRunning) {
    EXPECT_EQ(toggledRunMode(RunModeStopped), RunModeRunning);
    EXPECT_EQ(toggledRunMode(RunModeRunning), RunModeStopped);
    EXPECT_EQ(toggledRunMode(RunModeWaiting), RunModeStopped);
}
