/*
 * Holds typed data for copying and pasting, either privately or on the way to the system
 * clipboard, and turns URLs, text, styled text and pictures into that data and back. Type names
 * are mapped to MIME formats by one table, and the data sits in a QMimeData that can ask an owner
 * for promised types when they are read. Writing to the general pasteboard goes in a fixed order:
 * declareTypes starts a new set, the setters fill it, and commit hands it to the clipboard.
 * Reading asks availableTypeFromArray first, because file names and URLs share one format and only
 * the content and a marker tell them apart.
 */
#include "interface/Pasteboard.h"

#include "files-urls/InternetLocations.h"
#include "files-urls/URLComponents.h"
#include "files-urls/URLConstruction.h"
#include "images/GuiThread.h"
#include "images/Image.h"
#include "images/ImageDataChecks.h"
#include "images/ImageLoading.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "richtext/RTF.h"
#include "richtext/RTFD.h"
#include "text/PathStrings.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHash>
#include <QThread>

#include <algorithm>
#include <exception>

namespace orvel {

namespace {

const QString UriList = QStringLiteral("text/uri-list");
const QString PlainText = QStringLiteral("text/plain");
// Written beside a uri-list that holds URLs rather than file names. Other programs put
// copied files on the clipboard as a uri-list of file: URLs, with nothing to tell them
// from a link; unmarked, such a list is file names only.
const QString URLListMarker = QStringLiteral("application/x-orvel-url");

struct TypeFormat {
    QString type;
    QString format;
};

// The one table of type names and formats; names that are absent travel under
// their own name.
const QList<TypeFormat>& typeFormats() {
    // Several types may share a format, so a value written as one can be read as another, for
    // example a TIFF under either of its names. The order of the rows is also the order in which
    // types() lists what it finds.
    static const QList<TypeFormat> table = {
        {StringPboardType, PlainText},
        {URLPboardType, UriList},
        {QStringLiteral("public.url"), UriList},
        {FilenamesPboardType, UriList},
        {TIFFPboardType, QStringLiteral("image/tiff")},
        {QStringLiteral("public.tiff"), QStringLiteral("image/tiff")},
        {ApplePNGPasteboardType, QStringLiteral("image/png")},
        {QStringLiteral("public.png"), QStringLiteral("image/png")},
        {QStringLiteral("public.jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("public.jpeg-2000"), QStringLiteral("image/jp2")},
        {PDFPboardType, QStringLiteral("application/pdf")},
        {PostScriptPboardType, QStringLiteral("application/postscript")},
        {RTFPboardType, QStringLiteral("text/rtf")},
        {HTMLPboardType, QStringLiteral("text/html")},
        {TabularTextPboardType, QStringLiteral("text/tab-separated-values")},
        {VCardPboardType, QStringLiteral("text/vcard")},
    };
    return table;
}

bool isURLType(const QString& type) { return type == URLPboardType || type == u"public.url"; }

bool isURLTypeDeclared(const QStringList& types) { return std::any_of(types.begin(), types.end(), isURLType); }

// The URLs of a text/uri-list, in order: comment and blank lines skipped.
QStringList uriListEntries(const QByteArray& bytes) {
    QStringList entries;
    for (QByteArray line : bytes.split('\n')) {
        // Lines of a uri-list end in CR LF; splitting at the line feed leaves the carriage return,
        // which trimming removes.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        entries.append(QString::fromUtf8(line));
    }
    return entries;
}

// The paths of a list that holds file: URLs only; nothing when another URL is in it.
std::optional<QStringList> filePaths(const QStringList& entries) {
    // An empty list is no list of file names, so it must not answer with an empty list of paths,
    // which callers would take as a yes.
    if (entries.isEmpty()) return std::nullopt;
    QStringList paths;
    for (const QString& entry : entries) {
        const Url url = Url::fromString(entry);
        if (url.isNull() || !url.isFileURL()) return std::nullopt;
        paths.append(url.path());
    }
    return paths;
}

QByteArray uriListOf(const QStringList& urls) {
    QByteArray bytes;
    // Every entry is ended by CR LF, the last one too, as the format asks; uriListEntries skips
    // the empty rest this leaves.
    for (const QString& url : urls) bytes += url.toUtf8() + "\r\n";
    return bytes;
}

// Data written by a pasteboard. Types declared but not set yet are offered all the
// same and asked of the owner when someone reads them.
class PasteboardMimeData : public QMimeData {
public:
    PasteboardMimeData(QStringList declared, PasteboardDataProvider owner)
        : declared_(std::move(declared)), owner_(std::move(owner)) {}

    // Lists what is stored and, given an owner, what is promised. Types declared without an owner
    // are not listed until they are set, since nobody could supply them. Two declared types with
    // one format appear once.
    QStringList formats() const override {
        QStringList out = QMimeData::formats();
        if (owner_) {
            for (const QString& type : declared_) {
                const QString format = formatForPboardType(type);
                if (!out.contains(format)) out.append(format);
            }
            // The owner is asked for the uri-list only, never for the marker, so a promised URL
            // type has to announce the marker itself. Otherwise a promised file: URL would be read
            // as a file name only.
            if (isURLTypeDeclared(declared_) && !out.contains(URLListMarker)) out.append(URLListMarker);
        }
        return out;
    }

    bool hasFormat(const QString& format) const override { return formats().contains(format); }

protected:
    QVariant retrieveData(const QString& format, QMetaType type) const override {
        // Stored data wins; the owner is asked only for a format not yet set.
        if (owner_ && !QMimeData::formats().contains(format)) {
            for (const QString& declared : declared_) {
                if (formatForPboardType(declared) != format) continue;
                // The owner writes into a private pasteboard, which has no owner of its own and so
                // cannot ask back. Only the wanted format is taken from it, whatever else the
                // owner sets.
                Pasteboard scratch;
                owner_(scratch, declared);
                if (const QMimeData* made = scratch.mimeData(); made && made->hasFormat(format)) {
                    const QByteArray bytes = made->data(format);
                    // Keeps the bytes so that later reads do not ask again; the cast is needed
                    // because Qt declares this method const. If the owner sets nothing, nothing is
                    // kept and the next read asks once more.
                    const_cast<PasteboardMimeData*>(this)->setData(format, bytes);
                }
                // Only the first declared type with this format is asked for, even if others share
                // it.
                break;
            }
        }
        return QMimeData::retrieveData(format, type);
    }

private:
    QStringList declared_;
    PasteboardDataProvider owner_;
};

}  // namespace

namespace {

// The picture the data offers. A raster set in this process is handed over as it is;
// another program's bytes (Qt's clipboard and drop data) are read only by the decoder
// their first bytes name, where Qt's own conversion would hand them to every image
// decoder in turn (gzip-compressed bytes of any length going to the SVG decoder whole).
QImage offeredImage(const QMimeData& data) {
    // Qt wraps data from the clipboard or a drop in this internal class; anything else was made in
    // this process and its image can be taken directly.
    if (!data.inherits("QInternalMimeData")) return qvariant_cast<QImage>(data.imageData());
    for (const QString& format : data.formats()) {
        if (!format.startsWith(u"image/")) continue;
        // A format whose bytes cannot be read, or that gives no bitmap, is passed over and the
        // next one is tried; if none works the picture is null.
        if (const ImagePtr picture = initWithData(data.data(format), false)) {
            if (const ImageRepPtr rep = bitmapImageRep(*picture)) return rep->bitmap();
        }
    }
    return {};
}

}  // namespace

QString formatForPboardType(const QString& type) {
    for (const TypeFormat& row : typeFormats()) {
        if (row.type == type) return row.format;
    }
    return type;
}

Pasteboard::Pasteboard() : Pasteboard(false) {}

Pasteboard::Pasteboard(bool general) : general_(general) {
    // A private pasteboard can be filled at once. The general one starts without data, which means
    // two things elsewhere: reads go to the clipboard, and writes are refused until declareTypes
    // has been called.
    if (!general_) data_ = std::make_unique<PasteboardMimeData>(QStringList(), PasteboardDataProvider());
}

// Takes a copy of every format now, so promised data is fetched here and the source may go away
// afterwards. The URL marker is copied like any other format, which keeps links and file names
// apart.
Pasteboard::Pasteboard(const QMimeData& data) : Pasteboard(false) {
    for (const QString& format : data.formats()) data_->setData(format, data.data(format));
    if (data.hasImage()) {
        // The copy is not of Qt's internal class, so image() on it looks only at the image value
        // set here and would not decode the copied bytes.
        if (const QImage image = offeredImage(data); !image.isNull()) data_->setImageData(image);
    }
}

Pasteboard::~Pasteboard() = default;

Pasteboard& Pasteboard::generalPasteboard() {
    static Pasteboard* general = new Pasteboard(true);  // lives as long as the clipboard
    return *general;
}

// Qt's clipboard belongs to the GUI thread. Private pasteboards do not touch it and are not held
// to that thread.
bool Pasteboard::usable() const { return !general_ || onGuiThread(); }

// Null for the general pasteboard before declareTypes and again after commit, so setData then
// answers false and setImage does nothing.
QMimeData* Pasteboard::writable() { return usable() ? data_.get() : nullptr; }

const QMimeData* Pasteboard::mimeData() const {
    if (!usable()) return nullptr;
    // Data not yet committed comes first, so the general pasteboard reads back what is being
    // prepared. Otherwise the object belongs to the clipboard and may be gone once the event loop
    // runs, so use it at once and do not keep it.
    if (data_) return data_.get();
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
}

// Passes ownership to the caller, for a drag for instance, and leaves a fresh, empty set so that
// this pasteboard can still be written. The general pasteboard gives nothing away.
std::unique_ptr<QMimeData> Pasteboard::takeMimeData() {
    if (general_) return nullptr;
    std::unique_ptr<QMimeData> out = std::move(data_);
    data_ = std::make_unique<PasteboardMimeData>(QStringList(), PasteboardDataProvider());
    return out;
}

// Drops everything held so far, so it must come before the setters. The clipboard itself keeps its
// old contents until commit. When the pasteboard cannot be used from this thread, the count comes
// back unchanged.
qint64 Pasteboard::declareTypes(const QStringList& types, PasteboardDataProvider owner) {
    if (!usable()) return changeCount_;
    data_ = std::make_unique<PasteboardMimeData>(types, std::move(owner));
    return ++changeCount_;
}

bool Pasteboard::setData(const QByteArray& data, const QString& type) {
    QMimeData* mime = writable();
    if (!mime || type.isEmpty()) return false;
    const QString format = formatForPboardType(type);
    mime->setData(format, data);
    // The marker must follow the latest write, as URLs and file names replace each other under the
    // same format. Writing file names after a URL removes it; left in place, it would make those
    // files count as links.
    if (format == UriList) {
        if (isURLType(type)) {
            mime->setData(URLListMarker, "1");
        } else {
            mime->removeFormat(URLListMarker);
        }
    }
    return true;
}

bool Pasteboard::setString(const QString& string, const QString& type) {
    // Null means no value and is refused, while an empty string is stored as empty data.
    if (string.isNull()) return false;
    // A URL is stored as a uri-list of one entry, the form in which stringForType reads it back.
    if (isURLType(type)) return setData(uriListOf({string}), type);
    return setData(string.toUtf8(), type);
}

bool Pasteboard::setPropertyList(const QVariant& propertyList, const QString& type) {
    if (type == FilenamesPboardType) {
        QStringList urls;
        for (const QVariant& path : propertyList.toList()) {
            const QString text = path.toString();
            // One empty path refuses the whole list before anything is written, so a partial list
            // never gets on the pasteboard.
            if (text.isEmpty()) return false;
            urls.append(Url::fileURLWithPath(text).absoluteString());
        }
        return setData(uriListOf(urls), type);
    }
    const QByteArray bytes = xmlDataFromPropertyList(propertyList);
    // A property list that gives no XML data leaves the pasteboard as it was and answers false.
    return !bytes.isNull() && setData(bytes, type);
}

void Pasteboard::setImage(const QImage& image) {
    if (QMimeData* mime = writable(); mime && !image.isNull()) mime->setImageData(image);
}

void Pasteboard::commit() {
    // On a private pasteboard this does nothing, so the copy functions below can end with it
    // whichever kind they are given.
    if (!general_ || !data_ || !usable()) return;
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setMimeData(data_.release(), QClipboard::Clipboard);
    data_.reset();
}

QStringList Pasteboard::types() const {
    const QMimeData* mime = mimeData();
    if (!mime) return {};
    const QStringList formats = mime->formats();
    QStringList out;
    for (const TypeFormat& row : typeFormats()) {
        // Asking through availableTypeFromArray, and not just looking for the format, keeps a
        // plain list of files from being reported as URLs as well.
        if (availableTypeFromArray({row.type}) == row.type) out.append(row.type);
    }
    for (const QString& format : formats) {
        // Qt's own private formats and the URL marker name no pasteboard type.
        if (format.startsWith(u"application/x-qt") || format == URLListMarker) continue;
        bool mapped = false;
        for (const TypeFormat& row : typeFormats()) mapped = mapped || row.format == format;
        // Formats in the table were dealt with above under their type names; the others are
        // reported under their own. Text with a JSON format beside it gives StringPboardType, then
        // the JSON format.
        if (!mapped) out.append(format);
    }
    return out;
}

// The order of the argument is the order of preference: the first type on offer is returned, null
// when there is none. For a uri-list the content has to be read, so an owner that promised one may
// be called here.
QString Pasteboard::availableTypeFromArray(const QStringList& types) const {
    const QMimeData* mime = mimeData();
    if (!mime) return {};
    const QStringList formats = mime->formats();
    std::optional<QStringList> entries;  // the uri-list, read once
    for (const QString& type : types) {
        const QString format = formatForPboardType(type);
        if (!formats.contains(format)) continue;
        if (format != UriList) return type;
        if (!entries) entries = uriListEntries(mime->data(UriList));
        // A list of file: URLs is file names; it holds URLs too only when written as URLs
        // (the URL of a file is also its file name, as the platform reads it).
        const bool offered = type == FilenamesPboardType ? bool(filePaths(*entries))
                             : isURLType(type) ? !entries->isEmpty() &&
                                                     (formats.contains(URLListMarker) || !filePaths(*entries))
                                               : true;
        if (offered) return type;
    }
    return {};
}

QByteArray Pasteboard::dataForType(const QString& type) const {
    // This check also ensures that mimeData() is not null on the next line. Its answer is by
    // content, so asking for file names yields null when the uri-list holds a web link.
    if (availableTypeFromArray({type}).isNull()) return {};
    return mimeData()->data(formatForPboardType(type));
}

QString Pasteboard::stringForType(const QString& type) const {
    const QByteArray bytes = dataForType(type);
    if (bytes.isNull()) return {};
    if (isURLType(type)) {
        const QStringList entries = uriListEntries(bytes);
        // Only the first URL of a list is answered; comment lines before it do not count.
        return entries.isEmpty() ? QString() : entries.first();
    }
    return QString::fromUtf8(bytes);
}

QVariant Pasteboard::propertyListForType(const QString& type) const {
    const QByteArray bytes = dataForType(type);
    if (bytes.isNull()) return {};
    if (type == FilenamesPboardType) {
        QVariantList paths;
        // File names come back as plain paths, decoded from their file: URLs. Other types are
        // parsed as property lists.
        for (const QString& path : filePaths(uriListEntries(bytes)).value_or(QStringList())) paths.append(path);
        return paths;
    }
    return propertyListFromData(bytes);
}

QImage Pasteboard::image() const {
    const QMimeData* mime = mimeData();
    if (!mime || !mime->hasImage()) return {};
    return offeredImage(*mime);
}

// Unlike image(), this does not decode: it gives either a raster made in this process or the bytes
// of the first format whose content names a decoder, never both. Both are empty when there is no
// picture.
Pasteboard::OfferedPicture Pasteboard::offeredPicture() const {
    const QMimeData* mime = mimeData();
    if (!mime || !mime->hasImage()) return {};
    if (!mime->inherits("QInternalMimeData")) return {qvariant_cast<QImage>(mime->imageData()), {}};
    // Each format is asked of its owner in turn: the first that names a decoder ends it.
    for (const QString& format : mime->formats()) {
        if (!format.startsWith(u"image/")) continue;
        if (QByteArray bytes = mime->data(format); pictureDecoderName(bytes)) return {{}, std::move(bytes)};
    }
    return {};
}

// Neither declares nor commits, so that it can be one step among others; the caller does both. A
// null URL writes nothing.
void writeToPasteboard(const Url& self, Pasteboard& pasteboard) {
    if (!self.isNull()) pasteboard.setData(uriListOf({self.absoluteString()}), URLPboardType);
}

Url URLFromPasteboard(const Pasteboard& pasteboard) {
    const QString text = pasteboard.stringForType(URLPboardType);
    return text.isEmpty() ? Url() : Url::fromString(text);
}

void copyToPasteboard(const Image& self, Pasteboard& pasteboard) {
    const QByteArray tiff = self.TIFFRepresentation(true);
    // Leaving before declareTypes keeps the earlier contents when the picture gives no data.
    if (tiff.isEmpty()) return;
    pasteboard.declareTypes({TIFFPboardType});
    pasteboard.setData(tiff, TIFFPboardType);
    // The raster too, which Qt offers other programs as PNG and the other formats it writes.
    const QList<ImageRepPtr>& reps = self.representations();
    // Searched from the end, so the last raster with pixels is taken: of a raster, a vector and
    // another raster, the third. It must follow declareTypes, which would discard it.
    for (qsizetype i = reps.size() - 1; i >= 0; --i) {
        if (reps[i]->isRaster() && !reps[i]->bitmap().isNull()) {
            pasteboard.setImage(reps[i]->bitmap());
            break;
        }
    }
    pasteboard.commit();
}

void copyToPasteboard(const QString& self, Pasteboard& pasteboard) {
    pasteboard.declareTypes({StringPboardType});
    pasteboard.setString(self, StringPboardType);
    pasteboard.commit();
}

void copyToPasteboard(const AttributedString& self, Pasteboard& pasteboard) {
    const bool attachments = self.containsAttachments();
    const Range all{0, self.length()};
    // RTFD is chosen only when there are attachments to carry. It has no row in the format table
    // and so travels under its own type name, while RTF goes out as text/rtf, which other programs
    // know.
    const QByteArray bytes = attachments ? RTFDFromRange(self, all) : RTFFromRange(self, all);
    if (bytes.isEmpty()) return;
    const QString type = attachments ? RTFDPboardType : RTFPboardType;
    pasteboard.declareTypes({type});
    pasteboard.setData(bytes, type);
    pasteboard.commit();
}

void copyToPasteboard(const Url& self, Pasteboard& pasteboard) {
    pasteboard.declareTypes({URLPboardType, StringPboardType});
    pasteboard.setString(absoluteStringOrPath(self), StringPboardType);
    writeToPasteboard(self, pasteboard);
    pasteboard.commit();
}

void copyToPasteboard(const Url& self, Pasteboard& pasteboard, const QString& title) {
    // An invalid QVariant stands for no bookmark, so that type is not declared.
    copyToPasteboard(self, pasteboard, title, QVariant());
}

void copyToPasteboard(const Url& self, Pasteboard& pasteboard, const QString& title, const QVariant& bookmark) {
    const QString text = self.absoluteString();
    const QString name = title.isEmpty() ? displayString(self) : title;
    QStringList types = {StringPboardType, URLPboardType, CorePasteboardFlavorTypeURL,
                         CorePasteboardFlavorTypeURLName, WebURLsWithTitlesPboardType};
    if (bookmark.isValid()) types.append(BookmarksPboardType);
    pasteboard.declareTypes(types);
    writeToPasteboard(self, pasteboard);
    pasteboard.setString(text, CorePasteboardFlavorTypeURL);
    // The name given on its own is trimmed to suit a file name; the list of titles below keeps the
    // name as it is.
    pasteboard.setString(stringByTrimmingInvalidFilenameCharacters(name), CorePasteboardFlavorTypeURLName);
    // Two lists side by side, URLs first and names second, matched by position. With one URL each
    // holds one entry; copyURLsToPasteboard writes the same form with more.
    pasteboard.setPropertyList(QVariantList{QVariantList{text}, QVariantList{name}}, WebURLsWithTitlesPboardType);
    pasteboard.setString(text, StringPboardType);
    if (bookmark.isValid()) pasteboard.setPropertyList(bookmark, BookmarksPboardType);
    pasteboard.commit();
}

void copyURLsToPasteboard(const QList<Url>& self, Pasteboard& pasteboard) {
    copyURLsToPasteboard(self, pasteboard, QStringList());
}

void copyURLsToPasteboard(const QList<Url>& self, Pasteboard& pasteboard, const QStringList& titles) {
    if (self.isEmpty()) return;
    // A single URL takes the fuller form, with the URL types that programs expecting one link look
    // for. Several URLs are written only as the titled list and as text.
    if (self.size() == 1) {
        copyToPasteboard(self.first(), pasteboard, titles.isEmpty() ? QString() : titles.first());
        return;
    }
    QVariantList urls, names;
    QString text;
    for (const Url& url : self) {
        urls.append(url.absoluteString());
        // Names are proposed only when no titles are given at all. Titles that are given are
        // copied as they stand, so the caller has to keep them in step with the URLs.
        if (titles.isEmpty()) names.append(proposedName(url));
        // One line per URL, each ended by a line feed, the last included.
        text += absoluteStringOrPath(url) + u'\n';
    }
    if (!titles.isEmpty()) {
        for (const QString& title : titles) names.append(title);
    }
    pasteboard.declareTypes({WebURLsWithTitlesPboardType, StringPboardType});
    pasteboard.setPropertyList(QVariantList{urls, names}, WebURLsWithTitlesPboardType);
    pasteboard.setString(text, StringPboardType);
    pasteboard.commit();
}

bool availableType(const Pasteboard& self, const QString& type) {
    return !type.isNull() && !self.availableTypeFromArray({type}).isNull();
}

namespace {

// In order of preference: URL() takes the first of these on offer.
QStringList urlTypes() {
    return {URLPboardType, CorePasteboardFlavorTypeURL, QStringLiteral("Apple URL pasteboard type"),
            QStringLiteral("public.url")};
}

QStringList urlNameTypes() { return {CorePasteboardFlavorTypeURLName, QStringLiteral("public.url-name")}; }

// The URL an internet-location file holds; null for other files.
Url urlOfInternetLocation(const QString& path) {
    // The file is looked at before it is resolved, so ordinary files among copied file names
    // simply give a null URL.
    if (!isInternetLocationFile(path)) return {};
    const QString text = resolveInternetLocation(path);
    return text.isEmpty() ? Url() : Url::fromString(text);
}

Url urlOfText(const QString& text) {
    const QString location = possibleInternetLocation(text);
    return location.isNull() ? Url() : URLWithStringOrPath(location);
}

}  // namespace

// Looks only at the types on offer. A link inside plain text or in an internet-location file does
// not count here, but does for containsURLs.
bool containsURL(const Pasteboard& self) { return !self.availableTypeFromArray(urlTypes()).isNull(); }

QString URL(const Pasteboard& self) {
    const QString type = self.availableTypeFromArray(urlTypes());
    return type.isNull() ? QString() : self.stringForType(type);
}

bool containsURLName(const Pasteboard& self) { return !self.availableTypeFromArray(urlNameTypes()).isNull(); }

QString URLName(const Pasteboard& self) {
    const QString type = self.availableTypeFromArray(urlNameTypes());
    return type.isNull() ? QString() : self.stringForType(type);
}

bool containsURLs(const Pasteboard& self) {
    if (containsURL(self)) return true;
    // The first type available decides alone. With file names present the text is not examined,
    // and the result rests on whether one of the files is an internet location.
    const QString type = self.availableTypeFromArray({WebURLsWithTitlesPboardType, FilenamesPboardType, StringPboardType});
    if (type == WebURLsWithTitlesPboardType) return true;
    if (type == StringPboardType) return !urlOfText(self.stringForType(type)).isNull();
    if (type == FilenamesPboardType) {
        for (const QVariant& path : self.propertyListForType(type).toList()) {
            if (!urlOfInternetLocation(path.toString()).isNull()) return true;
        }
    }
    return false;
}

// Reads just the type asked for. For file names the answer is always a list, empty when none of
// the files holds a URL; a URL or text that gives none answers nullopt, as does any other type.
std::optional<QList<Url>> URLsFromPasteboard(const Pasteboard& pasteboard, const QString& type) {
    if (type == URLPboardType) {
        const Url url = URLFromPasteboard(pasteboard);
        return url.isNull() ? std::nullopt : std::optional<QList<Url>>({url});
    }
    if (type == StringPboardType) {
        const Url url = urlOfText(pasteboard.stringForType(type));
        return url.isNull() ? std::nullopt : std::optional<QList<Url>>({url});
    }
    if (type == FilenamesPboardType) {
        QList<Url> urls;
        for (const QVariant& path : pasteboard.propertyListForType(type).toList()) {
            if (const Url url = urlOfInternetLocation(path.toString()); !url.isNull()) urls.append(url);
        }
        return urls;
    }
    return std::nullopt;
}

QString stringFromPasteboard(const Pasteboard* pasteboard) {
    if (!pasteboard) return {};
    // Reading can run the owner of promised data, so exceptions are caught here, logged and
    // answered as no text.
    try {
        const QString type =
            pasteboard->availableTypeFromArray({StringPboardType, TabularTextPboardType, HTMLPboardType});
        return type.isNull() ? QString() : pasteboard->stringForType(type);
    } catch (const std::exception& e) {
        logCaughtException(QStringLiteral("stringFromPasteboard"), QStringLiteral("QString"), e);
        return {};
    }
}

std::optional<AttributedString> attributedStringFromPasteboard(const Pasteboard* pasteboard) {
    if (!pasteboard) return std::nullopt;
    try {
        // RTFD comes first, so attachments survive when both forms are offered.
        const QString type = pasteboard->availableTypeFromArray({RTFDPboardType, RTFPboardType});
        if (type.isNull()) return std::nullopt;
        const QByteArray bytes = pasteboard->dataForType(type);
        if (bytes.isNull()) return std::nullopt;
        return type == RTFDPboardType ? initWithRTFD(bytes) : initWithRTF(bytes);
    } catch (const std::exception& e) {
        logCaughtException(QStringLiteral("attributedStringFromPasteboard"), QStringLiteral("AttributedString"), e);
        return std::nullopt;
    }
}

// The first row that lists the type, compared with exact case, gives the extension without a dot;
// a type in no row gives null.
QString fileTypeForPboardType(const QString& self) {
    static const QList<std::pair<QStringList, QString>> table = {
        {{TIFFPboardType, QStringLiteral("public.tiff")}, QStringLiteral("tiff")},
        {{ApplePNGPasteboardType, QStringLiteral("public.png")}, QStringLiteral("png")},
        {{QStringLiteral("public.jpeg-2000")}, QStringLiteral("jp2")},
        {{QStringLiteral("public.jpeg")}, QStringLiteral("jpeg")},
        {{PICTPboardType}, QStringLiteral("pict")},
        {{PDFPboardType}, QStringLiteral("pdf")},
        {{PostScriptPboardType}, QStringLiteral("ps")},
        {{HTMLPboardType}, QStringLiteral("html")},
        {{RTFPboardType}, QStringLiteral("rtf")},
        {{RTFDPboardType}, QStringLiteral("rtfd")},
        {{StringPboardType}, QStringLiteral("txt")},
        {{TabularTextPboardType}, QStringLiteral("csv")},
        {{VCardPboardType}, QStringLiteral("vcf")},
        {{URLPboardType, CorePasteboardFlavorTypeURL, QStringLiteral("Apple URL pasteboard type"),
          QStringLiteral("public.url")},
         QStringLiteral("url")},
        {{AppleWebArchivePasteboardType}, QStringLiteral("webarchive")},
    };
    for (const auto& [types, extension] : table) {
        if (types.contains(self, Qt::CaseSensitive)) return extension;
    }
    return {};
}

}  // namespace orvel
