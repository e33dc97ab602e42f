#include "pinnet/WorkerThreads.h"

#include "platform/Log.h"

#include <new>
#include <system_error>
#include <thread>

namespace glimmerdeck {

bool WorkerThreads::start(std::function<void()> body) {
    if (_creationFails) return false;
    {
        std::lock_guard guard(_lock);
        ++_running;
    }
    try {
        std::thread([this, body = std::move(body)]() mutable {
            // Each worker answers running out of memory where it can; one that could not
            // ends here rather than take the process with it.
            try {
                body();
            } catch (const std::bad_alloc&) {
                try {
                    orvel::logFormat(u"A worker thread ran out of memory and ended");
                } catch (const std::bad_alloc&) {
                }
            }
            body = nullptr;  // the captures go before the count says the thread is done
            std::lock_guard guard(_lock);
            --_running;
            _finished.notify_all();
        }).detach();
        return true;
    } catch (const std::exception&) {
        // No thread (system_error), or no memory for one (bad_alloc).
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
