// What kind of resource a URL, a URL text, a file extension, a MIME type or an HTTP
// answer denotes: extension lists and tests, HTTP status and URL-loading error
// classification with the HTTP reason texts, scheme tests on URLs, prefix tests on
// URL texts and tests on MIME types. Everything here is stateless except the kept
// extension lists, each built once on first use and read-only afterwards.
//
// Comparisons ignore letter case unless a function says otherwise. Extensions are
// given without the dot.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include "platform/Error.h"
#include "platform/Url.h"

namespace orvel {

// Both non-null, of the same length and equal ignoring case (two empty strings are equal).
bool equalStringsNoCase(const QString& a, const QString& b);

// ---- extension lists --------------------------------------------------------------
// Kept lists, built once (the same object on every call).
const QStringList& imageTypes();
const QStringList& markupTypes();
const QStringList& richTextTypes();
const QStringList& executableTypes();
const QStringList& officeTypes();      // all five office flags set
const QStringList& binaryFileTypes();  // all six flags set
// Lists made anew on every call.
QStringList multimediaTypes();
QStringList archiveTypes();
QStringList officeTypesIncludingMSWord(bool msWord, bool openOffice, bool starOffice, bool pdf, bool postScript);
QStringList binaryFileTypesIncludingRichText(bool richText, bool msWord, bool openOffice, bool starOffice, bool pdf,
                                             bool postScript);

// ---- extension tests (a null or empty extension is never a member) -----------------
bool isImageType(const QString& extension);
bool isMarkupType(const QString& extension);
bool isRichTextType(const QString& extension);
bool isExecutableType(const QString& extension);
bool isOfficeType(const QString& extension);
bool isBinaryFileType(const QString& extension);
bool isMultimediaType(const QString& extension);
bool isArchiveType(const QString& extension);
// Audio, video and embedded media kinds, each consulted only when its flag is set.
bool isMultimediaType(const QString& extension, bool audio, bool video, bool embedded);
bool isEmailExtension(const QString& extension);

// ---- HTTP answers -------------------------------------------------------------------
// Okay: every code up to 299 except 201 to 206 (so 0, negative and 1xx codes count).
bool isHTTPStatusCodeOkay(qint64 statusCode);
bool isHTTPStatusCodeTemporaryError(qint64 statusCode);
// The status code standing for a URL-loading error; 0 for no error or another code.
int HTTPStatusCodeForNSURLError(const Error& error);
bool isTemporaryNSURLError(const Error& error);
// The reason text of a status code, translated; null for a code without one.
QString messageForHTTPError(qint64 statusCode);

// ---- scheme tests on a URL (a URL without scheme is none of these) ---------------------
bool isHTTPURL(const Url& url);
bool isFTPURL(const Url& url);
bool isFeedURL(const Url& url);
bool isMailURL(const Url& url);
bool isNewsURL(const Url& url);
bool isAppleScriptURL(const Url& url);
bool isJavaScriptURL(const Url& url);
bool isDownloadableURL(const Url& url);
// A file URL whose path names an existing file (not a folder), or a web or FTP URL.
bool isLoadableURL(const Url& url);
// An http, https or feed URL with a host holding a letter or digit and no "...".
bool isRemoteWebKitURL(const Url& url);
bool isWebKitURL(const Url& url);

// ---- prefix tests on URL texts (a null or empty text is none of these) ------------------
bool isHTTPStringURL(QStringView text);
bool isFTPStringURL(QStringView text);
bool isNewsStringURL(QStringView text);
bool isLoadableStringURL(QStringView text);
bool isDownloadableStringURL(QStringView text);
bool isRemoteWebKitStringURL(QStringView text);
bool isWebKitStringURL(QStringView text);
bool isFileStringURL(QStringView text);
bool isFeedStringURL(QStringView text);
bool isAppleScriptStringURL(QStringView text);
bool isJavaScriptStringURL(QStringView text);
// A mail address with a short second host label, or a "mailto:" text of 12 units or more.
bool isMailStringURL(QStringView text);

// ---- MIME types (a null or empty type is none of these) -----------------------------------
bool isTextMIMEType(QStringView type);
bool isImageMIMEType(QStringView type);
bool isPlainTextMIMEType(QStringView type);
bool isWebArchiveMIMEType(QStringView type);
bool isHTMLMIMEType(QStringView type);
bool isMarkupMIMEType(QStringView type);
bool isMultimediaMIMEType(QStringView type);
bool isPDFMIMEType(QStringView type);
bool isPostScriptMIMEType(QStringView type);
bool isRTFMIMEType(QStringView type);
bool isMSWordMIMEType(QStringView type);
bool isMSExcelMIMEType(QStringView type);
bool isMSPowerPointMIMEType(QStringView type);
bool isMSOfficeMIMEType(QStringView type);
bool isOpenOfficeMIMEType(QStringView type);
bool isStarOfficeMIMEType(QStringView type);
bool isStylesheetOrScriptMIMEType(QStringView type);

}  // namespace orvel
