/*
 * Extracts titles, links, dates and META values from HTML, and inserts or replaces its BASE tag.
 * The public functions near the end create a result object and pass its address with a handler to
 * GetTagsOfString, which hands the handler tags as offsets into a character buffer. A handler
 * casts the untyped context back to its result type, stores what it finds and returns true when it
 * needs no more tags, false to go on. Handlers for head data give up at BODY, while those that
 * collect images, objects and scripts go through the whole document.
 */
#include "markup/RetrieveHandlers.h"

#include "markup/HandlerTagTests.h"
#include "markup/HtmlEntities.h"
#include "markup/LinkLists.h"
#include "markup/PlainText.h"
#include "platform/ObjectValues.h"
#include "text/BufferPrimitives.h"
#include "text/StringEditing.h"
#include "text/StringPredicates.h"
#include "text/TextLines.h"

namespace orvel {

using namespace handler_tags;

namespace {

// Tests the name alone, so an opening and a closing BODY tag both count.
bool isBody(const unichar* s, qsizetype nameLocation, qsizetype nameLength) {
    return isNamed(s, nameLocation, nameLength, "BODY", 4);
}

// Appends a META value: the first as a copy, the later ones after a space.
void appendValue(QString& variable, const QString& value) {
    // Null, not empty, marks a variable without a value. An empty but non-null first value counts
    // as set, and a following "b" then gives " b".
    if (variable.isNull()) {
        variable = value;
    } else {
        variable += u' ';
        variable += value;
    }
}

// The null test matters for a missing alias: a null QString compares equal to an empty one, so
// without it an empty attribute would match.
bool matchesValue(const QString& attributeValue, const QString& value) {
    return !value.isNull() && attributeValue.size() == value.size() &&
           attributeValue.compare(value, Qt::CaseInsensitive) == 0;
}

// Accepts whole names, prefixes and suffixes, ignoring case. "DC.date.issued" passes by its prefix
// and "article_date" by its suffix, while "dateline" fails because the prefix "date." includes the
// dot.
bool isDateName(const QString& name) {
    static const QLatin1StringView equal[] = {QLatin1StringView("date"), QLatin1StringView("pdate"),
                                              QLatin1StringView("updated"), QLatin1StringView("dategen"),
                                              QLatin1StringView("displaydate")};
    static const QLatin1StringView starts[] = {QLatin1StringView("date."), QLatin1StringView("dc.date")};
    static const QLatin1StringView ends[] = {QLatin1StringView("_date"), QLatin1StringView("pubDate"),
                                             QLatin1StringView("publicationDate"), QLatin1StringView("publishDate")};
    for (auto w : equal) {
        if (equalsNoCase(name, w)) return true;
    }
    for (auto w : starts) {
        if (name.startsWith(w, Qt::CaseInsensitive)) return true;
    }
    for (auto w : ends) {
        if (name.endsWith(w, Qt::CaseInsensitive)) return true;
    }
    return false;
}

// The META's lower-cased NAME and its CONTENT, or false.
bool nameAndContent(const unichar* s, qsizetype tagLocation, qsizetype tagLength, QString* key, QString* value) {
    const QString name = attribute(s, tagLocation, tagLength, "NAME");
    if (name.isNull()) return false;
    *value = metaContent(s, tagLocation, tagLength);
    // At this point value has already been overwritten, possibly with null, while key is set only
    // on success. Callers may read the two only after true.
    if (value->isNull()) return false;
    *key = name.toLower();
    return true;
}

// Joins repeated names into one entry: "a" and then "b" under the same key give "a b". The map
// compares keys exactly, so it relies on nameAndContent having lower-cased them.
void storeMetaValue(QVariantMap& map, const QString& key, const QString& value) {
    auto it = map.find(key);
    if (it == map.end()) {
        map.insert(key, value);
    } else {
        QString joined = it->toString();
        appendValue(joined, value);
        *it = joined;
    }
}

QString convertedMetaValue(const QString& raw) {
    // Entities are decoded before the test for markup, so a value written as "&lt;b&gt;x" is
    // judged as "<b>x".
    const QString decoded = stringByConvertingEntitiesToCharacters(raw);
    if (countLT(decoded, nullptr, nullptr))
        return stringByRemovingMultipleFeeds(stringByConvertingHtml2PlainText(decoded));
    return stringByRemovingMultipleSpacesAndFeeds(decoded, true);
}

// The shared body of the two META map handlers. It returns true only at BODY; after storing a
// value it returns false, so that later META tags are collected too.
bool metaDataToken(const unichar* s, qsizetype nameLocation, qsizetype nameLength, qsizetype tagLocation,
                   qsizetype tagLength, QVariantMap& map, bool converted) {
    if (isBody(s, nameLocation, nameLength)) return true;
    if (!isNamed(s, nameLocation, nameLength, "META", 4)) return false;
    QString key, value;
    if (!nameAndContent(s, tagLocation, tagLength, &key, &value)) return false;
    storeMetaValue(map, key, converted ? convertedMetaValue(value) : value);
    return false;
}

// A link that cannot be normalized comes back null and is dropped. The set holds the normalized
// form, so different spellings that normalize alike are kept once.
void addNormalized(QSet<QString>& set, const QString& raw) {
    const QString link = normalizedStringURL(raw);
    if (!link.isNull()) set.insert(link);
}

// Works like addNormalized, but with the normalization used for the HREF of LINK tags.
void addRelLink(QSet<QString>& set, const QString& raw) {
    const QString link = normalizedRelLink(raw);
    if (!link.isNull()) set.insert(link);
}

// The link of the first "@import" in a style or script element, between double quotes.
QString importedLink(const unichar* s, qsizetype tagLocation, qsizetype tagLength) {
    // The view refers to the scanner's buffer without copying it; toString at the end makes a copy
    // that no longer depends on that buffer.
    const QStringView token(s + tagLocation, tagLength);
    const qsizetype at = token.indexOf(QLatin1StringView("@import"), 0, Qt::CaseInsensitive);
    if (at < 0) return {};
    // The 7 skips "@import" itself. In <style>@import "a.css"; the word is at 7, the search starts
    // at 14 and finds the quotes at 15 and 21, so the five characters from 16 are returned.
    const qsizetype open = token.indexOf(u'"', at + 7);
    if (open < 0) return {};
    const qsizetype close = token.indexOf(u'"', open + 1);
    if (close < 0) return {};
    return token.mid(open + 1, close - open - 1).toString();
}

// Context must be exactly the type the handler casts its void pointer to. The compiler cannot
// check this, so a wrong pairing of handler and start value is undefined behavior.
template <typename Context>
Context scan(const QString& self, XmlTagHandler handler, Context context) {
    GetTagsOfString(self, handler, &context, false);
    return context;
}

// A QSet has no defined order, so the list has no duplicates but does not follow the order of the
// document.
QStringList listOf(const QString& self, XmlTagHandler handler) {
    const QSet<QString> set = scan(self, handler, QSet<QString>());
    return QStringList(set.cbegin(), set.cend());
}

// Collects the contents of the META tags whose given attribute equals value or alias. The content
// starts null and stays null if no tag with content matches, and a null value returns at once
// without a scan.
QString metaValue(const QString& self, const char* attributeName, const QString& value, const QString& alias) {
    if (value.isNull()) return {};
    MetaAttributeContext c{attributeName, value, alias, QString()};
    GetTagsOfString(self, RetrieveMetaAttributeHandler, &c, false);
    return c.content;
}

// Lets callers pass literals. A null alias stays a null QString, which matchesValue rejects.
QString metaValue(const QString& self, const char* attributeName, const char* value, const char* alias) {
    return metaValue(self, attributeName, QString::fromLatin1(value), alias ? QString::fromLatin1(alias) : QString());
}

// The link is entity-converted first because it is placed between double quotes in markup. The
// text ends in a line feed, which becomes part of the edited document.
QString baseTagText(const QString& link) {
    return QStringLiteral("<BASE href=\"") + stringByConvertingCharactersToStandardEntities(link) +
           QStringLiteral("\"/>\n");
}

}  // namespace

// Takes the text when the closing tag arrives: the run from textLocation up to that tag. The
// opening TITLE only returns false. Stopping at BODY keeps out later titles, such as one inside an
// inline SVG.
bool RetrieveTitleHandler(const QString&, unichar* s, qsizetype nameLocation, qsizetype nameLength,
                          qsizetype tagLocation, qsizetype tagLength, qsizetype textLocation, XmlTokenKind,
                          void* context) {
    if (isBody(s, nameLocation, nameLength)) return true;
    if (!isNamed(s, nameLocation, nameLength, "TITLE", 5) || tagLength < 4) return false;
    if (!isClosing(s, tagLocation, tagLength) && !isSelfClosed(s, tagLocation, tagLength)) return false;
    *static_cast<QString*>(context) = rawRun(s, textLocation, tagLocation);
    return true;
}

bool RetrieveBaseURLHandler(const QString&, unichar* s, qsizetype nameLocation, qsizetype nameLength,
                            qsizetype tagLocation, qsizetype tagLength, qsizetype, XmlTokenKind, void* context) {
    if (isBody(s, nameLocation, nameLength)) return true;
    if (!isNamed(s, nameLocation, nameLength, "BASE", 4) || !isOpening(s, tagLocation, tagLength)) return false;
    const QString href = attribute(s, tagLocation, tagLength, "HREF");
    // A BASE without HREF does not end the search, so the first one that has it decides.
    if (href.isNull()) return false;
    *static_cast<Url*>(context) = baseURL(href);
    return true;
}

bool RetrieveCanonicalURLHandler(const QString&, unichar* s, qsizetype nameLocation, qsizetype nameLength,
                                 qsizetype tagLocation, qsizetype tagLength, qsizetype, XmlTokenKind,
                                 void* context) {
    if (isBody(s, nameLocation, nameLength)) return true;
    if (!isNamed(s, nameLocation, nameLength, "LINK", 4) || !isOpening(s, tagLocation, tagLength)) return false;
    // REL must equal "canonical" as a whole; a list of several words does not match here, unlike
    // the word tests for images and style sheets.
    if (!equalsNoCase(attribute(s, tagLocation, tagLength, "REL"), QLatin1StringView("canonical"))) return false;
    const QString link = normalizedStringURL(attribute(s, tagLocation, tagLength, "HREF"));
    // A missing or unusable HREF, or one that is only a fragment, is passed over, and a later
    // canonical LINK can still be taken.
    if (link.isNull() || link.startsWith(u'#')) return false;
    *static_cast<QString*>(context) = link;
    return true;
}

// Leaves the whole decision to getFavIcon and ends at its first non-null answer. It has no BODY
// test of its own.
bool RetrieveFavIconHandler(const QString&, unichar* s, qsizetype nameLocation, qsizetype nameLength,
                            qsizetype tagLocation, qsizetype tagLength, qsizetype, XmlTokenKind, void* context) {
    const QString icon = getFavIcon(s, nameLocation, nameLength, tagLocation, tagLength);
    if (icon.isNull()) return false;
    *static_cast<QString*>(context) = icon;
    return true;
}

bool RetrieveDateHandler(const QString&, unichar* s, qsizetype nameLocation, qsizetype nameLength,
                         qsizetype tagLocation, qsizetype tagLength, qsizetype, XmlTokenKind, void* context) {
    if (isBody(s, nameLocation, nameLength)) return true;
    if (!isNamed(s, nameLocation, nameLength, "META", 4)) return false;
    const QString name = attribute(s, tagLocation, tagLength, "NAME");
    // Either attribute is enough and neither has priority: the first matching META in document
    // order that also has content supplies the date.
    if (!(isDateName(name) ||
          equalsNoCase(attribute(s, tagLocation, tagLength, "HTTP-EQUIV"), QLatin1StringView("last-modified"))))
        return false;
    const QString content = metaContent(s, tagLocation, tagLength);
    if (content.isNull()) return false;
    *static_cast<QString*>(context) = content;
    return true;
}

bool RetrieveMetaAttributeHandler(const QString&, unichar* s, qsizetype nameLocation, qsizetype nameLength,
                                  qsizetype tagLocation, qsizetype tagLength, qsizetype, XmlTokenKind,
                                  void* context) {
    auto& c = *static_cast<MetaAttributeContext*>(context);
    if (isBody(s, nameLocation, nameLength)) return true;
    if (!isNamed(s, nameLocation, nameLength, "META", 4)) return false;
    const QString value = attribute(s, tagLocation, tagLength, c.attributeName);
    if (value.isNull() || !(matchesValue(value, c.value) || matchesValue(value, c.alias))) return false;
    const QString content = metaContent(s, tagLocation, tagLength);
    // Matches on value and on alias go into the same string in document order, so the handler
    // carries on to BODY rather than stopping at the first.
    if (!content.isNull()) appendValue(c.content, content);
    return false;
}

// Gathers four kinds of data in one pass, keeping the "dc." variants apart so that the caller can
// choose between them. It has no BODY test, so META and TITLE tags further down are read as well.
bool RetrieveKeywordsDescriptionTitleHandler(const QString&, unichar* s, qsizetype nameLocation,
                                             qsizetype nameLength, qsizetype tagLocation, qsizetype tagLength,
                                             qsizetype textLocation, XmlTokenKind, void* context) {
    auto& c = *static_cast<KeywordsDescriptionTitleContext*>(context);
    if (isNamed(s, nameLocation, nameLength, "TITLE", 5)) {
        // The TITLE element and a META named "title" fill the same field, and whichever comes
        // first in the document is kept.
        if (c.title.isNull() && tagLength >= 4 &&
            (isClosing(s, tagLocation, tagLength) || isSelfClosed(s, tagLocation, tagLength)))
            c.title = rawRun(s, textLocation, tagLocation);
        return false;
    }
    if (!isNamed(s, nameLocation, nameLength, "META", 4)) return false;
    const QString name = attribute(s, tagLocation, tagLength, "NAME");
    auto is = [&](const char* word) { return equalsNoCase(name, QLatin1StringView(word)); };
    auto content = [&] { return metaContent(s, tagLocation, tagLength); };
    // Content that is null leaves the variable unset, so a later tag of the same name can still
    // fill it.
    auto setOnce = [&](QString& variable) {
        if (variable.isNull()) variable = content();
    };
    auto append = [&](QString& variable) {
        const QString value = content();
        if (!value.isNull()) appendValue(variable, value);
    };
    // The length picks the few names worth comparing. A new name must go under the case of its own
    // length or it is never tested: "dc.keywords" has 11 characters and shares a case with
    // "description". A tag without NAME has size 0 and falls to the default.
    switch (name.size()) {
    case 5:
        if (is("title")) setOnce(c.title);
        break;
    case 8:
        if (is("keywords")) append(c.keywords);
        else if (is("dc.title")) setOnce(c.dcTitle);
        break;
    case 10:
        if (is("IndexTitle")) setOnce(c.indexTitle);
        break;
    case 11:
        if (is("description")) append(c.description);
        else if (is("dc.keywords")) append(c.dcKeywords);
        break;
    case 14:
        if (is("dc.description")) append(c.dcDescription);
        break;
    default:
        break;
    }
    return false;
}

// The handler signature has no room for an option, so this function and the next differ only in
// the flag they pass on. Both need a QVariantMap as context.
bool RetrieveMetaDataHandler(const QString&, unichar* s, qsizetype nameLocation, qsizetype nameLength,
                             qsizetype tagLocation, qsizetype tagLength, qsizetype, XmlTokenKind, void* context) {
    return metaDataToken(s, nameLocation, nameLength, tagLocation, tagLength, *static_cast<QVariantMap*>(context),
                         false);
}

bool RetrieveConvertedMetaDataHandler(const QString&, unichar* s, qsizetype nameLocation, qsizetype nameLength,
                                      qsizetype tagLocation, qsizetype tagLength, qsizetype, XmlTokenKind,
                                      void* context) {
    return metaDataToken(s, nameLocation, nameLength, tagLocation, tagLength, *static_cast<QVariantMap*>(context),
                         true);
}

bool RetrieveImagesHandler(const QString&, unichar* s, qsizetype nameLocation, qsizetype nameLength,
                           qsizetype tagLocation, qsizetype tagLength, qsizetype, XmlTokenKind, void* context) {
    auto& set = *static_cast<QSet<QString>*>(context);
    if (!isOpening(s, tagLocation, tagLength)) return false;
    if (isNamed(s, nameLocation, nameLength, "IMG", 3)) {
        addNormalized(set, attribute(s, tagLocation, tagLength, "SRC"));
    } else if (isBody(s, nameLocation, nameLength)) {
        addNormalized(set, attribute(s, tagLocation, tagLength, "BACKGROUND"));
    } else if (isNamed(s, nameLocation, nameLength, "LINK", 4)) {
        const QString rel = attribute(s, tagLocation, tagLength, "REL");
        // Four is the length of "icon", the shorter of the two words, so shorter values skip the
        // word search.
        if (rel.size() >= 4 &&
            (holdsWord(rel, QLatin1StringView("icon")) || holdsWord(rel, QLatin1StringView("image"))))
            addRelLink(set, attribute(s, tagLocation, tagLength, "HREF"));
    }
    return false;
}

// Returns false throughout, since such elements stand in the body and several may occur.
bool RetrieveObjectsHandler(const QString&, unichar* s, qsizetype nameLocation, qsizetype nameLength,
                            qsizetype tagLocation, qsizetype tagLength, qsizetype, XmlTokenKind, void* context) {
    if (!isOpening(s, tagLocation, tagLength)) return false;
    if (isNamed(s, nameLocation, nameLength, "EMBED", 5) || isNamed(s, nameLocation, nameLength, "OBJECT", 6))
        addNormalized(*static_cast<QSet<QString>*>(context), attribute(s, tagLocation, tagLength, "HREF"));
    return false;
}

bool RetrieveSheetsAndScriptsHandler(const QString&, unichar* s, qsizetype nameLocation, qsizetype nameLength,
                                     qsizetype tagLocation, qsizetype tagLength, qsizetype, XmlTokenKind,
                                     void* context) {
    auto& set = *static_cast<QSet<QString>*>(context);
    if (!isOpening(s, tagLocation, tagLength)) return false;
    if (isNamed(s, nameLocation, nameLength, "STYLE", 5) || isNamed(s, nameLocation, nameLength, "SCRIPT", 6)) {
        // Normalized here rather than through addNormalized because a null result has to lead to
        // the "@import" search below.
        const QString source = normalizedStringURL(attribute(s, tagLocation, tagLength, "SRC"));
        if (!source.isNull()) {
            set.insert(source);
        } else {
            addNormalized(set, importedLink(s, tagLocation, tagLength));
        }
    } else if (isNamed(s, nameLocation, nameLength, "LINK", 4)) {
        const QString rel = attribute(s, tagLocation, tagLength, "REL");
        // Five is the length of "style" and "sheet", the shortest words looked for.
        if (rel.size() >= 5 && (holdsWord(rel, QLatin1StringView("style")) ||
                                holdsWord(rel, QLatin1StringView("sheet")) ||
                                holdsWord(rel, QLatin1StringView("script"))))
            addRelLink(set, attribute(s, tagLocation, tagLength, "HREF"));
    }
    return false;
}

bool SetBaseURLHandler(const QString&, unichar* s, qsizetype nameLocation, qsizetype nameLength,
                       qsizetype tagLocation, qsizetype tagLength, qsizetype, XmlTokenKind, void* context) {
    auto& c = *static_cast<SetBaseURLContext*>(context);
    // BODY, BASE and HEAD all have four letters, so this one test dismisses the other tags
    // cheaply. A longer or shorter name added below would never be reached.
    if (nameLength != 4) return false;
    if (isBody(s, nameLocation, nameLength)) return true;
    if (isNamed(s, nameLocation, nameLength, "BASE", 4)) {
        if (attribute(s, tagLocation, tagLength, "HREF").isNull()) return false;
        // The range covers the entire tag, so the caller can cut it out by location and length.
        c.baseTag = Range{tagLocation, tagLength};
        return true;
    }
    // Remembers the offset just behind the opening tag: in "<html><head>" HEAD starts at 6 with
    // length 6, which gives 12. The scan goes on, as a BASE may still follow.
    if (isNamed(s, nameLocation, nameLength, "HEAD", 4) && isOpening(s, tagLocation, tagLength))
        c.headEnd = tagLocation + tagLength;
    return false;
}

// Without a title the starting emptyString is returned, whereas the other single-value getters
// start from a null QString.
QString htmlTitle(const QString& self) { return scan(self, RetrieveTitleHandler, QString(emptyString)); }

QString normalizedHtmlTitle(const QString& self) {
    // Decoding has to come before trimming, so that a space written as "&#32;" at either end is
    // removed too.
    return stringByTrimmingWhiteSpaces(stringByConvertingEntitiesToCharacters(htmlTitle(self)));
}

Url htmlBaseURL(const QString& self) { return scan(self, RetrieveBaseURLHandler, Url()); }
QString htmlCanonicalURL(const QString& self) { return scan(self, RetrieveCanonicalURLHandler, QString()); }
QString htmlFavIcon(const QString& self) { return scan(self, RetrieveFavIconHandler, QString()); }
QString htmlDate(const QString& self) { return scan(self, RetrieveDateHandler, QString()); }

// Keys are lower case whatever the document uses, so look up "author", not "Author". Values stay
// as written in the markup.
QVariantMap htmlMetaAttributes(const QString& self) { return scan(self, RetrieveMetaDataHandler, QVariantMap()); }

QVariantMap htmlMetaAttributesByConvertingEntitiesToCharacters(const QString& self) {
    // Each value is converted on its own before it is joined to earlier ones of the same name.
    return scan(self, RetrieveConvertedMetaDataHandler, QVariantMap());
}

QStringList htmlImages(const QString& self) { return listOf(self, RetrieveImagesHandler); }
QStringList htmlEmbeddedObjects(const QString& self) { return listOf(self, RetrieveObjectsHandler); }
QStringList htmlStylesheetsAndScripts(const QString& self) { return listOf(self, RetrieveSheetsAndScriptsHandler); }

QString htmlMetaRefresh(const QString& self) { return metaValue(self, "HTTP-EQUIV", "refresh", nullptr); }
QString htmlMetaHTTPEquiv(const QString& self, const QString& value) {
    return metaValue(self, "HTTP-EQUIV", value, QString());
}
QString htmlMetaAttributeWithName(const QString& self, const QString& name) {
    return metaValue(self, "NAME", name, QString());
}
// With an alias, both names are merged: "a" under "keywords" followed by "b" under "dc.keywords"
// gives "a b". The overload with output pointers below returns "b" for the same document.
QString htmlMetaKeywords(const QString& self) { return metaValue(self, "NAME", "keywords", "dc.keywords"); }
QString htmlMetaDescription(const QString& self) { return metaValue(self, "NAME", "description", "dc.description"); }
QString htmlMetaTitle(const QString& self) { return metaValue(self, "NAME", "title", "dc.title"); }
QString htmlMetaAuthor(const QString& self) { return metaValue(self, "NAME", "author", "dc.author"); }
QString htmlMetaDate(const QString& self) { return metaValue(self, "NAME", "date", "dc.date"); }
QString htmlMetaCopyright(const QString& self) { return metaValue(self, "NAME", "copyright", "dc.rights"); }
QString htmlMetaIndexTitle(const QString& self) { return metaValue(self, "NAME", "IndexTitle", nullptr); }

void htmlMetaKeywords(const QString& self, QString* keywords, QString* description, QString* title,
                      QString* indexTitle) {
    // Any of the pointers may be null, and if all are there is nothing to scan for. Those given
    // are always assigned, with null when nothing was found.
    if (!keywords && !description && !title && !indexTitle) return;
    const auto c = scan(self, RetrieveKeywordsDescriptionTitleHandler, KeywordsDescriptionTitleContext());
    // A "dc." value replaces the plain one instead of being added to it. The test is for null, so
    // an empty "dc." value that is present still wins.
    if (keywords) *keywords = c.dcKeywords.isNull() ? c.keywords : c.dcKeywords;
    if (description) *description = c.dcDescription.isNull() ? c.description : c.dcDescription;
    if (title) *title = c.dcTitle.isNull() ? c.title : c.dcTitle;
    if (indexTitle) *indexTitle = c.indexTitle;
}

QString stringByAddingBaseURL(const QString& self, const QString& link) {
    if (link.isEmpty()) return self;
    const auto c = scan(self, SetBaseURLHandler, SetBaseURLContext());
    // An existing BASE with HREF is respected, and without an opening HEAD tag there is no place
    // to insert. In both cases the text is returned unchanged.
    if (c.baseTag.found() || c.headEnd == NotFound) return self;
    QString result = self;
    // Placed directly behind the HEAD tag, the new BASE precedes the other head elements whose
    // links depend on it.
    result.insert(c.headEnd, baseTagText(link));
    return result;
}

// A null link and an empty one differ: null leaves the text alone, while empty removes an existing
// BASE and inserts nothing. Any other link replaces the BASE, or is added behind the HEAD tag if
// there is none.
QString stringBySettingBaseURL(const QString& self, const QString& link) {
    if (link.isNull()) return self;
    const auto c = scan(self, SetBaseURLHandler, SetBaseURLContext());
    if (c.baseTag.found()) {
        QString result = self;
        result.remove(c.baseTag.location, c.baseTag.length);
        // The location is still valid after the removal, because only text from that point on has
        // moved.
        if (!link.isEmpty()) result.insert(c.baseTag.location, baseTagText(link));
        return result;
    }
    if (c.headEnd != NotFound && !link.isEmpty()) {
        QString result = self;
        result.insert(c.headEnd, baseTagText(link));
        return result;
    }
    return self;
}

qint64 refreshInterval(const QString& self) { return integerValue(self); }

// Gives seconds: for "7 days", with v as 7, the result is 7 * 86400 = 604800. A number without a
// known unit is returned as it is.
double revisitAfter(const QString& self) {
    const double v = floatValue(self);
    // Written as a negated comparison so that NaN also gives 0, along with zero and negative
    // numbers.
    if (!(v > 0)) return 0;
    if (containsSubstring(self, u"hour", false)) return v * 3600;
    if (containsSubstring(self, u"day", false)) return v * 86400;
    if (containsSubstring(self, u"week", false)) return v * 604800;
    return v;
}

}  // namespace orvel
