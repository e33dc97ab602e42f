/*
 * Converts file names from bytes to UTF-16 text and back without losing bytes that are not UTF-8.
 * Decoding takes Qt's own conversion for valid input and otherwise walks the bytes with
 * validSequence, escaping those that start no valid sequence. Encoding and the shown form both ask
 * holdsUndecodedBytes first and use the plain text when there is no escape. Both directions must
 * agree on escapeBase and on the range in isEscapedByte.
 */
#include "platform/FileNames.h"

#include <QUtf8StringView>

namespace orvel {

namespace {

constexpr char16_t escapeBase = 0xDC00;

bool isEscapedByte(char16_t unit) { return unit >= 0xDC80 && unit <= 0xDCFF; }

// The length of the valid UTF-8 sequence at `s` (at most `left` bytes), and its code
// point; 0 when the bytes there are no valid sequence (overlong forms and surrogates
// included).
int validSequence(const unsigned char* s, qsizetype left, char32_t& point) {
    const unsigned char lead = s[0];
    int length;
    char32_t minimum;
    if (lead < 0x80) {
        point = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, minimum = 0x80, point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, minimum = 0x800, point = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, minimum = 0x10000, point = lead & 0x07;
    } else {
        return 0;
    }
    if (left < length) return 0;
    for (int i = 1; i < length; ++i) {
        if ((s[i] & 0xC0) != 0x80) return 0;
        point = (point << 6) | (s[i] & 0x3F);
    }
    // The minimum refuses overlong forms: E0 80 80 has the right shape but gives 0, under 0x800.
    if (point < minimum || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

QString decodeFileName(QByteArrayView bytes) {
    if (QUtf8StringView(bytes.data(), bytes.size()).isValidUtf8()) return QString::fromUtf8(bytes);
    QString name;
    name.reserve(bytes.size());
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    for (qsizetype i = 0; i < bytes.size();) {
        char32_t point = 0;
        const int length = validSequence(s + i, bytes.size() - i, point);
        if (length == 0) {
            // Byte 0xE9 becomes U+DCE9. Only this byte is given up; the next one is tried as a new
            // start.
            name.append(QChar(char16_t(escapeBase + s[i])));
            ++i;
            continue;
        }
        if (point >= 0x10000)
            name.append(QChar(QChar::highSurrogate(point))).append(QChar(QChar::lowSurrogate(point)));
        else
            name.append(QChar(char16_t(point)));
        i += length;
    }
    return name;
}

QByteArray encodeFileName(QStringView name) {
    if (!holdsUndecodedBytes(name)) return name.toUtf8();
    QByteArray bytes;
    // One UTF-16 unit needs at most three bytes; a pair needs four for its two units.
    bytes.reserve(name.size() * 3);
    qsizetype from = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name[i].unicode();
        // A pair is left to the run around it; a lone escape is its byte.
        if (!isEscapedByte(unit) || (i > 0 && QChar::isHighSurrogate(name[i - 1].unicode()))) continue;
        // The ordinary text since the last escape is converted as one run, so surrogate pairs in
        // it stay whole.
        bytes.append(name.sliced(from, i - from).toUtf8());
        bytes.append(char(unit - escapeBase));
        from = i + 1;
    }
    bytes.append(name.sliced(from).toUtf8());
    return bytes;
}

bool holdsUndecodedBytes(QStringView name) {
    for (qsizetype i = 0; i < name.size(); ++i) {
        // After a high surrogate the unit is half of a real character, not an escape.
        // encodeFileName applies the same test.
        if (isEscapedByte(name[i].unicode()) && (i == 0 || !QChar::isHighSurrogate(name[i - 1].unicode()))) return true;
    }
    return false;
}

QString fileNameAsShown(QStringView name) {
    return holdsUndecodedBytes(name) ? QString::fromUtf8(encodeFileName(name)) : name.toString();
}

}  // namespace orvel
