/*
 * Every change of the counts goes through one mutex, and a refresh that ends, counted with a
 * negative delta, frees the slot a waiting thread sleeps for.
 */
#include "opening/ThreadCounters.h"

namespace glimmerdeck {

bool ThreadCounters::setNumberOfThreadsInitializing(qint64 initializing, qint64 refreshing, qint64 sleeping, qint64 recording) {
    std::unique_lock lock(_numLock);
    bool granted = true;
    if (refreshing > 0) {
        _nThreadsSleep += 1;
        // With 16 running, the caller sleeps until a -1 makes it 15, then counts itself as the
        // 16th under the same lock.
        _refreshSlot.wait(lock, [this] { return _released || _nThreadsRefresh.load() < maxRefreshes; });
        _nThreadsSleep -= 1;
        if (_released) {
            granted = false;
            // Nothing was added, so a refused caller has no -1 to give back.
            refreshing = 0;
        }
    }
    _nThreadsInit += initializing;
    _nThreadsRefresh += refreshing;
    _nThreadsSleep += sleeping;
    _nThreadsRecord += recording;
    if (refreshing < 0) {
        lock.unlock();
        _refreshSlot.notify_all();
    }
    return granted;
}

void ThreadCounters::addStatesLoading(qint64 delta) {
    std::lock_guard lock(_numLock);
    _nStatesLoading += delta;
}

void ThreadCounters::addThreadsExiting(qint64 delta) {
    std::lock_guard lock(_numLock);
    _nThreadsExit += delta;
}

void ThreadCounters::releaseWaiters() {
    {
        // Set under the lock, or a thread between its check and its sleep would miss the wake-up.
        std::lock_guard lock(_numLock);
        _released = true;
    }
    _refreshSlot.notify_all();
}

}  // namespace glimmerdeck
