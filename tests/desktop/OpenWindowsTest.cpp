#include "DesktopSupport.h"

#include "opening/RecentDocuments.h"
#include "pinnet/PinnetLevels.h"
#include "pinnet/PinnetState.h"
#include "pinnet/PinnetWindow.h"
#include "settings/Preferences.h"

#include "interface/ScreenCoordinates.h"
#include "interface/X11Connection.h"
#include "platform/Log.h"
#include "support/LogCapture.h"

#include <QDomDocument>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <new>

using namespace glimmerdeck;
using desktop::closeAllPinnets;
using desktop::frameExtents;
using desktop::makeView;
using desktop::RunningApplication;
using desktop::waitUntil;

namespace open_windows_test {

// A record as the open requests build it for a new picture.
PinnetStateRef newRecord(const QString& url) {
    return makeStateForURL({.url = url, .level = DefaultLevelMarker, .shadow = true, .alpha = 1.0, .runMode = 2});
}

// Queues the view with its record as a loader thread does and waits for the tick to
// open its window.
PinnetWindow* openThroughTheTick(glimmerdeck::PinnetDelegate& delegate, const std::shared_ptr<ImageView>& view,
                                 const PinnetStateRef& state, QPointF origin, double interval = 0) {
    ViewToOpen viewToOpen{.view = view, .state = state, .runMode = RunModeRunning, .interval = float(interval),
                          .origin = origin, .size = view->size()};
    delegate.registry().lock();
    const qsizetype before = delegate.registry().windows().size();
    delegate.registry().queueViewToOpen(std::move(viewToOpen));
    delegate.registry().unlock();
    if (!waitUntil([&] { return delegate.registry().windows().size() > before; })) return nullptr;
    delegate.registry().lock();
    PinnetWindow* window = delegate.registry().windows().last();
    delegate.registry().unlock();
    return window;
}

// A picture file of one colour in the folder.
QString writePicture(const QTemporaryDir& dir, const QString& name, QSize size, QRgb colour) {
    const QString path = dir.filePath(name);
    QImage raster(size, QImage::Format_RGB888);
    raster.fill(colour);
    return raster.save(path) ? path : QString();
}

TEST(OpeningWindows, APictureFileShowsAtItsPlaceWithoutFrameAndBecomesARecentDocument) {
    RunningApplication app(false);
    QTemporaryDir dir;
    const QString path = writePicture(dir, QStringLiteral("Harbour view.png"), QSize(120, 90), qRgb(30, 170, 90));
    ASSERT_FALSE(path.isEmpty());

    app->registry().lock();
    app->registry().cascade().restart();
    app->registry().unlock();
    PlacementRequest request;
    request.pixelSize = request.size = QSizeF(120, 90);
    const Placement place = app->placeNewPinnet(request);
    const orvel::Url url = orvel::Url::fileURLWithPath(path);
    auto view = makeView(QSize(120, 90), qRgb(30, 170, 90), url);
    PinnetWindow* window = openThroughTheTick(*app, view, newRecord(path), place.origin);
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(app->registry().currentWindow(), window);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Harbour view.png"));
    EXPECT_EQ(window->frame(), QRectF(place.origin, QSizeF(120, 90)));
    EXPECT_EQ(window->level(), NormalWindowLevel);  // the default level preference
    EXPECT_EQ(view->window(), window);

    // No decoration around it, and on the screen the picture's pixels where it lies.
    EXPECT_TRUE(waitUntil([&] { return !frameExtents(window).isEmpty(); }));
    EXPECT_EQ(frameExtents(window), (QList<quint32>{0, 0, 0, 0}));
    const QRect onScreen = window->frameGeometry();
    QImage shot;
    EXPECT_TRUE(waitUntil([&] {
        shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        return shot.pixel(onScreen.center()) == qRgb(30, 170, 90);
    })) << "the centre shows " << std::hex << shot.pixel(onScreen.center());
    for (QPoint corner : {onScreen.topLeft(), onScreen.bottomRight() - QPoint(0, 0)})
        EXPECT_EQ(shot.pixel(corner), qRgb(30, 170, 90)) << corner.x() << "," << corner.y();
    EXPECT_NE(shot.pixel(onScreen.topLeft() - QPoint(0, 3)), qRgb(30, 170, 90));  // no title bar above

    // The desktop's recent documents know the file, once however often it opens.
    auto recentHrefs = [] {
        QFile file(recentDocumentsPath());
        QDomDocument doc;
        QStringList hrefs;
        if (!file.open(QIODevice::ReadOnly) || !doc.setContent(&file, true)) return hrefs;
        for (QDomElement e = doc.documentElement().firstChildElement(QStringLiteral("bookmark")); !e.isNull();
             e = e.nextSiblingElement(QStringLiteral("bookmark")))
            hrefs.append(e.attribute(QStringLiteral("href")));
        return hrefs;
    };
    const QString href = QStringLiteral("file://") + QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
    // Written by a worker, off the main thread.
    EXPECT_TRUE(waitUntil([&] { return recentHrefs().count(href) == 1; })) << qPrintable(recentHrefs().join(u' '));
    ASSERT_TRUE(openThroughTheTick(*app, makeView(QSize(120, 90), qRgb(30, 170, 90), url), newRecord(path), place.origin));
    EXPECT_TRUE(waitUntil([&] { return app->recentDocuments().idle(); }));
    EXPECT_EQ(recentHrefs().count(href), 1);

    // The Windows menu lists each open pinnet by its title.
    auto windowsMenuTitles = [&] {
        QStringList titles;
        for (QAction* menu : app->menuBar().outlets().mainMenu->actions()) {
            if (menu->menu() && menu->text() == QLatin1String("Window")) {
                for (QAction* item : menu->menu()->actions()) {
                    if (item->objectName() == QLatin1String("windowsMenuEntry")) titles.append(item->text());
                }
            }
        }
        return titles;
    };
    EXPECT_EQ(windowsMenuTitles(), QStringList(2, QStringLiteral("Harbour view.png")));
    EXPECT_TRUE(closeAllPinnets(*app));
    EXPECT_TRUE(windowsMenuTitles().isEmpty());
}

TEST(OpeningWindows, InMenuExtraModeAPictureFileIsNoRecentDocument) {
    RunningApplication extra(true);
    QTemporaryDir dir;
    const QString path = writePicture(dir, QStringLiteral("Other.png"), QSize(30, 20), qRgb(30, 170, 90));
    ASSERT_FALSE(path.isEmpty());
    ASSERT_TRUE(openThroughTheTick(*extra, makeView(QSize(30, 20), qRgb(30, 170, 90), orvel::Url::fileURLWithPath(path)),
                                   newRecord(path), QPointF(100, 100)));
    EXPECT_TRUE(waitUntil([&] { return extra->recentDocuments().idle(); }));
    QFile file(recentDocumentsPath());
    EXPECT_FALSE(file.open(QIODevice::ReadOnly) && file.readAll().contains("Other.png"));
    EXPECT_TRUE(closeAllPinnets(*extra));
}

TEST(OpeningWindows, TheRecordDecidesLevelOpacityTitleAndHistory) {
    RunningApplication app(false);
    Preferences& preferences = Preferences::sharedPreferences();
    const quint64 defaultLevel = preferences.defaultLevel();
    // The mouse resting on a pinnet would show it opaque.
    const bool underMouse = preferences.noTransparencyUnderMouse();
    preferences.setNoTransparencyUnderMouse(false);
    const QString camera = QStringLiteral("http://127.0.0.1:9/cams/harbour.jpg");
    const orvel::Url cameraURL = orvel::Url::fromString(camera);

    constexpr qint64 D = DesktopWindowLevel;
    struct Case {
        const char* what;
        QVariantMap changes;  // on a new picture's record
        quint64 defaultLevel;
        bool remote;
        qint64 level;
        qint64 otherLevel;  // of an older desktop pinnet at D + 5
        double opacity;
    };
    const Case cases[] = {
        {"the default level: back", {}, 0, false, D + 2, D + 1, 1.0},
        {"the default level: normal", {}, 1, false, NormalWindowLevel, D + 1, 1.0},
        {"the default level: front", {}, 2, false, OverlayWindowLevel, D + 1, 1.0},
        {"a saved level is kept exactly", {{StateKey::Level2, 3}}, 0, false, 3, D + 5, 1.0},
        {"an old record's base level", {{StateKey::Level2, QVariant()}, {StateKey::Level, D + 1}}, 2, false, D + 2, D + 1, 1.0},
        {"no level at all: the normal band", {{StateKey::Level2, QVariant()}}, 0, false, NormalWindowLevel, D + 1, 1.0},
        {"half opaque", {{StateKey::Alpha, 0.5}}, 1, false, NormalWindowLevel, D + 1, 0.5},
        {"more than opaque", {{StateKey::Alpha, 1.5}}, 1, false, NormalWindowLevel, D + 1, 1.0},
        {"a webcam", {}, 1, true, NormalWindowLevel, D + 1, 1.0},
    };
    for (const Case& c : cases) {
        preferences.setDefaultLevel(c.defaultLevel);
        PinnetStateRef state = newRecord(c.remote ? camera : QString());
        for (auto it = c.changes.begin(); it != c.changes.end(); ++it) {
            if (it.value().isValid())
                state->insert(it.key(), it.value());
            else
                state->remove(it.key());
        }
        // An older desktop pinnet with a gap below it: any renumbering closes the gap.
        PinnetWindow* other = openThroughTheTick(*app, makeView(QSize(40, 30)), newRecord(QString()), QPointF(600, 600));
        ASSERT_TRUE(other) << c.what;
        app->registry().lock();
        other->setLevel(D + 5);
        app->registry().unlock();
        PinnetWindow* w = openThroughTheTick(*app, makeView(QSize(60, 40), qRgb(1, 2, 3), c.remote ? cameraURL : orvel::Url()),
                                             state, QPointF(300, 300), c.remote ? 30 : 0);
        ASSERT_TRUE(w) << c.what;
        EXPECT_EQ(w->level(), c.level) << c.what;
        EXPECT_EQ(other->level(), c.otherLevel) << c.what;
        EXPECT_EQ(w->opacity(), c.opacity) << c.what;
        EXPECT_NEAR(w->windowOpacity(), c.opacity, 0.01) << c.what;
        if (c.remote) {
            EXPECT_EQ(preferences.history().URLs().value(0), camera);
            EXPECT_EQ(preferences.history().intervals().value(0).toDouble(), 30.0);
            EXPECT_EQ(w->windowTitle(), QStringLiteral("harbour.jpg"));
        }
        EXPECT_TRUE(closeAllPinnets(*app));
    }
    preferences.setDefaultLevel(defaultLevel);
    preferences.setNoTransparencyUnderMouse(underMouse);
}

TEST(OpeningWindows, PastedPicturesAreNumberedAndFavoritesStayOutOfTheHistory) {
    RunningApplication app(false);
    Preferences& preferences = Preferences::sharedPreferences();
    QStringList titles;
    for (int i = 0; i < 2; ++i) {
        PinnetWindow* w = openThroughTheTick(*app, makeView(), newRecord(QString()), QPointF(100, 100));
        ASSERT_TRUE(w);
        titles.append(w->windowTitle());
        closeAllPinnets(*app);  // a closed pinnet's number is not given again
    }
    PinnetStateRef titled = newRecord(QString());
    titled->insert(StateKey::Title, QStringLiteral("Sketch"));
    titled->insert(StateKey::Comment, QStringLiteral("from the meeting"));
    titled->insert(StateKey::Rotation, 90.0f);
    PinnetWindow* named = openThroughTheTick(*app, makeView(QSize(60, 40)), titled, QPointF(100, 100));
    ASSERT_TRUE(named);
    EXPECT_EQ(named->windowTitle(), QStringLiteral("Sketch"));
    EXPECT_EQ(named->comment(), QStringLiteral("from the meeting"));
    EXPECT_EQ(named->pinnetView()->rotation(), 90.0);  // the saved rotation, around the saved place
    EXPECT_EQ(named->frame(), QRectF(100, 100, 40, 60));
    PinnetWindow* third = openThroughTheTick(*app, makeView(), newRecord(QString()), QPointF(100, 100));
    ASSERT_TRUE(third);
    titles.append(third->windowTitle());
    // Numbers continue from whatever earlier tests of this process used.
    ASSERT_EQ(titles.size(), 3);
    const qint64 first = titles[0].mid(QStringLiteral("Pasteboard-").size()).toLongLong();
    EXPECT_GE(first, 1);
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Pasteboard-%1").arg(first), QStringLiteral("Pasteboard-%1").arg(first + 1),
                                   QStringLiteral("Pasteboard-%1").arg(first + 2)}));

    // A favorite keeps its record (the same one) and leaves the history alone.
    const QString camera = QStringLiteral("http://127.0.0.1:9/cams/favorite.jpg");
    PinnetStateRef favorite = newRecord(camera);
    favorite->insert(StateKey::Favorite, true);
    favorite->insert(StateKey::Open, true);
    PinnetWindow* w = openThroughTheTick(*app, makeView(QSize(50, 50), qRgb(9, 9, 9), orvel::Url::fromString(camera)),
                                         favorite, QPointF(200, 200), 60);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->favorite(), favorite);
    EXPECT_FALSE(preferences.history().URLs().contains(camera));
    app->registry().lock();
    w->terminate(false, false);
    app->registry().unlock();
    EXPECT_FALSE(favorite->value(StateKey::Open).toBool());
    EXPECT_TRUE(closeAllPinnets(*app));
}

// The view's flag is the one source of the shadow: the record built back from an open
// pinnet says what its record said, and the shadow command changes both the record and
// what the window asks of the desktop.
TEST(OpeningWindows, TheShadowIsTheViewsFlagAndTheRecordBuiltBackSaysIt) {
    RunningApplication app(false);
    QTemporaryDir dir;
    const QString path = writePicture(dir, QStringLiteral("shade.png"), QSize(50, 40), qRgb(90, 90, 200));
    struct Case {
        const char* what;
        QVariant shadow;  // invalid: absent from the record
        bool expected;
    };
    const Case cases[] = {
        {"Shadow NO", false, false},
        {"Shadow YES", true, true},
        {"no Shadow key", QVariant(), true},
    };
    for (const Case& c : cases) {
        PinnetStateRef state = newRecord(path);
        if (c.shadow.isValid())
            state->insert(StateKey::Shadow, c.shadow);
        else
            state->remove(StateKey::Shadow);
        auto view = makeView(QSize(50, 40), qRgb(90, 90, 200), orvel::Url::fileURLWithPath(path));
        PinnetWindow* window = openThroughTheTick(*app, view, state, QPointF(400, 400));
        ASSERT_TRUE(window) << c.what;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window)) << c.what;
        EXPECT_EQ(window->hasShadow(), c.expected) << c.what;
        EXPECT_TRUE(waitUntil([&] { return window->showsShadow() == c.expected; })) << c.what;
        PinnetStateRef back = makeStateForWindow(*window, false);
        ASSERT_TRUE(back) << c.what;
        EXPECT_EQ(back->value(StateKey::Shadow).toBool(), c.expected) << c.what;

        view->setShadow(!c.expected);
        back = makeStateForWindow(*window, false);
        EXPECT_EQ(back->value(StateKey::Shadow).toBool(), !c.expected) << c.what;
        EXPECT_EQ(window->hasShadow(), !c.expected) << c.what;
        EXPECT_TRUE(waitUntil([&] { return window->showsShadow() == !c.expected; })) << c.what;
        EXPECT_TRUE(closeAllPinnets(*app)) << c.what;
    }
}

// The shadow alone asks nothing of the X server. A pinnet gets its shadow in its first
// paint, while the server may still be busy for a long time taking a large picture; a
// request then (Qt answers a flags change with a round trip) stalls the interface.
TEST(OpeningWindows, TurningTheShadowOnOrOffSendsNoRequestToTheXServer) {
    RunningApplication app(false);
    QTemporaryDir dir;
    const QString path = writePicture(dir, QStringLiteral("quiet.png"), QSize(60, 40), qRgb(200, 90, 90));
    auto view = makeView(QSize(60, 40), qRgb(200, 90, 90), orvel::Url::fileURLWithPath(path));
    PinnetWindow* window = openThroughTheTick(*app, view, newRecord(path), QPointF(300, 300));
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(waitUntil([&] { return window->showsShadow(); }));
    xcb_connection_t* c = orvel::x11Connection();
    ASSERT_TRUE(c);
    // Requests are numbered in the order they are sent: between two markers, the
    // numbers the change took.
    const auto requestsSentBy = [c](const std::function<void()>& change) {
        const xcb_get_input_focus_cookie_t before = xcb_get_input_focus(c);
        change();
        const xcb_get_input_focus_cookie_t after = xcb_get_input_focus(c);
        xcb_discard_reply(c, before.sequence);
        xcb_discard_reply(c, after.sequence);
        return after.sequence - before.sequence - 1;
    };
    for (const bool shadow : {false, true}) {
        EXPECT_EQ(requestsSentBy([&] { window->setShowsShadow(shadow); }), 0u) << shadow;
        EXPECT_EQ(window->showsShadow(), shadow);
    }
    // Any other flag still reaches the window: the shadow is not all a change sends.
    EXPECT_GT(requestsSentBy([&] { window->setIgnoresMouseEvents(true); }), 0u);
    window->setIgnoresMouseEvents(false);
    EXPECT_TRUE(closeAllPinnets(*app));
}

// The view with what a loader queues beside it.
ViewToOpen viewToOpenOf(const std::shared_ptr<ImageView>& view, const PinnetStateRef& state, QPointF origin) {
    return {.view = view, .state = state, .runMode = RunModeRunning, .origin = origin, .size = view->size()};
}

// However many views wait, a tick opens windows only while its budget lasts, and at
// least one: with no budget at all, one a tick.
TEST(OpeningWindows, ABurstOfPreparedViewsOpensOverSeveralTicks) {
    RunningApplication app(false);
    const_cast<QTimer&>(app->timer()).stop();
    app->registry().setOpenWindowsBudget(std::chrono::milliseconds(0));
    app->registry().lock();
    for (int i = 0; i < 3; ++i) {
        const auto view = makeView(QSize(40, 30));
        app->registry().queueViewToOpen(viewToOpenOf(view, newRecord(QString()), QPointF(300 + 50 * i, 300)));
    }
    for (int tick = 1; tick <= 3; ++tick) {
        app->registry().openWindows();
        EXPECT_EQ(app->registry().windows().size(), tick);
        EXPECT_EQ(app->registry().viewsToOpen().size(), 3 - tick);
    }
    app->registry().unlock();
    app->registry().setOpenWindowsBudget(WindowRegistry::OpenWindowsBudget);
    const_cast<QTimer&>(app->timer()).start();
    EXPECT_TRUE(closeAllPinnets(*app));
}

// Nor are more shown, whatever the budget, while the window manager has yet to map a few
// shown before: a click passes through the window manager first and would wait behind
// them all. The rest open as those are mapped.
TEST(OpeningWindows, ABurstShowsOnlyAFewPinnetsAheadOfTheWindowManager) {
    RunningApplication app(false);
    constexpr qsizetype Views = WindowRegistry::MaxAwaitingMap + 3;
    app->registry().setOpenWindowsBudget(std::chrono::hours(1));
    app->registry().lock();
    for (int i = 0; i < Views; ++i) {
        const auto view = makeView(QSize(40, 30));
        app->registry().queueViewToOpen(viewToOpenOf(view, newRecord(QString()), QPointF(300 + 50 * i, 300)));
    }
    app->registry().openWindows();
    EXPECT_EQ(app->registry().windows().size(), WindowRegistry::MaxAwaitingMap);
    EXPECT_EQ(app->registry().awaitingMap(), WindowRegistry::MaxAwaitingMap);
    app->registry().unlock();
    EXPECT_TRUE(waitUntil([&] {
        std::lock_guard guard(app->registry().mutex());
        return app->registry().windows().size() == Views;
    }));
    EXPECT_TRUE(waitUntil([&] { return app->registry().awaitingMap() == 0; }));
    app->registry().setOpenWindowsBudget(WindowRegistry::OpenWindowsBudget);
    EXPECT_TRUE(closeAllPinnets(*app));
}

// A window that memory runs out for, even once made and in front, ends as a failed load:
// a line and a beep, its record no longer open, and it goes the way of a closed pinnet.
// The next view opens.
TEST(OpeningWindows, AWindowMemoryRunsOutForEndsAsAFailedLoad) {
    RunningApplication app(false);
    {
        std::lock_guard guard(testsupport::logLock);
        testsupport::logged.clear();
    }
    orvel::setLogSink(testsupport::captureLog);
    int beeps = 0;
    app->setBeepFunction([&] { ++beeps; });
    int opened = 0;
    app->loaders().setLoaderStageHook([&](PictureLoaders::LoaderStage stage) {
        if (stage == PictureLoaders::LoaderStage::Opened && ++opened == 1) throw std::bad_alloc();
    });
    const QString short_ = QStringLiteral("http://127.0.0.1:9/short.png");
    const PinnetStateRef failing = newRecord(short_);
    failing->insert(StateKey::Open, true);
    const PinnetStateRef next = newRecord(QString());
    app->registry().lock();
    const auto failingView = makeView(QSize(40, 30), qRgb(200, 30, 60), orvel::Url::fromString(short_));
    app->registry().queueViewToOpen(viewToOpenOf(failingView, failing, QPointF(300, 300)));
    const auto nextView = makeView(QSize(40, 30));
    app->registry().queueViewToOpen(viewToOpenOf(nextView, next, QPointF(400, 300)));
    app->registry().unlock();

    ASSERT_TRUE(waitUntil([&] {
        app->registry().lock();
        const bool done = app->registry().viewsToOpen().isEmpty() && app->registry().windowsToRelease().isEmpty();
        app->registry().unlock();
        return done && beeps > 0;
    }));
    app->loaders().setLoaderStageHook(nullptr);
    orvel::setLogSink(nullptr);
    EXPECT_EQ(beeps, 1);
    {
        std::lock_guard guard(testsupport::logLock);
        EXPECT_EQ(testsupport::logged.count(QStringLiteral("Failed: ") + short_), 1);
    }
    EXPECT_FALSE(failing->value(StateKey::Open).toBool());
    EXPECT_EQ(failingView->window(), nullptr);  // its window is gone
    ASSERT_EQ(app->registry().windows().size(), 1);
    EXPECT_EQ(app->registry().windows().first()->pinnetView(), nextView.get());
    EXPECT_EQ(app->registry().currentWindow(), app->registry().windows().first());
    EXPECT_TRUE(closeAllPinnets(*app));
}

}  // namespace open_windows_test
