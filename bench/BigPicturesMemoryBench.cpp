// Big pictures given to the real program on its command line, beside a plain Qt viewer
// given the same files (each decoded with QImageReader on its main thread and shown at
// its pixel size in a QLabel window of its own), and feh when it is installed. For each
// program: its peak resident memory (VmHWM) above the same program started without a
// picture, per opened picture and as a multiple of the picture's decoded raster; how long
// until every picture is on the screen; the longest its main thread left a request
// unanswered meanwhile (for ours the session bus's answer to an openURL call that opens
// nothing; for the viewer the largest gap between two ticks of a 25 Hz timer on its main
// thread); and how long quitting takes after the termination signal.
//
// The pictures (the rows' argument): 0, one 8000 x 8000 RGBA PNG of zeros (249 KB,
// 256 MB decoded); 1, eight of them; 2, eight 1,054-byte BMPs whose headers declare
// 8000 x 8000 x 32 and hold no pixels (nothing should open, and nothing be spent);
// 3, a 108-megapixel (12000 x 9000) JPEG, as a phone camera writes; 4, the same photo
// written progressive, whose decoder keeps every block's coefficients at the full size
// (about 324 MB) whatever scale it is read at; 5, a progressive JPEG of 1.5 KB whose
// header declares 32000 x 32000 (2 GB of coefficients, one scan of empty blocks): ours
// refuses it from its structure ("Failed:" in its log, nothing spent), the viewers are
// waited for until they show it or end.
//
// Run under scripts/x-session, on a quiet machine: each row starts its program afresh in
// a new home, one at a time.
#include "ProgramRuns.h"
#include "TemporaryHome.h"

#include "support/BigPictures.h"
#include "support/HostilePictures.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double MB = 1024.0 * 1024.0;

struct PictureSet {
    QStringList files;
    QStringList names;     // the pinnet windows' titles
    double rasterBytes;    // of one picture, decoded
    bool opens;            // whether a picture should open at all
    bool peersShow = false;  // whether the viewers show what ours refuses
    std::string label;
};

const PictureSet& pictures(int which) {
    static QTemporaryDir folder;
    static PictureSet sets[6];
    PictureSet& set = sets[which];
    if (!set.files.isEmpty()) return set;
    if (which <= 1) {
        const QString first = folder.filePath(QStringLiteral("zero0.png"));
        if (!QFile::exists(first)) bench::writeFile(first, testsupport::zeroPng(8000, 8000));
        for (int i = 0; i < (which == 0 ? 1 : 8); ++i) {
            const QString name = QStringLiteral("zero%1.png").arg(i);
            if (i > 0) QFile::copy(first, folder.filePath(name));
            set.files.append(folder.filePath(name));
            set.names.append(name);
        }
        set.rasterBytes = 8000.0 * 8000 * 4;
        set.opens = true;
        set.label = which == 0 ? "one 8000x8000 RGBA PNG of zeros" : "eight 8000x8000 RGBA PNGs of zeros";
    } else if (which == 2) {
        for (int i = 0; i < 8; ++i) {
            const QString name = QStringLiteral("liar%1.bmp").arg(i);
            QFile file(folder.filePath(name));
            if (file.open(QIODevice::WriteOnly)) file.write(testsupport::lyingBmp());
            set.files.append(file.fileName());
            set.names.append(name);
        }
        set.rasterBytes = 8000.0 * 8000 * 4;
        set.opens = false;
        set.label = "eight 1054-byte BMPs declaring 8000x8000x32";
    } else if (which <= 4) {
        const bool progressive = which == 4;
        const QString name = progressive ? QStringLiteral("phone-progressive.jpg") : QStringLiteral("phone.jpg");
        const QString path = folder.filePath(name);
        testsupport::writeLargeJpeg(path, 12000, 9000, progressive);
        set.files.append(path);
        set.names.append(name);
        set.rasterBytes = 6000.0 * 4500 * 3;  // decoded at half its size, three bytes a pixel
        set.opens = true;
        set.label = progressive ? "one 12000x9000 progressive JPEG" : "one 12000x9000 JPEG";
    } else {
        const QString path = folder.filePath(QStringLiteral("crafted.jpg"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) file.write(testsupport::craftedProgressiveJpeg(32000, 32000));
        set.files.append(path);
        set.names.append(QStringLiteral("crafted.jpg"));
        set.rasterBytes = 32000.0 * 32000;  // gray, one byte a pixel, at its declared size
        set.opens = false;
        set.peersShow = true;
        set.label = "one 1.5 KB progressive JPEG declaring 32000x32000";
    }
    char size[64];
    std::snprintf(size, sizeof size, ", %.0f KB each", double(QFile(set.files.first()).size()) / 1024);
    set.label += size;
    return set;
}

// What each program is measured against: the same program showing a picture of one pixel.
const PictureSet& tinyPicture() {
    static QTemporaryDir folder;
    static PictureSet set;
    if (set.files.isEmpty()) {
        const QString path = folder.filePath(QStringLiteral("tiny.png"));
        bench::writeFile(path, testsupport::zeroPng(1, 1));
        set.files.append(path);
        set.names.append(QStringLiteral("tiny.png"));
        set.rasterBytes = 4;
        set.opens = true;
    }
    return set;
}

struct Run {
    double peakMB = -1;
    double shownAfterMs = -1;
    double maxStallMs = -1;
    double quitMs = -1;
    int failed = 0;
};

// The bus's answer to a request that opens nothing: the main thread's latency.
double busAnswerMs() {
    QElapsedTimer answer;
    answer.start();
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.glimmerdeck.Glimmerdeck"),
                                                       QStringLiteral("/org/glimmerdeck/Glimmerdeck"),
                                                       QStringLiteral("org.glimmerdeck.Glimmerdeck"),
                                                       QStringLiteral("openURL"));
    call << QString() << QString() << 0.0;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 30000);
    return reply.type() == QDBusMessage::ReplyMessage ? answer.nsecsElapsed() / 1e6 : -1;
}

enum class Program { Ours, Viewer, Feh };

Run runProgram(Program program, const PictureSet& set) {
    Run run;
    QTemporaryDir home;
    const QProcessEnvironment env = bench::environmentWithHome(home.path());
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    switch (program) {
    case Program::Ours: process.start(QStringLiteral(GLIMMERDECK_EXECUTABLE), set.files); break;
    case Program::Viewer:
        process.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--viewer")} + set.files);
        break;
    case Program::Feh:
        process.start(QStringLiteral("feh"), QStringList{QStringLiteral("--multiwindow")} + set.files);
        break;
    }
    if (!process.waitForStarted(10000)) return run;
    const qint64 pid = process.processId();
    QElapsedTimer since;
    since.start();
    QString log;
    const auto allShown = [&] {
        if (!set.opens && (program == Program::Ours || !set.peersShow)) {
            log += QString::fromUtf8(process.readAllStandardError());
            return program != Program::Ours || log.count(QStringLiteral("Failed: ")) >= set.files.size();
        }
        const QSet<QString> names = bench::windowNames(pid);
        return std::all_of(set.names.begin(), set.names.end(),
                           [&names](const QString& name) { return bench::showsFile(names, name); });
    };
    double shownAt = -1;
    while (since.elapsed() < 120000 && process.state() == QProcess::Running) {
        // Without an event loop, the pipes are read only when waited on.
        process.waitForReadyRead(1);
        if (program == Program::Ours) {
            const double answer = busAnswerMs();
            if (answer >= 0) run.maxStallMs = std::max(run.maxStallMs, answer);
        }
        if (shownAt < 0 && allShown()) shownAt = since.nsecsElapsed() / 1e6;
        if (shownAt >= 0 && since.nsecsElapsed() / 1e6 > shownAt + 2000) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    run.shownAfterMs = shownAt;
    run.peakMB = bench::statusKB(pid, "VmHWM:") / 1024.0;
    QElapsedTimer quitting;
    quitting.start();
    process.terminate();
    if (!process.waitForFinished(20000)) process.kill();
    run.quitMs = quitting.nsecsElapsed() / 1e6;
    const QString rest = log + QString::fromUtf8(process.readAllStandardError()) + QString::fromUtf8(process.readAllStandardOutput());
    run.failed = int(rest.count(QStringLiteral("Failed: ")));
    // The viewer reports its own main thread's longest gap.
    QRegularExpressionMatchIterator gaps = QRegularExpression(QStringLiteral("max gap (\\d+\\.?\\d*) ms")).globalMatch(rest);
    while (gaps.hasNext()) run.maxStallMs = gaps.next().captured(1).toDouble();
    return run;
}

bool haveDisplay(benchmark::State& state) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("no X display: run under scripts/x-session");
        return false;
    }
    return true;
}

void measure(benchmark::State& state, Program program) {
    if (!haveDisplay(state)) return;
    if (program == Program::Feh && QStandardPaths::findExecutable(QStringLiteral("feh")).isEmpty()) {
        state.SkipWithError("feh is not installed");
        return;
    }
    const PictureSet& set = pictures(int(state.range(0)));
    state.SetLabel(set.label);
    Run empty, run;
    for (auto _ : state) {
        empty = runProgram(program, tinyPicture());
        run = runProgram(program, set);
    }
    const int n = int(set.files.size());
    const double perPicture = (run.peakMB - empty.peakMB) / n;
    state.counters["peak_rss_MB"] = run.peakMB;
    state.counters["empty_peak_rss_MB"] = empty.peakMB;
    state.counters["per_picture_MB"] = perPicture;
    state.counters["per_picture_x_raster"] = perPicture * MB / set.rasterBytes;
    state.counters["shown_after_ms"] = run.shownAfterMs;
    state.counters["max_main_thread_stall_ms"] = run.maxStallMs;
    state.counters["quit_ms"] = run.quitMs;
    state.counters["failed_lines"] = run.failed;
}

void BM_Glimmerdeck(benchmark::State& state) { measure(state, Program::Ours); }
void BM_PlainQtViewer(benchmark::State& state) { measure(state, Program::Viewer); }
void BM_Feh(benchmark::State& state) { measure(state, Program::Feh); }

// The peer: every picture decoded on the main thread and shown at its pixel size in a
// window of its own; twice a second it prints its main thread's longest tick gap so far.
int plainViewer(int argc, char** argv) {
    QApplication app(argc, argv);
    QElapsedTimer sinceTick;
    double maxGap = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (sinceTick.isValid()) maxGap = std::max(maxGap, sinceTick.nsecsElapsed() / 1e6 - 40);
        sinceTick.restart();
    });
    probe.start(40);
    // From the start: the decodes come before the probe's first tick.
    sinceTick.start();
    QTimer report;
    QObject::connect(&report, &QTimer::timeout, [&] {
        std::printf("max gap %.1f ms\n", maxGap);
        std::fflush(stdout);
    });
    report.start(500);
    std::vector<std::unique_ptr<QLabel>> windows;
    QTimer::singleShot(0, [&] {
        for (int i = 2; i < argc; ++i) {
            const QString path = QString::fromLocal8Bit(argv[i]);
            QImageReader reader(path);
            reader.setAllocationLimit(0);
            auto label = std::make_unique<QLabel>();
            label->setWindowTitle(QFileInfo(path).fileName());
            label->setPixmap(QPixmap::fromImage(reader.read()));
            label->show();
            windows.push_back(std::move(label));
        }
    });
    return app.exec();
}

}  // namespace

BENCHMARK(BM_Glimmerdeck)->DenseRange(0, 5)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainQtViewer)->DenseRange(0, 5)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Feh)->DenseRange(0, 5)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--viewer") == 0) return plainViewer(argc, argv);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
