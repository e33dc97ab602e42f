/*
 * Checks the classifiers that sort extensions, status codes, URLs, mail addresses and MIME types.
 * The tests are mostly tables: a row holds an input and the expected answer, often with a pointer
 * to the function to call, and one loop runs them, so a new case is one more row. Inputs are kept
 * as C strings and turned into QString or Url by two small helpers. State that outlives a call is
 * of two kinds: the localized string lookup, which has to be put back, and the extension lists
 * handed out by reference, which the last test asks for from several threads at once.
 */
#include "links/URLClassification.h"

#include "platform/Localization.h"

#include <QFile>
#include <QTemporaryDir>
#include <barrier>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace orvel;

namespace {
// A null pointer becomes a null QString, while "" becomes one that is empty but not null. The
// tables use both, so that each kind of missing text gets its own row.
QString q(const char* s) { return s ? QString::fromUtf8(s) : QString(); }
Url url(const char* s) { return Url::fromString(q(s)); }
}  // namespace

// The sizes are written as sums of their groups, so a wrong total is easier to trace to the group
// that changed: 5 + 63 + 18 + 1 is the 87 that returns in the sums for the binary types. Together
// with the first and last entries they watch content and order without repeating the lists.
TEST(URLClassification, ExtensionLists) {
    EXPECT_EQ(imageTypes().size(), 22);
    EXPECT_EQ(markupTypes().size(), 19);
    EXPECT_EQ(officeTypes().size(), 27);
    EXPECT_EQ(multimediaTypes().size(), 5 + 63 + 18 + 1);
    EXPECT_EQ(multimediaTypes().first(), QStringLiteral("ra"));
    EXPECT_EQ(archiveTypes().size(), 3 + 17 + 3 + 2 + 1 + 1);
    EXPECT_EQ(archiveTypes().last(), QStringLiteral("sparseimage"));
    // With the five flags off, 11 of the 27 office extensions remain; the fourth flag alone puts
    // "pdf" at the end.
    EXPECT_EQ(officeTypesIncludingMSWord(false, false, false, false, false).size(), 11);
    EXPECT_EQ(officeTypesIncludingMSWord(false, false, false, true, false).last(), QStringLiteral("pdf"));

    // With the six flags off the list has 22 + 87 + 27 + 2 + 11 + 1 = 150 entries, against 168 in
    // the full list below. The difference of 18 is made up of 16 office extensions and the 2 rich
    // text ones.
    const QStringList binary = binaryFileTypesIncludingRichText(false, false, false, false, false, false);
    EXPECT_EQ(binary.size(), 22 + 87 + 27 + 2 + 11 + 1);
    EXPECT_EQ(binary.first(), QStringLiteral("jpeg"));
    EXPECT_EQ(binary.last(), QStringLiteral("dat"));
    EXPECT_FALSE(binary.contains(QStringLiteral("rtf")));
    EXPECT_EQ(binaryFileTypes().size(), 22 + 87 + 27 + 2 + 27 + 2 + 1);
    // In the list of 168 entries this is index 165: the two rich text extensions stand right
    // before the single closing entry.
    EXPECT_EQ(binaryFileTypes().at(binaryFileTypes().size() - 3), QStringLiteral("rtf"));
    // Kept lists are one object; the others are made anew.
    EXPECT_EQ(&imageTypes(), &imageTypes());
    EXPECT_EQ(&binaryFileTypes(), &binaryFileTypes());
}

TEST(URLClassification, ExtensionTests) {
    struct Case {
        // isMultimediaType is overloaded, and the type of this pointer selects the version with
        // one argument. The version with three flags has a test of its own below.
        bool (*test)(const QString&);
        const char* extension;
        bool expected;
    };
    // Matching ignores case but takes the whole string, so "jpg " with its trailing blank,
    // "tar.gz" and "sparseimages" fail. A null extension gives false just as an empty one does.
    const Case cases[] = {
        {isImageType, "JPG", true},
        {isImageType, "Jpeg", true},
        {isImageType, "jpg ", false},
        {isImageType, "", false},
        {isImageType, nullptr, false},
        {isMarkupType, "OPML", true},
        {isRichTextType, "RTFD", true},
        {isExecutableType, "exe", true},
        {isOfficeType, "Docx", true},
        {isOfficeType, "ai", true},
        {isBinaryFileType, "dat", true},
        {isBinaryFileType, "rtf", true},
        {isBinaryFileType, "html", false},
        {isArchiveType, "TORRENT", true},
        {isArchiveType, "SparseImage", true},
        {isArchiveType, "tar.gz", false},
        {isArchiveType, "z", false},
        {isArchiveType, "bzip22", false},
        {isArchiveType, "sparseimages", false},
        {isArchiveType, "7Z", true},
        {isMultimediaType, "dv", true},
        {isMultimediaType, "MOVIE", true},
        {isMultimediaType, "movies", false},
        {isMultimediaType, "x", false},
        {isEmailExtension, "EMLX", true},
        {isEmailExtension, "em", false},
    };
    // One row has a null extension; googletest prints a null C string as "(null)", so it can be
    // streamed like the others.
    for (const Case& c : cases) EXPECT_EQ(c.test(q(c.extension)), c.expected) << c.extension;
}

// The flags choose which kinds count. "swf" passes as embedded but is refused with audio and video
// both set, and "movie" needs the video flag, whatever the others say.
TEST(URLClassification, MediaKinds) {
    struct Case {
        const char* extension;
        bool audio, video, embedded, expected;
    };
    const Case cases[] = {
        {"swf", true, true, false, false},   {"swf", false, false, true, true},   {"SWF", false, false, true, true},
        {"MOVIE", false, true, false, true}, {"movie", true, false, true, false}, {"au", false, false, true, false},
        {"au", true, false, false, true},    {"QT", false, true, false, true},    {"qt", true, false, false, false},
        {"aiff", true, false, false, true},  {"rmvb", false, true, false, true},  {"rmvb", true, false, true, false},
        {"mp3", true, false, false, true},   {"mp3", false, true, true, false},   {"mov", false, true, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isMultimediaType(q(c.extension), c.audio, c.video, c.embedded), c.expected)
            << c.extension << c.audio << c.video << c.embedded;
    }
    // Counting from 0 to 7 gives the eight combinations of three flags, one bit for each: 5 is
    // audio and embedded without video. "dv" passes the one-argument test above, yet no choice of
    // kinds finds it here.
    for (int flags = 0; flags < 8; ++flags) {
        EXPECT_FALSE(isMultimediaType(QStringLiteral("dv"), flags & 1, flags & 2, flags & 4));
        EXPECT_FALSE(isMultimediaType(QString(), flags & 1, flags & 2, flags & 4));
    }
}

// The two answers are separate questions, not opposites: 404 is neither okay nor temporary. The
// codes below 200 in the table, even 0 and -1, count as okay, while 201 and 206 do not, although
// they lie between codes that do.
TEST(URLClassification, HTTPStatus) {
    const struct {
        qint64 code;
        bool okay, temporary;
    } cases[] = {
        {0, true, false},    {-1, true, false},   {150, true, false},  {199, true, false},  {200, true, false},
        {201, false, false}, {206, false, false}, {207, true, false},  {226, true, false},  {299, true, false},
        {300, false, false}, {307, false, true},  {404, false, false}, {408, false, true},  {500, false, true},
        {501, false, false}, {505, false, false}, {506, false, false}, {508, false, false}, {510, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isHTTPStatusCodeOkay(c.code), c.okay) << c.code;
        EXPECT_EQ(isHTTPStatusCodeTemporaryError(c.code), c.temporary) << c.code;
    }

    // Status 0 means that the error has no HTTP counterpart. Whether it is temporary can't be read
    // from that status: BadServerResponse and UnsupportedURL both give 0, but just the first is
    // temporary.
    const struct {
        qint64 code;
        int status;
        bool temporary;
    } errors[] = {
        {URLError::TimedOut, 408, true},
        {URLError::UnsupportedURL, 0, false},
        {URLError::NetworkConnectionLost, 0, true},
        {URLError::HTTPTooManyRedirects, 302, false},
        {URLError::NotConnectedToInternet, 0, true},
        {URLError::RedirectToNonExistentLocation, 302, false},
        {URLError::BadServerResponse, 0, true},
        {URLError::UserCancelledAuthentication, 401, false},
        {URLError::UserAuthenticationRequired, 401, false},
        {URLError::ZeroByteResource, 204, false},
        {URLError::FileDoesNotExist, 404, false},
        {URLError::NoPermissionsToReadFile, 403, false},
    };
    for (const auto& e : errors) {
        const Error error{URLErrorDomain, e.code, {}};
        EXPECT_EQ(HTTPStatusCodeForNSURLError(error), e.status) << e.code;
        EXPECT_EQ(isTemporaryNSURLError(error), e.temporary) << e.code;
    }
    // A default Error must not be taken for a URL error: it has no status and is not temporary.
    EXPECT_EQ(HTTPStatusCodeForNSURLError(Error()), 0);
    EXPECT_FALSE(isTemporaryNSURLError(Error()));
}

TEST(URLClassification, ReasonTexts) {
    EXPECT_TRUE(messageForHTTPError(418).isNull());
    EXPECT_TRUE(messageForHTTPError(0).isNull());
    EXPECT_EQ(messageForHTTPError(302), QStringLiteral("Moved Temporarily"));
    EXPECT_EQ(messageForHTTPError(510), QStringLiteral("Disconnected"));
    // A 16-bit code never matches a wider number.
    EXPECT_TRUE(messageForHTTPError(404 + 65536).isNull());

    // The lookup knows one key and returns a null string for others, so 404 comes back translated
    // while 403 falls back on its English text.
    setLocalizedStringLookup([](const QString& key, const QString&) {
        return key == u"Not Found" ? QStringLiteral("Introuvable") : QString();
    });
    EXPECT_EQ(messageForHTTPError(404), QStringLiteral("Introuvable"));
    EXPECT_EQ(messageForHTTPError(403), QStringLiteral("Forbidden"));
    // The lookup stays installed until it is replaced; left in place, it would change the texts
    // seen by later tests in the same process.
    setLocalizedStringLookup(nullptr);
    EXPECT_EQ(messageForHTTPError(404), QStringLiteral("Not Found"));
}

// Schemes compare without regard to case. The test for remote pages looks at the host as well:
// hosts of dots or of a single hyphen fail, and so do "a...b" and "http:/x", which has no host.
TEST(URLClassification, SchemeTests) {
    struct Case {
        bool (*test)(const Url&);
        const char* text;
        bool expected;
    };
    const Case cases[] = {
        {isHTTPURL, "HTTPS://h/", true},
        {isHTTPURL, "httpx://h/", false},
        {isHTTPURL, "//h/", false},
        {isFTPURL, "sftp://h", true},
        {isFeedURL, "FEED:http://h", true},
        {isMailURL, "mailto:a@b.c", true},
        {isNewsURL, "news:x", true},
        {isNewsURL, "NNTP://h", true},
        {isNewsURL, "nntp://h", true},
        {isAppleScriptURL, "applescript://x", true},
        {isJavaScriptURL, "JavaScript:x", true},
        {isDownloadableURL, "ftps://h", true},
        {isDownloadableURL, "feed://h", false},
        {isLoadableURL, "feed://h", true},
        {isLoadableURL, "mailto:a@b.c", false},
        {isLoadableURL, "file:///nonexistent-glimmerdeck/x.jpg", false},
        {isRemoteWebKitURL, "http://.../x", false},
        {isRemoteWebKitURL, "http://a...b/", false},
        {isRemoteWebKitURL, "feed://h/rss", true},
        {isRemoteWebKitURL, "http://-/", false},
        {isRemoteWebKitURL, "http:/x", false},
        {isRemoteWebKitURL, "ftp://h/", false},
        {isWebKitURL, "file:///x", true},
        {isWebKitURL, "https://h", true},
        {isWebKitURL, "ftp://h", false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.test(url(c.text)), c.expected) << c.text;
    EXPECT_FALSE(isHTTPURL(Url()));

    // A file URL is loadable only if a file exists at its path, so the test makes a real one. The
    // missing file in the table and the directory at the end both give false.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The blank in the name shows that a path survives being turned into a URL and looked up
    // again.
    const QString file = dir.filePath(QStringLiteral("a b.jpg"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_TRUE(isLoadableURL(Url::fileURLWithPath(file)));
    EXPECT_FALSE(isLoadableURL(Url::fileURLWithPath(dir.path())));
}

TEST(URLClassification, URLTextTests) {
    struct Case {
        bool (*test)(QStringView);
        const char* text;
        bool expected;
    };
    const Case cases[] = {
        {isHTTPStringURL, "HTTP://", true},
        {isHTTPStringURL, "http:/", false},
        {isHTTPStringURL, "https:/", false},
        {isFTPStringURL, "ftp://", true},
        {isFTPStringURL, "ftp:/", false},
        {isFTPStringURL, "SFTP://h", true},
        {isNewsStringURL, "news://", true},
        {isNewsStringURL, "news:x", false},
        {isLoadableStringURL, "www.", false},
        {isLoadableStringURL, "www.x", true},
        {isLoadableStringURL, "FILE:///a", true},
        {isLoadableStringURL, "mailto:x", false},
        {isDownloadableStringURL, "ftp.x", true},
        {isDownloadableStringURL, "feed://h", false},
        {isDownloadableStringURL, "file:///a", false},
        {isRemoteWebKitStringURL, "feed://h", true},
        {isRemoteWebKitStringURL, "file:///a", false},
        {isWebKitStringURL, "file:///a", true},
        {isWebKitStringURL, "ftp://h", false},
        {isFileStringURL, "/a", true},
        {isFileStringURL, "~", true},
        {isFileStringURL, "File://x", true},
        {isFileStringURL, "a/b", false},
        {isFileStringURL, "", false},
        {isFeedStringURL, "feed:", true},
        {isFeedStringURL, "Feed:x", true},
        {isFeedStringURL, "feed", false},
        {isAppleScriptStringURL, "applescript:x", true},
        {isJavaScriptStringURL, "JAVASCRIPT:", true},
        {isJavaScriptStringURL, "javascript", false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.test(q(c.text)), c.expected) << c.text;
}

// A text with the "mailto:" prefix passes without an "@" once it is long enough: "MAILTO:xxxxx"
// has 7 + 5 = 12 units, "mailto:abc" has 10 and fails. Without the prefix the whole text must be
// an address, so a trailing "/" or a second address spoils it. The two bytes in the last row are
// one letter outside ASCII.
TEST(URLClassification, MailTexts) {
    const struct {
        const char* text;
        bool expected;
    } cases[] = {
        {"a@b.c", true},
        {"a@b.", false},
        {"a@b", false},
        {"ab@c", false},
        {"mailto:abc", false},   // fewer than 12 units
        {"mailto:a@b.c", true},  // 12 units
        {"MAILTO:xxxxx", true},
        {"-a@b.c", false},
        {"a.b@host.com", true},
        {"a_b-c@host.com", true},
        {"a+b@host.com", false},
        {"a.@host.com", false},  // the unit before "@" must be a letter or digit
        {"a@.host.com", false},
        {"a@host.1om", false},  // the label after the dot starts with a letter
        {"a@host.co.uk", true},
        {"a@sub.domain.com", false},  // a second label of five or more units
        {"a@h.abcd", true},
        {"a@h.abcde", false},
        {"a@h.com/", false},
        {"a@h.com?subject=x", true},
        {"a@h.com,b@h.com", false},
        {"a:b@h.com", false},
        {"a@h:80.com", false},
        {"\xC3\xA9@h.com", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isMailStringURL(q(c.text)), c.expected) << c.text;
}

// Case matters in some of these comparisons and not in others, so the capitals in the rows are
// deliberate input: "text/RTF" passes but "text/RichText" does not, and "application/RSS" fails
// where "application/RSD" passes. Putting the rows into lower case would lose these checks.
TEST(URLClassification, MIMETypes) {
    struct Case {
        bool (*test)(QStringView);
        const char* type;
        bool expected;
    };
    const Case cases[] = {
        {isTextMIMEType, "TEXT/html", true},
        {isTextMIMEType, "", false},
        {isImageMIMEType, "image/jpeg", true},
        {isImageMIMEType, "imagex/jpeg", false},
        {isPlainTextMIMEType, "Text/Plain", true},
        {isPlainTextMIMEType, "text/plain; charset=utf-8", false},
        {isWebArchiveMIMEType, "application/x-webarchive", true},
        {isHTMLMIMEType, "text/plain", true},
        {isHTMLMIMEType, "application/XHTML+xml", true},
        {isHTMLMIMEType, "image/png", false},
        {isMarkupMIMEType, "text/plain", true},
        {isMarkupMIMEType, "application/RSS", false},
        {isMarkupMIMEType, "application/rss+XML", true},
        {isMarkupMIMEType, "application/rss", true},
        {isMarkupMIMEType, "application/RDF", false},
        {isMarkupMIMEType, "application/ATOM+x", true},
        {isMarkupMIMEType, "application/RSD", true},
        {isMarkupMIMEType, "image/svg+xml", false},
        {isMultimediaMIMEType, "VIDEO/mp4", true},
        {isMultimediaMIMEType, "image/x-wmf", true},
        {isMultimediaMIMEType, "application/x-msmetafile", true},
        {isMultimediaMIMEType, "image/png", false},
        {isPDFMIMEType, "application/X-PDF", true},
        {isPDFMIMEType, "application/pdf2", false},
        {isPostScriptMIMEType, "application/postscript", true},
        {isRTFMIMEType, "text/RTF", true},
        {isRTFMIMEType, "text/richtext", true},
        {isRTFMIMEType, "text/RichText", false},
        {isMSWordMIMEType, "application/MSWORD", true},
        {isMSWordMIMEType, "application/x-docx", true},
        {isMSWordMIMEType, "application/docs", false},
        {isMSExcelMIMEType, "application/vnd.ms-excel", true},
        {isMSExcelMIMEType, "application/x-xlsx", true},
        {isMSPowerPointMIMEType, "application/vnd.ms-powerpoint", true},
        {isMSOfficeMIMEType, "application/ppt", true},
        {isMSOfficeMIMEType, "application/pdf", false},
        {isOpenOfficeMIMEType, "application/vnd.oasis.opendocument.text", true},
        {isStarOfficeMIMEType, "application/vnd.sun.xml.writer", true},
        {isStylesheetOrScriptMIMEType, "text/CSS", true},
        {isStylesheetOrScriptMIMEType, "text/html", false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.test(q(c.type)), c.expected) << c.type;
}

TEST(URLClassification, EqualStringsNoCase) {
    // Two null strings are not equal, but two empty ones are; the same pair of calls would give
    // true twice with QString's own operator.
    EXPECT_FALSE(equalStringsNoCase(QString(), QString()));
    EXPECT_TRUE(equalStringsNoCase(QStringLiteral(""), QStringLiteral("")));
    EXPECT_TRUE(equalStringsNoCase(QStringLiteral("HtTp"), QStringLiteral("http")));
    // Full case folding turns the one letter U+00DF into "ss" and would make these equal; the
    // comparison must not do that. The first text has 6 units, the second 7.
    EXPECT_FALSE(equalStringsNoCase(QStringLiteral("Stra\u00DFe"), QStringLiteral("STRASSE")));
}

// The threads ask for the kept lists at the same moment and must be given the same objects. The
// building itself is raced only in a process where nothing has asked for the lists before.
TEST(URLClassificationThreads, KeptListsBuiltOnce) {
    constexpr int threads = 8;
    // The barrier holds the threads until the last of the eight has arrived; without it the first
    // could be done before the last has started.
    std::barrier start(threads);
    // A thread writes six slots of its own, number 2 the slots 12 to 17, so the writes need no
    // lock. The vector has its full size from the start because growing it would move the slots.
    std::vector<const QStringList*> seen(threads * 6);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        // The number t is captured by value, as the loop changes it while the threads run. The
        // rest is captured by reference and outlives the threads, which are joined below.
        pool.emplace_back([&, t] {
            start.arrive_and_wait();
            seen[t * 6 + 0] = &binaryFileTypes();
            seen[t * 6 + 1] = &officeTypes();
            seen[t * 6 + 2] = &imageTypes();
            seen[t * 6 + 3] = &markupTypes();
            seen[t * 6 + 4] = &richTextTypes();
            seen[t * 6 + 5] = &executableTypes();
            EXPECT_TRUE(isBinaryFileType(QStringLiteral("PDF")));
        });
    }
    // The slots may be read only after the join, which makes the writes of the threads visible
    // here.
    for (auto& th : pool) th.join();
    for (int t = 1; t < threads; ++t) {
        for (int k = 0; k < 6; ++k) EXPECT_EQ(seen[t * 6 + k], seen[k]);
    }
    // The kept list must also equal, entry by entry, a new one made with the six flags on.
    EXPECT_EQ(*seen[0], binaryFileTypesIncludingRichText(true, true, true, true, true, true));
}
