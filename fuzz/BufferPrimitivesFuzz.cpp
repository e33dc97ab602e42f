// Checks the buffer finds, compares and one-unit operations against
// std::u16string_view on arbitrary input.
#include "text/BufferPrimitives.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

using namespace orvel;

namespace {
int sign(qint64 v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // First byte splits the rest into haystack and needle units.
    const std::size_t units = (size - 1) / 2;
    std::u16string all(units, u'\0');
    std::memcpy(all.data(), data + 1, units * 2);
    const std::size_t split = units ? data[0] % (units + 1) : 0;
    const std::u16string_view hay(all.data(), split);
    const std::u16string_view needle(all.data() + split, units - split);

    // Find.
    const unichar* found = fastContainsUnichars(hay.data(), static_cast<qsizetype>(hay.size()), needle.data(),
                                                static_cast<qsizetype>(needle.size()));
    const std::size_t expected = needle.empty() ? std::u16string_view::npos : hay.find(needle);
    if ((found ? static_cast<std::size_t>(found - hay.data()) : std::u16string_view::npos) != expected) std::abort();

    // Byte needle: the low bytes of the needle's units.
    std::string bytes;
    for (char16_t c : needle) bytes.push_back(static_cast<char>(c & 0xFF));
    std::u16string widened;
    for (char c : bytes) widened.push_back(widenChar(c));
    const unichar* foundChars = fastUnicharsContainChars(hay.data(), static_cast<qsizetype>(hay.size()), bytes.data(),
                                                         static_cast<qsizetype>(bytes.size()));
    const std::size_t expectedChars = bytes.empty() ? std::u16string_view::npos : hay.find(widened);
    if ((foundChars ? static_cast<std::size_t>(foundChars - hay.data()) : std::u16string_view::npos) != expectedChars)
        std::abort();
    // The case-insensitive find never misses what the exact one finds.
    if (foundChars && !fastCaseInsensitiveUnicharsContainChars(hay.data(), static_cast<qsizetype>(hay.size()),
                                                               bytes.data(), static_cast<qsizetype>(bytes.size())))
        std::abort();

    // Compare: same sign as the standard compare of the unit sequences.
    const int ours = sign(fastCompareUnichars(hay.data(), static_cast<qsizetype>(hay.size()), needle.data(),
                                              static_cast<qsizetype>(needle.size())));
    if (ours != sign(hay.compare(needle))) std::abort();

    // One unit: find, find last and count agree with the view.
    if (!needle.empty()) {
        const QStringView hv(hay.data(), static_cast<qsizetype>(hay.size()));
        const char16_t c = needle[0];
        const std::size_t first = hay.find(c), last = hay.rfind(c);
        const qsizetype f = findCharacter(hv, c);
        const qsizetype l = findLastCharacter(hv, c);
        if ((first == std::u16string_view::npos ? NotFound : static_cast<qsizetype>(first)) != f) std::abort();
        if ((last == std::u16string_view::npos ? NotFound : static_cast<qsizetype>(last)) != l) std::abort();
        std::size_t count = 0;
        for (char16_t x : hay) count += x == c;
        if (countCharacter(hv, c) != count) std::abort();
    }
    return 0;
}
