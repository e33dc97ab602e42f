/*
 * Turns markup into plain text in one pass over its tokens, without building a tree. For each
 * token the text run before it is written first, then the line break the tag asks for, and then
 * the tag switches the state that decides about later runs. All state sits in one context whose
 * write position moves through the result string's own storage, so room is reserved before units
 * are written, and the returned position must be used because the storage may move. The core
 * function sets up the context, runs the pass, and repeats it over the whole page when only the
 * body was wanted and none was seen.
 */
#include "markup/PlainText.h"

#include "markup/HtmlEntities.h"
#include "markup/TagAttributes.h"
#include "platform/Log.h"
#include "text/BufferPrimitives.h"
#include "text/CharacterTables.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace orvel {

namespace {

// Text of one run beyond these lengths is junk (before decoding), and so is a line
// that grows past the last.
constexpr qsizetype JunkRunLength = 10000;
constexpr qsizetype JunkLinkRunLength = 3500;
constexpr qsizetype JunkLineLength = 20000;
// An invisible run counts as keyword stuffing only beyond this length.
constexpr qsizetype StuffingMinimum = 99;
// The whole page counts as body.
constexpr qint64 WholeDocumentDepth = (qint64{1} << 62) - 1;

// Where a conversion that reads the page in place decodes its runs: the page is not
// copied (a copy of a big page costs more than converting it), each run is decoded
// into these units instead.
struct RunCopies {
    // One buffer serves all runs in turn and only grows; what it holds is valid until the next
    // call of room.
    std::vector<unichar> units;

    unichar* room(qsizetype n) {
        if (units.size() < static_cast<std::size_t>(n)) units.resize(static_cast<std::size_t>(n));
        return units.data();
    }
};

// The classes and the table one conversion reads, looked up once; `copies` when the
// page is read in place.
struct Classes {
    // Building this object does the lookups, so a conversion makes one for the whole page, while
    // the public handlers at the end make one per token.
    CharacterSetRep white = whiteCharacterSetRep();
    CharacterSetRep space = spaceCharacterSetRep();
    CharacterSetRep alphaNum = alphaNumCharacterSetRep();
    ConversionTable upper = initUpperCharsTable();
    // Null means that runs are decoded where they stand, which requires `characters` to be a
    // private copy of the page.
    RunCopies* copies = nullptr;

    bool isWhite(unichar u) const { return isInCharacterSetRep(white, u); }
};

// Blanks and tabs are not in this set. endBlock relies on that when it judges how many breaks the
// text already ends in.
bool isLineBreak(unichar u) {
    switch (u) {
    case 0x000A: case 0x000C: case 0x000D: case 0x0003: case 0x2028: case 0x2029: case 0xFFFC: case 0xFEFF:
        return true;
    default:
        return false;
    }
}

// ---- the text writer -----------------------------------------------------------------------

// A run that is dropped still separates the words around it, outside preformatted text.
unichar* dropRun(PlainTextContext& c, unichar* wp) {
    // In "one<b> </b>two" the run between the tags is white space only and lands here; the flag
    // set now puts the space before "two".
    c.pendingSpace = c.collapseWhitespace;
    return wp;
}

bool lineTooLong(const PlainTextContext& c, const unichar* wp) {
    // Counts units written since the last break, not units read; exactly 20000 still pass.
    return c.removeJunk && wp - c.lineStart > JunkLineLength;
}

// The line limit struck: the whole unfinished line goes, also what earlier runs wrote to it.
unichar* discardLine(PlainTextContext& c) {
    // The returned start of the line becomes the new write position, so later text overwrites the
    // discarded units.
    c.junkFound = true;
    return c.lineStart;
}

// Works in stages: refuse overlong runs, decode references, trim, write the space that is owed,
// then copy in one of two ways. Returns the new write position; a pointer the caller held before
// may be stale, since reserving room can move the buffer.
unichar* appendRange(PlainTextContext& c, const Classes& k, unichar* characters, qsizetype location, qsizetype length,
                     qsizetype probeIndex, unichar* wp) {
    // The limits apply to the raw length. A run of 3501 units inside a link is dropped and one of
    // 3500 is kept; the larger limit is not applied to preformatted text, the link limit is.
    if (c.removeJunk && ((c.collapseWhitespace && length > JunkRunLength) ||
                         (c.linkDepth > 0 && length > JunkLinkRunLength))) {
        c.junkFound = true;
        return dropRun(c, wp);
    }
    if (length <= 0) return dropRun(c, wp);

    unichar* run = characters + location;
    qsizetype n = length;
    // A complete reference such as "&lt;" takes four units, so shorter runs are used as they stand
    // in the page and need no copy.
    if (n > 3 && (c.entities || c.stdEntities)) {
        if (k.copies) run = k.copies->room(n);
        if (c.entities) {
            // The decoded length replaces n, so from here on `run` and n describe the text, and
            // location and length only its raw source.
            n = convertEntities2Characters(characters, run, location, n, c.stdEntities, false, c.nonUmlauted);
        } else {
            // simpleDecode works within the units it is given, so the run has to be in the copy
            // first; the other decoder takes source and target separately.
            if (k.copies) std::memcpy(run, characters + location, static_cast<std::size_t>(n) * sizeof(unichar));
            n = simpleDecode(run, 0, n);
        }
        if (n == 0) return dropRun(c, wp);
    }
    // Noted before trimming, which would lose it. With "one " followed by "two", only "one" is
    // written and this flag later owes the space between them.
    const bool lastWhite = k.isWhite(run[n - 1]);

    qsizetype from = 0, to = n;
    if (c.collapseWhitespace) {
        while (from < to && k.isWhite(run[from])) ++from;
        // A run of white space alone ends here. Past this line a unit that is not white exists, so
        // the trimming from the end needs no lower bound.
        if (from == to) return dropRun(c, wp);
        while (k.isWhite(run[to - 1])) --to;
    }

    // A separating space, one unit and at most one more unit than the run holds.
    wp = reservePlainText(&c, wp, to - from + 2);
    // The probe is the run's own first unit as decoded (decoding in place leaves it there),
    // or another unit, which runs decoded in copies leave as it was: only an image's text
    // asks for one, unit 0, and its space is owed already.
    const unichar probe = k.copies && probeIndex == location ? run[0] : characters[probeIndex];
    // Trimming has removed leading white space from the range to copy, so the probe is what still
    // tells that a space belongs before the run.
    c.pendingSpace = c.pendingSpace || k.isWhite(probe);
    if (c.pendingSpace) {
        // At the start of a line the owed space is left out, so "<p> word" begins with "word".
        // Preformatted text instead looks at the last unit written.
        if (c.textSinceBreak) {
            *wp++ = u' ';
        } else if (!c.collapseWhitespace && wp > c.bufferStart && !k.isWhite(wp[-1])) {
            *wp++ = u' ';
        }
    }

    // The tag handler switches collapsing off only between opening and closing preformatted tags,
    // so `reformat` has no effect on other text.
    if (!c.collapseWhitespace && c.reformat) {
        // Line-preserving copy: wrapped lines are joined, paragraphs and lines that
        // start like code or a list are kept.
        qsizetype i = from;
        while (i < to) {
            const unichar u = run[i];
            if (isLineBreak(u)) {
                qsizetype j = i, breaks = 0;
                while (j < to && isLineBreak(run[j])) {
                    // A carriage return with its line feed counts as one break: "a\r\nb" holds
                    // one, while "a\r\n\r\nb" holds two and so a paragraph.
                    j += run[j] == u'\r' && j + 1 < to && run[j + 1] == u'\n' ? 2 : 1;
                    ++breaks;
                }
                // Longer series of breaks also shrink to a single empty line.
                if (breaks >= 2) {
                    // The line has to be measured before lineStart moves behind the new break, or
                    // its length would be lost.
                    if (lineTooLong(c, wp)) return discardLine(c);
                    *wp++ = u'\n';
                    *wp++ = u'\n';
                    c.lineStart = wp;
                } else if (j < to) {
                    // A single break is kept before these units, so "one\n- two" stays two lines
                    // while "one\ntwo" becomes "one two". A single break at the very end of the
                    // run writes nothing.
                    const unichar next = run[j];
                    if (next == u' ' || next == u'-' || next == u'/' || next == u'>' || next == u'}') {
                        if (lineTooLong(c, wp)) return discardLine(c);
                        *wp++ = u'\n';
                        c.lineStart = wp;
                    } else if (wp > c.bufferStart && !k.isWhite(wp[-1])) {
                        *wp++ = u' ';
                    }
                }
                i = j;
            } else if (isInCharacterSetRep(k.space, u)) {
                // Line breaks were tested first, so a unit belonging to both classes is treated as
                // a break and does not vanish in this space.
                do ++i;
                while (i < to && isInCharacterSetRep(k.space, run[i]));
                *wp++ = u' ';
            } else {
                *wp++ = u;
                ++i;
            }
        }
        if (lineTooLong(c, wp)) return discardLine(c);
        return wp;
    }

    // Collapsing copy: every white run becomes one space. Untrimmed, a white run that
    // ends the text keeps its last unit behind the space.
    qsizetype i = from;
    while (i < to) {
        const unichar u = run[i];
        if (!k.isWhite(u)) {
            *wp++ = u;
            ++i;
            continue;
        }
        // With "a \n b" the run of white units spans three places and gives "a b".
        qsizetype j = i + 1;
        while (j < to && k.isWhite(run[j])) ++j;
        *wp++ = u' ';
        // Reached only by untrimmed runs. A final "\n" gives a space and the "\n", two units for
        // one, which is why the room reserved above exceeds the run.
        if (j == to) *wp++ = run[j - 1];
        i = j;
    }
    // Measured after copying, so the limit also covers what earlier runs wrote to the same line.
    if (lineTooLong(c, wp)) return discardLine(c);
    // Replaces the flag instead of adding to it: the space owed before this run is settled, and
    // only white space at its end owes a new one.
    c.pendingSpace = lastWhite;
    c.textSinceBreak = true;
    return wp;
}

// ---- the tag handler -----------------------------------------------------------------------

enum class Tag : quint8 {
    // Tags with the same treatment share one value. Other passes through both breakStep and
    // stateStep without effect.
    Other, P, BR, ListBreak /* DD DT DL LI OL UL */, TR, Heading /* H0..H9 */, HR, DIV, TABLE, BLOCKQUOTE,
    Cell /* TD TH */, CodeOrCite, A, Preformatted /* PRE PLAINTEXT */, IMG, FONT, BODY, HEAD, INPUT, OPTION,
    SELECT, IFRAME, NOFRAMES, NOSCRIPT, MARQUEE, TEXTAREA, TITLE,
};

// ASCII letters in either case; `word` is lower case.
bool isAscii(const unichar* name, const char* word, qsizetype n) {
    // Setting bit 0x20 turns "P" (0x50) into "p" (0x70). All other bits must agree, so nothing but
    // the two cases of a letter can match.
    for (qsizetype k = 0; k < n; ++k) {
        if ((name[k] | 0x20) != static_cast<unichar>(word[k])) return false;
    }
    return true;
}

// Through the upper-case table; `word` is upper case.
bool isUpper(const unichar* name, const char* word, qsizetype n, ConversionTable upper) {
    for (qsizetype k = 0; k < n; ++k) {
        if (upper[name[k]] != static_cast<unichar>(word[k])) return false;
    }
    return true;
}

Tag tagOf(const unichar* name, qsizetype length, ConversionTable upper) {
    // The length is settled first, so a comparison cannot read past the name and only words of
    // that length are tried. "TD" goes to case 2, finds "t" and then "d", and is a Cell.
    switch (length) {
    case 1:
        if ((name[0] | 0x20) == u'p') return Tag::P;
        if ((name[0] | 0x20) == u'a') return Tag::A;
        return Tag::Other;
    case 2: {
        const unichar a = name[0] | 0x20, b = name[1];
        const unichar lowerB = b | 0x20;
        switch (a) {
        case u'b': return lowerB == u'r' ? Tag::BR : Tag::Other;
        case u'd': return lowerB == u'd' || lowerB == u't' || lowerB == u'l' ? Tag::ListBreak : Tag::Other;
        case u'l': return lowerB == u'i' ? Tag::ListBreak : Tag::Other;
        case u'o':
        case u'u': return lowerB == u'l' ? Tag::ListBreak : Tag::Other;
        case u't':
            if (lowerB == u'r') return Tag::TR;
            return lowerB == u'd' || lowerB == u'h' ? Tag::Cell : Tag::Other;
        case u'h':
            // Tested on the unit as it stands: with bit 0x20 set, the control unit 0x11 would pass
            // for "1".
            if (isAsciiDigit(b)) return Tag::Heading;
            return lowerB == u'r' ? Tag::HR : Tag::Other;
        default: return Tag::Other;
        }
    }
    case 3:
        if (isAscii(name, "div", 3)) return Tag::DIV;
        if (isAscii(name, "pre", 3)) return Tag::Preformatted;
        if (isAscii(name, "img", 3)) return Tag::IMG;
        return Tag::Other;
    case 4:
        if (isAscii(name, "font", 4)) return Tag::FONT;
        if (isAscii(name, "body", 4)) return Tag::BODY;
        if (isAscii(name, "head", 4)) return Tag::HEAD;
        if (isAscii(name, "code", 4) || isAscii(name, "cite", 4)) return Tag::CodeOrCite;
        return Tag::Other;
    case 5:
        if (isAscii(name, "table", 5)) return Tag::TABLE;
        if (isAscii(name, "input", 5)) return Tag::INPUT;
        if (isAscii(name, "title", 5)) return Tag::TITLE;
        return Tag::Other;
    case 6:
        if (isUpper(name, "OPTION", 6, upper)) return Tag::OPTION;
        if (isUpper(name, "SELECT", 6, upper)) return Tag::SELECT;
        if (isAscii(name, "iframe", 6)) return Tag::IFRAME;
        return Tag::Other;
    case 7: return isUpper(name, "MARQUEE", 7, upper) ? Tag::MARQUEE : Tag::Other;
    case 8:
        if (isAscii(name, "noframes", 8)) return Tag::NOFRAMES;
        if (isAscii(name, "noscript", 8)) return Tag::NOSCRIPT;
        if (isUpper(name, "TEXTAREA", 8, upper)) return Tag::TEXTAREA;
        return Tag::Other;
    case 9: return isUpper(name, "PLAINTEXT", 9, upper) ? Tag::Preformatted : Tag::Other;
    case 10: return isUpper(name, "BLOCKQUOTE", 10, upper) ? Tag::BLOCKQUOTE : Tag::Other;
    default: return Tag::Other;
    }
}

bool isEndTag(const unichar* s, qsizetype tagLocation) { return s[tagLocation + 1] == u'/'; }
bool isSelfClosing(const unichar* s, qsizetype tagLocation, qsizetype tagLength) {
    return s[tagLocation + tagLength - 2] == u'/';
}

// How a tag moves the body depth.
qint64 depthChange(const unichar* s, qsizetype tagLocation, qsizetype tagLength) {
    // "<body>" gives 1, "</body>" gives -1 and "<body/>" gives 0, so an element that closes itself
    // leaves the depth alone.
    if (tagLength <= 2 || isSelfClosing(s, tagLocation, tagLength)) return 0;
    return isEndTag(s, tagLocation) ? -1 : 1;
}

// Element flags are switches: a closing or self-closing tag clears them.
bool isOpeningTag(const unichar* s, qsizetype tagLocation, qsizetype tagLength) {
    // Three units, as in "<p>", leave no room for a slash beside a name, so such a tag is taken as
    // opening.
    return tagLength <= 3 || (!isEndTag(s, tagLocation) && !isSelfClosing(s, tagLocation, tagLength));
}

QString backgroundColorOf(const unichar* s, qsizetype tagLocation, qsizetype tagLength) {
    return attributeOfTagCharacters(s, Range{tagLocation, tagLength}, "BGCOLOR");
}

// Also starts the line length anew and clears both spacing flags. In "a<p><div>b" the P writes the
// empty line; the DIV then finds no text since the break and adds none.
unichar* blockBreak(PlainTextContext& c, unichar* wp, bool paragraph) {
    wp = reservePlainText(&c, wp, 2);
    *wp++ = u'\n';
    if (paragraph) *wp++ = u'\n';
    c.lineStart = wp;
    c.textSinceBreak = false;
    c.pendingSpace = false;
    return wp;
}

unichar* separatorSpace(PlainTextContext& c, unichar* wp) {
    // The space is written at once instead of being owed, so the next run is not given a second
    // one. textSinceBreak is left to the caller.
    wp = reservePlainText(&c, wp, 1);
    *wp++ = u' ';
    c.pendingSpace = false;
    return wp;
}

// Has to be asked before wp[-1] is read, since at the start of the buffer no such unit exists.
bool somethingWritten(const PlainTextContext& c, const unichar* wp) { return wp > c.bufferStart; }

// Ends a block after what was written: a paragraph break, or only the line break that a
// line already ending in one lacks.
unichar* endBlock(PlainTextContext& c, unichar* wp) {
    // Tops up what is there: "x" gets two breaks, "x\n" one more, and "x\n\n" stays as it is.
    // Without text no break is written.
    if (!somethingWritten(c, wp)) return wp;
    if (!isLineBreak(wp[-1])) return blockBreak(c, wp, true);
    if (wp - c.bufferStart >= 2 && !isLineBreak(wp[-2])) return blockBreak(c, wp, false);
    return wp;
}

void clearInlineStates(PlainTextContext& c) {
    // The flags for frame alternatives and NOSCRIPT are left alone here; where a tag has to end a
    // frame alternative, the caller clears that flag itself.
    c.hiddenBlock = false;
    c.feedDateFont = false;
    c.hiddenFont = false;
    c.inTextarea = false;
    c.inMarquee = false;
}

// Keyword stuffing in invisible text: many long words, few separators.
void junkTest(PlainTextContext& c, const Classes& k, unichar* s, qsizetype location, qsizetype length) {
    // The result is only the junkFound flag, nothing is written. Once it is set, further runs need
    // no test.
    if (c.junkFound || length <= StuffingMinimum) return;
    unichar* run = k.copies ? k.copies->room(length) : s + location;
    qsizetype n = convertEntities2Characters(s, run, location, length, true, false, false);
    // The minimum is asked again after decoding and after trimming, because either can shorten the
    // run below it.
    if (n <= StuffingMinimum) return;
    qsizetype from = 0;
    while (from < n && k.isWhite(run[from])) ++from;
    if (from == n) return;
    while (k.isWhite(run[n - 1])) --n;
    if (n - from <= StuffingMinimum) return;
    qint64 letters = 0, separators = 0;
    bool inSeparator = false;
    for (qsizetype i = from; i < n; ++i) {
        if (isInCharacterSetRep(k.alphaNum, run[i])) {
            ++letters;
            // A series of units that are neither letters nor digits counts once, so the comma and
            // space in "one, two" are one separator.
            inSeparator = false;
        } else if (!inSeparator) {
            ++separators;
            inSeparator = true;
        }
    }
    // 120 letters with 15 separators give 8 and count as stuffing; 100 letters with 20 give 5 and
    // do not. Asking for 5 separators first also keeps the division from meeting zero.
    if (separators >= 5 && letters >= 100 && letters / separators >= 6) c.junkFound = true;
}

unichar* textRule(PlainTextContext& c, const Classes& k, unichar* s, qsizetype textLocation, qsizetype tagLocation,
                  Tag tag, unichar* wp) {
    // The title text is the run before the closing TITLE tag, so with junk removal the run before
    // either TITLE tag is left out.
    if (c.removeJunk && tag == Tag::TITLE) return wp;
    if (c.hiddenBlock) return wp;
    const qsizetype length = tagLocation - textLocation;
    bool write;
    if (c.inMarquee || c.inTextarea || c.inFrameAlternative || c.inNoscript) {
        write = false;
    } else if (c.removeJunk && c.hiddenFont) {
        // Without junk removal, text in an invisible font is treated like visible text and is not
        // tested for stuffing unless another rule keeps it out.
        write = false;
    } else if (!c.googleTags) {
        write = true;
    } else {
        // With indexing comments obeyed, only the index bit decides whether body text is written;
        // the snippet and anchor bits are not read here.
        write = (c.googleFlags & 1) && !c.feedDateFont;
    }
    // The run's own first unit serves as the probe, so white space at its beginning still
    // separates it from the text before.
    if (write) return appendRange(c, k, s, textLocation, length, textLocation, wp);
    if (c.hiddenFont) junkTest(c, k, s, textLocation, length);
    return wp;
}

// Zero does not count as tiny, so a size that isHiddenDiv leaves at its initial 0 hides nothing.
bool isTiny(qsizetype size) { return size < 0 || (size >= 1 && size <= 3); }

bool isHiddenDiv(const unichar* s, qsizetype tagLocation, qsizetype tagLength) {
    const Range tag{tagLocation, tagLength};
    const QString cssClass = attributeOfTagCharacters(s, tag, "CLASS");
    if (!cssClass.isNull() && cssClass.compare(u"hidden", Qt::CaseInsensitive) == 0) return true;
    const QStringView text(s + tagLocation, tagLength);
    // Searched in the raw tag text and in lower case only, unlike the CLASS and STYLE tests around
    // it, which ignore case.
    const qsizetype visibility = text.indexOf(u"visibility");
    if (visibility >= 0 && text.indexOf(u"hidden", visibility) >= 0) return true;
    const qsizetype display = text.indexOf(u"display:");
    if (display >= 0 && text.indexOf(u"none", display) >= 0) return true;
    const QString style = attributeOfTagCharacters(s, tag, "STYLE");
    if (!style.isNull() && style.contains(u"position:absolute", Qt::CaseInsensitive)) {
        auto offset = [&style](const char16_t* name) {
            const QString value = attributeOfStyleWithName(style, QString::fromUtf16(name));
            return intValueOfCharacters(unitsOf(value), value.size());
        };
        // Only an absolute position far outside the page hides: a left of -5000 passes the limit,
        // a left of -1000 does not.
        if (offset(u"top") < -1000 || offset(u"left") < -1000) return true;
    }
    qsizetype width = 0, height = 0;
    // One tiny side is enough: a block 1 wide and 200 high is hidden.
    return getTagWidth(&width, &height, s + tagLocation, tagLength) && (isTiny(width) || isTiny(height));
}

// Text in the page's background colour or in 1 to 4 points is invisible.
void fontRule(PlainTextContext& c, const unichar* s, qsizetype tagLocation, qsizetype tagLength) {
    const Range tag{tagLocation, tagLength};
    bool hidden = false;
    // Colours can be compared only once a BODY tag has given a background. They are compared as
    // text, so "#fff" and "#ffffff" count as different.
    if (!c.backgroundColor.isNull()) {
        const QString color = attributeOfTagCharacters(s, tag, "COLOR");
        hidden = !color.isNull() && color.compare(c.backgroundColor, Qt::CaseInsensitive) == 0;
    }
    if (!hidden) {
        const QString style = attributeOfTagCharacters(s, tag, "STYLE");
        if (!style.isEmpty() && style.contains(u"font-size", Qt::CaseInsensitive)) {
            const qsizetype pt = style.indexOf(u"pt", 0, Qt::CaseInsensitive);
            // Both units before "pt" must exist before they are read. In "font-size:4pt" they are
            // ":" and "4", which hides; in "font-size:12pt" they are "1" and "2", and the leading
            // digit keeps the text visible.
            if (pt >= 2) {
                const unichar tens = style.at(pt - 2).unicode(), units = style.at(pt - 1).unicode();
                hidden = !isAsciiDigit(tens) && units >= u'1' && units <= u'4';
            }
        }
    }
    // Both flags are set anew by each FONT tag, so a closing tag without attributes clears them.
    // The state of an enclosing FONT is not restored.
    c.hiddenFont = hidden;
    c.feedDateFont = attributeOfTagCharacters(s, tag, "CLASS") == QStringView(u"feed_date");
}

// Called only when text was written since the last break, which is what keeps a series of block
// tags from piling up empty lines.
unichar* breakStep(PlainTextContext& c, const Classes& k, Tag tag, unichar* wp) {
    switch (tag) {
    case Tag::P:
    case Tag::Heading:
    case Tag::HR:
    case Tag::DIV:
    case Tag::TABLE:
    case Tag::BLOCKQUOTE:
        return blockBreak(c, wp, true);
    case Tag::BR:
    case Tag::ListBreak:
    case Tag::TR:
        return blockBreak(c, wp, false);
    case Tag::Cell:
        if (somethingWritten(c, wp) && !k.isWhite(wp[-1])) {
            wp = separatorSpace(c, wp);
        } else {
            c.pendingSpace = true;
        }
        // The space now stands for the break between cells. Clearing the flag keeps the next cell
        // tag from coming here again, and the end of the row is left to stateStep.
        c.textSinceBreak = false;
        return wp;
    case Tag::CodeOrCite:
        // The line goes on after this space, so textSinceBreak stays set and the next block tag
        // still gives its break.
        if (somethingWritten(c, wp) && !k.isWhite(wp[-1])) wp = separatorSpace(c, wp);
        return wp;
    default:
        return wp;
    }
}

void followLink(PlainTextContext& c, const unichar* s, qsizetype tagLocation, qsizetype tagLength) {
    if (tagLength > 2 && !isEndTag(s, tagLocation)) {
        ++c.linkDepth;
    } else if (c.linkDepth > 0) {
        --c.linkDepth;
    }
}

// Runs after breakStep and sets the state for the text that follows the tag. `textBefore` tells
// whether breakStep had its turn, so that rows and cells are separated here only when it did not.
unichar* stateStep(PlainTextContext& c, const Classes& k, Tag tag, unichar* s, qsizetype tagLocation,
                   qsizetype tagLength, bool textBefore, unichar* wp) {
    switch (tag) {
    case Tag::A:
        followLink(c, s, tagLocation, tagLength);
        // Owed at both the opening and the closing tag, so "one<a>two</a>three" becomes "one two
        // three".
        c.pendingSpace = true;
        break;
    case Tag::Heading:
        c.inMarquee = c.inTextarea = false;
        // Headings raise the same depth as links, so their runs fall under the shorter link limit
        // as well.
        followLink(c, s, tagLocation, tagLength);
        break;
    case Tag::TR:
        // After "a</td>" the text ends in a space and counts as broken, so breakStep passes over
        // "</tr>"; the line break of the row is written here.
        if (!textBefore && somethingWritten(c, wp) && !isLineBreak(wp[-1])) wp = blockBreak(c, wp, false);
        break;
    case Tag::Cell:
        if (!textBefore && somethingWritten(c, wp) && !k.isWhite(wp[-1])) wp = separatorSpace(c, wp);
        break;
    case Tag::TABLE:
        if (wp - c.bufferStart >= 2) {
            c.inMarquee = c.inTextarea = false;
            // If breakStep has just written the empty line, nothing is added. After the space
            // behind a cell, the paragraph break is still missing and comes from here.
            wp = endBlock(c, wp);
        }
        break;
    case Tag::DIV:
        c.inMarquee = c.inTextarea = false;
        // A closing tag is too short for the test and so clears the flag. This is a switch and not
        // a nesting count: a DIV inside a hidden block decides anew.
        c.hiddenBlock = tagLength > 15 && isHiddenDiv(s, tagLocation, tagLength);
        break;
    case Tag::Preformatted:
        c.inMarquee = c.inTextarea = false;
        if (!isOpeningTag(s, tagLocation, tagLength)) {
            c.collapseWhitespace = true;
            // The block ends as the other blocks do, so the text after it never joins its
            // last word.
            wp = endBlock(c, wp);
        } else {
            // From here runs keep the white space at their ends, until the closing tag turns
            // collapsing on again.
            c.collapseWhitespace = false;
            wp = blockBreak(c, wp, true);
        }
        break;
    case Tag::IMG:
        if (c.imageAlts) {
            // The text is decoded in place inside the tag: nothing reads the tag after this.
            const Range tag{tagLocation, tagLength};
            Range alt = rangeOfAttributeOfTagCharacters(s, tag, "ALT");
            if (!alt.found()) alt = rangeOfAttributeOfTagCharacters(s, tag, "TITLE");
            if (alt.found()) {
                // The probe passed below is unit 0 of the page, which says nothing about this
                // text, so the space has to be owed before the call.
                c.pendingSpace = true;
                wp = appendRange(c, k, s, alt.location, alt.length, 0, wp);
            }
            // appendRange has replaced the flag, so the space behind the picture is owed again. A
            // picture without text separates the words around it too.
            c.pendingSpace = true;
        }
        break;
    case Tag::FONT:
        fontRule(c, s, tagLocation, tagLength);
        break;
    case Tag::BODY:
        // For a whole page the depth starts near 2^62, so the closing tags of a page cannot bring
        // it down to 0.
        c.bodyDepth += depthChange(s, tagLocation, tagLength);
        clearInlineStates(c);
        c.backgroundColor = backgroundColorOf(s, tagLocation, tagLength);
        break;
    case Tag::INPUT:
        c.inMarquee = c.inTextarea = false;
        if (somethingWritten(c, wp) && !k.isWhite(wp[-1])) {
            wp = separatorSpace(c, wp);
        } else {
            c.pendingSpace = true;
        }
        break;
    case Tag::OPTION:
        c.inMarquee = c.inTextarea = false;
        // The texts of a selection list are kept out from each opening OPTION on. A SELECT tag,
        // opening or closing, ends this even when the last OPTION was not closed.
        c.hiddenBlock = isOpeningTag(s, tagLocation, tagLength);
        break;
    case Tag::SELECT:
        c.inMarquee = c.inTextarea = false;
        c.hiddenBlock = false;
        break;
    case Tag::IFRAME:
    case Tag::NOFRAMES:
        // IFRAME and NOFRAMES share one flag, so a closing tag of either ends the alternative.
        c.inFrameAlternative = isOpeningTag(s, tagLocation, tagLength);
        break;
    case Tag::NOSCRIPT:
        c.inNoscript = isOpeningTag(s, tagLocation, tagLength);
        break;
    case Tag::MARQUEE:
        c.inMarquee = isOpeningTag(s, tagLocation, tagLength);
        break;
    case Tag::TEXTAREA:
        c.inTextarea = isOpeningTag(s, tagLocation, tagLength);
        break;
    default:
        break;
    }
    return wp;
}

// One token for PlainTextHandler.
inline bool plainTextToken(PlainTextContext& c, const Classes& k, unichar* s, qsizetype nameLocation,
                           qsizetype nameLength, qsizetype tagLocation, qsizetype tagLength, qsizetype textLocation,
                           XmlTokenKind kind) {
    const bool named = nameLocation != NotFound;
    const Tag tag = named ? tagOf(s + nameLocation, nameLength, k.upper) : Tag::Other;

    // Out here no text is written and bodySeen stays unset, which later tells the core whether a
    // second pass is needed.
    if (c.bodyDepth <= 0) {
        // Outside the body only what opens or closes it counts.
        switch (tag) {
        case Tag::BODY:
            c.bodyDepth += depthChange(s, tagLocation, tagLength);
            clearInlineStates(c);
            c.inFrameAlternative = false;
            c.backgroundColor = backgroundColorOf(s, tagLocation, tagLength);
            break;
        case Tag::HEAD:
            // Subtracting makes "<head>" take the depth from 0 to -1 and "</head>" bring it back.
            // A "<noscript>" inside the head therefore only reaches 0, and its text stays out.
            c.bodyDepth -= depthChange(s, tagLocation, tagLength);
            clearInlineStates(c);
            c.inFrameAlternative = false;
            c.backgroundColor = QString();
            break;
        case Tag::NOFRAMES:
        case Tag::NOSCRIPT:
            c.bodyDepth += depthChange(s, tagLocation, tagLength);
            clearInlineStates(c);
            c.backgroundColor = QString();
            (tag == Tag::NOFRAMES ? c.inFrameAlternative : c.inNoscript) = isOpeningTag(s, tagLocation, tagLength);
            break;
        default:
            // Indexing comments count before the body as well, since the bits they set are still
            // in force when the body begins.
            if (kind == XmlTokenRemark && c.googleTags)
                c.googleFlags = applyIndexingComment(s, tagLocation, tagLength, c.googleFlags);
            break;
        }
        return false;
    }

    unichar* wp = c.writePosition;
    // The run stands before the tag, so it is judged by the state that earlier tags left. An
    // option's text is dropped because hiddenBlock still holds when its closing tag arrives;
    // changing the state first would let it through.
    if (tagLocation > textLocation) wp = textRule(c, k, s, textLocation, tagLocation, tag, wp);
    if (!named) {
        if (kind == XmlTokenRemark && c.googleTags)
            c.googleFlags = applyIndexingComment(s, tagLocation, tagLength, c.googleFlags);
    } else {
        // Kept from before breakStep, which may clear the flag, because stateStep has to know
        // whether that step ran.
        const bool textBefore = c.textSinceBreak;
        if (textBefore) wp = breakStep(c, k, tag, wp);
        wp = stateStep(c, k, tag, s, tagLocation, tagLength, textBefore, wp);
    }
    // Set by any token inside the body, also by the final call. A body without text thus gives an
    // empty result and not the unconverted page.
    c.bodySeen = true;
    // Stored only now. During the token `wp` runs ahead of the stored position, which is why it is
    // passed along whenever room is reserved.
    c.writePosition = wp;
    return false;
}

// One token for SimplePlainTextHandler.
inline bool simplePlainTextToken(PlainTextContext& c, const Classes& k, unichar* s, qsizetype nameLocation,
                                 qsizetype nameLength, qsizetype tagLocation, qsizetype tagLength,
                                 qsizetype textLocation) {
    // This variant writes every run of the body as it is, with its white space and without regard
    // to hidden elements; only the depth decides.
    if (c.bodyDepth > 0 && textLocation < tagLocation) {
        qsizetype n = tagLocation - textLocation;
        unichar* run = s + textLocation;
        if (n > 3) {
            if (k.copies) run = k.copies->room(n);
            n = convertEntities2Characters(s, run, textLocation, n, true, false, false);
        }
        if (n > 0) {
            // One unit more than the run, for the space put before each run, the first one
            // included.
            unichar* wp = reservePlainText(&c, c.writePosition, n + 1);
            *wp++ = u' ';
            std::memcpy(wp, run, static_cast<std::size_t>(n) * sizeof(unichar));
            c.writePosition = wp + n;
            // Set only when text was written, so a body without text leads to the second pass over
            // the whole page.
            c.bodySeen = true;
        }
    }
    if (nameLocation != NotFound) {
        switch (tagOf(s + nameLocation, nameLength, k.upper)) {
        case Tag::BODY:
        case Tag::NOFRAMES:
            // Changed after the run was written, so the text just before "</body>" still belongs
            // to the body.
            c.bodyDepth += depthChange(s, tagLocation, tagLength);
            break;
        case Tag::HEAD:
            c.bodyDepth -= depthChange(s, tagLocation, tagLength);
            break;
        default:
            break;
        }
    }
    return false;
}

// ---- the core ---------------------------------------------------------------------------------

// The buffer starts small; pages give far less text than markup, and it grows on demand.
qsizetype initialCapacity(qsizetype length) { return length / 2 + 256; }

// One pass; the two handlers of this file run inlined in the scan, over the page as
// it stands (they decode into copies of their runs). Like the public tokenizer entry,
// a standard exception is logged and answered with false; running out of memory is
// passed on.
bool convertPass(const QString& self, XmlTagHandler handler, PlainTextContext& c) {
    try {
        RunCopies copies;
        Classes k;
        // The scan reads the string's own units, shared with the caller's string, so decoding has
        // to go into this buffer, which lives as long as the scan.
        k.copies = &copies;
        if (handler == PlainTextHandler) {
            return tokenizeMarkup(self, false,
                                  [&](unichar* s, qsizetype nameLocation, qsizetype nameLength, qsizetype tagLocation,
                                      qsizetype tagLength, qsizetype textLocation, XmlTokenKind kind) {
                                      return plainTextToken(c, k, s, nameLocation, nameLength, tagLocation, tagLength,
                                                            textLocation, kind);
                                  });
        }
        if (handler == SimplePlainTextHandler) {
            return tokenizeMarkup(self, false,
                                  [&](unichar* s, qsizetype nameLocation, qsizetype nameLength, qsizetype tagLocation,
                                      qsizetype tagLength, qsizetype textLocation, XmlTokenKind) {
                                      return simplePlainTextToken(c, k, s, nameLocation, nameLength, tagLocation,
                                                                  tagLength, textLocation);
                                  });
        }
        // A handler from elsewhere may rewrite the units it is handed, so it gets a private copy
        // of the page.
        return GetTagsOfString(self, handler, &c, true);
    } catch (const std::bad_alloc&) {
        // std::bad_alloc is itself a std::exception, so this clause has to stand before the
        // general one for the caller to see it.
        throw;
    } catch (const std::exception& e) {
        logCaughtException(QStringLiteral("parseXmlWithHandler"), QStringLiteral("QString"), e);
        return false;
    }
}

void resetForWholeDocument(PlainTextContext& c) {
    // The second pass writes from the beginning again but keeps the room gained so far. The
    // caller's options are left as they are.
    c.writePosition = c.lineStart = c.bufferStart;
    c.collapseWhitespace = true;
    c.bodyDepth = WholeDocumentDepth;
    c.inMarquee = c.inTextarea = c.inFrameAlternative = c.inNoscript = false;
    c.junkFound = c.hiddenBlock = c.feedDateFont = c.hiddenFont = false;
    c.pendingSpace = c.textSinceBreak = false;
    c.backgroundColor = QString();
    c.linkDepth = 0;
    c.googleFlags = 7;
}

}  // namespace

unichar* growPlainText(PlainTextContext* c, unichar* position, qsizetype units) {
    // Taken from the caller's position, which may be ahead of the one stored in the context. With
    // a capacity of 1000, 990 used and 100 wanted, the new size is the larger of 1250 and 1346.
    const qsizetype used = position - c->bufferStart;
    const qsizetype capacity = c->bufferEnd - c->bufferStart;
    // A quarter more each time: still linear, and a buffer near the size of the text.
    const qsizetype wanted = std::max(capacity + capacity / 4, used + units + 256);
    // Exactly this room (QString's own growth would round a big buffer up), keeping the
    // units written; throws std::bad_alloc when it can't.
    c->output->reserve(wanted);
    c->output->resize(wanted);
    auto* grown = reinterpret_cast<unichar*>(c->output->data());
    // The offsets are measured against the old start, so bufferStart may change only after both
    // positions have been carried over.
    c->writePosition = grown + (c->writePosition - c->bufferStart);
    c->lineStart = grown + (c->lineStart - c->bufferStart);
    c->bufferStart = grown;
    c->bufferEnd = grown + wanted;
    return grown + used;
}

unichar* appendRangeToPlainText(PlainTextContext* context, unichar* characters, qsizetype location, qsizetype length,
                                qsizetype probeIndex, unichar* writePosition) {
    // No copies are set here, so the run is decoded where it stands and `characters` must be
    // writable.
    const Classes k;
    return appendRange(*context, k, characters, location, length, probeIndex, writePosition);
}

bool PlainTextHandler(const QString&, unichar* characters, qsizetype nameLocation, qsizetype nameLength,
                      qsizetype tagLocation, qsizetype tagLength, qsizetype textLocation, XmlTokenKind kind,
                      void* context) {
    // As the handler of a public scan this decodes within `characters`, so the scan has to run in
    // mutable mode.
    const Classes k;
    return plainTextToken(*static_cast<PlainTextContext*>(context), k, characters, nameLocation, nameLength,
                          tagLocation, tagLength, textLocation, kind);
}

bool SimplePlainTextHandler(const QString&, unichar* characters, qsizetype nameLocation, qsizetype nameLength,
                            qsizetype tagLocation, qsizetype tagLength, qsizetype textLocation, XmlTokenKind,
                            void* context) {
    const Classes k;
    return simplePlainTextToken(*static_cast<PlainTextContext*>(context), k, characters, nameLocation, nameLength,
                                tagLocation, tagLength, textLocation);
}

qint64 applyIndexingComment(const unichar* characters, qsizetype tagLocation, qsizetype tagLength, qint64 flags) {
    // The shortest plain form, "<!--googleon:all-->", has 19 units, so shorter remarks are passed
    // over without a search.
    if (tagLength <= 18) return flags;
    initUpperCharsTable();
    const unichar* token = characters + tagLocation;
    auto has = [&](const char* word) {
        return fastCaseInsensitiveUnicharsContainChars(token, tagLength, word,
                                                       static_cast<qsizetype>(std::strlen(word))) != nullptr;
    };
    auto named = [&] {
        return (has("index") ? 1 : 0) | (has("snippet") ? 2 : 0) | (has("anchor") ? 4 : 0);
    };
    if (has("googleon:")) return flags | (has("all") ? 7 : named());
    // With the flags at 7, "googleoff: index snippet" clears bits 1 and 2 and leaves 4, after
    // which body text is not written. A comment naming none of the words changes nothing.
    if (has("googleoff:")) return flags & ~qint64(has("all") ? 7 : named());
    return flags;
}

QString _convertHtml2PlainTextUsingHandler(const QString& self, XmlTagHandler handler, bool entities,
                                           bool stdEntities, bool nonUmlauted, bool reformat, bool onlyBody,
                                           bool removeJunk, bool* junk, bool googleTags, bool imageAlts) {
    initLowerCharsTable();
    initUpperCharsTable();
    // Set before the first return, so the caller reads a defined value on every path.
    if (junk) *junk = false;
    const qsizetype length = self.size();
    if (length == 0 || !handler) return self;

    // The buffer is the result's own storage, cut to the text at the end: a big page's
    // text is not copied once more.
    QString output;
    try {
        // For short pages the second bound is smaller: 20 units start with 160 instead of 266. The
        // buffer can still grow later.
        const qsizetype capacity = std::min(initialCapacity(length), 8 * length);
        output.reserve(capacity);
        output.resize(capacity);
    } catch (const std::bad_alloc&) {
        return self;
    }
    auto* buffer = reinterpret_cast<unichar*>(output.data());
    const qsizetype capacity = output.size();

    PlainTextContext c{};
    c.output = &output;
    c.bufferStart = c.writePosition = c.lineStart = buffer;
    c.bufferEnd = buffer + capacity;
    c.entities = entities;
    c.stdEntities = stdEntities;
    c.nonUmlauted = nonUmlauted;
    c.reformat = reformat;
    c.removeJunk = removeJunk;
    c.googleTags = googleTags;
    c.imageAlts = imageAlts;
    c.collapseWhitespace = true;
    // At 0 nothing is written until a tag raises the depth.
    c.bodyDepth = onlyBody ? 0 : WholeDocumentDepth;
    c.linkDepth = 0;
    c.googleFlags = 7;

    try {
        const bool parsed = convertPass(self, handler, c);
        // A page of text without a BODY tag ends the first pass with nothing seen. A scan that
        // failed is not repeated.
        if (parsed && onlyBody && !c.bodySeen) {
            // No recognisable body: the whole page is converted instead.
            resetForWholeDocument(c);
            convertPass(self, handler, c);
        }
    } catch (const std::bad_alloc&) {
        return self;
    }
    // Reached when the scan failed early or a handler did not report a body; the input is then
    // returned as it came, and `junk` stays false.
    if (!c.bodySeen) return self;
    if (junk) *junk = c.junkFound;
    // Measured from the context's start and not from `buffer`, which no longer points to the
    // storage once it has grown.
    output.truncate(c.writePosition - c.bufferStart);
    output.squeeze();  // the room left over goes back
    return output;
}

// ---- the presets ------------------------------------------------------------------------------

QString stringByConvertingHtml2PlainText(const QString& self) {
    return _convertHtml2PlainTextUsingHandler(self, PlainTextHandler, true, true, false, false, false, false, nullptr,
                                              false, true);
}

QString stringByConvertingHtml2ReformattedPlainText(const QString& self) {
    // Differs from the plain preset only in `reformat`, so the results part ways only inside
    // preformatted blocks.
    return _convertHtml2PlainTextUsingHandler(self, PlainTextHandler, true, true, false, true, false, false, nullptr,
                                              false, true);
}

QString stringByConvertingHtml2SimplifiedPlainText(const QString& self) {
    // The simple handler decodes references whatever the entity options say and ignores the image
    // option, so of these settings only `onlyBody` takes effect.
    return _convertHtml2PlainTextUsingHandler(self, SimplePlainTextHandler, true, true, false, false, true, false,
                                              nullptr, false, true);
}

QString stringByConvertingHtml2PlainTextNonUmlauted(const QString& self, bool nonUmlauted) {
    return _convertHtml2PlainTextUsingHandler(self, PlainTextHandler, true, true, nonUmlauted, false, false, false,
                                              nullptr, false, true);
}

QString stringByConvertingHtml2PlainTextNonUmlauted(const QString& self, bool nonUmlauted, bool reformat,
                                                    bool onlyBody, bool googleTags) {
    return _convertHtml2PlainTextUsingHandler(self, PlainTextHandler, true, true, nonUmlauted, reformat, onlyBody,
                                              false, nullptr, googleTags, true);
}

QString stringByConvertingHtml2PlainTextNonUmlauted(const QString& self, bool nonUmlauted, bool reformat,
                                                    bool onlyBody, bool googleTags, bool imageAlts) {
    return _convertHtml2PlainTextUsingHandler(self, PlainTextHandler, true, true, nonUmlauted, reformat, onlyBody,
                                              false, nullptr, googleTags, imageAlts);
}

QString stringByConvertingHtml2PlainTextNonUmlauted(const QString& self, bool nonUmlauted, bool reformat,
                                                    bool onlyBody, bool removeJunk, bool* junk, bool googleTags,
                                                    bool imageAlts) {
    return _convertHtml2PlainTextUsingHandler(self, PlainTextHandler, true, true, nonUmlauted, reformat, onlyBody,
                                              removeJunk, junk, googleTags, imageAlts);
}

QString stringByConvertingHtml2PlainTextEntities(const QString& self, bool entities, bool stdEntities,
                                                 bool nonUmlauted, bool reformat, bool onlyBody, bool removeJunk,
                                                 bool* junk, bool googleTags, bool imageAlts) {
    // The one preset that leaves decoding to the caller: with both entity options false references
    // stay as written, and with only `stdEntities` the simple decoder is used.
    return _convertHtml2PlainTextUsingHandler(self, PlainTextHandler, entities, stdEntities, nonUmlauted, reformat,
                                              onlyBody, removeJunk, junk, googleTags, imageAlts);
}

}  // namespace orvel
