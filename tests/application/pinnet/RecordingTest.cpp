// Recording of webcam frames into the recordings folder of a private home, against
// the loopback server: the folder naming rule, the switch and its counter, raw and
// picture frames, frame names, the free-space floor, and the frames a replay plays.
#include "application/TestHome.h"
#include "application/ViewThreadsSupport.h"
#include "ImageViewTestAccess.h"
#include "opening/PictureLoaders.h"
#include "pinnet/ImageView.h"
#include "pinnet/Recording.h"
#include "PinnetDelegate.h"
#include "settings/Preferences.h"

#include "platform/FileNames.h"
#include "platform/Format.h"
#include "platform/Log.h"
#include "text/Sorting.h"

#include "support/LogCapture.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

using namespace glimmerdeck;
using orvel::ImagePtr;
using orvel::Url;
using testsupport::HttpAnswer;
using testsupport::LoopbackHttpServer;

namespace recording_test {

using testsupport::captureLog;
using testsupport::logged;
using testsupport::logLock;

// Every file below the folder (hidden ones too), relative to it, in order.
QStringList filesBelow(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

// The frames written whole: a frame is written beside its place under a hidden name
// first, and a wait that counted that one would read the list a frame short.
QStringList framesBelow(const QString& folder) {
    QStringList frames;
    for (const QString& file : filesBelow(folder)) {
        if (!file.section(u'/', -1).startsWith(u'.')) frames << file;
    }
    return frames;
}

QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList linesWith(const QString& text) {
    std::lock_guard guard(logLock);
    return logged.filter(text);
}

// A picture whose every pixel differs from its neighbours, so that a frame written
// upside down or shifted shows.
QByteArray patternBytes(int seed) {
    QImage raster(6, 4, QImage::Format_RGB32);
    for (int y = 0; y < raster.height(); ++y)
        for (int x = 0; x < raster.width(); ++x) raster.setPixel(x, y, qRgb(40 * x + seed, 60 * y, 7 * seed));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    raster.save(&buffer, "PNG");
    return bytes;
}

// A camera on the loopback server that serves a new picture at every request once
// `changing` is set, and the same one before; the bodies it sent, in order.
struct Camera {
    LoopbackHttpServer server;
    std::atomic<bool> changing{true};
    std::atomic<int> served{0};
    std::mutex lock;
    std::vector<QByteArray> bodies;
    QByteArray first = pngBytes(qRgb(1, 2, 3));

    explicit Camera(const std::string& path, bool changes = true) : changing(changes) {
        server.setHandler([this, path](const testsupport::HttpRequestRecord& request) {
            if (request.path() != path) return HttpAnswer::notFound();
            const int n = ++served;
            const QByteArray body = changing ? pngBytes(qRgb(10 + n, 200 - n, n % 7)) : first;
            std::lock_guard guard(lock);
            bodies.push_back(body);
            return HttpAnswer::ok(body.toStdString(), "image/png");
        });
    }
    Url url(const std::string& path) const { return Url::fromString(QString::fromStdString(server.url(path))); }
    QByteArray body(std::size_t i) {
        std::lock_guard guard(lock);
        return i < bodies.size() ? bodies[i] : QByteArray();
    }
};

class RecordingThreads : public ::testing::Test {
protected:
    void SetUp() override {
        home();
        root = recordingsFolder();
        fresh();
        // The test machine's disk may hold less than the usual floor.
        setRecordingFreeSpaceFloor(0);
        Preferences::sharedPreferences().setRecordToSubFolder(true);
        {
            std::lock_guard guard(logLock);
            logged.clear();
        }
        orvel::setLogSink(captureLog);
    }
    void TearDown() override {
        orvel::setLogSink(nullptr);
        setRecordingFreeSpaceFloor(DefaultRecordingFreeSpaceFloor);
        Preferences::sharedPreferences().setRecordToSubFolder(true);
    }
    // A camera's view with its loader prepared, in the run mode, not yet fetching.
    std::shared_ptr<ImageView> prepared(const Url& url, const QByteArray& data, double interval, PinnetRunMode mode,
                                        const Url& page = Url()) {
        auto view = camView(time, url, data, page);
        view->refresher().initThreadsWithInterval(interval, std::nullopt, false, 0, false);
        view->setRunMode(mode, false);
        return view;
    }
    void start(ImageView& view) {
        view.refresher().startThreads();
        time.running = true;
    }
    QString folder(const QString& name) const { return root + u'/' + name; }
    // Each case starts with no recordings, at 23:00:00 on the clock that names them.
    void fresh() {
        QDir(root).removeRecursively();
        time.running = false;
        time.seconds = 1000.0;
    }

    QString root;
    FakeTime time;
};

// The folder of a camera is named after its URL; the replay finds it by the same rule.
TEST(RecordingFolders, NamedFromTheCameraURL) {
    home();
    EXPECT_EQ(recordingsFolder(), home() + "/Bilder/Glimmerdeck");  // as the user-folder file names it
    const QDateTime evening(QDate(2026, 12, 13), QTime(23, 0, 0));
    struct Case {
        const char* url;
        bool dated;
        const char* folder;  // in the recordings folder; null: none
    } cases[] = {
        {"http://www.harbour.net/images/view.jpg", false, "Harbour-View"},
        {"http://www.harbour.net/images/view.jpg", true, "Harbour-View/2026-12-13 23-00-00"},
        {"http://harbour.net/pier.jpg", false, "Harbour-Pier"},           // the top-level domain goes
        {"http://quay/pier.jpg", false, "Quay-Pier"},                      // a one-part host stays
        {"http://FTP2.harbour.net/pier.jpg", false, "Harbour-Pier"},       // "ftp" in any case
        {"http://w.harbour.net/pier.jpg", false, "W-Harbour-Pier"},        // shorter than "ww"
        {"http://north.harbour.net/pier.jpg", false, "North-Harbour-Pier"},
        {"http://quay/pier.jpg?size=large", false, "Quay-Pier"},           // no query for a picture
        {"http://quay/pier.html?view=north/east", false, "Quay-Pier-View-North-East"},
        {"http://quay/harbour/Harbour.jpg", false, "Quay-Harbour"},        // a word not repeated
        {"http://quay/webcam32.jpg", false, "Quay"},                       // whole, not "32"
        {"http://quay/ccam-2.jpg", false, "Quay-2"},                       // "ccam" before "cam"
        {"http://quay/webcams.jpg", false, "Quay-S"},                      // "webcam" before "cams"
        {"http://cam/", false, "Webcam"},                                  // nothing but noise
        {"http://cam/images/live.jpg", true, "Webcam/2026-12-13 23-00-00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const QString folder = directoryForURLAndDate(Url::fromString(c.url), c.dated ? evening : QDateTime());
        EXPECT_EQ(folder, recordingsFolder() + u'/' + QString::fromUtf8(c.folder));
    }
    EXPECT_TRUE(directoryForURLAndDate(Url(), evening).isNull());
}

// A camera named longer than a folder's name can be gets a folder all the same: its
// name cut, and kept apart from another camera's that starts alike; the replay finds it
// by the same rule.
TEST(RecordingFolders, ACameraNamedTooLongForAFolderGetsOneOfItsOwn) {
    home();
    // 31 words of 11 letters alike, then the one that differs: beyond a folder name's length.
    const QString words = QStringList(30, QStringLiteral("harbour/pier")).join(u'/');
    const Url north = Url::fromString("http://quay/" + words + "/north.jpg");
    const QString a = directoryForURLAndDate(north, QDateTime());
    const QString b = directoryForURLAndDate(Url::fromString("http://quay/" + words + "/south.jpg"), QDateTime());
    const QString name = QFileInfo(a).fileName();
    EXPECT_EQ(QFileInfo(a).path(), recordingsFolder());
    EXPECT_LE(orvel::encodeFileName(name).size(), 255);
    EXPECT_GE(orvel::encodeFileName(name).size(), 240);
    EXPECT_TRUE(name.startsWith("Quay-Harbour-Pier-Harbour-Pier")) << name.toStdString();
    EXPECT_NE(a, b);
    const QDateTime evening(QDate(2026, 12, 13), QTime(23, 0, 0));
    EXPECT_EQ(directoryForURLAndDate(north, evening), a + "/2026-12-13 23-00-00");
    EXPECT_TRUE(QDir().mkpath(a)) << a.toStdString();
}

// Raw frames are the downloaded bytes, numbered in the dated sub-folder of the
// recording; a camera whose picture never changes writes its first frame only. The
// extension is the picture URL's when it names a picture type, else "jpg".
TEST_F(RecordingThreads, RawFramesAreNumberedInTheDatedSubFolder) {
    struct Case {
        std::string path;
        bool changing;
        QString folder, extension;
    } cases[] = {
        {"/harbour.jpg", true, "127.0.0-Harbour", "jpg"},
        {"/quay.cgi", true, "127.0.0-Quay", "jpg"},
        {"/pier.png", false, "127.0.0-Pier", "png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        fresh();
        Camera camera(c.path, c.changing);
        Running running{prepared(camera.url(c.path), camera.first, 1, RunModeRunning)};
        ImageView& view = *running.view;
        view.recorder().setRecording(RecordingRaw, false);  // running: the picture of now at once
        EXPECT_EQ(view.recorder().recording(), RecordingRaw);
        const QString sub = folder(c.folder + "/2026-12-13 23-00-00");
        EXPECT_EQ(filesBelow(sub), QStringList{"000001." + c.extension});
        start(view);

        const auto frame = [&](int n) { return orvel::format(u"%06d.", n) + c.extension; };
        if (c.changing) {
            ASSERT_TRUE(eventually([&] { return framesBelow(sub).size() >= 4; }));
            running.view->stopThreads();
            ASSERT_TRUE(waitForViewThreadsOutsideApplication(std::chrono::milliseconds(10000)));
            EXPECT_EQ(contentsOf(sub + u'/' + frame(1)), camera.first);
            for (int n = 2; n <= 4; ++n) EXPECT_EQ(contentsOf(sub + u'/' + frame(n)), camera.body(n - 2)) << n;
        } else {
            ASSERT_TRUE(eventually([&] { return camera.served >= 4; }));
            running.view->stopThreads();
            ASSERT_TRUE(waitForViewThreadsOutsideApplication(std::chrono::milliseconds(10000)));
            EXPECT_EQ(filesBelow(sub), QStringList{frame(1)});
        }
        for (const QString& file : filesBelow(root)) EXPECT_TRUE(file.startsWith(c.folder + "/2026-12-13 23-00-00/"));
    }
}

// Switched on without the first-frame flag, a waiting camera records nothing until its
// picture changes; running, or with the flag, it records the picture of now at once.
TEST_F(RecordingThreads, FirstFrameFollowsTheRunModeAndTheFlag) {
    struct Case {
        PinnetRunMode mode;
        bool firstFrame;
        int atOnce;
    } cases[] = {{RunModeWaiting, false, 0}, {RunModeWaiting, true, 1}, {RunModeRunning, false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << c.firstFrame);
        fresh();
        Camera camera("/pier.jpg", false);
        Running running{prepared(camera.url("/pier.jpg"), camera.first, 1, c.mode)};
        ImageView& view = *running.view;
        view.recorder().setRecording(RecordingRaw, c.firstFrame);
        EXPECT_EQ(filesBelow(root).size(), qsizetype(c.atOnce));
        start(view);
        ASSERT_TRUE(eventually([&] { return camera.served >= 3; }));
        EXPECT_EQ(filesBelow(root).size(), qsizetype(c.atOnce));
        camera.changing = true;
        // A frame is written beside its place under a hidden name first: the list is read
        // once none is half-written.
        QStringList frames;
        ASSERT_TRUE(eventually([&] {
            frames = filesBelow(root);
            return frames.size() > qsizetype(c.atOnce) && !frames.join(u'\n').contains(u"/.");
        }));
        const QString changed = frames[c.atOnce];
        EXPECT_TRUE(changed.endsWith(orvel::format(u"/%06d.jpg", c.atOnce + 1))) << changed.toStdString();
        EXPECT_NE(contentsOf(folder(changed)), camera.first);
    }
}

// A new mode is a new recording: its frames go into a new dated sub-folder, numbered from 1.
TEST_F(RecordingThreads, ModeSwitchStartsANewSubFolder) {
    Camera camera("/mole.jpg");
    Running running{prepared(camera.url("/mole.jpg"), camera.first, 1, RunModeRunning)};
    ImageView& view = *running.view;
    view.recorder().setRecording(RecordingRaw, false);
    start(view);
    ASSERT_TRUE(eventually([&] { return framesBelow(root).size() >= 2; }));
    // Sub-folders are named to the second: the new recording starts in a later one.
    time.seconds.fetch_add(1.0);
    view.recorder().setRecording(RecordingPicture, false);
    EXPECT_EQ(view.recorder().recording(), RecordingPicture);
    ASSERT_TRUE(eventually([&] { return framesBelow(root).filter(".tiff").size() >= 2; }));
    view.stopThreads();
    ASSERT_TRUE(waitForViewThreadsOutsideApplication(std::chrono::milliseconds(10000)));

    const QStringList subFolders = QDir(folder("127.0.0-Mole")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(subFolders.size(), 2) << filesBelow(root).join(u' ').toStdString();
    EXPECT_EQ(subFolders[0], "2026-12-13 23-00-00");
    const QStringList raw = filesBelow(folder("127.0.0-Mole/" + subFolders[0]));
    const QStringList pictures = filesBelow(folder("127.0.0-Mole/" + subFolders[1]));
    EXPECT_TRUE(raw.filter(".tiff").isEmpty());
    ASSERT_FALSE(pictures.isEmpty());
    EXPECT_EQ(pictures[0], "000001.tiff");
    EXPECT_TRUE(pictures.filter(".jpg").isEmpty());
}

// A picture frame is the picture the update step installed, filtered and flipped as
// shown, pixel for pixel.
TEST_F(RecordingThreads, PictureFrameIsTheInstalledPicture) {
    for (const bool flipped : {false, true}) {
        SCOPED_TRACE(flipped);
        fresh();
        LoopbackHttpServer server;
        std::atomic<bool> changed{false};
        server.setHandler([&](const testsupport::HttpRequestRecord&) {
            return HttpAnswer::ok((changed ? patternBytes(5) : patternBytes(1)).toStdString(), "image/png");
        });
        const Url url = Url::fromString(QString::fromStdString(server.url("/basin.png")));
        Running running{prepared(url, patternBytes(1), 1, RunModeWaiting)};
        ImageView& view = *running.view;
        if (flipped) view.flipPinnet(false);
        view.recorder().setRecording(RecordingPicture, false);
        start(view);
        ASSERT_TRUE(eventually([&] { return server.requestCount() >= 2; }));
        EXPECT_TRUE(filesBelow(root).isEmpty());
        changed = true;
        // The folder is dated when the picture changed, after the loader's waits.
        const auto written = [&] { return filesBelow(root).filter(QRegularExpression("/000001\\.tiff$")); };
        ASSERT_TRUE(eventually([&] { return !written().isEmpty(); }));
        const QString frame = folder(written()[0]);
        EXPECT_TRUE(QRegularExpression(R"(^127\.0\.0-Basin/2026-12-13 23-\d\d-\d\d/000001\.tiff$)")
                        .match(framesBelow(root)[0])
                        .hasMatch())
            << framesBelow(root)[0].toStdString();
        view.stopThreads();
        ASSERT_TRUE(waitForViewThreadsOutsideApplication(std::chrono::milliseconds(10000)));

        QImage installed;
        {
            std::lock_guard<std::mutex> held(view.imageLock());
            installed = orvel::bitmapImageRep(*view.picture().image())->bitmap().convertToFormat(QImage::Format_RGB32);
        }
        EXPECT_EQ(installed.pixel(1, 0), qRgb(45, 0, 35));  // the changed picture
        const QImage recorded = QImage(frame, "TIFF").convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(recorded, flipped ? installed.mirrored(false, true) : installed);
        EXPECT_EQ(filesBelow(root).size(), 1);
    }
}

// Without sub-folders the frames are named by their time, with milliseconds below a
// one-second interval.
TEST_F(RecordingThreads, FramesAreNamedByTimeWithoutSubFolders) {
    Preferences::sharedPreferences().setRecordToSubFolder(false);
    struct Case {
        double interval;
        QStringList names;
    } cases[] = {
        {0.5, {"2026-12-13 23-00-00.000.jpg", R"(^2026-12-13 23-\d\d-\d\d\.\d{3}(_\d+)?\.jpg$)"}},
        {2, {"2026-12-13 23-00-00.jpg", R"(^2026-12-13 23-\d\d-\d\d(_\d+)?\.jpg$)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interval);
        fresh();
        Camera camera("/tide.jpg");
        Running running{prepared(camera.url("/tide.jpg"), camera.first, c.interval, RunModeRunning)};
        running.view->recorder().setRecording(RecordingRaw, false);
        start(*running.view);
        ASSERT_TRUE(eventually([&] { return framesBelow(root).size() >= 3; }));
        running.view->stopThreads();
        ASSERT_TRUE(waitForViewThreadsOutsideApplication(std::chrono::milliseconds(10000)));
        // The fake clock also moves while a fetch is under way, so only the first name is
        // exact; the others follow in time, in the same form (a second frame of the same
        // instant takes the next free suffix instead of overwriting the first).
        const QStringList names = filesBelow(folder("127.0.0-Tide")).mid(0, 3);
        ASSERT_EQ(names.size(), 3);
        EXPECT_EQ(names[0], c.names[0]);
        const QRegularExpression form(c.names[1]);
        for (qsizetype i = 1; i < names.size(); ++i) {
            EXPECT_TRUE(form.match(names[i]).hasMatch()) << names[i].toStdString();
            EXPECT_LT(names[i - 1], names[i]);
        }
    }
}

// Only webcams record: slide shows, replays, pasted and local pictures stay off.
TEST_F(RecordingThreads, OnlyWebcamsRecord) {
    QTemporaryDir dir;
    const QString shot = dir.filePath("shot.png");
    {
        QFile f(shot);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pngBytes(qRgb(9, 9, 9)));
    }
    const QByteArray data = pngBytes(qRgb(9, 9, 9));
    auto make = [&](const Url& url) {
        auto view = ImageView::initWithSize(QSizeF(8, 6), orvel::initWithData(data, true), data, false, url, url,
                                            false, QString(), QString(), std::nullopt, false, 1.0, false, false,
                                            time.clock());
        view->refresher().setSleep(time.sleep());
        return view;
    };
    struct Case {
        const char* what;
        std::function<std::shared_ptr<ImageView>()> open;
    } cases[] = {
        {"slide show",
         [&] {
             auto v = make(Url::fileURLWithPath(shot));
             v->refresher().initThreadsWithInterval(5, QStringList{shot, shot}, false, 0, false);
             return v;
         }},
        {"replay",
         [&] {
             auto v = make(Url::fileURLWithPath(dir.path()));
             v->refresher().initThreadsWithInterval(0.1, QStringList{shot, shot}, false, 0, true);
             return v;
         }},
        {"pasted picture", [&] { return make(Url()); }},
        {"local picture", [&] { return make(Url::fileURLWithPath(shot)); }},
    };
    for (const Case& c : cases) {
        Running running{c.open()};
        running.view->setRunMode(RunModeStopped, false);
        for (const qint64 mode : {RecordingRaw, RecordingPicture}) {
            running.view->recorder().setRecording(mode, true);
            EXPECT_EQ(running.view->recorder().recording(), RecordingOff) << c.what;
        }
    }
    EXPECT_FALSE(QFileInfo::exists(root));
}

// The delegate's recording count follows the switches from off to on and back, and
// the end of the threads; a mode it does not know is off.
TEST_F(RecordingThreads, CountFollowsTheSwitchesAndTheThreads) {
    PinnetDelegate app;
    LoopbackHttpServer server;
    server.answer("/a.jpg", png(qRgb(1, 1, 1)));
    std::shared_ptr<ImageView> a = prepared(Url::fromString(QString::fromStdString(server.url("/a.jpg"))),
                                            pngBytes(qRgb(1, 1, 1)), 5, RunModeStopped);
    std::shared_ptr<ImageView> b = prepared(Url::fromString(QString::fromStdString(server.url("/b.jpg"))),
                                            pngBytes(qRgb(1, 1, 1)), 5, RunModeStopped);
    struct Step {
        ImageView* view;
        qint64 mode;
        qint64 count;
    } steps[] = {
        {a.get(), 1, 1}, {a.get(), 2, 1}, {b.get(), 2, 2}, {a.get(), 0, 1},
        {a.get(), 0, 1}, {b.get(), 7, 0}, {a.get(), 2, 1}, {b.get(), 1, 2},
    };
    for (const Step& s : steps) {
        s.view->recorder().setRecording(s.mode, false);
        EXPECT_EQ(app.loaders().threadCounters().nThreadsRecord(), s.count) << (s.view == a.get() ? "a " : "b ") << s.mode;
    }
    a->stopThreads();
    EXPECT_EQ(a->recorder().recording(), RecordingOff);
    EXPECT_EQ(app.loaders().threadCounters().nThreadsRecord(), 1);
    b->stopThreads();
    EXPECT_EQ(app.loaders().threadCounters().nThreadsRecord(), 0);
    b->stopThreads();  // once only
    EXPECT_EQ(app.loaders().threadCounters().nThreadsRecord(), 0);
    EXPECT_TRUE(app.loaders().workers().waitForAll(std::chrono::milliseconds(10000)));
    // Stopped views write nothing; first frames in stopped mode need the flag.
    EXPECT_FALSE(QFileInfo::exists(root));
}

// Frames are written whole: a pinnet closed while it records leaves only complete
// frames, and no temporary file.
TEST_F(RecordingThreads, ClosingMidRecordingLeavesOnlyWholeFrames) {
    for (const qint64 mode : {RecordingRaw, RecordingPicture}) {
        SCOPED_TRACE(mode);
        fresh();
        LoopbackHttpServer server;
        std::atomic<int> served{0};
        server.setHandler([&](const testsupport::HttpRequestRecord&) {
            const int n = ++served;
            return HttpAnswer::ok(testsupport::encodedPicture(640, 480, "PNG", qRgb(n, 255 - n, 3)).toStdString(),
                                  "image/png");
        });
        auto view = prepared(Url::fromString(QString::fromStdString(server.url("/breakwater.png"))),
                             testsupport::encodedPicture(640, 480), 0.05, RunModeRunning);
        view->recorder().setRecording(mode, false);
        start(*view);
        ASSERT_TRUE(eventually([&] { return served >= 3; }));
        view->stopThreads();
        ASSERT_TRUE(waitForViewThreadsOutsideApplication(std::chrono::milliseconds(10000)));
        const QString sub = folder("127.0.0-Breakwater/2026-12-13 23-00-00");
        const QStringList frames = filesBelow(sub);
        ASSERT_FALSE(frames.isEmpty());
        for (const QString& name : frames) {
            EXPECT_TRUE(QRegularExpression(R"(^\d{6}\.(png|tiff)$)").match(name).hasMatch()) << name.toStdString();
            EXPECT_EQ(QImage(sub + u'/' + name).size(), QSize(640, 480)) << name.toStdString();
        }
        EXPECT_EQ(filesBelow(root).size(), frames.size());
    }
}

// Below the free-space floor no frame is written and one line says so; recording stays
// on and goes on once there is room.
TEST_F(RecordingThreads, NoFramesBelowTheFreeSpaceFloor) {
    setRecordingFreeSpaceFloor(std::numeric_limits<quint64>::max());
    Camera camera("/lock.jpg");
    Running running{prepared(camera.url("/lock.jpg"), camera.first, 1, RunModeRunning)};
    ImageView& view = *running.view;
    view.recorder().setRecording(RecordingRaw, true);
    start(view);
    ASSERT_TRUE(eventually([&] { return camera.served >= 4; }));
    EXPECT_TRUE(filesBelow(root).isEmpty());
    EXPECT_EQ(view.recorder().recording(), RecordingRaw);
    const QStringList lines = linesWith("Not recording");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(camera.url("/lock.jpg").absoluteString())) << lines[0].toStdString();

    setRecordingFreeSpaceFloor(0);
    ASSERT_TRUE(eventually([&] { return !framesBelow(root).isEmpty(); }));
    // The folder is made by the first frame written, later on.
    EXPECT_TRUE(QRegularExpression(R"(^127\.0\.0-Lock/2026-12-13 23-00-\d\d/000001\.jpg$)")
                    .match(framesBelow(root)[0])
                    .hasMatch())
        << framesBelow(root)[0].toStdString();
}

// Six digits of frame numbers: the frame after 999999 starts a new dated sub-folder,
// since 1000000 would sort before it. A folder deleted while recording is made again.
TEST_F(RecordingThreads, FrameNumbersStayWithinSixDigits) {
    LoopbackHttpServer server;
    const QByteArray data = pngBytes(qRgb(4, 5, 6));
    Running running{prepared(Url::fromString(QString::fromStdString(server.url("/jetty.png"))), data, 1,
                             RunModeStopped)};
    ImageView& view = *running.view;
    view.recorder().setRecording(RecordingRaw, true);
    ImageViewTestAccess::setRecordIndex(view, 999999);
    view.recorder().recordData(data);
    time.seconds = time.seconds + 5;
    view.recorder().recordData(data);
    view.recorder().recordData(data);
    EXPECT_EQ(filesBelow(folder("127.0.0-Jetty")),
              (QStringList{"2026-12-13 23-00-00/000001.png", "2026-12-13 23-00-00/999999.png",
                           "2026-12-13 23-00-05/000001.png", "2026-12-13 23-00-05/000002.png"}));

    ASSERT_TRUE(QDir(folder("127.0.0-Jetty/2026-12-13 23-00-05")).removeRecursively());
    time.seconds = time.seconds + 2;
    view.recorder().recordData(QByteArray());  // the cached bytes
    EXPECT_EQ(filesBelow(folder("127.0.0-Jetty")).mid(2), QStringList{"2026-12-13 23-00-07/000001.png"});
    EXPECT_EQ(contentsOf(folder("127.0.0-Jetty/2026-12-13 23-00-07/000001.png")), data);
}

// Sub-folders are named to the second: a recording started in the same second as the
// one before shares its folder and numbers its frames after the frames already there,
// overwriting none. A folder already holding the last number takes no frame until a
// later second gives a new one.
TEST_F(RecordingThreads, RecordingsOfOneSecondShareTheFolderAndItsNumbering) {
    LoopbackHttpServer server;
    const QByteArray before = pngBytes(qRgb(4, 5, 6));
    const QByteArray after = pngBytes(qRgb(7, 8, 9));
    Running running{prepared(Url::fromString(QString::fromStdString(server.url("/quay.png"))), before, 1,
                             RunModeStopped)};
    ImageView& view = *running.view;
    const QString second = folder("127.0.0-Quay/2026-12-13 23-00-00");
    view.recorder().setRecording(RecordingRaw, true);
    view.recorder().recordData(before);
    view.recorder().setRecording(RecordingOff, false);
    view.recorder().setRecording(RecordingRaw, false);
    view.recorder().recordData(after);
    view.recorder().setRecording(RecordingPicture, true);
    EXPECT_EQ(filesBelow(second), (QStringList{"000001.png", "000002.png", "000003.png", "000004.tiff"}));
    EXPECT_EQ(contentsOf(second + "/000001.png"), before);
    EXPECT_EQ(contentsOf(second + "/000002.png"), before);
    EXPECT_EQ(contentsOf(second + "/000003.png"), after);

    view.recorder().setRecording(RecordingOff, false);
    ASSERT_TRUE(QFile(second + "/999999.png").open(QIODevice::WriteOnly));
    view.recorder().setRecording(RecordingRaw, true);
    view.recorder().recordData(after);
    EXPECT_EQ(filesBelow(second).size(), 5);
    time.seconds = time.seconds + 1;
    view.recorder().recordData(after);
    EXPECT_EQ(filesBelow(folder("127.0.0-Quay")).size(), 6);
    EXPECT_EQ(contentsOf(folder("127.0.0-Quay/2026-12-13 23-00-01/000001.png")), after);
}

// Two pinnets of one camera recording in the same second name their frames alike:
// each frame still gets a file of its own, and the replay finds them all. Numbered
// frames take the next free number; frames named by time get a suffix after the time.
TEST_F(RecordingThreads, TwoPinnetsOfOneCameraOverwriteNoFrame) {
    for (const bool subFolder : {true, false}) {
        SCOPED_TRACE(subFolder);
        fresh();
        Preferences::sharedPreferences().setRecordToSubFolder(subFolder);
        LoopbackHttpServer server;
        const Url url = Url::fromString(QString::fromStdString(server.url("/quay.png")));
        const QByteArray data = pngBytes(qRgb(4, 5, 6));
        Running one{prepared(url, data, 2, RunModeStopped)}, two{prepared(url, data, 2, RunModeStopped)};
        one.view->recorder().setRecording(RecordingRaw, false);
        two.view->recorder().setRecording(RecordingRaw, false);
        const QList<QByteArray> frames{"one 1", "two 1", "one 2", "two 2", "one 3"};
        for (const QByteArray& frame : frames) (frame.startsWith("one") ? one : two).view->recorder().recordData(frame);

        const QString camera = folder("127.0.0-Quay");
        const QStringList files = filesBelow(camera);
        QList<QByteArray> written;
        for (const QString& file : files) written << contentsOf(camera + u'/' + file);
        std::sort(written.begin(), written.end());
        QList<QByteArray> expected = frames;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(written, expected) << files.join(u' ').toStdString();
        if (subFolder) {
            EXPECT_EQ(files, (QStringList{"2026-12-13 23-00-00/000001.png", "2026-12-13 23-00-00/000002.png",
                                          "2026-12-13 23-00-00/000003.png", "2026-12-13 23-00-00/000004.png",
                                          "2026-12-13 23-00-00/000005.png"}));
        } else {
            ASSERT_FALSE(files.isEmpty());
            EXPECT_EQ(files[0], "2026-12-13 23-00-00.png");
            for (const QString& file : files) EXPECT_TRUE(file.startsWith("2026-12-13 23-00-00")) << file.toStdString();
        }
        EXPECT_EQ(slideShowFilesAtPath(camera, true).size(), frames.size());
        // Both before either is waited for: the wait is for every view's threads.
        one.view->stopThreads();
        two.view->stopThreads();
    }
}

// Pinnets of one camera recording from several threads at once: no frame is lost to
// another written under the same name.
TEST_F(RecordingThreads, FramesWrittenAtOnceAllKeepTheirFiles) {
    struct Case {
        bool subFolder;
        int perThread;
    } cases[] = {{true, 25}, {false, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subFolder);
        fresh();
        Preferences::sharedPreferences().setRecordToSubFolder(c.subFolder);
        LoopbackHttpServer server;
        const Url url = Url::fromString(QString::fromStdString(server.url("/pier.png")));
        const QByteArray data = pngBytes(qRgb(4, 5, 6));
        Running one{prepared(url, data, 2, RunModeStopped)}, two{prepared(url, data, 2, RunModeStopped)};
        one.view->recorder().setRecording(RecordingRaw, false);
        two.view->recorder().setRecording(RecordingRaw, false);
        std::vector<std::thread> writers;
        for (int t = 0; t < 4; ++t) {
            ImageView& view = *(t % 2 ? two : one).view;
            writers.emplace_back([&view, t, n = c.perThread] {
                for (int i = 0; i < n; ++i) view.recorder().recordData(QByteArray::number(t) + '-' + QByteArray::number(i));
            });
        }
        for (std::thread& writer : writers) writer.join();

        const QString camera = folder("127.0.0-Pier");
        const QStringList files = filesBelow(camera);
        QSet<QByteArray> written;
        for (const QString& file : files) written.insert(contentsOf(camera + u'/' + file));
        EXPECT_EQ(files.size(), 4 * c.perThread);
        EXPECT_EQ(written.size(), 4 * c.perThread);
        if (c.subFolder) {
            for (int n = 1; n <= 4 * c.perThread; ++n)
                EXPECT_TRUE(files.contains(orvel::format(u"2026-12-13 23-00-00/%06d.png", n))) << n;
        }
        EXPECT_EQ(slideShowFilesAtPath(camera, true).size(), 4 * c.perThread);
        one.view->stopThreads();
        two.view->stopThreads();
    }
}

// A camera found in a page records under the page's name, with the picture's extension.
TEST_F(RecordingThreads, PageCameraRecordsUnderThePageName) {
    LoopbackHttpServer server;
    std::atomic<int> served{0};
    server.setHandler([&](const testsupport::HttpRequestRecord& request) {
        if (request.path() == "/lighthouse.html")
            return HttpAnswer::ok(R"(<img src="/shot.png" width=320 height=240>)", "text/html");
        return png(qRgb(++served, 0, 0));
    });
    const Url page = Url::fromString(QString::fromStdString(server.url("/lighthouse.html")));
    const Url picture = Url::fromString(QString::fromStdString(server.url("/shot.png")));
    Running running{prepared(picture, pngBytes(qRgb(0, 0, 0)), 1, RunModeRunning, page)};
    ImageView& view = *running.view;
    EXPECT_EQ(view.recorder().recordingURL(), page);
    view.recorder().setRecording(RecordingRaw, false);
    start(view);
    ASSERT_TRUE(eventually([&] { return framesBelow(root).size() >= 3; }));
    view.stopThreads();
    ASSERT_TRUE(waitForViewThreadsOutsideApplication(std::chrono::milliseconds(10000)));
    EXPECT_EQ(filesBelow(root).mid(0, 3), (QStringList{"127.0.0-Lighthouse/2026-12-13 23-00-00/000001.png",
                                                       "127.0.0-Lighthouse/2026-12-13 23-00-00/000002.png",
                                                       "127.0.0-Lighthouse/2026-12-13 23-00-00/000003.png"}));
    EXPECT_EQ(directoryForURLAndDate(view.recorder().recordingURL()), folder("127.0.0-Lighthouse"));
}

// A replay plays every dated sub-folder of its camera, the oldest first, each in frame
// order, and nothing a link leads to outside its folder; a slide show of a folder the
// user chose follows such links.
TEST_F(RecordingThreads, ReplayPlaysItsOwnFramesInOrder) {
    QTemporaryDir outside;
    ASSERT_TRUE(QFile(outside.filePath("elsewhere.png")).open(QIODevice::WriteOnly));
    const QString camera = folder("Harbour");
    const QStringList frames = {"2026-12-13 23-00-00/000001.png", "2026-12-13 23-00-00/000002.png",
                                "2026-12-14 08-15-00/000001.png", "2026-12-14 08-15-00/000002.png",
                                "2026-12-14 08-15-00/000010.png", "2026-12-20 10-00-00/000001.png"};
    for (const QString& frame : frames) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(camera + u'/' + frame).path()));
        QFile f(camera + u'/' + frame);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pngBytes(qRgb(frame.size(), 1, 1)));
    }
    ASSERT_TRUE(QFile::link(outside.path(), camera + "/2026-12-15 00-00-00"));
    ASSERT_TRUE(QFile::link(outside.filePath("elsewhere.png"), camera + "/2026-12-13 23-00-00/000003.png"));

    QStringList expected;
    for (const QString& frame : frames) expected << camera + u'/' + frame;
    QStringList replayed = slideShowFilesAtPath(camera, true);
    std::sort(replayed.begin(), replayed.end(),
              [](const QString& a, const QString& b) { return orvel::sortAscending(a, b) < 0; });
    EXPECT_EQ(replayed, expected);
    EXPECT_EQ(slideShowFilesAtPath(camera, false).filter("elsewhere").size(), 2);

    // The loader of a replay record: the same frames, in this order, at the replay interval.
    PinnetDelegate app;
    const double interval = Preferences::sharedPreferences().replayInterval();
    Preferences::sharedPreferences().setReplayInterval(0.25);
    app.loadFile(camera, QString(), false, 0, QStringLiteral("Replay 'Harbour'"), true);
    ASSERT_TRUE(eventually([&] { return app.loaders().runningWorkers() == 0; }));
    app.registry().lock();
    ASSERT_EQ(app.registry().viewsToOpen().size(), 1);
    const ViewToOpen queued = app.registry().viewsToOpen()[0];
    app.registry().unlock();
    EXPECT_EQ(queued.files, expected);
    EXPECT_EQ(queued.interval, 0.25f);
    EXPECT_FALSE(queued.randomized);
    EXPECT_EQ(queued.state->value(StateKey::Title).toString(), "Replay 'Harbour'");
    EXPECT_TRUE(queued.state->value(StateKey::Replay).toBool());
    Preferences::sharedPreferences().setReplayInterval(interval);
}

// The folder frames go into is made here and must be a folder of its own: a link found
// in its place (put there as the next dated folder, or as the camera's folder when
// frames go straight into it) is never written through. One line says so, however
// many frames it refuses; a later second's folder takes the frames again.
TEST_F(RecordingThreads, ALinkInPlaceOfTheFramesFolderIsNotWrittenThrough) {
    struct Case {
        bool subFolder;
        QString planted;  // in the recordings folder
        QStringList afterASecond;
    } cases[] = {
        {true, "127.0.0-Jetty/2026-12-13 23-00-00", {"127.0.0-Jetty/2026-12-13 23-00-01/000001.png"}},
        {false, "127.0.0-Jetty", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.planted.toStdString());
        fresh();
        {
            std::lock_guard guard(logLock);
            logged.clear();
        }
        Preferences::sharedPreferences().setRecordToSubFolder(c.subFolder);
        QTemporaryDir outside;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(folder(c.planted)).path()));
        ASSERT_TRUE(QFile::link(outside.path(), folder(c.planted)));
        LoopbackHttpServer server;
        const QByteArray data = pngBytes(qRgb(4, 5, 6));
        Running running{prepared(Url::fromString(QString::fromStdString(server.url("/jetty.png"))), data, 2,
                                 RunModeStopped)};
        ImageView& view = *running.view;
        view.recorder().setRecording(RecordingRaw, true);
        for (int n = 0; n < 8; ++n) view.recorder().recordData(data);

        EXPECT_TRUE(filesBelow(outside.path()).isEmpty()) << filesBelow(outside.path()).join(u' ').toStdString();
        EXPECT_TRUE(filesBelow(root).isEmpty());
        EXPECT_TRUE(QFileInfo(folder(c.planted)).isSymLink());
        const QStringList lines = linesWith(folder(c.planted));
        ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
        EXPECT_TRUE(lines[0].contains("symbolic link")) << lines[0].toStdString();

        time.seconds = time.seconds + 1;
        view.recorder().recordData(data);
        EXPECT_EQ(filesBelow(root), c.afterASecond);
        EXPECT_TRUE(filesBelow(outside.path()).isEmpty());
        EXPECT_EQ(linesWith(folder(c.planted)).size(), 1);
    }
}

// A link found at a frame's name (named by time, or by a number taken meanwhile) is
// left alone, never written through nor replaced: the frame takes the next free name,
// and one line says so, however many frames meet such links.
TEST_F(RecordingThreads, FrameNamesTakenByLinksAreLeftAlone) {
    struct Case {
        bool subFolder;
        QString link;          // in the camera's folder, made after the first frame
        QStringList frames;    // of the camera's folder, links left out
    } cases[] = {
        {false, "2026-12-13 23-00-00_2.png",
         {"2026-12-13 23-00-00.png", "2026-12-13 23-00-00_3.png", "2026-12-13 23-00-00_4.png"}},
        {true, "2026-12-13 23-00-00/000002.png",
         {"2026-12-13 23-00-00/000001.png", "2026-12-13 23-00-00/000003.png", "2026-12-13 23-00-00/000004.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        fresh();
        {
            std::lock_guard guard(logLock);
            logged.clear();
        }
        Preferences::sharedPreferences().setRecordToSubFolder(c.subFolder);
        QTemporaryDir outside;
        {
            QFile kept(outside.filePath("kept"));
            ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
            kept.write("kept");
        }
        LoopbackHttpServer server;
        const QByteArray data = pngBytes(qRgb(4, 5, 6));
        Running running{prepared(Url::fromString(QString::fromStdString(server.url("/jetty.png"))), data, 2,
                                 RunModeStopped)};
        ImageView& view = *running.view;
        view.recorder().setRecording(RecordingRaw, true);
        const QString camera = folder("127.0.0-Jetty");
        ASSERT_TRUE(QFile::link(outside.filePath("kept"), camera + u'/' + c.link));
        view.recorder().recordData(data);
        view.recorder().recordData(data);

        QStringList frames = filesBelow(camera);
        frames.removeAll(c.link);
        EXPECT_EQ(frames, c.frames);
        for (const QString& frame : frames) EXPECT_EQ(contentsOf(camera + u'/' + frame), data) << frame.toStdString();
        EXPECT_EQ(QFile::symLinkTarget(camera + u'/' + c.link), outside.filePath("kept"));
        EXPECT_EQ(contentsOf(outside.filePath("kept")), "kept");
        EXPECT_EQ(filesBelow(outside.path()), QStringList{"kept"});
        const QStringList lines = linesWith("symbolic link");
        ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
        EXPECT_TRUE(lines[0].contains(camera + u'/' + c.link)) << lines[0].toStdString();
    }
}

// A frame that does not fit on a full disk is dropped; one line says what was not
// written and why, however many frames follow it, and recording goes on once there is
// room. The disk is a small memory file system mounted for the test, filled up.
TEST_F(RecordingThreads, AFullDiskIsLoggedOnce) {
    const QString camera = folder("127.0.0-Jetty");
    ASSERT_TRUE(QDir().mkpath(camera));
    if (::mount("tmpfs", QFile::encodeName(camera).constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0700") !=
        0)
        GTEST_SKIP() << "no small file system can be mounted here: " << std::strerror(errno);
    const auto unmount = qScopeGuard([&] { ::umount2(QFile::encodeName(camera).constData(), MNT_DETACH); });
    {
        QFile filler(camera + "/filler");
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    LoopbackHttpServer server;
    const QByteArray data = pngBytes(qRgb(4, 5, 6));
    Running running{prepared(Url::fromString(QString::fromStdString(server.url("/jetty.png"))), data, 2,
                             RunModeStopped)};
    ImageView& view = *running.view;
    view.recorder().setRecording(RecordingRaw, true);
    for (int n = 0; n < 5; ++n) view.recorder().recordData(data + QByteArray(8192, char(n)));
    EXPECT_EQ(filesBelow(camera), QStringList{"filler"});
    const QStringList lines = linesWith("no space is left");
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].contains(camera + "/2026-12-13 23-00-00/")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(server.url("/jetty.png").c_str())) << lines[0].toStdString();

    ASSERT_TRUE(QFile::remove(camera + "/filler"));
    view.recorder().recordData(data);
    EXPECT_EQ(filesBelow(camera).size(), 1) << filesBelow(camera).join(u' ').toStdString();
    EXPECT_EQ(linesWith("no space is left").size(), 1);
}

// A camera whose name is too long for a folder records into the shortened folder the
// replay finds, rather than into none.
TEST_F(RecordingThreads, ACameraNamedTooLongForAFolderRecordsAllTheSame) {
    const std::string path = "/" + QStringList(30, QStringLiteral("harbour/pier")).join(u'/').toStdString() + "/north.png";
    Camera camera(path, false);
    Running running{prepared(camera.url(path), camera.first, 2, RunModeStopped)};
    running.view->recorder().setRecording(RecordingRaw, true);
    const QString sub = directoryForURLAndDate(camera.url(path), QDateTime(QDate(2026, 12, 13), QTime(23, 0, 0)));
    EXPECT_EQ(filesBelow(sub), QStringList{"000001.png"});
    EXPECT_EQ(filesBelow(root).size(), 1);
    EXPECT_TRUE(linesWith("Not recording").isEmpty()) << linesWith("Not recording").join(u'\n').toStdString();
}

// A frames folder that cannot be made (a read-only disk here) is said once in the log,
// with the reason, however many frames it refuses.
TEST_F(RecordingThreads, AFolderThatCannotBeMadeIsLoggedOnce) {
    ASSERT_TRUE(QDir().mkpath(root));
    if (::mount("tmpfs", QFile::encodeName(root).constData(), "tmpfs", MS_RDONLY | MS_NOSUID | MS_NODEV, "size=64k") != 0)
        GTEST_SKIP() << "no read-only file system can be mounted here: " << std::strerror(errno);
    const auto unmount = qScopeGuard([&] { ::umount2(QFile::encodeName(root).constData(), MNT_DETACH); });
    LoopbackHttpServer server;
    const QByteArray data = pngBytes(qRgb(4, 5, 6));
    Running running{prepared(Url::fromString(QString::fromStdString(server.url("/jetty.png"))), data, 2,
                             RunModeStopped)};
    running.view->recorder().setRecording(RecordingRaw, true);
    for (int n = 0; n < 4; ++n) running.view->recorder().recordData(data);
    EXPECT_TRUE(filesBelow(root).isEmpty());
    const QStringList lines = linesWith("could not be made");
    ASSERT_EQ(lines.size(), 1) << linesWith("Not recording").join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].contains(folder("127.0.0-Jetty/2026-12-13 23-00-00"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QString::fromLocal8Bit(std::strerror(EROFS)))) << lines[0].toStdString();
}

}  // namespace recording_test
