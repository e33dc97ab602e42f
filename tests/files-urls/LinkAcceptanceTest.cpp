/*
 * Tests the decisions made about links found on a page: whether to follow one, whether its URL is
 * an advertisement, search engine or other special kind, and what target it really leads to. Hosts
 * and markers are taken from the link tables and joined into full links by the helpers below.
 * Cases that pick an entry by its index depend on the order of that table, so moving entries can
 * change what such a case tests. Resolving gives the target of a link, while accepting also turns
 * down targets that are not wanted, and several cases check both on the same link.
 */
#include "files-urls/LinkAcceptance.h"

#include "files-urls/LinkAcceptanceTables.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <functional>

using namespace orvel;
using namespace orvel::linktables;

namespace {

// Hosts come from the tables; these join them with the rest of a link.
QString text(QStringView a, QStringView b = {}, QStringView c = {}) {
    // toString makes a copy of its own, so appending leaves the table's text alone. Parts left out
    // are empty and add nothing.
    return a.toString().append(b).append(c);
}
// For entries of the tables that are C strings; they are widened as Latin-1 and passed to the form
// above.
QString text(QStringView a, const char* b, QStringView c = {}) { return text(a, QString::fromLatin1(b), c); }

// Reports a link that the test itself has spelled wrongly. EXPECT is used because googletest's
// ASSERT can return only from a function without a result.
Url url(const QString& s) {
    const Url u = Url::fromString(s);
    EXPECT_TRUE(u.isValid()) << s.toStdString();
    return u;
}

// Turns a refused link into text as well. Qt treats null and empty strings as equal, so a null URL
// can be compared with an expected null string.
QString answer(const Url& u) { return u.absoluteString(); }

// Mode 0 follows nothing; 1 to 3 place no limit on depth here, as there is no base to compare
// with; 4 follows at any depth. Above 4 the mode sets the depth, mode less 4: mode 5 allows level
// 1 and stops at 2, mode 6 allows 2 and stops at 3.
TEST(LinkAcceptance, FollowModesWithoutBase) {
    const struct {
        qint32 mode;
        quint64 level;
        bool follows;
    } cases[] = {
        {0, 0, false},       {1, 9, true},  {2, 9, true},  {3, 9, true},  {4, 0, true},
        {4, 1000000, true},  {5, 1, true},  {5, 2, false}, {6, 0, true},  {6, 2, true},
        {6, 3, false},
        // A negative mode reads as a very large one.
        {-1, 0, true},       {-1, 1000000, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shouldFollowLink(c.mode, c.level), c.follows) << c.mode << " " << c.level;
    }
}

TEST(LinkAcceptance, FollowModesAgainstBase) {
    const Url base = url(u"http://www.example.org/doc/page.html"_qs);
    const struct {
        qint32 mode;
        quint64 level;
        const char* link;
        bool follows;
    } cases[] = {
        {1, 0, "http://WWW.EXAMPLE.ORG/other/x.html", true},
        {1, 0, "http://example.org/doc/x.html", false},
        {2, 0, "http://www.example.org/doc/x.html", true},
        {2, 0, "http://www.example.org/doc/sub/x.html", false},
        {2, 0, "http://www.example.org/doc/sub/../x.html", true},
        {3, 0, "http://www.example.org/doc/sub/x.html", true},
        {3, 0, "http://www.example.org/doc/x.html", true},
        {3, 0, "http://www.example.org/other/x.html", false},
        // "/docs" merely begins with the text of "/doc".
        {3, 0, "http://www.example.org/docs/x.html", false},
        {3, 0, "http://elsewhere.example.net/doc/sub/x.html", false},
        {4, 100, "http://elsewhere.example.net/", true},
        {0, 0, "http://www.example.org/doc/x.html", false},
        {6, 2, "http://elsewhere.example.net/", true},
        {6, 3, "http://www.example.org/doc/x.html", false},
        {-1, 1000000, "http://elsewhere.example.net/", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shouldFollowLink(url(QString::fromLatin1(c.link)), c.mode, c.level, base), c.follows)
            << c.mode << " " << c.link;
    }
    // At the root, the folder is "/" itself, and a link to it still counts as inside.
    EXPECT_TRUE(shouldFollowLink(url(u"http://www.example.org/"_qs), 3, 0, url(u"http://www.example.org/"_qs)));
    // Without a base there is no host to match, so the mode refuses even an ordinary link.
    EXPECT_FALSE(shouldFollowLink(base, 1, 0, Url()));
}

// Ties a test function to one table it searches. A function that searches two tables has a row for
// each, since their minimum lengths may differ.
struct TableTest {
    const char* name;
    // Takes the link as text, so the functions can be called in one loop.
    std::function<bool(const QString&)> test;
    // The table ends with a null pointer, which is what stops the loops over it.
    const char* const* table;
    // The shortest link, in UTF-16 units, in which an entry of this table can be found.
    qsizetype minimumLength;
};

// The same table may serve two functions: the image ads are searched by the image test and by the
// AdSense test. The two bookmarklet lists have different minimums, 16 and 18.
const TableTest tableTests[] = {
    {"cached", stringURLIsCached, cachedPages, 12},
    {"forum", stringURLIsForum, forums, 4},
    {"topic", stringURLIsTopicOrThread, topicsAndThreads, 13},
    {"translation", stringURLIsTranslation, translations, 22},
    {"recaptcha", stringURLIsRecaptcha, recaptchaPages, 27},
    {"bookmarklet", stringURLIsBookmarklet, bookmarkletsWithQuery, 16},
    {"bookmarklet", stringURLIsBookmarklet, bookmarklets, 18},
    {"adsense", stringURLIsAdSense, adNetworks, 12},
    {"adsense", stringURLIsAdSense, imageAds, 12},
    {"image ad", stringURLIsImageAd, imageAds, 12},
};

TEST(LinkAcceptance, EveryTableEntryIsFoundInAnyCase) {
    for (const TableTest& t : tableTests) {
        for (const char* const* entry = t.table; *entry; ++entry) {
            // The added query is needed by the first bookmarklet list, which ignores links without
            // one.
            const QString link = text(u"http://w.", *entry, u"?x=1");
            EXPECT_TRUE(t.test(link)) << t.name << " " << *entry;
            EXPECT_TRUE(t.test(link.toUpper())) << t.name << " " << *entry;
        }
        // An ordinary link that also has a query and is longer than each minimum, so neither of
        // these can explain the refusal.
        EXPECT_FALSE(t.test(u"http://www.example.org/plain/page.html?x=1"_qs)) << t.name;
        EXPECT_FALSE(t.test(QString())) << t.name;
    }
}

TEST(LinkAcceptance, TableTestsNeedTheirMinimumLength) {
    for (const TableTest& t : tableTests) {
        // The shortest entry, padded in front to one unit short of the minimum and to it.
        QString shortest;
        for (const char* const* entry = t.table; *entry; ++entry) {
            const QString e = QString::fromLatin1(*entry);
            if (shortest.isNull() || e.size() < shortest.size()) shortest = e;
        }
        // Without a question mark this list would refuse the text at any length, and the test
        // would say nothing about the minimum.
        if (!shortest.contains(u'?') && t.table == bookmarkletsWithQuery) shortest.append(u'?');
        // An entry that already has the minimum length cannot be padded to just below it, so such
        // a table is left out.
        if (shortest.size() >= t.minimumLength) continue;
        // With a minimum of 12 and an entry of 10 units, one x makes 11, which is refused, and the
        // second x makes 12, which is accepted. Padding goes in front so that the entry itself
        // stays whole.
        const QString belowMinimum = QString(t.minimumLength - 1 - shortest.size(), u'x') + shortest;
        EXPECT_FALSE(t.test(belowMinimum)) << t.name << " " << belowMinimum.toStdString();
        EXPECT_TRUE(t.test(u'x' + belowMinimum)) << t.name << " " << belowMinimum.toStdString();
    }
}

TEST(LinkAcceptance, BookmarkletsOfTheFirstListNeedAQueryAnd16Units) {
    QString withQuery;
    for (const char* const* entry = bookmarkletsWithQuery; *entry; ++entry) {
        const QString e = QString::fromLatin1(*entry);
        // Looks for the shortest entry that brings its own question mark and leaves the link at 15
        // units or fewer; the length is then the only condition it can fail.
        if (e.contains(u'?') && e.size() <= 15 && (withQuery.isNull() || e.size() < withQuery.size())) withQuery = e;
    }
    // Stops here if the table no longer has such an entry, since the padding below would have
    // nothing to build on.
    ASSERT_FALSE(withQuery.isNull());
    const QString fifteen = QString(15 - withQuery.size(), u'x') + withQuery;
    EXPECT_FALSE(stringURLIsBookmarklet(fifteen));
    // At 16 units the second list, with its minimum of 18, cannot be what matches.
    EXPECT_TRUE(stringURLIsBookmarklet(u'x' + fifteen));

    QString withoutQuery;
    // The loop ends at the first entry without a question mark, because the result is then no
    // longer null.
    for (const char* const* entry = bookmarkletsWithQuery; *entry && withoutQuery.isNull(); ++entry) {
        if (!QByteArray(*entry).contains('?')) withoutQuery = QString::fromLatin1(*entry);
    }
    ASSERT_FALSE(withoutQuery.isNull());
    // Both links contain the entry and differ only in the character after it, so the query alone
    // makes the difference.
    EXPECT_FALSE(stringURLIsBookmarklet(text(u"http://w.", withoutQuery, u"/x")));
    EXPECT_TRUE(stringURLIsBookmarklet(text(u"http://w.", withoutQuery, u"?x")));
}

TEST(LinkAcceptance, Advertisements) {
    // "/adsk/" switches off the ad-path list, which lets the cases after it test the "adserver"
    // and "ads." rules alone. In "downloadserver" the word follows an o and is refused; with
    // "/adserver.cgi" added the answer is still no, as only the first occurrence is looked at.
    // "xads.html" passes, while "downloads.html" and "threads.php" have an o and an e before the
    // word. For the last component, "banner" matches in any case, but "counter" must be in small
    // letters and end in htm or html.
    const struct {
        QString link;
        bool advertisement;
    } cases[] = {
        // Through the ad-network, image-ad, general and ad-path lists.
        {text(u"http://", adNetworks[0], u"/show.js"), true},
        {text(u"http://", imageAds[2], u"/x.gif"), true},
        {u"http://example.org/160x90.php"_qs, true},
        {u"http://example.org/ad/x.gif"_qs, true},
        {u"/ad/"_qs, true},
        {u"/ad"_qs, false},
        // "/adsk/" exempts a link from the ad-path list.
        {u"http://example.org/adsk/ad/x.gif"_qs, false},
        // "adserver" and "ads." at their first occurrence, exact case, not after e, o or p.
        {u"http://example.org/adsk/adserver.cgi"_qs, true},
        {u"adserver.example.org/x"_qs, true},
        {u"http://example.org/adsk/downloadserver.cgi"_qs, false},
        {u"http://example.org/adsk/downloadserver/adserver.cgi"_qs, false},
        {u"http://example.org/adsk/ADSERVER.cgi"_qs, false},
        {u"http://example.org/xads.html"_qs, true},
        {u"http://example.org/downloads.html"_qs, false},
        {u"http://example.org/threads.php"_qs, false},
        {u"http://example.org/uploads.PHP"_qs, false},
        // The last path component.
        {u"http://example.org/img/banner.gif"_qs, true},
        {u"http://example.org/img/BANNER.GIF"_qs, true},
        {u"http://example.org/img/counter.htm"_qs, true},
        {u"http://example.org/img/counter.HTML"_qs, true},
        {u"http://example.org/img/COUNTER.htm"_qs, false},
        {u"http://example.org/img/counter.gif"_qs, false},
        {u"http://example.org/img/counter.js"_qs, false},
        {u"http://example.org/img/photo.jpg"_qs, false},
        {text(u"http://www.", commonAdHosts[1], u"/hotel"), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stringURLIsAdvertisement(c.link), c.advertisement) << c.link.toStdString();
    }
    // The same link as in the last case, with the common hosts left out: it was an advertisement
    // through that list alone.
    EXPECT_FALSE(stringURLIsAdvertisementIncludingCommonHosts(text(u"http://www.", commonAdHosts[1], u"/hotel"), false));
}

TEST(LinkAcceptance, SearchEngines) {
    const QString portalNews = portalNewsHost.toString();
    // The host names the engine, and the path or query can take the answer back. The portal's news
    // host counts at its root but not for a story, and the photo host counts with a "q=" query but
    // not for someone's own page. The engine's name need not be in small letters, and the portal
    // is known under another country's ending too. On the blog network a name that looks like an
    // engine is still a blog, so that host is an exception.
    const struct {
        QString link;
        bool searchEngine;
    } cases[] = {
        {text(u"http://", answerEngineDomain, u"/"), true},
        {text(u"http://", engineCDomain.toString().toUpper()), true},
        {text(u"http://www.", searchEngines[0], u"com/"), true},
        // A blog on the blog network whose name looks like an engine.
        {text(u"http://", searchEngines[4], blogNetworkDomain.sliced(1)), false},
        // The portal.
        {text(u"http://search.", portalMainDomain, u"/search?p=x"), true},
        {text(u"http://search.", portalName, u"de/search?p=x"), true},
        {text(u"http://", portalNewsAgencyPrefix, text(u"news.", portalMainDomain)), false},
        {text(u"http://", portalContentHosts[1], u"/q?s=x"), false},
        {text(u"http://", portalNews, u"/"), true},
        {text(u"http://", portalNews, u"/s/ap/story"), false},
        {text(u"http://", portalNews, u"/news?tmpl=story&u=1"), false},
        {text(u"http://", portalDocumentationHost, u"/docs/api"), false},
        {text(u"http://", portalDocumentationHost, u"/search"), true},
        {text(u"http://", portalTechnologyHost, u"/hw/review"), false},
        {text(u"http://", portalBusinessHost, u"/fool/article"), false},
        {text(u"http://", portalBusinessHost, u"/q?s=x"), true},
        {text(u"http://", portalRedirectHost, u"/finance/external/x"), false},
        {text(u"http://", portalRedirectHost, u"/click"), true},
        // Engine D.
        {text(u"http://www.", engineDName, u"com/search?q=x"), true},
        {text(u"http://", engineDProductHosts[0], u"/p/x"), false},
        {text(u"http://", engineDPhotoHost, u"/lh/view?q=x"), true},
        {text(u"http://", engineDPhotoHost, u"/someone"), false},
        {text(u"http://", engineDGroupsHost, u"/group/x"), false},
        {text(u"http://", engineDGroupsHost, u"/"), true},
        {text(u"http://", engineDVideoHost, u"/videoplay?docid=1"), false},
        {text(u"http://", engineDVideoHost, u"/"), true},
        // The standards organisation's wiki scripts.
        {text(u"http://www.", standardsDomain, u"/index.php?title=x"), true},
        {text(u"http://www.", standardsDomain, u"/TR/"), false},
        {u"http://www.example.org/search?q=x"_qs, false},
        {u"mailto:a@example.org"_qs, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isSearchEngine(url(c.link)), c.searchEngine) << c.link.toStdString();
    }
}

TEST(LinkAcceptance, ResolvingAndAcceptingPlainLinks) {
    const Url page = url(u"http://www.example.org/d/p.html"_qs);
    const QString engineResult = text(u"http://www.", engineDName, u"com/search?q=x");
    // A null string, which equals the text of a refused link.
    const QString none;
    const struct {
        QString link;
        QString resolved;
        QString accepted;
    } cases[] = {
        {u"./page.html"_qs, u"http://www.example.org/d/page.html"_qs, none},
        {u"/page.html"_qs, u"http://www.example.org/page.html"_qs, none},
        {u"http://www.example.com/x.html"_qs, u"http://www.example.com/x.html"_qs, u"http://www.example.com/x.html"_qs},
        {u"http%3a//www.example.com/y.html"_qs, u"http://www.example.com/y.html"_qs,
         u"http://www.example.com/y.html"_qs},
        {engineResult, engineResult, none},
        {u"http://www.example.com/search?q=cache:abc"_qs, u"http://www.example.com/search?q=cache:abc"_qs, none},
        {u"ftp://ftp.example.com/file.zip"_qs, u"ftp://ftp.example.com/file.zip"_qs, none},
        {u"mailto:a@example.com"_qs, u"mailto:a@example.com"_qs, none},
        // The link filter refuses the decoded text; the link as written is a relative path.
        {u"javascript%3aopen()"_qs, u"http://www.example.org/d/javascript%3aopen()"_qs, none},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(answer(resolveStringURL(c.link, page)), c.resolved) << c.link.toStdString();
        EXPECT_EQ(answer(acceptStringURL(c.link, page)), c.accepted) << c.link.toStdString();
    }
    // A missing link gives null, and is not resolved to the page itself.
    EXPECT_TRUE(resolveStringURL(QString(), page).isNull());
    EXPECT_TRUE(acceptStringURL(u""_qs, page).isNull());
    EXPECT_TRUE(acceptStringURL(text(u"http://w.", recaptchaPages[0], u"?k=1"), page).isNull());
    // The link carries a wanted address in its query, but a translation service is refused as a
    // whole and the address is not taken out.
    EXPECT_TRUE(acceptStringURL(text(u"http://", translations[7], u"u=http://www.example.com/"), page).isNull());
}

// The page's host chooses which engine's rules apply to the link, so the same kind of link can
// give different answers on different pages.
TEST(LinkAcceptance, SearchEngineRedirects) {
    const QString engineAPage = text(u"http://search", engineAPageHost, u"/web?q=x");
    const QString answerPage = text(u"http://www.", answerEnginePageHosts[0], u"/web?q=x");
    const QString engineCPage = text(u"http://www.", engineCPageHost, u"/search?q=x");
    const QString portalPage = text(u"http://search.", portalPageHosts[0], u"/search?p=x");
    const QString engineDPage = text(u"http://www.", engineDPageHosts[0], u"/search?q=x");
    const QString scholarPage = text(u"http://", engineDScholarHost, u"/scholar?q=x");
    const QString medicalPage = text(u"http://www.", medicalSearchHost, u"/sites/entrez");
    const QString legalPage = text(u"http://www.", legalSearchHost, u"/search");
    const struct {
        // One of the result pages built above. The rules depend on where the link was found, not
        // only on where it points.
        QString page;
        QString link;
        // A redirect whose target is empty or is no URL gives none; the redirect itself is not
        // returned in its place. A plain link comes back unchanged on the pages of engine A and
        // the answer engine, but gives none on the portal's, where a marker is required.
        const char* resolved;  // nullptr: none
    } cases[] = {
        // Engine A: the "&furl=" target, parsed as it stands.
        {engineAPage, u"http://r.example.net/c?id=1&furl=http://www.example.com/e&x=2"_qs, "http://www.example.com/e"},
        {engineAPage, u"http://r.example.net/c?id=1&furl=httpx&x=2"_qs, nullptr},
        {engineAPage, text(u"http://", engineARejected[3], u"/faq"), nullptr},
        {engineAPage, u"http://www.example.com/plain"_qs, "http://www.example.com/plain"},
        // The answer engine: its redirect and tracking prefixes.
        {answerPage, text(answerEngineRedirectPrefix, u"a=1&bu=http://www.example.com/f&qte=0&o=1"),
         "http://www.example.com/f"},
        {answerPage, text(answerEngineRedirectPrefix, u"a=1"), nullptr},
        {answerPage, text(answerEngineTrackingPrefixes[0], u"/r?u=http://www.example.com/g"), "http://www.example.com/g"},
        {answerPage, text(u"http://www.", answerEngineRejected[0], u"/web?q=y"), nullptr},
        {answerPage, u"http://www.example.com/h"_qs, "http://www.example.com/h"},
        // Engine C.
        {engineCPage, u"http://a.example.net/redirfree.htm?x=http://old.example.net/&u=http://www.example.com/i&time=5"_qs,
         "http://www.example.com/i"},
        {engineCPage, u"http://a.example.net/REDIRFREE.HTM?u=http://www.example.com/i&pg=2"_qs,
         "http://www.example.com/i"},
        {engineCPage, u"http://a.example.net/redirfree.htm?u=http://www.example.com/i"_qs, nullptr},
        {engineCPage, u"http://c.example.net/r?a=1&rawto=http://www.example.com/j"_qs, "http://www.example.com/j"},
        {engineCPage, u"http://c.example.net/ClickHandler.ashx?ru=http%3A%2F%2Fwww.example.com%2Fk&x=1"_qs,
         "http://www.example.com/k"},
        {engineCPage, u"http://a.example.net/redirpaid.htm?u=http://www.example.com/i"_qs, nullptr},
        // The portal: "http%3a/" directly before the host, then ":" and "#" unescaped.
        {portalPage, u"http://r.example.net/_ylt=A/SIG=1/**http%3a/www.example.com/a%3a1%23top"_qs,
         "http://www.example.com/a:1"},
        {portalPage, u"http://r.example.net/_ylt=A/SIG=1/**http%3a//www.example.com/b"_qs, "http://www.example.com/b"},
        {portalPage, u"http://r.example.net/click?a=1&rurl=http://www.example.com/c&b=2"_qs, "http://www.example.com/c"},
        {portalPage, text(u"http://", portalEngineClickHost, u"/x/y/http/www.example.com/d"), "http://www.example.com/d"},
        {portalPage, text(u"http://", portalRejected[0], u"/**http://www.example.com/"), nullptr},
        {portalPage, u"http://www.example.com/no-marker"_qs, nullptr},
        // Engine D.
        {engineDPage, u"/url?q=http://www.example.com/a.html&sa=U&ved=1"_qs, "http://www.example.com/a.html"},
        {engineDPage, text(u"http://", engineDMainHost, u"/url?q=http://www.example.com/b&sa=X"), "http://www.example.com/b"},
        {engineDPage, text(u"http://", engineDMainHost, u"/url?url=http://www.example.com/b2"), "http://www.example.com/b2"},
        {engineDPage, u"/imgres?imgurl=http://i.example.net/i.jpg&imgrefurl=http://www.example.com/page.html&h=1"_qs,
         "http://www.example.com/page.html"},
        {engineDPage, u"/imgres?imgurl=http://i.example.net/i.jpg&imgrefurl=&h=1"_qs, nullptr},
        {engineDPage, u"/url?sa=t&q=http://www.example.com/c&ei=1"_qs, "http://www.example.com/c"},
        {engineDPage, u"/codesearch?q=x"_qs, nullptr},
        {scholarPage, u"/scholar_url?url?q=http://www.example.com/paper.pdf"_qs, "http://www.example.com/paper.pdf"},
        // Literature and law searches.
        {medicalPage, u"/cgi-bin/query-meta?a=1&url=http://www.example.com/l&rid=3"_qs, "http://www.example.com/l"},
        {medicalPage, u"/cgi-bin/query-meta?a=1"_qs, nullptr},
        {legalPage, u"http://r.example.net/Refer.aspx?Type=WebResult&url=http://www.example.com/m"_qs,
         "http://www.example.com/m"},
    };
    for (const auto& c : cases) {
        // fromLatin1 turns a null pointer into a null string, so an expected "none" needs no
        // branch of its own.
        EXPECT_EQ(answer(resolveStringURL(c.link, url(c.page))), QString::fromLatin1(c.resolved))
            << c.page.toStdString() << " " << c.link.toStdString();
    }
    // A link without the literature search's script is an ordinary link of the page.
    EXPECT_EQ(answer(resolveStringURL(u"/other.html"_qs, url(medicalPage))),
              text(u"http://www.", medicalSearchHost, u"/other.html"));

    // Accepting keeps the anchor the portal's repair gave back, and refuses video links.
    EXPECT_EQ(answer(acceptStringURL(u"http://r.example.net/_ylt=A/**http%3a/www.example.com/a%3a1%23top"_qs,
                                     url(portalPage))),
              u"http://www.example.com/a:1#top"_qs);
    // Shows the division of work: resolving returns the video link as it is, and only accepting
    // turns it down.
    const QString video = text(u"http://www.", engineDVideoSharingHost, u"/watch?v=1");
    EXPECT_TRUE(acceptStringURL(video, url(engineDPage)).isNull());
    EXPECT_EQ(answer(resolveStringURL(video, url(engineDPage))), video);
}

}  // namespace
