/*
 * Turns the raw answer of a load into an immutable response and reads its headers. HTTPResponse
 * first merges repeated header fields, then derives MIME type, encoding name and expected length
 * from the merged list, so that order matters. Lookups there and in the date and type readers
 * share isSameHeaderName, which makes names match in any case. Values that are missing or can't be
 * read end as null texts, a length of -1 or the fallback MIME type.
 */
#include "files-urls/URLResponse.h"

#include "files-urls/DateParser.h"

#include <QMimeDatabase>

#include <algorithm>

namespace orvel {

namespace {

QStringView trimmed(QStringView s) { return s.trimmed(); }

// The charset parameter of a Content-Type value, unquoted; null when it has none.
QString charsetParameter(QStringView contentType) {
    qsizetype start = contentType.indexOf(u';');
    while (start >= 0) {
        const qsizetype end = contentType.indexOf(u';', start + 1);
        // A parameter runs from one ";" to the next; a length of -1 takes the rest of the text.
        // For "text/html; charset="utf-8"" the parameter is "charset="utf-8"", with "=" at 7, and
        // the result is "utf-8".
        const QStringView parameter = trimmed(contentType.mid(start + 1, end < 0 ? -1 : end - start - 1));
        const qsizetype equals = parameter.indexOf(u'=');
        if (equals > 0 && trimmed(parameter.left(equals)).compare(u"charset", Qt::CaseInsensitive) == 0) {
            QStringView value = trimmed(parameter.mid(equals + 1));
            if (value.size() >= 2 && value.front() == u'"' && value.back() == u'"') value = value.mid(1, value.size() - 2);
            // The first charset parameter decides, even when it is empty.
            return value.isEmpty() ? QString() : value.toString();
        }
        start = end;
    }
    return QString();
}

qint64 parseContentLength(const QString& text) {
    const QString value = text.trimmed();
    if (value.isEmpty()) return -1;
    bool ok = false;
    const qint64 length = value.toLongLong(&ok);
    // toLongLong accepts a leading "+", which a Content-Length may not have. Overflow clears ok,
    // and so does a repeated field joined to "5, 5"; both give -1.
    return ok && length >= 0 && !value.startsWith(u'+') ? length : -1;
}

QString lastPathSegment(const Url& url) {
    const QString path = url.path();
    // Without a slash lastIndexOf gives -1, so mid(0) takes the whole path; a path ending in "/"
    // gives an empty name.
    return path.isNull() ? QString() : path.mid(path.lastIndexOf(u'/') + 1);
}

}  // namespace

URLResponse::URLResponse(const Url& url, const QString& MIMEType, qint64 expectedContentLength,
                         const QString& textEncodingName)
    : url_(url), mimeType_(MIMEType), expectedContentLength_(expectedContentLength), textEncodingName_(textEncodingName) {}

bool isSameHeaderName(QStringView a, QStringView b) {
    // Names are ASCII nearly always, where only A to Z fold; any other character takes
    // Qt's full folding. A difference between two ASCII characters decides at once.
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        // The full comparison starts over from the beginning and covers the lengths as well. ASCII
        // names seldom get past the first difference: "Content-Type" and "content-length" part at
        // index 8, "t" against "l".
        if (x >= 0x80 || y >= 0x80) return a.compare(b, Qt::CaseInsensitive) == 0;
        if (x >= u'A' && x <= u'Z') x += u'a' - u'A';
        if (y >= u'A' && y <= u'Z') y += u'a' - u'A';
        if (x != y) return false;
    }
    // One is an ASCII start of the other: equal only when nothing follows.
    return a.size() == b.size();
}

std::shared_ptr<const URLResponse> URLResponse::HTTPResponse(const Url& url, int statusCode,
                                                             const HeaderFields& headerFields, bool contentDecoded) {
    // The default constructor is private, so make_shared can't reach it. The object is filled
    // through this non-const handle and becomes read-only on return.
    std::shared_ptr<URLResponse> response(new URLResponse);
    response->url_ = url;
    response->http_ = true;
    response->statusCode_ = statusCode;
    response->headers_.reserve(headerFields.size());
    for (const auto& [name, value] : headerFields) {
        // Fields keep the order and spelling of their first appearance. Later values are appended
        // to that entry, which leaves one entry per name for the lookups below.
        auto same = std::find_if(response->headers_.begin(), response->headers_.end(),
                                 [&key = name](const auto& field) { return isSameHeaderName(field.first, key); });
        if (same == response->headers_.end()) response->headers_.append({name, value});
        else same->second += QStringLiteral(", ") + value;
    }
    const QString type = response->valueForHTTPHeaderField(u"Content-Type");
    if (!type.isNull()) {
        const qsizetype semicolon = type.indexOf(u';');
        // With no semicolon the position is -1 and left() takes the whole text. "Text/HTML;
        // charset=x" gives "text/html".
        response->mimeType_ = trimmed(QStringView(type).left(semicolon)).toString().toLower();
        response->textEncodingName_ = charsetParameter(type);
    }
    // Reached for a missing Content-Type and for one with nothing before its ";". The URL's file
    // extension then decides.
    if (response->mimeType_.isEmpty()) response->mimeType_ = MIMETypeForFileName(lastPathSegment(url));
    // Content-Length counts the bytes as sent, which would not match a decoded body, so the length
    // then keeps its default of -1.
    if (!contentDecoded) response->expectedContentLength_ = parseContentLength(response->valueForHTTPHeaderField(u"Content-Length"));
    return response;
}

QString URLResponse::valueForHTTPHeaderField(QStringView name) const {
    for (const auto& [key, value] : headers_) {
        if (isSameHeaderName(key, name)) return value;
    }
    return QString();
}

QString MIMETypeForFileName(const QString& fileName) {
    static const QString fallback = QStringLiteral("application/octet-stream");
    if (fileName.isEmpty()) return fallback;
    const QMimeDatabase database;
    // MatchExtension goes by the name alone, so the file need not exist on disk.
    const QString name = database.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension).name();
    return name.isEmpty() ? fallback : name;
}

QString created(const URLResponse& self) { return self.valueForHTTPHeaderField(u"Date"); }
QString expires(const URLResponse& self) { return self.valueForHTTPHeaderField(u"Expires"); }
QString lastModified(const URLResponse& self) { return self.valueForHTTPHeaderField(u"Last-Modified"); }
QString contentType(const URLResponse& self) { return self.valueForHTTPHeaderField(u"Content-Type"); }

// The header text is parsed anew on each call; nothing is cached in the response.
QDateTime createdDate(const URLResponse& self) { return dateFromHTTPHeaderValue(created(self)); }
QDateTime expiresDate(const URLResponse& self) { return dateFromHTTPHeaderValue(expires(self)); }
QDateTime lastModifiedDate(const URLResponse& self) { return dateFromHTTPHeaderValue(lastModified(self)); }

}  // namespace orvel
