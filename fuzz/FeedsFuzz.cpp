// Reads random feeds and renders them. The first byte chooses how the rest is read:
// as UTF-8 as it stands, or as pieces of feed markup (roots, items, fields, CDATA,
// links, enclosures, references and active markup) that reach the reader's states.
// Checks: no crash; the feed page, the items' page and each item's page hold no
// script, frame, object, form or base element, no foreign meta or style element, no
// event-handler attribute and no link outside the allowed schemes, read as a
// browser reads them.
#include "markup/FeedReading.h"
#include "markup/FeedRendering.h"
#include "support/FeedPageChecks.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>

using namespace orvel;

namespace {

QString feedText(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return {};
    if (data[0] & 1) return QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    static const char16_t* pieces[] = {
        u"<rss>", u"</rss>", u"<feed>", u"</feed>", u"<rdf:RDF>", u"<channel>", u"<title>", u"</title>", u"<item>",
        u"</item>", u"<entry>", u"</entry>", u"<description>", u"</description>", u"<content type='html'>",
        u"<content type='xhtml'>", u"</content>", u"<content:encoded>", u"</content:encoded>", u"<summary>",
        u"</summary>", u"<link>", u"</link>", u"<link href='http://h/a'/>", u"<link rel='self' href='s'/>",
        u"<link href='javascript:x'/>", u"<author>", u"</author>", u"<name>", u"</name>", u"<dc:creator>",
        u"</dc:creator>", u"<pubDate>", u"</pubDate>", u"<dc:date>", u"</dc:date>", u"<category>", u"</category>",
        u"<enclosure url='http://h/e.mp3' length='10'/>", u"<enclosure url='jav&#x61;script:x' length='1 MB'/>",
        u"<![CDATA[", u"]]>", u"<script>", u"</script>", u"<img src=x onerror=y>", u"<a href=\"java\tscript:x\">",
        u"</a>", u"<iframe>", u"<span>", u"<meta http-equiv=refresh>", u"<base href=x>", u"<form>", u"<style>",
        u"&lt;", u"&gt;", u"&amp;", u"&quot;", u"&#x61;", u"&", u";", u"\"", u"'", u"<", u">", u"/", u"=",
        u"Tue, 10 Jun 2003 04:00:00 GMT", u"/path", u"&lt;a href=\"", u"Array", u" ", u"\n", u"x", u"on",
    };
    QString s;
    for (std::size_t k = 1; k < size; ++k) s += QStringView(pieces[data[k] % std::size(pieces)]);
    return s;
}

void checkPage(const QString& page) {
    const feed_checks::Findings f = feed_checks::check(page);
    if (!f.problems.empty()) {
        std::fprintf(stderr, "%s\n--- in ---\n%s\n", f.problems.front().c_str(), page.toUtf8().constData());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 64 * 1024) return 0;
    const QString feed = feedText(data, size);
    const Url url = Url::fromString(QStringLiteral("http://h/feed"));
    const QVariantList items = getItemsOfFeed(feed, url);
    const QString page = stringByConvertingFeed(feed, url, true);
    if (page.constData() != feed.constData() || page.isNull() != feed.isNull()) checkPage(page);
    checkPage(stringByConvertingItemsToDisplayHTML(items));
    for (const QVariant& item : items) checkPage(stringByConvertingItemToDisplayHTML(item.toMap()));
    return 0;
}
