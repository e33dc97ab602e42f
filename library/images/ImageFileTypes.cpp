/*
 * Answers what kind of picture or PDF a path, extension, type code, MIME type or run of bytes
 * stands for, and converts between those names. The path predicates split a path into its
 * extension and type code and hand both to the extension predicates, which compare extensions
 * without case and type codes exactly. The conversions walk small ordered tables where the first
 * match wins, so row order is part of the result. The list of image types is built once from Qt's
 * readers and then shared. Unrecognised input mostly gives a null string, not an error.
 */
#include "images/ImageFileTypes.h"

#include "files-urls/DirectoryListings.h"
#include "files-urls/FileAttributes.h"
#include "files-urls/FilePaths.h"
#include "links/URLClassification.h"
#include "text/PathComponents.h"
#include "text/StringPredicates.h"

#include <QByteArrayView>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>

#include <array>
#include <utility>

namespace orvel {

namespace {

using Pair = std::pair<const char16_t*, const char16_t*>;

// Classic type codes and their extensions, first equal row wins ("'.SGI'" stands twice).
constexpr std::array<Pair, 16> hfsTypeExtensions{{
    {u"'PDF '", u"pdf"}, {u"'TIFF'", u"tiff"}, {u"'BMPf'", u"bmp"}, {u"'BMP '", u"bmp"},
    {u"'GIFf'", u"gif"}, {u"'JPEG'", u"jpeg"}, {u"'PICT'", u"pict"}, {u"'PNGf'", u"png"},
    {u"'qtif'", u"qtif"}, {u"'TPIC'", u"tga"}, {u"'.SGI'", u"sgi"}, {u"'8BPS'", u"psd"},
    {u"'PNTG'", u"pntg"}, {u"'jp2 '", u"jp2"}, {u"'.SGI'", u"sgi"}, {u"'FPix'", u"fpix"},
}};

// MIME subtype fragments and their extensions, first match wins.
constexpr std::array<Pair, 14> mimeFragmentExtensions{{
    {u"postscript", u"ps"}, {u"photoshop", u"psd"}, {u"portable-anymap", u"pnm"},
    {u"portable-bitmap", u"pbm"}, {u"portable-graymap", u"pgm"}, {u"portable-pixmap", u"ppm"},
    {u"xbitmap", u"xbm"}, {u"xpixmap", u"xpm"}, {u"xwindowdump", u"xwd"}, {u"svg-xml", u"svg"},
    {u"cis-cod", u"cod"}, {u"vasa", u"mcf"}, {u"cmu-raster", u"ras"}, {u"freehand", u"fh"},
}};

// The view does not own its bytes: it must point at storage that lives as long as the table, as
// string literals do. Lengths are given explicitly, so the terminating zero is not part of the
// match.
struct Signature {
    QByteArrayView bytes;
    const char16_t* extension;
};

// Searched in this order anywhere in the first 1024 bytes.
const std::array<Signature, 8> dataSignatures{{
    {QByteArrayView("%PD", 3), u"pdf"},
    {QByteArrayView("ftypjp", 6), u"jp2"},
    {QByteArrayView("\x89PN", 3), u"png"},
    {QByteArrayView("GIF8", 4), u"gif"},
    {QByteArrayView("JFI", 3), u"jpeg"},
    {QByteArrayView("JPE", 3), u"jpeg"},
    {QByteArrayView("TIF", 3), u"tiff"},
    {QByteArrayView("Photoshop", 9), u"psd"},
}};

// A null string equals nothing here, not even an empty view, so callers can pass QString() for "no
// type code".
bool equalExactly(const QString& a, QStringView b) { return !a.isNull() && a == b; }

bool equalsAnyNoCase(const QString& a, std::initializer_list<QStringView> list) {
    for (QStringView s : list) {
        if (isEqualToStringNoCase(a, s)) return true;
    }
    return false;
}

// Starts from the formats Qt's readers report, so the result depends on the image plugins
// installed.
QStringList buildImageFileTypes() {
    QStringList types;
    for (const QByteArray& format : QImageReader::supportedImageFormats()) types.append(QString::fromLatin1(format));
    // The type codes of the formats the decoders read.
    for (const Pair& row : hfsTypeExtensions) {
        const QString extension = QString::fromUtf16(row.second);
        // A type code joins only if its extension is already listed: "'GIFf'" needs "gif". The
        // second test keeps the repeated "'.SGI'" row from being added twice.
        if (types.contains(extension, Qt::CaseInsensitive) && !types.contains(QString::fromUtf16(row.first)))
            types.append(QString::fromUtf16(row.first));
    }
    // These are added whatever the readers report, so PostScript and Illustrator extensions count
    // as images too. Code that tells them from bitmaps has to ask isPDFExtension first.
    types << QStringLiteral("jpe") << QStringLiteral("JPE") << QStringLiteral("ps") << QStringLiteral("PS") << QStringLiteral("eps") << QStringLiteral("EPS") << QStringLiteral("ai") << QStringLiteral("AI");
    return types;
}

}  // namespace

// Built on the first call and kept for the life of the program, so the reference stays valid;
// formats that become available later do not appear in it.
const QStringList& ImageFileTypes() {
    static const QStringList types = buildImageFileTypes();
    return types;
}

// Holds the same extensions as isPDFExtension, in both cases, but as a separate list: a change to
// one does not reach the other.
QStringList PDFFileTypes() {
    return {QStringLiteral("'PDF '"), QStringLiteral("pdf"), QStringLiteral("PDF"), QStringLiteral("ps"), QStringLiteral("PS"), QStringLiteral("eps"), QStringLiteral("EPS"), QStringLiteral("ai"), QStringLiteral("AI")};
}

QStringList PDFBundleTypes() { return {QStringLiteral("pdfd"), QStringLiteral("PDFD")}; }

// Extensions and quoted type codes share one list, so each entry is tried against both arguments.
bool isImageExtension(const QString& extension, const QString& type) {
    for (const QString& entry : ImageFileTypes()) {
        if (isEqualToStringNoCase(extension, entry)) return true;
        if (!type.isEmpty() && equalExactly(type, entry)) return true;
    }
    return false;
}

// True for PostScript and Illustrator extensions as well as PDF; isRealPDFExtension is the
// narrower test.
bool isPDFExtension(const QString& extension, const QString& type) {
    return equalExactly(type, u"'PDF '") || equalsAnyNoCase(extension, {u"PDF", u"PS", u"EPS", u"AI"});
}

bool isRealPDFExtension(const QString& extension, const QString& type) {
    return isEqualToStringNoCase(extension, u"PDF") || equalExactly(type, u"'PDF '");
}

bool isPDFBundleExtension(const QString& extension) { return isEqualToStringNoCase(extension, u"pdfd"); }

bool isWebImageExtension(const QString& extension) {
    return equalsAnyNoCase(extension, {u"jpg", u"jpe", u"jp2", u"gif", u"png", u"jpeg"});
}

bool isImageFile(const QString& path) { return isImageExtension(pathExtension(path), HFSTypeOfFile(path)); }
bool isPDFFile(const QString& path) { return isPDFExtension(pathExtension(path), HFSTypeOfFile(path)); }
bool isRealPDFFile(const QString& path) { return isRealPDFExtension(pathExtension(path), HFSTypeOfFile(path)); }

bool isPDFBundle(const QString& path) { return !path.isNull() && isPDFBundleExtension(pathExtension(path)); }

// For "a/Report.pdfd" the first choice is "a/Report.pdfd/Report.pdf", then the first PDF listed in
// the bundle. A path that is no bundle, or a bundle without a PDF, comes back unchanged, so the
// result is not proof of a PDF.
QString pathToPDF(const QString& path) {
    if (!isPDFBundle(path)) return path;
    const QString own = stringByAppendingPathComponent(
        path, stringByAppendingPathExtension(stringByDeletingPathExtension(lastPathComponent(path)), u"pdf"));
    if (fileExistsAtPath(own, true)) return own;
    const QStringList listed = directoryContentsAtPathMatchingExtension(path, QStringLiteral("pdf"));
    return listed.isEmpty() ? path : stringByAppendingPathComponent(path, listed.first());
}

// Unlike isImageFile, this asks the MIME database about the file itself, so the file must exist.
// The database's default type means "not recognised" and is refused.
bool isUTIImageFile(const QString& path) {
    if (path.isEmpty() || !QFileInfo::exists(path)) return false;
    const QMimeDatabase db;
    const QMimeType content = db.mimeTypeForFile(path);
    if (!content.isValid() || content.isDefault()) return false;
    for (const QByteArray& name : QImageReader::supportedMimeTypes()) {
        const QString readable = QString::fromLatin1(name);
        const QMimeType type = db.mimeTypeForName(readable);
        // The lookup by name resolves aliases before the comparison, and inherits() also accepts
        // subtypes of a readable type. Readable types outside image/ do not count.
        if (type.isValid() && type.name().startsWith(u"image/") && content.inherits(type.name())) return true;
    }
    return false;
}

// Takes three forms: a quoted four-character type code, a MIME type with exactly one slash, or
// anything else, which is returned as if it were an extension already. An unknown type code gives
// a null string, not itself.
QString pathExtensionForType(const QString& type) {
    if (type.isEmpty()) return {};
    if (type.size() == 6 && type.front() == u'\'' && type.back() == u'\'') {
        for (const Pair& row : hfsTypeExtensions) {
            if (type == QStringView(row.first)) return QString::fromUtf16(row.second);
        }
        return {};
    }
    if (type.count(u'/') != 1) return type;
    QString subtype = type.mid(type.indexOf(u'/') + 1);
    if (subtype.size() < 2) return {};
    if (subtype.startsWith(u"x-")) {
        subtype.remove(0, 2);
        if (subtype.size() < 2) return {};
    }
    // Keeps what follows the last dot, so "image/vnd.adobe.photoshop" becomes "photoshop" and then
    // "psd". The "x-" prefix has gone by now: "image/x-portable-pixmap" is looked up as
    // "portable-pixmap" and gives "ppm".
    const qsizetype dot = subtype.lastIndexOf(u'.');
    if (dot >= 0) subtype = subtype.mid(dot + 1);
    for (const Pair& row : mimeFragmentExtensions) {
        const QStringView fragment(row.first);
        if ((subtype.size() > fragment.size() && subtype.contains(fragment, Qt::CaseInsensitive)) ||
            isEqualToStringNoCase(subtype, fragment))
            return QString::fromUtf16(row.second);
    }
    // Without a matching fragment the subtype itself serves as the extension: "image/png" gives
    // "png".
    return subtype;
}

// Signatures are sought at any offset because some do not open the file: "JFI" follows a JPEG's
// first markers, and "ftypjp" follows a box length. When several occur, table order decides, not
// their position in the data.
QString pathExtensionForData(const QByteArray& data) {
    if (data.size() < 4) return {};
    const QByteArrayView window = QByteArrayView(data).first(std::min<qsizetype>(data.size(), 1024));
    for (const Signature& signature : dataSignatures) {
        if (window.indexOf(signature.bytes) >= 0) return QString::fromUtf16(signature.extension);
    }
    return {};
}

QString detail::fallbackMIMETypeForExtension(const QString& extension) {
    // Must come before the image test, since ImageFileTypes also lists "ps", "eps" and "ai", which
    // would otherwise become "image/ps" and so on.
    if (isPDFExtension(extension, QString()))
        return isRealPDFExtension(extension, QString()) ? QStringLiteral("application/pdf") : QStringLiteral("application/postscript");
    if (isImageExtension(extension, QString())) {
        if (equalsAnyNoCase(extension, {u"jpg", u"jpe", u"jpeg"})) return QStringLiteral("image/jpeg");
        // The extension is appended as given, case included; the JPEG spellings are handled above
        // because their MIME subtype is "jpeg" for all three.
        return QStringLiteral("image/") + extension;
    }
    if (isMultimediaType(extension, true, false, false)) return QStringLiteral("audio/") + extension;
    if (isMultimediaType(extension, false, true, false)) return QStringLiteral("video/") + extension;
    if (isMultimediaType(extension, false, true, true)) return QStringLiteral("application/") + extension;
    return {};
}

QString MIMETypeForExtension(const QString& extension) {
    if (!extension.isNull()) {
        // The database matches file name patterns, not bare extensions, so a dummy name is made:
        // "png" is asked as "x.png". An unknown extension yields an empty list and goes on to the
        // fallback.
        const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(QStringLiteral("x.") + extension);
        if (!types.isEmpty() && !types.first().name().isEmpty()) return types.first().name();
    }
    return detail::fallbackMIMETypeForExtension(extension);
}

// Names the database does not know give a null string; unlike pathExtensionForType, nothing is
// derived from the subtype's text.
QString extensionForMIMEType(const QString& mimeType) {
    if (mimeType.isNull()) return {};
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimeType);
    if (!type.isValid()) return {};
    const QString suffix = type.preferredSuffix();
    return suffix.isEmpty() ? QString() : suffix;
}

// The type is an index into the array, so the order of entries is the mapping: 0 gives "tiff", 4
// gives "png", and 6 or more a null string.
QString pathExtensionForBitmapImageFileType(quint64 type) {
    static constexpr std::array<const char16_t*, 6> extensions{u"tiff", u"bmp", u"gif", u"jpg", u"png", u"jp2"};
    return type < extensions.size() ? QString::fromUtf16(extensions[type]) : QString();
}

}  // namespace orvel
