// From the start of a process to the first picture's pixels on the screen: the
// glimmerdeck executable given a 640 x 480 JPEG on its command line, beside a bare Qt
// viewer (bench_bare_viewer: QImageReader on the main thread, the picture in a QLabel)
// and the plain image viewers a person would pick instead, feh and nsxiv, where they
// are installed (scripts/install-deps installs them; a missing one is left out and the
// output says so). nsxiv is given a window of the picture's size without its bar, so
// that it shows the picture at its pixel size as the others do.
// The programs take turns, run after run, on the X display (run under scripts/x-session);
// each run ends once the screen, read back from the root window, shows the picture where
// the program's window lies. Beside that time, each program's time until its window of the
// picture's size is first seen mapped is reported, which tells the launch up to the window
// apart from what follows (the window manager's part of the mapping, the first paint, the
// compositor).
// Before timing, each program must show the picture once: a program that does not is a
// failed benchmark, not a slow one. A timed run that fails later (the program ended, or
// did not show the picture within 30 seconds) is said on standard error with what
// happened and a screenshot of the screen at that moment, kept in the current folder
// (startup-failed-<program>-<run>.png); it is left out of the figures and counted
// (failed_runs), and the runs go on.
// A second row times the start to the first window of any kind when the picture given is
// slow to decode (a 12000 x 9000 progressive JPEG, over half a second): ours, whose menu
// bar comes first, beside ours given nothing, and beside feh given the same picture (its
// window comes with the picture), where it is installed.
// To see the machine as a two-core one, pin the whole session, the X server and the
// compositor with it: taskset -c 6,7 scripts/x-session build-bench/bench/bench_startup.
//
// STARTUP_BENCH_RUNS sets the runs of each program (10 unless set); GLIMMERDECK_BENCH_EXECUTABLE
// names another build of the executable to measure (an older one, to compare).
#include "CameraPicture.h"
#include "RunFigures.h"
#include "ScreenPixels.h"
#include "TemporaryHome.h"

#include "support/BigPictures.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

struct Program {
    std::string name;
    std::vector<std::string> arguments;  // the executable first
};

class Screen {
public:
    Screen() : _c(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(_c)) return;
        _root = xcb_setup_roots_iterator(xcb_get_setup(_c)).data->root;
    }
    ~Screen() { xcb_disconnect(_c); }
    bool usable() const { return _root != 0; }

    // Where a mapped window of the picture's size lies; empty while there is none.
    QRect windowFor(const QImage& picture) const { return bench::clientWindowOfSize(_c, _root, picture.size()); }
    // Whether the screen shows the picture in the window at `area`.
    bool showsPicture(QRect area, const QImage& picture) const {
        return bench::shareOnScreen(_c, _root, area, picture) >= bench::SamePicture;
    }
    bool showsWindowOfSize(QSize size) const { return !bench::clientWindowOfSize(_c, _root, size).isEmpty(); }
    // Whether a window of the window manager's client list is mapped, whatever its size.
    bool showsAnyWindow() const { return bench::anyClientWindowShown(_c, _root); }
    QImage shot() const { return bench::screenImage(_c, _root); }

private:
    xcb_connection_t* _c;
    xcb_window_t _root = 0;
};

pid_t start(const Program& program) {
    const pid_t child = fork();
    if (child != 0) return child;
    std::vector<char*> argv;
    for (const std::string& argument : program.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

// Asks the program to end as a session's end does, and waits for it and its windows
// to be gone, so that the next run starts on an empty desktop.
void stop(pid_t child, const Screen& screen, QSize size) {
    kill(child, SIGTERM);
    const Clock::time_point asked = Clock::now();
    while (waitpid(child, nullptr, WNOHANG) == 0) {
        if (Clock::now() - asked > std::chrono::seconds(10)) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    while (screen.showsWindowOfSize(size) && Clock::now() - asked < std::chrono::seconds(15))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

struct Times {
    double window = -1;   // the window of the picture's size first seen mapped
    double picture = -1;  // the picture first seen on the screen; -1 when it never was
    std::string failure;  // what happened instead, when it never was
    QImage shot;          // the screen when it failed
};

std::string endedHow(int status) {
    if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
    return "exited with status " + std::to_string(WEXITSTATUS(status));
}

// Milliseconds from just before the program's start until the screen shows the picture
// (-1 when it did not within 30 seconds or the program ended first, with what happened
// and the screen then), and until its window was first seen mapped.
Times timeToPicture(const Program& program, const Screen& screen, const QImage& picture) {
    const Clock::time_point started = Clock::now();
    const auto elapsed = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - started).count(); };
    Times times;
    const pid_t child = start(program);
    if (child < 0) {
        times.failure = "could not be started";
        return times;
    }
    while (Clock::now() - started < std::chrono::seconds(30)) {
        const QRect area = screen.windowFor(picture);
        if (!area.isEmpty() && times.window < 0) times.window = elapsed();
        if (!area.isEmpty() && screen.showsPicture(area, picture)) {
            times.picture = elapsed();
            break;
        }
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            times.failure = endedHow(status) + " before showing the picture, after " + std::to_string(int(elapsed())) +
                            " ms" + (times.window < 0 ? ", its window never seen" : "");
            times.shot = screen.shot();
            return times;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    if (times.picture < 0) {
        times.failure = std::string("did not show the picture within 30 s (its window ") +
                        (times.window < 0 ? "never seen)" : "seen at " + std::to_string(int(times.window)) + " ms)");
        times.shot = screen.shot();
    }
    stop(child, screen, picture.size());
    return times;
}

// Milliseconds from just before the program's start until a window of it is first seen
// mapped; -1 when none was within 30 seconds or the program ended first. The program is
// ended then, and its windows waited for.
double timeToFirstWindow(const Program& program, const Screen& screen) {
    const Clock::time_point started = Clock::now();
    const pid_t child = start(program);
    if (child < 0) return -1;
    double shown = -1;
    while (Clock::now() - started < std::chrono::seconds(30)) {
        if (screen.showsAnyWindow()) {
            shown = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
            break;
        }
        if (waitpid(child, nullptr, WNOHANG) == child) return -1;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    kill(child, SIGTERM);
    const Clock::time_point asked = Clock::now();
    while (waitpid(child, nullptr, WNOHANG) == 0) {
        if (Clock::now() - asked > std::chrono::seconds(10)) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    while (screen.showsAnyWindow() && Clock::now() - asked < std::chrono::seconds(15))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return shown;
}

QString executable() {
    const QString other = qEnvironmentVariable("GLIMMERDECK_BENCH_EXECUTABLE");
    return other.isEmpty() ? QStringLiteral(GLIMMERDECK_EXECUTABLE) : other;
}

void BM_StartToPicture(benchmark::State& state) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("no X display: run under scripts/x-session");
        return;
    }
    const Screen screen;
    if (!screen.usable()) {
        state.SkipWithError("the X display cannot be read");
        return;
    }
    // A home of the benchmark's own: the application's preferences start as a new user's
    // (the first, untimed run writes them) and no other instance answers on the bus.
    QTemporaryDir home;
    bench::useHome(home.path());
    const QString path = home.filePath(QStringLiteral("picture.jpg"));
    bench::cameraPicture(640, 480, false, 5).save(path, "jpeg", 90);
    const QImage picture = QImageReader(path).read().convertToFormat(QImage::Format_RGB32);

    std::vector<Program> programs{{"glimmerdeck", {executable().toStdString(), path.toStdString()}},
                                  {"bare_qt", {BARE_VIEWER_EXECUTABLE, path.toStdString()}}};
    const std::string size = std::to_string(picture.width()) + 'x' + std::to_string(picture.height());
    for (Program peer : {Program{"feh", {"feh", path.toStdString()}},
                         Program{"nsxiv", {"nsxiv", "-b", "-g", size, path.toStdString()}}}) {
        const QString found = QStandardPaths::findExecutable(QString::fromStdString(peer.name));
        if (found.isEmpty()) {
            std::fprintf(stderr, "%s is not installed: left out (scripts/install-deps installs it)\n", peer.name.c_str());
            continue;
        }
        peer.arguments.front() = found.toStdString();
        programs.push_back(std::move(peer));
    }

    // Each shows the picture once before anything is timed.
    for (const Program& program : programs) {
        const Times first = timeToPicture(program, screen, picture);
        if (first.picture < 0) {
            state.SkipWithError((program.name + " never showed the picture on the screen: " + first.failure).c_str());
            return;
        }
    }
    const int runs = std::max(1, qEnvironmentVariableIntValue("STARTUP_BENCH_RUNS") > 0
                                     ? qEnvironmentVariableIntValue("STARTUP_BENCH_RUNS")
                                     : 10);
    std::vector<std::vector<double>> times(programs.size()), windowTimes(programs.size());
    std::vector<std::vector<double>> ratios(programs.size());  // ours over each peer, run by run
    const double loadBefore = bench::loadAverage();
    int failedRuns = 0;
    for (auto _ : state) {
        for (int run = 0; run < runs; ++run) {
            // A run counts only whole: a program that failed in it leaves the run out of
            // every program's figures, so that the ratios compare the same runs.
            std::vector<Times> results;
            for (const Program& program : programs) results.push_back(timeToPicture(program, screen, picture));
            bool whole = true;
            for (std::size_t i = 0; i < programs.size(); ++i) {
                if (results[i].picture >= 0) continue;
                whole = false;
                const std::string shot = "startup-failed-" + programs[i].name + "-" + std::to_string(run + 1) + ".png";
                const bool kept = !results[i].shot.isNull() && results[i].shot.save(QString::fromStdString(shot));
                std::fprintf(stderr, "run %2d: %s %s (load %.2f); %s\n", run + 1, programs[i].name.c_str(),
                             results[i].failure.c_str(), bench::loadAverage(),
                             kept ? ("the screen then: " + shot).c_str() : "the screen could not be kept");
            }
            if (!whole) {
                ++failedRuns;
                continue;
            }
            for (std::size_t i = 0; i < programs.size(); ++i) {
                times[i].push_back(results[i].picture);
                windowTimes[i].push_back(results[i].window);
            }
            for (std::size_t i = 1; i < programs.size(); ++i) ratios[i].push_back(times[0].back() / times[i].back());
            std::fprintf(stderr, "run %2d:", run + 1);
            for (std::size_t i = 0; i < programs.size(); ++i)
                std::fprintf(stderr, "  %s %7.1f ms (window %6.1f)", programs[i].name.c_str(), times[i].back(),
                             windowTimes[i].back());
            std::fprintf(stderr, "  (load %.2f)\n", bench::loadAverage());
        }
    }
    state.counters["failed_runs"] = failedRuns;
    if (times[0].empty()) {
        state.SkipWithError("every run failed (see above)");
        return;
    }
    for (std::size_t i = 0; i < programs.size(); ++i) {
        state.counters[programs[i].name + "_ms"] = bench::median(times[i]);
        state.counters[programs[i].name + "_min_ms"] = *std::min_element(times[i].begin(), times[i].end());
        state.counters[programs[i].name + "_max_ms"] = *std::max_element(times[i].begin(), times[i].end());
        state.counters[programs[i].name + "_window_ms"] = bench::median(windowTimes[i]);
        std::vector<double> windowToPicture;
        for (std::size_t run = 0; run < times[i].size(); ++run)
            windowToPicture.push_back(times[i][run] - windowTimes[i][run]);
        state.counters[programs[i].name + "_window_to_picture_ms"] = bench::median(windowToPicture);
    }
    for (std::size_t i = 1; i < programs.size(); ++i)
        state.counters["ours_over_" + programs[i].name] = bench::median(ratios[i]);
    state.counters["load_before"] = loadBefore;
    state.counters["load_after"] = bench::loadAverage();
}

void BM_StartToFirstWindowWithASlowPicture(benchmark::State& state) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("no X display: run under scripts/x-session");
        return;
    }
    const Screen screen;
    if (!screen.usable()) {
        state.SkipWithError("the X display cannot be read");
        return;
    }
    QTemporaryDir home;
    bench::useHome(home.path());
    const QString path = home.filePath(QStringLiteral("photo-progressive.jpg"));
    if (!testsupport::writeLargeJpeg(path, 12000, 9000, true)) {
        state.SkipWithError("the picture could not be written");
        return;
    }
    std::vector<Program> programs{{"glimmerdeck_slow_picture", {executable().toStdString(), path.toStdString()}},
                                  {"glimmerdeck_no_picture", {executable().toStdString()}}};
    if (const QString feh = QStandardPaths::findExecutable(QStringLiteral("feh")); !feh.isEmpty())
        programs.push_back({"feh", {feh.toStdString(), path.toStdString()}});
    else
        std::fprintf(stderr, "feh is not installed: left out (scripts/install-deps installs it)\n");
    // Each shows a window once before anything is timed; the first run writes the
    // preferences as a new user's.
    for (const Program& program : programs) {
        if (timeToFirstWindow(program, screen) < 0) {
            state.SkipWithError((program.name + " never showed a window").c_str());
            return;
        }
    }
    const int runs = std::max(1, qEnvironmentVariableIntValue("STARTUP_BENCH_RUNS") > 0
                                     ? qEnvironmentVariableIntValue("STARTUP_BENCH_RUNS")
                                     : 10);
    std::vector<std::vector<double>> times(programs.size());
    const double loadBefore = bench::loadAverage();
    int failedRuns = 0;
    for (auto _ : state) {
        for (int run = 0; run < runs; ++run) {
            std::vector<double> results;
            for (const Program& program : programs) results.push_back(timeToFirstWindow(program, screen));
            if (std::any_of(results.begin(), results.end(), [](double ms) { return ms < 0; })) {
                ++failedRuns;
                std::fprintf(stderr, "run %2d: a program showed no window (load %.2f)\n", run + 1, bench::loadAverage());
                continue;
            }
            std::fprintf(stderr, "run %2d:", run + 1);
            for (std::size_t i = 0; i < programs.size(); ++i) {
                times[i].push_back(results[i]);
                std::fprintf(stderr, "  %s %7.1f ms", programs[i].name.c_str(), results[i]);
            }
            std::fprintf(stderr, "  (load %.2f)\n", bench::loadAverage());
        }
    }
    state.counters["failed_runs"] = failedRuns;
    if (times[0].empty()) {
        state.SkipWithError("every run failed (see above)");
        return;
    }
    for (std::size_t i = 0; i < programs.size(); ++i) {
        state.counters[programs[i].name + "_ms"] = bench::median(times[i]);
        state.counters[programs[i].name + "_max_ms"] = *std::max_element(times[i].begin(), times[i].end());
    }
    state.counters["slow_picture_over_no_picture"] = bench::median(times[0]) / bench::median(times[1]);
    // Its first window is wanted within about 150 ms of the start, whatever the picture.
    state.counters["slow_picture_runs_over_150_ms"] =
        double(std::count_if(times[0].begin(), times[0].end(), [](double ms) { return ms > 150; }));
    state.counters["load_before"] = loadBefore;
    state.counters["load_after"] = bench::loadAverage();
}

}  // namespace

BENCHMARK(BM_StartToPicture)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StartToFirstWindowWithASlowPicture)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
