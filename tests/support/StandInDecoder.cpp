// A stand-in for the picture decoder that speaks its protocol (DecoderProtocol.h) and
// misbehaves in one way, named by the folder it is started from (a link to this program
// named glimmerdeck-decoder in a folder named for the behaviour), as a decoder taken over
// by a crafted picture could:
//   honest                 answers a 64 x 48 picture of opaque red, as the real one would
//   mute-server            says it is ready, then never names a process nor answers
//   mute-process           names each process, which never answers
//   mute-decode            answers the size query, never the decode
//   oversize-raster        answers a raster one column wider than asked for
//   short-raster           answers a raster whose memory file is one line short
//   answer-with-descriptor sends a descriptor with its answer
//   extra-descriptor       sends a second descriptor with the process's
//   shrink-raster          answers honestly, and leaves a process holding the raster's
//                          memory file; once the file "go" appears in the folder it
//                          shrinks the memory file and writes the outcome to "shrunk"
#include "images/DecoderProtocol.h"

#include <QByteArray>
#include <QImage>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using orvel::detail::DecoderAnswer;
using orvel::detail::DecoderRequest;
using orvel::detail::DecoderStep;

namespace {

constexpr int Width = 64, Height = 48;

std::string folder, behaviour;

bool sendWith(int socket, const QByteArray& bytes, const std::vector<int>& fds) {
    return orvel::detail::sendMessage(socket, bytes, fds.data(), int(fds.size()));
}

bool writeAll(int fd, const char* bytes, size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        length -= size_t(n);
    }
    return true;
}

std::string inFolder(const char* name) { return folder + '/' + name; }

// Left behind with the raster's memory file: shrinks it once the test says so.
[[noreturn]] void shrinkLater(int raster) {
    ::setsid();
    for (int i = 0; i < 3000 && ::access(inFolder("go").c_str(), F_OK) != 0; ++i) ::usleep(10'000);
    const int shrunk = ::ftruncate(raster, 0);
    const std::string outcome = shrunk == 0 ? "shrunk" : "refused " + std::to_string(errno);
    const std::string written = inFolder("shrunk.part");
    const int fd = ::open(written.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        writeAll(fd, outcome.data(), outcome.size());
        ::close(fd);
        ::rename(written.c_str(), inFolder("shrunk").c_str());
    }
    ::_exit(0);
}

// The process a request is handed to.
[[noreturn]] void runStep(const DecoderRequest& request, const std::vector<int>& fds) {
    const int answer = fds[orvel::detail::DecoderAnswerSlot];
    if (behaviour == "mute-process" || (behaviour == "mute-decode" && request.step == DecoderStep::Decode))
        for (;;) ::pause();
    DecoderAnswer said;
    if (request.step == DecoderStep::Size) {
        said.kind = DecoderAnswer::Kind::Size;
        said.size = QSize(Width, Height);
        said.imageFormat = QImage::Format_RGB32;
        ::_exit(sendWith(answer, orvel::detail::encodeAnswer(said), {}) ? 0 : 1);
    }
    const int raster = fds[orvel::detail::DecoderRasterSlot];
    const int width = behaviour == "oversize-raster" ? request.size.width() + 1 : request.size.width();
    const int height = request.size.height();
    const int rows = behaviour == "short-raster" ? height - 1 : height;
    // Opaque red, premultiplied RGBA.
    const std::vector<char> row = [width] {
        std::vector<char> bytes(size_t(width) * 4);
        for (size_t i = 0; i < bytes.size(); i += 4) {
            bytes[i] = char(0xFF);
            bytes[i + 3] = char(0xFF);
        }
        return bytes;
    }();
    for (int y = 0; y < rows; ++y) {
        if (!writeAll(raster, row.data(), row.size())) ::_exit(1);
    }
    if (behaviour == "shrink-raster" && ::fork() == 0) shrinkLater(raster);
    said.kind = DecoderAnswer::Kind::Raster;
    said.size = QSize(width, height);
    said.imageFormat = QImage::Format_RGBA8888_Premultiplied;
    said.bytesPerLine = qint64(width) * 4;
    std::vector<int> attached;
    if (behaviour == "answer-with-descriptor") attached.push_back(raster);
    ::_exit(sendWith(answer, orvel::detail::encodeAnswer(said), attached) ? 0 : 1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "serve") != 0) return 64;
    const std::string self = argv[0];
    folder = self.substr(0, self.rfind('/'));
    behaviour = folder.substr(folder.rfind('/') + 1);
    // The process the application started ends at once, as the real decoder's does.
    if (::fork() != 0) ::_exit(0);
    const int server = orvel::detail::DecoderServerFd;
    DecoderAnswer ready;
    ready.kind = DecoderAnswer::Kind::Server;
    ready.pid = ::getpid();
    if (!sendWith(server, orvel::detail::encodeAnswer(ready), {})) return 1;
    std::vector<int> held;
    for (;;) {
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        pollfd readable{server, POLLIN, 0};
        if (::poll(&readable, 1, 50) <= 0) continue;
        const std::optional<orvel::detail::DecoderMessage> message = orvel::detail::receiveMessage(server, true);
        if (!message || message->closed) break;
        const std::optional<DecoderRequest> request = orvel::detail::parseRequest(message->bytes);
        if (!request || message->cut || message->count != orvel::detail::requestDescriptors(request->step)) return 65;
        const std::vector<int> fds(message->fds.begin(), message->fds.begin() + message->count);
        if (behaviour == "mute-server") {
            held.insert(held.end(), fds.begin(), fds.end());
            continue;
        }
        // The process waits to be named before it starts, so that it is there to be named.
        int named[2];
        if (::pipe2(named, O_CLOEXEC) != 0) return 71;
        const pid_t process = ::fork();
        if (process == 0) {
            ::close(named[1]);
            char go;
            if (::read(named[0], &go, 1) != 1) ::_exit(1);
            runStep(*request, fds);
        }
        ::close(named[0]);
        const int pidfd = int(::syscall(SYS_pidfd_open, process, 0));
        DecoderAnswer naming;
        naming.kind = DecoderAnswer::Kind::Process;
        naming.pid = process;
        std::vector<int> attached{pidfd};
        if (behaviour == "extra-descriptor") attached.push_back(fds[orvel::detail::DecoderPictureSlot]);
        sendWith(fds[orvel::detail::DecoderAnswerSlot], orvel::detail::encodeAnswer(naming), attached);
        if (::write(named[1], "g", 1) != 1) ::kill(process, SIGKILL);
        ::close(named[1]);
        ::close(pidfd);
        for (const int fd : fds) ::close(fd);
    }
    return 0;
}
