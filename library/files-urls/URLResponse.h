// What a load answered: the URL, MIME type, expected length and text encoding name
// of every response, and for HTTP answers the status code and header fields; with
// the readers of the HTTP date and type headers.
//
// Responses are immutable and held by shared handles (std::shared_ptr), so that
// "the same response" is one object; a null handle is "no response".
#pragma once

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>

#include "platform/Url.h"

namespace orvel {

class URLResponse {
public:
    using HeaderFields = QList<QPair<QString, QString>>;

    // A response of any scheme; expectedContentLength -1 when unknown.
    URLResponse(const Url& url, const QString& MIMEType, qint64 expectedContentLength, const QString& textEncodingName);
    // An HTTP response: the MIME type is the Content-Type up to ";" in lower case, the
    // text encoding name its charset parameter, the expected length the Content-Length
    // (-1 when absent, or when contentDecoded says the body is not sent as it arrives).
    static std::shared_ptr<const URLResponse> HTTPResponse(const Url& url, int statusCode, const HeaderFields& headerFields,
                                                           bool contentDecoded = false);

    const Url& URL() const { return url_; }
    const QString& MIMEType() const { return mimeType_; }
    qint64 expectedContentLength() const { return expectedContentLength_; }
    const QString& textEncodingName() const { return textEncodingName_; }

    bool isHTTP() const { return http_; }
    // 0 for a response that is not HTTP.
    int statusCode() const { return statusCode_; }
    // Header fields as received; fields repeated under one name are joined with ", ".
    const HeaderFields& allHeaderFields() const { return headers_; }
    // The value of a header field (name in any case); null when absent or not HTTP.
    QString valueForHTTPHeaderField(QStringView name) const;

private:
    URLResponse() = default;

    Url url_;
    QString mimeType_;
    qint64 expectedContentLength_ = -1;
    QString textEncodingName_;
    bool http_ = false;
    int statusCode_ = 0;
    HeaderFields headers_;
};

// Whether two header field names are one name in any case (QString's case-insensitive
// comparison), quickly for ASCII names.
bool isSameHeaderName(QStringView a, QStringView b);

// The MIME type of a file name by its extension ("application/octet-stream" when unknown).
QString MIMETypeForFileName(const QString& fileName);

// ---- header readers of HTTP responses (null texts and dates when absent) --------------------
QString created(const URLResponse& self);       // "Date"
QString expires(const URLResponse& self);       // "Expires"
QString lastModified(const URLResponse& self);  // "Last-Modified"
QString contentType(const URLResponse& self);   // "Content-Type"
// The same headers read as HTTP dates; null when absent or not a date.
QDateTime createdDate(const URLResponse& self);
QDateTime expiresDate(const URLResponse& self);
QDateTime lastModifiedDate(const URLResponse& self);

}  // namespace orvel
