/*
 * Runs each body on a detached thread and counts those not yet finished, so that a caller can wait
 * a bounded time for all of them.
 */
#include "WorkerThreads.h"

#include <system_error>
#include <thread>

namespace glimmerdeck {

bool WorkerThreads::start(std::function<void()> body) {
    if (_creationFails) return false;
    {
        std::lock_guard guard(_lock);
        // Counted before the thread exists, so a wait begun right after start() cannot miss it.
        ++_running;
    }
    try {
        std::thread([this, body = std::move(body)]() mutable {
            body();
            body = nullptr;  // the captures go before the count says the thread is done
            // Notifying under the lock keeps a waiter from returning, and perhaps destroying this
            // object, before the notify is done.
            std::lock_guard guard(_lock);
            --_running;
            _finished.notify_all();
        }).detach();
        return true;
    } catch (const std::system_error&) {
        std::lock_guard guard(_lock);
        --_running;
        _finished.notify_all();
        return false;
    }
}

qint64 WorkerThreads::running() const {
    std::lock_guard guard(_lock);
    return _running;
}

bool WorkerThreads::waitForAll(std::chrono::milliseconds bound) {
    std::unique_lock lock(_lock);
    return _finished.wait_for(lock, bound, [this] { return _running == 0; });
}

}  // namespace glimmerdeck
