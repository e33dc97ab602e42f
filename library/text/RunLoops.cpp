#include "text/RunLoops.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>

#include <cmath>
#include <list>

namespace orvel {

void runForTimeInterval(double seconds) {
    if (!QCoreApplication::instance() || !QAbstractEventDispatcher::instance()) return;
    if (!(seconds > 0)) {
        QCoreApplication::processEvents();
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(std::chrono::milliseconds(qint64(std::ceil(std::min(seconds, 1e9) * 1000.0))), &loop,
                       &QEventLoop::quit);
    loop.exec();
}

namespace detail {

namespace {

struct Scheduled {
    std::unique_ptr<PendingPerform> request;
    std::unique_ptr<QTimer> timer;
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
    cancelMatching(*request);
    if (!(delay > 0)) {
        request->perform();
        return;
    }
    auto& list = scheduled();
    list.push_back(Scheduled{std::move(request), std::make_unique<QTimer>()});
    auto entry = std::prev(list.end());
    QTimer* timer = entry->timer.get();
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, [timer] {
        // Take the request out before running it: the selector may schedule itself again.
        auto& all = scheduled();
        for (auto it = all.begin(); it != all.end(); ++it) {
            if (it->timer.get() != timer) continue;
            std::unique_ptr<PendingPerform> due = std::move(it->request);
            it->timer.release()->deleteLater();  // still inside its own signal
            all.erase(it);
            due->perform();
            return;
        }
    });
    timer->start(std::chrono::milliseconds(qint64(std::ceil(std::min(delay, 1e9) * 1000.0))));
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
