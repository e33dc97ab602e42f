#include "Server.h"

#include "Confinement.h"
#include "PictureSteps.h"

#include "images/DecoderProtocol.h"
#include "platform/WholeWrites.h"

#include <QBuffer>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QSemaphore>
#include <QThreadPool>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include <malloc.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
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

// A process waiting for one request: forked and confined before any picture came.
struct Spare {
    pid_t pid = -1;
    int pidfd = -1;
    int socket = -1;
    unsigned long long mapped = 0;  // its address space as it was forked

    void release() {
        if (socket >= 0) ::close(socket);
        if (pidfd >= 0) ::close(pidfd);
        *this = Spare();
    }
};

// Starts the one thread of the thread pool a step runs on, before the process is
// confined: Qt's conversions and scalings of large rasters hand parts of their work to the
// pool, and wait for it, unless they run on a thread of the pool themselves. A confined
// process cannot start a thread, so the step runs on this one and they work on it alone.
QThreadPool& stepPool() {
    QThreadPool& pool = *QThreadPool::globalInstance();
    pool.setExpiryTimeout(-1);
    QSemaphore started;
    pool.start([&started] { started.release(); });
    started.acquire();
    // Until the thread waits for the next task: a task started before would start a
    // thread of its own.
    while (pool.activeThreadCount() > 0) ::sched_yield();
    return pool;
}

// In the spare: waits for its request, then runs it. Never returns.
[[noreturn]] void runSpare(const std::optional<Confinement>& confinement) {
    QThreadPool& pool = stepPool();
    const bool confined = confinement && confinement->apply();
    const std::optional<DecoderMessage> message = orvel::detail::receiveMessage(SpareSocketFd, true);
    if (!message || message->closed) ::_exit(0);
    ::close(SpareSocketFd);
    const std::optional<DecoderRequest> request = orvel::detail::parseRequest(message->bytes);
    if (message->cut || !request || message->count != orvel::detail::requestDescriptors(request->step)) ::_exit(64);
    const int answer = message->fds[orvel::detail::DecoderAnswerSlot];
    if (!confined) {
        DecoderAnswer unconfined;
        orvel::writeAll(answer, orvel::detail::encodeAnswer(unconfined));
        ::_exit(70);
    }
    int status = 64;
    QSemaphore finished;
    pool.start([&] {
        status = runStep(*request, answer, message->fds[orvel::detail::DecoderPictureSlot],
                         request->step == DecoderStep::Decode ? message->fds[orvel::detail::DecoderRasterSlot] : -1);
        finished.release();
    });
    finished.acquire();
    ::_exit(status);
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

// The address space a step may take: what its process had mapped, the picture's bytes it
// maps, the allowance, the raster and the margin.
unsigned long long addressSpaceOf(const Spare& spare, const DecoderRequest& request) {
    const qint64 raster = request.step == DecoderStep::Decode ? qint64(request.size.width()) * request.size.height() * 4 : 0;
    return spare.mapped + (unsigned long long)(request.pictureBytes + request.allowance + raster +
                                                orvel::detail::DecoderMarginBytes);
}

// Hands the request to the spare. Its descriptors are the message's and are closed here.
void handOver(Spare& spare, DecoderMessage& message, const DecoderRequest& request) {
    const int answer = message.fds[orvel::detail::DecoderAnswerSlot];
    const unsigned long long writable =
        request.step == DecoderStep::Decode ? (unsigned long long)request.size.width() * request.size.height() * 4 : 0;
    DecoderAnswer process;
    process.kind = DecoderAnswer::Kind::Process;
    process.pid = spare.pid;
    // Told first, and before the process holds the channel, so that nothing it says can
    // come before: the application waits for it by its descriptor and kills it by that.
    if (!setStepLimits(spare.pid, addressSpaceOf(spare, request), writable, orvel::detail::DecoderCPUSeconds) ||
        !orvel::detail::sendMessage(answer, orvel::detail::encodeAnswer(process), &spare.pidfd, 1) ||
        !orvel::detail::sendMessage(spare.socket, message.bytes, message.fds.data(), message.count))
        ::kill(spare.pid, SIGKILL);
    message.closeDescriptors();
    spare.release();
}

// Readers loaded and fonts opened once, here, so that a decoding process needs no file:
// the plugin of every format, the GUI application an SVG's text needs (on the offscreen
// platform, which opens no display), and the faces of the generic families.
std::unique_ptr<QGuiApplication> prepareReaders() {
    static int argc = 1;
    static char name[] = "glimmerdeck-decoder";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    auto application = std::make_unique<QGuiApplication>(argc, argv);
    // The address-space limit bounds every allocation.
    QImageReader::setAllocationLimit(0);
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        QBuffer empty;
        empty.open(QIODevice::ReadOnly);
        QImageReader reader(&empty, format);
        reader.canRead();
    }
    QImage scratch(64, 16, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&scratch);
    for (const char* family : {"", "sans-serif", "serif", "monospace"}) {
        QFont font;
        if (*family) font.setFamily(QString::fromLatin1(family));
        painter.setFont(font);
        painter.drawText(0, 12, QStringLiteral("Ag"));
    }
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

    std::optional<Spare> spare = makeSpare(confinement, server);
    for (;;) {
        pollfd ready[2] = {{DecoderServerFd, POLLIN, 0}, {ended, POLLIN, 0}};
        if (::poll(ready, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (ready[1].revents & POLLIN) {
            signalfd_siginfo info;
            while (::read(ended, &info, sizeof info) == sizeof info) {
            }
            while (::waitpid(-1, nullptr, WNOHANG) > 0) {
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
        if (!spare) spare = makeSpare(confinement, server);
        if (!spare) {
            message->closeDescriptors();
            continue;
        }
        handOver(*spare, *message, *request);
        spare = makeSpare(confinement, server);
    }
    if (spare) {
        ::kill(spare->pid, SIGKILL);
        spare->release();
    }
    return 0;
}

}  // namespace glimmerdeck::decoder
