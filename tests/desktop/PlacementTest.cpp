#include "DesktopSupport.h"
#include "MenuDriving.h"

#include "PinnetDelegate.h"
#include "settings/Preferences.h"

#include "interface/FrameAutosave.h"
#include "interface/ScreenCoordinates.h"

#include <QDialog>
#include <QGuiApplication>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QScreen>

#include <gtest/gtest.h>

#include <functional>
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
    app->registry().lock();
    app->registry().cascade().restart();
    app->registry().unlock();
    // Worker threads place without asking Qt for screens.
    PlacementRequest request;
    request.pixelSize = request.size = QSizeF(120, 90);
    Placement first, second;
    std::thread loader([&] {
        first = app->placeNewPinnet(request);
        second = app->placeNewPinnet(request);
    });
    loader.join();
    // The menu-bar window along the top reaches deeper than the first place, 40 points
    // under the top: the cascade starts just under it.
    const double under = desktop::menuBarBottom(*app);
    ASSERT_LT(under, screen.frame.height() - 40);
    EXPECT_EQ(screen.visibleFrame, QRectF(0, 0, screen.frame.width(), under));
    EXPECT_EQ(first.origin, QPointF(20, under - 90));
    EXPECT_EQ(second.origin, QPointF(40, under - 20 - 90));
    EXPECT_EQ(first.size, QSizeF(120, 90));
    app->registry().lock();
    EXPECT_EQ(app->registry().cascade().windowIndex, 2);
    app->registry().unlock();
}

// A new picture opens clear of the menu-bar window while it lies along the top of the
// screen, and fits into what is left under it, wholly; hidden from its own menu, or
// dragged down the screen by its title bar, it leaves the whole screen to new pictures
// again.
TEST(PlacementOnTheDesktop, NewPicturesOpenClearOfTheMenuBarAlongTheTop) {
    RunningApplication app(false);
    QMainWindow* bar = app->mainMenuWindow();
    ASSERT_TRUE(bar && QTest::qWaitForWindowExposed(bar));
    // Taller than the screen's free height whatever the bar takes: it opens shrunk to it.
    Preferences::sharedPreferences().setInitialSizeOfImages(InitialSizeShrinkToVisible);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("tall.png"));
    QImage tall(QSize(200, 2000), QImage::Format_RGB888);
    tall.fill(Qt::darkCyan);
    ASSERT_TRUE(tall.save(file, "PNG"));
    const double screenTop = QGuiApplication::primaryScreen()->geometry().height();

    const auto hide = [&] {
        return desktop::chooseFromBar(*app, QStringLiteral("Glimmerdeck"), {QStringLiteral("Hide Menu Bar")}) &&
               waitUntil([&] { return !bar->isVisible(); });
    };
    const auto showAgain = [&] {
        app->toggleInterface(nullptr);
        return QTest::qWaitForWindowExposed(bar);
    };
    const auto dragDown = [&] {
        const QRect at = bar->frameGeometry();
        const QPoint title(at.x() + 200, at.y() + 8);
        return desktop::drag(title, title + QPoint(0, 400)) &&
               waitUntil([&] { return bar->frameGeometry().top() == at.top() + 400; });
    };
    struct Step {
        const char* name;
        std::function<bool()> act;
        bool alongTheTop;
    };
    const Step steps[] = {
        {"along the top", [] { return true; }, true},
        {"hidden from its menu", hide, false},
        {"shown again", showAgain, true},
        {"dragged down the screen", dragDown, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_TRUE(step.act());
        // The free height: up to the bar, or the whole screen's. The picture shrunk to it
        // fills it, from the bottom up.
        const double free = step.alongTheTop ? desktop::menuBarBottom(*app) : screenTop;
        ASSERT_TRUE(app->openDocument(file));
        ASSERT_TRUE(waitUntil([&] { return app->registry().windows().size() == 1 && app->registry().windows().first()->isVisible(); }, 15000));
        const QRectF frame = app->registry().windows().first()->frame();
        EXPECT_NEAR(frame.x(), 20, 1);
        EXPECT_NEAR(frame.y(), 0, 1);
        EXPECT_NEAR(frame.height(), free, 1);
        EXPECT_NEAR(frame.width(), 200 * free / 2000, 1);
        if (step.alongTheTop) {
            EXPECT_FALSE(frame.intersects(orvel::windowFrame(bar)));
        }
        ASSERT_TRUE(desktop::closeAllPinnets(*app));
        ASSERT_TRUE(waitUntil([&] { return app->registry().windows().isEmpty(); }));
    }
}

namespace {
// The headless desktop's one screen split into a left and a right half, as two monitors
// side by side; joined again when the test ends, whatever it found.
class SplitScreen {
public:
    explicit SplitScreen(QSize whole) : _half(whole.width() / 2, whole.height()) {
        const auto monitor = [&](const char* name, int x, const char* output) {
            return desktop::run(QStringLiteral("xrandr"),
                                {QStringLiteral("--setmonitor"), QLatin1String(name),
                                 QStringLiteral("%1/200x%2/200+%3+0").arg(_half.width()).arg(_half.height()).arg(x),
                                 QLatin1String(output)});
        };
        _split = monitor("left", 0, "screen") && monitor("right", _half.width(), "none");
    }
    ~SplitScreen() {
        desktop::run(QStringLiteral("xrandr"), {QStringLiteral("--delmonitor"), QStringLiteral("right")});
        desktop::run(QStringLiteral("xrandr"), {QStringLiteral("--delmonitor"), QStringLiteral("left")});
        waitUntil([] { return QGuiApplication::screens().size() == 1; });
    }
    bool split() const { return _split; }
    QSize half() const { return _half; }

private:
    QSize _half;
    bool _split = false;
};
}  // namespace

// New pictures open on the screen of the window in use: the main screen follows the
// screens as they are split, and a panel in use as it is dragged from one to the other.
TEST(PlacementOnTheDesktop, TheMainScreenFollowsTheScreensAndThePanelInUse) {
    RunningApplication app(false);
    const QSize whole = QGuiApplication::primaryScreen()->geometry().size();
    // The inspector opens along the right edge; in use once clicked on its title bar.
    app->orderFrontInspectorPanel();
    QDialog* panel = app->inspector().controls().inspectorDlg;
    ASSERT_TRUE(panel && QTest::qWaitForWindowExposed(panel));
    const auto grip = [&] { return panel->frameGeometry().topLeft() + QPoint(40, 8); };
    ASSERT_TRUE(desktop::clickAt(grip()));
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == panel; }));
    const auto mainScreenIs = [&](QRectF frame) {
        return waitUntil([&] { return app->mainScreen().frame == frame; });
    };
    ASSERT_TRUE(mainScreenIs(QRectF(QPointF(0, 0), QSizeF(whole))));

    SplitScreen screens(whole);
    ASSERT_TRUE(screens.split());
    ASSERT_TRUE(waitUntil([] { return QGuiApplication::screens().size() == 2; }));
    const int width = screens.half().width();
    const QRectF left(0, 0, width, whole.height()), right(width, 0, width, whole.height());

    // Dragged by its title bar from one half to the other, and back.
    const struct {
        int left;
        QRectF screen;
    } drags[] = {{0, left}, {width, right}, {0, left}};
    for (const auto& d : drags) {
        SCOPED_TRACE(d.left);
        ASSERT_TRUE(desktop::drag(grip(), grip() + QPoint(d.left - panel->frameGeometry().left(), 0)));
        ASSERT_TRUE(waitUntil([&] { return panel->frameGeometry().left() == d.left; }));
        ASSERT_EQ(QApplication::activeWindow(), panel);
        EXPECT_TRUE(mainScreenIs(d.screen));
    }
}
