// Big and hostile pictures given to the real program on its command line, as a person
// gives a phone's photo: what opens, what fails, and that quitting never waits for a
// decode.
#include "DesktopSupport.h"

#include "opening/Placement.h"
#include "pinnet/PinnetWindow.h"
#include "settings/Preferences.h"

#include "support/BigPictures.h"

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
        QSize opened;
    };
    const Case cases[] = {
        {"phone108.jpg", {12000, 9000}, {6000, 4500}},
        {"sensor200.jpg", {16320, 12240}, {8160, 6120}},
    };
    Preferences::sharedPreferences().setInitialSizeOfImages(glimmerdeck::InitialSizePixels);
    desktop::RunningApplication app(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString photo = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(testsupport::writeLargeJpeg(photo, c.written.width(), c.written.height()));
        PinnetWindow* window = desktop::openFile(app, photo, QPoint(60, 60));
        ASSERT_TRUE(window);
        EXPECT_EQ(window->frame().size(), QSizeF(c.opened));
        EXPECT_TRUE(desktop::closeAllPinnets(*app));
    }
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

// A crafted progressive file the decoder goes over once per scan, every scan within
// the bound, holds its loader for seconds: quitting stops the decode and ends at once.
TEST(BigPictures, QuittingStopsADecodeUnderWay) {
    QTemporaryDir home;
    const QString path = home.filePath(QStringLiteral("scans.jpg"));
    {
        const QByteArray crafted = testsupport::progressiveJpegRepeatingScan(8000, 8000, 90);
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
