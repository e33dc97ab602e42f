/*
 * Finds attribute values in the units of one tag, or properties in a style text, without building
 * a parsed form. The tag and style readers come down to scanAttribute, which answers a range and
 * is steered by an AttributeRules value; the public functions check their input, shift the range
 * to the caller's coordinates or copy the text out. Sizes and background links first find the
 * STYLE value and then search inside it. A missing attribute and an empty one look the same to
 * these readers. _copyOfAttributeOfString has a looser scan of its own, and the tag predicates
 * look only at fixed positions.
 */
#include "markup/TagAttributes.h"

#include "markup/MarkupTokenizer.h"
#include "text/BufferPrimitives.h"
#include "text/CharacterTables.h"

#include <atomic>
#include <climits>

namespace orvel {

namespace {

bool isQuote(unichar u) { return u == u'"' || u == u'\''; }

bool validRange(qsizetype size, Range r) {
    // The last test subtracts instead of adding location and length, which could overflow. For
    // size 10, location 8 allows a length of up to 2, and the empty range at 10 is valid.
    return r.location >= 0 && r.length >= 0 && r.location <= size && r.length <= size - r.location;
}

// The tables every reader uses. The sets are built once; the case tables are looked
// up on each call (lower first, as handlers expect both) without a call when built.
struct Tables {
    ConversionTable upper;
    CharacterSetRep white;
    CharacterSetRep alphaNum;

    Tables() {
        // Function statics are initialised once even when several threads arrive together; each
        // Tables then takes its own copies.
        static const CharacterSetRep whiteSet = whiteCharacterSetRep();
        static const CharacterSetRep alphaNumSet = alphaNumCharacterSetRep();
        white = whiteSet;
        alphaNum = alphaNumSet;
        // The acquire load keeps reads of the table's contents from moving ahead of the read of
        // its pointer.
        upper = std::atomic_ref<ConversionTable>(_upperCharsTable).load(std::memory_order_acquire);
        if (!upper || !std::atomic_ref<ConversionTable>(_lowerCharsTable).load(std::memory_order_acquire)) {
            initLowerCharsTable();
            upper = initUpperCharsTable();
        }
    }
    // Without a table a unit stands for itself, so first letters would then have to agree in case.
    unichar up(unichar u) const { return upper ? upper[u] : u; }
    bool isWhite(unichar u) const { return isInCharacterSetRep(white, u); }
};

// The two attribute scans differ only in these rules.
struct AttributeRules {
    // Stands between name and value: "=" in tags, ":" in styles.
    unichar separator;
    // Ends an unquoted value, and in the plain scan a quoted one too: ">" in tags, ";" in styles.
    unichar terminator;
    bool underscoreBeforeNameAllowed;  // "my_src" holds "src" for the string scan only
    bool skipRepeatedSeparators;       // "href==x" is "x" for the tag scan only
    // Sends quoted values through markupAwareValueEnd; unquoted ones are read the same way under
    // either setting.
    bool markupAware;
};

// A name to look for: ASCII bytes or units, compared through the upper-case table.
struct NameUnits {
    // One of chars and units is set, and chars is asked first. The length must be at least 1,
    // because first() reads the first element without a test.
    const char* chars = nullptr;
    const unichar* units = nullptr;
    qsizetype length = 0;

    unichar first() const { return chars ? widenChar(chars[0]) : units[0]; }
    // The first unit is left out because scanAttribute has compared it already. The caller must
    // have `length` units readable from `at`.
    bool matchesRest(const unichar* at) const {
        if (chars) return fastCaseInsensitiveCompareUnicharsWithChars(at + 1, length - 1, chars + 1, length - 1) == 0;
        return fastCaseInsensitiveCompareUnichars(at + 1, length - 1, units + 1, length - 1) == 0;
    }
};

// The quoted value of a "content"-like attribute that may hold markup, starting
// after its quote at `start`: nested "<" .. ">" stay inside, a "<meta" or an
// unbalanced ">" ends it. Answers the end of the value.
qsizetype markupAwareValueEnd(const unichar* t, qsizetype start, qsizetype length, unichar quote) {
    int depth = 0;
    qsizetype j = start;
    bool atQuote = false;
    for (; j < length; ++j) {
        const unichar u = t[j];
        if (u == quote) {
            atQuote = true;
            break;
        }
        if (u == u'<') {
            // Reaching another META tag means that the closing quote is missing, so the value
            // stops before its "<".
            if (j + 4 < length && fastCaseInsensitiveCompareUnicharsWithChars(t + j + 1, 4, "META", 4) == 0) break;
            ++depth;
        } else if (u == u'>' && j != start) {
            // At depth 0 a ">" has no "<" inside the value to belong to, so it is taken for the
            // end of the tag itself. In "a <b>x</b> c" the depth goes 1, 0, 1, 0 and the value
            // runs on to its quote.
            if (--depth < 0) break;
        }
    }
    // The quote came while one "<" was still open. If that "<" or "</" stands right before the
    // quote it is cut off: with start 0, "abc</" has its quote at 5 and ends at 3, leaving "abc".
    if (atQuote && depth == 1) {
        if (j - start >= 2 && t[j - 2] == u'<' && t[j - 1] == u'/') return j - 2;
        if (j - start >= 1 && t[j - 1] == u'<') return j - 1;
    }
    return j;
}

// The value of attribute `name` in the `length` units of `t`, as a range relative to
// `t`, or NotFoundRange. The caller has checked the minimum length.
Range scanAttribute(const unichar* t, qsizetype length, const NameUnits& name, const AttributeRules& rules,
                    const Tables& tables) {
    const qsizetype n = name.length;
    // The last position where the name still has one unit after it, so matchesRest never reads
    // past the end.
    const qsizetype lastCandidate = length - n - 1;
    const unichar first = tables.up(name.first());
    qsizetype k = NotFound;  // the separator's position once the name matched
    for (qsizetype i = 0; i <= lastCandidate;) {
        const unichar u = t[i];
        if (isQuote(u)) {
            // Names inside quoted values never match.
            qsizetype j = i + 1;
            while (j <= lastCandidate && t[j] != u) ++j;
            // With no closing quote up to the last candidate, no name can follow any more. An
            // unpaired quote therefore ends the whole search.
            if (j > lastCandidate) return NotFoundRange;
            i = j + 1;
            continue;
        }
        if (tables.up(u) == first) {
            bool ok = true;
            // The name must not be the tail of a longer one: for SRC, the "src" in "data-src=a" is
            // refused because of the "-" before it, and the scan goes on to a later " src=b". At
            // position 0 there is nothing to check.
            if (i > 0) {
                const unichar before = t[i - 1];
                ok = !isInCharacterSetRep(tables.alphaNum, before) && before != u'-' &&
                     (rules.underscoreBeforeNameAllowed || before != u'_');
            }
            if (ok && name.matchesRest(t + i)) {
                qsizetype j = i + n;
                while (j < length && tables.isWhite(t[j])) ++j;
                // Requiring the separator also refuses longer names that begin alike: SRC matches
                // the start of "srcset=", but an "s" follows where "=" should be. White space
                // before the separator is allowed.
                if (j < length && t[j] == rules.separator) {
                    k = j;
                    break;
                }
            }
        }
        ++i;
    }
    if (k == NotFound) return NotFoundRange;

    qsizetype j = k + 1;
    if (rules.skipRepeatedSeparators)
        while (j < length && t[j] == rules.separator) ++j;
    while (j < length && tables.isWhite(t[j])) ++j;
    // The text stops after the separator, so there is no value to point at.
    if (j >= length) return NotFoundRange;

    qsizetype start = j, end;
    const unichar v = t[j];
    if (isQuote(v)) {
        start = j + 1;
        if (start < length && t[start] == v) return NotFoundRange;  // empty value
        if (rules.markupAware) {
            end = markupAwareValueEnd(t, start, length, v);
        } else {
            if (start < length && t[start] == rules.terminator) return NotFoundRange;
            // The terminator ends even a quoted value, so a tag without its closing quote, as in
            // alt="a>, still gives "a" and does not run on.
            end = start;
            while (end < length && t[end] != v && t[end] != rules.terminator) ++end;
        }
    } else {
        // An unquoted value ends at white space or the terminator, so "width=100 height=5>" gives
        // 100. A slash is part of it: <img src=a/> gives "a/".
        end = start;
        while (end < length && t[end] != rules.terminator && !tables.isWhite(t[end])) ++end;
    }
    while (end > start && tables.isWhite(t[end - 1])) --end;
    // Trailing white space has been trimmed, so a quoted value of nothing but white space ends up
    // here as not found. Leading white space in a quoted value is kept.
    if (end == start) return NotFoundRange;
    return Range{start, end - start};
}

constexpr AttributeRules TagRules{u'=', u'>', false, true, false};
constexpr AttributeRules MarkupAwareTagRules{u'=', u'>', false, true, true};
constexpr qsizetype TagExtraLength = 5;   // "<a b=c>" is the shortest tag holding attribute "b"
// A style text needs at least the name, the separator and one unit: "a:b" has 3 units, more than 1
// + 1.
constexpr qsizetype StyleExtraLength = 1;

// The tag attribute scan, relative to `t`.
Range tagAttributeRange(const unichar* t, qsizetype length, const char* name, bool markupAware,
                        const Tables& tables) {
    // The name's length, counted no further than the tag could hold it.
    qsizetype n = 0;
    // The count stops at length + 1 at the latest, which is enough for the test below to refuse
    // the name. A null name counts as 0 and is refused too.
    if (name)
        while (n <= length && name[n]) ++n;
    if (!t || n == 0 || length <= n + TagExtraLength) return NotFoundRange;
    return scanAttribute(t, length, NameUnits{name, nullptr, n}, markupAware ? MarkupAwareTagRules : TagRules, tables);
}
// The same with the tables looked up only for a tag long enough to hold the attribute
// (most tags hold none).
Range tagAttributeRange(const unichar* t, qsizetype length, const char* name, bool markupAware) {
    // Counted here as well so that a refused tag returns before Tables() is constructed for it.
    qsizetype n = 0;
    if (name)
        while (n <= length && name[n]) ++n;
    if (!t || n == 0 || length <= n + TagExtraLength) return NotFoundRange;
    return tagAttributeRange(t, length, name, markupAware, Tables());
}

// The string attribute scan, relative to `t`.
Range stringAttributeRange(const unichar* t, qsizetype length, QStringView name, qsizetype extra, unichar separator,
                           unichar terminator, const Tables& tables) {
    const qsizetype n = name.size();
    if (!t || n == 0 || length <= n + extra) return NotFoundRange;
    // String scans accept an underscore before the name, take a repeated separator as part of the
    // value, and do not look for markup.
    const AttributeRules rules{separator, terminator, true, false, false};
    return scanAttribute(t, length, NameUnits{nullptr, unitsOf(name), n}, rules, tables);
}

// A missing attribute reads as 0, just like a written 0, and that is what sends readWidthAndHeight
// to its fallbacks.
int intValueOf(const unichar* t, Range r) { return r.found() ? intValueOfCharacters(t + r.location, r.length) : 0; }

// Width and height with their fallbacks; `attribute(asciiName, unitName)` reads a
// tag attribute (relative range), and style properties are read from the STYLE value.
template <typename ReadAttribute>
bool readWidthAndHeight(const unichar* t, qsizetype length, ReadAttribute attribute, qsizetype* width,
                        qsizetype* height, const Tables& tables) {
    qsizetype w = 0, h = 0;
    if (length > 9) {
        w = intValueOf(t, attribute("WIDTH", u"WIDTH"));
        if (w != 0) {
            h = intValueOf(t, attribute("HEIGHT", u"HEIGHT"));
            // HEIGH is tried only when HEIGHT gives 0. It cannot match a tag's HEIGHT by accident,
            // since the separator must follow the name.
            if (h == 0) h = intValueOf(t, attribute("HEIGH", u"HEIGH"));
        } else if (const Range style = attribute("STYLE", u"STYLE"); style.found()) {
            // Property ranges are relative to the style value, so they have to be read from s and
            // not from t.
            const unichar* s = t + style.location;
            auto property = [&](QStringView name) {
                return intValueOf(s, stringAttributeRange(s, style.length, name, StyleExtraLength, u':', u';', tables));
            };
            // The style counts only when the WIDTH attribute is missing or 0. From
            // "width:120px;height:60px" come 120 and 60, since the number reader stops at the "p";
            // "max-width" does not match because of its "-".
            w = property(u"WIDTH");
            if (w != 0) h = property(u"HEIGHT");
        }
        if (w == 0) h = 0;
    }
    if (width) *width = w;
    if (height) *height = h;
    // A negative width is still written out, but the answer is false.
    return w > 0;
}

}  // namespace

// Reads white space, one optional sign and digits up to the first other unit, so "50px" is 50 and
// a text without leading digits is 0.
int intValueOfCharacters(const unichar* characters, qsizetype length) {
    if (!characters) return 0;
    const Tables tables;
    qsizetype i = 0;
    while (i < length && tables.isWhite(characters[i])) ++i;
    bool negative = false;
    if (i < length && (characters[i] == u'+' || characters[i] == u'-')) negative = characters[i++] == u'-';
    qint64 value = 0;
    // The negative side reaches one further, 2147483648 against 2147483647. INT_MIN is widened
    // before the minus because its negation does not fit an int.
    const qint64 limit = negative ? -static_cast<qint64>(INT_MIN) : INT_MAX;
    for (; i < length && characters[i] >= u'0' && characters[i] <= u'9'; ++i) {
        // The value never exceeds limit before this step, so the product fits 64 bits for any
        // number of digits. "99999999999" ends as 2147483647.
        value = value * 10 + (characters[i] - u'0');
        if (value > limit) value = limit;  // saturate, and keep reading the digits
    }
    return static_cast<int>(negative ? -value : value);
}

QString _attributeOfTagCharactersWithName(const unichar* characters, qsizetype location, qsizetype length,
                                          const char* name, bool markupAware, Range* range) {
    Range r = NotFoundRange;
    if (characters && location >= 0 && length >= 0) {
        r = tagAttributeRange(characters + location, length, name, markupAware);
        // The scan counted from the start of the tag; callers expect a position in `characters`.
        if (r.found()) r.location += location;
    }
    // A caller that passes `range` wants only the place: it gets the range, or NotFoundRange, and
    // no string is made.
    if (range) {
        *range = r;
        return QString();
    }
    return r.found() ? unitsAt(characters, r.location, r.length) : QString();
}

QString attributeOfTagCharacters(const unichar* characters, Range range, const char* name) {
    return _attributeOfTagCharactersWithName(characters, range.location, range.length, name, false, nullptr);
}
QString attributeOfTagCharacters(const unichar* characters, qsizetype length, const char* name) {
    return _attributeOfTagCharactersWithName(characters, 0, length, name, false, nullptr);
}
Range tag_detail::rangeOfAttribute(const unichar* characters, Range range, const char* name) {
    if (!characters || range.location < 0 || range.length < 0) return NotFoundRange;
    const Range r = tagAttributeRange(characters + range.location, range.length, name, false);
    return r.found() ? Range{r.location + range.location, r.length} : NotFoundRange;
}
Range rangeOfAttributeOfTagCharacters(const unichar* characters, qsizetype length, const char* name) {
    return rangeOfAttributeOfTagCharacters(characters, Range{0, length}, name);
}

QString _attributeOfStringWithName(const QString& string, qsizetype location, qsizetype length, const QString& name,
                                   qsizetype minimumExtraLength, unichar separator, unichar terminator) {
    // The range has to be checked before the pointer is moved by location below.
    if (string.isNull() || name.isEmpty() || !validRange(string.size(), Range{location, length})) return QString();
    const Tables tables;
    const unichar* t = unitsOf(string) + location;
    const Range r = stringAttributeRange(t, length, name, minimumExtraLength, separator, terminator, tables);
    // The range is relative to t, so the text is copied from t and needs no shift.
    return r.found() ? unitsAt(t, r.location, r.length) : QString();
}

// The string readers go by the looser underscore rule: "src" is found in "<a my_src=x>" here, but
// not by attributeOfTagCharacters.
QString attributeOfTagWithName(const QString& self, const QString& name) {
    return _attributeOfStringWithName(self, 0, self.size(), name, TagExtraLength, u'=', u'>');
}
QString attributeOfTagInRange(const QString& self, Range range, const QString& name) {
    return _attributeOfStringWithName(self, range.location, range.length, name, TagExtraLength, u'=', u'>');
}
// In "color:red;width:5px" the name "color" gives "red" and "width" gives "5px".
QString attributeOfStyleWithName(const QString& self, const QString& name) {
    return _attributeOfStringWithName(self, 0, self.size(), name, StyleExtraLength, u':', u';');
}
QString attributeOfStyleInRange(const QString& self, Range range, const QString& name) {
    return _attributeOfStringWithName(self, range.location, range.length, name, StyleExtraLength, u':', u';');
}

bool getTagWidth(qsizetype* width, qsizetype* height, const unichar* characters, Range range) {
    // A bad range becomes an empty one instead of an early return, so that width and height are
    // still set to 0.
    if (!characters || range.location < 0 || range.length < 0) range = Range{0, 0};
    // Built once here and shared by all the lookups, through the overload that takes tables.
    const Tables tables;
    const unichar* t = characters ? characters + range.location : nullptr;
    return readWidthAndHeight(
        t, range.length,
        [&](const char* name, QStringView) { return tagAttributeRange(t, range.length, name, false, tables); },
        width, height, tables);
}
bool getTagWidth(qsizetype* width, qsizetype* height, const unichar* characters, qsizetype length) {
    return getTagWidth(width, height, characters, Range{0, length});
}

bool getTagWidth(const QString& self, qsizetype* width, qsizetype* height, Range range) {
    if (!validRange(self.size(), range)) range = Range{0, 0};
    const Tables tables;
    const unichar* t = unitsOf(self) + range.location;
    return readWidthAndHeight(
        t, range.length,
        [&](const char*, QStringView name) {
            // The same fallbacks as for a buffer, but through the string scan, which wants the
            // name in units.
            return stringAttributeRange(t, range.length, name, TagExtraLength, u'=', u'>', tables);
        },
        width, height, tables);
}
bool getTagWidth(const QString& self, qsizetype* width, qsizetype* height) {
    return getTagWidth(self, width, height, Range{0, self.size()});
}

QString backgroundStyleURLOfTagCharacters(const unichar* characters, Range range) {
    // The minimum length also makes the read of t[1] below valid.
    if (!characters || range.location < 0 || range.length < 11) return QString();
    const unichar* t = characters + range.location;
    if (t[1] == u'/') return QString();
    const Tables tables;
    const Range style = tagAttributeRange(t, range.length, "STYLE", false, tables);
    if (!style.found()) return QString();
    const unichar* s = t + style.location;
    const qsizetype n = style.length;
    const bool background = fastCaseInsensitiveUnicharsContainChars(s, n, "BACKGROUND:", 11) ||
                            fastCaseInsensitiveUnicharsContainChars(s, n, "BACKGROUND-IMAGE:", 17);
    // The words may stand anywhere in the style value and need not belong to the same property. A
    // background without NO-REPEAT gives no link.
    if (!background || !fastCaseInsensitiveUnicharsContainChars(s, n, "NO-REPEAT", 9)) return QString();
    const unichar* url = fastCaseInsensitiveUnicharsContainChars(s, n, "URL(", 4);
    if (!url) return QString();
    // Steps over the four units of "url(" to the first unit of the link.
    qsizetype from = url - s + 4;
    qsizetype to = findCharacter(QStringView(s, n), u')', from, true);
    if (to == NotFound || to == from) return QString();
    // Strips matching single quotes pair by pair: 'a.png' becomes a.png. A lone quote meets itself
    // from both ends, so at two units or fewer nothing would be left and the answer is null.
    // Double quotes are not stripped.
    while (s[from] == u'\'' && s[to - 1] == u'\'') {
        if (to - from <= 2) return QString();
        ++from;
        --to;
    }
    return unitsAt(s, from, to - from);
}
QString backgroundStyleURLOfTagCharacters(const unichar* characters, qsizetype length) {
    return backgroundStyleURLOfTagCharacters(characters, Range{0, length});
}

namespace {

bool tagOpen(const unichar* t, qsizetype length) { return length >= 3 && t[1] != u'/'; }
// Both "</a>" and "<a/>" count as closed. The second passes tagOpen as well, so the two tests do
// not exclude each other.
bool tagClosed(const unichar* t, qsizetype length) { return length >= 4 && (t[1] == u'/' || t[length - 2] == u'/'); }
// Tests for marks that begin with "<![", not for META elements.
bool metaTag(const unichar* t, qsizetype length) { return length >= 7 && t[1] == u'!' && t[2] == u'['; }
// Only the first dash is looked at. Seven units is the length of "<!---->", a comment with nothing
// in it.
bool remarkTag(const unichar* t, qsizetype length) { return length >= 7 && t[1] == u'!' && t[2] == u'-'; }

template <typename Predicate>
bool onBuffer(const unichar* characters, Range range, Predicate predicate) {
    // Only the start of the range is checked here; a length that is too small or negative fails
    // the minimum length in the predicates.
    return characters && range.location >= 0 && predicate(characters + range.location, range.length);
}
template <typename Predicate>
bool onString(const QString& self, Range range, Predicate predicate) {
    return validRange(self.size(), range) && predicate(unitsOf(self) + range.location, range.length);
}

}  // namespace

bool isTagOpenCharacters(const unichar* characters, Range range) { return onBuffer(characters, range, tagOpen); }
bool isTagClosedCharacters(const unichar* characters, Range range) { return onBuffer(characters, range, tagClosed); }

bool isTagOpen(const QString& self) { return onString(self, Range{0, self.size()}, tagOpen); }
bool isTagClosed(const QString& self) { return onString(self, Range{0, self.size()}, tagClosed); }
bool isMetaTag(const QString& self) { return onString(self, Range{0, self.size()}, metaTag); }
bool isRemarkTag(const QString& self) { return onString(self, Range{0, self.size()}, remarkTag); }
bool isTagOpenInRange(const QString& self, Range range) { return onString(self, range, tagOpen); }
bool isTagClosedInRange(const QString& self, Range range) { return onString(self, range, tagClosed); }
bool isMetaTagInRange(const QString& self, Range range) { return onString(self, range, metaTag); }
bool isRemarkTagInRange(const QString& self, Range range) { return onString(self, range, remarkTag); }

QString nameOfTagInRange(const QString& self, Range range, bool* open, bool* closed) {
    bool isOpen = false, isClosed = false;
    QString name;
    if (validRange(self.size(), range)) {
        const unichar* t = unitsOf(self) + range.location;
        const qsizetype length = range.length;
        if (length >= 3) {
            if (t[1] == u'/') {
                isClosed = true;
            } else {
                isOpen = true;
                // A self-closed tag such as "<br/>" is reported as open and closed at once, while
                // "</p>" is closed only.
                isClosed = length > 3 && t[length - 2] == u'/';
            }
        }
        const Range r = markup_detail::tagNameRange(t, 0, length, alphaCharacterSetRep(), whiteCharacterSetRep());
        if (r.found()) name = unitsAt(t, r.location, r.length);
    }
    // Both flags are written for an invalid range too, as false, and the name is then null.
    if (open) *open = isOpen;
    if (closed) *closed = isClosed;
    return name;
}
QString nameOfTagInRange(const QString& self, Range range) { return nameOfTagInRange(self, range, nullptr, nullptr); }
QString nameOfTag(const QString& self, bool* open, bool* closed) {
    return nameOfTagInRange(self, Range{0, self.size()}, open, closed);
}
QString nameOfTag(const QString& self) { return nameOfTagInRange(self, Range{0, self.size()}, nullptr, nullptr); }

// Takes the name wherever it occurs, even inside a longer name or a quoted value. Only the text is
// folded, so upperName must be in upper case. With the name CHARSET, "text/html; charset=utf-8"
// gives "utf-8".
QString _copyOfAttributeOfString(const QString& string, QStringView upperName, qsizetype nameLength, unichar quote,
                                 bool tolerant, bool semicolonEnds) {
    const qsizetype n = std::min(nameLength, upperName.size());
    const qsizetype length = string.size();
    if (string.isNull() || n <= 0 || length <= n) return QString();
    const Tables tables;
    const unichar* t = unitsOf(string);
    const unichar* name = unitsOf(upperName);
    for (qsizetype i = 0; i + n < length; ++i) {
        qsizetype k = 0;
        while (k < n && tables.up(t[i + k]) == name[k]) ++k;
        if (k < n) continue;
        qsizetype j = i + n;
        while (j < length && tables.isWhite(t[j])) ++j;
        // An occurrence without "=" after it is passed over, and the search goes on one unit
        // further.
        if (j >= length || t[j] != u'=') continue;
        ++j;
        if (tolerant)
            while (j < length && tables.isWhite(t[j])) ++j;
        if (j >= length) continue;
        const unichar v = t[j];
        // A strict call knows only the given quote; any other quote mark then counts as part of an
        // unquoted value.
        if (v == quote || (tolerant && isQuote(v))) {
            // Without a closing quote the value runs to the end of the string.
            qsizetype end = j + 1;
            while (end < length && t[end] != v) ++end;
            // An empty quoted value does not end the search, so a later occurrence of the name can
            // still supply one.
            if (end == j + 1) continue;  // an empty quoted value
            return unitsAt(t, j + 1, end - j - 1);
        }
        qsizetype end = j;
        if (tolerant) {
            while (end < length) {
                const unichar u = t[end];
                if (isQuote(u) || u == u'>' || tables.isWhite(u) || (semicolonEnds && u == u';')) break;
                ++end;
            }
        } else if (semicolonEnds) {
            while (end < length && t[end] != u';') ++end;
        } else {
            // A strict value without a semicolon rule takes the rest of the string, white space
            // included.
            end = length;
        }
        // An unquoted value that stops at once, as in "charset=;" when semicolons end it, answers
        // emptyString; the null string below means that no occurrence gave a value.
        return end > j ? unitsAt(t, j, end - j) : emptyString;
    }
    return QString();
}

}  // namespace orvel
