// Seconds on the steady clock: for spans of time (time-outs, pauses, quiet spells), which
// a change of the wall clock must not stretch or cut.
#pragma once

#include <chrono>

namespace orvel {

inline double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace orvel
