// Pasteboards: the general one is the X11 CLIPBOARD selection (QClipboard), used on
// the GUI thread only; a private one holds its own QMimeData, for drags and tests.
//
// Pasteboard type names are mapped to clipboard formats by one table: the string type
// to text/plain (UTF-8); the URL types and file names to text/uri-list (a list that
// holds only file: URLs reads back as file names, and as a URL, its first, only when
// it was written as URLs, which a private marker format beside it says; a list with
// another URL in it is URLs only);
// picture, document and rich-text types to their MIME types; every other name is its
// own format name, which the X11 clipboard turns into an atom of that name. Property
// lists travel as XML property-list bytes.
//
// A write begins with declareTypes, which empties the pasteboard, collects the data
// of each type, and is handed over whole by commit. Until then readers of the same
// pasteboard already see it.
#pragma once

#include "platform/Url.h"
#include "richtext/AttributedString.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QMimeData>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace orvel {

// The platform's type names.
inline const QString StringPboardType = QStringLiteral("StringPboardType");
inline const QString URLPboardType = QStringLiteral("URLPboardType");
inline const QString TIFFPboardType = QStringLiteral("TIFFPboardType");
inline const QString RTFPboardType = QStringLiteral("RTFPboardType");
inline const QString RTFDPboardType = QStringLiteral("RTFDPboardType");
inline const QString HTMLPboardType = QStringLiteral("HTMLPboardType");
inline const QString TabularTextPboardType = QStringLiteral("TabularTextPboardType");
inline const QString FilenamesPboardType = QStringLiteral("FilenamesPboardType");
inline const QString PICTPboardType = QStringLiteral("PICTPboardType");
inline const QString PDFPboardType = QStringLiteral("PDFPboardType");
inline const QString PostScriptPboardType = QStringLiteral("PostScriptPboardType");
inline const QString VCardPboardType = QStringLiteral("VCardPboardType");

// The library's exported type names.
inline const QString WebURLsWithTitlesPboardType = QStringLiteral("WebURLsWithTitlesPboardType");
inline const QString BookmarksPboardType = QStringLiteral("OrvelBookmarksPboardType");
inline const QString CorePasteboardFlavorTypeURL = QStringLiteral("CorePasteboardFlavorType 0x75726C20");
inline const QString CorePasteboardFlavorTypeURLName = QStringLiteral("CorePasteboardFlavorType 0x75726C6E");
inline const QString AppleWebArchivePasteboardType = QStringLiteral("Apple Web Archive pasteboard type");
inline const QString ApplePNGPasteboardType = QStringLiteral("Apple PNG pasteboard type");
inline const QString CorePasteboardFlavorTypeICNS = QStringLiteral("CorePasteboardFlavorType 0x69636E73");
inline const QString QuorvixPboardType = QStringLiteral("QuorvixPboardType");
inline const QString QuorvixAutoPboardType = QStringLiteral("QuorvixAutoPboardType");

// The clipboard format a type name travels as.
QString formatForPboardType(const QString& type);

class Pasteboard;
// Asked for a declared type's data when a reader wants it and no data was set.
using PasteboardDataProvider = std::function<void(Pasteboard& pasteboard, const QString& type)>;

class Pasteboard {
public:
    // A private pasteboard, empty.
    Pasteboard();
    // A private pasteboard holding a copy of what `data` holds (a drop's data).
    explicit Pasteboard(const QMimeData& data);
    ~Pasteboard();
    Pasteboard(const Pasteboard&) = delete;
    Pasteboard& operator=(const Pasteboard&) = delete;

    // The clipboard's pasteboard; only the GUI thread may use it (elsewhere every
    // reading answers nothing and writes are dropped).
    static Pasteboard& generalPasteboard();
    bool isGeneral() const { return general_; }

    // Writing. declareTypes empties the pasteboard and answers a change count; data of
    // the types not set when a reader asks comes from the provider.
    qint64 declareTypes(const QStringList& types, PasteboardDataProvider owner = {});
    bool setData(const QByteArray& data, const QString& type);
    bool setString(const QString& string, const QString& type);
    // File names take a list of paths; any other type, a property list.
    bool setPropertyList(const QVariant& propertyList, const QString& type);
    // A raster other programs can take in any picture format.
    void setImage(const QImage& image);
    // Hands what was written to the clipboard (the general pasteboard; nothing to do
    // for a private one).
    void commit();
    qint64 changeCount() const { return changeCount_; }

    // Reading.
    QStringList types() const;
    // The first of the types that is offered; null when none is.
    QString availableTypeFromArray(const QStringList& types) const;
    QByteArray dataForType(const QString& type) const;
    QString stringForType(const QString& type) const;
    // File names give the list of paths; any other type its property list (null when
    // the bytes are none).
    QVariant propertyListForType(const QString& type) const;
    // The raster the clipboard holds as such (what a program put there as a picture);
    // none when a picture format it offers holds JPEG bytes, which only our decoder reads.
    QImage image() const;
    // What image() gives, not decoded: the raster set in this process, or the bytes of
    // the first picture format another program offers that name a decoder (see
    // pictureDecoderName). Empty when there is neither.
    struct OfferedPicture {
        QImage raster;
        QByteArray bytes;
    };
    OfferedPicture offeredPicture() const;

    // What readers see; null for the general pasteboard off the GUI thread. For a
    // private pasteboard, takeMimeData hands its data over (to a drag) and leaves it empty.
    const QMimeData* mimeData() const;
    std::unique_ptr<QMimeData> takeMimeData();

private:
    explicit Pasteboard(bool general);
    bool usable() const;
    QMimeData* writable();

    bool general_ = false;
    qint64 changeCount_ = 0;
    std::unique_ptr<QMimeData> data_;  // a private pasteboard's data, or a pending write
};

// URL objects on pasteboards: the URL as a one-line text/uri-list; the first URL of
// the list back.
void writeToPasteboard(const Url& self, Pasteboard& pasteboard);
Url URLFromPasteboard(const Pasteboard& pasteboard);

// Writers.
// LZW-compressed TIFF bytes (and the raster, for other programs); nothing when the
// bytes cannot be made.
class Image;
void copyToPasteboard(const Image& self, Pasteboard& pasteboard);
void copyToPasteboard(const QString& self, Pasteboard& pasteboard);
// RTFD when the text holds attachments, else RTF (which other programs read as
// text/rtf); nothing when the bytes cannot be made.
void copyToPasteboard(const AttributedString& self, Pasteboard& pasteboard);
void copyToPasteboard(const Url& self, Pasteboard& pasteboard);
// The URL with its title (its display text when the title is empty) in every form
// other programs look for; a bookmark record when one is given.
void copyToPasteboard(const Url& self, Pasteboard& pasteboard, const QString& title);
void copyToPasteboard(const Url& self, Pasteboard& pasteboard, const QString& title, const QVariant& bookmark);
// One URL as copyToPasteboard with its title; several as the web-URL list and their text.
void copyURLsToPasteboard(const QList<Url>& self, Pasteboard& pasteboard);
void copyURLsToPasteboard(const QList<Url>& self, Pasteboard& pasteboard, const QStringList& titles);

// Readers.
bool availableType(const Pasteboard& self, const QString& type);
bool containsURL(const Pasteboard& self);
QString URL(const Pasteboard& self);
bool containsURLName(const Pasteboard& self);
QString URLName(const Pasteboard& self);
bool containsURLs(const Pasteboard& self);
// The URLs of one type (compared exactly); nothing for a type that holds no URLs.
std::optional<QList<Url>> URLsFromPasteboard(const Pasteboard& pasteboard, const QString& type);
// The text of the string, tabular-text or HTML type, the first offered; null when none.
QString stringFromPasteboard(const Pasteboard* pasteboard);
// The text of the first of RTFD and RTF that is offered; nothing when none is, or its
// bytes do not read.
std::optional<AttributedString> attributedStringFromPasteboard(const Pasteboard* pasteboard);
// The file extension for a pasteboard type name (exact comparison); null when none.
QString fileTypeForPboardType(const QString& self);

}  // namespace orvel
