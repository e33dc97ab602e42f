/*
 * Checks how requests are built and how responses are read. The request half covers the factories,
 * the rules for header fields and referrers, and the bodies written for posts. The response half
 * builds answers from header lists and reads back type, encoding, length and dates. The post test
 * sends log output to a shared list, which it clears before each row, and takes the sink away
 * again when done.
 */
#include "files-urls/URLRequest.h"

#include "files-urls/SynchronousDownload.h"
#include "files-urls/URLResponse.h"
#include "platform/Log.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace orvel;

namespace {

using testsupport::captureLog;
using testsupport::logged;
Url url(const char* text) { return Url::fromString(QString::fromUtf8(text)); }
const QString referrerText = QStringLiteral("http://example.com/page");
const QString agent = QStringLiteral("Agent/1");
}  // namespace

TEST(URLRequest, FactoriesSetOnlyWhatTheyTake) {
    using P = URLRequestCachePolicy;
    const Url feed = url("feed://example.com/rss");
    // One row for each combination of arguments under test. The two flags tell which headers must
    // be present; the last row passes null strings and expects neither header, just the policy.
    const struct {
        URLRequest request;
        bool referrer, userAgent;
        P policy;
    } cases[] = {
        {requestWithURL(feed, P::ReloadIgnoringLocalCacheData), false, false, P::ReloadIgnoringLocalCacheData},
        {requestWithURL(feed, referrerText), true, false, P::UseProtocolCachePolicy},
        {requestWithURL(feed, referrerText, P::ReloadIgnoringLocalCacheData), true, false, P::ReloadIgnoringLocalCacheData},
        {requestWithURL(feed, referrerText, agent), true, true, P::UseProtocolCachePolicy},
        {requestWithURL(feed, referrerText, agent, P::ReloadIgnoringLocalCacheData), true, true,
         P::ReloadIgnoringLocalCacheData},
        {requestWithURL(feed, QString(), QString(), P::ReloadIgnoringLocalCacheData), false, false,
         P::ReloadIgnoringLocalCacheData},
    };
    for (const auto& c : cases) {
        // Requests are made for the URL's loader form.
        EXPECT_EQ(c.request.URL().absoluteString(), u"http://example.com/rss");
        // An unset header reads back as null, so a row with a false flag compares against a null
        // string.
        EXPECT_EQ(referrer(c.request), c.referrer ? referrerText : QString());
        EXPECT_EQ(userAgent(c.request), c.userAgent ? agent : QString());
        EXPECT_EQ(c.request.cachePolicy(), c.policy);
        EXPECT_EQ(c.request.HTTPMethod(), u"GET");
        EXPECT_EQ(c.request.timeoutInterval(), DefaultURLRequestTimeoutInterval);
    }
    // Without a URL the request itself is null, even when referrer and agent are given.
    EXPECT_TRUE(requestWithURL(Url(), referrerText, agent).isNull());
}

TEST(URLRequest, HeaderFieldsRefuseWhatWouldBreakTheHeader) {
    URLRequest request(url("http://example.com/"));
    EXPECT_TRUE(request.setValue(QStringLiteral("one"), QStringLiteral("X-Field")));
    EXPECT_TRUE(request.setValue(QStringLiteral("two"), QStringLiteral("x-field")));  // same field, any case
    EXPECT_EQ(request.valueForHTTPHeaderField(u"X-FIELD"), u"two");
    // Field names match without regard to case, so the second call replaced the value and did not
    // add a second field.
    EXPECT_EQ(request.allHTTPHeaderFields().size(), 1);

    // A line break in a value would end the header line and let the rest pass as a field of its
    // own, as "X-Injected" would. Other control characters are refused too, and so are names that
    // are empty or hold a space, a colon or a line break.
    const struct {
        const char* name;
        const char* value;
    } refused[] = {
        {"X-Field", "a\r\nX-Injected: 1"}, {"X-Field", "a\nb"}, {"X-Field", "a\rb"},  {"X-Field", "nul\x01"},
        {"X Field", "a"},                  {"X-Field:", "a"},   {"X-Fi\r\neld", "a"}, {"", "a"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.value);
        EXPECT_FALSE(request.setValue(QString::fromUtf8(c.value), QString::fromUtf8(c.name)));
        // A refused call must leave the earlier value standing, which is why "two" is expected
        // after each row, including those that used another name.
        EXPECT_EQ(request.valueForHTTPHeaderField(u"X-Field"), u"two");
    }
    // The tab is the one control character here that a value may hold.
    EXPECT_TRUE(request.setValue(QStringLiteral("tab\tinside"), QStringLiteral("X-Field")));
    // Removing a field also reports success, so a true result does not mean that a value is now
    // stored.
    EXPECT_TRUE(request.setValue(QString(), QStringLiteral("X-Field")));  // null removes
    EXPECT_TRUE(request.valueForHTTPHeaderField(u"X-Field").isNull());

    // setUserAgent reports nothing in this call, so the refusal shows just in the header staying
    // unset.
    setUserAgent(request, QStringLiteral("Agent\r\nX-Injected: 1"));
    EXPECT_TRUE(userAgent(request).isNull());
}

TEST(URLRequest, ReferrerRule) {
    const struct {
        const char* referrer;
        bool set;
    } cases[] = {
        {"http://example.com/", true},
        {"https://example.com/a.local/b", true},
        {"http://example.com/?next=x.local", true},
        {"www.example.com", true},
        {"WWW.example.com/x", true},
        {"feed://example.com/rss", true},
        {"http://cam.local/", false},
        {"http://CAM.Local:8080/img", false},
        {"http://user:pw@cam.local/img", false},
        {"http://cam.local", false},
        {"www.cam.local/x", false},
        {"file:///tmp/a.html", false},
        {"ftp://example.com/", false},
        {"mailto:a@example.com", false},
        {"javascript:void(0)", false},
        {"", false},
        {"http://a.example.com/\r\nX: 1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.referrer);
        // A new request for each row, so that a refused referrer cannot be hidden by one accepted
        // earlier.
        URLRequest request(url("http://example.net/"));
        setReferrer(request, QString::fromUtf8(c.referrer));
        // The referrer is stored as given: the feed address is not rewritten to http, unlike the
        // URL of a request made by the factories.
        EXPECT_EQ(referrer(request), c.set ? QString::fromUtf8(c.referrer) : QString());
    }
}

namespace {
}  // namespace

TEST(URLRequest, PostBodies) {
    // A QVariantMap is sorted by key, so "a=1.5" comes before "b=two%20words" although "b" is
    // listed first. The encoding decides the bytes: "ü" is "%FC" in Latin-1 and "%C3%BC" in UTF-8.
    // Separators such as "&", "=", "+" and ";" are escaped within names and values, but "/", "?",
    // ":" and "@" stay. Strings and byte arrays are not escaped; a string with "ü" and a plain
    // number give an empty body.
    const struct {
        QVariant post;
        TextEncoding encoding;
        const char* body;
        const char* log;
    } cases[] = {
        {QVariantMap{{QStringLiteral("b"), QStringLiteral("two words")}, {QStringLiteral("a"), 1.5}},
         TextEncodings::Invalid, "a=1.5&b=two%20words", nullptr},
        {QVariantMap{{QStringLiteral("q"), QStringLiteral("Zürich")}}, TextEncodings::ISOLatin1, "q=Z%FCrich", nullptr},
        {QVariantMap{{QStringLiteral("q"), QStringLiteral("Zürich")}}, TextEncodings::UTF8, "q=Z%C3%BCrich", nullptr},
        {QVariantMap{{QStringLiteral("path"), QStringLiteral("/a/b?c:d@e")}}, TextEncodings::UTF8, "path=/a/b?c:d@e",
         nullptr},
        {QVariantMap{{QStringLiteral("a&b=c"), QStringLiteral("+;%#")}}, TextEncodings::UTF8, "a%26b%3Dc=%2B%3B%25%23",
         nullptr},
        // What the form encoding cannot write is left out.
        {QVariantMap{{QStringLiteral("ok"), QStringLiteral("1")}, {QStringLiteral("v"), QStringLiteral("€")}},
         TextEncodings::ISOLatin1, "ok=1", "Couldn't escape POST value: €"},
        {QVariantMap{{QStringLiteral("€"), QStringLiteral("1")}, {QStringLiteral("ok"), QStringLiteral("2")}},
         TextEncodings::ISOLatin1, "ok=2", nullptr},
        {QVariantMap{{QStringLiteral("empty"), QStringLiteral("")}}, TextEncodings::Invalid, "empty=", nullptr},
        {QStringLiteral("a=1&b=2"), TextEncodings::Invalid, "a=1&b=2", nullptr},
        {QStringLiteral("a=ü"), TextEncodings::Invalid, "", nullptr},
        {QByteArray("\x01raw"), TextEncodings::Invalid, "\x01raw", nullptr},
        {QVariant(12), TextEncodings::Invalid, "", nullptr},
        {QVariant(), TextEncodings::Invalid, "", nullptr},
    };
    // The sink is set for the whole program, so it is taken away again after the loop; otherwise
    // later tests would go on writing to this list.
    setLogSink(captureLog);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // The list outlives a row, so without this the message of the "€" row would count against
        // the rows after it.
        logged.clear();
        URLRequest request(url("http://example.com/form"));
        // The old body makes the rows with an empty result meaningful: they show that it was
        // replaced and not merely left unset.
        request.setHTTPBody("old");
        setHTTPPost(request, c.post, c.encoding);
        EXPECT_EQ(request.HTTPBody(), QByteArray(c.body));
        EXPECT_EQ(request.HTTPMethod(), u"GET");  // the method is the caller's
        EXPECT_TRUE(request.valueForHTTPHeaderField(u"Content-Type").isNull());
        // A value that cannot be written is reported, while a name that cannot be written drops
        // its pair without a message.
        EXPECT_EQ(logged, c.log ? QStringList{QString::fromUtf8(c.log)} : QStringList{});
    }
    setLogSink(nullptr);
}

TEST(URLRequest, ValidPosts) {
    // Just a string or a map with something in it counts as a post. A byte array does not,
    // although setHTTPPost takes one as a body.
    const struct {
        QVariant post;
        bool valid;
    } cases[] = {
        {QStringLiteral("a"), true},
        {QVariantMap{{QStringLiteral("a"), 1}}, true},
        {QString(""), false},
        {QString(), false},
        {QVariantMap{}, false},
        {QByteArray("a=1"), false},
        {QVariantList{1}, false},
        {QVariant(), false},
    };
    for (const auto& c : cases) EXPECT_EQ(isValidHTTPPost(c.post), c.valid) << c.post.toString().toStdString();
}

TEST(URLResponse, HTTPAnswersReadTheirHeaders) {
    // The type is put in lower case, while the charset keeps its spelling and loses its quotes.
    // Spaces around "CHARSET = koi8-r " do not matter. A length of -1 means unknown: it results
    // from a missing field, from signed text such as "-3" or "+4", and from a body marked as
    // decoded, whose stated length of 12 is ignored.
    const struct {
        const char* contentType;
        const char* length;
        const char* path;
        bool decoded;
        const char* mime;
        const char* encoding;
        qint64 expected;
    } cases[] = {
        {"text/html", "12", "/", false, "text/html", nullptr, 12},
        {"Text/HTML; charset=ISO-8859-1", "0", "/", false, "text/html", "ISO-8859-1", 0},
        {"text/html;charset=\"utf-8\"; level=1", nullptr, "/", false, "text/html", "utf-8", -1},
        {"application/json; boundary=x; CHARSET = koi8-r ", "7", "/", false, "application/json", "koi8-r", 7},
        {"image/jpeg", "12", "/", true, "image/jpeg", nullptr, -1},
        {nullptr, "5", "/cam/frame.png", false, "image/png", nullptr, 5},
        {nullptr, "-3", "/data", false, "application/octet-stream", nullptr, -1},
        {"", "+4", "/a.txt", false, "text/plain", nullptr, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contentType ? c.contentType : "(none)");
        URLResponse::HeaderFields fields;
        // The name is in lower case on purpose, so the readers have to find it in any case. A null
        // entry leaves the field out; an empty one adds it without a value, and both fall back to
        // the extension in the path: ".png" gives "image/png", "/data" gives
        // "application/octet-stream".
        if (c.contentType) fields.append({QStringLiteral("content-type"), QString::fromUtf8(c.contentType)});
        if (c.length) fields.append({QStringLiteral("Content-Length"), QString::fromUtf8(c.length)});
        const auto response =
            URLResponse::HTTPResponse(Url::fromString(QStringLiteral("http://h") + QString::fromUtf8(c.path)), 200,
                                      fields, c.decoded);
        EXPECT_TRUE(response->isHTTP());
        EXPECT_EQ(response->statusCode(), 200);
        EXPECT_EQ(response->MIMEType(), QString::fromUtf8(c.mime));
        EXPECT_EQ(response->textEncodingName(), c.encoding ? QString::fromUtf8(c.encoding) : QString());
        EXPECT_EQ(response->expectedContentLength(), c.expected);
    }
}

TEST(URLResponse, HeaderNamesMatchInAnyCaseAsQtFoldsThem) {
    // "[" and "{" are 0x20 apart, just like "A" and "a", so a comparison that merely ignores that
    // bit would wrongly join them. "Date" and "Dates" are tried both ways round, so that a prefix
    // is not taken for a match from either side.
    const struct {
        const char16_t* a;
        const char16_t* b;
        bool same;
    } cases[] = {
        {u"Content-Type", u"content-type", true},
        {u"ETAG", u"etag", true},
        {u"Date", u"Dates", false},
        {u"Dates", u"Date", false},
        {u"", u"", true},
        {u"Date", u"", false},
        {u"Last-Modified", u"Last_Modified", false},
        {u"[", u"{", false},  // not letters: no folding between them
        // Characters beyond ASCII fold as Qt folds them, some of them onto ASCII letters.
        {u"La\u017Ft-Modified", u"last-modified", true},  // long s
        {u"\u212Aeep-Alive", u"keep-alive", true},         // Kelvin sign
        {u"X-\u00C9t\u00E9", u"x-\u00E9T\u00C9", true},
        {u"X-\u00C9t\u00E9", u"x-et\u00E9", false},
    };
    for (const auto& c : cases) {
        const QString a = QString::fromUtf16(c.a), b = QString::fromUtf16(c.b);
        SCOPED_TRACE(a.toStdString() + " / " + b.toStdString());
        EXPECT_EQ(isSameHeaderName(a, b), c.same);
        // Ties the result to Qt's own comparison as well as to the table, so that a wrong entry in
        // the table would show up too.
        EXPECT_EQ(isSameHeaderName(a, b), a.compare(b, Qt::CaseInsensitive) == 0);
    }
    // Repeated fields join under the first spelling, whatever the case of the others.
    const auto response = URLResponse::HTTPResponse(
        Url::fromString(QStringLiteral("http://h/")), 200,
        {{QStringLiteral("Via"), QStringLiteral("a")}, {QStringLiteral("VIA"), QStringLiteral("b")}});
    EXPECT_EQ(response->allHeaderFields(), (URLResponse::HeaderFields{{QStringLiteral("Via"), QStringLiteral("a, b")}}));
    EXPECT_EQ(response->valueForHTTPHeaderField(u"via"), u"a, b");
}

TEST(URLResponse, HeaderReadersAndDates) {
    // Two date forms for the same moment, one with a two-digit year, plus an "Expires" value that
    // is no date. Mixed case in "last-modified" and "VIA" sends the readers through the lookup
    // that ignores case.
    const auto response = URLResponse::HTTPResponse(
        url("http://h/x"), 200,
        {{QStringLiteral("Date"), QStringLiteral("Sun, 06 Nov 1994 08:49:37 GMT")},
         {QStringLiteral("Expires"), QStringLiteral("never")},
         {QStringLiteral("last-modified"), QStringLiteral("Sunday, 06-Nov-94 08:49:37 GMT")},
         {QStringLiteral("Content-Type"), QStringLiteral("image/gif")},
         {QStringLiteral("Via"), QStringLiteral("a")},
         {QStringLiteral("VIA"), QStringLiteral("b")}});
    EXPECT_EQ(created(*response), u"Sun, 06 Nov 1994 08:49:37 GMT");
    // The text readers hand back the raw value, date or not. The date reader further down gives an
    // invalid QDateTime for the same field.
    EXPECT_EQ(expires(*response), u"never");
    EXPECT_EQ(lastModified(*response), u"Sunday, 06-Nov-94 08:49:37 GMT");
    EXPECT_EQ(contentType(*response), u"image/gif");
    EXPECT_EQ(response->valueForHTTPHeaderField(u"via"), u"a, b");

    // Built in UTC because the headers say GMT; a local time would make the test depend on the
    // machine's zone. The year "94" has to come out as 1994.
    const QDateTime expected(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC);
    EXPECT_EQ(createdDate(*response), expected);
    EXPECT_EQ(lastModifiedDate(*response), expected);
    EXPECT_FALSE(expiresDate(*response).isValid());

    // A response that is not HTTP has no status and no headers, so the status is 0, the text
    // readers give null and the date readers give an invalid date, with no need for callers to ask
    // isHTTP first.
    const URLResponse plain(url("file:///tmp/a.png"), QStringLiteral("image/png"), 10, QString());
    EXPECT_FALSE(plain.isHTTP());
    EXPECT_EQ(plain.statusCode(), 0);
    EXPECT_TRUE(lastModified(plain).isNull());
    EXPECT_FALSE(lastModifiedDate(plain).isValid());
}
