/*
 * Reads feed markup tag by tag and turns each entry into a map or a piece of HTML. The tokenizer
 * calls Feed2HTMLHandler, which looks for a feed root, then hands tags to readChannelTag until the
 * first item and to readItemTag after that. Fields gather in a shared FeedContext, mostly when a
 * tag closes, and endItem delivers and clears them. Two smaller handlers only tell whether a text
 * is a feed and whether its root is closed. A handler returns true to stop the scan.
 */
#include "markup/FeedReading.h"

#include "files-urls/DateParser.h"
#include "files-urls/URLConstruction.h"
#include "markup/FeedRendering.h"
#include "markup/HandlerTagTests.h"
#include "markup/HtmlEntities.h"
#include "markup/StripHandlers.h"
#include "platform/UserDefaults.h"
#include "text/BufferPrimitives.h"
#include "text/CharacterTables.h"

#include <QDateTime>

#include <map>

namespace orvel {

using handler_tags::isNamed;

namespace {

// Names of 7 units or more, compared through the upper-case table; the prefix
// ("DC:", "CONTENT:") is part of the name.
bool isLongNamed(const unichar* s, qsizetype nameLocation, qsizetype nameLength, const char* upperName,
                 qsizetype length) {
    // The length and NotFound tests come first because a token without a name has no valid
    // position to add to `s`.
    return nameLength == length && nameLocation != NotFound &&
           fastCaseInsensitiveCompareUnicharsWithChars(s + nameLocation, nameLength, upperName, length) == 0;
}

// The detecting handlers count HEAD as a sign of a web page; Feed2HTMLHandler passes false, so
// HEAD alone does not stop it.
bool isWebPageRoot(const unichar* s, qsizetype n, qsizetype l, bool withHead) {
    return isNamed(s, n, l, "HTML", 4) || isNamed(s, n, l, "BODY", 4) || (withHead && isNamed(s, n, l, "HEAD", 4));
}

bool isFeedRoot(const unichar* s, qsizetype n, qsizetype l) {
    return isNamed(s, n, l, "FEED", 4) || isNamed(s, n, l, "RSS", 3) || isLongNamed(s, n, l, "RDF:RDF", 7);
}

// Closing and self-closed count only for tags of 4 units or more.
bool isClosingOrSelfClosed(const unichar* s, qsizetype tagLocation, qsizetype tagLength) {
    // In "</b>" the slash is unit 1; in "<br/>", 5 units long, it is unit 5 - 2 = 3. The length
    // test keeps both reads inside the tag.
    return tagLength >= 4 && (s[tagLocation + 1] == u'/' || s[tagLocation + tagLength - 2] == u'/');
}

QString trimmedOrNull(const QString& text) {
    const CharacterSetRep white = whiteCharacterSetRep();
    qsizetype from = 0, to = text.size();
    while (from < to && isInCharacterSetRep(white, text.at(from).unicode())) ++from;
    while (to > from && isInCharacterSetRep(white, text.at(to - 1).unicode())) --to;
    if (from == to) return {};
    return (from == 0 && to == text.size()) ? text : text.mid(from, to - from);
}

// Full decodes entities through convertEntities2Characters, Simple through simpleDecode, and None
// keeps the text as it stands.
enum class Decoder { Full, Simple, None };

// The units [from, to) decoded and trimmed, null when nothing but white remains. Each
// field is decoded in its own copy: decoding in place would leave stale units behind
// the shortened text, which a later range over the same units (a TITLE inside a
// CONTENT) would read.
QString fieldText(const unichar* s, qsizetype from, qsizetype to, Decoder decoder) {
    // A start still at NotFound means the opening tag was not seen; like an empty range, it gives
    // null, which leaves the field open for a later tag.
    if (from == NotFound || from >= to) return {};
    QString copy(reinterpret_cast<const QChar*>(s + from), to - from);
    // A reference such as "&lt;" takes four units, so shorter texts skip the decoding.
    if (copy.size() > 3 && decoder != Decoder::None) {
        unichar* units = reinterpret_cast<unichar*>(copy.data());
        const qsizetype n = decoder == Decoder::Full
                                ? convertEntities2Characters(units, units, 0, copy.size(), true, false, false)
                                : simpleDecode(units, 0, copy.size());
        // Decoding writes over its own input and returns the new length; the cut drops the old
        // units left behind it.
        copy.truncate(n);
    }
    return trimmedOrNull(copy);
}

bool startsWithNoCase(const QString& text, QLatin1StringView prefix) {
    return text.startsWith(prefix, Qt::CaseInsensitive);
}

// Takes the real target out of a redirect link or out of a link given as an anchor tag. A link
// that fits none of the forms, or lacks the closing mark, comes back unchanged.
QString unwrappedLink(const QString& link) {
    const QString host = feedRedirectHost();
    if (!host.isEmpty()) {
        const QString prefix = QStringLiteral("http://") + host + QStringLiteral("/news/url?");
        if (link.startsWith(prefix, Qt::CaseInsensitive)) {
            const qsizetype at = link.indexOf(QLatin1StringView("&url=http"));
            if (at != -1) {
                // "&url=" is five units, so the target starts at its "http"; the search text ends
                // in "http", so "https" targets are found too. What follows "&cid=" belongs to the
                // redirect and is cut off.
                QString target = link.mid(at + 5);
                const qsizetype cid = target.indexOf(QLatin1StringView("&cid="));
                if (cid != -1) target.truncate(cid);
                return target;
            }
        }
    }
    // The quoted form must be tested before the unquoted one, whose prefix it also matches. The
    // quoted prefix is 9 units long, the unquoted one 8, hence the offsets.
    if (startsWithNoCase(link, QLatin1StringView("<a href=\""))) {
        const qsizetype end = link.indexOf(u'"', 9);
        return end == -1 ? link : link.mid(9, end - 9);
    }
    if (startsWithNoCase(link, QLatin1StringView("<a href="))) {
        qsizetype end = link.indexOf(u' ', 8);
        if (end == -1) end = link.indexOf(u'>', 8);
        return end == -1 ? link : link.mid(8, end - 8);
    }
    return link;
}

QString orEmpty(const QString& s) { return s.isNull() ? emptyString : s; }

// Finishes the item gathered so far. An item whose description is exactly "Array" is dropped, but
// the context is reset for it as well, so nothing leaks into the next one.
void endItem(FeedContext& c) {
    if (c.description.isNull() || c.description != QLatin1StringView("Array")) {
        // Resolving comes before unwrapping, since the redirect test needs a link with scheme and
        // host. If resolving fails, the link stays as it was.
        if (!c.feedURL.isNull() && c.link.startsWith(u'/')) {
            const Url resolved = URLRelativeTo(c.feedURL, c.link);
            if (!resolved.isNull()) c.link = resolved.absoluteString();
        }
        if (!c.link.isEmpty()) c.link = unwrappedLink(c.link);
        // HTML output takes precedence when both outputs are set.
        if (c.html) {
            AppendItem2Feed(c.html, c.title, c.content, c.description, c.link, c.date, c.author, c.tags,
                            c.enclosures);
        } else if (c.items) {
            QDateTime when;
            if (!c.date.isEmpty()) when = date(c.date);
            // A missing or unreadable date becomes the current time, so "calendarDate" holds a
            // valid time while "date" keeps the feed's own text.
            if (!when.isValid()) when = QDateTime::currentDateTime();
            // Built in the keys' order, each entry placed behind the one before.
            std::map<QString, QVariant> item;
            const auto add = [&item](const QString& key, QVariant value) {
                item.emplace_hint(item.end(), key, std::move(value));
            };
            add(QStringLiteral("author"), orEmpty(c.author));
            add(QStringLiteral("calendarDate"), when);
            add(QStringLiteral("content"), orEmpty(c.content));
            add(QStringLiteral("date"), orEmpty(c.date));
            add(QStringLiteral("description"), orEmpty(c.description));
            // Enclosures and tags are left out when there are none, whereas the text keys are
            // present even when empty.
            if (!c.enclosures.isEmpty()) add(QStringLiteral("enclosures"), c.enclosures);
            add(QStringLiteral("link"), orEmpty(c.link));
            if (!c.tags.isEmpty()) add(QStringLiteral("tags"), c.tags);
            add(QStringLiteral("title"), orEmpty(c.title));
            c.items->append(QVariantMap(std::move(item)));
        }
    }
    c.resetItem();
}

// Keeps the text of a CDATA section until the next closing tag claims it through fill. In
// "<![CDATA[Hi]]>", 14 units long, `end` is 14 - 3 = 11, the letters run from 3 to 8, and the text
// is [9, 11), "Hi".
void readCharacterData(FeedContext& c, const unichar* s, qsizetype tagLocation, qsizetype tagLength) {
    c.pendingData = QString();
    const qsizetype end = tagLocation + tagLength - 3;
    const CharacterSetRep letters = alphaCharacterSetRep();
    qsizetype i = tagLocation;
    while (i < end && !isInCharacterSetRep(letters, s[i])) ++i;
    while (i < end && isInCharacterSetRep(letters, s[i])) ++i;
    const qsizetype from = i + 1;
    if (from >= end) return;
    // In content of type html the character data is markup already, and its entities must survive
    // for whoever renders it.
    c.pendingData = fieldText(s, from, end, c.contentIsHTML ? Decoder::None : Decoder::Simple);
}

// The field a closing or self-closed tag fills, with where its text starts and its decoder.
struct Target {
    // Left null when the tag fills nothing; fill then only discards pending character data.
    QString* field = nullptr;
    qsizetype from = NotFound;
    Decoder decoder = Decoder::Full;
};

// The first value wins: a field that is not null is kept. Pending character data goes before the
// text in the range and is used up in every case, so that it can't end up in the field of a later
// tag.
void fill(FeedContext& c, const Target& t, const unichar* s, qsizetype tagLocation) {
    if (!t.field || !t.field->isNull()) {
        c.pendingData = QString();
        return;
    }
    if (!c.pendingData.isNull()) {
        *t.field = c.pendingData;
        c.pendingData = QString();
        return;
    }
    *t.field = fieldText(s, t.from, tagLocation, t.decoder);
}

// Handles one named tag once an item has begun. Opening tags only note positions and state;
// closing and self-closed ones choose a field and its decoder, and fill stores the text.
void readItemTag(FeedContext& c, const unichar* s, qsizetype n, qsizetype l, qsizetype tagLocation,
                 qsizetype tagLength, qsizetype textLocation) {
    const bool isLink = isNamed(s, n, l, "LINK", 4);
    // Runs before the split into opening and closing tags because a link may be given in HREF
    // instead of as text. Once it is set, the closing LINK changes nothing.
    if (isLink && c.link.isNull()) {
        const QString rel = handler_tags::attribute(s, tagLocation, tagLength, "REL");
        // Links with these relations serve editing or name the document itself, so they must not
        // take the place of the item's own link.
        const bool skipped = !rel.isNull() && (startsWithNoCase(rel, QLatin1StringView("service.")) ||
                                               handler_tags::equalsNoCase(rel, QLatin1StringView("edit")) ||
                                               handler_tags::equalsNoCase(rel, QLatin1StringView("self")));
        if (!skipped) {
            const QString href = handler_tags::attribute(s, tagLocation, tagLength, "HREF");
            if (!href.isNull()) c.link = stringByConvertingStandardEntitiesToCharacters(href);
        }
    }
    if (!isClosingOrSelfClosed(s, tagLocation, tagLength)) {
        if (tagLength < 3) return;
        if (isNamed(s, n, l, "AUTHOR", 6)) {
            c.inAuthor = true;
        } else if (isLongNamed(s, n, l, "CONTENT", 7)) {
            // Content may hold tags of its own, so its start is kept here; at the closing tag,
            // textLocation can't be relied on to reach back this far.
            c.contentStart = tagLocation + tagLength;
            const QString type = handler_tags::attribute(s, tagLocation, tagLength, "TYPE");
            c.contentIsHTML = handler_tags::equalsNoCase(type, QLatin1StringView("html"));
        } else if (isLongNamed(s, n, l, "DESCRIPTION", 11)) {
            c.descriptionStart = tagLocation + tagLength;
        }
        return;
    }
    // Without a channel title the head is still open, and it must be closed before endItem appends
    // the first item. The flag is shared with readChannelTag, so this happens once.
    if (!c.bodyStarted) {
        if (c.html) *c.html += QLatin1StringView("</head>\n<body>\n");
        c.bodyStarted = true;
    }
    Target t;
    t.from = textLocation;
    switch (l) {
    case 4:
        // Returns without fill, as endItem clears the pending data itself.
        if (isNamed(s, n, l, "ITEM", 4)) return endItem(c);
        if (isLink) {
            t.field = &c.link;
            t.decoder = Decoder::Simple;
        } else if (isNamed(s, n, l, "NAME", 4) && c.inAuthor) {
            // The name has been taken, so the closing AUTHOR that follows finds the flag down and
            // fills nothing. An AUTHOR holding plain text is read in the six-unit case.
            c.inAuthor = false;
            t.field = &c.author;
        }
        break;
    case 5:
        if (isNamed(s, n, l, "ENTRY", 5)) return endItem(c);
        if (isNamed(s, n, l, "TITLE", 5)) t.field = &c.title;
        break;
    case 6:
        if (isNamed(s, n, l, "ISSUED", 6)) {
            t.field = &c.date;
            t.decoder = Decoder::Simple;
        } else if (isNamed(s, n, l, "AUTHOR", 6) && c.inAuthor) {
            c.inAuthor = false;
            t.field = &c.author;
        }
        break;
    case 7:
        if (isLongNamed(s, n, l, "CONTENT", 7)) {
            t.field = &c.content;
            t.from = c.contentStart;
        } else if (isLongNamed(s, n, l, "DC:DATE", 7) || isLongNamed(s, n, l, "PUBDATE", 7) ||
                   isLongNamed(s, n, l, "UPDATED", 7)) {
            // Several tags share the date and the first one with text wins: PUBLISHED followed by
            // UPDATED keeps the published date.
            t.field = &c.date;
            t.decoder = Decoder::Simple;
        } else if (isLongNamed(s, n, l, "SUMMARY", 7)) {
            t.field = &c.description;
        }
        break;
    case 8:
        if (isLongNamed(s, n, l, "CATEGORY", 8)) {
            // A fresh null string for each CATEGORY gets past the first-value rule in fill, so an
            // item can gather several tags; blank ones are dropped.
            QString tag;
            t.field = &tag;
            fill(c, t, s, tagLocation);
            if (!tag.isNull()) c.tags.append(tag);
            return;
        }
        break;
    case 9:
        if (isLongNamed(s, n, l, "PUBLISHED", 9)) {
            t.field = &c.date;
            t.decoder = Decoder::Simple;
        } else if (isLongNamed(s, n, l, "ENCLOSURE", 9)) {
            // An enclosure is read from its attributes alone, so pending text is discarded.
            // Without a URL there is nothing to record, which also covers a closing tag; LENGTH
            // stays text.
            c.pendingData = QString();
            const QString url = handler_tags::attribute(s, tagLocation, tagLength, "URL");
            if (url.isNull()) return;
            QVariantMap enclosure;
            enclosure.insert(QStringLiteral("url"), stringByConvertingStandardEntitiesToCharacters(url));
            const QString length = handler_tags::attribute(s, tagLocation, tagLength, "LENGTH");
            if (!length.isNull()) enclosure.insert(QStringLiteral("length"), length);
            c.enclosures.append(enclosure);
            return;
        }
        break;
    case 10:
        if (isLongNamed(s, n, l, "DC:CREATOR", 10)) t.field = &c.author;
        break;
    case 11:
        if (isLongNamed(s, n, l, "DESCRIPTION", 11)) {
            t.field = &c.description;
            // As with CONTENT, the text runs from the remembered opening tag, so inner tags stay
            // part of it.
            t.from = c.descriptionStart;
        }
        break;
    case 15:
        if (isLongNamed(s, n, l, "CONTENT:ENCODED", 15)) t.field = &c.content;
        break;
    default:
        break;
    }
    fill(c, t, s, tagLocation);
}

// Looks for the channel's title until the first ITEM or ENTRY. inItem then stays set, even across
// endItem, so later tags no longer come here.
void readChannelTag(FeedContext& c, const unichar* s, qsizetype n, qsizetype l, qsizetype tagLocation,
                    qsizetype tagLength, qsizetype textLocation) {
    if (isNamed(s, n, l, "ITEM", 4) || isNamed(s, n, l, "ENTRY", 5)) {
        c.inItem = true;
        return;
    }
    if (c.bodyStarted || !isNamed(s, n, l, "TITLE", 5) || !isClosingOrSelfClosed(s, tagLocation, tagLength)) return;
    const QString title = fieldText(s, textLocation, tagLocation, Decoder::Full);
    // A blank title leaves bodyStarted unset, so a later title can still serve.
    if (title.isNull()) return;
    if (c.html) {
        // Escaped once and used twice, in the head and as the visible heading; raw text could
        // break the markup around it.
        const QString shown = escapedFeedText(title);
        *c.html += QLatin1StringView("<title>") + shown +
                   QLatin1StringView("</title>\n</head>\n<body><div class=\"page_header\"><div class=\"page_title\">"
                                     "<nobr>") +
                   shown + QLatin1StringView("</nobr></div></div>\n");
    }
    c.bodyStarted = true;
}

}  // namespace

// Clears what belongs to one item. The fields become null, not empty, because fill reads null as
// "not yet filled"; the root, item and body flags and the outputs must last for the whole scan.
void FeedContext::resetItem() {
    title = date = link = description = pendingData = content = author = QString();
    tags.clear();
    enclosures.clear();
    contentStart = descriptionStart = NotFound;
    inAuthor = contentIsHTML = false;
}

bool Feed2HTMLHandler(const QString&, unichar* s, qsizetype nameLocation, qsizetype nameLength, qsizetype tagLocation,
                      qsizetype tagLength, qsizetype textLocation, XmlTokenKind kind, void* context) {
    if (kind == XmlTokenEnd || tagLength == 0) return false;
    auto& c = *static_cast<FeedContext*>(context);
    if (!c.isFeed) {
        // HTML or BODY ahead of a feed root means a web page, so the scan stops with nothing
        // gathered. Other tags before the root are passed over.
        if (isWebPageRoot(s, nameLocation, nameLength, false)) return true;
        if (isFeedRoot(s, nameLocation, nameLength)) c.isFeed = true;
        return false;
    }
    if (!c.inItem) {
        readChannelTag(c, s, nameLocation, nameLength, tagLocation, tagLength, textLocation);
        return false;
    }
    // Character data arrives as a meta token without a name; other nameless tokens have nothing to
    // give.
    if (nameLocation == NotFound) {
        if (kind == XmlTokenMeta) readCharacterData(c, s, tagLocation, tagLength);
        return false;
    }
    readItemTag(c, s, nameLocation, nameLength, tagLocation, tagLength, textLocation);
    return false;
}

// Whichever root comes first decides, and the scan stops there. The caller's flag is only ever
// raised, so it must start out false.
bool RetrieveFeedHandler(const QString&, unichar* s, qsizetype nameLocation, qsizetype nameLength, qsizetype,
                         qsizetype, qsizetype, XmlTokenKind kind, void* context) {
    if (kind == XmlTokenEnd) return false;
    if (isWebPageRoot(s, nameLocation, nameLength, true)) return true;
    if (isFeedRoot(s, nameLocation, nameLength)) {
        *static_cast<bool*>(context) = true;
        return true;
    }
    return false;
}

// Unlike RetrieveFeedHandler, goes on after the opening root until a feed root closes or is
// self-closed. A web page root on the way ends the scan with `complete` not raised.
bool RetrieveCompleteFeedHandler(const QString&, unichar* s, qsizetype nameLocation, qsizetype nameLength,
                                 qsizetype tagLocation, qsizetype tagLength, qsizetype, XmlTokenKind kind,
                                 void* context) {
    if (kind == XmlTokenEnd) return false;
    auto& c = *static_cast<RetrieveCompleteFeedContext*>(context);
    if (isWebPageRoot(s, nameLocation, nameLength, true)) return true;
    if (isFeedRoot(s, nameLocation, nameLength)) {
        c.isFeed = true;
        if (isClosingOrSelfClosed(s, tagLocation, tagLength)) {
            c.complete = true;
            return true;
        }
    }
    return false;
}

bool isFeed(const QString& self) {
    bool found = false;
    GetTagsOfString(self, RetrieveFeedHandler, &found, false);
    return found;
}

// Returns whether a feed root was found; `complete` may be null when the caller doesn't need to
// know that the root was closed.
bool isFeedComplete(const QString& self, bool* complete) {
    RetrieveCompleteFeedContext c;
    GetTagsOfString(self, RetrieveCompleteFeedHandler, &c, false);
    if (complete) *complete = c.complete;
    return c.isFeed;
}

// Items come in document order. Each is added at its closing tag, so one cut off by the end of the
// text is not in the list.
QVariantList getItemsOfFeed(const QString& self, const Url& feedURL) {
    QVariantList items;
    FeedContext c;
    c.feedURL = feedURL;
    c.items = &items;
    // The handler decodes each field in a copy of its own, so the scan needs no private copy.
    tokenizeMarkup(self, false,
                   [&](unichar* s, qsizetype nameLocation, qsizetype nameLength, qsizetype tagLocation,
                       qsizetype tagLength, qsizetype textLocation, XmlTokenKind kind) {
                       return Feed2HTMLHandler(self, s, nameLocation, nameLength, tagLocation, tagLength, textLocation,
                                               kind, &c);
                   });
    return items;
}

QVariantList getItemsOfFeed(const QString& self) { return getItemsOfFeed(self, Url()); }

// An item is empty when it has no text beyond its title. The content is judged first, and the
// description only stands in when the content is empty.
bool isEmptyFeedItem(const QVariantMap& self) {
    QString text = self.value(QStringLiteral("content")).toString();
    if (text.isEmpty()) text = self.value(QStringLiteral("description")).toString();
    if (text.isNull() || isWhiteString(text)) return true;
    const QVariant titleValue = self.value(QStringLiteral("title"));
    // With no title entry there is nothing the text could repeat, so text that isn't blank counts
    // as content.
    if (!titleValue.isValid()) return false;
    const QString title = titleValue.toString();
    auto sameNoCase = [](const QString& a, const QString& b) {
        return a.size() == b.size() && a.compare(b, Qt::CaseInsensitive) == 0;
    };
    if (sameNoCase(title, text)) return true;
    // Comparing letters only lets punctuation and spacing differ, as in "Big news!" and "big
    // news". The last test also catches a text that is just the title plus an IFRAME.
    if (equalStringsNoCaseUsingCharacterSetRep(title, text, alphaCharacterSetRep())) return true;
    return sameNoCase(title, stripTag(text, "IFRAME"));
}

// Taken from the user defaults; while it is empty, unwrappedLink skips the redirect step and
// handles only anchor tags.
QString feedRedirectHost() {
    return UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("FeedRedirectHost"));
}

}  // namespace orvel
