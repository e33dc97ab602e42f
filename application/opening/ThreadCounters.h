// The counts of the application's worker threads, shown in the processes panel, and
// the limit of 16 refreshes at once.
#pragma once

#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace glimmerdeck {

class ThreadCounters {
public:
    static constexpr qint64 maxRefreshes = 16;

    // Adds the four deltas. A thread asking for a refresh (refresh > 0) first waits until
    // fewer than 16 refreshes run, counted as sleeping meanwhile; the check and the
    // counting are one step, so 16 can never be exceeded by threads passing together.
    // False when the wait ended because the application is stopping: the refresh is
    // then not counted (the other deltas are) and must not be made.
    bool setNumberOfThreadsInitializing(qint64 initializing, qint64 refreshing, qint64 sleeping, qint64 recording);
    // The state loaders and the loaders told to give up, changed directly by their owners.
    void addStatesLoading(qint64 delta);
    void addThreadsExiting(qint64 delta);

    // Wakes every thread waiting for a refresh and refuses them and all later ones: the
    // application is quitting, and a fetch started now would only delay it.
    void releaseWaiters();

    // Reads for display; no lock needed.
    qint64 nThreadsInit() const { return _nThreadsInit.load(); }
    qint64 nStatesLoading() const { return _nStatesLoading.load(); }
    qint64 nThreadsRefresh() const { return _nThreadsRefresh.load(); }
    qint64 nThreadsExit() const { return _nThreadsExit.load(); }
    qint64 nThreadsSleep() const { return _nThreadsSleep.load(); }
    qint64 nThreadsRecord() const { return _nThreadsRecord.load(); }

private:
    std::mutex _numLock;
    std::condition_variable _refreshSlot;
    bool _released = false;
    std::atomic<qint64> _nThreadsInit{0};
    std::atomic<qint64> _nStatesLoading{0};
    std::atomic<qint64> _nThreadsRefresh{0};
    std::atomic<qint64> _nThreadsExit{0};
    std::atomic<qint64> _nThreadsSleep{0};
    std::atomic<qint64> _nThreadsRecord{0};
};

}  // namespace glimmerdeck
