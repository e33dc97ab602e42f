// The pinnet's tool-tip text for each kind of pinnet, built while a webcam refreshes,
// and the picture written to a file in each offered format.
#include "application/TestHome.h"
#include "application/ViewThreadsSupport.h"
#include "pinnet/ImageView.h"

#include "images/ImageFileTypes.h"
#include "images/ImageLoading.h"
#include "platform/UserDefaults.h"
#include "support/LoopbackHttpServer.h"
#include "support/PictureBytes.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using namespace glimmerdeck;
using orvel::Url;

namespace image_view_export_test {

const QString modifiedText = QStringLiteral("Monday, 14-Dec-26 10:00:00 GMT");

// A still pinnet's view of a raster, opened from the URL.
std::shared_ptr<ImageView> stillView(const Url& url, const QImage& raster, const QString& modified = modifiedText) {
    cacheRoot();
    auto image = std::make_shared<orvel::Image>(QSizeF(raster.size()));
    image->addRepresentation(orvel::ImageRep::makeBitmap(raster));
    return ImageView::initWithSize(QSizeF(raster.size()), std::move(image), QByteArray(), false, url, url, false, QString(),
                                   modified, std::nullopt, false, 0, false, false);
}

QImage filled(QSize size, QRgb colour) {
    QImage raster(size, QImage::Format_RGB888);
    raster.fill(colour);
    return raster;
}

QString text(const QString& title, qint64 width, qint64 height, const QString& modified, const QString& location) {
    return QStringLiteral("Title:\t\t%1\nSize:\t\t%2 x %3\nModified:\t%4\nLocation:\t%5")
        .arg(title)
        .arg(width)
        .arg(height)
        .arg(modified, location);
}

class PinnetToolTip : public ::testing::Test {
protected:
    void SetUp() override {
        home();
        orvel::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("ShowTooltips"));
    }
    void TearDown() override { orvel::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("ShowTooltips")); }
};

// Each kind of pinnet names its place its own way; a comment follows a blank line;
// with tool tips off the text is empty.
TEST_F(PinnetToolTip, TextsByKindOfPinnet) {
    const QString local = home() + QStringLiteral("/Pictures/harbour view.png");
    auto still = stillView(Url::fileURLWithPath(local), filled(QSize(40, 30), qRgb(10, 20, 30)));
    auto cam = stillView(Url::fromString(QStringLiteral("http://eve:secret@127.0.0.1:8080/cams/pier.jpg?size=2")),
                         filled(QSize(64, 48), qRgb(10, 20, 30)));
    auto undated = stillView(Url::fileURLWithPath(local), filled(QSize(4, 3), qRgb(10, 20, 30)), QString());
    ASSERT_TRUE(still && cam && undated);

    struct Case {
        const char* name;
        ImageView* view;
        QString title, comment, expected;
    };
    const Case cases[] = {
        {"a local picture: its path with ~", still.get(), "harbour view.png", QString(),
         text("harbour view.png", 40, 30, modifiedText, "~/Pictures/harbour view.png")},
        {"a webcam: host and path, without scheme or password", cam.get(), "Pier", QString(),
         text("Pier", 64, 48, modifiedText, "127.0.0.1:8080/cams/pier.jpg?size=2")},
        {"a comment after a blank line", cam.get(), "Pier", "Low tide\tat noon",
         text("Pier", 64, 48, modifiedText, "127.0.0.1:8080/cams/pier.jpg?size=2") + "\n\nLow tide\tat noon"},
        {"missing texts show empty", undated.get(), QString(), QString(),
         text("", 4, 3, "", "~/Pictures/harbour view.png")},
        {"an empty comment adds nothing", still.get(), "", "",
         text("", 40, 30, modifiedText, "~/Pictures/harbour view.png")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.view->toolTips().toolTipText(c.title, c.comment), c.expected);
    }

    orvel::UserDefaults::standardUserDefaults().setBool(false, QStringLiteral("ShowTooltips"));
    for (const Case& c : cases) EXPECT_EQ(c.view->toolTips().toolTipText(c.title, c.comment), QString()) << c.name;
}

// A slide show shows the full path of the slide shown now, also inside the home folder.
TEST_F(PinnetToolTip, ASlideShowShowsTheCurrentSlidesFullPath) {
    const QString folder = home() + QStringLiteral("/Slides");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QStringList files{folder + "/one.png", folder + "/two.png"};
    for (const QString& file : files) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(pngBytes(qRgb(0, 90, 0)));
    }
    FakeTime time;
    Running running{stoppedSlideShow(time, files, 0, false)};
    ImageView& view = *running.view;
    const auto location = [&] { return view.toolTips().toolTipText("Slides", QString()).section(u'\n', 3).section(u'\t', 1); };
    EXPECT_EQ(location(), files[0]);
    view.refresher().next();
    ASSERT_TRUE(eventually([&] { return view.indexOfFrame() == 1; }));
    EXPECT_EQ(location(), files[1]);
}

// The loader replaces the picture, its size and its modification text while other
// threads build the tool tip; the text follows the new picture.
TEST_F(PinnetToolTip, BuiltOnOtherThreadsWhileAWebcamRefreshesThreads) {
    testsupport::LoopbackHttpServer server;
    std::atomic<int> served{0};
    server.setHandler([&](const testsupport::HttpRequestRecord&) {
        const bool later = ++served > 2;
        return testsupport::HttpAnswer::ok(
                   testsupport::encodedPicture(later ? 16 : 8, later ? 12 : 6, "PNG", qRgb(0, 0, later ? 200 : 100))
                       .toStdString(),
                   "image/png")
            .withHeader("Last-Modified", later ? "Tue, 15 Dec 2026 08:00:00 GMT" : "Mon, 14 Dec 2026 08:00:00 GMT");
    });
    FakeTime time;
    const Url url = Url::fromString(QString::fromStdString(server.url("/cam.png")));
    Running running{camView(time, url, pngBytes(qRgb(0, 0, 100)))};
    ImageView& view = *running.view;
    view.refresher().initThreadsWithInterval(1, std::nullopt, false, 0, false);
    view.refresher().startThreads();
    time.running = true;

    std::atomic<bool> done{false};
    std::vector<std::thread> askers;
    for (int i = 0; i < 3; ++i) {
        askers.emplace_back([&] {
            while (!done) {
                view.setToolTip();
                const QString built = view.toolTips().toolTipText(QStringLiteral("Cam"), QStringLiteral("note"));
                EXPECT_TRUE(built.startsWith(QStringLiteral("Title:\t\tCam\nSize:\t\t"))) << qPrintable(built);
                EXPECT_TRUE(built.endsWith(QStringLiteral("\n\nnote"))) << qPrintable(built);
            }
        });
    }
    const QString host = url.absoluteString().mid(7);
    const bool followed = eventually([&] {
        const QString now = view.toolTips().toolTipText(QStringLiteral("Cam"), QString());
        return now.contains(QStringLiteral("Size:\t\t16 x 12\n")) && now.contains(QStringLiteral("Tue")) &&
               now.endsWith(QStringLiteral("Location:\t") + host);
    });
    done = true;
    for (std::thread& asker : askers) asker.join();
    EXPECT_TRUE(followed) << qPrintable(view.toolTips().toolTipText(QStringLiteral("Cam"), QString()));
}

namespace {

// A picture whose encodings do not shrink much: random pixels.
QImage noise(QSize size) {
    QImage raster(size, QImage::Format_RGB888);
    QRandomGenerator random(7);
    for (int y = 0; y < size.height(); ++y) {
        uchar* line = raster.scanLine(y);
        for (int x = 0; x < size.width() * 3; ++x) line[x] = uchar(random.bounded(256));
    }
    return raster;
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Files larger than the limit cannot be written by this process while it is held.
struct FileSizeLimit {
    rlimit saved{};
    explicit FileSizeLimit(rlim_t bytes) {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit limited = saved;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved); }
};

}  // namespace

// Each offered format writes its own kind of file, with the picture's pixels.
TEST(PictureSaving, EachOfferedFormatWritesItsKindOfFile) {
    QTemporaryDir dir;
    const QImage raster = filled(QSize(12, 9), qRgb(250, 120, 0));
    auto view = stillView(Url(), raster);
    ASSERT_TRUE(view);
    struct Case {
        quint64 type;
        QByteArray magic;
        const char* format;
    };
    const Case cases[] = {{orvel::TIFFFileType, "II*", "TIFF"},
                          {orvel::BMPFileType, "BM", "BMP"},
                          {orvel::JPEGFileType, "\xFF\xD8\xFF", "JPEG"},
                          {orvel::PNGFileType, "\x89PNG", "PNG"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const QString path = dir.filePath(QStringLiteral("out.") + orvel::pathExtensionForBitmapImageFileType(c.type));
        ASSERT_TRUE(view->exporter().writeImage(c.type, path));
        const QByteArray written = contents(path);
        EXPECT_TRUE(written.startsWith(c.magic));
        QImage back;
        ASSERT_TRUE(back.loadFromData(written, c.format));
        EXPECT_EQ(back.size(), raster.size());
        // JPEG at full quality is near, the others exact.
        EXPECT_NEAR(qRed(back.pixel(5, 4)), 250, 3);
        EXPECT_NEAR(qGreen(back.pixel(5, 4)), 120, 3);
    }
}

// A folder of the user's is not swept: saving a file there removes only what an earlier
// save of that same file left when it was killed.
TEST(PictureSaving, SavingAFileRemovesWhatAKilledSaveOfItLeft) {
    QTemporaryDir dir;
    auto view = stillView(Url(), filled(QSize(6, 4), qRgb(10, 20, 30)));
    ASSERT_TRUE(view);
    const QStringList left = {".big-out.png.0123456789abcdef"};
    const QStringList kept = {".other.png.0123456789abcdef", ".big-out.png.backup", ".big-out.png"};
    for (const QString& name : left + kept) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("earlier") == 7);
    }
    ASSERT_TRUE(view->exporter().writeImage(orvel::PNGFileType, dir.filePath(QStringLiteral("big-out.png"))));
    QStringList expected = kept + QStringList{QStringLiteral("big-out.png")};
    expected.sort();
    QStringList found = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    found.sort();
    EXPECT_EQ(found, expected);
}

// A picture that cannot be encoded, or a write that fails half way, leaves the file
// that was there as it was.
TEST(PictureSaving, AFailedEncodeOrWriteLeavesTheExistingFileWhole) {
    QTemporaryDir dir;
    auto view = stillView(Url(), noise(QSize(200, 150)));
    ASSERT_TRUE(view);
    const QString path = dir.filePath(QStringLiteral("kept.png"));
    const QByteArray before = testsupport::encodedPicture(30, 20, "PNG", qRgb(1, 2, 3));
    ASSERT_GT(before.size(), 60);

    struct Case {
        const char* name;
        quint64 type;
        rlim_t limit;  // 0: none
    };
    const Case cases[] = {
        {"no encoder (GIF)", orvel::GIFFileType, 0},
        {"no encoder (JPEG 2000)", orvel::JPEG2000FileType, 0},
        {"the disk refuses the bytes", orvel::PNGFileType, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(before);
        }
        bool written = true;
        if (c.limit) {
            const FileSizeLimit limit(c.limit);
            written = view->exporter().writeImage(c.type, path);
        } else {
            written = view->exporter().writeImage(c.type, path);
        }
        EXPECT_FALSE(written);
        EXPECT_EQ(contents(path), before);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("kept.png")});
    }
}

// The save hook is every pinnet's: a test's goes with the test.
struct HookRemoved {
    ~HookRemoved() { ViewExport::setSaveHook(nullptr); }
};

// A save never holds the thread that asks for it: the picture is encoded and written on
// a worker, after the saves of the same pinnet asked for before it, and a pinnet closed
// meanwhile loses none.
TEST(PictureSavingThreads, SavesAreWrittenInTurnOnAWorkerEvenOnceThePinnetCloses) {
    QTemporaryDir dir;
    auto view = stillView(Url(), filled(QSize(40, 30), qRgb(250, 120, 0)));
    ASSERT_TRUE(view);
    const QString first = dir.filePath(QStringLiteral("first.jpg")), second = dir.filePath(QStringLiteral("second.png"));
    const std::thread::id asking = std::this_thread::get_id();
    std::mutex lock;
    std::condition_variable changed;
    bool released = false;
    QStringList started;
    std::vector<std::thread::id> writers;
    const HookRemoved removed;
    ViewExport::setSaveHook([&](const QString& path) {
        std::unique_lock guard(lock);
        started.append(path);
        writers.push_back(std::this_thread::get_id());
        changed.notify_all();
        // The first write waits to be let go; one on the asking thread goes on at once.
        if (std::this_thread::get_id() != asking) changed.wait(guard, [&] { return released; });
    });
    view->exporter().save(orvel::JPEGFileType, first);
    view->exporter().save(orvel::PNGFileType, second);
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(20), [&] { return !started.isEmpty(); }));
        EXPECT_NE(writers[0], asking);
        EXPECT_EQ(started, QStringList{first});
    }
    EXPECT_FALSE(view->exporter().savesDone());
    const std::weak_ptr<ImageView> closed = view;
    view.reset();
    EXPECT_TRUE(closed.expired());
    {
        std::lock_guard guard(lock);
        released = true;
    }
    changed.notify_all();
    ASSERT_TRUE(ViewExport::waitForSaves(std::chrono::seconds(20)));
    EXPECT_EQ(started, (QStringList{first, second}));
    for (const QString& path : {first, second}) {
        QImage back;
        ASSERT_TRUE(back.loadFromData(contents(path))) << path.toStdString();
        EXPECT_EQ(back.size(), QSize(40, 30));
        EXPECT_NEAR(qRed(back.pixel(20, 15)), 250, 3);
    }
    EXPECT_TRUE(contents(second).startsWith("\x89PNG"));
}

// Two pinnets saved over one file, the first one's write the longer: the file ends with
// the picture saved last, whichever pinnet it came from.
TEST(PictureSavingThreads, OfTwoPinnetsSavedOverOneFileThePictureSavedLastStays) {
    QTemporaryDir dir;
    auto first = stillView(Url(), filled(QSize(40, 30), qRgb(250, 120, 0)));
    auto last = stillView(Url(), filled(QSize(24, 12), qRgb(0, 60, 240)));
    ASSERT_TRUE(first && last);
    const QString path = dir.filePath(QStringLiteral("harbour.png"));
    std::atomic<int> calls{0};
    const HookRemoved removed;
    // The first write starts only once the file is there (the last one written before it,
    // were they written side by side) or after a while.
    ViewExport::setSaveHook([&](const QString&) {
        if (calls++ > 0) return;
        QElapsedTimer waited;
        waited.start();
        while (!QFileInfo::exists(path) && waited.elapsed() < 400) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    first->exporter().save(orvel::PNGFileType, path);
    last->exporter().save(orvel::PNGFileType, path);
    ASSERT_TRUE(ViewExport::waitForSaves(std::chrono::seconds(20)));
    EXPECT_EQ(calls, 2);
    QImage back;
    ASSERT_TRUE(back.loadFromData(contents(path)));
    EXPECT_EQ(back.size(), QSize(24, 12));
    EXPECT_NEAR(qBlue(back.pixel(5, 5)), 240, 3);
}

}  // namespace image_view_export_test
