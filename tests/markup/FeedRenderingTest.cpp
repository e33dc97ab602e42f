/*
 * Feeds and item maps are turned into HTML pages here and compared with exact markup, or handed to
 * feed_checks::check, which must report no problems. Raw feed text goes through the converting
 * functions directly or through getItemsOfFeed first, so both routes to a page are covered. The
 * pages depend on a style sheet path in the user defaults, which a global environment directs to a
 * temporary folder before the first test. A test that sets the path must remove it, because the
 * exact comparisons expect a page without a sheet.
 */
#include "markup/FeedRendering.h"

#include "markup/FeedReading.h"
#include "platform/UserDefaults.h"
#include "support/FeedPageChecks.h"

#include "MarkupTestText.h"

#include <gtest/gtest.h>
#include <unicode/timezone.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <memory>
#include <thread>

using namespace orvel;

namespace {

// While this key names a sheet, pages carry a link or style element, so it has to be unset outside
// the round trip test.
const QString StyleSheetKey = u"FeedStyleSheetPath"_qs;
// The opening that the expected pages share, up to where a title, an author or the end of the head
// follows.
const QLatin1StringView PageHead(
    "<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"/>\n");

// The user defaults live in a private config folder for the whole program.
class FeedDefaultsHome : public testing::Environment {
public:
    // Runs before the first test body, so the variable is in place by the time a test asks for the
    // defaults. It stays set for the rest of the process.
    void SetUp() override {
        dir_ = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", dir_->path().toUtf8());
    }
    void TearDown() override {
        UserDefaults::standardUserDefaults().removeObjectForKey(StyleSheetKey);
        // The folder still exists at this point: it is deleted with dir_, when the environment
        // itself is destroyed.
        UserDefaults::standardUserDefaults().synchronize();
    }

private:
    std::unique_ptr<QTemporaryDir> dir_;
};
// The initializer does the work: it registers the environment before main starts, as GoogleTest
// needs it before the tests are run. GoogleTest then owns the object, so nothing here deletes it.
// The variable is not read again, hence the attribute.
[[maybe_unused]] testing::Environment* const feedDefaultsHome =
    testing::AddGlobalTestEnvironment(new FeedDefaultsHome);

// The link comes first here but fifth in AppendItem2Feed. The arguments are nearly all strings, so
// a mix-up would still compile.
QString item(const QString& link, const QString& title, const QString& content, const QString& description,
             const QString& date, const QString& author, const QVariantList& enclosures = {}) {
    QString html = emptyString;
    AppendItem2Feed(&html, title, content, description, link, date, author, {}, enclosures);
    return html;
}

TEST(FeedRendering, TheFourHeads) {
    // The link decides between an anchor and a plain title, and a javascript address counts as no
    // link. Date and author share one line, joined by a dash when both are there; with neither, or
    // with an empty author, the font element is left out. The word someday cannot be read as a
    // date and is printed as it stands.
    struct Case {
        QString link, date, author;
        const char16_t* expected;
    } cases[] = {
        {u"u"_qs, {}, {},
         u"\n<div class=\"feed_header\"><a class=\"feed_link\" href=\"u\">T</a><br/></div><div "
         u"class=\"feed_article\">\nC\n</div>\n"},
        {u"u"_qs, u"someday"_qs, u"A"_qs,
         u"\n<div class=\"feed_header\"><a class=\"feed_link\" href=\"u\">T</a><br/><font class=\"feed_date\">A - "
         u"someday</font></div><div class=\"feed_article\">\nC\n</div>\n"},
        {{}, {}, u""_qs, u"\n<div class=\"feed_header\">T<br/></div><div class=\"feed_article\">\nC\n</div>\n"},
        {{}, {}, u"A"_qs,
         u"\n<div class=\"feed_header\">T<br/><font class=\"feed_date\">A</font></div><div "
         u"class=\"feed_article\">\nC\n</div>\n"},
        {u"javascript:alert(1)"_qs, u"someday"_qs, {},
         u"\n<div class=\"feed_header\">T<br/><font class=\"feed_date\">someday</font></div><div "
         u"class=\"feed_article\">\nC\n</div>\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(item(c.link, u"T"_qs, u"C"_qs, {}, c.date, c.author), q(c.expected));
    QString none;
    // Without a target there is nothing to append to, and the call just has to return.
    AppendItem2Feed(nullptr, u"T"_qs, {}, {}, {}, {}, {}, {}, {});
}

TEST(FeedRendering, TheDateLineWithAFormattedDate) {
    // A fresh thread builds its own formatter, with the locale and zone pinned here.
    QString html;
    const QLocale saved;
    // createDefault hands over a copy that the caller owns, which is why it goes into a
    // unique_ptr.
    std::unique_ptr<icu::TimeZone> savedZone(icu::TimeZone::createDefault());
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // ICU takes ownership of the zone passed to adoptDefault, so it must not be deleted here.
    // setDefault further down copies instead, and savedZone keeps its own object.
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("UTC"));
    // The join has to come before the locale and zone are restored: the thread reads both, and
    // html may be compared only once it has finished.
    std::thread([&] { html = item({}, u"T"_qs, u"C"_qs, {}, u"Tue, 10 Jun 2003 04:00:00 GMT"_qs, u"A"_qs); })
        .join();
    icu::TimeZone::setDefault(*savedZone);
    QLocale::setDefault(saved);
    // The comparison stops after the seconds, because the space before AM is not the same
    // character in all ICU data.
    EXPECT_TRUE(html.contains(u"<font class=\"feed_date\">A - Jun 10, 2003, 4:00:00"_qs)) << html.toStdString();
}

TEST(FeedRendering, TextFallbackStrippingAndEnclosures) {
    // Empty content makes the description stand in for it.
    EXPECT_TRUE(item({}, u"T"_qs, u""_qs, u"D"_qs, {}, {}).contains(u"\nD\n"_qs));
    // The iframe disappears altogether, while the span loses its tags and keeps its text.
    EXPECT_TRUE(item({}, u"T"_qs, u"<iframe src=x></iframe><span>s</span>"_qs, {}, {}, {})
                    .contains(u"feed_article\">\ns\n</div>"_qs));
    // The link text is the last part of the path. A plain number gets the word bytes, so 1024
    // becomes (1024 bytes), while 1 MB is printed as given. A length of 0, an empty one and a
    // missing one show no size.
    const QVariantList enclosures = {
        QVariantMap{{"url", u"http://h/a/one.mp3"_qs}, {"length", u"1024"_qs}},
        QVariantMap{{"url", u"http://h/two.mp3"_qs}, {"length", u"1 MB"_qs}},
        QVariantMap{{"url", u"http://h/three"_qs}, {"length", u"0"_qs}},
        QVariantMap{{"url", u"http://h/four"_qs}, {"length", u""_qs}},
        QVariantMap{{"url", u"http://h/five"_qs}},
    };
    // Matching the end of the output also fixes the place of the list: after the content and still
    // inside the article element.
    EXPECT_TRUE(item({}, u"T"_qs, u"C"_qs, {}, {}, {}, enclosures)
                    .endsWith(u"\nC\n<div class=\"feed_enclosures\"><p>\n"
                              "<a class=\"feed_enclosure\" href=\"http://h/a/one.mp3\">one.mp3</a>&nbsp;(1024 bytes)<br/>\n"
                              "<a class=\"feed_enclosure\" href=\"http://h/two.mp3\">two.mp3</a>&nbsp;(1 MB)<br/>\n"
                              "<a class=\"feed_enclosure\" href=\"http://h/three\">three</a><br/>\n"
                              "<a class=\"feed_enclosure\" href=\"http://h/four\">four</a><br/>\n"
                              "<a class=\"feed_enclosure\" href=\"http://h/five\">five</a><br/>\n"
                              "</p></div>\n</div>\n"_qs));
}

TEST(FeedRendering, FeedPages) {
    const QString page = u"<html><head><title>x</title></head><body><rss></rss></body></html>"_qs;
    const QString converted = stringByConvertingFeedToDisplayHTMLUsingLinkedStyleSheet(page, true);
    // Two pointers are compared, not two texts: a page that is not a feed must come back as the
    // same string data.
    EXPECT_EQ(converted.constData(), page.constData());

    const QString feed =
        u"<?xml version='1.0'?><rss version='2.0'><channel><title>N &amp;amp; M</title><item><title>T</title>"
        "<link>/a</link><description>D</description></item></channel></rss>"_qs;
    const QString html = stringByConvertingFeed(feed, Url::fromString(u"http://h/feed"_qs), true);
    EXPECT_EQ(html,
              PageHead + u"<title>N &amp; M</title>\n</head>\n<body><div class=\"page_header\"><div "
                         "class=\"page_title\"><nobr>N &amp; M</nobr></div></div>\n"
                         "\n<div class=\"feed_header\"><a class=\"feed_link\" href=\"http://h/a\">T</a><br/></div>"
                         "<div class=\"feed_article\">\nD\n</div>\n\n</body>\n</html>"_qs);
    // No title: the head ends at the first closing tag of an item; no items: no body.
    EXPECT_TRUE(stringByConvertingFeedToDisplayHTMLUsingLinkedStyleSheet(u"<rss><item><title>T</title></item></rss>"_qs, false)
                    .startsWith(PageHead + u"</head>\n<body>\n"_qs));
    EXPECT_EQ(stringByConvertingFeedToDisplayHTMLUsingLinkedStyleSheet(u"<rss></rss>"_qs, false),
              PageHead + u"\n</head>\n</html>"_qs);
}

TEST(FeedRendering, StyleSheetRoundTrip) {
    QTemporaryDir dir;
    // The space in the name makes the path differ from its form in a file URL, so the link has to
    // be converted back correctly for the sheet to be found.
    const QString path = dir.path() + u"/my sheet.feeds.stylesheet.css"_qs;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("body { color: red; }");
    file.close();
    UserDefaults::standardUserDefaults().setString(path, StyleSheetKey);
    const QString feed = u"<rss><channel><title>N</title><item><title>T</title></item></channel></rss>"_qs;
    const QString linked = stringByConvertingFeedToDisplayHTMLUsingLinkedStyleSheet(feed, true);
    const QString inlined = stringByConvertingFeedToDisplayHTMLUsingLinkedStyleSheet(feed, false);
    EXPECT_TRUE(linked.contains(u"<link rel=\"stylesheet\" type=\"text/css\" href=\"file://localhost/"_qs));
    EXPECT_TRUE(inlined.contains(u"<style type=\"text/css\"><!--body { color: red; }--></style>\n"_qs));
    // Replacing the link afterwards must give exactly the page that would have been made with the
    // sheet inlined from the start.
    EXPECT_EQ(stringByReplacingLinkedStyleSheet(linked), inlined);
    // With no link to replace, the same string data comes back instead of a copy.
    EXPECT_TRUE(stringByReplacingLinkedStyleSheet(inlined).isSharedWith(inlined));
    // The inlined page is the one that holds a style element, and it is checked with the extra
    // argument 1.
    EXPECT_EQ(feed_checks::check(inlined, 1).problems, std::vector<std::string>{});
    EXPECT_EQ(feed_checks::check(linked).problems, std::vector<std::string>{});

    // The sheet gone: the link is simply removed.
    QFile::remove(path);
    // The linked page was made while the file existed, so its link now points at nothing.
    const QString withoutSheet = stringByReplacingLinkedStyleSheet(linked);
    EXPECT_FALSE(withoutSheet.contains(u"<link"_qs));
    EXPECT_FALSE(withoutSheet.contains(u"<style"_qs));
    UserDefaults::standardUserDefaults().removeObjectForKey(StyleSheetKey);
    // With the key gone, asking for the sheet gives a null string.
    EXPECT_TRUE(linkableFeedStyleSheet().isNull());
}

TEST(FeedRendering, ItemPages) {
    // The content is empty and the author holds quotes, so these pages also exercise the fallback
    // to the description and the escaping in attributes.
    const QVariantMap it{{"title", u"T"_qs},
                         {"description", u"D"_qs},
                         {"content", u""_qs},
                         {"author", u"A \"B\""_qs},
                         {"date", u"someday"_qs},
                         {"link", u"http://h/x"_qs},
                         {"enclosures", QVariantList{QVariantMap{{"url", u"http://h/e.mp3"_qs}}}}};
    // The searchable form drops the date line and the enclosures; the author goes into a meta
    // element, where the quotes must become &quot;.
    const QString searchable = stringByConvertingItemToSearchableHTML(it);
    EXPECT_TRUE(searchable.startsWith(PageHead + u"<meta name=\"author\" content=\"A &quot;B&quot;\"/></head>\n<body>\n"_qs));
    EXPECT_FALSE(searchable.contains(u"feed_date"_qs));
    EXPECT_FALSE(searchable.contains(u"feed_enclosures"_qs));
    const QString display = stringByConvertingItemToDisplayHTML(it);
    // In running text the same quotes stay as they are.
    EXPECT_TRUE(display.contains(u"<font class=\"feed_date\">A \"B\" - someday</font>"_qs));
    EXPECT_TRUE(display.contains(u"feed_enclosures"_qs));
    EXPECT_TRUE(display.endsWith(u"\n</body>\n</html>"_qs));

    // The second map has a title and nothing else, so missing keys must not stop a page from being
    // made.
    const QVariantList items = {it, QVariantMap{{"title", u"U"_qs}}};
    const QString all = stringByConvertingItemsToDisplayHTML(items);
    // A page of several items has no author element in its head, even though the first item names
    // one.
    EXPECT_TRUE(all.startsWith(PageHead + u"</head>\n<body>\n"_qs));
    // The class name occurs once per item, so counting it counts the items.
    EXPECT_EQ(all.count(u"feed_header"_qs), 2);
    const QString allSearchable = stringByConvertingItemsToSearchableHTML(items);
    EXPECT_FALSE(allSearchable.contains(u"feed_date"_qs));
    EXPECT_EQ(allSearchable.count(u"feed_header"_qs), 2);
}

TEST(FeedRendering, SanitizerKeepsFormattingOnly) {
    // Attributes are judged after decoding: jav&#x61;script and a script scheme split by a tab
    // both lose the address while the element stays. Script and style go together with their text,
    // but the text after them is kept. Tags left open are closed in the right order and stray
    // closing tags vanish. A last tag without its bracket is no tag, so its opening bracket is
    // escaped and the rest shows as text.
    struct Case {
        const char16_t* in;
        const char16_t* out;
    } cases[] = {
        {u"<p class=x onclick=y>a &amp; b &eacute; & c</p>", u"<p>a &amp; b &eacute; &amp; c</p>"},
        {u"<a href='http://h/?a=1&amp;b=2' target=_blank>x</a>", u"<a href=\"http://h/?a=1&amp;b=2\">x</a>"},
        {u"<a href='jav&#x61;script:alert(1)'>x</a>", u"<a>x</a>"},
        {u"<img src=\"java\tscript:x\" alt='a\"b' width=3>", u"<img alt=\"a&quot;b\" width=\"3\">"},
        {u"<script>alert(1)</script><style>p{}</style><!-- r --><![CDATA[d]]>t", u"t"},
        {u"<b>open <i>nested</b> after", u"<b>open <i>nested</i></b> after"},
        {u"</div></div>x", u"x"},
        {u"ok <img src=x onerror=alert(1)", u"ok &lt;img src=x onerror=alert(1)"},
        {u"<iframe src=x></iframe><form><input></form><meta http-equiv=refresh content=0><base href=x>", u""},
    };
    for (const Case& c : cases) EXPECT_EQ(sanitizedFeedHTML(q(c.in)), q(c.out)) << QString(q(c.in)).toStdString();
}

// Feeds that try to put active content into the page.
const char16_t* const InjectionFeeds[] = {
    u"<rss><channel><title>&lt;script&gt;alert(1)&lt;/script&gt;</title><item><title>&lt;b onmouseover=x&gt;"
    u"</title><description>&lt;script&gt;alert(1)&lt;/script&gt;&lt;img src=x onerror=alert(1)&gt;"
    u"&lt;a href=\"javascript:alert(1)\"&gt;j&lt;/a&gt;</description></item></channel></rss>",
    u"<rss><item><link>javascript:alert(1)</link><title>t</title><description><![CDATA[<meta http-equiv=refresh "
    u"content='0;url=http://evil'><base href='http://evil/'><form action='http://evil'><input></form>"
    u"<object data=x></object><embed src=x><style>body{}</style><iframe src=x></iframe>]]></description></item></rss>",
    u"<rss><item><link>jav&amp;#x61;script:alert(1)</link><title>t</title><content:encoded><![CDATA[<a "
    u"href='jav&#x61;script:x'>a</a><a href='java\tscript:x'>b</a><img src=' javascript:x'><a href=\"&#1;javascript:x\">c"
    u"</a>]]></content:encoded></item></rss>",
    u"<rss><item><link>http://h/\" onmouseover=\"alert(1)</link><title>t</title><dc:creator>a\" onload=\"x</dc:creator>"
    u"<enclosure url='javascript:alert(1)' length='1'/><enclosure url='http://h/\"&gt;&lt;script&gt;x' length='&lt;b&gt;'/>"
    u"</item></rss>",
    u"<feed><entry><title>t</title><content type='html'>ok &lt;img src=x onerror=alert(1)</content></entry></feed>",
    u"<feed><entry><title>t</title><content type='xhtml'><div><svg onload='x'><script>y</script></svg>"
    u"<a href='data:text/html,x'>d</a><p style='x' onclick='y'>p</p></div></content></entry></feed>",
};

TEST(FeedRendering, InjectionFixturesGiveSafePages) {
    for (const char16_t* feed : InjectionFeeds) {
        const QString text = q(feed);
        const QString page = stringByConvertingFeedToDisplayHTMLUsingLinkedStyleSheet(text, true);
        EXPECT_EQ(feed_checks::check(page).problems, std::vector<std::string>{}) << page.toStdString();
        // Items are also rendered one by one from their maps, as an item page puts the author into
        // its head.
        for (const QVariant& it : getItemsOfFeed(text)) {
            const QString itemPage = stringByConvertingItemToDisplayHTML(it.toMap());
            EXPECT_EQ(feed_checks::check(itemPage).problems, std::vector<std::string>{}) << itemPage.toStdString();
        }
    }
    // A quote in a link or an author stays inside its attribute.
    const QVariantMap quoted = getItemsOfFeed(q(InjectionFeeds[3])).first().toMap();
    const QString page = stringByConvertingItemToDisplayHTML(quoted);
    EXPECT_TRUE(page.contains(u"<meta name=\"author\" content=\"a&quot; onload=&quot;x\"/>"_qs)) << page.toStdString();
    EXPECT_TRUE(page.contains(u"href=\"http://h/&quot; onmouseover=&quot;alert(1)\""_qs)) << page.toStdString();
    // The trailing unclosed tag is text.
    const feed_checks::Findings trailing = feed_checks::check(
        stringByConvertingFeedToDisplayHTMLUsingLinkedStyleSheet(q(InjectionFeeds[4]), true));
    // The searched text has a real opening bracket, although the sanitizer writes it as &lt;, so
    // it is the decoded text that is compared.
    EXPECT_NE(trailing.text.find("ok <img src=x onerror=alert(1)"), std::string::npos) << trailing.text;
}

TEST(FeedRendering, ParserFixturesReadAndRenderSafely) {
    const QString root = u"/usr/share/gocode/src/github.com/mmcdole/gofeed/testdata/parser"_qs;
    // These samples come from a system package; without it the test is skipped and does not fail.
    if (!QDir(root).exists()) GTEST_SKIP() << "golang-github-mmcdole-gofeed-dev is not installed";
    int files = 0, items = 0;
    for (const char* kind : {"rss", "atom"}) {
        QDirIterator it(root + u'/' + QLatin1StringView(kind), {u"*.xml"_qs}, QDir::Files);
        while (it.hasNext()) {
            QFile file(it.next());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            // The bytes are read as UTF-8 whatever the XML declaration says, and invalid ones
            // become replacement characters.
            const QString text = QString::fromUtf8(file.readAll());
            ++files;
            const QVariantList read = getItemsOfFeed(text, Url::fromString(u"http://h/feed"_qs));
            items += static_cast<int>(read.size());
            // The same text is rendered twice, as a feed page and below as a list of the items
            // already read, since both kinds of page must pass the check.
            const QString page = stringByConvertingFeed(text, Url::fromString(u"http://h/feed"_qs), true);
            EXPECT_EQ(feed_checks::check(page).problems, std::vector<std::string>{}) << file.fileName().toStdString();
            const QString all = stringByConvertingItemsToDisplayHTML(read);
            EXPECT_EQ(feed_checks::check(all).problems, std::vector<std::string>{}) << file.fileName().toStdString();
        }
    }
    // The lower bounds keep the test from passing without work, for instance when the folders are
    // there but hold no matching files.
    EXPECT_GT(files, 100);
    EXPECT_GT(items, 50);
}

}  // namespace
