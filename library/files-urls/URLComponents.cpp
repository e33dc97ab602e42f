/*
 * Takes URLs apart and builds new texts, paths and URLs from the pieces, keeping no state between
 * calls. Many of the functions branch first on file URLs, which answer from their decoded path,
 * while other URLs mostly answer from their escaped text. The path builders are layered, each
 * adding one more part of the URL, and the text without credentials is put together from the
 * longest of them. Both folder functions share one helper that picks the folder, and both
 * path-editing copies share another that splits the URL text at the end of its path, so whatever
 * follows the path is carried over untouched.
 */
#include "files-urls/URLComponents.h"

#include "files-urls/URLEscapes.h"
#include "links/URLClassification.h"
#include "platform/Format.h"
#include "text/BufferPrimitives.h"
#include "text/PathComponents.h"
#include "text/PathStrings.h"
#include "text/StringEditing.h"
#include "text/StringPredicates.h"

namespace orvel {

namespace {

QString orEmpty(const QString& s) { return s.isNull() ? emptyString : s; }

// The host-and-path text: the resource specifier without its leading slashes (and
// trailing ones with `bothEnds`), and without the user part of a net location.
QString hostAndPath(const Url& url, bool bothEnds) {
    const QString specifier = url.resourceSpecifier();
    if (specifier.isNull()) return specifier;
    const QString trimmed =
        bothEnds ? stringByTrimmingCharacter(specifier, u'/') : stringByTrimmingPrefixCharacter(specifier, u'/');
    // A specifier without a leading slash has no net location, so its "@" is part of the address
    // and must stay.
    if (!specifier.startsWith(u'/')) return trimmed;
    // Whichever of "/" and "@" comes first decides: in "h/a@b" the slash does, so that "@" belongs
    // to the path and nothing is cut.
    const qsizetype i = findOneOf(trimmed, u"/@");
    if (i != NotFound && trimmed[i] == u'@') return trimmed.mid(i + 1);
    return trimmed;
}

// The URL text up to the end of its path, and what follows (parameters, query,
// fragment); false for a URL without a hierarchical path.
bool splitAtPathEnd(const Url& url, QString& head, QString& rest) {
    // On false, `head` and `rest` are not usable; `head` may already hold a partly matching text.
    if (url.isNull() || url.path().isNull()) return false;
    head.clear();
    if (!url.scheme().isNull()) head.append(url.scheme()).append(u':');
    if (!url.netLocation().isNull()) head.append(u"//").append(url.netLocation());
    head.append(url.escapedPath());
    const QString& text = url.absoluteString();
    // The head is rebuilt from the parsed parts, so it must match the original text exactly before
    // its length can be used as the cutting point.
    if (!text.startsWith(head)) return false;
    rest = text.mid(head.size());
    return true;
}

// Picks the folder by the shape of the path: "/d/" loses its slash, "/d" stays, and "/d/p.html" or
// "/d" with a query loses its last component. The result can be empty, so both callers replace
// that with "/".
QString directory(const Url& url) {
    const QString path = fullPath(url);
    if (path.isEmpty()) return QStringLiteral("/");
    if (url.isFileURL()) return stringByDeletingFileComponent(path);
    if (path.endsWith(u'/')) return path.size() == 1 ? QStringLiteral("/") : path.chopped(1);
    if (orvel::pathExtension(path).isEmpty() && url.query().isEmpty() && url.parameterString().isEmpty()) return path;
    return stringByDeletingLastPathComponent(path);
}

}  // namespace

// ---- host and paths -------------------------------------------------------------------------------

QString hostAsWritten(const Url& self) {
    const QString location = self.netLocation();
    if (location.isEmpty()) return emptyString;
    // The last "@" ends the credentials, so one inside a password does no harm. Without any, -1 +
    // 1 keeps the text from its start.
    const qsizetype at = location.lastIndexOf(u'@');
    QStringView host = QStringView(location).sliced(at + 1);
    // The colons inside brackets belong to the address, so this case comes before the port is cut:
    // "[::1]:80" gives "[::1]". Without a closing bracket the rest is returned whole.
    if (host.startsWith(u'[')) {
        const qsizetype close = host.indexOf(u']');
        if (close >= 0) return host.first(close + 1).toString();
        return host.toString();
    }
    const qsizetype colon = host.indexOf(u':');
    return (colon >= 0 ? host.first(colon) : host).toString();
}

QString fullPath(const Url& self) {
    if (self.isFileURL()) return orEmpty(self.path());
    return orEmpty(self.escapedPath());
}

QString pathWithParamsAndQuery(const Url& self) {
    if (self.isFileURL()) return self.path();
    // The parts are joined in URL order, ";" before "?". An empty part adds no delimiter, so "/a?"
    // comes back as "/a".
    QString result = fullPath(self);
    const QString params = self.parameterString();
    if (!params.isEmpty()) result.append(u';').append(params);
    const QString query = self.query();
    if (!query.isEmpty()) result.append(u'?').append(query);
    return result;
}

QString pathWithParamsAndQueryAndFragment(const Url& self) {
    // This check is needed although the inner call makes it too; otherwise a fragment would be
    // appended to a file path.
    if (self.isFileURL()) return self.path();
    QString result = pathWithParamsAndQuery(self);
    const QString fragment = self.fragment();
    if (!fragment.isEmpty()) result.append(u'#').append(fragment);
    return result;
}

// ---- standardization of URL text -------------------------------------------------------------

QString standardizedStringURL(const QString& self) {
    // Returning the receiver keeps null and empty text distinct for the caller.
    if (self.isEmpty()) return self;
    QString out;
    out.reserve(self.size());
    bool inQuery = false;
    for (const QChar ch : self) {
        const unichar c = ch.unicode();
        if (c == u'/' && !inQuery && out.endsWith(u'/') && (out.size() == 1 || out[out.size() - 2] != u':')) continue;
        out.append(ch);
        // From here on slashes and dots are data. A "#" does not set this, so anchors are still
        // collapsed unless they were cut beforehand.
        if (c == u'?' || c == u';') inQuery = true;
    }
    // Each round removes one trailing segment: "h/a/./.." becomes "h/a/." and then "h/a". The ".."
    // is only dropped, it does not remove "a", and dot segments further inside stay.
    while (!inQuery && out.endsWith(u'.')) {
        if (out == u"." || out == u"..") {
            out.clear();
        } else if (out.endsWith(u"/..")) {
            out.chop(3);
        } else if (out.endsWith(u"/.")) {
            out.chop(2);
        } else {
            // A name that merely ends in a dot, such as "h/a.", must leave the loop here or it
            // would never end.
            break;
        }
    }
    return out.isEmpty() ? emptyString : out;
}

QString standardizedStringURL(const Url& self) {
    if (self.isFileURL()) return standardizedPath(self.path());
    return standardizedStringURL(self.absoluteString());
}

QString stringURLWithoutAnchor(const QString& self) {
    const qsizetype hash = self.indexOf(u'#');
    // Only the first "#" is examined, so "p#a#!/b" is still cut to "p".
    if (hash < 0 || QStringView(self).sliced(hash + 1).startsWith(u"!/")) return self;
    return self.left(hash);
}

QString stringURLWithoutAnchor(const Url& self) { return stringURLWithoutAnchor(self.absoluteString()); }

// ---- texts from a URL ----------------------------------------------------------------------------

QString absoluteStringOrPath(const Url& self) { return self.isFileURL() ? self.path() : self.absoluteString(); }

QString absoluteStringWithHostAndPath(const Url& self) {
    return self.isFileURL() ? self.path() : hostAndPath(self, false);
}

QString displayString(const Url& self) { return self.isFileURL() ? self.path() : hostAndPath(self, true); }

QString proposedName(const Url& self) { return self.isFileURL() ? lastPathComponent(self) : hostAndPath(self, true); }

QString title(const Url& self) {
    // Text such as a mail address has no path to take a name from, so it is handled before the
    // last component is asked for.
    if (!self.isFileURL() && !self.resourceSpecifier().startsWith(u'/')) return absoluteStringWithHostAndPath(self);
    const QString last = lastPathComponent(self);
    return last.isEmpty() ? self.host() : last;
}

QString pathExtension(const Url& self) {
    const QString path = self.isFileURL() ? self.path() : self.escapedPath();
    return path.isEmpty() ? emptyString : orvel::pathExtension(path);
}

QString lastPathComponent(const Url& self) {
    const QString path = self.path();
    if (path.isEmpty()) return QString();
    return orvel::lastPathComponent(path);
}

std::optional<QStringList> hostComponents(const Url& self) { return hostComponents(self.host()); }

QString absoluteStringWithoutUserAndPassword(const Url& self) {
    if (self.isFileURL()) return self.path();
    if (self.user().isEmpty() && self.password().isEmpty()) return self.absoluteString();
    const QString scheme = self.scheme();
    if (scheme.isEmpty()) return hostAsWritten(self) + pathWithParamsAndQueryAndFragment(self);
    return format(u"%@://%@%@", scheme, hostAsWritten(self), pathWithParamsAndQueryAndFragment(self));
}

// ---- folders -------------------------------------------------------------------------------------

QString baseDirectory(const Url& self) {
    const QString d = directory(self);
    return d.isEmpty() ? QStringLiteral("/") : d;
}

QString standardizedBaseDirectory(const Url& self) {
    const QString d = directory(self);
    if (d.isEmpty()) return QStringLiteral("/");
    // Standardizing can leave nothing, hence the second fallback to "/".
    const QString standard = standardizedPath(d);
    return standard.isEmpty() ? QStringLiteral("/") : standard;
}

bool isBaseDirectory(const Url& self) {
    if (self.isNull() || self.isFileURL()) return false;
    const QString path = self.escapedPath();
    if (path.isEmpty()) return true;
    // A closing slash outweighs a dot in the name: "/v1.2/" passes on to the query test, while
    // "/v1.2" counts as a page.
    if (!path.endsWith(u'/') && !orvel::pathExtension(path).isEmpty()) return false;
    return self.query().isEmpty() && self.parameterString().isEmpty();
}

// ---- comparisons -----------------------------------------------------------------------------------

bool isHostEqualTo(const Url& self, const Url& other) {
    if (self.isNull() || other.isNull()) return false;
    // File URLs are settled before the hosts are compared, so their host text never matters.
    if (self.isFileURL()) return other.isFileURL();
    if (other.isFileURL()) return false;
    return equalStringsNoCase(self.host(), other.host());
}

bool isEqualToStringURL(const QString& self, const QString& other) {
    const auto normal = [](const QString& text) {
        if (text.isNull()) return text;
        return stringByTrimmingSuffixCharacter(standardizedStringURL(stringURLWithoutAnchor(text)), u'/');
    };
    return equalStringsNoCase(normal(self), normal(other));
}

// ---- copies ---------------------------------------------------------------------------------------

Url URLByAppendingPathComponent(const Url& self, const QString& component) {
    if (component.isEmpty()) return self;
    QString head, rest;
    if (!splitAtPathEnd(self, head, rest)) return {};
    // ";" and "?" would end the path early; "#", "%" and the like are escaped anyway.
    const QString escaped = stringByAddingPercentEscapesToURL(component, TextEncodings::UTF8, QString(), QStringLiteral(";?"));
    if (escaped.isNull()) return {};
    if (!head.endsWith(u'/')) head.append(u'/');
    head.append(escaped);
    if (!escaped.endsWith(u'/')) head.append(u'/');
    return Url::fromString(head + rest);
}

Url URLByDeletingLastPathComponent(const Url& self) {
    QString head, rest;
    if (!splitAtPathEnd(self, head, rest)) return {};
    const QString path = self.escapedPath();
    // An empty path or the root has no segment to remove.
    if (path.isEmpty() || path == u"/") return self;
    QStringView trimmed(path);
    while (trimmed.size() > 1 && trimmed.endsWith(u'/')) trimmed.chop(1);
    // Closing slashes were dropped first, so for "/a/b/" this finds the slash before "b" and not
    // the one behind it.
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    head.chop(path.size());
    if (slash >= 0) head.append(trimmed.first(slash + 1));
    return Url::fromString(head + rest);
}

// ---- file-system paths ----------------------------------------------------------------------------------

QString fileSystemPathPOSIXStyle(const Url& self) { return self.path(); }

QString fileSystemPathHFSStyle(const Url& self) {
    const QString path = self.path();
    return path.isEmpty() ? QString() : HFSPath(path);
}

bool getFSRef(const Url& self, FSRef* ref) {
    // Both early exits leave the caller's reference untouched.
    if (!ref || !self.isFileURL()) return false;
    const QString path = fileSystemPathPOSIXStyle(self);
    return !path.isEmpty() && getFSRef(ref, path);
}

Url URLWithFSRef(const FSRef* ref) {
    const QString path = getPathFromFSRef(ref);
    return path.isNull() ? Url() : Url::fileURLWithPath(path);
}

// ---- texts from URL text ------------------------------------------------------------------------------

std::optional<QStringList> hostComponents(const QString& self) {
    // Splitting empty text would give a list with one empty label, so it is answered with no list.
    // Empty labels inside are kept: "a..b" gives three.
    if (self.isEmpty()) return std::nullopt;
    return self.split(u'.');
}

QString stringURLPathExtension(const QString& self) {
    if (self.size() <= 1) return QString();
    QStringView path(self);
    // Text starting with "." or "/" is taken as a path already, so no scheme is looked for.
    if (self[0] != u'.' && self[0] != u'/') {
        const qsizetype scheme = self.indexOf(u"://");
        if (scheme >= 0) {
            const qsizetype start = findOneOf(self, u"/?", scheme + 3);
            if (start == NotFound) return QString();
            path = path.sliced(start);
        }
    }
    const QString extension = orvel::pathExtension(path.toString());
    if (extension.isEmpty()) return QString();
    // The query was still attached when the extension was taken, so "/a.tar?x=1" arrives here as
    // "tar?x=1" and is cut to "tar". A delimiter in first place means there is no extension.
    const qsizetype cut = findOneOf(extension, u"?&;=#");
    if (cut == 0) return QString();
    return cut == NotFound ? extension : extension.left(cut);
}

bool stringURLMatchingExtensions(const QString& self, const QStringList& extensions) {
    const QString extension = stringURLPathExtension(self);
    // Text without an extension matches nothing, whatever the list holds.
    return !extension.isNull() && containsStringNoCase(extensions, extension);
}

QString stringByAbbreviatingFileURL(const QString& self) {
    if (self.startsWith(u"file://localhost/")) return self.mid(16);
    if (self.startsWith(u"file:///")) return self.mid(7);
    return self;
}

}  // namespace orvel
