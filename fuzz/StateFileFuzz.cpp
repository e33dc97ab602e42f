// Feeds state-file bytes through the state reader into records, and checks that every
// record reads within the bounds a window, the server and the fading take.
#include "collections/StateFiles.h"
#include "pinnet/PinnetState.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

using namespace glimmerdeck;

// Parses the input once, then reads each record under both values of the file-URL flag and aborts
// at the first value out of range, which the fuzzer reports as a crash. Input the reader refuses
// ends the run as a pass.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<QList<PinnetStateRef>> records = stateFromData(bytes);
    if (!records) return 0;
    if (records->size() > MaxStateRecords) std::abort();
    for (const PinnetStateRef& record : *records) {
        for (const bool fileURL : {false, true}) {
            const PinnetStateValues v = readPinnetState(*record, fileURL);
            // Both ends count as inside. NaN fails either comparison, so a NaN in a ranged field
            // aborts too.
            const auto within = [](double value, double low, double high) { return value >= low && value <= high; };
            // Positions may be negative, sizes may not; rotation has no range and need only be
            // finite.
            if (!within(double(v.x), -MaxWindowExtent, MaxWindowExtent) ||
                !within(double(v.y), -MaxWindowExtent, MaxWindowExtent) || !within(double(v.width), 0, MaxWindowExtent) ||
                !within(double(v.height), 0, MaxWindowExtent) || !within(v.alpha, 0, 1) ||
                !within(v.interval, 0, MaxStateInterval) || !std::isfinite(v.rotation))
                std::abort();
            // An absent duration passes; only one that is present is held to its range.
            if (v.fadingDuration && !within(*v.fadingDuration, MinStateFadingDuration, MaxStateFadingDuration))
                std::abort();
        }
    }
    return 0;
}
