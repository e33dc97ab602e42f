// Timers, bounded runs of the calling thread's event loop, and delayed performs that
// replace a pending one.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariant>

#include <memory>

namespace orvel {

// Qt's timers keep firing while a menu is open, a window is resized or a modal
// dialog runs, so a timer needs nothing more to fire in those modes; these stay so
// that callers can say what they rely on.
inline void addToEventTrackingRunLoop(QTimer&) {}
inline void addToModalPanelRunLoop(QTimer&) {}
inline void addToAllRunLoops(QTimer&) {}

// Runs the calling thread's event loop for the interval. Without an application
// object there is no event loop to run, and it returns at once.
void runForTimeInterval(double seconds);

namespace detail {
// Qt takes a timer's interval as an int of milliseconds (about 24.8 days at most), so
// longer waits are armed in slices.
// The whole wait in milliseconds: the seconds rounded up, at most 1e9 s; 0 for NaN
// and for waits not above 0.
qint64 timerMilliseconds(double seconds);
// The next slice to arm (at most INT_MAX), taken off what is left.
int takeTimerSlice(qint64& remaining);

struct PendingPerform {
    virtual ~PendingPerform() = default;
    virtual bool sameRequest(const PendingPerform& other) const = 0;
    virtual void perform() = 0;
    const QObject* target = nullptr;
    QVariant object;
};

template <typename T>
struct PendingPerformOf final : PendingPerform {
    QPointer<T> receiver;
    void (T::*selector)(const QVariant&) = nullptr;
    bool sameRequest(const PendingPerform& other) const override {
        const auto* same = dynamic_cast<const PendingPerformOf*>(&other);
        return same && same->target == target && same->selector == selector && same->object == object;
    }
    void perform() override {
        if (receiver) (receiver.data()->*selector)(object);
    }
};

void replacePendingPerform(std::unique_ptr<PendingPerform> request, double delay);
void cancelPendingPerforms(const QObject* target);
}  // namespace detail

// Cancels the pending delayed performs of this selector with this object on the
// receiver (those scheduled on the calling thread); then performs it after the delay
// on the calling thread's event loop, or at once, before returning, when the delay is
// not above 0. A receiver destroyed in the meantime is not called.
template <typename T>
    requires std::is_base_of_v<QObject, T>
void cancelPreviousPerformRequestsAndPerformSelector(T* self, void (T::*selector)(const QVariant&),
                                                      const QVariant& object, double delay) {
    if (!self || !selector) return;
    auto request = std::make_unique<detail::PendingPerformOf<T>>();
    request->target = self;
    request->receiver = self;
    request->selector = selector;
    request->object = object;
    detail::replacePendingPerform(std::move(request), delay);
}

// Cancels every pending delayed perform on the receiver (scheduled on the calling thread).
inline void cancelPreviousPerformRequests(const QObject* self) { detail::cancelPendingPerforms(self); }

}  // namespace orvel
