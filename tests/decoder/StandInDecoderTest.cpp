// What this process accepts from a decoder that a crafted picture has taken over: a
// stand-in speaking the protocol (tests/support/StandInDecoder.cpp) misbehaves one way at
// a time. The steps that could kill this process run in a child of its own with a
// deadline, so that a fault shows as a failure.
#include "DecoderSupport.h"

#include "images/DecoderProtocol.h"

#include "support/ChildDeadline.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace orvel;
using namespace decodertest;

namespace standin_decoder_test {

// The stand-in set up to behave as named: a link named as the decoder in a folder named
// for the behaviour, in which it also leaves what it has to say.
class StandIn {
public:
    explicit StandIn(const char* behaviour) {
        const QString folder = _dir.filePath(QString::fromLatin1(behaviour));
        _path = folder + QStringLiteral("/glimmerdeck-decoder");
        if (!QDir().mkpath(folder) || !QFile::link(QStringLiteral(STANDIN_DECODER), _path)) _path.clear();
    }
    const QString& path() const { return _path; }
    QString inFolder(const char* name) const { return _path.left(_path.lastIndexOf(u'/') + 1) + QString::fromLatin1(name); }

private:
    QTemporaryDir _dir;
    QString _path;
};

// The picture the stand-in is handed: a TIFF, which goes to the decoder; it answers
// 64 x 48 of red whatever it is handed.
const QSize Answered(64, 48);

// Whether every pixel of the picture is opaque red: each is read.
bool allRed(const ImagePtr& image) {
    if (!image) return false;
    const QImage raster = bitmapImageRep(*image)->bitmap();
    if (raster.size() != Answered) return false;
    for (int y = 0; y < raster.height(); ++y) {
        for (int x = 0; x < raster.width(); ++x) {
            if (raster.pixel(x, y) != qRgb(255, 0, 0)) return false;
        }
    }
    return true;
}

// The stand-in decodes as the real decoder would: the picture it answers opens.
TEST(StandInDecoder, AnHonestAnswerOpens) {
    const DecoderPathRestored restored;
    const StandIn honest("honest");
    ASSERT_FALSE(honest.path().isEmpty());
    setImageDecoderPath(honest.path());
    EXPECT_EQ(decodedPixelSize(smallTiff()), Answered);
    EXPECT_TRUE(allRed(initWithData(smallTiff(), true)));
}

// A process left behind by the decoder, holding the raster's memory file, cannot shrink
// it under this process's mapping: the file is sealed before it is mapped, and every
// pixel reads after the attempt (an unsealed one killed this process at its next read).
TEST(StandInDecoder, ARasterCannotBeShrunkUnderItsReader) {
    const StandIn shrinking("shrink-raster");
    ASSERT_FALSE(shrinking.path().isEmpty());
    const std::optional<QByteArray> answer = testsupport::answerInChild([&] {
        setImageDecoderPath(shrinking.path());
        const ImagePtr image = initWithData(smallTiff(), true);
        if (!image) return QByteArray("not decoded");
        // Tells the process left behind to shrink the file now, and waits for its word.
        QFile go(shrinking.inFolder("go"));
        if (!go.open(QIODevice::WriteOnly)) return QByteArray("no go");
        go.close();
        QByteArray shrunk;
        if (!eventually([&] { return !(shrunk = fileText(shrinking.inFolder("shrunk"))).isEmpty(); },
                        std::chrono::seconds(15)))
            return QByteArray("never tried");
        return shrunk + (allRed(image) ? " read whole" : " misread");
    });
    ASSERT_TRUE(answer) << "the reader died (or hung) once the raster's file was shrunk";
    EXPECT_EQ(answer->toStdString(), "refused " + std::to_string(EPERM) + " read whole");
}

// A decoder that never answers, or whose server never names the process, fails its step
// at the deadline; the silent process is killed.
TEST(StandInDecoder, ASilentDecoderFailsAtTheDeadline) {
    const DecoderPathRestored restored;
    const detail::DecoderDeadlines usual = detail::decoderDeadlines();
    detail::setDecoderDeadlines({std::chrono::milliseconds(700), std::chrono::milliseconds(700), usual.guiThread});
    for (const char* behaviour : {"mute-server", "mute-process", "mute-decode"}) {
        SCOPED_TRACE(behaviour);
        const StandIn silent(behaviour);
        ASSERT_FALSE(silent.path().isEmpty());
        setImageDecoderPath(silent.path());
        const HangBound bound(std::string("a step of a decoder that is ") + behaviour, std::chrono::seconds(60));
        const auto started = std::chrono::steady_clock::now();
        const ImagePtr image = initWithData(smallTiff(), true);
        EXPECT_FALSE(image);
        // The deadlines of its size query and its decode, and a margin: not the usual ones.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        if (std::strcmp(behaviour, "mute-server") != 0) {
            const qint64 server = detail::decoderServerProcess();
            EXPECT_TRUE(eventually([&] { return testsupport::childProcessesOf(server).isEmpty(); }))
                << "the silent process was left running";
        }
    }
    detail::setDecoderDeadlines(usual);
}

// A raster larger than the picture was admitted at, shorter than it says, or a message
// carrying a descriptor it should not: refused, and this process unharmed.
TEST(StandInDecoder, AnAnswerBeyondTheProtocolIsRefused) {
    for (const char* behaviour : {"oversize-raster", "short-raster", "answer-with-descriptor", "extra-descriptor"}) {
        SCOPED_TRACE(behaviour);
        const StandIn liar(behaviour);
        ASSERT_FALSE(liar.path().isEmpty());
        const std::optional<QByteArray> answer = testsupport::answerInChild([&] {
            setImageDecoderPath(liar.path());
            const ImagePtr image = initWithData(smallTiff(), true);
            if (!image) return QByteArray("refused");
            // Every pixel read, as a pinnet would.
            const QImage raster = bitmapImageRep(*image)->bitmap();
            qint64 sum = 0;
            for (int y = 0; y < raster.height(); ++y) {
                for (int x = 0; x < raster.width(); ++x) sum += qRed(raster.pixel(x, y));
            }
            return QByteArray("accepted ") + QByteArray::number(raster.width()) + 'x' +
                   QByteArray::number(raster.height()) + ' ' + QByteArray::number(sum);
        });
        ASSERT_TRUE(answer) << "the reader died (or hung)";
        EXPECT_EQ(answer->toStdString(), "refused");
    }
}

}  // namespace standin_decoder_test
