// One load of a request over libcurl, driven by its owner in short passes on the
// owner's thread: one easy handle in a multi handle (the thread's, lent to one load at
// a time), so that between passes the owner may look at the clock, ask its delegate or
// cancel. The connections a load opens are its own and closed when it ends.
//
// A connection is made, run and freed on one thread. Every callback runs on that
// thread, inside runPass. Redirects
// (301, 302, 303, 307, 308 to http or https) are followed here rather than by libcurl,
// so that each request sent is offered to the delegate and the URL of the last one is
// exactly the text it was resolved to; 3xx bodies are dropped, POST becomes GET on
// 301, 302 and 303, and more than 16 redirects fail with HTTPTooManyRedirects.
// libcurl's results become the URL-loading error codes of the platform (URLErrorDomain).
#pragma once

#include <QByteArrayView>

#include <memory>
#include <optional>

#include "files-urls/URLCache.h"
#include "files-urls/URLRequest.h"
#include "files-urls/URLResponse.h"
#include "platform/Error.h"

namespace orvel {

class URLConnection;

class URLConnectionDelegate {
public:
    virtual ~URLConnectionDelegate() = default;
    // The connection is about to send a request: the first one (without redirect
    // response), or one a redirect asks for. The answer is what is sent; nothing stops
    // the redirect, and the redirect response then ends the load as the final one.
    virtual std::optional<URLRequest> willSendRequest(URLConnection& connection, const URLRequest& request,
                                                      const std::shared_ptr<const URLResponse>& redirectResponse) = 0;
    virtual void didReceiveResponse(URLConnection& connection, const std::shared_ptr<const URLResponse>& response) = 0;
    virtual void didReceiveData(URLConnection& connection, QByteArrayView data) = 0;
    // Every byte didReceiveData was given for the answer, in order, as the delegate keeps
    // them: what the connection offers to the URL cache. Implicitly shared, the cache and
    // the delegate then hold one copy of the body.
    virtual QByteArray receivedData(URLConnection& connection) const = 0;
    // The finished response is offered to the shared URL cache: the answer is stored
    // (nothing when null).
    virtual std::shared_ptr<const CachedURLResponse> willCacheResponse(
        URLConnection& connection, const std::shared_ptr<const CachedURLResponse>& cachedResponse) = 0;
    virtual void didFinishLoading(URLConnection& connection) = 0;
    virtual void didFailWithError(URLConnection& connection, const Error& error) = 0;
};

// The URL's text for logs and error details: as written, but without user and
// password when it has them (host, port and the rest as written).
QString credentialFreeText(const Url& url);

// Redirects followed before a load fails.
inline constexpr int MaximumURLRedirects = 16;

class URLConnection {
public:
    // The load starts with the first pass. The delegate must outlive the connection.
    URLConnection(const URLRequest& request, URLConnectionDelegate* delegate);
    ~URLConnection();
    URLConnection(const URLConnection&) = delete;
    URLConnection& operator=(const URLConnection&) = delete;

    // Waits at most `seconds` for network activity and handles what came, calling the
    // delegate. Returns at once when the load has ended or was cancelled.
    void runPass(double seconds);

    // Stops the load; no callback follows. Safe inside a callback.
    void cancel();

    bool isFinished() const;
    // The request being loaded (after a redirect, the redirected one).
    const URLRequest& currentRequest() const;

    // The platform's error for a libcurl result (a null Error for success).
    static Error errorForCurlCode(int curlCode, const Url& url);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

}  // namespace orvel
