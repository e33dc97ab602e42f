// What a result list or a link preview shows next to each link of a page: one
// tokenizer pass collects, per link target, a thumbnail (an image inside the link,
// junk images refused by name, JPEG pictures preferred), a title (the wordiest of
// the link's inner text, its TITLE and its images' ALT texts) and the text that
// follows the link up to the next one. On search-result pages the result links can
// be unwrapped from the engine's redirect links.
#pragma once

#include "markup/MarkupTokenizer.h"
#include "platform/Foundation.h"
#include "platform/Url.h"
#include "text/TextEncodings.h"

#include <QString>
#include <QVariantMap>

namespace orvel {

// The record of one scan. The result maps are keyed by the resolved link's absolute
// text; null pointers for those not asked for.
struct IconsContext {
    QVariantMap* thumbnails;  // key -> Url of the image
    QVariantMap* titles;      // key -> title
    QVariantMap* texts;       // key -> text after the link
    Url pageURL;              // links and images are resolved against it
    Url linkURL;              // target of the A element being read
    QString linkKey;          // its absolute text
    QString textLinkKey;      // key of the last closed link, whose following text is pending
    QString textLinkHost;     // host of that link
    QString divBackground;    // background picture of the last DIV
    QString cellBackground;   // BACKGROUND of the last TD
    qsizetype anchorEnd;      // just behind the opening tag of the current link
    qsizetype textStart;      // just behind the closing tag of the last closed link
    qint64 googleFlags;       // indexing-comment bits: 1 index, 2 snippet, 4 anchor
    bool googleTags;          // obey indexing comments
    bool isTranslationLink;   // the current link goes to a translation service
    bool resolveLinks;        // unwrap search-engine redirect links
    TextEncoding encoding;    // for percent escapes when links are resolved
};

// Scans the page `self` once: each non-null map receives a new map of what was found.
// Links and images are resolved against `baseURL`; with `resolve`, on the pages of a
// known search-result host, result links are unwrapped from their redirects; with
// `googleTags` the page's indexing comments decide which link texts count. With all
// three maps null nothing is scanned.
void getLinkThumbnails(const QString& self, QVariantMap* thumbnails, QVariantMap* titles, QVariantMap* texts,
                       const Url& baseURL, bool resolve, bool googleTags);

// The URL inside a "javascript:imageViewall('...')" or "javascript:open('...')" link, or null.
QString stringByExtractingJavaScriptURL(const QString& self);

// The handler over an IconsContext, for a scan without a copy. Always answers false.
bool IconsHandler(const QString& string, unichar* characters, qsizetype nameLocation, qsizetype nameLength,
                  qsizetype tagLocation, qsizetype tagLength, qsizetype textLocation, XmlTokenKind kind,
                  void* context);

// Offers `title` for the link `key`: labels cut, empty and useless titles refused, an
// existing title kept unless `replace` and the new one has at least as many words.
void addTitleToIconsContext(IconsContext* context, const QString& title, const QString& key, bool replace);

// Both strings exist, `string` is not empty and holds `substring`, ignoring case.
bool containsSubstringNoCase(const QString& string, const QString& substring);

}  // namespace orvel
