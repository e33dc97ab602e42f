/*
 * Checks how link text, typed text, credentials, anchors and host names turn into URLs, and which
 * inputs give no URL. The resolution tests feed rows to checkResolution, which builds a base,
 * resolves one link against it and compares the printed result. The construction tests keep their
 * own tables and print through the same helper, so a null URL shows up as "nil" in the expected
 * column. The assertions at the end run at compile time and check which argument types the
 * overloads accept.
 */
#include "files-urls/URLConstruction.h"

#include "support/QtPrinters.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace orvel;

namespace url_construction_test {

// The URL's text, or "nil" for no URL.
QString text(const Url& url) { return url.isNull() ? QStringLiteral("nil") : url.absoluteString(); }

// Decodes the bytes as UTF-8, so a pair such as "\xC3\xA4" in a table reaches the parser as one
// character.
Url url(const char* s) { return Url::fromString(QString::fromUtf8(s)); }

// HOME set for the test's lifetime, so that "~" expands to a known folder.
class HomeFolder {
public:
    // The environment belongs to the whole process, so the old value is read in the initializer,
    // before the body overwrites it. The destructor puts it back even when a failed assertion
    // leaves the test early.
    explicit HomeFolder(const char* home) : saved_(qgetenv("HOME")) { qputenv("HOME", home); }
    ~HomeFolder() { qputenv("HOME", saved_); }

private:
    QByteArray saved_;
};

// The two flags default to true and are filled by position. A row ending in "false" keeps the
// anchor, and a row ending in "true, false" trims the anchor but turns standardizing off.
struct ResolveCase {
    const char* base;
    const char* link;
    const char* expected;
    bool trimAnchor = true;
    bool standardize = true;
};

// Resolves each row with UTF-8 as the encoding. The failure message prints base and link, since
// the reported line is the same for each row.
void checkResolution(std::initializer_list<ResolveCase> cases) {
    for (const ResolveCase& c : cases) {
        const Url base = c.base[0] == '/' ? Url::fileURLWithPath(QString::fromUtf8(c.base)) : url(c.base);
        // A fatal assertion returns from this function, which is why it must return void. A base
        // that fails to parse ends the table here, but the calling test still runs what follows
        // the call.
        ASSERT_TRUE(base.isValid()) << c.base;
        EXPECT_EQ(text(URLRelativeTo(base, QString::fromUtf8(c.link), c.trimAnchor, TextEncodings::UTF8, c.standardize)),
                  QString::fromUtf8(c.expected))
            << c.base << " + " << c.link;
    }
}

// A null link, an empty link and one made of white space alone give a null URL even with a good
// base. The last line turns this round: a relative link has nothing to complete it when the base
// is null.
TEST(URLResolution, EmptyLinksGiveNoURL) {
    const Url base = url("http://h/d/");
    EXPECT_TRUE(URLRelativeTo(base, QString()).isNull());
    EXPECT_TRUE(URLRelativeTo(base, QStringLiteral("")).isNull());
    EXPECT_TRUE(URLRelativeTo(base, QStringLiteral(" \t\n")).isNull());
    EXPECT_TRUE(URLRelativeTo(Url(), QStringLiteral("a")).isNull());
}

TEST(URLResolution, PrefixRepairs) {
    checkResolution({
        {"http://b/d/p.html", "hhttp://h/a", "http://h/a"},
        {"http://b/d/p.html", "ttp://h/a", "http://h/a"},
        {"http://b/d/p.html", "TTP://h/a", "hTTP://h/a"},
        {"http://b/d/p.html", ":http://h/a", "http://h/a"},
        {"http://b/d/p.html", "http://http://h/a", "http://h/a"},
        {"http://b/d/p.html", "http:// http://h/a", "http://h/a"},
        {"http://b/d/p.html", "mailto:http://h/a", "http://h/a"},
        {"http://b/d/p.html", "emailto:a@b.c", "mailto:a@b.c"},
        {"http://b/d/p.html", "mailto://a@b.c", "mailto:a@b.c"},
        {"http://b/d/p.html", "mailto://", "nil"},
        {"http://b/d/p.html", "mailto://x", "mailto:x"},
        {"http://b/d/p.html", "feed:http://h/rss", "http://h/rss"},
        {"http://b/d/p.html", "feed:h/rss", "http://h/rss"},
        {"http://b/d/p.html", "FEED:h/rss", "http://h/rss"},
        {"http://b/d/p.html", "feed://h/rss", "feed://h/rss"},
        {"http://b/d/p.html", "feed:/x", "feed:/x"},
        // Only the first matching row repairs: the second "http://" stays.
        {"http://b/d/p.html", "http://http:// http://h/a", "http://%20http://h/a"},
        // Too short for their prefixes: relative links.
        {"http://b/d/p.html", "hhttp", "http://b/d/hhttp"},
        {"http://b/d/p.html", ":http:/", "http://b/d/:http:/"},
    });
}

TEST(URLResolution, DirectSchemesAndTheLinkFilter) {
    // "aim:", "message:" and "mailto:" links come back without the base, in the case they were
    // written. A space in a "mailto:" link is not escaped on this route, so "mailto:a b" gives
    // nothing. The second "#" row turns trimming off to show that a bare "#" is refused either
    // way.
    checkResolution({
        {"http://b/d/", "aim:goim?screenname=x", "aim:goim?screenname=x"},
        {"http://b/d/", "message:x", "message:x"},
        {"http://b/d/", "MAILTO:a@b.c", "MAILTO:a@b.c"},
        {"http://b/d/", "mailto:a b", "nil"},
        {"http://b/d/", "javascript:void(0)", "nil"},
        {"http://b/d/", "webcal://h/cal", "nil"},
        {"http://b/d/", "#", "nil"},
        {"http://b/d/", "#", "nil", false},
        {"http://b/d/", "://h", "nil"},
    });
}

TEST(URLResolution, SchemeRelativeAbsoluteAndRelativeLinks) {
    checkResolution({
        {"https://h/a", "//h2/p", "https://h2/p"},
        {"http://h/d/", "a b.html", "http://h/d/a%20b.html"},
        {"http://h/d/", "x/../y", "http://h/d/y"},
        {"http://h/d/", "  http://h2/a#frag  ", "http://h2/a"},
        {"http://h/d/", "http://h2/a#frag", "http://h2/a#frag", false},
        {"http://h/d/", "http://h//a///b", "http://h/a/b"},
        {"http://h/d/", "http://h/a/./b/../c", "http://h/a/c"},
        {"http://h/d/", "http://h//a///b", "http://h//a///b", true, false},
        {"http://h/d/", "http://h/a/./b/../c", "http://h/a/./b/../c", true, false},
        {"http://h/d/", "..//a//./b", "http://h/a/b"},
        // A scheme with "+" or a digit takes the relative route but parses as absolute.
        {"http://u:p@h/d/", "svn+ssh://h/x", "svn+ssh://h/x"},
        {"http://u:p@h/d/", "1a://h", "1a://h"},
    });
}

TEST(URLResolution, EscapeRetryKeepsEscapesAndTheAnchor) {
    // Valid escapes are kept when the text is escaped: "a%22b c" keeps its "%22" and gains "%20"
    // for the space. A "%" without two hex digits is escaped itself, so "a%2 b" becomes
    // "a%252%20b". The first "#" still starts the anchor and a later one turns into "%23".
    checkResolution({
        {"http://h/d/", "a%20b c.html", "http://h/d/a%20b%20c.html"},
        {"http://h/d/", "a b#top", "http://h/d/a%20b#top", false},
        {"http://h/d/", "a b#x#y", "http://h/d/a%20b#x%23y", false},
        {"http://h/d/", "a%2 b", "http://h/d/a%252%20b"},
        {"http://h/d/", "a%22b c", "http://h/d/a%22b%20c"},
        {"http://h/d/", "http://h2/\xC3\xA4 b", "http://h2/%C3%A4%20b"},
    });
    // The chosen encoding decides the bytes.
    EXPECT_EQ(text(URLRelativeTo(url("http://h/d/"), QString::fromUtf8("\xC3\xA4"), TextEncodings::ISOLatin1)),
              QStringLiteral("http://h/d/%E4"));
}

TEST(URLResolution, CredentialsPassOnlyToTheSameHost) {
    checkResolution({
        {"ftp://u:p@h/d/", "ftp://h/f", "ftp://u:p@h/f"},
        {"ftp://u:p@h/d/", "ftp://H/f", "ftp://u:p@H/f"},
        {"ftp://u:p@h/d/", "FTP://h/f", "FTP://u:p@h/f"},
        {"ftp://u:p@h/d/", "http://h/f", "http://h/f"},
        {"ftp://u:p@h/d/", "ftp://h2/f", "ftp://h2/f"},
        {"ftp://u:p@h/d/", "//h/f", "ftp://u:p@h/f"},
        {"ftp://u:p@h/d/", "//h2/f", "ftp://h2/f"},
        {"ftp://u:p@h/d/", "f", "ftp://u:p@h/d/f"},
        {"ftp://u@h/d/", "ftp://h/f", "ftp://h/f"},
        {"ftp://u:p@h:21/d/", "ftp://h:2121/f", "ftp://u:p@h:2121/f"},
    });
}

TEST(URLResolution, FileBases) {
    // Must be a named object that outlives the resolving below, because "~/x" is expanded during
    // those calls. A temporary would restore HOME at the end of its own statement.
    HomeFolder home("/home/me");
    checkResolution({
        {"/u/d/page.html", "img/a.png", "file:///u/d/img/a.png"},
        {"/u/d/page.html", "/x/y", "file:///x/y"},
        {"/u/d/page.html", "~/x", "file:///home/me/x"},
        {"/u/d/page.html", "#top", "file:///u/d/%23top"},
        {"/u/d/page.html", "../a b.png", "file:///u/a%20b.png"},
        {"/u/d/page.html", "svn+ssh://h/x", "file:///u/d/svn+ssh:/h/x"},
        {"/u/d/page.html", "http://h/x", "http://h/x"},
    });
    // Reads the decoded path, which shows that "%23" in the URL text stands for a real "#" in the
    // file name.
    EXPECT_EQ(URLRelativeTo(Url::fileURLWithPath(u"/u/d/page.html"_qs), u"#top"_qs).path(), u"/u/d/#top"_qs);
}

TEST(URLResolution, ShorterFormsAndTheBaseForm) {
    const Url base = url("http://h/d/");
    // The flag is trimAnchor, so false keeps "#x". The next line passes false for standardizing
    // and keeps the double slash.
    EXPECT_EQ(text(URLRelativeToTrimAnchor(base, u"a#x"_qs, false)), u"http://h/d/a#x"_qs);
    EXPECT_EQ(text(URLRelativeToStandardize(base, u"a//b"_qs, false)), u"http://h/d/a//b"_qs);
    EXPECT_EQ(text(URL(base, u"a"_qs)), u"http://h/d/a"_qs);
    // A null base is enough for an absolute link, and the space is still escaped.
    EXPECT_EQ(text(URL(Url(), u"http://h/a b"_qs)), u"http://h/a%20b"_qs);
    EXPECT_EQ(text(URL(Url(), QString())), u"nil"_qs);
    // With a null base the double slash stays although the flag is true. The same kind of text is
    // folded when a real base is given.
    EXPECT_EQ(text(URLRelativeToBaseStandardize(Url(), u"http://h//a"_qs, true)), u"http://h//a"_qs);
    // Links that give no URL are left out of the result, so three links yield two strings. Indexes
    // into the result therefore need not match those of the input.
    EXPECT_EQ(absoluteStringsUsingBaseURL({u"a"_qs, u"javascript:x()"_qs, u"b c"_qs}, base),
              (QStringList{u"http://h/d/a"_qs, u"http://h/d/b%20c"_qs}));
}

TEST(URLConstruction, URLWithStringOrPath) {
    const QString cwd = QDir::currentPath();
    // The expected text is a QString because the "~/a" row is put together at run time: "~" is not
    // expanded here but taken as a folder name below the working directory.
    const struct {
        const char* text;
        QString expected;
    } cases[] = {
        {"", u"nil"_qs},
        {".x", u"nil"_qs},
        {"/a", u"file:///a"_qs},
        {"~/a", u"file://"_qs + cwd + u"/~/a"_qs},
        {"www.example.test", u"http://www.example.test"_qs},
        {"ftp.example.test", u"ftp://ftp.example.test"_qs},
        {"someone@example.com", u"mailto:someone@example.com"_qs},
        {"http://h/a", u"http://h/a"_qs},
        {"h", u"nil"_qs},
        {"a.b", u"nil"_qs},
        {"h.a.b", u"nil"_qs},
        {"WWW.a.b", u"nil"_qs},
        {"http://h/a b", u"nil"_qs},
        {"mailto:a b", u"mailto:a%20b"_qs},
        {"mailto:\"A B\" <a@b.c>", u"mailto:%22A%20B%22%20%3Ca@b.c%3E"_qs},
    };
    for (const auto& c : cases) EXPECT_EQ(text(URLWithStringOrPath(QString::fromUtf8(c.text))), c.expected) << c.text;
    EXPECT_TRUE(URLWithStringOrPath(QString()).isNull());
}

TEST(URLConstruction, NormalizedAndUserTypedText) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"http://h/a b", "http://h/a%20b"},
        {"http://h/a%20b c#x", "http://h/a%20b%20c#x"},
        {"http://h/?q=100%", "http://h/?q=100%25"},
        {"www.a.b/x y", "http://www.a.b/x%20y"},
        {"mailto:a b", "mailto:a%20b"},
        {"a b", "nil"},
        {"", "nil"},
    };
    // Both functions must agree on each row. Unlike URLWithStringOrPath they escape what is not
    // allowed: in "a%20b c#x" the space becomes "%20" while the existing escape and the anchor
    // stay, and the lone "%" in "q=100%" becomes "%25". Escaping does not help "a b", which has no
    // scheme or known prefix.
    for (const auto& c : cases) {
        EXPECT_EQ(text(URLWithNormalizedStringURL(QString::fromUtf8(c.text))), QString::fromUtf8(c.expected)) << c.text;
        EXPECT_EQ(text(URLWithUserTypedString(QString::fromUtf8(c.text))), QString::fromUtf8(c.expected)) << c.text;
    }
    EXPECT_TRUE(URLWithUserTypedString(QString()).isNull());
}

TEST(URLConstruction, URLWithFormat) {
    // The arguments go in before parsing and are not escaped, so "a%b" leaves a broken escape in
    // the text and no URL results. The next line differs in that argument alone.
    EXPECT_EQ(text(URLWithFormat(u"http://%@:%d/%@", u"h"_qs, 8080, u"a%b"_qs)), u"nil"_qs);
    EXPECT_EQ(text(URLWithFormat(u"http://%@:%d/%@", u"h"_qs, 8080, u"a"_qs)), u"http://h:8080/a"_qs);
    EXPECT_TRUE(URLWithFormat(u"").isNull());
}

TEST(URLConstruction, CredentialsAreEscapedAndComeBack) {
    // Characters that would end or split the user part are escaped: "x:y" becomes "x%3Ay",
    // otherwise the part after the colon would be read as the password. Old credentials are
    // replaced and port 0 is dropped. With an empty user, an empty password or no host, the URL
    // comes back as it was.
    const struct {
        const char* url;
        const char* user;
        const char* password;
        const char* expected;
    } cases[] = {
        {"http://h/a", "u", "p", "http://u:p@h/a"},
        {"http://h:8080/a;p?q#f", "u", "p", "http://u:p@h:8080/a;p?q#f"},
        {"http://h:0/a", "u", "p", "http://u:p@h/a"},
        {"http://old:pw@h/a", "u", "p", "http://u:p@h/a"},
        {"http://h/a", "a@b#c", "p", "http://a%40b%23c:p@h/a"},
        {"http://h/a", "x:y", "p:q", "http://x%3Ay:p%3Aq@h/a"},
        {"http://h/a", "u", "100% /?", "http://u:100%25%20%2F%3F@h/a"},
        {"http://h/a", "J\xC3\xBCrgen", "p&=+$,;!", "http://J%C3%BCrgen:p&=+$,;!@h/a"},
        {"http://[::1]:81/a", "u", "p", "http://u:p@[::1]:81/a"},
        {"http://h/a", "", "p", "http://h/a"},
        {"http://h/a", "u", "", "http://h/a"},
        {"mailto:a@b.c", "u", "p", "mailto:a@b.c"},
    };
    for (const auto& c : cases) {
        const QString user = QString::fromUtf8(c.user), password = QString::fromUtf8(c.password);
        const Url result = URLForUser(url(c.url), user, password);
        EXPECT_EQ(text(result), QString::fromUtf8(c.expected)) << c.url << " " << c.user << " " << c.password;
        // Reading the credentials back makes sense just where they were inserted, so rows with an
        // empty part and the "mailto:" row, which has no host, are passed over.
        if (!user.isEmpty() && !password.isEmpty() && result.host().size() > 0) {
            EXPECT_EQ(result.user(), user);
            EXPECT_EQ(result.password(), password);
        }
    }
}

TEST(URLConstruction, PossibleInternetLocation) {
    // The two long rows mark the length limit: 7 + 1017 = 1024 characters are refused and 7 + 1016
    // = 1023 are accepted. Prefixes count in either case here, as "FTP.x" and "Mailto:x" show.
    // With the flag set, line breaks and tabs are taken out, so "a\nb\tc" becomes "abc"; without
    // it a line break refuses the text.
    const struct {
        QString text;
        bool flag;
        const char* expected;  // nullptr: no location
    } cases[] = {
        {u"  someone@example.com "_qs, false, "someone@example.com"},
        {u"a@b@c.d"_qs, false, nullptr},
        {u"a@bc"_qs, false, nullptr},
        {u"ab"_qs, false, nullptr},
        {u"www"_qs, false, "www"},
        {u"FTP.x"_qs, false, "FTP.x"},
        {u"Mailto:x"_qs, false, "Mailto:x"},
        {u"x://"_qs, false, "x://"},
        {u"http://h/a b"_qs, false, nullptr},
        {u"http://h/a\nb"_qs, false, nullptr},
        {u"http://h/a\nb\tc"_qs, true, "http://h/abc"},
        {u"http://"_qs + QString(1017, u'a'), false, nullptr},
        {u"http://"_qs + QString(1016, u'a'), false, ""},
        {u"example.com"_qs, false, nullptr},
    };
    for (const auto& c : cases) {
        const QString result = possibleInternetLocation(c.text, c.flag);
        if (!c.expected) {
            EXPECT_TRUE(result.isNull()) << c.text.left(40).toStdString();
        } else {
            // An empty expected string means that the input must come back unchanged, which spares
            // the table a literal of 1023 characters.
            EXPECT_EQ(result, *c.expected ? QString::fromUtf8(c.expected) : c.text);
        }
    }
    EXPECT_TRUE(possibleInternetLocation(QString()).isNull());
}

TEST(URLConstruction, HostNames) {
    // The literal is split after "\xBC" because a hex escape takes in as many hex digits as
    // follow, and the "c" of "cher" is one.
    EXPECT_EQ(decodeHostName(u"xn--bcher-kva.example"_qs), QString::fromUtf8("b\xC3\xBC" "cher.example"));
    // Encoding also folds case: the capital "B" comes back as "b".
    EXPECT_EQ(encodeHostName(QString::fromUtf8("B\xC3\xBC" "cher.example")), u"xn--bcher-kva.example"_qs);
    EXPECT_EQ(encodeHostName(u"example.com"_qs), u"example.com"_qs);
    // Not a valid name: the receiver.
    EXPECT_EQ(encodeHostName(u"a..b"_qs), u"a..b"_qs);
    // A label that does not decode is returned as it stands, not as null, so callers can show the
    // result directly.
    EXPECT_EQ(decodeHostName(u"xn--a.example"_qs), u"xn--a.example"_qs);
    EXPECT_TRUE(decodeHostName(QString()).isNull());
}

TEST(URLConstruction, Anchors) {
    // An empty anchor leaves the existing one in place; it does not remove it. A fragment starting
    // with "!" is treated as part of the address: it survives URLWithoutAnchor, and asking for
    // another anchor gives no URL.
    const struct {
        const char* url;
        const char* anchor;
        const char* withAnchor;
        const char* withoutAnchor;
    } cases[] = {
        {"http://h/a#x", "y", "http://h/a#y", "http://h/a"},
        {"http://h/a", "y", "http://h/a#y", "http://h/a"},
        {"http://h/#!/p", "y", "nil", "http://h/#!/p"},
        {"http://h/a#x", "", "http://h/a#x", "http://h/a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text(URLWithAnchor(url(c.url), QString::fromUtf8(c.anchor))), QString::fromUtf8(c.withAnchor));
        EXPECT_EQ(text(URLWithoutAnchor(url(c.url))), QString::fromUtf8(c.withoutAnchor));
    }
    // The scheme is swapped on the http URL, while the file URL and a null scheme leave the input
    // as it is.
    EXPECT_EQ(text(URLWithScheme(url("http://h/a"), u"https"_qs)), u"https://h/a"_qs);
    EXPECT_EQ(text(URLWithScheme(url("file:///a"), u"https"_qs)), u"file:///a"_qs);
    EXPECT_EQ(text(URLWithScheme(url("http://h/a"), QString())), u"http://h/a"_qs);
}

TEST(URLConstruction, WebViewForms) {
    const struct {
        const char* url;
        const char* webKit;
        const char* base;
    } cases[] = {
        {"feed://h/rss", "http://h/rss", "http://h/rss"},
        {"feed:http://h/rss", "http://h/rss", "http://h/rss"},
        {"http://u:p@LocalHost:8080/a;p?q#f", "http://u:p@127.0.0.1:8080/a;p?q#f", "http://u:p@LocalHost:8080/a;p?q#f"},
        {"https://localhost/a", "https://127.0.0.1/a", "https://localhost/a"},
        {"ftp://h/x", "ftp://h/x", "nil"},
        {"https://h/", "https://h/", "https://h/"},
        {"file:///no/such/file", "file:///no/such/file", "nil"},
        {"a/b", "a/b", "nil"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text(WebKitURL(url(c.url))), QString::fromUtf8(c.webKit)) << c.url;
        EXPECT_EQ(text(baseURLForWebKit(url(c.url))), QString::fromUtf8(c.base)) << c.url;
    }
    // An existing folder is its own base, unlike the "/no/such/file" row above. The directory is
    // deleted when this object goes out of scope, so it has to live until the comparison is done.
    QTemporaryDir dir;
    const Url folder = Url::fileURLWithPath(dir.path());
    EXPECT_EQ(baseURLForWebKit(folder), folder);
    // The anchor is added to the base form, so "feed" has already become "http". Where there is no
    // base, as for ftp, there is nothing to add it to and the result is null.
    EXPECT_EQ(text(baseURLForWebKitUsingAnchor(url("feed://h/rss"), u"top"_qs)), u"http://h/rss#top"_qs);
    EXPECT_TRUE(baseURLForWebKitUsingAnchor(url("ftp://h/"), u"top"_qs).isNull());

    EXPECT_EQ(WebKitStringURL(u"FEED://h/rss"_qs), u"http://h/rss"_qs);
    EXPECT_EQ(WebKitStringURL(u"ftp://h"_qs), u"ftp://h"_qs);
    EXPECT_TRUE(WebKitStringURL(QString()).isNull());
}

namespace {
// Each concept holds when the call in its braces would compile. Nothing is evaluated, so no URL is
// built.
template <typename T>
concept ResolvesWith = requires(Url base, QString link, T v) { URLRelativeTo(base, link, v); };
template <typename T>
concept MakesWithThird = requires(Url base, QString link, T v) { URL(base, link, v); };
template <typename T>
concept MakesWithFourth = requires(Url base, QString link, T v) { URL(base, link, true, v); };

// The encoding's place takes no flag, and trimAnchor's takes no encoding.
static_assert(ResolvesWith<TextEncoding> && ResolvesWith<int> && !ResolvesWith<bool>);
// An int is refused as well as an encoding, so a number cannot slip into the flag's place by
// implicit conversion.
static_assert(MakesWithThird<bool> && !MakesWithThird<TextEncoding> && !MakesWithThird<int>);
static_assert(MakesWithFourth<TextEncoding> && !MakesWithFourth<bool>);
}  // namespace

}  // namespace url_construction_test
