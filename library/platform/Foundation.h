// The small vocabulary every layer of the library shares: units, indexes,
// ranges and the one empty string.
#pragma once

#include <QString>
#include <QStringView>
#include <concepts>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace orvel {

// One UTF-16 code unit.
using unichar = char16_t;

// The index that means "not found": the largest signed 64-bit value.
inline constexpr qsizetype NotFound = std::numeric_limits<qint64>::max();

// A span of units; a range that was not found has location NotFound and length 0.
struct Range {
    qsizetype location = NotFound;
    qsizetype length = 0;

    constexpr bool found() const { return location != NotFound; }
    constexpr qsizetype end() const { return location + length; }
    friend constexpr bool operator==(const Range&, const Range&) = default;
};

inline constexpr Range NotFoundRange{NotFound, 0};

// Argument types that must not silently become another kind of value. Overload sets
// in which a flag and a position, count or encoding can take the same place delete
// the forms these match, so that `findCharacter(s, c, true)` (a flag read as a start)
// or `stringByAddingPercentEscapesToURL(s, 4)` (an encoding read as a flag) does not
// compile.
template <typename T>
concept ExactlyBool = std::same_as<std::remove_cvref_t<T>, bool>;
template <typename T>
concept NumberNotBool =
    (std::is_arithmetic_v<std::remove_cvref_t<T>> || std::is_enum_v<std::remove_cvref_t<T>>) && !ExactlyBool<T>;

// The constant empty (and non-null) string that operations answer where they answer an empty string.
extern const QString emptyString;

// The units of a string as a plain pointer; QString always stores them contiguously.
inline const unichar* unitsOf(QStringView s) { return s.utf16(); }

}  // namespace orvel
