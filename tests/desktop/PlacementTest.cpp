#include "DesktopSupport.h"

#include "PinnetDelegate.h"
#include "Preferences.h"

#include "interface/ScreenCoordinates.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <thread>

using namespace glimmerdeck;
using desktop::RunningApplication;
using desktop::waitUntil;

TEST(PlacementOnTheDesktop, ALoaderThreadPlacesOnTheScreenTheTickSaw) {
    RunningApplication app(false);
    const quint64 start = app->ticks();
    ASSERT_TRUE(waitUntil([&] { return app->ticks() >= start + 2; }));
    const QScreen* primary = QGuiApplication::primaryScreen();
    ASSERT_TRUE(primary);
    // Model coordinates: the primary screen starts at the origin.
    const ScreenSnapshot screen = app->mainScreen();
    EXPECT_EQ(screen.frame, QRectF(QPointF(0, 0), QSizeF(primary->geometry().size())));
    EXPECT_TRUE(screen.frame.contains(screen.visibleFrame));
    EXPECT_FALSE(screen.visibleFrame.isEmpty());

    Preferences::sharedPreferences().setInitialSizeOfImages(InitialSizePixels);
    app->lockWindows();
    app->cascade().restart();
    app->unlockWindows();
    // Worker threads place without asking Qt for screens.
    PlacementRequest request;
    request.pixelSize = request.size = QSizeF(120, 90);
    Placement first, second;
    std::thread loader([&] {
        first = app->placeNewPinnet(request);
        second = app->placeNewPinnet(request);
    });
    loader.join();
    const double top = screen.frame.height();
    EXPECT_EQ(first.origin, QPointF(20, top - 40 - 90));
    EXPECT_EQ(second.origin, QPointF(40, top - 60 - 90));
    EXPECT_EQ(first.size, QSizeF(120, 90));
    app->lockWindows();
    EXPECT_EQ(app->cascade().windowIndex, 2);
    app->unlockWindows();
}
