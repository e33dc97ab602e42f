#include "application/TestHome.h"
#include "opening/PictureLoaders.h"
#include "pinnet/ImageView.h"
#include "PinnetDelegate.h"
#include "settings/Preferences.h"

#include "files-urls/InternetLocations.h"
#include "files-urls/URLConstruction.h"
#include "images/ImageDrawing.h"
#include "images/DecoderProcess.h"
#include "images/ImageLoading.h"
#include "platform/Format.h"
#include "platform/Log.h"
#include "text/StandardFolders.h"

#include "support/BigPictures.h"
#include "support/ChildProcesses.h"
#include "support/HeldAnswers.h"
#include "support/HostilePictures.h"
#include "support/LoopbackHttpServer.h"
#include "support/PictureBytes.h"
#include "support/PlantedLinks.h"

#include "support/LogCapture.h"
#include "support/OffscreenApplication.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <thread>

#include <unistd.h>

using namespace glimmerdeck;

namespace picture_loader_test {

using testsupport::captureLog;
using testsupport::logged;
using testsupport::logLock;

QStringList failedLines() {
    std::lock_guard guard(logLock);
    QStringList failed;
    for (const QString& line : logged) {
        if (line.contains(QStringLiteral("Failed: "))) failed.append(line.mid(line.indexOf(QStringLiteral("Failed: "))));
    }
    return failed;
}

QString writePicture(const QString& path, int width, int height) {
    QImage raster(width, height, QImage::Format_RGB888);
    raster.fill(qRgb(20, 140, 60));
    EXPECT_TRUE(QDir().mkpath(path.left(path.lastIndexOf(u'/'))));
    EXPECT_TRUE(raster.save(path, "PNG"));
    return path;
}

std::string pngBytes(int width, int height) { return testsupport::encodedPicture(width, height).toStdString(); }

// Whether the condition came true within the bound, asked every few milliseconds.
template <typename Condition>
bool eventually(Condition done, std::chrono::milliseconds bound = std::chrono::milliseconds(20000)) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// One delegate per test; its loaders are waited for before it goes.
class PictureLoaderThreads : public ::testing::Test {
protected:
    void SetUp() override {
        home();
        ASSERT_TRUE(dir.isValid());
        {
            std::lock_guard guard(logLock);
            logged.clear();
        }
        orvel::setLogSink(captureLog);
        Preferences& p = Preferences::sharedPreferences();
        p.setSlideOrder(1);
        p.setSlideInterval(5);
        p.setReplayInterval(0.5);
        p.setInitialSizeOfImages(InitialSizePixels);
        p.setInitialSizeOfWebcams(InitialSizePixels);
    }
    void TearDown() override {
        EXPECT_TRUE(waitForLoaders());
        orvel::setLogSink(nullptr);
    }

    bool waitForLoaders() {
        for (int i = 0; i < 4000; ++i) {
            if (app.loaders().runningWorkers() == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    using Queued = ViewToOpen;
    QList<Queued> queued() {
        app.registry().lock();
        const QList<Queued> all = app.registry().viewsToOpen();
        app.registry().unlock();
        return all;
    }

    // Opens the record on a loader thread and waits for it to end.
    void load(const PinnetStateRef& state, const orvel::PastedPicture& pasted = {}) {
        app.loaders().loadState(state, pasted);
        ASSERT_TRUE(waitForLoaders());
    }
    static PinnetStateRef record(const QString& url, double interval = 0, bool replay = false) {
        return makeStateForURL({.url = url,
                                .interval = interval,
                                .level = DefaultLevelMarker,
                                .shadow = true,
                                .alpha = 1.0,
                                .replay = replay,
                                .runMode = 2,
                                .fadingDuration = 1.0});
    }
    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    PinnetDelegate app;
};

TEST_F(PictureLoaderThreads, ALocalPictureQueuesOneViewWithItsRecord) {
    const QString file = writePicture(path("shot.png"), 40, 30);
    app.loadFile(file, QString(), true, 0, QString(), false);
    ASSERT_TRUE(waitForLoaders());

    const QList<Queued> q = queued();
    ASSERT_EQ(q.size(), 1);
    const PinnetStateRef state = q[0].state;
    ASSERT_TRUE(state);
    EXPECT_EQ(state->value(StateKey::URL).toString(), file);
    EXPECT_TRUE(state->value(StateKey::Open).toBool());
    EXPECT_EQ(state->value(StateKey::Level2).toLongLong(), DefaultLevelMarker);
    EXPECT_EQ(q[0].runMode, RunModeRunning);
    EXPECT_EQ(q[0].interval, 0.0f);
    EXPECT_FALSE(q[0].files.has_value());
    EXPECT_EQ(q[0].size, QSizeF(40, 30));

    ImageView& view = *q[0].view;
    EXPECT_EQ(view.originalSize(), QSizeF(40, 30));
    EXPECT_EQ(view.originalURL().path(), file);
    EXPECT_TRUE(view.cacheFile().isNull());  // local pictures have none
    EXPECT_EQ(view.size(), QSizeF(40, 30));
    EXPECT_EQ(app.loaders().threadCounters().nThreadsInit(), 0);
    EXPECT_FALSE(app.takeBeep());
    EXPECT_TRUE(failedLines().isEmpty());
}

TEST_F(PictureLoaderThreads, AFortyEightMegapixelJpegOpensAndIsPreparedForItsWindow) {
    const QString file = path("big.jpg");
    {
        QImage raster(8000, 6000, QImage::Format_RGB32);
        raster.fill(qRgb(200, 40, 40));
        for (int y = 3000; y < 6000; ++y) std::fill_n(reinterpret_cast<QRgb*>(raster.scanLine(y)), 8000, qRgb(40, 40, 200));
        ASSERT_TRUE(raster.save(file, "JPEG", 50));
    }
    Preferences::sharedPreferences().setInitialSizeOfImages(InitialSizePoints);
    load(record(file));
    const QList<Queued> q = queued();
    ASSERT_EQ(q.size(), 1);
    EXPECT_TRUE(failedLines().isEmpty());
    ImageView& view = *q[0].view;
    EXPECT_EQ(view.originalSize(), QSizeF(8000, 6000));
    std::lock_guard<std::mutex> held(view.imageLock());
    const orvel::ImageRepPtr rep = orvel::bestRepresentation(*view.picture().image());
    ASSERT_TRUE(rep);
    // Ready for drawing at the window's size, made on the loader thread.
    const QSize prepared = rep->preparedDisplaySize();
    EXPECT_FALSE(prepared.isEmpty());
    EXPECT_GE(prepared.width(), view.size().width());
    EXPECT_LT(prepared.width(), 2 * view.size().width() + 1);
}

TEST_F(PictureLoaderThreads, TheRecordIsSharedAndItsLookDecidesTheView) {
    const QString file = writePicture(path("look.png"), 12, 8);
    const PinnetStateRef state = record(file);
    (*state)[StateKey::Flipped] = true;
    (*state)[StateKey::TileHorizontal] = true;
    (*state)[StateKey::Fading] = true;
    (*state)[StateKey::FadingDuration] = 3.5f;
    (*state)[StateKey::FilterList] = QVariantList{3, 11};
    (*state)[StateKey::X] = 100;
    (*state)[StateKey::Y] = 50;
    (*state)[StateKey::W] = 300;
    (*state)[StateKey::H] = 200;
    load(state);

    const QList<Queued> q = queued();
    ASSERT_EQ(q.size(), 1);
    EXPECT_EQ(q[0].state, state);  // the same record, not a copy
    EXPECT_TRUE(state->value(StateKey::Open).toBool());
    // Saved geometry: the window goes back to its place at its size.
    EXPECT_EQ(q[0].origin, QPointF(100, 50));
    EXPECT_EQ(q[0].view->size(), QSizeF(300, 200));
    EXPECT_TRUE(q[0].view->isPinnetFlipped());
    EXPECT_TRUE(q[0].view->isTiledHoriz());
    EXPECT_FALSE(q[0].view->isTiledVert());
    EXPECT_DOUBLE_EQ(q[0].view->fadingInterval(), 3.5);
    ASSERT_EQ(q[0].view->filterList().filters().size(), 2);
    EXPECT_EQ(q[0].view->filterList().filters()[1].toMap().value(QStringLiteral("Filter")).toInt(), 11);
}

TEST_F(PictureLoaderThreads, FoldersBecomeSlideShows) {
    const QString folder = path("show");
    // Sorted by path: the dot file and the page come first and are refused.
    // Made in an order that neither the listing nor its reverse sorts.
    const QString b = writePicture(folder + "/b.png", 20, 10);
    writePicture(folder + "/.hidden.png", 4, 4);
    const QString a = writePicture(folder + "/a.png", 10, 10);
    writeBytes(folder + "/0page.html", "<html></html>");
    const QString deep = writePicture(folder + "/sub/c.png", 30, 10);
    writePicture(dir.filePath("elsewhere.png"), 5, 5);
    const QStringList valid{a, b, deep};

    struct Case {
        const char* what;
        double interval;
        bool replay;
        quint64 slideOrder;
        bool randomizedInRecord;
        qint64 runMode, expectedRunMode;
        bool expectedRandom;
        float expectedInterval;
    };
    const Case cases[] = {
        {"new slide show in order", 0, false, 1, false, 2, RunModeStopped, false, 5.0f},
        {"new slide show in random order", 0, false, 0, false, 2, RunModeStopped, true, 5.0f},
        {"a saved slide show keeps order and run mode", 7, false, 0, false, 2, RunModeRunning, false, 7.0f},
        {"a saved random one", 7, false, 1, true, 1, RunModeWaiting, true, 7.0f},
        {"a replay", 0, true, 0, true, 2, RunModeRunning, false, 0.5f},
    };
    for (const Case& c : cases) {
        Preferences::sharedPreferences().setSlideOrder(c.slideOrder);
        const PinnetStateRef state = record(folder, c.interval, c.replay);
        (*state)[StateKey::Randomized] = c.randomizedInRecord;
        (*state)[StateKey::RunMode] = c.runMode;
        load(state);
        QList<Queued> q = queued();
        app.registry().lock();
        const_cast<QList<ViewToOpen>&>(app.registry().viewsToOpen()).clear();
        app.registry().unlock();

        ASSERT_EQ(q.size(), 1) << c.what;
        const ViewToOpen& d = q[0];
        EXPECT_EQ(qint64(d.runMode), c.expectedRunMode) << c.what;
        EXPECT_EQ(d.randomized, c.expectedRandom) << c.what;
        EXPECT_EQ(d.interval, c.expectedInterval) << c.what;
        const QStringList files = d.files.value_or(QStringList());
        const qint64 index = d.fileIndex;
        ASSERT_TRUE(index >= 0 && index < files.size()) << c.what;
        EXPECT_TRUE(valid.contains(files[index])) << c.what;
        if (!c.expectedRandom) {
            // The refused files met first are gone; the rest keep ascending path order.
            EXPECT_EQ(files, valid) << c.what;
            EXPECT_EQ(index, 0) << c.what;
            EXPECT_EQ(q[0].view->originalSize(), QSizeF(10, 10)) << c.what;
        }
        for (const QString& f : files) EXPECT_TRUE(f.startsWith(folder)) << c.what;
    }
    EXPECT_FALSE(app.takeBeep());
}

// A slide show opens with the first of its files that reads and decodes: one that is
// empty, a pipe, a link to a device or no picture leaves the show. Only a folder where
// none does fails.
TEST_F(PictureLoaderThreads, ASlideShowOpensWithTheFirstFileThatDecodes) {
    struct Case {
        const char* what;
        std::function<void(const QString&)> plantFirst;  // "a.jpg" in the folder
        bool aGoodOneFollows;
    };
    const auto bytes = [](const QByteArray& data) { return [data](const QString& file) { writeBytes(file, data); }; };
    const auto planted = [](testsupport::Planted kind) {
        return [kind](const QString& file) {
            EXPECT_TRUE(testsupport::plant(kind, file, file.left(file.lastIndexOf(u'/')) + QStringLiteral("-outside")));
        };
    };
    const Case cases[] = {
        {"an empty file", bytes(""), true},
        {"a pipe", planted(testsupport::Planted::Pipe), true},
        {"a link to a device", planted(testsupport::Planted::LinkToDevice), true},
        {"a file that is no picture", bytes("not a picture at all"), true},
        {"nothing else", bytes(""), false},
    };
    int made = 0;
    for (const Case& c : cases) {
        {
            std::lock_guard guard(logLock);
            logged.clear();
        }
        const QString folder = path(QStringLiteral("show%1").arg(++made));
        ASSERT_TRUE(QDir().mkpath(folder) && QDir().mkpath(folder + "-outside"));
        c.plantFirst(folder + "/a.jpg");
        QString good;
        if (c.aGoodOneFollows) {
            writeBytes(folder + "/c.txt", "notes");
            good = writePicture(folder + "/b.png", 12, 8);
        }
        const PinnetStateRef state = record(folder);
        load(state);
        const QList<Queued> q = queued();
        app.registry().lock();
        const_cast<QList<ViewToOpen>&>(app.registry().viewsToOpen()).clear();
        app.registry().unlock();
        if (!c.aGoodOneFollows) {
            EXPECT_TRUE(q.isEmpty()) << c.what;
            EXPECT_TRUE(app.takeBeep()) << c.what;
            EXPECT_EQ(failedLines(), QStringList{QStringLiteral("Failed: ") + orvel::URLWithStringOrPath(folder).absoluteString()})
                << c.what;
            continue;
        }
        ASSERT_EQ(q.size(), 1) << c.what;
        EXPECT_EQ(q[0].view->originalSize(), QSizeF(12, 8)) << c.what;
        const QStringList files = q[0].files.value_or(QStringList());
        EXPECT_EQ(files.value(q[0].fileIndex), good) << c.what;
        EXPECT_FALSE(files.contains(folder + "/a.jpg")) << c.what;
        EXPECT_FALSE(app.takeBeep()) << c.what;
        EXPECT_TRUE(failedLines().isEmpty()) << c.what;
    }
}

// Close-all while a large tree is walked (the whole file system here) ends the walk:
// the loader gives up at once, without a word.
TEST_F(PictureLoaderThreads, CloseAllEndsAFolderWalkAtOnce) {
    const PinnetStateRef state = record(QStringLiteral("/"));
    app.loaders().loadState(state);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    QElapsedTimer clock;
    clock.start();
    app.loaders().recordStopTime();
    ASSERT_TRUE(waitForLoaders());
    // A walk of the whole tree to its bound takes seconds, and a slow disk much longer.
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_TRUE(queued().isEmpty());
    EXPECT_FALSE(app.takeBeep());
    EXPECT_TRUE(failedLines().isEmpty());
    EXPECT_FALSE(state->value(StateKey::Open).toBool());
    EXPECT_EQ(app.loaders().threadCounters().nThreadsExit(), 0);
}

// A source that is not there, or a folder without a file, ends without a word; every
// other load that opens nothing fails once, with its line and a beep: among them what is
// there but cannot be reached, and a folder whose pictures lie deeper than the walk goes.
TEST_F(PictureLoaderThreads, MissingAndEmptySourcesEndSilentlyAndBadOnesFailWithABeep) {
    QDir().mkpath(path("empty/deeper"));
    QDir().mkpath(path("pages"));
    writeBytes(path("pages/index.html"), "<html></html>");
    writeBytes(path("pages/.dot.png"), "x");
    writeBytes(path("broken.png"), "not a picture at all");
    ASSERT_EQ(::symlink("loop-b", QFile::encodeName(path("loop-a")).constData()), 0);
    ASSERT_EQ(::symlink("loop-a", QFile::encodeName(path("loop-b")).constData()), 0);
    ASSERT_EQ(::symlink("nowhere.png", QFile::encodeName(path("dangling.png")).constData()), 0);
    QString deepest = path("deep");
    for (int level = 0; level <= MaxSlideShowDepth; ++level) deepest += QStringLiteral("/d");
    writePicture(deepest + QStringLiteral("/only.png"), 2, 2);
    struct Case {
        const char* what;
        QString url;
        bool fails;
    };
    const Case cases[] = {
        {"a missing file", path("missing.png"), false},
        {"a link to a missing file", path("dangling.png"), false},
        {"a folder without files", path("empty"), false},
        {"a folder of refused files", path("pages"), true},
        {"a file that does not decode", path("broken.png"), true},
        {"a device, which never ends", QStringLiteral("/dev/zero"), true},
        {"a loop of links", path("loop-a"), true},
        {"a folder whose only picture lies deeper than the walk", path("deep"), true},
    };
    for (const Case& c : cases) {
        {
            std::lock_guard guard(logLock);
            logged.clear();
        }
        const PinnetStateRef state = record(c.url);
        load(state);
        EXPECT_TRUE(queued().isEmpty()) << c.what;
        EXPECT_FALSE(state->value(StateKey::Open).toBool()) << c.what;
        EXPECT_EQ(app.takeBeep(), c.fails) << c.what;
        const QStringList expected =
            c.fails ? QStringList{QStringLiteral("Failed: ") + orvel::URLWithStringOrPath(c.url).absoluteString()}
                    : QStringList{};
        EXPECT_EQ(failedLines(), expected) << c.what;
        EXPECT_EQ(app.loaders().threadCounters().nThreadsInit(), 0) << c.what;
    }
}

// What the clipboard offered, gathered on the main thread, is decoded by the loader:
// its bytes (a TIFF here, sized and decoded in the decoder process), else the file it
// names, else its raster.
TEST_F(PictureLoaderThreads, PastedPicturesOpenWithTheirOwnCacheFile) {
    QImage raster(16, 9, QImage::Format_ARGB32);
    raster.fill(qRgba(10, 20, 30, 128));
    const QString named = writePicture(path("named.png"), 12, 7);
    const struct Case {
        const char* what;
        orvel::PastedPicture pasted;
        QSizeF size;
    } cases[] = {
        {"a raster", {.raster = raster}, {16, 9}},
        {"bytes", {.data = testsupport::encodedPicture(21, 13, "TIFF")}, {21, 13}},
        {"a file", {.file = named}, {12, 7}},
        {"bytes that do not decode, then a file", {.data = "II*\0 no more", .file = named}, {12, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load(record(QString()), c.pasted);
        const QList<Queued> q = queued();
        ASSERT_EQ(q.size(), 1);
        EXPECT_EQ(q[0].view->originalSize(), c.size);
        EXPECT_TRUE(q[0].view->originalURL().isNull());
        EXPECT_TRUE(q[0].view->cacheFile().startsWith(orvel::pathInCachesDirectory(u"Glimmerdeck/Webcams/")));
        EXPECT_TRUE(QFile::exists(q[0].view->cacheFile()));
        EXPECT_FALSE(app.takeBeep());
        app.registry().lock();
        app.registry().dropQueuedViews();
        app.registry().unlock();
    }
    // The empty clipboard beeps without a log line.
    load(record(QString()));
    EXPECT_TRUE(queued().isEmpty());
    EXPECT_TRUE(app.takeBeep());
    EXPECT_TRUE(failedLines().isEmpty());
}

TEST_F(PictureLoaderThreads, DocumentsTakeTheirOwnRoads) {
    const QString picture = writePicture(path("doc.png"), 7, 5);
    const QString local = path("local.webloc");
    ASSERT_TRUE(orvel::createInternetLocation(orvel::Url::fromString("file://" + picture), local));
    const QString mail = path("mail.mailloc");
    ASSERT_TRUE(orvel::createInternetLocation(QStringLiteral("mailto:someone@example.invalid"), mail));
    const QString state = path("Desk.plist");
    writeBytes(state, "<plist><array/></plist>");
    const QString upper = path("Desk.PLIST");
    writeBytes(upper, "<plist><array/></plist>");

    EXPECT_TRUE(app.openLocalFile(state));  // the saved states take it
    EXPECT_TRUE(app.openLocalFile(upper));  // a picture, which fails
    EXPECT_TRUE(app.openLocalFile(mail));   // not downloadable: nothing
    EXPECT_TRUE(app.openLocalFile(local));
    EXPECT_TRUE(app.applicationOpenFile(picture));
    // A web camera's location opens as a remote picture refreshed every 9999 seconds.
    testsupport::LoopbackHttpServer http;
    http.answer("/loc.png", testsupport::HttpAnswer::ok(pngBytes(9, 9), "image/png"));
    const QString remote = QString::fromStdString(http.url("/loc.png"));
    const QString camera = path("camera.webloc");
    ASSERT_TRUE(orvel::createInternetLocation(remote, camera));
    EXPECT_TRUE(app.applicationOpenFileWithoutUI(camera));
    ASSERT_TRUE(waitForLoaders());

    QStringList opened;
    for (const Queued& e : queued()) {
        opened.append(orvel::format(u"%@ %@ %@", e.state->value(StateKey::URL).toString(),
                                    QVariant(e.interval), QVariant(qint64(e.runMode))));
    }
    opened.sort();
    EXPECT_EQ(opened.join(u'|'), orvel::format(u"%@ 0 2|file://%@ 0 2|%@ 9999 1", picture, picture, remote));
    EXPECT_TRUE(app.takeBeep());
    EXPECT_EQ(failedLines(), QStringList{"Failed: file://" + upper});
}

TEST_F(PictureLoaderThreads, ARemotePictureIsDownloadedCachedAndOpensFromTheCacheLater) {
    testsupport::LoopbackHttpServer http;
    http.answer("/cam/live.png", testsupport::HttpAnswer::ok(pngBytes(64, 48), "image/png"));
    const QString url = QString::fromStdString(http.url("/cam/live.png"));
    app.loadFile(url, QString(), false, 60, QString(), false);
    ASSERT_TRUE(waitForLoaders());

    QList<Queued> q = queued();
    ASSERT_EQ(q.size(), 1);
    EXPECT_EQ(q[0].runMode, RunModeWaiting);
    EXPECT_EQ(q[0].interval, 60.0f);
    EXPECT_EQ(q[0].view->originalSize(), QSizeF(64, 48));
    EXPECT_EQ(q[0].view->originalURL().absoluteString(), url);
    EXPECT_EQ(q[0].view->referrer(), url);  // without a referrer of its own the picture is its own
    const QString cacheFile = q[0].view->cacheFile();
    ASSERT_FALSE(cacheFile.isEmpty());
    QFile cached(cacheFile);
    ASSERT_TRUE(cached.open(QIODevice::ReadOnly));
    EXPECT_EQ(cached.readAll().toStdString(), pngBytes(64, 48));
    ASSERT_EQ(http.requestsFor("/cam/live.png").size(), 1u);
    EXPECT_EQ(http.requestsFor("/cam/live.png")[0].header("Referer"), url.toStdString());

    // Later, with the network gone, the picture opens from its cache file.
    http.stop();
    app.loadFile(url, QString(), false, 60, QString(), false);
    ASSERT_TRUE(waitForLoaders());
    q = queued();
    ASSERT_EQ(q.size(), 2);
    EXPECT_EQ(q[1].view->originalSize(), QSizeF(64, 48));
    EXPECT_FALSE(app.takeBeep());
    EXPECT_TRUE(failedLines().isEmpty());
}

TEST_F(PictureLoaderThreads, RemoteSourcesAreTriedThreeTimesThenFailOnce) {
    testsupport::LoopbackHttpServer http;
    testsupport::HttpAnswer error = testsupport::HttpAnswer::ok("oops", "text/plain");
    error.status = 500;
    testsupport::HttpAnswer cutShort = testsupport::HttpAnswer::ok(pngBytes(300, 200).substr(0, 300), "image/png");
    cutShort.declaredLength = 50000;
    http.answer("/error.png", error);
    http.answer("/short.png", cutShort);
    http.answer("/page.html", testsupport::HttpAnswer::ok("<html><body>no picture</body></html>", "text/html"));
    struct Case {
        const char* path;
        std::size_t requests;
    };
    // A page without a picture gives up its scan: it is fetched once per attempt.
    const Case cases[] = {{"/error.png", 3}, {"/short.png", 3}, {"/page.html", 3}};
    for (const Case& c : cases) {
        {
            std::lock_guard guard(logLock);
            logged.clear();
        }
        const QString url = QString::fromStdString(http.url(c.path));
        const PinnetStateRef state = record(url);
        load(state);
        EXPECT_TRUE(queued().isEmpty()) << c.path;
        EXPECT_EQ(http.requestsFor(c.path).size(), c.requests) << c.path;
        EXPECT_EQ(failedLines(), QStringList{"Failed: " + url}) << c.path;
        EXPECT_TRUE(app.takeBeep()) << c.path;
        EXPECT_FALSE(state->value(StateKey::Open).toBool()) << c.path;
        EXPECT_EQ(app.loaders().threadCounters().nThreadsInit(), 0) << c.path;
    }
}

// A download reaches a decoder only when it is a whole bitmap: a compressed SVG served as
// a webcam's PNG fails unread (its decoder would inflate whatever such a file holds),
// where the same bytes in a local file open as the SVG they are.
TEST_F(PictureLoaderThreads, ADownloadThatIsNoBitmapReachesNoDecoder) {
    const QByteArray svgz = testsupport::gzipped(
        "<svg xmlns='http://www.w3.org/2000/svg' width='12' height='10'><rect width='12' height='10' fill='red'/></svg>");
    writeBytes(path("cam.png"), svgz);
    load(record(path("cam.png")));
    ASSERT_EQ(queued().size(), 1);
    EXPECT_EQ(queued()[0].size, QSizeF(12, 10));

    testsupport::LoopbackHttpServer http;
    http.answer("/cam.png", testsupport::HttpAnswer::ok(svgz.toStdString(), "image/png"));
    const QString url = QString::fromStdString(http.url("/cam.png"));
    load(record(url, 1));
    EXPECT_EQ(queued().size(), 1);
    EXPECT_EQ(failedLines(), QStringList{"Failed: " + url});
    EXPECT_TRUE(app.takeBeep());
}

TEST_F(PictureLoaderThreads, EveryWayOfOpeningIsAdmittedFromTheDeclaredSizeBeforeItIsDecoded) {
    // Room for one small picture, not for one of 2000 x 2000: the large one fails as a
    // load that does not decode, without a pixel decoded and without trying the network
    // again, whichever way it comes; the refusal is logged once while refusals last.
    const QByteArray large = testsupport::encodedPicture(2000, 2000);
    const QByteArray small = testsupport::encodedPicture(40, 30);
    const qint64 room = pictureBytes(QSize(40, 30), small.size()) * 3 / 2;
    app.loaders().setMemoryUse([room] { return MemoryUse{0, room / 3 * 4, 0, std::nullopt}; });
    writeBytes(path("large.png"), large);
    writeBytes(path("small.png"), small);
    // An icon whose directory says 256 x 256 is admitted at the size of the PNG it holds.
    writeBytes(path("large.ico"), testsupport::iconHolding(large));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("show")));
    // A show stops at the first picture refused for memory: the next are not read.
    writeBytes(path("show/a.png"), large);
    writeBytes(path("show/b.png"), small);
    testsupport::LoopbackHttpServer http;
    http.answer("/large.png", testsupport::HttpAnswer::ok(large.toStdString(), "image/png"));
    QImage pasted(2000, 2000, QImage::Format_ARGB32);
    pasted.fill(qRgba(10, 20, 30, 128));
    struct Case {
        const char* what;
        QString url;
        orvel::PastedPicture pasted;
    };
    const Case cases[] = {
        {"a file", path("large.png"), {}},
        {"an icon file", path("large.ico"), {}},
        {"a folder", path("show"), {}},
        {"a download", QString::fromStdString(http.url("/large.png")), {}},
        {"a pasted picture", QString(), {.raster = pasted}},
        {"pasted bytes", QString(), {.data = large}},
        {"a pasted file", QString(), {.file = path("large.png")}},
    };
    for (const Case& c : cases) {
        load(record(c.url), c.pasted);
        EXPECT_TRUE(queued().isEmpty()) << c.what;
        EXPECT_TRUE(app.takeBeep()) << c.what;
    }
    EXPECT_EQ(http.requestsFor("/large.png").size(), 1u);
    EXPECT_EQ(failedLines().size(), 4);  // a pasted picture has no URL to name
    QStringList refusals;
    {
        std::lock_guard guard(logLock);
        for (const QString& line : logged) {
            if (line.contains(QStringLiteral("reckoned to fill the address space left"))) refusals.append(line);
        }
    }
    ASSERT_EQ(refusals.size(), 1) << qPrintable(refusals.join(u'\n'));
    EXPECT_TRUE(refusals[0].contains(QStringLiteral("2000 x 2000"))) << qPrintable(refusals[0]);
    // What fits opens. Once decoded, its raster is in the process's figures, and its
    // reservation keeps only what its pinnet adds until its window is made.
    load(record(path("small.png")));
    ASSERT_EQ(queued().size(), 1);
    EXPECT_EQ(app.loaders().admission().reservedBytes(), pendingPinnetBytes());
    app.registry().lock();
    app.registry().dropQueuedViews();
    app.registry().unlock();
    EXPECT_EQ(app.loaders().admission().reservedBytes(), 0);
    app.loaders().setMemoryUse(currentMemoryUse);
}

// A progressive JPEG's decoder keeps the coefficients of every block until its last scan:
// they are reckoned in beside its raster and its bytes.
TEST_F(PictureLoaderThreads, AProgressiveJPEGIsAdmittedWithTheCoefficientsItsDecoderKeeps) {
    const QByteArray progressive = testsupport::progressiveJpegRepeatingScan(1000, 1000, 0);
    const qint64 coefficients = 125 * 125 * 128;
    ASSERT_EQ(orvel::decodingWorkingBytes(progressive), coefficients);
    writeBytes(path("progressive.jpg"), progressive);
    const qint64 withoutThem = pictureBytes(QSize(1000, 1000), progressive.size());
    for (const bool roomForThem : {false, true}) {
        const qint64 room = withoutThem + (roomForThem ? coefficients : coefficients / 2);
        app.loaders().setMemoryUse([room] { return MemoryUse{0, room * 4 / 3 + 4, 0, std::nullopt}; });
        load(record(path("progressive.jpg")));
        EXPECT_EQ(queued().size(), roomForThem ? 1 : 0) << roomForThem;
        EXPECT_EQ(app.takeBeep(), !roomForThem) << roomForThem;
        app.registry().lock();
        app.registry().dropQueuedViews();
        app.registry().unlock();
    }
    app.loaders().setMemoryUse(currentMemoryUse);
}

// A GIF whose first frame is put back once it has been shown keeps a copy of the frame
// beside its raster: reckoned in, a room that holds the raster and the bytes but not the
// copy refuses it, while the same GIF without that disposal opens there.
TEST_F(PictureLoaderThreads, AGIFThatRestoresItsFirstFrameIsAdmittedWithTheFramesCopy) {
    const QByteArray restoring = testsupport::uniformGif(1000, 1000, 3);
    const QByteArray plain = testsupport::uniformGif(1000, 1000, 1);
    const qint64 copy = 1000 * 1000 * 4;
    EXPECT_EQ(orvel::decodingWorkingBytes(restoring), orvel::decodingWorkingBytes(plain) + copy);
    writeBytes(path("restoring.gif"), restoring);
    writeBytes(path("plain.gif"), plain);
    const qint64 withoutIt = pictureBytes(QSize(1000, 1000), restoring.size(), orvel::decodingWorkingBytes(plain));
    for (const bool roomForIt : {false, true}) {
        SCOPED_TRACE(roomForIt);
        const qint64 room = withoutIt + (roomForIt ? copy : copy / 2);
        app.loaders().setMemoryUse([room] { return MemoryUse{0, room * 4 / 3 + 4, 0, std::nullopt}; });
        for (const char* name : {"restoring.gif", "plain.gif"}) {
            const bool opens = roomForIt || std::strcmp(name, "plain.gif") == 0;
            load(record(path(QString::fromLatin1(name))));
            EXPECT_EQ(queued().size(), opens ? 1 : 0) << name;
            EXPECT_EQ(app.takeBeep(), !opens) << name;
            app.registry().lock();
            app.registry().dropQueuedViews();
            app.registry().unlock();
        }
    }
    app.loaders().setMemoryUse(currentMemoryUse);
}

TEST_F(PictureLoaderThreads, ACacheFileThatDoesNotDecodeGivesWayToTheNetwork) {
    testsupport::LoopbackHttpServer http;
    http.answer("/spoilt.png", testsupport::HttpAnswer::ok(pngBytes(5, 5), "image/png"));
    const QString url = QString::fromStdString(http.url("/spoilt.png"));
    const QString cacheFile = cachedPath(orvel::Url::fromString(url));
    ASSERT_TRUE(QDir().mkpath(cacheFile.left(cacheFile.lastIndexOf(u'/'))));
    writeBytes(cacheFile, "not a picture");
    load(record(url));
    ASSERT_EQ(queued().size(), 1);
    EXPECT_EQ(http.requestsFor("/spoilt.png").size(), 1u);
    EXPECT_FALSE(app.takeBeep());
}

TEST_F(PictureLoaderThreads, CloseAllDuringADownloadQueuesNothingAndSaysNothing) {
    testsupport::LoopbackHttpServer http;
    testsupport::HttpAnswer slow = testsupport::HttpAnswer::ok(pngBytes(20, 20), "image/png");
    slow.stallAfter = 10;
    slow.stallSeconds = 1.0;
    http.answer("/slow.png", slow);
    const QString url = QString::fromStdString(http.url("/slow.png"));
    const PinnetStateRef state = record(url);
    app.loaders().loadState(state);
    for (int i = 0; i < 2000 && http.requestsFor("/slow.png").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(http.requestsFor("/slow.png").size(), 1u);
    app.loaders().recordStopTime();
    ASSERT_TRUE(waitForLoaders());

    EXPECT_TRUE(queued().isEmpty());
    EXPECT_EQ(http.requestsFor("/slow.png").size(), 1u);  // no further attempt
    EXPECT_FALSE(app.takeBeep());
    EXPECT_TRUE(failedLines().isEmpty());
    EXPECT_FALSE(state->value(StateKey::Open).toBool());
    EXPECT_EQ(app.loaders().threadCounters().nThreadsInit(), 0);
    EXPECT_EQ(app.loaders().threadCounters().nThreadsExit(), 0);
}

TEST_F(PictureLoaderThreads, LoadersAtOnceTakeDistinctPlaces) {
    const QString file = writePicture(path("many.png"), 16, 16);
    constexpr int count = 8;
    for (int i = 0; i < count; ++i) app.loadFile(file, QString(), true, 0, QString(), false);
    ASSERT_TRUE(waitForLoaders());
    const QList<Queued> q = queued();
    ASSERT_EQ(q.size(), count);
    QSet<QString> origins;
    for (const Queued& e : q) origins.insert(stringFromPoint(e.origin));
    EXPECT_EQ(origins.size(), count);
    EXPECT_EQ(app.loaders().threadCounters().nThreadsInit(), 0);
}

TEST_F(PictureLoaderThreads, APageWebcamsFirstPictureIsAskedForWithThePageAsReferrer) {
    testsupport::LoopbackHttpServer http;
    http.answer("/camera.html",
                testsupport::HttpAnswer::ok(R"(<html><img src="/logo.gif"><img src="/snap/live.png" width="320"
                                               height="240"></html>)",
                                            "text/html"));
    http.answer("/snap/live.png", testsupport::HttpAnswer::ok(pngBytes(32, 24), "image/png"));
    const QString page = QString::fromStdString(http.url("/camera.html"));
    load(record(page, 60));

    const QList<Queued> q = queued();
    ASSERT_EQ(q.size(), 1);
    EXPECT_EQ(q[0].view->currentURL().absoluteString(), QString::fromStdString(http.url("/snap/live.png")));
    EXPECT_EQ(q[0].view->originalURL().absoluteString(), page);
    ASSERT_EQ(http.requestsFor("/snap/live.png").size(), 1u);
    // The camera answers only to its page: the very first picture request names it.
    EXPECT_EQ(http.requestsFor("/snap/live.png")[0].header("Referer"), page.toStdString());
}

TEST_F(PictureLoaderThreads, FoldersLinkedToThemselvesAreWalkedOnce) {
    // Two links to the folder itself would double the walk at every level.
    const QString looped = path("looped");
    ASSERT_TRUE(QDir().mkpath(looped));
    for (const char* name : {"/a", "/b"})
        ASSERT_EQ(::symlink(".", QFile::encodeName(looped + name).constData()), 0);
    const QString withText = path("looped-text");
    ASSERT_TRUE(QDir().mkpath(withText + "/inner"));
    for (const char* name : {"/a", "/b", "/inner/up"})
        ASSERT_EQ(::symlink(name[1] == 'i' ? ".." : ".", QFile::encodeName(withText + name).constData()), 0);
    writeBytes(withText + "/notes.txt", "no picture here");

    EXPECT_TRUE(slideShowFilesAtPath(looped).isEmpty());
    EXPECT_EQ(slideShowFilesAtPath(withText), QStringList{withText + "/notes.txt"});

    struct Case {
        QString folder;
        bool fails;
    } cases[] = {{looped, false}, {withText, true}};
    for (const Case& c : cases) {
        {
            std::lock_guard guard(logLock);
            logged.clear();
        }
        const PinnetStateRef state = record(c.folder);
        load(state);  // ends at once instead of spinning
        EXPECT_TRUE(queued().isEmpty());
        EXPECT_FALSE(state->value(StateKey::Open).toBool());
        EXPECT_EQ(app.takeBeep(), c.fails);
        EXPECT_EQ(failedLines().size(), c.fails ? 1 : 0);
    }
}

TEST_F(PictureLoaderThreads, AFailedHugeURLLogsABoundedLine) {
    testsupport::LoopbackHttpServer http;
    const QString url = QString::fromStdString(http.url("/")) + QString(1024 * 1024, u'a') + ".png";
    load(record(url));
    const QStringList failed = failedLines();
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed[0].startsWith(QStringLiteral("Failed: http://127.0.0.1:")));
    EXPECT_LT(failed[0].size(), 1200);
    EXPECT_TRUE(failed[0].endsWith(QStringLiteral("more characters)")));
    EXPECT_TRUE(app.takeBeep());
    // A location beyond what a record may hold is not asked for; one as long as that is.
    EXPECT_TRUE(http.requests().empty());
    const QString base = QString::fromStdString(http.url("/"));
    for (const qsizetype length : {MaxStateURLLength + 1, MaxStateURLLength}) {
        load(record(base + QString(length - base.size() - 4, u'b') + ".png"));
        EXPECT_EQ(http.requests().empty(), length > MaxStateURLLength) << length;
        EXPECT_TRUE(app.takeBeep());
    }
}

TEST_F(PictureLoaderThreads, AFailedURLIsLoggedWithoutItsCredentialsButWithItsPort) {
    testsupport::LoopbackHttpServer http;
    const QString url = QString::fromStdString(http.url("/x.jpg"));
    load(record(QString(url).replace(QStringLiteral("http://"), QStringLiteral("http://user:pw@"))));
    EXPECT_EQ(failedLines(), QStringList{"Failed: " + url});
    EXPECT_TRUE(app.takeBeep());
}

TEST_F(PictureLoaderThreads, ALoaderWithoutAThreadIsAnsweredAsAFailedLoad) {
    const QString file = writePicture(path("nothread.png"), 6, 6);
    app.loaders().workers().setThreadCreationFails(true);
    const PinnetStateRef state = record(file);
    EXPECT_FALSE(app.loaders().loadState(state));
    EXPECT_FALSE(app.loadFile(file, QString(), true, 0, QString(), false));
    app.loaders().workers().setThreadCreationFails(false);

    EXPECT_FALSE(state->value(StateKey::Open).toBool());
    const QString shown = orvel::URLWithStringOrPath(file).absoluteString();
    EXPECT_EQ(failedLines(), (QStringList{"Failed: " + shown, "Failed: " + shown}));
    EXPECT_TRUE(app.takeBeep());
    EXPECT_EQ(app.loaders().threadCounters().nThreadsInit(), 0);
    EXPECT_EQ(app.loaders().runningWorkers(), 0);
    // Nothing is left waiting for a thread: the next request opens.
    EXPECT_TRUE(app.loadFile(file, QString(), true, 0, QString(), false));
    ASSERT_TRUE(waitForLoaders());
    EXPECT_EQ(queued().size(), 1);
}

// Memory that runs out in a loader, wherever it does, fails that one load as an
// undecodable picture does; the next opens.
TEST_F(PictureLoaderThreads, ALoaderOutOfMemoryFailsItsLoadAlone) {
    using Stage = PictureLoaders::LoaderStage;
    const QString file = writePicture(path("short.png"), 6, 6);
    const QString shown = orvel::URLWithStringOrPath(file).absoluteString();
    for (const Stage stage : {Stage::Download, Stage::Decode, Stage::Placed}) {
        {
            std::lock_guard guard(logLock);
            logged.clear();
        }
        app.loaders().setLoaderStageHook([stage](Stage at) {
            if (at == stage) throw std::bad_alloc();
        });
        const PinnetStateRef state = record(file);
        load(state);
        app.loaders().setLoaderStageHook(nullptr);
        EXPECT_TRUE(queued().isEmpty()) << int(stage);
        EXPECT_FALSE(state->value(StateKey::Open).toBool()) << int(stage);
        EXPECT_TRUE(app.takeBeep()) << int(stage);
        EXPECT_EQ(failedLines(), QStringList{"Failed: " + shown}) << int(stage);
        EXPECT_EQ(app.loaders().threadCounters().nThreadsInit(), 0) << int(stage);
    }
    load(record(file));
    EXPECT_EQ(queued().size(), 1);
}

// Records of pictures whose answers the server holds; loaders started on each.
QList<PinnetStateRef> loadHeld(PinnetDelegate& app, testsupport::LoopbackHttpServer& http, const std::string& folder,
                               int count, bool favorites = false) {
    QList<PinnetStateRef> states;
    for (int i = 0; i < count; ++i) {
        const QString url = QString::fromStdString(http.url("/" + folder + "/" + std::to_string(i) + ".png"));
        states.append(makeStateForURL({.url = url,
                                       .level = DefaultLevelMarker,
                                       .shadow = true,
                                       .alpha = 1.0,
                                       .runMode = 2,
                                       .favorite = favorites,
                                       .fadingDuration = 1.0}));
        EXPECT_TRUE(app.loaders().loadState(states.last()));
    }
    return states;
}

TEST_F(PictureLoaderThreads, SixteenLoadersAtOnceTheRestWaitInOrderWithoutAThread) {
    testsupport::LoopbackHttpServer http;
    testsupport::HeldAnswers held(http, pngBytes(10, 10), "image/png");
    const QList<PinnetStateRef> states = loadHeld(app, http, "held", 20);
    ASSERT_TRUE(held.waitForAsked(16));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // no seventeenth comes
    EXPECT_EQ(held.askedAndMost(), std::make_pair(16, 16));
    EXPECT_EQ(app.loaders().runningWorkers(), 16);
    EXPECT_EQ(app.loaders().loadsWaiting(), 4);
    EXPECT_EQ(app.loaders().threadCounters().nThreadsInit(), 20);  // the waiting ones count as initializing
    for (const PinnetStateRef& state : states) EXPECT_TRUE(state->value(StateKey::Open).toBool());

    held.release();
    ASSERT_TRUE(waitForLoaders());
    EXPECT_EQ(held.askedAndMost(), std::make_pair(20, 16));
    const QList<Queued> q = queued();
    ASSERT_EQ(q.size(), 20);
    QSet<PinnetState*> opened;
    for (const Queued& e : q) opened.insert(e.state.get());
    for (const PinnetStateRef& state : states) EXPECT_TRUE(opened.contains(state.get()));
    EXPECT_EQ(app.loaders().threadCounters().nThreadsInit(), 0);
}

TEST_F(PictureLoaderThreads, CloseAllDropsTheWaitingRequestsAndCountsTheRunningOnesOnce) {
    testsupport::LoopbackHttpServer http;
    testsupport::HeldAnswers held(http, pngBytes(10, 10), "image/png");
    const QList<PinnetStateRef> states = loadHeld(app, http, "drop", 18, true);
    ASSERT_TRUE(held.waitForAsked(16));
    app.loaders().recordStopTime();
    app.loaders().recordStopTime();  // a second close-all counts nobody twice
    EXPECT_EQ(app.loaders().loadsWaiting(), 0);
    EXPECT_EQ(app.loaders().threadCounters().nThreadsExit(), 16);
    EXPECT_EQ(app.loaders().threadCounters().nThreadsInit(), 16);
    for (int i = 16; i < 18; ++i) EXPECT_FALSE(states[i]->value(StateKey::Open).toBool()) << i;

    held.release();
    ASSERT_TRUE(waitForLoaders());
    EXPECT_EQ(held.askedAndMost().first, 16);
    EXPECT_TRUE(queued().isEmpty());
    for (const PinnetStateRef& state : states) EXPECT_FALSE(state->value(StateKey::Open).toBool());
    EXPECT_EQ(app.loaders().threadCounters().nThreadsExit(), 0);
    EXPECT_EQ(app.loaders().threadCounters().nThreadsInit(), 0);
    EXPECT_FALSE(app.takeBeep());
    EXPECT_TRUE(failedLines().isEmpty());
}

// Holds every loader at one place until the test lets it go.
struct StageGate {
    void reach(PictureLoaders::LoaderStage at) {
        std::unique_lock lock(mutex);
        if (at != stage) return;
        reached = true;
        changed.notify_all();
        changed.wait(lock, [this] { return released; });
    }
    bool waitReached() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), [this] { return reached; });
    }
    void release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    PictureLoaders::LoaderStage stage;
    std::mutex mutex;
    std::condition_variable changed;
    bool reached = false, released = false;
};

TEST_F(PictureLoaderThreads, CloseAllAtEveryStageOfALoaderLeavesNoExitCountAndNoWindow) {
    testsupport::LoopbackHttpServer http;
    http.answer("/stage.png", testsupport::HttpAnswer::ok(pngBytes(12, 12), "image/png"));
    const QString remote = QString::fromStdString(http.url("/stage.png"));
    const QString local = writePicture(path("stage.png"), 12, 12);
    writeBytes(path("stage-broken.png"), "not a picture");
    using Stage = PictureLoaders::LoaderStage;
    struct Case {
        const char* what;
        Stage stage;
        QString url;
        int closeAlls;
    } cases[] = {
        {"during the download", Stage::Download, remote, 1},
        {"during decoding", Stage::Decode, local, 1},
        {"during decoding, two close-alls", Stage::Decode, local, 2},
        {"after placing", Stage::Placed, remote, 1},
        {"after placing, two close-alls", Stage::Placed, local, 2},
        {"while a local file fails", Stage::Failing, path("stage-broken.png"), 2},
    };
    for (const Case& c : cases) {
        StageGate gate;
        gate.stage = c.stage;
        app.loaders().setLoaderStageHook([&gate](Stage at) { gate.reach(at); });
        const PinnetStateRef state = record(c.url);
        ASSERT_TRUE(app.loaders().loadState(state)) << c.what;
        ASSERT_TRUE(gate.waitReached()) << c.what;
        for (int i = 0; i < c.closeAlls; ++i) app.loaders().recordStopTime();
        EXPECT_EQ(app.loaders().threadCounters().nThreadsExit(), 1) << c.what;
        gate.release();
        ASSERT_TRUE(waitForLoaders()) << c.what;
        app.loaders().setLoaderStageHook(nullptr);

        EXPECT_EQ(app.loaders().threadCounters().nThreadsExit(), 0) << c.what;
        EXPECT_EQ(app.loaders().threadCounters().nThreadsInit(), 0) << c.what;
        EXPECT_TRUE(queued().isEmpty()) << c.what;
        EXPECT_FALSE(state->value(StateKey::Open).toBool()) << c.what;
        EXPECT_FALSE(app.takeBeep()) << c.what;
        EXPECT_TRUE(failedLines().isEmpty()) << c.what;
    }
    // A loader started after the close-alls opens its picture.
    load(record(local));
    EXPECT_EQ(queued().size(), 1);
}

// Many links to one SVG of a few megabytes, opened at once, with room for two of their
// size queries: each query is admitted before its decoder process starts, at the
// document its reader keeps, so that no more than two run at once; the loaders refused
// fail, the refusal logged once; and nothing stays reserved once the loads have ended.
TEST_F(PictureLoaderThreads, SizeQueriesAreAdmittedBeforeTheyRun) {
    QByteArray document = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">";
    while (document.size() < 3000000) document += "<rect width=\"5\" height=\"5\"/>";
    document += "</svg>";
    writeBytes(path("drawing.svg"), document);
    const qint64 query =
        document.size() + orvel::detail::queryAllowance(document.size()) + orvel::detail::DecoderMarginBytes;
    const qint64 room = query * 5 / 2;
    app.loaders().setMemoryUse([room] { return MemoryUse{0, room / 3 * 4, 0, std::nullopt}; });
    constexpr int Links = 12;
    for (int i = 0; i < Links; ++i)
        ASSERT_TRUE(QFile::link(path("drawing.svg"), path(QStringLiteral("link%1.svg").arg(i))));

    for (int i = 0; i < Links; ++i)
        app.loadFile(path(QStringLiteral("link%1.svg").arg(i)), QString(), true, 0, QString(), false);
    // The decoder's processes at work: holding memory, and not killed (one killed after
    // its answer lets go of its memory as it ends, before its server reaps it); less the
    // one it keeps waiting for the next picture.
    const auto atWork = [] {
        int count = -1;
        for (const qint64 server : testsupport::decoderServersOf(::getpid())) {
            for (const testsupport::ChildProcess& child : testsupport::childProcessesOf(server)) {
                QFile statusFile(QStringLiteral("/proc/%1/status").arg(child.pid));
                QFile statFile(QStringLiteral("/proc/%1/stat").arg(child.pid));
                if (!statusFile.open(QIODevice::ReadOnly) || !statFile.open(QIODevice::ReadOnly)) continue;
                const QByteArray status = statusFile.readAll(), stat = statFile.readAll();
                bool killed = false;
                for (const QByteArray& line : status.split('\n')) {
                    if (line.startsWith("SigPnd:") || line.startsWith("ShdPnd:"))
                        killed = killed || (line.mid(7).trimmed().toULongLong(nullptr, 16) & (1ULL << (SIGKILL - 1)));
                }
                constexpr qulonglong Exiting = 0x4;  // PF_EXITING
                const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
                if (fields.size() > 6 && (fields[6].toULongLong() & Exiting)) killed = true;
                if (status.contains("\nVmRSS:") && !killed) ++count;
            }
        }
        return count;
    };
    int most = 0;
    while (app.loaders().runningWorkers() > 0 || app.loaders().loadsWaiting() > 0) most = std::max(most, atWork());
    ASSERT_TRUE(waitForLoaders());
    EXPECT_GT(most, 0);
    EXPECT_LE(most, 2);
    const qsizetype opened = queued().size();
    EXPECT_GE(opened, 1);
    EXPECT_EQ(failedLines().size(), Links - opened);
    QStringList refusals;
    {
        std::lock_guard guard(logLock);
        for (const QString& line : logged) {
            if (line.contains(QStringLiteral("whose size is still to be read"))) refusals.append(line);
        }
    }
    EXPECT_EQ(refusals.size(), 1) << qPrintable(refusals.join(u'\n'));
    app.registry().lock();
    app.registry().dropQueuedViews();
    app.registry().unlock();
    EXPECT_EQ(app.loaders().admission().reservedBytes(), 0);
    EXPECT_EQ(app.loaders().admission().reservedPictures(), 0);
    app.loaders().setMemoryUse(currentMemoryUse);
}

// Loaders placing their pinnets on a screen: the offscreen platform's, made before the
// delegate takes its snapshot.
struct OffscreenFirst {
    OffscreenFirst() { fixtures::ensureOffscreenApplication(); }
};
class PictureLoadersOnAScreen : OffscreenFirst, public PictureLoaderThreads {};

// A picture fitted or shrunk to the screen that would leave its window less than a pixel
// on a side (a webcam serving 1 x 65000) fails as one that does not decode, rather than
// opening a window that never maps; a thin one that keeps a pixel opens.
TEST_F(PictureLoadersOnAScreen, APictureTooThinToShowFails) {
    ASSERT_GT(app.mainScreen().visibleFrame.height(), 0);
    Preferences& preferences = Preferences::sharedPreferences();
    preferences.setInitialSizeOfImages(InitialSizeFitVisible);
    preferences.setInitialSizeOfWebcams(InitialSizeShrinkToVisible);
    testsupport::LoopbackHttpServer http;
    http.answer("/tall.tiff",
                testsupport::HttpAnswer::ok(testsupport::encodedPicture(1, 65000, "TIFF").toStdString(), "image/tiff"));
    const QString webcam = QString::fromStdString(http.url("/tall.tiff"));
    writeBytes(path("wide.png"), testsupport::encodedPicture(65000, 1));
    writeBytes(path("thin.png"), testsupport::encodedPicture(3, 300));
    const struct Case {
        const char* what;
        QString url;
        double interval;
        bool opens;
    } cases[] = {
        {"a webcam serving 1 x 65000", webcam, 30, false},
        {"a file of 65000 x 1", path("wide.png"), 0, false},
        {"a file of 3 x 300", path("thin.png"), 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::lock_guard guard(logLock);
            logged.clear();
        }
        load(record(c.url, c.interval));
        EXPECT_EQ(queued().size(), c.opens ? 1 : 0);
        EXPECT_EQ(app.takeBeep(), !c.opens);
        const QString named = c.interval > 0 ? c.url : orvel::Url::fileURLWithPath(c.url).absoluteString();
        EXPECT_EQ(failedLines(), c.opens ? QStringList() : QStringList{QStringLiteral("Failed: ") + named});
        EXPECT_EQ(app.loaders().threadCounters().nThreadsInit(), 0);
        app.registry().lock();
        app.registry().dropQueuedViews();
        app.registry().unlock();
    }
    EXPECT_EQ(app.loaders().admission().reservedBytes(), 0);
}

// Close All while a loader's picture is sized or decoded in the decoder process kills
// that process at once: the loader gives up without a word, and nothing opens.
TEST_F(PictureLoaderThreads, CloseAllKillsTheDecodeOfALoadersPicture) {
    writeBytes(path("slow.svg"), testsupport::slowSvg(4000));
    const PinnetStateRef state = record(path("slow.svg"));
    ASSERT_TRUE(app.loaders().loadState(state));
    ASSERT_TRUE(eventually([] { return testsupport::decodingProcessesOf(::getpid()) > 0; }));
    app.loaders().recordStopTime();
    const auto stopped = std::chrono::steady_clock::now();
    ASSERT_TRUE(eventually([] { return testsupport::decodingProcessesOf(::getpid()) == 0; }));
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(2));
    ASSERT_TRUE(waitForLoaders());
    EXPECT_TRUE(queued().isEmpty());
    EXPECT_FALSE(state->value(StateKey::Open).toBool());
    EXPECT_FALSE(app.takeBeep());
    EXPECT_TRUE(failedLines().isEmpty());
}

// The point and size text the window opener reads back.
TEST(ViewToOpenText, PointsAndSizesComeBackExactly) {
    const QPointF points[] = {{20, 40}, {-12.5, 0.1}, {1e-3, 123456.789}};
    for (QPointF p : points) EXPECT_EQ(pointFromString(stringFromPoint(p)), p);
    EXPECT_EQ(stringFromPoint({20, 40}), QStringLiteral("{20, 40}"));
    EXPECT_EQ(stringFromSize({640.5, 480}), QStringLiteral("{640.5, 480}"));
    EXPECT_EQ(sizeFromString(QStringLiteral("{640.5, 480}")), QSizeF(640.5, 480));
    for (const char* bad : {"", "{1}", "1, 2", "{a, b}", "{1, 2, 3}"}) EXPECT_EQ(pointFromString(bad), QPointF()) << bad;
}

TEST(SlideShowRules, RandomPicksStayBelowTheCount) {
    for (qsizetype count : {1, 2, 3, 7, 1000}) {
        for (long value : {0L, 1L, 1073741824L, 2147483646L, 2147483647L})
            EXPECT_LT(randomIndex(value, count), count) << count << " " << value;
    }
    EXPECT_EQ(randomIndex(2147483647L, 2), 1);
    EXPECT_EQ(randomIndex(0, 2), 0);
}

TEST(SlideShowRules, FolderWalksStopAtTheirDepth) {
    QTemporaryDir dir;
    QString deepest = dir.path();
    for (int level = 0; level <= MaxSlideShowDepth + 1; ++level) deepest += QStringLiteral("/d");
    ASSERT_TRUE(QDir().mkpath(deepest));
    const QString top = writePicture(dir.filePath(QStringLiteral("top.png")), 2, 2);
    writePicture(deepest + QStringLiteral("/bottom.png"), 2, 2);
    EXPECT_EQ(slideShowFilesAtPath(dir.path()), QStringList{top});
}

// The stop is asked before each entry and each folder: once it answers true the walk
// ends with the files it found, leaves the folders still to come, and asks no more.
TEST(SlideShowRules, FolderWalksEndWhereTheirStopTurnsTrue) {
    // Three folders of ten files: the walk asks 3 times at the top, then once before
    // each folder and once before each of its files.
    QTemporaryDir dir;
    for (const char* folder : {"a", "b", "c"}) {
        ASSERT_TRUE(QDir(dir.path()).mkdir(QLatin1String(folder)));
        for (int i = 0; i < 10; ++i)
            writeBytes(dir.filePath(QStringLiteral("%1/%2.png").arg(QLatin1String(folder)).arg(i)), "x");
    }
    ASSERT_EQ(slideShowFilesAtPath(dir.path()).size(), 30);
    struct Case {
        const char* what;
        int stopAt;  // the ask that first answers true
        qsizetype found;
    };
    const Case cases[] = {
        {"before the first entry", 1, 0},
        {"amid the first folder", 3 + 1 + 5 + 1, 5},
        {"between two folders", 3 + 11 + 1, 10},
        {"amid the second folder, the third left", 3 + 11 + 1 + 3, 12},
    };
    for (const Case& c : cases) {
        int asked = 0;
        const QStringList files = slideShowFilesAtPath(dir.path(), false, [&] { return ++asked >= c.stopAt; });
        EXPECT_EQ(files.size(), c.found) << c.what;
        EXPECT_EQ(asked, c.stopAt) << c.what;
    }
}

namespace {

// The most this process has held since the peak was last reset, in bytes; -1 when the
// kernel keeps no resetable peak.
qint64 residentPeakAfterReset(bool reset) {
    if (reset) {
        QFile refs(QStringLiteral("/proc/self/clear_refs"));
        if (!refs.open(QIODevice::WriteOnly) || refs.write("5") != 1) return -1;
    }
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

// An uncompressed 24-bit TGA, its rows top first, with the footer its reader asks for.
QByteArray uncompressedTga(int width, int height) {
    QByteArray tga(18, '\0');
    tga[2] = 2;
    tga[12] = char(width & 0xFF);
    tga[13] = char(width >> 8);
    tga[14] = char(height & 0xFF);
    tga[15] = char(height >> 8);
    tga[16] = 24;
    tga[17] = 0x20;
    return tga + QByteArray(qsizetype(width) * height * 3, '\x40') + QByteArray(8, '\0') +
           QByteArray("TRUEVISION-XFILE.", 18);
}

}  // namespace

// A local file of a format decoded in the decoder process goes to it from the file: the
// loader never holds its bytes beside the decoder's copy, whether the picture opens or
// is refused for memory once sized.
TEST_F(PictureLoaderThreads, ALocalFileTheDecoderReadsIsNeverHeldByTheLoader) {
    const QByteArray tga = uncompressedTga(4000, 3000);  // 36 MB
    writeBytes(path("big.tga"), tga);
    const qint64 query = tga.size() + orvel::detail::queryAllowance(0) + orvel::detail::DecoderMarginBytes;
    // Room for its size query, not for its picture.
    const qint64 room = query * 3 / 2;
    app.loaders().setMemoryUse([room] { return MemoryUse{0, room / 3 * 4, 0, std::nullopt}; });
    // Opened, and pasted as a copied file.
    for (const bool pasted : {false, true}) {
        const qint64 before = residentPeakAfterReset(true);
        if (before < 0) GTEST_SKIP() << "the kernel keeps no resetable peak";
        if (pasted)
            load(record(QString()), {.file = path("big.tga")});
        else
            load(record(path("big.tga")));
        const qint64 grown = residentPeakAfterReset(false) - before;
        EXPECT_TRUE(queued().isEmpty()) << pasted;
        // A pasted picture has no URL to name.
        EXPECT_EQ(failedLines(), pasted ? QStringList() : QStringList{"Failed: file://" + path("big.tga")});
        EXPECT_TRUE(app.takeBeep()) << pasted;
        EXPECT_LT(grown, tga.size() / 4) << grown / (1 << 20) << " MB more at the peak, pasted " << pasted;
        std::lock_guard guard(logLock);
        logged.clear();
    }
    app.loaders().setMemoryUse(currentMemoryUse);

    // With room, it opens all the same.
    load(record(path("big.tga")));
    ASSERT_EQ(queued().size(), 1) << qPrintable(logged.join(u'\n'));
    EXPECT_EQ(queued()[0].view->originalSize(), QSizeF(4000, 3000));
}

}  // namespace picture_loader_test
