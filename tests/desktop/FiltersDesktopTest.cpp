// Filters and TV mode on real pinnets of loopback webcams: the inspector's filter
// pop-up chosen with the pointer, frames that keep arriving filtered, a list carried
// by a record and by copy and paste, and TV mode covering the X screen and coming back.
#include "DesktopSupport.h"
#include "MenuDriving.h"

#include "pinnet/ImageView.h"
#include "pinnet/PinnetFilters.h"
#include "pinnet/PinnetLevels.h"
#include "pinnet/MenuTags.h"
#include "pinnet/PinnetState.h"
#include "pinnet/PinnetWindow.h"
#include "PinnetDelegate.h"
#include "settings/Preferences.h"

#include "images/ImageLoading.h"
#include "interface/ScreenCoordinates.h"
#include "support/LoopbackHttpServer.h"
#include "support/PictureBytes.h"

#include <QAbstractItemView>
#include <QAction>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

using namespace glimmerdeck;
using desktop::RunningApplication;
using desktop::hasState;
using desktop::waitUntil;
using desktop::xGeometry;
using desktop::xOpacity;

namespace {

// TV mode on the 1600 x 1000 screen: the picture at the screen's width, 1200 high and
// centred; the window covers its part on the screen and the little beyond the screen's
// bottom that any window larger than the screen keeps.
bool showsTV(const PinnetWindow* window) {
    return window->frame() == orvel::modelRectFromQt(QRectF(0, -100, 1600, 1200)) &&
           xGeometry(window) == QRect(0, 0, 1600, 1032);
}

}  // namespace

namespace filters_desktop_test {

QRgb inverted(QRgb c) { return qRgb(255 - qRed(c), 255 - qGreen(c), 255 - qBlue(c)); }

// A screen pixel at a point of the model's coordinates.
QRgb screenPixel(QPointF modelPoint) {
    const QPointF qt = orvel::qtTopLeftFromModel(modelPoint, 1);
    return QGuiApplication::primaryScreen()->grabWindow(0, int(qt.x()), int(qt.y()), 1, 1).toImage().pixel(0, 0);
}

// The whole screen, also kept as a picture in the build folder for whoever reads the run.
QImage screenshot(const QString& name) {
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/../") + name + QStringLiteral(".png");
    desktop::run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path});
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

// A camera on the loopback server whose every answer is a new picture, in turn of the
// colours given.
struct Camera {
    testsupport::LoopbackHttpServer server;
    std::atomic<int> served{0};
    QList<QRgb> colours;
    QSize size;

    Camera(QList<QRgb> turn, QSize pixels) : colours(std::move(turn)), size(pixels) {
        server.setHandler([this](const testsupport::HttpRequestRecord&) {
            const QRgb colour = colours[served++ % colours.size()];
            return testsupport::HttpAnswer::ok(bytes(colour).toStdString(), "image/png");
        });
    }
    QByteArray bytes(QRgb colour) const {
        return testsupport::encodedPicture(size.width(), size.height(), "PNG", colour);
    }
    orvel::Url url() { return orvel::Url::fromString(QString::fromStdString(server.url("/cam.png"))); }
};

// A refreshing pinnet of the camera, current, at a frame of the model's coordinates.
PinnetWindow* openCamera(PinnetDelegate& app, Camera& camera, const QRectF& frame, qint64 level, double interval) {
    const QByteArray first = camera.bytes(camera.colours.first());
    auto view = ImageView::initWithSize(frame.size(), orvel::initWithDownloadedData(first, true), first, false,
                                        camera.url(), camera.url(), false, QString(), QString(), std::nullopt, false,
                                        1.0, false, false);
    auto* window = new PinnetWindow(view, frame);
    app.registry().lock();
    app.registry().sendWindowToFront(window, level);
    app.registry().activateWindow(window);
    app.registry().unlock();
    if (!QTest::qWaitForWindowExposed(window)) ADD_FAILURE() << "the pinnet was not shown";
    if (interval > 0) {
        view->refresher().initThreadsWithInterval(interval, std::nullopt, false, 0, false);
        view->refresher().startThreads();
    }
    return window;
}

void closeAll(PinnetDelegate& app) { EXPECT_TRUE(desktop::closeAllPinnets(app)); }

// The inspector's pop-up, opened and chosen with the pointer, gives the current webcam
// pinnet the negative; the frames that arrive later come inverted too.
TEST(FiltersOnTheDesktop, TheInspectorsNegativeInvertsAWebcamFrameAfterFrame) {
    RunningApplication app(false);
    const InspectorOutlets& ui = app->inspector().controls();
    Preferences::sharedPreferences().setWindowAnimation(false);
    const QRgb red = qRgb(220, 40, 60), blue = qRgb(30, 60, 210), green = qRgb(40, 200, 70);
    Camera camera({red, blue, green}, QSize(120, 90));
    PinnetWindow* window = openCamera(*app, camera, QRectF(100, 100, 120, 90), NormalWindowLevel, 0);
    const QPointF centre(160, 145);
    ASSERT_TRUE(waitUntil([&] { return screenPixel(centre) == red; }));

    // The inspector away from the pinnet, on its filter tab (a click on the tab).
    QDialog* inspector = ui.inspectorDlg;
    ASSERT_TRUE(inspector && ui.inspectorTabView && ui.filterPopup);
    inspector->move(800, 100);
    inspector->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(inspector));
    QTabBar* tabs = ui.inspectorTabView->tabBar();
    const int filterTab = ui.inspectorTabView->indexOf(ui.filterPopup->parentWidget());
    ASSERT_GE(filterTab, 0);
    ASSERT_TRUE(desktop::clickAt(tabs->mapToGlobal(tabs->tabRect(filterTab).center())));
    ASSERT_TRUE(waitUntil([&] { return ui.filterPopup->isVisible(); }));

    // The pop-up opened by a click, its item chosen by another.
    QComboBox* popup = ui.filterPopup;
    ASSERT_TRUE(desktop::clickAt(popup->mapToGlobal(popup->rect().center())));
    QAbstractItemView* list = popup->view();
    ASSERT_TRUE(waitUntil([&] { return list->isVisible(); }));
    const QModelIndex negative = list->model()->index(FilterNegative - 1, 0);
    list->scrollTo(negative);
    QTest::qWait(200);
    ASSERT_TRUE(desktop::clickAt(list->viewport()->mapToGlobal(list->visualRect(negative).center())));
    ASSERT_TRUE(waitUntil([&] { return window->pinnetView()->filterList().lastFilter() == FilterNegative; }));
    // The pop-up keeps the choice, for Again.
    EXPECT_EQ(popup->currentIndex(), FilterNegative - 1);
    EXPECT_TRUE(waitUntil([&] { return screenPixel(centre) == inverted(red); }));
    screenshot(QStringLiteral("filters-negative"));

    // The camera goes on: its next pictures reach the screen inverted, and never plain.
    window->pinnetView()->refresher().initThreadsWithInterval(1, std::nullopt, false, 0, false);
    window->pinnetView()->refresher().startThreads();
    bool plain = false;
    auto seen = [&](QRgb colour) {
        return waitUntil([&] {
            const QRgb now = screenPixel(centre);
            plain = plain || now == blue || now == green;
            return now == inverted(colour);
        }, 15000);
    };
    EXPECT_TRUE(seen(blue));
    EXPECT_TRUE(seen(green));
    EXPECT_FALSE(plain);
    closeAll(*app);
}

// A pinnet's list goes into its record; the record opened again gives a pinnet with the
// same list, showing its picture through it.
TEST(FiltersOnTheDesktop, TheListSurvivesARecordReopened) {
    RunningApplication app(false);
    const QRgb colour = qRgb(200, 120, 40);
    Camera camera({colour}, QSize(80, 60));
    PinnetWindow* window = openCamera(*app, camera, QRectF(200, 200, 80, 60), NormalWindowLevel, 0);
    QAction negative, gray;
    orvel::setTag(&negative, FilterNegative + MenuTag::FilterKindBase);
    orvel::setTag(&gray, FilterGray + MenuTag::FilterKindBase);
    app->sendAction(QStringLiteral("filter:"), &negative);
    app->sendAction(QStringLiteral("filter:"), &gray);
    const QVariantList list = window->pinnetView()->filterList().filters();
    ASSERT_EQ(list.size(), 2);

    const PinnetStateRef record = makeStateForWindow(*window, false);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->value(StateKey::FilterList).toList(), list);
    (*record)[StateKey::X] = 400;
    closeAll(*app);

    app->loaders().loadState(record);
    PinnetWindow* reopened = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        app->registry().lock();
        reopened = app->registry().windows().isEmpty() ? nullptr : app->registry().windows().last();
        app->registry().unlock();
        return reopened && reopened->isVisible();
    }, 15000));
    EXPECT_EQ(reopened->pinnetView()->filterList().filters(), list);
    // The gray of the negative, on the screen.
    const QRgb n = inverted(colour);
    const int g = int(0.299f * qRed(n) + 0.587f * qGreen(n) + 0.114f * qBlue(n) + 0.5f);
    const QRectF frame = reopened->frame();
    EXPECT_TRUE(waitUntil([&] { return screenPixel(frame.center()) == qRgb(g, g, g); }));
    closeAll(*app);
}

// Copy Filters on one pinnet and Paste Filters on another: the second shows its picture
// as the first does.
TEST(FiltersOnTheDesktop, CopiedFiltersGiveTheSamePixels) {
    RunningApplication app(false);
    Camera camera({qRgb(90, 160, 230)}, QSize(80, 60));
    PinnetWindow* first = openCamera(*app, camera, QRectF(100, 300, 80, 60), NormalWindowLevel, 0);
    QAction rotate;
    orvel::setTag(&rotate, FilterRotateColors + MenuTag::FilterKindBase);
    app->sendAction(QStringLiteral("filter:"), &rotate);
    app->sendAction(QStringLiteral("copyFilters:"), nullptr);
    PinnetWindow* second = openCamera(*app, camera, QRectF(300, 300, 80, 60), NormalWindowLevel, 0);
    ASSERT_EQ(app->registry().currentWindow(), second);
    app->sendAction(QStringLiteral("pasteFilters:"), nullptr);
    EXPECT_EQ(second->pinnetView()->filterList().filters(), first->pinnetView()->filterList().filters());
    EXPECT_TRUE(waitUntil([&] { return screenPixel(QPointF(340, 330)) == qRgb(160, 230, 90); }));
    EXPECT_EQ(screenPixel(QPointF(140, 330)), screenPixel(QPointF(340, 330)));
    closeAll(*app);
}

// TV on a 320 x 240 webcam of the desktop band: the window covers the X screen in the
// window manager's above layer, opaque, every second row dimmed; TV again brings back
// its list, frame, rotation, level, shadow and opacity, on the desktop again.
TEST(FiltersOnTheDesktop, TVCoversTheScreenAndComesBack) {
    RunningApplication app(false);
    Preferences::sharedPreferences().setWindowAnimation(false);
    // Two pictures in turn, so that new frames keep arriving; dimmed they are alike.
    const QRgb colour = qRgb(200, 180, 160), other = qRgb(208, 188, 168), dimmed = qRgb(3, 2, 2);
    Camera camera({colour, other}, QSize(320, 240));
    PinnetWindow* window = openCamera(*app, camera, QRectF(200, 200, 160, 120), DesktopWindowLevel + 1, 1);
    ImageView& view = *window->pinnetView();
    QAction gray;
    orvel::setTag(&gray, FilterGray + MenuTag::FilterKindBase);
    app->sendAction(QStringLiteral("filter:"), &gray);
    view.setShadow(true);
    window->setOpacity(0.6);
    view.setRotation(10);
    const QRectF frame = window->frame();
    const QRect placed = xGeometry(window);
    ASSERT_TRUE(waitUntil([&] { return hasState(window, "_NET_WM_STATE_BELOW"); }));

    app->sendAction(QStringLiteral("TV:"), nullptr);
    ASSERT_TRUE(view.isTV());
    // 1600 x 1000: the picture at the screen's width is 1200 high, centred.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    ASSERT_EQ(screen, QRect(0, 0, 1600, 1000));
    EXPECT_TRUE(waitUntil([&] { return showsTV(window); }))
        << qPrintable(QStringLiteral("%1 %2 %3 %4").arg(xGeometry(window).x()).arg(xGeometry(window).y())
                          .arg(xGeometry(window).width()).arg(xGeometry(window).height()));
    EXPECT_TRUE(waitUntil([&] { return hasState(window, "_NET_WM_STATE_ABOVE") && !hasState(window, "_NET_WM_STATE_BELOW"); }));
    EXPECT_EQ(window->level(), FloatingWindowLevel + 1);
    EXPECT_DOUBLE_EQ(window->windowOpacity(), 1.0);
    EXPECT_FALSE(view.hasShadow());

    // Every second row of the screen dimmed to a 64th, the others as the camera sends.
    ASSERT_TRUE(waitUntil([&] {
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, 800, 400, 1, 8).toImage();
        return shot.pixel(0, 0) != shot.pixel(0, 1);
    }));
    const QImage shot = screenshot(QStringLiteral("filters-tv"));
    for (int y = 400; y < 420; y += 2) {
        const QRgb a = shot.pixel(800, y), b = shot.pixel(800, y + 1);
        const QRgb bright = qRed(a) > qRed(b) ? a : b, dim = qRed(a) > qRed(b) ? b : a;
        EXPECT_TRUE(bright == colour || bright == other) << y;
        EXPECT_EQ(dim, dimmed) << y;
    }
    // New frames keep coming through the TV chain, and the TV frame stays.
    const int served = camera.served.load();
    EXPECT_TRUE(waitUntil([&] { return camera.served.load() >= served + 2; }, 10000));
    EXPECT_TRUE(showsTV(window));
    {
        // A replay under way passes through the intermediate size.
        std::lock_guard<std::mutex> replay(view.filterList().lock());
        EXPECT_EQ(view.originalSize(), QSizeF(1600, 1200));
    }

    app->sendAction(QStringLiteral("TV:"), nullptr);
    EXPECT_FALSE(view.isTV());
    const QVariantList own{QVariantMap{{FilterKey::Filter, qint64(FilterGray)}}};
    EXPECT_EQ(view.filterList().filters(), own);
    EXPECT_EQ(window->frame(), frame);
    EXPECT_TRUE(waitUntil([&] { return xGeometry(window) == placed; }))
        << qPrintable(QStringLiteral("%1 %2 %3 %4").arg(xGeometry(window).x()).arg(xGeometry(window).y())
                          .arg(xGeometry(window).width()).arg(xGeometry(window).height()));
    EXPECT_EQ(view.rotation(), 10);
    EXPECT_EQ(window->level(), DesktopWindowLevel + 1);
    EXPECT_TRUE(waitUntil([&] { return hasState(window, "_NET_WM_STATE_BELOW") && !hasState(window, "_NET_WM_STATE_ABOVE"); }));
    EXPECT_TRUE(view.hasShadow());
    // The pointer rested on the TV picture, which covered the screen: the pinnet stays
    // opaque under it until the next tick finds the pointer elsewhere.
    EXPECT_TRUE(waitUntil([&] { return std::abs(window->windowOpacity() - 0.6) < 0.01; }))
        << window->windowOpacity();
    closeAll(*app);
}

// Pinnet > Filters > Negative from the menu bar with the pointer on the webcam clicked
// last: its pixels inverted, and the frames that arrive later too.
TEST(FiltersOnTheDesktop, TheMenuBarsNegativeInvertsAWebcamFrameAfterFrame) {
    RunningApplication app(false);
    ASSERT_TRUE(app->menuBar().outlets().mainMenu && QTest::qWaitForWindowExposed(app->mainMenuWindow()));
    Preferences::sharedPreferences().setWindowAnimation(false);
    const QRgb red = qRgb(220, 40, 60), blue = qRgb(30, 60, 210);
    Camera camera({red, blue}, QSize(120, 90));
    PinnetWindow* window = openCamera(*app, camera, QRectF(100, 100, 120, 90), NormalWindowLevel, 0);
    const QPointF centre(160, 145);
    ASSERT_TRUE(waitUntil([&] { return screenPixel(centre) == red; }));
    ASSERT_TRUE(desktop::clickWith(window->geometry().center(), 1));
    ASSERT_TRUE(waitUntil([&] { return app->registry().currentWindow() == window; }));

    ASSERT_TRUE(desktop::chooseFromBar(*app, QStringLiteral("Pinnet"), {QStringLiteral("Filters"), QStringLiteral("Negative")}));
    EXPECT_EQ(window->pinnetView()->filterList().lastFilter(), FilterNegative);
    EXPECT_EQ(window->pinnetView()->filterList().filters().size(), 1);
    EXPECT_TRUE(waitUntil([&] { return screenPixel(centre) == inverted(red); }));
    screenshot(QStringLiteral("filters-menu-negative"));

    window->pinnetView()->refresher().initThreadsWithInterval(1, std::nullopt, false, 0, false);
    window->pinnetView()->refresher().startThreads();
    bool plain = false;
    EXPECT_TRUE(waitUntil([&] {
        const QRgb now = screenPixel(centre);
        plain = plain || now == red || now == blue;
        return now == inverted(blue);
    }, 15000));
    EXPECT_FALSE(plain);
    closeAll(*app);
}

// The contextual menu's Filters give one pinnet a list; Edit > Copy Filters and, on
// another pinnet clicked, Edit > Paste Filters give the second the same pixels. Before
// anything is copied Paste Filters is disabled, and Copy Filters without a list too.
TEST(FiltersOnTheDesktop, FiltersCopiedAndPastedFromTheMenus) {
    RunningApplication app(false);
    ASSERT_TRUE(app->menuBar().outlets().mainMenu && QTest::qWaitForWindowExposed(app->mainMenuWindow()));
    Camera camera({qRgb(90, 160, 230)}, QSize(80, 60));
    PinnetWindow* first = openCamera(*app, camera, QRectF(100, 300, 80, 60), NormalWindowLevel, 0);
    PinnetWindow* second = openCamera(*app, camera, QRectF(300, 300, 80, 60), NormalWindowLevel, 0);
    ASSERT_TRUE(desktop::clickWith(first->geometry().center(), 1));
    ASSERT_TRUE(waitUntil([&] { return app->registry().currentWindow() == first; }));
    QMenu* edit = desktop::openBarMenu(app->menuBar().outlets().mainMenu, QStringLiteral("Edit"));
    ASSERT_TRUE(edit);
    EXPECT_FALSE(desktop::itemTitled(edit, QStringLiteral("Copy Filters"))->isEnabled());
    EXPECT_FALSE(desktop::itemTitled(edit, QStringLiteral("Paste Filters"))->isEnabled());
    ASSERT_TRUE(desktop::closeMenus());

    ASSERT_TRUE(desktop::clickWith(first->geometry().center(), 3));
    QMenu* contextual = desktop::openPopup();
    ASSERT_TRUE(contextual);
    ASSERT_TRUE(desktop::choose(contextual, {QStringLiteral("Filters"), QStringLiteral("Rotate Colours")}));
    ASSERT_TRUE(desktop::clickWith(first->geometry().center(), 3));
    contextual = desktop::openPopup();
    ASSERT_TRUE(contextual);
    ASSERT_TRUE(desktop::choose(contextual, {QStringLiteral("Filters"), QStringLiteral("Negative")}));
    const QVariantList list{QVariantMap{{FilterKey::Filter, qint64(FilterRotateColors)}},
                            QVariantMap{{FilterKey::Filter, qint64(FilterNegative)}}};
    EXPECT_EQ(first->pinnetView()->filterList().filters(), list);
    EXPECT_TRUE(second->pinnetView()->filterList().filters().isEmpty());
    const QRgb shown = inverted(qRgb(160, 230, 90));
    EXPECT_TRUE(waitUntil([&] { return screenPixel(QPointF(140, 330)) == shown; }));

    ASSERT_TRUE(desktop::chooseFromBar(*app, QStringLiteral("Edit"), {QStringLiteral("Copy Filters")}));
    ASSERT_TRUE(desktop::clickWith(second->geometry().center(), 1));
    ASSERT_TRUE(waitUntil([&] { return app->registry().currentWindow() == second; }));
    edit = desktop::openBarMenu(app->menuBar().outlets().mainMenu, QStringLiteral("Edit"));
    ASSERT_TRUE(edit);
    EXPECT_TRUE(desktop::itemTitled(edit, QStringLiteral("Paste Filters"))->isEnabled());
    EXPECT_FALSE(desktop::itemTitled(edit, QStringLiteral("Copy Filters"))->isEnabled());  // it has none
    ASSERT_TRUE(desktop::choose(edit, {QStringLiteral("Paste Filters")}));
    EXPECT_EQ(second->pinnetView()->filterList().filters(), list);
    EXPECT_TRUE(waitUntil([&] { return screenPixel(QPointF(340, 330)) == shown; }));
    screenshot(QStringLiteral("filters-menu-pasted"));
    closeAll(*app);
}

// TV from the contextual menu of a 320 x 240 webcam, put on the desktop band, turned,
// made less opaque and filtered from the same menu (and given a shadow): the window
// covers the X screen above other windows, opaque, without shadow, its item checked;
// TV from the contextual menu again brings back its list, frame, rotation, level,
// shadow and opacity.
TEST(FiltersOnTheDesktop, TVFromTheContextualMenuAndBack) {
    RunningApplication app(false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app->mainMenuWindow()));
    Preferences::sharedPreferences().setWindowAnimation(false);
    Camera camera({qRgb(200, 180, 160)}, QSize(320, 240));
    PinnetWindow* window = openCamera(*app, camera, QRectF(200, 200, 160, 120), NormalWindowLevel, 0);
    ImageView& view = *window->pinnetView();
    const auto chooseOnWindow = [&](const QStringList& path) {
        if (!desktop::clickWith(window->geometry().center(), 3)) return false;
        QMenu* contextual = desktop::openPopup();
        return contextual && desktop::choose(contextual, path);
    };
    ASSERT_TRUE(chooseOnWindow({QStringLiteral("Filters"), QStringLiteral("Gray")}));
    ASSERT_TRUE(chooseOnWindow({QStringLiteral("Desktop")}));
    ASSERT_TRUE(chooseOnWindow({QStringLiteral("Rotate Right")}));
    ASSERT_TRUE(chooseOnWindow({QStringLiteral("Less Opaque")}));
    view.setShadow(true);
    const QVariantList own{QVariantMap{{FilterKey::Filter, qint64(FilterGray)}}};
    ASSERT_EQ(view.filterList().filters(), own);
    const double rotation = view.rotation();
    const qint64 level = window->level();
    EXPECT_NE(rotation, 0);
    EXPECT_LT(level, NormalWindowLevel);
    ASSERT_TRUE(waitUntil([&] { return hasState(window, "_NET_WM_STATE_BELOW"); }));
    // Away from the pointer, which makes a pinnet opaque while it rests there.
    ASSERT_TRUE(desktop::moveMouseTo(QPoint(1500, 950)));
    ASSERT_TRUE(waitUntil([&] { return window->windowOpacity() < 0.99 && xOpacity(window) < 0.99; }));
    const double opacity = window->windowOpacity();
    const QRectF frame = window->frame();
    const QRect placed = xGeometry(window);

    ASSERT_TRUE(desktop::clickWith(window->geometry().center(), 3));
    QMenu* contextual = desktop::openPopup();
    ASSERT_TRUE(contextual);
    EXPECT_FALSE(desktop::itemTitled(contextual, QStringLiteral("TV"))->isChecked());
    ASSERT_TRUE(desktop::choose(contextual, {QStringLiteral("TV")}));
    EXPECT_TRUE(view.isTV());
    EXPECT_TRUE(waitUntil([&] { return showsTV(window); }));
    EXPECT_TRUE(waitUntil([&] { return hasState(window, "_NET_WM_STATE_ABOVE") && !hasState(window, "_NET_WM_STATE_BELOW"); }));
    EXPECT_EQ(window->level(), FloatingWindowLevel + 1);
    EXPECT_TRUE(waitUntil([&] { return xOpacity(window) == 1.0; }));
    EXPECT_FALSE(view.hasShadow());
    EXPECT_EQ(view.rotation(), 0);
    EXPECT_TRUE(waitUntil([&] {
        const QImage rows = QGuiApplication::primaryScreen()->grabWindow(0, 800, 400, 1, 2).toImage();
        return rows.pixel(0, 0) != rows.pixel(0, 1);
    }));
    screenshot(QStringLiteral("filters-menu-tv"));

    ASSERT_TRUE(desktop::clickWith(QPoint(800, 500), 3));
    contextual = desktop::openPopup();
    ASSERT_TRUE(contextual);
    EXPECT_TRUE(desktop::itemTitled(contextual, QStringLiteral("TV"))->isChecked());
    ASSERT_TRUE(desktop::choose(contextual, {QStringLiteral("TV")}));
    EXPECT_FALSE(view.isTV());
    EXPECT_EQ(view.filterList().filters(), own);
    EXPECT_EQ(window->frame(), frame);
    EXPECT_TRUE(waitUntil([&] { return xGeometry(window) == placed; }))
        << qPrintable(QStringLiteral("%1 %2 %3 %4").arg(xGeometry(window).x()).arg(xGeometry(window).y())
                          .arg(xGeometry(window).width()).arg(xGeometry(window).height()));
    EXPECT_EQ(view.rotation(), rotation);
    EXPECT_EQ(window->level(), level);
    EXPECT_TRUE(waitUntil([&] { return hasState(window, "_NET_WM_STATE_BELOW") && !hasState(window, "_NET_WM_STATE_ABOVE"); }));
    EXPECT_TRUE(view.hasShadow());
    ASSERT_TRUE(desktop::moveMouseTo(QPoint(1500, 950)));
    EXPECT_TRUE(waitUntil([&] { return std::abs(xOpacity(window) - opacity) < 0.01; })) << xOpacity(window);
    EXPECT_NEAR(window->windowOpacity(), opacity, 0.01);
    screenshot(QStringLiteral("filters-menu-tv-back"));
    closeAll(*app);
}

}  // namespace filters_desktop_test
