/*
 * Converts between HTML character references and the characters they stand for, in both
 * directions, and escapes text for JSON. Two parallel tables are the source: from them a sorted
 * array of packed names is made at compile time for decoding by binary search, and a reverse table
 * indexed by character is built once, on first need, for encoding by name. The full decoder works
 * on raw units and the string functions give it a buffer. Most of the other string conversions run
 * through replacingUnits, which returns the same string when nothing had to be replaced.
 */
#include "markup/HtmlEntities.h"

#include "text/CharacterTables.h"
#include "text/UnitScan.h"

#include <QByteArray>
#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

namespace orvel {

// Entry i names the unit at index i of _entityCharacters, so entries must be added or removed at
// the same place in both. "quot", "amp", "lt" and "gt" are not listed: fastForm decodes them when
// `standard` is set, and otherwise they stay as they are because the look-up finds nothing.
constexpr const char* _entityStrings[EntityCount + 1] = {
    "nbsp", "iexcl", "cent", "pound", "curren", "yen", "brvbar", "sect", "uml", "copy", "ordf", "laquo", "not",
    "shy", "reg", "macr", "deg", "plusmn", "sup2", "sup3", "acute", "micro", "para", "middot", "sup1", "ordm",
    "raquo", "frac14", "frac12", "frac34", "iquest", "Agrave", "Aacute", "Acirc", "Atilde", "Auml", "Aring",
    "AElig", "Ccedil", "Egrave", "Eacute", "Ecirc", "Euml", "Igrave", "Iacute", "Icirc", "Iuml", "ETH",
    "Ntilde", "Ograve", "Oacute", "Ocirc", "Otilde", "Ouml", "times", "Oslash", "Ugrave", "Uacute", "Ucirc",
    "Uuml", "Yacute", "THORN", "szlig", "agrave", "aacute", "acirc", "atilde", "auml", "aring", "aelig",
    "ccedil", "egrave", "eacute", "ecirc", "euml", "igrave", "iacute", "icirc", "iuml", "eth", "ntilde",
    "ograve", "oacute", "ocirc", "otilde", "ouml", "divide", "oslash", "ugrave", "uacute", "ucirc", "uuml",
    "yacute", "thorn", "yuml", "OElig", "oelig", "Scaron", "scaron", "Yuml", "circ", "tilde", "Alpha", "Beta",
    "Gamma", "Delta", "Epsilon", "Zeta", "Eta", "Theta", "Iota", "Kappa", "Lambda", "Mu", "Nu", "Xi", "Omicron",
    "Pi", "Rho", "Sigma", "Tau", "Upsilon", "Phi", "Chi", "Psi", "Omega", "alpha", "beta", "gamma", "delta",
    "epsilon", "zeta", "eta", "theta", "iota", "kappa", "lambda", "mu", "nu", "xi", "omicron", "pi", "rho",
    "sigmaf", "sigma", "tau", "upsilon", "phi", "chi", "psi", "omega", "thetasym", "upsih", "piv", "ensp",
    "emsp", "thinsp", "zwnj", "zwj", "lrm", "rlm", "ndash", "mdash", "lsquo", "rsquo", "sbquo", "ldquo",
    "rdquo", "bdquo", "dagger", "Dagger", "bull", "hellip", "permil", "prime", "Prime", "lsaquo", "rsaquo",
    "oline", "frasl", "euro", "image", "weierp", "real", "trade", "alefsym", "larr", "uarr", "rarr", "darr",
    "harr", "crarr", "lArr", "uArr", "rArr", "dArr", "hArr", "forall", "part", "exist", "empty", "nabla",
    "isin", "notin", "ni", "prod", "sum", "minus", "lowast", "radic", "prop", "infin", "ang", "and", "or",
    "cap", "cup", "int", "there4", "sim", "cong", "asymp", "ne", "equiv", "le", "ge", "sub", "sup", "nsub",
    "sube", "supe", "oplus", "otimes", "perp", "sdot", "lceil", "rceil", "lfloor", "rfloor", "lang", "rang",
    "loz", "spades", "clubs", "hearts", "diams", nullptr,
};

// Each value is a single UTF-16 unit, and 0 appears only as the end mark, which lets entityValue
// use 0 for "not found".
constexpr unichar _entityCharacters[EntityCount + 1] = {
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC,
    0x00AD, 0x00AE, 0x00AF, 0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B9, 0x00BA,
    0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF, 0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF, 0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4,
    0x00D5, 0x00D6, 0x00D7, 0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF, 0x00E0, 0x00E1,
    0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE,
    0x00EF, 0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7, 0x00F8, 0x00F9, 0x00FA, 0x00FB,
    0x00FC, 0x00FD, 0x00FE, 0x00FF, 0x0152, 0x0153, 0x0160, 0x0161, 0x0178, 0x02C6, 0x02DC, 0x0391, 0x0392,
    0x0393, 0x0394, 0x0395, 0x0396, 0x0397, 0x0398, 0x0399, 0x039A, 0x039B, 0x039C, 0x039D, 0x039E, 0x039F,
    0x03A0, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03A6, 0x03A7, 0x03A8, 0x03A9, 0x03B1, 0x03B2, 0x03B3, 0x03B4,
    0x03B5, 0x03B6, 0x03B7, 0x03B8, 0x03B9, 0x03BA, 0x03BB, 0x03BC, 0x03BD, 0x03BE, 0x03BF, 0x03C0, 0x03C1,
    0x03C2, 0x03C3, 0x03C4, 0x03C5, 0x03C6, 0x03C7, 0x03C8, 0x03C9, 0x03D1, 0x03D2, 0x03D6, 0x2002, 0x2003,
    0x2009, 0x200C, 0x200D, 0x200E, 0x200F, 0x2013, 0x2014, 0x2018, 0x2019, 0x201A, 0x201C, 0x201D, 0x201E,
    0x2020, 0x2021, 0x2022, 0x2026, 0x2030, 0x2032, 0x2033, 0x2039, 0x203A, 0x203E, 0x2044, 0x20AC, 0x2111,
    0x2118, 0x211C, 0x2122, 0x2135, 0x2190, 0x2191, 0x2192, 0x2193, 0x2194, 0x21B5, 0x21D0, 0x21D1, 0x21D2,
    0x21D3, 0x21D4, 0x2200, 0x2202, 0x2203, 0x2205, 0x2207, 0x2208, 0x2209, 0x220B, 0x220F, 0x2211, 0x2212,
    0x2217, 0x221A, 0x221D, 0x221E, 0x2220, 0x2227, 0x2228, 0x2229, 0x222A, 0x222B, 0x2234, 0x223C, 0x2245,
    0x2248, 0x2260, 0x2261, 0x2264, 0x2265, 0x2282, 0x2283, 0x2284, 0x2286, 0x2287, 0x2295, 0x2297, 0x22A5,
    0x22C5, 0x2308, 0x2309, 0x230A, 0x230B, 0x2329, 0x232A, 0x25CA, 0x2660, 0x2663, 0x2665, 0x2666, 0,
};

// Maps a unit minus _minUmlChar to its index in _entityStrings, or to -1; null until
// buildReverseTable has run.
const std::int16_t* _umlTable = nullptr;
// The two start values describe an empty range, so before the table exists entityName turns every
// unit away and does not read through the null pointer.
unichar _minUmlChar = 0xFFFF;
unichar _maxUmlChar = 0;

namespace {

// ---- the name look-up -----------------------------------------------------------------
// A name of at most 8 ASCII units packed into one number; names of different lengths
// never pack alike since no unit is 0.
constexpr std::uint64_t packedName(const char* name) {
    // Each letter moves the earlier ones up by a byte: "pi" packs to 0x7069 and "Pi" to 0x5069, so
    // upper and lower case stay distinct. A ninth letter would push the first one out.
    std::uint64_t key = 0;
    for (int k = 0; name[k]; ++k) key = key << 8 | static_cast<unsigned char>(name[k]);
    return key;
}

struct PackedEntity {
    std::uint64_t key;
    unichar value;
};

constexpr auto sortedEntities = [] {
    std::array<PackedEntity, EntityCount> sorted{};
    for (qsizetype i = 0; i < EntityCount; ++i) sorted[i] = {packedName(_entityStrings[i]), _entityCharacters[i]};
    // The order is that of the packed numbers, not of the alphabet: shorter names come first, as
    // "xi" (0x7869) before "ang" (0x616E67). The lower_bound in entityValue relies on it.
    std::sort(sorted.begin(), sorted.end(), [](const PackedEntity& a, const PackedEntity& b) { return a.key < b.key; });
    return sorted;
}();

static_assert(_entityStrings[EntityCount] == nullptr && _entityCharacters[EntityCount] == 0);
// Of two equal names the binary search could reach only one, so a duplicate stops the build.
static_assert(std::adjacent_find(sortedEntities.begin(), sortedEntities.end(), [](auto& a, auto& b) {
                  return a.key == b.key;
              }) == sortedEntities.end());

constexpr qsizetype MaxRun = EntityLookAhead - 1;  // the units of a reference between "&" and ";"

// The value of the table name in s[0, length), or 0.
unichar entityValue(const unichar* s, qsizetype length) {
    // `length` must not exceed 8, or the first units fall out of the key; the decoder bounds it
    // with MaxRun. A unit above 0x7F does not fit the one-byte steps and occurs in no table name.
    // An empty run gives key 0, which matches nothing.
    std::uint64_t key = 0;
    for (qsizetype k = 0; k < length; ++k) {
        if (s[k] > 0x7F) return 0;
        key = key << 8 | s[k];
    }
    const auto hit = std::lower_bound(sortedEntities.begin(), sortedEntities.end(), key,
                                      [](const PackedEntity& e, std::uint64_t k) { return e.key < k; });
    return hit != sortedEntities.end() && hit->key == key ? hit->value : 0;
}

bool startsWith(const unichar* s, qsizetype available, const char* word, qsizetype length) {
    // Comes first so that the loop does not read past the text; a word cut off by the end is no
    // match.
    if (available < length) return false;
    for (qsizetype k = 0; k < length; ++k) {
        if (s[k] != static_cast<unichar>(word[k])) return false;
    }
    return true;
}

// The fast forms right after an "&": the value and the length of the word, or 0.
unichar fastForm(const unichar* s, qsizetype available, bool standard, qsizetype* length) {
    // `length` is set ahead of each group of tests, so it has a meaning only when the answer is
    // not 0. The words match as prefixes: "&ampx" gives "&" and then "x". No name in the table
    // begins with one of them, so a longer name is not cut short.
    if (available >= 4) {
        *length = 4;
        if (startsWith(s, available, "nbsp", 4)) return 0x00A0;
        if (startsWith(s, available, "apos", 4)) return u'\'';
        if (standard && startsWith(s, available, "quot", 4)) return u'"';
    }
    // Without `standard` only nbsp and apos are decoded here. References to markup characters
    // stay, so the text can still be read as markup afterwards.
    if (!standard) return 0;
    *length = 3;
    if (startsWith(s, available, "amp", 3)) return u'&';
    *length = 2;
    if (startsWith(s, available, "lt", 2)) return u'<';
    if (startsWith(s, available, "gt", 2)) return u'>';
    return 0;
}

int digitValue(unichar u, bool hex) {
    // The answer -1 marks a unit that is no digit in the chosen base, which ends the number in the
    // decoder.
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (!hex) return -1;
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

// ---- the reverse table ----------------------------------------------------------------------
std::once_flag reverseTableOnce;

void buildReverseTable() {
    unichar lowest = 0xFFFF, highest = 0;
    // The loops stop before the end mark, whose 0 would become the lowest value and stretch the
    // table.
    for (qsizetype i = 0; i < EntityCount; ++i) {
        lowest = std::min(lowest, _entityCharacters[i]);
        highest = std::max(highest, _entityCharacters[i]);
    }
    // With the present values the table spans 0x00A0 to 0x2666, which is 9671 entries, most of
    // them -1. The space buys a look-up by plain indexing.
    auto* table = new std::int16_t[highest - lowest + 1];
    std::fill(table, table + (highest - lowest + 1), std::int16_t(-1));
    for (qsizetype i = 0; i < EntityCount; ++i) table[_entityCharacters[i] - lowest] = static_cast<std::int16_t>(i);
    _minUmlChar = lowest;
    _maxUmlChar = highest;
    // Stored last and with release order, so a thread that loads the pointer with acquire order
    // also sees the filled table and both limits.
    std::atomic_ref<const std::int16_t*>(_umlTable).store(table, std::memory_order_release);
}

void ensureReverseTable() { std::call_once(reverseTableOnce, buildReverseTable); }

// The table name of a unit, or nullptr.
const char* entityName(unichar u) {
    // This test keeps the index below inside the table; units within the range that have no name
    // are caught by the -1.
    if (u < _minUmlChar || u > _maxUmlChar) return nullptr;
    const std::int16_t index = _umlTable[u - _minUmlChar];
    return index < 0 ? nullptr : _entityStrings[index];
}

void appendDecimalReference(QByteArray& out, char32_t c) {
    char digits[16];
    int n = 0;
    do {
        // The digits arise lowest first and are appended backwards. The loop body runs at least
        // once, so 0 gives "0"; U+1F600 gives "&#128512;".
        digits[n++] = static_cast<char>('0' + c % 10);
        c /= 10;
    } while (c);
    out.append("&#", 2);
    while (n) out.append(digits[--n]);
    out.append(';');
}

// The code point at s[i] (a whole surrogate pair) and how many units it takes.
char32_t codePointAt(const unichar* s, qsizetype i, qsizetype length, qsizetype* units) {
    // A surrogate without its partner is returned as it stands and counts as one unit, so callers
    // move forward in either case.
    if (QChar::isHighSurrogate(s[i]) && i + 1 < length && QChar::isLowSurrogate(s[i + 1])) {
        *units = 2;
        return QChar::surrogateToUcs4(s[i], s[i + 1]);
    }
    *units = 1;
    return s[i];
}

// The string with some of its units replaced, or the string itself when none is.
// `replace(i, replacement)` puts the replacement of the units from i into
// `replacement` and answers how many units it stands for, or answers 0 to keep unit i.
template <typename Replace>
QString replacingUnits(const QString& string, Replace replace) {
    const qsizetype n = string.size();
    const unichar* s = unitsOf(string);
    QString out, replacement;
    // Input before `copied` is already in `out`. Kept units are not appended singly but as one run
    // at the next replacement: for "a<b" the run "a" and "&lt;" go out at i = 1, and the tail "b"
    // after the loop.
    qsizetype copied = 0;
    for (qsizetype i = 0; i < n;) {
        replacement.resize(0);
        const qsizetype units = replace(i, replacement);
        if (units == 0) {
            ++i;
            continue;
        }
        if (out.isNull()) out.reserve(n + 16);
        out.append(QStringView(s + copied, i - copied)).append(replacement);
        i += units;
        copied = i;
    }
    // `out` is still null when no replacement was made, and the caller's string is returned,
    // sharing its data.
    if (out.isNull()) return string;
    out.append(QStringView(s + copied, n - copied));
    return out;
}

}  // namespace

// ---- the decoder ----------------------------------------------------------------------------
qsizetype convertEntities2Characters(const unichar* source, unichar* destination, qsizetype start, qsizetype length,
                                     bool standard, bool onlyNumeric, bool nonUmlauted) {
    // Decodes `length` units from `start` and answers how many were written, which is never more
    // than were read. The destination thus needs room for `length` units, and it may be the source
    // itself because writing does not overtake reading. A reference that is not accepted costs
    // just its "&"; the scan goes on with the unit after it.
    if (length <= 0) return 0;
    const CharacterSetRep alphaNum = alphaNumCharacterSetRep();
    // Folding replaces one unit by one unit, so it does not affect the lengths.
    const ConversionTable fold = nonUmlauted ? initUmlautsCharsTable() : nullptr;
    const unichar* s = source + start;
    unichar* d = destination;
    const qsizetype n = length;
    qsizetype i = 0, w = 0;
    // Copies s[from, to) to the output, folded when asked.
    auto copyRun = [&](qsizetype from, qsizetype to) {
        if (fold) {
            for (qsizetype k = from; k < to; ++k) d[w++] = fold[s[k]];
        } else {
            // The ranges can overlap when source and destination share a buffer, hence memmove.
            // Until the first reference has made the text shorter they are the same place, and
            // nothing needs moving.
            if (d + w != s + from) std::memmove(d + w, s + from, static_cast<size_t>(to - from) * sizeof(unichar));
            w += to - from;
        }
    };
    auto put = [&](unichar u) { d[w++] = fold ? fold[u] : u; };
    while (i < n) {
        const qsizetype amp = scanUnit(s, i, n, u'&');
        copyRun(i, amp);
        i = amp;
        if (i >= n) break;
        const unichar* after = s + i + 1;
        const qsizetype available = n - i - 1;
        // A lone "&" at the end of the text; leaving here keeps the reads of after[0] below within
        // bounds.
        if (available == 0) {
            put(u'&');
            break;
        }
        // The fast forms: no table, no ";" needed, never folded.
        qsizetype wordLength = 0;
        if (const unichar fast = fastForm(after, available, standard, &wordLength)) {
            d[w++] = fast;
            i += 1 + wordLength;
            if (i < n && s[i] == u';') ++i;
            continue;
        }
        if (after[0] == u'#') {
            qsizetype j = i + 2;
            const bool hex = j < n && (s[j] == u'x' || s[j] == u'X');
            if (hex) ++j;
            const qsizetype digitsStart = j;
            // Allows one unit more than MaxRun, so that an overlong run is noticed and left alone
            // instead of being cut off and decoded as a smaller number.
            const qsizetype limit = std::min(n, i + 1 + MaxRun + 1);
            char32_t value = 0;
            while (j < limit) {
                const int digit = digitValue(s[j], hex);
                if (digit < 0) break;
                value = value * (hex ? 16 : 10) + static_cast<char32_t>(digit);
                ++j;
            }
            const bool tooLong = j - (i + 1) > MaxRun;
            const bool markup = value == u'<' || value == u'>' || value == u'&' || value == u'"';
            // Left as text are a reference without digits such as "&#x;", an overlong one, and,
            // without `standard`, the number of a markup character: "&#60;" then stays, just as
            // "&lt;" does.
            if (j == digitsStart || tooLong || (!standard && markup)) {
                put(u'&');
                ++i;
                continue;
            }
            if (value == 0 || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
                put(0xFFFD);  // what a browser shows; NUL would cut the text, a lone surrogate spoil it
            } else if (value > 0xFFFF) {
                // At least "&#65536" was read, so the two units never overtake the read.
                d[w++] = QChar::highSurrogate(value);
                d[w++] = QChar::lowSurrogate(value);
            } else {
                put(static_cast<unichar>(value));
            }
            i = j;
            // The ";" is optional: "&#65 b" gives "A b".
            if (i < n && s[i] == u';') ++i;
            continue;
        }
        // The fast forms were taken above, so "&nbsp;" is decoded even when onlyNumeric is set;
        // this test holds back just the names from the table.
        if (onlyNumeric || !isInCharacterSetRep(alphaNum, after[0])) {
            put(u'&');
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        const qsizetype limit = std::min(n, i + 1 + MaxRun + 1);
        while (j < limit && isInCharacterSetRep(alphaNum, s[j])) ++j;
        // The whole run of letters and digits must be a table name. "&copy2" is looked up as
        // "copy2", is not found and stays text, whereas the fast forms match a mere beginning.
        const unichar value = j - (i + 1) > MaxRun ? 0 : entityValue(after, j - (i + 1));
        if (!value) {
            put(u'&');
            ++i;
            continue;
        }
        put(value);
        i = j;
        if (i < n && s[i] == u';') ++i;
    }
    return w;
}

// ---- string decoders ----------------------------------------------------------------------------
QString stringByConvertingEntitiesToCharacters(const QString& self, bool standard, bool onlyNumericEntities,
                                               bool nonUmlauted) {
    const qsizetype n = self.size();
    if (n <= 3) return self;
    const unichar* units = unitsOf(self);
    // With no "&" and no folding nothing can change, so the string is returned before a buffer is
    // needed. Folding can change plain text too and has to go on.
    if (!nonUmlauted && scanUnit(units, 0, n, u'&') == n) return self;
    // n units are enough because decoding does not lengthen the text; up to 256 of them need no
    // heap memory.
    QVarLengthArray<unichar, 256> buffer(n);
    const qsizetype written =
        convertEntities2Characters(units, buffer.data(), 0, n, standard, onlyNumericEntities, nonUmlauted);
    // Equal length does not prove that nothing changed, since folding swaps units one for one, so
    // the contents are compared too.
    if (written == n && std::memcmp(buffer.data(), units, static_cast<size_t>(n) * sizeof(unichar)) == 0)
        return self;
    return QString(reinterpret_cast<const QChar*>(buffer.data()), written);
}

QString stringByConvertingEntitiesToCharacters(const QString& self) {
    return stringByConvertingEntitiesToCharacters(self, true, false, false);
}

QString stringByConvertingEntitiesToCharactersNonUmlauted(const QString& self, bool nonUmlauted) {
    return stringByConvertingEntitiesToCharacters(self, true, false, nonUmlauted);
}

// Works in place and answers the new length; units beyond it are leftovers to be ignored. A
// decoded character is not read again, so "&amp;lt;" gives "&lt;" and not "<".
qsizetype simpleDecode(unichar* units, qsizetype start, qsizetype length) {
    const qsizetype end = start + length;
    qsizetype write = start;
    qsizetype read = start;
    // Does not check the end of the range itself; the caller's test for the ";" ensures that the n
    // units exist.
    auto matches = [&](const char* reference, qsizetype n) {
        for (qsizetype k = 0; k < n; ++k)
            if (units[read + k] != static_cast<unichar>(reference[k])) return false;
        return true;
    };
    while (read < end) {
        const unichar u = units[read];
        if (u == u'&') {
            unichar decoded = 0;
            qsizetype consumed = 0;
            if (read + 5 < end && units[read + 5] == u';') {
                if (matches("&quot;", 6)) decoded = u'"', consumed = 6;
            } else if (read + 4 < end && units[read + 4] == u';') {
                if (matches("&amp;", 5)) decoded = u'&', consumed = 5;
            } else if (read + 3 < end && units[read + 3] == u';') {
                if (matches("&lt;", 4)) decoded = u'<', consumed = 4;
                else if (matches("&gt;", 4)) decoded = u'>', consumed = 4;
            }
            if (consumed) {
                units[write++] = decoded;
                read += consumed;
                continue;
            }
        }
        units[write++] = u;
        ++read;
    }
    return write - start;
}

QString stringByConvertingStandardEntitiesToCharacters(const QString& self) {
    if (self.size() <= 3) return self;
    const unichar* s = unitsOf(self);
    const qsizetype n = self.size();
    if (scanUnit(s, 0, n, u'&') == n) return self;  // most texts hold no reference
    // The ";" belongs to each word, so "&lt" without it stays text here, while the full decoder
    // accepts it.
    static constexpr struct {
        const char* word;  // after the "&", with its ";"
        qsizetype length;
        unichar value;
    } standards[] = {{"quot;", 5, u'"'}, {"amp;", 4, u'&'}, {"lt;", 3, u'<'}, {"gt;", 3, u'>'}};
    return replacingUnits(self, [&](qsizetype i, QString& replacement) -> qsizetype {
        if (s[i] != u'&') return 0;
        for (const auto& e : standards) {
            if (startsWith(s + i + 1, n - i - 1, e.word, e.length)) {
                replacement.append(QChar(e.value));
                return 1 + e.length;
            }
        }
        return 0;
    });
}

// ---- encoders ----------------------------------------------------------------------------------
void initConversionTables() {
    (void)alphaNumCharacterSetRep();
    // The build is guarded by call_once, so this may be called repeatedly or from several threads,
    // and the encoder that needs the table makes the same call itself.
    ensureReverseTable();
}

QString stringByConvertingCharactersToEntities(const QString& self) {
    ensureReverseTable();
    const qsizetype n = self.size();
    const unichar* s = unitsOf(self);
    // Bytes are enough, because plain units, names and decimal references are all ASCII;
    // fromLatin1 then turns each byte into one unit.
    QByteArray out;
    out.reserve(n + n / 4 + 16);
    for (qsizetype i = 0; i < n;) {
        const unichar u = s[i];
        // ASCII passes unchanged, "&" and "<" included; those are the task of
        // stringByConvertingCharactersToStandardEntities.
        if (u < 0x80) {
            out.append(static_cast<char>(u));
            ++i;
        } else if (const char* name = entityName(u)) {
            out.append('&').append(name).append(';');
            ++i;
        } else {
            // Reached by units without a name: "é" becomes "&eacute;" above, "ł" becomes "&#322;"
            // here. A surrogate pair gives one reference and moves i by 2.
            qsizetype units = 1;
            appendDecimalReference(out, codePointAt(s, i, n, &units));
            i += units;
        }
    }
    return QString::fromLatin1(out);
}

QString stringByConvertingCharactersToEntities(const QString& string, bool high) {
    const unichar* s = unitsOf(string);
    const qsizetype n = string.size();
    QByteArray reference;
    return replacingUnits(string, [&](qsizetype i, QString& replacement) -> qsizetype {
        const unichar u = s[i];
        if (high) {
            // The high form leaves ASCII alone and writes numbers even where a name exists, so "é"
            // becomes "&#233;".
            if (u < 0x80) return 0;
            qsizetype units = 1;
            reference.resize(0);
            appendDecimalReference(reference, codePointAt(s, i, n, &units));
            replacement.append(QLatin1StringView(reference));
            return units;
        }
        // An "&" is replaced even where it begins a reference, so "&lt;" becomes "&amp;lt;"; text
        // that may hold references has to be decoded first. The apostrophe is not covered, so an
        // attribute value belongs in double quotes.
        const char* word = u == u'"' ? "&quot;" : u == u'&' ? "&amp;" : u == u'<' ? "&lt;" : u == u'>' ? "&gt;" : nullptr;
        if (!word) return 0;
        replacement.append(QLatin1StringView(word));
        return 1;
    });
}

QString stringByConvertingCharactersToStandardEntities(const QString& self) {
    return stringByConvertingCharactersToEntities(self, false);
}

QString stringByConvertingHighCharactersToEntities(const QString& self) {
    return stringByConvertingCharactersToEntities(self, true);
}

QString stringByConvertingCharactersToJSON(const QString& self) {
    static constexpr char hex[] = "0123456789abcdef";
    const unichar* s = unitsOf(self);
    // Escapes the inside of a JSON string and leaves the surrounding quotes to the caller. Units
    // from 0x20 up pass unchanged, surrogate pairs included, apart from the quote, the two slashes
    // and U+FEFF.
    return replacingUnits(self, [&](qsizetype i, QString& replacement) -> qsizetype {
        const unichar u = s[i];
        char named = 0;
        switch (u) {
        case u'"': named = '"'; break;
        // JSON permits this escape without requiring it; it turns "</script>" into "<\/script>",
        // which does not end a script element.
        case u'/': named = '/'; break;
        case u'\\': named = '\\'; break;
        case 0x08: named = 'b'; break;
        case 0x09: named = 't'; break;
        case 0x0A: named = 'n'; break;
        case 0x0C: named = 'f'; break;
        case 0x0D: named = 'r'; break;
        default:
            // U+FEFF too: parsers that drop a byte-order mark would lose it at a string's start.
            if (u >= 0x20 && u != 0xFEFF) return 0;
        }
        replacement.append(u'\\');
        if (named) {
            replacement.append(QLatin1Char(named));
        } else {
            replacement.append(u'u');
            for (int shift = 12; shift >= 0; shift -= 4) replacement.append(QLatin1Char(hex[(u >> shift) & 15]));
        }
        return 1;
    });
}

}  // namespace orvel
