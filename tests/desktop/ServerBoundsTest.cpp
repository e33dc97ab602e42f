// Requests from other processes against the loaders' bounds: at most sixteen pictures
// load at once, a burst beyond the waiting line or beyond what memory holds is refused,
// and a loader the system gives no thread for is answered, never thrown. A flood of
// them leaves the real program answering and quitting.
#include "DesktopSupport.h"

#include "opening/GlimmerdeckServer.h"
#include "opening/MemoryUse.h"
#include "opening/PictureLoaders.h"
#include "PinnetDelegate.h"

#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/Url.h"
#include "support/HeldAnswers.h"
#include "support/LoopbackHttpServer.h"
#include "support/PictureBytes.h"

#include "support/LogCapture.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include <sys/resource.h>
#include <time.h>

using namespace glimmerdeck;
using desktop::RunningApplication;
using desktop::waitUntil;

namespace server_bounds_test {

using testsupport::captureLog;
using testsupport::logged;
using testsupport::logLock;

// The log from now on, without the lines of earlier tests in this process.
void captureFreshLog() {
    orvel::setLogSink(captureLog);
    std::lock_guard guard(logLock);
    logged.clear();
}

QStringList linesWith(const QString& part) {
    std::lock_guard guard(logLock);
    QStringList found;
    for (const QString& line : logged)
        if (line.contains(part)) found.append(line);
    return found;
}

// A second connection to the session bus, as another process would have; calls go out
// at once and are answered while the event loop runs.
class Caller {
public:
    Caller() : _bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("caller"))) {}
    ~Caller() { QDBusConnection::disconnectFromBus(QStringLiteral("caller")); }
    QDBusPendingCall call(const QString& method, const QVariantList& arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(GlimmerdeckServer::serviceName, GlimmerdeckServer::objectPath,
                                                              GlimmerdeckServer::interfaceName, method);
        message.setArguments(arguments);
        return _bus.asyncCall(message, 20000);
    }
    QDBusPendingCall openURL(const QString& url, const QString& referrer = QString()) {
        return call(QStringLiteral("openURL"), {url, referrer, 0.0});
    }
    QDBusPendingCall openFiles(const QStringList& paths) { return call(QStringLiteral("openFiles"), {paths}); }
    // The answers of the calls, in order; false for a call that got none.
    static QList<bool> answers(QList<QDBusPendingCall> calls) {
        EXPECT_TRUE(waitUntil([&] {
            return std::all_of(calls.begin(), calls.end(), [](const QDBusPendingCall& c) { return c.isFinished(); });
        }, 20000));
        QList<bool> result;
        for (const QDBusPendingCall& call : calls) {
            QDBusPendingReply<bool> reply(call);
            result.append(reply.isValid() && reply.value());
        }
        return result;
    }

private:
    QDBusConnection _bus;
};

QString pictureURL(testsupport::LoopbackHttpServer& http, const std::string& name) {
    return QString::fromStdString(http.url("/" + name + ".png"));
}

// The prepared views, once every loader has ended; the timer is stopped, so they wait.
qsizetype queuedViews(RunningApplication& app) {
    EXPECT_TRUE(waitUntil([&] { return app->loaders().runningWorkers() == 0; }, 30000));
    app->registry().lock();
    const qsizetype count = app->registry().viewsToOpen().size();
    app->registry().unlock();
    return count;
}

TEST(ServerBounds, SixtyURLsOverTheBusLoadSixteenAtOnceAndAllOpen) {
    RunningApplication app(false);
    ASSERT_TRUE(app->server() && app->server()->isRegistered());
    const_cast<QTimer&>(app->timer()).stop();
    testsupport::LoopbackHttpServer http;
    testsupport::HeldAnswers held(http, testsupport::encodedPicture(10, 8).toStdString(), "image/png");
    Caller caller;

    QList<QDBusPendingCall> calls;
    for (int i = 0; i < 60; ++i) calls.append(caller.openURL(pictureURL(http, "sixty" + std::to_string(i))));
    EXPECT_EQ(Caller::answers(calls), QList<bool>(60, true));
    ASSERT_TRUE(waitUntil([&] { return held.askedAndMost().first >= 16; }, 20000));
    QTest::qWait(200);  // no seventeenth request comes
    EXPECT_EQ(held.askedAndMost(), std::make_pair(16, 16));
    EXPECT_EQ(app->loaders().loadsWaiting(), 44);
    EXPECT_EQ(app->loaders().threadCounters().nThreadsInit(), 60);

    held.release();
    EXPECT_EQ(queuedViews(app), 60);
    EXPECT_EQ(held.askedAndMost(), std::make_pair(60, 16));
    EXPECT_EQ(app->loaders().threadCounters().nThreadsInit(), 0);
}

TEST(ServerBounds, ABurstBeyondTheWaitingLineAndALoaderWithoutAThreadAreRefused) {
    RunningApplication app(false);
    ASSERT_TRUE(app->server() && app->server()->isRegistered());
    const_cast<QTimer&>(app->timer()).stop();
    captureFreshLog();
    testsupport::LoopbackHttpServer http;
    testsupport::HeldAnswers held(http, testsupport::encodedPicture(10, 8).toStdString(), "image/png");
    Caller caller;

    // Sixteen load, four may wait; the rest of the burst is refused, said once. Each call
    // is judged as it reaches the server, and a connection that has just started may hand
    // a burst over in another order than it was sent: how many are refused is what the
    // bound promises, not which. Memory to spare throughout: the machine's own figures
    // change with whatever else runs.
    app->server()->setMemoryUse([] { return MemoryUse{}; });
    app->server()->setWaitingBound(4);
    QList<QDBusPendingCall> calls;
    for (int i = 0; i < 24; ++i) calls.append(caller.openURL(pictureURL(http, "burst" + std::to_string(i))));
    const QList<bool> answers = Caller::answers(calls);
    EXPECT_EQ(answers.count(true), 20) << ::testing::PrintToString(answers);
    EXPECT_EQ(answers.count(false), 4) << ::testing::PrintToString(answers);
    EXPECT_EQ(linesWith(QStringLiteral("refused")).size(), 1);
    held.release();
    EXPECT_EQ(queuedViews(app), 20);
    // Once the line is short again, calls are taken.
    EXPECT_EQ(Caller::answers({caller.openURL(pictureURL(http, "after"))}), QList<bool>{true});
    EXPECT_EQ(queuedViews(app), 21);

    // No thread to be had (no loader waits for a request, and none can be made): the
    // call answers false, the load fails as a failed load does, and the application goes on.
    app->loaders().stopLingering();
    ASSERT_TRUE(waitUntil([&] { return app->loaders().workers().running() == 0; }));
    app->loaders().workers().setThreadCreationFails(true);
    const QString refused = pictureURL(http, "nothread");
    EXPECT_EQ(Caller::answers({caller.openURL(refused)}), QList<bool>{false});
    app->loaders().workers().setThreadCreationFails(false);
    EXPECT_EQ(linesWith(QStringLiteral("Failed: ")), QStringList{QStringLiteral("Failed: ") + refused});
    EXPECT_TRUE(app->takeBeep());
    EXPECT_EQ(app->loaders().threadCounters().nThreadsInit(), 0);
    EXPECT_TRUE(http.requestsFor("/nothread.png").empty());
    EXPECT_EQ(Caller::answers({caller.openURL(pictureURL(http, "again"))}), QList<bool>{true});
    EXPECT_EQ(queuedViews(app), 22);
    app->server()->setMemoryUse(currentMemoryUse);
    orvel::setLogSink(nullptr);
}

// A loader that has served every request waits for the next a while: the requests of a
// burst that come one after another need no thread each. Once it is let go, a request
// needs a thread again.
TEST(ServerBounds, TheNextRequestOfABurstIsServedByTheLoaderThatWaitsForIt) {
    RunningApplication app(false);
    ASSERT_TRUE(app->server() && app->server()->isRegistered());
    const_cast<QTimer&>(app->timer()).stop();
    captureFreshLog();
    testsupport::LoopbackHttpServer http;
    for (const char* name : {"/first.png", "/next.png", "/later.png"})
        http.answer(name, testsupport::HttpAnswer::ok(testsupport::encodedPicture(10, 8).toStdString(), "image/png"));
    Caller caller;
    // However slow the machine, it waits for the next request here.
    app->loaders().setLoaderLinger(std::chrono::minutes(1));

    EXPECT_EQ(Caller::answers({caller.openURL(pictureURL(http, "first"))}), QList<bool>{true});
    EXPECT_EQ(queuedViews(app), 1);
    app->loaders().workers().setThreadCreationFails(true);
    EXPECT_EQ(Caller::answers({caller.openURL(pictureURL(http, "next"))}), QList<bool>{true});
    EXPECT_EQ(queuedViews(app), 2);

    app->loaders().stopLingering();
    ASSERT_TRUE(waitUntil([&] { return app->loaders().workers().running() == 0; }));
    EXPECT_EQ(Caller::answers({caller.openURL(pictureURL(http, "later"))}), QList<bool>{false});
    app->loaders().workers().setThreadCreationFails(false);
    EXPECT_TRUE(app->takeBeep());
    EXPECT_EQ(queuedViews(app), 2);
    EXPECT_EQ(app->loaders().threadCounters().nThreadsInit(), 0);
    orvel::setLogSink(nullptr);
}

TEST(ServerBounds, RequestsAreRefusedWhileWhatIsStillToOpenWouldNotFitInMemory) {
    RunningApplication app(false);
    ASSERT_TRUE(app->server() && app->server()->isRegistered());
    const_cast<QTimer&>(app->timer()).stop();
    captureFreshLog();
    testsupport::LoopbackHttpServer http;
    testsupport::HeldAnswers held(http, testsupport::encodedPicture(10, 8).toStdString(), "image/png");
    Caller caller;

    // An address-space limit that leaves room for three pinnets still to open.
    const qint64 each = pendingPinnetBytes();
    qint64 limit = 4 * each;
    app->server()->setMemoryUse([&limit] { return MemoryUse{0, limit, 0, std::nullopt}; });
    QList<QDBusPendingCall> calls;
    for (int i = 0; i < 5; ++i) calls.append(caller.openURL(pictureURL(http, "memory" + std::to_string(i))));
    // Three fit, whichever three reach the server first.
    const QList<bool> answers = Caller::answers(calls);
    EXPECT_EQ(answers.count(true), 3) << ::testing::PrintToString(answers);
    EXPECT_EQ(answers.count(false), 2) << ::testing::PrintToString(answers);
    EXPECT_EQ(linesWith(QStringLiteral("reckoned to fill the address space left")).size(), 1);
    // Loaded and waiting for their windows, they are still to open.
    held.release();
    EXPECT_EQ(queuedViews(app), 3);
    EXPECT_EQ(Caller::answers({caller.openURL(pictureURL(http, "stillfull"))}), QList<bool>{false});
    // Room for more: taken again.
    limit = 8 * each;
    EXPECT_EQ(Caller::answers({caller.openURL(pictureURL(http, "roomagain"))}), QList<bool>{true});
    EXPECT_EQ(queuedViews(app), 4);
    app->server()->setMemoryUse(currentMemoryUse);
    orvel::setLogSink(nullptr);
}

// Counts the pictures handed to the loaders, and those handed over on the main thread.
class Handed {
public:
    explicit Handed(RunningApplication& app) : _app(app) {
        app->loaders().setLoaderStageHook([this, main = QThread::currentThread()](PictureLoaders::LoaderStage stage) {
            if (stage != PictureLoaders::LoaderStage::Requested) return;
            ++count;
            if (QThread::currentThread() == main) ++onMainThread;
        });
    }
    ~Handed() {
        waitUntil([&] { return _app->loaders().runningWorkers() == 0; }, 30000);
        _app->loaders().setLoaderStageHook(nullptr);
    }
    std::atomic<int> count{0}, onMainThread{0};

private:
    RunningApplication& _app;
};

// Paths of files that are not there: their loaders end as soon as they start.
QStringList missingFiles(const QTemporaryDir& dir, int count) {
    QStringList paths;
    for (int i = 0; i < count; ++i) paths.append(dir.filePath(QStringLiteral("missing%1.png").arg(i)));
    return paths;
}

// The longest stretch of processor time the main thread spends in one pass of its event
// loop, from the moment it is made: what a person sees as the application not answering
// (its menus, its pinnets, the bus), counted in processor time so that a busy machine
// taking the processor away does not count.
class LongestMainThreadStretch {
public:
    LongestMainThreadStretch() {
        _last = cpuSeconds();
        _ticker.setInterval(0);
        QObject::connect(&_ticker, &QTimer::timeout, [this] {
            const double now = cpuSeconds();
            _longest = std::max(_longest, now - _last);
            _last = now;
        });
        _ticker.start();
    }
    double seconds() const { return _longest; }

private:
    static double cpuSeconds() {
        timespec ts{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
    }
    QTimer _ticker;
    double _last = 0, _longest = 0;
};

// However many paths a call brings, the main thread only takes it: the memory's figures
// are read once for it (each reading asks the system), and it hands none of the paths to
// a loader: a worker does, and the call is answered when it has. The main thread's
// longest stretch for 2,000 paths stays near its stretch for one, and for 2,000 it leaves
// out unread; reading the figures for each path (some 20 microseconds each) would take
// it some 40 ms, tens of times past them. The waiting line takes what it has room for,
// and the rest of the call is refused, said once.
TEST(ServerBounds, ACallOfManyPathsIsAdmittedOnceAndHandedToTheLoadersOffTheMainThread) {
    RunningApplication app(false);
    ASSERT_TRUE(app->server() && app->server()->isRegistered());
    const_cast<QTimer&>(app->timer()).stop();
    captureFreshLog();
    // The figures as the system gives them, at their cost; the room as if nothing were
    // known, so that only the waiting line bounds the call.
    app->server()->setMemoryUse([] {
        (void)currentMemoryUse();
        return MemoryUse{};
    });
    QTemporaryDir dir;
    Caller caller;
    // One path, then the many; each time the longest stretch of the main thread while
    // the call is taken and answered.
    const auto stretchOf = [&](const QStringList& paths, bool answer, int handedOver) {
        Handed handed(app);
        // Sent first: the caller's own work on the texts is not the application's.
        const QDBusPendingCall call = caller.openFiles(paths);
        LongestMainThreadStretch stretch;
        EXPECT_EQ(Caller::answers({call}), QList<bool>{answer});
        const double seconds = stretch.seconds();
        EXPECT_EQ(handed.count.load(), handedOver);
        EXPECT_EQ(handed.onMainThread.load(), 0);
        EXPECT_TRUE(waitUntil([&] { return app->server()->idle(); }));
        return seconds;
    };
    // Beside them, the same texts made relative: left out unread, nothing to admit.
    QStringList relative = missingFiles(dir, 2000);
    for (QString& path : relative) path = QFileInfo(path).fileName();
    const double one = stretchOf(missingFiles(dir, 1), true, 1);
    const double unread = stretchOf(relative, true, 0);
    const double many = stretchOf(missingFiles(dir, 2000), false, int(GlimmerdeckServer::defaultWaitingBound));
    EXPECT_EQ(linesWith(QStringLiteral("refused")).size(), 1);
    // Taking 2,000 texts off the bus is the main thread's share; reading the figures for
    // each of them would take it an order of magnitude past that.
    EXPECT_LT(many, 5 * std::max(one, unread))
        << "main-thread stretch for one path " << one * 1e3 << " ms, for 2,000 left out unread " << unread * 1e3
        << " ms, for 2,000 admitted " << many * 1e3 << " ms";
    // Once they have ended the line is empty again, and a call it holds is taken whole.
    {
        Handed handed(app);
        EXPECT_EQ(Caller::answers({caller.openFiles(missingFiles(dir, 300))}), QList<bool>{true});
        EXPECT_EQ(handed.count.load(), 300);
        EXPECT_EQ(handed.onMainThread.load(), 0);
    }
    app->server()->setMemoryUse(currentMemoryUse);
    orvel::setLogSink(nullptr);
}

// On a machine with gigabytes free a refusal for memory comes from the reckoning of the
// pictures waiting to open, each at what a pinnet costs until its picture's size is
// known: the line says that, and what is left, rather than that memory runs short.
TEST(ServerBounds, ARefusalForThePicturesWaitingToOpenSaysSo) {
    RunningApplication app(false);
    ASSERT_TRUE(app->server() && app->server()->isRegistered());
    const_cast<QTimer&>(app->timer()).stop();
    captureFreshLog();
    constexpr qint64 MB = 1024 * 1024;
    app->server()->setMemoryUse([] { return MemoryUse{267 * MB, std::nullopt, 60 * MB, 19 * 1024 * MB}; });
    const qint64 fit = ((60 + 19 * 1024) * MB / 4 * 3 - 60 * MB) / pendingPinnetBytes();
    ASSERT_LT(fit, GlimmerdeckServer::defaultWaitingBound);
    QTemporaryDir dir;
    Caller caller;
    {
        Handed handed(app);
        EXPECT_EQ(Caller::answers({caller.openFiles(missingFiles(dir, int(fit) + 10))}), QList<bool>{false});
        EXPECT_EQ(handed.count.load(), int(fit));
        EXPECT_TRUE(waitUntil([&] { return app->server()->idle(); }));
    }
    EXPECT_TRUE(linesWith(QStringLiteral("Memory runs short")).isEmpty());
    const QStringList said = linesWith(QStringLiteral("refused"));
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].contains(QStringLiteral("The pictures waiting to open are reckoned to fill the memory left (%1 "
                                                "pictures at ")
                                     .arg(fit + 1)))
        << qPrintable(said[0]);
    EXPECT_TRUE(said[0].contains(QStringLiteral("60 MB resident, 19456 MB available)"))) << qPrintable(said[0]);
    app->server()->setMemoryUse(currentMemoryUse);
    orvel::setLogSink(nullptr);
}

// Requests taken and refused by turns, as what waits opens and frees memory, are one
// cause: its line comes once. Another cause is told, and the same cause again once
// refusals begin anew after a quiet spell.
TEST(ServerBounds, RefusalsOfOneCauseAreLoggedOnceWhileTheyGoOn) {
    RunningApplication app(false);
    ASSERT_TRUE(app->server() && app->server()->isRegistered());
    captureFreshLog();
    double now = 1000;
    app->server()->setClock([&now] { return now; });
    std::atomic<bool> memoryShort{false};
    // An address-space limit with no room for one more pinnet to open.
    app->server()->setMemoryUse([&memoryShort, each = pendingPinnetBytes()] {
        return memoryShort ? MemoryUse{0, each, 0, std::nullopt} : MemoryUse{};
    });
    QTemporaryDir dir;
    const QString missing = orvel::Url::fileURLWithPath(dir.filePath(QStringLiteral("missing.png"))).absoluteString();
    Caller caller;
    struct Step {
        const char* what;
        bool memoryShort;
        qsizetype waitingBound;
        double later;  // seconds since the step before
        bool taken;
        int memoryLines, waitingLines;  // logged so far
    };
    const Step steps[] = {
        {"memory runs short", true, 1000, 0, false, 1, 0},
        {"room again", false, 1000, 0.1, true, 1, 0},
        {"short again", true, 1000, 0.1, false, 1, 0},
        {"room", false, 1000, 0.1, true, 1, 0},
        {"short", true, 1000, 0.1, false, 1, 0},
        {"the line is full", false, 0, 0.1, false, 1, 1},
        {"memory is the cause again", true, 1000, 0.1, false, 2, 1},
        {"room", false, 1000, 0.1, true, 2, 1},
        {"short after a quiet spell", true, 1000, GlimmerdeckServer::refusalQuietSeconds, false, 3, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        memoryShort = step.memoryShort;
        app->server()->setWaitingBound(step.waitingBound);
        now += step.later;
        EXPECT_EQ(Caller::answers({caller.openURL(missing)}), QList<bool>{step.taken});
        EXPECT_EQ(linesWith(QStringLiteral("reckoned to fill the address space left")).size(), step.memoryLines);
        EXPECT_EQ(linesWith(QStringLiteral("wait to open")).size(), step.waitingLines);
    }
    EXPECT_TRUE(waitUntil([&] { return app->loaders().runningWorkers() == 0; }, 30000));
    app->server()->setWaitingBound(GlimmerdeckServer::defaultWaitingBound);
    app->server()->setMemoryUse(currentMemoryUse);
    app->server()->setClock(ImageView::steadySeconds);
    orvel::setLogSink(nullptr);
}

// A text longer than any path or URL is refused before anything is done with it: no
// loader is asked for it, and the rest of its call still opens. Texts at the bounds are
// taken.
TEST(ServerBounds, TextsLongerThanAnyPathOrURLAreRefusedUnread) {
    RunningApplication app(false);
    ASSERT_TRUE(app->server() && app->server()->isRegistered());
    const_cast<QTimer&>(app->timer()).stop();
    Caller caller;
    QTemporaryDir dir;
    const QString huge(20 << 20, u'x');
    const QString longestPath = u'/' + QString(GlimmerdeckServer::maxPathLength - 1, u'p');
    const QString missing = orvel::Url::fileURLWithPath(dir.filePath(QStringLiteral("missing.png"))).absoluteString();
    const QString longestURL = missing + u'?' + QString(GlimmerdeckServer::maxURLLength - missing.size() - 1, u'q');
    struct Case {
        const char* what;
        QString method;
        QVariantList arguments;
        bool answer;
        int handed;
    };
    const Case cases[] = {
        {"a URL of 20 MB", "openURL", {QStringLiteral("http://127.0.0.1:9/") + huge, QString(), 0.0}, false, 0},
        {"a referrer of 20 MB", "openURL", {missing, QStringLiteral("http://127.0.0.1:9/") + huge, 0.0}, false, 0},
        {"a URL at the bound", "openURL", {longestURL, QString(), 0.0}, true, 1},
        {"a URL past it", "openURL", {longestURL + u'q', QString(), 0.0}, false, 0},
        {"a path of 20 MB", "openFiles", {QStringList{u'/' + huge}}, false, 0},
        {"a path at the bound", "openFiles", {QStringList{longestPath}}, true, 1},
        {"a path past it, beside one that opens", "openFiles", {QStringList{longestPath + u'p', longestPath}}, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Handed handed(app);
        EXPECT_EQ(Caller::answers({caller.call(c.method, c.arguments)}), QList<bool>{c.answer});
        EXPECT_EQ(handed.count.load(), c.handed);
    }
}

// A saved state among the paths of a call replaces what was asked before it, as it
// does given alone, and what follows it opens beside the state's pinnets.
TEST(ServerBounds, ASavedStateAmongThePathsOfACallReplacesWhatCameBeforeIt) {
    RunningApplication app(false);
    ASSERT_TRUE(app->server() && app->server()->isRegistered());
    const_cast<QTimer&>(app->timer()).stop();
    QTemporaryDir dir;
    QStringList pictures;
    for (const char* name : {"before.png", "kept.png", "after.png"}) {
        pictures.append(dir.filePath(QString::fromLatin1(name)));
        QFile file(pictures.last());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(testsupport::encodedPicture(12, 8)) > 0);
    }
    const QString state = dir.filePath(QStringLiteral("Desk.plist"));
    ASSERT_TRUE(orvel::writePropertyListToFile(
        QVariantList{QVariantMap{{"URL", pictures[1]}, {"X", 100}, {"Y", 300}, {"W", 12}, {"H", 8}}}, state, true, true));
    Caller caller;
    EXPECT_EQ(Caller::answers({caller.openFiles({pictures[0], state, pictures[2]})}), QList<bool>{true});
    QStringList opened;
    EXPECT_TRUE(waitUntil([&] {
        if (app->loaders().runningWorkers() != 0) return false;
        opened.clear();
        app->registry().lock();
        for (const ViewToOpen& view : app->registry().viewsToOpen()) opened.append(view.state->value(StateKey::URL).toString());
        app->registry().unlock();
        return opened.size() >= 2;
    }, 30000));
    opened.sort();
    EXPECT_EQ(opened, (QStringList{pictures[2], pictures[1]}));
}

}  // namespace server_bounds_test

namespace server_flood_test {

// The process's windows on the screen, as the window manager lists them.
int visibleWindowsOf(qint64 pid) {
    QProcess p;
    p.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                        QString::number(pid)});
    p.waitForFinished(10000);
    return int(QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts).size());
}

TEST(ServerFlood, AFloodOfOpenRequestsUnderAnAddressLimitLeavesTheApplicationAnsweringAndQuitting) {
    // Webcams, pictures, texts that are no pictures and files, a fifth of them each, sent
    // at once to the real program running under an address-space limit.
    constexpr int rounds = 20;
    constexpr rlim_t addressLimit = rlim_t(1536) << 20;
    QTemporaryDir home;
    QProcessEnvironment env = desktop::environmentWithHome(home.path());
    testsupport::LoopbackHttpServer http;
    const std::string cam = testsupport::encodedPicture(320, 240).toStdString();
    const std::string picture = testsupport::encodedPicture(200, 150).toStdString();
    http.setHandler([&](const testsupport::HttpRequestRecord& request) {
        const std::string path = request.path();
        if (path.rfind("/cam", 0) == 0) return testsupport::HttpAnswer::ok(cam, "image/png");
        if (path.rfind("/pic", 0) == 0) return testsupport::HttpAnswer::ok(picture, "image/png");
        return testsupport::HttpAnswer::ok("no picture here", "text/plain");
    });
    const QByteArray fileBytes = testsupport::encodedPicture(120, 90);
    QStringList files;
    for (int i = 0; i < rounds * 5; ++i) {
        QFile f(home.filePath(QStringLiteral("file%1.png").arg(i)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(fileBytes) == fileBytes.size());
        files.append(f.fileName());
    }

    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.setChildProcessModifier([addressLimit] {
        const rlimit limit{addressLimit, addressLimit};
        ::setrlimit(RLIMIT_AS, &limit);
    });
    app.start(QStringLiteral(GLIMMERDECK_EXECUTABLE), {});
    ASSERT_TRUE(app.waitForStarted(10000));
    QDBusConnection flood = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("flood"));
    QDBusConnection watcher = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("watcher"));
    auto call = [](const QString& method, const QVariantList& arguments) {
        QDBusMessage m = QDBusMessage::createMethodCall(GlimmerdeckServer::serviceName, GlimmerdeckServer::objectPath,
                                                        GlimmerdeckServer::interfaceName, method);
        m.setArguments(arguments);
        return m;
    };
    auto activate = [&] { return watcher.call(call(QStringLiteral("activate"), {}), QDBus::Block, 5000); };
    ASSERT_TRUE(waitUntil([&] { return activate().type() == QDBusMessage::ReplyMessage; }, 30000));

    auto openURL = [&](const std::string& path, double interval) {
        return flood.asyncCall(call(QStringLiteral("openURL"), {QString::fromStdString(http.url(path)), QString(), interval}),
                               60000);
    };
    QList<QDBusPendingCall> calls;
    for (int i = 0; i < rounds; ++i) {
        calls.append(openURL("/cam" + std::to_string(2 * i) + ".png", 1));
        calls.append(openURL("/cam" + std::to_string(2 * i + 1) + ".png", 1));
        calls.append(openURL("/pic" + std::to_string(i) + ".png", 0));
        calls.append(openURL("/bad" + std::to_string(i) + ".txt", 0));
        calls.append(flood.asyncCall(call(QStringLiteral("openFiles"), {files.mid(5 * i, 5)}), 60000));
    }
    // Until every call is answered and the windows stop coming, the application answers
    // each time within a second.
    QElapsedTimer watching;
    watching.start();
    int windows = -1;
    QElapsedTimer steady;
    steady.start();
    while (watching.elapsed() < 60000) {
        QElapsedTimer answering;
        answering.start();
        const QDBusMessage answer = activate();
        EXPECT_EQ(answer.type(), QDBusMessage::ReplyMessage) << answer.errorMessage().toStdString();
        EXPECT_LT(answering.elapsed(), 1000) << "after " << watching.elapsed() << " ms";
        ASSERT_EQ(app.state(), QProcess::Running);
        const int now = visibleWindowsOf(app.processId());
        if (now != windows) {
            windows = now;
            steady.restart();
        }
        const bool answered =
            std::all_of(calls.begin(), calls.end(), [](const QDBusPendingCall& c) { return c.isFinished(); });
        if (answered && steady.elapsed() > 2000) break;
        QTest::qWait(200);
    }
    int accepted = 0;
    for (const QDBusPendingCall& c : calls) {
        const QDBusPendingReply<bool> reply(c);
        accepted += reply.isValid() && reply.value();
    }
    EXPECT_GT(accepted, 0);

    app.terminate();
    EXPECT_TRUE(waitUntil([&] { return app.state() == QProcess::NotRunning; }, 5000));
    if (app.state() != QProcess::NotRunning) app.kill();
    app.waitForFinished(5000);
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    // The run's own preferences, the web pictures it opened among them.
    const QVariantMap preferences =
        orvel::propertyListFromFile(home.filePath(QStringLiteral("config/Glimmerdeck/Glimmerdeck.plist"))).toMap();
    EXPECT_TRUE(preferences.value(QStringLiteral("URLHistory")).toStringList().join(u' ').contains(QStringLiteral("/cam")));
    QDBusConnection::disconnectFromBus(QStringLiteral("flood"));
    QDBusConnection::disconnectFromBus(QStringLiteral("watcher"));
}

}  // namespace server_flood_test
