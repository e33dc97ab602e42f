// What the refresh threads of a picture view share with the threads that steer them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace glimmerdeck {

// Cuts the started loader's wait short: set and signalled by reload, stepping,
// stopping and changes of the mode or the interval. Its lock is a leaf.
struct RefreshWaits {
    std::mutex lock;
    std::condition_variable wake;
    bool woken = false;
    void wakeLoader();
    // Waits the step unless woken first; true when the whole step passed.
    bool waitStep(double seconds);
};

}  // namespace glimmerdeck
