/*
 * Measures the process against its memory limits and keeps a running total of the bytes promised
 * to pictures not open yet. Admitting a picture reads fresh figures, adds the running total and
 * puts the sum to the fit test; a pass hands out a reservation that takes its bytes off the total
 * when destroyed. The fit test and the text that explains a refusal repeat the same bounds, so
 * both must change together.
 */
#include "opening/MemoryUse.h"

#include "platform/Format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace glimmerdeck {

namespace {

std::optional<qint64> addressSpaceLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
    // rlim_t is unsigned, so a limit above the signed maximum would turn negative if it were cast
    // before this cap.
    return qint64(std::min<rlim_t>(limit.rlim_cur, rlim_t(std::numeric_limits<qint64>::max())));
}

// MemAvailable of /proc/meminfo, in bytes.
std::optional<qint64> availableMemory() {
    std::FILE* file = std::fopen("/proc/meminfo", "re");
    if (!file) return std::nullopt;
    std::optional<qint64> available;
    char line[256];
    while (std::fgets(line, sizeof line, file)) {
        long long kilobytes = 0;
        if (std::sscanf(line, "MemAvailable: %lld kB", &kilobytes) == 1) {
            available = qint64(kilobytes) * 1024;
            break;
        }
    }
    std::fclose(file);
    return available;
}

constexpr qint64 megabyte = 1024 * 1024;
// What one non-main arena of malloc holds of the address space on a 64-bit system.
constexpr qint64 arenaBytes = 64 * megabyte;

}  // namespace

// statm counts in pages, total size first and resident second. When it cannot be read both stay 0,
// and the bounds then weigh the new bytes alone.
MemoryUse currentMemoryUse() {
    MemoryUse use;
    const qint64 page = ::sysconf(_SC_PAGESIZE);
    if (std::FILE* file = std::fopen("/proc/self/statm", "re")) {
        long long size = 0, resident = 0;
        if (std::fscanf(file, "%lld %lld", &size, &resident) == 2) {
            use.addressSpace = qint64(size) * page;
            use.resident = qint64(resident) * page;
        }
        std::fclose(file);
    }
    use.addressLimit = addressSpaceLimit();
    use.available = availableMemory();
    return use;
}

bool fitsMemory(const MemoryUse& use, qint64 more) {
    // Dividing before multiplying keeps a huge limit from overflowing. A limit of 4096 MB gives a
    // bound of 3072 MB: with 3000 MB mapped, 72 MB more fits and 73 MB does not.
    if (use.addressLimit && use.addressSpace + more > *use.addressLimit / 4 * 3) return false;
    // Resident memory stands on both sides: 500 MB resident and 1500 MB available give a bound of
    // 1500 MB, so up to 1000 MB more fits.
    if (use.available && use.resident + more > (use.resident + *use.available) / 4 * 3) return false;
    return true;
}

// Expects figures and bytes that fitsMemory has refused: once past the address-space test it takes
// memory as the cause without checking.
QString memoryShortage(const MemoryUse& use, qint64 more, qint64 pictures) {
    constexpr auto mb = [](qint64 bytes) { return bytes / megabyte; };
    // The address space refuses first where both would.
    if (use.addressLimit && use.addressSpace + more > *use.addressLimit / 4 * 3) {
        const qint64 room = *use.addressLimit / 4 * 3 - use.addressSpace;
        if (room <= 0)
            return orvel::format(u"Memory runs short (%lld MB mapped under an address-space limit of %lld MB)",
                                 mb(use.addressSpace), mb(*use.addressLimit));
        return orvel::format(u"The pictures waiting to open are reckoned to fill the address space left (%lld "
                             u"pictures at %lld MB, %lld MB left: %lld MB mapped under a limit of %lld MB)",
                             pictures, mb(more), mb(room), mb(use.addressSpace), mb(*use.addressLimit));
    }
    const qint64 available = use.available.value_or(0);
    const qint64 room = (use.resident + available) / 4 * 3 - use.resident;
    if (room <= 0)
        return orvel::format(u"Memory runs short (%lld MB resident, %lld MB more available)", mb(use.resident),
                             mb(available));
    return orvel::format(u"The pictures waiting to open are reckoned to fill the memory left (%lld pictures at "
                         u"%lld MB, %lld MB left: %lld MB resident, %lld MB available)",
                         pictures, mb(more), mb(room), mb(use.resident), mb(available));
}

// Worked out at the first call and kept, so a default stack size set later is not seen. A stack of
// 8 MB gives 16 MB.
qint64 pendingPinnetBytes() {
    static const qint64 bytes = [] {
        size_t stack = 8 * megabyte;
        pthread_attr_t defaults;
        if (::pthread_getattr_default_np(&defaults) == 0) {
            size_t size = 0;
            if (::pthread_attr_getstacksize(&defaults, &size) == 0 && size > 0) stack = size;
            ::pthread_attr_destroy(&defaults);
        }
        return qint64(stack) + 8 * megabyte;
    }();
    return bytes;
}

qint64 pictureBytes(QSize pixels, qint64 encodedBytes, qint64 workingBytes) {
    // The clamp counts the -1 of an invalid size as 0 and keeps the product far inside qint64. A
    // picture of 4000 by 3000 pixels adds 48,000,000 bytes.
    const qint64 w = std::clamp<qint64>(pixels.width(), 0, 1'000'000), h = std::clamp<qint64>(pixels.height(), 0, 1'000'000);
    return pendingPinnetBytes() + w * h * 4 + std::max<qint64>(0, encodedBytes) + std::max<qint64>(0, workingBytes);
}

PictureAdmission::PictureAdmission(std::function<MemoryUse()> figures) { _shared->figures = std::move(figures); }

// Takes off what is left after any settle, not what was first admitted. The reservation shares
// ownership of the total, so it may outlive the PictureAdmission.
PictureAdmission::Reservation::~Reservation() {
    std::lock_guard guard(_shared->lock);
    _shared->reserved -= _bytes;
    --_shared->count;
}

qint64 PictureAdmission::Reservation::bytes() const {
    std::lock_guard guard(_shared->lock);
    return _bytes;
}

void PictureAdmission::Reservation::settle(qint64 bytes) {
    std::lock_guard guard(_shared->lock);
    // A reservation may shrink but not grow, as extra bytes would skip the fit test. Settling 60
    // MB to 16 MB takes off 44 MB now, and the destructor the other 16 MB.
    bytes = std::clamp<qint64>(bytes, 0, _bytes);
    _shared->reserved -= _bytes - bytes;
    _bytes = bytes;
}

// The figures function runs under a lock that is not recursive, so it must not call back into this
// object. An empty function gives figures without bounds, and then everything fits.
PictureAdmission::ReservationPtr PictureAdmission::admit(qint64 bytes) {
    std::lock_guard guard(_shared->lock);
    const MemoryUse use = _shared->figures ? _shared->figures() : MemoryUse{};
    _shared->last = use;
    if (!fitsMemory(use, _shared->reserved + bytes)) return nullptr;
    _shared->reserved += bytes;
    ++_shared->count;
    return std::make_shared<Reservation>(_shared, bytes);
}

qint64 PictureAdmission::reservedBytes() const {
    std::lock_guard guard(_shared->lock);
    return _shared->reserved;
}

qint64 PictureAdmission::reservedPictures() const {
    std::lock_guard guard(_shared->lock);
    return _shared->count;
}

MemoryUse PictureAdmission::lastFigures() const {
    std::lock_guard guard(_shared->lock);
    return _shared->last;
}

void PictureAdmission::setFigures(std::function<MemoryUse()> figures) {
    std::lock_guard guard(_shared->lock);
    _shared->figures = std::move(figures);
}

int mallocArenaBound(std::optional<qint64> addressLimit, const char* fromEnvironment) {
    // Every thread that allocates may otherwise get an arena of its own (up to eight per
    // processor); with many refreshing pinnets their freed pages stay held in each, and
    // the resident size keeps growing. Two keep allocation from threads fast enough.
    int bound = 2;
    if (fromEnvironment && *fromEnvironment) {
        char* end = nullptr;
        const long asked = std::strtol(fromEnvironment, &end, 10);
        if (*end == '\0' && asked > 0) bound = int(std::min<long>(asked, std::numeric_limits<int>::max()));
    }
    // Under an address-space limit at most an eighth of it goes to arenas.
    if (addressLimit) bound = std::min(bound, int(std::clamp<qint64>(*addressLimit / 8 / arenaBytes, 1, 8)));
    return bound;
}

void boundMallocArenas() { ::mallopt(M_ARENA_MAX, mallocArenaBound(addressSpaceLimit(), std::getenv("MALLOC_ARENA_MAX"))); }

}  // namespace glimmerdeck
