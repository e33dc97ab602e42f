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

// Runs the decoder on the picture and answers its one line; nullopt when it failed,
// was stopped or could not be started. `raster` is the memory file it decodes into.
std::optional<QByteArray> runDecoder(QByteArrayView data, const char* mode, const QByteArray& format,
                                     qint64 allowance, QSize size, int raster) {
    const QString path = detail::decoderPath();
    if (path.isEmpty()) {
        logSpawnFailure(path, ENOENT);
        return std::nullopt;
    }
    Descriptor picture(memoryFile("picture", data));
    int ends[2];
    if (picture.get() < 0 || ::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
    Descriptor reading(ends[0]), writing(ends[1]);
    Descriptor nothing(raster >= 0 ? -1 : ::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!reading.raise() || !writing.raise() || (raster < 0 && !nothing.raise())) return std::nullopt;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, picture.get(), detail::DecoderPictureFd);
    posix_spawn_file_actions_adddup2(&actions, raster >= 0 ? raster : nothing.get(), detail::DecoderRasterFd);
    posix_spawn_file_actions_adddup2(&actions, writing.get(), detail::DecoderAnswerFd);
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
    const QByteArray allowed = QByteArray::number(std::max<qint64>(0, allowance));
    const QByteArray width = QByteArray::number(size.width()), height = QByteArray::number(size.height());
    char* arguments[] = {const_cast<char*>(program.constData()), const_cast<char*>(mode),
                         const_cast<char*>(format.constData()), const_cast<char*>(allowed.constData()),
                         const_cast<char*>(width.constData()), const_cast<char*>(height.constData()), nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.constData(), &actions, &attributes, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        logSpawnFailure(path, spawned);
        return std::nullopt;
    }
    writing.reset();
    picture.reset();

    // Its answer, a line, then the end of the pipe as it exits; checked for a stop
    // every 20 ms meanwhile.
    QByteArray line;
    bool stopped = false;
    for (;;) {
        if (detail::decodingStopped()) {
            stopped = true;
            break;
        }
        pollfd ready{reading.get(), POLLIN, 0};
        const int polled = ::poll(&ready, 1, 20);
        if (polled < 0 && errno != EINTR) break;
        if (polled <= 0) continue;
        char chunk[256];
        const ssize_t got = ::read(reading.get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        if (line.size() + got > 1024) {
            stopped = true;
            break;
        }
        line.append(chunk, got);
    }
    if (stopped) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (stopped || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || !line.endsWith('\n')) return std::nullopt;
    return line.trimmed();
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
    if (n.isEmpty() || n[0] != size.width() || n[1] != size.height()) return {};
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
