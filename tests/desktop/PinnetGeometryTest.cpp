// A real pinnet window around a real picture view: rotation gives a window of the
// rotated picture's bounding box, the zoom commands resize it, fitting and filling
// follow the screen, and with the animation preference on the timer steps a resize.
#include "DesktopSupport.h"
#include "MenuDriving.h"

#include "pinnet/ImageView.h"
#include "pinnet/PinnetWindow.h"
#include "pinnet/Sizing.h"
#include "settings/Preferences.h"

#include "interface/FrameAutosave.h"
#include "interface/ScreenCoordinates.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QRegion>
#include <QScreen>

#include <gtest/gtest.h>

#include <cmath>
#include <string_view>

using namespace glimmerdeck;
using desktop::RunningApplication;
using desktop::waitUntil;

namespace pinnet_geometry_test {

const QRgb Red = qRgb(220, 20, 40);

std::shared_ptr<ImageView> localView(QSize pixels, QSizeF size) {
    QImage raster(pixels, QImage::Format_RGB888);
    raster.fill(Red);
    auto image = std::make_shared<orvel::Image>(QSizeF(pixels));
    image->addRepresentation(orvel::ImageRep::makeBitmap(raster));
    const orvel::Url file = orvel::Url::fileURLWithPath(QStringLiteral("/nonexistent/picture.png"));
    return ImageView::initWithSize(size, image, {}, false, file, file, false, QString(), QString(), std::nullopt, false,
                                   1.0, false, false);
}

// A pinnet shown on the desktop and registered as the current one; the registry frees
// it once removed.
struct ShownPinnet {
    RunningApplication& app;
    std::shared_ptr<ImageView> view;
    PinnetWindow* window;

    ShownPinnet(RunningApplication& a, QSize pixels, const QRectF& frame)
        : app(a), view(localView(pixels, frame.size())), window(new PinnetWindow(view)) {
        view->setWindow(window);
        window->setFrame(frame, false);
        window->show();
        app->registry().lock();
        app->registry().registerWindow(window);
        app->registry().activateWindow(window);
        app->registry().unlock();
    }
    ~ShownPinnet() {
        app->registry().lock();
        app->registry().removeWindow(window);
        app->registry().unlock();
    }
    bool frameIs(const QRectF& expected) const {
        return waitUntil([&] { return window->frame() == expected; }, 3000);
    }
};

QRgb screenPixel(QPointF modelPoint) {
    QScreen* screen = QGuiApplication::primaryScreen();
    const QPointF qt = orvel::qtTopLeftFromModel(modelPoint, 1);
    return screen->grabWindow(0, int(qt.x()), int(qt.y()), 1, 1).toImage().pixel(0, 0);
}

TEST(PinnetGeometryOnTheDesktop, RotatedPictureFillsAWindowOfItsBoundingSize) {
    RunningApplication app(false);
    Preferences::sharedPreferences().setWindowAnimation(false);
    ShownPinnet pinnet(app, QSize(100, 100), QRectF(400, 400, 100, 100));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pinnet.window));

    pinnet.view->setRotation(45);
    // 141.42 points wide and high, centred on the old frame, in whole pixels.
    EXPECT_TRUE(waitUntil([&] {
        const QRectF frame = pinnet.window->frame();
        return std::abs(frame.width() - 141.42) < 1 && std::abs(frame.height() - 141.42) < 1 &&
               std::abs(frame.x() - 379.29) < 1 && std::abs(frame.y() - 379.29) < 1;
    }, 3000)) << pinnet.window->frame().x() << " " << pinnet.window->frame().width();
    EXPECT_EQ(pinnet.view->size(), QSizeF(100, 100));
    // The screen shows the turned square: red in the middle and at the middle of each
    // edge, the desktop in the corners.
    // Outside the old square until the turned one is on the screen.
    EXPECT_TRUE(waitUntil([] {
        return screenPixel(QPointF(450, 386)) == Red && screenPixel(QPointF(386, 450)) == Red;
    }, 3000));
    EXPECT_EQ(screenPixel(QPointF(450, 450)), Red);
    EXPECT_NE(screenPixel(QPointF(382, 382)), Red);
    EXPECT_NE(screenPixel(QPointF(516, 516)), Red);
}

TEST(PinnetGeometryOnTheDesktop, FourZoomStepsDoubleThePinnet) {
    RunningApplication app(false);
    Preferences::sharedPreferences().setWindowAnimation(false);
    ShownPinnet pinnet(app, QSize(80, 60), QRectF(200, 300, 80, 60));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pinnet.window));
    for (int i = 0; i < 4; ++i) app->sizeCommands().zoom(nullptr, ZoomIn);
    EXPECT_NEAR(pinnet.view->size().width(), 160, 1e-9);
    EXPECT_NEAR(pinnet.view->size().height(), 120, 1e-9);
    // Centred on the old frame each step, give or take a rounded pixel.
    EXPECT_TRUE(waitUntil([&] { return pinnet.window->frame().size() == QSizeF(160, 120); }, 3000));
    EXPECT_NEAR(pinnet.window->frame().center().x(), 240, 2);
    EXPECT_NEAR(pinnet.window->frame().center().y(), 330, 2);

    app->sizeCommands().zoom(nullptr, ZoomOriginalSize);
    EXPECT_EQ(pinnet.view->size(), QSizeF(80, 60));
    EXPECT_TRUE(waitUntil([&] { return pinnet.window->frame().size() == QSizeF(80, 60); }, 3000));
}

TEST(PinnetGeometryOnTheDesktop, ZoomingInStopsAtTheLargestSizeInThePinnetsProportions) {
    RunningApplication app(false);
    Preferences::sharedPreferences().setWindowAnimation(false);
    ShownPinnet pinnet(app, QSize(400, 3), QRectF(0, 300, 4000, 30));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pinnet.window));
    // The sixth step would make 11314 x 85; it stops at 9999 wide, as tall as the
    // proportions say, and further steps leave it there.
    for (int i = 0; i < 8; ++i) app->sizeCommands().zoom(nullptr, ZoomIn);
    EXPECT_EQ(pinnet.view->size(), QSizeF(9999, 75));
    EXPECT_TRUE(waitUntil([&] { return pinnet.window->frame().size() == QSizeF(9999, 75); }, 3000));
    // Zooming out from there goes down as before.
    app->sizeCommands().zoom(nullptr, ZoomOut);
    EXPECT_NEAR(pinnet.view->size().width(), 9999 * ZoomOutFactor, 1e-9);
}

TEST(PinnetGeometryOnTheDesktop, FitAndFillFollowTheScreen) {
    RunningApplication app(false);
    Preferences::sharedPreferences().setWindowAnimation(false);
    const QRectF screen = orvel::modelRectFromQt(QRectF(QGuiApplication::primaryScreen()->geometry()));
    // The visible frame, less the strip of the menu-bar window along the top.
    QRectF visible = orvel::modelRectFromQt(QRectF(QGuiApplication::primaryScreen()->availableGeometry()));
    visible.setHeight(desktop::menuBarBottom(*app) - visible.y());
    ShownPinnet pinnet(app, QSize(400, 300), QRectF(100, 100, 100, 75));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pinnet.window));

    // Fill: as wide as the screen and taller, centred (the test screen is 16:10).
    app->sizeCommands().fillScreen(nullptr);
    const double f = std::max(screen.width() / 400, screen.height() / 300);
    const QSizeF filled(400 * f, 300 * f);
    EXPECT_EQ(pinnet.view->size(), filled);
    EXPECT_TRUE(pinnet.frameIs(QRectF(std::round(screen.x() + (screen.width() - filled.width()) / 2),
                                      std::round(screen.y() + (screen.height() - filled.height()) / 2),
                                      std::round(filled.width()), std::round(filled.height()))))
        << pinnet.window->frame().x() << "," << pinnet.window->frame().y();

    // Back to a small frame, then fit: the limiting axis meets the visible frame.
    pinnet.view->setSize(QSizeF(100, 75), QPointF(100, 100));
    ASSERT_TRUE(pinnet.frameIs(QRectF(100, 100, 100, 75)));
    app->sizeCommands().zoomToFit(nullptr);
    const double r = std::min(visible.width() / 100, visible.height() / 75);
    EXPECT_NEAR(pinnet.view->size().width(), 100 * r, 1e-9);
    EXPECT_NEAR(pinnet.view->size().height(), 75 * r, 1e-9);
    const bool heightLimits = visible.width() / 100 > visible.height() / 75;
    EXPECT_TRUE(waitUntil([&] {
        const QRectF frame = pinnet.window->frame();
        return heightLimits ? frame.y() == visible.y() : frame.x() == visible.x();
    }, 3000));
}

TEST(PinnetGeometryOnTheDesktop, FitAndFillChosenFromTheContextualMenuKeepThePictureOnTheScreen) {
    RunningApplication app(false);
    Preferences::sharedPreferences().setWindowAnimation(false);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    ASSERT_EQ(screen.size(), QSize(1600, 1000));
    ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry(), screen);
    ShownPinnet pinnet(app, QSize(400, 100), QRectF(100, 100, 400, 100));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pinnet.window));
    // Fitting leaves out the strip of the menu-bar window along the top: the visible frame
    // is (0, 0, 1600, h).
    const double h = desktop::menuBarBottom(*app);
    ASSERT_LT(h, 1000);

    struct Case {
        const char* name;
        QSizeF size;
        QPointF origin;
        double rotation;
        const char* command;
        QRectF expected;  // within a pixel: the window's frame is in whole ones
    };
    const Case cases[] = {
        // Centred on the old frame the picture would start left of the screen and end
        // right of it.
        {"left edge", {500, 350}, {100, 120}, 0, "Zoom to Fit", {0, 0, 500 * h / 350, h}},
        {"right edge", {6000, 4000}, {-800, -500}, 0, "Zoom to Fit", {1600 - 1.5 * h, 0, 1.5 * h, h}},
        {"inside", {400, 300}, {600, 350}, 0, "Zoom to Fit", {800 - 2 * h / 3, 0, 4 * h / 3, h}},
        // Centred on the old frame it would reach under the menu-bar window.
        {"top edge", {800, 100}, {400, 950}, 0, "Zoom to Fit", {0, h - 200, 1600, 200}},
        // Turned upright, the filling picture is 1000 wide: centred by its unturned width it
        // would lie wholly left of the screen.
        {"turned", {400, 100}, {750, 150}, 90, "Fill Screen", {0, 0, 1000, 4000}},
        // As it lies it is as high as the screen and wider, centred as ever.
        {"as it lies", {400, 100}, {100, 100}, 0, "Fill Screen", {-1200, 0, 4000, 1000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pinnet.view->setSize(c.size, c.rotation, c.origin.x(), c.origin.y());
        ASSERT_TRUE(waitUntil([&] { return pinnet.window->frame().topLeft() == c.origin; }, 3000));
        pinnet.window->raise();
        // Where the pinnet shows: the menu-bar window lies above it.
        const QRegion shown = QRegion(pinnet.window->frameGeometry() & screen) - app->mainMenuWindow()->frameGeometry();
        QRect largest;
        for (const QRect& part : shown) {
            if (part.width() * part.height() > largest.width() * largest.height()) largest = part;
        }
        ASSERT_TRUE(desktop::clickWith(largest.center(), 3));
        QMenu* menu = desktop::openPopup();
        ASSERT_TRUE(menu);
        ASSERT_TRUE(desktop::choose(menu, {QStringLiteral("Size"), QString::fromLatin1(c.command)}));
        EXPECT_TRUE(waitUntil([&] {
            const QRectF frame = pinnet.window->frame();
            return std::abs(frame.x() - c.expected.x()) <= 1 && std::abs(frame.y() - c.expected.y()) <= 1 &&
                   std::abs(frame.width() - c.expected.width()) <= 1 && std::abs(frame.height() - c.expected.height()) <= 1;
        }, 3000)) << pinnet.window->frame().x() << "," << pinnet.window->frame().y() << " "
                  << pinnet.window->frame().width() << "x" << pinnet.window->frame().height();
        if (c.command == std::string_view("Zoom to Fit")) {
            EXPECT_FALSE(pinnet.window->frame().intersects(orvel::windowFrame(app->mainMenuWindow())));
        }
    }
}

TEST(PinnetGeometryOnTheDesktop, AnimatedResizeStepsWithTheTimer) {
    RunningApplication app(false);
    Preferences::sharedPreferences().setWindowAnimation(true);
    ShownPinnet pinnet(app, QSize(100, 100), QRectF(300, 300, 100, 100));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pinnet.window));

    app->registry().lock();
    pinnet.view->setSize(QSizeF(200, 160));
    app->registry().unlock();
    EXPECT_TRUE(pinnet.view->isAnimating());
    EXPECT_EQ(pinnet.view->size(), QSizeF(200, 160));
    EXPECT_TRUE(app->registry().windowsToUpdate().contains(pinnet.window));
    // The timer takes it to the end, centred on the old frame, and lets it go.
    EXPECT_TRUE(pinnet.frameIs(QRectF(250, 270, 200, 160)));
    EXPECT_TRUE(waitUntil([&] { return !pinnet.view->isAnimating(); }, 3000));

    // A change of rotation is applied at once; the same size with no origin does nothing.
    pinnet.view->setRotation(90);
    EXPECT_FALSE(pinnet.view->isAnimating());
    EXPECT_TRUE(pinnet.frameIs(QRectF(270, 250, 160, 200)));
    pinnet.view->setSize(QSizeF(200, 160));
    EXPECT_FALSE(pinnet.view->isAnimating());
    EXPECT_EQ(pinnet.window->frame(), QRectF(270, 250, 160, 200));
    // The same size with an origin glides there.
    pinnet.view->setSize(QSizeF(200, 160), QPointF(100, 120));
    EXPECT_TRUE(pinnet.frameIs(QRectF(100, 120, 160, 200)));
    Preferences::sharedPreferences().setWindowAnimation(false);
}

namespace {

TEST(PinnetGeometryOnTheDesktop, MinimizedPinnetShowsItsPictureAsWindowIcon) {
    RunningApplication app(false);
    ShownPinnet pinnet(app, QSize(64, 32), QRectF(300, 300, 64, 32));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pinnet.window));
    pinnet.window->showMinimized();
    ASSERT_TRUE(waitUntil([&] { return pinnet.window->isMinimized(); }, 3000));
    pinnet.view->updateAndFlush();
    const QImage icon = pinnet.window->windowIcon().pixmap(QSize(128, 128)).toImage();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.pixelColor(64, 64).rgb(), Red);
    EXPECT_EQ(icon.pixelColor(64, 10).alpha(), 0);

    pinnet.window->showNormal();
    ASSERT_TRUE(waitUntil([&] { return !pinnet.window->isMinimized(); }, 3000));
    pinnet.view->updateAndFlush();
    EXPECT_TRUE(pinnet.window->windowIcon().pixmap(QSize(128, 128)).toImage().pixelColor(64, 64).rgb() != Red);
}

}  // namespace

namespace {

TEST(PinnetGeometryOnTheDesktop, InspectorFrameIsClampedToWholeSizes) {
    RunningApplication app(false);
    const InspectorOutlets& ui = app->inspector().controls();
    Preferences::sharedPreferences().setWindowAnimation(false);
    ShownPinnet pinnet(app, QSize(80, 60), QRectF(200, 300, 80, 60));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pinnet.window));
    ASSERT_TRUE(ui.generalX && ui.generalY && ui.generalW && ui.generalH);
    struct Case {
        const char *w, *h;
        QSizeF size;
    } cases[] = {{"0", "40", {1, 40}}, {"20000", "40", {9999, 40}}, {"120", "-5", {120, 1}}, {"90.5", "70", {90.5, 70}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        ui.generalX->setText(QStringLiteral("150"));
        ui.generalY->setText(QStringLiteral("250"));
        ui.generalW->setText(QString::fromLatin1(c.w));
        ui.generalH->setText(QString::fromLatin1(c.h));
        app->sizeCommands().changeSize(nullptr);
        EXPECT_EQ(pinnet.view->size(), c.size);
        EXPECT_TRUE(waitUntil([&] { return pinnet.window->frame().topLeft() == QPointF(150, 250); }, 3000));
    }
}

}  // namespace

}  // namespace pinnet_geometry_test
