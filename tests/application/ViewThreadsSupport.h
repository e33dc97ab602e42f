// What the tests of the picture view's threads share: a clock that the loader's own
// waits move, pictures as a camera serves them, a bounded wait for a condition, and
// webcam views made outside a running application whose threads end with the test,
// and slide shows of picture files.
#pragma once

#include "pinnet/ImageView.h"
#include "TestCacheFolder.h"

#include "images/ImageLoading.h"
#include "support/LoopbackHttpServer.h"
#include "support/PictureBytes.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// The view's clock, moved only by the loader's own waits once the test lets it run:
// waits of minutes pass at once, and the schedule is read off this clock. Recordings
// are named by a wall clock that moves with it from 23:00:00 on 13 December 2026.
struct FakeTime {
    std::atomic<double> seconds{1000.0};
    std::atomic<bool> running{false};

    glimmerdeck::ImageView::Clock clock() {
        return [this] { return seconds.load(); };
    }
    // A wait before the test lets the clock run holds until it does: the loader counts
    // a wait as slept, so one that returned with the clock still would make a fetch due
    // at once. The bound lets a loader that is stopped before the clock ever runs end
    // well within the wait for its thread.
    glimmerdeck::ViewRefresher::Sleep sleep() {
        return [this](double step) {
            const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (!running && std::chrono::steady_clock::now() < bound)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            if (running) seconds.fetch_add(step);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        };
    }
    static QDateTime start() { return QDateTime(QDate(2026, 12, 13), QTime(23, 0, 0)); }
    glimmerdeck::ViewRecorder::DateClock dates() {
        return [this] { return start().addMSecs(qint64((seconds.load() - 1000.0) * 1000.0)); };
    }
};

inline QByteArray pngBytes(QRgb colour) { return testsupport::encodedPicture(8, 6, "PNG", colour); }

inline testsupport::HttpAnswer png(QRgb colour) {
    return testsupport::HttpAnswer::ok(pngBytes(colour).toStdString(), "image/png");
}

// The bound is generous: under the sanitizers on a loaded machine the fake-clock back-off
// schedules take several seconds of real time.
template <typename Predicate>
bool eventually(Predicate done, std::chrono::milliseconds bound = std::chrono::milliseconds(60000)) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Stops the view's threads and waits for them, whatever the test's outcome.
struct Running {
    std::shared_ptr<glimmerdeck::ImageView> view;
    ~Running() {
        if (!view) return;
        view->stopThreads();
        EXPECT_TRUE(glimmerdeck::waitForViewThreadsOutsideApplication(std::chrono::milliseconds(10000)));
        EXPECT_FALSE(view->hasThreads());
    }
};

// A webcam view of the URL showing the picture of the bytes, on the fake clock. A
// camera found in a page is opened with the page's URL and looked up at every fetch.
inline std::shared_ptr<glimmerdeck::ImageView> camView(FakeTime& time, const orvel::Url& url, const QByteArray& data,
                                                       const orvel::Url& pageURL = orvel::Url()) {
    cacheRoot();
    const bool inPage = !pageURL.isNull();
    auto view = glimmerdeck::ImageView::initWithSize(
        QSizeF(8, 6), orvel::initWithDownloadedData(data, true), data, false, url, inPage ? pageURL : url, inPage,
        QString(), QString(), std::nullopt, false, 1.0, false, false, time.clock());
    view->refresher().setSleep(time.sleep());
    view->recorder().setDateClock(time.dates());
    return view;
}

// Writes each picture as a file of the folder; answers the paths in order.
inline QStringList writePictures(const QTemporaryDir& dir, const std::vector<std::pair<QString, QRgb>>& entries) {
    QStringList files;
    for (const auto& [name, colour] : entries) {
        files << dir.filePath(name);
        QFile file(files.last());
        if (file.open(QIODevice::WriteOnly)) file.write(pngBytes(colour));
    }
    return files;
}

// A slide show of the files opened at one of them, started in the stopped mode so
// that only the test's requests step it.
inline std::shared_ptr<glimmerdeck::ImageView> stoppedSlideShow(FakeTime& time, const QStringList& files, qint64 startAt, bool randomize) {
    const orvel::Url url = orvel::Url::fileURLWithPath(files[startAt]);
    QFile file(files[startAt]);
    const QByteArray data = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    auto view = glimmerdeck::ImageView::initWithSize(QSizeF(8, 6), orvel::initWithData(data, true), data, false, url, url, false,
                                        QString(), QString(), std::nullopt, false, 1.0, false, false, time.clock());
    view->refresher().setSleep(time.sleep());
    view->refresher().initThreadsWithInterval(2, files, randomize, startAt, false);
    view->setRunMode(glimmerdeck::RunModeStopped, true);
    view->refresher().startThreads();
    time.running = true;
    return view;
}

}  // namespace
