/*
 * Converts whole strings by building a new result from the units of the old one. Base64 goes
 * through UTF-8 bytes on the way out; on the way back, bytes are gathered from groups of four
 * characters and then read in the requested encoding. Both rotations share one helper, and
 * ligature expansion rewrites its argument in place only if it finds something to expand. The two
 * dumps assemble their text first and hand it to the log in a single call.
 */
#include "text/TextCodecs.h"

#include "platform/Log.h"

#include <QByteArray>

#include <limits>

namespace orvel {

namespace {

// A base64 character's 6-bit value, read from the low byte of a unit; anything
// outside the alphabet counts as 0.
unsigned base64Value(unichar unit) {
    // Masking makes a unit above 0xFF count as its low byte, so U+0141 reads as 'A'.
    const unsigned c = unit & 0xFF;
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return 0;
}

// Expects places below 26. Each letter wraps within its own case: 'z' by 13 gives (25 + 13) % 26 =
// 12, which is 'm'.
QString rotated(const QString& self, unsigned places) {
    QString result = self;
    for (QChar& c : result) {
        const char16_t u = c.unicode();
        if (u >= u'a' && u <= u'z') {
            c = QChar(char16_t(u'a' + (u - u'a' + places) % 26));
        } else if (u >= u'A' && u <= u'Z') {
            c = QChar(char16_t(u'A' + (u - u'A' + places) % 26));
        }
    }
    return result;
}

// The letters a ligature unit stands for; nullptr for any other unit.
const char16_t* ligatureLetters(char16_t unit) {
    switch (unit) {
    case 0x0132: return u"IJ";
    case 0x0133: return u"ij";
    case 0xFB00: return u"ff";
    case 0xFB01: return u"fi";
    case 0xFB02: return u"fl";
    case 0xFB03: return u"ffi";
    case 0xFB04: return u"ffl";
    case 0xFB05: return u"ft";
    case 0xFB06: return u"st";
    default: return nullptr;
    }
}

}  // namespace

QString encodebase64(const QString& self) {
    QByteArray utf8 = self.toUtf8();
    // Decoding stops at the first zero byte, so nothing behind a NUL could be read back.
    const qsizetype nul = utf8.indexOf('\0');
    if (nul >= 0) utf8.truncate(nul);
    if (utf8.isEmpty()) return self;
    return QString::fromLatin1(utf8.toBase64(QByteArray::OmitTrailingEquals));
}

QString decodebase64UsingEncoding(const QString& self, TextEncoding encoding) {
    if (self.isEmpty()) return self;
    const qsizetype n = self.size();
    QByteArray bytes;
    // Room for three bytes per group, a short last one included: 5 characters make two groups and
    // reserve 6.
    bytes.reserve(n / 4 * 3 + 3);
    bool ended = false;
    for (qsizetype i = 0; i < n && !ended; i += 4) {
        std::uint32_t bits = 0;
        // Positions past the end supply zero bits, so "QQ" gives 16 << 18 | 16 << 12 = 0x410000:
        // the byte 0x41, then a zero byte that ends the loop.
        for (qsizetype k = 0; k < 4; ++k) bits = bits << 6 | (i + k < n ? base64Value(self[i + k].unicode()) : 0);
        for (int shift = 16; shift >= 0 && !ended; shift -= 8) {
            const char byte = char((bits >> shift) & 0xFF);
            if (byte == 0) {
                ended = true;  // padding and a short last group end the data this way
            } else {
                bytes.append(byte);
            }
        }
    }
    if (bytes.isEmpty()) return {};
    return decodeText(bytes, encodingForTextEncoding(encoding));
}

QString decodebase64(const QString& self) { return decodebase64UsingEncoding(self, TextEncodings::UTF8); }

QString stringByRotating13(const QString& self) {
    if (self.isEmpty()) return self;
    return rotated(self, 13);
}

QString stringByRotating(const QString& self, quint64 n) {
    // Reduced while still 64 bits wide, since narrowing first would change the remainder for a
    // large n.
    const unsigned places = unsigned(n % 26);
    if (self.isEmpty() || places == 0) return self;
    return rotated(self, places);
}

void convertLigaturesToCharacters(QString& self) {
    const QStringView units(self);
    qsizetype first = 0;
    while (first < units.size() && !ligatureLetters(units[first].unicode())) ++first;
    if (first == units.size()) return;
    QString expanded;
    // The 16 is only slack: a ligature adds one or two units, and append grows the buffer when
    // more are needed.
    expanded.reserve(self.size() + 16);
    expanded.append(units.left(first));
    for (qsizetype i = first; i < units.size(); ++i) {
        const char16_t unit = units[i].unicode();
        if (const char16_t* letters = ligatureLetters(unit)) {
            expanded.append(QStringView(letters));
        } else {
            expanded.append(QChar(unit));
        }
    }
    // Assigned last because `units` views the old contents up to here.
    self = expanded;
}

void dump(const QString& self) {
    constexpr qsizetype PerRow = 12;
    const qsizetype n = self.size();
    if (n == 0) return;
    QString rows;
    for (qsizetype row = 0; row < n; row += PerRow) {
        QString text, hex;
        for (qsizetype i = row; i < row + PerRow; ++i) {
            if (i < n) {
                text += format(u"%C", self[i].unicode());
                hex += format(u"%04x ", self[i].unicode());
            } else {
                // Pads a short last row so that its hex column lines up with the rows above.
                text += u' ';
            }
        }
        rows += format(u"%@: %@\n", text, hex);
    }
    if (n > PerRow) {
        logFormat(u"\n%@\n", rows);
    } else {
        logFormat(u"%@", rows);
    }
}

void dumpAsArray(const QString& self) {
    const qsizetype n = self.size();
    if (n == 0) return;
    QString text = QStringLiteral("unichar string[] = {\n\t");
    // Stops before the last unit, which takes no comma. With 8 units the row break after the
    // eighth is therefore never written; with 9 the last one stands on its own row.
    for (qsizetype i = 0; i + 1 < n; ++i) {
        text += format((i + 1) % 8 == 0 ? u"0x%04x,\n\t" : u"0x%04x, ", self[i].unicode());
    }
    text += format(u"0x%04x\n};\n ", self[n - 1].unicode());
    logFormat(u"\n%@:\n%@", self, text);
}

}  // namespace orvel
