// Decoding in the picture decoder process (tools/image-decoder, DecoderProtocol.h): for
// the formats whose decoder's memory cannot be known from the header, or whose decoder
// does not read its device as it goes and so cannot be stopped. Each picture gets a
// process of its own, forked by a decoder server this process starts on first use (so
// that a picture costs a fork, not the loading of Qt's libraries and plugins); that
// process runs under an address-space limit of what the picture was admitted for and a
// processor-time limit, and is killed at once when decoding is cancelled or the calling
// thread's stop answers. The server ends when this process does. Any thread.
#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace orvel::detail {

// What the decoder reads of a picture before decoding it.
struct DecoderProbe {
    QSize size;
    QImage::Format format = QImage::Format_Invalid;  // of the raster its reader makes
    qint64 documentBytes = 0;                         // an SVG's text, inflated
};

// The picture's size and the shape of its decode; nullopt when it does not read, or the
// decoder cannot be started (logged).
std::optional<DecoderProbe> probeInDecoder(QByteArrayView data, const QByteArray& format);

// The picture decoded at `size` into one of the filters' formats; null on any failure.
// `allowance` is its admitted memory beside the raster.
QImage decodeInDecoder(QByteArrayView data, const QByteArray& format, QSize size, qint64 allowance);

// Where the decoder is: set explicitly, else beside the running executable, else in
// ../libexec/glimmerdeck/ from it (the build tree and an installation alike).
void setDecoderPath(const QString& path);
QString decoderPath();

// Whether the calling thread's decode should stop now: decoding is cancelled, or the
// thread's stop (ScopedDecodingStop) answers.
bool decodingStopped();

}  // namespace orvel::detail
