/*
 * Runs resourceDataForURL and resourceDataUsingReferrer against a loopback HTTP server, and the
 * former against local files too. A test registers answers, makes the call, then compares the
 * returned bytes and the output arguments, often with the requests the server recorded. The scan
 * flag goes in as permission to search a page for a picture and comes out saying whether to read
 * the page again. Download limits are shared by the whole process, so the test that lowers them
 * restores them through a guard.
 */
#include "pinnet/WebcamDownload.h"

#include "support/LoopbackHttpServer.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace glimmerdeck;
using orvel::Url;
using testsupport::HttpAnswer;
using testsupport::LoopbackHttpServer;

namespace webcam_download_test {

const std::string userAgentText = "Mozilla/5.0 (Macintosh; U; Intel Mac OS X; en) AppleWebKit (KHTML, like Gecko)";

// The address comes from the running server, so a Url made here belongs to that one server
// instance.
Url urlOf(const LoopbackHttpServer& server, const std::string& path) {
    return Url::fromString(QString::fromStdString(server.url(path)));
}

// The declared charset matters for the accented page, whose single bytes such as \xe9 are Latin-1
// letters but not valid UTF-8.
HttpAnswer page(const std::string& html) { return HttpAnswer::ok(html, "text/html; charset=iso-8859-1"); }
HttpAnswer jpeg(const std::string& bytes) { return HttpAnswer::ok(bytes, "image/jpeg"); }

// Keeps the download bounds a test lowers from leaking into the next test.
struct LimitsGuard {
    // Read when the guard is constructed, so the guard must exist before the limits are changed.
    WebcamDownloadLimits saved = webcamDownloadLimits();
    ~LimitsGuard() { setWebcamDownloadLimits(saved); }
};

TEST(WebcamDownload, DirectPictureComesBackWithoutScanning) {
    LoopbackHttpServer server;
    server.answer("/cam.jpg", jpeg("JPEGBYTES").withHeader("Last-Modified", "Mon, 14 Dec 2026 10:00:00 GMT"));
    const Url cam = urlOf(server, "/cam.jpg");
    // A recognisable starting value: a direct picture must leave the caller's picture URL
    // untouched, which a null start could not tell apart from clearing it.
    const Url unchanged = Url::fromString("http://example.invalid/before.jpg");
    Url pictureURL = unchanged;
    // Starts true so that the later check proves the call itself cleared it.
    bool scan = true;
    QString modified;

    const QByteArray data =
        resourceDataForURL(cam, &pictureURL, &scan, cam, "http://referrer.example/page.html", &modified);

    EXPECT_EQ(data, QByteArray("JPEGBYTES"));
    EXPECT_FALSE(scan);
    EXPECT_EQ(pictureURL, unchanged);
    EXPECT_EQ(modified, "Mon, 14 Dec 2026 10:00:00 GMT");
    const auto requests = server.requestsFor("/cam.jpg");
    // ASSERT stops the test here, since indexing requests[0] on an empty list would be undefined.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("User-Agent"), userAgentText);
    EXPECT_EQ(requests[0].header("Referer"), "http://referrer.example/page.html");
}

// Each page embeds the camera among other pictures; the scan must pick the camera,
// fetch it with the page as referrer, and say whether the page is to be read again.
TEST(WebcamDownload, PageScanPicksTheCameraPicture) {
    struct Case {
        const char* name;
        std::string html;
        std::string picturePath;    // the request the picture must come from
        std::string pictureTarget;  // path and query as requested
        // False where the picture came from a param element, true where it came from an img
        // element.
        bool scanAfter;
    };
    // The script row needs the raw string delimiter x, because void(0)" contains the )" that would
    // end a plain raw string. In the preview row the size=small part must vanish from the query,
    // leaving /cgi?cam=1.
    const std::vector<Case> cases = {
        {"viewer FileName parameter", R"(<applet><param name="FileName" value="/axis/image.jpg"></applet>)",
         "/axis/image.jpg", "/axis/image.jpg", false},
        {"URL parameter replaced by a later FileName",
         R"(<param name="url" value="/first.jpg"><param name="FileName" value="/second.jpg">)", "/second.jpg",
         "/second.jpg", false},
        {"URL parameter alone", R"(<PARAM NAME="URL" VALUE="http://127.0.0.1:PORT/viewer.jpg">)", "/viewer.jpg",
         "/viewer.jpg", false},
        {"parameter with another scheme ignored",
         R"(<param name="FileName" value="ftp://127.0.0.1/x.jpg"><img src="/logo.gif">)", "/logo.gif", "/logo.gif",
         true},
        {"small preview made full size", R"(<img src="/cgi?cam=1&size=small" width="160" height="120">)", "/cgi",
         "/cgi?cam=1", true},
        {"320 x 240 beats an earlier 160 x 120",
         R"(<img src="/small.jpg" width=160 height=120><img src="/big.jpg" width=320 height=240>)", "/big.jpg",
         "/big.jpg", true},
        {"the last 160 x 120 when there is no 320 x 240",
         R"(<img src="/a.jpg" width=160 height=120><img src="/b.jpg" width=160 height=120><img src="/logo.png">)",
         "/b.jpg", "/b.jpg", true},
        {"camera beside a logo", R"(<img src="/logo.gif"><img src="/cam.jpg" width=320 height=240>)", "/cam.jpg",
         "/cam.jpg", true},
        {"JPEG after a GIF logo", R"(<img src="/logo.gif" width=88 height=31><img src="/live.jpeg">)", "/live.jpeg",
         "/live.jpeg", true},
        {"first of two JPEGs", R"(<img src="/one.jpg"><img src="/two.jpg">)", "/one.jpg", "/one.jpg", true},
        {"only a GIF", R"(<img src="/anim.gif" width="50">)", "/anim.gif", "/anim.gif", true},
        {"script sources skipped", R"x(<img src="javascript:void(0)"><img src="/real.png">)x", "/real.png",
         "/real.png", true},
        {"accented text in the page",
         "<p>Cam\xe9ra du lac \xe0 Gen\xe8ve</p><img src=\"/lac.jpg\" width=\"320\" height=\"240\">", "/lac.jpg",
         "/lac.jpg", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer server;
        std::string html = c.html;
        // The port is known only once the server runs, so the placeholder is filled in here. The 4
        // is the length of "PORT", and only the first occurrence is replaced.
        if (const auto at = html.find("PORT"); at != std::string::npos) {
            html.replace(at, 4, std::to_string(server.port()));
        }
        server.answer("/page.html", page(html));
        // Echoes the requested target in the body, so the returned bytes prove which picture was
        // fetched: /cgi?cam=1 yields "PIC/cgi?cam=1". The page keeps its own registered answer.
        server.setHandler([](const testsupport::HttpRequestRecord& request) { return jpeg("PIC" + request.target); });
        const Url pageURL = urlOf(server, "/page.html");
        Url pictureURL;
        bool scan = true;

        const QByteArray data = resourceDataForURL(pageURL, &pictureURL, &scan, pageURL, QString(), nullptr);

        EXPECT_EQ(data.toStdString(), "PIC" + c.pictureTarget);
        EXPECT_EQ(scan, c.scanAfter);
        EXPECT_EQ(pictureURL.absoluteString().toStdString(), server.url(c.pictureTarget));
        // Requests are looked up by path without the query, which is why the table holds
        // picturePath and pictureTarget separately.
        const auto requests = server.requestsFor(c.picturePath);
        ASSERT_EQ(requests.size(), 1u);
        // The picture request must name the page as its referrer, although the call itself was
        // given a null one.
        EXPECT_EQ(requests[0].header("Referer"), server.url("/page.html"));
        EXPECT_EQ(requests[0].header("User-Agent"), userAgentText);
        // Only the page and the chosen picture were fetched.
        EXPECT_EQ(server.requestCount(), 2u);
    }
}

TEST(WebcamDownload, AnswersThatGiveNoPicture) {
    struct Case {
        const char* name;
        HttpAnswer answer;
        bool scanOnEntry;
        bool openedWithThisURL;
    };
    // Sends 30000 bytes while announcing 50000, so the transfer ends early and the partial picture
    // must be dropped.
    HttpAnswer shortBody = jpeg(std::string(30000, 'x'));
    shortBody.declaredLength = 50000;
    HttpAnswer serverError = jpeg("JPEG");
    serverError.status = 500;
    HttpAnswer created = jpeg("JPEG");
    // 201 is a success code in HTTP, yet it must yield no picture, even with a JPEG body.
    created.status = 201;
    const std::vector<Case> cases = {
        {"body shorter than announced", shortBody, true, true},
        {"server error", serverError, true, true},
        {"status outside the okay ones", created, true, true},
        {"page without pictures", page("<html><body><p>Offline</p></body></html>"), true, true},
        {"page while scanning is off", page(R"(<img src="/cam.jpg" width=320 height=240>)"), false, true},
        {"page that is not the opened URL", page(R"(<img src="/cam.jpg" width=320 height=240>)"), true, false},
        {"empty page", page(""), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer server;
        server.answer("/cam", c.answer);
        // This picture is available, so its absence from the requests shows that the page was not
        // followed rather than that the fetch failed.
        server.answer("/cam.jpg", jpeg("JPEG"));
        const Url url = urlOf(server, "/cam");
        // Scanning depends on the fetched URL being the opened one; a different opened URL must
        // stop it even with the flag set.
        const Url opened = c.openedWithThisURL ? url : urlOf(server, "/elsewhere.html");
        Url pictureURL;
        bool scan = c.scanOnEntry;

        // isNull is stricter than isEmpty: a QByteArray can be empty without being null, and the
        // empty page must give null as well.
        EXPECT_TRUE(resourceDataForURL(url, &pictureURL, &scan, opened, QString(), nullptr).isNull());
        // The flag must end false in each row, also where it went in true.
        EXPECT_FALSE(scan);
        EXPECT_TRUE(pictureURL.isNull());
        EXPECT_TRUE(server.requestsFor("/cam.jpg").empty());
    }
}

TEST(WebcamDownload, ReferrerRules) {
    struct Case {
        QString referrer;
        std::string sent;  // empty: no Referer header
    };
    // The first two rows contain /axis-cgi/jpg/ and must send no referrer. The upper-case row is
    // sent unchanged, so the match is case-sensitive.
    const std::vector<Case> cases = {
        {"http://cam.example/axis-cgi/jpg/image.cgi", ""},
        {"/axis-cgi/jpg/", ""},
        {"http://cam.example/AXIS-CGI/JPG/image.cgi", "http://cam.example/AXIS-CGI/JPG/image.cgi"},
        {"http://cam.example/view.html", "http://cam.example/view.html"},
        {QString(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.referrer.toStdString());
        LoopbackHttpServer server;
        server.answer("/image.jpg", jpeg("JPEG"));
        const Url url = urlOf(server, "/image.jpg");
        bool scan = true;
        // Passes null for the picture URL and the modification date, so both outputs must be
        // optional.
        EXPECT_EQ(resourceDataForURL(url, nullptr, &scan, url, c.referrer, nullptr), QByteArray("JPEG"));
        const auto requests = server.requestsFor("/image.jpg");
        ASSERT_EQ(requests.size(), 1u);
        // Checked apart from the value, because comparing with an empty string would not tell a
        // missing header from an empty one.
        EXPECT_EQ(requests[0].hasHeader("Referer"), !c.sent.empty());
        EXPECT_EQ(requests[0].header("Referer"), c.sent);
    }
}

TEST(WebcamDownload, FileURLReadsTheFile) {
    QTemporaryDir dir;
    // The space in the name has to survive the conversion from path to URL and back.
    const QString path = dir.filePath("frame 1.png");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("PNGDATA");
    // Closing flushes QFile's buffer; without it the read below could find an empty file.
    file.close();
    // Files must reset the date to null, so an old value has to be present beforehand.
    QString modified = "stale";
    bool scan = true;
    const Url url = Url::fileURLWithPath(path);

    EXPECT_EQ(resourceDataForURL(url, nullptr, &scan, url, QString(), &modified), QByteArray("PNGDATA"));
    EXPECT_FALSE(scan);
    EXPECT_TRUE(modified.isNull());

    // Set again because the previous call cleared it; otherwise the check after the missing file
    // would prove nothing.
    scan = true;
    const Url missing = Url::fileURLWithPath(dir.filePath("missing.png"));
    EXPECT_TRUE(resourceDataForURL(missing, nullptr, &scan, missing, QString(), nullptr).isNull());
    EXPECT_FALSE(scan);

    // A device or a folder is no picture file: refused at once instead of read forever.
    for (const QString& other : {QStringLiteral("/dev/zero"), dir.path()}) {
        // Reading /dev/zero never reaches an end, so a refusal that came only after reading would
        // hang the test.
        const Url device = Url::fileURLWithPath(other);
        EXPECT_TRUE(resourceDataForURL(device, nullptr, &scan, device, QString(), nullptr).isNull()) << other.toStdString();
    }
}

// A server can neither fill the memory nor keep a refresh going by trickling bytes.
TEST(WebcamDownload, SizeBoundAndTotalTime) {
    LimitsGuard guard;
    // At most 1000 bytes and 0.6 seconds for a whole download.
    setWebcamDownloadLimits({1000, 0.6});
    LoopbackHttpServer server;
    // One byte over the bound, with a length that gives it away before the body is read.
    server.answer("/announced.jpg", jpeg(std::string(1001, 'a')));
    HttpAnswer unannounced = jpeg(std::string(5000, 'b'));
    // Without an announced length the bound has to be enforced while the bytes arrive.
    unannounced.declaredLength = -1;
    server.answer("/unannounced.jpg", unannounced);
    // At 40 bytes the size bound plays no part. Ten pieces of 4 bytes, 0.2 seconds apart, take
    // about 2 seconds, well past the 0.6 allowed.
    HttpAnswer trickle = jpeg(std::string(40, 'c'));
    trickle.trickleSize = 4;
    trickle.trickleDelay = 0.2;  // each piece well inside the silence time-out, the whole past the total
    server.answer("/trickle.jpg", trickle);
    // Exactly 1000 bytes must still pass, so the bound is inclusive.
    server.answer("/fits.jpg", jpeg(std::string(1000, 'd')));

    for (const char* path : {"/announced.jpg", "/unannounced.jpg", "/trickle.jpg"}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(resourceDataUsingReferrer(urlOf(server, path), QString(), nullptr, nullptr, nullptr).isNull());
    }
    qint64 status = 0;
    QString type;
    // Succeeds under the same lowered limits, which shows that the refusals above come from the
    // bounds and not from the setup.
    EXPECT_EQ(resourceDataUsingReferrer(urlOf(server, "/fits.jpg"), QString(), &type, &status, nullptr).size(), 1000);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(type, "image/jpeg");
}

}  // namespace webcam_download_test
