/*
 * Checks the functions that read a page's title, base, links, meta values, images and scripts out
 * of its markup, and those that insert or replace its base tag. The tests pass small literal
 * inputs to free functions and compare what comes back. Null and empty are told apart where the
 * answers differ, and equal buffer pointers stand for "input returned untouched". A shared fixture
 * redirects log messages into one list, so a test can count what a call logged. Several tests put
 * a matching tag after the body tag to pin down which scans stop there.
 */
#include "markup/RetrieveHandlers.h"
#include "platform/Log.h"

#include "MarkupTestText.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace orvel;

namespace {

using testsupport::captureLog;
using testsupport::logged;

// The list of logged messages outlives a test, so it is emptied before the sink goes in; otherwise
// a count could include messages of an earlier test.
class RetrieveHandlers : public ::testing::Test {
protected:
    void SetUp() override {
        logged.clear();
        setLogSink(captureLog);
    }
    // gtest runs this even after a fatal failure, so the capturing sink does not outlast the test
    // that installed it.
    void TearDown() override { setLogSink(nullptr); }
};

// A null expected pointer stands for a null string. QString's == treats null and empty as equal,
// so nullness is compared first and the text only when some is expected. The page argument just
// labels failures.
void expectValue(const QString& actual, const char16_t* expected, const QString& page) {
    EXPECT_EQ(actual.isNull(), expected == nullptr) << page.toStdString() << " gave " << actual.toStdString();
    if (expected) {
        EXPECT_EQ(actual, q(expected)) << page.toStdString();
    }
}

TEST_F(RetrieveHandlers, Title) {
    const QString page = u"<head><title> A &amp; B </title></head>"_qs;
    // The raw title keeps its entity and outer spaces; the normalized form decodes the one and
    // trims the other.
    EXPECT_EQ(htmlTitle(page), u" A &amp; B "_qs);
    EXPECT_EQ(normalizedHtmlTitle(page), u"A & B"_qs);
    // Of the runs a, x and b inside this title, only the last is returned.
    EXPECT_EQ(htmlTitle(u"<title>a<b>x</b>b</title>"_qs), u"b"_qs);
    // No title, a title after the body tag and a null page give an empty string that is not null,
    // which the comparison alone would not show.
    for (const QString& none : {u"<p>x</p>"_qs, u"<body><title>t</title>"_qs, QString()}) {
        EXPECT_EQ(htmlTitle(none), u""_qs);
        EXPECT_FALSE(htmlTitle(none).isNull());
        EXPECT_FALSE(normalizedHtmlTitle(none).isNull());
    }
}

TEST_F(RetrieveHandlers, BaseCanonicalAndFavIcon) {
    // A base tag without HREF is passed over, so the second one supplies the URL.
    EXPECT_EQ(htmlBaseURL(u"<base target=t><base href=http://h/d/>"_qs).absoluteString(), u"http://h/d/"_qs);
    // An invalid first base ends the scan.
    EXPECT_TRUE(htmlBaseURL(u"<base href=#x><base href=http://h/>"_qs).isNull());
    // The fragment-only base was refused silently, while the file URL below is refused with one
    // message. The order matters: the count of 1 relies on nothing having been logged so far.
    EXPECT_TRUE(logged.isEmpty());
    EXPECT_TRUE(htmlBaseURL(u"<base href=file:///x><base href=http://h/>"_qs).isNull());
    EXPECT_EQ(logged.size(), 1);
    EXPECT_TRUE(htmlBaseURL(u"<body><base href=http://h/>"_qs).isNull());

    // REL is compared without regard to case but must be the one word. A fragment HREF is skipped
    // here instead of ending the scan, unlike for the base: #top is passed over and b is taken.
    const std::pair<const char16_t*, const char16_t*> canonical[] = {
        {u"<link rel=\"Canonical\" href=\"http://h/a\">", u"http://h/a"},
        {u"<link rel=\"canonical alternate\" href=a>", nullptr},
        {u"<link rel=canonical href=#top><link rel=canonical href=b>", u"b"},
        {u"<body><link rel=canonical href=b>", nullptr},
    };
    for (const auto& [page, expected] : canonical) expectValue(htmlCanonicalURL(q(page)), expected, q(page));

    // This scan goes on past the body tag and roots a relative name, f.ico becoming /f.ico. REL
    // "icon" alone is not enough.
    expectValue(htmlFavIcon(u"<body><link rel='shortcut icon' href=f.ico>"_qs), u"/f.ico", u"after body"_qs);
    expectValue(htmlFavIcon(u"<link rel=icon href=f.ico>"_qs), nullptr, u"plain icon"_qs);
}

TEST_F(RetrieveHandlers, Date) {
    // HTTP-EQUIV counts even beside an unrelated NAME, but "datetime" is no date name. Empty
    // content lets the scan move on, which is how d5 is found; in the last row the body tag stops
    // it before d6.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"<meta name=DC.Date.Created content=2001-01-01>", u"2001-01-01"},
        {u"<meta name=article_date content=d1>", u"d1"},
        {u"<meta name=pubdate content=d2>", u"d2"},
        {u"<meta name=x http-equiv=Last-Modified content=d3>", u"d3"},
        {u"<meta name=datetime content=d4>", nullptr},
        {u"<meta name=date content=''><meta name=updated content=d5>", u"d5"},
        {u"<meta name=date content=' '><body><meta name=date content=d6>", nullptr},
    };
    for (const auto& [page, expected] : cases) expectValue(htmlDate(q(page)), expected, q(page));
}

TEST_F(RetrieveHandlers, MetaValues) {
    const QString page =
        u"<meta name=keywords content='a, b'><meta NAME=DC.Keywords content=c><meta name=keywords>"
        u"<meta name=description content=d><meta name=IndexTitle content=I><meta http-equiv=refresh content='5;url=x'>"
        u"<meta name=author content=au><body><meta name=keywords content=late>"_qs;
    // Both keyword names contribute, joined by a space: "a, b" and "c". The tag without CONTENT
    // adds nothing, and the one after the body tag is not reached.
    EXPECT_EQ(htmlMetaKeywords(page), u"a, b c"_qs);
    EXPECT_EQ(htmlMetaDescription(page), u"d"_qs);
    EXPECT_EQ(htmlMetaIndexTitle(page), u"I"_qs);
    EXPECT_EQ(htmlMetaRefresh(page), u"5;url=x"_qs);
    EXPECT_EQ(htmlMetaHTTPEquiv(page, u"REFRESH"_qs), u"5;url=x"_qs);
    EXPECT_EQ(htmlMetaAttributeWithName(page, u"Author"_qs), u"au"_qs);
    EXPECT_EQ(htmlMetaAuthor(page), u"au"_qs);
    EXPECT_TRUE(htmlMetaAttributeWithName(page, QString()).isNull());
    // A missing meta value is null, whereas a missing title element gives an empty string.
    EXPECT_TRUE(htmlMetaTitle(page).isNull());
    EXPECT_TRUE(htmlMetaCopyright(page).isNull());
    // CONTENT is read markup-aware, and not at all from a tag of under 13 units.
    EXPECT_EQ(htmlMetaDate(u"<meta name=date content='<b>x</b>'>"_qs), u"<b>x</b>"_qs);
    // This tag has 16 units, so the length limit plays no part: an empty name matches nothing, not
    // even a tag without NAME.
    EXPECT_TRUE(htmlMetaAttributeWithName(u"<meta content=a>"_qs, u""_qs).isNull());
}

TEST_F(RetrieveHandlers, KeywordsDescriptionTitle) {
    QString keywords, description, title, indexTitle;
    htmlMetaKeywords(u"<meta name=keywords content=x><meta name=dc.keywords content=y><meta name=description "
                     u"content=d1><meta name=description content=d2><title>T</title><meta name=title content=M>"
                     u"<meta name=indextitle content=I>"_qs,
                     &keywords, &description, &title, &indexTitle);
    // Here the DC name replaces the plain one, while the form that returns keywords joins them.
    // Descriptions are still joined.
    EXPECT_EQ(keywords, u"y"_qs);
    EXPECT_EQ(description, u"d1 d2"_qs);
    EXPECT_EQ(title, u"T"_qs);
    EXPECT_EQ(indexTitle, u"I"_qs);
    // Outputs that are not wanted may be null. Between a title element and a meta title the
    // earlier one wins, but DC.title replaces either, so M, T, D ends as D.
    htmlMetaKeywords(u"<meta name=title content=M><title>T</title><meta name=DC.title content=D>"_qs, nullptr,
                     nullptr, &title, nullptr);
    EXPECT_EQ(title, u"D"_qs);
    htmlMetaKeywords(u"<meta name=title content=M><title>T</title>"_qs, &keywords, nullptr, &title, nullptr);
    EXPECT_EQ(title, u"M"_qs);
    // The string still held "y" from the first call, so null shows that an output is reset when
    // nothing is found.
    EXPECT_TRUE(keywords.isNull());
}

TEST_F(RetrieveHandlers, MetaDictionaries) {
    const QString page =
        u"<meta NAME=\"Author\" CONTENT=\"x\"><meta name=\"author\" content=\"y\">"
        u"<meta name=d content=\"a &lt;b&gt;bold&lt;/b&gt;\"><meta name=s content=\"a\n  b\">"
        u"<meta name=e content=\"x &amp; y\"><body><meta name=late content=z>"_qs;
    const QVariantMap raw = htmlMetaAttributes(page);
    // Keys are lower-cased, so "Author" and "author" share one entry, their contents joined by a
    // space.
    EXPECT_EQ(raw.value(u"author"_qs).toString(), u"x y"_qs);
    EXPECT_EQ(raw.value(u"d"_qs).toString(), u"a &lt;b&gt;bold&lt;/b&gt;"_qs);
    EXPECT_EQ(raw.value(u"e"_qs).toString(), u"x &amp; y"_qs);
    EXPECT_FALSE(raw.contains(u"late"_qs));
    const QVariantMap converted = htmlMetaAttributesByConvertingEntitiesToCharacters(page);
    // Entities are decoded and the tags that appear are dropped, leaving only "a bold". Line
    // breaks and runs of spaces shrink to one space.
    EXPECT_EQ(converted.value(u"d"_qs).toString(), u"a bold"_qs);
    EXPECT_EQ(converted.value(u"s"_qs).toString(), u"a b"_qs);
    EXPECT_EQ(converted.value(u"e"_qs).toString(), u"x & y"_qs);
    EXPECT_TRUE(htmlMetaAttributes(QString()).isEmpty());
}

// The result order is left open, so lists are sorted before comparing. Duplicates stay in, so a
// repeated entry still fails.
QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

TEST_F(RetrieveHandlers, ImagesObjectsSheetsAndScripts) {
    // The padded a.png is trimmed and merges with the first. Link targets are rooted, image
    // sources are not, and a background on a closing body tag is ignored.
    EXPECT_EQ(sorted(htmlImages(
                  u"<img src=a.png><img src=' a.png '><link rel=apple-touch-icon href=t.png><link rel=image_src "
                  u"href=http://h/s.png><link rel=img href=n.png><link rel=icon href=i.ico><body background=bg.jpg>"
                  u"</body background=no.jpg>"_qs)),
              (QStringList{u"/i.ico"_qs, u"/t.png"_qs, u"a.png"_qs, u"bg.jpg"_qs, u"http://h/s.png"_qs}));
    // Only HREF is taken: SRC and DATA beside it are ignored, and an object with DATA alone is not
    // listed.
    EXPECT_EQ(sorted(htmlEmbeddedObjects(u"<embed href=e src=x><object href=o data=y><object data=z>"_qs)),
              (QStringList{u"e"_qs, u"o"_qs}));
    // The second import of a sheet and the url() form are not reported, but an import inside
    // script text is, in any case.
    EXPECT_EQ(sorted(htmlStylesheetsAndScripts(
                  u"<style>@import \"a.css\"; @import \"b.css\";</style><style>@import url(c.css)</style>"
                  u"<script src=s.js></script><script>x='@IMPORT \"d.js\"'</script><link rel=stylesheet href=l.css>"
                  u"<link rel=alternate href=n.css><link rel=preload-script href=p.js>"_qs)),
              (QStringList{u"/l.css"_qs, u"/p.js"_qs, u"a.css"_qs, u"d.js"_qs, u"s.js"_qs}));
}

TEST_F(RetrieveHandlers, AddingAndSettingTheBase) {
    const QString page = u"<html><head><title>t</title></head></html>"_qs;
    // The tag goes right after the head tag, with & and quotes escaped so the URL stays within its
    // attribute.
    EXPECT_EQ(stringByAddingBaseURL(page, u"http://h/?a=1&b=\"2\""_qs),
              u"<html><head><BASE href=\"http://h/?a=1&amp;b=&quot;2&quot;\"/>\n<title>t</title></head></html>"_qs);
    const QString based = u"<head><base href=x></head>"_qs;
    // Equal data pointers show that the input's own buffer came back without a copy.
    EXPECT_EQ(stringByAddingBaseURL(based, u"y"_qs).constData(), based.constData());
    EXPECT_EQ(stringByAddingBaseURL(u"<p>no head"_qs, u"y"_qs), u"<p>no head"_qs);
    EXPECT_EQ(stringByAddingBaseURL(page, u""_qs).constData(), page.constData());

    // Setting removes an existing base first; an empty URL therefore only removes.
    EXPECT_EQ(stringBySettingBaseURL(based, u""_qs), u"<head></head>"_qs);
    EXPECT_EQ(stringBySettingBaseURL(based, u"y"_qs), u"<head><BASE href=\"y\"/>\n</head>"_qs);
    EXPECT_EQ(stringBySettingBaseURL(page, u"y"_qs), u"<html><head><BASE href=\"y\"/>\n<title>t</title></head></html>"_qs);
    EXPECT_EQ(stringBySettingBaseURL(page, u""_qs).constData(), page.constData());
    EXPECT_EQ(stringBySettingBaseURL(page, QString()).constData(), page.constData());
}

TEST_F(RetrieveHandlers, RevisitAndRefresh) {
    // One number is multiplied by one unit: 7 days is 7 * 86400 = 604800, and a bare 30 counts as
    // seconds. In "1 day 12 hours" the leading 1 meets the hour unit, giving 3600.
    const std::pair<const char16_t*, double> revisit[] = {
        {u"7 days", 604800}, {u"2 weeks", 1209600}, {u"12 hours", 43200}, {u"30", 30},
        {u"0 days", 0},      {u"soon", 0},          {u"1 day 12 hours", 3600}, {u"-1 day", 0},
    };
    for (const auto& [text, seconds] : revisit) EXPECT_DOUBLE_EQ(revisitAfter(q(text)), seconds) << q(text).toStdString();
    EXPECT_EQ(refreshInterval(u"10;url=x"_qs), 10);
    EXPECT_EQ(refreshInterval(u"url=x"_qs), 0);
}

}  // namespace
