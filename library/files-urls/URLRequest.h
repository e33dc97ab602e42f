// A URL request (what the download sends): the URL, the HTTP method, header fields,
// body, cache policy, time-out and cookie handling; and the request conveniences
// built on it: factories with referrer, user agent and cache policy, the referrer
// rule, and form bodies for POST.
//
// A request is a value; a null request (isNull) is the "no request" of the
// operations that may fail to make one.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include "platform/Url.h"
#include "text/TextEncodings.h"

namespace orvel {

enum class URLRequestCachePolicy : int {
    UseProtocolCachePolicy = 0,
    ReloadIgnoringLocalCacheData = 1,
};

// The time-out of a request that was given none: seconds without network activity.
inline constexpr double DefaultURLRequestTimeoutInterval = 60.0;

// Bodies larger than this end the download with an error; pictures and pages are far
// smaller, and a server must not be able to fill the memory.
inline constexpr qint64 DefaultMaximumResponseBodySize = 256LL * 1024 * 1024;

class URLRequest {
public:
    URLRequest() = default;
    explicit URLRequest(const Url& url) : url_(url) {}

    bool isNull() const { return url_.isNull(); }

    const Url& URL() const { return url_; }
    void setURL(const Url& url) { url_ = url; }

    // "GET" unless set.
    const QString& HTTPMethod() const { return method_; }
    void setHTTPMethod(const QString& method);

    // The value of a header field (name in any case); null when absent.
    QString valueForHTTPHeaderField(QStringView name) const;
    // Sets (or with a null value removes) a header field. A name that is no HTTP
    // token, or a value holding a control character (CR and LF would start another
    // header), is refused and the request stays as it was; answers whether it was set.
    bool setValue(const QString& value, const QString& forHTTPHeaderField);
    const QList<QPair<QString, QString>>& allHTTPHeaderFields() const { return headers_; }

    const QByteArray& HTTPBody() const { return body_; }
    void setHTTPBody(const QByteArray& body) { body_ = body; }

    URLRequestCachePolicy cachePolicy() const { return cachePolicy_; }
    void setCachePolicy(URLRequestCachePolicy policy) { cachePolicy_ = policy; }

    // Seconds of network silence after which the load gives up.
    double timeoutInterval() const { return timeout_; }
    void setTimeoutInterval(double seconds) { timeout_ = seconds; }

    bool HTTPShouldHandleCookies() const { return handleCookies_; }
    void setHTTPShouldHandleCookies(bool handle) { handleCookies_ = handle; }

    // The largest body the load accepts (bytes after content decoding).
    qint64 maximumBodySize() const { return maximumBodySize_; }
    void setMaximumBodySize(qint64 bytes) { maximumBodySize_ = bytes; }

private:
    Url url_;
    QString method_ = QStringLiteral("GET");
    QList<QPair<QString, QString>> headers_;
    QByteArray body_;
    URLRequestCachePolicy cachePolicy_ = URLRequestCachePolicy::UseProtocolCachePolicy;
    double timeout_ = DefaultURLRequestTimeoutInterval;
    bool handleCookies_ = true;
    qint64 maximumBodySize_ = DefaultMaximumResponseBodySize;
};

// ---- factories: a request for the URL's loader form (WebKitURL) -------------------------------
// Null when the URL is null. A null referrer or user agent sets nothing.
URLRequest requestWithURL(const Url& url, URLRequestCachePolicy cachePolicy);
URLRequest requestWithURL(const Url& url, const QString& referrer);
URLRequest requestWithURL(const Url& url, const QString& referrer, URLRequestCachePolicy cachePolicy);
URLRequest requestWithURL(const Url& url, const QString& referrer, const QString& userAgent);
URLRequest requestWithURL(const Url& url, const QString& referrer, const QString& userAgent,
                          URLRequestCachePolicy cachePolicy);

// The "User-Agent" and "Referer" header fields (null when absent).
QString userAgent(const URLRequest& self);
QString referrer(const URLRequest& self);

// Sets "User-Agent" (refused, as any header value, when it holds a control character).
void setUserAgent(URLRequest& self, const QString& userAgent);
// Sets "Referer" to the text when it is a remote web address outside the ".local"
// domain; anything else (file and other non-web addresses, hosts on the local network)
// sets nothing.
void setReferrer(URLRequest& self, const QString& referrer);

// Sets the body from a dictionary (QVariantMap: a form "key=value&key=value" with keys
// and values percent-escaped in the encoding), a string (its ASCII bytes; none when it
// holds anything else) or data (as it is). Anything else sets no body. The method and
// the content type are left as they are. TextEncodings::Invalid means UTF-8.
void setHTTPPost(URLRequest& self, const QVariant& post, TextEncoding encoding = TextEncodings::Invalid);

}  // namespace orvel
