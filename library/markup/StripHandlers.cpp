/*
 * Rewrites a piece of HTML in one pass, copying what stays into a result. Each public function
 * keeps its result or context on the stack and hands it with a handler to GetTagsOfString. The
 * handler sees one tag at a time together with the text run before it, from textLocation to
 * tagLocation, and appends the run, the tag, both or neither. What a tag opens is remembered in
 * the context, as flags or as a name with a depth, and decides what becomes of the runs that
 * follow.
 */
#include "markup/StripHandlers.h"

#include "markup/HandlerTagTests.h"
#include "markup/TagAttributes.h"
#include "text/BufferPrimitives.h"
#include "text/CharacterTables.h"
#include "text/StringEditing.h"
#include "text/StringPredicates.h"

#include <QVarLengthArray>
#include <cstring>

namespace orvel {

using namespace handler_tags;

namespace {

// Only the page's units are folded to upper case; the bytes of tagName are taken as they stand.
// The length test comes first because it keeps k inside tagName, and it refuses tokens without a
// name.
bool matchesTagName(const StripTagContext& c, const unichar* s, qsizetype nameLocation, qsizetype nameLength) {
    if (nameLength != c.tagNameLength || nameLength == 0) return false;
    const ConversionTable upper = upperCharsTable();
    for (qsizetype k = 0; k < nameLength; ++k) {
        if (upper[s[nameLocation + k]] != static_cast<unsigned char>(c.tagName[k])) return false;
    }
    return true;
}

// The text run before a matching tag: everything so far when the result is not made yet.
void startOrExtend(StripTagContext& c, const unichar* s, qsizetype tagLocation, qsizetype textLocation) {
    if (!c.result) {
        c.result.emplace();
        c.result->reserve(tagLocation + 64);
        appendUnichars(*c.result, s, tagLocation);
    } else {
        // Once the result exists, the handlers deal with each tag up to its end, so only the run
        // since the last one is missing.
        appendUnichars(*c.result, s + textLocation, tagLocation - textLocation);
    }
}

void appendRunAndToken(QString& result, const unichar* s, qsizetype tagLocation, qsizetype tagLength,
                       qsizetype textLocation) {
    // The tag starts where its text run ends, so one copy from textLocation takes both.
    appendUnichars(result, s + textLocation, tagLocation - textLocation + tagLength);
}

QString runStripTag(const QString& self, const char* tagName, XmlTagHandler handler) {
    if (!tagName || !*tagName || self.isEmpty()) return self;
    StripTagContext c;
    c.tagName = tagName;
    c.tagNameLength = static_cast<qsizetype>(std::strlen(tagName));
    GetTagsOfString(self, handler, &c, false);
    // An unset result means that no tag matched, so the receiver is answered without being
    // rebuilt.
    return c.result ? *c.result : self;
}

// A value written between double quotes: a quote inside it must not end the attribute.
QString quotedValue(const QString& value) {
    QString v = value;
    // Only the quote is replaced. An ampersand stays, so a character reference already in the
    // value is not encoded a second time.
    return v.replace(u'"', QLatin1StringView("&quot;"));
}

// Text written among markup: "<" and ">" must not make tags.
QString textValue(const QString& value) {
    QString v = value;
    return v.replace(u'<', QLatin1StringView("&lt;")).replace(u'>', QLatin1StringView("&gt;"));
}

bool isWhite(unichar u) { return isInCharacterSetRep(whiteCharacterSetRep(), u); }

// A script or style token that already holds its body and closing tag.
bool isWholeElement(const unichar* s, qsizetype nameLocation, qsizetype nameLength, qsizetype tagLocation,
                    qsizetype tagLength) {
    const bool script = isNamed(s, nameLocation, nameLength, "SCRIPT", 6);
    if (!script && !isNamed(s, nameLocation, nameLength, "STYLE", 5)) return false;
    const QStringView token(s + tagLocation, tagLength);
    // The search starts at 1, so a closing tag alone, with its "</script" at 0, does not count as
    // a whole element. In "<script>x</script>" the closing text is found at 9.
    return token.indexOf(script ? QLatin1StringView("</script") : QLatin1StringView("</style"), 1,
                         Qt::CaseInsensitive) > 0;
}

bool matchesPrefix(const StripTagBodiesContext& c, const unichar* s, qsizetype nameLength, qsizetype tagLocation,
                   qsizetype tagLength) {
    // A closing or self-closed tag has no body to remove or keep, so it never starts a match.
    if (nameLength == 0 || !isOpening(s, tagLocation, tagLength) || isSelfClosed(s, tagLocation, tagLength))
        return false;
    const unichar* prefix = c.prefixes;
    for (qsizetype k = 0; k < c.prefixCount; ++k) {
        const qsizetype n = c.prefixLengths[k];
        // Just the prefix's own units are compared: "<div id=ad" checks 10 units and matches "<DIV
        // ID=ads>" too, and "<b" matches "<b>" as well as "<br>".
        if (tagLength >= n && fastCaseInsensitiveCompareUnichars(s + tagLocation, n, prefix, n) == 0) return true;
        // The prefixes lie end to end, so each one passed over must be stepped across, or the next
        // would be read from the wrong place.
        prefix += n;
    }
    return false;
}

void open(StripTagBodiesContext& c, const unichar* s, qsizetype nameLocation, qsizetype nameLength) {
    // This points into the scanned units and is no copy, so it holds only while the scan's buffer
    // does.
    c.openName = s + nameLocation;
    c.openNameLength = nameLength;
    c.depth = 1;
}

// Counts a tag of the open element's name; true when it ends the element.
bool closesOpenElement(StripTagBodiesContext& c, const unichar* s, qsizetype nameLocation, qsizetype nameLength,
                       qsizetype tagLocation, qsizetype tagLength) {
    if (nameLength != c.openNameLength || nameLength == 0 ||
        fastCaseInsensitiveCompareUnichars(s + nameLocation, nameLength, c.openName, c.openNameLength) != 0)
        return false;
    if (isClosing(s, tagLocation, tagLength) || isSelfClosed(s, tagLocation, tagLength)) {
        if (tagLength >= 4) --c.depth;
    } else {
        // A nested element of the same name needs its own closing tag first:
        // "<div><div></div></div>" takes depth through 1, 2, 1 and 0, and only the last tag ends
        // the element.
        ++c.depth;
    }
    if (c.depth > 0) return false;
    // Clearing the name puts both body handlers back to looking for a prefix. They call this
    // function only while a name is set, so depth is at least 1 on entry and cannot wrap below
    // zero.
    c.openName = nullptr;
    c.openNameLength = 0;
    return true;
}

void copyUnits(StripTagBodiesContext& c, const unichar* s, qsizetype location, qsizetype length) {
    // An empty run must not make the result, because stripTagBodies tells from an unset result
    // that nothing was copied.
    if (length <= 0) return;
    if (!c.result) c.result.emplace();
    appendUnichars(*c.result, s + location, length);
}

}  // namespace

bool StripTagHandler(const QString&, unichar* s, qsizetype nameLocation, qsizetype nameLength, qsizetype tagLocation,
                     qsizetype tagLength, qsizetype textLocation, XmlTokenKind, void* context) {
    auto& c = *static_cast<StripTagContext*>(context);
    if (matchesTagName(c, s, nameLocation, nameLength)) {
        // The tag disappears because only the run before it is copied. The text of its element
        // stays, since it arrives as the run before a later tag.
        startOrExtend(c, s, tagLocation, textLocation);
    } else if (c.result) {
        appendRunAndToken(*c.result, s, tagLocation, tagLength, textLocation);
    }
    return false;
}

bool StripTagAttributesHandler(const QString&, unichar* s, qsizetype nameLocation, qsizetype nameLength,
                               qsizetype tagLocation, qsizetype tagLength, qsizetype textLocation, XmlTokenKind,
                               void* context) {
    auto& c = *static_cast<StripTagContext*>(context);
    if (!matchesTagName(c, s, nameLocation, nameLength)) {
        if (c.result) appendRunAndToken(*c.result, s, tagLocation, tagLength, textLocation);
        return false;
    }
    startOrExtend(c, s, tagLocation, textLocation);
    QString& r = *c.result;
    const QLatin1StringView name(c.tagName, c.tagNameLength);
    // Anything shorter than "<a>" is no whole tag to write back; the run before it has been copied
    // already.
    if (tagLength < 3) return false;
    if (s[tagLocation + 1] == u'/') {
        if (tagLength >= 4) r += QLatin1StringView("</") + name + u'>';
        return false;
    }
    const bool selfClosed = tagLength > 3 && s[tagLocation + tagLength - 2] == u'/';
    const char* linkName = "HREF";
    QString link = attribute(s, tagLocation, tagLength, "HREF");
    if (link.isNull()) {
        linkName = "SRC";
        link = attribute(s, tagLocation, tagLength, "SRC");
    }
    if (!link.isNull()) {
        // For the name A, <a class=x href='p.html'> becomes <A HREF="p.html">. The value is always
        // written in double quotes, whatever the page used, hence quotedValue.
        r += u'<' + name + u' ' + QLatin1StringView(linkName) + QLatin1StringView("=\"") + quotedValue(link) +
             (selfClosed ? QLatin1StringView("\"/>") : QLatin1StringView("\">"));
    } else if (!selfClosed) {
        // An opening tag without a link is kept bare, so that the closing tag written above still
        // has its partner. A self-closed one without a link leaves nothing.
        r += u'<' + name + u'>';
    }
    return false;
}

bool StripTagsHandler(const QString&, unichar* s, qsizetype, qsizetype, qsizetype tagLocation, qsizetype,
                      qsizetype textLocation, XmlTokenKind, void* context) {
    auto& result = *static_cast<QString*>(context);
    // Tags that follow each other directly have no text between them and must not add a space.
    if (tagLocation <= textLocation) return false;
    // Without the space, "one<br>two" would come out as "onetwo". Only the end of the result is
    // looked at, so a run with leading white space still gets one more space before it.
    if (!isWhite(lastCharacter(result))) result += u' ';
    appendUnichars(result, s + textLocation, tagLocation - textLocation);
    return false;
}

bool StripLinksHandler(const QString&, unichar* s, qsizetype nameLocation, qsizetype nameLength,
                       qsizetype tagLocation, qsizetype tagLength, qsizetype textLocation, XmlTokenKind,
                       void* context) {
    auto& c = *static_cast<StripLinksContext*>(context);
    // The run lies before this tag, so the state left by the earlier tags decides about it; inLink
    // may change only afterwards.
    if (!c.inLink) appendUnichars(c.result, s + textLocation, tagLocation - textLocation);
    if (isNamed(s, nameLocation, nameLength, "A", 1)) {
        c.inLink = isOpening(s, tagLocation, tagLength) && !isSelfClosed(s, tagLocation, tagLength);
    } else if (!isNamed(s, nameLocation, nameLength, "LINK", 4)) {
        // Other tags survive inside a link, only the link's text goes: "x<a href=p><b>y</b></a>z"
        // keeps "x<b></b>" before the z.
        appendUnichars(c.result, s + tagLocation, tagLength);
    }
    return false;
}

bool StripObjectsHandler(const QString&, unichar* s, qsizetype nameLocation, qsizetype nameLength,
                         qsizetype tagLocation, qsizetype tagLength, qsizetype textLocation, XmlTokenKind,
                         void* context) {
    auto& c = *static_cast<StripObjectsContext*>(context);
    // Read before the flags change below, as this run belongs to whatever was open ahead of the
    // tag.
    const bool suppressed = c.object || c.param || c.applet || c.embed || c.iframe || c.audio || c.video || c.canvas;
    if (!suppressed) appendUnichars(c.result, s + textLocation, tagLocation - textLocation);
    auto named = [&](const char* name, qsizetype length) { return isNamed(s, nameLocation, nameLength, name, length); };
    auto setFlag = [&](bool& flag) {
        // An opening tag sets the flag and a closing one clears it. A self-closed tag must leave
        // it clear, or the text after it would be lost.
        flag = isOpening(s, tagLocation, tagLength) && !isSelfClosed(s, tagLocation, tagLength);
    };

    if (named("IMG", 3)) {
        if (!c.replaceImages) {
            appendUnichars(c.result, s + tagLocation, tagLength);
            return false;
        }
        QString text = attribute(s, tagLocation, tagLength, "ALT");
        if (text.isNull()) text = attribute(s, tagLocation, tagLength, "TITLE");
        // An image with neither text is dropped without a trace, not even a line feed.
        if (text.isNull()) return false;
        if (!isWhite(lastCharacter(c.result))) c.result += u' ';
        c.result += textValue(text);
        // The line feed keeps the text apart from what follows: "see<img alt=Logo>here" becomes
        // "see Logo", a line feed and "here".
        c.result += u'\n';
    } else if (named("LINK", 4) || named("SCRIPT", 6) || named("PARAM", 5) || named("EMBED", 5)) {
        // dropped; PARAM and EMBED are void elements and open nothing
    } else if (named("OBJECT", 6)) {
        setFlag(c.object);
    } else if (named("APPLET", 6)) {
        setFlag(c.applet);
    } else if (named("IFRAME", 6)) {
        setFlag(c.iframe);
    } else if (named("AUDIO", 5)) {
        setFlag(c.audio);
    } else if (named("VIDEO", 5)) {
        setFlag(c.video);
    } else if (named("CANVAS", 6)) {
        setFlag(c.canvas);
    } else {
        // Tags of other names are copied even while an element is open; the flags hold back text
        // only.
        appendUnichars(c.result, s + tagLocation, tagLength);
    }
    return false;
}

bool StripTagBodiesHandler(const QString&, unichar* s, qsizetype nameLocation, qsizetype nameLength,
                           qsizetype tagLocation, qsizetype tagLength, qsizetype textLocation, XmlTokenKind,
                           void* context) {
    auto& c = *static_cast<StripTagBodiesContext*>(context);
    if (c.openName) {
        // While an element is open everything is dropped, its closing tag included. The call is
        // made for its effect on depth and openName, so its answer is not needed.
        closesOpenElement(c, s, nameLocation, nameLength, tagLocation, tagLength);
        return false;
    }
    if (matchesPrefix(c, s, nameLength, tagLocation, tagLength)) {
        copyUnits(c, s, textLocation, tagLocation - textLocation);
        // A script or style token that brought its closing tag along is finished. Opening it would
        // wait for a closing tag that has gone by and swallow what follows.
        if (!isWholeElement(s, nameLocation, nameLength, tagLocation, tagLength))
            open(c, s, nameLocation, nameLength);
        return false;
    }
    copyUnits(c, s, textLocation, tagLocation - textLocation + tagLength);
    return false;
}

bool StripTagBodiesExceptHandler(const QString&, unichar* s, qsizetype nameLocation, qsizetype nameLength,
                                 qsizetype tagLocation, qsizetype tagLength, qsizetype textLocation, XmlTokenKind,
                                 void* context) {
    auto& c = *static_cast<StripTagBodiesContext*>(context);
    if (c.openName) {
        // Copied before the closing test, so the closing tag belongs to what is kept. Matching
        // elements nested inside come along with the outer one and get no line feed of their own.
        copyUnits(c, s, textLocation, tagLocation - textLocation + tagLength);
        if (closesOpenElement(c, s, nameLocation, nameLength, tagLocation, tagLength)) appendUnichar(*c.result, u'\n');
        return false;
    }
    if (matchesPrefix(c, s, nameLength, tagLocation, tagLength)) {
        // The run before the tag lies outside any kept element and is left out. This copy also
        // makes the result, which the line feeds here and above rely on.
        copyUnits(c, s, tagLocation, tagLength);
        if (isWholeElement(s, nameLocation, nameLength, tagLocation, tagLength)) {
            appendUnichar(*c.result, u'\n');
        } else {
            open(c, s, nameLocation, nameLength);
        }
    }
    return false;
}

QString stripTag(const QString& self, const char* tagName) { return runStripTag(self, tagName, StripTagHandler); }

QString stripAttributesOfTag(const QString& self, const char* tagName) {
    return runStripTag(self, tagName, StripTagAttributesHandler);
}

QString stripTags(const QString& self) {
    QString result = emptyString;
    result.reserve(self.size());
    GetTagsOfString(self, StripTagsHandler, &result, false);
    return result;
}

QString stripLinks(const QString& self) {
    StripLinksContext c;
    c.result = emptyString;
    // Each unit is copied at most once, so the receiver's length is always room enough.
    c.result.reserve(self.size());
    GetTagsOfString(self, StripLinksHandler, &c, false);
    return c.result;
}

QString stripObjectsAndReplaceImages(const QString& self, bool replaceImages) {
    StripObjectsContext c;
    c.result = emptyString;
    c.result.reserve(self.size());
    c.replaceImages = replaceImages;
    GetTagsOfString(self, StripObjectsHandler, &c, false);
    return c.result;
}

QString stripTagBodies(const QString& self, const QStringList& prefixes, bool except) {
    const QString nothing = except ? QString() : self;
    if (prefixes.isEmpty() || self.isEmpty()) return nothing;
    // The prefixes packed for the handler to compare raw units; small lists stay on the stack.
    QVarLengthArray<unichar, 192> units;
    QVarLengthArray<quint32, 16> lengths;
    for (const QString& p : prefixes) {
        // Every tag begins with an empty text, so an empty prefix could not tell elements apart.
        if (p.isEmpty()) continue;
        units.append(unitsOf(p), p.size());
        lengths.append(static_cast<quint32>(p.size()));
    }
    if (units.isEmpty()) return nothing;
    StripTagBodiesContext c;
    // These pointers are taken only after the last append, since growing the arrays can move their
    // contents, and the arrays must outlive the scan.
    c.prefixes = units.constData();
    c.prefixLengths = lengths.constData();
    c.prefixCount = lengths.size();
    GetTagsOfString(self, except ? StripTagBodiesExceptHandler : StripTagBodiesHandler, &c, false);
    // Unset means here that nothing was kept, whereas in runStripTag it means that nothing was
    // removed.
    return c.result ? *c.result : QString();
}

QString stripTagBodies(const QString& self, const QStringList& prefixes) {
    return stripTagBodies(self, prefixes, false);
}

QString stripTagBodiesExcept(const QString& self, const QStringList& prefixes) {
    return stripTagBodies(self, prefixes, true);
}

}  // namespace orvel
