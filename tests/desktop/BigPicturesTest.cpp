// Big and hostile pictures given to the real program on its command line, as a person
// gives a phone's photo: what opens, what fails, and that quitting never waits for a
// decode.
#include "DesktopSupport.h"

#include "opening/Placement.h"
#include "pinnet/PinnetWindow.h"
#include "settings/Preferences.h"

#include "images/ImageLoading.h"
#include "opening/GlimmerdeckServer.h"
#include "support/BigPictures.h"
#include "support/LoopbackHttpServer.h"

#include <QBuffer>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

using desktop::waitUntil;
using glimmerdeck::PinnetWindow;
using glimmerdeck::Preferences;

namespace big_pictures_test {

// The program started in the home with the files as its arguments.
void start(QProcess& app, const QTemporaryDir& home, const QStringList& files) {
    app.setProcessEnvironment(desktop::environmentWithHome(home.path()));
    app.setProcessChannelMode(QProcess::SeparateChannels);
    app.start(QStringLiteral(GLIMMERDECK_EXECUTABLE), files);
}

bool quitBySignal(QProcess& app, qint64* took) {
    QElapsedTimer quitting;
    quitting.start();
    app.terminate();
    const bool ended = waitUntil([&] { return app.state() == QProcess::NotRunning; }, 20000);
    *took = quitting.elapsed();
    return ended && app.exitStatus() == QProcess::NormalExit && app.exitCode() == 0;
}

// A photo of 108 or 200 megapixels, over the decoding bound at its full size, opens at
// the largest reduced scale whose raster fits: a pinnet of that pixel size.
TEST(BigPictures, APhotoOfAHundredMegapixelsOrMoreOpensAtAReducedScale) {
    struct Case {
        const char* name;
        QSize written;
        bool progressive;  // the decoder keeps every block's coefficients at the full size
        QSize opened;
    };
    const Case cases[] = {
        {"phone108.jpg", {12000, 9000}, false, {6000, 4500}},
        {"sensor200.jpg", {16320, 12240}, false, {8160, 6120}},
        {"phone108-progressive.jpg", {12000, 9000}, true, {6000, 4500}},
        {"sensor200-progressive.jpg", {16320, 12240}, true, {8160, 6120}},
    };
    Preferences::sharedPreferences().setInitialSizeOfImages(glimmerdeck::InitialSizePixels);
    desktop::RunningApplication app(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString photo = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(testsupport::writeLargeJpeg(photo, c.written.width(), c.written.height(), c.progressive));
        PinnetWindow* window = desktop::openFile(app, photo, QPoint(60, 60));
        ASSERT_TRUE(window);
        EXPECT_EQ(window->frame().size(), QSizeF(c.opened));
        EXPECT_TRUE(desktop::closeAllPinnets(*app));
    }
}

// The most the process has held in memory at once, in bytes.
qint64 peakResident(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// A progressive file of a few kilobytes declaring 32000 x 32000 pixels would have the
// decoder keep 2 GB of coefficients, whatever scale it is read at. Given by a second
// launch and served by a camera fetched every second, it fails from its header: the
// application keeps running within the decoding bound of its own memory.
TEST(BigPictures, ACraftedProgressiveJPEGNeverTakesTheMemoryItDeclares) {
    QTemporaryDir home;
    const QByteArray crafted = testsupport::craftedProgressiveJpeg(32000, 32000);
    ASSERT_LT(crafted.size(), 2048);
    const QString craftedPath = home.filePath(QStringLiteral("crafted.jpg"));
    const QString small = home.filePath(QStringLiteral("small.png"));
    {
        QFile file(craftedPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(crafted);
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(qRgb(30, 120, 200));
        ASSERT_TRUE(picture.save(small));
    }
    QImage first(40, 30, QImage::Format_RGB32);
    first.fill(qRgb(200, 40, 40));
    QByteArray firstBytes;
    QBuffer buffer(&firstBytes);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && first.save(&buffer, "JPEG"));
    testsupport::LoopbackHttpServer http;
    http.answerInTurn("/cam.jpg", {testsupport::HttpAnswer::ok(firstBytes.toStdString(), "image/jpeg"),
                                   testsupport::HttpAnswer::ok(crafted.toStdString(), "image/jpeg")});

    QProcess app;
    start(app, home, {small});
    ASSERT_TRUE(app.waitForStarted(10000));
    ASSERT_TRUE(waitUntil([&] { return !desktop::visibleWindows(app.processId(), QStringLiteral("small.png")).isEmpty(); },
                          30000));
    const qint64 own = peakResident(app.processId());
    ASSERT_GT(own, 0);

    // A second launch hands its file to the running application.
    QProcess second;
    second.setProcessEnvironment(desktop::environmentWithHome(home.path()));
    second.start(QStringLiteral(GLIMMERDECK_EXECUTABLE), {craftedPath});
    ASSERT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }, 30000));
    QString log;
    EXPECT_TRUE(waitUntil([&] {
        log += QString::fromUtf8(app.readAllStandardError());
        return log.contains(QStringLiteral("Failed: ")) && log.contains(QStringLiteral("crafted.jpg"));
    }, 30000)) << qPrintable(log);

    // A camera whose first picture opens, then serves the crafted file at each refresh.
    QDBusMessage openURL = QDBusMessage::createMethodCall(
        glimmerdeck::GlimmerdeckServer::serviceName, glimmerdeck::GlimmerdeckServer::objectPath,
        glimmerdeck::GlimmerdeckServer::interfaceName, QStringLiteral("openURL"));
    openURL.setArguments({QString::fromStdString(http.url("/cam.jpg")), QString(), 1.0});
    const QDBusMessage answer = QDBusConnection::sessionBus().call(openURL, QDBus::Block, 10000);
    ASSERT_EQ(answer.type(), QDBusMessage::ReplyMessage) << answer.errorMessage().toStdString();
    EXPECT_TRUE(waitUntil([&] { return http.requestsFor("/cam.jpg").size() >= 4; }, 60000));
    EXPECT_EQ(app.state(), QProcess::Running);
    EXPECT_FALSE(desktop::visibleWindows(app.processId(), QStringLiteral("cam.jpg")).isEmpty());

    const qint64 peak = peakResident(app.processId());
    std::printf("peak resident %lld MB, %lld MB before the crafted file\n", peak >> 20, own >> 20);
    EXPECT_LT(peak, own + (qint64(orvel::imageDecodingWorkLimit()) << 20));
    qint64 took = 0;
    EXPECT_TRUE(quitBySignal(app, &took));
}

// A file whose header declares far more pixels than it holds opens no pinnet: it fails
// as a picture that does not decode, and costs nothing of the raster it declares.
TEST(BigPictures, AFileTooShortForThePixelsItDeclaresOpensNothing) {
    QTemporaryDir home;
    const QByteArray liar = testsupport::lyingBmp();
    const QString path = home.filePath(QStringLiteral("liar.bmp"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(liar);
    file.close();

    QProcess app;
    start(app, home, {path});
    ASSERT_TRUE(app.waitForStarted(10000));
    QString log;
    EXPECT_TRUE(waitUntil([&] {
        log += QString::fromUtf8(app.readAllStandardError());
        return log.contains(QStringLiteral("Failed: ")) && log.contains(QStringLiteral("liar.bmp"));
    }, 30000)) << qPrintable(log);
    EXPECT_TRUE(desktop::visibleWindows(app.processId(), QStringLiteral("liar.bmp")).isEmpty());
    qint64 took = 0;
    EXPECT_TRUE(quitBySignal(app, &took));
}

// A progressive file of 144 megapixels whose scans go over its blocks as often as the
// bound allows holds its loader for seconds: quitting stops the decode and ends at once.
TEST(BigPictures, QuittingStopsADecodeUnderWay) {
    QTemporaryDir home;
    const QString path = home.filePath(QStringLiteral("scans.jpg"));
    {
        const QByteArray crafted = testsupport::progressiveJpegRepeatingScan(12000, 12000, 6);
        ASSERT_FALSE(crafted.isEmpty());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(crafted);
    }
    QProcess app;
    start(app, home, {path});
    ASSERT_TRUE(app.waitForStarted(10000));
    // Up once its menu bar shows; the picture is being decoded by then.
    ASSERT_TRUE(waitUntil([&] { return !desktop::visibleWindows(app.processId(), QStringLiteral("Glimmerdeck")).isEmpty(); },
                          30000));
    qint64 took = 0;
    EXPECT_TRUE(quitBySignal(app, &took));
    std::printf("quit in %lld ms while a crafted picture decoded\n", took);
    // The workers' own wait is 5 s: far above this bound, which a loaded machine keeps.
    EXPECT_LT(took, 3000);
    const QString log = QString::fromUtf8(app.readAllStandardError());
    EXPECT_FALSE(log.contains(QStringLiteral("did not end"))) << qPrintable(log);
}

// A pinnet far larger than the screen (a photo at its pixel size) keeps its whole frame,
// but its window covers only the screen's part of it: the window system keeps a picture
// of each window's size. Dragged with the pointer, the frame moves whole and the part
// that comes onto the screen shows.
TEST(BigPictures, APinnetLargerThanTheScreenHasAWindowOfItsPartOnTheScreen) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wide.png"));
    {
        QImage picture(4000, 3000, QImage::Format_RGB32);
        picture.fill(qRgb(220, 0, 0));
        for (int y = 0; y < 3000; ++y) std::fill_n(reinterpret_cast<QRgb*>(picture.scanLine(y)) + 2000, 2000, qRgb(0, 0, 220));
        ASSERT_TRUE(picture.save(path));
    }
    Preferences& preferences = Preferences::sharedPreferences();
    preferences.setInitialSizeOfImages(glimmerdeck::InitialSizePixels);
    preferences.setDraggingGrid(0);
    desktop::RunningApplication app(false);
    PinnetWindow* window = desktop::openFile(app, path, QPoint(100, 80));
    ASSERT_TRUE(window);
    const QRect screen = QGuiApplication::primaryScreen()->virtualGeometry();
    ASSERT_TRUE(waitUntil([&] { return desktop::xGeometry(window).width() < 2000; }));
    EXPECT_EQ(window->frame().size(), QSizeF(4000, 3000));
    const QRect shown = desktop::xGeometry(window);
    EXPECT_LE(shown.width(), screen.width() + 64);
    EXPECT_LE(shown.height(), screen.height() + 64);
    EXPECT_TRUE(shown.contains(QPoint(100, 80)));

    // The red half's right edge lies off the screen, at x = 2100; dragged 1500 points to
    // the left it comes on, at 600.
    const QPointF origin = window->frame().topLeft();
    const auto colourAt = [](QPoint at) {
        return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage().pixel(0, 0);
    };
    EXPECT_TRUE(waitUntil([&] { return colourAt(QPoint(1200, 500)) == qRgb(220, 0, 0); }));
    ASSERT_TRUE(desktop::drag(QPoint(1550, 500), QPoint(50, 500)));
    ASSERT_TRUE(waitUntil([&] { return window->frame().x() == origin.x() - 1500; }))
        << window->frame().x() << " from " << origin.x() << ", its window at " << desktop::xGeometry(window).x() << " on the screen";
    EXPECT_EQ(window->frame().size(), QSizeF(4000, 3000));
    EXPECT_TRUE(waitUntil([&] { return colourAt(QPoint(1200, 500)) == qRgb(0, 0, 220); }));
    EXPECT_EQ(colourAt(QPoint(500, 500)), qRgb(220, 0, 0));
    preferences.setInitialSizeOfImages(glimmerdeck::InitialSizePixels);
}

}  // namespace big_pictures_test
