/*
 * Feeds go in as text, and the item maps that getItemsOfFeed makes of them are compared value by
 * value under keys such as title, link and calendarDate. Most tests paste items into a small feed
 * with rss() and read them back through onlyItem(); the rest call isFeed, isFeedComplete,
 * simpleDecode and isEmptyFeedItem directly. Link handling also depends on a key in the shared
 * user defaults, so the test that sets it has to remove it again.
 */
#include "markup/FeedReading.h"

#include "markup/HtmlEntities.h"
#include "platform/UserDefaults.h"

#include "MarkupTestText.h"

#include <gtest/gtest.h>

#include <QDateTime>

using namespace orvel;

namespace {

// The items are pasted in as they stand, so a caller writes its own entities and may even leave an
// element open, as the enclosures test does.
QString rss(const QString& items) {
    return u"<?xml version='1.0'?><rss version='2.0'><channel><title>N</title>"_qs + items + u"</channel></rss>"_qs;
}

// A wrong count is recorded without stopping the test, so an empty list has to be caught here
// before first() is called on it.
QVariantMap onlyItem(const QString& feed, const Url& url = Url()) {
    const QVariantList items = getItemsOfFeed(feed, url);
    EXPECT_EQ(items.size(), 1);
    return items.isEmpty() ? QVariantMap() : items.first().toMap();
}

// A missing closing root tag leaves the text a feed, but an incomplete one. An rss element inside
// html or head does not count, since the root decides.
TEST(FeedReading, IsFeedAndIsFeedComplete) {
    struct Case {
        const char16_t* text;
        bool feed, complete;
    } cases[] = {
        {u"<?xml version='1.0'?><rss version='2.0'><channel></channel>", true, false},
        {u"<?xml version='1.0'?><rss version='2.0'><channel></channel></rss>", true, true},
        {u"<feed xmlns='http://www.w3.org/2005/Atom'><entry></entry></feed>", true, true},
        {u"<rdf:RDF xmlns:rdf='x'><item/></rdf:RDF>", true, true},
        {u"<html><body><rss></rss></body></html>", false, false},
        {u"<head><rss></rss></head>", false, false},
        {u"just text, no root", false, false},
        {u"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isFeed(q(c.text)), c.feed) << QString(q(c.text)).toStdString();
        // Starting from the opposite of the expected value makes a call that leaves the output
        // untouched fail.
        bool complete = !c.complete;
        EXPECT_EQ(isFeedComplete(q(c.text), &complete), c.feed);
        EXPECT_EQ(complete, c.complete) << QString(q(c.text)).toStdString();
        // The output pointer is optional: with null the call just has to return.
        isFeedComplete(q(c.text), nullptr);
    }
}

TEST(FeedReading, ReadsAnRssItem) {
    const QVariantMap item = onlyItem(rss(
        u"<item><title>A &amp;amp; B</title><link>http://h/a?x=1&amp;y=2</link>"
        "<description>&lt;p&gt;Hi&lt;/p&gt;</description><pubDate>Tue, 10 Jun 2003 04:00:00 GMT</pubDate></item>"_qs));
    // One level of escaping is removed: the double-escaped ampersand in the title comes out as
    // &amp; and not as a bare &.
    EXPECT_EQ(item.value("title").toString(), u"A &amp; B"_qs);
    EXPECT_EQ(item.value("link").toString(), u"http://h/a?x=1&y=2"_qs);
    EXPECT_EQ(item.value("description").toString(), u"<p>Hi</p>"_qs);
    EXPECT_EQ(item.value("date").toString(), u"Tue, 10 Jun 2003 04:00:00 GMT"_qs);
    // Compared in UTC, so the result does not depend on the zone of the machine.
    EXPECT_EQ(item.value("calendarDate").toDateTime().toUTC(),
              QDateTime(QDate(2003, 6, 10), QTime(4, 0), Qt::UTC));
    EXPECT_EQ(item.value("content").toString(), emptyString);
    EXPECT_EQ(item.value("author").toString(), emptyString);
    // A missing key and an empty string look alike through toString(), so absence has to be asked
    // for with contains().
    EXPECT_FALSE(item.contains("tags"));
    EXPECT_FALSE(item.contains("enclosures"));
}

TEST(FeedReading, FieldsOfOneItem) {
    // Atom entries sit in the same rss wrapper, so element names count here and not the root.
    // Among links, those with rel self, edit or service.post are passed over and the first
    // remaining one wins: of a1 and a2 it is a1. A repeated title also keeps its first value, and
    // published comes before updated. A name outside an author element gives no author.
    struct Case {
        const char16_t* item;
        const char* key;
        const char16_t* expected;
    } cases[] = {
        {u"<item><description><![CDATA[<b>x</b> &amp; y]]></description></item>", "description", u"<b>x</b> & y"},
        {u"<item><title><![CDATA[abc]]></title></item>", "title", u"abc"},
        {u"<entry><link rel='self' href='s'/><link href='a'/></entry>", "link", u"a"},
        {u"<entry><link rel='alternate' href='a1'/><link rel='alternate' href='a2'/></entry>", "link", u"a1"},
        {u"<entry><link rel='edit' href='e'/><link rel='service.post' href='p'/><link href='x&amp;y'/></entry>",
         "link", u"x&y"},
        {u"<entry><author><name>N</name><email>e</email></author></entry>", "author", u"N"},
        {u"<item><dc:creator>C</dc:creator></item>", "author", u"C"},
        {u"<item><name>not an author</name></item>", "author", u""},
        {u"<entry><content type='html'>&lt;b&gt;x&lt;/b&gt;</content></entry>", "content", u"<b>x</b>"},
        {u"<entry><content type='xhtml'><div><p>a <i>b</i></p></div></content></entry>", "content",
         u"<div><p>a <i>b</i></p></div>"},
        {u"<item><content:encoded>&lt;p&gt;c</content:encoded></item>", "content", u"<p>c"},
        {u"<entry><summary>s &amp; t</summary></entry>", "description", u"s & t"},
        {u"<item><title>first</title><title>second</title></item>", "title", u"first"},
        {u"<entry><published>P</published><updated>U</updated></entry>", "date", u"P"},
        {u"<item><dc:date>2003-06-10</dc:date></item>", "date", u"2003-06-10"},
        {u"<item><pubDate>x&amp;amp;y</pubDate></item>", "date", u"x&amp;y"},
        {u"<item><link>path</link></item>", "link", u"path"},
        {u"<item><link><a href=\"http://x/1\">t</a></link></item>", "link", u""},
        {u"<item><title>   </title></item>", "title", u""},
    };
    for (const Case& c : cases) {
        const QVariantMap item = onlyItem(rss(q(c.item)));
        EXPECT_EQ(item.value(c.key).toString(), q(c.expected)) << QString(q(c.item)).toStdString();
    }
}

TEST(FeedReading, LinksResolvedAndUnwrapped) {
    const Url feed = Url::fromString(u"http://h/feed"_qs);
    struct Case {
        const char16_t* link;
        const char16_t* expected;
    } cases[] = {
        {u"/path", u"http://h/path"},
        {u"path", u"path"},
        {u"&lt;a href=&quot;http://x/1&quot;&gt;t", u"http://x/1"},
        {u"&lt;a href=http://x/2 title=t&gt;", u"http://x/2"},
        {u"&lt;a href=http://x/3&gt;", u"http://x/3"},
        {u"&lt;a href=http://x/4", u"<a href=http://x/4"},
        {u"http://news.example/news/url?sa=t&amp;url=http://x/5&amp;cid=7", u"http://news.example/news/url?sa=t&url=http://x/5&cid=7"},
    };
    for (const Case& c : cases) {
        const QVariantMap item = onlyItem(rss(u"<item><link>"_qs + q(c.link) + u"</link></item>"_qs), feed);
        EXPECT_EQ(item.value("link").toString(), q(c.expected)) << QString(q(c.link)).toStdString();
    }
}

TEST(FeedReading, AggregatorRedirectsUnwrappedOnceTheHostIsSet) {
    // The user defaults live in the private config folder the feed page tests set up.
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // The value comes first and the key second.
    defaults.setString(u"news.example"_qs, u"FeedRedirectHost"_qs);
    // Scheme and host match in either case, and the target ends at the next ampersand, which drops
    // cid=7. In the second row url=x is passed over for the later url that holds a full address.
    // Without such a parameter, or on another host, the link is left alone.
    struct Case {
        const char16_t* link;
        const char16_t* expected;
    } cases[] = {
        {u"HTTP://NEWS.EXAMPLE/news/url?sa=t&amp;url=http://x/5&amp;cid=7&amp;z", u"http://x/5"},
        {u"http://news.example/news/url?url=x&amp;url=https://x/6", u"https://x/6"},
        {u"http://news.example/news/url?q=1", u"http://news.example/news/url?q=1"},
        {u"http://other.example/news/url?sa=t&amp;url=http://x/7", u"http://other.example/news/url?sa=t&url=http://x/7"},
    };
    for (const Case& c : cases) {
        const QVariantMap item = onlyItem(rss(u"<item><link>"_qs + q(c.link) + u"</link></item>"_qs));
        EXPECT_EQ(item.value("link").toString(), q(c.expected)) << QString(q(c.link)).toStdString();
    }
    // The defaults outlive this test; a host left behind would change the news.example case of the
    // test above if that ran later.
    defaults.removeObjectForKey(u"FeedRedirectHost"_qs);
}

TEST(FeedReading, EnclosuresTagsAndDroppedItems) {
    const QVariantList items = getItemsOfFeed(rss(
        u"<item><title>1</title><enclosure url='u?a=1&amp;b' length='10' type='audio/mpeg'/>"
        "<enclosure url='v'/><enclosure length='3'/><category>x</category><category>y &amp; z</category></item>"
        "<item><title>2</title><description>Array</description></item>"
        "<item><title>3</title></item><item><title>unclosed"_qs));
    // Four items are written but two come back: the one whose description is just Array and the
    // unclosed last one are dropped. The indexing below needs this count, so a mismatch ends the
    // test.
    ASSERT_EQ(items.size(), 2);
    const QVariantMap first = items[0].toMap();
    const QVariantList enclosures = first.value("enclosures").toList();
    ASSERT_EQ(enclosures.size(), 2);
    // The type attribute is not passed on, and the third enclosure, which has no url, is missing
    // from the list.
    EXPECT_EQ(enclosures[0].toMap(), (QVariantMap{{"url", u"u?a=1&b"_qs}, {"length", u"10"_qs}}));
    EXPECT_EQ(enclosures[1].toMap(), (QVariantMap{{"url", u"v"_qs}}));
    EXPECT_EQ(first.value("tags").toStringList(), (QStringList{u"x"_qs, u"y & z"_qs}));
    EXPECT_EQ(items[1].toMap().value("title").toString(), u"3"_qs);
    EXPECT_FALSE(items[1].toMap().contains("tags"));
    // No date or an unreadable one: the current date.
    const QDateTime now = QDateTime::currentDateTime();
    // The item was read shortly before now was taken, so the times differ by the run time, and a
    // minute leaves room for a slow machine.
    EXPECT_LE(std::abs(items[1].toMap().value("calendarDate").toDateTime().secsTo(now)), 60);

    EXPECT_TRUE(getItemsOfFeed(u"<html><rss><item><title>x</title></item></rss></html>"_qs).isEmpty());
    EXPECT_TRUE(getItemsOfFeed(QString()).isEmpty());
}

TEST(FeedReading, ATitleInsideContentReadsItsOwnCleanText) {
    // The content's range covers the title's units: decoding one in place would
    // leave stale units for the other.
    const QVariantMap item = onlyItem(
        u"<feed xmlns='http://www.w3.org/2005/Atom'><entry><content type='xhtml'><div><title>T &amp; U</title>"
        "<p>x &lt; y</p></div></content></entry></feed>"_qs);
    EXPECT_EQ(item.value("title").toString(), u"T & U"_qs);
    EXPECT_EQ(item.value("content").toString(), u"<div><title>T & U</title><p>x < y</p></div>"_qs);
}

TEST(FeedReading, SimpleDecodeTriesOneReferenceByTheSemicolon) {
    // Only full references to the basic characters are decoded, in a single pass: &amp;lt; gives
    // &lt; and stops there. Note that x&lt;y;z stays unchanged, whereas
    // stringByConvertingStandardEntitiesToCharacters turns the similar &lt;a; into <a;.
    struct Case {
        const char16_t* in;
        const char16_t* out;
    } cases[] = {
        {u"a &lt; b", u"a < b"},        {u"x&lt;y;z", u"x&lt;y;z"},     {u"&quot;q&quot;", u"\"q\""},
        {u"a &amp; b &gt; c", u"a & b > c"}, {u"&eacute; &#65;", u"&eacute; &#65;"}, {u"&lt", u"&lt"},
        {u"&amp;lt;", u"&lt;"},
    };
    for (const Case& c : cases) {
        QString s = q(c.in);
        unichar* units = reinterpret_cast<unichar*>(s.data());
        // The units are overwritten in place and the result serves as the new length: a &lt; b
        // shrinks from 8 units to 5, and the stale tail is cut off.
        s.truncate(simpleDecode(units, 0, s.size()));
        EXPECT_EQ(s, q(c.out)) << QString(q(c.in)).toStdString();
    }
}

TEST(FeedReading, IsEmptyFeedItem) {
    // An item is empty when its texts are blank or merely repeat the title. Case, the exclamation
    // mark and an iframe element make no difference to that comparison, but content of its own
    // does, even beside a description equal to the title.
    struct Case {
        QVariantMap item;
        bool empty;
    } cases[] = {
        {{{"content", u""_qs}, {"description", u"   "_qs}}, true},
        {{{"title", u"News"_qs}, {"description", u"news"_qs}}, true},
        {{{"title", u"News!"_qs}, {"description", u"news"_qs}}, true},
        {{{"title", u"News"_qs}, {"description", u"<iframe src=x></iframe>News"_qs}}, true},
        {{{"title", u"News"_qs}, {"description", u"Other"_qs}}, false},
        {{{"description", u"text"_qs}}, false},
        {{{"title", u"T"_qs}, {"content", u"text"_qs}, {"description", u"T"_qs}}, false},
        {{}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(isEmptyFeedItem(c.item), c.empty);
}

}  // namespace
