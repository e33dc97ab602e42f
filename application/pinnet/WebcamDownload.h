// Fetching a webcam's picture: the download with the application's browser identity,
// and the page scan that finds the camera picture when a URL answers with a web page
// that embeds it (an image tag, or a parameter of an embedded viewer).
//
// Everything here runs on worker threads (picture loaders, view refresh threads) and
// blocks the calling thread; nothing is shared between calls.
#pragma once

#include "markup/MarkupTokenizer.h"
#include "platform/Url.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

namespace glimmerdeck {

// The user-agent text of every picture request.
inline constexpr char16_t webcamUserAgent[] = u"Mozilla/5.0 (Macintosh; U; Intel Mac OS X; en) AppleWebKit (KHTML, like Gecko)";

// The bounds of one picture or page download: a server can neither fill the memory nor
// hold a refresh slot by trickling bytes. Tests lower them.
struct WebcamDownloadLimits {
    qint64 maximumBytes = 32LL * 1024 * 1024;
    double totalSeconds = 120.0;
};
WebcamDownloadLimits webcamDownloadLimits();
void setWebcamDownloadLimits(WebcamDownloadLimits limits);

// While set, every picture or page download ends at its next pass (within a few
// hundredths of a second) and new ones end at their first, as cancelled: quitting
// never waits for a silent or slow server. Set when the application quits, cleared
// when a delegate is made.
void setWebcamDownloadsCancelled(bool cancelled);

// What the page scan collects; it lives for one scan on the caller's stack.
struct WebcamPageContext {
    orvel::Url base;          // the page; links are resolved against it
    orvel::Url firstImage;    // the first image, or the first JPEG or PNG after a first of another kind
    orvel::Url image320x240;  // an image declared 320 x 240
    orvel::Url image160x120;  // an image declared 160 x 120
    orvel::Url parameterURL;  // a picture URL given to an embedded viewer
};

// The page scan's tag handler; its context is a WebcamPageContext.
bool HTMLHandler(const QString& string, orvel::unichar* characters, qsizetype nameLocation, qsizetype nameLength,
                 qsizetype tagLocation, qsizetype tagLength, qsizetype textLocation, orvel::XmlTokenKind kind,
                 void* context);

// Downloads `url` with the referrer (null: none) and the browser identity. Out-values
// (each may be null): MIME type, HTTP status code, Last-Modified text. Null when
// nothing arrived, when the body is shorter than its announced length, or when the
// download failed, went over the size bound or ran longer than the total time.
QByteArray resourceDataUsingReferrer(const orvel::Url& url, const QString& referrer, QString* mimeType,
                                     qint64* statusCode, QString* lastModified);

// Pictures are read from regular files only (a pipe or a device named by another
// process would never end) and up to a size no picture the decoder accepts exceeds.
inline constexpr qint64 MaxPictureFileBytes = 256LL * 1024 * 1024;
// The file's bytes; null for anything but a regular file within the bound.
// A large file is read in pieces, and the read gives up (null) once decoding is
// cancelled (quitting) or `stop` answers true.
QByteArray readPictureFile(const QString& path, const std::function<bool()>& stop = {});
// Whether the regular file holds exactly `data`: false at once when the sizes differ,
// else compared piece by piece up to the first difference, with no copy of the file.
bool pictureFileEquals(const QString& path, QByteArrayView data);

// The picture's bytes for `url`: a file's contents, a direct picture, or the picture a
// page embeds. `pictureURL` (may be null) receives the picture URL found in a page.
// `scan` (required) says on entry whether the answer may be a page to scan, and on
// return whether the page must be scanned again at the next fetch (the picture came
// from an image tag, which the page may change). A page is scanned only when `url` is
// the URL the pinnet was opened with. `lastModified` (may be null) receives the
// picture's Last-Modified text.
QByteArray resourceDataForURL(const orvel::Url& url, orvel::Url* pictureURL, bool* scan, const orvel::Url& originalURL,
                              const QString& referrer, QString* lastModified);

}  // namespace glimmerdeck
