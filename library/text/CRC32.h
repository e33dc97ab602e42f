// A 32-bit CRC (reflected polynomial 0xEDB88320) that starts at 0 and has no final
// XOR. Its values name folders on disk, so they must never change. A unit enters
// the CRC as two bytes, high byte first.
#pragma once

#include "text/CharacterTables.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

namespace orvel {

namespace detail {
constexpr std::array<std::uint32_t, 256> makeCRC32Table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[i] = c;
    }
    return table;
}
}  // namespace detail

// The standard table of the reflected polynomial (entry 1 is 0x77073096).
inline constexpr std::array<std::uint32_t, 256> CRC32_TAB = detail::makeCRC32Table();

std::uint32_t CRC32(const void* bytes, qsizetype length);
std::uint32_t CRC32UniChars(const unichar* units, qsizetype length);
std::uint32_t CRC32UniCharsUsingConversionTable(const unichar* units, qsizetype length, ConversionTable table);
std::uint32_t stringCRC32UsingConversionTable(QStringView string, ConversionTable table);

std::uint32_t crc32(QStringView self);
std::uint32_t crc32(const QByteArray& self);
std::uint32_t crc32UsingConversionTable(QStringView self, ConversionTable table);
// Only the letters, marks and digits, each in upper case; 0 when there are none.
std::uint32_t caseInsensitiveCrc32ByRemovingNonAlphaNumericCharacters(QStringView self);
// The CRC of a file's whole contents; 0 for a null or empty path or an unreadable file.
std::uint32_t crc32ForFileAtPath(const QString& path);

}  // namespace orvel
