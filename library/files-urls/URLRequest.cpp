/*
 * Gives requests their validated header fields, their factories and their POST bodies. Header
 * changes go through setValue, which checks name and value and keeps one entry per name, so
 * lookups may stop at the first match. The factories funnel into the one taking URL, referrer and
 * user agent; the cache policy is put on top of its result. Form bodies are escaped pair by pair
 * before being joined, so "&" and "=" inside the data can't be taken for structure.
 */
#include "files-urls/URLRequest.h"

#include "files-urls/URLConstruction.h"
#include "files-urls/URLEscapes.h"
#include "links/URLClassification.h"
#include "platform/Format.h"
#include "platform/Log.h"
#include "text/StringPredicates.h"

namespace orvel {

namespace {

// RFC 9110 token characters: what a header name may hold.
bool isTokenCharacter(QChar c) {
    const char16_t u = c.unicode();
    if (u >= 0x7F || u <= 0x20) return false;
    return !QStringView(u"()<>@,;:\\\"/[]?={}").contains(c);
}

bool isHeaderName(const QString& name) {
    if (name.isEmpty()) return false;
    for (QChar c : name) {
        if (!isTokenCharacter(c)) return false;
    }
    return true;
}

// Control characters (CR and LF among them) would end the header line the value stands in.
bool isHeaderValue(const QString& value) {
    for (QChar c : value) {
        const char16_t u = c.unicode();
        // Tab is let through, as are units from 0x80 up. A null value passes too, since the loop
        // has nothing to look at; setValue relies on that to remove fields.
        if ((u < 0x20 && u != u'\t') || u == 0x7F) return false;
    }
    return true;
}

// The form encoding's escaping with the characters that give a form its structure
// escaped too, so that a key or value holding them stays one key or value.
QString escapedFormText(const QString& text, TextEncoding encoding) {
    // The last argument replaces the default set ":?&;@", so it must name each structural
    // character itself. "a&b=c" becomes "a%26b%3Dc", and because "%" is included, text already
    // holding "%41" becomes "%2541" and decodes back to what was given.
    return stringByAddingPercentEscapesToURL(text, encoding, QString(), QStringLiteral("&=+;%#"));
}

}  // namespace

void URLRequest::setHTTPMethod(const QString& method) {
    // A method obeys the same token rule as a header name; an empty or malformed one leaves the
    // earlier method standing.
    if (isHeaderName(method)) method_ = method;
}

QString URLRequest::valueForHTTPHeaderField(QStringView name) const {
    for (const auto& [key, value] : headers_) {
        if (isSameHeaderName(key, name)) return value;
    }
    return QString();
}

bool URLRequest::setValue(const QString& value, const QString& forHTTPHeaderField) {
    const QString& name = forHTTPHeaderField;
    if (!isHeaderName(name) || !isHeaderValue(value)) return false;
    for (auto it = headers_.begin(); it != headers_.end(); ++it) {
        if (!isSameHeaderName(it->first, name)) continue;
        // Null removes the field while an empty, non-null value stores an empty one. Erasing
        // invalidates the iterator, so the loop must be left right after. Replacing keeps the
        // name's first spelling.
        if (value.isNull()) headers_.erase(it);
        else it->second = value;
        return true;
    }
    // Removing a field that isn't there also counts as success.
    if (!value.isNull()) headers_.append({name, value});
    return true;
}

// ---- factories ------------------------------------------------------------------------------------------

URLRequest requestWithURL(const Url& url, const QString& referrer, const QString& userAgent,
                          URLRequestCachePolicy cachePolicy) {
    URLRequest request = requestWithURL(url, referrer, userAgent);
    if (!request.isNull()) request.setCachePolicy(cachePolicy);
    return request;
}

URLRequest requestWithURL(const Url& url, const QString& referrer, const QString& userAgent) {
    if (url.isNull()) return URLRequest();
    URLRequest request(WebKitURL(url));
    // WebKitURL may give a null URL even for a non-null one, so the result is checked again before
    // headers are added.
    if (request.isNull()) return request;
    if (!referrer.isNull()) setReferrer(request, referrer);
    if (!userAgent.isNull()) setUserAgent(request, userAgent);
    return request;
}

URLRequest requestWithURL(const Url& url, URLRequestCachePolicy cachePolicy) {
    return requestWithURL(url, QString(), QString(), cachePolicy);
}

URLRequest requestWithURL(const Url& url, const QString& referrer) {
    return requestWithURL(url, referrer, QString());
}

URLRequest requestWithURL(const Url& url, const QString& referrer, URLRequestCachePolicy cachePolicy) {
    return requestWithURL(url, referrer, QString(), cachePolicy);
}

// ---- header conveniences ------------------------------------------------------------------------------

QString userAgent(const URLRequest& self) { return self.valueForHTTPHeaderField(u"User-Agent"); }

QString referrer(const URLRequest& self) { return self.valueForHTTPHeaderField(u"Referer"); }

void setUserAgent(URLRequest& self, const QString& userAgent) {
    self.setValue(userAgent, QStringLiteral("User-Agent"));
}

void setReferrer(URLRequest& self, const QString& referrer) {
    if (!isRemoteWebKitStringURL(referrer)) return;
    if (containsSubstring(referrer, u".local", false)) {
        const Url url = URLWithStringOrPath(referrer);
        if (url.isNull() || !isRemoteWebKitURL(url)) return;
        if (hasSuffixNoCase(url.host(), u".local")) return;
    }
    self.setValue(referrer, QStringLiteral("Referer"));
}

void setHTTPPost(URLRequest& self, const QVariant& post, TextEncoding encoding) {
    switch (post.typeId()) {
    case QMetaType::QVariantMap: {
        const TextEncoding formEncoding = encoding == TextEncodings::Invalid ? TextEncodings::UTF8 : encoding;
        const QVariantMap form = post.toMap();
        QString text;
        text.reserve(256);
        // A QVariantMap iterates in ascending key order, so the body is the same for equal maps.
        // Descriptions "1 2" and "x&y" under a and b give "a=1%202&b=x%26y".
        for (auto it = form.cbegin(); it != form.cend(); ++it) {
            const QString key = escapedFormText(it.key(), formEncoding);
            if (key.isNull()) continue;
            const QString description = describe(it.value());
            const QString value = escapedFormText(description, formEncoding);
            if (value.isNull()) {
                logFormat(u"Couldn't escape POST value: %@", loggableText(description));
                continue;
            }
            // The separator depends on the text so far, not on the position, so skipped pairs
            // leave no stray "&".
            if (!text.isEmpty()) text.append(u'&');
            text.append(key).append(u'=').append(value);
        }
        // Escaping has left only ASCII, so the Latin-1 conversion loses nothing.
        self.setHTTPBody(text.toLatin1());
        return;
    }
    case QMetaType::QString: {
        const QString text = post.toString();
        for (QChar c : text) {
            // One unit outside ASCII drops the whole body, including one set earlier.
            if (c.unicode() > 0x7F) {
                self.setHTTPBody(QByteArray());
                return;
            }
        }
        self.setHTTPBody(text.toLatin1());
        return;
    }
    case QMetaType::QByteArray:
        self.setHTTPBody(post.toByteArray());
        return;
    default:
        self.setHTTPBody(QByteArray());
        return;
    }
}

}  // namespace orvel
