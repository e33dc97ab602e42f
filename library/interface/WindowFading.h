// Fading a top-level window's opacity step by step, one step every 0.04 seconds, in two
// flavours: blocking fades run to the end on the calling thread, sleeping between
// steps, and never order the window in or out; timed fades return at once and take
// their steps on the main thread's timer, a fade-in ordering the window front first and
// a fade-out ordering it out at the end.
//
// A step of (0.04 / (span x duration)) makes a fade over the whole range last the
// duration; a span of 0.5 takes a quarter of it. Each step reads the alpha again, so a
// change made meanwhile shifts the rest of the fade. A value within 1e-9 of the target
// counts as the target.
//
// The alpha is kept here as a double (the window system's opacity reads back in steps
// of 1/255) and read and set through one overridable pair. Qt's timers keep firing
// while a menu is open or a modal panel runs, so timed fades go on there too.
#pragma once

#include <QPointer>
#include <QTimer>

#include <atomic>
#include <functional>

class QWidget;

namespace orvel {

// One timed fade: the step and the target alpha.
struct FadeRequest {
    double interval = 0;
    double value = 0;
};

// The fading of one top-level window. A window class may derive from it to take part
// with its own alphaValue/setAlphaValue; any other window gets one through windowFading.
class WindowFading {
public:
    explicit WindowFading(QWidget* window);
    virtual ~WindowFading();
    WindowFading(const WindowFading&) = delete;
    WindowFading& operator=(const WindowFading&) = delete;

    QWidget* fadingWindow() const { return _window; }

    // The alpha this window was last given; any thread may read it.
    virtual double alphaValue() const { return _alpha.load(); }
    // Main thread: keeps the alpha and gives it to the window at once.
    virtual void setAlphaValue(double alpha);

    // Blocking fades, from any thread. Off the main thread each step keeps the alpha and
    // has the window take it on the main thread, without waiting.
    void fadeIn(double duration, double alpha = 1.0);
    void fadeOut(double duration, double alpha = 0.0);

    // Timed fades, started on the main thread; starting one cancels the one under way.
    void timedFadeIn(double duration, double alpha = 1.0);
    void timedFadeOut(double duration, double alpha = 0.0);
    // One step of a timed fade, as the timer takes it; schedules the next when needed.
    void increaseAlphaValue(const FadeRequest& request);
    void decreaseAlphaValue(const FadeRequest& request);
    // Stops a timed fade where it is.
    void cancelTimedFading();
    bool isTimedFading() const;

    // The seconds between steps.
    static constexpr double stepPeriod = 0.04;

    // What blocking fades sleep with (seconds); tests count the sleeps. Null puts back
    // the thread's own sleep.
    static void setSleepFunction(std::function<void(double)> sleep);

private:
    void setStep(double alpha);
    void schedule(const FadeRequest& request, bool in);
    void orderFront();
    void orderOut();

    QWidget* _window;
    std::atomic<double> _alpha;
    QPointer<QTimer> _timer;
    FadeRequest _request;
    bool _fadingIn = true;
};

// The window's fading: the window itself when its class takes part, else one kept with
// the window from the first call on. Main thread.
WindowFading& windowFading(QWidget* window);

}  // namespace orvel
