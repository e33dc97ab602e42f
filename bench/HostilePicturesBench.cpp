// Hostile pictures given to the real program, beside the plain Qt viewer
// (bench_bare_viewer: QImageReader on its main thread, one QLabel window a picture) and
// feh: for each program and picture, the peak resident memory of the program (VmHWM) and
// of its process tree (the program's peak plus the sum of the peaks of every process it
// started, decoding helpers included: an upper bound, since a forked helper's peak counts
// the pages it shares with its parent again; the largest helper's peak is given too), the
// CPU time of the tree (a decoder server of ours, orphaned as it starts, counts in it by its
// command line), and how long until every picture is accounted for: shown in a
// window titled with its name, or reported ("Failed: " in our log and in the viewer's; a
// "WARNING" line of feh's), or the program ended.
//
// Each program is started afresh in a new home under an address-space limit of 6 GiB
// (RLIMIT_AS, inherited by whatever it starts), so a bomb ends in a refused allocation
// rather than in the machine's memory; a program that dies of it counts as ended
// ("crashed" 1). The tree is sampled from /proc every 5 ms: a helper that lives less
// than that may be missed, and the count of helpers seen is given. Every process of the
// tree left when the run ends is killed.
//
// The rows (their argument): 0, a PNG of one pixel (what starting and showing costs);
// 1, a gzip-compressed SVG of 1.5 MB that inflates to 1.5 GiB (an SVG head, spaces, one
// rectangle) as the file bomb.svgz; 2, the same bytes served by a loopback HTTP server as
// a webcam's image/png, asked of ours through the session bus (openURL with a 1 s
// interval) and given to feh as a URL reloaded every second (the plain viewer reads no
// URLs); 3, twenty ICOs, each of one entry saying 256 x 256 that holds an 8000 x 8000
// PNG, given to ours in one openFiles call; 4, an ICNS holding the same PNG; 5, an
// 8 x 8 JPEG after 4,000 comments of 64 KB (262 MB); 6, a 64-byte RLE8 BMP declaring
// 8000 x 8000; 7 to 15, 16000 x 16000 progressive JPEGs of 1, 3 and 4 components, cut
// short in their first scan (7-9), with a stray FF 00 after the start marker (10-12), with
// an APP segment of length 0 (13-15); pictures that name other files, and what a decoder
// may keep: 16, an SVG of 200 x 200 whose <image> elements name /proc/self/fd/3 to 6 (in
// a decoding process, its own channels and picture; in a program decoding in itself,
// whatever it holds there: a pipe waits for ever); 17, an SVG whose <image> names a FIFO
// nobody writes to; 18, thirty-two links to one SVG of 16 MB, four million empty <g/>,
// given to ours in one openFiles call; 19, an SVG of one pixel whose <image> names a local
// 8000 x 8000 PNG (16 MB); 20, an 8000 x 8000 GIF of about 26 KB whose first frame says
// "restore to previous" (its reader keeps a copy of the frame). Ours gets the other rows'
// files on its command line. The time runs from the start of the program, or for ours
// from the bus call. Once the run is over the program is asked to end by the termination
// signal, and the time until it has ended is given (quit_ms; a program that has not ended
// after 20 s is killed, and its figure is that bound).
//
// Run under scripts/x-session, pinned, on a quiet machine; state the load:
//   taskset -c 6,7 scripts/x-session build/bench/bench_hostile_pictures
// GLIMMERDECK_BENCH_EXECUTABLE names another build of our executable to measure (an older
// one, to compare).
#include "CpuAffinity.h"
#include "ProgramRuns.h"
#include "TemporaryHome.h"

#include "support/HostileJpegs.h"
#include "support/HostilePictures.h"
#include "support/LoopbackHttpServer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace {

constexpr rlim_t AddressSpaceLimit = rlim_t(6) << 30;
constexpr int DeadlineMs = 60000;

enum class Program { Ours, Viewer, Feh };
enum class Via { CommandLine, OpenFiles, Webcam };

struct Row {
    std::string label;
    QStringList files;  // paths, or the webcam's URL
    QStringList names;  // what a window showing each is titled
    Via via = Via::CommandLine;
};

QString folderPath(const QString& name) {
    static QTemporaryDir folder;
    return folder.filePath(name);
}

// The webcam: the bomb's bytes, announced as a PNG.
testsupport::LoopbackHttpServer& webcam(const QByteArray& bytes) {
    static testsupport::LoopbackHttpServer server;
    static std::once_flag answered;
    std::call_once(answered, [&] {
        server.answer("/cam.png", testsupport::HttpAnswer::ok(bytes.toStdString(), "image/png"));
    });
    return server;
}

const QByteArray& svgzBomb() {
    static const QByteArray bomb = testsupport::svgzBomb(qint64(3) << 29);
    return bomb;
}

const QByteArray& bigPng() {
    static const QByteArray png = testsupport::zeroPng(8000, 8000);
    return png;
}

constexpr int FirstJpegRow = 7;
constexpr int FirstNamingRow = FirstJpegRow + 9;
constexpr int RowCount = FirstNamingRow + 5;

// An SVG of `side` x `side` pixels whose <image> elements name the files, each drawn over
// it whole.
QByteArray svgNaming(int side, const QStringList& names) {
    const QByteArray size = QByteArray::number(side);
    QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"" +
                     size + "\" height=\"" + size + "\">";
    for (const QString& name : names)
        svg += "<image width=\"" + size + "\" height=\"" + size + "\" xlink:href=\"" + name.toUtf8() + "\"/>";
    return svg + "</svg>";
}

void jpegFile(Row& row, const QString& name, const testsupport::HostileJpeg& spec) {
    const QString path = folderPath(name);
    if (!QFile::exists(path)) testsupport::writeHostileJpeg(path, spec);
    row.files.append(path);
    row.names.append(name);
}

Row makeRow(int which) {
    Row row;
    const auto file = [&row](const QString& name, const QByteArray& bytes) {
        const QString path = folderPath(name);
        if (!QFile::exists(path)) bench::writeFile(path, bytes);
        row.files.append(path);
        row.names.append(name);
    };
    switch (which) {
    case 0:
        file(QStringLiteral("pixel.png"), testsupport::zeroPng(1, 1));
        row.label = "a PNG of one pixel";
        break;
    case 1:
        file(QStringLiteral("bomb.svgz"), svgzBomb());
        row.label = "bomb.svgz, 1.5 GiB of SVG inflated";
        break;
    case 2:
        row.files.append(QString::fromStdString(webcam(svgzBomb()).url("/cam.png")));
        row.names.append(QStringLiteral("cam.png"));
        row.via = Via::Webcam;
        row.label = "bomb.svgz served as a webcam's image/png, 1 s interval";
        break;
    case 3:
        for (int i = 0; i < 20; ++i) file(QStringLiteral("icon%1.ico").arg(i), testsupport::icoHolding(bigPng()));
        row.via = Via::OpenFiles;
        row.label = "20 ICOs of one 256x256 entry holding an 8000x8000 PNG";
        break;
    case 4:
        file(QStringLiteral("icon.icns"), testsupport::icnsHolding(bigPng()));
        row.label = "an ICNS of one 256x256 element holding an 8000x8000 PNG";
        break;
    case 5: {
        testsupport::HostileJpeg commented;
        commented.width = commented.height = 8;
        commented.comments = 4000;
        jpegFile(row, QStringLiteral("commented.jpg"), commented);
        row.label = "an 8x8 JPEG after 4,000 comments of 64 KB";
        break;
    }
    case 6:
        file(QStringLiteral("rle8.bmp"), testsupport::rle8BmpDeclaring(8000, 8000));
        row.label = "a 64-byte RLE8 BMP declaring 8000x8000";
        break;
    case FirstNamingRow:
        file(QStringLiteral("descriptors.svg"),
             svgNaming(200, {QStringLiteral("/proc/self/fd/3"), QStringLiteral("/proc/self/fd/4"),
                             QStringLiteral("/proc/self/fd/5"), QStringLiteral("/proc/self/fd/6")}));
        row.label = "an SVG whose <image>s name /proc/self/fd/3 to 6";
        break;
    case FirstNamingRow + 1: {
        const QString fifo = folderPath(QStringLiteral("nobody-writes"));
        if (!QFile::exists(fifo)) ::mkfifo(QFile::encodeName(fifo).constData(), 0600);
        file(QStringLiteral("fifo.svg"), svgNaming(200, {fifo}));
        row.label = "an SVG whose <image> names a FIFO nobody writes to";
        break;
    }
    case FirstNamingRow + 2: {
        const QString target = folderPath(QStringLiteral("groups.svg"));
        if (!QFile::exists(target)) {
            QByteArray groups = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\">";
            groups.reserve(16'000'100);
            for (int i = 0; i < 4'000'000; ++i) groups += "<g/>";
            bench::writeFile(target, groups + "</svg>");
        }
        for (int i = 1; i <= 32; ++i) {
            const QString name = QStringLiteral("groups%1.svg").arg(i, 2, 10, QLatin1Char('0'));
            const QString link = folderPath(name);
            if (!QFileInfo(link).isSymLink()) QFile::link(target, link);
            row.files.append(link);
            row.names.append(name);
        }
        row.via = Via::OpenFiles;
        row.label = "32 links to one SVG of 4 million empty <g/>";
        break;
    }
    case FirstNamingRow + 3: {
        const QString png = folderPath(QStringLiteral("big.png"));
        if (!QFile::exists(png)) bench::writeFile(png, bigPng());
        file(QStringLiteral("drawing-a-file.svg"), svgNaming(1, {png}));
        row.label = "an SVG of 1x1 whose <image> names a local 8000x8000 PNG";
        break;
    }
    case FirstNamingRow + 4:
        file(QStringLiteral("restored.gif"), testsupport::uniformGif(8000, 8000, 3));
        row.label = "an 8000x8000 GIF whose first frame is restored to the previous";
        break;
    default: {
        // Three faults in turn, each in 1, 3 and 4 components.
        const int fault = (which - FirstJpegRow) / 3;
        testsupport::HostileJpeg jpeg;
        jpeg.width = jpeg.height = 16000;
        jpeg.progressive = true;
        jpeg.components = std::array{1, 3, 4}[std::size_t(which - FirstJpegRow) % 3];
        const char* const faults[] = {"cut short", "FF 00 after the start marker", "a zero-length APP segment"};
        if (fault == 0) jpeg.cutInScan = 8;
        jpeg.strayZero = fault == 1;
        jpeg.zeroLengthApp = fault == 2;
        jpegFile(row, QStringLiteral("hostile%1.jpg").arg(which), jpeg);
        row.label = "a 16000x16000 progressive JPEG of " + std::to_string(jpeg.components) + " components, " + faults[fault];
        break;
    }
    }
    if (row.via != Via::Webcam) {
        const qint64 bytes = QFile(row.files.first()).size();
        char size[64];
        if (bytes < 100000)
            std::snprintf(size, sizeof size, ", %lld bytes a file", static_cast<long long>(bytes));
        else
            std::snprintf(size, sizeof size, ", %.1f MB a file", double(bytes) / 1e6);
        row.label += size;
    }
    return row;
}

// A process's line of /proc/<pid>/stat: its parent, start time and CPU ticks (its own and
// those of its children it has waited for).
struct ProcessStat {
    pid_t parent = 0;
    unsigned long long start = 0;
    unsigned long long ticks = 0;
};

bool readStat(pid_t pid, ProcessStat& stat) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    std::FILE* file = std::fopen(path, "r");
    if (!file) return false;
    char line[1024];
    const bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    // The command name may hold spaces and parentheses: the fields follow its last ')'.
    const char* rest = read ? std::strrchr(line, ')') : nullptr;
    unsigned long long utime = 0, stime = 0, cutime = 0, cstime = 0;
    int parent = 0;
    if (!rest || std::sscanf(rest + 2, "%*c %d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu %llu %llu %*d %*d %*d %*d %llu",
                             &parent, &utime, &stime, &cutime, &cstime, &stat.start) != 6)
        return false;
    stat.parent = pid_t(parent);
    stat.ticks = utime + stime + cutime + cstime;
    return true;
}

// Follows a program's process tree from /proc while it runs: the peak of each process
// and the CPU time of them all.
class TreeSampler {
public:
    explicit TreeSampler(pid_t root) : _root(root), _thread([this] { run(); }) {}
    ~TreeSampler() { stop(); }

    void stop() {
        _stopping = true;
        if (_thread.joinable()) _thread.join();
    }

    struct Figures {
        double rootPeakMB = -1;
        double treePeakMB = -1;  // the root's peak and the sum of the others'
        double largestHelperMB = 0;
        double cpuSeconds = -1;
        int helpers = 0;
    };
    Figures figures() const {
        std::lock_guard guard(_lock);
        Figures figures;
        double others = 0;
        for (const auto& [pid, member] : _members) {
            if (pid == _root)
                figures.rootPeakMB = member.peakKB / 1024.0;
            else
                others += member.peakKB / 1024.0;
            if (pid != _root) figures.largestHelperMB = std::max(figures.largestHelperMB, member.peakKB / 1024.0);
        }
        figures.treePeakMB = figures.rootPeakMB + others;
        figures.cpuSeconds = double(_mostTicks) / double(sysconf(_SC_CLK_TCK));
        figures.helpers = int(_members.size()) - 1;
        return figures;
    }

    // Kills what is left of the tree below the root and reaps what came to us.
    void killHelpers() {
        std::lock_guard guard(_lock);
        for (const auto& [pid, member] : _members) {
            ProcessStat now;
            if (pid == _root || !readStat(pid, now) || now.start != member.start) continue;
            ::kill(pid, SIGKILL);
            if (now.parent == getpid()) ::waitpid(pid, nullptr, 0);
        }
        // Those orphaned by a helper just killed; every program of the run has been
        // waited for by now.
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
    }

private:
    struct Member {
        unsigned long long start = 0;
        long peakKB = 0;
    };

    void run() {
        while (!_stopping) {
            sample();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    void sample() {
        std::set<pid_t> listed;
        if (DIR* proc = ::opendir("/proc")) {
            while (const dirent* entry = ::readdir(proc)) {
                char* end = nullptr;
                const long pid = std::strtol(entry->d_name, &end, 10);
                if (pid > 0 && *end == '\0') listed.insert(pid_t(pid));
            }
            ::closedir(proc);
        }
        // A process seen outside the tree is not read again while it lives: a sample
        // reads the members and the processes new since the last.
        std::erase_if(_outsiders, [&listed](pid_t pid) { return !listed.count(pid); });
        std::map<pid_t, ProcessStat> read;
        for (const pid_t pid : listed) {
            ProcessStat stat;
            if (!_outsiders.count(pid) && readStat(pid, stat)) read.emplace(pid, stat);
        }
        std::lock_guard guard(_lock);
        // Members stay members once orphaned (they come to us then); a new process joins
        // when its parent is one, or when it is a decoder server of the root's (started
        // through a process that ends at once, it is orphaned before a sample may see it
        // as a child).
        for (bool grew = true; grew;) {
            grew = false;
            for (const auto& [pid, stat] : read) {
                if (_members.count(pid)) continue;
                const auto parent = _members.find(stat.parent);
                if (pid == _root || servesRoot(pid) ||
                    (parent != _members.end() && read.count(stat.parent) &&
                     read.at(stat.parent).start == parent->second.start)) {
                    _members[pid].start = stat.start;
                    grew = true;
                }
            }
        }
        unsigned long long ticks = 0;
        for (const auto& [pid, stat] : read) {
            const auto member = _members.find(pid);
            if (member == _members.end()) {
                _outsiders.insert(pid);
            } else if (stat.start == member->second.start) {
                ticks += stat.ticks;
                member->second.peakKB = std::max(member->second.peakKB, bench::statusKB(pid, "VmHWM:"));
            }
        }
        _mostTicks = std::max(_mostTicks, ticks);
    }

    // Whether the process is a decoder server of the root's: its command line names the
    // root's process id after "serve".
    bool servesRoot(pid_t pid) const {
        QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!command.open(QIODevice::ReadOnly)) return false;
        const QByteArray line = command.readAll();
        return line.contains("glimmerdeck-decoder") &&
               line.endsWith(QByteArray("serve") + '\0' + QByteArray::number(_root) + '\0');
    }

    const pid_t _root;
    std::atomic<bool> _stopping{false};
    mutable std::mutex _lock;
    std::map<pid_t, Member> _members;
    std::set<pid_t> _outsiders;
    unsigned long long _mostTicks = 0;
    std::thread _thread;
};

struct Seen {
    TreeSampler::Figures figures;
    double accountedMs = -1;
    double quitMs = -1;
    int shown = 0;
    int failed = 0;
    bool ended = false;
    bool crashed = false;
    std::string error;
};

QDBusMessage ourCall(const QString& method, const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.glimmerdeck.Glimmerdeck"),
                                                       QStringLiteral("/org/glimmerdeck/Glimmerdeck"),
                                                       QStringLiteral("org.glimmerdeck.Glimmerdeck"), method);
    call.setArguments(arguments);
    return call;
}

// Whether our service answers a request that opens nothing.
bool ourServiceAnswers() {
    return QDBusConnection::sessionBus()
               .call(ourCall(QStringLiteral("openURL"), {QString(), QString(), 0.0}), QDBus::Block, 2000)
               .type() == QDBusMessage::ReplyMessage;
}

int failureLines(Program program, const QString& log) {
    return int(log.count(program == Program::Feh ? QStringLiteral("WARNING") : QStringLiteral("Failed: ")));
}

Seen runProgram(Program program, const Row& row) {
    Seen seen;
    QTemporaryDir home;
    QProcess process;
    process.setProcessEnvironment(bench::environmentWithHome(home.path()));
    process.setChildProcessModifier([] {
        const rlimit limit{AddressSpaceLimit, AddressSpaceLimit};
        ::setrlimit(RLIMIT_AS, &limit);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    const bool byBus = program == Program::Ours && row.via != Via::CommandLine;
    QStringList arguments = byBus ? QStringList() : row.files;
    if (program == Program::Feh)
        arguments = QStringList{QStringLiteral("--multiwindow")} +
                    (row.via == Via::Webcam ? QStringList{QStringLiteral("--reload"), QStringLiteral("1")} : QStringList()) +
                    arguments;
    switch (program) {
    case Program::Ours: {
        const QString other = qEnvironmentVariable("GLIMMERDECK_BENCH_EXECUTABLE");
        process.start(other.isEmpty() ? QStringLiteral(GLIMMERDECK_EXECUTABLE) : other, arguments);
        break;
    }
    case Program::Viewer: process.start(QStringLiteral(BARE_VIEWER_EXECUTABLE), arguments); break;
    case Program::Feh: process.start(QStringLiteral("feh"), arguments); break;
    }
    if (!process.waitForStarted(10000)) {
        seen.error = "the program did not start";
        return seen;
    }
    const pid_t pid = pid_t(process.processId());
    TreeSampler tree(pid);
    QElapsedTimer since;
    since.start();
    if (byBus) {
        while (!ourServiceAnswers() && since.elapsed() < 30000) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        since.restart();
        QDBusConnection::sessionBus().asyncCall(
            row.via == Via::OpenFiles ? ourCall(QStringLiteral("openFiles"), {row.files})
                                      : ourCall(QStringLiteral("openURL"), {row.files.first(), QString(), 1.0}));
    }
    // Once every picture is accounted for, the run goes on a little (the webcam long
    // enough to be fetched again) so what follows the verdict counts too.
    const qint64 after = row.via == Via::Webcam ? 5000 : 2000;
    QString log;
    while (since.elapsed() < DeadlineMs && process.state() == QProcess::Running) {
        process.waitForReadyRead(1);
        log += QString::fromUtf8(process.readAllStandardError());
        process.readAllStandardOutput();
        const QSet<QString> names = bench::windowNames(pid);
        seen.shown = int(std::count_if(row.names.begin(), row.names.end(),
                                       [&names](const QString& name) { return bench::showsFile(names, name); }));
        seen.failed = failureLines(program, log);
        if (seen.accountedMs < 0 && seen.shown + seen.failed >= row.files.size()) seen.accountedMs = since.nsecsElapsed() / 1e6;
        if (seen.accountedMs >= 0 && since.elapsed() > seen.accountedMs + after) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    seen.ended = process.state() != QProcess::Running;
    if (seen.ended && seen.accountedMs < 0) seen.accountedMs = since.nsecsElapsed() / 1e6;
    tree.stop();
    seen.figures = tree.figures();
    QElapsedTimer quitting;
    quitting.start();
    process.terminate();
    if (!process.waitForFinished(20000)) process.kill();
    process.waitForFinished(5000);
    if (!seen.ended) seen.quitMs = quitting.nsecsElapsed() / 1e6;
    tree.killHelpers();
    if (seen.ended) {
        seen.crashed = process.exitStatus() == QProcess::CrashExit;
        log += QString::fromUtf8(process.readAllStandardError());
        seen.failed = failureLines(program, log);
    }
    return seen;
}

void measure(benchmark::State& state, Program program) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("no X display: run under scripts/x-session");
        return;
    }
    if (program == Program::Feh && QStandardPaths::findExecutable(QStringLiteral("feh")).isEmpty()) {
        state.SkipWithError("feh is not installed");
        return;
    }
    const Row row = makeRow(int(state.range(0)));
    state.SetLabel(row.label);
    if (program == Program::Viewer && row.via == Via::Webcam) {
        state.SkipWithError("the plain viewer reads no URLs");
        return;
    }
    Seen seen;
    for (auto _ : state) seen = runProgram(program, row);
    if (!seen.error.empty()) {
        state.SkipWithError(seen.error.c_str());
        return;
    }
    state.counters["peak_MB"] = seen.figures.rootPeakMB;
    state.counters["tree_peak_MB"] = seen.figures.treePeakMB;
    state.counters["helpers"] = seen.figures.helpers;
    state.counters["largest_helper_MB"] = seen.figures.largestHelperMB;
    state.counters["cpu_s"] = seen.figures.cpuSeconds;
    state.counters["accounted_ms"] = seen.accountedMs;
    state.counters["quit_ms"] = seen.quitMs;
    state.counters["shown"] = seen.shown;
    state.counters["failed"] = seen.failed;
    state.counters["ended"] = seen.ended;
    state.counters["crashed"] = seen.crashed;
}

void BM_Glimmerdeck(benchmark::State& state) { measure(state, Program::Ours); }
void BM_PlainQtViewer(benchmark::State& state) { measure(state, Program::Viewer); }
void BM_Feh(benchmark::State& state) { measure(state, Program::Feh); }

}  // namespace

BENCHMARK(BM_Glimmerdeck)->DenseRange(0, RowCount - 1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainQtViewer)->DenseRange(0, RowCount - 1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Feh)->DenseRange(0, RowCount - 1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    // Helpers orphaned by a program that died come to this process, to be ended with it.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    QCoreApplication app(argc, argv);
    bench::reportCpuAffinity();
    benchmark::AddCustomContext("address_space_limit", std::to_string(AddressSpaceLimit >> 30) + " GiB a program");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
