// What the application and its picture decoder process (decoder/) say to each other,
// and the limits a decoding process runs under. Both sides encode and parse the
// messages with the functions below.
//
// The application starts "glimmerdeck-decoder serve" with one end of a sequenced-packet
// socket on descriptor DecoderServerFd. The server says "server PID" on it once it is
// ready, then reads requests there: a request's fields (encodeRequest) with descriptors
// attached (the answer channel, the picture's sealed memory file, and for a decode the
// memory file the raster goes to). For each it hands the request to a process of its own,
// forked and confined ahead of time, and first says "process PID" on the answer channel
// with a descriptor of that process attached (a pidfd, by which the application waits
// for it and kills it). That process then answers on the same channel:
//     size WIDTH HEIGHT QIMAGE_FORMAT DOCUMENT_BYTES
//     raster WIDTH HEIGHT QIMAGE_FORMAT BYTES_PER_LINE
//     unconfined                  (it could not confine itself, and decodes nothing)
// A process that answered a size waits for the decode of the same picture (the same
// memory file), which the application asks for by naming it (DecoderRequest::process) on
// a new answer channel; the server raises its limits to the decode's before handing it
// over, and hands the decode to a spare when that process is gone. A process ends once it
// has decoded, or when the application kills it. Anything else, or nothing, is a picture
// that does not decode.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QSize>
#include <QtGlobal>

#include <array>
#include <optional>

namespace orvel::detail {

inline constexpr int DecoderServerFd = 3;

enum class DecoderStep { Size, Decode };

struct DecoderRequest {
    DecoderStep step = DecoderStep::Size;
    QByteArray format;        // the reader's name
    qint64 pictureBytes = 0;  // the length of the picture's memory file
    qint64 allowance = 0;     // the memory the step may take beside the bytes and the raster
    QSize size;               // a decode's admitted size; empty for a size query
    qint64 process = 0;       // a decode: the process that answered the picture's size (0: none)
};

// The descriptors a request carries: the answer channel, the picture, and for a decode
// the raster.
inline constexpr int DecoderAnswerSlot = 0;
inline constexpr int DecoderPictureSlot = 1;
inline constexpr int DecoderRasterSlot = 2;
inline int requestDescriptors(DecoderStep step) { return step == DecoderStep::Decode ? 3 : 2; }

QByteArray encodeRequest(const DecoderRequest& request);
std::optional<DecoderRequest> parseRequest(QByteArrayView bytes);

struct DecoderAnswer {
    enum class Kind { Server, Process, Size, Raster, Unconfined };
    Kind kind = Kind::Unconfined;
    qint64 pid = 0;                // Server, Process
    QSize size;                    // Size, Raster
    int imageFormat = 0;           // Size: the reader's raster; Raster: the one handed back
    qint64 documentBytes = 0;      // Size: the text an SVG reader keeps a document of
    qint64 bytesPerLine = 0;       // Raster
};

QByteArray encodeAnswer(const DecoderAnswer& answer);
std::optional<DecoderAnswer> parseAnswer(QByteArrayView bytes);

// The longest message either side sends.
inline constexpr int DecoderMessageBytes = 256;

// A message as it came over a sequenced-packet socket, with the descriptors it carried
// (at most three are kept; any more are closed and the message marked cut).
struct DecoderMessage {
    QByteArray bytes;
    std::array<int, 3> fds{-1, -1, -1};
    int count = 0;
    bool closed = false;  // the other end is gone
    bool cut = false;     // the message or its descriptors did not come whole

    // Closes the descriptors it carried.
    void closeDescriptors();
};

// Sends the bytes with `count` descriptors (at most three); false when the message could
// not be sent whole.
bool sendMessage(int socket, QByteArrayView bytes, const int* fds = nullptr, int count = 0);
// The next message; with `wait` false, nullopt when none has come yet. A socket that
// fails reads as closed.
std::optional<DecoderMessage> receiveMessage(int socket, bool wait);

// Beside the allowance: what a process maps once its limit holds (its thread's stack,
// the glyphs a vector picture's text adds to the font caches, malloc's slack). Readers,
// libraries and faces are loaded by the server before it forks, so this is little; it is
// reckoned in the admission with each step, so that a process that takes all it may is
// still within the room the admission keeps.
inline constexpr qint64 DecoderMarginBytes = 64LL << 20;

// What a size query may take beside its bytes, for the formats whose size is in their
// header (an SVG's query takes its document, reckoned from its length).
inline constexpr qint64 DecoderQueryBytes = 16LL << 20;

// The processor time one step may take. The largest pictures the decoding bound admits
// decode in a few seconds.
inline constexpr int DecoderCPUSeconds = 20;

// The wall-clock time one step may take before its process is killed: a size query reads
// a header (or parses an SVG document of at most 16 MB), a decode makes at most the
// bound's raster. Both leave room for a machine busy with other work; a process that
// waits for nothing is ended.
inline constexpr int DecoderQuerySeconds = 10;
inline constexpr int DecoderDecodeSeconds = 30;
// On the GUI thread, which must never be held long: a picture that takes longer fails.
inline constexpr int DecoderGuiThreadMilliseconds = 250;

// The descriptors a decoding process may hold, and the bytes it may write (its raster).
inline constexpr int DecoderOpenFiles = 16;

// The processes the server keeps forked and confined ahead of the requests (it forks them
// while no request waits), so that a picture asked for waits for no fork.
inline constexpr int DecoderSpareProcesses = 1;

// The longest SVG document read, compressed or not: the largest drawings people make
// (maps, plans) are a few megabytes, and its reader's document takes many times its
// text.
inline constexpr qint64 SVGDocumentBound = 16LL << 20;
// The reader's document for each byte of text, reckoned as working memory.
inline constexpr qint64 SVGWorkPerDocumentByte = 24;

}  // namespace orvel::detail
