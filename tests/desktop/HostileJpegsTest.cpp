// Hostile JPEGs handed to the real program by a second launch, as a person opens a file
// from a browser's downloads: each fails from its structure without taking the memory it
// declares, or opens within its file's bytes, its raster and little more.
#include "DesktopSupport.h"

#include "images/ImageLoading.h"
#include "interface/Pasteboard.h"
#include "interface/PasteboardImages.h"
#include "support/HostileJpegs.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>

using desktop::waitUntil;
using testsupport::HostileJpeg;

namespace hostile_jpegs_test {

// A field of /proc/<pid>/status in kilobytes ("VmHWM": the most held at once, "VmRSS":
// what is held now), in bytes.
qint64 statusBytes(qint64 pid, const char* field) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// The program running with a small picture open, under an address-space limit of 6 GB
// so that a regression costs the test, not the machine; its own peak once the picture is
// open.
struct Running {
    QTemporaryDir home;
    QProcess app;
    qint64 own = 0;

    bool start() {
        const QString small = home.filePath(QStringLiteral("small.png"));
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(qRgb(30, 120, 200));
        if (!picture.save(small)) return false;
        app.setProcessEnvironment(desktop::environmentWithHome(home.path()));
        app.setChildProcessModifier([] {
            const rlimit limit{rlim_t(6) << 30, rlim_t(6) << 30};
            ::setrlimit(RLIMIT_AS, &limit);
        });
        app.start(QStringLiteral(GLIMMERDECK_EXECUTABLE), {small});
        if (!app.waitForStarted(10000)) return false;
        if (!waitUntil([&] { return !desktop::visibleWindows(app.processId(), QStringLiteral("small.png")).isEmpty(); },
                       30000))
            return false;
        own = statusBytes(app.processId(), "VmHWM:");
        return own > 0;
    }

    // Hands the files to the running program through a second launch.
    bool open(const QStringList& files) {
        QProcess second;
        second.setProcessEnvironment(desktop::environmentWithHome(home.path()));
        second.start(QStringLiteral(GLIMMERDECK_EXECUTABLE), files);
        return waitUntil([&] { return second.state() == QProcess::NotRunning; }, 30000);
    }

    QString path(const char* name) const { return home.filePath(QString::fromLatin1(name)); }

    ~Running() {
        app.terminate();
        if (!app.waitForFinished(20000)) app.kill();
    }
};

// Files of a few hundred bytes to a megabyte that declare gigabytes of coefficients or
// thousands of passes over millions of blocks, behind what the decoder skips (FF 00
// between segments) or cut off in a scan. Each fails as a picture that does not decode,
// within a few megabytes of what the program held before.
TEST(HostileJpegs, EachFailsFromItsStructureWithoutTakingWhatItDeclares) {
    Running running;
    ASSERT_TRUE(running.start());
    const struct {
        const char* name;
        HostileJpeg spec;
    } files[] = {
        {"stray-zero.jpg", {.width = 16000, .height = 16000, .components = 4, .progressive = true, .strayZero = true}},
        {"cut-short.jpg", {.width = 12000, .height = 12000, .components = 4, .progressive = true, .cutInScan = 20}},
        {"many-scans.jpg",
         {.width = 8000, .height = 8000, .components = 4, .progressive = true, .scans = 12001, .strayZero = true}},
        {"zero-length.jpg",
         {.width = 16000, .height = 16000, .components = 4, .progressive = true, .zeroLengthApp = true}},
    };
    QStringList paths;
    for (const auto& f : files) {
        paths << running.path(f.name);
        ASSERT_TRUE(testsupport::writeHostileJpeg(paths.back(), f.spec));
    }
    ASSERT_TRUE(running.open(paths));
    QString log;
    EXPECT_TRUE(waitUntil([&] {
        log += QString::fromUtf8(running.app.readAllStandardError());
        for (const auto& f : files) {
            if (!log.contains(QStringLiteral("Failed: ")) || !log.contains(QString::fromLatin1(f.name))) return false;
        }
        return true;
    }, 60000)) << qPrintable(log);
    for (const auto& f : files)
        EXPECT_TRUE(desktop::visibleWindows(running.app.processId(), QString::fromLatin1(f.name)).isEmpty()) << f.name;
    EXPECT_EQ(running.app.state(), QProcess::Running);
    const qint64 peak = statusBytes(running.app.processId(), "VmHWM:");
    std::printf("peak resident %lld MB, %lld MB before the hostile files\n", peak >> 20, running.own >> 20);
    EXPECT_LT(peak, running.own + (64 << 20));
}

// An 8 x 8 picture after 4,000 comments of 64 KB, or 4,000 APP1 segments, a file of
// 262 MB: it opens holding at most the file's bytes beside the program's own, and once
// open keeps neither them nor its comments.
TEST(HostileJpegs, AChainOfSegmentsCostsNoMoreThanTheFileItIsRead) {
    Running running;
    ASSERT_TRUE(running.start());
    const struct {
        const char* name;
        HostileJpeg spec;
    } files[] = {
        {"comments.jpg", {.width = 8, .height = 8, .components = 1, .comments = 4000}},
        {"app1.jpg", {.width = 8, .height = 8, .components = 1, .appSegments = 4000}},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const QString chain = running.path(f.name);
        ASSERT_TRUE(testsupport::writeHostileJpeg(chain, f.spec));
        const qint64 fileBytes = QFileInfo(chain).size();
        ASSERT_GT(fileBytes, 262'000'000);
        ASSERT_TRUE(running.open({chain}));
        EXPECT_TRUE(waitUntil(
            [&] { return !desktop::visibleWindows(running.app.processId(), QString::fromLatin1(f.name)).isEmpty(); },
            60000));
        QFile::remove(chain);
        const qint64 peak = statusBytes(running.app.processId(), "VmHWM:");
        const qint64 kept = statusBytes(running.app.processId(), "VmRSS:");
        std::printf("%s: peak resident %lld MB, %lld MB kept, %lld MB before the %lld MB file\n", f.name, peak >> 20,
                    kept >> 20, running.own >> 20, fileBytes >> 20);
        EXPECT_LT(peak, running.own + fileBytes + (64 << 20));
        EXPECT_LT(kept, running.own + (64 << 20));
    }
}

// Another client offers a JPEG on the clipboard that our decoder refuses (more scans
// than any encoder writes), under its own type and under a PNG's: pasting it opens
// nothing, rather than handing its bytes to the general decoder behind the clipboard's
// image, which has no bound on its scans.
TEST(HostileJpegs, AJPEGOnTheClipboardIsReadByOurDecoderAlone) {
    desktop::RunningApplication app(false);
    const QByteArray hostile = testsupport::hostileJpeg(
        {.width = 4000, .height = 4000, .components = 4, .progressive = true, .scans = 500, .strayZero = true});
    ASSERT_FALSE(orvel::initWithData(hostile, false));
    for (const char* type : {"image/jpeg", "image/png"}) {
        SCOPED_TRACE(type);
        QProcess owner;
        owner.start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                                              QStringLiteral("clipboard"), QStringLiteral("-t"),
                                              QString::fromLatin1(type), QStringLiteral("-i")});
        ASSERT_TRUE(owner.waitForStarted(5000));
        owner.write(hostile);
        owner.closeWriteChannel();
        EXPECT_TRUE(waitUntil([&] {
            const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
            return mime && mime->hasFormat(QString::fromLatin1(type)) && !QGuiApplication::clipboard()->ownsClipboard();
        }));
        EXPECT_FALSE(orvel::initWithPasteboard(orvel::Pasteboard::generalPasteboard()));
        owner.kill();
        owner.waitForFinished(2000);
    }
    // A JPEG within the bounds is pasted, by our decoder.
    QProcess owner;
    owner.start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                                          QStringLiteral("clipboard"), QStringLiteral("-t"),
                                          QStringLiteral("image/jpeg"), QStringLiteral("-i")});
    ASSERT_TRUE(owner.waitForStarted(5000));
    owner.write(testsupport::hostileJpeg({.width = 40, .height = 24, .components = 4, .samples = {255, 128, 0, 200}}));
    owner.closeWriteChannel();
    EXPECT_TRUE(waitUntil([&] {
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        return mime && mime->hasFormat(QStringLiteral("image/jpeg")) && !QGuiApplication::clipboard()->ownsClipboard();
    }));
    const orvel::ImagePtr pasted = orvel::initWithPasteboard(orvel::Pasteboard::generalPasteboard());
    ASSERT_TRUE(pasted);
    EXPECT_EQ(orvel::bitmapImageRep(*pasted)->bitmap().pixel(20, 12), qRgb(200, 100, 0));
    owner.kill();
    owner.waitForFinished(2000);
}

}  // namespace hostile_jpegs_test
