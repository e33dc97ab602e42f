// What a decoding process may do once it holds the descriptors it works on: read and
// write them, take memory, and end. It opens no file (nor a FIFO, a device or a /proc
// entry), makes no socket, starts no process or thread, runs no program, signals no other
// process and changes none of its limits; everything else answers "not permitted".
#pragma once

#include <sys/types.h>

#include <linux/filter.h>

#include <optional>
#include <vector>

namespace glimmerdeck::decoder {

class Confinement {
public:
    // The filter made once, in the server, before any process is forked; nullopt when it
    // cannot be made here.
    static std::optional<Confinement> prepare();

    // Applied in a newly forked process, once it has closed every descriptor it is not to
    // keep: the limits that do not depend on a picture (descriptors, core files, locked
    // memory), no new privileges, then the filter, on every thread. False when any step
    // fails: the process must then decode nothing.
    bool apply() const;

private:
    std::vector<sock_filter> _program;
};

// The limits of one step, set on the process that will run it by its server before the
// step is handed over: its address space, the bytes it may write to a file (its raster) and
// its processor time in all. A size query's process waits for the picture's decode
// afterwards, so its hard limits keep room for the decode's (the process cannot raise a
// limit itself: its filter refuses it); a decode's limits are its last, hard and soft
// alike. False when the system refuses one.
struct StepLimits {
    unsigned long long addressSpace = 0;
    unsigned long long writable = 0;
    int cpuSeconds = 0;
};
bool setStepLimits(pid_t process, const StepLimits& limits, bool last);

// The processor time the process has taken, in whole seconds rounded up; -1 when it
// cannot be read.
int cpuSecondsTaken(pid_t process);

}  // namespace glimmerdeck::decoder
