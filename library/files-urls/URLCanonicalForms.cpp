/*
 * Turns URLs into two kinds of text: comparable forms, in which addresses of the same page become
 * equal, and mirror paths, under which a page is filed in a folder. The comparable forms are built
 * from small text passes that find a parameter by its name, cut it out with one delimiter and
 * repeat until nothing matches. Mirror paths are built as a list of components from host, path,
 * parameters and query; each is cut to what a file name may hold, then they are joined under the
 * folder. A last check returns a null string for a path that would leave the folder. The overloads
 * for Url take the text from the URL and hand it to the string versions, with file URLs reduced to
 * their path.
 */
#include "files-urls/URLCanonicalForms.h"

#include "files-urls/LinkAcceptance.h"
#include "files-urls/URLComponents.h"
#include "files-urls/URLEscapes.h"
#include "text/BufferPrimitives.h"
#include "text/CRC32.h"
#include "text/CharacterTables.h"
#include "text/PathComponents.h"
#include "text/PathStrings.h"
#include "text/StringEditing.h"
#include "text/StringPredicates.h"

#include <algorithm>
#include <initializer_list>

namespace orvel {

namespace {

// The component limit of the mirror paths: units (with the extension's room) as the
// stored format fixes it, and the bytes a Linux file name may hold.
constexpr qsizetype MaxComponentUnits = 250;
// The 250 units of a component less the 8 digits of the CRC that marks a cut one.
constexpr qsizetype KeptComponentUnits = 242;
constexpr qsizetype MaxComponentBytes = 255;
constexpr qsizetype CRCDigits = 8;

// ---- parameters -------------------------------------------------------------------------------------

bool isDelimiter(QChar c) { return c == u'&' || c == u';' || c == u'?'; }

// The index of the delimiter in front of `name` when its first occurrence follows
// one; NotFound otherwise (a later occurrence is not looked at).
qsizetype delimiterBefore(const QString& text, QStringView name, bool caseSensitive) {
    const qsizetype at = text.indexOf(name, 0, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
    // In "p?sid=1" the name "sid=" is found at 2 and the result is 1. In "p?xsid=1&sid=2" the
    // first hit follows "x", so the result is NotFound.
    if (at <= 0 || !isDelimiter(text[at - 1])) return NotFound;
    return at - 1;
}

// Where the parameter after the delimiter at `d` ends: the next "&" or "?", or for a
// ";" parameter also the next ";". NotFound when it runs to the end.
qsizetype parameterEnd(const QString& text, qsizetype d) {
    // After "&" or "?" a ";" belongs to the value: from the "?" in "?a=1;b=2&c=3" the parameter
    // ends at "&", while from the ";" it would be "b=2".
    return findOneOf(text, text[d] == u';' ? u";&?" : u"&?", d + 1);
}

// Removes the parameter after the delimiter at `d` with its trailing delimiter; the
// last parameter goes with the delimiter in front of it.
void removeParameter(QString& text, qsizetype d) {
    const qsizetype e = parameterEnd(text, d);
    // "p?a=1&b=2" with d at 1 has its end at 5 and loses "a=1&", giving "p?b=2", so the delimiter
    // in front stays for the next parameter. A text that ends in the trailing delimiter, such as
    // "p?a=1&", takes the other branch and becomes "p".
    if (e != NotFound && e + 1 < text.size()) {
        text.remove(d + 1, e - d);
    } else {
        text.truncate(d);
    }
}

struct ParameterName {
    QStringView name;
    bool caseSensitive;
};

// Removes the first present name of the list; false when none is present.
bool removeFirstPresent(QString& text, std::initializer_list<ParameterName> names) {
    for (const ParameterName& n : names) {
        const qsizetype d = delimiterBefore(text, n.name, n.caseSensitive);
        if (d == NotFound) continue;
        removeParameter(text, d);
        return true;
    }
    return false;
}

// ---- session identifiers ------------------------------------------------------------------------------

// Which groups of noise parameters a page kind carries.
struct PageKind {
    bool piAndCache = false;
    bool cmpAndAtt = false;
    bool lsrc = false;
    bool topicParameters = false;
};

// The tests look for the extension together with its "?", anywhere in the text and in any case.
// The first match decides, so a text with both ".html?" and ".php?" counts as the former.
PageKind pageKind(const QString& text) {
    const auto has = [&](QStringView s) { return containsSubstring(text, s, false); };
    if (has(u".html?") || has(u".htm?")) return {true, true, false, false};
    if (has(u".php?")) return {true, false, true, stringURLIsTopicOrThread(text)};
    if (has(u".asp?") || has(u".aspx?")) return {false, false, true, false};
    return {};
}

// One pass of the session-identifier rule; true when it removed a parameter.
bool removeOneSessionParameter(QString& text, const PageKind& kind, bool& identifierMark) {
    // Each identifier name below ends in "id=", so this one test spares the separate searches.
    if (containsSubstring(text, u"id=", false)) {
        if (removeFirstPresent(text, {{u"phpsessionid=", false},
                                      {u"phpsessid=", false},
                                      {u"jsessionid=", false},
                                      {u"jsessid=", false},
                                      {u"sessionid=", false},
                                      {u"wgsessid=", false},
                                      {u"sessid=", false},
                                      {u"affid=", true},
                                      {u"REFFID=", true}})) {
            // The mark is kept by the caller between passes: once set, "random=" counts as noise
            // in the later passes too.
            identifierMark = true;
            return true;
        }
        qsizetype d = NotFound;
        // The first of these names found after a delimiter is the only one examined: with
        // "?cid=12&sid=ab" the numeric "cid=" is kept and "sid=" is not reached.
        for (QStringView name : {u"cid=", u"p_sid=", u"sid="}) {
            d = delimiterBefore(text, name, true);
            if (d != NotFound) break;
        }
        if (d == NotFound) {
            // An "id=" that belongs to none of the names, such as "?id=5", also sets the mark,
            // though nothing is removed for it.
            identifierMark = true;
        } else {
            // A value holding a letter is an identifier; plain numbers are often real
            // parameters (a category, a site). The look starts 4 units after the
            // delimiter, the "=" of the short names.
            const qsizetype end = std::min(parameterEnd(text, d), text.size());
            const qsizetype from = d + 4;
            if (from < end && containsCharacterPartOfCharacterSetRep(QStringView(text).sliced(from, end - from),
                                                                     alphaCharacterSetRep())) {
                removeParameter(text, d);
                return true;
            }
        }
    } else if (kind.topicParameters && containsSubstring(text, u"&p=", true)) {
        const qsizetype d = delimiterBefore(text, u"s=", true);
        if (d != NotFound) {
            removeParameter(text, d);
            return true;
        }
    }
    // Rebuilt on each call, since the last switch depends on the mark as this pass has left it.
    // The other switches come from the page kind or are always on.
    const struct {
        QStringView name;
        bool caseSensitive;
        bool switchedOn;
    } noise[] = {{u"ccbill=", true, true},
                 {u"nats=", true, true},
                 {u"_fb_noscript=", true, true},
                 {u"pi=", true, kind.piAndCache},
                 {u"cache=", false, kind.piAndCache},
                 {u"CMP=", true, kind.cmpAndAtt},
                 {u"ATT=", true, kind.cmpAndAtt},
                 {u"lsrc=", false, kind.lsrc},
                 {u"highlight=", false, kind.topicParameters},
                 {u"hilit=", true, kind.topicParameters},
                 {u"random=", false, identifierMark}};
    for (const auto& n : noise) {
        if (!n.switchedOn) continue;
        const qsizetype d = delimiterBefore(text, n.name, n.caseSensitive);
        if (d == NotFound) continue;
        removeParameter(text, d);
        return true;
    }
    return false;
}

// ---- mirror paths --------------------------------------------------------------------------------------

QString crcSuffixed(QStringView kept, QStringView whole) {
    return kept.toString().append(QStringLiteral("%1").arg(crc32(whole), int(CRCDigits), 16, QChar(u'0')));
}

// The component kept to the limit, with room for "." and `extension` after it.
QString limitedComponent(const QString& component, QStringView extension) {
    const qsizetype roomUnits = extension.isEmpty() ? 0 : extension.size() + 1;
    const qsizetype roomBytes = extension.isEmpty() ? 0 : utf8Size(extension) + 1;
    if (component.size() + roomUnits <= MaxComponentUnits && utf8Size(component) + roomBytes <= MaxComponentBytes) {
        return component;
    }
    QString kept = component.left(std::max<qsizetype>(0, KeptComponentUnits - roomUnits));
    // The cut may fall inside a surrogate pair; the lone first half is dropped so that the name
    // stays valid text.
    if (!kept.isEmpty() && kept.back().isHighSurrogate()) kept.chop(1);
    shortenToBytes(kept, MaxComponentBytes - CRCDigits - roomBytes);
    return crcSuffixed(kept, component);
}

// A host label or host is one component: a "/" that escapes decoded into it would add levels.
QString hostComponent(const QString& host) { return stringByReplacingCharacter(host, u'/', u'-'); }

// ";" and the parameters, "?" and the query, each when non-empty and with "/" made "-".
void appendParametersAndQuery(QString& path, const Url& url) {
    const QString parameters = stringByReplacingCharacter(url.parameterString(), u'/', u'-');
    const QString query = stringByReplacingCharacter(url.query(), u'/', u'-');
    if (!parameters.isEmpty()) path.append(u';').append(parameters);
    if (!query.isEmpty()) path.append(u'?').append(query);
}

// A null folder counts as an empty one.
QString joinedPath(const QString& folder, const QStringList& components) {
    QString path = folder.isNull() ? emptyString : folder;
    for (const QString& component : components) path = stringByAppendingPathComponent(path, component);
    return path;
}

// Whether a mirror path lies strictly inside its folder once both are standardized.
// Without folder the path must be relative and must not climb.
bool liesInFolder(const QString& path, const QString& folder) {
    if (path.isEmpty()) return false;
    if (folder.isEmpty()) {
        return !path.startsWith(u'/') && !path.startsWith(u'~') && !pathComponents(path).contains(u".."_qs);
    }
    // Both sides are standardized first, so that they are compared in the same form. The folder
    // itself is refused as well, because a mirror path must name something within it.
    const QString inside = standardizedPath(path);
    const QString base = standardizedPath(folder);
    return inside != base && pathIsInDirectory(inside, base);
}

// The components of a standardized path, each kept to the limit.
QStringList limitedPathComponents(const QString& path) {
    QStringList components;
    for (const QString& c : standardizedPathComponents(path)) {
        // The root "/" is dropped because the components are placed under a folder; "." and ".."
        // name no file.
        if (c != u"/" && c != u"." && c != u"..") components.append(limitedComponent(c, {}));
    }
    return components;
}

}  // namespace

QString defaultPathComponent() { return QStringLiteral("index.html"); }

// ---- hosts turned around ------------------------------------------------------------------------------

QString invertedHost(const QString& self) {
    if (self.isEmpty()) return QString();
    QStringList labels = self.toLower().split(u'.');
    std::reverse(labels.begin(), labels.end());
    return labels.join(u'.');
}

// A maxComponents of 0 means no limit. Otherwise the surplus labels are joined into the last
// component: "a.b.example.com" with a limit of 3 gives "com", "example" and "b.a", and a limit of
// 1 gives the whole inverted host.
QStringList invertedHostComponents(const QString& self, quint64 maxComponents) {
    if (self.isEmpty()) return {};
    QStringList labels = self.toLower().split(u'.', Qt::SkipEmptyParts);
    std::reverse(labels.begin(), labels.end());
    if (maxComponents != 0 && static_cast<quint64>(labels.size()) > maxComponents) {
        const qsizetype kept = static_cast<qsizetype>(maxComponents) - 1;
        const QString rest = labels.mid(kept).join(u'.');
        labels.resize(kept);
        // Joined labels can outgrow a file name, so the result is limited at once. Labels that
        // were not joined are returned uncut.
        labels.append(limitedComponent(rest, {}));
    }
    return labels;
}

QString stringByAppendingInvertedHostComponents(const QString& self, quint64 maxComponents, const QString& path) {
    if (path.isNull()) return path;
    QString result = path;
    for (const QString& component : invertedHostComponents(self, maxComponents)) {
        result = stringByAppendingPathComponent(result, component);
    }
    return result;
}

QString stringByAppendingInvertedHostComponentsToPath(const QString& self, const QString& path) {
    // NotFound serves as a limit no host reaches, so each label stays a component of its own.
    return stringByAppendingInvertedHostComponents(self, NotFound, path);
}

QString invertedHost(const Url& self) { return invertedHost(self.host()); }

QStringList invertedHostComponents(const Url& self, quint64 maxComponents) {
    return invertedHostComponents(self.host(), maxComponents);
}

// ---- comparable URL text ---------------------------------------------------------------------------------

QString stringURLWithoutScheme(const QString& self) {
    const qsizetype colon = findOneOf(self, u":/;?", 0);
    if (colon == NotFound || self[colon] != u':') return self;
    qsizetype start = colon + 1;
    while (start < self.size() && self[start] == u'/') ++start;
    return start == self.size() ? emptyString : self.mid(start);
}

QString stringURLByRemovingIndexPages(const QString& self) {
    // The shortest endings, such as "/index.htm", have 10 units, so nothing shorter can match.
    if (self.size() <= 9 || !containsSubstring(self, u"/index.", false)) return self;
    for (QStringView ending : {u"/index.shtml", u"/index.phtml", u"/index.jhtml", u"/index.html", u"/index.htm",
                               u"/index.php", u"/index.chm", u"/index.asp", u"/index.cgi"}) {
        if (hasSuffixNoCase(self, ending)) return self.chopped(ending.size());
    }
    return self;
}

// Walks from "=" to "=", removing each key whose value is empty. "p?a=&b=2" finds "=" at 3 and the
// "?" at 1, removes "a=&" and goes on from 2 in "p?b=2".
QString stringURLByRemovingEmptyParams(const QString& self) {
    if (self.isNull()) return self;
    QString text = self;
    qsizetype p = 0;
    while (p < text.size()) {
        const qsizetype q = findCharacter(text, u'=', p);
        if (q == NotFound) break;
        const bool emptyValue = q + 1 == text.size() || QStringView(u"&;?").contains(text[q + 1]) || text[q + 1] == QChar(0);
        if (!emptyValue || q == 0) {
            p = q + 1;
            continue;
        }
        // The key runs back to a delimiter; the unit right before "=" is part of it.
        qsizetype k = q - 2;
        while (k >= 0 && !isDelimiter(text[k]) && text[k] != u'=') --k;
        // With no delimiter in front it is not a parameter. Meeting another "=" first means this
        // one belongs to a value, as the padding in "?t=ab==", which must survive.
        if (k < 0 || text[k] == u'=') {
            p = q + 1;
            continue;
        }
        const qsizetype r = q + 2;
        if (r < text.size()) {
            text.remove(k + 1, r - (k + 1));
        } else {
            // The empty parameter is the last one, so its leading delimiter goes too: "p?b=2&a="
            // becomes "p?b=2".
            text.truncate(k);
        }
        // The rest of the text has moved up to k + 1, so the search resumes there.
        p = k + 1;
    }
    replaceString(text, u"?&", u"?");
    return text;
}

// The name is matched, in any case, as the start of a parameter, not as its whole key: "id" also
// removes "idx=1", while "id=" leaves it alone.
QString stringURLByRemovingQueryParam(const QString& self, const QString& name) {
    if (self.isEmpty() || name.isNull() || !containsSubstring(self, name, false)) return self;
    QString text = self;
    for (;;) {
        const qsizetype d = delimiterBefore(text, name, false);
        if (d == NotFound) break;
        removeParameter(text, d);
        if (text.isEmpty() || !containsSubstring(text, name, false)) break;
    }
    return text;
}

// Only the listed names are removed; any other "utm_" parameter stays, and the loop ends when none
// of the listed ones is found after a delimiter.
QString stringURLByRemovingAnalytics(const QString& self) {
    if (self.isEmpty() || !containsSubstring(self, u"utm_", false)) return self;
    QString text = self;
    while (removeFirstPresent(text, {{u"utm_source=", false},
                                     {u"utm_medium=", false},
                                     {u"utm_campaign=", false},
                                     {u"utm_term=", false},
                                     {u"utm_content=", false},
                                     {u"utm_nooverride=", false}})) {
        if (text.isEmpty() || !containsSubstring(text, u"utm_", false)) break;
    }
    return text;
}

QString stringURLByRemovingSessionIDs(const QString& self) {
    if (self.isEmpty()) return self;
    // Taken from the untouched text, because a removal can delete the "?" that the page kind is
    // recognized by.
    const PageKind kind = pageKind(self);
    QString text = self;
    bool identifierMark = false;
    // Ends because each pass that returns true has shortened the text.
    while (removeOneSessionParameter(text, kind, identifierMark)) {
    }
    // Sign-in and sign-up pages and embedded widgets are the same page whatever follows.
    for (bool cut = true; cut;) {
        cut = false;
        for (const auto& [marker, kept] : {std::pair{QStringView(u"/login?"), 6}, std::pair{QStringView(u"/register?"), 9},
                                           std::pair{QStringView(u".html?widgetType="), 5}}) {
            const qsizetype at = text.indexOf(marker);
            if (at < 0) continue;
            text.truncate(at + kept);
            cut = true;
        }
    }
    return text;
}

QString simplifiedStringURLByRemovingSessionIDs(const QString& self, bool sessionIDs, bool analytics,
                                                bool indexPages, bool emptyParams, bool anchors) {
    QString t = stringByReplacingStandardPercentEscapesOfURL(self);
    if (anchors) t = stringURLWithoutAnchor(t);
    t = standardizedStringURL(t);
    if (sessionIDs) t = stringURLByRemovingSessionIDs(t);
    if (analytics) t = stringURLByRemovingAnalytics(t);
    if (emptyParams) t = stringURLByRemovingEmptyParams(t);
    // Index pages come after the parameters, since "/index.html" is recognized only at the end of
    // the text.
    if (indexPages) {
        if (sessionIDs && t.size() > 14 && t.endsWith(u"/?page=main.php")) {
            // Removes "?page=main.php", 14 units; the slash left behind goes with the trimming
            // below.
            t.chop(14);
        } else {
            t = stringURLByRemovingIndexPages(t);
        }
    }
    if (hasPrefixNoCase(t, u"http://www.")) {
        t = QStringLiteral("http://").append(QStringView(t).sliced(11));
    } else if (hasPrefixNoCase(t, u"https://www.")) {
        t = QStringLiteral("http://").append(QStringView(t).sliced(12));
    } else if (hasPrefixNoCase(t, u"https:")) {
        t = QStringLiteral("http:").append(QStringView(t).sliced(6));
    }
    t = stringByTrimmingSuffixCharacter(t, u'/');
    return t.isNull() ? t : t.toLower();
}

QString simplifiedStringURL(const QString& self) {
    return simplifiedStringURLByRemovingSessionIDs(self, true, true, true, true, true);
}

namespace {

// A file URL's canonical text is its standardized path, whatever the form asked for.
template <typename TextForm>
QString canonicalText(const Url& self, TextForm form) {
    if (self.isFileURL()) return standardizedPath(self.path());
    return form(self.absoluteString());
}

}  // namespace

QString stringURLByRemovingSessionIDs(const Url& self) {
    // The lambda picks the string overload; the bare function name is ambiguous as a template
    // argument.
    return canonicalText(self, [](const QString& t) { return stringURLByRemovingSessionIDs(t); });
}

QString stringURLByRemovingEmptyParams(const Url& self) {
    return canonicalText(self, [](const QString& t) { return stringURLByRemovingEmptyParams(t); });
}

QString stringURLByRemovingAnalytics(const Url& self) {
    return canonicalText(self, [](const QString& t) { return stringURLByRemovingAnalytics(t); });
}

QString stringURLByRemovingIndexPages(const Url& self) {
    return canonicalText(self, [](const QString& t) { return stringURLByRemovingIndexPages(t); });
}

QString simplifiedStringURL(const Url& self) {
    return canonicalText(self, [](const QString& t) { return simplifiedStringURL(t); });
}

QString simplifiedStringURLByRemovingSessionIDs(const Url& self, bool sessionIDs, bool analytics, bool indexPages,
                                                bool emptyParams, bool anchors) {
    return canonicalText(self, [&](const QString& t) {
        return simplifiedStringURLByRemovingSessionIDs(t, sessionIDs, analytics, indexPages, emptyParams, anchors);
    });
}

QString stringURLByRemovingQueryParam(const Url& self, const QString& name) {
    return canonicalText(self, [&](const QString& t) { return stringURLByRemovingQueryParam(t, name); });
}

// ---- mirror paths ---------------------------------------------------------------------------------------

QString invertedPathRelativeToDirectory(const Url& self, const QString& folder, bool removeSessionIDs,
                                        const QString& pathExtension, quint64 maxHostComponents,
                                        quint64 maxPathComponents, bool caseInsensitive) {
    if (self.isNull()) return QString();
    // A cut component needs at least its CRC besides the extension.
    if (pathExtension.size() >= KeptComponentUnits ||
        (!pathExtension.isEmpty() && utf8Size(pathExtension) + 1 + CRCDigits > MaxComponentBytes)) {
        return QString();
    }
    // Applies to the path and its tail; host labels come lowercased in any case.
    const auto cased = [&](const QString& s) { return caseInsensitive ? s.toLower() : s; };

    QStringList components;
    if (self.isFileURL()) {
        components = standardizedPathComponents(cased(self.path()));
    } else {
        QString path = fullPath(self);
        QString tail;
        appendParametersAndQuery(tail, self);
        if (removeSessionIDs && !tail.isEmpty()) {
            // This query names the main page, so it is filed like the bare directory.
            if (tail == u"?page=main.php") {
                tail.clear();
            } else {
                // Only the tail is passed, so an extension in the path, such as ".php", does not
                // switch on its group of noise parameters.
                tail = stringURLByRemovingSessionIDs(tail);
            }
        }
        path.append(tail);
        for (const QString& label : invertedHostComponents(self, maxHostComponents)) {
            components.append(hostComponent(label));
        }
        if (!path.isEmpty()) {
            components.append(standardizedPathComponents(cased(path)));
            // A directory needs a file name of its own. The tail is tested after the session
            // removal, so "/dir/?phpsessid=1" is filed as "/dir/index.html" as well.
            if (isBaseDirectory(self) || (tail.isEmpty() && path.endsWith(u'/'))) {
                components.append(defaultPathComponent());
            }
        } else {
            components.append(defaultPathComponent());
        }
    }
    // Dropped before the limit is applied, so that they use up no place and no ".." can climb.
    components.removeIf([](const QString& c) { return c == u"/" || c == u"." || c == u".."; });
    if (components.isEmpty()) return QString();

    // The limit counts host labels and path together, and 0 means none. With 3, the components
    // com, example, a, b and c.html become com, example and a-b-c.html; "-" is used because "/"
    // would bring the levels back.
    if (maxPathComponents != 0 && static_cast<quint64>(components.size()) > maxPathComponents) {
        const qsizetype kept = static_cast<qsizetype>(maxPathComponents) - 1;
        const QString rest = components.mid(kept).join(u'-');
        components.resize(kept);
        components.append(rest);
    }
    for (qsizetype i = 0; i < components.size(); ++i) {
        const bool last = i + 1 == components.size();
        // Only the last component receives the extension, so only there is room set aside for it.
        components[i] = limitedComponent(components[i], last ? QStringView(pathExtension) : QStringView());
    }

    QString result = joinedPath(folder, components);
    if (!pathExtension.isEmpty()) result = stringByAppendingPathExtension(result, pathExtension);
    return liesInFolder(result, folder) ? result : QString();
}

QString invertedPathRelativeToDirectory(const Url& self, const QString& folder) {
    // Session identifiers are removed, the path is lowercased, no extension is added, and NotFound
    // leaves both counts unlimited.
    return invertedPathRelativeToDirectory(self, folder, true, QString(), NotFound, NotFound, true);
}

QString invertedPathRelativeToDirectory(const Url& self, const QString& folder, const QString& pathExtension) {
    return invertedPathRelativeToDirectory(self, folder, true, pathExtension, NotFound, NotFound, true);
}

// Unlike the inverted form, this keeps the host as a single level and leaves session identifiers
// and letter case alone. The two flags have no effect on a file URL, whose path is placed directly
// under the folder.
QString pathRelativeToDirectory(const Url& self, const QString& folder, bool simplified,
                                bool addDefaultPathComponent) {
    if (self.isNull()) return QString();
    QString result;
    if (self.isFileURL()) {
        result = joinedPath(standardizedPath(folder), limitedPathComponents(self.path()));
    } else {
        const QString host = self.host();
        if (host.isNull()) return QString();
        QStringList hostLevel;
        // A host that is empty, "." or ".." would add no level or the wrong one, so it is left
        // out.
        if (host != u"" && host != u"." && host != u"..") hostLevel.append(limitedComponent(hostComponent(host), {}));

        QString path = fullPath(self);
        appendParametersAndQuery(path, self);
        // The path is standardized by itself, so no ".." of it climbs into the folder.
        const QString standardized = standardizedPath(path);
        if (simplified) {
            // The path with its parameters and query becomes one file name, so all pages of a host
            // lie side by side in its folder.
            QString name = stringByCreatingFileSystemRepresentation(stringByCreatingFilename(standardized));
            if (name.isEmpty()) name = defaultPathComponent();
            result = joinedPath(folder, hostLevel + QStringList{name});
        } else {
            QStringList components = hostLevel;
            if (!path.isEmpty()) {
                components.append(limitedPathComponents(standardized));
                if (addDefaultPathComponent && isBaseDirectory(self)) components.append(defaultPathComponent());
            } else {
                // An empty path always gets the default page, whether or not
                // addDefaultPathComponent is set.
                components.append(defaultPathComponent());
            }
            result = standardizedPath(joinedPath(folder, components));
        }
    }
    return liesInFolder(result, folder) ? result : QString();
}

}  // namespace orvel
