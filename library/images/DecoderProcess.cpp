#include "images/DecoderProcess.h"

#include "images/DecoderProtocol.h"
#include "images/DecodingStop.h"
#include "images/GuiThread.h"
#include "images/RasterForms.h"

#include "platform/FileNames.h"
#include "platform/Log.h"
#include "platform/WholeWrites.h"

#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef GLIMMERDECK_DECODER_FROM_BIN
#define GLIMMERDECK_DECODER_FROM_BIN "../libexec/glimmerdeck"
#endif

extern "C" char** environ;

namespace orvel {

namespace {

using Clock = std::chrono::steady_clock;

std::mutex pathLock;
QString explicitPath;  // guarded by pathLock

std::mutex deadlinesLock;
detail::DecoderDeadlines deadlines{std::chrono::seconds(detail::DecoderQuerySeconds),
                                   std::chrono::seconds(detail::DecoderDecodeSeconds),
                                   std::chrono::milliseconds(detail::DecoderGuiThreadMilliseconds)};  // guarded

constexpr const char* DecoderName = "glimmerdeck-decoder";

QString explicitDecoderPath() {
    std::lock_guard guard(pathLock);
    return explicitPath;
}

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

private:
    int _fd;
};

void logOnce(std::once_flag& said, const QString& text) {
    std::call_once(said, [&] { log(text); });
}

std::once_flag startFailureSaid, unconfinedSaid;

void logStartFailure(const QString& path, const QString& why) {
    // Said once: every picture of those formats fails the same way until it is mended.
    logOnce(startFailureSaid,
            format(u"The picture decoder %@ could not be started (%@): pictures other than JPEG, PNG, GIF, BMP, "
                         u"PBM, PGM, PPM and XBM do not open",
                         path.isEmpty() ? QString::fromLatin1(DecoderName) : path, why));
}

// What the decoder is started with: no display, no session bus, no home; what finding
// Qt's libraries, plugins and fonts needs, and the language.
std::vector<QByteArray> decoderEnvironment() {
    std::vector<QByteArray> kept{"QT_QPA_PLATFORM=offscreen"};
    for (const char* name : {"LANG", "LC_ALL", "LC_CTYPE", "LD_LIBRARY_PATH", "QT_PLUGIN_PATH", "FONTCONFIG_FILE",
                             "FONTCONFIG_PATH", "XDG_DATA_DIRS"}) {
        if (const char* value = std::getenv(name)) kept.push_back(QByteArray(name) + '=' + value);
    }
    return kept;
}

// The decoder server: started once (and again after it ended), it hands each step to a
// process of its own. It ends when this process closes its socket, at exit.
class DecoderServer {
public:
    // Hands the request with its descriptors to the server; false when it cannot be
    // started or reached.
    bool send(const QByteArray& request, const int* fds, int count) {
        std::lock_guard guard(_lock);
        // A decoder set anew replaces the one running. Only the path set is compared: the
        // one found is looked for when a server starts, not on every request.
        if (_socket.get() >= 0 && _explicitPath != explicitDecoderPath()) stopLocked();
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (_socket.get() < 0 && !startLocked()) return false;
            if (detail::sendMessage(_socket.get(), request, fds, count)) return true;
            // Gone (crashed or killed): a new one takes the request.
            stopLocked();
        }
        return false;
    }

    // Whether the server is still there (its socket not closed at its end). A server
    // found gone is forgotten, so that the next request starts another.
    bool alive() {
        std::lock_guard guard(_lock);
        if (_socket.get() < 0) return false;
        pollfd state{_socket.get(), POLLIN, 0};
        if (::poll(&state, 1, 0) == 1 && (state.revents & (POLLHUP | POLLERR | POLLIN))) {
            stopLocked();
            return false;
        }
        return true;
    }

    qint64 pid() {
        std::lock_guard guard(_lock);
        return _socket.get() >= 0 ? _pid : -1;
    }

private:
    void stopLocked() {
        _socket.reset();
        _pid = -1;
    }

    bool startLocked() {
        _explicitPath = explicitDecoderPath();
        const QString path = detail::decoderPath();
        if (path.isEmpty()) {
            logStartFailure(path, QString::fromLocal8Bit(std::strerror(ENOENT)));
            return false;
        }
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return false;
        Descriptor ours(ends[0]), theirs(ends[1]);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, theirs.get(), detail::DecoderServerFd);
        // Nothing else of this process's: descriptors it inherited itself without
        // close-on-exec included.
        posix_spawn_file_actions_addclosefrom_np(&actions, detail::DecoderServerFd + 1);
        // The application's signal mask and handlers are not the decoder's.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t mask;
        sigemptyset(&mask);
        posix_spawnattr_setsigmask(&attributes, &mask);
        sigfillset(&mask);
        posix_spawnattr_setsigdefault(&attributes, &mask);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        const QByteArray program = encodeFileName(path);
        // The application it serves named on its command line, for whoever looks.
        char serve[] = "serve";
        QByteArray application = QByteArray::number(qint64(::getpid()));
        char* arguments[] = {const_cast<char*>(program.constData()), serve, application.data(), nullptr};
        const std::vector<QByteArray> environment = decoderEnvironment();
        std::vector<char*> variables;
        for (const QByteArray& variable : environment) variables.push_back(const_cast<char*>(variable.constData()));
        variables.push_back(nullptr);
        pid_t started = -1;
        const int spawned = ::posix_spawn(&started, program.constData(), &actions, &attributes, arguments,
                                          variables.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        if (spawned != 0) {
            logStartFailure(path, QString::fromLocal8Bit(std::strerror(spawned)));
            return false;
        }
        theirs.reset();
        // The process started hands the server on and ends at once: the server is no
        // child of this process, and never waits to be reaped here.
        int status = 0;
        while (::waitpid(started, &status, 0) < 0 && errno == EINTR) {
        }
        // Ready once it says so: its readers loaded and its fonts opened.
        const Clock::time_point until = Clock::now() + std::chrono::seconds(10);
        for (;;) {
            pollfd ready{ours.get(), POLLIN, 0};
            const int polled = ::poll(&ready, 1, 20);
            if (polled < 0 && errno != EINTR) break;
            if (polled == 1) {
                std::optional<detail::DecoderMessage> said = detail::receiveMessage(ours.get(), false);
                if (!said) continue;
                said->closeDescriptors();
                const std::optional<detail::DecoderAnswer> answer = detail::parseAnswer(said->bytes);
                if (said->closed || !answer || answer->kind != detail::DecoderAnswer::Kind::Server) break;
                _pid = answer->pid;
                _socket.reset(ours.release());
                return true;
            }
            if (detail::decodingStopped() || Clock::now() > until) break;
        }
        logStartFailure(path, QStringLiteral("it did not answer"));
        return false;
    }

    std::mutex _lock;
    Descriptor _socket;  // guarded by _lock
    qint64 _pid = -1;    // guarded by _lock
    QString _explicitPath;  // guarded by _lock: the decoder set when it started
};

DecoderServer& decoderServer() {
    static DecoderServer* server = new DecoderServer;  // lives until exit, its socket with it
    return *server;
}

void killProcess(int pidfd) {
    if (pidfd >= 0) ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
}

// How a step ended: answered; failed (a wrong answer, its deadline, a stop); its process
// gone without a word (it died, or was refused the request); its server gone.
enum class StepEnd { Answered, Failed, ProcessGone, ServerGone };

struct StepResult {
    StepEnd end = StepEnd::Failed;
    detail::DecoderAnswer answer;
    qint64 pid = 0;  // the process that answered, when it is kept
    int pidfd = -1;  // its descriptor, which the caller then owns
};

// Runs one step in a decoding process and waits for its answer: until the deadline, a
// stop, or its end. The process is killed in every case, the answer read, but when `keep`
// asks for the process that answered (a size query's, for the decode).
StepResult runStep(const detail::DecoderRequest& request, int picture, int raster, bool keep) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return {};
    Descriptor ours(ends[0]), theirs(ends[1]);
    const int fds[3] = {theirs.get(), picture, raster};
    if (!decoderServer().send(detail::encodeRequest(request), fds, detail::requestDescriptors(request.step)))
        return {};
    theirs.reset();

    const detail::DecoderDeadlines limits = detail::decoderDeadlines();
    const std::chrono::milliseconds limit = onGuiThread()                                  ? limits.guiThread
                                            : request.step == detail::DecoderStep::Decode ? limits.decode
                                                                                           : limits.query;
    const Clock::time_point deadline = Clock::now() + limit;
    // The process, known by its descriptor from the server's first message.
    Descriptor process;
    qint64 pid = 0;
    for (;;) {
        if (detail::decodingStopped() || Clock::now() >= deadline) break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd ready{ours.get(), POLLIN, 0};
        const int polled = ::poll(&ready, 1, int(std::clamp<qint64>(left, 0, 20)));
        if (polled < 0 && errno != EINTR) break;
        if (polled <= 0) continue;
        std::optional<detail::DecoderMessage> said = detail::receiveMessage(ours.get(), false);
        if (!said) continue;
        // One descriptor at most, the server's: any more is a message to refuse.
        Descriptor attached(said->fds[0]);
        said->fds[0] = -1;
        if (said->count > 1) said->cut = true;
        said->closeDescriptors();
        if (said->closed) {
            // Ended with nothing said: the process died, or the server did (and its
            // processes with it), or it refused the request.
            killProcess(process.get());
            return {decoderServer().alive() ? StepEnd::ProcessGone : StepEnd::ServerGone, {}};
        }
        const std::optional<detail::DecoderAnswer> answer = detail::parseAnswer(said->bytes);
        if (!answer || said->cut) break;
        if (process.get() < 0) {
            // The server's word, with the process's descriptor.
            if (answer->kind != detail::DecoderAnswer::Kind::Process || attached.get() < 0) break;
            process.reset(attached.release());
            pid = answer->pid;
            continue;
        }
        // The process's own word, which carries no descriptor.
        if (attached.get() >= 0) break;
        if (answer->kind == detail::DecoderAnswer::Kind::Unconfined) {
            killProcess(process.get());
            logOnce(unconfinedSaid, QStringLiteral("The picture decoder cannot confine its processes on this system: "
                                                   "pictures other than JPEG, PNG, GIF, BMP, PBM, PGM, PPM and XBM "
                                                   "do not open"));
            return {};
        }
        if (keep) return {StepEnd::Answered, *answer, pid, process.release()};
        killProcess(process.get());
        return {StepEnd::Answered, *answer};
    }
    // Stopped, past its deadline, or saying what it should not: the process ends now.
    // One the server has not named yet is named at once (the server sends its word before
    // it hands the step over, and kills the process when it cannot), so it is waited for
    // a moment.
    const Clock::time_point grace = Clock::now() + std::chrono::milliseconds(onGuiThread() ? 100 : 1000);
    while (process.get() < 0 && Clock::now() < grace) {
        pollfd ready{ours.get(), POLLIN, 0};
        if (::poll(&ready, 1, 10) != 1) continue;
        std::optional<detail::DecoderMessage> said = detail::receiveMessage(ours.get(), false);
        if (!said) continue;
        const int attached = said->fds[0];
        said->fds[0] = -1;
        said->closeDescriptors();
        if (said->closed || attached < 0) break;
        process.reset(attached);
    }
    killProcess(process.get());
    return {};
}

// A step run again once when its server was found gone: the server is started anew (and
// a process of the one gone is of no use).
StepResult runStepOnce(detail::DecoderRequest request, int picture, int raster, bool keep = false) {
    StepResult result = runStep(request, picture, raster, keep);
    if (result.end == StepEnd::ServerGone && !detail::decodingStopped()) {
        request.process = 0;
        result = runStep(request, picture, raster, keep);
    }
    return result;
}

void unmapRaster(void* info) {
    const auto* mapping = static_cast<std::pair<void*, size_t>*>(info);
    ::munmap(mapping->first, mapping->second);
    delete mapping;
}

}  // namespace

std::shared_ptr<const detail::DecoderPicture> detail::DecoderPicture::make(QByteArrayView bytes) {
    if (bytes.isEmpty()) return nullptr;
    Descriptor fd(::memfd_create("picture", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (fd.get() < 0 || !writeAll(fd.get(), bytes) ||
        ::fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
        return nullptr;
    return std::shared_ptr<const DecoderPicture>(new DecoderPicture(fd.release(), bytes.size()));
}

std::shared_ptr<const detail::DecoderPicture> detail::DecoderPicture::copy(int fd, qint64 size,
                                                                         const std::function<bool()>& stop) {
    if (size <= 0) return nullptr;
    Descriptor memory(::memfd_create("picture", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (memory.get() < 0) return nullptr;
    // In pieces of a few megabytes, so that a stop is heard: within the system where it
    // can (from one file system to another it may not), else through a small buffer.
    constexpr qint64 Piece = 8LL << 20;
    bool inSystem = true;
    for (off_t at = 0; at < size;) {
        if (stop && stop()) return nullptr;
        const size_t want = size_t(std::min<qint64>(Piece, size - at));
        ssize_t moved = -1;
        if (inSystem) {
            off_t from = at;
            moved = ::copy_file_range(fd, &from, memory.get(), nullptr, want, 0);
            if (moved < 0 && errno != EINTR) inSystem = false;
        }
        if (!inSystem) {
            char buffer[64 * 1024];
            moved = ::pread(fd, buffer, std::min(sizeof buffer, want), at);
            if (moved > 0 && !writeAll(memory.get(), QByteArrayView(buffer, moved))) return nullptr;
        }
        if (moved < 0 && errno == EINTR) continue;
        // A file cut short while it is copied is no whole picture.
        if (moved <= 0) return nullptr;
        at += moved;
    }
    struct stat copied{};
    if (::fstat(memory.get(), &copied) != 0 || copied.st_size != size ||
        ::fcntl(memory.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
        return nullptr;
    return std::shared_ptr<const DecoderPicture>(new DecoderPicture(memory.release(), size));
}

detail::DecoderPicture::~DecoderPicture() {
    killProcess(_sizingPidfd);
    if (_sizingPidfd >= 0) ::close(_sizingPidfd);
    ::close(_fd);
}

void detail::DecoderPicture::keepSizingProcess(qint64 pid, int pidfd, std::shared_ptr<void> admission) const {
    std::shared_ptr<void> before;
    std::lock_guard guard(_lock);
    killProcess(_sizingPidfd);
    if (_sizingPidfd >= 0) ::close(_sizingPidfd);
    _sizingPid = pid;
    _sizingPidfd = pidfd;
    before = std::exchange(_sizingAdmission, std::move(admission));
}

void detail::DecoderPicture::endSizingAdmission() const {
    std::shared_ptr<void> admission;
    std::lock_guard guard(_lock);
    admission = std::exchange(_sizingAdmission, nullptr);
}

std::pair<qint64, int> detail::DecoderPicture::takeSizingProcess() const {
    std::shared_ptr<void> admission;
    std::lock_guard guard(_lock);
    const std::pair<qint64, int> taken{_sizingPid, _sizingPidfd};
    _sizingPid = 0;
    _sizingPidfd = -1;
    admission = std::exchange(_sizingAdmission, nullptr);
    return taken;
}

void detail::setDecoderPath(const QString& path) {
    std::lock_guard guard(pathLock);
    explicitPath = path;
}

QString detail::decoderPath() {
    if (QString set = explicitDecoderPath(); !set.isEmpty()) return set;
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (self.isEmpty()) return {};
    const QString folder = QFileInfo(self).absolutePath();
    const QString name = QString::fromLatin1(DecoderName);
    // Beside the executable; in the build tree's libexec folder from a folder of its own;
    // in the installation's libexec folder from its bin folder.
    for (const QString& candidate : {folder + u'/' + name, folder + QStringLiteral("/../libexec/glimmerdeck/") + name,
                                     folder + u'/' + QStringLiteral(GLIMMERDECK_DECODER_FROM_BIN) + u'/' + name}) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable()) return info.canonicalFilePath();
    }
    return {};
}

qint64 detail::decoderServerProcess() { return decoderServer().pid(); }

void detail::setDecoderDeadlines(const DecoderDeadlines& set) {
    std::lock_guard guard(deadlinesLock);
    deadlines = set;
}

detail::DecoderDeadlines detail::decoderDeadlines() {
    std::lock_guard guard(deadlinesLock);
    return deadlines;
}

qint64 detail::queryAllowance(qint64 documentBytes) {
    return documentBytes * (SVGWorkPerDocumentByte + 1) + DecoderQueryBytes;
}

std::optional<detail::DecoderProbe> detail::probeInDecoder(const DecoderPicture& picture, const QByteArray& format,
                                                           qint64 documentBytes, std::shared_ptr<void> admission) {
    DecoderRequest request;
    request.step = DecoderStep::Size;
    request.format = format;
    request.pictureBytes = picture.size();
    request.allowance = queryAllowance(documentBytes);
    const StepResult result = runStepOnce(request, picture.descriptor(), -1, true);
    Descriptor sizing(result.pidfd);
    if (result.end != StepEnd::Answered || result.answer.kind != DecoderAnswer::Kind::Size) {
        killProcess(sizing.get());
        return std::nullopt;
    }
    // It decodes the picture too, when asked.
    picture.keepSizingProcess(result.pid, sizing.release(), std::move(admission));
    return DecoderProbe{result.answer.size, QImage::Format(result.answer.imageFormat), result.answer.documentBytes};
}

QImage detail::decodeInDecoder(const DecoderPicture& picture, const QByteArray& format, QSize size, qint64 allowance) {
    if (!size.isValid() || size.isEmpty()) return {};
    // The process that sized the picture decodes it, when it still waits; it is killed
    // once the decode is over, whichever process did it.
    const auto [sizingPid, sizingPidfd] = picture.takeSizingProcess();
    const Descriptor sizing(sizingPidfd);
    DecoderRequest request;
    request.step = DecoderStep::Decode;
    request.format = format;
    request.pictureBytes = picture.size();
    request.allowance = std::max<qint64>(0, allowance);
    request.size = size;
    request.process = sizingPid;
    Descriptor raster;
    StepResult result;
    for (;;) {
        // A memory file of its own for each process that tries.
        raster.reset(::memfd_create("raster", MFD_CLOEXEC | MFD_ALLOW_SEALING));
        if (raster.get() < 0) break;
        result = runStepOnce(request, picture.descriptor(), raster.get());
        // The process that sized it gone by then (killed by whatever), another decodes it.
        if (request.process == 0 || result.end != StepEnd::ProcessGone || detail::decodingStopped()) break;
        request.process = 0;
    }
    killProcess(sizing.get());
    if (result.end != StepEnd::Answered || result.answer.kind != DecoderAnswer::Kind::Raster) return {};
    // No larger than admitted (an ICNS is admitted at the largest of its icons), in one of
    // the filters' formats, and the memory file holding it whole.
    const DecoderAnswer& answer = result.answer;
    if (answer.size.width() > size.width() || answer.size.height() > size.height()) return {};
    const auto rasterFormat = QImage::Format(answer.imageFormat);
    if (!isNormalizedFormat(rasterFormat)) return {};
    const qint64 bytesPerLine = answer.bytesPerLine;
    const qint64 minimum = (qint64(answer.size.width()) * QImage::toPixelFormat(rasterFormat).bitsPerPixel() + 7) / 8;
    // Sealed before it is looked at, so that nothing the decoding process left behind can
    // shrink it under the mapping (or grow it).
    struct stat info{};
    if (bytesPerLine < minimum || bytesPerLine % 4 != 0 ||
        ::fcntl(raster.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0 ||
        (::fcntl(raster.get(), F_GET_SEALS) & (F_SEAL_SHRINK | F_SEAL_GROW)) != (F_SEAL_SHRINK | F_SEAL_GROW) ||
        ::fstat(raster.get(), &info) != 0 || info.st_size != bytesPerLine * answer.size.height())
        return {};
    // Mapped rather than copied: the memory file's pages become the picture's.
    void* mapped = ::mmap(nullptr, size_t(info.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, raster.get(), 0);
    if (mapped == MAP_FAILED) return {};
    auto* mapping = new std::pair<void*, size_t>(mapped, size_t(info.st_size));
    return QImage(static_cast<uchar*>(mapped), answer.size.width(), answer.size.height(), qsizetype(bytesPerLine),
                  rasterFormat, unmapRaster, mapping);
}

}  // namespace orvel
