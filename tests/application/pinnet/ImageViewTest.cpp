#include "application/TestCacheFolder.h"
#include "pinnet/ImageView.h"
#include "pinnet/PinnetState.h"

#include "files-urls/DateParser.h"
#include "files-urls/FileAttributes.h"
#include "images/ImageLoading.h"
#include "platform/Format.h"
#include "platform/RegularFiles.h"
#include "text/CRC32.h"

#include "support/PictureBytes.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

using namespace glimmerdeck;
using orvel::ImagePtr;
using orvel::Url;

namespace image_view_test {

QString webcams() { return cacheRoot() + "/Glimmerdeck/Webcams"; }

ImagePtr picture(int width = 40, int height = 30, QRgb colour = qRgb(200, 30, 60)) {
    QImage raster(width, height, QImage::Format_RGB888);
    raster.fill(colour);
    auto image = std::make_shared<orvel::Image>(QSizeF(width, height));
    image->addRepresentation(orvel::ImageRep::makeBitmap(raster));
    return image;
}

// A clock the test moves by hand.
struct ManualClock {
    std::shared_ptr<double> seconds = std::make_shared<double>(1000.0);
    ImageView::Clock clock() const {
        auto s = seconds;
        return [s] { return *s; };
    }
    void advance(double by) const { *seconds += by; }
};

std::shared_ptr<ImageView> pastedView(const ManualClock& clock, ImagePtr image = picture(),
                                      const QByteArray& data = {},
                                      std::optional<QVariantList> filters = std::nullopt) {
    cacheRoot();
    return ImageView::initWithSize(QSizeF(40, 30), std::move(image), data, false, Url(), Url(), false, QString(),
                                   QString(), filters, true, 1.0, false, false, clock.clock());
}

QByteArray jpegBytes(int width, int height) {
    return testsupport::encodedPicture(width, height, "jpeg", qRgb(20, 120, 220));
}

QByteArray encoded(const QImage& raster, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    raster.save(&buffer, format);
    return bytes;
}

std::shared_ptr<ImageView> remoteView(const ManualClock& clock, const Url& url, const QByteArray& data,
                                      const QString& lastModified, bool fromCache = false) {
    cacheRoot();
    return ImageView::initWithSize(QSizeF(64, 48), orvel::initWithDownloadedData(data, true), data, fromCache, url,
                                   url, false, "http://ref/", lastModified, std::nullopt, true, 1.0, false, false,
                                   clock.clock());
}

QString hex(std::uint32_t crc) { return orvel::format(u"%08x", crc); }

// Swapping out encodes on a worker: starts it and waits for it to end.
void swapOut(ImageView& view) {
    view.swapOutIfNecessary();
    ASSERT_TRUE(waitForViewThreadsOutsideApplication(std::chrono::milliseconds(10000)));
}

TEST(ImageViewCache, CacheFileNames) {
    const QString url = "http://camhost:8080/img/live.jpg";
    EXPECT_EQ(cacheFileName(u"camhost:8080/img/live.jpg", url), "camhost8080.img.live.jpg-" + hex(orvel::crc32(url)));

    // Names that were unsafe or collided before the CRC joined them.
    struct Case {
        const char* hostAndPath;
        const char* url;
    } unsafe[] = {{"", "http:///"}, {".", "http://./"}, {"..", "http://../"}, {"/", "http:////"}};
    for (const Case& c : unsafe) {
        const QString name = cacheFileName(QString(c.hostAndPath), QString(c.url));
        EXPECT_FALSE(name.isEmpty() || name == "." || name == "..") << c.hostAndPath;
        EXPECT_FALSE(name.contains(u'/')) << c.hostAndPath;
    }
    EXPECT_NE(cacheFileName(u"h/a.b", u"http://h/a.b"), cacheFileName(u"h/a/b", u"http://h/a/b"));

    // The query stays out of the name but still tells the cameras apart.
    const QString one = cacheFileName(u"cam/snap.cgi?user=admin&pwd=secret", u"http://cam/snap.cgi?user=admin&pwd=secret");
    const QString two = cacheFileName(u"cam/snap.cgi?user=admin&pwd=other", u"http://cam/snap.cgi?user=admin&pwd=other");
    EXPECT_TRUE(one.startsWith("cam.snap.cgi-"));
    EXPECT_FALSE(one.contains("secret") || one.contains("admin"));
    EXPECT_NE(one, two);

    // Long URLs fit a file name with room for the swap file's extension.
    for (const QString& segment : {QString(40, u'a'), QString(40, u'\u00E9'), QString::fromUtf8("\xF0\x9F\x93\xB7").repeated(20)}) {
        QString path = "host";
        while (path.size() < 400) path += "/" + segment;
        const QString name = cacheFileName(path, "http://" + path);
        SCOPED_TRACE(segment.left(4).toStdString());
        EXPECT_LE((name + ".image").toUtf8().size(), 255);
        EXPECT_GT(name.toUtf8().size(), 230);
        EXPECT_TRUE(name.endsWith("-" + hex(orvel::crc32(QString("http://" + path)))));
        EXPECT_EQ(QString::fromUtf8(name.toUtf8()), name);  // no pair split
    }
}

TEST(ImageViewCache, RemotePicturesKeepTheirCacheFile) {
    ManualClock clock;
    const Url cam = Url::fromString("http://viewer:secret@camhost:8080/img/live.jpg?pwd=hunter2");
    const QByteArray jpeg = jpegBytes(64, 48);
    auto view = remoteView(clock, cam, jpeg, "Sun, 06 Nov 1994 08:49:37 GMT");
    ASSERT_TRUE(view);
    const QString name = QFileInfo(view->cacheFile()).fileName();
    EXPECT_TRUE(name.startsWith("camhost8080.img.live.jpg-")) << name.toStdString();
    for (const char* secret : {"viewer", "secret", "hunter2"}) EXPECT_FALSE(name.contains(secret)) << secret;
    EXPECT_EQ(QFileInfo(view->cacheFile()).absolutePath(), QDir(webcams()).absolutePath());
    EXPECT_EQ(view->cachedData(), jpeg);
    EXPECT_EQ(orvel::fileModificationDate(view->cacheFile()), QDateTime(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC));
    EXPECT_EQ(view->modified(), "Sun, 06 Nov 1994 08:49:37 GMT");

    // The same URL in a second pinnet shares the file.
    auto twin = remoteView(clock, cam, jpeg, QString());
    EXPECT_EQ(twin->cacheFile(), view->cacheFile());

    // A remote picture swaps out after 30 idle seconds and comes back on the next draw.
    clock.advance(30);
    swapOut(*view);
    EXPECT_TRUE(view->picture().didSwapOut());
    {
        std::lock_guard<std::mutex> held(view->imageLock());
        ImagePtr back = view->picture().image();
        ASSERT_TRUE(back);
        EXPECT_EQ(orvel::pixelSize(*back), QSizeF(64, 48));
    }

    // Closing keeps the cache file of a URL pinnet and deletes its swap file.
    const QString cacheFile = view->cacheFile(), swapFile = view->picture().swapFile();
    view.reset();
    EXPECT_TRUE(QFile::exists(cacheFile));
    EXPECT_FALSE(QFile::exists(swapFile));
    twin->releaseCacheFile(true);
    EXPECT_FALSE(QFile::exists(cacheFile));

    // A long URL still names a file.
    const Url longURL = Url::fromString("http://camhost/" + QString(400, u'x') + ".jpg");
    auto far = remoteView(clock, longURL, jpeg, QString());
    EXPECT_LE(QFileInfo(far->picture().swapFile()).fileName().toUtf8().size(), 255);
    EXPECT_TRUE(QFile::exists(far->cacheFile()));
    // A second pinnet of it too, with a swap file of its own.
    auto farTwin = remoteView(clock, longURL, jpeg, QString());
    EXPECT_LE(QFileInfo(farTwin->picture().swapFile()).fileName().toUtf8().size(), 255);
    EXPECT_NE(farTwin->picture().swapFile(), far->picture().swapFile());
}

TEST(ImageViewCache, CacheAndSwapFilesAreTheUsersAlone) {
    // Under the usual umask a file would be readable by everyone; a URL's picture may
    // be private.
    const mode_t before = ::umask(022);
    ManualClock clock;
    const QByteArray jpeg = jpegBytes(8, 8);
    auto remote = remoteView(clock, Url::fromString("http://camhost/private.jpg"), jpeg, QString());
    auto pasted = pastedView(clock);
    for (ImageView* view : {remote.get(), pasted.get()}) {
        clock.advance(31);
        swapOut(*view);
        ASSERT_TRUE(view->picture().didSwapOut());
        std::lock_guard<std::mutex> held(view->imageLock());
        for (const QString& file : {view->cacheFile(), view->picture().swapFile()}) {
            ASSERT_TRUE(QFile::exists(file)) << qPrintable(file);
            EXPECT_EQ(QFileInfo(file).permissions() & 0x7777, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                  QFileDevice::ReadUser | QFileDevice::WriteUser)
                << qPrintable(file);
        }
    }
    // A new picture rewrites the cache file, still the user's alone.
    remote->cacheData(jpegBytes(9, 9));
    EXPECT_EQ(QFileInfo(remote->cacheFile()).permissions() & 0x0077, QFileDevice::Permissions());
    ::umask(before);
}

TEST(ImageViewCache, LastModifiedTextWhenNoneIsGiven) {
    ManualClock clock;
    const Url cam = Url::fromString("http://camhost/dated.jpg");
    const QByteArray jpeg = jpegBytes(8, 8);
    // Without a text: now, in the HTTP cookie-date form.
    auto fresh = remoteView(clock, cam, jpeg, QString());
    const QDateTime now = orvel::date(fresh->modified());
    ASSERT_TRUE(now.isValid()) << fresh->modified().toStdString();
    EXPECT_LT(std::abs(now.secsTo(QDateTime::currentDateTime())), 5);

    // Data from the cache file: the file's date.
    const QDateTime old(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);
    ASSERT_TRUE(orvel::setFileCreationDate(old, old, fresh->cacheFile()));
    auto cached = remoteView(clock, cam, jpeg, QString(), true);
    EXPECT_EQ(orvel::date(cached->modified()), old);
    EXPECT_EQ(orvel::fileModificationDate(cached->cacheFile()), old);  // not written again
}

TEST(ImageViewCache, PastedPicturesAreNumberedAndNeverShareFiles) {
    ManualClock clock;
    auto first = pastedView(clock);
    auto second = pastedView(clock, picture(), QByteArray("raw bytes"));
    ASSERT_TRUE(first && second);
    const QString pid = QString::number(getpid());
    const QString a = QFileInfo(first->cacheFile()).fileName(), b = QFileInfo(second->cacheFile()).fileName();
    ASSERT_TRUE(a.startsWith(pid + "-"));
    ASSERT_TRUE(b.startsWith(pid + "-"));
    EXPECT_EQ(b.mid(pid.size() + 1).toLongLong(), a.mid(pid.size() + 1).toLongLong() + 1);
    EXPECT_EQ(QFileInfo(first->cacheFile()).absolutePath(), QDir(webcams()).absolutePath());
    EXPECT_EQ(first->picture().swapFile(), first->cacheFile() + ".image");
    EXPECT_NE(first->picture().swapFile(), second->picture().swapFile());

    // Without data the picture itself is cached, as TIFF; with data, the data.
    const QByteArray cached = first->cachedData();
    EXPECT_TRUE(cached.startsWith("II*") || cached.startsWith("MM"));
    ImagePtr back = orvel::initWithData(cached, true);
    ASSERT_TRUE(back);
    EXPECT_EQ(orvel::pixelSize(*back), QSizeF(40, 30));
    EXPECT_EQ(second->cachedData(), QByteArray("raw bytes"));
    EXPECT_TRUE(second->cachedDataIsEqualTo("raw bytes"));
    EXPECT_FALSE(second->cachedDataIsEqualTo("raw bytez"));
    EXPECT_FALSE(second->cachedDataIsEqualTo("raw bytes and more"));

    // Closing a pasted picture deletes its files.
    const QString cacheFile = first->cacheFile();
    first.reset();
    EXPECT_FALSE(QFile::exists(cacheFile));
}

TEST(ImageViewCache, OnlyRegularFilesAreDeleted) {
    ManualClock clock;
    auto view = pastedView(clock);
    const QString path = view->cacheFile();
    ASSERT_TRUE(QFile::exists(path));
    view->cacheData(QByteArray());  // empty data deletes the cache file
    EXPECT_FALSE(QFile::exists(path));
    view->cacheData("again");
    EXPECT_TRUE(QFile::exists(path));

    // Something that is not a regular file at the cache path stays.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkpath(path + "/inside"));
    view->releaseCacheFile(true);
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_TRUE(view->cacheFile().isNull());
    ASSERT_TRUE(QDir(path).removeRecursively());

    auto other = pastedView(clock);
    const QString target = cacheRoot() + "/target-of-link";
    QFile(target).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::remove(other->picture().swapFile()) || !QFile::exists(other->picture().swapFile()));
    ASSERT_TRUE(QFile::link(target, other->picture().swapFile()));
    other->releaseSwapFile();
    EXPECT_TRUE(QFile::exists(target));
}

TEST(ImageViewCache, FilterNumbersBecomeEntries) {
    ManualClock clock;
    const QVariantList given{3, 11, QVariantMap{{"Filter", 7}, {"Threshhold", 0.5}}};
    auto view = pastedView(clock, picture(), {}, given);
    ASSERT_TRUE(view);
    const QVariantList filters = view->filterList().filters();
    ASSERT_EQ(filters.size(), 3);
    EXPECT_EQ(filters[0].toMap(), (QVariantMap{{"Filter", 3}}));
    EXPECT_EQ(filters[1].toMap(), (QVariantMap{{"Filter", 11}}));
    EXPECT_EQ(filters[2].toMap(), given[2].toMap());
    EXPECT_TRUE(pastedView(clock)->filterList().filters().isEmpty());
}

TEST(ImageViewSwap, IdlePictureSwapsOutAndComesBack) {
    ManualClock clock;
    auto view = pastedView(clock, picture(64, 48, qRgb(10, 200, 90)));
    std::weak_ptr<orvel::Image> original;
    {
        std::lock_guard<std::mutex> held(view->imageLock());
        original = view->picture().image();
    }
    clock.advance(29.9);
    swapOut(*view);
    EXPECT_FALSE(view->picture().didSwapOut());
    EXPECT_FALSE(original.expired());

    clock.advance(0.1);
    swapOut(*view);
    EXPECT_TRUE(view->picture().didSwapOut());
    EXPECT_TRUE(original.expired());  // the pixels left memory
    EXPECT_TRUE(QFileInfo(view->picture().swapFile()).size() > 0);

    // The next draw reads it back; it is not written again.
    clock.advance(5);
    std::lock_guard<std::mutex> held(view->imageLock());
    ImagePtr back = view->picture().image();
    ASSERT_TRUE(back);
    EXPECT_EQ(orvel::pixelSize(*back), QSizeF(64, 48));
    EXPECT_EQ(back->size(), view->size());
    EXPECT_EQ(orvel::bitmapImageRep(*back)->bitmap().pixel(3, 3), qRgb(10, 200, 90));
    EXPECT_TRUE(view->picture().didSwapOut());
}

// A swapped-out picture comes back in the filters' format it left in, read in this
// process: with no decoder to be found it comes back all the same.
TEST(ImageViewSwap, ASwappedOutPictureComesBackWithoutTheDecoder) {
    ManualClock clock;
    orvel::setImageDecoderPath(QStringLiteral("/nonexistent/glimmerdeck-decoder"));
    struct FoundAgain {
        ~FoundAgain() { orvel::setImageDecoderPath(QString()); }
    } foundAgain;
    for (const QImage::Format format :
         {QImage::Format_Grayscale8, QImage::Format_RGB888, QImage::Format_RGBA8888_Premultiplied}) {
        SCOPED_TRACE(format);
        QImage raster(33, 17, format);
        raster.fill(qRgba(90, 90, 90, 255));
        raster.setPixelColor(32, 16, QColor::fromRgb(120, 120, 120));
        auto image = std::make_shared<orvel::Image>(QSizeF(33, 17));
        image->addRepresentation(orvel::ImageRep::makeBitmap(raster));
        auto view = pastedView(clock, image);
        clock.advance(30);
        swapOut(*view);
        ASSERT_TRUE(view->picture().didSwapOut());
        std::lock_guard<std::mutex> held(view->imageLock());
        const ImagePtr back = view->picture().image();
        ASSERT_TRUE(back);
        EXPECT_EQ(orvel::bitmapImageRep(*back)->bitmap(), raster);
    }
}

TEST(ImageViewSwap, CrossFadeAndFailedWritesKeepThePicture) {
    ManualClock clock;
    auto view = pastedView(clock);
    {
        std::lock_guard<std::mutex> held(view->imageLock());
        view->setOldImage(view->picture().image(), view->size());
    }
    EXPECT_TRUE(view->isAnimating());
    clock.advance(60);
    swapOut(*view);
    EXPECT_FALSE(view->picture().didSwapOut());
    view->releaseOldImage();
    EXPECT_FALSE(view->isAnimating());
    swapOut(*view);
    EXPECT_TRUE(view->picture().didSwapOut());

    // A swap file that cannot be written: the picture stays, and the next try waits.
    auto stuck = pastedView(clock);
    ASSERT_TRUE(QDir().mkpath(stuck->picture().swapFile() + "/blocked"));
    clock.advance(31);
    swapOut(*stuck);
    EXPECT_FALSE(stuck->picture().didSwapOut());
    ASSERT_TRUE(QDir(stuck->picture().swapFile()).removeRecursively());
    clock.advance(10);
    swapOut(*stuck);
    EXPECT_FALSE(stuck->picture().didSwapOut());
    clock.advance(21);
    swapOut(*stuck);
    EXPECT_TRUE(stuck->picture().didSwapOut());
    std::lock_guard<std::mutex> held(stuck->imageLock());
    EXPECT_TRUE(stuck->picture().image());
}

TEST(ImageViewSwapThreads, APictureInUseIsNotSwappedOut) {
    ManualClock clock;
    auto view = pastedView(clock);
    clock.advance(40);
    std::mutex m;
    std::condition_variable cv;
    bool holding = false, release = false;
    std::thread user([&] {
        std::lock_guard<std::mutex> held(view->imageLock());
        std::unique_lock<std::mutex> lk(m);
        holding = true;
        cv.notify_all();
        cv.wait(lk, [&] { return release; });
    });
    {
        std::unique_lock<std::mutex> lk(m);
        cv.wait(lk, [&] { return holding; });
    }
    view->swapOutIfNecessary();  // returns at once: the picture is busy
    EXPECT_FALSE(view->picture().didSwapOut());
    {
        std::lock_guard<std::mutex> lk(m);
        release = true;
    }
    cv.notify_all();
    user.join();
    swapOut(*view);
    EXPECT_TRUE(view->picture().didSwapOut());
}

// What happens to the picture while its encoding runs on the worker. The test
// usually acts before the worker ends; whichever comes first, the view must end up
// with the right picture and no stray file.
TEST(ImageViewSwapThreads, PicturesReplacedShownOrClosedDuringTheEncoding) {
    const QRgb first = qRgb(10, 200, 90), second = qRgb(250, 10, 10);
    const auto pixel = [](const ImagePtr& image) { return orvel::bitmapImageRep(*image)->bitmap().pixel(7, 7); };
    enum class Meanwhile { Replaced, Shown, Closed };
    for (Meanwhile meanwhile : {Meanwhile::Replaced, Meanwhile::Shown, Meanwhile::Closed}) {
        SCOPED_TRACE(int(meanwhile));
        ManualClock clock;
        auto view = pastedView(clock, picture(400, 300, first), QByteArray("raw bytes"));
        const QString swapFile = view->picture().swapFile();
        clock.advance(30);
        view->swapOutIfNecessary();
        switch (meanwhile) {
        case Meanwhile::Replaced: {
            std::lock_guard<std::mutex> held(view->imageLock());
            view->setImage(picture(400, 300, second), false);
            break;
        }
        case Meanwhile::Shown: {
            std::lock_guard<std::mutex> held(view->imageLock());
            ASSERT_TRUE(view->picture().image());
            break;
        }
        case Meanwhile::Closed:
            // As closing a pinnet does; the window, and its handle, go at once.
            view->releaseSwapFile();
            view.reset();
            break;
        }
        ASSERT_TRUE(waitForViewThreadsOutsideApplication(std::chrono::milliseconds(20000)));
        EXPECT_TRUE(QDir(webcams()).entryList({".swap-*"}, QDir::Files | QDir::Hidden).isEmpty());
        if (!view) {
            EXPECT_FALSE(QFile::exists(swapFile));
            continue;
        }
        ImagePtr shown;
        {
            std::lock_guard<std::mutex> held(view->imageLock());
            shown = view->picture().image();
        }
        ASSERT_TRUE(shown);
        EXPECT_EQ(pixel(shown), meanwhile == Meanwhile::Replaced ? second : first);
        if (meanwhile != Meanwhile::Replaced) continue;
        // Swapped out later, the file holds the new picture, never the stale one.
        EXPECT_FALSE(view->picture().didSwapOut());
        shown.reset();
        clock.advance(30);
        swapOut(*view);
        ASSERT_TRUE(view->picture().didSwapOut());
        std::lock_guard<std::mutex> held(view->imageLock());
        ImagePtr back = view->picture().image();
        ASSERT_TRUE(back);
        EXPECT_EQ(pixel(back), second);
    }
}

// Pinnets of one URL share the cache file but each swaps its own picture (another
// frame, other filters) to a file of its own: swapping out at the same time, or
// closing one, never gives the other a wrong picture or none.
TEST(ImageViewSwapThreads, ViewsOfOneURLKeepTheirOwnSwapFiles) {
    const QRgb red = qRgb(220, 20, 20), blue = qRgb(20, 20, 220), green = qRgb(20, 220, 20);
    const auto pixel = [](const ImagePtr& image) { return orvel::bitmapImageRep(*image)->bitmap().pixel(3, 3); };
    const auto shown = [](ImageView& view) {
        std::lock_guard<std::mutex> held(view.imageLock());
        return view.picture().image();
    };
    ManualClock clock;
    const Url cam = Url::fromString("http://camhost/harbour.png");
    const auto open = [&](QRgb colour) {
        return remoteView(clock, cam, testsupport::encodedPicture(16, 12, "PNG", colour), QString());
    };
    auto first = open(red);
    auto second = open(blue);
    ASSERT_EQ(first->cacheFile(), second->cacheFile());
    EXPECT_EQ(first->picture().swapFile(), first->cacheFile() + ".image");
    EXPECT_NE(second->picture().swapFile(), first->picture().swapFile());
    EXPECT_EQ(QFileInfo(second->picture().swapFile()).absolutePath(), QDir(webcams()).absolutePath());
    EXPECT_TRUE(second->picture().swapFile().endsWith(".image"));

    // Both encode on their workers at once.
    clock.advance(30);
    first->swapOutIfNecessary();
    second->swapOutIfNecessary();
    ASSERT_TRUE(waitForViewThreadsOutsideApplication(std::chrono::milliseconds(10000)));
    ASSERT_TRUE(first->picture().didSwapOut() && second->picture().didSwapOut());
    const QString firstSwap = first->picture().swapFile(), secondSwap = second->picture().swapFile();

    // Closing the second deletes its file alone; the first still reads its own back.
    second.reset();
    EXPECT_FALSE(QFile::exists(secondSwap));
    ASSERT_TRUE(QFile::exists(firstSwap));
    ImagePtr back = shown(*first);
    ASSERT_TRUE(back);
    EXPECT_EQ(pixel(back), red);

    // A name given up is taken again by the next pinnet of the URL, and stays its own.
    auto third = open(green);
    EXPECT_EQ(third->picture().swapFile(), secondSwap);
    clock.advance(30);
    swapOut(*third);
    ASSERT_TRUE(third->picture().didSwapOut());
    ASSERT_TRUE(back = shown(*third));
    EXPECT_EQ(pixel(back), green);
    ASSERT_TRUE(back = shown(*first));
    EXPECT_EQ(pixel(back), red);
    third.reset();
    first.reset();
    EXPECT_FALSE(QFile::exists(firstSwap) || QFile::exists(secondSwap));
}

// Another running instance (with the same cache folder) holds a swap file at the name
// a view would take: a view made after takes another name; one that took the name
// before neither replaces that file when it swaps out nor deletes it when it closes.
// The view's own swap file is held for as long as it keeps it.
TEST(ImageViewSwap, AnotherInstancesSwapFileIsNeverReplacedOrRemoved) {
    ManualClock clock;
    const Url cam = Url::fromString("http://camhost/shared.png");
    const QByteArray png = testsupport::encodedPicture(16, 12, "PNG", qRgb(30, 160, 30));
    auto before = remoteView(clock, cam, png, QString());
    const QString name = before->picture().swapFile();
    orvel::FileHold other = orvel::FileHold::create(QFileInfo(name).absolutePath(), QStringLiteral(".other-"));
    ASSERT_TRUE(other.isValid() && orvel::writeAll(other.handle(), "theirs"));
    ASSERT_EQ(::rename(QFile::encodeName(other.path()).constData(), QFile::encodeName(name).constData()), 0);

    auto after = remoteView(clock, cam, png, QString());
    EXPECT_NE(after->picture().swapFile(), name);
    clock.advance(31);
    for (ImageView* view : {before.get(), after.get()}) swapOut(*view);
    EXPECT_FALSE(before->picture().didSwapOut());  // kept in memory instead
    EXPECT_TRUE(after->picture().didSwapOut());
    EXPECT_TRUE(orvel::isHeldFile(after->picture().swapFile()));
    const QString afterSwap = after->picture().swapFile();
    before.reset();
    after.reset();
    EXPECT_EQ(orvel::readRegularFile(name, 100), QByteArray("theirs"));
    EXPECT_FALSE(QFile::exists(afterSwap));
    other.release();
    QFile::remove(name);
}

TEST(ImageView, PictureSizesFlipAndAccessors) {
    ManualClock clock;
    ImagePtr image = picture(80, 20);
    image->setSize(QSizeF(40, 10));  // a picture whose points are not its pixels
    auto view = pastedView(clock, image);
    EXPECT_EQ(view->originalSize(), QSizeF(80, 20));
    EXPECT_EQ(view->actualSize(), QSizeF(40, 10));
    EXPECT_DOUBLE_EQ(view->aspectRatio(), 4.0);
    EXPECT_EQ(image->size(), QSizeF(80, 20));  // one point per pixel from now on
    EXPECT_EQ(view->size(), QSizeF(40, 30));
    EXPECT_EQ(view->modified(), "");
    EXPECT_EQ(view->numberOfFrames(), 0u);
    EXPECT_FALSE(view->fading());  // no threads yet
    EXPECT_EQ(view->fadingInterval(), 1.0);

    EXPECT_FALSE(view->isPinnetFlipped());
    view->flipPinnet(false);
    EXPECT_TRUE(view->isPinnetFlipped());
    EXPECT_TRUE(image->isFlipped());
    view->flipPinnet(false);
    EXPECT_FALSE(image->isFlipped());

    view->tilePinnet(true);
    EXPECT_TRUE(view->isTiledHoriz());
    EXPECT_FALSE(view->isTiledVert());
    view->setShadow(true);
    EXPECT_TRUE(view->hasShadow());
}

TEST(ImageView, DecodedPicturesCanBeFilteredAndOthersAreDecodedAgain) {
    ManualClock clock;
    // Opaque, transparent and gray pictures, as files and downloads bring them.
    QImage clear(6, 4, QImage::Format_ARGB32);
    clear.fill(qRgba(10, 20, 30, 40));
    QImage gray(6, 4, QImage::Format_Grayscale8);
    gray.fill(90);
    for (const QByteArray& bytes : {jpegBytes(6, 4), testsupport::encodedPicture(6, 4), encoded(clear, "PNG"),
                                    encoded(gray, "PNG")}) {
        ImagePtr decoded = orvel::initWithData(bytes, true);
        ASSERT_TRUE(decoded);
        EXPECT_TRUE(pastedView(clock, decoded)->canFilter());
    }

    // A bitmap made elsewhere in a layout the filters do not take: the view says so,
    // and decoding it again from its TIFF form gives one they take.
    QImage argb(6, 4, QImage::Format_ARGB32);
    argb.fill(qRgba(200, 100, 50, 255));
    auto madeElsewhere = std::make_shared<orvel::Image>(QSizeF(6, 4));
    madeElsewhere->addRepresentation(orvel::ImageRep::makeBitmap(argb));
    EXPECT_FALSE(pastedView(clock, madeElsewhere)->canFilter());
    const ImagePtr again = ImageView::filterablePicture(madeElsewhere);
    ASSERT_NE(again, madeElsewhere);
    auto view = pastedView(clock, again);
    EXPECT_TRUE(view->canFilter());
    EXPECT_EQ(view->picture().image()->representations().front()->bitmap().pixel(5, 3), qRgb(200, 100, 50));
    // Pictures that need nothing, or that are not bitmaps, come back as they are.
    const ImagePtr decoded = orvel::initWithData(jpegBytes(6, 4), true);
    EXPECT_EQ(ImageView::filterablePicture(decoded), decoded);
    auto vector = std::make_shared<orvel::Image>(QSizeF(6, 4));
    vector->addRepresentation(orvel::ImageRep::makeScalable(orvel::ImageRep::Kind::PDF, QRectF(0, 0, 6, 4)));
    EXPECT_EQ(ImageView::filterablePicture(vector), vector);
    EXPECT_EQ(ImageView::filterablePicture(nullptr), nullptr);
}

TEST(ImageView, LocalFilesHaveNoCacheAndNeverSwap) {
    QTemporaryDir dir;
    const QString path = dir.filePath("photo.png");
    ASSERT_TRUE(orvel::bitmapImageRep(*picture())->bitmap().save(path));
    ManualClock clock;
    const Url url = Url::fileURLWithPath(path);
    auto view = ImageView::initWithSize(QSizeF(40, 30), orvel::initWithContentsOfFile(path, true), QByteArray(),
                                        false, url, url, false, QString(), QString(), std::nullopt, false, 1.0,
                                        false, false, clock.clock());
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->cacheFile().isNull());
    EXPECT_TRUE(view->picture().swapFile().isNull());
    clock.advance(3600);
    swapOut(*view);
    EXPECT_FALSE(view->picture().didSwapOut());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(view->cachedData(), file.readAll());
    EXPECT_EQ(view->modified(), "");  // local pictures get no date text
}

TEST(ImageView, SetURL) {
    ManualClock clock;
    auto view = pastedView(clock);
    const Url cam = Url::fromString("http://camhost/live.jpg");
    view->setURL(cam);
    EXPECT_EQ(view->currentURL(), cam);
    EXPECT_EQ(view->originalURL(), cam);
    const QString cacheFile = view->cacheFile();
    view->setURL(cam);
    EXPECT_EQ(view->currentURL(), cam);
    EXPECT_EQ(view->cacheFile(), cacheFile);  // the cache path is not changed
}

TEST(ImageView, ValidSlideShowFiles) {
    QTemporaryDir dir;
    const QString hidden = dir.filePath("marked.jpg");
    QFile(hidden).open(QIODevice::WriteOnly);
    const bool flagged = orvel::setFinderFlags(0x4000, 0x4000, hidden);
    struct Case {
        QString path;
        bool valid;
    } cases[] = {
        {"/pictures/photo.jpg", true}, {"/pictures/.hidden.jpg", false}, {"/pictures/page.HTM", false},
        {"/pictures/page.html", false}, {"/pictures/notes.txt", true}, {"", false}, {QString(), false},
    };
    for (const Case& c : cases) EXPECT_EQ(ImageView::isValidFile(c.path), c.valid) << c.path.toStdString();
    if (flagged) {
        EXPECT_FALSE(ImageView::isValidFile(hidden));
    }
}

TEST(PinnetStateOfWindows, PastedPicturesGiveNoRecord) {
    ManualClock clock;
    auto pasted = pastedView(clock);
    PinnetWindowDescription window{"Title", "Comment", QPointF(100.5, 20.4), 3, 0.5, 90};
    EXPECT_EQ(makeStateForWindow(window, *pasted, false), nullptr);

    const Url cam = Url::fromString("http://camhost/live.jpg");
    pasted->setURL(cam);
    const PinnetStateRef state = makeStateForWindow(window, *pasted, true);
    ASSERT_TRUE(state);
    const PinnetStateValues v = readPinnetState(*state, false);
    EXPECT_EQ(v.url, "http://camhost/live.jpg");
    EXPECT_EQ(v.title, "Title");
    EXPECT_EQ(v.x, 100);
    EXPECT_EQ(v.y, 20);
    EXPECT_EQ(v.width, 40);  // the view's size, not the frame's
    EXPECT_EQ(v.height, 30);
    EXPECT_EQ(v.level2, 3);
    EXPECT_EQ(v.rotation, 90);
    EXPECT_FALSE(v.shadow);  // the view's own flag
    EXPECT_TRUE(v.favorite);
    EXPECT_EQ(v.runMode, 2);
    ASSERT_TRUE(v.filterList.has_value());
    EXPECT_TRUE(v.filterList->isEmpty());
}

}  // namespace image_view_test
