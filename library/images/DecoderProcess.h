// Decoding in the picture decoder process (decoder/, DecoderProtocol.h): for the formats
// whose decoder's memory cannot be known from the header, or whose decoder does not read
// its device as it goes and so cannot be stopped. A picture gets a process of its own,
// handed over by a decoder server this process starts on first use: the one that answers
// its size query waits for its decode (see DecoderPicture). That process reaches nothing
// but the picture's bytes, its answer channel and the memory file its raster goes to; each
// step runs under an address-space limit of what the step was admitted for and a
// processor-time limit, and the process is killed at once when a step's wall-clock
// deadline passes, when decoding is cancelled, or when the calling thread's stop answers.
// The server ends when this process does. Any thread; on the GUI thread a step waits for
// a short while at most and fails after it.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QSize>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace orvel::detail {

// A picture's bytes as the decoder process reads them: a memory file sealed against any
// change, made once and read by the picture's size query and its decode. The process that
// answered its size waits for its decode, which is then handed to it (one process a
// picture); it is killed with the picture when no decode came.
class DecoderPicture {
public:
    // Null when no memory file can be made.
    static std::shared_ptr<const DecoderPicture> make(QByteArrayView bytes);
    // The bytes of the file open at `fd` (`size` of them), copied into the memory file by
    // the system, so that this process never holds them; null when they cannot be copied
    // whole, or `stop` answers true between pieces.
    static std::shared_ptr<const DecoderPicture> copy(int fd, qint64 size, const std::function<bool()>& stop);
    ~DecoderPicture();
    DecoderPicture(const DecoderPicture&) = delete;
    DecoderPicture& operator=(const DecoderPicture&) = delete;

    int descriptor() const { return _fd; }
    qint64 size() const { return _size; }

    // The process that sized the picture, known by its id and held by its descriptor
    // (a pidfd, taken over), with the admission of its memory; the one kept before is
    // killed.
    void keepSizingProcess(qint64 pid, int pidfd, std::shared_ptr<void> admission) const;
    // That process, handed out once ({0, -1} when there is none) by the decode, which has
    // been admitted: its admission as a size query ends, and its caller kills it.
    std::pair<qint64, int> takeSizingProcess() const;
    // The admission of that process's memory as a size query ends (the picture is being
    // admitted whole); the process waits on.
    void endSizingAdmission() const;

private:
    DecoderPicture(int fd, qint64 size) : _fd(fd), _size(size) {}
    int _fd;
    qint64 _size;
    mutable std::mutex _lock;
    mutable qint64 _sizingPid = 0;                   // guarded by _lock
    mutable int _sizingPidfd = -1;                   // guarded by _lock
    mutable std::shared_ptr<void> _sizingAdmission;  // guarded by _lock
};

// What the decoder reads of a picture before decoding it.
struct DecoderProbe {
    QSize size;
    QImage::Format format = QImage::Format_Invalid;  // of the raster its reader makes
    qint64 documentBytes = 0;                         // an SVG's text, inflated
};

// The memory a size query may take beside the picture's bytes: for an SVG, its reader's
// document of `documentBytes` of text (and that text, inflated from a compressed one);
// a few megabytes for the formats whose size is in their header (`documentBytes` 0).
qint64 queryAllowance(qint64 documentBytes);

// The picture's size and the shape of its decode, its query held to queryAllowance;
// nullopt when it does not read, is stopped, or the decoder cannot be started (logged).
// `admission` holds the query's memory: the process that answered keeps it while it waits
// for the picture's decode (a small picture is decoded within it at once).
std::optional<DecoderProbe> probeInDecoder(const DecoderPicture& picture, const QByteArray& format,
                                           qint64 documentBytes, std::shared_ptr<void> admission = nullptr);

// The picture decoded at `size` into one of the filters' formats; null on any failure.
// `allowance` is its admitted memory beside the raster and the bytes.
QImage decodeInDecoder(const DecoderPicture& picture, const QByteArray& format, QSize size, qint64 allowance);

// Where the decoder is: set explicitly, else beside the running executable, else in the
// libexec folder the build was configured with, relative to it (the build tree and an
// installation alike). Looked for anew whenever the server is started.
void setDecoderPath(const QString& path);
QString decoderPath();

// The running decoder server's process id, or -1 (for the tests).
qint64 decoderServerProcess();

// The wall-clock deadlines of a size query, a decode, and any step on the GUI thread
// (DecoderQuerySeconds, DecoderDecodeSeconds, DecoderGuiThreadMilliseconds unless set:
// the tests shorten them).
struct DecoderDeadlines {
    std::chrono::milliseconds query, decode, guiThread;
};
void setDecoderDeadlines(const DecoderDeadlines& deadlines);
DecoderDeadlines decoderDeadlines();

}  // namespace orvel::detail
