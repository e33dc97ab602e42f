// A blocking load of one URL on the calling thread. SynchronousDownload drives one
// URLConnection in passes of 0.02 seconds until the load finishes, fails, is cancelled
// (by a delegate callback or its cancel hook) or stays silent longer than the
// request's time-out (TimedOut). Each pass also serves the thread's Qt events, when
// the thread has an event loop, as a run-loop pass would.
//
// Around it: the download family on URLs (downloadSynchronous...), which builds the
// request, runs the download and hands back the bytes with the facts of the answer
// through out-arguments written only when given.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <atomic>
#include <memory>

#include "files-urls/URLConnection.h"
#include "files-urls/URLRequest.h"
#include "files-urls/URLResponse.h"
#include "platform/Error.h"
#include "platform/Url.h"

namespace orvel {

// The optional callbacks of a download's caller. Each default lets the download go on
// (and stores nothing in the URL cache). Callbacks that refuse may leave an error in
// `error` (null on entry); the download is cancelled with it.
class SynchronousDownloadDelegate {
public:
    virtual ~SynchronousDownloadDelegate() = default;
    // A redirect is about to be followed. False: cancel, the redirect is not followed.
    virtual bool connectionAcceptRedirectResponse(URLConnection& connection, const URLResponse& redirectResponse,
                                                  const URLRequest& request, void* context, Error* error);
    // A response arrived. False: cancel.
    virtual bool connectionAcceptResponse(URLConnection& connection, const URLResponse& response, void* context,
                                          Error* error);
    // A chunk arrived; `receivedData` is everything so far. False: cancel.
    virtual bool connectionShouldContinueDownloadingRequest(URLConnection& connection, const URLRequest& request,
                                                            const QByteArray& receivedData, void* context, Error* error);
    // The finished response is offered to the shared URL cache. True: store it.
    virtual bool connectionShouldCacheResponse(URLConnection& connection, const CachedURLResponse& cachedResponse,
                                               void* context);
    // Asked after every pass that did not end the download. True cancels.
    virtual bool shouldCancelConnection(URLConnection& connection, void* context, Error* error);
};

class SynchronousDownload final : public URLConnectionDelegate {
public:
    // Starts loading a copy of the request (a null request loads nothing and the
    // download ends after its first pass). Must be run on the creating thread.
    SynchronousDownload(const URLRequest& request, SynchronousDownloadDelegate* delegate, void* context);
    ~SynchronousDownload() override;
    SynchronousDownload(const SynchronousDownload&) = delete;
    SynchronousDownload& operator=(const SynchronousDownload&) = delete;

    // Blocks until the download has ended.
    void run();
    // Stops the load; the connection is let go after the current callback.
    void cancel();
    // cancel, then keeps the error when it is not null.
    void cancelWithError(const Error& error);

    void setError(const Error& error) { error_ = error; }
    const Error& error() const { return error_; }
    // Keeps the response and counts it as network activity; null or the response
    // already held is ignored.
    void setResponse(const std::shared_ptr<const URLResponse>& response);
    const std::shared_ptr<const URLResponse>& response() const { return response_; }
    // Every byte received so far; null until the first.
    const QByteArray& resourceData() const { return resourceData_; }
    QByteArray takeResourceData() { return std::exchange(resourceData_, QByteArray()); }
    // The running load; null when none was made, and after the end.
    URLConnection* connection() const { return connection_.get(); }
    // Keeps a copy; a null request is ignored.
    void setRequest(const URLRequest& request);
    const URLRequest& request() const { return request_; }
    bool done() const { return done_; }
    bool running() const { return running_; }

    // Downloads alive, and downloads inside run, in the whole process.
    static quint64 numberOfDownloads();
    static quint64 numberOfRunningDownloads();

    // The seconds clock the time-out is measured with (monotonic); tests may replace it.
    using Clock = double (*)();
    static void setClock(Clock clock);

private:
    std::optional<URLRequest> willSendRequest(URLConnection& connection, const URLRequest& request,
                                              const std::shared_ptr<const URLResponse>& redirectResponse) override;
    void didReceiveResponse(URLConnection& connection, const std::shared_ptr<const URLResponse>& response) override;
    void didReceiveData(URLConnection& connection, QByteArrayView data) override;
    QByteArray receivedData(URLConnection& connection) const override;
    std::shared_ptr<const CachedURLResponse> willCacheResponse(
        URLConnection& connection, const std::shared_ptr<const CachedURLResponse>& cachedResponse) override;
    void didFinishLoading(URLConnection& connection) override;
    void didFailWithError(URLConnection& connection, const Error& error) override;

    void recordNetworkActivity();

    SynchronousDownloadDelegate* delegate_ = nullptr;
    void* context_ = nullptr;
    URLRequest request_;
    std::unique_ptr<URLConnection> connection_;
    std::unique_ptr<URLConnection> released_;  // cancelled inside its own callback
    std::shared_ptr<const URLResponse> response_;
    QByteArray resourceData_;
    Error error_;
    bool running_ = false;
    bool done_ = false;
    double lastNetworkActivity_ = 0;
};

// ---- the download family --------------------------------------------------------------------

// Whether a post is worth sending: a non-empty string or a non-empty dictionary.
bool isValidHTTPPost(const QVariant& post);

quint64 numberOfDownloads();
quint64 numberOfRunningDownloads();

// Loads the request; out-arguments (each may be null) get the last response, the last
// request sent and the error. Returns the bytes (null when none arrived).
QByteArray downloadSynchronousResponse(const URLRequest& self, std::shared_ptr<const URLResponse>* response,
                                       URLRequest* request, Error* error, SynchronousDownloadDelegate* delegate,
                                       void* context);

// The full download of a URL. The referrer is a string or a Url (anything else is no
// referrer); the post a dictionary or string sent as the body of a POST when
// isValidHTTPPost. Out-arguments are written only when given: MIME type and text
// encoding name of the last response; Last-Modified text and status code for HTTP
// answers only (else null and 0); forward, the URL of the last request when it differs
// from the first; the error; the expected content length (-1 without response).
// A URL that is not loadable gives null data and logs "Invalid download: %@" with the
// URL's credential-free text. A timeoutInterval above 0 replaces the default time-out.
QByteArray downloadSynchronousUsingReferrer(const Url& self, const QVariant& referrer, const QString& userAgent,
                                            const QVariant& httpPost, TextEncoding encoding, QString* MIMEType,
                                            QString* encodingName, QString* lastModified, qint64* statusCode,
                                            Url* forward, Error* error, qint64* expectedContentLength,
                                            SynchronousDownloadDelegate* delegate, void* context, bool shouldUseCache,
                                            bool shouldHandleCookies, double timeoutInterval);

// The short forms: no cache, no cookies, the request's default time-out.
QByteArray downloadSynchronousUsingUserAgent(const Url& self, const QString& userAgent);
QByteArray downloadSynchronousUsingReferrer(const Url& self, const QVariant& referrer, const QString& userAgent,
                                            QString* MIMEType, QString* encodingName, QString* lastModified,
                                            qint64* statusCode, Url* forward, Error* error,
                                            qint64* expectedContentLength, SynchronousDownloadDelegate* delegate,
                                            void* context);
QByteArray downloadSynchronousUsingReferrer(const Url& self, const QVariant& referrer, const QString& userAgent,
                                            const QVariant& httpPost, TextEncoding encoding, QString* MIMEType,
                                            QString* encodingName, QString* lastModified, qint64* statusCode,
                                            Url* forward, Error* error, qint64* expectedContentLength,
                                            SynchronousDownloadDelegate* delegate, void* context);

}  // namespace orvel
