/*
 * Builds complete HTML pages by appending to one QString: head, optional style sheet, item blocks,
 * page end. A raw feed is scanned by the tokenizer, whose handler appends to that same string,
 * while items already held as maps go through appendItem, which blanks the fields the searchable
 * form leaves out and hands the rest to AppendItem2Feed. There item texts are rebuilt token by
 * token by the Sanitizer, links pass safeFeedLink, and the other fields are escaped just before
 * they are written. A linked style sheet can later be swapped for its inline form, which relies on
 * the exact markup appendStyleSheet writes.
 */
#include "markup/FeedRendering.h"

#include "files-urls/DateParser.h"
#include "markup/FeedReading.h"
#include "markup/HtmlEntities.h"
#include "markup/MarkupTokenizer.h"
#include "markup/StripHandlers.h"
#include "markup/TagAttributes.h"
#include "platform/UserDefaults.h"
#include "text/BufferPrimitives.h"
#include "text/CharacterTables.h"
#include "text/Formatters.h"
#include "text/PathComponents.h"
#include "text/StringCreation.h"

#include <QDateTime>

#include <array>
#include <string_view>

namespace orvel {

namespace {

// The head is left open so that the style sheet and the author meta tag can still be added;
// HeadEnd closes it and opens the body.
constexpr QLatin1StringView PageHead(
    "<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"/>\n");
constexpr QLatin1StringView HeadEnd("</head>\n<body>\n");
constexpr QLatin1StringView PageEnd("\n</body>\n</html>");
// Ends a page whose body was not opened: it closes the head that PageHead opened.
constexpr QLatin1StringView PageEndWithoutBody("\n</head>\n</html>");
// This and LinkedSheetEnd are search patterns for the tag appendStyleSheet writes, so attribute
// order and spacing must agree in both places. A sheet whose path does not end in
// ".feeds.stylesheet.css" is linked, but its tag does not match the end pattern.
constexpr QLatin1StringView LinkedSheetStart("<link rel=\"stylesheet\" type=\"text/css\" href=\"file://localhost/");
constexpr QLatin1StringView LinkedSheetEnd(".feeds.stylesheet.css\"/>");
constexpr int Utf8Encoding = 4;

// The formatting elements item texts keep; the void ones are never left open.
constexpr std::array<std::string_view, 41> AllowedElements = {
    "p",  "br", "a",     "img",   "b",     "i",       "em",    "strong", "u",          "s",  "sub",
    "sup", "small", "code", "pre", "blockquote", "q", "cite", "ul",     "ol",         "li", "dl",
    "dt", "dd", "h1",    "h2",    "h3",    "h4",      "h5",    "h6",     "hr",         "table", "thead",
    "tbody", "tr", "th", "td",    "caption", "figure", "figcaption", "div"};
constexpr std::array<std::string_view, 3> VoidElements = {"br", "img", "hr"};
// These values are copied without a link check, so an attribute that holds a URL does not belong
// here; HREF and SRC go through safeFeedLink in Sanitizer::tag.
constexpr std::array<const char*, 6> PlainAttributes = {"ALT", "WIDTH", "HEIGHT", "TITLE", "COLSPAN", "ROWSPAN"};

// The element's lower-case name when it is allowed, else empty.
std::string_view allowedName(const unichar* s, qsizetype nameLocation, qsizetype nameLength) {
    // Ten units is the length of the longest allowed names, "blockquote" and "figcaption". Adding
    // a longer element means raising this limit and the buffer together.
    if (nameLocation == NotFound || nameLength > 10) return {};
    char lower[11];
    for (qsizetype k = 0; k < nameLength; ++k) {
        const unichar u = s[nameLocation + k];
        // Refused before the cast to char, which would otherwise cut U+0161 down to 0x61 and take
        // it for an "a".
        if (u > 0x7F) return {};
        lower[k] = static_cast<char>(u >= u'A' && u <= u'Z' ? u + 0x20 : u);
    }
    const std::string_view name(lower, static_cast<std::size_t>(nameLength));
    // Returns the table's own view and not `name`, which points into the local buffer;
    // Sanitizer::open keeps these views after the call.
    for (const std::string_view allowed : AllowedElements)
        if (allowed == name) return allowed;
    return {};
}

bool isVoid(std::string_view name) {
    for (const std::string_view v : VoidElements)
        if (v == name) return true;
    return false;
}

// A character reference starts at `i` ("&name;", "&#123;", "&#x1F;").
bool isReferenceAt(QStringView text, qsizetype i) {
    qsizetype k = i + 1;
    const qsizetype n = text.size();
    auto isAlnum = [](QChar c) { return c.unicode() < 0x80 && (c.isLetterOrNumber()); };
    if (k < n && text[k] == u'#') {
        ++k;
        const bool hex = k < n && (text[k] == u'x' || text[k] == u'X');
        if (hex) ++k;
        const qsizetype digits = k;
        while (k < n && (hex ? isxdigit(text[k].unicode()) && text[k].unicode() < 0x80
                             : text[k] >= u'0' && text[k] <= u'9'))
            ++k;
        // At least one digit and the closing ";" are required, so the "&" of "&#;" or "&#12 "
        // counts as bare and is escaped.
        return k > digits && k < n && text[k] == u';';
    }
    const qsizetype letters = k;
    while (k < n && isAlnum(text[k])) ++k;
    // The name is not looked up: "&foo;" passes, while "&1a;" fails for its leading digit and
    // "AT&T" for want of a ";".
    return k > letters && k < n && text[k] == u';' && text[letters].isLetter();
}

// Leaves references that are already there alone, so "a &lt; b & c" becomes "a &lt; b &amp; c".
// Quotes are not touched, so the result suits element text and not attribute values.
void appendEscapedText(QString& out, QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'<') out += QLatin1StringView("&lt;");
        else if (c == u'>') out += QLatin1StringView("&gt;");
        else if (c == u'&' && !isReferenceAt(text, i)) out += QLatin1StringView("&amp;");
        else out += c;
    }
}

void appendEscapedAttribute(QString& out, const QString& text) {
    out += stringByConvertingCharactersToStandardEntities(text);
}

// Brings a value back to plain characters before it is escaped for output, so a reference is not
// escaped twice: "a&amp;b" becomes "a&b" here and "a&amp;b" again when written.
QString decodedReferences(const QString& text) {
    return text.size() > 3 ? stringByConvertingEntitiesToCharacters(text, true, false, false) : text;
}

// The state of one pass over one text: `out` is the markup rebuilt so far, `open` the stack of
// elements written and still to be closed, innermost last.
struct Sanitizer {
    QString out;
    std::vector<std::string_view> open;

    void tag(const unichar* s, qsizetype nameLocation, qsizetype nameLength, qsizetype tagLocation,
             qsizetype tagLength) {
        const std::string_view name = allowedName(s, nameLocation, nameLength);
        // Just the tag is dropped; the text around it reaches `out` through the tokenizer callback
        // in sanitizedFeedHTML.
        if (name.empty()) return;
        const QLatin1StringView latin(name.data(), static_cast<qsizetype>(name.size()));
        if (s[tagLocation + 1] == u'/') {
            // Only an element the text opened is closed, so the page's own stay as they are.
            for (auto it = open.rbegin(); it != open.rend(); ++it) {
                // With p, b and i open, "</b>" closes i and then b and leaves p, so end tags come
                // out in nesting order. The loop must be left right after that, because closeLast
                // has invalidated the iterator.
                if (*it != name) continue;
                while (open.back() != name) closeLast();
                closeLast();
                break;
            }
            return;
        }
        out += u'<' + latin;
        const Range range{tagLocation, tagLength};
        for (const char* urlName : {"HREF", "SRC"}) {
            const QString value = attributeOfTagCharacters(s, range, urlName);
            if (value.isNull()) continue;
            // The link comes back decoded and is escaped once below. A refused link costs the
            // element this attribute, not the element itself.
            const QString link = safeFeedLink(value);
            if (link.isNull()) continue;
            out += u' ' + QString::fromLatin1(urlName).toLower() + QLatin1StringView("=\"");
            appendEscapedAttribute(out, link);
            out += u'"';
        }
        for (const char* attributeName : PlainAttributes) {
            const QString value = attributeOfTagCharacters(s, range, attributeName);
            if (value.isNull()) continue;
            out += u' ' + QString::fromLatin1(attributeName).toLower() + QLatin1StringView("=\"");
            appendEscapedAttribute(out, decodedReferences(value));
            out += u'"';
        }
        out += u'>';
        if (!isVoid(name) && s[tagLocation + tagLength - 2] != u'/') open.push_back(name);
    }

    // Needs a non-empty `open`. The name is still valid after the pop, since the view points at
    // the literals of AllowedElements.
    void closeLast() {
        const std::string_view name = open.back();
        open.pop_back();
        out += QLatin1StringView("</") + QLatin1StringView(name.data(), static_cast<qsizetype>(name.size())) + u'>';
    }
};

// The search for "%@" runs over the format alone, so a title that happens to contain "%@" is
// inserted as it is and does not shift the later values. Missing values leave their place empty
// and surplus ones are ignored. The views are used only during the call, which lets callers pass
// temporaries.
void appendFormat(QString& html, QLatin1StringView format, std::initializer_list<QStringView> values) {
    // The "%@" places of a fixed format, filled in order.
    auto value = values.begin();
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = format.indexOf(QLatin1StringView("%@"), from);
        if (at == -1) break;
        html += format.sliced(from, at - from);
        if (value != values.end()) html += *value++;
        from = at + 2;
    }
    html += format.sliced(from);
}

// NSString's intValue: leading white, a sign, digits.
qint64 leadingInteger(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace()) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    qint64 value = 0;
    // Digits stop counting once the value has reached 2^40, so the multiplication cannot overflow
    // 64 bits. A longer number just yields some large value, which is enough for the test against
    // zero in AppendItem2Feed. "12 MB" gives 12, text without leading digits 0.
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9' && value < (Q_INT64_C(1) << 40))
        value = value * 10 + (text[i++].unicode() - u'0');
    return negative ? -value : value;
}

// Writes nothing when no sheet is set. The linked form just names the file, while the inline form
// reads it now and puts its text into the page.
void appendStyleSheet(QString& html, bool linked) {
    const QString path = linkableFeedStyleSheet();
    if (path.isNull()) return;
    if (linked) {
        QString url = Url::fileURLWithPath(path).absoluteString();
        // file:///path becomes file://localhost/path, the form the sheet's replacement looks for.
        if (url.startsWith(QLatin1StringView("file://"))) url.insert(7, QLatin1StringView("localhost"));
        html += QLatin1StringView("<link rel=\"stylesheet\" type=\"text/css\" href=\"");
        appendEscapedAttribute(html, url);
        html += QLatin1StringView("\"/>\n");
    } else {
        appendFormat(html, QLatin1StringView("<style type=\"text/css\"><!--%@--></style>\n"),
                     {stringWithContentsOfFile(path, Utf8Encoding)});
    }
}

}  // namespace

QString escapedFeedText(const QString& text) {
    QString out;
    out.reserve(text.size());
    appendEscapedText(out, text);
    return out;
}

QString escapedFeedAttribute(const QString& text) {
    return stringByConvertingCharactersToStandardEntities(text);
}

QString safeFeedLink(const QString& link) {
    const QString decoded = decodedReferences(link);
    const CharacterSetRep white = whiteCharacterSetRep();
    QString scheme;
    // Stops at the first unit that settles the question: "/", "?" or "#" before a colon means a
    // relative link, as in "/a:b", and a colon ends the scheme. Because control and white units
    // are skipped, "java", a line break and "script:" are compared as "javascript" and refused.
    for (const QChar c : decoded) {
        const unichar u = c.unicode();
        if (u < 0x20 || u == 0x7F || isInCharacterSetRep(white, u)) continue;
        if (u == u'/' || u == u'?' || u == u'#') return decoded;  // relative
        if (u == u':') {
            for (const char* allowed : {"http", "https", "ftp", "mailto"})
                if (scheme.compare(QLatin1StringView(allowed), Qt::CaseInsensitive) == 0) return decoded;
            // Null, unlike an empty string, tells the callers to leave the href out.
            return {};
        }
        scheme += c;
    }
    // No colon was met, as in "page.html", so there is no scheme to refuse. An empty link comes
    // back empty and a null one null.
    return decoded;
}

QString sanitizedFeedHTML(const QString& html) {
    Sanitizer z;
    z.out.reserve(html.size());
    const qsizetype length = html.size();
    tokenizeMarkup(html, false,
                   [&](const unichar* s, qsizetype nameLocation, qsizetype nameLength, qsizetype tagLocation,
                       qsizetype tagLength, qsizetype textLocation, XmlTokenKind kind) {
                       // At the last token the pending text runs to the end of the string,
                       // otherwise up to the token. It has to be written before the tag to keep
                       // the order of the input.
                       const qsizetype textEnd = kind == XmlTokenEnd ? length : tagLocation;
                       appendEscapedText(z.out, QStringView(s + textLocation, textEnd - textLocation));
                       if (kind == XmlTokenTag) z.tag(s, nameLocation, nameLength, tagLocation, tagLength);
                       return false;
                   });
    while (!z.open.empty()) z.closeLast();
    return z.out;
}

void AppendItem2Feed(QString* html, const QString& title, const QString& content, const QString& description,
                     const QString& link, const QString& date, const QString& author, const QStringList&,
                     const QVariantList& enclosures) {
    if (!html) return;
    QString text = content.isEmpty() ? description : content;

    QString dateLine;
    if (!date.isEmpty()) {
        // Qualified because the parameter `date` hides the function of the same name. A date that
        // cannot be parsed is shown as the feed wrote it.
        const QDateTime when = orvel::date(date);
        dateLine = when.isValid() ? dateTimeFormatter().stringFromDate(when) : date;
    }
    // Gives "author - date", or whichever of the two exists. The joined line is escaped
    // afterwards, so neither part may be escaped before this point.
    if (!author.isEmpty()) dateLine = dateLine.isEmpty() ? author : author + QLatin1StringView(" - ") + dateLine;
    dateLine = escapedFeedText(dateLine);

    // Sanitizing has to be the last step, because the result goes into the page without further
    // escaping.
    if (!text.isEmpty()) text = sanitizedFeedHTML(stripTag(stripTag(text, "IFRAME"), "SPAN"));
    const QString shownTitle = escapedFeedText(title);
    // A null link and a refused scheme both end as null, and the title is then written without an
    // anchor. In each layout below the values must stand in the order of the "%@" places.
    const QString href = link.isNull() ? QString() : safeFeedLink(link);

    if (!href.isNull()) {
        const QString attribute = escapedFeedAttribute(href);
        if (dateLine.isEmpty()) {
            appendFormat(*html,
                         QLatin1StringView("\n<div class=\"feed_header\"><a class=\"feed_link\" href=\"%@\">%@</a>"
                                           "<br/></div><div class=\"feed_article\">\n%@\n"),
                         {attribute, shownTitle, text});
        } else {
            appendFormat(*html,
                         QLatin1StringView("\n<div class=\"feed_header\"><a class=\"feed_link\" href=\"%@\">%@</a>"
                                           "<br/><font class=\"feed_date\">%@</font></div><div "
                                           "class=\"feed_article\">\n%@\n"),
                         {attribute, shownTitle, dateLine, text});
        }
    } else if (dateLine.isEmpty()) {
        appendFormat(*html,
                     QLatin1StringView("\n<div class=\"feed_header\">%@<br/></div><div class=\"feed_article\">\n%@\n"),
                     {shownTitle, text});
    } else {
        appendFormat(*html,
                     QLatin1StringView("\n<div class=\"feed_header\">%@<br/><font class=\"feed_date\">%@</font></div>"
                                       "<div class=\"feed_article\">\n%@\n"),
                     {shownTitle, dateLine, text});
    }

    // The layouts above leave the feed_article div open, so both ways out of this function close
    // it; the enclosures are placed inside it.
    if (enclosures.isEmpty()) {
        *html += QLatin1StringView("</div>\n");
        return;
    }
    *html += QLatin1StringView("<div class=\"feed_enclosures\"><p>\n");
    for (const QVariant& entry : enclosures) {
        const QVariantMap enclosure = entry.toMap();
        const QString url = enclosure.value(QStringLiteral("url")).toString();
        const QString length = enclosure.value(QStringLiteral("length")).toString();
        const QString name = escapedFeedText(lastPathComponent(url));
        const QString safeUrl = safeFeedLink(url);
        // An enclosure whose URL is refused or missing still shows its name, in an anchor without
        // href.
        if (safeUrl.isNull()) {
            *html += QLatin1StringView("<a class=\"feed_enclosure\">") + name + QLatin1StringView("</a>");
        } else {
            appendFormat(*html, QLatin1StringView("<a class=\"feed_enclosure\" href=\"%@\">%@</a>"),
                         {escapedFeedAttribute(safeUrl), name});
        }
        // A length is shown when it begins with a number above zero: "1024" as "(1024 bytes)", and
        // "3 MB", which holds letters, as "(3 MB)". "0" and "unknown" show nothing.
        if (!length.isEmpty() && leadingInteger(length) > 0) {
            *html += QLatin1StringView("&nbsp;(") + escapedFeedText(length) +
                     (containsAlphaCharacter(length) ? QLatin1StringView(")") : QLatin1StringView(" bytes)"));
        }
        *html += QLatin1StringView("<br/>\n");
    }
    *html += QLatin1StringView("</p></div>\n</div>\n");
}

QString stringByConvertingFeed(const QString& self, const Url& feedURL, bool toDisplayHTMLUsingLinkedStyleSheet) {
    QString html;
    html.reserve(self.size());
    html += PageHead;
    appendStyleSheet(html, toDisplayHTMLUsingLinkedStyleSheet);
    FeedContext c;
    c.feedURL = feedURL;
    // The handler appends through this pointer, so the head and the style sheet must already be in
    // `html` when the scan starts.
    c.html = &html;
    GetTagsOfString(self, Feed2HTMLHandler, &c, true);
    // Known only after the scan; the page written so far is then discarded and the caller gets its
    // input back.
    if (!c.isFeed) return self;
    html += c.bodyStarted ? PageEnd : PageEndWithoutBody;
    return html;
}

QString stringByConvertingFeedToDisplayHTMLUsingLinkedStyleSheet(const QString& self, bool linked) {
    return stringByConvertingFeed(self, Url(), linked);
}

QString stringByReplacingLinkedStyleSheet(const QString& self) {
    const qsizetype start = self.indexOf(LinkedSheetStart);
    if (start == -1) return self;
    const qsizetype end = self.indexOf(LinkedSheetEnd, start + LinkedSheetStart.size());
    if (end == -1) return self;
    QString copy = self;
    // The extra unit takes the line break that appendStyleSheet writes after the tag; the bound
    // covers a page that ends right at the tag.
    const qsizetype removedEnd = std::min(end + LinkedSheetEnd.size() + 1, copy.size());
    copy.remove(start, removedEnd - start);
    // The inline sheet comes from the path set now, not from the one in the removed link. With no
    // path or a null sheet the page is left without a style sheet.
    const QString path = linkableFeedStyleSheet();
    if (!path.isNull()) {
        const QString sheet = stringWithContentsOfFile(path, Utf8Encoding);
        if (!sheet.isNull()) {
            QString inline_;
            appendFormat(inline_, QLatin1StringView("<style type=\"text/css\"><!--%@--></style>\n"), {sheet});
            copy.insert(start, inline_);
        }
    }
    return copy;
}

namespace {

QString entry(const QVariantMap& item, const char* key) { return item.value(QLatin1StringView(key)).toString(); }

void appendItem(QString& html, const QVariantMap& item, bool display) {
    // Empty fields make AppendItem2Feed pick the layout without a date line and skip the
    // enclosures, so both forms share one writer.
    AppendItem2Feed(&html, entry(item, "title"), entry(item, "content"), entry(item, "description"),
                    entry(item, "link"), display ? entry(item, "date") : QString(),
                    display ? entry(item, "author") : QString(),
                    display ? item.value(QStringLiteral("tags")).toStringList() : QStringList(),
                    display ? item.value(QStringLiteral("enclosures")).toList() : QVariantList());
}

QString itemsPage(const QVariantList& items, bool display) {
    QString html = PageHead;
    if (display) appendStyleSheet(html, true);
    html += HeadEnd;
    for (const QVariant& item : items) appendItem(html, item.toMap(), display);
    html += PageEnd;
    return html;
}

}  // namespace

QString stringByConvertingItemsToDisplayHTML(const QVariantList& self) { return itemsPage(self, true); }

QString stringByConvertingItemsToSearchableHTML(const QVariantList& self) { return itemsPage(self, false); }

QString stringByConvertingItemToHTML(const QVariantMap& item, bool display, bool linked) {
    QString html = PageHead;
    if (display) appendStyleSheet(html, linked);
    // This depends on the key and not on `display`: the searchable form gets the tag too, although
    // appendItem blanks the author there, and an empty author gives an empty content.
    if (item.contains(QStringLiteral("author"))) {
        html += QLatin1StringView("<meta name=\"author\" content=\"");
        appendEscapedAttribute(html, entry(item, "author"));
        html += QLatin1StringView("\"/>");
    }
    html += HeadEnd;
    appendItem(html, item, display);
    html += PageEnd;
    return html;
}

QString stringByConvertingItemToDisplayHTMLUsingLinkedStyleSheet(const QVariantMap& self, bool linked) {
    return stringByConvertingItemToHTML(self, true, linked);
}

QString stringByConvertingItemToDisplayHTML(const QVariantMap& self) {
    return stringByConvertingItemToHTML(self, true, true);
}

QString stringByConvertingItemToSearchableHTML(const QVariantMap& self) {
    return stringByConvertingItemToHTML(self, false, false);
}

QString linkableFeedStyleSheet() {
    const QString path = UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("FeedStyleSheetPath"));
    // An empty setting becomes null because the callers test isNull() to learn whether there is a
    // sheet.
    return path.isEmpty() ? QString() : path;
}

}  // namespace orvel
