#include "files-urls/URLConstruction.h"

#include "files-urls/URLEscapes.h"
#include "links/LinkFilter.h"
#include "links/URLClassification.h"
#include "text/BufferPrimitives.h"
#include "text/PathComponents.h"
#include "text/PathStrings.h"
#include "text/StringEditing.h"
#include "text/StringPredicates.h"
#include "text/TextLines.h"

#include <QFileInfo>
#include <unicode/uidna.h>

#include <vector>

namespace orvel {

namespace {

// Standardizing a standardized URL changes nothing, so two rounds do; the bound only
// guards against a parser that would keep changing its answer.
constexpr int maxCleanRounds = 8;

bool startsWithNoCase(const QString& text, QStringView prefix) { return hasPrefixNoCase(text, prefix); }

bool isMailOrMessageText(const QString& text) {
    return startsWithNoCase(text, u"mailto:") || startsWithNoCase(text, u"message:");
}

// The escaping of a retry: every unit the URL parser refuses becomes escapes of its
// bytes in `encoding`, but an escape already written ("%20") and the first "#" stay,
// so that a half-escaped link keeps its escapes and its anchor.
QString escapedForRetry(const QString& text, TextEncoding encoding) {
    QString result;
    result.reserve(text.size() + text.size() / 2);
    const unichar* s = unitsOf(text);
    const qsizetype n = text.size();
    bool sawHash = false;
    qsizetype run = 0;
    const auto flush = [&](qsizetype end) {
        if (end <= run) return true;
        const QString escaped = stringByAddingPercentEscapesToURLUsingEncoding(text.mid(run, end - run), encoding);
        if (escaped.isNull()) return false;
        result.append(escaped);
        return true;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const bool escape = s[i] == u'%' && i + 2 < n && hexDigitValue(s[i + 1]) >= 0 && hexDigitValue(s[i + 2]) >= 0;
        const bool anchor = s[i] == u'#' && !sawHash;
        if (!escape && !anchor) continue;
        if (!flush(i)) return QString();
        const qsizetype kept = escape ? 3 : 1;
        result.append(QStringView(s + i, kept));
        sawHash = sawHash || anchor;
        i += kept - 1;
        run = i + 1;
    }
    if (!flush(n)) return QString();
    return result;
}

// The text prepared for the retry: quotes written "%22" become quotes (and are then
// escaped once), and the rest is escaped.
QString retryText(QString text, TextEncoding encoding) {
    if (text.contains(u'"')) text = stringByReplacingString(text, u"%22", u"\"");
    return escapedForRetry(text, encoding);
}

// The URL of `text`, or of its escaped form when the parser refuses it as it stands.
Url make(const QString& text, TextEncoding encoding, const Url* base = nullptr) {
    const auto parse = [base](const QString& t) { return base ? Url::fromString(t, *base) : Url::fromString(t); };
    Url url = parse(text);
    if (url.isValid()) return url;
    const QString escaped = retryText(text, encoding);
    if (escaped.isNull()) return {};
    return parse(escaped);
}

// "." and ".." segments removed until the path holds none.
Url clean(Url url) {
    for (int round = 0; round < maxCleanRounds; ++round) {
        const QString path = url.path();
        if (path.size() < 2 || (!path.contains(u"./") && !path.contains(u"/."))) break;
        const Url standard = url.standardized();
        if (standard.isNull() || standard == url) break;
        url = standard;
    }
    return url;
}

bool hasCredentials(const Url& url) { return !url.user().isEmpty() && !url.password().isEmpty(); }

bool sameHost(const Url& a, const Url& b) { return equalStringsNoCase(a.host(), b.host()); }

// Repairs of damaged link starts; the first row that matches is the only repair.
// Answers false when the link is to give no URL.
bool repairPrefix(QString& s) {
    switch (s[0].unicode()) {
    case u':':
        if (startsWithNoCase(s, u":http://")) s.remove(0, 1);
        break;
    case u'E':
    case u'e':
        if (startsWithNoCase(s, u"emailto:")) s.remove(0, 1);
        break;
    case u'F':
    case u'f':
        if (startsWithNoCase(s, u"feed:http:")) {
            s.remove(0, 5);
        } else if (startsWithNoCase(s, u"feed:") && s.size() > 5 && s[5] != u'/') {
            s.replace(0, 5, QStringLiteral("http://"));
        }
        break;
    case u'H':
    case u'h':
        if (startsWithNoCase(s, u"hhttp:")) {
            s.remove(0, 1);
        } else if (startsWithNoCase(s, u"http://http://")) {
            s.remove(0, 7);
        } else if (startsWithNoCase(s, u"http:// http://")) {
            s.remove(0, 8);
        }
        break;
    case u'M':
    case u'm':
        if (startsWithNoCase(s, u"mailto://")) {
            if (s.size() <= 9) return false;
            s.replace(0, 9, QStringLiteral("mailto:"));
        } else if (startsWithNoCase(s, u"mailto:http://")) {
            s.remove(0, 7);
        }
        break;
    case u'T':
    case u't':
        if (startsWithNoCase(s, u"ttp://")) s.prepend(u'h');
        break;
    default: break;
    }
    return true;
}

bool isDirectScheme(const QString& s) {
    for (const QStringView scheme : {u"aim:", u"icq:", u"irc:", u"mailto:", u"message:", u"ymsgr:"}) {
        if (startsWithNoCase(s, scheme)) return true;
    }
    return false;
}

// Whether the text before "://" is a scheme of letters (a ":" tolerated), so that the
// link is absolute; "svn+ssh://" and "1a://" are not.
bool isLetterScheme(QStringView s, qsizetype end) {
    for (qsizetype i = 0; i < end; ++i) {
        if (!s[i].isLetter() && s[i] != u':') return false;
    }
    return true;
}

Url resolveAgainstFileBase(const Url& base, const QString& s) {
    QString path;
    if (s.startsWith(u'/')) {
        path = s;
    } else if (s.startsWith(u'~')) {
        path = stringByExpandingTildeInPath(s);
    } else {
        path = stringByAppendingPathComponent(stringByDeletingFileComponent(base.path()), s);
    }
    return Url::fileURLWithPath(standardizedPath(path));
}

// Characters a user name or password may hold as they are; everything else (":",
// "@", "/", "?", "#", "%" and what URLs cannot hold at all) is escaped in UTF-8.
QString escapedUserInfo(const QString& text) {
    return stringByAddingPercentEscapesToURL(text, TextEncodings::UTF8, QString(), QStringLiteral(":/?@"));
}

// scheme://user:password@host[:port]tail, the credentials escaped.
Url withCredentials(const QString& scheme, const QString& user, const QString& password, const QString& host,
                    int port, const QString& tail) {
    const QString u = escapedUserInfo(user), p = escapedUserInfo(password);
    if (u.isNull() || p.isNull()) return {};
    if (port > 0) return URLWithFormat(u"%@://%@:%@@%@:%d%@", scheme, u, p, host, port, tail);
    return URLWithFormat(u"%@://%@:%@@%@%@", scheme, u, p, host, tail);
}

// The http URL a feed URL stands for; the URL itself without resource specifier.
Url feedAsHTTP(const Url& url) {
    const QString specifier = url.resourceSpecifier();
    if (specifier.isEmpty()) return url;
    if (startsWithNoCase(specifier, u"http:")) return Url::fromString(specifier);
    return URLWithFormat(u"%@:%@", QStringLiteral("http"), specifier);
}

bool isScheme(const Url& url, QStringView scheme) { return isEqualToStringNoCase(url.scheme(), scheme); }

// The text before the first "#", unless "#!/" follows it.
QString textBeforeAnchor(const Url& url) { return stringURLWithoutAnchor(url.absoluteString()); }

const UIDNA* hostNameCoder() {
    static const UIDNA* coder = [] {
        UErrorCode error = U_ZERO_ERROR;
        const UIDNA* idna = uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE |
                                                UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ,
                                            &error);
        return U_SUCCESS(error) ? idna : nullptr;
    }();
    return coder;
}

using HostNameConversion = int32_t (*)(const UIDNA*, const UChar*, int32_t, UChar*, int32_t, UIDNAInfo*, UErrorCode*);

// Host names longer than this are no DNS names; they are left as they are.
constexpr qsizetype maxHostNameLength = 1024;

QString convertHostName(const QString& self, HostNameConversion convert) {
    const UIDNA* coder = hostNameCoder();
    if (!coder || self.isEmpty() || self.size() > maxHostNameLength) return self;
    const auto* source = reinterpret_cast<const UChar*>(self.utf16());
    std::vector<UChar> buffer(static_cast<size_t>(self.size()) * 4 + 64);
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode error = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        const int32_t length = convert(coder, source, static_cast<int32_t>(self.size()), buffer.data(),
                                       static_cast<int32_t>(buffer.size()), &info, &error);
        if (error == U_BUFFER_OVERFLOW_ERROR) {
            buffer.resize(static_cast<size_t>(length) + 1);
            continue;
        }
        if (U_FAILURE(error) || info.errors != 0) return self;
        return QString(reinterpret_cast<const QChar*>(buffer.data()), length);
    }
    return self;
}

}  // namespace

// ---- link resolution -------------------------------------------------------------------------------

Url URLRelativeTo(const Url& self, const QString& link, bool trimAnchor, TextEncoding encoding, bool standardize) {
    if (link.isNull() || self.isNull()) return {};
    QString s = stringByTrimmingWhiteSpaces(trimAnchor && !self.isFileURL() ? stringURLWithoutAnchor(link) : link);
    if (s.isEmpty() || !repairPrefix(s)) return {};

    if (isDirectScheme(s)) return Url::fromString(s);
    if (filterLink(s)) return {};

    if (s.startsWith(u"//")) {
        // Without a scheme of its own the base cannot lend one.
        if (self.scheme().isEmpty()) return {};
        QString text = format(u"%@:%@", self.scheme(), s);
        if (standardize) text = standardizedStringURL(text);
        Url url = make(text, encoding);
        if (url.isNull()) return {};
        if (hasCredentials(self) && sameHost(self, url)) url = URLForUser(url, self.user(), self.password());
        return standardize ? clean(url) : url;
    }

    const qsizetype separator = s.indexOf(u"://");
    if (separator == 0) return {};
    if (separator > 0 && isLetterScheme(s, separator)) {
        Url url = make(standardize ? standardizedStringURL(s) : s, encoding);
        if (url.isNull()) return {};
        if (hasCredentials(self) && equalStringsNoCase(self.scheme(), url.scheme()) && sameHost(self, url)) {
            url = URLForUser(url, self.user(), self.password());
        }
        return standardize ? clean(url) : url;
    }

    if (self.isFileURL()) return resolveAgainstFileBase(self, s);
    const Url url = make(s, encoding, &self);
    if (url.isNull() || !standardize) return url;
    const Url standard = Url::fromString(standardizedStringURL(url.absoluteString()));
    return standard.isNull() ? standard : clean(standard);
}

Url URLRelativeTo(const Url& self, const QString& link) {
    return URLRelativeTo(self, link, true, TextEncodings::UTF8, true);
}

Url URLRelativeTo(const Url& self, const QString& link, TextEncoding encoding) {
    return URLRelativeTo(self, link, true, encoding, true);
}

Url URLRelativeToTrimAnchor(const Url& self, const QString& link, bool trimAnchor) {
    return URLRelativeTo(self, link, trimAnchor, TextEncodings::UTF8, true);
}

Url URLRelativeToStandardize(const Url& self, const QString& link, bool standardize) {
    return URLRelativeTo(self, link, true, TextEncodings::UTF8, standardize);
}

Url URL(const Url& base, const QString& link, bool trimAnchor, TextEncoding encoding, bool standardize) {
    if (link.isEmpty()) return {};
    if (base.isNull()) return URLWithNormalizedStringURL(link, encoding);
    return URLRelativeTo(base, link, trimAnchor, encoding, standardize);
}

Url URLRelativeToBaseStandardize(const Url& base, const QString& link, bool standardize) {
    return URL(base, link, true, TextEncodings::UTF8, standardize);
}

QStringList absoluteStringsUsingBaseURL(const QStringList& self, const Url& base, TextEncoding encoding) {
    QStringList result;
    result.reserve(self.size());
    for (const QString& link : self) {
        const Url url = URLRelativeTo(base, link, encoding);
        if (url.isValid()) result.append(url.absoluteString());
    }
    return result;
}

// ---- URLs from text ------------------------------------------------------------------------------------

Url URLWithStringOrPath(const QString& text) {
    if (text.isEmpty()) return {};
    if (text[0] == u'/' || text[0] == u'~') return Url::fileURLWithPath(text);
    if (text[0] == u'.') return {};

    Url url = Url::fromString(text);
    if (url.isNull() && isMailOrMessageText(text)) {
        const QString escaped = retryText(text, TextEncodings::UTF8);
        if (!escaped.isNull()) url = Url::fromString(escaped);
    }
    if (url.isValid() && !url.scheme().isEmpty()) return url;
    if (text.contains(u"://")) return {};

    QStringView format;
    if (isMailStringURL(text)) {
        format = u"mailto:%@";
    } else if (text.size() >= 3 && countCharacter(text, u'.') >= 2) {
        if (text.startsWith(u"ftp")) {
            format = u"ftp://%@";
        } else if (text.startsWith(u"www")) {
            format = u"http://%@";
        }
    }
    if (format.isNull()) return {};
    url = URLWithFormat(format, text);
    return url.isValid() && !url.scheme().isEmpty() ? url : Url();
}

Url URLWithNormalizedStringURL(const QString& text, TextEncoding encoding) {
    if (text.isEmpty()) return {};
    const Url url = URLWithStringOrPath(text);
    if (url.isValid()) return url;
    if (isMailOrMessageText(text)) return {};
    const QString escaped = retryText(text, encoding);
    if (escaped.isNull()) return {};
    return URLWithStringOrPath(escaped);
}

Url URLWithUserTypedString(const QString& text) {
    if (text.isNull()) return {};
    return URLWithNormalizedStringURL(text);
}

Url URLForUser(const Url& self, const QString& user, const QString& password) {
    // Credentials need a net location to stand in ("mailto:" has none).
    if (user.isEmpty() || password.isEmpty() || self.scheme().isEmpty() || self.netLocation().isNull()) return self;
    return withCredentials(self.scheme(), user, password, hostAsWritten(self), self.port(),
                           pathWithParamsAndQueryAndFragment(self));
}

QString possibleInternetLocation(const QString& self, bool removeFeedsAndTabs) {
    if (self.isNull()) return self;
    QString text = self;
    trimWhiteSpaces(text);
    if (removeFeedsAndTabs) {
        removeFeeds(text);
        removeTabs(text);
    }
    if (text.size() < 3 || text.size() > 1023 || containsWhiteCharacter(text)) return QString();
    if (text.contains(u"://") || startsWithNoCase(text, u"mailto:") || startsWithNoCase(text, u"www") ||
        startsWithNoCase(text, u"ftp") || (countCharacter(text, u'@') == 1 && text.contains(u'.'))) {
        return text;
    }
    return QString();
}

// ---- host names ------------------------------------------------------------------------------------------

QString decodeHostName(const QString& self) { return convertHostName(self, uidna_nameToUnicode); }

QString encodeHostName(const QString& self) { return convertHostName(self, uidna_nameToASCII); }

// ---- derived URLs --------------------------------------------------------------------------------------------

Url URLWithoutAnchor(const Url& self) {
    const QString text = textBeforeAnchor(self);
    if (text.size() == self.absoluteString().size()) return self;
    return Url::fromString(text);
}

Url URLWithAnchor(const Url& self, const QString& anchor) {
    if (anchor.isEmpty()) return self;
    return URLWithFormat(u"%@#%@", textBeforeAnchor(self), anchor);
}

Url URLWithScheme(const Url& self, const QString& scheme) {
    if (self.isFileURL() || scheme.isEmpty()) return self;
    return URLWithFormat(u"%@:%@", scheme, self.resourceSpecifier());
}

// ---- web-view forms --------------------------------------------------------------------------------------------

Url WebKitURL(const Url& self) {
    if (self.isNull() || self.isFileURL()) return self;
    if (isEqualToStringNoCase(self.host(), u"localhost") && !self.scheme().isEmpty()) {
        const QString loopback = QStringLiteral("127.0.0.1");
        const QString tail = pathWithParamsAndQueryAndFragment(self);
        if (hasCredentials(self)) {
            return withCredentials(self.scheme(), self.user(), self.password(), loopback, self.port(), tail);
        }
        if (self.port() > 0) return URLWithFormat(u"%@://%@:%d%@", self.scheme(), loopback, self.port(), tail);
        return URLWithFormat(u"%@://%@%@", self.scheme(), loopback, tail);
    }
    if (isScheme(self, u"feed")) return feedAsHTTP(self);
    return self;
}

Url baseURLForWebKit(const Url& self) {
    if (self.isFileURL()) return QFileInfo::exists(self.path()) ? self : Url();
    if (self.scheme().isEmpty()) return {};
    if (isScheme(self, u"feed")) return feedAsHTTP(self);
    if (isScheme(self, u"http") || isScheme(self, u"https")) return self;
    return {};
}

Url baseURLForWebKitUsingAnchor(const Url& self, const QString& anchor) {
    const Url base = baseURLForWebKit(self);
    if (base.isNull()) return base;
    return URLWithAnchor(base, anchor);
}

QString WebKitStringURL(const QString& self) {
    if (startsWithNoCase(self, u"feed:")) return QStringLiteral("http:") + self.mid(5);
    return self;
}

}  // namespace orvel
