// Frames of windows that the window manager decorates, kept in the user defaults: the
// frame asked for before the first showing is the one the window shows with, title bar
// and borders included, and a saved frame comes back exactly at the next showing.
#include "DesktopSupport.h"

#include "interface/FrameAutosave.h"
#include "interface/ScreenCoordinates.h"

#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

using namespace orvel;
using desktop::waitUntil;

TEST(FrameAutosaveOnTheDesktop, ADecoratedWindowShowsWithTheFrameItWasGivenBeforeAndAgain) {
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.plist")));
    const QRectF frame(300, 400, 420, 160);
    defaults.setString(frameRecordString(frame, QRectF(0, 0, 1600, 1000)), frameAutosaveKey(QStringLiteral("Decorated")));

    // Never shown: its frame is already the one it will have, the window manager's
    // title bar and borders included.
    QWidget window;
    window.setWindowTitle(QStringLiteral("decorated"));
    ASSERT_TRUE(setFrameAutosaveName(&window, QStringLiteral("Decorated"), defaults));
    EXPECT_EQ(windowFrame(&window), frame);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(waitUntil([&] { return windowFrame(&window) == frame; }))
        << windowFrame(&window).x() << "," << windowFrame(&window).y() << " " << windowFrame(&window).width() << "x"
        << windowFrame(&window).height();
    const QRect content = window.geometry();
    EXPECT_LT(content.width(), frame.width());  // the borders are around it
    EXPECT_EQ(desktop::xGeometry(&window), content);

    // Moved while shown, then hidden: shown again at the frame saved last.
    window.move(window.pos() + QPoint(-120, 90));
    ASSERT_TRUE(waitUntil([&] { return desktop::xGeometry(&window) == content.translated(-120, 90); }));
    const std::optional<QRectF> saved = frameFromRecordString(defaults.stringForKey(frameAutosaveKey(QStringLiteral("Decorated"))));
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, frame.translated(-120, -90));
    window.hide();
    ASSERT_TRUE(setFrameUsingName(&window, QStringLiteral("Decorated"), defaults));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(waitUntil([&] { return desktop::xGeometry(&window) == content.translated(-120, 90); }));
}
