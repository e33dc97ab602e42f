/*
 * Splits text into words or components at the units of a separator set, built from a bitmap with
 * one bit per UTF-16 unit. The default sets are built on first use and kept, and a null set stands
 * for a default. Word operations go through scanWords with a visitor that counts, fills ranges,
 * builds strings or calls a handler; component operations go through scanComponents, which leaves
 * a separator run on the piece before it. The range versions clip first and then scan that part
 * alone. The ellipsis functions shorten a text at a word's end or line by line.
 */
#include "text/Separation.h"

#include "text/BufferPrimitives.h"
#include "text/TextLines.h"

#include <QVarLengthArray>
#include <unicode/uchar.h>

#include <array>
#include <vector>

namespace orvel {

// ---- separator sets ---------------------------------------------------------------------

namespace {

// Marks added to the word separators on top of the Unicode classes.
constexpr std::array<unichar, 73> addedWordSeparators = {
    0x0020, 0x002C, 0x002E, 0x003B, 0x003A, 0x0027, 0x0022, 0x0021, 0x003F, 0x0028, 0x0029, 0x003D, 0x002F,
    0x005C, 0x002A, 0x002B, 0x002D, 0x005F, 0x0025, 0x2030, 0x0026, 0x007B, 0x007D, 0x005B, 0x005D, 0x007C,
    0x003C, 0x003E, 0x0023, 0x0040, 0x005E, 0x00B4, 0x0060, 0x2018, 0x2019, 0x201A, 0x201C, 0x201D, 0x00A8,
    0x201E, 0x00A7, 0x00AB, 0x00BB, 0x00A9, 0x00AE, 0x2039, 0x203A, 0x00B1, 0x2014, 0x02C6, 0x2122, 0x00BD,
    0x00BC, 0x00B9, 0x00B2, 0x00B3, 0x00B0, 0x00A6, 0x007E, 0xFFFD, 0x00A4, 0x000C, 0x00A0, 0x000A, 0x000D,
    0x2028, 0x2029, 0x0003, 0xFFFC, 0x0009, 0xFEFF, 0x2013, 0x0000,
};

void setUnitRange(QByteArray& bitmap, unichar first, unichar last) {
    char* bits = bitmap.data();
    // The bit of unit c is bit c & 7 of byte c >> 3. The counter is wider than a unit, so a range
    // ending at 0xFFFF would still end the loop.
    for (std::uint32_t c = first; c <= last; ++c) bits[c >> 3] = static_cast<char>(bits[c >> 3] | (1 << (c & 7)));
}

// Each call builds a fresh bitmap, so defaultSentenceSeparators can clear bits in its own without
// changing the component set.
QByteArray componentBitmap() {
    return bitmapForCategories(0, {u'.', u',', u':', u';', u'!', u'?', 0x000A, 0x000C, 0x000D, 0x0003, 0x2028,
                                   0x2029, 0xFEFF, 0xFFFC});
}

}  // namespace

CharacterSetRep defaultWordSeparators() {
    // Built on the first call and kept; later calls return the same set. C++ guards the
    // initialization of a local static against concurrent first callers.
    static const CharacterSetRep rep = [] {
        // White space and newlines, punctuation, symbols, controls (Cc, Cf) and unassigned units.
        QByteArray bitmap = bitmapForCategories(U_GC_Z_MASK | U_GC_P_MASK | U_GC_S_MASK | U_GC_CC_MASK |
                                                    U_GC_CF_MASK | U_GC_CN_MASK,
                                                {0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0085});
        char* bits = bitmap.data();
        for (unichar c : addedWordSeparators) bits[c >> 3] = static_cast<char>(bits[c >> 3] | (1 << (c & 7)));
        // Both halves of a surrogate pair become separators, so characters beyond U+FFFF split
        // words under this set.
        setUnitRange(bitmap, 0xD800, 0xDFFF);
        setUnitRange(bitmap, 0xF400, 0xF8FF);
        return makeCharacterSetRep(bitmap);
    }();
    return rep;
}

CharacterSetRep defaultComponentSeparators() {
    static const CharacterSetRep rep = makeCharacterSetRep(componentBitmap());
    return rep;
}

CharacterSetRep defaultSentenceSeparators() {
    static const CharacterSetRep rep = [] {
        (void)defaultComponentSeparators();
        QByteArray bitmap = componentBitmap();
        char* bits = bitmap.data();
        // Comma and semicolon are taken out again: "a, b; c." is one sentence, but three
        // components.
        for (unichar c : {u',', u';'}) bits[c >> 3] = static_cast<char>(bits[c >> 3] & ~(1 << (c & 7)));
        return makeCharacterSetRep(bitmap);
    }();
    return rep;
}

CharacterSetRep defaultLineSeparators() {
    static const CharacterSetRep rep =
        makeCharacterSetRep(bitmapForCategories(0, {0x000D, 0x000A, 0x000C, 0x2029, 0x2028, 0x0003, 0xFFFC}));
    return rep;
}

void initSeparators() {
    (void)defaultWordSeparators();
    (void)defaultComponentSeparators();
    (void)defaultLineSeparators();
}

// ---- scanning ------------------------------------------------------------------------------

namespace {

// A set member is a separator unless it is a "," or "." between two ASCII digits.
inline bool isSeparatorAt(const unichar* s, qsizetype i, qsizetype n, CharacterSetRep separators) {
    const unichar c = s[i];
    if (!isInCharacterSetRep(separators, c)) return false;
    // Keeps "1,234.5" in one word, while the comma in "1, 2" separates. The index tests keep the
    // neighbours inside the n units given, so at the edge of a scanned range a digit beyond it
    // does not count.
    if ((c == u',' || c == u'.') && i > 0 && i < n - 1 && isAsciiDigit(s[i - 1]) && isAsciiDigit(s[i + 1]))
        return false;
    return true;
}

// The word scan shared by every word operation. The visitor sees each word taken
// (`word`), each separator run when runs are asked for (`run`), and each
// separator met (`separator`: every one without runs, the first of each run with
// them). `word` and `run` answer false to stop the scan early.
template <typename Visitor>
void scanWords(const unichar* s, qsizetype n, CharacterSetRep separators, bool withSeparators, qsizetype minLen,
               bool wildcard, Visitor& visitor) {
    // At least 1, so two separators side by side report no empty word between them.
    if (minLen < 1) minLen = 1;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < n) {
        if (!isSeparatorAt(s, i, n, separators)) {
            // A separator inside the brackets does not end the word: under a set with neither
            // bracket, "x[a b]y" is taken whole. An unclosed group runs to the end. The separator
            // test comes first, so a set that holds "[", as the default word set does, never opens
            // a group.
            if (wildcard && s[i] == u'[') {
                // The group runs to the next "]", which is then looked at like any unit.
                ++i;
                while (i < n && s[i] != u']') ++i;
                continue;
            }
            ++i;
            continue;
        }
        // A word below minLen is passed over, but the separator after it is still reported.
        if (i - start >= minLen && !visitor.word(start, i - start)) return;
        visitor.separator(s[i]);
        // With runs, "a, b" reports word (0, 1), run (1, 2) and word (3, 1); without them the same
        // text reports the two words.
        if (withSeparators) {
            const qsizetype runStart = i;
            ++i;
            while (i < n && isSeparatorAt(s, i, n, separators)) ++i;
            if (!visitor.run(runStart, i - runStart)) return;
            start = i;
        } else {
            start = ++i;
        }
    }
    if (n - start >= minLen) visitor.word(start, n - start);
}

// Counts words and runs alike, so its total equals the number of ranges RangesVisitor writes for
// the same arguments. The array given to that one needs room for this many; a caller can count
// first.
struct CountingVisitor {
    qsizetype count = 0;
    bool word(qsizetype, qsizetype) { return ++count, true; }
    bool run(qsizetype, qsizetype) { return ++count, true; }
    void separator(unichar) {}
};

struct RangesVisitor {
    Range* ranges;
    qsizetype count = 0;
    bool word(qsizetype location, qsizetype length) {
        ranges[count++] = Range{location, length};
        return true;
    }
    bool run(qsizetype location, qsizetype length) {
        // The flag in the length tells a run from a word; a reader has to take it off to get the
        // length.
        ranges[count++] = Range{location, length | SeparatorRunFlag};
        return true;
    }
    void separator(unichar) {}
};

// The clipped part of `range` inside a text of `size` units, or an empty range.
// Locations and lengths are read as unsigned, so a negative location is beyond
// the end and a negative length runs to the end.
Range clipRange(Range range, qsizetype size) {
    const auto location = static_cast<quint64>(range.location);
    const auto textLength = static_cast<quint64>(size);
    if (size <= 0 || location >= textLength) return Range{0, 0};
    // Comparing against what is left avoids adding location and length, which could overflow. In
    // 10 units, (4, 20) and (4, -1) both give (4, 6), and (-1, 3) gives an empty range.
    const quint64 length = std::min(static_cast<quint64>(range.length), textLength - location);
    return Range{static_cast<qsizetype>(location), static_cast<qsizetype>(length)};
}

}  // namespace

qsizetype wordsOfCharacters(const unichar* chars, qsizetype length, CharacterSetRep separators, bool withSeparators,
                            qsizetype minLen, bool wildcard, Range* ranges) {
    if (!separators) separators = defaultWordSeparators();
    if (!chars || length <= 0 || !separators) return 0;
    if (ranges) {
        RangesVisitor visitor{ranges};
        scanWords(chars, length, separators, withSeparators, minLen, wildcard, visitor);
        return visitor.count;
    }
    CountingVisitor visitor;
    scanWords(chars, length, separators, withSeparators, minLen, wildcard, visitor);
    return visitor.count;
}

std::optional<QStringList> wordsUsingSeparators(const QString& self, CharacterSetRep separators, bool withSeparators,
                                                qsizetype minLen, bool wildcard, bool* hyphenated) {
    // Set before the early return, so the caller finds a defined value for an empty text too.
    if (hyphenated) *hyphenated = false;
    if (!separators) separators = defaultWordSeparators();
    const qsizetype n = self.size();
    if (n == 0 || !separators) return std::nullopt;

    struct Visitor {
        const QString& text;
        CharacterSetRep alpha;
        QStringList words;
        qsizetype taken = 0;
        // These start true and can only be cleared. allDashes and allDots follow the separators
        // met, allSingleLetters the words taken.
        bool allDashes = true, allDots = true, allSingleLetters = true;
        bool word(qsizetype location, qsizetype length) {
            ++taken;
            if (length != 1 || !alpha || !isInCharacterSetRep(alpha, text[location].unicode())) allSingleLetters = false;
            // The whole text as one word is the receiver itself.
            words.append(length == text.size() ? text : text.mid(location, length));
            return true;
        }
        bool run(qsizetype location, qsizetype length) {
            words.append(text.mid(location, length));
            return true;
        }
        void separator(unichar c) {
            if (c != u'-') allDashes = false;
            if (c != u'.') allDots = false;
        }
    } visitor{self, alphaCharacterSetRep(), {}};
    visitor.words.reserve(n / 8);
    scanWords(unitsOf(self), n, separators, withSeparators, minLen, wildcard, visitor);
    // True for "well-known" (dashes alone) and "U.S.A." (dots alone and single letters), and only
    // with more than one word taken. "e.g. this" fails, as its last word is longer than one
    // letter.
    if (hyphenated) {
        *hyphenated = visitor.taken > 1 &&
                      (visitor.allDashes || (visitor.allDots && visitor.allSingleLetters));
    }
    return std::move(visitor.words);
}

std::optional<QStringList> wordsUsingDefaultSeparation(const QString& self, qsizetype minLen) {
    return wordsUsingSeparators(self, defaultWordSeparators(), false, minLen, false, nullptr);
}

qsizetype numberOfWordsOfCharacters(const unichar* chars, qsizetype length) {
    return wordsOfCharacters(chars, length, defaultWordSeparators(), false, 1, false, nullptr);
}

qsizetype numberOfWordsUsingSeparators(QStringView self, CharacterSetRep separators, qsizetype minLen, bool wildcard) {
    return wordsOfCharacters(unitsOf(self), self.size(), separators, false, minLen, wildcard, nullptr);
}

qsizetype numberOfWordsUsingDefaultSeparation(QStringView self, qsizetype minLen) {
    return wordsOfCharacters(unitsOf(self), self.size(), defaultWordSeparators(), false, minLen, false, nullptr);
}

qsizetype numberOfWordsInRange(QStringView self, Range range, CharacterSetRep separators, qsizetype minLen) {
    const Range r = clipRange(range, self.size());
    if (r.length == 0) return 0;
    // The scan sees the range alone, so a word cut by it still counts: (3, 5) in "hello world" is
    // "lo wo", two words.
    return wordsOfCharacters(unitsOf(self) + r.location, r.length, separators, false, minLen, false, nullptr);
}

namespace {

// The units a parse runs over: the string's own storage (kept alive by a shared
// copy, so a handler that changes the string detaches from it), or a private copy.
struct ParseUnits {
    QString shared;
    QVarLengthArray<unichar, 256> copy;
    // Points into the storage of one of the two members above, so an instance is meant to stay
    // where it was built; copying or moving it could leave the pointer on the old storage.
    const unichar* units = nullptr;

    ParseUnits(const QString& text, bool mutableCopy) {
        if (mutableCopy) {
            copy.append(unitsOf(text), text.size());
            units = copy.constData();
        } else {
            shared = text;
            units = unitsOf(shared);
        }
    }
};

}  // namespace

qsizetype parseWordsWithHandler(const QString& self, SeparationHandler handler, void* context, bool mutableCopy,
                                CharacterSetRep separators, qsizetype minLen, bool wildcard) {
    if (!separators) separators = defaultWordSeparators();
    const qsizetype n = self.size();
    if (n == 0 || !separators) return 0;
    const ParseUnits parse(self, mutableCopy);
    struct Visitor {
        // The handler is given the caller's own string by reference next to the units. If it
        // changes that string, location and length still refer to the units.
        const QString& text;
        const unichar* units;
        SeparationHandler handler;
        void* context;
        qsizetype count = 0;
        bool word(qsizetype location, qsizetype length) {
            ++count;
            if (handler) handler(text, units, location, length, context);
            return true;
        }
        // Not reached, since the scan below asks for no runs, but scanWords needs the member to
        // compile.
        bool run(qsizetype, qsizetype) { return true; }
        void separator(unichar) {}
    } visitor{self, parse.units, handler, context};
    scanWords(parse.units, n, separators, false, minLen, wildcard, visitor);
    return visitor.count;
}

// ---- components ------------------------------------------------------------------------------

namespace {

// Calls piece(location, length, textLength) per component: `length` covers the
// trailing separator run, `textLength` only the text before it.
template <typename Piece>
void scanComponents(const unichar* s, qsizetype n, CharacterSetRep separators, Piece&& piece) {
    // Pieces lie end to end. When "." separates and the space does not, "a. b" gives (0, 2) with
    // text length 1, then (2, 2). A text that starts with separators gives a first piece of text
    // length 0.
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < n) {
        if (!isSeparatorAt(s, i, n, separators)) {
            ++i;
            continue;
        }
        const qsizetype textEnd = i;
        ++i;
        while (i < n && isSeparatorAt(s, i, n, separators)) ++i;
        piece(start, i - start, textEnd - start);
        start = i;
    }
    if (start < n) piece(start, n - start, n - start);
}

}  // namespace

qsizetype componentsOfCharacters(const unichar* chars, qsizetype length, CharacterSetRep separators, Range* ranges) {
    if (!separators) separators = defaultComponentSeparators();
    if (!chars || length <= 0 || !separators) return 0;
    qsizetype count = 0;
    scanComponents(chars, length, separators, [&](qsizetype location, qsizetype pieceLength, qsizetype) {
        if (ranges) ranges[count] = Range{location, pieceLength};
        ++count;
    });
    return count;
}

QStringList componentsUsingSeparators(const QString& self, CharacterSetRep separators, bool withSeparators) {
    if (!separators) separators = defaultComponentSeparators();
    QStringList components;
    const qsizetype n = self.size();
    if (n == 0 || !separators) return components;
    components.reserve(n / 16);
    scanComponents(unitsOf(self), n, separators, [&](qsizetype location, qsizetype pieceLength, qsizetype textLength) {
        const qsizetype length = withSeparators ? pieceLength : textLength;
        // Without separators an empty first piece is dropped, so ".a" gives one component here
        // although componentsOfCharacters counts two.
        if (length > 0) components.append(self.mid(location, length));
    });
    return components;
}

QStringList componentsUsingDefaultSeparation(const QString& self) {
    // The separators are kept, so joining the pieces with nothing between them gives the receiver
    // back.
    return componentsUsingSeparators(self, defaultComponentSeparators(), true);
}

qsizetype numberOfComponentsOfCharacters(const unichar* chars, qsizetype length, CharacterSetRep separators) {
    return componentsOfCharacters(chars, length, separators, nullptr);
}

qsizetype numberOfComponentsUsingSeparators(QStringView self, CharacterSetRep separators) {
    return componentsOfCharacters(unitsOf(self), self.size(), separators, nullptr);
}

qsizetype numberOfComponentsInRange(QStringView self, Range range, CharacterSetRep separators) {
    const Range r = clipRange(range, self.size());
    if (r.length == 0) return 0;
    return componentsOfCharacters(unitsOf(self) + r.location, r.length, separators, nullptr);
}

qsizetype parseComponentsWithHandler(const QString& self, SeparationHandler handler, void* context, bool mutableCopy,
                                     CharacterSetRep separators) {
    if (!separators) separators = defaultComponentSeparators();
    const qsizetype n = self.size();
    if (n == 0 || !separators) return 0;
    const ParseUnits parse(self, mutableCopy);
    qsizetype count = 0;
    scanComponents(parse.units, n, separators, [&](qsizetype location, qsizetype length, qsizetype) {
        ++count;
        // The length includes the trailing separator run here, unlike in the word parse, whose
        // pieces end before the separator.
        if (handler) handler(self, parse.units, location, length, context);
    });
    return count;
}

void numberOfParagraphs(QStringView self, qsizetype* paragraphs, qsizetype* words, Range range, qsizetype minLen) {
    if (paragraphs) *paragraphs = 0;
    if (words) *words = 0;
    const Range r = clipRange(range, self.size());
    if (r.length == 0) return;
    const unichar* units = unitsOf(self) + r.location;
    if (words) *words = wordsOfCharacters(units, r.length, defaultWordSeparators(), false, minLen, false, nullptr);
    // A run of breaks closes one paragraph, so "a", two line feeds and "b" count two. minLen
    // applies to the words alone.
    if (paragraphs) *paragraphs = componentsOfCharacters(units, r.length, defaultLineSeparators(), nullptr);
}

// ---- shortening -----------------------------------------------------------------------------------

namespace {
const QString ellipsis = QStringLiteral("...");
}  // namespace

QString stringByEllipsizingAfterNWords(const QString& self, qsizetype count) {
    const qsizetype n = self.size();
    if (count <= 0 || count >= n) return self;
    CharacterSetRep separators = defaultWordSeparators();
    if (!separators) return self;
    // Only word `count` and whether one more follows matter, so the scan stops there.
    struct Visitor {
        qsizetype wanted;
        qsizetype taken = 0;
        qsizetype end = 0;
        bool word(qsizetype location, qsizetype length) {
            // For "one two three" and 2, the second word sets end to 7 and the third stops the
            // scan, giving "one two...". Separators after the last kept word are dropped.
            if (++taken == wanted) end = location + length;
            return taken <= wanted;
        }
        bool run(qsizetype, qsizetype) { return true; }
        void separator(unichar) {}
    } visitor{count};
    scanWords(unitsOf(self), n, separators, false, 1, false, visitor);
    if (visitor.taken <= count) return self;
    return self.left(visitor.end) + ellipsis;
}

QString stringByEllipsizingAfterNCharacters(const QString& self, qsizetype count) {
    const qsizetype n = self.size();
    if (count <= 0 || count >= n) return self;
    CharacterSetRep alphaNum = alphaNumCharacterSetRep();
    if (!alphaNum) return self;
    const unichar* s = unitsOf(self);
    // For "hello brave world" and 8, i starts at the "r", goes back to the space and then to the
    // "o", giving "hello...". The dots come on top, so the result may pass count: 6 gives the same
    // text.
    qsizetype i = count - 1;
    while (i >= 0 && isInCharacterSetRep(alphaNum, s[i])) --i;  // the word unit `count` falls in
    // The cut falls in the first word and there is no earlier word to end on, so the text stays
    // whole.
    if (i < 0) return self;
    while (i >= 0 && !isInCharacterSetRep(alphaNum, s[i])) --i;  // the gap before it
    if (i < 0) return self;
    return self.left(i + 1) + ellipsis;
}

QString stringByEllipsizingNLines(const QString& self, qsizetype lines, qsizetype characters) {
    const qsizetype n = self.size();
    if (n == 0 || lines <= 0) return self;
    const unichar* s = unitsOf(self);
    QStringList collected;
    qsizetype lineStart = 0;
    qsizetype i = 0;
    while (i < n && collected.size() < lines) {
        if (!isFeedCharacter(s[i])) {
            ++i;
            continue;
        }
        const qsizetype breakLength = (s[i] == 0x000D && i + 1 < n && s[i + 1] == 0x000A) ? 2 : 1;
        // Empty lines are neither collected nor counted, so "a", two line feeds and "b" come out
        // with one line feed between them.
        if (i > lineStart) {
            collected.append(stringByEllipsizingAfterNCharacters(self.mid(lineStart, i - lineStart), characters));
        }
        i += breakLength;
        lineStart = i;
    }
    // The last line, not ended by a break, counts whatever its length.
    if (collected.size() < lines) collected.append(stringByEllipsizingAfterNCharacters(self.mid(lineStart), characters));
    QString result = collected.join(u'\n');
    return result == self ? self : result;
}

}  // namespace orvel
