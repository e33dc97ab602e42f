// Rows whose work Qt may spread over its worker threads are timed by the wall clock:
// the main thread's CPU time would leave out what the workers did. What the wall clock
// shows depends on how many processors the run may use, so the output says so: the
// count of the run's CPU affinity beside the processors online (fewer when the run is
// pinned, e.g. under taskset).
#pragma once

#include <benchmark/benchmark.h>

#include <sched.h>
#include <unistd.h>

#include <string>

namespace bench {

inline void reportCpuAffinity() {
    cpu_set_t set;
    CPU_ZERO(&set);
    const int allowed = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : -1;
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    benchmark::AddCustomContext("cpu_affinity", std::to_string(allowed) + " of " + std::to_string(online) +
                                                    " processors" + (allowed < online ? " (pinned)" : " (not pinned)"));
}

}  // namespace bench
