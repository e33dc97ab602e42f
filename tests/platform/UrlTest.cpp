/*
 * Checks Url as text that is taken apart, resolved against a base, brought to a standard form and
 * made from file paths, and then the percent decoding by itself. The tables of literal text go
 * through q into Url::fromString, and the result is compared part by part or as its full text.
 * Null and empty differ throughout: a null string is a part that is absent, an empty one a part
 * that is there with nothing in it. The file URL test also makes a real folder, since the result
 * depends on what is on disk.
 */
#include "platform/Url.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace orvel;

namespace {

// Keeps a null pointer a null QString, while "" becomes an empty one that is not null.
QString q(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

// Compares a component with an expectation where nullptr stands for "absent" (null).
void expectPart(const char* what, const QString& actual, const char* expected, const char* text) {
    if (!expected) {
        EXPECT_TRUE(actual.isNull()) << what << " of " << text << " is " << actual.toStdString();
    } else {
        // Null is checked first because a null and an empty QString both turn into the same empty
        // std::string, so the comparison below could not tell an absent part from an empty one.
        EXPECT_FALSE(actual.isNull()) << what << " of " << text << " is absent";
        EXPECT_EQ(actual.toStdString(), expected) << what << " of " << text;
    }
}

}  // namespace

TEST(Url, ComponentsTable) {
    struct Case {
        const char* text;
        bool valid;
        // Given in the case it was written in, so "HTTP" stays "HTTP"; null for text without a
        // scheme.
        const char* scheme;
        // All that follows the colon of the scheme, query and fragment included; without a scheme
        // it is the whole text.
        const char* resourceSpecifier;
        // Net location is split at its last "@", so "a@b@h" has the user "a@b". Escapes are
        // decoded after the split: "u%40x" gives "u@x" and does not end the user early.
        const char* user;
        // Null when no colon follows the user, empty for "u:@h", where the colon is there but
        // nothing comes after it.
        const char* password;
        const char* host;
        // The value -1 stands for no port, and also for one that is not a number, as in "h:abc";
        // such a URL is still valid and keeps its host.
        int port;
        const char* path;
        // The path as written, with its escapes and its closing slash, but also without the
        // parameters.
        const char* escapedPath;
        // Starts after the first semicolon of the path, so "/a;b;c" gives "b;c"; a semicolon in
        // the query stays in the query.
        const char* params;
        const char* query;
        const char* fragment;
        // True for the scheme "file" in any case, with or without slashes for a host, as "FILE:/x"
        // shows.
        bool file;
    };
    const Case cases[] = {
        {"http://u:p@h:8080/a;p?q#f", true, "http", "//u:p@h:8080/a;p?q#f", "u", "p", "h", 8080, "/a", "/a", "p", "q",
         "f", false},
        {"mailto:a@b.c", true, "mailto", "a@b.c", nullptr, nullptr, nullptr, -1, nullptr, nullptr, nullptr, nullptr,
         nullptr, false},
        {"feed:http://h/rss", true, "feed", "http://h/rss", nullptr, nullptr, nullptr, -1, nullptr, nullptr, nullptr,
         nullptr, nullptr, false},
        {"javascript:void(0)#x", true, "javascript", "void(0)#x", nullptr, nullptr, nullptr, -1, nullptr, nullptr,
         nullptr, nullptr, "x", false},
        {"x:", true, "x", "", nullptr, nullptr, nullptr, -1, nullptr, nullptr, nullptr, nullptr, nullptr, false},
        {"http://.../x", true, "http", "//.../x", nullptr, nullptr, "...", -1, "/x", "/x", nullptr, nullptr, nullptr,
         false},
        // Case and escapes stay as written; only the decoded accessors decode.
        {"HTTP://Example.COM/%7e%41", true, "HTTP", "//Example.COM/%7e%41", nullptr, nullptr, "Example.COM", -1, "/~A",
         "/%7e%41", nullptr, nullptr, nullptr, false},
        {"http://[::1]:8080/x", true, "http", "//[::1]:8080/x", nullptr, nullptr, "::1", 8080, "/x", "/x", nullptr,
         nullptr, nullptr, false},
        {"http://h", true, "http", "//h", nullptr, nullptr, "h", -1, "", "", nullptr, nullptr, nullptr, false},
        {"http://h:8080", true, "http", "//h:8080", nullptr, nullptr, "h", 8080, "", "", nullptr, nullptr, nullptr,
         false},
        {"http://h/", true, "http", "//h/", nullptr, nullptr, "h", -1, "/", "/", nullptr, nullptr, nullptr, false},
        {"http://h/a/", true, "http", "//h/a/", nullptr, nullptr, "h", -1, "/a", "/a/", nullptr, nullptr, nullptr,
         false},
        {"http://h?q", true, "http", "//h?q", nullptr, nullptr, "h", -1, "", "", nullptr, "q", nullptr, false},
        {"http://h:abc/", true, "http", "//h:abc/", nullptr, nullptr, "h", -1, "/", "/", nullptr, nullptr, nullptr,
         false},
        {"http://u@h/", true, "http", "//u@h/", "u", nullptr, "h", -1, "/", "/", nullptr, nullptr, nullptr, false},
        {"http://u:@h/", true, "http", "//u:@h/", "u", "", "h", -1, "/", "/", nullptr, nullptr, nullptr, false},
        {"http://a@b@h/", true, "http", "//a@b@h/", "a@b", nullptr, "h", -1, "/", "/", nullptr, nullptr, nullptr,
         false},
        {"http://u%40x:p%3Aq@h/", true, "http", "//u%40x:p%3Aq@h/", "u@x", "p:q", "h", -1, "/", "/", nullptr, nullptr,
         nullptr, false},
        {"http://h/a;b;c?x;y", true, "http", "//h/a;b;c?x;y", nullptr, nullptr, "h", -1, "/a", "/a", "b;c", "x;y",
         nullptr, false},
        {"http://h/#", true, "http", "//h/#", nullptr, nullptr, "h", -1, "/", "/", nullptr, nullptr, "", false},
        {"http://h/a%FFb", true, "http", "//h/a%FFb", nullptr, nullptr, "h", -1, "/a%FFb", "/a%FFb", nullptr, nullptr,
         nullptr, false},
        {"file:///tmp/a%20b", true, "file", "///tmp/a%20b", nullptr, nullptr, "", -1, "/tmp/a b", "/tmp/a%20b", nullptr,
         nullptr, nullptr, true},
        {"FILE:/x", true, "FILE", "/x", nullptr, nullptr, nullptr, -1, "/x", "/x", nullptr, nullptr, nullptr, true},
        {"a/b.html?x=1", true, nullptr, "a/b.html?x=1", nullptr, nullptr, nullptr, -1, "a/b.html", "a/b.html", nullptr,
         "x=1", nullptr, false},
        {"//h2/p", true, nullptr, "//h2/p", nullptr, nullptr, "h2", -1, "/p", "/p", nullptr, nullptr, nullptr, false},
        {"svn+ssh://h/x", true, "svn+ssh", "//h/x", nullptr, nullptr, "h", -1, "/x", "/x", nullptr, nullptr, nullptr,
         false},
        // The older rules let a scheme start with a digit.
        {"1a://h", true, "1a", "//h", nullptr, nullptr, "h", -1, "", "", nullptr, nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        const Url url = Url::fromString(q(c.text));
        ASSERT_EQ(url.isValid(), c.valid) << c.text;
        // The whole text must come back untouched, whatever the accessors decode or leave out.
        EXPECT_EQ(url.absoluteString(), q(c.text)) << c.text;
        expectPart("scheme", url.scheme(), c.scheme, c.text);
        expectPart("resourceSpecifier", url.resourceSpecifier(), c.resourceSpecifier, c.text);
        expectPart("user", url.user(), c.user, c.text);
        expectPart("password", url.password(), c.password, c.text);
        expectPart("host", url.host(), c.host, c.text);
        EXPECT_EQ(url.port(), c.port) << c.text;
        expectPart("path", url.path(), c.path, c.text);
        expectPart("escapedPath", url.escapedPath(), c.escapedPath, c.text);
        expectPart("parameterString", url.parameterString(), c.params, c.text);
        expectPart("query", url.query(), c.query, c.text);
        expectPart("fragment", url.fragment(), c.fragment, c.text);
        EXPECT_EQ(url.isFileURL(), c.file) << c.text;
    }
    // Text the older rules refuse, so that callers can retry with escapes.
    const char* refused[] = {"http://h/a b",
                             "http://h/%zz",
                             "http://h/%4",
                             "http://h/\xC3\xA9",
                             "http://h/a#b#c",
                             "http://h/a\"b",
                             "http://h/<a>",
                             "http://h/a|b",
                             "http://h/a\\b",
                             "http://h/\t",
                             "",
                             "http://h/{x}",
                             "http://h/a^b",
                             "http://h/`"};
    // A retry needs the refusal to be plain, so the result is null rather than a URL with some of
    // the text missing. The empty string belongs here only because there is no base; in
    // ResolutionTable the same text with a base gives the base.
    for (const char* text : refused) EXPECT_TRUE(Url::fromString(q(text)).isNull()) << text;
    EXPECT_TRUE(Url().isNull());
    EXPECT_TRUE(Url::fromString(QString()).isNull());
}

TEST(Url, ResolutionTable) {
    struct Case {
        const char* base;
        const char* link;
        const char* expected;  // nullptr: no URL
    };
    // To resolve a relative path, the base loses its last segment with parameters and query, the
    // link is appended, and the dot segments are taken out. For "../g" the base path "/b/c/d;p"
    // leaves "/b/c/", joined to "/b/c/../g", and ".." removes "c", which gives "/b/g". A link that
    // has only a query, parameters or a fragment keeps the segment "d" instead. Dots within a
    // query or fragment are left alone.
    const Case cases[] = {
        // Where the older and the newer rules agree.
        {"http://a/b/c/d;p?q", "g:h", "g:h"},
        {"http://a/b/c/d;p?q", "g", "http://a/b/c/g"},
        {"http://a/b/c/d;p?q", "./g", "http://a/b/c/g"},
        {"http://a/b/c/d;p?q", "g/", "http://a/b/c/g/"},
        {"http://a/b/c/d;p?q", "/g", "http://a/g"},
        {"http://a/b/c/d;p?q", "//g", "http://g"},
        {"http://a/b/c/d;p?q", "?y", "http://a/b/c/d;p?y"},
        {"http://a/b/c/d;p?q", "g?y", "http://a/b/c/g?y"},
        {"http://a/b/c/d;p?q", "#s", "http://a/b/c/d;p?q#s"},
        {"http://a/b/c/d;p?q", "g#s", "http://a/b/c/g#s"},
        {"http://a/b/c/d;p?q", "g?y#s", "http://a/b/c/g?y#s"},
        {"http://a/b/c/d;p?q", "g;x", "http://a/b/c/g;x"},
        {"http://a/b/c/d;p?q", "g;x?y#s", "http://a/b/c/g;x?y#s"},
        {"http://a/b/c/d;p?q", ".", "http://a/b/c/"},
        {"http://a/b/c/d;p?q", "./", "http://a/b/c/"},
        {"http://a/b/c/d;p?q", "..", "http://a/b/"},
        {"http://a/b/c/d;p?q", "../", "http://a/b/"},
        {"http://a/b/c/d;p?q", "../g", "http://a/b/g"},
        {"http://a/b/c/d;p?q", "../..", "http://a/"},
        {"http://a/b/c/d;p?q", "../../", "http://a/"},
        {"http://a/b/c/d;p?q", "../../g", "http://a/g"},
        {"http://a/b/c/d;p?q", "g.", "http://a/b/c/g."},
        {"http://a/b/c/d;p?q", "..g", "http://a/b/c/..g"},
        {"http://a/b/c/d;p?q", "./../g", "http://a/b/g"},
        {"http://a/b/c/d;p?q", "g/./h", "http://a/b/c/g/h"},
        {"http://a/b/c/d;p?q", "g/../h", "http://a/b/c/h"},
        {"http://a/b/c/d;p?q", "g?y/./x", "http://a/b/c/g?y/./x"},
        {"http://a/b/c/d;p?q", "g#s/../x", "http://a/b/c/g#s/../x"},
        // The older rules, chosen where the rule sets part: the parameter link keeps
        // the last segment, a ".." above the root stays, "http:g" is absolute.
        {"http://a/b/c/d;p?q", ";x", "http://a/b/c/d;x"},
        {"http://a/b/c/d;p?q", "../../../g", "http://a/../g"},
        {"http://a/b/c/d;p?q", "/./g", "http://a/./g"},
        {"http://a/b/c/d;p?q", "http:g", "http:g"},
        {"http://a/b/c/d;p?q#f", "", "http://a/b/c/d;p?q#f"},
        // Links with their own scheme, host or credentials.
        {"http://h/a", "svn+ssh://h2/x", "svn+ssh://h2/x"},
        {"https://h/a", "//h2/p", "https://h2/p"},
        {"ftp://u:p@h/d/", "f", "ftp://u:p@h/d/f"},
        {"ftp://u:p@h/d/", "/x?y", "ftp://u:p@h/x?y"},
        {"http://h", "a", "http://h/a"},
        {"http://h/d/", "a%20b.html", "http://h/d/a%20b.html"},
        {"http://h/d/", "a b.html", nullptr},
        {"file:///u/d/page.html", "img/a.png", "file:///u/d/img/a.png"},
        {"mailto:a@b.c", "#x", "mailto:a@b.c#x"},
    };
    for (const Case& c : cases) {
        const Url base = Url::fromString(q(c.base));
        // A base that failed to parse would leave the link to stand alone, and the failures below
        // would then point at the wrong thing.
        ASSERT_TRUE(base.isValid()) << c.base;
        const Url url = Url::fromString(q(c.link), base);
        // A base does not loosen the syntax: the space in "a b.html" is refused here as it is in
        // ComponentsTable.
        if (!c.expected) {
            EXPECT_TRUE(url.isNull()) << c.link;
            continue;
        }
        ASSERT_TRUE(url.isValid()) << c.base << " + " << c.link;
        EXPECT_EQ(url.absoluteString().toStdString(), c.expected) << c.base << " + " << c.link;
    }
    // Without a base the text stands alone.
    EXPECT_EQ(Url::fromString(QStringLiteral("g"), Url()).absoluteString(), QStringLiteral("g"));
    // The credentials come with the inherited net location.
    const Url inherited = Url::fromString(QStringLiteral("x/y"), Url::fromString(QStringLiteral("ftp://u:p@h:21/d/")));
    // These parts stand only in the base, as the link is a bare relative path.
    EXPECT_EQ(inherited.user(), QStringLiteral("u"));
    EXPECT_EQ(inherited.password(), QStringLiteral("p"));
    EXPECT_EQ(inherited.port(), 21);
}

TEST(Url, Standardized) {
    const struct {
        const char* text;
        // A ".." removes the segment before it, and stays where there is none: in "/a/../../b" the
        // first takes away "a" and the second has nothing left, which gives "/../b". An empty
        // segment counts as a segment and is kept, so "//a/../b" becomes "//b". Parameters, query
        // and fragment keep their dots, and so does "mailto:a/../b", whose rest is not a path.
        const char* expected;
    } cases[] = {
        {"http://h/a/./b/../c", "http://h/a/c"},
        {"http://h/a/b/..", "http://h/a/"},
        {"http://h/a/.", "http://h/a/"},
        {"http://h/../a", "http://h/../a"},
        {"http://h/a/../../b;p?x/../y#z/..", "http://h/../b;p?x/../y#z/.."},
        {"http://h//a/../b", "http://h//b"},
        {"a/../../b", "../b"},
        {"mailto:a/../b", "mailto:a/../b"},
        {"http://h", "http://h"},
    };
    for (const auto& c : cases) {
        const Url url = Url::fromString(q(c.text)).standardized();
        ASSERT_TRUE(url.isValid()) << c.text;
        EXPECT_EQ(url.absoluteString().toStdString(), c.expected) << c.text;
        // The standard form must be a fixed point, so standardizing it again changes nothing.
        EXPECT_EQ(url.standardized(), url) << c.text;
    }
}

TEST(Url, FileURLRoundTrip) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The name holds characters that would otherwise begin a fragment, a query, parameters or an
    // escape, besides a space and a letter outside ASCII.
    const QString folder = dir.path() + QStringLiteral("/a b#c?d;e%f é");
    // The folder has to exist before its URL is made, since only an existing one gets the closing
    // slash.
    ASSERT_TRUE(QDir().mkpath(folder));

    // In "a#b?c;d%20e" the "%20" is three literal characters of the file name. Its percent sign
    // has to be escaped itself, or path() would answer with a space in their place.
    const QString names[] = {
        QStringLiteral("/tmp/plain.jpg"),
        QStringLiteral("/tmp/with space.jpg"),
        QStringLiteral("/tmp/caf\u00E9/\u65E5\u672C.png"),
        QStringLiteral("/tmp/a#b?c;d%20e"),
        QStringLiteral("/tmp/[x]:@&=+$,!~*'()"),
        QStringLiteral("/"),
    };
    for (const QString& name : names) {
        const Url url = Url::fileURLWithPath(name);
        ASSERT_TRUE(url.isValid()) << name.toStdString();
        EXPECT_TRUE(url.isFileURL());
        EXPECT_EQ(url.path(), name) << url.absoluteString().toStdString();
        // A "#", "?" or ";" left unescaped would cut the path short and turn up in one of these
        // three parts, so all of them must be absent.
        EXPECT_TRUE(url.query().isNull()) << url.absoluteString().toStdString();
        EXPECT_TRUE(url.fragment().isNull()) << url.absoluteString().toStdString();
        EXPECT_TRUE(url.parameterString().isNull()) << url.absoluteString().toStdString();
    }
    EXPECT_EQ(Url::fileURLWithPath(QStringLiteral("/tmp/with space.jpg")).absoluteString(),
              QStringLiteral("file:///tmp/with%20space.jpg"));
    // Characters outside ASCII are escaped byte by byte from their UTF-8 form, so é takes two
    // escapes.
    EXPECT_EQ(Url::fileURLWithPath(QStringLiteral("/tmp/caf\u00E9")).absoluteString(),
              QStringLiteral("file:///tmp/caf%C3%A9"));

    // An existing folder gets its "/"; the path answers without it.
    const Url folderUrl = Url::fileURLWithPath(folder);
    ASSERT_TRUE(folderUrl.isValid());
    EXPECT_TRUE(folderUrl.absoluteString().endsWith(u'/'));
    EXPECT_EQ(folderUrl.path(), folder);
    // A slash that is already there is not doubled, so both spellings of the folder give the same
    // URL.
    EXPECT_EQ(Url::fileURLWithPath(folder + u'/').absoluteString(), folderUrl.absoluteString());

    // A relative path is taken from the current folder; "~" is not expanded.
    EXPECT_EQ(Url::fileURLWithPath(QStringLiteral("~/a.jpg")).path(), QDir::currentPath() + QStringLiteral("/~/a.jpg"));
    EXPECT_TRUE(Url::fileURLWithPath(QString()).isNull());
}

TEST(Url, PercentDecoding) {
    // The result is bytes, not text: %41 becomes A, %e9 becomes the single byte E9 although that
    // is not UTF-8, the é written directly becomes its two UTF-8 bytes, and the percent sign at
    // the end stays.
    EXPECT_EQ(percentDecodedBytes(u"a%41%e9\u00E9%"), QByteArray("aA\xE9\xC3\xA9%"));
    // The first percent sign is followed by "%4", which is no pair of hex digits, so it stays and
    // reading goes on right after it. That lets %41 decode to A; the last "%4" is a digit short
    // and stays.
    EXPECT_EQ(percentDecodedBytes(u"%%41%4"), QByteArray("%A%4"));
    EXPECT_EQ(percentDecodedUTF8(QStringLiteral("caf%C3%A9")), QStringLiteral("caf\u00E9"));
    // The byte E9 alone is not valid UTF-8, so the text comes back with its escape instead of a
    // replacement character.
    EXPECT_EQ(percentDecodedUTF8(QStringLiteral("caf%E9")), QStringLiteral("caf%E9"));
    // A byte order mark at the start is kept as a character and not swallowed by the decoder.
    EXPECT_EQ(percentDecodedUTF8(QStringLiteral("%EF%BB%BFx")), QStringLiteral("\uFEFFx"));
    // These three bytes would encode half of a surrogate pair, which UTF-8 does not allow, so the
    // escapes stay.
    EXPECT_EQ(percentDecodedUTF8(QStringLiteral("%ED%A0%80")), QStringLiteral("%ED%A0%80"));
}

TEST(Url, DotSegmentsKeepTheStructure) {
    // Removing dot segments never turns a path into a net location or a scheme.
    const struct {
        const char* base;
        const char* link;
        const char* expected;
    } cases[] = {
        {"file:/a/b", "..//x", "file:/.//x"},
        {"y", "./a:b", "./a:b"},
        {"file:/a", "////x", "file:/.//x"},
        {"http://h/a/b", "..//x", "http://h//x"},
    };
    for (const auto& c : cases) {
        const Url url = Url::fromString(q(c.link), Url::fromString(q(c.base)));
        ASSERT_TRUE(url.isValid()) << c.link;
        EXPECT_EQ(url.absoluteString().toStdString(), c.expected) << c.base << " + " << c.link;
        // Resolving already gives the standard form here, so the guarding dot segment must survive
        // standardizing too.
        EXPECT_EQ(url.standardized(), url) << c.link;
    }
    // The last two would shrink to nothing if all their segments were simply removed, and empty
    // text is not a valid URL; the standard form must still be valid.
    const char* texts[] = {"file:/x/..//h", "./a:b", "x/..///h/p", ".", "a/.."};
    for (const char* text : texts) {
        const Url url = Url::fromString(q(text));
        const Url standard = url.standardized();
        ASSERT_TRUE(standard.isValid()) << text;
        // Only presence is compared here and in the next check: a scheme or net location may
        // neither appear nor vanish when the dots are taken out.
        EXPECT_EQ(standard.scheme().isNull(), url.scheme().isNull()) << text;
        EXPECT_EQ(standard.netLocation().isNull(), url.netLocation().isNull()) << text;
        EXPECT_EQ(standard.standardized(), standard) << text;
    }
}
