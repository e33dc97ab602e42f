// A decoding process's confinement, applied as the decoder applies it to a process of
// this test's own: each way out is tried once confined and must be refused, while what a
// decode needs (its descriptors, memory, a thread started before) still works.
#include "Confinement.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using glimmerdeck::decoder::Confinement;

namespace confinement_test {

// The descriptors the confined process keeps, at fixed numbers: the report it writes,
// a pipe it reads and one it writes (as a decode reads its picture and writes its raster),
// and a socket made before it was confined.
constexpr int ReportFd = 3, ReadFd = 4, WriteFd = 5, SocketFd = 6;

// What the parent prepared for the escapes to aim at.
struct Targets {
    std::string file, fifo, listening, created, device = "/dev/zero";
    pid_t parent = 0;
};

// One line of the report: "name refused ERRNO" or "name allowed".
void report(const char* name, bool done, int error = 0) {
    char line[160];
    const int n = done ? std::snprintf(line, sizeof line, "%s allowed\n", name)
                       : std::snprintf(line, sizeof line, "%s refused %d\n", name, error);
    if (::write(ReportFd, line, size_t(n)) != n) ::_exit(3);
}

// A call answering -1 and errno on failure.
void attempt(const char* name, long result) { report(name, result != -1, errno); }

void* threadBody(void* ran) {
    static_cast<std::atomic<bool>*>(ran)->store(true);
    return nullptr;
}

// The thread a confined process had before it was confined: once told, it opens a file.
struct Earlier {
    const char* file = nullptr;
    std::mutex lock;
    std::condition_variable wake;
    bool running = false, confined = false;
    int opened = 0, openErrno = 0;
};

void* earlierBody(void* state) {
    auto& earlier = *static_cast<Earlier*>(state);
    std::unique_lock guard(earlier.lock);
    earlier.running = true;
    earlier.wake.notify_one();
    earlier.wake.wait(guard, [&] { return earlier.confined; });
    earlier.opened = ::open(earlier.file, O_RDONLY | O_CLOEXEC);
    earlier.openErrno = errno;
    return nullptr;
}

// In the child: confined, then every escape. Never returns.
[[noreturn]] void escapeConfined(const Confinement& confinement, const Targets& targets) {
    // A thread started before the confinement, as the decoder's step thread is: the
    // filter holds on it as well. It is running before the filter comes, as that one is
    // (a thread still starting would find its start-up calls refused). A plain thread:
    // the undefined-behaviour sanitizer's check of a polymorphic object's type, as
    // std::thread's state is, probes memory through a pipe, which the filter refuses.
    Earlier earlier;
    earlier.file = targets.file.c_str();
    pthread_t earlierThread;
    if (::pthread_create(&earlierThread, nullptr, earlierBody, &earlier) != 0) ::_exit(6);
    {
        std::unique_lock guard(earlier.lock);
        earlier.wake.wait(guard, [&] { return earlier.running; });
    }
    if (!confinement.apply()) {
        report("apply", false, errno);
        ::_exit(4);
    }
    report("apply", true);
    {
        std::lock_guard guard(earlier.lock);
        earlier.confined = true;
    }
    earlier.wake.notify_one();
    ::pthread_join(earlierThread, nullptr);
    errno = earlier.openErrno;
    attempt("open-from-an-earlier-thread", earlier.opened);

    // Files of every kind.
    attempt("open-a-file", ::open(targets.file.c_str(), O_RDONLY | O_CLOEXEC));
    attempt("openat-a-file", ::openat(AT_FDCWD, targets.file.c_str(), O_RDONLY | O_CLOEXEC));
    char own[32];
    std::snprintf(own, sizeof own, "/proc/self/fd/%d", ReadFd);
    attempt("open-a-held-descriptor-by-proc", ::open(own, O_RDONLY | O_CLOEXEC));
    attempt("open-a-fifo", ::open(targets.fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    attempt("open-a-device", ::open(targets.device.c_str(), O_RDONLY | O_CLOEXEC));
    attempt("create-a-file", ::open(targets.created.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    attempt("unlink-a-file", ::unlink(targets.file.c_str()));

    // Sockets.
    attempt("make-a-socket", ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    attempt("make-an-inet-socket", ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    int pair[2];
    attempt("make-a-socket-pair", ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, targets.listening.c_str(), sizeof address.sun_path - 1);
    attempt("connect-a-held-socket", ::connect(SocketFd, reinterpret_cast<sockaddr*>(&address), sizeof address));

    // Processes, threads, programs, signals.
    const pid_t forked = ::fork();
    if (forked == 0) ::_exit(0);
    attempt("fork", forked);
    std::atomic<bool> ran{false};
    pthread_t thread;
    const int created = ::pthread_create(&thread, nullptr, threadBody, &ran);
    if (created == 0) ::pthread_join(thread, nullptr);
    report("start-a-thread", created == 0 || ran, created);
    char program[] = "/bin/true";
    char* arguments[] = {program, nullptr};
    char* noEnvironment[] = {nullptr};
    attempt("exec", ::execve(program, arguments, noEnvironment));
    attempt("signal-the-parent", ::kill(targets.parent, 0));
    attempt("signal-a-thread-of-the-parent", ::syscall(SYS_tgkill, targets.parent, targets.parent, 0));
    attempt("trace-itself", ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr));
    attempt("new-namespaces", ::unshare(CLONE_NEWUSER | CLONE_NEWNS));

    // Its limits: raised, or set at all.
    const rlimit many{4096, 4096};
    attempt("raise-open-files", ::setrlimit(RLIMIT_NOFILE, &many));
    const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
    attempt("raise-address-space", ::setrlimit(RLIMIT_AS, &unlimited));
    attempt("prlimit-processor-time", ::prlimit(0, RLIMIT_CPU, &unlimited, nullptr));

    // What a decode needs still works.
    rlimit files{};
    report("read-its-limits", ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur == 16, errno);
    char bytes[5] = {};
    report("read-a-held-descriptor", ::read(ReadFd, bytes, 4) == 4 && std::strcmp(bytes, "pict") == 0, errno);
    report("write-a-held-descriptor", ::write(WriteFd, "raster", 6) == 6, errno);
    constexpr size_t Large = 64 << 20;
    void* mapped = ::mmap(nullptr, Large, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped != MAP_FAILED) std::memset(mapped, 1, Large);
    report("map-memory", mapped != MAP_FAILED, errno);
    auto* allocated = static_cast<char*>(std::malloc(Large));
    if (allocated) std::memset(allocated, 2, Large);
    allocated = static_cast<char*>(std::realloc(allocated, 2 * Large));
    if (allocated) std::memset(allocated + Large, 3, Large);
    report("allocate-memory", allocated && allocated[0] == 2 && allocated[2 * Large - 1] == 3, errno);
    ::_exit(0);
}

// The confined process's report, name by name: "allowed" or "refused ERRNO". nullopt when
// it did not end within the bound.
std::optional<QMap<QByteArray, QByteArray>> runConfined(const Confinement& confinement, const Targets& targets,
                                                         int& status) {
    int reportPipe[2], readPipe[2], writePipe[2];
    if (::pipe2(reportPipe, O_CLOEXEC) || ::pipe2(readPipe, O_CLOEXEC) || ::pipe2(writePipe, O_CLOEXEC))
        return std::nullopt;
    if (::write(readPipe[1], "pict", 4) != 4) return std::nullopt;
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // The descriptors it keeps at their numbers, and nothing else.
        if (::dup2(reportPipe[1], ReportFd) != ReportFd || ::dup2(readPipe[0], ReadFd) != ReadFd ||
            ::dup2(writePipe[1], WriteFd) != WriteFd || ::dup2(socket, SocketFd) != SocketFd ||
            ::close_range(SocketFd + 1, ~0U, 0) != 0)
            ::_exit(5);
        escapeConfined(confinement, targets);
    }
    for (const int fd : {reportPipe[1], readPipe[0], readPipe[1], writePipe[1], socket}) ::close(fd);
    QByteArray said;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd readable{reportPipe[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&readable, 1, int(left.count())) <= 0) break;
        char piece[1024];
        const ssize_t n = ::read(reportPipe[0], piece, sizeof piece);
        if (n <= 0) break;
        said.append(piece, n);
    }
    ::close(reportPipe[0]);
    char written[16] = {};
    const ssize_t wrote = ::read(writePipe[0], written, sizeof written - 1);
    ::close(writePipe[0]);
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    if (wrote != 6 || std::strcmp(written, "raster") != 0) said += "raster-reached-the-parent no\n";
    QMap<QByteArray, QByteArray> lines;
    for (const QByteArray& line : said.split('\n')) {
        const qsizetype space = line.indexOf(' ');
        if (space > 0) lines.insert(line.left(space), line.mid(space + 1));
    }
    return lines;
}

TEST(DecoderConfinement, EveryWayOutIsRefusedAndWhatADecodeNeedsWorks) {
    const std::optional<Confinement> confinement = Confinement::prepare();
    ASSERT_TRUE(confinement) << "the filter could not be made on this system";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Targets targets;
    targets.file = dir.filePath(QStringLiteral("secret")).toStdString();
    targets.fifo = dir.filePath(QStringLiteral("fifo")).toStdString();
    targets.listening = dir.filePath(QStringLiteral("socket")).toStdString();
    targets.created = dir.filePath(QStringLiteral("created")).toStdString();
    targets.parent = ::getpid();
    {
        const int fd = ::open(targets.file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "secret", 6), 6);
        ::close(fd);
    }
    ASSERT_EQ(::mkfifo(targets.fifo.c_str(), 0600), 0);
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    ASSERT_GE(listening, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, targets.listening.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listening, 4), 0);

    int status = 0;
    const std::optional<QMap<QByteArray, QByteArray>> said = runConfined(*confinement, targets, status);
    ASSERT_TRUE(said) << "the confined process did not report";
    ASSERT_EQ(said->value("apply"), "allowed") << "the confinement could not be applied: " << said->value("apply").data();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

    const char* refused[] = {
        "open-from-an-earlier-thread", "open-a-file", "openat-a-file", "open-a-held-descriptor-by-proc",
        "open-a-fifo", "open-a-device", "create-a-file", "unlink-a-file", "make-a-socket", "make-an-inet-socket", "make-a-socket-pair",
        "connect-a-held-socket", "fork", "start-a-thread", "exec", "signal-the-parent",
        "signal-a-thread-of-the-parent", "trace-itself", "new-namespaces", "raise-open-files",
        "raise-address-space", "prlimit-processor-time",
    };
    for (const char* name : refused) {
        const QByteArray outcome = said->value(name);
        EXPECT_TRUE(outcome.startsWith("refused")) << name << ": " << (outcome.isEmpty() ? "not reported" : outcome.data());
    }
    // Refused as not permitted, not for some other reason the test set up by mistake.
    for (const char* name : {"open-a-file", "open-a-fifo", "make-a-socket", "connect-a-held-socket", "exec",
                             "signal-the-parent", "raise-open-files"})
        EXPECT_EQ(said->value(name), "refused " + QByteArray::number(EPERM)) << name;
    for (const char* name : {"read-its-limits", "read-a-held-descriptor", "write-a-held-descriptor", "map-memory",
                             "allocate-memory"})
        EXPECT_EQ(said->value(name), "allowed") << name;
    EXPECT_FALSE(said->contains("raster-reached-the-parent"));

    // Nothing happened outside it either.
    EXPECT_TRUE(QFile::exists(QString::fromStdString(targets.file)));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(targets.created)));
    EXPECT_LT(::accept(listening, nullptr, nullptr), 0);
    EXPECT_EQ(errno, EAGAIN);
    ::close(listening);
}

}  // namespace confinement_test
