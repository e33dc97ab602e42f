// Closing webcam pinnets while their threads fetch and install pictures, many times
// over, as the close command does: the cache file a closed pinnet deletes is never
// written again, and (in the thread-sanitizer build) no thread meets another unguarded.
#include "DesktopSupport.h"

#include "pinnet/ImageView.h"
#include "pinnet/PinnetWindow.h"
#include "PinnetDelegate.h"
#include "settings/Preferences.h"

#include "images/ImageLoading.h"
#include "support/LoopbackHttpServer.h"
#include "support/PictureBytes.h"

#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

using namespace glimmerdeck;
using desktop::RunningApplication;
using desktop::waitUntil;

TEST(ClosingPinnetsThreads, WebcamsClosedMidFetchAndMidUpdateLeaveNoCacheFile) {
    RunningApplication app(false);
    Preferences::sharedPreferences().setWindowAnimation(false);
    testsupport::LoopbackHttpServer server;

    // The camera's picture changes every 100 ms; answers stall up to 150 ms, and some
    // stall and break off, as a slow camera's do.
    std::vector<std::string> pictures;
    for (QRgb colour : {qRgb(200, 30, 40), qRgb(30, 200, 40), qRgb(40, 30, 200), qRgb(200, 200, 40)})
        pictures.push_back(testsupport::encodedPicture(24, 16, "PNG", colour).toStdString());
    const auto start = std::chrono::steady_clock::now();
    std::atomic<unsigned> asked{0};
    server.setHandler([&](const testsupport::HttpRequestRecord&) {
        const unsigned n = asked.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::milliseconds((n * 37) % 150));
        const auto tenths = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                                .count() / 100;
        testsupport::HttpAnswer answer = testsupport::HttpAnswer::ok(pictures[tenths % pictures.size()], "image/png");
        if (n % 7 == 3) {
            answer.stallAfter = 40;
            answer.stallSeconds = 0.2;
        }
        return answer;
    });

    std::mt19937 random(20250117);
    constexpr int rounds = 12, pinnetsPerRound = 6;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        QList<PinnetWindow*> windows;
        for (int i = 0; i < pinnetsPerRound; ++i) {
            const orvel::Url url = orvel::Url::fromString(QString::fromStdString(
                server.url("/cam" + std::to_string(round) + "-" + std::to_string(i) + ".png")));
            const QByteArray first = QByteArray::fromStdString(pictures[0]);
            auto view = ImageView::initWithSize(QSizeF(24, 16), orvel::initWithDownloadedData(first, true), first, false,
                                                url, url, false, QString(), QString(), std::nullopt, true, 0.2, false,
                                                false);
            ASSERT_TRUE(view);
            ASSERT_TRUE(QFile::exists(view->cacheFile()));
            auto* window = new PinnetWindow(view, QRectF(40 + 30 * i, 300, 24, 16));
            window->show();
            app->registry().lock();
            app->registry().registerWindow(window);
            app->registry().unlock();
            ASSERT_TRUE(view->refresher().initThreadsWithInterval(0.03, std::nullopt, false, 0, false));
            view->refresher().startThreads();
            windows.append(window);
        }
        // Let the fetches and updates run a while, a different while each round.
        QTest::qWait(int(random() % 350) + 50);

        QStringList cacheFiles, swapFiles;
        QList<std::shared_ptr<ImageView>> views;
        app->registry().lock();
        for (PinnetWindow* window : windows) {
            views.append(window->sharedPinnetView());
            cacheFiles.append(window->pinnetView()->cacheFile());
            {
                std::lock_guard held(window->pinnetView()->imageLock());
                swapFiles.append(window->pinnetView()->picture().swapFile());
            }
            window->terminate(true, false);
            window->hide();
        }
        app->registry().unlock();

        // The tick frees each window once its view's threads have ended.
        ASSERT_TRUE(waitUntil([&] {
            app->registry().lock();
            const bool freed = app->registry().windowsToRelease().isEmpty();
            app->registry().unlock();
            return freed;
        }, 20000));
        for (const auto& view : views) EXPECT_FALSE(view->hasThreads());
        for (const QString& file : cacheFiles) EXPECT_FALSE(QFile::exists(file)) << qPrintable(file);
        for (const QString& file : swapFiles) EXPECT_FALSE(QFile::exists(file)) << qPrintable(file);
    }
    EXPECT_GE(asked.load(), unsigned(rounds));  // fetches ran while pinnets closed
    EXPECT_TRUE(waitUntil([&] { return app->loaders().threadCounters().nThreadsRefresh() == 0; }, 10000));
}
