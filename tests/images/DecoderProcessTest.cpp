#include "images/DecoderProcess.h"
#include "images/DecoderProtocol.h"
#include "images/ImageLoading.h"

#include "platform/Log.h"

#include "ImageFixtures.h"
#include "support/ChildDeadline.h"
#include "support/ChildProcesses.h"

#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>

#include <zlib.h>

using namespace orvel;
using fixtures::encode;
using fixtures::noisyPicture;

namespace {

QByteArray gzipped(const QByteArray& text) {
    z_stream stream{};
    if (deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    QByteArray out(qsizetype(deflateBound(&stream, uLong(text.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.constData()));
    stream.avail_in = uInt(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return result == Z_STREAM_END ? out : QByteArray();
}

QByteArray svgDocument(int width, int height, const QByteArray& body) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + QByteArray::number(width) + "\" height=\"" +
           QByteArray::number(height) + "\">" + body + "</svg>";
}

// The most this process has held since the last reset, in bytes.
qint64 peakResident() {
    qint64 kilobytes = 0;
    if (std::FILE* file = std::fopen("/proc/self/status", "re")) {
        char line[256];
        long long value = 0;
        while (std::fgets(line, sizeof line, file)) {
            if (std::sscanf(line, "VmHWM: %lld kB", &value) == 1) kilobytes = value;
        }
        std::fclose(file);
    }
    return kilobytes * 1024;
}

bool resetPeakResident() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// The processes decoding a picture for this one.
int decodingProcesses() { return testsupport::decodingProcessesOf(::getpid()); }

QString writeFile(const QTemporaryDir& dir, const char* name, const QByteArray& bytes) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
    return path;
}

}  // namespace

// A compressed SVG is inflated in the decoder process, to a bound: one whose document
// passes it (a few kilobytes inflating to 17 MB, most of them spaces) is refused from its
// bytes, its file and the same bytes named as a PNG, and this process never holds its
// document. SVGs within the bound open at the size they declare, compressed or not.
TEST(DecoderProcess, ACompressedSVGIsInflatedUnderABoundAndALongerDocumentRefused) {
    const QByteArray red = svgDocument(100, 50, "<rect width=\"100\" height=\"50\" fill=\"#ff0000\"/>");
    for (const QByteArray& bytes : {red, gzipped(red)}) {
        const ImagePtr image = initWithData(bytes, true);
        ASSERT_TRUE(image);
        EXPECT_EQ(pixelSize(*image), QSizeF(100, 50));
        EXPECT_EQ(decodedPixelSize(bytes), QSize(100, 50));
        EXPECT_EQ(bitmapImageRep(*image)->bitmap().pixelColor(50, 25), QColor(255, 0, 0));
    }

    const QByteArray spaces(detail::SVGDocumentBound + (1 << 20), ' ');
    const QByteArray bomb = gzipped(svgDocument(100, 100, spaces));
    ASSERT_LT(bomb.size(), 64 * 1024);
    QTemporaryDir dir;
    const QString named[] = {writeFile(dir, "bomb.svgz", bomb), writeFile(dir, "bomb.png", bomb)};
    ASSERT_TRUE(resetPeakResident());
    const qint64 before = peakResident();
    EXPECT_FALSE(initWithData(bomb, true));
    EXPECT_FALSE(decodedPixelSize(bomb).isValid());
    for (const QString& path : named) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(initWithContentsOfFile(path, true));
        EXPECT_FALSE(initByReferencingFile(path, true));
    }
    EXPECT_LT(peakResident() - before, qint64(8) << 20);
    // Its document plain is refused as well.
    EXPECT_FALSE(initWithData(svgDocument(100, 100, spaces), true));
}

// A sixteen-bit or float picture within the decoding bound opens, though its reader makes
// it at eight or sixteen bytes a pixel before it is normalised; one over it is refused
// from its header.
TEST(DecoderProcess, DeepPicturesWithinTheBoundOpen) {
    QImage deep(1000, 1000, QImage::Format_RGBA64);
    deep.fill(QColor::fromRgba64(0x8000, 0x4000, 0xFFFF, 0xFFFF));
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"16-bit RGBA TIFF", encode(deep, "tiff")},
        {"float RGBA TIFF", encode(deep.convertToFormat(QImage::Format_RGBA32FPx4), "tiff")},
        {"16-bit RGBA PNG", encode(deep, "png")},
    };
    setImageDecodingLimit(4);  // a million four-byte pixels: 1000 x 1000 fits
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        EXPECT_EQ(decodedPixelSize(c.bytes), QSize(1000, 1000));
        const ImagePtr image = initWithData(c.bytes, true);
        ASSERT_TRUE(image);
        const QImage raster = bitmapImageRep(*image)->bitmap();
        EXPECT_EQ(raster.size(), QSize(1000, 1000));
        const QColor pixel = raster.pixelColor(500, 500);
        EXPECT_NEAR(pixel.red(), 128, 1);
        EXPECT_NEAR(pixel.green(), 64, 1);
        EXPECT_EQ(pixel.blue(), 255);
    }
    setImageDecodingLimit(3);
    for (const Case& c : cases) EXPECT_FALSE(initWithData(c.bytes, true)) << c.name;
    setImageDecodingLimit(256);

    // Only an SVG's text counts as a document its reader keeps: a TIFF of a few hundred
    // kilobytes opens under a working-memory bound of 1 MB.
    const QByteArray tiff = encode(noisyPicture(300, 200), "tiff");
    ASSERT_GT(tiff.size(), 150'000);
    setImageDecodingWorkLimit(1);
    EXPECT_TRUE(initWithData(tiff, true));
    setImageDecodingWorkLimit(1024);
}

// The decoder process is killed as soon as decoding is cancelled (the application
// quits) or the decoding thread's own stop answers (its pinnet closed): a picture whose
// reader never reads its device again (an SVG drawing thousands of large shapes, tens of
// seconds of work) is no reason to wait.
TEST(DecoderProcess, ADecodeUnderWayStopsAtOnceWhenCancelledOrStopped) {
    QByteArray shapes;
    for (int i = 0; i < 6000; ++i)
        shapes += "<circle cx=\"" + QByteArray::number(i % 2000) + "\" cy=\"1000\" r=\"1400\" fill=\"#" +
                  QByteArray::number(0x100000 + i * 97, 16) + "\" fill-opacity=\"0.5\"/>";
    const QByteArray slow = svgDocument(2000, 2000, shapes);
    const int decodingBefore = decodingProcesses();
    for (const bool byThread : {false, true}) {
        SCOPED_TRACE(byThread ? "the thread's stop" : "cancelled");
        std::atomic<bool> stop{false}, done{false};
        ImagePtr decoded = std::make_shared<Image>();
        std::thread decoder([&] {
            ScopedDecodingStop scoped([&] { return stop.load(); });
            decoded = initWithData(slow, true);
            done = true;
        });
        // Once the decoder process is at work.
        for (int i = 0; i < 500 && decodingProcesses() == decodingBefore && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(done) << "the picture decoded before it could be stopped";
        const auto stoppedAt = std::chrono::steady_clock::now();
        if (byThread)
            stop = true;
        else
            setImageDecodingCancelled(true);
        decoder.join();
        setImageDecodingCancelled(false);
        EXPECT_LT(std::chrono::steady_clock::now() - stoppedAt, std::chrono::seconds(2));
        EXPECT_FALSE(decoded);
        // Killed, and reaped by the server.
        for (int i = 0; i < 100 && decodingProcesses() != decodingBefore; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(decodingProcesses(), decodingBefore);
    }
}

// Without the decoder process the formats it reads do not open (and the log says why
// once); those read in this process still do.
TEST(DecoderProcess, WithoutTheDecoderItsFormatsFail) {
    const QByteArray tiff = encode(noisyPicture(40, 30), "tiff");
    const QByteArray other = encode(noisyPicture(40, 30, false, 2), "tiff");
    const QByteArray bmp = encode(noisyPicture(40, 30), "bmp");
    ASSERT_TRUE(initWithData(tiff, true));
    const QString found = detail::decoderPath();
    setImageDecoderPath(QStringLiteral("/nonexistent/glimmerdeck-decoder"));
    EXPECT_FALSE(decodedPixelSize(other).isValid());
    EXPECT_FALSE(initWithData(other, true));
    EXPECT_TRUE(initWithData(bmp, true));
    setImageDecoderPath(found);
    EXPECT_TRUE(initWithData(tiff, true));
}

namespace {

QStringList childLog;
void intoChildLog(const QString& line) { childLog.append(line); }

// Refuses this process and everything it starts a filter of its own, as a system without
// them (or one whose policy forbids them) does; everything else is allowed.
bool refuseFilters() {
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_seccomp, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_prctl, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, PR_SET_SECCOMP, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog filter{static_cast<unsigned short>(std::size(program)), program};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

}  // namespace

// Where the decoding processes cannot be confined (a kernel without system-call filters,
// or a policy that refuses them), nothing is decoded unconfined: the formats decoded
// there do not open, and the log says why, once. Those decoded in this process still do.
TEST(DecoderProcess, WhereItsProcessesCannotBeConfinedTheyDecodeNothing) {
    const QByteArray tiffs[] = {encode(noisyPicture(40, 30), "tiff"), encode(noisyPicture(40, 30, false, 2), "tiff")};
    const QByteArray bmp = encode(noisyPicture(40, 30), "bmp");
    const QString decoder = detail::decoderPath();
    ASSERT_FALSE(decoder.isEmpty());
    const std::optional<QByteArray> answer = testsupport::answerInChild([&] {
        if (!refuseFilters()) return QByteArray("no filter");
        setLogSink(intoChildLog);
        // A server of its own, started under the filter (the same program, named anew).
        setImageDecoderPath(QStringLiteral("/proc/self/root") + decoder);
        QByteArray said;
        for (const QByteArray& tiff : tiffs) said += initWithData(tiff, true) ? "decoded " : "refused ";
        said += initWithData(bmp, true) ? "decoded" : "refused";
        return said + '\n' + childLog.join(u'\n').toUtf8();
    });
    ASSERT_TRUE(answer);
    const QList<QByteArray> lines = answer->split('\n');
    EXPECT_EQ(lines[0].toStdString(), "refused refused decoded");
    EXPECT_EQ(lines.size(), 2) << answer->constData();
    EXPECT_TRUE(answer->contains("cannot confine its processes")) << answer->constData();
}

// An SVG's text is drawn in the decoder process with the faces its server opened: the
// process can open no font file itself, and a face it fails to open draws each letter as
// a box.
TEST(DecoderProcess, AnSVGsTextIsDrawnInItsLetters) {
    const QByteArray svg = svgDocument(200, 60,
                                       "<rect width=\"200\" height=\"60\" fill=\"#ffffff\"/><text x=\"10\" y=\"45\" "
                                       "font-size=\"36\" fill=\"#000000\">Label</text>");
    for (const QByteArray& bytes : {svg, gzipped(svg)}) {
        const ImagePtr image = initWithData(bytes, true);
        ASSERT_TRUE(image);
        const QImage raster = bitmapImageRep(*image)->bitmap();
        int dark = 0;
        for (int y = 0; y < raster.height(); ++y)
            for (int x = 0; x < raster.width(); ++x) dark += qGray(raster.pixel(x, y)) < 128;
        // The five letters blacken about 800 pixels; five boxes about 4,500.
        EXPECT_GT(dark, 300);
        EXPECT_LT(dark, 2000);
    }
}

// The process that sized a picture waits for its decode and decodes it: a plan dropped
// without a decode kills it, a decode leaves none behind, and a picture whose process is
// gone by then (killed by whatever) is decoded by another.
TEST(DecoderProcess, ThePictureSizedWaitsForItsDecodeAndNoneIsLeftBehind) {
    const QImage picture = noisyPicture(64, 48);
    const QByteArray tiff = encode(picture, "tiff");
    const auto waitForDecoding = [](int count) {
        for (int i = 0; i < 200 && decodingProcesses() != count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return decodingProcesses();
    };
    ASSERT_TRUE(initWithData(tiff, true));
    ASSERT_EQ(waitForDecoding(0), 0);
    {
        const DecodingPlan plan = planDecoding(tiff);
        ASSERT_TRUE(plan.isValid());
        EXPECT_EQ(waitForDecoding(1), 1);
    }
    EXPECT_EQ(waitForDecoding(0), 0);

    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "its process killed" : "its process waiting");
        const DecodingPlan plan = planDecoding(tiff);
        ASSERT_TRUE(plan.isValid());
        if (killed) {
            // Every process of the server's, the waiting ones with it; reaped before the
            // decode is asked for.
            QList<qint64> gone;
            for (const qint64 server : testsupport::decoderServersOf(::getpid()))
                for (const testsupport::ChildProcess& child : testsupport::childProcessesOf(server)) {
                    ::kill(pid_t(child.pid), SIGKILL);
                    gone.append(child.pid);
                }
            ASSERT_FALSE(gone.isEmpty());
            for (const qint64 pid : gone) {
                for (int i = 0; i < 200 && QFile::exists(QStringLiteral("/proc/%1").arg(pid)); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        const ImagePtr image = initWithData(tiff, true, plan);
        ASSERT_TRUE(image);
        EXPECT_EQ(bitmapImageRep(*image)->bitmap().convertToFormat(QImage::Format_RGB32), picture);
        EXPECT_EQ(waitForDecoding(0), 0);
    }
}
