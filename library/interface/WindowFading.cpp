/*
 * Steps a window's opacity towards a target, using one stored alpha that both flavours of fade
 * read again at each step. A blocking fade loops on the caller's thread, handing each value to
 * setStep, which passes it to the main thread when needed. A timed fade stores a request and arms
 * a single-shot timer; each timeout takes one step, which arms the timer again or ends the fade.
 * The sleep function is shared by all fadings, under a mutex.
 */
#include "interface/WindowFading.h"

#include "interface/X11Connection.h"

#include <QCoreApplication>
#include <QThread>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

namespace orvel {

namespace {
constexpr double closeEnough = 1e-9;

std::mutex sleepMutex;
std::function<void(double)> sleepFunction;

void sleepBetweenSteps() {
    std::function<void(double)> sleep;
    {
        // Copied under the lock and called outside it, so a sleeping fade holds up neither other
        // fades nor setSleepFunction.
        std::lock_guard lock(sleepMutex);
        sleep = sleepFunction;
    }
    if (sleep)
        sleep(WindowFading::stepPeriod);
    else
        std::this_thread::sleep_for(std::chrono::duration<double>(WindowFading::stepPeriod));
}

// With no application object, the calling thread counts as the main one and steps are set
// directly.
bool onMainThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// A value this close to the target is the target: steps summed in doubles would
// otherwise stop a hair short of it and take one more.
double snapped(double value, double target) { return std::abs(value - target) <= closeEnough ? target : value; }

// Kept with a window whose class does not fade by itself.
class AttachedFading final : public QObject, public WindowFading {
public:
    explicit AttachedFading(QWidget* window) : QObject(window), WindowFading(window) {
        setObjectName(QStringLiteral("_orvelWindowFading"));
    }
};
}  // namespace

WindowFading::WindowFading(QWidget* window) : _window(window), _alpha(window ? window->windowOpacity() : 1.0) {}

// The timer is the window's child and may already be gone, which leaves the QPointer null and the
// delete harmless. Otherwise deleting it here keeps its timeout from reaching a destroyed object.
WindowFading::~WindowFading() { delete _timer.data(); }

void WindowFading::setSleepFunction(std::function<void(double)> sleep) {
    std::lock_guard lock(sleepMutex);
    sleepFunction = std::move(sleep);
}

void WindowFading::setAlphaValue(double alpha) {
    _alpha.store(alpha);
    if (!_window) return;
    _window->setWindowOpacity(alpha);
    // Qt leaves the new opacity in its connection's buffer until something else is
    // sent: push it, so each step shows now (and before a blocking fade sleeps).
    if (xcb_connection_t* connection = x11Connection()) xcb_flush(connection);
}

void WindowFading::setStep(double alpha) {
    if (onMainThread()) {
        setAlphaValue(alpha);
        return;
    }
    // Worker threads never touch a widget: the main thread gives the window the alpha,
    // unless a newer one was set meanwhile.
    _alpha.store(alpha);
    if (!_window) return;
    QMetaObject::invokeMethod(
        _window,
        [this, alpha] {
            // If 0.2 and 0.3 are both stored before the main thread runs, the call for 0.2 finds
            // 0.3 and does nothing.
            if (_alpha.load() == alpha) setAlphaValue(alpha);
        },
        Qt::QueuedConnection);
}

void WindowFading::fadeIn(double duration, double target) {
    const double span = (target - alphaValue()) * duration;
    // Written as a negation so that a NaN span returns here too, as does a zero one, before the
    // division.
    if (!(span > 0)) return;
    const double step = stepPeriod / span;
    for (;;) {
        const double next = snapped(std::min(target, alphaValue() + step), target);
        setStep(next);
        if (next >= target) break;
        sleepBetweenSteps();
    }
}

void WindowFading::fadeOut(double duration, double target) {
    const double span = (alphaValue() - target) * duration;
    if (!(span > 0)) return;
    // From 1 to 0.5 in one second, span is 0.5 and the step 0.08: six steps reach 0.52, and the
    // seventh, 0.44, is held at 0.5.
    const double step = stepPeriod / span;
    for (;;) {
        const double next = snapped(std::max(target, alphaValue() - step), target);
        setStep(next);
        // Leaves before sleeping, so seven steps take six sleeps.
        if (next <= target) break;
        sleepBetweenSteps();
    }
}

void WindowFading::timedFadeIn(double duration, double target) {
    // Comes first so that an earlier fade's pending step cannot fire, even when this call returns
    // without scheduling.
    cancelTimedFading();
    orderFront();
    const double span = (target - alphaValue()) * duration;
    if (!(span > 0)) return;
    schedule({stepPeriod / span, target}, true);
}

void WindowFading::timedFadeOut(double duration, double target) {
    cancelTimedFading();
    const double span = (alphaValue() - target) * duration;
    // With nothing to fade the window is still hidden, as at the end of a full fade.
    if (!(span > 0)) {
        orderOut();
        return;
    }
    schedule({stepPeriod / span, target}, false);
}

void WindowFading::increaseAlphaValue(const FadeRequest& request) {
    const double next = snapped(alphaValue() + request.interval, request.value);
    // A step past the target, such as 1.02 for 1, is replaced by the target itself.
    if (next > request.value) {
        setAlphaValue(request.value);
        cancelTimedFading();
        return;
    }
    setAlphaValue(next);
    if (request.value > next)
        schedule(request, true);
    else
        cancelTimedFading();
}

void WindowFading::decreaseAlphaValue(const FadeRequest& request) {
    const double next = snapped(alphaValue() - request.interval, request.value);
    if (request.value > next) {
        setAlphaValue(request.value);
        cancelTimedFading();
        orderOut();
        return;
    }
    setAlphaValue(next);
    if (next > request.value) {
        schedule(request, false);
    } else {
        cancelTimedFading();
        orderOut();
    }
}

void WindowFading::cancelTimedFading() {
    if (_timer) _timer->stop();
}

bool WindowFading::isTimedFading() const { return _timer && _timer->isActive(); }

void WindowFading::schedule(const FadeRequest& request, bool in) {
    // On a rescheduled step the request is _request itself, and the assignment changes nothing.
    _request = request;
    _fadingIn = in;
    if (!_timer) {
        _timer = new QTimer(_window);
        _timer->setSingleShot(true);
        // Connected once, when the timer is made; the fields are read at each timeout, so a new
        // fade only has to overwrite them.
        QObject::connect(_timer, &QTimer::timeout, _timer, [this] {
            if (_fadingIn)
                increaseAlphaValue(_request);
            else
                decreaseAlphaValue(_request);
        });
    }
    // Rounded, since a product a hair under 40 would be cut to 39 milliseconds.
    _timer->start(int(std::lround(stepPeriod * 1000)));
}

void WindowFading::orderFront() {
    if (!_window) return;
    if (!_window->isVisible()) {
        // In front, but not taking the keyboard.
        const bool without = _window->testAttribute(Qt::WA_ShowWithoutActivating);
        _window->setAttribute(Qt::WA_ShowWithoutActivating, true);
        _window->show();
        _window->setAttribute(Qt::WA_ShowWithoutActivating, without);
    }
    _window->raise();
}

void WindowFading::orderOut() {
    if (_window) _window->hide();
}

WindowFading& windowFading(QWidget* window) {
    if (auto* own = dynamic_cast<WindowFading*>(window)) return *own;
    // Direct children only, or the fading of a nested widget could be taken for this window's. The
    // window must not be null.
    QObject* kept = window->findChild<QObject*>(QStringLiteral("_orvelWindowFading"), Qt::FindDirectChildrenOnly);
    if (auto* attached = dynamic_cast<AttachedFading*>(kept)) return *attached;
    // Owned by the window as its QObject parent, so the reference holds only while the window
    // lives.
    return *new AttachedFading(window);
}

}  // namespace orvel
