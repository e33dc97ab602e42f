// The one-pass markup tokenizer every markup operation rests on. It cuts a string
// into tokens (tags, remarks, meta sections) and the text runs between them and
// calls a tag handler once per token; it builds no tree, checks no nesting and
// never fails on bad markup.
//
// Positions are unit indexes into the whole string; a token runs from its "<"
// through its last ">". The scan is linear in the length of the string whatever
// the input: the searches that skip script and style bodies remember their last
// hit, so a page of unclosed "<script>" openers does not search to the end of the
// string once per opener.
#pragma once

#include "platform/Foundation.h"
#include "text/BufferPrimitives.h"
#include "text/CharacterTables.h"
#include "text/UnitScan.h"

#include <QString>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace orvel {

// The kind argument of a tag handler.
enum XmlTokenKind : int {
    XmlTokenEnd = 0,     // not a token: the single last call, which hands over the trailing text
    XmlTokenTag = 1,     // "<...>", "<!DOCTYPE ...>", "<?...?>", and a whole script or style element
    XmlTokenRemark = 2,  // "<!--" .. "-->" or "--!>", or "<!-x" .. "->"
    XmlTokenMeta = 3,    // "<![" .. "]>" or "]-->"
};

// Called once per token in document order, then once with XmlTokenEnd unless it
// stopped the scan by returning true. `characters` holds the units of `string`
// (a private copy in mutable mode); nameLocation is NotFound and nameLength 0 for
// tokens without a name; the text run before the token is [textLocation, tagLocation).
// In mutable mode a handler may rewrite the units of the text run and the token it
// is handed; the scan goes on after the token and reads the copy as it then stands.
// Outside mutable mode it must not write to `characters`.
using XmlTagHandler = bool (*)(const QString& string, unichar* characters, qsizetype nameLocation,
                               qsizetype nameLength, qsizetype tagLocation, qsizetype tagLength,
                               qsizetype textLocation, XmlTokenKind kind, void* context);

// Scans `string` and calls `handler` with `context`. False when nothing was scanned
// (null or empty string, no memory for the copy), true otherwise, also when the
// handler stopped the scan. Does not catch exceptions.
bool GetTagsOfString(const QString& string, XmlTagHandler handler, void* context, bool mutableCopy);

// The public entry: GetTagsOfString on `self`; a standard exception thrown during
// the scan is logged and answered with false.
bool parseXmlWithHandler(const QString& self, XmlTagHandler handler, void* context, bool mutableCopy);

// A string with the same contents whose units can be reached directly. Every QString
// can, so this is `self`.
QString optimizedXml(const QString& self);

// The memory page the scan's copies and the range lists are rounded up to.
inline constexpr qsizetype MarkupPageSize = 4096;

namespace markup_detail {

// Work accounting for the scan: the test of linear time counts the units examined.
struct NoWorkCount {
    void add(qsizetype) {}
};
struct WorkCount {
    quint64 units = 0;
    void add(qsizetype n) { units += static_cast<quint64>(n); }
};

// The name of a tag whose units run over [from, end): the first letter and what
// follows it up to white, "/" or ">". {NotFound, 0} without a letter.
inline Range tagNameRange(const unichar* s, qsizetype from, qsizetype end, CharacterSetRep letters,
                          CharacterSetRep white) {
    qsizetype i = from;
    while (i < end && !isInCharacterSetRep(letters, s[i])) ++i;
    if (i >= end) return NotFoundRange;
    qsizetype j = i + 1;
    while (j < end) {
        const unichar u = s[j];
        if (u == u'/' || u == u'>' || isInCharacterSetRep(white, u)) break;
        ++j;
    }
    return Range{i, j - i};
}

// Whether every white unit lies below "!" or above the ASCII range, so that a vector
// scan may take only those units, "/" and ">" as candidates for the end of a name.
inline bool whiteOutsidePrintableAscii(CharacterSetRep white) {
    for (unichar u = u'!'; u < 0x80; ++u) {
        if (isInCharacterSetRep(white, u)) return false;
    }
    return true;
}

// A tag that closes within the eight units after its "<" at `start`, before any "=" or
// quote, read with one vector load (the string holds at least start + 9 units): its
// ">" and, when it starts with a letter or "/" and a letter, its name, as the general
// scan finds them. False when the tag is not of this kind; `name` stays NotFoundRange
// when only the ">" was found. Needs whiteOutsidePrintableAscii.
Q_ALWAYS_INLINE bool shortTag(const unichar* s, qsizetype start, CharacterSetRep letters, CharacterSetRep white,
                     qsizetype& close, Range& name) {
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + start + 1));
    const __m128i greater = _mm_cmpeq_epi16(v, _mm_set1_epi16(u'>'));
    const __m128i stops = _mm_or_si128(_mm_or_si128(greater, _mm_cmpeq_epi16(v, _mm_set1_epi16(u'='))),
                                       _mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16(u'"')),
                                                    _mm_cmpeq_epi16(v, _mm_set1_epi16(u'\''))));
    const unsigned stopMask = static_cast<unsigned>(_mm_movemask_epi8(stops));
    if (!stopMask || !(static_cast<unsigned>(_mm_movemask_epi8(greater)) & stopMask & (0u - stopMask))) return false;
    const int closeOffset = __builtin_ctz(stopMask) >> 1;
    close = start + 1 + closeOffset;
    int nameOffset = 0;
    if (!isInCharacterSetRep(letters, s[start + 1])) {
        if (s[start + 1] != u'/' || closeOffset < 2 || !isInCharacterSetRep(letters, s[start + 2])) return true;
        nameOffset = 1;
    }
    // Candidates for the name's end: units up to " ", from U+0080 on, "/" and ">".
    const __m128i zero = _mm_setzero_si128();
    const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xFF80))), zero);
    const __m128i low = _mm_cmpeq_epi16(_mm_subs_epu16(v, _mm_set1_epi16(u' ')), zero);
    const __m128i marks = _mm_or_si128(greater, _mm_cmpeq_epi16(v, _mm_set1_epi16(u'/')));
    unsigned candidates = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_andnot_si128(ascii, _mm_set1_epi16(-1)), _mm_or_si128(low, marks))));
    candidates &= ~0u << (2 * nameOffset + 2);  // after the name's first letter; the ">" is always one
    const int endOffset = __builtin_ctz(candidates) >> 1;
    const unichar u = s[start + 1 + endOffset];
    if (u != u'/' && u != u'>' && !isInCharacterSetRep(white, u)) return true;  // the general scan names it
    name = Range{start + 1 + nameOffset, endOffset - nameOffset};
    return true;
#else
    Q_UNUSED(s); Q_UNUSED(start); Q_UNUSED(letters); Q_UNUSED(white); Q_UNUSED(close); Q_UNUSED(name);
    return false;
#endif
}

// A search that runs to the end of the string, remembering what it found: no match
// starts in [from, hit), and one starts at hit (hit == length: none). A later search
// from a position inside that span answers at once. Callers search from positions
// that never go back, so every unit is examined a bounded number of times. Searches
// start at or after the current token, and handlers rewrite only their text run and
// token, so what is remembered still holds for the copy a mutable scan reads.
struct RememberedSearch {
    qsizetype from = -1;
    qsizetype hit = 0;

    template <typename Find, typename Counter>
    qsizetype find(qsizetype p, Find&& search, qsizetype length, Counter& work) {
        if (from >= 0 && from <= p && p <= hit) return hit;
        const qsizetype h = search(p);
        work.add((h < length ? h : length) - p);
        from = p;
        hit = h;
        return h;
    }
};

// The first position in [from, length - needleLength] where `upperNeedle` (ASCII,
// upper case, starting with "</") matches without regard to case, or `length`. No
// other unit maps to "<" or "/" through the upper-case table, so the vector scan
// looks for "</" as it stands.
inline qsizetype findClosingText(const unichar* s, qsizetype from, qsizetype length, const char* upperNeedle,
                                 qsizetype needleLength) {
    const qsizetype last = length - needleLength;
    for (qsizetype p = from; p <= last; ++p) {
        p = scanUnitPair(s, p, last + 1, u'<', u'/');
        if (p > last) break;
        if (fastCaseInsensitiveCompareUnicharsWithChars(s + p + 2, needleLength - 2, upperNeedle + 2,
                                                        needleLength - 2) == 0)
            return p;
    }
    return length;
}

// The first position in [from, end - 3] where the three ASCII units of `needle` stand, or `end`.
inline qsizetype findThree(const unichar* s, qsizetype from, qsizetype end, const char* needle) {
    const qsizetype last = end - 3;
    for (qsizetype p = from; p <= last; ++p) {
        p = scanUnit(s, p, last + 1, static_cast<unichar>(needle[0]));
        if (p > last) break;
        if (s[p + 1] == static_cast<unichar>(needle[1]) && s[p + 2] == static_cast<unichar>(needle[2])) return p;
    }
    return end;
}

// Four units read at once, each with bit 0x20 set: ASCII letters in lower case.
inline quint64 foldedQuad(const unichar* s) {
    quint64 q;
    std::memcpy(&q, s, sizeof q);
    return q | 0x0020002000200020u;
}

enum class RawElement { None, Script, Style };

// Whether a tag name is "script" or "style" in ASCII letters of either case.
inline RawElement rawElementNamed(const unichar* s, qsizetype length) {
    if (length == 6)
        return foldedQuad(s) == foldedQuad(u"scri") && (s[4] | 0x20) == u'p' && (s[5] | 0x20) == u't'
                   ? RawElement::Script
                   : RawElement::None;
    if (length == 5)
        return foldedQuad(s) == foldedQuad(u"styl") && (s[4] | 0x20) == u'e' ? RawElement::Style : RawElement::None;
    return RawElement::None;
}

// The scan itself over `length` units. `handler(nameLocation, nameLength, tagLocation,
// tagLength, textLocation, kind)` answers true to stop; the end call's answer is ignored.
// Answers true when the handler stopped the scan.
template <typename Handler, typename Counter>
bool scanMarkupUnits(const unichar* s, qsizetype length, Handler& handler, Counter& work) {
    const CharacterSetRep letters = alphaCharacterSetRep();
    const CharacterSetRep white = whiteCharacterSetRep();
    static const bool shortTags = whiteOutsidePrintableAscii(white);
    // One remembered search per stream of positions that only grows: the closing
    // text searched from each opener, the closing text searched after a "-->", and
    // the "-->" searched from a "<!-" inside the element.
    RememberedSearch scriptClose, styleClose, scriptCloseAfterRemark, styleCloseAfterRemark, remarkEnd;

    qsizetype text = 0;  // start of the current text run
    qsizetype i = 0;
    while (i < length) {
        const qsizetype start = s[i] == u'<' ? i : scanUnit(s, i, length, u'<');  // tags often follow tags
        work.add(start - i);
        if (start >= length) break;

        XmlTokenKind kind = XmlTokenTag;
        bool singleDash = false;
        if (start + 2 < length && s[start + 1] == u'!' && (s[start + 2] == u'-' || s[start + 2] == u'[')) {
            if (s[start + 2] == u'-') {
                kind = XmlTokenRemark;
                singleDash = start + 3 >= length || s[start + 3] != u'-';
            } else {
                kind = XmlTokenMeta;
            }
            i = start + 3;
        } else {
            i = start + 1;
        }

        // Find the ">" that ends the token.
        qsizetype close = length;
        Range name = NotFoundRange;
        bool named = false;
        if (kind == XmlTokenTag && shortTags && start + 9 <= length &&
            shortTag(s, start, letters, white, close, name)) {
            work.add(close - start);
            named = name.found();
        } else if (kind == XmlTokenTag) {
            bool afterEquals = false;
            while (i < length) {
                const qsizetype at = scanUnits(s, i, length, u'=', u'"', u'\'', u'>');
                work.add(at - i);
                if (at >= length) {
                    i = length;
                    break;
                }
                const unichar u = s[at];
                if (u == u'>') {
                    close = at;
                    break;
                }
                if (u == u'=') {
                    afterEquals = true;
                    i = at + 1;
                    continue;
                }
                if (!afterEquals) {  // a quote with no pending "=" opens nothing
                    i = at + 1;
                    continue;
                }
                // A quoted run: only the same quote ends it; ">" "=" and the other quote are ordinary.
                afterEquals = false;
                const qsizetype end = scanUnit(s, at + 1, length, u);
                work.add(end - at);
                i = end < length ? end + 1 : length;
            }
        } else {
            while (i < length) {
                const qsizetype at = scanUnit(s, i, length, u'>');
                work.add(at - i);
                if (at >= length) {
                    i = length;
                    break;
                }
                // The units before the ">" may be those of the opening itself (at >= start + 3).
                bool ends;
                if (kind == XmlTokenRemark) {
                    ends = (s[at - 1] == u'-' && s[at - 2] == u'-') ||
                           (!singleDash && s[at - 1] == u'!' && s[at - 2] == u'-' && s[at - 3] == u'-') ||
                           (singleDash && s[at - 1] == u'-');
                } else {
                    ends = s[at - 1] == u']' || (s[at - 1] == u'-' && s[at - 2] == u'-' && s[at - 3] == u']');
                }
                if (ends) {
                    close = at;
                    break;
                }
                i = at + 1;
            }
        }

        if (close >= length) {
            // An unclosed tag stays trailing text; an unterminated remark or meta section is delivered.
            if (kind != XmlTokenTag) {
                handler(NotFound, 0, start, length - start, text, kind);
                text = length;
            }
            break;
        }

        qsizetype tagLength = close + 1 - start;
        if (kind == XmlTokenTag) {
            if (!named) name = tagNameRange(s, start + 1, close, letters, white);
            const RawElement raw = name.found() ? rawElementNamed(s + name.location, name.length) : RawElement::None;
            const bool isScript = raw == RawElement::Script;
            if (raw != RawElement::None && s[start + 1] != u'/' && s[close - 1] != u'/') {
                const char* needle = isScript ? "</SCRIPT" : "</STYLE";
                const qsizetype needleLength = isScript ? 8 : 7;
                auto closing = [&](qsizetype from) { return findClosingText(s, from, length, needle, needleLength); };
                qsizetype h = (isScript ? scriptClose : styleClose).find(start + 1, closing, length, work);
                if (h < length) {
                    // A closing text inside a remark of the element does not end it.
                    const qsizetype c = findThree(s, start, h, "<!-");
                    work.add(c - start);
                    if (c < h) {
                        const qsizetype e = remarkEnd.find(
                            c, [&](qsizetype from) { return findThree(s, from, length, "-->"); }, length, work);
                        if (e < length) {
                            const qsizetype later =
                                (isScript ? scriptCloseAfterRemark : styleCloseAfterRemark).find(e, closing, length, work);
                            if (later < length) h = later;
                        }
                    }
                    const qsizetype gt = scanUnit(s, h + needleLength, length, u'>');
                    work.add(gt - (h + needleLength));
                    tagLength = (gt < length ? gt + 1 : length) - start;
                }
            }
        }

        if (handler(name.location, name.length, start, tagLength, text, kind)) return true;
        text = start + tagLength;
        i = text;
    }
    handler(NotFound, 0, length, 0, text, XmlTokenEnd);
    return false;
}

struct FreeUnits {
    void operator()(unichar* p) const { std::free(p); }
};

}  // namespace markup_detail

// The scan behind GetTagsOfString, for handlers the compiler can inline:
// `handler(characters, nameLocation, nameLength, tagLocation, tagLength, textLocation, kind)`
// answers true to stop. Same buffer rule and result as GetTagsOfString.
template <typename Handler>
bool tokenizeMarkup(const QString& string, bool mutableCopy, Handler&& handler) {
    const qsizetype length = string.size();
    if (length == 0) return false;
    // Handlers may read these directly.
    alphaCharacterSetRep();
    whiteCharacterSetRep();
    initLowerCharsTable();
    initUpperCharsTable();

    std::unique_ptr<unichar, markup_detail::FreeUnits> copy;
    unichar* characters = const_cast<unichar*>(unitsOf(string));
    if (mutableCopy) {
        const std::size_t bytes = static_cast<std::size_t>(length) * sizeof(unichar);
        const std::size_t rounded = (bytes + MarkupPageSize - 1) / MarkupPageSize * MarkupPageSize;
        copy.reset(static_cast<unichar*>(std::malloc(rounded)));
        if (!copy) return false;
        std::memcpy(copy.get(), characters, bytes);
        characters = copy.get();
    }
    auto call = [&](qsizetype nameLocation, qsizetype nameLength, qsizetype tagLocation, qsizetype tagLength,
                    qsizetype textLocation, XmlTokenKind kind) {
        return handler(characters, nameLocation, nameLength, tagLocation, tagLength, textLocation, kind);
    };
    markup_detail::NoWorkCount work;
    markup_detail::scanMarkupUnits(characters, length, call, work);
    return true;
}

}  // namespace orvel
