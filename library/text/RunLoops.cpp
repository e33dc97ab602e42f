/*
 * Runs the calling thread's event loop for a bounded time and keeps a per-thread list of delayed
 * calls, each with its own single-shot timer. Waits are turned into milliseconds and armed in
 * slices that fit an int, the timeout handler arming the next slice while any wait is left. A new
 * request first removes its equals from the list, then runs at once or is appended; at its last
 * timeout the entry leaves the list before the call is made.
 */
#include "text/RunLoops.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <climits>
#include <cmath>
#include <list>

namespace orvel {

namespace detail {

qint64 timerMilliseconds(double seconds) {
    if (!(seconds > 0)) return 0;  // NaN too
    // The cap comes before the product, so even infinity stays within 64 bits (1e12 ms). Rounding
    // up keeps a short wait above 0.
    return qint64(std::ceil(std::min(seconds, 1e9) * 1000.0));
}

int takeTimerSlice(qint64& remaining) {
    // A wait of 3,000,000,000 ms goes out as 2,147,483,647 and then 852,516,353.
    const int slice = int(std::clamp<qint64>(remaining, 0, INT_MAX));
    remaining -= slice;
    return slice;
}

}  // namespace detail

void runForTimeInterval(double seconds) {
    if (!QCoreApplication::instance() || !QAbstractEventDispatcher::instance()) return;
    qint64 remaining = detail::timerMilliseconds(seconds);
    if (remaining == 0) {
        QCoreApplication::processEvents();
        return;
    }
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (remaining > 0) timer.start(detail::takeTimerSlice(remaining));
        else loop.quit();
    });
    timer.start(detail::takeTimerSlice(remaining));
    loop.exec();
}

namespace detail {

namespace {

struct Scheduled {
    std::unique_ptr<PendingPerform> request;
    std::unique_ptr<QTimer> timer;
    qint64 remaining = 0;  // milliseconds still to wait after the armed slice
};

// Delayed performs belong to the thread that scheduled them, as its timers do.
std::list<Scheduled>& scheduled() {
    thread_local std::list<Scheduled> list;
    return list;
}

void cancelMatching(const PendingPerform& request) {
    auto& list = scheduled();
    for (auto it = list.begin(); it != list.end();) {
        if (it->request->sameRequest(request)) it = list.erase(it);  // deleting the timer stops it
        else ++it;
    }
}

}  // namespace

void replacePendingPerform(std::unique_ptr<PendingPerform> request, double delay) {
    // Equal requests are cancelled even when the new one runs at once.
    cancelMatching(*request);
    qint64 remaining = timerMilliseconds(delay);
    if (remaining == 0) {
        request->perform();
        return;
    }
    auto& list = scheduled();
    list.push_back(Scheduled{std::move(request), std::make_unique<QTimer>(), 0});
    auto entry = std::prev(list.end());
    QTimer* timer = entry->timer.get();
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, [timer] {
        auto& all = scheduled();
        for (auto it = all.begin(); it != all.end(); ++it) {
            if (it->timer.get() != timer) continue;
            if (it->remaining > 0) {
                timer->start(takeTimerSlice(it->remaining));
                return;
            }
            // Take the request out before running it: the selector may schedule itself again.
            std::unique_ptr<PendingPerform> due = std::move(it->request);
            it->timer.release()->deleteLater();  // still inside its own signal
            all.erase(it);
            due->perform();
            return;
        }
    });
    timer->start(takeTimerSlice(remaining));
    // The local count has lost the first slice by now. The handler, which runs later from the
    // event loop, arms its next slice from this rest.
    entry->remaining = remaining;
}

void cancelPendingPerforms(const QObject* target) {
    auto& list = scheduled();
    for (auto it = list.begin(); it != list.end();) {
        if (it->request->target == target) it = list.erase(it);
        else ++it;
    }
}

}  // namespace detail

}  // namespace orvel
