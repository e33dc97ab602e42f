/*
 * Checks the functions that take URLs apart or compare them: display texts, path, extension and
 * folder, host equality, and copies without credentials or with a component added or removed. Some
 * take a Url and some plain URL text, and the two can differ, as in how ".." is treated. The tests
 * are mostly tables whose texts go through the url helper, which makes a file URL of anything that
 * starts with a slash. Where a missing value differs from an empty one, the checks use isNull() or
 * has_value().
 */
#include "files-urls/URLComponents.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace orvel;

namespace url_components_test {

Url url(const char* s) {
    const QString text = QString::fromUtf8(s);
    // A leading slash marks a file path, so a table can mix web addresses and paths such as
    // "/tmp/x y.png".
    return text.startsWith(u'/') ? Url::fileURLWithPath(text) : Url::fromString(text);
}

QString str(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

TEST(URLComponents, HostAndPathTexts) {
    const struct {
        const char* url;
        // Scheme and credentials go, while port and query stay. An "@" inside the path is not
        // taken for the end of credentials.
        const char* withHostAndPath;
        const char* display;
        // Like the display text, without a trailing slash, except that a file gives just its name
        // and not its folders.
        const char* proposed;
        // The last path component without the query, or the host if there is no path.
        const char* title;
    } cases[] = {
        {"http://u:p@h:8080/a/b?x", "h:8080/a/b?x", "h:8080/a/b?x", "h:8080/a/b?x", "b"},
        {"http://h/a/", "h/a/", "h/a", "h/a", "a"},
        {"http://h/d/", "h/d/", "h/d", "h/d", "d"},
        {"http://h/a/b.jpg", "h/a/b.jpg", "h/a/b.jpg", "h/a/b.jpg", "b.jpg"},
        {"http://h", "h", "h", "h", "h"},
        {"http://h/a@b", "h/a@b", "h/a@b", "h/a@b", "a@b"},
        {"mailto:a@b.c", "a@b.c", "a@b.c", "a@b.c", "a@b.c"},
        {"/tmp/x y.png", "/tmp/x y.png", "/tmp/x y.png", "x y.png", "x y.png"},
    };
    for (const auto& c : cases) {
        const Url u = url(c.url);
        ASSERT_TRUE(u.isValid()) << c.url;
        EXPECT_EQ(absoluteStringWithHostAndPath(u), str(c.withHostAndPath)) << c.url;
        EXPECT_EQ(displayString(u), str(c.display)) << c.url;
        EXPECT_EQ(proposedName(u), str(c.proposed)) << c.url;
        EXPECT_EQ(title(u), str(c.title)) << c.url;
    }
    // The application's cache name of a camera picture.
    QString cacheName = absoluteStringWithHostAndPath(url("http://u:p@h:8080/a/b?x"));
    // Slashes become dots and then colons go: "h:8080/a/b?x" turns into "h:8080.a.b?x" and then
    // "h8080.a.b?x". replace() changes the string in place and returns it, so remove() works on
    // the same object.
    cacheName.replace(u'/', u'.').remove(u':');
    EXPECT_EQ(cacheName, u"h8080.a.b?x"_qs);
    // A file URL gives its decoded path, any other URL its text with the escapes kept.
    EXPECT_EQ(absoluteStringOrPath(url("/tmp/a b")), u"/tmp/a b"_qs);
    EXPECT_EQ(absoluteStringOrPath(url("http://h/a%20b")), u"http://h/a%20b"_qs);
}

TEST(URLComponents, PathsExtensionsAndLastComponents) {
    const struct {
        const char* url;
        // Escapes stay as they are in web URLs, so "a%20b.gif" keeps its %20 here, while the last
        // component below is decoded to "a b.gif".
        const char* fullPath;
        const char* withParamsQueryFragment;
        // Taken from the last component alone, so the dot in "/a.b/c" does not count. The case is
        // kept, and "tar.gz" gives "gz".
        const char* extension;
        const char* last;  // nullptr: none
    } cases[] = {
        {"http://h/p.JPG?x=1", "/p.JPG", "/p.JPG?x=1", "JPG", "p.JPG"},
        {"http://h/a.b/c", "/a.b/c", "/a.b/c", "", "c"},
        {"http://h/d/a%20b.gif;t=i?q#f", "/d/a%20b.gif", "/d/a%20b.gif;t=i?q#f", "gif", "a b.gif"},
        {"http://h", "", "", "", nullptr},
        {"http://h/", "/", "/", "", "/"},
        {"mailto:a@b.c", "", "", "", nullptr},
        {"/tmp/a b.tar.gz", "/tmp/a b.tar.gz", "/tmp/a b.tar.gz", "gz", "a b.tar.gz"},
    };
    for (const auto& c : cases) {
        const Url u = url(c.url);
        EXPECT_EQ(fullPath(u), str(c.fullPath)) << c.url;
        EXPECT_EQ(pathWithParamsAndQueryAndFragment(u), str(c.withParamsQueryFragment)) << c.url;
        EXPECT_EQ(pathExtension(u), str(c.extension)) << c.url;
        EXPECT_EQ(lastPathComponent(u), str(c.last)) << c.url;
        // The comparison above accepts an empty text for a null one, so nullness is checked
        // separately.
        EXPECT_EQ(lastPathComponent(u).isNull(), c.last == nullptr) << c.url;
    }
    EXPECT_EQ(pathWithParamsAndQuery(url("http://h/a;p?q#f")), u"/a;p?q"_qs);
}

TEST(URLComponents, StringURLPathExtension) {
    const struct {
        const char* text;
        // An extension at the end of the query wins over the path: "dl.php?f=a.zip" gives "zip".
        // "p.jpg?x=1" has none there, so the path's "jpg" is used. A host name's dots do not
        // count.
        const char* extension;
    } cases[] = {
        {"http://h/p.jpg?x=1", "jpg"}, {"http://h/dl.php?f=a.zip", "zip"}, {"http://h/a.jpg#x", "jpg"},
        {"http://h/a.?x", nullptr},    {"http://h", nullptr},              {"h/a.png", "png"},
        {"/a/b.gif", "gif"},           {"./b.txt;x", "txt"},              {"a", nullptr},
        {"http://h/a", nullptr},       {"http://h?x=a.rss", "rss"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stringURLPathExtension(str(c.text)), str(c.extension)) << c.text;
    }
    // The case is ignored here, and an empty list matches nothing.
    EXPECT_TRUE(stringURLMatchingExtensions(u"http://h/p.JPG?x"_qs, {u"gif"_qs, u"jpg"_qs}));
    EXPECT_FALSE(stringURLMatchingExtensions(u"http://h/p"_qs, {u"gif"_qs, u"jpg"_qs}));
    EXPECT_FALSE(stringURLMatchingExtensions(u"http://h/p.jpg"_qs, {}));
}

TEST(URLComponents, Folders) {
    const struct {
        const char* url;
        // A last component without an extension counts as a folder, so "/d" is its own base. With
        // a query, parameters or an extension it is a page, and its base is the folder above. For
        // file URLs the last component is taken off even with a slash behind it: "/u/" gives "/".
        const char* base;
        // The same folder with "." and ".." resolved: "/a/../b/." becomes "/b".
        const char* standardized;
        bool isBase;
    } cases[] = {
        {"http://h/d/p.html", "/d", "/d", false},
        {"http://h/d/", "/d", "/d", true},
        {"http://h/d", "/d", "/d", true},
        {"http://h/d?x=1", "/", "/", false},
        {"http://h/d;p=1", "/", "/", false},
        {"http://h/d.html", "/", "/", false},
        {"http://h/", "/", "/", true},
        {"http://h", "/", "/", true},
        {"http://h/a/../b/./c.html", "/a/../b/.", "/b", false},
        {"/u/d/page.html", "/u/d", "/u/d", false},
        {"/u/", "/", "/", false},
    };
    for (const auto& c : cases) {
        const Url u = url(c.url);
        EXPECT_EQ(baseDirectory(u), str(c.base)) << c.url;
        EXPECT_EQ(standardizedBaseDirectory(u), str(c.standardized)) << c.url;
        EXPECT_EQ(isBaseDirectory(u), c.isBase) << c.url;
    }
}

TEST(URLComponents, Comparisons) {
    EXPECT_TRUE(isHostEqualTo(url("http://H/a"), url("https://h/b")));
    // Two URLs without a host count as equal; one with and one without do not.
    EXPECT_TRUE(isHostEqualTo(url("file:///a"), url("file:///b/c")));
    EXPECT_FALSE(isHostEqualTo(url("file:///a"), url("http://h/")));
    EXPECT_FALSE(isHostEqualTo(url("http://h/"), url("file:///a")));
    EXPECT_FALSE(isHostEqualTo(url("http://h/"), url("http://h2/")));
    EXPECT_FALSE(isHostEqualTo(url("http://h/"), Url()));

    const struct {
        const char* a;
        const char* b;
        // Case, doubled or trailing slashes, a final "/." and plain anchors do not count. Anchors
        // that start with "#!" do, because they can name different pages.
        bool equal;
    } texts[] = {
        {"http://h/a/#x", "HTTP://h//a", true},
        {"http://h/a", "http://h/a/.", true},
        {"http://h/a?x", "http://h/a?X", true},
        {"http://h/#!/a", "http://h/#!/b", false},
        {"http://h/a", "http://h/b", false},
        {"", "", true},
        {"http://h/a", nullptr, false},
        {nullptr, nullptr, false},
    };
    for (const auto& c : texts) {
        // str keeps null apart from empty, and it matters here: two empty texts are equal, but
        // null equals nothing, not even null.
        EXPECT_EQ(isEqualToStringURL(str(c.a), str(c.b)), c.equal) << (c.a ? c.a : "nil") << " " << (c.b ? c.b : "nil");
    }
}

TEST(URLComponents, TextWithoutCredentials) {
    const struct {
        const char* url;
        // The port goes along with the credentials: "u:p@h:21" becomes "h". A URL without a user
        // is left alone, so "h:81" keeps its port.
        const char* expected;
    } cases[] = {
        {"ftp://u:p@h:21/x;t=a?q#f", "ftp://h/x;t=a?q#f"},
        {"http://u@h/x", "http://h/x"},
        {"http://u:p@[::1]:8/x", "http://[::1]/x"},
        {"http://h:81/x", "http://h:81/x"},
        {"/tmp/a", "/tmp/a"},
    };
    for (const auto& c : cases) EXPECT_EQ(absoluteStringWithoutUserAndPassword(url(c.url)), str(c.expected)) << c.url;
}

TEST(URLComponents, PathComponentCopies) {
    const struct {
        const char* url;
        const char* component;
        // The new component is escaped, so the "?" in "c d?" becomes %3F and does not start a
        // query. A slash follows it, and an existing query and anchor stay behind it. An empty
        // component changes nothing.
        const char* appended;
        // The parent keeps its closing slash, and at the root there is nothing left to delete. A
        // mailto URL has no path to work on and gives a null URL.
        const char* deleted;
    } cases[] = {
        {"http://h/a", "b", "http://h/a/b/", "http://h/"},
        {"http://h/a/b", "c d?", "http://h/a/b/c%20d%3F/", "http://h/a/"},
        {"http://h/a/b/?q#f", "c", "http://h/a/b/c/?q#f", "http://h/a/?q#f"},
        {"http://h", "b", "http://h/b/", "http://h"},
        {"http://h/", "", "http://h/", "http://h/"},
        {"mailto:a@b.c", "b", "nil", "nil"},
    };
    const auto text = [](const Url& u) { return u.isNull() ? u"nil"_qs : u.absoluteString(); };
    for (const auto& c : cases) {
        EXPECT_EQ(text(URLByAppendingPathComponent(url(c.url), str(c.component))), str(c.appended)) << c.url;
        EXPECT_EQ(text(URLByDeletingLastPathComponent(url(c.url))), str(c.deleted)) << c.url;
    }
}

TEST(URLComponents, Standardization) {
    const struct {
        const char* text;
        const char* standardized;
    } cases[] = {
        {"file:///p", "file://p"},
        {"//a", "/a"},
        {"http://h//a///b", "http://h/a/b"},
        {"http://h/a/..", "http://h/a"},
        {"http://h/a/./..", "http://h/a"},
        {".", ""},
        {"..", ""},
        {"./.", ""},
        {"http://h/a?b=//c/.", "http://h/a?b=//c/."},
        {"http://h/a;b//.", "http://h/a;b//."},
        {"http://h/a.", "http://h/a."},
        {"http://h/a..", "http://h/a.."},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(standardizedStringURL(str(c.text)), str(c.standardized)) << c.text;
    // For a file URL the path itself is standardized, so here "b/.." is resolved.
    EXPECT_EQ(standardizedStringURL(url("/a/./b/../c")), u"/a/c"_qs);
    EXPECT_EQ(standardizedStringURL(url("http://h//a/.")), u"http://h/a"_qs);

    const struct {
        const char* text;
        // "#!" with something behind it is kept as part of the page's address, but a bare "#!"
        // goes like any other anchor.
        const char* withoutAnchor;
    } anchors[] = {
        {"http://h/a#b", "http://h/a"},
        {"http://h/#!/page", "http://h/#!/page"},
        {"http://h/#!", "http://h/"},
        {"#", ""},
        {nullptr, nullptr},
    };
    for (const auto& c : anchors) EXPECT_EQ(stringURLWithoutAnchor(str(c.text)), str(c.withoutAnchor));
    EXPECT_EQ(stringURLWithoutAnchor(url("http://h/a#b")), u"http://h/a"_qs);
}

TEST(URLComponents, TextsFromURLText) {
    EXPECT_EQ(hostComponents(u"www.example.com"_qs), (QStringList{u"www"_qs, u"example"_qs, u"com"_qs}));
    // A missing or empty host gives no list at all, not an empty one, so callers have to check
    // has_value().
    EXPECT_FALSE(hostComponents(QString()).has_value());
    EXPECT_FALSE(hostComponents(u""_qs).has_value());
    EXPECT_EQ(hostComponents(url("http://a.b/")), (QStringList{u"a"_qs, u"b"_qs}));
    EXPECT_FALSE(hostComponents(url("file:///a")).has_value());

    EXPECT_EQ(stringByAbbreviatingFileURL(u"file:///a/b"_qs), u"/a/b"_qs);
    EXPECT_EQ(stringByAbbreviatingFileURL(u"file://localhost/a"_qs), u"/a"_qs);
    // The prefix is matched by exact case, so an upper-case scheme is left as it stands.
    EXPECT_EQ(stringByAbbreviatingFileURL(u"FILE:///a"_qs), u"FILE:///a"_qs);
    EXPECT_TRUE(stringByAbbreviatingFileURL(QString()).isNull());

    EXPECT_EQ(fileSystemPathPOSIXStyle(url("file:///a/b%20c")), u"/a/b c"_qs);
    // The HFS form starts with a volume name, "Root" for this path, and uses colons between
    // components.
    EXPECT_EQ(fileSystemPathHFSStyle(url("file:///a/b")), u"Root:a:b"_qs);
    EXPECT_TRUE(fileSystemPathHFSStyle(url("mailto:a@b.c")).isNull());
}

}  // namespace url_components_test
