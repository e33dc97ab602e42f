// Many pinnets of one small PNG (40 x 30), at 100, 500 and 1,000 (the rows' argument):
// opening them (asked for 50 at a time, as another program asks over the session bus,
// each batch once the windows have nearly caught up); File > Close All, until the
// pinnets have left the screen (BM_CloseAll) and until they are freed (BM_CloseAllFreed);
// a saved state of as many pinnets reopened over them, until the open ones have left the
// screen (BM_StateSwitchClosing) and until the state's are all open, which its loader
// starts one every 50 ms (BM_StateSwitchWhole); and quitting the real executable by the
// termination signal, until the process has ended, the preferences written; and opening
// 50 more with 100, 1,000 and 2,000 open already (BM_OpeningMore), which stays as cheap
// per pinnet as the count grows when nothing done per open walks the open ones. Beside each,
// a plain Qt program doing the same with as many frameless windows showing the picture:
// opening them all; closing them all (QWidget::close), then freeing them; closing them
// all and opening as many again; and quitting by QCoreApplication::quit() on the
// termination signal, as a Qt program does.
//
// The figure is the time per pinnet (per window for the peer): a count ten times larger
// that costs ten times as long costs as much per pinnet. Opening, Close All and the state
// switch run the application's own code (its delegate, tick, loaders and interface file)
// in a child process; quitting runs the executable. Each phase ends once the X server has
// done what was asked (a round trip after the last window is shown or gone); both programs
// learn that their windows are shown the same way, counting Qt's exposures as they come.
// The CPU time of the main thread in each phase is reported beside the wall time, and its
// ratio to the plain program's; beside Close All, the longest the main thread left its
// event loop unserved from the command until the windows are freed (a repeating 10 ms
// timer's longest interval), for both.
//
// Run under scripts/x-session, on a quiet machine, pinned if wanted (taskset); the load
// average before and after each row is reported.
#include "CpuAffinity.h"
#include "RunFigures.h"
#include "TemporaryHome.h"

#include "pinnet/PinnetWindow.h"
#include "PinnetApp.h"
#include "PinnetDelegate.h"
#include "settings/Preferences.h"

#include "platform/Bundle.h"
#include "platform/PropertyList.h"
#include "platform/widgets/InterfaceLoader.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int Batch = 50;
constexpr QSize PictureSize(40, 30);

double threadCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

void useHome(const QString& home) {
    bench::useHome(home);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
}

// The files every row uses: the picture, and a saved state of as many of its pinnets as
// the row has, cascaded as new ones are.
struct Files {
    QTemporaryDir folder;
    QString picture;
    QString state(int pinnets) {
        const QString path = folder.filePath(QStringLiteral("Many %1.plist").arg(pinnets));
        if (QFile::exists(path)) return path;
        QVariantList records;
        for (int i = 0; i < pinnets; ++i)
            records.append(QVariantMap{{QStringLiteral("URL"), QUrl::fromLocalFile(picture).toString()},
                                       {QStringLiteral("X"), 40 + (i * 17) % 1400},
                                       {QStringLiteral("Y"), 60 + (i * 13) % 800},
                                       {QStringLiteral("W"), PictureSize.width()},
                                       {QStringLiteral("H"), PictureSize.height()}});
        orvel::writePropertyListToFile(records, path, true, true);
        return path;
    }
};
Files& files() {
    static Files f;
    if (f.picture.isEmpty()) {
        f.picture = f.folder.filePath(QStringLiteral("small.png"));
        QImage picture(PictureSize, QImage::Format_RGB888);
        picture.fill(qRgb(130, 40, 70));
        picture.save(f.picture, "PNG");
    }
    return f;
}

// Runs the event loop until the condition holds (checked every `every` ms) or the time
// is up.
bool waitFor(const std::function<bool()>& condition, int milliseconds, int every = 2) {
    if (condition()) return true;
    QEventLoop loop;
    QTimer check;
    QElapsedTimer clock;
    clock.start();
    bool met = false;
    QObject::connect(&check, &QTimer::timeout, [&] {
        met = condition();
        if (met || clock.elapsed() > milliseconds) loop.quit();
    });
    check.start(every);
    loop.exec();
    return met;
}

// The longest time the main thread went without serving its event loop while a phase
// ran: the longest interval of a repeating 10 ms timer. The harness's own waits for the
// X server (syncWithServer) are left out of it.
class GapWatch {
public:
    GapWatch() {
        _timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&_timer, &QTimer::timeout, [this] { lap(); });
        _clock.start();
        _last = _clock.nsecsElapsed();
        _timer.start(10);
        current = this;
    }
    ~GapWatch() { current = nullptr; }
    double longestMs() {
        lap();
        return _longest / 1e6;
    }
    void pause() { lap(); }
    void resume() { _last = _clock.nsecsElapsed(); }
    static inline GapWatch* current = nullptr;

private:
    void lap() {
        const qint64 now = _clock.nsecsElapsed();
        _longest = std::max(_longest, now - _last);
        _last = now;
    }
    QTimer _timer;
    QElapsedTimer _clock;
    qint64 _last = 0, _longest = 0;
};

// A round trip: the X server has done everything asked of it before.
void syncWithServer() {
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        if (GapWatch::current) GapWatch::current->pause();
        xcb_connection_t* c = x11->connection();
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        if (GapWatch::current) GapWatch::current->resume();
    }
}

bool exposed(const QWidget* w) { return w->isVisible() && w->windowHandle() && w->windowHandle()->isExposed(); }

// What a phase cost: wall and main-thread CPU milliseconds.
struct Cost {
    double wallMs = -1, cpuMs = -1;
};
class Phase {
public:
    Phase() : _cpu(threadCpuMs()) { _wall.start(); }
    Cost done() const {
        syncWithServer();
        return {_wall.nsecsElapsed() / 1e6, threadCpuMs() - _cpu};
    }

private:
    QElapsedTimer _wall;
    double _cpu;
};

// The phases measured in one child process; a wall time of -1 is a phase that did not
// end within its time. Closing counts until the windows have left the screen, and until
// they are freed.
struct Costs {
    Cost open, closeAll, closeAllFreed, switchClose, switchWhole;
    int pinnets = 0;
    // The longest the main thread left its event loop unserved from Close All until the
    // pinnets were freed.
    double closeAllGapMs = -1;
};

// Runs `measure` in a child process with a home of its own and hands back what it found.
Costs inChild(const std::function<Costs()>& measure) {
    int channel[2];
    if (pipe(channel) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        QTemporaryDir home;
        useHome(home.path());
        const Costs costs = measure();
        [[maybe_unused]] const ssize_t written = write(channel[1], &costs, sizeof costs);
        std::fflush(nullptr);
        _exit(0);
    }
    close(channel[1]);
    Costs costs;
    if (read(channel[0], &costs, sizeof costs) != ssize_t(sizeof costs)) costs = {};
    close(channel[0]);
    waitpid(child, nullptr, 0);
    return costs;
}

// ---- the application ----

// Counts the windows Qt has exposed, each once, as their exposures come (the windows stay
// open while it counts): asking every open window at each check would cost the main
// thread more the more are open, and the figure would measure the check. Both programs
// count their windows so.
class Exposures : public QObject {
public:
    explicit Exposures(std::function<bool(const QWindow*)> counts) : _counts(std::move(counts)) {
        qApp->installEventFilter(this);
    }
    qsizetype count() const { return _exposed.size(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose) {
            if (const auto* w = qobject_cast<const QWindow*>(watched); w && w->isExposed() && _counts(w))
                _exposed.insert(w);
        }
        return false;
    }

private:
    std::function<bool(const QWindow*)> _counts;
    QSet<const QWindow*> _exposed;
};

bool isPinnet(const QWindow* w) { return qobject_cast<glimmerdeck::PinnetWindow*>(QWidget::find(w->winId())) != nullptr; }
// The plain program shows no other window.
bool anyWindow(const QWindow*) { return true; }


Costs measurePinnets(int pinnets) {
    const QString picture = files().picture, state = files().state(pinnets);
    int argc = 1;
    char name[] = "many-pinnets";
    char* argv[] = {name, nullptr};
    glimmerdeck::PinnetApp app(argc, argv);
    orvel::Bundle::setMainBundleResourcePath(QStringLiteral(GLIMMERDECK_SOURCE_RESOURCES));
    glimmerdeck::Preferences::sharedPreferences().setShouldShowInspector(false);
    auto delegate = std::make_unique<glimmerdeck::PinnetDelegate>();
    QWidget* root = orvel::loadInterfaceFile(QStringLiteral("MainMenu"), delegate.get());
    delegate->applicationWillFinishLaunching();
    delegate->applicationDidFinishLaunching();
    glimmerdeck::WindowRegistry& registry = delegate->registry();
    waitFor([&] { return delegate->mainMenuWindow() && exposed(delegate->mainMenuWindow()); }, 10000);

    const auto noPinnets = [&] {
        registry.lock();
        const bool none = registry.windows().isEmpty() && registry.windowsToRelease().isEmpty();
        registry.unlock();
        return none;
    };
    const auto open = [&] {
        const Exposures shown(isPinnet);
        qsizetype asked = 0;
        return waitFor([&] {
            if (asked < pinnets && shown.count() + 2 * Batch >= asked) {
                for (int i = 0; i < Batch; ++i) delegate->openDocument(picture);
                asked += Batch;
            }
            return shown.count() >= pinnets;
        }, 600000);
    };

    Costs costs;
    costs.pinnets = pinnets;
    Phase opening;
    if (!open()) return costs;
    costs.open = opening.done();

    // File > Close All, the item of the main interface file.
    QAction* closeAll = root ? root->findChild<QAction*>(QStringLiteral("actionCloseAll")) : nullptr;
    if (!closeAll) return costs;
    std::optional<GapWatch> gaps(std::in_place);
    Phase closing;
    closeAll->trigger();
    costs.closeAll = closing.done();
    if (!waitFor(noPinnets, 600000)) return costs;
    costs.closeAllFreed = closing.done();
    costs.closeAllGapMs = gaps->longestMs();
    gaps.reset();

    // A saved state over as many open pinnets: they go first, then the state's come.
    if (!open()) return costs;
    QList<QPointer<glimmerdeck::PinnetWindow>> before;
    registry.lock();
    for (glimmerdeck::PinnetWindow* w : registry.windows()) before.append(w);
    registry.unlock();
    Phase switching;
    const Exposures switched(isPinnet);
    delegate->openDocument(state);
    const bool closed = std::none_of(before.begin(), before.end(), [](const auto& w) { return w && w->isVisible(); });
    if (!closed) return costs;
    costs.switchClose = switching.done();
    if (!waitFor([&] { return switched.count() >= pinnets; }, 600000)) return costs;
    costs.switchWhole = switching.done();
    return costs;
}

// ---- the plain Qt program ----

// A frameless window showing the picture, as a pinnet is.
class PlainWindow : public QWidget {
public:
    PlainWindow(const QPixmap& picture, int index) : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), _picture(picture) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setGeometry(40 + (index * 17) % 1400, 60 + (index * 13) % 800, picture.width(), picture.height());
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawPixmap(0, 0, _picture); }

private:
    QPixmap _picture;
};

QList<QPointer<QWidget>> openPlainWindows(const QPixmap& picture, int count) {
    QList<QPointer<QWidget>> windows;
    for (int i = 0; i < count; ++i) {
        auto* w = new PlainWindow(picture, i);
        w->show();
        windows.append(w);
    }
    return windows;
}

// Closes every window, then frees them.
void closeAll(const QList<QPointer<QWidget>>& windows) {
    for (const QPointer<QWidget>& w : windows) {
        if (w) w->close();
    }
}
void freeAll(const QList<QPointer<QWidget>>& windows) {
    for (const QPointer<QWidget>& w : windows) delete w.data();
}

// The plain program's application object: closing its last window does not quit it.
std::unique_ptr<QApplication> plainApplication() {
    static int argc = 1;
    static char name[] = "plain-windows";
    static char* argv[] = {name, nullptr};
    auto app = std::make_unique<QApplication>(argc, argv);
    app->setQuitOnLastWindowClosed(false);
    return app;
}

Costs measurePlainWindows(int count) {
    const std::unique_ptr<QApplication> app = plainApplication();
    const QPixmap picture(files().picture);
    Costs costs;
    costs.pinnets = count;

    Phase opening;
    std::optional<Exposures> shown(std::in_place, anyWindow);
    QList<QPointer<QWidget>> windows = openPlainWindows(picture, count);
    if (!waitFor([&] { return shown->count() >= count; }, 600000)) return costs;
    costs.open = opening.done();

    std::optional<GapWatch> gaps(std::in_place);
    Phase closing;
    closeAll(windows);
    costs.closeAll = closing.done();
    freeAll(windows);
    costs.closeAllFreed = closing.done();
    costs.closeAllGapMs = gaps->longestMs();
    gaps.reset();

    shown.emplace(anyWindow);
    windows = openPlainWindows(picture, count);
    if (!waitFor([&] { return shown->count() >= count; }, 600000)) return costs;
    Phase switching;
    closeAll(windows);
    costs.switchClose = switching.done();
    freeAll(windows);
    shown.emplace(anyWindow);
    const QList<QPointer<QWidget>> next = openPlainWindows(picture, count);
    if (!waitFor([&] { return shown->count() >= count; }, 600000)) return costs;
    costs.switchWhole = switching.done();
    return costs;
}

// The plain program run on its own for the quit: its windows shown, it quits as Qt
// programs do when the termination signal comes.
int quitPipe[2];
int runPlainProgram(int count) {
    const std::unique_ptr<QApplication> app = plainApplication();
    if (pipe(quitPipe) != 0) return 1;
    std::signal(SIGTERM, [](int) { [[maybe_unused]] const ssize_t n = write(quitPipe[1], "q", 1); });
    QSocketNotifier notifier(quitPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [] { QCoreApplication::quit(); });
    const QList<QPointer<QWidget>> windows = openPlainWindows(QPixmap(files().picture), count);
    return app->exec();
}

// ---- opening more with many open ----

// With `already` pinnets open (asked for in batches, as opening asks), the cost of
// opening one batch more.
Costs measureMorePinnets(int already) {
    const QString picture = files().picture;
    int argc = 1;
    char name[] = "more-pinnets";
    char* argv[] = {name, nullptr};
    glimmerdeck::PinnetApp app(argc, argv);
    orvel::Bundle::setMainBundleResourcePath(QStringLiteral(GLIMMERDECK_SOURCE_RESOURCES));
    glimmerdeck::Preferences::sharedPreferences().setShouldShowInspector(false);
    auto delegate = std::make_unique<glimmerdeck::PinnetDelegate>();
    orvel::loadInterfaceFile(QStringLiteral("MainMenu"), delegate.get());
    delegate->applicationWillFinishLaunching();
    delegate->applicationDidFinishLaunching();
    waitFor([&] { return delegate->mainMenuWindow() && exposed(delegate->mainMenuWindow()); }, 10000);
    const Exposures shown(isPinnet);

    Costs costs;
    costs.pinnets = Batch;
    qsizetype asked = 0;
    if (!waitFor([&] {
            if (asked < already && shown.count() + 2 * Batch >= asked) {
                for (int i = 0; i < Batch; ++i) delegate->openDocument(picture);
                asked += Batch;
            }
            return shown.count() >= already;
        }, 600000))
        return costs;
    // Settled: what the last ones set going is done.
    waitFor([] { return false; }, 500);

    Phase opening;
    for (int i = 0; i < Batch; ++i) delegate->openDocument(picture);
    if (!waitFor([&] { return shown.count() >= already + Batch; }, 60000)) return costs;
    costs.open = opening.done();
    return costs;
}

Costs measureMorePlainWindows(int already) {
    const std::unique_ptr<QApplication> app = plainApplication();
    const QPixmap picture(files().picture);
    Costs costs;
    costs.pinnets = Batch;
    const Exposures shown(anyWindow);
    const QList<QPointer<QWidget>> before = openPlainWindows(picture, already);
    if (!waitFor([&] { return shown.count() >= already; }, 600000, 20)) return costs;
    waitFor([] { return false; }, 500);

    Phase opening;
    const QList<QPointer<QWidget>> more = openPlainWindows(picture, Batch);
    if (!waitFor([&] { return shown.count() >= already + Batch; }, 60000)) return costs;
    costs.open = opening.done();
    return costs;
}

// ---- quitting ----

// How many client windows of the process the window manager lists (_NET_CLIENT_LIST,
// each window's _NET_WM_PID), asked in one pipelined round.
qsizetype clientWindowsOf(xcb_connection_t* c, qint64 pid) {
    const auto atom = [c](const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, quint16(strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return a;
    };
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_get_property_reply_t* list =
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 1 << 16), nullptr);
    if (!list) return 0;
    const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(list));
    const xcb_atom_t pidAtom = atom("_NET_WM_PID");
    std::vector<xcb_get_property_cookie_t> asked;
    for (int i = 0; i < xcb_get_property_value_length(list) / 4; ++i)
        asked.push_back(xcb_get_property(c, 0, windows[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1));
    std::free(list);
    qsizetype count = 0;
    for (const xcb_get_property_cookie_t& cookie : asked) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr);
        if (reply && xcb_get_property_value_length(reply) == 4 &&
            *static_cast<const quint32*>(xcb_get_property_value(reply)) == quint32(pid))
            ++count;
        std::free(reply);
    }
    return count;
}

// The executable measured: the build's, or another named by GLIMMERDECK_BENCH_EXECUTABLE
// (an older build, to compare).
QString executable() {
    const QString other = qEnvironmentVariable("GLIMMERDECK_BENCH_EXECUTABLE");
    return other.isEmpty() ? QStringLiteral(GLIMMERDECK_EXECUTABLE) : other;
}

// Quits a program with as many windows by the termination signal: the milliseconds from
// the signal to the end of the process (-1 when it did not end within a minute).
struct QuitCost {
    double ms = -1;
    bool preferencesWritten = false;
};

QuitCost measureQuit(int pinnets, bool ours) {
    QuitCost cost;
    int channel[2];
    if (pipe(channel) != 0) return cost;
    const pid_t driver = fork();
    if (driver == 0) {
        close(channel[0]);
        QTemporaryDir home;
        useHome(home.path());
        int argc = 1;
        char name[] = "quit-driver";
        char* argv[] = {name, nullptr};
        QCoreApplication application(argc, argv);
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        const QString preferences = home.filePath(QStringLiteral("config/Glimmerdeck/Glimmerdeck.plist"));
        QDir().mkpath(QFileInfo(preferences).absolutePath());
        orvel::writePropertyListToFile(QVariantMap{{QStringLiteral("ShowInspector"), false}}, preferences, true, true);
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        if (ours)
            program.start(executable(), {});
        else
            program.start(QCoreApplication::applicationFilePath(),
                          {QStringLiteral("--plain-windows"), QString::number(pinnets)});
        program.waitForStarted(10000);
        qsizetype asked = 0;
        const bool shown = waitFor([&] {
            const qsizetype count = clientWindowsOf(c, program.processId());
            if (ours && asked < pinnets && count + 2 * Batch >= asked) {
                QDBusMessage call = QDBusMessage::createMethodCall(
                    QStringLiteral("org.glimmerdeck.Glimmerdeck"), QStringLiteral("/org/glimmerdeck/Glimmerdeck"),
                    QStringLiteral("org.glimmerdeck.Glimmerdeck"), QStringLiteral("openFiles"));
                call.setArguments({QStringList(Batch, files().picture)});
                const QDBusMessage answer = QDBusConnection::sessionBus().call(call, QDBus::Block, 30000);
                if (answer.type() == QDBusMessage::ReplyMessage && answer.arguments().value(0).toBool()) asked += Batch;
            }
            // Ours has its menu-bar window besides.
            return count >= pinnets + (ours ? 1 : 0);
        }, 600000, 100);
        if (shown) {
            // Settled: nothing left to draw.
            waitFor([] { return false; }, 1000);
            QFile::remove(preferences);
            QElapsedTimer quitting;
            quitting.start();
            ::kill(pid_t(program.processId()), SIGTERM);
            if (program.waitForFinished(60000)) cost.ms = quitting.nsecsElapsed() / 1e6;
            cost.preferencesWritten = orvel::propertyListFromFile(preferences).toMap().contains(QStringLiteral("Grid"));
        }
        program.kill();
        program.waitForFinished(5000);
        xcb_disconnect(c);
        [[maybe_unused]] const ssize_t written = write(channel[1], &cost, sizeof cost);
        std::fflush(nullptr);
        _exit(0);
    }
    close(channel[1]);
    if (read(channel[0], &cost, sizeof cost) != ssize_t(sizeof cost)) cost = {};
    close(channel[0]);
    waitpid(driver, nullptr, 0);
    return cost;
}

// ---- the rows ----

bool haveDisplay(benchmark::State& state) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("no X display: run under scripts/x-session");
        return false;
    }
    return true;
}

// Each count's phases are measured once, by the first row that needs them.
const std::pair<Costs, Costs>& costsFor(int pinnets) {
    static std::map<int, std::pair<Costs, Costs>> measured;
    auto found = measured.find(pinnets);
    if (found == measured.end()) {
        // Written before the children start, which share them.
        files().state(pinnets);
        const Costs ours = inChild([pinnets] { return measurePinnets(pinnets); });
        const Costs plain = inChild([pinnets] { return measurePlainWindows(pinnets); });
        found = measured.emplace(pinnets, std::pair{ours, plain}).first;
    }
    return found->second;
}

void report(benchmark::State& state, int pinnets, const Cost& ours, const Cost& plain) {
    if (ours.wallMs < 0 || plain.wallMs < 0) {
        state.SkipWithError(ours.wallMs < 0 ? "the pinnets did not get there in time" : "the plain windows did not");
        return;
    }
    state.counters["ours_ms"] = ours.wallMs;
    state.counters["ours_ms_per_pinnet"] = ours.wallMs / pinnets;
    state.counters["ours_cpu_ms_per_pinnet"] = ours.cpuMs / pinnets;
    state.counters["plain_qt_ms"] = plain.wallMs;
    state.counters["plain_qt_ms_per_window"] = plain.wallMs / pinnets;
    state.counters["plain_qt_cpu_ms_per_window"] = plain.cpuMs / pinnets;
    state.counters["ours_over_plain_qt"] = ours.wallMs / plain.wallMs;
    if (ours.cpuMs > 0 && plain.cpuMs > 0) state.counters["ours_cpu_over_plain_qt_cpu"] = ours.cpuMs / plain.cpuMs;
}

template <Cost Costs::*phase>
void BM_Phase(benchmark::State& state) {
    if (!haveDisplay(state)) return;
    const int pinnets = int(state.range(0));
    const double loadBefore = bench::loadAverage();
    for (auto _ : state) {
        const auto& [ours, plain] = costsFor(pinnets);
        state.SetIterationTime(std::max(0.0, (ours.*phase).wallMs) / 1e3);
        report(state, pinnets, ours.*phase, plain.*phase);
    }
    state.counters["load_before"] = loadBefore;
    state.counters["load_after"] = bench::loadAverage();
}

void BM_Opening(benchmark::State& state) { BM_Phase<&Costs::open>(state); }
// Until the pinnets have left the screen, and until they are freed; beside them, the
// longest the main thread left its event loop unserved meanwhile.
void reportCloseAllGaps(benchmark::State& state) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) return;
    const auto& [ours, plain] = costsFor(int(state.range(0)));
    state.counters["ours_longest_gap_ms"] = ours.closeAllGapMs;
    state.counters["plain_qt_longest_gap_ms"] = plain.closeAllGapMs;
}
void BM_CloseAll(benchmark::State& state) {
    BM_Phase<&Costs::closeAll>(state);
    reportCloseAllGaps(state);
}
void BM_CloseAllFreed(benchmark::State& state) {
    BM_Phase<&Costs::closeAllFreed>(state);
    reportCloseAllGaps(state);
}
// Until the pinnets open before have left the screen, and until the state's are all open
// (the state's loader starts one every 50 ms).
void BM_StateSwitchClosing(benchmark::State& state) { BM_Phase<&Costs::switchClose>(state); }
void BM_StateSwitchWhole(benchmark::State& state) { BM_Phase<&Costs::switchWhole>(state); }

// Opening 50 more with as many open as the row's argument.
void BM_OpeningMore(benchmark::State& state) {
    if (!haveDisplay(state)) return;
    const int already = int(state.range(0));
    files();
    const double loadBefore = bench::loadAverage();
    for (auto _ : state) {
        const Costs ours = inChild([already] { return measureMorePinnets(already); });
        const Costs plain = inChild([already] { return measureMorePlainWindows(already); });
        state.SetIterationTime(std::max(0.0, ours.open.wallMs) / 1e3);
        report(state, Batch, ours.open, plain.open);
    }
    state.counters["open_before"] = already;
    state.counters["load_before"] = loadBefore;
    state.counters["load_after"] = bench::loadAverage();
}

void BM_Quit(benchmark::State& state) {
    if (!haveDisplay(state)) return;
    const int pinnets = int(state.range(0));
    files();
    const double loadBefore = bench::loadAverage();
    for (auto _ : state) {
        const QuitCost ours = measureQuit(pinnets, true);
        const QuitCost plain = measureQuit(pinnets, false);
        state.SetIterationTime(std::max(0.0, ours.ms) / 1e3);
        if (!ours.preferencesWritten) state.SkipWithError("the quit did not write the preferences");
        report(state, pinnets, {ours.ms, 0}, {plain.ms, 0});
        // The CPU of another process: not measured here.
        state.counters.erase("ours_cpu_ms_per_pinnet");
        state.counters.erase("plain_qt_cpu_ms_per_window");
    }
    state.counters["load_before"] = loadBefore;
    state.counters["load_after"] = bench::loadAverage();
}

void counts(benchmark::internal::Benchmark* b) {
    b->Arg(100)->Arg(500)->Arg(1000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_Opening)->Apply(counts);
BENCHMARK(BM_CloseAll)->Apply(counts);
BENCHMARK(BM_CloseAllFreed)->Apply(counts);
BENCHMARK(BM_StateSwitchClosing)->Apply(counts);
BENCHMARK(BM_StateSwitchWhole)->Apply(counts);
BENCHMARK(BM_Quit)->Apply(counts);
BENCHMARK(BM_OpeningMore)->Arg(100)->Arg(1000)->Arg(2000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--plain-windows") == 0) return runPlainProgram(std::atoi(argv[2]));
    bench::reportCpuAffinity();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
