// Big and hostile pictures given to the real program on its command line, as a person
// gives a phone's photo: what opens, what fails, and that quitting never waits for a
// decode.
#include "DesktopSupport.h"

#include "support/BigPictures.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstdio>

using desktop::waitUntil;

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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        const QString photo = home.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(testsupport::writeLargeJpeg(photo, c.written.width(), c.written.height()));
        QProcess app;
        start(app, home, {photo});
        ASSERT_TRUE(app.waitForStarted(10000));
        // The inspector shows the current pinnet's name too: the pinnet is the window of
        // the picture's size.
        const auto opened = [&] {
            for (const QString& window : desktop::visibleWindows(app.processId(), QString::fromLatin1(c.name))) {
                if (desktop::xGeometry(window.toULongLong()).size() == c.opened) return true;
            }
            return false;
        };
        EXPECT_TRUE(waitUntil(opened, 60000));
        qint64 took = 0;
        EXPECT_TRUE(quitBySignal(app, &took));
        const QString log = QString::fromUtf8(app.readAllStandardError());
        EXPECT_FALSE(log.contains(QStringLiteral("Failed:"))) << qPrintable(log);
    }
}

// A file whose header declares far more pixels than it holds opens no pinnet: it fails
// as a picture that does not decode, and costs nothing of the raster it declares.
TEST(BigPictures, AFileTooShortForThePixelsItDeclaresOpensNothing) {
    QTemporaryDir home;
    QByteArray liar(54, '\0');
    liar[0] = 'B';
    liar[1] = 'M';
    qToLittleEndian<quint32>(1054, liar.data() + 2);
    qToLittleEndian<quint32>(54, liar.data() + 10);
    qToLittleEndian<quint32>(40, liar.data() + 14);
    qToLittleEndian<qint32>(8000, liar.data() + 18);
    qToLittleEndian<qint32>(8000, liar.data() + 22);
    qToLittleEndian<quint16>(1, liar.data() + 26);
    qToLittleEndian<quint16>(32, liar.data() + 28);
    liar += QByteArray(1000, '\0');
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

}  // namespace big_pictures_test
