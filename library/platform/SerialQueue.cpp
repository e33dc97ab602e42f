#include "platform/SerialQueue.h"

#include "platform/Log.h"

#include <algorithm>

namespace orvel {

namespace {

// The queues quitting waits for, in the order they were made. Its lock comes before a
// queue's: quitting asks each queue under it.
struct Finishers {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<const SerialQueueBase*> queues;
};

Finishers& finishers() {
    // Never destroyed: a queue of a static object may go after it.
    static Finishers* const all = new Finishers;
    return *all;
}

}  // namespace

SerialQueueBase::SerialQueueBase(Starter start, AtExit atExit) : _start(std::move(start)), _atExit(atExit) {
    if (_atExit != AtExit::Finish) return;
    Finishers& all = finishers();
    std::lock_guard held(all.lock);
    all.queues.push_back(this);
}

SerialQueueBase::~SerialQueueBase() {
    if (_atExit != AtExit::Finish) return;
    Finishers& all = finishers();
    {
        std::lock_guard held(all.lock);
        all.queues.erase(std::remove(all.queues.begin(), all.queues.end(), this), all.queues.end());
    }
    all.changed.notify_all();
}

bool SerialQueueBase::idle() const {
    std::lock_guard held(_lock);
    return !_busy;
}

bool SerialQueueBase::waitUntilIdle(std::chrono::milliseconds bound) const {
    std::unique_lock held(_lock);
    return _changed.wait_for(held, bound, [this] { return !_busy; });
}

void SerialQueueBase::startWorker(const std::function<void()>& drain) {
    {
        std::lock_guard held(_lock);
        _inside = true;
    }
    if (!_start || !_start(drain)) drain();
}

void SerialQueueBase::workerLeft(std::unique_lock<std::mutex>& held, bool parked) {
    _inside = false;
    if (!parked) _busy = false;
    const bool finished = !_busy && _atExit == AtExit::Finish;
    _changed.notify_all();
    held.unlock();
    if (finished) notifyFinishers();
}

void SerialQueueBase::waitForWorker() {
    std::unique_lock held(_lock);
    _changed.wait(held, [this] { return !_inside; });
}

void SerialQueueBase::notifyFinishers() {
    Finishers& all = finishers();
    // Taken and given back, so that a quit that found the queue busy under it is waiting
    // by now and wakes.
    { std::lock_guard held(all.lock); }
    all.changed.notify_all();
}

QStringList SerialQueueBase::unfinishedAtExit() {
    Finishers& all = finishers();
    std::lock_guard held(all.lock);
    QStringList texts;
    for (const SerialQueueBase* queue : all.queues) {
        std::lock_guard queueHeld(queue->_lock);
        if (queue->_busy) texts.append(queue->describedLocked());
    }
    texts.removeDuplicates();
    return texts;
}

bool SerialQueueBase::waitForFinishAtExit(std::chrono::milliseconds bound) {
    Finishers& all = finishers();
    std::unique_lock held(all.lock);
    return all.changed.wait_for(held, bound, [&all] {
        return std::none_of(all.queues.begin(), all.queues.end(), [](const SerialQueueBase* queue) {
            std::lock_guard queueHeld(queue->_lock);
            return queue->_busy;
        });
    });
}

void logSerialQueueFailure(const std::exception& e) {
    logFormat(u"A queued task failed and was dropped: %@", QString::fromLocal8Bit(e.what()));
}

}  // namespace orvel
