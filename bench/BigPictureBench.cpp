// A 24-megapixel JPEG opened through the application's loader into a pinnet, beside
// the same file opened by two bare viewers, each a QLabel showing the same part of the
// picture as the pinnet's window, at the same size, in a window as large as the pinnet's:
// one that decodes on a thread of its own and scales the picture there when the pinnet
// shows it scaled, as a well-made viewer does, and one that decodes with QImageReader on
// its main thread. At the picture's pixel size the pinnet's window holds only its part on
// the screen (the picture's top left), and so does each viewer's. Each runs in its own
// process on the X display (run under scripts/x-session) and reports the longest gap
// between two ticks of a 25 Hz main-thread timer from the moment the file is asked for
// until two seconds after its window is shown, and its resident memory then; and the CPU
// time of its main thread from the moment the file is asked for until the window's first
// paint has gone to the screen, and until the two seconds end. Each must then show its
// part of the picture on the screen (read back from the root window), or the benchmark
// fails.
//
// Two pictures, the rows' argument: 0, the synthetic camera picture the image
// benchmarks share (smooth shapes, little detail, so a small file quick to decode); 1,
// a photo-like one whose detail at every scale compresses as a photo does, made at run
// time by ImageMagick's plasma fractal (/usr/bin/convert) when it is installed, else
// generated here from noise at several scales over gradients. Each row's label says
// which picture it opened and its file's size.
//
// BIG_PICTURE_MEGAPIXELS sets the picture's size (24 unless set); BIG_PICTURE_SIZE_MODE
// sets the preference "InitialSizeOfImages" for the pinnet (1, its pixel size, unless
// set; 3 fits it into the screen's visible frame). The bare viewers' windows take the
// pinnet's size and show what it shows: a viewer's row run alone (--benchmark_filter)
// first runs the pinnet once, untimed, to learn them.
#include "CameraPicture.h"
#include "ScreenPixels.h"
#include "TemporaryHome.h"

#include "pinnet/PinnetWindow.h"
#include "PinnetApp.h"
#include "PinnetDelegate.h"
#include "settings/Preferences.h"

#include "platform/Bundle.h"
#include "platform/widgets/InterfaceLoader.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <QFile>
#include <QProcess>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What a window shows of the picture: the picture scaled to `frame`, from `cut` on (a
// pinnet larger than the screens has a window of only its part on them).
struct View {
    QSize window;
    QSize frame;
    QPoint cut;
};

struct Report {
    double maxGapMs = -1;
    long residentKB = 0;
    long peakKB = 0;
    View view;  // the window's size when shown; its frame and cut when checked
    double shownAfterMs = 0;
    double mainThreadCpuMs = 0;  // CPU time of the main thread from the opening to the end
    double cpuToFirstFrameMs = -1;  // the same until the window's first paint has gone to the screen
    double onScreen = -1;        // the share of the window's pixels on the screen that show their part of the picture
};

// Written whole through a pipe from the child.
static_assert(std::is_trivially_copyable_v<Report>);

// A window on the screen and what it shows.
struct Showing {
    const QWidget* window = nullptr;
    QSize frame;
    QPoint cut;
};

double threadCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

long residentKB() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return 0;
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, status)) {
        if (std::sscanf(line, "VmRSS: %ld", &kb) == 1) break;
    }
    std::fclose(status);
    return kb;
}

// Value noise over gradients: a colour per cell of several grids, from coarse to fine,
// blended across each cell, with sensor noise on every pixel, so that the picture has
// detail at every scale, as a photo has.
QImage photoLikePicture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    std::mt19937 rng(7);
    const int cells[] = {600, 150, 40, 10, 3};
    const int weights[] = {90, 50, 30, 20, 12};
    struct Grid {
        int cell, columns, weight;
        std::vector<std::array<int, 3>> values;
    };
    std::vector<Grid> grids;
    for (int g = 0; g < 5; ++g) {
        Grid grid{cells[g], width / cells[g] + 2, weights[g], {}};
        grid.values.resize(std::size_t(grid.columns) * std::size_t(height / cells[g] + 2));
        for (auto& v : grid.values)
            for (int& c : v) c = int(rng() % 201) - 100;
        grids.push_back(std::move(grid));
    }
    std::uint32_t state = 11;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            int rgb[3] = {60 + 120 * x / width, 40 + 150 * y / height, 170 - 110 * y / height};
            for (const Grid& grid : grids) {
                const int cx = x / grid.cell, cy = y / grid.cell;
                const int fx = x % grid.cell, fy = y % grid.cell;
                const auto& a = grid.values[std::size_t(cy * grid.columns + cx)];
                const auto& b = grid.values[std::size_t(cy * grid.columns + cx + 1)];
                const auto& c = grid.values[std::size_t((cy + 1) * grid.columns + cx)];
                const auto& d = grid.values[std::size_t((cy + 1) * grid.columns + cx + 1)];
                for (int k = 0; k < 3; ++k) {
                    const int top = a[k] * (grid.cell - fx) + b[k] * fx;
                    const int bottom = c[k] * (grid.cell - fx) + d[k] * fx;
                    rgb[k] += (top * (grid.cell - fy) + bottom * fy) / (grid.cell * grid.cell) * grid.weight / 100;
                }
            }
            state = state * 1664525u + 1013904223u;
            const int noise = int(state >> 28) - 8;
            line[x] = qRgb(std::clamp(rgb[0] + noise, 0, 255), std::clamp(rgb[1] + noise, 0, 255),
                           std::clamp(rgb[2] + noise, 0, 255));
        }
    }
    return image;
}

struct Picture {
    QString path;
    std::string label;
};

// The picture of the argument (0 synthetic, 1 photo-like), written once per run.
const Picture& pictureFile(int which) {
    static QTemporaryDir folder;
    static std::array<Picture, 2> pictures;
    Picture& picture = pictures[std::size_t(which)];
    if (picture.path.isEmpty()) {
        const char* text = std::getenv("BIG_PICTURE_MEGAPIXELS");
        const double megapixels = text && std::atof(text) > 0 ? std::atof(text) : 24.0;
        // 3:2, as a camera's sensor.
        const int height = int(std::lround(std::sqrt(megapixels * 1e6 / 1.5)));
        const int width = int(std::lround(height * 1.5));
        picture.path = folder.filePath(which == 0 ? QStringLiteral("big.jpg") : QStringLiteral("photo.jpg"));
        const QString convert = QStringLiteral("/usr/bin/convert");
        if (which == 0) {
            bench::cameraPicture(width, height, false, 3).save(picture.path, "jpeg", 90);
            picture.label = "synthetic camera picture";
        } else if (QFile::exists(convert) &&
                   QProcess::execute(convert, {QStringLiteral("-seed"), QStringLiteral("7"), QStringLiteral("-size"),
                                               QStringLiteral("%1x%2").arg(width).arg(height),
                                               QStringLiteral("plasma:"), QStringLiteral("-quality"),
                                               QStringLiteral("90"), picture.path}) == 0) {
            picture.label = "photo-like: ImageMagick plasma";
        } else {
            photoLikePicture(width, height).save(picture.path, "jpeg", 90);
            picture.label = "photo-like: generated noise over gradients";
        }
        char size[64];
        std::snprintf(size, sizeof size, ", %dx%d, %.1f MB", width, height, double(QFile(picture.path).size()) / 1e6);
        picture.label += size;
    }
    return picture;
}

// Measures the main thread of a Qt application in a child process: `setUp` is called
// when the event loop starts, `open` half a second later, and `shown` answers the
// window once it is on the screen, and what it shows.
template <typename SetUp, typename Open, typename Shown>
Report inChild(const QString& path, SetUp setUp, Open open, Shown shown) {
    int channel[2];
    if (pipe(channel) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        QTemporaryDir home;
        bench::useHome(home.path());
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        int argc = 1;
        char name[] = "big-picture";
        char* argv[] = {name, nullptr};
        glimmerdeck::PinnetApp app(argc, argv);
        Report report;
        QElapsedTimer sinceOpen, sinceTick;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (sinceTick.isValid()) report.maxGapMs = std::max(report.maxGapMs, sinceTick.nsecsElapsed() / 1e6);
            sinceTick.restart();
        });
        double cpuAtOpen = 0;
        QTimer::singleShot(0, [&] { setUp(); });
        QTimer::singleShot(500, [&] {
            cpuAtOpen = threadCpuMs();
            probe.start(40);
            sinceOpen.start();
            sinceTick.start();
            open();
        });
        const auto measure = [&] {
            report.mainThreadCpuMs = threadCpuMs() - cpuAtOpen;
            rusage usage{};
            getrusage(RUSAGE_SELF, &usage);
            report.residentKB = residentKB();
            report.peakKB = usage.ru_maxrss;
        };
        // The first paint of the window shown (or of a widget in it), once it is done: a
        // call queued from the paint runs once the event loop has finished with it.
        struct FirstFrame : QObject {
            std::function<void(const QWidget*)> painted;
            bool eventFilter(QObject* watched, QEvent* event) override {
                if (event->type() == QEvent::Paint && painted)
                    if (const auto* widget = qobject_cast<const QWidget*>(watched)) painted(widget);
                return false;
            }
        } firstFrame;
        firstFrame.painted = [&](const QWidget* widget) {
            const QWidget* window = shown().window;
            if (!window || widget->window() != window) return;
            firstFrame.painted = nullptr;
            QTimer::singleShot(0, [&] { report.cpuToFirstFrameMs = threadCpuMs() - cpuAtOpen; });
        };
        app.installEventFilter(&firstFrame);
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            const QWidget* window = shown().window;
            if (!window || report.shownAfterMs > 0) return;
            report.shownAfterMs = sinceOpen.nsecsElapsed() / 1e6;
            report.view.window = window->size();
            QTimer::singleShot(2000, [&] {
                // The timing is over: what follows (the picture read again for the check)
                // counts in no figure.
                probe.stop();
                measure();
                // What the screen shows where the window lies, beside the part of the
                // picture the window shows.
                const Showing showing = shown();
                if (const QWidget* w = showing.window; w && !showing.frame.isEmpty()) {
                    report.view.frame = showing.frame;
                    report.view.cut = showing.cut;
                    if (auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>()) {
                        xcb_connection_t* c = x11->connection();
                        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
                        const QImage picture = QImageReader(path).read();
                        const double sx = double(picture.width()) / showing.frame.width();
                        const double sy = double(picture.height()) / showing.frame.height();
                        const QRect part = QRectF(showing.cut.x() * sx, showing.cut.y() * sy, w->width() * sx,
                                                  w->height() * sy).toAlignedRect();
                        report.onScreen = bench::shareOnScreen(c, root, QRect(w->mapToGlobal(QPoint(0, 0)), w->size()),
                                                               picture.copy(part));
                    }
                }
                QCoreApplication::quit();
            });
        });
        watch.start(10);
        QTimer::singleShot(60000, [] { QCoreApplication::quit(); });
        app.exec();
        if (report.onScreen < 0) measure();
        [[maybe_unused]] const ssize_t written = write(channel[1], &report, sizeof report);
        std::fflush(nullptr);
        _exit(0);
    }
    close(channel[1]);
    Report report;
    [[maybe_unused]] const ssize_t got = read(channel[0], &report, sizeof report);
    close(channel[0]);
    waitpid(child, nullptr, 0);
    return report;
}

// Fails the benchmark when the program did not put the picture on the screen.
bool showedPicture(benchmark::State& state, const Report& report, const char* who) {
    if (report.onScreen >= bench::SamePicture) return true;
    std::fprintf(stderr, "%s: %.0f%% of its window shows the picture\n", who, 100 * std::max(0.0, report.onScreen));
    state.SkipWithError((std::string(who) + " did not show the picture on the screen").c_str());
    return false;
}

void publish(benchmark::State& state, const Report& report) {
    state.counters["max_tick_gap_ms"] = report.maxGapMs;
    state.counters["rss_MB"] = double(report.residentKB) / 1024.0;
    state.counters["peak_rss_MB"] = double(report.peakKB) / 1024.0;
    state.counters["shown_after_ms"] = report.shownAfterMs;
    state.counters["main_cpu_ms"] = report.mainThreadCpuMs;
    state.counters["main_cpu_to_first_frame_ms"] = report.cpuToFirstFrameMs;
    state.counters["window_w"] = report.view.window.width();
    state.counters["window_h"] = report.view.window.height();
    state.counters["on_screen_pct"] = 100 * report.onScreen;
}

bool haveDisplay(benchmark::State& state) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("no X display: run under scripts/x-session");
        return false;
    }
    return true;
}

// The pinnet's run in a child process: the application launched, the file opened
// through its loader half a second later.
Report runPinnet(const QString& path) {
    std::unique_ptr<glimmerdeck::PinnetDelegate> delegate;
    return inChild(
        path,
        [&] {
            orvel::Bundle::setMainBundleResourcePath(QStringLiteral(GLIMMERDECK_SOURCE_RESOURCES));
            delegate = std::make_unique<glimmerdeck::PinnetDelegate>();
            orvel::loadInterfaceFile(QStringLiteral("MainMenu"), delegate.get());
            delegate->applicationWillFinishLaunching();
            delegate->applicationDidFinishLaunching();
        },
        [&] {
            if (qEnvironmentVariableIsSet("BIG_PICTURE_SIZE_MODE"))
                glimmerdeck::Preferences::sharedPreferences().setInitialSizeOfImages(
                    quint64(qEnvironmentVariableIntValue("BIG_PICTURE_SIZE_MODE")));
            delegate->applicationOpenFile(path);
        },
        [&] {
            Showing showing;
            if (!delegate || !delegate->registry().tryLock()) return showing;
            for (glimmerdeck::PinnetWindow* w : delegate->registry().windows()) {
                if (w->isVisible()) showing = {w, w->frame().size().toSize(), w->cutOffset()};
            }
            delegate->registry().unlock();
            return showing;
        });
}

// What the pinnet showed of each picture, for the bare viewers to show the same.
std::array<View, 2> pinnetViews;

// The pinnet's view of the picture: the one its row measured, or, when a viewer's row
// runs without it (a filter chose the viewers alone), one from an untimed run of its
// own, so that every row shows the same part at the same size whatever ran before.
View viewFor(int which, const QString& path) {
    View& pinnet = pinnetViews[std::size_t(which)];
    if (pinnet.frame.isEmpty()) pinnet = runPinnet(path).view;
    if (!pinnet.frame.isEmpty()) return pinnet;
    const QSize size = QImageReader(path).size();
    std::fprintf(stderr, "the pinnet showed nothing: the viewers show the whole picture at its pixel size\n");
    return {size, size, QPoint()};
}

void BM_PinnetLoader(benchmark::State& state) {
    if (!haveDisplay(state)) return;
    const Picture& picture = pictureFile(int(state.range(0)));
    state.SetLabel(picture.label);
    Report report;
    for (auto _ : state) report = runPinnet(picture.path);
    pinnetViews[std::size_t(state.range(0))] = report.view;
    if (!showedPicture(state, report, "the pinnet")) return;
    publish(state, report);
}

// A window of the pinnet's size whose label holds the picture at the size the pinnet
// gave it, placed so that the window shows the same part.
std::unique_ptr<QWidget> viewerWindow(const View& view, QLabel** label) {
    auto window = std::make_unique<QWidget>();
    window->resize(view.window);
    *label = new QLabel(window.get());
    (*label)->setGeometry(QRect(-view.cut, view.frame));
    return window;
}

void BM_BareViewer(benchmark::State& state) {
    if (!haveDisplay(state)) return;
    const Picture& picture = pictureFile(int(state.range(0)));
    const QString path = picture.path;
    state.SetLabel(picture.label);
    const View view = viewFor(int(state.range(0)), path);
    Report report;
    for (auto _ : state) {
        std::unique_ptr<QWidget> window;
        report = inChild(
            path, [] {},
            [&] {
                QImageReader reader(path);
                QLabel* label = nullptr;
                window = viewerWindow(view, &label);
                label->setScaledContents(reader.size() != view.frame);
                label->setPixmap(QPixmap::fromImage(reader.read()));
                window->show();
            },
            [&] { return Showing{window && window->isVisible() ? window.get() : nullptr, view.frame, view.cut}; });
    }
    if (!showedPicture(state, report, "the bare viewer")) return;
    publish(state, report);
}

void BM_BareViewerDecodingAside(benchmark::State& state) {
    if (!haveDisplay(state)) return;
    const Picture& picture = pictureFile(int(state.range(0)));
    const QString path = picture.path;
    state.SetLabel(picture.label);
    const View view = viewFor(int(state.range(0)), path);
    Report report;
    for (auto _ : state) {
        std::unique_ptr<QWidget> window;
        QLabel* label = nullptr;
        std::thread decoder;
        report = inChild(
            path, [] {},
            [&] {
                window = viewerWindow(view, &label);
                // Decoded, and scaled to the size shown, on a thread of its own; the main
                // thread only shows the result.
                decoder = std::thread([&window, label, path, size = view.frame] {
                    QImage picture = QImageReader(path).read();
                    if (picture.size() != size) picture = picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                    QMetaObject::invokeMethod(label, [&window, label, picture = std::move(picture)]() mutable {
                        label->setPixmap(QPixmap::fromImage(std::move(picture)));
                        window->show();
                    });
                });
            },
            [&] { return Showing{window && window->isVisible() ? window.get() : nullptr, view.frame, view.cut}; });
    }
    if (!showedPicture(state, report, "the bare viewer decoding aside")) return;
    publish(state, report);
}

}  // namespace

BENCHMARK(BM_PinnetLoader)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareViewerDecodingAside)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareViewer)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
