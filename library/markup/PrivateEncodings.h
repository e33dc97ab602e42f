// The two encodings the platform does not number, read and written with tables of
// our own: the Kamenicky code page (code page 437 with the Czech and Slovak letters at
// 0x80 to 0xAF) and KOI8-CS2. Bytes KOI8-CS2 leaves undefined read as U+FFFD.
#pragma once

#include "text/TextEncodings.h"

#include <QByteArray>
#include <QString>

namespace orvel {

// The data decoded; the empty string for empty data. Every byte maps to one unit.
QString initWithKamenickyData(const QByteArray& data);
QString initWithKoi8cs2Data(const QByteArray& data);

// Whether a string encoding is one of the two (TextEncodings::Kamenicky, KOI8CS2).
inline bool isPrivateTextEncoding(TextEncoding encoding) {
    return encoding == TextEncodings::Kamenicky || encoding == TextEncodings::KOI8CS2;
}

// The data decoded in one of the two; null for any other encoding.
QString decodePrivateText(const QByteArray& data, TextEncoding encoding);

// Text written in one of the two, every unit the table cannot hold as a decimal
// character reference ("&#8364;"); null for any other encoding.
QByteArray encodePrivateTextWithReferences(QStringView text, TextEncoding encoding);

}  // namespace orvel
