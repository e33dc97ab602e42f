/*
 * Converts between bytes and UTF-16 text for two single-byte encodings, using 256-entry tables
 * built at compile time. Decoding indexes a table by byte value. Encoding sorts a reversed copy of
 * the same table, looks up each unit in it and writes a decimal character reference where there is
 * no byte. The tables are constant and nothing else is shared, so calls may come in any order.
 */
#include "markup/PrivateEncodings.h"

#include <algorithm>
#include <array>
#include <utility>

namespace orvel {

namespace {

using CodePage = std::array<char16_t, 256>;
using UpperHalf = std::array<char16_t, 128>;

// Both code pages are ASCII below 0x80 (but KOI8-CS2's 0x24, the currency sign).
constexpr CodePage withAsciiBelow(const UpperHalf& upper) {
    CodePage page{};
    for (int b = 0; b < 128; ++b) page[b] = static_cast<char16_t>(b);
    // The upper half starts at byte 0x80, so upper[0] becomes page[128]: for Kamenicky, byte 0x80
    // reads as U+010C.
    for (int b = 0; b < 128; ++b) page[128 + b] = upper[b];
    return page;
}

// Code page 437 with the Czech and Slovak letters at 0x80 to 0xAF.
constexpr CodePage kamenicky = withAsciiBelow({
    0x010C, 0x00FC, 0x00E9, 0x010F, 0x00E4, 0x010E, 0x0164, 0x010D,  // 80
    0x011B, 0x011A, 0x0139, 0x00CD, 0x013E, 0x013A, 0x00C4, 0x00C1,  // 88
    0x00C9, 0x017E, 0x017D, 0x00F4, 0x00F6, 0x00D3, 0x016F, 0x00DA,  // 90
    0x00FD, 0x00D6, 0x00DC, 0x0160, 0x013D, 0x00DD, 0x0158, 0x0165,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x0148, 0x0147, 0x016E, 0x00D4,  // A0
    0x0161, 0x0159, 0x0155, 0x0154, 0x00BC, 0x00A7, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x03B2, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x03BC, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x2205, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x2218, 0x00B7, 0x2219, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
});

// The twelve bytes without a character are U+FFFD.
constexpr CodePage koi8cs2 = [] {
    CodePage page = withAsciiBelow({
        0x0080, 0x0081, 0x0082, 0x0083, 0x0084, 0x0085, 0x0086, 0x0087,  // 80
        0x0088, 0x0089, 0x008A, 0x008B, 0x008C, 0x008D, 0x008E, 0x008F,  // 88
        0x0090, 0x0091, 0x0092, 0x0093, 0x0094, 0x0095, 0x0096, 0x0097,  // 90
        0x0098, 0x0099, 0x009A, 0x009B, 0x009C, 0x009D, 0x009E, 0x009F,  // 98
        0x00A0, 0xFFFD, 0x00B4, 0xFFFD, 0x007E, 0xFFFD, 0x02D8, 0x02D9,  // A0
        0x00A8, 0xFFFD, 0x02DA, 0x00B8, 0xFFFD, 0x02DD, 0x02DB, 0x02C7,  // A8
        0x00A9, 0x2122, 0x250C, 0x2510, 0x2514, 0x2518, 0x2500, 0x2193,  // B0
        0x03A9, 0x00A7, 0x03B1, 0x03B3, 0x03B5, 0x03BC, 0x03C0, 0x03C9,  // B8
        0x00E0, 0x00E1, 0x01CE, 0x010D, 0x010F, 0x011B, 0x0155, 0xFFFD,  // C0
        0x00FC, 0x00ED, 0x016F, 0x013A, 0x013E, 0x00F6, 0x0148, 0x00F3,  // C8
        0x00F4, 0x00E4, 0x0159, 0x0161, 0x0165, 0x00FA, 0x00EB, 0x00E9,  // D0
        0x0171, 0x00FD, 0x017E, 0xFFFD, 0xFFFD, 0x0151, 0x0117, 0x00DF,  // D8
        0x00C0, 0x00C1, 0x01CD, 0x010C, 0x010E, 0x011A, 0x0154, 0xFFFD,  // E0
        0x00DC, 0x00CD, 0x016E, 0x0139, 0x013D, 0x00D6, 0x0147, 0x00D3,  // E8
        0x00D4, 0x00C4, 0x0158, 0x0160, 0x0164, 0x00DA, 0x00CB, 0x00C9,  // F0
        0x0170, 0x00DD, 0x017D, 0xFFFD, 0xFFFD, 0x0150, 0x0116, 0xFFFD,  // F8
    });
    // Replacing this entry leaves U+0024 without a byte, so the encoder writes a dollar sign as
    // "&#36;" and U+00A4 as byte 0x24.
    page[0x24] = 0x00A4;
    return page;
}();

QString decodeWith(const QByteArray& data, const CodePage& page) {
    if (data.isEmpty()) return emptyString;
    // The buffer may start uninitialized because one byte gives exactly one unit, so the loop
    // below fills all of it.
    QString text(data.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    // Reading through unsigned char keeps bytes from 0x80 up as indexes 128 to 255; a signed char
    // would index before the table.
    const auto* in = reinterpret_cast<const unsigned char*>(data.constData());
    for (qsizetype i = 0; i < data.size(); ++i) out[i] = page[in[i]];
    return text;
}

// The pointer refers to a constant table that lives as long as the program, so callers neither
// free nor copy it. Null means the encoding has no table here.
const CodePage* pageOf(TextEncoding encoding) {
    if (encoding == TextEncodings::Kamenicky) return &kamenicky;
    if (encoding == TextEncodings::KOI8CS2) return &koi8cs2;
    return nullptr;
}

}  // namespace

QString initWithKamenickyData(const QByteArray& data) { return decodeWith(data, kamenicky); }
QString initWithKoi8cs2Data(const QByteArray& data) { return decodeWith(data, koi8cs2); }

QString decodePrivateText(const QByteArray& data, TextEncoding encoding) {
    const CodePage* page = pageOf(encoding);
    return page ? decodeWith(data, *page) : QString();
}

QByteArray encodePrivateTextWithReferences(QStringView text, TextEncoding encoding) {
    const CodePage* page = pageOf(encoding);
    if (!page) return QByteArray();
    // The reverse of the table, built on the stack: few texts are written this way.
    std::array<std::pair<char16_t, unsigned char>, 256> reverse{};
    for (int b = 0; b < 256; ++b) reverse[b] = {(*page)[b], static_cast<unsigned char>(b)};
    // Pairs sort by unit and then by byte, so a unit held twice keeps its lowest byte first.
    std::sort(reverse.begin(), reverse.end());
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        // Byte 0 is the smallest partner, so the search lands on the first entry for u. KOI8-CS2
        // has U+007E at 0x7E and 0xA4, and 0x7E is written.
        const auto hit = std::lower_bound(reverse.begin(), reverse.end(), std::pair<char16_t, unsigned char>{u, 0});
        // U+FFFD only marks undefined bytes in the KOI8-CS2 table. Without this test it would
        // match the first of them, 0xA1, instead of becoming "&#65533;".
        if (u != 0xFFFD && hit != reverse.end() && hit->first == u) {
            bytes.append(static_cast<char>(hit->second));
            continue;
        }
        char32_t c = u;
        // A surrogate pair becomes one reference: 0xD83D 0xDE00 gives "&#128512;". The increment
        // consumes the low half so that the loop does not write it again.
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(u, text[++i].unicode());
        bytes.append("&#").append(QByteArray::number(static_cast<quint32>(c))).append(';');
    }
    return bytes;
}

}  // namespace orvel
