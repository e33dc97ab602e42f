/*
 * Tests window fades in both forms: blocking ones, which step and sleep inside the call, and timed
 * ones, which step from the event loop. A recording window overrides the alpha setter that the
 * fades call, so tests can compare the exact series of values. The fixture replaces the sleep
 * function, so blocking fades run without delay and can be disturbed between steps. Timed fades
 * run in real time and need events to be processed until they end.
 */
#include "interface/WindowFading.h"

#include "support/OffscreenApplication.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace orvel;

namespace window_fading_test {

// A window that takes part in its fades and records every alpha it is given.
class RecordingWindow : public QWidget, public WindowFading {
public:
    // The WindowFading base keeps the window it is to fade, which here is the same object.
    RecordingWindow() : WindowFading(this) {}
    void setAlphaValue(double alpha) override {
        values.append(alpha);
        WindowFading::setAlphaValue(alpha);
    }
    // Starts from the alpha with a clean record.
    void reset(double alpha) {
        // The qualified call goes round the override, so setting up a starting alpha records
        // nothing.
        WindowFading::setAlphaValue(alpha);
        values.clear();
    }
    QList<double> values;
};

class WindowFadingTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures::ensureOffscreenApplication();
        // The sleep function is shared by all fades, and this one captures the fixture. TearDown
        // has to remove it, since the next test has a fixture object of its own.
        WindowFading::setSleepFunction([this](double seconds) {
            ++sleeps;
            EXPECT_EQ(seconds, 0.04);
            // Runs between two steps, so a test can change the window in the middle of a blocking
            // fade.
            if (duringSleep) duringSleep();
        });
    }
    void TearDown() override { WindowFading::setSleepFunction(nullptr); }

    int sleeps = 0;
    std::function<void()> duringSleep;
};

// Spins the event loop so that timers can fire, and gives up with false after the time limit, so a
// fade that never ends fails the test and does not hang it.
template <class Condition>
bool waitUntil(Condition condition, int milliseconds = 3000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > milliseconds) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The sizes are compared first because the loop indexes both lists. The tolerance absorbs the
// rounding that adds up over repeated steps; tests check the final value for equality separately.
void expectSteps(const QList<double>& values, const QList<double>& expected) {
    ASSERT_EQ(values.size(), expected.size());
    for (qsizetype i = 0; i < values.size(); ++i) EXPECT_NEAR(values[i], expected[i], 1e-12) << "step " << i;
}

TEST_F(WindowFadingTest, BlockingFadesTakeEvenStepsAndEndExactlyOnTheTarget) {
    struct Case {
        double from, duration, to;
        // The step is 0.04 / (span * duration). From 0.5 to 1.0 over one second that is 0.04 / 0.5
        // = 0.08, and the last step, from 0.98, is cut short at 1.0. From 1.0 to 0.6 over 0.5 s it
        // is 0.04 / 0.2 = 0.2, hence two steps.
        bool in;
        QList<double> steps;
    } cases[] = {
        {0.0, 0.2, 1.0, true, {0.2, 0.4, 0.6, 0.8, 1.0}},
        {0.5, 1.0, 1.0, true, {0.58, 0.66, 0.74, 0.82, 0.90, 0.98, 1.0}},
        {1.0, 0.2, 0.0, false, {0.8, 0.6, 0.4, 0.2, 0.0}},
        {1.0, 0.5, 0.6, false, {0.8, 0.6}},  // a span of 0.4 over 0.5 s: a quarter of a second
    };
    for (const Case& c : cases) {
        RecordingWindow window;
        window.reset(c.from);
        sleeps = 0;
        if (c.in)
            window.fadeIn(c.duration, c.to);
        else
            window.fadeOut(c.duration, c.to);
        expectSteps(window.values, c.steps);
        EXPECT_EQ(window.values.constLast(), c.to) << "exactly the target";
        EXPECT_EQ(window.alphaValue(), c.to);
        // There is a sleep between steps but none after the last, so five steps sleep four times.
        EXPECT_EQ(sleeps, c.steps.size() - 1);
        EXPECT_FALSE(window.isVisible()) << "blocking fades never order the window";
    }
}

TEST_F(WindowFadingTest, BlockingFadesThatHaveNothingToDoChangeNothing) {
    RecordingWindow window;
    window.reset(0.5);
    // Durations of zero or less are ignored, and so are targets in the wrong direction: from 0.5,
    // a fade in to 0.2 or a fade out to 0.9 does nothing, not even a jump to the target.
    window.fadeIn(0, 1.0);
    window.fadeIn(-1, 1.0);
    window.fadeIn(1, 0.5);
    window.fadeIn(1, 0.2);
    window.fadeOut(0, 0.0);
    window.fadeOut(1, 0.5);
    window.fadeOut(1, 0.9);
    EXPECT_TRUE(window.values.isEmpty());
    EXPECT_EQ(sleeps, 0);
}

TEST_F(WindowFadingTest, AChangeDuringABlockingFadeShiftsTheRest) {
    RecordingWindow window;
    window.reset(0.0);
    duringSleep = [&] {
        // After the first step the alpha jumps from 0.2 to 0.7. The next step adds the unchanged
        // 0.2 to the current alpha, giving 0.9, and the one after is capped at 1.0.
        if (sleeps == 1) window.setAlphaValue(0.7);
    };
    window.fadeIn(0.2, 1.0);
    expectSteps(window.values, {0.2, 0.7, 0.9, 1.0});
}

TEST_F(WindowFadingTest, ABlockingFadeFromAnotherThreadHasTheMainThreadSetEachStepThreads) {
    RecordingWindow window;
    window.reset(0.0);
    std::thread worker([&] { window.fadeIn(0.2, 1.0); });
    // The main thread processes no events while it waits here, so the fade must not wait for it to
    // apply a step; otherwise the join would never return.
    worker.join();
    // The worker read and kept the alpha itself; the window is given it on the main thread.
    EXPECT_EQ(window.alphaValue(), 1.0);
    // The worker's steps are still queued for the main thread, so the overridden setter has not
    // run until the events are processed.
    EXPECT_TRUE(window.values.isEmpty());
    QCoreApplication::processEvents();
    ASSERT_FALSE(window.values.isEmpty());
    EXPECT_EQ(window.values.constLast(), 1.0);
    EXPECT_DOUBLE_EQ(window.windowOpacity(), 1.0);
}

TEST_F(WindowFadingTest, TimedFadesWithoutDurationOnlyOrderTheWindow) {
    RecordingWindow window;
    window.reset(0.4);
    // Without a duration the window is shown or hidden at once, and the alpha stays at 0.4: no
    // value is even set.
    window.timedFadeIn(0);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isTimedFading());
    window.timedFadeOut(0);
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.isTimedFading());
    EXPECT_TRUE(window.values.isEmpty());
    EXPECT_EQ(window.alphaValue(), 0.4);
}

TEST_F(WindowFadingTest, ATimedFadeInStepsOnTheTimer) {
    RecordingWindow window;
    window.reset(0.0);
    window.timedFadeIn(0.2);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.values.isEmpty()) << "the first step comes a period later";
    ASSERT_TRUE(waitUntil([&] { return !window.isTimedFading(); }));
    expectSteps(window.values, {0.2, 0.4, 0.6, 0.8, 1.0});
    EXPECT_EQ(window.alphaValue(), 1.0);
    EXPECT_TRUE(window.isVisible());
}

TEST_F(WindowFadingTest, ATimedFadeOutGoesOnFromWhereAFadeInStopped) {
    RecordingWindow window;
    window.reset(0.0);
    window.timedFadeIn(1.0);
    // Takes two steps by hand, each given as a step and a target. No events are processed
    // meanwhile, so the timer cannot add steps of its own.
    window.increaseAlphaValue({0.04, 1.0});
    window.increaseAlphaValue({0.04, 1.0});
    ASSERT_NEAR(window.alphaValue(), 0.08, 1e-12);
    window.values.clear();

    window.timedFadeOut(1.0);
    EXPECT_TRUE(window.values.isEmpty());
    // The step for the way back is 0.04 / (0.08 * 1.0) = 0.5, more than the 0.08 left, so a single
    // step lands on 0.
    ASSERT_TRUE(waitUntil([&] { return !window.isTimedFading(); }));
    // Span 0.08 over a second: one step reaches 0.
    expectSteps(window.values, {0.0});
    EXPECT_FALSE(window.isVisible());
}

TEST_F(WindowFadingTest, ATimedFadeOutToATargetEndsThereWithTheWindowOrderedOut) {
    RecordingWindow window;
    window.reset(1.0);
    window.show();
    window.timedFadeOut(0.1, 0.3);
    ASSERT_TRUE(waitUntil([&] { return !window.isTimedFading(); }));
    ASSERT_FALSE(window.values.isEmpty());
    // The fade stops at its target of 0.3, and the window is hidden although it is not fully
    // transparent.
    EXPECT_EQ(window.values.constLast(), 0.3);
    EXPECT_EQ(window.alphaValue(), 0.3);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(WindowFadingTest, CancellingLeavesTheAlphaWhereItIs) {
    RecordingWindow window;
    window.reset(0.0);
    window.timedFadeIn(10.0);
    window.increaseAlphaValue({0.01, 1.0});
    window.cancelTimedFading();
    EXPECT_FALSE(window.isTimedFading());
    const double alpha = window.alphaValue();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 120) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(window.alphaValue(), alpha);
}

TEST_F(WindowFadingTest, AnyWindowCanFade) {
    RecordingWindow own;
    // A window that derives from WindowFading is its own fader, so its overrides take part. Any
    // other widget gets a separate one, and asking again must return the same object, or the alpha
    // kept in it would be lost.
    EXPECT_EQ(&windowFading(&own), static_cast<WindowFading*>(&own));

    QWidget plain;
    WindowFading& fading = windowFading(&plain);
    EXPECT_EQ(&windowFading(&plain), &fading);
    EXPECT_EQ(fading.fadingWindow(), &plain);
    fading.setAlphaValue(0.0);
    fading.fadeIn(0.2, 0.58);
    // Our own alpha is exact; the window system's reads back in steps of 1/255.
    EXPECT_EQ(fading.alphaValue(), 0.58);
    EXPECT_NEAR(plain.windowOpacity(), 0.58, 1.0 / 255);
}

}  // namespace window_fading_test
