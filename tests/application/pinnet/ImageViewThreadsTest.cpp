#include "application/ViewThreadsSupport.h"
#include "pinnet/ImageView.h"

#include "images/ImageLoading.h"
#include "support/ChildProcesses.h"
#include "support/LoopbackHttpServer.h"
#include "support/PictureBytes.h"

#include <QBuffer>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace glimmerdeck;
using orvel::ImagePtr;
using orvel::Url;
using testsupport::HttpAnswer;
using testsupport::LoopbackHttpServer;

namespace image_view_threads_test {

// The colour of the view's picture, and the picture itself (a new one per update).
std::pair<QRgb, ImagePtr> shown(ImageView& view) {
    std::lock_guard<std::mutex> held(view.imageLock());
    ImagePtr picture = view.picture().image();
    if (!picture) return {0, nullptr};
    orvel::ImageRepPtr rep = orvel::bitmapImageRep(*picture);
    return {rep ? rep->bitmap().pixel(0, 0) | 0xff000000u : 0, picture};
}

// Records on the fake clock when each picture request came.
struct RequestTimes {
    std::mutex lock;
    std::vector<double> times;
    void add(double t) {
        std::lock_guard guard(lock);
        times.push_back(t);
    }
    std::size_t size() {
        std::lock_guard guard(lock);
        return times.size();
    }
    std::vector<double> gaps(double start, std::size_t count) {
        std::lock_guard guard(lock);
        std::vector<double> out;
        for (std::size_t i = 0; i < count && i < times.size(); ++i) {
            out.push_back(times[i] - start);
            start = times[i];
        }
        return out;
    }
};

// Closing a pinnet (its threads stopped) while the picture its slide show steps to, or
// its refresh brought, is being decoded in the decoder process kills that process at
// once, and the pinnet keeps what it showed.
TEST(ImageViewThreads, ClosingThePinnetKillsTheDecodeOfItsNextPicture) {
    QTemporaryDir dir;
    const QStringList files = writePictures(dir, {{"first.png", qRgb(250, 0, 0)}});
    const QString slow = dir.filePath(QStringLiteral("slow.svg"));
    {
        QFile file(slow);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(testsupport::slowSvg(4000));
    }
    const struct Case {
        const char* what;
        bool slideShow;
    } cases[] = {{"a slide show's step", true}, {"a refresh", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeTime time;
        std::shared_ptr<ImageView> view;
        if (c.slideShow) {
            view = stoppedSlideShow(time, {files[0], slow}, 0, false);
            view->refresher().next();
        } else {
            view = camView(time, Url::fileURLWithPath(slow), pngBytes(qRgb(250, 0, 0)));
            view->refresher().initThreadsWithInterval(1, std::nullopt, false, 0, false);
            view->refresher().startThreads();
            time.running = true;
        }
        Running running{view};
        ASSERT_TRUE(eventually([] { return testsupport::decodingProcessesOf(::getpid()) > 0; }));
        view->stopThreads();
        const auto stopped = std::chrono::steady_clock::now();
        ASSERT_TRUE(eventually([] { return testsupport::decodingProcessesOf(::getpid()) == 0; }));
        EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(2));
        EXPECT_TRUE(waitForViewThreadsOutsideApplication(std::chrono::milliseconds(10000)));
        EXPECT_EQ(shown(*view).first, qRgb(250, 0, 0) | 0xff000000u);
    }
}

// Waiting mode stretches the wait while the camera does not change, up to the cap of
// its interval; running mode keeps the plain interval.
TEST(ImageViewThreads, UnchangedCameraBackOff) {
    struct Case {
        PinnetRunMode mode;
        std::vector<double> gaps;
    };
    const std::vector<Case> cases = {
        {RunModeWaiting, {30, 60, 90, 120, 150, 180, 210, 240, 270, 300, 300, 300}},
        {RunModeRunning, {30, 30, 30, 30, 30, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        LoopbackHttpServer server;
        FakeTime time;
        RequestTimes requests;
        const QByteArray same = pngBytes(qRgb(10, 20, 30));
        server.setHandler([&](const testsupport::HttpRequestRecord&) {
            requests.add(time.seconds.load());
            return HttpAnswer::ok(same.toStdString(), "image/png");
        });
        Running running{camView(time, Url::fromString(QString::fromStdString(server.url("/cam.png"))), same)};
        ImageView& view = *running.view;
        const double opened = time.seconds.load();
        view.refresher().initThreadsWithInterval(30, std::nullopt, false, 0, false);
        view.setRunMode(c.mode, false);
        view.refresher().startThreads();
        time.running = true;

        ASSERT_TRUE(eventually([&] { return requests.size() >= c.gaps.size(); }));
        EXPECT_EQ(requests.gaps(opened, c.gaps.size()), c.gaps);
        EXPECT_TRUE(view.isCam());
        if (c.mode == RunModeWaiting) {
            EXPECT_EQ(view.refresher().interval(true), 30.0 * double(view.refresher().waitFactor()));
            EXPECT_EQ(view.refresher().waitFactor(), 10);
        } else {
            EXPECT_EQ(view.refresher().interval(true), 30.0);
        }
        EXPECT_EQ(view.refresher().interval(false), 30.0);
    }
}

// A new picture is installed by an update thread and restarts the back-off: three
// plain waits (factors -1, 0, 1), then two and three intervals.
TEST(ImageViewThreads, ChangedCameraIsShownAndRestartsBackOff) {
    LoopbackHttpServer server;
    FakeTime time;
    RequestTimes requests;
    const QRgb before = qRgb(200, 0, 0), after = qRgb(0, 0, 200);
    std::atomic<int> served{0};
    server.setHandler([&](const testsupport::HttpRequestRecord&) {
        requests.add(time.seconds.load());
        return png(++served <= 3 ? before : after);
    });
    Running running{camView(time, Url::fromString(QString::fromStdString(server.url("/cam.png"))), pngBytes(before))};
    ImageView& view = *running.view;
    const double opened = time.seconds.load();
    view.refresher().initThreadsWithInterval(30, std::nullopt, false, 0, false);
    view.setRunMode(RunModeWaiting, false);
    view.refresher().startThreads();
    time.running = true;

    ASSERT_TRUE(eventually([&] { return requests.size() >= 9; }));
    EXPECT_EQ(requests.gaps(opened, 9), (std::vector<double>{30, 60, 90, 120, 30, 30, 30, 60, 90}));
    ASSERT_TRUE(eventually([&] { return shown(view).first == (after | 0xff000000u); }));
    EXPECT_EQ(view.indexOfFrame(), 1);  // pictures received
    EXPECT_TRUE(view.adaptSize());
    EXPECT_FALSE(view.modified().isEmpty());
    // The cache file now holds the new picture, so later fetches count as unchanged.
    EXPECT_TRUE(view.cachedDataIsEqualTo(pngBytes(after)));
}

// On the real clock the loader sleeps until its next fetch is due: a reload, a shorter
// interval and stopping each end an hour-long wait at once.
TEST(ImageViewThreads, LongWaitEndsOnReloadIntervalAndStop) {
    LoopbackHttpServer server;
    const QByteArray same = pngBytes(qRgb(4, 5, 6));
    server.answer("/cam.png", HttpAnswer::ok(same.toStdString(), "image/png"));
    cacheRoot();
    const Url url = Url::fromString(QString::fromStdString(server.url("/cam.png")));
    Running running{ImageView::initWithSize(QSizeF(8, 6), orvel::initWithDownloadedData(same, true), same, false, url,
                                            url, false, QString(), QString(), std::nullopt, false, 1.0, false, false)};
    ImageView& view = *running.view;
    view.refresher().initThreadsWithInterval(3600, std::nullopt, false, 0, false);
    view.setRunMode(RunModeRunning, true);
    view.refresher().startThreads();

    view.refresher().reload();
    ASSERT_TRUE(eventually([&] { return server.requestCount() == 1; }, std::chrono::milliseconds(10000)));
    view.refresher().setInterval(0.2);
    ASSERT_TRUE(eventually([&] { return server.requestCount() >= 3; }, std::chrono::milliseconds(10000)));
    view.refresher().setInterval(3600);
    // Running's end stops the view and gives its loader ten seconds to leave the wait.
}

// The change test compares with the bytes last written to the cache file; a file that
// another writer replaced (a second pinnet of the same camera) is read again.
TEST(ImageViewThreads, CacheComparisonFollowsAReplacedFile) {
    FakeTime time;
    const QByteArray first = pngBytes(qRgb(200, 0, 0)), second = pngBytes(qRgb(0, 0, 200));
    auto view = camView(time, Url::fromString(QStringLiteral("http://127.0.0.1:9/replaced.png")), first);
    const QString path = view->cacheFile();
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(view->cachedDataIsEqualTo(first));
    EXPECT_FALSE(view->cachedDataIsEqualTo(second));

    for (const QByteArray& written : {second, first, second}) {
        QSaveFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(written);
        ASSERT_TRUE(file.commit());
        EXPECT_TRUE(view->cachedDataIsEqualTo(written));
        EXPECT_FALSE(view->cachedDataIsEqualTo(written == first ? second : first));
    }
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_FALSE(view->cachedDataIsEqualTo(second));
}

TEST(ImageViewThreads, StoppedModeFetchesOnlyOnReload) {
    LoopbackHttpServer server;
    FakeTime time;
    RequestTimes requests;
    server.setHandler([&](const testsupport::HttpRequestRecord&) {
        requests.add(time.seconds.load());
        return png(qRgb(1, 2, 3));
    });
    Running running{camView(time, Url::fromString(QString::fromStdString(server.url("/cam.png"))),
                            pngBytes(qRgb(1, 2, 3)))};
    ImageView& view = *running.view;
    const double opened = time.seconds.load();
    view.refresher().initThreadsWithInterval(5, std::nullopt, false, 0, false);
    view.setRunMode(RunModeStopped, true);
    view.refresher().startThreads();
    time.running = true;

    ASSERT_TRUE(eventually([&] { return time.seconds.load() > opened + 120; }));
    EXPECT_EQ(requests.size(), 0u);
    EXPECT_FALSE(view.refresher().canRefresh());

    view.refresher().reload();
    ASSERT_TRUE(eventually([&] { return requests.size() == 1; }));
    ASSERT_TRUE(eventually([&] { return time.seconds.load() > requests.gaps(0, 1)[0] + 60; }));
    EXPECT_EQ(requests.size(), 1u);
}

TEST(ImageViewThreads, StopEndsTheLoaderAndDropsLaterPictures) {
    LoopbackHttpServer server;
    FakeTime time;
    server.answer("/cam.png", png(qRgb(0, 250, 0)));
    auto view = camView(time, Url::fromString(QString::fromStdString(server.url("/cam.png"))), pngBytes(qRgb(9, 9, 9)));
    view->refresher().initThreadsWithInterval(1, std::nullopt, false, 0, false);
    EXPECT_TRUE(view->hasThreads());
    view->stopThreads();
    view->refresher().startThreads();
    time.running = true;
    EXPECT_TRUE(waitForViewThreadsOutsideApplication(std::chrono::milliseconds(10000)));
    EXPECT_FALSE(view->hasThreads());
    EXPECT_TRUE(view->refresher().stopped());
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_EQ(shown(*view).first, qRgb(9, 9, 9) | 0xff000000u);
}

// The run-mode rules, and the back-off reset by a user's change.
TEST(ImageViewThreads, RunModeChanges) {
    QTemporaryDir dir;
    FakeTime time;
    const QStringList files = writePictures(dir, {{"f0.png", qRgb(0, 0, 0)}, {"f1.png", qRgb(1, 1, 1)}});
    auto make = [&] {
        const QByteArray data = pngBytes(qRgb(5, 5, 5));
        auto view = ImageView::initWithSize(QSizeF(8, 6), orvel::initWithData(data, true), data, false,
                                            Url::fileURLWithPath(files[0]), Url::fileURLWithPath(files[0]), false,
                                            QString(), QString(), std::nullopt, false, 1.0, false, false,
                                            time.clock());
        view->refresher().setSleep(time.sleep());
        return view;
    };

    auto idle = make();
    idle->setRunMode(RunModeStopped, true);  // no threads: nothing
    EXPECT_EQ(idle->runMode(), RunModeRunning);

    Running show{make()};
    show.view->refresher().initThreadsWithInterval(10, files, false, 0, false);
    EXPECT_TRUE(show.view->isSlideshow());
    EXPECT_FALSE(show.view->isCam());
    show.view->setRunMode(RunModeWaiting, true);  // refused for slide shows
    EXPECT_EQ(show.view->runMode(), RunModeRunning);
    EXPECT_EQ(show.view->refresher().waitFactor(), 1);
    show.view->setRunMode(RunModeRunning, true);  // the current mode: nothing
    EXPECT_EQ(show.view->refresher().waitFactor(), 1);
    show.view->setRunMode(RunModeStopped, false);
    EXPECT_EQ(show.view->runMode(), RunModeStopped);
    EXPECT_EQ(show.view->refresher().waitFactor(), 1);
    show.view->setRunMode(RunModeRunning, true);
    EXPECT_EQ(show.view->refresher().waitFactor(), -1);
    show.view->refresher().setInterval(4);
    EXPECT_EQ(show.view->refresher().interval(true), 4.0);
}

// Stepping through a slide show of real files: wrapping at both ends, a dot file
// dropped without skipping the file after it.
TEST(ImageViewThreads, SlideShowStepsInOrder) {
    QTemporaryDir dir;
    FakeTime time;
    const QStringList files = writePictures(
        dir, {{"a.png", qRgb(250, 0, 0)}, {".b.png", qRgb(1, 1, 1)}, {"c.png", qRgb(0, 250, 0)}, {"d.png", qRgb(0, 0, 250)}});
    Running running{stoppedSlideShow(time, files, 0, false)};
    ImageView& view = *running.view;
    EXPECT_TRUE(view.refresher().canStepForward());
    EXPECT_TRUE(view.refresher().canStepBackward());

    struct Step {
        bool forward;
        QRgb colour;
        qint64 index;
    };
    const Step steps[] = {
        {true, qRgb(0, 250, 0), 1},   // the dot file goes, the file after it shows
        {true, qRgb(0, 0, 250), 2},
        {true, qRgb(250, 0, 0), 0},   // past the last: the first
        {false, qRgb(0, 0, 250), 2},  // before the first: the last
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.index);
        const ImagePtr before = shown(view).second;
        step.forward ? view.refresher().next() : view.refresher().previous();
        ASSERT_TRUE(eventually([&] { return shown(view).second != before; }));
        EXPECT_EQ(shown(view).first, step.colour | 0xff000000u);
        EXPECT_EQ(view.indexOfFrame(), step.index);
    }
    EXPECT_EQ(view.numberOfFrames(), 3u);
}

// Random order shows every file once per pass; the start file sits out the first pass.
TEST(ImageViewThreads, RandomSlideShowPasses) {
    QTemporaryDir dir;
    FakeTime time;
    std::vector<std::pair<QString, QRgb>> entries;
    for (int i = 0; i < 5; ++i) entries.push_back({QString("p%1.png").arg(i), qRgb(40 * i, 0, 0)});
    Running running{stoppedSlideShow(time, writePictures(dir, entries), 2, true)};
    ImageView& view = *running.view;
    EXPECT_TRUE(view.randomized());
    EXPECT_FALSE(view.refresher().canStepBackward());

    std::vector<int> order;
    for (int i = 0; i < 9; ++i) {
        // A slide show installs its picture on the loader thread before the fetch ends;
        // the next pass may start with the file the last one ended on, which shows no change.
        view.refresher().reload();
        ASSERT_TRUE(eventually([&] { return !view.refresher().canRefresh(); }));
        order.push_back(qRed(shown(view).first) / 40);
    }
    std::vector<int> firstPass(order.begin(), order.begin() + 4), secondPass(order.begin() + 4, order.end());
    std::sort(firstPass.begin(), firstPass.end());
    std::sort(secondPass.begin(), secondPass.end());
    EXPECT_EQ(firstPass, (std::vector<int>{0, 1, 3, 4}));
    EXPECT_EQ(secondPass, (std::vector<int>{0, 1, 2, 3, 4}));

    const qint64 index = view.indexOfFrame();
    view.refresher().previous();  // not in random order
    EXPECT_EQ(view.indexOfFrame(), index);
    view.refresher().setRandomized(false);
    EXPECT_FALSE(view.randomized());
    EXPECT_TRUE(view.refresher().canStepBackward());
}

// A camera found in a page: each refresh reads the page again and fetches the picture
// it names, with the page as referrer; a URL given anew takes the found picture URL.
TEST(ImageViewThreads, PageCameraIsLookedUpAtEveryFetch) {
    LoopbackHttpServer server;
    FakeTime time;
    server.answerInTurn("/page.html",
                        {HttpAnswer::ok(R"(<img src="/logo.gif"><img src="/one.png" width=320 height=240>)",
                                        "text/html"),
                         HttpAnswer::ok(R"(<img src="/two.png" width=320 height=240>)", "text/html")});
    server.answer("/one.png", png(qRgb(200, 100, 0)));
    server.answer("/two.png", png(qRgb(0, 100, 200)));
    const Url page = Url::fromString(QString::fromStdString(server.url("/page.html")));
    Running running{camView(time, Url::fromString(QString::fromStdString(server.url("/old.png"))),
                            pngBytes(qRgb(1, 1, 1)))};
    ImageView& view = *running.view;
    view.setURL(page);
    view.refresher().initThreadsWithInterval(10, std::nullopt, false, 0, false);
    view.refresher().startThreads();
    time.running = true;

    ASSERT_TRUE(eventually([&] { return shown(view).first == (qRgb(0, 100, 200) | 0xff000000u); }));
    EXPECT_EQ(view.currentURL().absoluteString().toStdString(), server.url("/one.png"));
    ASSERT_FALSE(server.requestsFor("/two.png").empty());
    EXPECT_EQ(server.requestsFor("/two.png")[0].header("Referer"), server.url("/page.html"));
    EXPECT_TRUE(server.requestsFor("/old.png").empty());
    EXPECT_GE(server.requestsFor("/page.html").size(), 2u);
}

// A camera seen through a filter list: the first picture and every new one arrive
// filtered, while the list changes under the same locks on another thread.
TEST(ImageViewThreads, NewFramesAreFilteredWhileTheListChanges) {
    LoopbackHttpServer server;
    FakeTime time;
    std::atomic<int> served{0};
    // Each answer differs from the one before, so each is a new frame.
    server.setHandler([&](const testsupport::HttpRequestRecord&) { return png(qRgb(++served % 2 ? 40 : 60, 100, 200)); });
    const QVariantList negative{QVariantMap{{QStringLiteral("Filter"), 10}}};
    const Url url = Url::fromString(QString::fromStdString(server.url("/cam.png")));
    const QByteArray first = pngBytes(qRgb(20, 100, 200));
    cacheRoot();
    Running running{ImageView::initWithSize(QSizeF(8, 6), orvel::initWithDownloadedData(first, true), first, false, url,
                                            url, false, QString(), QString(), negative, false, 1.0, false, false,
                                            time.clock())};
    ImageView& view = *running.view;
    view.refresher().setSleep(time.sleep());
    EXPECT_EQ(shown(view).first, qRgb(235, 155, 55));

    const auto inverted = [&] {
        const QRgb colour = shown(view).first;
        return colour == qRgb(215, 155, 55) || colour == qRgb(195, 155, 55);
    };
    view.refresher().initThreadsWithInterval(1, std::nullopt, false, 0, false);
    view.refresher().startThreads();
    time.running = true;
    ASSERT_TRUE(eventually(inverted));

    for (int i = 0; i < 20; ++i) {
        view.filterList().addFilter(11, orvel::Color(), 0);
        view.filterList().replaceThreshholdOfLastFilter(0.5);
        view.filterList().removeFilters(true);
        view.filterList().setFilters(QVariantList{negative.first(), negative.first()}, false);
        view.filterList().setFilters(negative, false);
    }
    // Later frames come through the list as it was left.
    const int before = served.load();
    ASSERT_TRUE(eventually([&] { return served.load() >= before + 3; }));
    ASSERT_TRUE(eventually(inverted));
    EXPECT_EQ(view.filterList().filters(), negative);
}

// A new picture that memory cannot hold (here: its filter pass runs out) is passed
// over: the pinnet keeps showing the picture it has, and its thread serves the next
// requests.
TEST(ImageViewThreads, ANewPictureMemoryCannotHoldLeavesTheOneShown) {
    LoopbackHttpServer server;
    std::atomic<int> served{0};
    server.setHandler([&](const testsupport::HttpRequestRecord&) { return png(qRgb(++served % 2 ? 40 : 60, 100, 200)); });
    QTemporaryDir dir;
    const QStringList files = writePictures(dir, {{"a.png", qRgb(250, 0, 0)}, {"b.png", qRgb(0, 250, 0)}});
    const QVariantList negative{QVariantMap{{QStringLiteral("Filter"), 10}}};
    struct Case {
        const char* what;
        Url url;
        std::optional<QStringList> files;
    };
    const Case cases[] = {
        {"a webcam", Url::fromString(QString::fromStdString(server.url("/cam.png"))), std::nullopt},
        {"a slide show", Url::fileURLWithPath(files[0]), files},
    };
    for (const Case& c : cases) {
        FakeTime time;
        cacheRoot();
        const QByteArray first = pngBytes(qRgb(20, 100, 200));
        Running running{ImageView::initWithSize(QSizeF(8, 6), orvel::initWithDownloadedData(first, true), first, false,
                                                c.url, c.url, false, QString(), QString(), negative, false, 1.0, false,
                                                false, time.clock())};
        ImageView& view = *running.view;
        view.refresher().setSleep(time.sleep());
        const ImagePtr before = shown(view).second;
        std::atomic<int> passes{0};
        view.filterList().setFilterCallHook([&passes](qint64, qint64) {
            ++passes;
            throw std::bad_alloc();
        });
        view.refresher().initThreadsWithInterval(1, c.files, false, 0, false);
        view.setRunMode(RunModeStopped, true);
        view.refresher().startThreads();
        time.running = true;
        for (int i = 1; i <= 3; ++i) {
            c.files ? view.refresher().next() : view.refresher().reload();
            EXPECT_TRUE(eventually([&] { return passes.load() >= i; })) << c.what << ", request " << i;
        }
        EXPECT_EQ(shown(view).second, before) << c.what;
    }
}

}  // namespace image_view_threads_test
