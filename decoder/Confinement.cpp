#include "Confinement.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <linux/seccomp.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace glimmerdeck::decoder {

namespace {

// What decoding a picture in memory needs: reading and writing the descriptors handed
// over, memory, time, and ending.
const int allowedCalls[] = {
    SCMP_SYS(read), SCMP_SYS(pread64), SCMP_SYS(readv), SCMP_SYS(write), SCMP_SYS(writev), SCMP_SYS(pwrite64),
    SCMP_SYS(recvmsg), SCMP_SYS(lseek), SCMP_SYS(close), SCMP_SYS(fcntl), SCMP_SYS(dup),
    SCMP_SYS(mmap), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(mprotect), SCMP_SYS(madvise), SCMP_SYS(brk),
    SCMP_SYS(futex), SCMP_SYS(sched_yield), SCMP_SYS(sched_getaffinity), SCMP_SYS(getrandom),
    SCMP_SYS(clock_gettime), SCMP_SYS(clock_getres), SCMP_SYS(gettimeofday), SCMP_SYS(time),
    SCMP_SYS(getpid), SCMP_SYS(gettid), SCMP_SYS(getuid), SCMP_SYS(geteuid), SCMP_SYS(getgid), SCMP_SYS(getegid),
    SCMP_SYS(rt_sigreturn), SCMP_SYS(rt_sigprocmask), SCMP_SYS(rt_sigaction), SCMP_SYS(sigaltstack),
    SCMP_SYS(exit), SCMP_SYS(exit_group),
};

}  // namespace

std::optional<Confinement> Confinement::prepare() {
    scmp_filter_ctx context = seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (!context) return std::nullopt;
    bool made = true;
    for (const int call : allowedCalls) made = made && seccomp_rule_add(context, SCMP_ACT_ALLOW, call, 0) == 0;
    // Reading its own limits (getrlimit is prlimit without a new value), never setting one.
    made = made && seccomp_rule_add(context, SCMP_ACT_ALLOW, SCMP_SYS(prlimit64), 2, SCMP_A0(SCMP_CMP_EQ, 0),
                                    SCMP_A2(SCMP_CMP_EQ, 0)) == 0;
    // The program, taken out of the library once, so that a process forked later loads it
    // without building it.
    Confinement confinement;
    const int exported = ::memfd_create("filter", MFD_CLOEXEC);
    if (made && exported >= 0 && seccomp_export_bpf(context, exported) == 0) {
        const off_t length = ::lseek(exported, 0, SEEK_END);
        if (length > 0 && length % off_t(sizeof(sock_filter)) == 0) {
            confinement._program.resize(size_t(length) / sizeof(sock_filter));
            if (::pread(exported, confinement._program.data(), size_t(length), 0) != length)
                confinement._program.clear();
        }
    }
    if (exported >= 0) ::close(exported);
    seccomp_release(context);
    if (confinement._program.empty()) return std::nullopt;
    return confinement;
}

bool Confinement::apply() const {
    const auto fixed = [](__rlimit_resource resource, rlim_t value) {
        const rlimit limit{value, value};
        return ::setrlimit(resource, &limit) == 0;
    };
    if (!fixed(RLIMIT_NOFILE, 16) || !fixed(RLIMIT_CORE, 0) || !fixed(RLIMIT_MEMLOCK, 0))
        return false;
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
    sock_fprog program{static_cast<unsigned short>(_program.size()), const_cast<sock_filter*>(_program.data())};
    // Every thread of the process at once (it keeps one to decode on, see the server).
    return ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &program) == 0;
}

bool setStepLimits(pid_t process, const StepLimits& limits, bool last) {
    const auto set = [process](__rlimit_resource resource, rlim_t value, rlim_t hard) {
        rlimit current{};
        if (::prlimit(process, resource, nullptr, &current) != 0) return false;
        // A hard limit the process holds already that is lower stays.
        if (current.rlim_max != RLIM_INFINITY) hard = std::min(hard, current.rlim_max);
        const rlimit limit{std::min(value, hard), hard};
        return ::prlimit(process, resource, &limit, nullptr) == 0;
    };
    const rlim_t cpu = rlim_t(limits.cpuSeconds);
    // Before the last step the hard limits keep room for the decode: as much processor
    // time again, and whatever address space and file size the server grants it.
    const rlim_t open = RLIM_INFINITY;
    return set(RLIMIT_AS, limits.addressSpace, last ? limits.addressSpace : open) &&
           set(RLIMIT_FSIZE, limits.writable, last ? limits.writable : open) &&
           set(RLIMIT_CPU, cpu, last ? cpu + 1 : 2 * cpu + 1);
}

int cpuSecondsTaken(pid_t process) {
    clockid_t clock;
    timespec taken{};
    if (::clock_getcpuclockid(process, &clock) != 0 || ::clock_gettime(clock, &taken) != 0) return -1;
    return int(taken.tv_sec) + (taken.tv_nsec > 0 ? 1 : 0);
}

}  // namespace glimmerdeck::decoder
