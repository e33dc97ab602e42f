/*
 * Runs a URL load to its end on the calling thread and hands back the bytes. A download owns one
 * connection and is also its delegate: run drives the connection in passes, and the callbacks
 * store the response, the latest request, the body and any error in members, then set done_ or
 * cancel. The loop looks at those members between passes, so a callback never has to stop the loop
 * itself. The results outlive the connection and are read after run returns. The free functions at
 * the end build the request, make one such download, run it and copy its members to the caller's
 * out-arguments.
 */
#include "files-urls/SynchronousDownload.h"

#include "links/URLClassification.h"
#include "platform/Log.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

#include <algorithm>
#include <chrono>

namespace orvel {

namespace {

// The time-out and shouldCancelConnection are looked at only between passes, so a longer pass
// makes both react later.
constexpr double pollPass = 0.02;
// The part of an announced body length reserved before its bytes arrive.
constexpr qint64 trustedAnnouncedLength = 1024 * 1024;

// A download counts as live from constructor to destructor but as running only inside run. One
// that has ended and is still held therefore shows in the first number and not in the second.
std::atomic<quint64> liveDownloads{0};
std::atomic<quint64> runningDownloads{0};

// A steady clock does not jump when the system time is set, so a clock change can neither cause
// nor delay a time-out. Only differences between two readings mean anything.
double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Atomic because one thread may replace the clock while a download on another reads it. A
// replacement belongs before a download is created: lastNetworkActivity_ keeps a reading of the
// old clock, which cannot be compared with the new one.
std::atomic<SynchronousDownload::Clock> downloadClock{&monotonicSeconds};

double now() { return downloadClock.load(std::memory_order_relaxed)(); }

// The rest of a run-loop pass: the thread's own events, when it has an event loop.
void serveThreadEvents() {
    // Event handlers run here may call back into the download, for example cancel it, so run
    // checks its state again after this call.
    if (QCoreApplication::instance() && QAbstractEventDispatcher::instance()) QCoreApplication::processEvents();
}

}  // namespace

// ---- delegate defaults ------------------------------------------------------------------------------

bool SynchronousDownloadDelegate::connectionAcceptRedirectResponse(URLConnection&, const URLResponse&,
                                                                   const URLRequest&, void*, Error*) {
    return true;
}

bool SynchronousDownloadDelegate::connectionAcceptResponse(URLConnection&, const URLResponse&, void*, Error*) {
    return true;
}

bool SynchronousDownloadDelegate::connectionShouldContinueDownloadingRequest(URLConnection&, const URLRequest&,
                                                                             const QByteArray&, void*, Error*) {
    return true;
}

bool SynchronousDownloadDelegate::connectionShouldCacheResponse(URLConnection&, const CachedURLResponse&, void*) {
    return false;
}

// The answer has the opposite sense to the accept callbacks: true stops the load, so the default
// that lets it go on is false.
bool SynchronousDownloadDelegate::shouldCancelConnection(URLConnection&, void*, Error*) { return false; }

// ---- the download -----------------------------------------------------------------------------------

SynchronousDownload::SynchronousDownload(const URLRequest& request, SynchronousDownloadDelegate* delegate,
                                         void* context)
    : delegate_(delegate), context_(context), request_(request) {
    // The connection gets a pointer to this object as its delegate. For a null request connection_
    // stays null, which run takes as nothing to load.
    if (!request_.isNull()) connection_ = std::make_unique<URLConnection>(request_, this);
    // The silence is measured from here, not from the start of run, so time spent between the two
    // counts towards the time-out.
    lastNetworkActivity_ = now();
    liveDownloads.fetch_add(1);
}

SynchronousDownload::~SynchronousDownload() {
    // Left to the implicit destruction, the response, body and error members would go before the
    // connections, as they are declared after them. Resetting the connections here ends them while
    // all members they can call back into still exist.
    connection_.reset();
    released_.reset();
    context_ = nullptr;
    delegate_ = nullptr;
    liveDownloads.fetch_sub(1);
}

quint64 SynchronousDownload::numberOfDownloads() { return liveDownloads.load(); }

quint64 SynchronousDownload::numberOfRunningDownloads() { return runningDownloads.load(); }

void SynchronousDownload::setClock(Clock clock) { downloadClock.store(clock ? clock : &monotonicSeconds); }

void SynchronousDownload::recordNetworkActivity() { lastNetworkActivity_ = now(); }

void SynchronousDownload::setResponse(const std::shared_ptr<const URLResponse>& response) {
    // The comparison is by pointer: a separate object with equal contents still replaces the held
    // response and restarts the silence measurement.
    if (!response || response == response_) return;
    response_ = response;
    recordNetworkActivity();
}

void SynchronousDownload::setRequest(const URLRequest& request) {
    if (request.isNull()) return;
    request_ = request;
}

void SynchronousDownload::cancel() {
    if (connection_) {
        connection_->cancel();
        // cancel may be called from a callback of this very connection, whose code is then still
        // on the stack. Destroying it here would pull the object from under that code, so it is
        // parked in released_ until the pass has returned. A second cancel finds connection_ null
        // and only sets done_.
        released_ = std::move(connection_);
    }
    done_ = true;
}

void SynchronousDownload::cancelWithError(const Error& error) {
    cancel();
    // A null error leaves error_ as it was, so a delegate that refuses without filling in an error
    // ends the download without reporting a new one.
    if (!error.isNull()) setError(error);
}

void SynchronousDownload::run() {
    // Read once: a redirect replaces request_, but the limit of the request held at the start
    // applies to the whole run.
    const double timeout = request_.isNull() ? DefaultURLRequestTimeoutInterval : request_.timeoutInterval();
    runningDownloads.fetch_add(1);
    running_ = true;
    // This does not undo a cancel made before run: that also emptied connection_, so the loop ends
    // after its first pass.
    done_ = false;
    while (!done_) {
        try {
            if (connection_) connection_->runPass(pollPass);
            serveThreadEvents();
        } catch (...) {
            break;  // a pass that throws ends the download, without an error
        }
        released_.reset();
        // Covers both a null request and a cancel during the pass. It must come before the
        // delegate is asked below, which dereferences connection_.
        if (!connection_) break;
        // Tested before the time-out, so a load that finished in this pass is not reported as
        // timed out.
        if (done_) break;
        // Limits silence, not total duration, since responses and data move lastNetworkActivity_
        // forward. With a time-out of 10 and the last activity at 100, a reading of 110 goes on
        // and 110.02 cancels.
        if (now() - lastNetworkActivity_ > timeout) {
            cancelWithError(Error{URLErrorDomain, URLError::TimedOut, {}});
            break;
        }
        if (delegate_) {
            Error error;
            if (delegate_->shouldCancelConnection(*connection_, context_, &error)) {
                cancelWithError(error);
                break;
            }
        }
    }
    connection_.reset();
    released_.reset();
    running_ = false;
    runningDownloads.fetch_sub(1);
}

// ---- connection callbacks -------------------------------------------------------------------------

std::optional<URLRequest> SynchronousDownload::willSendRequest(
    URLConnection& connection, const URLRequest& request, const std::shared_ptr<const URLResponse>& redirectResponse) {
    // Response and request are stored before the delegate is asked, so after a refused redirect
    // response() and request() describe that redirect.
    setResponse(redirectResponse);
    setRequest(request);
    if (!redirectResponse || !delegate_) return request;
    Error error;
    if (delegate_->connectionAcceptRedirectResponse(connection, *redirectResponse, request, context_, &error)) {
        return request;
    }
    cancelWithError(error);
    return std::nullopt;
}

void SynchronousDownload::didReceiveResponse(URLConnection& connection,
                                             const std::shared_ptr<const URLResponse>& response) {
    setResponse(response);
    if (!delegate_) return;
    Error error;
    if (!delegate_->connectionAcceptResponse(connection, *response, context_, &error)) cancelWithError(error);
}

void SynchronousDownload::didReceiveData(URLConnection& connection, QByteArrayView data) {
    recordNetworkActivity();
    if (resourceData_.isNull()) {
        // The announced size is trusted for the first step only: a server announcing the
        // size bound and sending a few bytes costs no buffer of the bound. A larger
        // answer grows the buffer as its bytes come.
        const qint64 expected = response_ ? response_->expectedContentLength() : -1;
        // With 5000000 bytes announced and a first chunk of 16384, first is 1048576 and that much
        // is reserved, provided maximumBodySize is at least 5000000. An unknown length of -1 stays
        // -1 and reserves nothing.
        const qint64 first = std::min(expected, trustedAnnouncedLength);
        if (first > data.size() && expected <= request_.maximumBodySize()) resourceData_.reserve(first);
    }
    resourceData_.append(data);
    if (!delegate_) return;
    Error error;
    // The buffer passed already includes this chunk. A refusal does not clear it, so the caller
    // gets the partial body along with the error.
    if (!delegate_->connectionShouldContinueDownloadingRequest(connection, request_, resourceData_, context_, &error)) {
        cancelWithError(error);
    }
}

QByteArray SynchronousDownload::receivedData(URLConnection&) const { return resourceData_; }

std::shared_ptr<const CachedURLResponse> SynchronousDownload::willCacheResponse(
    URLConnection& connection, const std::shared_ptr<const CachedURLResponse>& cachedResponse) {
    // Without a delegate the result is null as well, so storing a response takes a delegate that
    // explicitly agrees.
    if (delegate_ && delegate_->connectionShouldCacheResponse(connection, *cachedResponse, context_)) {
        return cachedResponse;
    }
    return nullptr;
}

// The connection stays in place, as this is called from inside it; run sees done_ after the pass
// and destroys it after the loop.
void SynchronousDownload::didFinishLoading(URLConnection&) { done_ = true; }

void SynchronousDownload::didFailWithError(URLConnection&, const Error& error) {
    setError(error);
    done_ = true;
}

// ---- the download family ------------------------------------------------------------------------

bool isValidHTTPPost(const QVariant& post) {
    // The stored type must match exactly, with no conversion: a number, a QByteArray or an invalid
    // QVariant is no post.
    switch (post.typeId()) {
    case QMetaType::QString: return !post.toString().isEmpty();
    case QMetaType::QVariantMap: return !post.toMap().isEmpty();
    default: return false;
    }
}

quint64 numberOfDownloads() { return SynchronousDownload::numberOfDownloads(); }

quint64 numberOfRunningDownloads() { return SynchronousDownload::numberOfRunningDownloads(); }

QByteArray downloadSynchronousResponse(const URLRequest& self, std::shared_ptr<const URLResponse>* response,
                                       URLRequest* request, Error* error, SynchronousDownloadDelegate* delegate,
                                       void* context) {
    SynchronousDownload download(self, delegate, context);
    download.run();
    if (response) *response = download.response();
    if (request) *request = download.request();
    if (error) *error = download.error();
    // Moves the body out, so it comes after run and leaves the download empty just before it is
    // destroyed.
    return download.takeResourceData();
}

QByteArray downloadSynchronousUsingReferrer(const Url& self, const QVariant& referrer, const QString& userAgent,
                                            const QVariant& httpPost, TextEncoding encoding, QString* MIMEType,
                                            QString* encodingName, QString* lastModifiedText, qint64* statusCode,
                                            Url* forward, Error* error, qint64* expectedContentLength,
                                            SynchronousDownloadDelegate* delegate, void* context, bool shouldUseCache,
                                            bool shouldHandleCookies, double timeoutInterval) {
    QString referrerText;
    if (referrer.typeId() == QMetaType::QString) referrerText = referrer.toString();
    else if (referrer.metaType() == QMetaType::fromType<Url>()) referrerText = referrer.value<Url>().absoluteString();

    URLRequest created;
    // A URL that is not loadable leaves created null. No download runs then, and the out-arguments
    // below are filled from the untouched locals: a null error, status 0 and length -1.
    if (isLoadableURL(self)) {
        created = requestWithURL(self, referrerText, userAgent,
                                 shouldUseCache ? URLRequestCachePolicy::UseProtocolCachePolicy
                                                : URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
    }
    std::shared_ptr<const URLResponse> response;
    URLRequest last;
    Error failure;
    QByteArray data;
    if (created.isNull()) {
        // The URL's credentials stay out of the log.
        logFormat(u"Invalid download: %@", loggableText(credentialFreeText(self)));
    } else {
        if (isValidHTTPPost(httpPost)) {
            created.setHTTPMethod(QStringLiteral("POST"));
            setHTTPPost(created, httpPost, encoding);
        }
        created.setHTTPShouldHandleCookies(shouldHandleCookies);
        if (timeoutInterval > 0) created.setTimeoutInterval(timeoutInterval);
        data = downloadSynchronousResponse(created, &response, &last, &failure, delegate, context);
    }

    // False without a response too, so the lines that dereference response for HTTP facts need no
    // check of their own.
    const bool http = response && response->isHTTP();
    if (MIMEType) *MIMEType = response ? response->MIMEType() : QString();
    if (encodingName) *encodingName = response ? response->textEncodingName() : QString();
    if (lastModifiedText) *lastModifiedText = http ? lastModified(*response) : QString();
    if (statusCode) *statusCode = http ? response->statusCode() : 0;
    if (forward) *forward = !last.isNull() && !(last.URL() == created.URL()) ? last.URL() : Url();
    if (error) *error = failure;
    if (expectedContentLength) *expectedContentLength = response ? response->expectedContentLength() : -1;
    return data;
}

QByteArray downloadSynchronousUsingUserAgent(const Url& self, const QString& userAgent) {
    // The invalid QVariant fails isValidHTTPPost, so no body is set and the Invalid encoding is
    // never used.
    return downloadSynchronousUsingReferrer(self, QVariant(), userAgent, QVariant(), TextEncodings::Invalid, nullptr,
                                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            false, false, 0);
}

QByteArray downloadSynchronousUsingReferrer(const Url& self, const QVariant& referrer, const QString& userAgent,
                                            QString* MIMEType, QString* encodingName, QString* lastModifiedText,
                                            qint64* statusCode, Url* forward, Error* error,
                                            qint64* expectedContentLength, SynchronousDownloadDelegate* delegate,
                                            void* context) {
    return downloadSynchronousUsingReferrer(self, referrer, userAgent, QVariant(), TextEncodings::Invalid, MIMEType,
                                            encodingName, lastModifiedText, statusCode, forward, error,
                                            expectedContentLength, delegate, context, false, false, 0);
}

QByteArray downloadSynchronousUsingReferrer(const Url& self, const QVariant& referrer, const QString& userAgent,
                                            const QVariant& httpPost, TextEncoding encoding, QString* MIMEType,
                                            QString* encodingName, QString* lastModifiedText, qint64* statusCode,
                                            Url* forward, Error* error, qint64* expectedContentLength,
                                            SynchronousDownloadDelegate* delegate, void* context) {
    // The last three arguments select the full overload; without them this function would call
    // itself endlessly.
    return downloadSynchronousUsingReferrer(self, referrer, userAgent, httpPost, encoding, MIMEType, encodingName,
                                            lastModifiedText, statusCode, forward, error, expectedContentLength,
                                            delegate, context, false, false, 0);
}

}  // namespace orvel
