// What the running application costs while nothing changes: the glimmerdeck executable
// on the X display (run under scripts/x-session) with no pinnet, with 10 still
// pictures, and with 10 or 50 webcams of the loopback server whose pictures never
// change, the pointer resting in a corner of the screen or over the pinnets. Its CPU
// time is taken over a quiet spell after the pinnets settled, exactly from the kernel's
// task clock of its threads, threads started and ended in the spell included (exact = 1;
// threads_started counts them, from the kernel's fork records, and is -1 where the
// kernel refuses those), with the machine's load, beside the same spell of an idle Qt
// program with one 25 Hz timer, the floor any program with the timer pays, and of the
// same program showing one small window on the display (gui = 1), the floor of a
// windowed program, and of a plain image viewer showing the same 10 still pictures, one
// window each (feh, where it is installed; the row is skipped elsewhere).
//
// The machine is shared and its load swings within a minute: each application row also
// runs the windowed timer program through the same spell, in the cores the benchmark was
// given (run it under taskset), and gives its share (timer_pct) and the application's
// share over it (vs_timer), both measured under the same load.
//
// After the spell each pinnet is raised in turn and the screen must show its picture
// there, or the row fails and so does the program: a number for pinnets that show
// nothing would compare no work with the peers.
//
// IDLE_BENCH_SECONDS sets the quiet spell (60 unless set), IDLE_BENCH_SETTLE_SECONDS the
// wait before it (35 unless set); GLIMMERDECK_BENCH_EXECUTABLE
// names another build of the executable to measure (an older one, to compare).
#include "CameraPicture.h"
#include "RunFigures.h"
#include "ScreenPixels.h"
#include "TemporaryHome.h"

#include "support/LoopbackHttpServer.h"

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <linux/perf_event.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double quietSeconds() {
    const char* text = std::getenv("IDLE_BENCH_SECONDS");
    const double seconds = text ? std::atof(text) : 60.0;
    return seconds > 0 ? seconds : 60.0;
}

// How long the pinnets are left to settle before the spell: past the 30 s after which an
// idle picture goes to its swap file, so the spell sees the steady state.
double settleSeconds() {
    const char* text = std::getenv("IDLE_BENCH_SETTLE_SECONDS");
    const double seconds = text ? std::atof(text) : 35.0;
    return seconds >= 0 ? seconds : 35.0;
}

QString executable() {
    const QString other = qEnvironmentVariable("GLIMMERDECK_BENCH_EXECUTABLE");
    return other.isEmpty() ? QStringLiteral(GLIMMERDECK_EXECUTABLE) : other;
}

QByteArray jpeg(std::uint32_t seed) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    bench::cameraPicture(640, 480, false, seed).save(&buffer, "jpeg", 80);
    return bytes;
}

// The still pictures both rows show: the same `count` JPEGs in `home`, their paths in order.
QStringList writeStills(const QTemporaryDir& home, int count) {
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString path = home.filePath(QStringLiteral("still-%1.jpg").arg(i));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(jpeg(std::uint32_t(i + 1)));
        paths << path;
    }
    return paths;
}

QString run(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// CPU seconds the process used so far (user and system), from /proc: tick-granular
// (1/100 s), but it counts the threads that have ended.
double tickSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QByteArray text = stat.readAll();
    // Fields after the command name, which is in parentheses and may hold spaces.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return 0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// The process's live threads and the nanoseconds each has run, exact, from the
// scheduler's own counters.
std::map<QString, double> threadRunTimes(qint64 pid) {
    std::map<QString, double> times;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (file.open(QIODevice::ReadOnly)) times[task] = file.readAll().split(' ').value(0).toDouble();
    }
    return times;
}

// A counter of one thread, inherited by the threads it starts: their counts join it when
// they end. -1 when the kernel refuses it.
int openThreadCounter(pid_t tid, std::uint32_t type, std::uint64_t config) {
    perf_event_attr attr{};
    attr.size = sizeof attr;
    attr.type = type;
    attr.config = config;
    attr.inherit = 1;
    return int(syscall(SYS_perf_event_open, &attr, tid, -1, -1, PERF_FLAG_FD_CLOEXEC));
}

// The threads (and processes) a process starts, counted from the kernel's fork records,
// which need no tracing file system: each thread gets a counter that counts nothing on
// each processor it may run on, inherited by the threads it starts, and the kernel writes
// a record into that processor's ring each time one of them starts a thread. (It maps no
// ring of an inherited counter that follows its thread across processors, hence one per
// processor.) The rings are read often enough that none fills; a ring that did loses
// records and says so, and the count is then unknown.
class ForkRecords {
public:
    ForkRecords() = default;
    ForkRecords(const ForkRecords&) = delete;
    ForkRecords& operator=(const ForkRecords&) = delete;
    ~ForkRecords() { close(); }

    // Counts the threads `tid` and the threads it starts start from now on; false when
    // the kernel refuses.
    bool watch(pid_t tid) {
        if (cpus_.empty()) {
            cpu_set_t allowed;
            CPU_ZERO(&allowed);
            if (sched_getaffinity(tid, sizeof allowed, &allowed) != 0) return false;
            for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
                if (CPU_ISSET(cpu, &allowed)) cpus_.push_back(cpu);
        }
        for (int cpu : cpus_) {
            perf_event_attr attr{};
            attr.size = sizeof attr;
            attr.type = PERF_TYPE_SOFTWARE;
            attr.config = PERF_COUNT_SW_DUMMY;
            attr.task = 1;
            attr.inherit = 1;
            attr.exclude_kernel = 1;
            attr.exclude_hv = 1;
            const int fd = int(syscall(SYS_perf_event_open, &attr, tid, cpu, -1, PERF_FLAG_FD_CLOEXEC));
            if (fd < 0) return false;
            fds_.push_back(fd);
            const auto ring = rings_.find(cpu);
            if (ring != rings_.end()) {
                if (ioctl(fd, PERF_EVENT_IOC_SET_OUTPUT, ring->second.fd) != 0) return false;
                continue;
            }
            const std::size_t size = (1 + RingPages) * std::size_t(sysconf(_SC_PAGESIZE));
            void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (map == MAP_FAILED) return false;
            rings_[cpu] = {fd, map, size};
        }
        return true;
    }

    // Reads the records written so far.
    void read() {
        for (auto& [cpu, ring] : rings_) {
            auto* page = static_cast<perf_event_mmap_page*>(ring.map);
            const std::uint64_t head = __atomic_load_n(&page->data_head, __ATOMIC_ACQUIRE);
            const auto* data = static_cast<const unsigned char*>(ring.map) + page->data_offset;
            const std::uint64_t size = page->data_size;
            std::uint64_t tail = page->data_tail;
            // A full ring may have turned records away without a word yet: the kernel
            // writes its record of those lost only once there is room again.
            if (size - (head - tail) < 2 * sizeof(perf_event_header) + 64) lost_ = true;
            // Records are whole multiples of 8 bytes in a ring of a power of two, so a
            // header never wraps.
            while (tail < head) {
                perf_event_header header;
                std::memcpy(&header, data + tail % size, sizeof header);
                if (header.size == 0) break;
                if (header.type == PERF_RECORD_FORK) ++forks_;
                if (header.type == PERF_RECORD_LOST) lost_ = true;
                tail += header.size;
            }
            __atomic_store_n(&page->data_tail, head, __ATOMIC_RELEASE);
        }
    }

    // The threads started so far; -1 when records were lost.
    qint64 count() const { return lost_ ? -1 : forks_; }

    void close() {
        for (auto& [cpu, ring] : rings_) munmap(ring.map, ring.size);
        for (int fd : fds_) ::close(fd);
        rings_.clear();
        fds_.clear();
    }

private:
    // 32 KB a processor: a thousand records, a thread started and ended being two.
    static constexpr std::size_t RingPages = 8;
    struct Ring {
        int fd;
        void* map;
        std::size_t size;
    };
    std::vector<int> cpus_;
    std::map<int, Ring> rings_;
    std::vector<int> fds_;
    qint64 forks_ = 0;
    bool lost_ = false;
};

std::uint64_t readCounter(int fd) {
    std::uint64_t value = 0;
    return ::read(fd, &value, sizeof value) == sizeof value ? value : 0;
}

// The CPU a process uses over a spell and the threads it starts in it. Exact (exact = 1)
// from the kernel's task clock of each of its threads, in nanoseconds, counters the
// threads they start inherit, so that threads that start and end within the spell are
// counted too; the kernel's fork records count the threads started. Where the kernel
// refuses the counters: from the scheduler's run times of the threads when the same
// threads lived through the spell, else from the tick-granular totals (exact = 0), and
// the threads started are not known (-1), as they are not where it refuses the records.
class CpuSpell {
public:
    explicit CpuSpell(qint64 pid) : pid_(pid), ticks_(tickSeconds(pid)), threads_(threadRunTimes(pid)) {
        // Threads started while the counters are being opened get theirs on the next pass.
        for (bool opened = true; opened;) {
            opened = false;
            for (const auto& [task, ns] : threadRunTimes(pid)) {
                if (counted_.count(task)) continue;
                const int clock = openThreadCounter(pid_t(task.toInt()), PERF_TYPE_SOFTWARE, PERF_COUNT_SW_TASK_CLOCK);
                if (clock < 0) {
                    closeCounters();
                    return;
                }
                counted_[task] = clock;
                if (forksKnown_ && !forks_.watch(pid_t(task.toInt()))) {
                    forksKnown_ = false;
                    forks_.close();
                }
                opened = true;
            }
        }
        threads_ = threadRunTimes(pid);
    }
    ~CpuSpell() { closeCounters(); }
    CpuSpell(const CpuSpell&) = delete;
    CpuSpell& operator=(const CpuSpell&) = delete;

    // Lets the spell run for `seconds`, reading the fork records meanwhile.
    void wait(double seconds) {
        QElapsedTimer clock;
        clock.start();
        for (qint64 left; (left = qint64(seconds * 1000) - clock.elapsed()) > 0;) {
            QThread::msleep(static_cast<unsigned long>(std::min<qint64>(left, 50)));
            forks_.read();
        }
    }

    // Seconds used since the start; `exact` tells which way it was counted, `started`
    // the threads started meanwhile (-1 when unknown).
    double seconds(bool* exact, qint64* started = nullptr) {
        const std::map<QString, double> now = threadRunTimes(pid_);
        if (started) *started = -1;
        if (!counted_.empty()) {
            *exact = true;
            double ns = 0;
            for (const auto& [task, fd] : counted_) ns += double(readCounter(fd));
            // Threads started in the spell and still running: their counts join their
            // starter's only when they end, and all their run time lies in the spell.
            for (const auto& [task, run] : now)
                if (!threads_.count(task)) ns += run;
            forks_.read();
            if (started && forksKnown_) *started = forks_.count();
            return ns / 1e9;
        }
        *exact = !now.empty() && now.size() == threads_.size() &&
                 std::equal(now.begin(), now.end(), threads_.begin(),
                            [](const auto& a, const auto& b) { return a.first == b.first; });
        if (!*exact) return tickSeconds(pid_) - ticks_;
        double used = 0;
        for (const auto& [task, ns] : now) used += ns - threads_.at(task);
        return used / 1e9;
    }

private:
    void closeCounters() {
        for (const auto& [task, fd] : counted_) ::close(fd);
        counted_.clear();
        forks_.close();
        forksKnown_ = false;
    }

    qint64 pid_;
    double ticks_;
    std::map<QString, double> threads_;  // the live threads and their run times at the start
    std::map<QString, int> counted_;     // each thread's task clock
    ForkRecords forks_;
    bool forksKnown_ = true;
};

// The peer: a Qt program doing nothing but a 25 Hz timer, in its own process, ended
// with this object; with `gui`, a GUI program on the display with one small window
// shown. Started before any thread of the benchmark's own, since it forks.
class TimerProgram {
public:
    explicit TimerProgram(bool gui) : pid_(fork()) {
        if (pid_ != 0) return;
        int argc = 1;
        char name[] = "idle-timer";
        char* argv[] = {name, nullptr};
        std::unique_ptr<QCoreApplication> app;
        std::unique_ptr<QWidget> window;
        if (gui) {
            app = std::make_unique<QApplication>(argc, argv);
            window = std::make_unique<QWidget>();
            window->resize(64, 64);
            // In the bottom left corner, where it covers no pinnet of the program beside it.
            if (const QScreen* screen = QGuiApplication::primaryScreen())
                window->move(screen->availableGeometry().bottomLeft() - QPoint(0, 63));
            window->show();
        } else {
            app = std::make_unique<QCoreApplication>(argc, argv);
        }
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.start(40);
        app->exec();
        _exit(0);
    }
    ~TimerProgram() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    TimerProgram(const TimerProgram&) = delete;
    TimerProgram& operator=(const TimerProgram&) = delete;
    pid_t pid() const { return pid_; }

private:
    pid_t pid_;
};

// The visible windows of the process as xdotool finds them; with a name, only those
// of that name.
QStringList windowsOf(qint64 pid, const QString& name = QString()) {
    QStringList arguments{QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                          QStringLiteral("--pid"), QString::number(pid)};
    if (!name.isEmpty()) arguments << QStringLiteral("--name") << u'^' + name + u'$';
    return run(QStringLiteral("xdotool"), arguments).split(u'\n', Qt::SkipEmptyParts);
}

// A window's area, in the screen's pixels.
QRect areaOf(const QString& window) {
    const QString text = run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), window});
    int x = 0, y = 0, w = 0, h = 0;
    for (const QString& line : text.split(u'\n')) {
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1String("Position:"))) std::sscanf(qPrintable(t), "Position: %d,%d", &x, &y);
        if (t.startsWith(QLatin1String("Geometry:"))) std::sscanf(qPrintable(t), "Geometry: %dx%d", &w, &h);
    }
    return QRect(x, y, w, h);
}

void movePointer(QPoint at) {
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
}

enum Kind { None = 0, Still = 1, Webcams = 2 };

// Whether the process shows `count` pinnets at the pictures' size, or their part on the
// screen (its other windows, the menu bar and an inspector, are left aside), and each
// shows one of the pictures there: raised in turn, since pinnets overlap. Tells the
// first that does not.
bool picturesShown(const QStringList& windows, const std::vector<QImage>& pictures, int count) {
    int screen = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(c) || pictures.empty()) {
        xcb_disconnect(c);
        return false;
    }
    xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screen; ++i) xcb_screen_next(&roots);
    const xcb_window_t root = roots.data->root;
    const QRect screenArea(0, 0, roots.data->width_in_pixels, roots.data->height_in_pixels);
    // A pinnet the cascade pushed past the screen's right or bottom edge has a window of
    // only its part on the screen: the picture's top left part of that size.
    const QSize whole = pictures.front().size();
    const auto shownPart = [&](QRect area) {
        const bool cutRight = area.right() >= screenArea.right(), cutBottom = area.bottom() >= screenArea.bottom();
        const bool fits = (area.width() == whole.width() || (cutRight && area.width() < whole.width())) &&
                          (area.height() == whole.height() || (cutBottom && area.height() < whole.height()));
        return fits && !area.isEmpty() ? QRect(QPoint(0, 0), area.size()) : QRect();
    };
    QStringList pinnets;
    for (const QString& window : windows)
        if (!shownPart(areaOf(window)).isEmpty()) pinnets << window;
    if (pinnets.size() != count) {
        std::fprintf(stderr, "%lld windows of the pictures' size or their part on the screen, not %d\n",
                     static_cast<long long>(pinnets.size()), count);
        xcb_disconnect(c);
        return false;
    }
    bool all = true;
    for (const QString& window : pinnets) {
        run(QStringLiteral("xdotool"), {QStringLiteral("windowraise"), window});
        QThread::msleep(300);
        const QRect area = areaOf(window);
        double best = -1;
        for (const QImage& picture : pictures)
            best = std::max(best, bench::shareOnScreen(c, root, area, picture.copy(shownPart(area))));
        if (best < bench::SamePicture) {
            std::fprintf(stderr, "pinnet window %s at %d,%d %dx%d: %.0f%% of it shows its picture\n",
                         qPrintable(window), area.x(), area.y(), area.width(), area.height(), 100 * std::max(0.0, best));
            all = false;
            break;
        }
    }
    xcb_disconnect(c);
    return all;
}

// Starts the application with its pinnets, lets them settle, puts the pointer where
// asked and answers the share of one core it used over the quiet spell; -1 when it
// could not be set up, -2 when its pinnets did not show their pictures after the spell.
// The windowed timer program runs beside it through the same spell, on the same cores:
// `timer` is its share, measured under the same load.
double measureApplication(Kind kind, int count, bool pointerOverPinnets, double seconds, double* load, bool* exact,
                          qint64* started, double* timer) {
    const TimerProgram peer(true);
    QTemporaryDir home;
    testsupport::LoopbackHttpServer server;
    const QByteArray picture = jpeg(7);
    server.setHandler([&picture](const testsupport::HttpRequestRecord&) {
        return testsupport::HttpAnswer::ok(picture.toStdString(), "image/jpeg");
    });

    QStringList arguments;
    if (kind == Still) arguments << writeStills(home, count);
    QProcess app;
    app.setProcessEnvironment(bench::environmentWithHome(home.path()));
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(executable(), arguments);
    if (!app.waitForStarted(10000)) return -1;
    const qint64 pid = app.processId();

    QElapsedTimer clock;
    clock.start();
    while (windowsOf(pid).isEmpty() && clock.elapsed() < 30000) QThread::msleep(100);
    if (kind == Webcams) {
        for (int i = 0; i < count; ++i) {
            const std::string url = server.url("/cam" + std::to_string(i) + ".jpg");
            run(QStringLiteral("gdbus"),
                {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                 QStringLiteral("org.glimmerdeck.Glimmerdeck"), QStringLiteral("--object-path"),
                 QStringLiteral("/org/glimmerdeck/Glimmerdeck"), QStringLiteral("--method"),
                 QStringLiteral("org.glimmerdeck.Glimmerdeck.openURL"), QString::fromStdString(url), QString(),
                 QStringLiteral("1.0")});
        }
    }
    // The menu-bar window and the pinnets.
    const int expected = 1 + (kind == None ? 0 : count);
    QStringList windows;
    while ((windows = windowsOf(pid)).size() < expected && clock.elapsed() < 120000) QThread::msleep(200);
    if (windows.size() < expected) {
        app.kill();
        app.waitForFinished();
        return -1;
    }
    // Active, as while the user works with it: the menu-bar window takes the focus.
    const QStringList menuBar = windowsOf(pid, QStringLiteral("Glimmerdeck"));
    for (const QString& w : menuBar) windows.removeAll(w);
    if (!menuBar.isEmpty()) run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), menuBar.first()});
    movePointer(pointerOverPinnets && !windows.isEmpty() ? areaOf(windows.last()).center() : QPoint(1599, 999));
    // Settled: the first refreshes done, the windows drawn, idle pictures swapped out.
    QThread::msleep(static_cast<unsigned long>(settleSeconds() * 1000));

    CpuSpell spell(pid), peerSpell(peer.pid());
    spell.wait(seconds);
    const double used = spell.seconds(exact, started);
    bool peerExact = false;
    *timer = peerSpell.seconds(&peerExact) / seconds * 100.0;
    *load = bench::loadAverage();

    std::vector<QImage> pictures;
    for (int i = 0; i < (kind == Still ? count : kind == Webcams ? 1 : 0); ++i)
        pictures.push_back(QImage::fromData(kind == Still ? jpeg(std::uint32_t(i + 1)) : picture));
    // Read again: the windows counted at the start may have held the inspector in place of
    // a pinnet still opening on a busy machine.
    const bool shown = kind == None || picturesShown(windowsOf(pid), pictures, count);

    app.terminate();
    if (!app.waitForFinished(15000)) {
        app.kill();
        app.waitForFinished();
    }
    return shown ? used / seconds * 100.0 : -2;
}

// A row that could not measure what it names makes the program fail.
bool anyRowFailed = false;

bool haveDisplay(benchmark::State& state) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("no X display: run under scripts/x-session");
        return false;
    }
    return true;
}

// range(0): kind; range(1): pinnets; range(2): 1 with the pointer over the pinnets.
void BM_IdleApplication(benchmark::State& state) {
    if (!haveDisplay(state)) return;
    const double seconds = quietSeconds();
    double percent = 0, load = 0, timer = 0;
    bool exact = false;
    qint64 started = -1;
    for (auto _ : state) {
        percent = measureApplication(Kind(state.range(0)), int(state.range(1)), state.range(2) != 0, seconds, &load,
                                     &exact, &started, &timer);
        if (percent < 0) {
            state.SkipWithError(percent == -1 ? "the application did not show its pinnets"
                                              : "the application's pinnets did not show their pictures");
            anyRowFailed = true;
            return;
        }
    }
    state.counters["core_pct"] = percent;
    state.counters["timer_pct"] = timer;
    state.counters["vs_timer"] = timer > 0 ? percent / timer : 0;
    state.counters["load"] = load;
    state.counters["exact"] = exact;
    state.counters["threads_started"] = double(started);
}

// The peers: a Qt program doing nothing but a 25 Hz timer, in its own process; with
// range(0) 1, a GUI program on the display with one small window shown, so that its
// event loop also reads the X connection, as any windowed program's does.
void BM_IdleQtTimer(benchmark::State& state) {
    const double seconds = quietSeconds();
    double percent = 0, load = 0;
    for (auto _ : state) {
        const TimerProgram peer(state.range(0) != 0);
        std::this_thread::sleep_for(std::chrono::seconds(state.range(0) ? 3 : 1));
        CpuSpell spell(peer.pid());
        spell.wait(seconds);
        bool exact = false;
        percent = spell.seconds(&exact) / seconds * 100.0;
        load = bench::loadAverage();
    }
    state.counters["core_pct"] = percent;
    state.counters["load"] = load;
}

// A plain image viewer showing the same 10 still pictures, one window each: what showing
// pictures costs a program that keeps no timer. Skipped where feh is not installed.
void BM_IdleFeh(benchmark::State& state) {
    if (!haveDisplay(state)) return;
    const QString feh = QStandardPaths::findExecutable(QStringLiteral("feh"));
    if (feh.isEmpty()) {
        state.SkipWithError("feh is not installed (apt-get install feh)");
        return;
    }
    const double seconds = quietSeconds();
    double percent = 0, load = 0;
    bool exact = false;
    for (auto _ : state) {
        QTemporaryDir home;
        QStringList arguments{QStringLiteral("--multiwindow")};
        arguments << writeStills(home, int(state.range(0)));
        QProcess viewer;
        viewer.start(feh, arguments);
        if (!viewer.waitForStarted(10000)) {
            state.SkipWithError("feh did not start");
            anyRowFailed = true;
            return;
        }
        const qint64 pid = viewer.processId();
        QElapsedTimer clock;
        clock.start();
        while (windowsOf(pid).size() < state.range(0) && clock.elapsed() < 30000) QThread::msleep(200);
        movePointer(QPoint(1599, 999));
        QThread::msleep(3000);
        CpuSpell spell(pid);
        spell.wait(seconds);
        percent = spell.seconds(&exact) / seconds * 100.0;
        load = bench::loadAverage();
        viewer.kill();
        viewer.waitForFinished();
    }
    state.counters["core_pct"] = percent;
    state.counters["load"] = load;
    state.counters["exact"] = exact;
}

}  // namespace

BENCHMARK(BM_IdleFeh)->ArgName("pictures")->Arg(10)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_IdleQtTimer)->ArgName("gui")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_IdleApplication)
    ->ArgNames({"kind", "pinnets", "over"})
    ->Args({None, 0, 0})
    ->Args({Still, 10, 0})
    ->Args({Still, 10, 1})
    ->Args({Webcams, 10, 0})
    ->Args({Webcams, 10, 1})
    ->Args({Webcams, 50, 0})
    ->Args({Webcams, 50, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return anyRowFailed ? EXIT_FAILURE : EXIT_SUCCESS;
}
