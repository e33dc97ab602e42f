// Fifty small pictures of one format opened at once: the glimmerdeck executable given the
// fifty files on its command line, beside feh --multiwindow given the same files (feh
// reads PNG, TIFF, WebP and SVG through Imlib2's loaders). The time runs from the start of
// the program until a mapped window titled with each picture is on the display (ours
// titles a pinnet with its file's name, feh a window with "feh - " and the path), read
// from the window manager's client list every 2 ms. The rows (their argument): 0, PNGs
// (decoded in our process: the reference); 1, TIFFs; 2, WebPs; 3, SVGs with text (those
// three decoded in our picture decoder's processes). Every picture is 240 x 180 and
// differs from the others.
//
// The programs take turns, run after run (OPENING_BENCH_RUNS, 5 unless set), each once
// untimed first; a program that does not show all fifty within 60 seconds fails the row.
// Between runs the program is asked to end by the termination signal and waited for,
// its windows gone. The figures are the medians of each program's runs and the median
// of ours over feh run by run.
//
// Run under scripts/x-session, pinned, and state the load:
//   taskset -c 6,7 scripts/x-session build/bench/bench_opening_many
// GLIMMERDECK_BENCH_EXECUTABLE names another build of the executable to measure (an older
// one, to compare).
#include "CameraPicture.h"
#include "CpuAffinity.h"
#include "RunFigures.h"
#include "ScreenPixels.h"
#include "TemporaryHome.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <xcb/xcb.h>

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

constexpr int Pictures = 50;
constexpr QSize PictureSize(240, 180);

struct Format {
    const char* name;
    const char* suffix;
};
constexpr Format Formats[] = {{"PNG", "png"}, {"TIFF", "tiff"}, {"WebP", "webp"}, {"SVG", "svg"}};

// A drawing of a few shapes and a line of text, its colours and places its own.
QByteArray svgPicture(int index) {
    const QByteArray hue = QByteArray::number((index * 37) % 360);
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + QByteArray::number(PictureSize.width()) +
           "\" height=\"" + QByteArray::number(PictureSize.height()) + "\"><rect width=\"100%\" height=\"100%\" " +
           "fill=\"hsl(" + hue + ",60%,80%)\"/><circle cx=\"" + QByteArray::number(40 + index * 3) +
           "\" cy=\"90\" r=\"50\" fill=\"hsl(" + hue + ",70%,40%)\"/><path d=\"M10 170 L120 " +
           QByteArray::number(20 + index) + " L230 170 Z\" fill=\"none\" stroke=\"#223\" stroke-width=\"4\"/>" +
           "<text x=\"12\" y=\"30\" font-family=\"sans-serif\" font-size=\"20\">Picture " + QByteArray::number(index) +
           "</text></svg>";
}

// The fifty files of the format, made once.
QStringList pictureFiles(const QDir& folder, const Format& format) {
    QStringList paths;
    for (int i = 0; i < Pictures; ++i) {
        const QString path = folder.filePath(QStringLiteral("picture%1.%2").arg(i, 2, 10, QLatin1Char('0')).arg(
            QLatin1String(format.suffix)));
        paths.append(path);
        if (QFile::exists(path)) continue;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return {};
        if (QByteArrayView(format.suffix) == "svg") {
            file.write(svgPicture(i));
        } else {
            QImage picture = bench::cameraPicture(PictureSize.width(), PictureSize.height(), false, unsigned(i + 1));
            if (!picture.save(&file, format.suffix)) return {};
        }
    }
    return paths;
}

class Display {
public:
    Display() : _c(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(_c)) return;
        _root = xcb_setup_roots_iterator(xcb_get_setup(_c)).data->root;
        _clientList = bench::atomNamed(_c, "_NET_CLIENT_LIST");
        _name = bench::atomNamed(_c, "_NET_WM_NAME");
        _utf8 = bench::atomNamed(_c, "UTF8_STRING");
    }
    ~Display() { xcb_disconnect(_c); }
    bool usable() const { return _root != 0; }

    // The titles of the viewable windows of the window manager's client list.
    QSet<QString> titles() const {
        QSet<QString> found;
        xcb_get_property_reply_t* list =
            xcb_get_property_reply(_c, xcb_get_property(_c, 0, _root, _clientList, XCB_ATOM_WINDOW, 0, 4096), nullptr);
        if (!list) return found;
        std::vector<xcb_window_t> windows;
        if (list->format == 32) {
            const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(list));
            windows.assign(ids, ids + xcb_get_property_value_length(list) / 4);
        }
        std::free(list);
        std::vector<xcb_get_property_cookie_t> names;
        std::vector<xcb_get_window_attributes_cookie_t> attributes;
        for (const xcb_window_t w : windows) {
            names.push_back(xcb_get_property(_c, 0, w, _name, _utf8, 0, 1024));
            attributes.push_back(xcb_get_window_attributes(_c, w));
        }
        for (std::size_t i = 0; i < windows.size(); ++i) {
            xcb_get_property_reply_t* name = xcb_get_property_reply(_c, names[i], nullptr);
            xcb_get_window_attributes_reply_t* attribute = xcb_get_window_attributes_reply(_c, attributes[i], nullptr);
            if (name && attribute && attribute->map_state == XCB_MAP_STATE_VIEWABLE)
                found.insert(QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(name)),
                                               xcb_get_property_value_length(name)));
            std::free(name);
            std::free(attribute);
        }
        return found;
    }

private:
    xcb_connection_t* _c;
    xcb_window_t _root = 0;
    xcb_atom_t _clientList = 0, _name = 0, _utf8 = 0;
};

// How many of the files a window shows: titled with the file's name (ours), or "feh - "
// and its path.
int shownOf(const QSet<QString>& titles, const QStringList& files) {
    int shown = 0;
    for (const QString& path : files) {
        const QString name = QFileInfo(path).fileName();
        shown += titles.contains(name) || titles.contains(QStringLiteral("feh - ") + path);
    }
    return shown;
}

pid_t start(const std::vector<std::string>& arguments) {
    const pid_t child = fork();
    if (child != 0) return child;
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

// Asks the program to end as a session's end does, and waits for it and its windows.
void stop(pid_t child, const Display& display, const QStringList& files) {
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
    while (shownOf(display.titles(), files) > 0 && Clock::now() - asked < std::chrono::seconds(15))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Milliseconds from the program's start until all the files are shown; -1 when they were
// not within 60 seconds, or the program ended first.
double timeToShowAll(const std::vector<std::string>& arguments, const Display& display, const QStringList& files) {
    const Clock::time_point started = Clock::now();
    const pid_t child = start(arguments);
    if (child < 0) return -1;
    double shownAt = -1;
    while (Clock::now() - started < std::chrono::seconds(60)) {
        if (shownOf(display.titles(), files) == files.size()) {
            shownAt = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
            break;
        }
        if (waitpid(child, nullptr, WNOHANG) == child) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    stop(child, display, files);
    return shownAt;
}

void BM_OpenFifty(benchmark::State& state) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("no X display: run under scripts/x-session");
        return;
    }
    const QString feh = QStandardPaths::findExecutable(QStringLiteral("feh"));
    if (feh.isEmpty()) {
        state.SkipWithError("feh is not installed (scripts/install-deps installs it)");
        return;
    }
    const Display display;
    if (!display.usable()) {
        state.SkipWithError("the X display cannot be read");
        return;
    }
    const Format& format = Formats[state.range(0)];
    state.SetLabel(std::to_string(Pictures) + " " + format.name + "s of " + std::to_string(PictureSize.width()) + "x" +
                   std::to_string(PictureSize.height()));
    // A home of the benchmark's own: a new user's preferences, no other instance on the bus.
    static QTemporaryDir home;
    bench::useHome(home.path());
    const QStringList files = pictureFiles(QDir(home.path()), format);
    if (files.size() != Pictures) {
        state.SkipWithError("the pictures could not be written");
        return;
    }
    const QString other = qEnvironmentVariable("GLIMMERDECK_BENCH_EXECUTABLE");
    std::vector<std::string> ours{other.isEmpty() ? std::string(GLIMMERDECK_EXECUTABLE) : other.toStdString()};
    std::vector<std::string> peer{feh.toStdString(), "--multiwindow"};
    for (const QString& path : files) {
        ours.push_back(path.toStdString());
        peer.push_back(path.toStdString());
    }
    // Each shows them all once before anything is timed.
    for (const auto& [name, arguments] : {std::pair{"glimmerdeck", ours}, std::pair{"feh", peer}}) {
        if (timeToShowAll(arguments, display, files) < 0) {
            state.SkipWithError((std::string(name) + " did not show all the pictures").c_str());
            return;
        }
    }
    const int runs = qEnvironmentVariableIntValue("OPENING_BENCH_RUNS") > 0
                         ? qEnvironmentVariableIntValue("OPENING_BENCH_RUNS")
                         : 5;
    std::vector<double> oursMs, fehMs, ratios;
    const double loadBefore = bench::loadAverage();
    for (auto _ : state) {
        for (int run = 0; run < runs; ++run) {
            const double a = timeToShowAll(ours, display, files);
            const double b = timeToShowAll(peer, display, files);
            std::fprintf(stderr, "%s run %d: glimmerdeck %7.1f ms  feh %7.1f ms  (load %.2f)\n", format.name, run + 1,
                         a, b, bench::loadAverage());
            if (a < 0 || b < 0) continue;
            oursMs.push_back(a);
            fehMs.push_back(b);
            ratios.push_back(a / b);
        }
    }
    if (ratios.empty()) {
        state.SkipWithError("every run failed");
        return;
    }
    state.counters["glimmerdeck_ms"] = bench::median(oursMs);
    state.counters["feh_ms"] = bench::median(fehMs);
    state.counters["ours_over_feh"] = bench::median(ratios);
    state.counters["failed_runs"] = runs - int(ratios.size());
    state.counters["load_before"] = loadBefore;
    state.counters["load_after"] = bench::loadAverage();
}

}  // namespace

BENCHMARK(BM_OpenFifty)->DenseRange(0, 3)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    // Making the pictures draws text (the SVGs need none, the others a camera's picture).
    QGuiApplication application(argc, argv);
    bench::reportCpuAffinity();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
