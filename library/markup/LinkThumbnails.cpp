/*
 * Scans an HTML page in one pass and fills up to three maps keyed by absolute URL: pictures,
 * titles, and the text that follows a link. getLinkThumbnails builds one IconsContext and passes
 * it through the tokenizer to IconsHandler, which picks a rule by tag name; the rules share state
 * only through that context. An opening A sets the current link, images and media behind it offer
 * pictures for it, and the next A tag ends it. Text behind a closed link waits until a later
 * opening A marks where it stops, so the rules depend on document order. A null map pointer turns
 * its part off.
 */
#include "markup/LinkThumbnails.h"

#include "files-urls/LinkAcceptance.h"
#include "files-urls/URLConstruction.h"
#include "links/URLClassification.h"
#include "markup/CharacterSets.h"
#include "markup/HandlerTagTests.h"
#include "markup/HtmlEntities.h"
#include "markup/LinkLists.h"
#include "markup/LinkThumbnailTables.h"
#include "markup/PlainText.h"
#include "markup/TagAttributes.h"
#include "text/BufferPrimitives.h"
#include "text/Separation.h"
#include "text/StringEditing.h"
#include "text/StringPredicates.h"
#include "text/TextLines.h"

namespace orvel {

using namespace handler_tags;
using namespace thumbnailtables;

namespace {

// The bit of googleFlags that lets links count. The flags start as 7, and 7 & 4 is 4, so links
// count until an indexing comment clears the bit.
constexpr qint64 anchorFlag = 4;

// The list must end with nullptr, since the loop has no other bound.
bool endsWithAny(const QString& text, const char16_t* const* list) {
    for (const char16_t* const* e = list; *e; ++e) {
        if (hasSuffixNoCase(text, QStringView(*e))) return true;
    }
    return false;
}

// Looks anywhere in the text, not just at its end, so "a.jpg?x=1" counts, and ".jpe" also covers
// ".jpeg".
bool isJpegText(const QString& text) {
    return containsSubstringNoCase(text, QStringLiteral(".jpg")) || containsSubstringNoCase(text, QStringLiteral(".jpe"));
}

// An attribute value with its character references decoded; null when absent.
QString decodedAttribute(const unichar* s, qsizetype tagLocation, qsizetype tagLength, const char* name) {
    const QString value = attribute(s, tagLocation, tagLength, name);
    return value.isNull() ? value : stringByConvertingEntitiesToCharacters(value);
}

Url resolvedLink(const IconsContext& c, const QString& raw) {
    const QString link = normalizedStringURL(raw);
    if (link.isNull()) return {};
    return URLRelativeTo(c.pageURL, link, c.encoding);
}

bool anchorsCount(const IconsContext& c) { return !c.googleTags || (c.googleFlags & anchorFlag) != 0; }

// Leaves the textLink fields and textStart alone: the text behind a link is gathered after the
// link itself has been cleared.
void clearLink(IconsContext& c) {
    c.linkURL = Url();
    c.linkKey = QString();
    c.isTranslationLink = false;
    c.anchorEnd = NotFound;
}

// Offers an image for the current link and enters it under its own key. A JPEG
// replaces an image that is not one; the link's title goes with the old image so
// that the new one's ALT text can take its place.
void thumbnailRule(IconsContext& c, const Url& image, const QString& imageKey) {
    QVariantMap& thumbnails = *c.thumbnails;
    // The key is null outside a link; the image is then entered only under imageKey.
    if (!c.linkKey.isNull()) {
        const auto stored = thumbnails.constFind(c.linkKey);
        if (stored == thumbnails.cend()) {
            thumbnails.insert(c.linkKey, QVariant::fromValue(image));
        } else if (isJpegText(imageKey) && !isJpegText(stored->value<Url>().absoluteString())) {
            thumbnails.insert(c.linkKey, QVariant::fromValue(image));
            if (c.titles) c.titles->remove(c.linkKey);
        }
    }
    // The first picture entered under a key stays, even when the same image turns up again behind
    // another link.
    if (!thumbnails.contains(imageKey)) thumbnails.insert(imageKey, QVariant::fromValue(image));
}

// The text between the last closed link and the opening A at tagLocation becomes
// that link's text, cut where the page names the link's host.
void textRule(IconsContext& c, const unichar* s, qsizetype tagLocation) {
    if (!c.textLinkKey.isNull() && c.texts && c.textStart != NotFound && c.textStart < tagLocation) {
        QString text = stringByConvertingHtml2PlainTextNonUmlauted(rawRun(s, c.textStart, tagLocation), false, false,
                                                                   false, false);
        if (!c.textLinkHost.isEmpty()) {
            const qsizetype host = text.indexOf(c.textLinkHost);
            if (host >= 0) {
                text.truncate(host);
                if (text.endsWith(u"http://")) {
                    text.chop(7);
                } else if (text.endsWith(u"https://")) {
                    text.chop(8);
                }
            }
        }
        // The first usable text for a link wins; a later link to the same URL does not overwrite
        // it.
        if (!isWhiteString(text) && numberOfWordsUsingDefaultSeparation(text) > 0 &&
            !c.texts->contains(c.textLinkKey)) {
            trimWhiteSpaces(text);
            removeMultipleSpacesAndFeeds(text, false);
            c.texts->insert(c.textLinkKey, text);
        }
    }
    // Reset even when nothing was stored, so that the next gap between links cannot be credited to
    // this link.
    c.textLinkKey = QString();
    c.textLinkHost = QString();
    c.textStart = NotFound;
}

void closingLink(IconsContext& c, qsizetype tagLocation, qsizetype tagLength) {
    if (!c.linkURL.isNull()) {
        if (c.texts) {
            // After a translation link the key of the link before it stays in place and only
            // textStart moves on, so the translation link's own words are left out of that link's
            // text.
            if (!c.isTranslationLink) {
                c.textLinkKey = c.linkKey;
                c.textLinkHost = c.linkURL.host();
            }
            c.textStart = tagLocation + tagLength;
        }
        // A DIV background no image has used up is offered when the link closes. This must come
        // before clearLink, because thumbnailRule reads linkKey.
        if (c.thumbnails && isJpegText(c.divBackground)) {
            const Url image = resolvedLink(c, c.divBackground);
            if (image.isValid()) {
                thumbnailRule(c, image, image.absoluteString());
                c.divBackground = QString();
            }
        }
    }
    clearLink(c);
}

void openingLink(IconsContext& c, const unichar* s, qsizetype tagLocation, qsizetype tagLength) {
    Url url;
    // When links do not count, url stays null and the tag is handled like an A without HREF: it
    // ends the current link and closes the pending text.
    if (anchorsCount(c)) {
        QString href = attribute(s, tagLocation, tagLength, "HREF");
        // A script link of a form the extractor does not know becomes null here and so yields no
        // link.
        if (!href.isNull() && isJavaScriptStringURL(href)) href = stringByExtractingJavaScriptURL(href);
        if (!href.isNull()) {
            const QString link = normalizedStringURL(href);
            if (!link.isNull()) {
                url = c.resolveLinks ? resolveStringURL(link, c.pageURL) : URLRelativeTo(c.pageURL, link, c.encoding);
            }
        }
    }
    if (url.isNull()) {
        clearLink(c);
        textRule(c, s, tagLocation);
        return;
    }
    c.linkURL = url;
    c.anchorEnd = tagLocation + tagLength;
    c.linkKey = url.absoluteString();
    // TITLE is entered without replacing; the link's inner text, offered later by linkTag with
    // replace set, can still take its place. linkKey has to be set before this call.
    if (c.titles) addTitleToIconsContext(&c, decodedAttribute(s, tagLocation, tagLength, "TITLE"), c.linkKey, false);
    c.isTranslationLink = c.texts && stringURLIsTranslation(c.linkKey);
    if (!c.textLinkKey.isNull()) {
        // A translation of the page leaves the text of the link before it open.
        if (c.isTranslationLink) {
            c.textStart = tagLocation + tagLength;
        } else {
            textRule(c, s, tagLocation);
        }
    }
}

void linkTag(IconsContext& c, const unichar* s, qsizetype tagLocation, qsizetype tagLength) {
    // Runs before the tag itself is handled, while linkKey still names the old link. An A that was
    // never closed thus gets its inner text when the next A opens.
    if (c.titles && c.anchorEnd != NotFound && anchorsCount(c)) {
        const QString inner = stringByConvertingHtml2PlainTextNonUmlauted(rawRun(s, c.anchorEnd, tagLocation), false);
        addTitleToIconsContext(&c, inner, c.linkKey, true);
    }
    // Two units cannot hold an HREF, so so short a tag is handled as a close.
    if (isClosing(s, tagLocation, tagLength) || tagLength <= 2) {
        closingLink(c, tagLocation, tagLength);
    } else {
        openingLink(c, s, tagLocation, tagLength);
    }
}

// Whether the junk tables refuse an image by its cleaned URL text.
bool isJunkImage(const QString& text, const unichar* s, qsizetype tagLocation, qsizetype tagLength) {
    // Judges by the ending: "x/arrow12.gif" loses its digits, becomes "x/arrow.gif" and is
    // refused. A URL ending in neither .gif, .jpg nor .png is kept.
    if (text.size() <= 6) return false;
    const bool gif = hasSuffixNoCase(text, u".gif");
    if (gif || hasSuffixNoCase(text, u".jpg")) {
        QString bare = stringByRemovingDigits(text);
        // Lets table entries that begin with "/" match a bare file name: "down2.gif" becomes
        // "/down.gif".
        if (!bare.contains(u'/')) bare.prepend(u'/');
        if (gif) return endsWithAny(bare, junkGifs) || bare.contains(trackingPixelPath);
        if (endsWithAny(bare, junkJpegs)) return true;
        if (!endsWithAny(bare, sizedJpegs)) return false;
        qsizetype width = 0, height = 0;
        // A sized JPEG whose tag yields no size is refused.
        if (!getTagWidth(&width, &height, s, Range{tagLocation, tagLength})) return true;
        // 160 by 100 fails on height. 300 by 140 passes here but is refused below, its ratio being
        // about 2.14; 320 by 160 is exactly 2.0 and is kept. The minimum height also rules out a
        // division by zero.
        if (width < minimumPictureWidth || height < minimumPictureHeight) return true;
        const double ratio = static_cast<double>(width) / static_cast<double>(height);
        return ratio < tallestPicture || ratio > widestPicture;
    }
    return hasSuffixNoCase(text, u".png") && endsWithAny(text, junkPngs);
}

// A JPEG background of the enclosing DIV, else of the enclosing cell, taken once.
bool takeJpegBackground(QString& background, QString& source) {
    // A null background fails this test, so callers need not check. On failure source is left as
    // it was.
    if (!isJpegText(background)) return false;
    source = background;
    background = QString();
    return true;
}

void imageTag(IconsContext& c, const unichar* s, qsizetype tagLocation, qsizetype tagLength) {
    QString source = attribute(s, tagLocation, tagLength, "SRC");
    if (source.isNull()) return;
    // A spacer GIF stands in for the picture its box or cell shows as background.
    if (containsSubstringNoCase(source, QStringLiteral(".gif")) && !takeJpegBackground(c.divBackground, source)) {
        takeJpegBackground(c.cellBackground, source);
    }
    // Cleaned before the tests below because they compare endings, which trailing junk would hide.
    const QString cleaned = normalizedStringURL(source);
    if (cleaned.isNull() || hasSuffixNoCase(cleaned, u"/favicon.ico")) return;
    if (isJunkImage(cleaned, s, tagLocation, tagLength)) return;
    const Url image = URLRelativeTo(c.pageURL, cleaned, c.encoding);
    if (image.isNull()) return;
    const QString imageKey = image.absoluteString();
    if (c.thumbnails) thumbnailRule(c, image, imageKey);
    if (c.titles) {
        QString title = decodedAttribute(s, tagLocation, tagLength, "ALT");
        if (title.isNull()) title = decodedAttribute(s, tagLocation, tagLength, "TITLE");
        if (!title.isNull()) {
            // Outside a link linkKey is null and addTitleToIconsContext drops this call; the title
            // is still entered under the image's own key.
            addTitleToIconsContext(&c, title, c.linkKey, false);
            addTitleToIconsContext(&c, title, imageKey, false);
        }
    }
}

// AREA (its ALT) and LINK (its TITLE) name their own target.
void areaOrLinkTag(IconsContext& c, const unichar* s, qsizetype tagLocation, qsizetype tagLength, const char* name) {
    if (!isOpening(s, tagLocation, tagLength) || !c.titles || !anchorsCount(c)) return;
    const QString title = decodedAttribute(s, tagLocation, tagLength, name);
    const QString href = attribute(s, tagLocation, tagLength, "HREF");
    if (title.isNull() || href.isNull()) return;
    // Works on its own target and leaves the current link untouched, so a LINK or AREA between A
    // tags does not disturb it.
    const Url target = resolvedLink(c, href);
    if (target.isValid()) addTitleToIconsContext(&c, title, target.absoluteString(), false);
}

// A poster frame is the current link's thumbnail and the picture of the media source.
void mediaTag(IconsContext& c, const unichar* s, qsizetype tagLocation, qsizetype tagLength) {
    if (!isOpening(s, tagLocation, tagLength) || !c.thumbnails) return;
    const QString poster = attribute(s, tagLocation, tagLength, "POSTER");
    const QString source = attribute(s, tagLocation, tagLength, "SRC");
    if (poster.isNull() || source.isNull()) return;
    const Url posterURL = resolvedLink(c, poster);
    const Url sourceURL = resolvedLink(c, source);
    // Passing the media URL as the image key makes the map lead from the media file to its poster.
    if (posterURL.isValid() && sourceURL.isValid()) thumbnailRule(c, posterURL, sourceURL.absoluteString());
}

bool isSearchResultPage(const Url& page) {
    const QString host = page.host();
    for (QStringView fragment : searchResultHosts) {
        // The fragment may stand anywhere in the host, so subdomains match too. A page without a
        // host matches none.
        if (host.contains(fragment, Qt::CaseInsensitive)) return true;
    }
    return false;
}

}  // namespace

void getLinkThumbnails(const QString& self, QVariantMap* thumbnails, QVariantMap* titles, QVariantMap* texts,
                       const Url& baseURL, bool resolve, bool googleTags) {
    if (!thumbnails && !titles && !texts) return;
    // Earlier contents are discarded, so the maps describe this page alone.
    for (QVariantMap* map : {thumbnails, titles, texts}) {
        if (map) *map = QVariantMap();
    }
    // The values are positional and must keep the order of the struct's fields. Links are
    // unwrapped only when the caller asks for it and the page is a search-result page.
    IconsContext c{thumbnails, titles, texts, baseURL, Url(), QString(), QString(), QString(), QString(), QString(),
                   NotFound, NotFound, 7, googleTags, false, resolve && isSearchResultPage(baseURL),
                   defaultURLEncoding(self)};
    parseXmlWithHandler(self, IconsHandler, &c, false);
}

QString stringByExtractingJavaScriptURL(const QString& self) {
    qsizetype start;
    if (hasPrefixNoCase(self, u"javascript:imageViewall('")) {
        // The length of the prefix: 11 for "javascript:", 12 for "imageViewall" and 2 for the
        // bracket and quote. "javascript:open('pic.html')" starts at 17 and gives "pic.html".
        start = 25;
    } else if (hasPrefixNoCase(self, u"javascript:open('")) {
        start = 17;
    } else {
        return {};
    }
    const qsizetype end = findCharacter(self, u'\'', start);
    // Without a closing quote the result is null, as for an unknown form.
    if (end == NotFound) return {};
    return self.mid(start, end - start);
}

bool IconsHandler(const QString&, unichar* characters, qsizetype nameLocation, qsizetype nameLength,
                  qsizetype tagLocation, qsizetype tagLength, qsizetype, XmlTokenKind kind, void* context) {
    IconsContext& c = *static_cast<IconsContext*>(context);
    const unichar* s = characters;
    if (nameLocation == NotFound) {
        // The text behind the last link, handed over by the end call, is never collected.
        if (kind == XmlTokenRemark && c.googleTags)
            c.googleFlags = applyIndexingComment(s, tagLocation, tagLength, c.googleFlags);
        return false;
    }
    switch (nameLength) {
    case 1:
        if (isNamed(s, nameLocation, nameLength, "A", 1)) linkTag(c, s, tagLocation, tagLength);
        break;
    case 2:
        if (isNamed(s, nameLocation, nameLength, "TD", 2)) {
            // One value is held, not a stack: a cell without BACKGROUND or a closing TD replaces
            // whatever the cell before it left.
            c.cellBackground =
                isClosing(s, tagLocation, tagLength) ? QString() : attribute(s, tagLocation, tagLength, "BACKGROUND");
        }
        break;
    case 3:
        if (isNamed(s, nameLocation, nameLength, "DIV", 3)) {
            c.divBackground = isClosing(s, tagLocation, tagLength)
                                  ? QString()
                                  : backgroundStyleURLOfTagCharacters(s, Range{tagLocation, tagLength});
        } else if (isNamed(s, nameLocation, nameLength, "IMG", 3)) {
            imageTag(c, s, tagLocation, tagLength);
        }
        break;
    case 4:
        if (isNamed(s, nameLocation, nameLength, "AREA", 4)) {
            areaOrLinkTag(c, s, tagLocation, tagLength, "ALT");
        } else if (isNamed(s, nameLocation, nameLength, "LINK", 4)) {
            areaOrLinkTag(c, s, tagLocation, tagLength, "TITLE");
        }
        break;
    case 5:
        if (isNamed(s, nameLocation, nameLength, "IMAGE", 5)) {
            imageTag(c, s, tagLocation, tagLength);
        } else if (isNamed(s, nameLocation, nameLength, "VIDEO", 5) ||
                   isNamed(s, nameLocation, nameLength, "AUDIO", 5)) {
            mediaTag(c, s, tagLocation, tagLength);
        }
        break;
    default:
        break;
    }
    return false;
}

// Enters a title unless it is a stock phrase, wordless or just the key itself. With replace, a
// title of at least as many words as the stored one takes over: "Big red boat" survives "Boat" but
// yields to "Old red boat". Without replace, the first title stays.
void addTitleToIconsContext(IconsContext* context, const QString& title, const QString& key, bool replace) {
    if (!context || !context->titles) return;
    QString t = title;
    for (QStringView label : {QStringView(u"Click to show "), QStringView(u"Title:"), QStringView(u"Permalink to ")}) {
        // At most one label is removed, and the tests below see the text without it.
        if (hasPrefixNoCase(t, label)) {
            t.remove(0, label.size());
            break;
        }
    }
    if (isEqualToStringNoCase(t, u"Go to fullsize image") || isEqualToStringNoCase(t, u"Full Text") ||
        hasPrefixNoCase(t, u"More info and direct link for")) {
        return;
    }
    if (title.isNull() || key.isNull() || isEqualToStringNoCase(t, key)) return;
    const qsizetype words = numberOfWordsUsingDefaultSeparation(t);
    if (words == 0) return;
    QVariantMap& titles = *context->titles;
    const auto existing = titles.constFind(key);
    if (existing != titles.cend() &&
        (!replace || words < numberOfWordsUsingDefaultSeparation(existing->toString()))) {
        return;
    }
    trimWhiteSpaces(t);
    removeMultipleSpacesAndFeeds(t, true);
    titles.insert(key, t);
}

bool containsSubstringNoCase(const QString& string, const QString& substring) {
    // Null or empty text answers false, which lets isJpegText take a background that was never
    // set.
    return !string.isNull() && !substring.isNull() && !string.isEmpty() && containsSubstring(string, substring, false);
}

}  // namespace orvel
