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

inline bool isAsciiWord(const unichar* s, qsizetype length, const char* lowerWord, qsizetype wordLength) {
    if (length != wordLength) return false;
    for (qsizetype k = 0; k < length; ++k) {
        if ((s[k] | 0x20) != static_cast<unichar>(lowerWord[k])) return false;
    }
    return true;
}

// The scan itself over `length` units. `handler(nameLocation, nameLength, tagLocation,
// tagLength, textLocation, kind)` answers true to stop; the end call's answer is ignored.
// Answers true when the handler stopped the scan.
template <typename Handler, typename Counter>
bool scanMarkupUnits(const unichar* s, qsizetype length, Handler& handler, Counter& work) {
    const CharacterSetRep letters = alphaCharacterSetRep();
    const CharacterSetRep white = whiteCharacterSetRep();
    // One remembered search per stream of positions that only grows: the closing
    // text searched from each opener, the closing text searched after a "-->", and
    // the "-->" searched from a "<!-" inside the element.
    RememberedSearch scriptClose, styleClose, scriptCloseAfterRemark, styleCloseAfterRemark, remarkEnd;

    qsizetype text = 0;  // start of the current text run
    qsizetype i = 0;
    while (i < length) {
        const qsizetype start = scanUnit(s, i, length, u'<');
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
        if (kind == XmlTokenTag) {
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
        Range name = NotFoundRange;
        if (kind == XmlTokenTag) {
            name = tagNameRange(s, start + 1, close, letters, white);
            const bool isScript = name.found() && isAsciiWord(s + name.location, name.length, "script", 6);
            const bool isStyle = !isScript && name.found() && isAsciiWord(s + name.location, name.length, "style", 5);
            if ((isScript || isStyle) && s[start + 1] != u'/' && s[close - 1] != u'/') {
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
