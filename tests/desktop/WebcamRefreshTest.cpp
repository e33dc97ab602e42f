#include "DesktopSupport.h"

#include "ImageView.h"
#include "PinnetDelegate.h"

#include "interface/ImageLoading.h"
#include "support/LoopbackHttpServer.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace glimmerdeck;
using desktop::RunningApplication;
using desktop::waitUntil;

// Forty refreshing webcams in the running application: the server, which counts the
// picture requests it is answering at once, never sees more than sixteen.
TEST(WebcamThreadsOnTheDesktop, AtMostSixteenRefreshesAtOnce) {
    RunningApplication app(false);
    testsupport::LoopbackHttpServer server;
    QImage raster(8, 6, QImage::Format_RGB32);
    raster.fill(qRgb(30, 60, 90));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    raster.save(&buffer, "png");

    std::atomic<int> inFlight{0}, most{0}, answered{0};
    server.setHandler([&](const testsupport::HttpRequestRecord&) {
        const int now = ++inFlight;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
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
        view->initThreadsWithInterval(0.05, std::nullopt, false, 0, false);
        view->startThreads();
        views.push_back(view);
    }

    EXPECT_TRUE(waitUntil([&] { return answered.load() >= 120; }, 30000));
    EXPECT_LE(most.load(), 16);
    EXPECT_GE(most.load(), 8);
    EXPECT_LE(app->threadCounters().refreshing(), 16);

    for (auto& view : views) view->stopThreads();
    EXPECT_TRUE(waitUntil([&] {
        return std::none_of(views.begin(), views.end(), [](const auto& v) { return v->hasThreads(); }) &&
               app->runningWorkers() == 0;
    }, 20000));
    EXPECT_EQ(app->threadCounters().refreshing(), 0);
    EXPECT_EQ(app->threadCounters().sleeping(), 0);
}
