/*
 * Classifies links, file extensions, MIME types and HTTP results by comparing them with fixed
 * tables and short literal lists. Small helpers in unnamed namespaces do the matching (whole
 * scheme, prefix, suffix, substring, extension of a given length), and most public tests are one
 * call to a helper with its own list. Extension lists come in two forms: string lists built on
 * first use and searched in full, and constant tables grouped by length. Larger answers are put
 * together from smaller ones, so an entry added to the image or archive types also changes what
 * counts as a binary file. Nearly all tests look only at the text given; the exception is the test
 * for loadable file URLs, which asks the file system.
 */
#include "links/URLClassification.h"

#include "platform/Localization.h"
#include "text/BufferPrimitives.h"
#include "text/StringPredicates.h"

#include <QFileInfo>
#include <initializer_list>
#include <span>

namespace orvel {

namespace {

using Names = std::initializer_list<QStringView>;

QStringList listOf(Names names) {
    QStringList list;
    list.reserve(static_cast<qsizetype>(names.size()));
    for (const QStringView n : names) list.append(n.toString());
    return list;
}

// Stops at the first prefix that matches, so the order of a list affects only speed, not the
// answer. The suffix and substring versions below work the same way.
bool hasAnyPrefixNoCase(QStringView text, Names prefixes) {
    for (const QStringView p : prefixes) {
        if (hasPrefixNoCase(text, p)) return true;
    }
    return false;
}

bool containsAnyNoCase(QStringView t, Names list) {
    for (const QStringView s : list) {
        if (containsSubstring(t, s, false)) return true;
    }
    return false;
}

// For the few MIME fragments that must be in lower case; the other substring tests go through
// containsAnyNoCase.
bool containsWithCase(QStringView t, QStringView s) { return containsSubstring(t, s, true); }

bool hasAnySuffixNoCase(QStringView t, Names list) {
    for (const QStringView s : list) {
        if (hasSuffixNoCase(t, s)) return true;
    }
    return false;
}

// The whole scheme must equal an entry, so "https" is not covered by "http" and every variant has
// to be listed by the caller.
bool schemeIs(const Url& url, Names schemes) {
    const QString scheme = url.scheme();
    for (const QStringView s : schemes) {
        if (isEqualToStringNoCase(scheme, s)) return true;
    }
    return false;
}

// Extensions bucketed by length: a test compares only the entries of the
// extension's own length.
struct Bucket {
    // Must be the exact length of every string in entries: inBucket picks the bucket by this
    // number alone, so an entry of another length would never match, though bucketList would still
    // list it.
    qsizetype length;
    // Only refers to an array made by the braces of the table below. That array lasts as long as
    // the table because the table is brace-initialized at namespace scope; a list assigned later
    // from a temporary would dangle.
    Names entries;
};

// "smi" stands here and in archiveBuckets, so both isMultimediaType and isArchiveType accept it,
// and binaryFileTypes holds it twice.
const Bucket multimediaBuckets[] = {
    {2, {u"ra", u"rm", u"qt", u"au", u"dv"}},
    {3, {u"avi", u"vfw", u"swf", u"swa", u"viv", u"ram", u"wmv", u"wma", u"asf", u"asx", u"wvx", u"mov", u"mqv",
         u"mpe", u"mpm", u"mpa", u"mpv", u"m1v", u"m1a", u"m1s", u"m15", u"m2v", u"m2a", u"m3u", u"m75", u"mpg",
         u"mp2", u"mp3", u"m4a", u"m4b", u"m4v", u"mp4", u"m4p", u"aif", u"wav", u"snd", u"mid", u"rmi", u"3gp",
         u"3g2", u"flc", u"bwf", u"pls", u"cel", u"gsm", u"dvd", u"qht", u"amr", u"aac", u"sdp", u"atr", u"dif",
         u"sdv", u"sd2", u"smf", u"smi", u"caf", u"kar", u"amc", u"sml", u"qtz", u"flv", u"f4v"}},
    {4,
     {u"moov", u"mpeg", u"mpv2", u"mpga", u"divx", u"aiff", u"aifc", u"midi", u"3gpp", u"3gp2", u"qtpf", u"adts",
      u"skin", u"smil", u"rtsp", u"cdda", u"qhtm", u"rmvb"}},
    {5, {u"movie"}},
};

const Bucket archiveBuckets[] = {
    {2, {u"gz", u"bz", u"7z"}},
    {3,
     {u"tgz", u"tar", u"tbz", u"bz2", u"bin", u"hqx", u"sit", u"zip", u"jar", u"dmg", u"smi", u"img", u"lha", u"lzh",
      u"iso", u"rar", u"arj"}},
    {4, {u"sitx", u"gzip", u"bzip"}},
    {5, {u"bzip2", u"bzip5"}},
    {7, {u"torrent"}},
    {11, {u"sparseimage"}},
};

// Takes the extension without its dot and in any letter case. An empty or null one has length 0,
// for which no table has a bucket, so it is never found.
bool inBucket(std::span<const Bucket> buckets, const QString& extension) {
    for (const Bucket& b : buckets) {
        if (b.length != extension.size()) continue;
        for (const QStringView entry : b.entries) {
            if (QStringView(extension).compare(entry, Qt::CaseInsensitive) == 0) return true;
        }
        // Each length has a single bucket, so a miss here is final. A second bucket of the same
        // length would never be reached.
        return false;
    }
    return false;
}

// Flattens a table in bucket order, so shorter extensions come first.
QStringList bucketList(std::span<const Bucket> buckets) {
    QStringList list;
    for (const Bucket& b : buckets) list.append(listOf(b.entries));
    return list;
}

// The media kinds of one extension length; an empty list: no list for that length.
struct MediaKinds {
    // Consulted separately, each under its own flag of the four-argument isMultimediaType. The
    // lists are narrower than multimediaBuckets: "aac" is multimedia for the one-argument test but
    // belongs to none of the kinds here.
    Names audio, video, embedded;
};

const MediaKinds media2 = {{u"ra", u"au"}, {u"rm", u"qt"}, {}};
const MediaKinds media3 = {
    {u"ram", u"wma", u"mp3", u"m3u", u"m4a", u"mpa", u"m4p", u"aif", u"m2a", u"wav", u"snd", u"mid", u"rmi"},
    {u"mp2", u"mpe", u"wmv", u"asf", u"asx", u"mov", u"avi", u"m1v", u"mp4", u"m2v", u"mpg", u"3g2", u"flc", u"wvx",
     u"flv", u"m4v", u"f4v"},
    {u"swf", u"viv"}};
const MediaKinds media4 = {{u"aifc", u"aiff", u"mpga", u"midi"}, {u"mpeg", u"divx", u"moov", u"mpv2", u"rmvb"}, {}};

// Each unit of the extension goes through the lower-case table and must equal the
// (lower-case) entry in full.
bool inLowerCaseList(const QString& extension, Names list, ConversionTable lower) {
    // Only the extension is folded, not the entry, so an entry written with a capital would never
    // match. "MP3" becomes "mp3" unit by unit and equals the entry "mp3".
    const unichar* units = unitsOf(extension);
    const qsizetype n = extension.size();
    for (const QStringView entry : list) {
        // Besides saving work, this keeps entry[i] in range in the loop below.
        if (entry.size() != n) continue;
        qsizetype i = 0;
        while (i < n && lower[units[i]] == entry[i].unicode()) ++i;
        if (i == n) return true;
    }
    return false;
}

struct ReasonRow {
    quint16 code;
    const char* text;
};

// Searched from the top by messageForHTTPError, which needs no particular order but returns the
// first row with the code. The text is what gets handed to localizedString, so rewording a row
// also changes what is looked up for translation.
const ReasonRow reasonTable[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Moved Temporarily"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {400, "Bad Request"},
    {401, "Authorization Required"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Request Entity Too Large"},
    {414, "Request-URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Requested Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {426, "Upgrade Required"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {507, "Insufficient Storage"},
    {509, "Bandwidth Limit Exceeded"},
    {510, "Disconnected"},
};

// Deliberately narrower than a Unicode letter test: an accented letter does not count, which
// isMailStringURL relies on for addresses.
bool isAsciiLetter(unichar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool isAsciiLetterOrDigit(unichar c) { return isAsciiLetter(c) || (c >= u'0' && c <= u'9'); }

}  // namespace

bool equalStringsNoCase(const QString& a, const QString& b) { return isEqualToStringNoCase(a, b); }

// ---- extension lists --------------------------------------------------------------------

const QStringList& imageTypes() {
    static const QStringList list =
        listOf({u"jpeg", u"jpe", u"jpg", u"jfif", u"ief", u"gif", u"png", u"bmp", u"tiff", u"tif", u"ras",
                u"cmx",  u"ico", u"pnm", u"pbm",  u"pgm", u"ppm", u"rgb", u"xbm", u"xwd",  u"cod", u"mjpg"});
    return list;
}

const QStringList& markupTypes() {
    static const QStringList list =
        listOf({u"sgm", u"sgml", u"dtd", u"xml", u"xsl", u"xslt", u"xbl", u"ent", u"wml", u"opml", u"plist", u"sdef",
                u"ooutline", u"idata", u"xmloutline", u"rss", u"rdf", u"rsd", u"tbx"});
    return list;
}

const QStringList& richTextTypes() {
    static const QStringList list = listOf({u"rtf", u"rtfd"});
    return list;
}

const QStringList& executableTypes() {
    static const QStringList list = listOf({u"class", u"exe"});
    return list;
}

// Built from the function with flags, so the kept list and the lists made on demand cannot drift
// apart.
const QStringList& officeTypes() {
    static const QStringList list = officeTypesIncludingMSWord(true, true, true, true, true);
    return list;
}

// The first call also builds the image, executable and rich text lists while this one is being
// initialized. None of those builders may call back here, since re-entering a static's
// initialization is undefined behaviour.
const QStringList& binaryFileTypes() {
    static const QStringList list = binaryFileTypesIncludingRichText(true, true, true, true, true, true);
    return list;
}

QStringList multimediaTypes() { return bucketList(multimediaBuckets); }

QStringList archiveTypes() { return bucketList(archiveBuckets); }

// The spreadsheet and presentation extensions are always included; the flags only add groups to
// them. With all flags false the result still holds the 11 entries from "xls" to "pptx".
QStringList officeTypesIncludingMSWord(bool msWord, bool openOffice, bool starOffice, bool pdf, bool postScript) {
    QStringList list =
        listOf({u"xls", u"xlsx", u"xla", u"xlc", u"xlm", u"xlt", u"xlw", u"pps", u"pot", u"ppt", u"pptx"});
    if (msWord) list.append(listOf({u"word", u"doc", u"docm", u"docx", u"dot", u"dotm", u"dotx"}));
    if (openOffice) list.append(listOf({u"odt", u"ott"}));
    if (starOffice) list.append(listOf({u"stw", u"sxw"}));
    if (pdf) list.append(QStringLiteral("pdf"));
    if (postScript) list.append(listOf({u"postscript", u"ps", u"eps", u"ai"}));
    return list;
}

QStringList binaryFileTypesIncludingRichText(bool richText, bool msWord, bool openOffice, bool starOffice, bool pdf,
                                             bool postScript) {
    QStringList list;
    // Above the total with all flags set, so the appends below need not reallocate.
    list.reserve(256);
    list.append(imageTypes());
    list.append(multimediaTypes());
    list.append(archiveTypes());
    list.append(executableTypes());
    // Calls the version with flags rather than officeTypes(), which would bring in all five groups
    // whatever the caller asked for. Markup types are left out of the binary list altogether.
    list.append(officeTypesIncludingMSWord(msWord, openOffice, starOffice, pdf, postScript));
    if (richText) list.append(richTextTypes());
    list.append(QStringLiteral("dat"));
    return list;
}

// ---- extension tests ----------------------------------------------------------------------

namespace {
// The empty check comes first so that a file without an extension is refused before any list is
// searched.
bool inList(const QStringList& list, const QString& extension) {
    return !extension.isEmpty() && containsStringNoCase(list, extension);
}
}  // namespace

bool isImageType(const QString& extension) { return inList(imageTypes(), extension); }
bool isMarkupType(const QString& extension) { return inList(markupTypes(), extension); }
bool isRichTextType(const QString& extension) { return inList(richTextTypes(), extension); }
bool isExecutableType(const QString& extension) { return inList(executableTypes(), extension); }
bool isOfficeType(const QString& extension) { return inList(officeTypes(), extension); }
bool isBinaryFileType(const QString& extension) { return inList(binaryFileTypes(), extension); }
bool isMultimediaType(const QString& extension) { return inBucket(multimediaBuckets, extension); }
bool isArchiveType(const QString& extension) { return inBucket(archiveBuckets, extension); }

// With all three flags false nothing matches. An extension whose length has no list, including an
// empty one, ends in the default case.
bool isMultimediaType(const QString& extension, bool audio, bool video, bool embedded) {
    if (extension.isNull()) return false;
    const ConversionTable lower = initLowerCharsTable();
    switch (extension.size()) {
    case 2:
    case 4: {
        // Both of these lengths have an empty embedded list, so the embedded flag is not looked at
        // here. Adding an embedded kind of 2 or 4 letters needs a test for it as well.
        const MediaKinds& kinds = extension.size() == 2 ? media2 : media4;
        if (audio && inLowerCaseList(extension, kinds.audio, lower)) return true;
        return video && inLowerCaseList(extension, kinds.video, lower);
    }
    case 3:
        return (audio && inLowerCaseList(extension, media3.audio, lower)) ||
               (video && inLowerCaseList(extension, media3.video, lower)) ||
               (embedded && inLowerCaseList(extension, media3.embedded, lower));
    // "movie" is the one entry of this length and counts as video, so audio or embedded alone does
    // not find it.
    case 5: return video && inLowerCaseList(extension, {u"movie"}, lower);
    default: return false;
    }
}

bool isEmailExtension(const QString& extension) {
    return isEqualToStringNoCase(extension, u"eml") || isEqualToStringNoCase(extension, u"emlx");
}

// ---- HTTP answers -----------------------------------------------------------------------------

bool isHTTPStatusCodeOkay(qint64 statusCode) { return statusCode <= 299 && !(statusCode >= 201 && statusCode <= 206); }

// Picks single codes, not the whole 5xx range: 503 is temporary, while 501 and 505 are not.
bool isHTTPStatusCodeTemporaryError(qint64 statusCode) {
    switch (statusCode) {
    case 307:
    case 408:
    case 500:
    case 502:
    case 503:
    case 504:
    case 507:
    case 509:
    case 510: return true;
    default: return false;
    }
}

// Lets a loading error be treated like an HTTP answer, for instance a timeout as 408, which
// isHTTPStatusCodeTemporaryError accepts. The 0 for unmapped errors also passes
// isHTTPStatusCodeOkay, so a caller has to look at the error itself before reading 0 as success.
int HTTPStatusCodeForNSURLError(const Error& error) {
    if (error.isNull()) return 0;
    switch (error.code) {
    case URLError::TimedOut: return 408;
    case URLError::HTTPTooManyRedirects:
    case URLError::RedirectToNonExistentLocation: return 302;
    case URLError::UserCancelledAuthentication:
    case URLError::UserAuthenticationRequired: return 401;
    case URLError::ZeroByteResource: return 204;
    case URLError::FileDoesNotExist: return 404;
    case URLError::NoPermissionsToReadFile: return 403;
    default: return 0;
    }
}

// Covers errors that have no status code above: a lost connection maps to 0 there but is temporary
// here. Testing only the mapped code would miss it.
bool isTemporaryNSURLError(const Error& error) {
    if (error.isNull()) return false;
    switch (error.code) {
    case URLError::TimedOut:
    case URLError::NetworkConnectionLost:
    case URLError::NotConnectedToInternet:
    case URLError::BadServerResponse: return true;
    default: return false;
    }
}

QString messageForHTTPError(qint64 statusCode) {
    for (const ReasonRow& row : reasonTable) {
        // The 16-bit code is widened for the comparison, so a negative or very large status
        // matches no row instead of wrapping round to one.
        if (row.code == statusCode) return localizedString(QString::fromLatin1(row.text));
    }
    return QString();
}

// ---- scheme tests -------------------------------------------------------------------------------

bool isHTTPURL(const Url& url) { return schemeIs(url, {u"http", u"https"}); }
bool isFTPURL(const Url& url) { return schemeIs(url, {u"ftp", u"ftps", u"sftp"}); }
bool isFeedURL(const Url& url) { return schemeIs(url, {u"feed"}); }
bool isMailURL(const Url& url) { return schemeIs(url, {u"mailto"}); }
bool isNewsURL(const Url& url) { return schemeIs(url, {u"news", u"nntp"}); }
bool isAppleScriptURL(const Url& url) { return schemeIs(url, {u"applescript"}); }
bool isJavaScriptURL(const Url& url) { return schemeIs(url, {u"javascript"}); }
bool isDownloadableURL(const Url& url) { return schemeIs(url, {u"http", u"https", u"ftp", u"ftps", u"sftp"}); }

// For a file URL the disk is read on every call, so the answer can change between calls and may
// take time on a slow volume. For the other schemes nothing is contacted; the scheme alone
// decides.
bool isLoadableURL(const Url& url) {
    if (url.isFileURL()) {
        const QString path = url.path();
        if (path.isEmpty()) return false;
        // QFileInfo follows symbolic links: a link to a folder is refused as a folder, and a
        // broken link as not existing.
        const QFileInfo info(path);
        return info.exists() && !info.isDir();
    }
    return schemeIs(url, {u"http", u"https", u"ftp", u"ftps", u"sftp", u"feed"});
}

bool isRemoteWebKitURL(const Url& url) {
    if (!schemeIs(url, {u"http", u"https", u"feed"})) return false;
    const QString host = url.host();
    return !host.isNull() && containsAlphaNumCharacter(host) && !containsSubstring(host, u"...", true);
}

// Any file URL passes, even when its file is missing; isLoadableURL is the test that checks for
// existence.
bool isWebKitURL(const Url& url) { return url.isFileURL() || isRemoteWebKitURL(url); }

// ---- prefix tests on URL texts -------------------------------------------------------------------

bool isHTTPStringURL(QStringView text) {
    return text.size() >= 7 && hasAnyPrefixNoCase(text, {u"http://", u"https://"});
}

bool isFTPStringURL(QStringView text) {
    return text.size() >= 6 && hasAnyPrefixNoCase(text, {u"ftp://", u"ftps://", u"sftp://"});
}

bool isNewsStringURL(QStringView text) {
    return text.size() >= 7 && hasAnyPrefixNoCase(text, {u"news://", u"nntp://"});
}

bool isLoadableStringURL(QStringView text) {
    return text.size() >= 5 && hasAnyPrefixNoCase(text, {u"http://", u"https://", u"ftp://", u"ftps://", u"sftp://",
                                                         u"feed://", u"www.", u"ftp.", u"file://"});
}

bool isDownloadableStringURL(QStringView text) {
    return text.size() >= 5 &&
           hasAnyPrefixNoCase(text, {u"http://", u"https://", u"ftp://", u"ftps://", u"sftp://", u"www.", u"ftp."});
}

bool isRemoteWebKitStringURL(QStringView text) {
    return text.size() >= 5 && hasAnyPrefixNoCase(text, {u"http://", u"https://", u"feed://", u"www."});
}

bool isWebKitStringURL(QStringView text) {
    return text.size() >= 5 && hasAnyPrefixNoCase(text, {u"http://", u"https://", u"feed://", u"www.", u"file://"});
}

// Takes absolute and home-relative paths as well as file URLs. The empty check has to come before
// text[0] is read.
bool isFileStringURL(QStringView text) {
    if (text.isEmpty()) return false;
    return text[0] == u'/' || text[0] == u'~' || hasPrefixNoCase(text, u"file://");
}

bool isFeedStringURL(QStringView text) { return hasPrefixNoCase(text, u"feed:"); }
bool isAppleScriptStringURL(QStringView text) { return hasPrefixNoCase(text, u"applescript:"); }
bool isJavaScriptStringURL(QStringView text) { return hasPrefixNoCase(text, u"javascript:"); }

bool isMailStringURL(QStringView text) {
    const qsizetype n = text.size();
    if (n < 5) return false;
    // 12 units are the 7 of "mailto:" plus the 5 of the shortest address. What follows the colon
    // is not examined further.
    if (hasPrefixNoCase(text, u"mailto:")) return n >= 12;
    if (!isAsciiLetterOrDigit(text[0].unicode())) return false;

    const qsizetype at = findOneOf(text, u":@/?");
    if (at == NotFound || at == 0 || text[at] != u'@') return false;
    if (!isAsciiLetterOrDigit(text[at - 1].unicode())) return false;
    for (qsizetype i = 0; i < at; ++i) {
        const unichar c = text[i].unicode();
        if (!isAsciiLetterOrDigit(c) && c != u'_' && c != u'-' && c != u'.') return false;
    }
    // The bounds test must stay in front: with "joe@" the index at + 1 is past the end of the
    // text.
    if (at + 1 >= n || !isAsciiLetterOrDigit(text[at + 1].unicode())) return false;

    // Looks for the end of the first host label. Another "@", a colon, a slash or a question mark
    // before the first dot means this is not a plain address.
    const qsizetype dot = findOneOf(text, u":@/?.", at + 1);
    if (dot == NotFound || text[dot] != u'.') return false;
    if (dot + 1 >= n || !isAsciiLetter(text[dot + 1].unicode())) return false;

    // The label after the first dot may hold one to four units.
    const qsizetype next = findOneOf(text, u":@/?.,", dot + 1);
    if (next == NotFound) return n - dot <= 5;
    if (text[next] == u'.' || text[next] == u'?') return next - dot <= 5;
    return false;
}

// ---- MIME types ------------------------------------------------------------------------------------

bool isTextMIMEType(QStringView type) { return hasPrefixNoCase(type, u"text/"); }
bool isImageMIMEType(QStringView type) { return hasPrefixNoCase(type, u"image/"); }
bool isPlainTextMIMEType(QStringView type) { return isEqualToStringNoCase(type, u"text/plain"); }
bool isWebArchiveMIMEType(QStringView type) { return isEqualToStringNoCase(type, u"application/x-webarchive"); }
// Every text type counts, "text/plain" included; the substring adds types such as
// "application/xhtml+xml".
bool isHTMLMIMEType(QStringView type) { return hasPrefixNoCase(type, u"text/") || containsAnyNoCase(type, {u"htm"}); }

bool isMarkupMIMEType(QStringView type) {
    if (hasPrefixNoCase(type, u"text/")) return true;
    // Outside "text/" only application types can be markup, so "image/svg+xml" is refused although
    // it contains "xml".
    if (!hasPrefixNoCase(type, u"application/")) return false;
    // "rdf" and "rss" must be in lower case: "application/rss" is markup, "application/RSS" is
    // not.
    return containsAnyNoCase(type, {u"htm", u"sgml", u"xml"}) || containsWithCase(type, u"rdf") ||
           containsWithCase(type, u"rss") || containsAnyNoCase(type, {u"rsd", u"atom"});
}

// The leading slash ties a fragment to the start of the subtype, so that "asf" in the middle of
// another name does not match.
bool isMultimediaMIMEType(QStringView type) {
    return hasAnyPrefixNoCase(type, {u"audio/", u"video/"}) ||
           containsAnyNoCase(type, {u"/wmf", u"/x-wmf", u"/asf", u"/x-asf", u"/asx", u"/x-asx", u"msmetafile"});
}

// A suffix test needs the bare type: with a parameter after it, as in "application/pdf; a=b", it
// no longer matches.
bool isPDFMIMEType(QStringView type) { return hasAnySuffixNoCase(type, {u"/pdf", u"/x-pdf"}); }
bool isPostScriptMIMEType(QStringView type) { return hasAnySuffixNoCase(type, {u"/postscript", u"/x-postscript"}); }

bool isRTFMIMEType(QStringView type) {
    return hasAnySuffixNoCase(type, {u"/rtf", u"/x-rtf"}) || containsWithCase(type, u"richtext");
}

// The endings are compared as suffixes, so "/doc" does not cover "/docx" and both are listed. The
// Excel and PowerPoint tests search for substrings, where "/xls" already finds "/xlsx".
bool isMSWordMIMEType(QStringView type) {
    return containsAnyNoCase(type, {u"msword"}) ||
           hasAnySuffixNoCase(type, {u"/doc", u"/docx", u"/x-doc", u"/x-docx", u"/dot", u"/x-dot"});
}

bool isMSExcelMIMEType(QStringView type) { return containsAnyNoCase(type, {u"excel", u"/xls", u"/x-xls"}); }
bool isMSPowerPointMIMEType(QStringView type) { return containsAnyNoCase(type, {u"powerpoint", u"/ppt", u"/x-ppt"}); }

bool isMSOfficeMIMEType(QStringView type) {
    return isMSWordMIMEType(type) || isMSPowerPointMIMEType(type) || isMSExcelMIMEType(type);
}

// Matches text documents and subtypes that continue the name, such as "-template", but not
// OpenDocument spreadsheets or presentations.
bool isOpenOfficeMIMEType(QStringView type) { return containsAnyNoCase(type, {u"/vnd.oasis.opendocument.text"}); }
bool isStarOfficeMIMEType(QStringView type) { return containsAnyNoCase(type, {u"/vnd.sun.xml.writer"}); }
bool isStylesheetOrScriptMIMEType(QStringView type) {
    return containsAnyNoCase(type, {u"css", u"javascript", u"pointplus"});
}

}  // namespace orvel
