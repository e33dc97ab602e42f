/*
 * Fetches the bytes of one picture, from a local file or over HTTP, and looks inside a web page
 * for the picture when the server answers with markup. resourceDataForURL drives this: it
 * downloads the URL, runs HTMLHandler over a markup answer to fill a WebcamPageContext on its
 * stack, picks one candidate and downloads that with the page as referrer. Both downloads go
 * through resourceDataUsingReferrer, which gives each its own BoundedDownload to enforce size,
 * time and cancellation. The limits and the cancel flag are the only state shared between threads;
 * the limits are read under a mutex, the flag as an atomic. Null bytes mean failure throughout.
 */
#include "pinnet/WebcamDownload.h"

#include "files-urls/SynchronousDownload.h"
#include "files-urls/URLComponents.h"
#include "files-urls/URLConstruction.h"
#include "images/ImageLoading.h"
#include "links/URLClassification.h"
#include "markup/MarkupFileTypes.h"
#include "markup/TagAttributes.h"
#include "platform/ObjectValues.h"
#include "platform/RegularFiles.h"
#include "platform/SteadyClock.h"
#include "text/BufferPrimitives.h"
#include "text/PathComponents.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <mutex>

namespace glimmerdeck {

using orvel::steadySeconds;
using orvel::Url;

namespace {

// Guards currentLimits only, so that a reader gets both fields from the same setting. The cancel
// flag is atomic and needs no lock.
std::mutex limitsLock;
WebcamDownloadLimits currentLimits;
std::atomic<bool> downloadsCancelled{false};

// Ends a download that grows past the size bound or outlives the total time; the
// download's own time-out only measures silence.
class BoundedDownload final : public orvel::SynchronousDownloadDelegate {
public:
    // The limits are copied and the clock starts here, so an object serves a single download, and
    // a later change of the limits leaves a running one alone.
    explicit BoundedDownload(WebcamDownloadLimits limits) : _limits(limits), _start(steadySeconds()) {}

    bool connectionAcceptResponse(orvel::URLConnection&, const orvel::URLResponse& response, void*,
                                  orvel::Error* error) override {
        // The bound itself is allowed: with the default, 33554432 announced bytes pass and
        // 33554433 fail. A negative announced length passes too, which leaves the bounding to the
        // check on the received bytes.
        if (response.expectedContentLength() <= _limits.maximumBytes) return true;
        *error = tooLarge();
        return false;
    }

    bool connectionShouldContinueDownloadingRequest(orvel::URLConnection&, const orvel::URLRequest&,
                                                    const QByteArray& receivedData, void*,
                                                    orvel::Error* error) override {
        // Needed besides the check of the announced length, since a server may announce none or
        // send more than it said.
        if (receivedData.size() <= _limits.maximumBytes) return true;
        *error = tooLarge();
        return false;
    }

    bool shouldCancelConnection(orvel::URLConnection&, void*, orvel::Error* error) override {
        // Tested before the time, so a download that is both cancelled and late reports Cancelled.
        // Relaxed order is enough because the flag guards no other data.
        if (downloadsCancelled.load(std::memory_order_relaxed)) {
            *error = orvel::Error{orvel::URLErrorDomain, orvel::URLError::Cancelled, {}};
            return true;
        }
        if (steadySeconds() - _start <= _limits.totalSeconds) return false;
        *error = orvel::Error{orvel::URLErrorDomain, orvel::URLError::TimedOut, {}};
        return true;
    }

private:
    static orvel::Error tooLarge() {
        return orvel::Error{orvel::URLErrorDomain, orvel::URLError::DataLengthExceedsMaximum, {}};
    }

    WebcamDownloadLimits _limits;
    double _start;
};

// A tag name of the given upper-case ASCII letters, matched in either case.
bool isTagNamed(const orvel::unichar* characters, qsizetype location, qsizetype length, const char* upperName) {
    // The equal length keeps the loop inside both texts; "IMAGE" fails here against "IMG" before
    // any letter is compared.
    if (location < 0 || length != qsizetype(std::strlen(upperName))) return false;
    for (qsizetype i = 0; i < length; ++i) {
        orvel::unichar u = characters[location + i];
        // Only a to z are folded, by subtracting 32: 'i' (105) becomes 'I' (73). The tag name
        // passed in must therefore be upper case already, or it never matches.
        if (u >= u'a' && u <= u'z') u = orvel::unichar(u - (u'a' - u'A'));
        if (u != orvel::unichar(upperName[i])) return false;
    }
    return true;
}

bool isPictureExtension(const QString& extension) {
    for (const char16_t* known : {u"jpg", u"jpe", u"jpeg", u"png"}) {
        if (extension.compare(QStringView(known), Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

// A PARAM value resolved against the page: a URL with a web scheme, or none.
Url parameterURLOf(const WebcamPageContext& page, const QString& value) {
    if (value.isEmpty()) return {};
    const Url url = orvel::URLRelativeTo(page.base, value);
    if (url.isNull() || !url.scheme().startsWith(u"http")) return {};
    return url;
}

const char16_t* const refererFreeFolder = u"/axis-cgi/jpg/";

}  // namespace

WebcamDownloadLimits webcamDownloadLimits() {
    std::lock_guard guard(limitsLock);
    return currentLimits;
}

void setWebcamDownloadLimits(WebcamDownloadLimits limits) {
    std::lock_guard guard(limitsLock);
    currentLimits = limits;
}

// The flag stays set until a call with false; starting a new download does not clear it.
void setWebcamDownloadsCancelled(bool cancelled) { downloadsCancelled.store(cancelled); }

// Returns true when the tag settles the choice, and false when it is irrelevant or a later tag may
// still give a better candidate. Candidates are kept in the context either way.
bool HTMLHandler(const QString&, orvel::unichar* characters, qsizetype nameLocation, qsizetype nameLength,
                 qsizetype tagLocation, qsizetype tagLength, qsizetype, orvel::XmlTokenKind kind, void* context) {
    if (kind != orvel::XmlTokenTag || !context) return false;
    auto& page = *static_cast<WebcamPageContext*>(context);
    const orvel::Range tag{tagLocation, tagLength};

    if (isTagNamed(characters, nameLocation, nameLength, "PARAM")) {
        const QString name = orvel::attributeOfTagCharacters(characters, tag, "NAME");
        if (name.isNull()) return false;
        // Matched in exact case and ranked first: it replaces an address that an earlier URL
        // parameter left.
        if (name == u"FileName") {
            const Url url = parameterURLOf(page, orvel::attributeOfTagCharacters(characters, tag, "VALUE"));
            if (url.isNull()) return false;
            page.parameterURL = url;
            return true;
        }
        // Only the first usable URL parameter is kept, and the answer stays false so that a
        // FileName parameter further on can still replace it.
        if (page.parameterURL.isNull() && name.compare(u"URL", Qt::CaseInsensitive) == 0) {
            const Url url = parameterURLOf(page, orvel::attributeOfTagCharacters(characters, tag, "VALUE"));
            if (!url.isNull()) page.parameterURL = url;
        }
        return false;
    }

    if (isTagNamed(characters, nameLocation, nameLength, "IMG")) {
        const QString source = orvel::attributeOfTagCharacters(characters, tag, "SRC");
        if (source.isEmpty()) return false;
        const Url url = orvel::URLRelativeTo(page.base, source);
        if (url.isNull() || !orvel::isDownloadableURL(url)) return false;
        const int width = orvel::intValue(orvel::attributeOfTagCharacters(characters, tag, "WIDTH"));
        const int height = orvel::intValue(orvel::attributeOfTagCharacters(characters, tag, "HEIGHT"));
        if (width == 160 && height == 120) {
            // A camera page's small preview names the full-size picture but for this part.
            if (source.contains(QStringLiteral("&size=small"))) {
                QString full = url.absoluteString();
                full.remove(QStringLiteral("&size=small"));
                const Url fullURL = Url::fromString(full);
                if (!fullURL.isNull()) {
                    page.image160x120 = fullURL;
                    return true;
                }
                return false;
            }
            page.image160x120 = url;
            return false;
        }
        if (width == 320 && height == 240) {
            page.image320x240 = url;
            return true;
        }
        if (page.firstImage.isNull()) {
            // An image of another kind gives way once: with logo.gif, cam.jpg, b.png in this
            // order, cam.jpg replaces logo.gif, and b.png then changes nothing.
            page.firstImage = url;
        } else if (isPictureExtension(orvel::pathExtension(source)) &&
                   !isPictureExtension(orvel::pathExtension(page.firstImage))) {
            page.firstImage = url;
        }
        return false;
    }
    return false;
}

QByteArray resourceDataUsingReferrer(const Url& url, const QString& referrer, QString* mimeType, qint64* statusCode,
                                     QString* lastModified) {
    // Constructed per call, so a page and the picture found in it each get the full time: up to
    // about 240 seconds together at the default 120.
    BoundedDownload bounds(webcamDownloadLimits());
    qint64 expectedLength = -1;
    orvel::Error error;
    // The constant's own characters, not a copy made at every fetch.
    const QString userAgent = QString::fromRawData(reinterpret_cast<const QChar*>(webcamUserAgent),
                                                   qsizetype(std::size(webcamUserAgent) - 1));
    QByteArray data = orvel::downloadSynchronousUsingReferrer(
        url, referrer.isNull() ? QVariant() : QVariant(referrer), userAgent, mimeType,
        nullptr, lastModified, statusCode, nullptr, &error, &expectedLength, &bounds, nullptr);
    // Whatever arrived before a failure is a piece of a picture, never to be shown.
    if (!error.isNull()) return {};
    // A connection that closes early may report no error: 20000 bytes of an announced 50000 give
    // null. A length that is zero or unknown (-1) cannot be checked.
    if (!data.isNull() && expectedLength > 0 && quint64(data.size()) < quint64(expectedLength)) return {};
    return data;
}

QByteArray readPictureFile(const QString& path, const std::function<bool()>& stop) {
    QByteArray data = orvel::readRegularFile(path, MaxPictureFileBytes,
                                             [&stop] { return orvel::imageDecodingCancelled() || (stop && stop()); });
    // An empty file holds no picture.
    return data.isEmpty() ? QByteArray() : data;
}

bool pictureFileEquals(const QString& path, QByteArrayView data) {
    QFile file;
    if (!orvel::openRegularFile(path, file) || file.size() != data.size()) return false;
    char piece[64 * 1024];
    for (qsizetype done = 0; done < data.size();) {
        // Asks for no more than what is left: 150000 bytes are compared as 65536, 65536 and 18928.
        const qint64 got = file.read(piece, std::min<qint64>(sizeof piece, data.size() - done));
        // Zero means the file became shorter after its size was read, a negative count a read
        // error; both count as different.
        if (got <= 0 || std::memcmp(piece, data.data() + done, size_t(got)) != 0) return false;
        done += qsizetype(got);
    }
    // The file may have grown since its size was read.
    return file.read(piece, 1) == 0;
}

QByteArray resourceDataForURL(const Url& url, Url* pictureURL, bool* scan, const Url& originalURL,
                              const QString& referrer, QString* lastModified) {
    // A camera serving its pictures from this folder refuses requests that name a referrer.
    const QString sentReferrer =
        !referrer.isEmpty() && referrer.contains(QStringView(refererFreeFolder)) ? QString() : referrer;

    if (url.isFileURL()) {
        if (lastModified) *lastModified = QString();
        *scan = false;
        return readPictureFile(url.path());
    }

    QString mimeType;
    qint64 statusCode = 0;
    const QByteArray data = resourceDataUsingReferrer(url, sentReferrer, &mimeType, &statusCode, lastModified);
    if (data.isNull()) {
        *scan = false;
        return {};
    }
    const bool okay = orvel::isHTTPStatusCodeOkay(statusCode);
    if (okay && !orvel::isMarkupMIMEType(mimeType)) {
        *scan = false;
        return data;
    }
    // An error status drops the body, since it would be an error page rather than a picture.
    // Markup is also dropped when the caller did not ask for a scan.
    if (!okay || !*scan || !(url == originalURL)) {
        *scan = false;
        return {};
    }

    // The markup the handler reads is ASCII; Latin-1 keeps every byte as one unit, so
    // an accented letter in the page's text does not stop the scan.
    const QString page = QString::fromLatin1(data);
    WebcamPageContext context;
    context.base = url;
    orvel::parseXmlWithHandler(page, &HTMLHandler, &context, false);

    Url found;
    if (!context.parameterURL.isNull()) {
        *scan = false;
        found = context.parameterURL;
    } else {
        // In order of preference: the larger declared size, then the smaller, then the first image
        // of any other size.
        for (const Url* candidate : {&context.image320x240, &context.image160x120, &context.firstImage}) {
            if (!candidate->isNull()) {
                found = *candidate;
                break;
            }
        }
        if (found.isNull()) {
            *scan = false;
            return {};
        }
        // A page may change the picture its tags name, so it is scanned again next time.
        *scan = true;
    }
    // The page's address is taken first: the caller's picture URL may be `url` itself.
    const QString pageAddress = url.absoluteString();
    if (pictureURL) *pictureURL = found;
    // Overwrites the page's modification text with the picture's. If this download fails, the
    // picture URL and the scan answer set above still stand.
    return resourceDataUsingReferrer(found, pageAddress, nullptr, nullptr, lastModified);
}

}  // namespace glimmerdeck
