#include "Server.h"

#include "Confinement.h"
#include "PictureSteps.h"

#include "images/DecoderProtocol.h"
#include "images/ImageDataChecks.h"
#include "images/RasterForms.h"
#include "platform/WholeWrites.h"

#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <optional>

#include <malloc.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace glimmerdeck::decoder {

using orvel::detail::DecoderAnswer;
using orvel::detail::DecoderMessage;
using orvel::detail::DecoderRequest;
using orvel::detail::DecoderServerFd;
using orvel::detail::DecoderStep;

namespace {

// The descriptor of the socket a spare process waits for its request on.
constexpr int SpareSocketFd = 3;

void quietMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

// The bytes of address space this process has mapped.
unsigned long long mappedBytes() {
    unsigned long long pages = 0;
    if (std::FILE* file = std::fopen("/proc/self/statm", "re")) {
        if (std::fscanf(file, "%llu", &pages) != 1) pages = 0;
        std::fclose(file);
    }
    return pages * static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE));
}

// A process of the server's: forked and confined before any picture came, it waits for
// its request; once it has answered a picture's size it waits for the picture's decode.
struct Spare {
    pid_t pid = -1;
    int pidfd = -1;
    int socket = -1;
    unsigned long long mapped = 0;  // its address space as it was forked
    struct stat picture {};         // the memory file of the picture it sized

    void kill() const {
        if (pidfd >= 0) ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
    }
    void release() {
        if (socket >= 0) ::close(socket);
        if (pidfd >= 0) ::close(pidfd);
        *this = Spare();
    }
};

// Starts the one thread of the thread pool, before the process is confined: Qt's
// conversions and scalings of large rasters hand parts of their work to the pool and wait
// for it. A confined process cannot start a thread, so the pool keeps this one alone and
// the parts queue for it. The steps themselves run on the main thread, whose font caches
// (kept per thread) are the server's: a vector picture's text then needs no font file.
void startStepPool() {
    QThreadPool& pool = *QThreadPool::globalInstance();
    pool.setExpiryTimeout(-1);
    pool.setMaxThreadCount(1);
    QSemaphore started;
    pool.start([&started] { started.release(); });
    started.acquire();
    // Until the thread waits for the next task: a task started before would start a
    // thread of its own.
    while (pool.activeThreadCount() > 0) ::sched_yield();
}

// In the spare: waits for its request and runs it; after a size, waits for the decode of
// the same picture. Never returns.
[[noreturn]] void runSpare(const std::optional<Confinement>& confinement) {
    startStepPool();
    const bool confined = confinement && confinement->apply();
    PictureSteps steps;
    int answered = -1;  // the answer channel of the size query
    for (;;) {
        const std::optional<DecoderMessage> message = orvel::detail::receiveMessage(SpareSocketFd, true);
        if (!message || message->closed) ::_exit(0);
        const std::optional<DecoderRequest> request = orvel::detail::parseRequest(message->bytes);
        if (message->cut || !request || message->count != orvel::detail::requestDescriptors(request->step))
            ::_exit(64);
        const int answer = message->fds[orvel::detail::DecoderAnswerSlot];
        if (!confined) {
            DecoderAnswer unconfined;
            orvel::writeAll(answer, orvel::detail::encodeAnswer(unconfined));
            ::_exit(70);
        }
        if (answered >= 0) ::close(answered);
        const int picture = message->fds[orvel::detail::DecoderPictureSlot];
        const int status =
            steps.run(*request, answer, picture,
                      request->step == DecoderStep::Decode ? message->fds[orvel::detail::DecoderRasterSlot] : -1);
        if (request->step == DecoderStep::Decode || status != 0) ::_exit(status);
        // The picture stays mapped; its descriptor comes again with the decode.
        ::close(picture);
        answered = answer;
    }
}

std::optional<Spare> makeSpare(const std::optional<Confinement>& confinement, pid_t server) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return std::nullopt;
    const unsigned long long mapped = mappedBytes();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Gone with the server, however it ends.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != server) ::_exit(0);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // Its one socket, and nothing else of the server's (the standard descriptors are
        // the null device).
        if (::dup2(ends[1], SpareSocketFd) != SpareSocketFd || ::close_range(SpareSocketFd + 1, ~0U, 0) != 0)
            ::_exit(71);
        runSpare(confinement);
    }
    ::close(ends[1]);
    if (pid < 0) {
        ::close(ends[0]);
        return std::nullopt;
    }
    Spare spare;
    spare.pid = pid;
    spare.socket = ends[0];
    spare.mapped = mapped;
    // Not reaped before this, so the descriptor is of this process.
    spare.pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (spare.pidfd < 0) {
        ::kill(pid, SIGKILL);
        spare.release();
        return std::nullopt;
    }
    return spare;
}

// The limits of a step: the address space of what its process had mapped, the picture's
// bytes it maps, the allowance, the raster and the margin; the raster's bytes to write;
// its processor time beside what it took already (a decode after its size query).
StepLimits limitsOf(const Spare& spare, const DecoderRequest& request, bool sized) {
    const unsigned long long raster =
        request.step == DecoderStep::Decode ? (unsigned long long)request.size.width() * request.size.height() * 4 : 0;
    StepLimits limits;
    limits.addressSpace =
        spare.mapped +
        (unsigned long long)(request.pictureBytes + request.allowance + orvel::detail::DecoderMarginBytes) + raster;
    limits.writable = raster;
    limits.cpuSeconds = orvel::detail::DecoderCPUSeconds + (sized ? std::max(0, cpuSecondsTaken(spare.pid)) : 0);
    return limits;
}

// Hands the request to the process, under the step's limits; false (the process killed)
// when it cannot. The message's descriptors are closed here.
bool handOver(const Spare& spare, DecoderMessage& message, const DecoderRequest& request, bool sized) {
    const int answer = message.fds[orvel::detail::DecoderAnswerSlot];
    DecoderAnswer process;
    process.kind = DecoderAnswer::Kind::Process;
    process.pid = spare.pid;
    // Told first, and before the process holds the channel, so that nothing it says can
    // come before: the application waits for it by its descriptor and kills it by that.
    const bool handed =
        setStepLimits(spare.pid, limitsOf(spare, request, sized), request.step == DecoderStep::Decode) &&
        orvel::detail::sendMessage(answer, orvel::detail::encodeAnswer(process), &spare.pidfd, 1) &&
        orvel::detail::sendMessage(spare.socket, message.bytes, message.fds.data(), message.count);
    if (!handed) spare.kill();
    message.closeDescriptors();
    return handed;
}

// Whether the process has ended (it may not be reaped yet).
bool hasEnded(const Spare& spare) {
    pollfd state{spare.pidfd, POLLIN, 0};
    return ::poll(&state, 1, 0) != 0;
}

// A small picture of each format the processes decode, read here once the way a step
// reads one: the code of those readers is then bound and their tables made before any
// process is forked, rather than in every process anew.
void readSamples() {
    QImage sample(16, 16, QImage::Format_ARGB32);
    sample.fill(QColor(40, 90, 160, 200));
    QList<std::pair<QByteArray, QByteArray>> samples;
    for (const char* format : {"tiff", "webp", "ico", "icns", "xpm", "wbmp", "png"}) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        if (buffer.open(QIODevice::WriteOnly) && sample.save(&buffer, format)) samples.append({format, bytes});
    }
    samples.append(std::pair<QByteArray, QByteArray>(
        "svg",
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\"><defs><linearGradient "
        "id=\"g\"><stop offset=\"0\" stop-color=\"#fff\"/><stop offset=\"1\" stop-color=\"#000\"/>"
        "</linearGradient></defs><rect width=\"16\" height=\"16\" fill=\"url(#g)\"/><circle cx=\"8\" "
        "cy=\"8\" r=\"6\" stroke=\"#f00\"/><path d=\"M1 1L15 15\" stroke=\"#0f0\"/><text x=\"1\" "
        "y=\"12\">Ag</text></svg>"));
    for (const auto& [format, bytes] : samples) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, format);
        reader.setAutoDetectImageFormat(false);
        orvel::structuralPixelSize(bytes);
        if (reader.size().isValid() && reader.imageFormat() != QImage::Format_Invalid)
            orvel::detail::normalizedRaster(reader.read());
    }
    // The conversions of the filters' formats (too small to be handed to a thread pool,
    // which must not start before a fork).
    for (const QImage::Format format :
         {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied, QImage::Format_Indexed8,
          QImage::Format_Mono, QImage::Format_RGBA64})
        orvel::detail::normalizedRaster(sample.convertToFormat(format));
}

// Readers loaded and fonts opened once, here, so that a decoding process needs no file:
// the plugin of every format, the GUI application an SVG's text needs (on the offscreen
// platform, which opens no display), and the faces of the generic families with the
// glyphs of plain text.
std::unique_ptr<QGuiApplication> prepareReaders() {
    static int argc = 1;
    static char name[] = "glimmerdeck-decoder";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's own event dispatcher: a process's one pool thread then starts without making
    // a GLib context.
    qputenv("QT_NO_GLIB", "1");
    auto application = std::make_unique<QGuiApplication>(argc, argv);
    // The address-space limit bounds every allocation.
    QImageReader::setAllocationLimit(0);
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        QBuffer empty;
        empty.open(QIODevice::ReadOnly);
        QImageReader reader(&empty, format);
        reader.canRead();
    }
    QString text;
    for (char16_t c = 0x20; c < 0x7f; ++c) text += QChar(c);
    QImage scratch(64, 16, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&scratch);
    for (const char* family : {"", "sans-serif", "serif", "monospace"}) {
        QFont font;
        if (*family) font.setFamily(QString::fromLatin1(family));
        painter.setFont(font);
        painter.drawText(0, 12, text);
    }
    painter.end();
    readSamples();
    return application;
}

}  // namespace

int serve() {
    // The process the application started ends at once, so that the server is no child
    // of the application's to reap: it ends when the application closes its socket.
    const pid_t forked = ::fork();
    if (forked < 0) return 71;
    if (forked > 0) ::_exit(0);

    qInstallMessageHandler(quietMessages);
    ::mallopt(M_ARENA_MAX, 1);
    const std::unique_ptr<QGuiApplication> application = prepareReaders();
    const std::optional<Confinement> confinement = Confinement::prepare();

    // Its children are reaped as they end, through a descriptor.
    sigset_t children;
    sigemptyset(&children);
    sigaddset(&children, SIGCHLD);
    ::sigprocmask(SIG_BLOCK, &children, nullptr);
    const int ended = ::signalfd(-1, &children, SFD_CLOEXEC | SFD_NONBLOCK);
    if (ended < 0) return 71;

    const pid_t server = ::getpid();
    DecoderAnswer ready;
    ready.kind = DecoderAnswer::Kind::Server;
    ready.pid = server;
    if (!orvel::detail::sendMessage(DecoderServerFd, orvel::detail::encodeAnswer(ready))) return 0;

    std::deque<Spare> spares;
    // The processes that answered a size, each waiting for its picture's decode.
    std::map<pid_t, Spare> sized;
    bool forkFailed = false;
    for (;;) {
        // Requests come first: a spare is forked while none waits.
        const bool missing = spares.size() < size_t(orvel::detail::DecoderSpareProcesses);
        pollfd ready[2] = {{DecoderServerFd, POLLIN, 0}, {ended, POLLIN, 0}};
        const int polled = ::poll(ready, 2, !missing ? -1 : forkFailed ? 100 : 0);
        if (polled < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (polled == 0) {
            std::optional<Spare> spare = makeSpare(confinement, server);
            forkFailed = !spare;
            if (spare) spares.push_back(*spare);
            continue;
        }
        if (ready[1].revents & POLLIN) {
            signalfd_siginfo info;
            while (::read(ended, &info, sizeof info) == sizeof info) {
            }
            for (pid_t gone; (gone = ::waitpid(-1, nullptr, WNOHANG)) > 0;) {
                if (const auto found = sized.find(gone); found != sized.end()) {
                    found->second.release();
                    sized.erase(found);
                }
                for (auto it = spares.begin(); it != spares.end(); ++it) {
                    if (it->pid != gone) continue;
                    it->release();
                    spares.erase(it);
                    break;
                }
            }
        }
        if (!(ready[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        std::optional<DecoderMessage> message = orvel::detail::receiveMessage(DecoderServerFd, true);
        if (!message || message->closed) break;  // the application is gone
        const std::optional<DecoderRequest> request = orvel::detail::parseRequest(message->bytes);
        if (message->cut || !request || message->count != orvel::detail::requestDescriptors(request->step)) {
            // Closing the answer channel tells the application no process took it.
            message->closeDescriptors();
            continue;
        }
        // A decode goes to the process that sized the picture while it waits (the same
        // memory file: no other picture's process); else, and for a size, to a spare.
        struct stat picture {};
        if (::fstat(message->fds[orvel::detail::DecoderPictureSlot], &picture) != 0) {
            message->closeDescriptors();
            continue;
        }
        Spare process;
        if (request->process > 0) {
            const auto found = sized.find(pid_t(request->process));
            if (found != sized.end() && found->second.picture.st_ino == picture.st_ino &&
                found->second.picture.st_dev == picture.st_dev) {
                process = found->second;
                sized.erase(found);
                if (hasEnded(process)) process.release();
            }
        }
        const bool wasSized = process.pid > 0;
        // A spare killed by whatever (not reaped yet) is passed over.
        while (!wasSized && process.pid < 0 && !spares.empty()) {
            process = spares.front();
            spares.pop_front();
            if (hasEnded(process)) process.release();
        }
        if (process.pid < 0) {
            if (std::optional<Spare> spare = makeSpare(confinement, server)) process = *spare;
        }
        if (process.pid < 0) {
            message->closeDescriptors();
            continue;
        }
        if (handOver(process, *message, *request, wasSized) && request->step == DecoderStep::Size) {
            process.picture = picture;
            sized[process.pid] = process;
        } else {
            process.release();
        }
    }
    for (Spare& spare : spares) {
        spare.kill();
        spare.release();
    }
    for (auto& [pid, spare] : sized) {
        spare.kill();
        spare.release();
    }
    return 0;
}

}  // namespace glimmerdeck::decoder
