// Runs the markup tokenizer and the tag readers on arbitrary markup-like input.
// Checks: the tokens ascend without overlapping and, with the text runs between
// them, tile the string; exactly one end call unless the handler stopped, and no
// call after a stop; every name lies inside its token; the token sequence equals
// that of a plain unit-by-unit reading of the rules (no vector scans, no remembered
// searches); the readers answer ranges inside the token. A pass in mutable mode
// rewrites each text run and token (and sometimes the units after it) and must
// keep the invariants.
#include "markup/MarkupTokenizer.h"
#include "markup/TagAttributes.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace orvel;

namespace {

// One handler call, recorded. The text run before the token goes from textLocation up to
// tagLocation. A token without a name has nameLocation NotFound and nameLength 0. Equality
// compares all fields, so the two token lists match only if names, bounds, text runs and kinds all
// do.
struct Token {
    qsizetype nameLocation, nameLength, tagLocation, tagLength, textLocation;
    int kind;
    bool operator==(const Token&) const = default;
};

// Markup-like text: most bytes pick an active or common unit, the top ones a word.
QString decode(const std::uint8_t* data, std::size_t size) {
    static const char16_t alphabet[] = u"<>!-[]='\"/ abcsSyY\t?;:()\u00E9\u017F\u0131\u2028";
    static const char16_t* words[] = {u"script", u"style",  u"</script", u"</STYLE",   u"<!--",   u"-->",
                                      u"<![",    u"]]>",    u"--!>",     u"href=",     u"width=", u"height=",
                                      u"heigh=", u"style='", u"background:url(", u"no-repeat", u"meta", u"src="};
    const std::size_t alphabetSize = std::size(alphabet) - 1, wordCount = std::size(words);
    QString s;
    for (std::size_t k = 0; k < size; ++k) {
        const std::uint8_t b = data[k];
        if (b < 0xE0) {
            s.append(QChar(alphabet[b % alphabetSize]));
        } else {
            s.append(QString::fromUtf16(words[(b - 0xE0) % wordCount]));
        }
    }
    return s;
}

// ---- the rules read literally, one unit at a time --------------------------------------
bool letter(unichar u) { return isInCharacterSetRep(alphaCharacterSetRep(), u); }
bool whiteUnit(unichar u) { return isInCharacterSetRep(whiteCharacterSetRep(), u); }

// Searches from "from" up to, not including, "to"; the whole needle must fit before "to", which
// also keeps the index inside s. An empty or reversed range gives NotFound.
qsizetype plainFind(std::u16string_view s, qsizetype from, qsizetype to, std::u16string_view needle, bool noCase) {
    for (qsizetype p = from; p + static_cast<qsizetype>(needle.size()) <= to; ++p) {
        bool ok = true;
        for (std::size_t k = 0; k < needle.size() && ok; ++k)
            ok = noCase ? toUpper(s[p + k]) == toUpper(needle[k]) : s[p + k] == needle[k];
        if (ok) return p;
    }
    return NotFound;
}

// State 0 is outside tokens, 1 inside a tag, 2 inside a remark, 3 inside a meta section. tok is
// where the open token starts, text is the end of the previous one. The state is stored as the
// token's kind, so these numbers must equal the XmlTokenKind values the handler gets.
std::vector<Token> reference(std::u16string_view s) {
    std::vector<Token> out;
    const qsizetype n = static_cast<qsizetype>(s.size());
    qsizetype i = 0, tok = 0, text = 0;
    int state = 0;
    bool afterEquals = false, inSingle = false, inDouble = false, singleDash = false;
    while (i < n) {
        const unichar c = s[i];
        if (state == 0) {
            if (c == u'<') {
                tok = i;
                // One dash is enough to open a remark; singleDash then records that a second is
                // missing, or that the string ended, because such a remark also ends after a
                // single dash.
                if (i + 2 < n && s[i + 1] == u'!' && s[i + 2] == u'-') {
                    state = 2;
                    singleDash = i + 3 >= n || s[i + 3] != u'-';
                    i += 3;
                    continue;
                }
                if (i + 2 < n && s[i + 1] == u'!' && s[i + 2] == u'[') {
                    state = 3;
                    i += 3;
                    continue;
                }
                state = 1;
            }
            ++i;
            continue;
        }
        bool ends = false;
        if (state == 1) {
            // Only an equals sign outside quotes arms a quote, and it stays armed over other
            // units: in a=b "c the quote still opens. A quote that is not armed only clears its
            // own kind, and a greater-than sign inside quotes does not end the tag.
            if (c == u'=' && !inSingle && !inDouble) {
                afterEquals = true;
            } else if (c == u'"') {
                if (afterEquals) inDouble = true, afterEquals = false;
                else inDouble = false;
            } else if (c == u'\'') {
                if (afterEquals) inSingle = true, afterEquals = false;
                else inSingle = false;
            } else if (c == u'>' && !inSingle && !inDouble) {
                ends = true;
            }
        } else if (c == u'>') {
            // Looking back three units cannot leave the token, since both states start testing at
            // tok + 3. The shortest finished remark has four units: less-than, exclamation mark,
            // dash, greater-than, with singleDash set and s[i - 1] the dash.
            if (state == 2)
                ends = (s[i - 2] == u'-' && s[i - 1] == u'-') ||
                       (!singleDash && s[i - 3] == u'-' && s[i - 2] == u'-' && s[i - 1] == u'!') ||
                       (singleDash && s[i - 1] == u'-');
            else
                ends = s[i - 1] == u']' || (s[i - 3] == u']' && s[i - 2] == u'-' && s[i - 1] == u'-');
        }
        if (!ends) {
            ++i;
            continue;
        }
        qsizetype length = i + 1 - tok, nameAt = NotFound, nameLength = 0;
        if (state == 1) {
            // The name starts at the first letter after the less-than sign, whatever stands
            // between, so closing tags are named too: for a closing b tag at 0 the name is at 2
            // with length 1.
            qsizetype a = tok + 1;
            while (a < i && !letter(s[a])) ++a;
            if (a < i) {
                qsizetype b = a;
                while (b < i && s[b] != u'/' && s[b] != u'>' && !whiteUnit(s[b])) ++b;
                nameAt = a;
                nameLength = b - a;
            }
            const std::u16string_view name = nameAt == NotFound ? std::u16string_view() : s.substr(nameAt, nameLength);
            // Accepts each ASCII letter in either case and nothing else, unlike the toUpper
            // comparison in plainFind; w must be lower case for the subtraction to give its
            // capital.
            auto isWord = [&](std::u16string_view w) {
                if (name.size() != w.size()) return false;
                for (std::size_t k = 0; k < w.size(); ++k)
                    if (name[k] != w[k] && name[k] != w[k] - 0x20) return false;
                return true;
            };
            const bool script = isWord(u"script"), style = isWord(u"style");
            if ((script || style) && s[tok + 1] != u'/' && s[i - 1] != u'/') {
                const std::u16string_view closing = script ? u"</script" : u"</style";
                // The token of a script or style tag takes in the body and the closing tag. With
                // the opening script tag at 0 to 7 and a one-unit body, the closing tag is found
                // at 9, its greater-than sign at 17, and length becomes 18. Without a closing tag
                // the opening one stays a token of its own.
                qsizetype h = plainFind(s, tok + 1, n, closing, true);
                if (h != NotFound) {
                    // A closing tag inside a remark does not count if the remark ends and another
                    // closing tag follows; otherwise the first one found stands.
                    const qsizetype c2 = plainFind(s, tok, h, u"<!-", false);
                    if (c2 != NotFound) {
                        const qsizetype e = plainFind(s, c2, n, u"-->", false);
                        if (e != NotFound) {
                            const qsizetype h2 = plainFind(s, e, n, closing, true);
                            if (h2 != NotFound) h = h2;
                        }
                    }
                    const qsizetype gt = plainFind(s, h + static_cast<qsizetype>(closing.size()), n, u">", false);
                    length = (gt == NotFound ? n : gt + 1) - tok;
                }
            }
        }
        out.push_back({nameAt, nameLength, tok, length, text, state});
        text = tok + length;
        i = text;
        state = 0;
        afterEquals = inSingle = inDouble = false;
    }
    // An unfinished remark or section becomes a token up to the end of the string. An unfinished
    // tag, say one with an open quote, gives none: its units stay in the text run of the end
    // token.
    if (state == 2 || state == 3) {
        out.push_back({NotFound, 0, tok, n - tok, text, state});
        text = n;
    }
    out.push_back({NotFound, 0, n, 0, text, XmlTokenEnd});
    return out;
}

// ---- the scan under test -----------------------------------------------------------------
struct Run {
    std::vector<Token> tokens;
    qsizetype length = 0;
    std::size_t stopAt = 0;  // 0: never stop
    bool rewrite = false;
    // True from the handler's answer to stop until a further call, which is allowed only in the
    // one case checked there.
    bool stoppedCalled = false;
    std::uint8_t salt = 0;
};

void check(bool ok) {
    if (!ok) std::abort();
}

void readTag(const unichar* characters, Range tag) {
    for (const char* name : {"SRC", "HREF", "STYLE", "WIDTH"}) {
        const Range r = rangeOfAttributeOfTagCharacters(characters, tag, name);
        check(!r.found() || (r.location >= tag.location && r.end() <= tag.end() && r.length > 0));
    }
    Range aware;
    _attributeOfTagCharactersWithName(characters, tag.location, tag.length, "CONTENT", true, &aware);
    check(!aware.found() || (aware.location >= tag.location && aware.end() <= tag.end()));
    qsizetype w, h;
    getTagWidth(&w, &h, characters, tag);
    const QString url = backgroundStyleURLOfTagCharacters(characters, tag);
    check(url.size() <= tag.length);
    const QString text(reinterpret_cast<const QChar*>(characters + tag.location), tag.length);
    bool open, closed;
    const QString name = nameOfTag(text, &open, &closed);
    check(name.isNull() || text.contains(name));
    attributeOfTagWithName(text, QStringLiteral("src"));
    attributeOfStyleWithName(text, QStringLiteral("width"));
    getTagWidth(text, &w, &h);
    _copyOfAttributeOfString(text, u"CHARSET", 7, u'\'', true, true);
    _copyOfAttributeOfString(text, u"URL", 3, u'"', false, false);
}

bool handler(const QString& string, unichar* characters, qsizetype nameLocation, qsizetype nameLength,
             qsizetype tagLocation, qsizetype tagLength, qsizetype textLocation, XmlTokenKind kind, void* context) {
    auto* run = static_cast<Run*>(context);
    if (run->stoppedCalled) {
        // Only an unterminated remark or meta section, whose answer is ignored, is followed by the end call.
        const Token& last = run->tokens.back();
        check(kind == XmlTokenEnd && last.kind != XmlTokenTag && last.tagLocation + last.tagLength == run->length);
        run->stoppedCalled = false;
    }
    check(run->tokens.empty() || run->tokens.back().kind != XmlTokenEnd);  // nothing after the end call
    // The tiling check rests on this: each text run must start exactly where the last token ended,
    // and the first one at 0.
    const qsizetype previousEnd =
        run->tokens.empty() ? 0 : run->tokens.back().tagLocation + run->tokens.back().tagLength;
    check(textLocation == previousEnd && textLocation <= tagLocation);
    if (kind == XmlTokenEnd) {
        check(tagLocation == run->length && tagLength == 0 && nameLocation == NotFound && nameLength == 0);
    } else {
        check(tagLength >= 2 && tagLocation + tagLength <= run->length && characters[tagLocation] == u'<');
        check(nameLocation == NotFound ? nameLength == 0
                                       : kind == XmlTokenTag && nameLocation > tagLocation && nameLength > 0 &&
                                             nameLocation + nameLength <= tagLocation + tagLength);
        readTag(characters, Range{tagLocation, tagLength});
    }
    run->tokens.push_back({nameLocation, nameLength, tagLocation, tagLength, textLocation, kind});
    // Comes after the checks and the recording, since it overwrites the units they read. The mask
    // leaves bits 0 and 5: with bit 5 alone a becomes A, with bit 0 alone a less-than sign becomes
    // an equals sign, and with neither nothing changes.
    if (run->rewrite) {
        // In place, as the entity decoders do: the text run and the token only.
        for (qsizetype k = textLocation; k < tagLocation + tagLength; ++k)
            characters[k] = static_cast<unichar>(characters[k] ^ (run->salt & 0x21));
        // A handler that also writes ahead of its token gets other tokens, but the scan stays in bounds.
        if (run->salt & 0x40) {
            static const char16_t ahead[] = u"</script>-->";
            for (qsizetype k = 0; k < 12 && tagLocation + tagLength + k < run->length; ++k)
                characters[tagLocation + tagLength + k] = ahead[(k + run->salt) % 12];
        }
    }
    if (run->stopAt && run->tokens.size() == run->stopAt && kind != XmlTokenEnd) {
        run->stoppedCalled = true;
        return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 8192) return 0;
    const std::uint8_t control = data[0];
    const QString s = decode(data + 1, size - 1);
    // Sharing the buffer of s would make the last check pass whatever was written; with its own
    // buffer, a write that reached s shows up there.
    const QString original(s.constData(), s.size());  // a deep copy
    const std::u16string_view view(unitsOf(s), static_cast<std::size_t>(s.size()));

    Run plain;
    plain.length = s.size();
    const bool scanned = GetTagsOfString(s, handler, &plain, false);
    check(scanned == !s.isEmpty());
    if (scanned) {
        check(plain.tokens.back().kind == XmlTokenEnd);
        // The rules are compared in this pass alone, as the others stop early or rewrite the
        // units.
        check(plain.tokens == reference(view));
    }

    Run stopped;
    stopped.length = s.size();
    stopped.stopAt = control % 8 + 1;
    GetTagsOfString(s, handler, &stopped, (control & 0x80) != 0);
    // A stop that held leaves the stopping token last. Otherwise the scan ended before the count
    // was reached, or the stop came on an unterminated remark or section and one end call
    // followed: with stopAt 3 that makes 4 tokens.
    if (stopped.stoppedCalled) check(stopped.tokens.size() == stopped.stopAt && stopped.tokens.back().kind != XmlTokenEnd);
    else if (scanned) check(stopped.tokens.back().kind == XmlTokenEnd && stopped.tokens.size() <= stopped.stopAt + 1);

    Run rewritten;
    rewritten.length = s.size();
    rewritten.rewrite = true;
    rewritten.salt = control;
    GetTagsOfString(s, handler, &rewritten, true);
    if (scanned) check(rewritten.tokens.back().kind == XmlTokenEnd);
    check(s == original);  // the mutable copy is private
    return 0;
}
