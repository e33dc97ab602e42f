#include "images/DecoderProcess.h"

#include "images/DecoderProtocol.h"
#include "images/DirectDecoding.h"
#include "images/ImageLoading.h"
#include "images/RasterForms.h"

#include "platform/Log.h"

#include <QFileInfo>

#include <cerrno>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace orvel {

namespace {

thread_local std::function<bool()> threadStop;

std::mutex pathLock;
QString explicitPath;  // guarded by pathLock

constexpr const char* DecoderName = "glimmerdeck-decoder";

// A descriptor that closes itself.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : _fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return _fd; }
    int release() {
        const int fd = _fd;
        _fd = -1;
        return fd;
    }
    void reset(int fd = -1) {
        if (_fd >= 0) ::close(_fd);
        _fd = fd;
    }
    // Moved above the descriptors the decoder is given, so that placing one there never
    // closes another.
    bool raise() {
        if (_fd < 0) return false;
        if (_fd > detail::DecoderAnswerFd) return true;
        const int raised = ::fcntl(_fd, F_DUPFD_CLOEXEC, detail::DecoderAnswerFd + 1);
        reset(raised);
        return raised >= 0;
    }

private:
    int _fd;
};

bool writeWhole(int fd, const char* bytes, qint64 size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size_t(std::min<qint64>(size, 1 << 30)));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        size -= written;
    }
    return true;
}

// A memory file holding the bytes, or -1.
int memoryFile(const char* name, QByteArrayView bytes) {
    Descriptor fd(::memfd_create(name, MFD_CLOEXEC));
    if (!fd.raise() || !writeWhole(fd.get(), bytes.data(), bytes.size())) return -1;
    return fd.release();
}

void logSpawnFailure(const QString& path, int error) {
    // Said once: every picture of those formats fails the same way until it is mended.
    static std::once_flag said;
    std::call_once(said, [&] {
        logFormat(u"The picture decoder %@ could not be started (%@): pictures other than JPEG, PNG, GIF, BMP, "
                  u"PBM, PGM, PPM and XBM do not open",
                  path.isEmpty() ? QStringLiteral("glimmerdeck-decoder") : path,
                  QString::fromLocal8Bit(std::strerror(error)));
    });
}

QList<qint64> numbersAfter(const QByteArray& line, const QByteArray& word, qsizetype count) {
    const QList<QByteArray> fields = line.split(' ');
    if (fields.size() != count + 1 || fields[0] != word) return {};
    QList<qint64> numbers;
    for (qsizetype i = 1; i < fields.size(); ++i) {
        bool ok = false;
        numbers.append(fields[i].toLongLong(&ok));
        if (!ok || numbers.back() < 0) return {};
    }
    return numbers;
}

// The decoder server: started once (and again after it died), it forks a process for
// each picture. It ends when this process closes its socket, at exit.
class DecoderServer {
public:
    // Hands the request to the server; false when it cannot be started or reached.
    bool send(const QByteArray& request, const int (&fds)[3]) {
        std::lock_guard guard(_lock);
        // A decoder set anew replaces the one running.
        if (_path != detail::decoderPath()) _socket.reset();
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (_socket.get() < 0 && !start()) return false;
            if (sendRequest(request, fds)) return true;
            // Gone (crashed or killed): a new one takes the request.
            _socket.reset();
        }
        return false;
    }

private:
    bool start() {
        if (_pid > 0) ::waitpid(_pid, nullptr, WNOHANG);  // the last one's exit, if it has come
        _pid = -1;
        const QString path = _path = detail::decoderPath();
        int ends[2];
        if (path.isEmpty()) {
            logSpawnFailure(path, ENOENT);
            return false;
        }
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return false;
        Descriptor ours(ends[0]), theirs(ends[1]);
        if (!ours.raise() || !theirs.raise()) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, theirs.get(), detail::DecoderServerFd);
        // The application's signal mask and handlers are not the decoder's.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t mask;
        sigemptyset(&mask);
        posix_spawnattr_setsigmask(&attributes, &mask);
        sigfillset(&mask);
        posix_spawnattr_setsigdefault(&attributes, &mask);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        const QByteArray program = QFile::encodeName(path);
        char serve[] = "serve";
        char* arguments[] = {const_cast<char*>(program.constData()), serve, nullptr};
        const int spawned = ::posix_spawn(&_pid, program.constData(), &actions, &attributes, arguments, environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        if (spawned != 0) {
            _pid = -1;
            logSpawnFailure(path, spawned);
            return false;
        }
        _socket.reset(ours.release());
        return true;
    }

    bool sendRequest(const QByteArray& request, const int (&fds)[3]) {
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof fds)] = {};
        iovec part{const_cast<char*>(request.constData()), size_t(request.size())};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof fds);
        std::memcpy(CMSG_DATA(header), fds, sizeof fds);
        for (;;) {
            const ssize_t sent = ::sendmsg(_socket.get(), &message, MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR) continue;
            return sent == request.size();
        }
    }

    std::mutex _lock;
    Descriptor _socket;  // guarded by _lock
    pid_t _pid = -1;     // guarded by _lock
    QString _path;       // guarded by _lock: the decoder it runs
};

DecoderServer& decoderServer() {
    static DecoderServer* server = new DecoderServer;  // lives until exit, its socket with it
    return *server;
}

// Has the decoder decode the picture and answers its result line; nullopt when it
// failed, was stopped or could not be started. `raster` is the memory file it decodes
// into. The process is polled every 20 ms for a stop, and killed at once on one.
std::optional<QByteArray> runDecoder(QByteArrayView data, const char* mode, const QByteArray& format,
                                     qint64 allowance, QSize size, int raster) {
    Descriptor picture(memoryFile("picture", data));
    int ends[2];
    if (picture.get() < 0 || ::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
    Descriptor reading(ends[0]), writing(ends[1]);
    Descriptor nothing(raster >= 0 ? -1 : ::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!reading.raise() || !writing.raise() || (raster < 0 && !nothing.raise())) return std::nullopt;
    const QByteArray request = QByteArray(mode) + '\0' + format + '\0' + QByteArray::number(std::max<qint64>(0, allowance)) +
                               '\0' + QByteArray::number(size.width()) + '\0' + QByteArray::number(size.height());
    const int fds[3] = {picture.get(), raster >= 0 ? raster : nothing.get(), writing.get()};
    if (!decoderServer().send(request, fds)) return std::nullopt;
    writing.reset();
    picture.reset();

    // Its pid, then its answer, then the end of the pipe as it exits.
    QByteArray lines;
    pid_t pid = -1;
    bool stopped = false;
    for (;;) {
        if (!stopped && detail::decodingStopped()) stopped = true;
        if (stopped && pid > 0) break;
        pollfd ready{reading.get(), POLLIN, 0};
        const int polled = ::poll(&ready, 1, 20);
        if (polled < 0 && errno != EINTR) break;
        if (polled <= 0) continue;
        char chunk[256];
        const ssize_t got = ::read(reading.get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || lines.size() + got > 1024) break;
        lines.append(chunk, got);
        if (pid < 0 && lines.contains('\n')) {
            const QList<qint64> n = numbersAfter(lines.left(lines.indexOf('\n')), "pid", 1);
            if (n.isEmpty() || n[0] < 2) break;
            pid = pid_t(n[0]);
        }
    }
    if (stopped && pid > 0) ::kill(pid, SIGKILL);
    const QList<QByteArray> answers = lines.split('\n');
    // "pid N", the answer, and nothing after the last line's end.
    if (stopped || answers.size() != 3 || !answers[2].isEmpty()) return std::nullopt;
    return answers[1];
}

void unmapRaster(void* info) {
    const auto* mapping = static_cast<std::pair<void*, size_t>*>(info);
    ::munmap(mapping->first, mapping->second);
    delete mapping;
}

}  // namespace

ScopedDecodingStop::ScopedDecodingStop(std::function<bool()> stop) : _previous(std::move(threadStop)) {
    threadStop = std::move(stop);
}

ScopedDecodingStop::~ScopedDecodingStop() { threadStop = std::move(_previous); }

bool detail::decodingStopped() { return decodingCancelled() || (threadStop && threadStop()); }

void detail::setDecoderPath(const QString& path) {
    std::lock_guard guard(pathLock);
    explicitPath = path;
}

QString detail::decoderPath() {
    {
        std::lock_guard guard(pathLock);
        if (!explicitPath.isEmpty()) return explicitPath;
    }
    static const QString found = [] {
        const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
        if (self.isEmpty()) return QString();
        const QString folder = QFileInfo(self).absolutePath();
        const QString name = QString::fromLatin1(DecoderName);
        for (const QString& candidate : {folder + u'/' + name, folder + QStringLiteral("/../libexec/glimmerdeck/") + name}) {
            const QFileInfo info(candidate);
            if (info.isFile() && info.isExecutable()) return info.canonicalFilePath();
        }
        return QString();
    }();
    return found;
}

std::optional<detail::DecoderProbe> detail::probeInDecoder(QByteArrayView data, const QByteArray& format) {
    // What reading the header may take: an SVG's whole document, at most.
    const qint64 allowance = data.size() + SVGDocumentBound * (SVGWorkPerDocumentByte + 1);
    const std::optional<QByteArray> line = runDecoder(data, "size", format, allowance, QSize(0, 0), -1);
    if (!line) return std::nullopt;
    const QList<qint64> n = numbersAfter(*line, "size", 4);
    if (n.isEmpty() || n[0] < 1 || n[1] < 1 || n[0] > 1'000'000 || n[1] > 1'000'000 || n[2] >= QImage::NImageFormats)
        return std::nullopt;
    return DecoderProbe{QSize(int(n[0]), int(n[1])), QImage::Format(n[2]), n[3]};
}

QImage detail::decodeInDecoder(QByteArrayView data, const QByteArray& format, QSize size, qint64 allowance) {
    Descriptor raster(::memfd_create("raster", MFD_CLOEXEC));
    if (!raster.raise()) return {};
    const std::optional<QByteArray> line = runDecoder(data, "decode", format, allowance, size, raster.get());
    if (!line) return {};
    // The raster is the size it was admitted for, in one of the filters' formats, and
    // the memory file holds it whole.
    const QList<qint64> n = numbersAfter(*line, "raster", 4);
    // No larger than admitted: an ICNS is admitted at the largest of its icons.
    if (n.isEmpty() || n[0] < 1 || n[1] < 1 || n[0] > size.width() || n[1] > size.height()) return {};
    size = QSize(int(n[0]), int(n[1]));
    const auto format_ = QImage::Format(n[2]);
    if (n[2] >= QImage::NImageFormats || !isNormalizedFormat(format_)) return {};
    const qint64 bytesPerLine = n[3];
    const qint64 minimum = (qint64(size.width()) * QImage::toPixelFormat(format_).bitsPerPixel() + 7) / 8;
    struct stat info{};
    if (bytesPerLine < minimum || bytesPerLine % 4 != 0 || ::fstat(raster.get(), &info) != 0 ||
        info.st_size != bytesPerLine * size.height())
        return {};
    // Mapped rather than copied: the memory file's pages become the picture's.
    void* mapped = ::mmap(nullptr, size_t(info.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, raster.get(), 0);
    if (mapped == MAP_FAILED) return {};
    auto* mapping = new std::pair<void*, size_t>(mapped, size_t(info.st_size));
    return QImage(static_cast<uchar*>(mapped), size.width(), size.height(), qsizetype(bytesPerLine), format_,
                  unmapRaster, mapping);
}

}  // namespace orvel
