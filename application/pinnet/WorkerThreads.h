// Every worker thread of the application starts here, so that quitting can wait for
// them: a thread still running while the process tears down its globals would crash.
#pragma once

#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace glimmerdeck {

class WorkerThreads {
public:
    // Runs the function on a new thread, counted until it returns. False, with nothing
    // run, when the system gives no new thread: callers answer that as a failure, since
    // an exception must never leave a slot or a timer tick.
    bool start(std::function<void()> body);
    qint64 running() const;
    // Waits until no counted thread runs or the bound has passed; true when none runs.
    bool waitForAll(std::chrono::milliseconds bound);

    // Tests: every start fails as when the system has no thread left.
    void setThreadCreationFails(bool fails) { _creationFails = fails; }

private:
    mutable std::mutex _lock;
    std::condition_variable _finished;
    qint64 _running = 0;
    std::atomic<bool> _creationFails{false};
};

}  // namespace glimmerdeck
