// Runs the strip operations, the retrieve operations and both link lists on random
// markup made of pieces that reach the handlers' branches, or, when the first byte
// says so, on the bytes as UTF-8. Checks: no crash; every list holds distinct links;
// stripTag of a name the page does not hold answers the receiver itself.
#include "markup/LinkLists.h"
#include "markup/RetrieveHandlers.h"
#include "markup/StripHandlers.h"
#include "text/CharacterTables.h"

#include <QSet>

#include "FuzzPieces.h"

#include <cstdint>
#include <cstdlib>

using namespace orvel;
using fuzzing::check;

namespace {

// A byte's value is the index of its piece, so inserting or reordering entries changes the page an
// input gives, and appending turns one more byte value from a letter into a piece. Byte 3 closes
// an anchor; byte 200 lies past the list and gives the letter s (200 % 26 = 18).
QString markup(const std::uint8_t* data, std::size_t size) {
    static const char16_t* const pieces[] = {
        u"<a href=x>", u"<a href='y' rel=nofollow>", u"<A HREF=\"z\" rel='a nofollowed'>", u"</a>", u"<a/>",
        u"<area href=r>", u"<base href=http://h/>", u"<base href=#b>", u"<base href=file:///f>", u"<html>",
        u"<head>", u"</head>", u"<body background=bg>", u"</body>", u"<rss>", u"<feed>", u"<rdf:rdf>",
        u"<title>", u"</title>", u"<title/>", u"<meta name=robots content=noindex>",
        u"<meta http-equiv=refresh content='5;url=x'>", u"<meta name=revisit-after content='1 day'>",
        u"<meta name=keywords content='a &lt;b&gt;'>", u"<meta name=dc.date content=d>", u"<meta name=title>",
        u"<link rel='shortcut icon' href=i>", u"<link rel=canonical href=c>", u"<link rel=stylesheet href=s>",
        u"<link rel=icon href=j>", u"<img src=p alt='<b>\"'>", u"<img title=t>", u"<frame src=f>",
        u"<iframe src=g>", u"</iframe>", u"<object href=o>", u"</object>", u"<param>", u"<embed src=e/>",
        u"<video>", u"</video>", u"<script>@import \"q\"</script>", u"<style>", u"</style>", u"<div id=ad>",
        u"<div>", u"</div>", u"<div/>", u"<table>", u"</table>", u"<!-- x -->", u"<![CDATA[y]]>", u"<b>", u"</b>",
        u"&amp;", u"&#34;", u"&eacute;", u"%20", u"%22", u"\\\"", u"\\", u"?", u"\"", u"'", u"=", u"<", u">",
        u"/", u" ", u"\n", u"\uFEFF", u"\u2028", u"javascript:x", u"http://h/p", u"mailto:m", u"Next",
    };
    return fuzzing::stringOfPieces(data, size, pieces);
}

// A set drops duplicates, so equal sizes prove the links distinct. The comparison is exact: links
// that differ only in case count as two. An empty list passes; an empty link fails even when it is
// alone.
void checkDistinct(const QStringList& list) {
    check(QSet<QString>(list.cbegin(), list.cend()).size() == list.size());
    for (const QString& link : list) check(!link.isEmpty());
}

// The page through the upper-case table, where stripTag looks for names.
bool holdsName(const QString& page, QLatin1StringView name) {
    const ConversionTable upper = upperCharsTable();
    QString mapped = page;
    for (QChar& c : mapped) c = QChar(upper[c.unicode()]);
    // A plain substring test, wider than a search for tags: the letter a in ordinary text already
    // counts as "A". That errs towards skipping the identity check, which needs certainty that the
    // name is absent.
    return mapped.contains(name);
}

bool acceptAll(const QString&, const QString&, void*) { return true; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Byte 0 only steers: bit 0 picks UTF-8 over pieces and bit 1 sets the flag. One byte alone is
    // accepted and tests the empty page. The upper limit counts input bytes; a page made of pieces
    // can be many times longer.
    if (size < 1 || size > 4096) return 0;
    const QString page = (data[0] & 1) ? QString::fromUtf8(reinterpret_cast<const char*>(data + 1),
                                                            static_cast<qsizetype>(size - 1))
                                       : markup(data + 1, size - 1);
    const bool flag = data[0] & 2;

    // Upper case is required here, because holdsName compares against the page mapped to upper
    // case; a lower-case name would look absent from pages that contain it.
    for (const char* name : {"IFRAME", "SPAN", "A", "B", "DIV"}) {
        const QString stripped = stripTag(page, name);
        const QString attributes = stripAttributesOfTag(page, name);
        if (!holdsName(page, QLatin1StringView(name))) {
            // Compares buffers, not text: an implicitly shared QString copy keeps the pointer,
            // while an equal string built anew fails. The page is const, so nothing detaches it in
            // between.
            check(stripped.constData() == page.constData());
            check(attributes.constData() == page.constData());
        }
    }
    stripTags(page);
    stripLinks(page);
    stripObjectsAndReplaceImages(page, flag);
    const QStringList prefixes{u"<div id=ad"_qs, u"<TABLE"_qs, u"<script"_qs, u"<style"_qs};
    stripTagBodies(page, prefixes);
    stripTagBodiesExcept(page, prefixes);

    htmlTitle(page);
    normalizedHtmlTitle(page);
    htmlBaseURL(page);
    htmlCanonicalURL(page);
    htmlFavIcon(page);
    htmlDate(page);
    htmlMetaAttributes(page);
    htmlMetaAttributesByConvertingEntitiesToCharacters(page);
    checkDistinct(htmlImages(page));
    checkDistinct(htmlEmbeddedObjects(page));
    checkDistinct(htmlStylesheetsAndScripts(page));
    htmlMetaKeywords(page);
    QString keywords, description, title, indexTitle;
    htmlMetaKeywords(page, &keywords, &description, &title, &indexTitle);
    stringByAddingBaseURL(page, u"http://h/\"<"_qs);
    stringBySettingBaseURL(page, flag ? QString() : u"b"_qs);

    // The calls below share this Url, so whatever one of them stores in it is the base the next
    // one gets.
    Url base;
    checkDistinct(htmlLinksBaseURL(page, &base));
    checkDistinct(filteredHtmlLinksBaseURL(page, &base, acceptAll, &base));
    checkDistinct(htmlLinksContaining(page, u"Next"_qs, flag, &base));
    checkDistinct(filteredHtmlLinksContaining(page, QString(), !flag, nullptr));
    bool set = false, feed = false;
    QString icon, refresh, robots, revisit;
    checkDistinct(htmlLinksAndFramesSet(page, &set, &base, &icon, &title, &refresh, &robots, &revisit, &feed));
    checkDistinct(htmlFramesBaseURL(page, nullptr));
    // No page may turn this on: it starts false and must still be so after the combined scan
    // above, which was given its address.
    check(!set);
    revisitAfter(revisit);
    refreshInterval(refresh);
    normalizedStringURL(page, flag);
    return 0;
}
