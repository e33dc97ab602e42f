/*
 * Checks the functions that reduce a URL to a canonical text or to a path in a mirror folder. The
 * text functions drop the scheme, index pages, empty, analytics and session parameters, and
 * simplifiedStringURL combines such steps. The path functions put the host, inverted label by
 * label or as one component, under a folder and turn the rest of the URL into file names.
 * Components that are too long are cut and end in a CRC of the full component, which keeps
 * different names apart. File URLs skip the text reductions and yield their standardized path.
 */
#include "files-urls/URLCanonicalForms.h"

#include "text/CRC32.h"
#include "text/PathComponents.h"
#include "text/PathStrings.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace orvel;

namespace url_canonical_forms_test {

// A null pointer becomes a null QString. Comparing with == cannot tell that from an empty one, so
// checks that need the difference call isNull().
QString str(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

Url url(const char* s) {
    const Url u = Url::fromString(QString::fromUtf8(s));
    // EXPECT and not ASSERT, because ASSERT needs a function that returns void.
    EXPECT_TRUE(u.isValid()) << s;
    return u;
}

// Padded with zeros to eight digits, so the CRC takes 8 units whatever its value; the length sums
// below rely on that.
QString crcHex(const QString& s) { return QStringLiteral("%1").arg(crc32(s), 8, 16, QChar(u'0')); }

// Every component after the folder, in UTF-8 bytes, fits a Linux file name.
void expectComponentsFit(const QString& path, const QString& folder) {
    // The path must begin with the folder, since sliced() needs at least that many units. split()
    // returns strings of its own, so the loop does not depend on the temporary text.
    for (const QString& c : QStringView(path).sliced(folder.size()).toString().split(u'/', Qt::SkipEmptyParts)) {
        EXPECT_LE(c.toUtf8().size(), 255) << c.toStdString();
    }
}

TEST(URLCanonicalForms, InvertedHosts) {
    EXPECT_EQ(invertedHost(u"W.H.A"_qs), u"a.h.w"_qs);
    // The whole-host form keeps empty labels, while the component form below drops them: "a..b"
    // gives "b" and "a".
    EXPECT_EQ(invertedHost(u"a..b"_qs), u"b..a"_qs);
    EXPECT_TRUE(invertedHost(u""_qs).isNull());
    EXPECT_TRUE(invertedHost(QString()).isNull());

    const struct {
        const char* host;
        // The highest number of components. Labels beyond it are joined with dots into the last
        // one: w.d.c.b.a with 2 gives "a" and "b.c.d.w". With 0, NotFound or more than there are
        // labels, every label stands alone.
        quint64 maximum;
        QStringList components;
    } cases[] = {
        {"w.d.c.b.a", 2, {"a", "b.c.d.w"}},
        {"w.d.c.b.a", 1, {"a.b.c.d.w"}},
        {"w.d.c.b.a", 0, {"a", "b", "c", "d", "w"}},
        {"w.d.c.b.a", quint64(NotFound), {"a", "b", "c", "d", "w"}},
        {"W.D.C", 5, {"c", "d", "w"}},
        {"a..b", 0, {"b", "a"}},
        {".", 0, {}},
        {"", 0, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(invertedHostComponents(str(c.host), c.maximum), c.components) << c.host << " " << c.maximum;
    }

    EXPECT_EQ(stringByAppendingInvertedHostComponentsToPath(u"h.a"_qs, u"/m"_qs), u"/m/a/h"_qs);
    EXPECT_EQ(stringByAppendingInvertedHostComponents(u"w.h.a"_qs, 2, u"/m"_qs), u"/m/a/h.w"_qs);
    // A host without labels adds nothing, so the folder comes back as it was.
    EXPECT_EQ(stringByAppendingInvertedHostComponentsToPath(u""_qs, u"/m"_qs), u"/m"_qs);
    EXPECT_EQ(stringByAppendingInvertedHostComponentsToPath(u"."_qs, u"/m"_qs), u"/m"_qs);
    // A null folder gives a null path here, not a relative one.
    EXPECT_TRUE(stringByAppendingInvertedHostComponentsToPath(u"h.a"_qs, QString()).isNull());

    // The port is left out and the case folded. A mailto URL has no host, so its results below are
    // null and empty.
    EXPECT_EQ(invertedHost(url("http://WWW.Example.ORG:8080/p")), u"org.example.www"_qs);
    EXPECT_TRUE(invertedHost(url("mailto:a@example.org")).isNull());
    EXPECT_TRUE(invertedHostComponents(url("mailto:a@example.org")).isEmpty());
    EXPECT_EQ(invertedHostComponents(url("http://w.h.a/"), 2), (QStringList{"a", "h.w"}));

    // A joined component over 250 units is cut to 242 and its CRC.
    QStringList labels;
    // All labels are alike, so inverting the host changes nothing and joined is also the expected
    // uncut component. It has 60 * 4 + 59 = 299 units.
    for (int i = 0; i < 60; ++i) labels.append(u"abcd"_qs);
    const QString joined = labels.join(u'.');
    const QStringList one = invertedHostComponents(joined, 1);
    ASSERT_EQ(one.size(), 1);
    // 242 units and 8 digits make 250. The CRC is taken over the whole component, not over the
    // part that is kept.
    EXPECT_EQ(one[0], joined.left(242) + crcHex(joined));
}

TEST(URLCanonicalForms, SchemeAndIndexPages) {
    const struct {
        const char* text;
        // A colon ends a scheme only if no slash or question mark comes before it, so "a/b:c" and
        // "h?x:y" stay whole. The slashes after the scheme go with it.
        const char* withoutScheme;
    } schemes[] = {
        {"http://h/a", "h/a"}, {"mailto:x", "x"}, {"a/b:c", "a/b:c"}, {"file:///", ""}, {"h?x:y", "h?x:y"}, {"", ""},
    };
    for (const auto& c : schemes) EXPECT_EQ(stringURLWithoutScheme(str(c.text)), str(c.withoutScheme)) << c.text;

    const struct {
        const char* text;
        // The page name must be the last thing in the text and is matched in any case. A query
        // behind it, or one more letter as in index.htmlx, keeps it. The slash before it goes as
        // well.
        const char* result;
    } indexPages[] = {
        {"http://h/d/INDEX.HTML", "http://h/d"},
        {"http://h/d/index.htm", "http://h/d"},
        {"http://h/d/index.shtml", "http://h/d"},
        {"http://h/index.php", "http://h"},
        {"http://h/index.html?x=1", "http://h/index.html?x=1"},
        {"http://h/d/index.htmlx", "http://h/d/index.htmlx"},
        {"a/index.cgi", "a"},
    };
    for (const auto& c : indexPages) EXPECT_EQ(stringURLByRemovingIndexPages(str(c.text)), str(c.result)) << c.text;
}

TEST(URLCanonicalForms, EmptyNamedAndAnalyticsParameters) {
    const struct {
        const char* text;
        // A parameter goes together with one separator, so the rest stays well formed: "p?a=&b=1"
        // becomes "p?b=1" and "p?a=" becomes "p". In "p?a=b=" the value is "b=", which is not
        // empty. Text before any "?" or ";" is no parameter, so "=&a=1" stays.
        const char* result;
    } emptyParams[] = {
        {"p?a=&b=1", "p?b=1"},   {"p?a=1&b=", "p?a=1"}, {"p?a=", "p"},         {"p?a=&b=&c=1", "p?c=1"},
        {"p?a=b=&c=1", "p?a=b=&c=1"}, {"p?&a=1", "p?a=1"}, {"p;a=;b=2", "p;b=2"}, {"=&a=1", "=&a=1"},
        {"", ""},
    };
    for (const auto& c : emptyParams) EXPECT_EQ(stringURLByRemovingEmptyParams(str(c.text)), str(c.result)) << c.text;

    const struct {
        const char* text;
        // Names match in any case, and repeated ones go together: "p?a=1&a=2&c=3" becomes "p?c=3".
        // "a=1" without a question mark is not a query and stays.
        const char* result;
    } named[] = {
        {"p?a=1&b=2", "p?b=2"}, {"p?b=2&a=1", "p?b=2"}, {"p?A=1", "p"}, {"p?xa=1&a=2", "p?xa=1&a=2"},
        {"p?a=1&a=2&c=3", "p?c=3"}, {"p;a=1;b=2", "p;b=2"}, {"a=1", "a=1"},
    };
    for (const auto& c : named) {
        // The name is passed with its equals sign.
        EXPECT_EQ(stringURLByRemovingQueryParam(str(c.text), u"a="_qs), str(c.result)) << c.text;
    }
    // A null name matches nothing, so the text comes back unchanged.
    EXPECT_EQ(stringURLByRemovingQueryParam(u"p?a=1"_qs, QString()), u"p?a=1"_qs);

    const struct {
        const char* text;
        // Matching works on whole names from a fixed set: utm_source goes in any case, while utm_x
        // and xutm_source stay.
        const char* result;
    } analytics[] = {
        {"p?utm_source=x&k=1", "p?k=1"},
        {"p?k=1&UTM_MEDIUM=y", "p?k=1"},
        {"p?utm_x=1", "p?utm_x=1"},
        {"p?utm_source=a&utm_medium=b&utm_campaign=c&k=1", "p?k=1"},
        {"p?k=1&xutm_source=a", "p?k=1&xutm_source=a"},
    };
    for (const auto& c : analytics) EXPECT_EQ(stringURLByRemovingAnalytics(str(c.text)), str(c.result)) << c.text;
}

TEST(URLCanonicalForms, SessionIdentifiers) {
    const struct {
        // The value can decide: "sid=123" is all digits and stays, while "sid=ab1" contains
        // letters and goes. Case can decide too: "affid=5" goes, "AFFID=5" stays.
        const char* text;
        // The kind of page decides as well: "CMP=x" goes from p.html but stays on p.php, and
        // "pi=1" goes from p.htm but stays on p.asp. Login, register and widget pages lose the
        // whole query.
        const char* result;
    } cases[] = {
        {"p.php?PHPSESSID=ab12&x=1", "p.php?x=1"},
        {"p.html?x=1&sid=123", "p.html?x=1&sid=123"},
        {"p.html?x=1&sid=ab1", "p.html?x=1"},
        {"p.php?PHPSESSID=a&sid=b1c&x=1", "p.php?x=1"},
        {"p?affid=5&x=1", "p?x=1"},
        {"p?AFFID=5", "p?AFFID=5"},
        // The mark set by a removed identifier lets "random=" go in a later pass.
        {"p?jsessionid=ab&random=5", "p"},
        {"p?x=1&random=5", "p?x=1&random=5"},
        {"p?uid=7&random=5", "p?uid=7"},
        // Topic pages lose "s=" next to "&p=", and their highlighting.
        {"viewtopic.php?t=1&p=2&s=abc", "viewtopic.php?t=1&p=2"},
        {"viewtopic.php?t=1&s=abc", "viewtopic.php?t=1&s=abc"},
        {"showthread.php?t=1&highlight=word", "showthread.php?t=1"},
        {"p.php?t=1&highlight=word", "p.php?t=1&highlight=word"},
        // Each page kind has its own noise.
        {"p.html?CMP=x", "p.html"},
        {"p.php?CMP=x", "p.php?CMP=x"},
        {"p.php?a=1&lsrc=2", "p.php?a=1"},
        {"p.aspx?lsrc=2&a=1", "p.aspx?a=1"},
        {"p.asp?pi=1", "p.asp?pi=1"},
        {"p.htm?pi=1&b=2", "p.htm?b=2"},
        {"p?ccbill=1&x=2", "p?x=2"},
        // Sign-in, sign-up and widget pages.
        {"a/login?next=b", "a/login"},
        {"a/register?x=1", "a/register"},
        {"a/p.html?widgetType=x&y=1", "a/p.html"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(stringURLByRemovingSessionIDs(str(c.text)), str(c.result)) << c.text;
}

TEST(URLCanonicalForms, SimplifiedURLs) {
    const struct {
        const char* text;
        const char* result;
    } cases[] = {
        {"https://WWW.Example.COM/Dir/index.html?PHPSESSID=abc123&utm_source=feed#top", "http://example.com/dir"},
        {"http://h/a%2Fb", "http://h/a/b"},
        {"HTTPS://h.org/A//b/", "http://h.org/a/b"},
        {"http://www.h.org/?page=main.php", "http://h.org"},
        {"http://h.org/p?a=&b=1#!/x", "http://h.org/p?b=1#!/x"},
    };
    for (const auto& c : cases) EXPECT_EQ(simplifiedStringURL(str(c.text)), str(c.result)) << c.text;

    const QString text = u"https://www.h.org/index.html?a=&utm_term=x#top"_qs;
    EXPECT_EQ(simplifiedStringURLByRemovingSessionIDs(text, false, false, false, false, false),
              u"http://h.org/index.html?a=&utm_term=x#top"_qs);
    // With the second, fourth and fifth flags on, the empty a=, utm_term and the anchor go;
    // index.html stays.
    EXPECT_EQ(simplifiedStringURLByRemovingSessionIDs(text, false, true, false, true, true),
              u"http://h.org/index.html"_qs);
    EXPECT_EQ(simplifiedStringURL(url("http://WWW.h.org/D/")), u"http://h.org/d"_qs);
}

TEST(URLCanonicalForms, URLFormsOfFileURLsAreTheirStandardizedPath) {
    const Url file = Url::fileURLWithPath(u"/tmp/a/../B/index.html"_qs);
    // Only the ".." is resolved. The capital B and index.html stay, because in a file path they
    // name a particular file.
    const QString expected = u"/tmp/B/index.html"_qs;
    EXPECT_EQ(stringURLByRemovingSessionIDs(file), expected);
    EXPECT_EQ(stringURLByRemovingEmptyParams(file), expected);
    EXPECT_EQ(stringURLByRemovingAnalytics(file), expected);
    EXPECT_EQ(stringURLByRemovingIndexPages(file), expected);
    EXPECT_EQ(simplifiedStringURL(file), expected);
    // Even with all flags on, a file URL is left at its standardized path.
    EXPECT_EQ(simplifiedStringURLByRemovingSessionIDs(file, true, true, true, true, true), expected);
    EXPECT_EQ(stringURLByRemovingQueryParam(file, u"a="_qs), expected);

    EXPECT_EQ(stringURLByRemovingAnalytics(url("http://h/p?utm_source=x&k=1")), u"http://h/p?k=1"_qs);
    EXPECT_EQ(stringURLByRemovingQueryParam(url("http://h/p?a=1&b=2"), u"a="_qs), u"http://h/p?b=2"_qs);
}

TEST(URLCanonicalForms, InvertedMirrorPaths) {
    const struct {
        const char* url;
        // The host's labels become folders from the top level down, and the path is lowered. A URL
        // that ends in a folder gets index.html. Slashes in parameters, query or an escaped host
        // become "-", so they add no levels, and ".." cannot climb above the host.
        const char* path;
    } cases[] = {
        {"http://h.a/d/", "/m/a/h/d/index.html"},
        {"http://h.a", "/m/a/h/index.html"},
        {"http://h.a/d/p.jpg?x=1", "/m/a/h/d/p.jpg?x=1"},
        {"http://h.a/d/?sid=ab", "/m/a/h/d/index.html"},
        {"http://h.a/D/P.jpg", "/m/a/h/d/p.jpg"},
        {"http://h.a/?page=main.php", "/m/a/h/index.html"},
        {"http://h.a/d/p;x=a/b?q=c/d", "/m/a/h/d/p;x=a-b?q=c-d"},
        {"http://h.a/../../x.gif", "/m/a/h/x.gif"},
        {"http://x%2Fy.a/p.gif", "/m/a/x-y/p.gif"},
        {"file:///Users/A/../b.txt", "/m/users/b.txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(invertedPathRelativeToDirectory(url(c.url), u"/m"_qs), str(c.path)) << c.url;

    // The extension goes after the whole last component, query included, even if that already
    // contains one.
    EXPECT_EQ(invertedPathRelativeToDirectory(url("http://h.a/d/p.php?x=1"), u"/m"_qs, u"html"_qs),
              u"/m/a/h/d/p.php?x=1.html"_qs);
    // A last segment without extension names a folder.
    EXPECT_EQ(invertedPathRelativeToDirectory(url("http://h.a/d/p"), u"/m"_qs, u"html"_qs),
              u"/m/a/h/d/p/index.html.html"_qs);
    // Without a folder the result is a relative path.
    EXPECT_EQ(invertedPathRelativeToDirectory(url("http://h.a/d/"), QString()), u"a/h/d/index.html"_qs);
    // Every flag and limit spelled out: exact case, identifiers kept, few components.
    EXPECT_EQ(invertedPathRelativeToDirectory(url("http://w.h.a/A/b/c/d.jpg?sid=ab"), u"/m"_qs, false, QString(), 1,
                                              3, false),
              u"/m/a.h.w/A/b-c-d.jpg?sid=ab"_qs);
    // Limits of 0 mean no limit. The kept query forms the last component by itself, so no
    // index.html is added.
    EXPECT_EQ(invertedPathRelativeToDirectory(url("http://h.a/d/?sid=ab"), u"/m"_qs, false, QString(), 0, 0, true),
              u"/m/a/h/d/?sid=ab"_qs);
    // The root has no component to mirror, so there is no path.
    EXPECT_TRUE(invertedPathRelativeToDirectory(url("file:///"), u"/m"_qs).isNull());
}

TEST(URLCanonicalForms, MirrorComponentsKeepToTheLimit) {
    // ASCII: 242 units less the extension's room, then the CRC of the whole component.
    const QString ascii = QString(296, u'a') + u".gif"_qs;
    const QString cut = invertedPathRelativeToDirectory(Url::fromString(u"http://h.a/d/"_qs + ascii), u"/m"_qs,
                                                        u"html"_qs);
    // The component has 300 units. ".html" needs 5, so 242 - 5 = 237 are kept; with 8 for the CRC
    // and 5 for the extension that makes 250.
    EXPECT_EQ(cut, u"/m/a/h/d/"_qs + ascii.left(237) + crcHex(ascii) + u".html"_qs);
    EXPECT_EQ(lastPathComponent(cut).size(), 250);
    // Exactly 250 units with the extension's room stays as it is.
    const QString fits = QString(241, u'b') + u".gif"_qs;
    EXPECT_EQ(invertedPathRelativeToDirectory(Url::fromString(u"http://h.a/"_qs + fits), u"/m"_qs, u"html"_qs),
              u"/m/a/h/"_qs + fits + u".html"_qs);

    // Wider characters are cut further, whole, before the CRC, to fit 255 bytes.
    const struct {
        QString component;
        // Of 255 bytes, 8 go to the CRC and 5 to ".html", which leaves 242. That holds 121
        // characters of 2 bytes, 80 of 3 or 60 of 4.
        qsizetype keptCharacters;
    } wide[] = {
        {QString(300, QChar(0x00E9)), 121},  // é: 2 bytes
        {QString(300, QChar(0x6F22)), 80},   // CJK: 3 bytes
        {QString::fromUcs4(std::u32string(300, U'\U0001F600').data(), 300), 60},  // 4 bytes, never split
        {QString(100, QChar(0x6F22)), 80},   // 100 units, yet 300 bytes
    };
    for (const auto& c : wide) {
        const Url u = Url::fileURLWithPath(u"/d/"_qs + c.component);
        const QString path = invertedPathRelativeToDirectory(u, u"/m"_qs, u"html"_qs);
        const QString last = lastPathComponent(path);
        EXPECT_LE(last.toUtf8().size(), 255);
        // The CRC is that of the lowered component, because lowering comes before cutting.
        EXPECT_TRUE(last.endsWith(crcHex(c.component.toLower()) + u".html"_qs)) << path.toStdString();
        // 13 is the CRC plus ".html". Counting in UCS-4 gives characters; in UTF-16 each emoji
        // would count as two.
        EXPECT_EQ(last.left(last.size() - 13).toUcs4().size(), c.keptCharacters);
        EXPECT_TRUE(path.startsWith(u"/m/d/"_qs));
    }

    // An extension that leaves no room for a cut component gives no path.
    const QString longest(241, u'x');
    const QString roomless = invertedPathRelativeToDirectory(Url::fromString(u"http://h.a/"_qs + ascii), u"/m"_qs,
                                                             longest);
    EXPECT_EQ(lastPathComponent(roomless), crcHex(ascii) + u"."_qs + longest);
    EXPECT_TRUE(invertedPathRelativeToDirectory(url("http://h.a/p"), u"/m"_qs, QString(242, u'x')).isNull());
}

TEST(URLCanonicalForms, PathsWithTheHostAsOneComponent) {
    const struct {
        const char* url;
        // When set, the URL's path becomes a single component: d/p turns into d-p.
        bool simplified;
        // Decides whether a folder gets index.html: "/d/" gives d/index.html or just d. A bare
        // host gets the name either way.
        bool defaultComponent;
        const char* path;  // nullptr: none
    } cases[] = {
        {"http://h.a/d/p?x=a/b", false, true, "/m/h.a/d/p?x=a-b"},
        {"http://h.a/d/", false, true, "/m/h.a/d/index.html"},
        {"http://h.a/d/", false, false, "/m/h.a/d"},
        {"http://h.a", false, false, "/m/h.a/index.html"},
        {"http://h.a/../../x", false, false, "/m/h.a/x"},
        // A folder-like last segment gets the default name as well.
        {"http://h.a/../../x", false, true, "/m/h.a/x/index.html"},
        {"http://h.a/d/p?x=a/b", true, true, "/m/h.a/d-p?x=a-b"},
        {"http://h.a", true, true, "/m/h.a/index.html"},
        {"http://h.a/a/../b.gif", true, true, "/m/h.a/b.gif"},
        // Hosts that would leave the folder or add levels.
        {"http://../x.gif", false, true, "/m/x.gif"},
        {"http://./x.gif", false, true, "/m/x.gif"},
        {"http://../x.gif", true, true, "/m/x.gif"},
        {"http://a%2F..%2F..%2Fx/y.gif", false, true, "/m/a-..-..-x/y.gif"},
        {"http://a%2F..%2F..%2Fx/y.gif", true, true, "/m/a-..-..-x/y.gif"},
        {"http:///x.gif", false, true, "/m/x.gif"},
        // No host to mirror under.
        {"mailto:a@example.org", false, true, nullptr},
        {"news:comp.lang.c", true, true, nullptr},
        // File URLs: the path standardized by itself.
        {"file:///../../etc/x.conf", false, true, "/m/etc/x.conf"},
        {"file:///", false, true, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pathRelativeToDirectory(url(c.url), u"/m"_qs, c.simplified, c.defaultComponent), str(c.path))
            << c.url << " " << c.simplified << c.defaultComponent;
    }
    // The folder itself is standardized too, so "/m/./n/" becomes "/m/n".
    EXPECT_EQ(pathRelativeToDirectory(url("http://h.a/d/p.gif"), u"/m/./n/"_qs, false), u"/m/n/h.a/d/p.gif"_qs);
    EXPECT_EQ(pathRelativeToDirectory(url("http://h.a/d/p.gif"), QString(), false), u"h.a/d/p.gif"_qs);
    // Without a folder the relative path would begin with "~"; none is given.
    EXPECT_TRUE(pathRelativeToDirectory(url("http://~/p.gif"), QString(), false).isNull());

    // A folder of 100 CJK characters is 300 bytes: cut, whole characters, before its CRC.
    const QString wide(100, QChar(0x6F22));
    const QString path = pathRelativeToDirectory(Url::fileURLWithPath(u"/d/"_qs + wide + u"/p.gif"_qs), u"/m"_qs, false);
    // ASSERT ends the test here if the path is wrong, since expectComponentsFit slices the folder
    // off it and needs that prefix.
    ASSERT_TRUE(path.startsWith(u"/m/d/"_qs)) << path.toStdString();
    // The limit holds for folders in the middle of the path too, not just for the last component.
    EXPECT_TRUE(path.endsWith(crcHex(wide) + u"/p.gif"_qs)) << path.toStdString();
    expectComponentsFit(path, u"/m"_qs);
}

}  // namespace url_canonical_forms_test
