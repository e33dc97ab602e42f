/*
 * Changes the form of whole strings with ICU: in place first, and as copies that are mostly built
 * on the in-place versions. Case mapping writes the full result into a second string and replaces
 * the original only when ICU succeeded and the text differs. Normalization runs through a
 * StringEditor, and a separate search yields one changed segment at a time. The accent-free and
 * ASCII forms work differently: they put each UTF-16 unit through a table or mapper, some of them
 * after normalizing to form C.
 */
#include "text/CaseForms.h"

#include "text/BufferPrimitives.h"
#include "text/TextEditing.h"

#include <unicode/unorm2.h>
#include <unicode/utf16.h>
#include <unicode/ustring.h>

#include <limits>

namespace orvel {

namespace {

// The pointer refers to the string's own storage, so it holds only while the string lives and is
// not changed.
inline const UChar* icuUnits(const QString& s) { return reinterpret_cast<const UChar*>(s.utf16()); }

// ICU counts in 32 bits; longer strings are left as they are.
inline bool fitsIcu(const QString& s) { return s.size() <= std::numeric_limits<int32_t>::max() / 4; }

// The instances are singletons that belong to ICU and must not be closed. Null stands both for an
// unknown form and for data ICU could not load; nextNormalizedSegment then reports nothing to
// change.
const UNormalizer2* normalizerFor(int form) {
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* n = nullptr;
    switch (form) {
    case NormalizationFormD: n = unorm2_getNFDInstance(&status); break;
    case NormalizationFormKD: n = unorm2_getNFKDInstance(&status); break;
    case NormalizationFormC: n = unorm2_getNFCInstance(&status); break;
    case NormalizationFormKC: n = unorm2_getNFKCInstance(&status); break;
    default: return nullptr;
    }
    return U_SUCCESS(status) ? n : nullptr;
}

// Runs an ICU string function that writes into a buffer: tries the input's length
// plus a little, then the exact length ICU asks for. Answers false on failure.
template <typename Convert>
bool convertInto(QString& result, int32_t guess, Convert convert) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The buffer pointer is fetched anew on each attempt because resizing can move it. Twenty
        // U+00DF in upper case need 40 units: the first guess of 20 + 16 = 36 overflows, ICU
        // answers 40, and the second attempt fits exactly.
        result.resize(guess);
        UErrorCode status = U_ZERO_ERROR;
        const int32_t n = convert(reinterpret_cast<UChar*>(result.data()), guess, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            guess = n;
            continue;
        }
        if (U_FAILURE(status)) return false;
        // An exact fit raises only ICU's not-terminated warning, which is no failure, since
        // QString keeps its own terminator. Otherwise this cuts off the unused rest of the guess.
        result.resize(n);
        return true;
    }
    return false;
}

enum class CaseMapping { Lower, Upper, Title };

void mapCase(QString& self, CaseMapping mapping) {
    // The limit of 536,870,911 units keeps length + 16 within int32_t, and also a result three
    // times as long, the most that full case mapping can produce.
    if (self.isEmpty() || !fitsIcu(self)) return;
    const UChar* src = icuUnits(self);
    const auto length = static_cast<int32_t>(self.size());
    QString result;
    const bool ok = convertInto(result, length + 16, [&](UChar* dest, int32_t capacity, UErrorCode* status) {
        switch (mapping) {
        case CaseMapping::Lower: return u_strToLower(dest, capacity, src, length, "", status);
        case CaseMapping::Upper: return u_strToUpper(dest, capacity, src, length, "", status);
        // With a null break iterator ICU opens a word iterator of its own to find where the
        // capitals go.
        case CaseMapping::Title: return u_strToTitle(dest, capacity, src, length, nullptr, "", status);
        }
        return int32_t(0);
    });
    // An unchanged result is dropped, so a string that shares its storage goes on sharing it.
    if (ok && result != self) self = std::move(result);
}

// The fix ranges: NUL, the surrogates and the upper part of the private-use area.
inline bool needsFix(unichar u) { return u == 0 || (u >= 0xD800 && u <= 0xDFFF) || (u >= 0xF400 && u <= 0xF8FF); }

// A new string of the same length, each unit put through `map`.
template <typename Map>
QString mappedUnits(const QString& self, Map map) {
    // Null stays null, while an empty string takes the path below and comes back empty but not
    // null.
    if (self.isNull()) return QString();
    const qsizetype n = self.size();
    QString result(n, Qt::Uninitialized);
    const unichar* s = unitsOf(self);
    auto* d = reinterpret_cast<unichar*>(result.data());
    for (qsizetype i = 0; i < n; ++i) d[i] = map(s[i]);
    return result;
}

// Always a new string, also when empty or when the table is missing.
QString throughTable(const QString& self, ConversionTable table) {
    if (self.isEmpty() || !table) return mappedUnits(self, [](unichar u) { return u; });
    return stringByApplyingConversionTable(self, table);
}

}  // namespace

namespace editing {

// Looks for the first stretch of `rest` that normalization really changes and answers its bounds,
// counted from the start of `rest`, with the replacement. No value means nothing to change, but
// also an unknown form, an overlong input or an ICU error.
std::optional<NormalizedSegment> nextNormalizedSegment(QStringView rest, int form) {
    const UNormalizer2* normalizer = normalizerFor(form);
    if (!normalizer || rest.size() > std::numeric_limits<int32_t>::max() / 4) return std::nullopt;
    const auto* units = reinterpret_cast<const UChar*>(rest.utf16());
    const auto n = static_cast<int32_t>(rest.size());
    for (int32_t from = 0; from < n;) {
        UErrorCode status = U_ZERO_ERROR;
        // The span ends at a boundary in front of the first unit that may change.
        const int32_t start = from + unorm2_spanQuickCheckYes(normalizer, units + from, n - from, &status);
        if (U_FAILURE(status) || start >= n) return std::nullopt;
        int32_t end = start;
        UChar32 c;
        // The segment takes whole code points up to the next one with a boundary before it. In
        // form C, "a", "e", U+0301, "b" gives start 1; the accent has no boundary and joins, "b"
        // has one, so the segment is 1 to 3 and becomes U+00E9.
        U16_NEXT(units, end, n, c);
        while (end < n) {
            int32_t next = end;
            U16_NEXT(units, next, n, c);
            if (unorm2_hasBoundaryBefore(normalizer, c)) break;
            end = next;
        }
        QString normalized;
        const bool ok = convertInto(normalized, end - start + 16, [&](UChar* dest, int32_t capacity, UErrorCode* st) {
            return unorm2_normalize(normalizer, units + start, end - start, dest, capacity, st);
        });
        if (!ok) return std::nullopt;
        if (QStringView(normalized) != rest.sliced(start, end - start)) return NormalizedSegment{start, end, normalized};
        // The quick check also stops at units that only may change. Such a segment can come out
        // identical, and the search goes on behind it; `end` is past `start`, so each round
        // advances.
        from = end;
    }
    return std::nullopt;
}

}  // namespace editing

void normalizeString(QString& self, int form) {
    editing::normalize(StringEditor(self), form);
}

void normalizeUppercaseString(QString& self) {
    // Composing comes first, so the case mapping sees form C text; nothing normalizes its output
    // again.
    normalizeString(self, NormalizationFormC);
    mapCase(self, CaseMapping::Upper);
}

void normalizeLowercaseString(QString& self) {
    normalizeString(self, NormalizationFormC);
    mapCase(self, CaseMapping::Lower);
}

void lowercase(QString& self) { mapCase(self, CaseMapping::Lower); }
void uppercase(QString& self) { mapCase(self, CaseMapping::Upper); }
void capitalize(QString& self) { mapCase(self, CaseMapping::Title); }

void fixAndNormalizeString(QString& self) {
    if (self.isEmpty()) return;
    const unichar* s = unitsOf(self);
    const qsizetype n = self.size();
    // The first scan only reads, so a string without such units is not detached from shared
    // storage here.
    qsizetype i = 0;
    while (i < n && !needsFix(s[i])) ++i;
    if (i < n) {
        // data() may detach and move the text, so from here on the units are read through `d`, not
        // `s`. Each unit is replaced singly: a surrogate pair turns into two spaces and the length
        // stays the same.
        auto* d = reinterpret_cast<unichar*>(self.data());
        for (; i < n; ++i) {
            if (needsFix(d[i])) d[i] = u' ';
        }
    }
    normalizeString(self, NormalizationFormC);
}

QString normalizedString(const QString& self, int form) {
    // The copy shares storage until it is modified, so `self` keeps its text.
    QString result = self;
    normalizeString(result, form);
    return result;
}

QString normalizedUppercaseString(const QString& self) {
    QString result = self;
    normalizeUppercaseString(result);
    return result;
}

QString normalizedLowercaseString(const QString& self) {
    QString result = self;
    normalizeLowercaseString(result);
    return result;
}

QString fixedAndNormalizedString(const QString& self) {
    QString result = self;
    fixAndNormalizeString(result);
    return result;
}

QString nonUmlautedString(const QString& self) { return throughTable(self, initUmlautsCharsTable()); }
QString uppercaseNonUmlautedString(const QString& self) { return throughTable(self, initUpperUmlautsCharsTable()); }
QString lowercaseNonUmlautedString(const QString& self) { return throughTable(self, initLowerUmlautsCharsTable()); }

// Normalizing first matters for decomposed input: "e" plus U+0301 becomes U+00E9 and folds to "e".
// The table alone would leave both units as they are, because a lone combining mark maps to
// itself.
QString nonUmlautedNormalizedString(const QString& self) {
    return throughTable(normalizedString(self), initUmlautsCharsTable());
}
QString uppercaseNonUmlautedNormalizedString(const QString& self) {
    return throughTable(normalizedString(self), initUpperUmlautsCharsTable());
}
QString lowercaseNonUmlautedNormalizedString(const QString& self) {
    return throughTable(normalizedString(self), initLowerUmlautsCharsTable());
}

// Without form C, the mark in "e" plus U+0301 would turn into a space of its own. A character
// outside the BMP still gives two spaces, one for each surrogate.
QString asciiString(const QString& self) {
    return mappedUnits(normalizedString(self), [](unichar u) { return toAscii(u); });
}
QString uppercaseAsciiString(const QString& self) {
    return mappedUnits(normalizedString(self), [](unichar u) { return toUpperAscii(u); });
}
QString lowercaseAsciiString(const QString& self) {
    return mappedUnits(normalizedString(self), [](unichar u) { return toLowerAscii(u); });
}

}  // namespace orvel
