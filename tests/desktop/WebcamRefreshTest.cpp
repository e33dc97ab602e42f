/*
 * Runs refreshing webcam pinnets in the real application against a loopback HTTP server, and
 * judges them from outside: by the requests the server sees and by pixels read back from the
 * screen. The first two tests start forty views at once and compare the server's count of open
 * requests with the loader's own thread counters. The other two follow single pictures from the
 * server's answer to the screen. Where a test builds a view itself, it sets the interval on the
 * refresher before starting the threads. Windows are registered, removed and terminated with the
 * registry locked.
 */
#include "DesktopSupport.h"

#include "pinnet/ImageView.h"
#include "pinnet/PinnetWindow.h"
#include "pinnet/WebcamDownload.h"
#include "PinnetDelegate.h"
#include "settings/Preferences.h"

#include "images/ImageLoading.h"
#include "interface/ScreenCoordinates.h"
#include "support/LoopbackHttpServer.h"
#include "support/PictureBytes.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace glimmerdeck;
using desktop::RunningApplication;
using desktop::waitUntil;

// Forty refreshing webcams in the running application: the server, which counts the
// picture requests it is answering at once, never sees more than sixteen.
TEST(WebcamThreadsOnTheDesktop, AtMostSixteenRefreshesAtOnce) {
    RunningApplication app(false);
    testsupport::LoopbackHttpServer server;
    const QByteArray png = testsupport::encodedPicture(8, 6, "PNG", qRgb(30, 60, 90));

    // The handler runs for several requests at once while the test's own thread reads these
    // counts, so they are atomic.
    std::atomic<int> inFlight{0}, most{0}, answered{0};
    server.setHandler([&](const testsupport::HttpRequestRecord&) {
        const int now = ++inFlight;
        int seen = most.load();
        // Raises the peak without ever lowering it: a failed exchange reloads seen, and the loop
        // ends once seen is no longer below now. If handlers holding 6 and 7 race from a peak of 5
        // and 7 wins, the other reads 7 and leaves it alone.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        // Holding each answer for 150 ms makes requests overlap. With instant answers the peak
        // could stay low however many threads were allowed.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        --inFlight;
        ++answered;
        return testsupport::HttpAnswer::ok(png.toStdString(), "image/png");
    });

    std::vector<std::shared_ptr<ImageView>> views;
    for (int i = 0; i < 40; ++i) {
        const orvel::Url url =
            orvel::Url::fromString(QString::fromStdString(server.url("/cam" + std::to_string(i) + ".png")));
        auto view = ImageView::initWithSize(QSizeF(8, 6), orvel::initWithDownloadedData(png, true), png, false, url,
                                            url, false, QString(), QString(), std::nullopt, false, 1.0, false, false);
        ASSERT_TRUE(view);
        // At 0.05 s the interval is shorter than the time an answer takes, so forty views keep
        // asking for more slots than there are.
        view->refresher().initThreadsWithInterval(0.05, std::nullopt, false, 0, false);
        view->refresher().startThreads();
        views.push_back(view);
    }

    // 120 answers are three per view on average. Sixteen at a time they need at least eight rounds
    // of 150 ms, about 1.2 s, so the 30 s limit only matters when refreshing has stalled.
    EXPECT_TRUE(waitUntil([&] { return answered.load() >= 120; }, 30000));
    EXPECT_LE(most.load(), 16);
    // The lower bound keeps the test from passing when refreshes merely run one after another,
    // which would satisfy the limit of sixteen too.
    EXPECT_GE(most.load(), 8);
    EXPECT_LE(app->loaders().threadCounters().nThreadsRefresh(), 16);

    for (auto& view : views) view->stopThreads();
    // A stopped view may still have a fetch waiting for its answer, so the counters are compared
    // with zero only after every view has lost its threads and no worker is left.
    EXPECT_TRUE(waitUntil([&] {
        return std::none_of(views.begin(), views.end(), [](const auto& v) { return v->hasThreads(); }) &&
               app->loaders().runningWorkers() == 0;
    }, 20000));
    EXPECT_EQ(app->loaders().threadCounters().nThreadsRefresh(), 0);
    EXPECT_EQ(app->loaders().threadCounters().nThreadsSleep(), 0);
}

// Quitting with forty webcams, sixteen fetching and the rest waiting for a slot: the
// waiting ones are woken and end without a request of their own.
TEST(WebcamThreadsOnTheDesktop, QuittingWakesTheWaitingRefreshesWithoutAFetch) {
    RunningApplication app(false);
    testsupport::LoopbackHttpServer server;
    const QByteArray png = testsupport::encodedPicture(8, 6, "PNG", qRgb(90, 60, 30));

    // Every answer is held until the quit is under way.
    std::mutex mutex;
    // One condition serves both directions: handlers announce a new request to the test, and the
    // quit releases the handlers. It has to be notify_all, since a single wake-up could go to
    // another handler instead of the test.
    std::condition_variable changed;
    bool quitting = false;
    int inFlight = 0;
    server.setHandler([&](const testsupport::HttpRequestRecord&) {
        std::unique_lock lock(mutex);
        ++inFlight;
        changed.notify_all();
        // Waiting gives up the mutex, so sixteen handlers can be in here together. The ten seconds
        // let them finish even if the test fails before setting quitting.
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return quitting; });
        --inFlight;
        return testsupport::HttpAnswer::ok(png.toStdString(), "image/png");
    });

    QList<PinnetWindow*> windows;
    for (int i = 0; i < 40; ++i) {
        const orvel::Url url =
            orvel::Url::fromString(QString::fromStdString(server.url("/quit" + std::to_string(i) + ".png")));
        auto view = ImageView::initWithSize(QSizeF(8, 6), orvel::initWithDownloadedData(png, true), png, false, url,
                                            url, false, QString(), QString(), std::nullopt, false, 1.0, false, false);
        ASSERT_TRUE(view);
        auto* window = new PinnetWindow(view);
        app->registry().lock();
        app->registry().registerWindow(window);
        app->registry().unlock();
        view->refresher().initThreadsWithInterval(0.05, std::nullopt, false, 0, false);
        view->refresher().startThreads();
        windows.append(window);
    }
    {
        std::unique_lock lock(mutex);
        // No handler returns before the quit, so the count climbs to sixteen and stays there
        // instead of passing through it.
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return inFlight == 16; }));
    }
    // The other 24 wait for a slot, counted as sleeping.
    EXPECT_TRUE(waitUntil([&] { return app->loaders().threadCounters().nThreadsSleep() >= 24; }, 10000));
    EXPECT_EQ(server.requestCount(), 16u);

    // The release comes from a second thread because this one goes straight on into
    // applicationWillTerminate. The 300 ms let quitting begin while the sixteen fetches are still
    // held.
    std::thread letGo([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::lock_guard lock(mutex);
        quitting = true;
        changed.notify_all();
    });
    app->applicationWillTerminate();
    letGo.join();

    EXPECT_TRUE(app->loaders().workersStopped());
    // A waiting refresh that fetched after being woken would make this 17 or more.
    EXPECT_EQ(server.requestCount(), 16u);
    EXPECT_EQ(app->loaders().threadCounters().nThreadsRefresh(), 0);
    EXPECT_EQ(app->loaders().threadCounters().nThreadsSleep(), 0);

    app->registry().lock();
    for (PinnetWindow* window : windows) app->registry().removeWindow(window);
    app->registry().unlock();
    app->registry().releaseWindows();
}

namespace webcam_refresh_test {

// One flat colour in a lossless format: any pixel of the picture tells exactly which picture is
// showing.
QByteArray pngOf(QRgb colour) { return testsupport::encodedPicture(60, 40, "PNG", colour); }

// Grabs from window 0, the whole screen, so the result is what is really displayed and not what
// the widget believes it has drawn.
QRgb screenPixel(QPointF modelPoint) {
    QScreen* screen = QGuiApplication::primaryScreen();
    const QPointF qt = orvel::qtTopLeftFromModel(modelPoint, 1);
    return screen->grabWindow(0, int(qt.x()), int(qt.y()), 1, 1).toImage().pixel(0, 0);
}

// A webcam pinnet on the screen at interval 1: a cut-off picture never reaches the
// screen, the next whole one does.
TEST(WebcamThreadsOnTheDesktop, NewPictureReachesTheScreenAndCutOffOnesNever) {
    RunningApplication app(false);
    Preferences::sharedPreferences().setWindowAnimation(false);
    testsupport::LoopbackHttpServer server;
    const QRgb red = qRgb(220, 20, 40), blue = qRgb(20, 40, 220), green = qRgb(20, 200, 40);
    const QByteArray cutBlue = pngOf(blue);
    testsupport::HttpAnswer cut = testsupport::HttpAnswer::ok(cutBlue.left(cutBlue.size() / 2).toStdString(), "image/png");
    // Half the bytes are sent under the full length, so the client can tell that the body ended
    // early.
    cut.declaredLength = cutBlue.size();
    server.answerInTurn("/cam.png", {cut, cut, testsupport::HttpAnswer::ok(pngOf(green).toStdString(), "image/png")});

    const QByteArray first = pngOf(red);
    const orvel::Url url = orvel::Url::fromString(QString::fromStdString(server.url("/cam.png")));
    auto view = ImageView::initWithSize(QSizeF(60, 40), orvel::initWithDownloadedData(first, true), first, false, url,
                                        url, false, QString(), QString(), std::nullopt, false, 1.0, false, false);
    auto* window = new PinnetWindow(view);
    view->setWindow(window);
    // The frame spans 300 to 360 across and 300 to 340 upwards or downwards, so the sampled point
    // (330, 320) is its centre in either direction.
    window->setFrame(QRectF(300, 300, 60, 40), false);
    window->show();
    app->registry().lock();
    app->registry().registerWindow(window);
    app->registry().unlock();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_TRUE(waitUntil([] { return screenPixel(QPointF(330, 320)) == red; }, 3000));

    view->refresher().initThreadsWithInterval(1, std::nullopt, false, 0, false);
    view->refresher().startThreads();
    bool sawBlue = false;
    // Every poll looks for blue as well as green, so a cut picture showing at any poll before the
    // whole one arrives is remembered.
    EXPECT_TRUE(waitUntil([&] {
        const QRgb now = screenPixel(QPointF(330, 320));
        sawBlue = sawBlue || now == blue;
        return now == green;
    }, 10000));
    EXPECT_FALSE(sawBlue);
    // Two cut answers and the whole one: green cannot have come from fewer than three requests.
    EXPECT_GE(server.requestsFor("/cam.png").size(), 3u);

    app->registry().lock();
    window->terminate(true, false);
    app->registry().unlock();
    // Terminating leaves the window on the list of those to release, which empties later; the lock
    // is given back before waiting for that.
    EXPECT_TRUE(waitUntil([&] { return app->registry().windowsToRelease().isEmpty(); }, 10000));
}

// The whole road of a webcam: a URL opened with interval 1 becomes a pinnet through the
// loader and the timer, its next picture, fetched with the browser identity, reaches
// the screen, and space stops and starts it.
TEST(WebcamThreadsOnTheDesktop, OpenedWebcamRefreshesOnTheScreen) {
    RunningApplication app(false);
    Preferences::sharedPreferences().setWindowAnimation(false);
    testsupport::LoopbackHttpServer server;
    const QRgb red = qRgb(220, 20, 40), green = qRgb(20, 200, 40);
    server.answerInTurn("/live.png", {testsupport::HttpAnswer::ok(pngOf(red).toStdString(), "image/png"),
                                      testsupport::HttpAnswer::ok(pngOf(green).toStdString(), "image/png")});
    const QString url = QString::fromStdString(server.url("/live.png"));

    app->loadFile(url, QString(), false, 1, QString(), false);
    PinnetWindow* window = nullptr;
    // The window appears only once the loader has finished, so the current window is asked for
    // again at each poll.
    ASSERT_TRUE(waitUntil([&] {
        window = app->registry().currentWindow();
        return window && window->isVisible();
    }, 10000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const QPointF centre = window->frame().center();
    EXPECT_TRUE(waitUntil([&] { return screenPixel(centre) == red; }, 3000));

    ASSERT_TRUE(waitUntil([&] { return screenPixel(centre) == green; }, 10000));
    const auto requests = server.requestsFor("/live.png");
    ASSERT_GE(requests.size(), 2u);
    // The last request is a refresh and not the opening one, so this checks the identity the
    // refresh threads send.
    EXPECT_EQ(requests.back().header("User-Agent"), QString::fromUtf16(webcamUserAgent).toStdString());

    // Space, typed after a click on the pinnet, stops its webcam: no request in two and a
    // half intervals; a second space starts it again.
    auto* view = dynamic_cast<ImageView*>(window->pinnetView());
    ASSERT_TRUE(view);
    ASSERT_TRUE(desktop::clickAt(window->mapToGlobal(window->rect().center())));
    ASSERT_TRUE(waitUntil(desktop::applicationIsActive));
    ASSERT_TRUE(desktop::pressKeys({QStringLiteral("space")}));
    EXPECT_TRUE(waitUntil([&] { return view->runMode() == RunModeStopped; }, 3000));
    QTest::qWait(1200);  // a fetch under way when the key came may still finish
    // Counted after the pause, so a fetch that was already under way is included and cannot be
    // mistaken for a new one.
    const size_t stoppedAt = server.requestsFor("/live.png").size();
    QTest::qWait(2500);
    EXPECT_EQ(server.requestsFor("/live.png").size(), stoppedAt);
    ASSERT_TRUE(desktop::pressKeys({QStringLiteral("space")}));
    EXPECT_TRUE(waitUntil([&] { return view->runMode() == RunModeRunning; }, 3000));
    EXPECT_TRUE(waitUntil([&] { return server.requestsFor("/live.png").size() > stoppedAt; }, 5000));

    app->registry().lock();
    window->terminate(true, false);
    app->registry().unlock();
    EXPECT_TRUE(waitUntil([&] { return app->registry().windowsToRelease().isEmpty() && app->registry().windows().isEmpty(); }, 10000));
}

}  // namespace webcam_refresh_test
