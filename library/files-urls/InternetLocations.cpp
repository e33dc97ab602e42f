/*
 * Writes small files that hold one URL and reads the URL back. Both createInternetLocation
 * overloads reduce their argument to text and a type code for writeInternetLocation, while
 * createURL ends in writeShortcut. For reading, resolveInternetLocation checks the extension or
 * type code, then sends the file either to the shortcut parser or to the reader of fork and
 * property list. The scheme tests for type codes and for extensions stand in separate functions,
 * so a new kind of location must be added to each.
 */
#include "files-urls/InternetLocations.h"

#include "files-urls/FileAttributes.h"
#include "files-urls/FileSystemCalls.h"
#include "links/URLClassification.h"
#include "platform/PropertyList.h"
#include "text/PathComponents.h"
#include "text/StringCreation.h"
#include "text/StringEditing.h"
#include "text/StringPredicates.h"
#include "text/TextLines.h"

#include <cstring>
#include <initializer_list>

namespace orvel {

namespace {

constexpr OSType TEXTType = fourCharCode("TEXT");
constexpr OSType urlType = fourCharCode("url ");
constexpr OSType dragType = fourCharCode("drag");
constexpr qint16 URLResourceID = 256;
constexpr qint16 DragResourceID = 128;

const QString URLKey = QStringLiteral("URL");

bool isAnyOfNoCase(const QString& text, std::initializer_list<QStringView> names) {
    for (QStringView name : names)
        if (isEqualToStringNoCase(text, name)) return true;
    return false;
}

// The first match wins. A scheme in none of the lists, vnc for one, gets the general code 'ilge'.
OSType typeCodeForURL(const Url& url) {
    const QString scheme = url.scheme();
    if (url.isFileURL()) return fourCharCode("ilfi");
    if (isAnyOfNoCase(scheme, {u"http", u"https"})) return fourCharCode("ilht");
    if (isAnyOfNoCase(scheme, {u"ftp", u"sftp", u"ftps"})) return fourCharCode("ilft");
    if (isAnyOfNoCase(scheme, {u"news", u"nntp"})) return fourCharCode("ilnw");
    if (isAnyOfNoCase(scheme, {u"mailto"})) return fourCharCode("ilma");
    return fourCharCode("ilge");
}

OSType typeCodeForText(const QString& text) {
    if (isFileStringURL(text)) return fourCharCode("ilfi");
    if (isHTTPStringURL(text)) return fourCharCode("ilht");
    if (isFTPStringURL(text)) return fourCharCode("ilft");
    if (isNewsStringURL(text)) return fourCharCode("ilnw");
    if (isMailStringURL(text)) return fourCharCode("ilma");
    return fourCharCode("ilge");
}

// The index of the two URL resources, numbers in this processor's byte order.
QByteArray dragIndex() {
    constexpr qsizetype HeaderSize = 32, EntrySize = 24;
    // The buffer is 32 + 2 * 24 = 80 bytes, zeroed so that fields not set below read as 0. The
    // entries start at bytes 32 and 56, each with the type at its start and the resource number 6
    // bytes in, at 38 and 62.
    QByteArray drag(HeaderSize + 2 * EntrySize, '\0');
    auto put32 = [&](qsizetype at, quint32 v) { std::memcpy(drag.data() + at, &v, 4); };
    auto put16 = [&](qsizetype at, quint16 v) { std::memcpy(drag.data() + at, &v, 2); };
    put32(0, 1);
    put16(26, 2);
    const OSType types[] = {TEXTType, urlType};
    for (qsizetype i = 0; i < 2; ++i) {
        put32(HeaderSize + i * EntrySize, types[i]);
        put16(HeaderSize + i * EntrySize + 6, quint16(URLResourceID));
    }
    return drag;
}

// Path and text are checked before anything is written, but later steps are not undone: when the
// fork cannot be opened the answer is false, yet the property list is already on disk. A type code
// that could not be set does not stop the fork from being written; it only makes the final answer
// false.
bool writeInternetLocation(const QString& text, OSType typeCode, const QString& path) {
    if (path.isEmpty()) return false;
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty()) return false;
    if (!writePropertyListToFile(QVariantMap{{URLKey, text}}, path, true)) return false;
    // The small type record goes before the fork: file systems that keep all of a
    // file's attributes in one block would otherwise have no room left for it.
    const bool typed = setFileHFSTypeCode(typeCode, path);
    std::unique_ptr<ResourceFork> fork = ResourceFork::resourceForkForWritingAtPath(path);
    if (!fork) return false;
    // A long URL may not fit in the fork; the property list still holds it.
    fork->addData(bytes, TEXTType, URLResourceID);
    fork->addData(bytes, urlType, URLResourceID);
    fork->addData(dragIndex(), dragType, DragResourceID);
    return typed;
}

bool writeShortcut(const QString& text, const QString& path) {
    if (text.isNull() || path.isEmpty()) return false;
    return writeToFile(QStringLiteral("[InternetShortCut]\nURL=") + text + u'\n', path, true, TextEncodings::UTF8);
}

// Links are followed, so the target's kind and size count. The test comes before the content is
// read because a pipe can block and a device may never end; a file of exactly 1,048,576 bytes
// still passes.
bool smallRegularFile(const QString& path) {
    struct stat st {};
    return statPath(path, st, true) && S_ISREG(st.st_mode) && st.st_size <= MaxInternetLocationFileSize;
}

QString resolveShortcut(const QString& path, bool urlExtension) {
    if (!smallRegularFile(path)) return QString();
    const QString text = stringWithContentsOfFile(path, TextEncodings::UTF8);
    if (text.isNull()) return QString();
    const QStringList all = lines(text);
    // The first line starting with "URL=" in any case wins, whatever section it stands in; "url= x
    // " gives "x".
    for (const QString& line : all)
        if (hasPrefixNoCase(line, u"URL=")) return stringByTrimmingWhiteSpaces(line.mid(4));
    // Without such a line, a one-line file is taken as the bare URL, but only under the url
    // extension; a file known by its 'LINK' type alone gives null.
    if (all.size() == 1 && urlExtension) {
        const QString only = stringByTrimmingWhiteSpaces(all.first());
        if (!only.isEmpty()) return only;
    }
    return QString();
}

// The fork wins over the property list, and its 'url ' resource over 'TEXT'. Fork bytes that give
// no text are passed over, not taken as failure, so the property list still gets its turn.
QString resolveFromForkOrPropertyList(const QString& path) {
    if (std::unique_ptr<ResourceFork> fork = ResourceFork::resourceForkForReadingAtPath(path)) {
        QByteArray bytes = fork->firstDataForType(urlType);
        if (bytes.isNull()) bytes = fork->firstDataForType(TEXTType);
        if (!bytes.isNull()) {
            const QString text = stringWithData(bytes, TextEncodings::UTF8);
            if (!text.isNull()) return text;
        }
    }
    if (!smallRegularFile(path)) return QString();
    const QVariant list = propertyListFromFile(path);
    // A property list can have other shapes: its top must be a map and its "URL" entry a string,
    // or the answer is null.
    if (list.typeId() != QMetaType::QVariantMap) return QString();
    const QVariant url = list.toMap().value(URLKey);
    return url.typeId() == QMetaType::QString ? url.toString() : QString();
}

}  // namespace

bool createInternetLocation(const Url& url, const QString& path) {
    if (url.isNull()) return false;
    return writeInternetLocation(url.absoluteString(), typeCodeForURL(url), path);
}

bool createInternetLocation(const QString& url, const QString& path) {
    if (url.isNull()) return false;
    return writeInternetLocation(url, typeCodeForText(url), path);
}

bool createURL(const Url& url, const QString& path) {
    return !url.isNull() && writeShortcut(url.absoluteString(), path);
}

bool createURL(const QString& url, const QString& path) { return writeShortcut(url, path); }

// One match is enough, and a type that is no known code still leaves the extension to decide. So
// "WEBLOC" with a null type passes, and so does "'ilat'" with a null extension.
bool isInternetLocationExtension(const QString& extension, const QString& type) {
    static const OSType codes[] = {fourCharCode("ilht"), fourCharCode("ilft"), fourCharCode("ilfi"),
                                   fourCharCode("ilma"), fourCharCode("ilnw"), fourCharCode("ilaf"),
                                   fourCharCode("ilat"), fourCharCode("ilns"), fourCharCode("ilge"),
                                   fourCharCode("ilvn"), fourCharCode("LINK")};
    if (!type.isNull()) {
        const OSType code = HFSTypeCodeFromFileType(type);
        for (OSType known : codes)
            if (code == known) return true;
    }
    return !extension.isNull() &&
           isAnyOfNoCase(extension, {u"webloc", u"mailloc", u"ftploc", u"inetloc", u"newsloc", u"fileloc", u"vncloc",
                                     u"url"});
}

bool isInternetLocationFile(const QString& path) {
    if (path.isEmpty()) return false;
    return isInternetLocationExtension(pathExtension(path), HFSTypeOfFile(path));
}

QString resolveInternetLocation(const QString& path) {
    if (!isInternetLocationFile(path)) return QString();
    const bool urlExtension = isEqualToStringNoCase(pathExtension(path), u"url");
    // The extension outranks the type code: a file ending in .url is parsed as a shortcut even
    // when its code is 'ilht'. The 'LINK' comparison includes the quotes of the type's text form.
    if (urlExtension || HFSTypeOfFile(path) == u"'LINK'") return resolveShortcut(path, urlExtension);
    return resolveFromForkOrPropertyList(path);
}

// Unlike typeCodeForURL, this tells vnc apart from the schemes that fall through to the general
// kind.
QString pathExtensionForInternetLocation(const Url& url) {
    if (url.isNull()) return QString();
    const QString scheme = url.scheme();
    if (url.isFileURL()) return QStringLiteral("fileloc");
    if (isAnyOfNoCase(scheme, {u"http", u"https"})) return QStringLiteral("webloc");
    if (isAnyOfNoCase(scheme, {u"ftp", u"sftp", u"ftps"})) return QStringLiteral("ftploc");
    if (isAnyOfNoCase(scheme, {u"mailto"})) return QStringLiteral("mailloc");
    if (isAnyOfNoCase(scheme, {u"news", u"nntp"})) return QStringLiteral("newsloc");
    if (isAnyOfNoCase(scheme, {u"vnc"})) return QStringLiteral("vncloc");
    return QStringLiteral("inetloc");
}

QString pathExtensionForInternetLocation(const QString& url) {
    if (url.isEmpty()) return QString();
    if (isFileStringURL(url)) return QStringLiteral("fileloc");
    if (isHTTPStringURL(url)) return QStringLiteral("webloc");
    if (isFTPStringURL(url)) return QStringLiteral("ftploc");
    if (isNewsStringURL(url)) return QStringLiteral("newsloc");
    if (isMailStringURL(url)) return QStringLiteral("mailloc");
    if (hasPrefixNoCase(url, u"vnc://")) return QStringLiteral("vncloc");
    return QStringLiteral("inetloc");
}

// Holds the 11 codes and 8 extensions that isInternetLocationExtension accepts, plus "URL" in
// capitals; a kind added there belongs here too.
QStringList InternetLocationTypes() {
    return {QStringLiteral("'ilht'"), QStringLiteral("'ilft'"), QStringLiteral("'ilfi'"), QStringLiteral("'ilma'"),
            QStringLiteral("'ilnw'"), QStringLiteral("'ilaf'"), QStringLiteral("'ilat'"), QStringLiteral("'ilns'"),
            QStringLiteral("'ilge'"), QStringLiteral("'ilvn'"), QStringLiteral("webloc"), QStringLiteral("mailloc"),
            QStringLiteral("newsloc"), QStringLiteral("fileloc"), QStringLiteral("ftploc"), QStringLiteral("inetloc"),
            QStringLiteral("vncloc"), QStringLiteral("url"), QStringLiteral("URL"), QStringLiteral("'LINK'")};
}

}  // namespace orvel
