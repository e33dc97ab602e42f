#include "files-urls/SynchronousDownload.h"

#include "files-urls/URLCache.h"
#include "platform/Log.h"
#include "support/LoopbackHttpServer.h"

#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimer>

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace orvel;
using testsupport::HttpAnswer;
using testsupport::LoopbackHttpServer;

namespace {

using testsupport::captureLog;
using testsupport::logged;

QString q(const std::string& s) { return QString::fromStdString(s); }

struct Fetched {
    QByteArray data;
    QString MIMEType = QStringLiteral("unset");
    QString encodingName = QStringLiteral("unset");
    QString lastModified = QStringLiteral("unset");
    qint64 status = -7;
    Url forward = Url::fromString(QStringLiteral("http://unset/"));
    Error error{QStringLiteral("unset"), 0, {}};
    qint64 length = -7;
};

struct FetchOptions {
    QVariant referrer = {};
    QString userAgent = {};
    QVariant post = {};
    SynchronousDownloadDelegate* delegate = nullptr;
    bool cookies = false;
    double timeout = 0;
    bool useCache = false;
};

Fetched fetch(const Url& url, const FetchOptions& o = {}) {
    Fetched f;
    f.data = downloadSynchronousUsingReferrer(url, o.referrer, o.userAgent, o.post, TextEncodings::Invalid, &f.MIMEType,
                                              &f.encodingName, &f.lastModified, &f.status, &f.forward, &f.error,
                                              &f.length, o.delegate, nullptr, o.useCache, o.cookies, o.timeout);
    return f;
}

std::string body(std::size_t n, char first = 'a') {
    std::string s(n, ' ');
    for (std::size_t i = 0; i < n; ++i) s[i] = char(first + i % 26);
    return s;
}

std::string gzipped(const std::string& text) {
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::string out(compressBound(uLong(text.size())) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = uInt(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A clock the tests move by hand, on top of the real one, so that long silences pass
// at once.
std::atomic<double> clockOffset{0};
double testClock() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count() +
           clockOffset.load();
}

// A delegate whose every answer is set by the test; it counts its calls.
struct ScriptedDelegate : SynchronousDownloadDelegate {
    std::function<bool(const URLResponse&, const URLRequest&, Error*)> onRedirect;
    std::function<bool(const URLResponse&, Error*)> onResponse;
    std::function<bool(const QByteArray&, Error*)> onData;
    std::function<bool(const CachedURLResponse&)> onCache;
    std::function<bool(Error*)> onPass;
    int passes = 0;
    qsizetype received = 0;

    bool connectionAcceptRedirectResponse(URLConnection&, const URLResponse& response, const URLRequest& request,
                                          void*, Error* error) override {
        return onRedirect ? onRedirect(response, request, error) : true;
    }
    bool connectionAcceptResponse(URLConnection&, const URLResponse& response, void*, Error* error) override {
        return onResponse ? onResponse(response, error) : true;
    }
    bool connectionShouldContinueDownloadingRequest(URLConnection&, const URLRequest&, const QByteArray& data, void*,
                                                    Error* error) override {
        return onData ? onData(data, error) : true;
    }
    bool connectionShouldCacheResponse(URLConnection&, const CachedURLResponse& cached, void*) override {
        return onCache ? onCache(cached) : false;
    }
    bool shouldCancelConnection(URLConnection&, void*, Error* error) override {
        ++passes;
        return onPass ? onPass(error) : false;
    }
};

const Error testError{QStringLiteral("TestDomain"), 7, {}};

class Download : public ::testing::Test {
protected:
    void SetUp() override {
        clockOffset = 0;
        SynchronousDownload::setClock(&testClock);
    }
    void TearDown() override {
        SynchronousDownload::setClock(nullptr);
        EXPECT_EQ(numberOfDownloads(), 0u);
        EXPECT_EQ(numberOfRunningDownloads(), 0u);
    }
    Url at(std::string_view path) const { return Url::fromString(q(server.url(path))); }
    testsupport::HttpRequestRecord lastRequest() const {
        const auto all = server.requests();
        return all.empty() ? testsupport::HttpRequestRecord{} : all.back();
    }

    LoopbackHttpServer server;
};

}  // namespace

TEST_F(Download, OkAnswerFillsEveryOutValue) {
    server.answer("/picture.jpg", HttpAnswer::ok(body(100), "Text/HTML; Charset=\"UTF-8\"")
                                      .withHeader("Last-Modified", "Tue, 15 Nov 1994 12:45:26 GMT"));
    const Fetched f = fetch(at("/picture.jpg"), {.referrer = QStringLiteral("http://example.com/page"),
                                                 .userAgent = QStringLiteral("Glimmerdeck-Test/1.0")});
    EXPECT_EQ(f.data, QByteArray::fromStdString(body(100)));
    EXPECT_EQ(f.MIMEType, u"text/html");
    EXPECT_EQ(f.encodingName, u"UTF-8");
    EXPECT_EQ(f.lastModified, u"Tue, 15 Nov 1994 12:45:26 GMT");
    EXPECT_EQ(f.status, 200);
    EXPECT_TRUE(f.forward.isNull());
    EXPECT_TRUE(f.error.isNull());
    EXPECT_EQ(f.length, 100);

    const auto seen = lastRequest();
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.target, "/picture.jpg");
    EXPECT_EQ(seen.header("User-Agent"), "Glimmerdeck-Test/1.0");
    EXPECT_EQ(seen.header("Referer"), "http://example.com/page");
    EXPECT_FALSE(seen.hasHeader("Cookie"));
}

TEST_F(Download, ReferrerIsSentForRemoteWebPagesOnly) {
    server.answer("/x", HttpAnswer::ok("x"));
    const struct {
        QVariant referrer;
        const char* sent;  // nullptr: no Referer header
    } cases[] = {
        {QStringLiteral("http://example.com/a?b=c"), "http://example.com/a?b=c"},
        {QStringLiteral("www.example.com/cams"), "www.example.com/cams"},  // sent as typed
        {QStringLiteral("feed://example.com/rss"), "feed://example.com/rss"},
        {QStringLiteral("http://example.com/.local/page"), "http://example.com/.local/page"},
        {QStringLiteral("http://cam.local/view"), nullptr},
        {QStringLiteral("HTTPS://Cam.LOCAL:8080/view"), nullptr},
        {QStringLiteral("file:///Users/me/page.html"), nullptr},
        {QStringLiteral("ftp://example.com/a"), nullptr},
        {QStringLiteral("example.com/page"), nullptr},
        {QVariant::fromValue(Url::fromString(QStringLiteral("http://example.org/from-url"))), "http://example.org/from-url"},
        {QVariant(42), nullptr},
        {QVariant(), nullptr},
        // CR and LF would start a header of their own: the referrer is refused whole.
        {QStringLiteral("http://example.com/\r\nX-Injected: 1"), nullptr},
        {QStringLiteral("http://example.com/\nX-Injected: 1"), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.referrer.toString().toStdString());
        const Fetched f = fetch(at("/x"), {.referrer = c.referrer});
        EXPECT_TRUE(f.error.isNull());
        const auto seen = lastRequest();
        EXPECT_EQ(seen.hasHeader("Referer"), c.sent != nullptr);
        if (c.sent) {
            EXPECT_EQ(seen.header("Referer"), c.sent);
        }
        EXPECT_FALSE(seen.hasHeader("X-Injected"));
    }
}

TEST_F(Download, UserAgentWithLineBreakIsNotSent) {
    server.answer("/x", HttpAnswer::ok("x"));
    const Fetched f = fetch(at("/x"), {.userAgent = QStringLiteral("Agent\r\nX-Injected: 1")});
    EXPECT_EQ(f.data, "x");
    EXPECT_FALSE(lastRequest().hasHeader("X-Injected"));
    EXPECT_FALSE(lastRequest().hasHeader("User-Agent"));
}

TEST_F(Download, RedirectChainGivesForwardAndOnlyTheFinalBytes) {
    server.answer("/r1", HttpAnswer::redirect(301, "/r2"));
    server.answer("/r2", HttpAnswer::redirect(302, "dir/r3"));  // relative to /r2
    server.answer("/dir/r3", HttpAnswer::redirect(307, server.url("/final?x=1")));
    server.answer("/final", HttpAnswer::ok("final bytes", "image/png"));
    const Fetched f = fetch(at("/r1"));
    EXPECT_EQ(f.data, "final bytes");
    EXPECT_EQ(f.forward.absoluteString(), q(server.url("/final?x=1")));
    EXPECT_EQ(f.MIMEType, u"image/png");
    EXPECT_EQ(f.status, 200);
    EXPECT_TRUE(f.error.isNull());
    std::vector<std::string> targets;
    for (const auto& r : server.requests()) targets.push_back(r.target);
    EXPECT_EQ(targets, (std::vector<std::string>{"/r1", "/r2", "/dir/r3", "/final?x=1"}));
}

TEST_F(Download, ForwardIsTheRedirectTextAsWritten) {
    // libcurl would report "http://127.0.0.1:<port>/" for this one.
    const std::string bare = server.url("");
    server.answer("/r", HttpAnswer::redirect(302, bare));
    server.answer("/", HttpAnswer::ok("root"));
    const Fetched f = fetch(at("/r"));
    EXPECT_EQ(f.data, "root");
    EXPECT_EQ(f.forward.absoluteString(), q(bare));
}

TEST_F(Download, RedirectBackToTheRequestedURLGivesNoForward) {
    server.answerInTurn("/a", {HttpAnswer::redirect(302, "/b"), HttpAnswer::ok("A")});
    server.answer("/b", HttpAnswer::redirect(302, "/a"));
    const Fetched f = fetch(at("/a"));
    EXPECT_EQ(f.data, "A");
    EXPECT_TRUE(f.forward.isNull());
    EXPECT_EQ(server.requestCount(), 3u);
}

TEST_F(Download, RedirectRefusedByTheDelegateIsNotFollowed) {
    server.answer("/r", HttpAnswer::redirect(302, "/target"));
    server.answer("/target", HttpAnswer::ok("target"));
    ScriptedDelegate delegate;
    QString offered;
    delegate.onRedirect = [&](const URLResponse& response, const URLRequest& request, Error* error) {
        offered = request.URL().absoluteString();
        EXPECT_EQ(response.statusCode(), 302);
        *error = testError;
        return false;
    };
    const Fetched f = fetch(at("/r"), {.delegate = &delegate});
    EXPECT_EQ(offered, q(server.url("/target")));
    EXPECT_TRUE(f.data.isNull());
    EXPECT_EQ(f.error.domain, testError.domain);
    EXPECT_EQ(f.error.code, testError.code);
    EXPECT_EQ(f.status, 302);  // the redirect response is the last one
    // The last request the connection was about to send is the refused one.
    EXPECT_EQ(f.forward.absoluteString(), offered);
    EXPECT_TRUE(server.requestsFor("/target").empty());
}

TEST_F(Download, RedirectsLeaveTheWebOnlyForHTTP) {
    for (const char* location : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/", "not a url"}) {
        SCOPED_TRACE(location);
        server.answer("/r", HttpAnswer::redirect(302, location));
        const Fetched f = fetch(at("/r"));
        // The redirect answer itself is what came back.
        EXPECT_EQ(f.status, 302);
        EXPECT_EQ(f.data, "<a>moved</a>");
        EXPECT_TRUE(f.forward.isNull());
        EXPECT_TRUE(f.error.isNull());
    }
}

TEST_F(Download, EndlessRedirectsFail) {
    server.answer("/loop", HttpAnswer::redirect(302, "/loop"));
    const Fetched f = fetch(at("/loop"));
    EXPECT_EQ(f.error.code, URLError::HTTPTooManyRedirects);
    EXPECT_EQ(f.error.domain, URLErrorDomain);
    EXPECT_TRUE(f.data.isNull());
    EXPECT_EQ(server.requestCount(), std::size_t(MaximumURLRedirects + 1));
}

TEST_F(Download, PostTurnsIntoGetOnSeeOtherAndFoundOnly) {
    const struct {
        int status;
        const char* method;
        const char* body;
    } cases[] = {
        {301, "GET", ""}, {302, "GET", ""}, {303, "GET", ""}, {307, "POST", "a=1"}, {308, "POST", "a=1"},
    };
    server.answer("/done", HttpAnswer::ok("ok"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        server.answer("/form", HttpAnswer::redirect(c.status, "/done"));
        server.clearRequests();
        const Fetched f = fetch(at("/form"), {.post = QVariantMap{{QStringLiteral("a"), 1}}});
        EXPECT_EQ(f.data, "ok");
        const auto seen = server.requests();
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].method, "POST");
        EXPECT_EQ(seen[0].body, "a=1");
        EXPECT_EQ(seen[1].method, c.method);
        EXPECT_EQ(seen[1].body, c.body);
    }
}

TEST_F(Download, FormPostIsEscapedSoValuesStayWhole) {
    server.answer("/form", HttpAnswer::ok("ok"));
    const struct {
        QVariant post;
        const char* method;
        const char* body;
    } cases[] = {
        {QVariantMap{{QStringLiteral("name"), QStringLiteral("a b")}, {QStringLiteral("q"), QStringLiteral("x&y=z")}},
         "POST", "name=a%20b&q=x%26y%3Dz"},
        {QVariantMap{{QStringLiteral("k;1"), QStringLiteral("1+1%#")}, {QStringLiteral("n"), 3}}, "POST",
         "k%3B1=1%2B1%25%23&n=3"},
        {QVariantMap{{QStringLiteral("city"), QStringLiteral("Zürich")}}, "POST", "city=Z%C3%BCrich"},
        {QStringLiteral("raw=1&b=2"), "POST", "raw=1&b=2"},
        {QVariantMap{}, "GET", ""},
        {QString(""), "GET", ""},
        {QByteArray("data"), "GET", ""},  // data is no post for the download
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const Fetched f = fetch(at("/form"), {.post = c.post});
        EXPECT_EQ(f.data, "ok");
        EXPECT_EQ(lastRequest().method, c.method);
        EXPECT_EQ(lastRequest().body, c.body);
    }
}

TEST_F(Download, SilenceLongerThanTheTimeOutKeepsThePartialBytes) {
    HttpAnswer stalling = HttpAnswer::ok(body(100));
    stalling.stallAfter = 30;
    stalling.stallSeconds = 30;
    server.answer("/stall", stalling);
    ScriptedDelegate delegate;
    // Once the 30 bytes are in, a minute of silence passes.
    delegate.onData = [](const QByteArray& data, Error*) {
        if (data.size() == 30) clockOffset = clockOffset + 61;
        return true;
    };
    const auto started = std::chrono::steady_clock::now();
    const Fetched f = fetch(at("/stall"), {.delegate = &delegate});
    EXPECT_EQ(f.data, QByteArray::fromStdString(body(30)));
    EXPECT_EQ(f.error.domain, URLErrorDomain);
    EXPECT_EQ(f.error.code, URLError::TimedOut);
    EXPECT_TRUE(f.error.userInfo.isEmpty());
    EXPECT_EQ(f.length, 100);  // the shortfall shows against the announced length
    EXPECT_EQ(f.status, 200);
    // The server would have held on for 30 seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

TEST_F(Download, TimeOutCountsSilenceNotTotalTime) {
    HttpAnswer trickle = HttpAnswer::ok(body(40));
    trickle.trickleSize = 10;
    trickle.trickleDelay = 0.01;
    server.answer("/slow", trickle);
    const struct {
        double timeout;  // 0: the default minute
        double silence;  // seconds that pass after each chunk
        bool complete;
    } cases[] = {
        {0, 40, true},  // 160 seconds in all, never 60 of silence
        {30, 40, false},
        {-5, 40, true},  // no time-out of its own: the default
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.timeout);
        ScriptedDelegate delegate;
        delegate.onData = [&](const QByteArray&, Error*) {
            clockOffset = clockOffset + c.silence;
            return true;
        };
        const Fetched f = fetch(at("/slow"), {.delegate = &delegate, .timeout = c.timeout});
        EXPECT_EQ(f.error.code, c.complete ? 0 : URLError::TimedOut);
        // Chunks may arrive together; a timed-out download has some of them.
        if (c.complete) {
            EXPECT_EQ(f.data.size(), 40);
        } else {
            EXPECT_GT(f.data.size(), 0);
            EXPECT_LT(f.data.size(), 40);
        }
    }
}

TEST(DownloadErrors, LibcurlResultsBecomeURLLoadingCodes) {
    const struct {
        CURLcode result;
        qint64 code;
    } cases[] = {
        {CURLE_COULDNT_RESOLVE_HOST, URLError::CannotFindHost},
        {CURLE_COULDNT_CONNECT, URLError::CannotConnectToHost},
        {CURLE_OPERATION_TIMEDOUT, URLError::TimedOut},
        {CURLE_PARTIAL_FILE, URLError::NetworkConnectionLost},
        {CURLE_RECV_ERROR, URLError::NetworkConnectionLost},
        {CURLE_GOT_NOTHING, URLError::NetworkConnectionLost},
        {CURLE_UNSUPPORTED_PROTOCOL, URLError::UnsupportedURL},
        {CURLE_TOO_MANY_REDIRECTS, URLError::HTTPTooManyRedirects},
        {CURLE_SSL_CONNECT_ERROR, URLError::SecureConnectionFailed},
        {CURLE_PEER_FAILED_VERIFICATION, URLError::ServerCertificateUntrusted},
        {CURLE_FILE_COULDNT_READ_FILE, URLError::FileDoesNotExist},
        {CURLE_REMOTE_FILE_NOT_FOUND, URLError::FileDoesNotExist},
        {CURLE_FILESIZE_EXCEEDED, URLError::DataLengthExceedsMaximum},
        {CURLE_BAD_CONTENT_ENCODING, URLError::CannotDecodeContentData},
        {CURLE_OUT_OF_MEMORY, URLError::Unknown},
    };
    const Url url = Url::fromString(QStringLiteral("https://user:secret@example.com/cam.jpg"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        const Error error = URLConnection::errorForCurlCode(c.result, url);
        EXPECT_EQ(error.domain, URLErrorDomain);
        EXPECT_EQ(error.code, c.code);
        EXPECT_EQ(error.userInfo.value(QStringLiteral("NSErrorFailingURLStringKey")).toString(),
                  u"https://example.com/cam.jpg");
    }
    EXPECT_TRUE(URLConnection::errorForCurlCode(CURLE_OK, url).isNull());
}

TEST(DownloadErrors, LoggedURLsLoseTheirCredentialsButNameTheSameServer) {
    const struct {
        const char* url;
        const char* shown;
    } cases[] = {
        {"http://user:pw@127.0.0.1:1/x.jpg", "http://127.0.0.1:1/x.jpg"},
        {"ftp://u:p@h:21/x;type=i?q#f", "ftp://h:21/x;type=i?q#f"},
        {"http://:pw@[::1]:8080/", "http://[::1]:8080/"},
        {"http://a@b@host/", "http://host/"},
        {"HTTP://User@Host.example", "HTTP://Host.example"},
        {"http://127.0.0.1:1/x.jpg", "http://127.0.0.1:1/x.jpg"},
        {"file:///tmp/a%20b.png", "file:///tmp/a%20b.png"},
    };
    for (const auto& c : cases) {
        const Url url = Url::fromString(QString::fromUtf8(c.url));
        ASSERT_FALSE(url.isNull()) << c.url;
        EXPECT_EQ(credentialFreeText(url), QString::fromUtf8(c.shown)) << c.url;
    }
}

TEST_F(Download, EmptyBodyGivesNoData) {
    server.answer("/empty", HttpAnswer::ok("", "text/plain"));
    const Fetched f = fetch(at("/empty"));
    EXPECT_TRUE(f.data.isNull());
    EXPECT_TRUE(f.error.isNull());
    EXPECT_EQ(f.status, 200);
    EXPECT_EQ(f.length, 0);
    EXPECT_EQ(f.MIMEType, u"text/plain");
}

TEST_F(Download, LengthIsUnknownWhenNotAnnouncedOrDecoded) {
    const std::string text = body(5000);
    server.answer("/gzip", HttpAnswer::ok(gzipped(text), "text/plain").withHeader("Content-Encoding", "gzip"));
    HttpAnswer unannounced = HttpAnswer::ok(text, "");
    unannounced.declaredLength = -1;  // ends when the connection closes
    server.answer("/open.gif", unannounced);

    Fetched f = fetch(at("/gzip"));
    EXPECT_EQ(f.data, QByteArray::fromStdString(text));
    EXPECT_EQ(f.length, -1);
    EXPECT_NE(lastRequest().header("Accept-Encoding").find("gzip"), std::string::npos);

    f = fetch(at("/open.gif"));
    EXPECT_EQ(f.data, QByteArray::fromStdString(text));
    EXPECT_EQ(f.length, -1);
    EXPECT_EQ(f.MIMEType, u"image/gif");  // no Content-Type: the name says it
}

TEST_F(Download, BodiesOverTheLimitEndWithAnError) {
    HttpAnswer unannounced = HttpAnswer::ok(body(5000));
    unannounced.declaredLength = -1;
    server.answer("/announced", HttpAnswer::ok(body(5000)));
    server.answer("/unannounced", unannounced);
    server.answer("/gzip", HttpAnswer::ok(gzipped(std::string(100000, 'z'))).withHeader("Content-Encoding", "gzip"));
    for (const char* path : {"/announced", "/unannounced", "/gzip"}) {
        SCOPED_TRACE(path);
        URLRequest request(at(path));
        request.setMaximumBodySize(1000);
        Error error;
        const QByteArray data = downloadSynchronousResponse(request, nullptr, nullptr, &error, nullptr, nullptr);
        EXPECT_EQ(error.code, URLError::DataLengthExceedsMaximum);
        EXPECT_LE(data.size(), 1000);
    }
}

TEST_F(Download, DelegateRefusalsAndTheCancelHookStopTheDownload) {
    HttpAnswer trickle = HttpAnswer::ok(body(40));
    trickle.trickleSize = 10;
    trickle.trickleDelay = 0.05;
    server.answer("/slow", trickle);

    struct Case {
        const char* name;
        std::function<void(ScriptedDelegate&)> script;
        bool error;
        bool someBytes;  // false: null data
    };
    const Case cases[] = {
        {"response refused, no error",
         [](ScriptedDelegate& d) { d.onResponse = [](const URLResponse&, Error*) { return false; }; }, false, false},
        {"response refused with an error",
         [](ScriptedDelegate& d) {
             d.onResponse = [](const URLResponse&, Error* e) {
                 *e = testError;
                 return false;
             };
         },
         true, false},
        {"data refused after the first chunk",
         [](ScriptedDelegate& d) {
             d.onData = [](const QByteArray&, Error* e) {
                 *e = testError;
                 return false;
             };
         },
         true, true},
        {"cancel hook",
         [](ScriptedDelegate& d) {
             d.onData = [&d](const QByteArray& data, Error*) {
                 d.received = data.size();
                 return true;
             };
             d.onPass = [&d](Error* e) {
                 EXPECT_GE(numberOfRunningDownloads(), 1u);
                 EXPECT_GE(numberOfDownloads(), 1u);
                 *e = testError;
                 return d.received > 0;
             };
         },
         true, true},
        {"exception out of a callback",
         [](ScriptedDelegate& d) {
             d.onResponse = [](const URLResponse&, Error*) -> bool { throw std::runtime_error("from the delegate"); };
         },
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDelegate delegate;
        c.script(delegate);
        const Fetched f = fetch(at("/slow"), {.delegate = &delegate});
        EXPECT_EQ(f.error.code, c.error ? testError.code : 0);
        if (c.someBytes) {
            // Stopped before the end, with what had come.
            EXPECT_GT(f.data.size(), 0);
            EXPECT_LT(f.data.size(), 40);
        } else {
            EXPECT_TRUE(f.data.isNull());
        }
        EXPECT_EQ(numberOfRunningDownloads(), 0u);
    }
}

TEST_F(Download, CookiesOnlyWhenAsked) {
    server.answer("/set", HttpAnswer::ok("set").withHeader("Set-Cookie", "flavour=oat; Path=/"));
    server.answer("/check", HttpAnswer::ok("check"));
    fetch(at("/set"));
    fetch(at("/check"));
    EXPECT_FALSE(lastRequest().hasHeader("Cookie"));

    fetch(at("/set"), {.cookies = true});
    fetch(at("/check"));
    EXPECT_FALSE(lastRequest().hasHeader("Cookie"));
    fetch(at("/check"), {.cookies = true});
    EXPECT_EQ(lastRequest().header("Cookie"), "flavour=oat");
}

TEST_F(Download, ResponsesGoToTheURLCacheOnlyWhenTheDelegateAgrees) {
    const std::shared_ptr<URLCache> previous = URLCache::sharedURLCache();
    auto cache = std::make_shared<URLCache>(1 << 20, 0, QString());
    URLCache::setSharedURLCache(cache);
    server.answer("/kept", HttpAnswer::ok("kept", "image/jpeg"));
    server.answer("/nostore", HttpAnswer::ok("nostore").withHeader("Cache-Control", "no-store"));

    fetch(at("/kept"));
    EXPECT_TRUE(cachedDataForRequest(URLRequest(at("/kept"))).isNull());

    ScriptedDelegate delegate;
    int offers = 0;
    delegate.onCache = [&](const CachedURLResponse& cached) {
        ++offers;
        EXPECT_EQ(cached.response->MIMEType(), u"image/jpeg");
        return true;
    };
    fetch(at("/kept"), {.delegate = &delegate});
    EXPECT_EQ(cachedDataForRequest(URLRequest(at("/kept"))), "kept");
    fetch(at("/nostore"), {.delegate = &delegate});
    EXPECT_TRUE(cachedDataForRequest(URLRequest(at("/nostore"))).isNull());
    EXPECT_EQ(offers, 1);

    URLCache::setSharedURLCache(NoURLCache::noURLCache());
    fetch(at("/kept"), {.delegate = &delegate});
    EXPECT_EQ(offers, 1);
    URLCache::setSharedURLCache(previous);
}

TEST_F(Download, UnderTheCacheRulesAFreshStoredAnswerNeedsNoRequest) {
    const std::shared_ptr<URLCache> previous = URLCache::sharedURLCache();
    URLCache::setSharedURLCache(std::make_shared<URLCache>(1 << 20, 0, QString()));
    ScriptedDelegate storing;
    storing.onCache = [](const CachedURLResponse&) { return true; };
    const std::string inAnHour =
        QLocale::c().toString(QDateTime::currentDateTimeUtc().addSecs(3600), u"ddd, dd MMM yyyy HH:mm:ss 'GMT'")
            .toStdString();
    struct Case {
        const char* path;
        testsupport::HeaderList headers;
        bool useCache;
        std::size_t requests;  // the server's count after the second download
    } cases[] = {
        {"/fresh", {{"Cache-Control", "max-age=60"}}, true, 1},
        {"/fresh-reloaded", {{"Cache-Control", "max-age=60"}}, false, 2},
        {"/expires", {{"Expires", inAnHour}}, true, 1},
        {"/stale", {{"Cache-Control", "max-age=0"}}, true, 2},
        {"/revalidate", {{"Cache-Control", "no-cache, max-age=60"}}, true, 2},
        {"/no-freshness", {}, true, 2},
    };
    for (const Case& c : cases) {
        HttpAnswer answer = HttpAnswer::ok(std::string("picture of ") + c.path, "image/jpeg");
        for (const auto& [name, value] : c.headers) answer.withHeader(name, value);
        server.answer(c.path, answer);
        const Fetched first = fetch(at(c.path), {.delegate = &storing, .useCache = true});
        ASSERT_EQ(first.status, 200) << c.path;
        const Fetched second = fetch(at(c.path), {.useCache = c.useCache});
        EXPECT_EQ(second.data, first.data) << c.path;
        EXPECT_EQ(second.status, 200) << c.path;
        EXPECT_EQ(second.MIMEType, u"image/jpeg") << c.path;
        EXPECT_TRUE(second.error.isNull()) << c.path;
        EXPECT_EQ(server.requestsFor(c.path).size(), c.requests) << c.path;
    }
    URLCache::setSharedURLCache(previous);
}

// Waits, within a bound, until the server has seen every connection closed.
bool everyConnectionClosed(const LoopbackHttpServer& server) {
    for (int i = 0; i < 500 && server.openConnectionCount() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return server.openConnectionCount() == 0;
}

TEST_F(Download, EachDownloadOpensItsOwnConnectionsAndClosesThemAtItsEnd) {
    server.answer("/frame", HttpAnswer::ok("frame"));
    server.answer("/moved", HttpAnswer::redirect(302, "/frame"));
    const struct {
        const char* path;
        bool cookies;
    } cases[] = {{"/frame", false}, {"/frame", false}, {"/moved", false}, {"/moved", false},
                 {"/frame", true},  {"/moved", true},  {"/frame", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.cookies ? " with cookies" : ""));
        const std::size_t before = server.connectionCount();
        const Fetched f = fetch(at(c.path), {.cookies = c.cookies});
        EXPECT_EQ(f.data, "frame");
        // Nothing is kept from the download before; the redirect goes over the
        // connection its answer came on.
        EXPECT_EQ(server.connectionCount(), before + 1);
        EXPECT_TRUE(everyConnectionClosed(server));
    }
}

TEST_F(Download, ADownloadInsideAnotherOnTheSameThreadLeavesTheOuterOneWhole) {
    // The inner one takes its time, so that the outer one ends while it runs.
    HttpAnswer slow = HttpAnswer::ok(body(30));
    slow.trickleSize = 10;
    slow.trickleDelay = 0.05;
    server.answer("/inner", slow);
    server.answer("/outer", HttpAnswer::ok("outer"));
    // From the cancel hook, between passes; and from a response, inside a pass.
    for (const bool insidePass : {false, true}) {
        SCOPED_TRACE(insidePass ? "inside a pass" : "between passes");
        Fetched inner;
        ScriptedDelegate delegate;
        auto downloadInner = [&] {
            if (inner.data.isNull()) inner = fetch(at("/inner"));
        };
        delegate.onPass = [&](Error*) {
            if (!insidePass) downloadInner();
            return false;
        };
        delegate.onResponse = [&](const URLResponse&, Error*) {
            if (insidePass) downloadInner();
            return true;
        };
        const Fetched outer = fetch(at("/outer"), {.delegate = &delegate});
        EXPECT_EQ(outer.data, "outer");
        EXPECT_TRUE(outer.error.isNull());
        EXPECT_EQ(inner.data, QByteArray::fromStdString(body(30)));
        EXPECT_TRUE(inner.error.isNull());
    }
}

TEST_F(Download, PassesAlsoServeQtEvents) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    HttpAnswer trickle = HttpAnswer::ok(body(30));
    trickle.trickleSize = 10;
    trickle.trickleDelay = 0.05;
    server.answer("/slow", trickle);
    bool fired = false;
    QTimer::singleShot(0, [&] { fired = true; });
    const Fetched f = fetch(at("/slow"));
    EXPECT_EQ(f.data.size(), 30);
    EXPECT_TRUE(fired);
}

TEST(DownloadFiles, FileURLsGiveTypeAndLengthButNoStatus) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("frame 1.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\x89PNG not really");
    file.close();

    const Fetched f = fetch(Url::fileURLWithPath(path));
    EXPECT_EQ(f.data, "\x89PNG not really");
    EXPECT_EQ(f.MIMEType, u"image/png");
    EXPECT_TRUE(f.encodingName.isNull());
    EXPECT_TRUE(f.lastModified.isNull());
    EXPECT_EQ(f.status, 0);
    EXPECT_EQ(f.length, 15);
    EXPECT_TRUE(f.error.isNull());
    EXPECT_TRUE(f.forward.isNull());
}

namespace {
}  // namespace

TEST(DownloadFiles, InvalidDownloadsAreLoggedWithoutCredentials) {
    setLogSink(captureLog);
    logged.clear();
    QTemporaryDir dir;
    const struct {
        Url url;
        const char* logged;
    } cases[] = {
        {Url::fromString(QStringLiteral("gopher://user:secret@example.com/x")), "Invalid download: gopher://example.com/x"},
        {Url::fileURLWithPath(dir.filePath(QStringLiteral("missing.jpg"))), "Invalid download: file://"},
        {Url::fileURLWithPath(dir.path()), "Invalid download: file://"},  // a folder
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logged);
        logged.clear();
        const Fetched f = fetch(c.url);
        EXPECT_TRUE(f.data.isNull());
        EXPECT_TRUE(f.MIMEType.isNull());
        EXPECT_TRUE(f.encodingName.isNull());
        EXPECT_TRUE(f.lastModified.isNull());
        EXPECT_TRUE(f.forward.isNull());
        EXPECT_TRUE(f.error.isNull());
        EXPECT_EQ(f.status, 0);
        EXPECT_EQ(f.length, -1);
        ASSERT_EQ(logged.size(), 1);
        EXPECT_TRUE(logged[0].contains(QString::fromUtf8(c.logged))) << logged[0].toStdString();
        EXPECT_FALSE(logged[0].contains(u"secret"));
    }
    setLogSink(nullptr);
}

TEST(DownloadFiles, ADownloadWithoutRequestEndsAfterOnePass) {
    SynchronousDownload download(URLRequest(), nullptr, nullptr);
    EXPECT_EQ(download.connection(), nullptr);
    download.run();
    EXPECT_FALSE(download.running());
    EXPECT_TRUE(download.resourceData().isNull());
    EXPECT_EQ(download.response(), nullptr);
    EXPECT_TRUE(download.error().isNull());
}

TEST(DownloadThreads, EightThreadsDownloadAtOnce) {
    LoopbackHttpServer server;
    // Each path answers a different picture on every request.
    for (int p = 0; p < 8; ++p) {
        std::vector<HttpAnswer> frames;
        for (int n = 0; n < 4; ++n) frames.push_back(HttpAnswer::ok(body(2000 + 100 * n, char('a' + p)), "image/jpeg"));
        server.answerInTurn("/cam" + std::to_string(p), frames);
    }
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int p = 0; p < 8; ++p) {
        threads.emplace_back([&, p] {
            const Url url = Url::fromString(q(server.url("/cam" + std::to_string(p))));
            for (int n = 0; n < 4; ++n) {
                Fetched f = fetch(url, {.userAgent = QStringLiteral("thread")});
                if (f.error.isNull() && f.data == QByteArray::fromStdString(body(2000 + 100 * n, char('a' + p))) &&
                    f.MIMEType == u"image/jpeg")
                    ++good;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(good.load(), 32);
    EXPECT_EQ(numberOfDownloads(), 0u);
    EXPECT_EQ(numberOfRunningDownloads(), 0u);
}
