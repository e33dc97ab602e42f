// How long the running program leaves another program waiting while it serves large
// requests: the longest gap between the answers of a session-bus call made every 20 ms
// (an openURL that opens nothing, answered on the main thread), while the program is
// given one of these, beside a bare Qt D-Bus server (this program run with --peer: the
// same methods, answered at once, and Save As as a plain Qt program does it, QImageWriter
// into a QSaveFile on a thread of its own) given the same:
//
//   0  openFiles with 10,000 paths of files that do not exist
//   1  openURL with a URL of 20 MB
//   2  openFiles with one path of 20 MB
//   3  Save As of an 8000 x 8000 picture to JPEG (ours through its File menu and panel,
//      driven with xdotool as a person would)
//   4  all of them at once
//
// Each row starts its program afresh in a new home and reports max_gap_ms (the longest
// gap, from the moment the request is made until it is answered and the saved file is
// in place, and half a second more), answered_ms (when the last bus request was
// answered), saved_ms (when the saved file was in place) and the pings made. The load
// of the machine at the start is in the context.
//
// Run under scripts/x-session, quiet and pinned (taskset). GLIMMERDECK_BENCH_EXECUTABLE
// names another build of the executable to measure (an older one, to compare).
#include "CpuAffinity.h"
#include "TemporaryHome.h"

#include "support/BigPictures.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QSaveFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

const QString objectPath = QStringLiteral("/org/glimmerdeck/Glimmerdeck");
const QString interfaceName = QStringLiteral("org.glimmerdeck.Glimmerdeck");
const QString ourService = QStringLiteral("org.glimmerdeck.Glimmerdeck");
const QString peerService = QStringLiteral("org.glimmerdeck.BenchPeer");

constexpr int Side = 8000;
constexpr qsizetype HugeText = qsizetype(20) << 20;
constexpr int ManyPaths = 10000;

enum Case { OpenFiles, HugeURL, HugePath, SaveAs, All };
const char* const caseNames[] = {"openFiles of 10,000 missing paths", "openURL of a 20 MB URL",
                                 "openFiles of a 20 MB path", "Save As of 8000 x 8000 to JPEG", "all at once"};

QString executable() {
    const QString other = qEnvironmentVariable("GLIMMERDECK_BENCH_EXECUTABLE");
    return other.isEmpty() ? QStringLiteral(GLIMMERDECK_EXECUTABLE) : other;
}

QDBusMessage methodCall(const QString& service, const QString& method, const QVariantList& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, objectPath, interfaceName, method);
    message.setArguments(arguments);
    return message;
}

// A call made on a connection of its own from a thread of its own, so that neither this
// program's main thread nor another call holds it up.
class CallAside {
public:
    CallAside(QString service, QString method, QVariantList arguments) {
        _thread = std::thread([this, service = std::move(service), method = std::move(method),
                               arguments = std::move(arguments)] {
            const QString name = QStringLiteral("aside-%1").arg(quintptr(this));
            {
                QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
                QElapsedTimer answer;
                answer.start();
                const QDBusMessage reply = bus.call(methodCall(service, method, arguments), QDBus::Block, 120000);
                _answeredMs = reply.type() == QDBusMessage::ReplyMessage ? answer.nsecsElapsed() / 1e6 : -1;
            }
            QDBusConnection::disconnectFromBus(name);
            _done = true;
        });
    }
    ~CallAside() { _thread.join(); }
    bool done() const { return _done; }
    double answeredMs() const { return _answeredMs; }

private:
    std::thread _thread;
    std::atomic<bool> _done{false};
    std::atomic<double> _answeredMs{-1};
};

// Calls openURL with an empty text every 20 ms, each answered before the next goes out,
// and keeps the longest gap between two answers.
class Pinger {
public:
    explicit Pinger(const QString& service) {
        _thread = std::thread([this, service] {
            const QString name = QStringLiteral("pinger");
            {
                QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
                const QDBusMessage ping = methodCall(service, QStringLiteral("openURL"), {QString(), QString(), 0.0});
                QElapsedTimer clock;
                clock.start();
                double last = -1;
                while (!_stop) {
                    const double asked = clock.nsecsElapsed() / 1e6;
                    bus.call(ping, QDBus::Block, 60000);
                    const double answered = clock.nsecsElapsed() / 1e6;
                    if (last >= 0) _maxGapMs = std::max(_maxGapMs.load(), answered - last);
                    last = answered;
                    ++_pings;
                    const double next = asked + 20 - clock.nsecsElapsed() / 1e6;
                    if (next > 0) std::this_thread::sleep_for(std::chrono::microseconds(qint64(next * 1000)));
                }
            }
            QDBusConnection::disconnectFromBus(name);
        });
    }
    ~Pinger() { stop(); }
    void stop() {
        _stop = true;
        if (_thread.joinable()) _thread.join();
    }
    double maxGapMs() const { return _maxGapMs; }
    int pings() const { return _pings; }

private:
    std::thread _thread;
    std::atomic<bool> _stop{false};
    std::atomic<double> _maxGapMs{0};
    std::atomic<int> _pings{0};
};

QString run(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The first visible window of the process whose name matches.
QString windowOf(qint64 pid, const QString& name) {
    return run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                                           QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"), name})
        .section(u'\n', 0, 0);
}

template <typename Condition>
bool waitFor(Condition condition, int ms) {
    QElapsedTimer since;
    since.start();
    while (since.elapsed() < ms) {
        if (condition()) return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

// What a row saw.
struct Seen {
    double maxGapMs = -1, answeredMs = 0, savedMs = -1;
    int pings = 0;
    std::string error;
};

// The picture Save As writes, made once: a smooth camera-like JPEG.
const QString& sourcePicture() {
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString file = folder.filePath(QStringLiteral("big.jpg"));
        return testsupport::writeLargeJpeg(file, Side, Side) ? file : QString();
    }();
    return path;
}

QStringList missingPaths(const QString& folder) {
    QStringList paths;
    for (int i = 0; i < ManyPaths; ++i) paths.append(folder + QStringLiteral("/missing-%1.png").arg(i));
    return paths;
}

// Makes the requests of the case to the service; Save As is `save`. Measures from then
// until every request is answered and `saved` tells the file is in place, and half a
// second more.
Seen measureRequests(int which, const QString& service, const QString& folder, const std::function<bool()>& save,
                     const std::function<bool()>& saved) {
    Seen seen;
    Pinger pinger(service);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const QString huge(HugeText, u'x');
    std::vector<std::unique_ptr<CallAside>> calls;
    QElapsedTimer since;
    since.start();
    if (which == OpenFiles || which == All)
        calls.push_back(std::make_unique<CallAside>(service, QStringLiteral("openFiles"), QVariantList{missingPaths(folder)}));
    if (which == HugeURL || which == All)
        calls.push_back(std::make_unique<CallAside>(
            service, QStringLiteral("openURL"), QVariantList{QStringLiteral("http://127.0.0.1:9/") + huge, QString(), 0.0}));
    if (which == HugePath || which == All)
        calls.push_back(std::make_unique<CallAside>(service, QStringLiteral("openFiles"), QVariantList{QStringList{u'/' + huge}}));
    const bool saving = which == SaveAs || which == All;
    if (saving && !save()) seen.error = "Save As could not be asked for";
    const bool ended = waitFor(
        [&] {
            const bool answered = std::all_of(calls.begin(), calls.end(), [](const auto& c) { return c->done(); });
            if (saving && seen.savedMs < 0 && saved()) seen.savedMs = since.nsecsElapsed() / 1e6;
            return answered && (!saving || seen.savedMs >= 0);
        },
        120000);
    if (!ended && seen.error.empty()) seen.error = "the requests did not end within two minutes";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    pinger.stop();
    seen.maxGapMs = pinger.maxGapMs();
    seen.pings = pinger.pings();
    for (const auto& call : calls) {
        if (call->answeredMs() < 0) seen.error = "a request got no answer";
        seen.answeredMs = std::max(seen.answeredMs, call->answeredMs());
    }
    return seen;
}

bool answers(const QString& service) {
    return QDBusConnection::sessionBus()
               .call(methodCall(service, QStringLiteral("openURL"), {QString(), QString(), 0.0}), QDBus::Block, 2000)
               .type() == QDBusMessage::ReplyMessage;
}

void quit(QProcess& process) {
    process.terminate();
    if (!process.waitForFinished(20000)) process.kill();
    process.waitForFinished(5000);
}

// Ours: the executable started in the folder the save panel opens on, with the picture on
// its command line for Save As.
Seen runOurs(int which) {
    QTemporaryDir home;
    const QString out = home.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    const bool saving = which == SaveAs || which == All;
    QProcess app;
    app.setProcessEnvironment(bench::environmentWithHome(home.path()));
    app.setWorkingDirectory(out);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(executable(), saving ? QStringList{sourcePicture()} : QStringList{});
    Seen seen;
    if (!app.waitForStarted(10000) || !waitFor([] { return answers(ourService); }, 30000)) {
        seen.error = "the program did not start";
        quit(app);
        return seen;
    }
    const QString target = out + QStringLiteral("/big.jpg");
    QString panel;
    if (saving) {
        // Its pinnet shown and settled, the panel opened from the File menu (its last
        // item), on the picture's own name in the working folder.
        const qint64 pid = app.processId();
        QString bar;
        if (!waitFor([&] { return !windowOf(pid, QStringLiteral("^big.jpg$")).isEmpty(); }, 60000) ||
            !waitFor([&] { return !(bar = windowOf(pid, QStringLiteral("^Glimmerdeck$"))).isEmpty(); }, 10000)) {
            seen.error = "the picture or the menu bar did not show";
            quit(app);
            return seen;
        }
        std::this_thread::sleep_for(std::chrono::seconds(2));
        run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), bar, QStringLiteral("100"),
                                        QStringLiteral("8"), QStringLiteral("click"), QStringLiteral("1")});
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Return")});
        if (!waitFor([&] { return !(panel = windowOf(pid, QStringLiteral("^Save As"))).isEmpty(); }, 10000)) {
            seen.error = "the save panel did not open";
            quit(app);
            return seen;
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    seen = measureRequests(
        which, ourService, home.path(),
        [&] {
            run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
            return true;
        },
        [&] { return QFileInfo(target).size() > 0; });
    quit(app);
    return seen;
}

// The peer: this program run with --peer, given the picture to decode before it answers.
Seen runPeer(int which) {
    QTemporaryDir home;
    const QString target = home.filePath(QStringLiteral("big.jpg"));
    QProcess peer;
    peer.setProcessChannelMode(QProcess::ForwardedChannels);
    peer.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--peer"), sourcePicture()});
    Seen seen;
    if (!peer.waitForStarted(10000) || !waitFor([] { return answers(peerService); }, 60000)) {
        seen.error = "the peer did not start";
        quit(peer);
        return seen;
    }
    seen = measureRequests(
        which, peerService, home.path(),
        [&] {
            return QDBusConnection::sessionBus()
                       .call(methodCall(peerService, QStringLiteral("saveAs"), {target}), QDBus::Block, 10000)
                       .type() == QDBusMessage::ReplyMessage;
        },
        [&] { return QFileInfo(target).size() > 0; });
    quit(peer);
    return seen;
}

std::string machineLoad() {
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toStdString() : std::string("?");
}

void measure(benchmark::State& state, bool ours) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !QDBusConnection::sessionBus().isConnected()) {
        state.SkipWithError("no X display or session bus: run under scripts/x-session");
        return;
    }
    const int which = int(state.range(0));
    if ((which == SaveAs || which == All) && sourcePicture().isEmpty()) {
        state.SkipWithError("the picture could not be written");
        return;
    }
    state.SetLabel(caseNames[which]);
    Seen seen;
    for (auto _ : state) seen = ours ? runOurs(which) : runPeer(which);
    if (!seen.error.empty()) {
        state.SkipWithError(seen.error.c_str());
        return;
    }
    state.counters["max_gap_ms"] = seen.maxGapMs;
    state.counters["answered_ms"] = seen.answeredMs;
    state.counters["saved_ms"] = seen.savedMs;
    state.counters["pings"] = seen.pings;
}

void BM_Glimmerdeck(benchmark::State& state) { measure(state, true); }
void BM_BareQtDBusServer(benchmark::State& state) { measure(state, false); }

BENCHMARK(BM_Glimmerdeck)->DenseRange(OpenFiles, All)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareQtDBusServer)->DenseRange(OpenFiles, All)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// The peer's server: the same methods, answered at once; Save As encodes the decoded
// picture on a thread of its own, as a plain Qt program would.
class BarePeer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.glimmerdeck.Glimmerdeck")
public:
    explicit BarePeer(QImage picture) : _picture(std::move(picture)) {}
    ~BarePeer() override {
        for (std::thread& writer : _writers) writer.join();
    }

public slots:
    Q_SCRIPTABLE bool openURL(const QString&, const QString&, double) { return false; }
    Q_SCRIPTABLE bool openFiles(const QStringList&) { return true; }
    Q_SCRIPTABLE void activate() {}
    Q_SCRIPTABLE void saveAs(const QString& path) {
        _writers.emplace_back([picture = _picture, path] {
            QSaveFile file(path);
            if (!file.open(QIODevice::WriteOnly)) return;
            QImageWriter writer(&file, "jpeg");
            writer.setQuality(100);
            if (writer.write(picture)) file.commit();
        });
    }

private:
    QImage _picture;
    std::vector<std::thread> _writers;
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--peer") {
        // A picture of 256 MB decoded, as ours decodes it.
        QImageReader::setAllocationLimit(0);
        BarePeer peer{QImage(QString::fromLocal8Bit(argv[2]))};
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.registerObject(objectPath, &peer, QDBusConnection::ExportScriptableSlots) ||
            !bus.registerService(peerService))
            return 1;
        return app.exec();
    }
    benchmark::Initialize(&argc, argv);
    bench::reportCpuAffinity();
    benchmark::AddCustomContext("load_at_start", machineLoad());
    benchmark::AddCustomContext("executable", executable().toStdString());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#include "RequestStallsBench.moc"
