// Whether a file, an extension, a classic type code, a MIME type or bare bytes
// stand for a picture or a PDF document, and which extension and MIME type belong
// to them. Extensions compare ignoring case; HFS type strings ("'JPEG'", six
// characters with the quotes) compare exactly; a null string equals nothing.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace orvel {

// What the decoders read (their format names and the type codes of those formats),
// then "jpe", "JPE", "ps", "PS", "eps", "EPS", "ai", "AI". Built once, on first use,
// safely from any thread.
const QStringList& ImageFileTypes();
QStringList PDFFileTypes();
QStringList PDFBundleTypes();

bool isImageExtension(const QString& extension, const QString& type);
bool isPDFExtension(const QString& extension, const QString& type);
bool isRealPDFExtension(const QString& extension, const QString& type);
bool isPDFBundleExtension(const QString& extension);
bool isWebImageExtension(const QString& extension);
// The tests above with the file's extension and its HFS type string.
bool isImageFile(const QString& path);
bool isPDFFile(const QString& path);
bool isRealPDFFile(const QString& path);
// False for a null path; else whether its extension is a PDF bundle's.
bool isPDFBundle(const QString& path);
// The PDF file inside a PDF bundle: the bundle's own name with the extension "pdf"
// when that file exists, else the first "pdf" file the bundle lists, else the bundle
// itself. Any other path comes back unchanged.
QString pathToPDF(const QString& path);

// Whether the file's content type is one the decoders read (or derives from one).
bool isUTIImageFile(const QString& path);

// The extension for an HFS type string, a MIME type, or an extension (returned as
// it is); null when none.
QString pathExtensionForType(const QString& type);
// The extension told by a signature in the first 1024 bytes; null when none.
QString pathExtensionForData(const QByteArray& data);

// The MIME type of an extension: the system's MIME database first, then the fixed
// rules for PDF, picture, audio, video and embedded-media extensions; null when none
// gives one.
QString MIMETypeForExtension(const QString& extension);
// The preferred extension of a MIME type from the system's MIME database; null when none.
QString extensionForMIMEType(const QString& mimeType);

// The bitmap file types of the encoders.
enum BitmapImageFileType : quint64 {
    TIFFFileType = 0,
    BMPFileType = 1,
    GIFFileType = 2,
    JPEGFileType = 3,
    PNGFileType = 4,
    JPEG2000FileType = 5,
};
// "tiff", "bmp", "gif", "jpg", "png", "jp2"; null for other values.
QString pathExtensionForBitmapImageFileType(quint64 type);

namespace detail {
// The fixed rules MIMETypeForExtension falls back on.
QString fallbackMIMETypeForExtension(const QString& extension);
}  // namespace detail

}  // namespace orvel
