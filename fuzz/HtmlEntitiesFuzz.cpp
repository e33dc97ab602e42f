// Runs the reference decoder on reference-dense text with random flags and ranges.
// Checks: decoding in place gives what decoding into another buffer gives, and
// touches nothing outside its range; no more units are written than read; a text
// without NUL and surrogates gives none but whole pairs (numeric references to 0, to
// surrogates or past U+10FFFF give U+FFFD); the string form agrees with the decoder;
// text escaped with the standard references decodes back to itself.
#include "markup/HtmlEntities.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace orvel;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// Reference-like text: most bytes pick a unit, the top ones a piece of a reference.
QString decode(const std::uint8_t* data, std::size_t size) {
    static const char16_t alphabet[] = u"&#;xX0123456789abcdefABCDEF ltgampquosnbEe\u00E9\u0130\u4E00\uFFFD<>\"'";
    static const char16_t* pieces[] = {u"&#",     u"&#x",    u"&amp;",  u"&lt",     u"&nbsp",   u"&apos;",
                                       u"&quot",  u"eacute", u"thetasym", u"Epsilon;", u"D800",  u"DFFF",
                                       u"10FFFF", u"110000", u"1114111", u"1114112",  u"65596",  u"&#0;",
                                       u"&#x1F600;", u"&copy", u"alefsym", u"&#60;"};
    const std::size_t alphabetSize = std::size(alphabet) - 1, pieceCount = std::size(pieces);
    QString s;
    for (std::size_t k = 0; k < size; ++k) {
        const std::uint8_t b = data[k];
        if (b < 0xC0) {
            s.append(QChar(alphabet[b % alphabetSize]));
        } else {
            s.append(QString::fromUtf16(pieces[(b - 0xC0) % pieceCount]));
        }
    }
    return s;
}

bool wellFormed(const unichar* s, qsizetype n) {
    for (qsizetype i = 0; i < n; ++i) {
        if (s[i] == 0) return false;
        if (QChar::isHighSurrogate(s[i])) {
            if (i + 1 >= n || !QChar::isLowSurrogate(s[i + 1])) return false;
            ++i;
        } else if (QChar::isLowSurrogate(s[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3 || size > 4096) return 0;
    const bool standard = data[0] & 1, onlyNumeric = data[0] & 2, nonUmlauted = data[0] & 4;
    const QString s = decode(data + 3, size - 3);
    const qsizetype n = s.size();
    const qsizetype start = n ? data[1] % (n + 1) : 0;
    const qsizetype length = (n - start) ? data[2] % (n - start + 1) : 0;

    std::vector<unichar> out(static_cast<size_t>(length) + 1, 0xABCD);
    const qsizetype written = convertEntities2Characters(unitsOf(s), out.data(), start, length, standard,
                                                         onlyNumeric, nonUmlauted);
    check(written >= 0 && written <= length);
    check(out[static_cast<size_t>(length)] == 0xABCD);
    check(wellFormed(out.data(), written));

    QString buffer = s;
    unichar* units = reinterpret_cast<unichar*>(buffer.data());
    const qsizetype inPlace =
        convertEntities2Characters(units, units + start, start, length, standard, onlyNumeric, nonUmlauted);
    check(inPlace == written);
    check(std::equal(out.data(), out.data() + written, units + start));
    check(QStringView(buffer).first(start) == QStringView(s).first(start));
    check(QStringView(buffer).sliced(start + length) == QStringView(s).sliced(start + length));

    if (n > 3) {
        const QString whole = stringByConvertingEntitiesToCharacters(s, standard, onlyNumeric, nonUmlauted);
        std::vector<unichar> all(static_cast<size_t>(n));
        const qsizetype count =
            convertEntities2Characters(unitsOf(s), all.data(), 0, n, standard, onlyNumeric, nonUmlauted);
        check(QStringView(whole) == QStringView(all.data(), count));
    }
    const QString escaped = stringByConvertingCharactersToStandardEntities(s);
    check(escaped.size() <= 3 || stringByConvertingEntitiesToCharacters(escaped) == s);
    stringByConvertingCharactersToEntities(s);
    stringByConvertingCharactersToJSON(s);
    return 0;
}
