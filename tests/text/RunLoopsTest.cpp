/*
 * Runs delayed method calls through a real Qt event loop, then checks how long waits are cut up,
 * how properties are reached by name and which log lines come out. The loop tests create the
 * application object first, queue calls on a local Counter, spin the loop and compare the values
 * recorded. Qt's messages and the captured log lines go to lists outside the tests, which are
 * cleared before use because they are compared whole.
 */
#include "platform/Log.h"
#include "text/ObjectConveniences.h"
#include "text/RunLoops.h"
#include "text/Threads.h"

#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

using namespace orvel;

namespace {

using testsupport::captureLog;
using testsupport::logged;

// One application object for the whole program, so the main thread has an event loop.
void ensureApplication() {
    // QCoreApplication keeps referring to argc and argv for as long as it lives, so they must be
    // static; the application itself is not deleted.
    static int argc = 1;
    static char name[] = "test_text";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}

// Records what the loop delivers. other() multiplies by 100, so the value alone tells which method
// ran.
class Counter : public QObject {
public:
    QVariantList seen;
    void tick(const QVariant& v) { seen.append(v); }
    void other(const QVariant& v) { seen.append(v.toInt() * 100); }
};

// Runs the event loop until `done` or a generous deadline.
template <typename Done>
void runUntil(Done done) {
    // The condition is tested before a pass, so one that already holds processes no events. After
    // 10 seconds the function just returns; the caller's next expectation has to notice.
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

}  // namespace

TEST(RunLoops, DelayedPerformReplacesAPendingOne) {
    ensureApplication();
    Counter c;
    // Same object, method and argument each time, so the three requests collapse into one and a
    // single 1 is recorded.
    for (int i = 0; i < 3; ++i) cancelPreviousPerformRequestsAndPerformSelector(&c, &Counter::tick, QVariant(1), 0.02);
    EXPECT_TRUE(c.seen.isEmpty());
    // Another object or another selector is another request.
    cancelPreviousPerformRequestsAndPerformSelector(&c, &Counter::tick, QVariant(2), 0.03);
    // The argument is part of what identifies a request as well: tick(2) above leaves the pending
    // tick(1) in place, which is why three values are awaited. This call records 1 * 100 = 100.
    cancelPreviousPerformRequestsAndPerformSelector(&c, &Counter::other, QVariant(1), 0.03);
    runUntil([&] { return c.seen.size() >= 3; });
    runForTimeInterval(0.1);  // anything left over would run now
    EXPECT_EQ(c.seen, (QVariantList{1, 2, 100}));

    // Without a delay it runs at once, every time.
    c.seen.clear();
    for (int i = 0; i < 3; ++i) cancelPreviousPerformRequestsAndPerformSelector(&c, &Counter::tick, QVariant(5), 0);
    EXPECT_EQ(c.seen, (QVariantList{5, 5, 5}));

    // A pending perform on an object that goes away, or was cancelled, never runs.
    auto* gone = new Counter;
    cancelPreviousPerformRequestsAndPerformSelector(gone, &Counter::tick, QVariant(7), 0.01);
    delete gone;
    cancelPreviousPerformRequestsAndPerformSelector(&c, &Counter::tick, QVariant(8), 0.01);
    cancelPreviousPerformRequests(&c);
    bool later = false;
    // Set to 50 ms, later than both 10 ms requests, so by the time it fires they would have had
    // their turn.
    QTimer::singleShot(50, [&] { later = true; });
    runUntil([&] { return later; });
    EXPECT_EQ(c.seen, (QVariantList{5, 5, 5}));
}

TEST(RunLoops, RunForTimeIntervalRunsTheLoop) {
    ensureApplication();
    Counter c;
    cancelPreviousPerformRequestsAndPerformSelector(&c, &Counter::tick, QVariant(1), 0.01);
    runForTimeInterval(0.5);
    EXPECT_EQ(c.seen, QVariantList{1});
    QTimer timer;
    addToAllRunLoops(timer);  // Qt timers fire in every mode already
    EXPECT_FALSE(timer.isActive());
}

TEST(RunLoops, LongWaitsAreCutIntoSlicesQtAccepts) {
    // A wait in seconds, the milliseconds it becomes and the slices these are cut into. 24.9 days
    // are 2151360000 ms, which is INT_MAX (2147483647) plus 3876353, hence two slices; 1e9 s need
    // 465 full slices and a shorter rest, hence 466. Longer waits are cut to 1e9 s, while NaN and
    // negative ones become 0 and give no slice.
    struct Case {
        const char* name;
        double seconds;
        qint64 total;
        std::vector<qint64> firstSlices;
        std::size_t count;
        qint64 last;
    } cases[] = {
        {"2 s", 2.0, 2000, {2000}, 1, 2000},
        {"24.9 days", 24.9 * 86400, 2151360000, {INT_MAX, 3876353}, 2, 3876353},
        {"1e9 s", 1e9, 1000000000000, {INT_MAX, INT_MAX}, 466, 1000000000000 - 465LL * INT_MAX},
        {"clamped above 1e9 s", 1e15, 1000000000000, {INT_MAX}, 466, 1000000000000 - 465LL * INT_MAX},
        {"NaN", std::nan(""), 0, {}, 0, 0},
        {"negative", -5.0, 0, {}, 0, 0},
    };
    for (const Case& c : cases) {
        qint64 remaining = detail::timerMilliseconds(c.seconds);
        EXPECT_EQ(remaining, c.total) << c.name;
        std::vector<qint64> slices;
        while (remaining > 0) slices.push_back(detail::takeTimerSlice(remaining));
        EXPECT_EQ(remaining, 0) << c.name;
        // Must end the test on a mismatch, since the next loop indexes slices by position.
        ASSERT_EQ(slices.size(), c.count) << c.name;
        for (std::size_t i = 0; i < c.firstSlices.size(); ++i) EXPECT_EQ(slices[i], c.firstSlices[i]) << c.name;
        if (!slices.empty()) {
            EXPECT_EQ(slices.back(), c.last) << c.name;
        }
        for (qint64 slice : slices) EXPECT_TRUE(slice > 0 && slice <= INT_MAX) << c.name;
    }
}

namespace {
// Qt's message handler is a plain function without a context argument, so the messages have to go
// to a global.
QStringList qtMessages;
void captureQtMessage(QtMsgType, const QMessageLogContext&, const QString& message) { qtMessages.append(message); }
}  // namespace

TEST(RunLoops, APerformMonthsAwayIsArmedAndCanBeCancelled) {
    ensureApplication();
    Counter c;
    qtMessages.clear();
    // Installed before the request is made and kept through a pass of the loop, so that a
    // complaint from either step is caught. 3e6 s are 3e9 ms, more than an int holds.
    const QtMessageHandler previous = qInstallMessageHandler(captureQtMessage);
    cancelPreviousPerformRequestsAndPerformSelector(&c, &Counter::tick, QVariant(1), 3e6);  // about 35 days
    QCoreApplication::processEvents();
    qInstallMessageHandler(previous);
    EXPECT_TRUE(qtMessages.isEmpty()) << qtMessages.join(u'\n').toStdString();  // no "negative intervals"

    // Replaced by a near one, which runs; then a far one is cancelled and never runs.
    cancelPreviousPerformRequestsAndPerformSelector(&c, &Counter::tick, QVariant(1), 0.01);
    // The near request carries the same argument 1 as the far one; with another argument it would
    // not have replaced it.
    runUntil([&] { return !c.seen.isEmpty(); });
    EXPECT_EQ(c.seen, QVariantList{1});
    cancelPreviousPerformRequestsAndPerformSelector(&c, &Counter::tick, QVariant(2), 3e6);
    cancelPreviousPerformRequests(&c);
    runForTimeInterval(0.05);
    EXPECT_EQ(c.seen, QVariantList{1});
}

TEST(Threads, ProcessorCounts) {
    EXPECT_GE(numberOfCPUs(), 1);
    EXPECT_GE(numberOfAvailableCPUs(), 1);
}

TEST(ObjectConveniences, SafePropertyAccess) {
    QTimer timer;
    EXPECT_TRUE(setSafeValue(&timer, 250, QStringLiteral("interval")));
    EXPECT_EQ(getSafeValueForKey(&timer, QStringLiteral("interval")), QVariant(250));
    EXPECT_FALSE(setSafeValue(&timer, 1, QStringLiteral("noSuchKey")));
    EXPECT_FALSE(getSafeValueForKey(&timer, QStringLiteral("noSuchKey")).isValid());
    EXPECT_FALSE(setSafeValue(&timer, true, QStringLiteral("active")));  // read-only
    EXPECT_FALSE(setSafeValue(&timer, 1, QString()));
    EXPECT_FALSE(setSafeValue(nullptr, 1, QStringLiteral("interval")));
    // Gives the timer a dynamic property. QObject::setProperty returns false for these even when
    // it stores the value, so setSafeValue cannot simply pass that result on.
    timer.setProperty("tag", 1);
    EXPECT_TRUE(setSafeValue(&timer, 2, QStringLiteral("tag")));
    EXPECT_EQ(getSafeValueForKey(&timer, QStringLiteral("tag")), QVariant(2));
}

TEST(ObjectConveniences, ClassQuestionsAndLogLines) {
    QTimer timer;
    logged.clear();
    setLogSink(captureLog);
    EXPECT_TRUE(safeRespondsToSelector(&timer, "start"));
    EXPECT_TRUE(safeRespondsToSelector(QTimer::staticMetaObject, "timeout"));
    EXPECT_FALSE(safeRespondsToSelector(&timer, "frobnicate"));
    EXPECT_TRUE(isKindOfClassFromString(&timer, QStringLiteral("QObject")));
    EXPECT_TRUE(isKindOfClassFromString(&timer, QStringLiteral("QTimer")));
    EXPECT_FALSE(isKindOfClassFromString(&timer, QStringLiteral("QString")));  // a class, not this one
    EXPECT_FALSE(isKindOfClassFromString(&timer, QStringLiteral("NoSuchClass")));
    EXPECT_FALSE(isKindOfClassFromString(&timer, QString()));
    EXPECT_TRUE(classDescriptionIsEqualTo(&timer, QStringLiteral("QTimer")));
    EXPECT_FALSE(classDescriptionIsEqualTo(&timer, QStringLiteral("QObject")));
    logInvalidObj(QVariant(), "setURL:");
    logInvalidObj(QVariant::fromValue(nullptr), "setURL:");
    logInvalidObj(QStringLiteral("x"), "setURL:");
    logInvalidNamedObj(5, "count", "setCount:");

    RespondsToListener* listener = RespondsToListener::sharedInstance();
    EXPECT_EQ(listener, RespondsToListener::sharedInstance());
    EXPECT_TRUE(listener->respondsToSelector("deleteLater"));
    EXPECT_FALSE(listener->respondsToSelector("windowWillClose"));
    // After the shared object is deleted, the next call must build a new one. The old and new
    // pointers are not compared, as the allocator may hand out the same address again.
    delete listener;
    RespondsToListener* fresh = RespondsToListener::sharedInstance();
    EXPECT_NE(fresh, nullptr);
    delete fresh;
    setLogSink(nullptr);

    // The whole log in the order of the calls. The known class QString, the null class name, the
    // invalid QVariant and the null pointer leave no line, so an extra line fails the test too.
    EXPECT_EQ(logged, (QStringList{QStringLiteral("Class QTimer does not respond to selector frobnicate."),
                                   QStringLiteral("Class NoSuchClass not found."),
                                   QStringLiteral("setURL:: Invalid argument 'x'."),
                                   QStringLiteral("setCount:: Invalid argument count: '5'."),
                                   QStringLiteral("windowWillClose")}));
}
