/*
 * Computes CRC values for raw bytes, UTF-16 units, strings and whole files. Every non-empty input
 * ends in feed, which carries a running register through zlib, so data may arrive in pieces of
 * varying size without changing the result. Unit input first passes through feedUnits, which
 * applies an optional mapping and turns units into bytes. Empty input and failures both give 0, so
 * a caller can't tell them apart by the value.
 */
#include "text/CRC32.h"

#include "platform/RegularFiles.h"

#include <QFile>
#include <zlib.h>


namespace orvel {

namespace {
// zlib's crc32 inverts the register before and after; inverting around it gives
// the plain register that starts at 0 with no final XOR.
inline std::uint32_t feed(std::uint32_t crc, const unsigned char* bytes, std::size_t length) {
    while (length > 0) {
        // zlib takes the length as a uInt, which can be narrower than size_t, so longer input goes
        // in steps of at most 2^30 bytes.
        const uInt chunk = length > (1u << 30) ? (1u << 30) : static_cast<uInt>(length);
        crc = static_cast<std::uint32_t>(::crc32(crc ^ 0xFFFFFFFFu, bytes, chunk)) ^ 0xFFFFFFFFu;
        bytes += chunk;
        length -= chunk;
    }
    return crc;
}

// Units enter high byte first; they are serialised in chunks on the stack.
template <typename Map>
std::uint32_t feedUnits(const unichar* units, qsizetype length, Map map) {
    constexpr qsizetype Chunk = 512;
    unsigned char buffer[Chunk * 2];
    std::uint32_t crc = 0;
    for (qsizetype done = 0; done < length;) {
        // 1300 units go through as 512, 512 and 276.
        const qsizetype n = std::min(Chunk, length - done);
        for (qsizetype i = 0; i < n; ++i) {
            const unichar u = map(units[done + i]);
            // Shifting fixes the byte order whatever the machine's own: U+0041 enters as 00 41.
            // Zero bytes leave a zero register at 0, so leading NUL units don't affect the result.
            buffer[2 * i] = static_cast<unsigned char>(u >> 8);
            buffer[2 * i + 1] = static_cast<unsigned char>(u & 0xFF);
        }
        crc = feed(crc, buffer, static_cast<std::size_t>(n) * 2);
        done += n;
    }
    return crc;
}
}  // namespace

std::uint32_t CRC32(const void* bytes, qsizetype length) {
    if (!bytes || length <= 0) return 0;
    return feed(0, static_cast<const unsigned char*>(bytes), static_cast<std::size_t>(length));
}

std::uint32_t CRC32UniChars(const unichar* units, qsizetype length) {
    if (!units || length <= 0) return 0;
    return feedUnits(units, length, [](unichar u) { return u; });
}

std::uint32_t CRC32UniCharsUsingConversionTable(const unichar* units, qsizetype length, ConversionTable table) {
    if (!table) return CRC32UniChars(units, length);
    if (!units || length <= 0) return 0;
    // The unit indexes the table unmasked, so the table needs an entry for each of the 65536
    // values.
    return feedUnits(units, length, [table](unichar u) { return table[u]; });
}

std::uint32_t stringCRC32UsingConversionTable(QStringView string, ConversionTable table) {
    if (string.isEmpty()) return 0;
    return CRC32UniCharsUsingConversionTable(unitsOf(string), string.size(), table);
}

std::uint32_t crc32(QStringView self) { return stringCRC32UsingConversionTable(self, nullptr); }

// Bytes enter singly here, so "AB" is 41 42, while the string overload feeds 00 41 00 42 and gives
// a different value.
std::uint32_t crc32(const QByteArray& self) { return CRC32(self.constData(), self.size()); }

std::uint32_t crc32UsingConversionTable(QStringView self, ConversionTable table) {
    return stringCRC32UsingConversionTable(self, table);
}

std::uint32_t caseInsensitiveCrc32ByRemovingNonAlphaNumericCharacters(QStringView self) {
    if (self.isEmpty()) return 0;
    CharacterSetRep alnum = alphaNumCharacterSetRep();
    ConversionTable upper = initUpperCharsTable();
    if (!alnum) return 0;
    QString kept;
    kept.reserve(self.size());
    for (QChar c : self) {
        // The filter tests the original unit, before upper-casing: "a-b 1" is hashed as "AB1".
        if (isInCharacterSetRep(alnum, c.unicode())) kept.append(QChar(upper ? upper[c.unicode()] : c.unicode()));
    }
    return crc32(kept);
}

std::uint32_t crc32ForFileAtPath(const QString& path) {
    if (path.isEmpty()) return 0;
    // Only a regular file has an end: a pipe would wait and a device could go on for ever.
    QFile file;
    if (!openRegularFile(path, file)) return 0;
    std::uint32_t crc = 0;
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(buffer.data(), buffer.size());
        // A read error discards the CRC of the blocks already read.
        if (n < 0) return 0;
        if (n == 0) break;
        crc = feed(crc, reinterpret_cast<const unsigned char*>(buffer.constData()), static_cast<std::size_t>(n));
    }
    return crc;
}

}  // namespace orvel
