// A loopback server's answers held back until the test lets them go: every request
// waits in the server, so the test sees how many a client has in flight at once.
#pragma once

#include "support/LoopbackHttpServer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>

namespace testsupport {

class HeldAnswers {
public:
    // Answers every path the server has no script for with `body` once let go.
    HeldAnswers(LoopbackHttpServer& http, std::string body, std::string contentType) {
        http.setHandler([this, body = std::move(body), contentType = std::move(contentType)](const HttpRequestRecord&) {
            std::unique_lock lock(_mutex);
            _most = std::max(_most, ++_inFlight);
            ++_asked;
            _changed.notify_all();
            _changed.wait(lock, [this] { return _released; });
            --_inFlight;
            return HttpAnswer::ok(body, contentType);
        });
    }
    ~HeldAnswers() { release(); }
    HeldAnswers(const HeldAnswers&) = delete;
    HeldAnswers& operator=(const HeldAnswers&) = delete;

    // Lets every held request and every later one go.
    void release() {
        std::lock_guard lock(_mutex);
        _released = true;
        _changed.notify_all();
    }
    // The requests read so far, and the most held at once.
    std::pair<int, int> askedAndMost() {
        std::lock_guard lock(_mutex);
        return {_asked, _most};
    }
    bool waitForAsked(int count, std::chrono::seconds bound = std::chrono::seconds(20)) {
        std::unique_lock lock(_mutex);
        return _changed.wait_for(lock, bound, [&] { return _asked >= count; });
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    int _inFlight = 0, _most = 0, _asked = 0;
    bool _released = false;
};

}  // namespace testsupport
