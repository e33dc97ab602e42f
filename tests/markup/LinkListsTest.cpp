/*
 * Feeds small pieces of markup to the link functions and compares the strings, lists and URLs they
 * return with fixed answers. The simple cases are tables of raw and expected text, in which a
 * nullptr stands for a null QString. The larger tests read one page several times with different
 * options, so a change to such a page touches several expectations at once. A shared list of log
 * lines, emptied and hooked up before each test, lets the tests tell a link refused in silence
 * from one that is reported.
 */
#include "markup/LinkLists.h"
#include "platform/Log.h"

#include "MarkupTestText.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace orvel;

namespace {

using testsupport::captureLog;
using testsupport::logged;

class LinkLists : public ::testing::Test {
protected:
    void SetUp() override {
        logged.clear();
        setLogSink(captureLog);
    }
    void TearDown() override { setLogSink(nullptr); }
};

// Rows that differ in one detail show the limits of a rule. Backslashes become slashes in a\b\c,
// but the question mark in a\b?c leaves them alone. The reference &#233; is decoded while &eacute;
// stays as written. Escaped white space, quotes and brackets are cut from the end, so a/b/%20%22
// gives a/b/, yet %41 stays. A pair of double quotes around nothing gives null, but one quote
// alone is kept, as are single quotes.
TEST_F(LinkLists, NormalizedStringURLCleansRawAttributeValues) {
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"  \"a/b\"  ", u"a/b"},
        {u"\\\"a/b\\\"", u"a/b"},
        {u"\\\"\\\"a/b\\\"\\\"", u"a/b"},
        {u"a\\b\\c", u"a/b/c"},
        {u"a\\b?c", u"a\\b?c"},
        {u"a&amp;b", u"a&b"},
        {u"a&eacute;b", u"a&eacute;b"},
        {u"a&#233;b", u"a\u00E9b"},
        {u"x&lt;", u"x<"},
        {u"a/b/%20%22", u"a/b/"},
        {u"a/b%3e%5D", u"a/b"},
        {u"a%41", u"a%41"},
        {u"%20", nullptr},
        {u"   ", nullptr},
        {u"\t\r\n", nullptr},
        {u"", nullptr},
        {u"line\nbreak", u"linebreak"},
        {u"\uFEFFh\u2028t\u0003tp", u"http"},
        {u"'a'", u"'a'"},
        {u"\"\"", nullptr},
        {u"\"", u"\""},
    };
    for (const auto& [raw, expected] : cases) {
        const QString r = normalizedStringURL(q(raw));
        // QString compares a null string equal to an empty one, so the null rows need isNull;
        // EXPECT_EQ would also accept an empty result.
        if (!expected) {
            EXPECT_TRUE(r.isNull()) << q(raw).toStdString() << " gave " << r.toStdString();
        } else {
            EXPECT_EQ(r, q(expected)) << q(raw).toStdString();
        }
    }
    EXPECT_TRUE(normalizedStringURL(QString()).isNull());
    // A long value leaves the stack buffer.
    const QString longLink = u"http://h/"_qs + QString(600, u'x');
    // The input has 614 units: two spaces, the 609 of the link and three for %20. Both ends must
    // still be trimmed at this length.
    EXPECT_EQ(normalizedStringURL(u"  "_qs + longLink + u"%20"_qs), longLink);
}

TEST_F(LinkLists, NormalizedStringURLUnescapesOnRequest) {
    EXPECT_EQ(normalizedStringURL(u"a%41%2Fb"_qs, true), u"aA/b"_qs);
    EXPECT_EQ(normalizedStringURL(u"a%41%2Fb"_qs, false), u"a%41%2Fb"_qs);
    // The decoded quotes stay in the result, which begins with a quote but ends with x.
    EXPECT_EQ(normalizedStringURL(u"%22a%22x"_qs, true), u"\"a\"x"_qs);
}

// A leading dot or slash, or a scheme followed by ://, keeps the link as it is. A colon alone does
// not count as a scheme, so mailto:x becomes /mailto:x. Blank input gives null and no lone slash.
TEST_F(LinkLists, NormalizedRelLinkPutsASlashInFront) {
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"a.html", u"/a.html"}, {u"./a", u"./a"}, {u"/a", u"/a"},
        {u"ftp://h/a", u"ftp://h/a"}, {u"mailto:x", u"/mailto:x"}, {u"  ", nullptr},
    };
    for (const auto& [raw, expected] : cases) {
        const QString r = normalizedRelLink(q(raw));
        EXPECT_EQ(r.isNull(), expected == nullptr);
        if (expected) {
            EXPECT_EQ(r, q(expected));
        }
    }
}

TEST_F(LinkLists, BaseURLTakesRemoteWebLinksAndLogsTheOthers) {
    EXPECT_EQ(baseURL(u"http://h/dir/"_qs).absoluteString(), u"http://h/dir/"_qs);
    EXPECT_EQ(baseURL(u" \"https://h/\" "_qs).absoluteString(), u"https://h/"_qs);
    EXPECT_TRUE(logged.isEmpty());
    EXPECT_TRUE(baseURL(u"#top"_qs).isNull());
    EXPECT_TRUE(baseURL(QString()).isNull());
    EXPECT_TRUE(logged.isEmpty());
    EXPECT_TRUE(baseURL(u"file:///x"_qs).isNull());
    // ASSERT rather than EXPECT, because the next line reads logged[0] and must not run on an
    // empty list.
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].endsWith(u"Invalid base: file:///x"_qs)) << logged[0].toStdString();
    // Page text reaches the log escaped, on one line.
    logged.clear();
    // The reference &#10; decodes to a line feed, so the text after it would start a second line
    // if it were logged raw.
    EXPECT_TRUE(baseURL(u"file:///x&#10;forged line"_qs).isNull());
    ASSERT_EQ(logged.size(), 1);
    EXPECT_FALSE(logged[0].contains(u'\n'));
}

// Runs one piece of markup through the tag reader and returns what getFavIcon makes of it. The
// lambda captures nothing, so the result travels through the context pointer to found. It stays
// null if no tag token arrives, and a later tag would overwrite an earlier answer.
QString favIcon(const QString& tag) {
    QString found;
    GetTagsOfString(
        tag,
        [](const QString&, unichar* s, qsizetype nameLocation, qsizetype nameLength, qsizetype tagLocation,
           qsizetype tagLength, qsizetype, XmlTokenKind kind, void* context) {
            if (kind == XmlTokenTag)
                *static_cast<QString*>(context) = getFavIcon(s, nameLocation, nameLength, tagLocation, tagLength);
            return kind == XmlTokenTag;
        },
        &found, false);
    return found;
}

// REL has to contain "shortcut icon" with a single space, in any case and also after other words,
// as in "apple shortcut icon". The HREF then gets its slash in front like other relative links:
// i.ico becomes /i.ico.
TEST_F(LinkLists, GetFavIconWantsAShortcutIcon) {
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"<link rel=\"icon\" href=i.ico>", nullptr},
        {u"<link rel=\"SHORTCUT ICON\" href=i.ico>", u"/i.ico"},
        {u"<LINK rel=\"apple shortcut icon\" href=\"http://h/i.png\">", u"http://h/i.png"},
        {u"<link rel=\"shortcut  icon\" href=i.ico>", nullptr},
        {u"<link rel=\"shortcut icon\">", nullptr},
        {u"</link rel=\"shortcut icon\" href=i.ico>", nullptr},
        {u"<lin rel=\"shortcut icon\" href=i.ico>", nullptr},
    };
    for (const auto& [tag, expected] : cases) {
        const QString r = favIcon(q(tag));
        EXPECT_EQ(r.isNull(), expected == nullptr) << q(tag).toStdString();
        if (expected) {
            EXPECT_EQ(r, q(expected));
        }
    }
}

TEST_F(LinkLists, LinkListsHoldDistinctNormalizedLinksInOrder) {
    Url base;
    // The links x and ' x ' are equal once trimmed, so the second is dropped. The anchor with just
    // a NAME adds nothing.
    EXPECT_EQ(htmlLinksBaseURL(u"<a href=x>1</a><a href=' x '>2</a><A HREF=y><area href=z><a name=n>"_qs, &base),
              (QStringList{u"x"_qs, u"y"_qs, u"z"_qs}));
    EXPECT_TRUE(base.isNull());
    // Links are not resolved; the last BASE wins, also an invalid one.
    EXPECT_EQ(htmlLinksBaseURL(u"<base href=http://h/><a href=x>"_qs, &base), QStringList{u"x"_qs});
    EXPECT_EQ(base.absoluteString(), u"http://h/"_qs);
    htmlLinksBaseURL(u"<base href=http://h/><base target=t><a href=x><base href=ftp://f/>"_qs, &base);
    EXPECT_TRUE(base.isNull());
    EXPECT_EQ(logged.size(), 1);
    EXPECT_TRUE(htmlLinksBaseURL(QString(), nullptr).isEmpty());
}

// The REL test looks for nofollow anywhere in the value and in any case, so rel=nofollowed is left
// out too, while rel=follow stays. The filtered variants also drop the javascript: link, which
// leaves one link of two with the nofollow rule and four of five without it.
TEST_F(LinkLists, RelNoFollowAndFiltering) {
    const QString page =
        u"<a href=a rel='external nofollow'>1</a><a href=b rel=nofollowed>2</a><a href=c rel=NOFOLLOW>3</a>"
        u"<a href=d rel=follow>4</a><a href='javascript:go()'>5</a>"_qs;
    EXPECT_EQ(htmlLinksContaining(page, QString(), true, nullptr), (QStringList{u"d"_qs, u"javascript:go()"_qs}));
    EXPECT_EQ(htmlLinksContaining(page, QString(), false, nullptr).size(), 5);
    EXPECT_EQ(filteredHtmlLinksContaining(page, QString(), true, nullptr), QStringList{u"d"_qs});
    EXPECT_EQ(filteredHtmlLinksBaseURL(page, nullptr).size(), 4);
}

TEST_F(LinkLists, LinkTextTests) {
    const QString page =
        u"<a href=n><b>Next</b> page</a><a href=p>next</a><a href=q>Next</a><area href=r>"
        u"<a href=s>Next <a href=t>other</a><a href='javascript:n()'>Next!</a>"_qs;
    // AREA counts only without a text handler; an A left open loses its text.
    EXPECT_EQ(htmlLinksContaining(page, u"Next"_qs, false, nullptr), (QStringList{u"n"_qs, u"q"_qs, u"javascript:n()"_qs}));
    EXPECT_EQ(filteredHtmlLinksContaining(page, u"Next"_qs, false, nullptr), (QStringList{u"n"_qs, u"q"_qs}));

    struct Seen {
        QStringList texts;
    } seen;
    // Notes every link it is asked about and refuses q, so q must turn up in seen.texts but not in
    // the returned list.
    auto record = [](const QString& link, const QString& text, void* context) {
        static_cast<Seen*>(context)->texts << link + u'=' + text;
        return link != u"q"_qs;
    };
    EXPECT_EQ(htmlLinksBaseURL(page, nullptr, record, &seen),
              (QStringList{u"n"_qs, u"p"_qs, u"t"_qs, u"javascript:n()"_qs}));
    EXPECT_EQ(seen.texts, (QStringList{u"n=Next page"_qs, u"p=next"_qs, u"q=Next"_qs, u"t=other"_qs,
                                       u"javascript:n()=Next!"_qs}));
    // No context, no test: every link, AREA included.
    EXPECT_EQ(htmlLinksBaseURL(page, nullptr, record, nullptr).size(), 7);
}

TEST_F(LinkLists, LinksAndFrames) {
    const QString page =
        u"<rss><html><head><title>A &amp; B</title><rss>"
        u"<link rel='shortcut icon' href=i.ico><link rel='shortcut icon' href=j.ico>"
        u"<meta http-equiv=Refresh content=' 5; url=x '><meta name=robots content=noindex>"
        u"<meta name=ROBOTS content=NOINDEX><meta name=robots content=nofollow>"
        u"<meta name=revisit-after content='7 days'><base href=http://h/></head>"
        u"<frameset><frame src=f1><iframe src=' f2 '></frameset><a href=a><area href=b><a href=a></html>"_qs;
    // Both flags start as the opposite of what is expected below, so a call that left them
    // untouched would fail.
    bool set = true, feed = false;
    Url base;
    QString icon, title, refresh, robots, revisit;
    QStringList all = htmlLinksAndFramesSet(page, &set, &base, &icon, &title, &refresh, &robots, &revisit, &feed);
    // Sorted first, so the check does not depend on the order in which links and frames are
    // returned.
    all.sort();
    EXPECT_EQ(all, (QStringList{u"a"_qs, u"b"_qs, u"f1"_qs, u"f2"_qs}));
    EXPECT_FALSE(set);
    EXPECT_TRUE(feed);
    EXPECT_EQ(base.absoluteString(), u"http://h/"_qs);
    // The page names two icons, and the later one wins.
    EXPECT_EQ(icon, u"/j.ico"_qs);
    EXPECT_EQ(title, u"A &amp; B"_qs);
    EXPECT_EQ(refresh, u" 5; url=x"_qs);  // the reader cuts trailing white
    // Three robots tags give two words: NOINDEX repeats noindex in another case and is not added
    // again.
    EXPECT_EQ(robots, u"noindex,nofollow"_qs);
    EXPECT_EQ(revisit, u"7 days"_qs);

    QStringList frames = htmlFramesSet(page, &set, &base, nullptr, nullptr, nullptr, nullptr, nullptr, &feed);
    frames.sort();
    EXPECT_EQ(frames, (QStringList{u"f1"_qs, u"f2"_qs}));
    EXPECT_EQ(htmlFramesBaseURL(page, nullptr).size(), 2);
    EXPECT_EQ(htmlLinksAndFramesBaseURL(page, nullptr).size(), 4);

    // A feed root after HTML does not count; a title of markup only is empty; no robots gives "".
    title = u"stale"_qs;
    htmlFramesSet(u"<html><RDF:RDF><title>A<b>B</b></title>"_qs, nullptr, nullptr, &icon, &title, &refresh, &robots,
                  &revisit, &feed);
    EXPECT_FALSE(feed);
    EXPECT_EQ(title, u""_qs);
    EXPECT_FALSE(title.isNull());
    // These three still hold values from the first call, so null shows that they are reset even
    // when the page has nothing for them.
    EXPECT_TRUE(icon.isNull() && refresh.isNull() && revisit.isNull());
    EXPECT_EQ(robots, u""_qs);
    htmlFramesSet(u"<rdf:rdf>"_qs, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &feed);
    EXPECT_TRUE(feed);
    // U+001A differs from the colon, U+003A, just in the bit 0x20 that separates upper and lower
    // case ASCII letters. A comparison that folds case by setting that bit would take this name
    // for rdf:rdf. The flag is still true from the call before, so the call has to clear it.
    htmlFramesSet(u"<rdf\u001Ardf>"_qs, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &feed);
    EXPECT_FALSE(feed);
}

}  // namespace
