/*
 * Finds small pictures by name, bundle or file type, keeps them in process-wide tables, draws
 * badges over them and reads pictures from pasteboards. A lookup asks its PictureCache, loads on a
 * miss with no lock held, and hands the result to store(), which settles races by keeping the
 * first one. The two resource tables remember successes only, while the icon table also keeps
 * misses. The badge functions draw into a new picture, so the shared ones stay unchanged.
 */
#include "interface/ImageCaches.h"

#include "interface/GuiThread.h"
#include "interface/ImageCopies.h"
#include "interface/ImageDrawing.h"
#include "interface/ImageFileTypes.h"
#include "interface/ImageLoading.h"

#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QMimeDatabase>
#include <QThread>

#include <atomic>
#include <mutex>

namespace orvel {

namespace {

// A process-wide table of pictures behind its own lock; a stored null is a
// remembered miss.
class PictureCache {
public:
    // The two empty answers differ: nullopt means the key was never stored, a null picture inside
    // the optional means a stored miss.
    std::optional<ImagePtr> find(const QString& key) {
        std::lock_guard guard(lock_);
        const auto it = pictures_.constFind(key);
        if (it == pictures_.constEnd()) return std::nullopt;
        return *it;
    }
    // Stores the picture unless another thread stored one first; answers what is stored.
    ImagePtr store(const QString& key, ImagePtr picture) {
        std::lock_guard guard(lock_);
        // value() answers the picture already there, or else the new one, and insert writes that
        // back. If two threads both missed the same key, the second gets the first one's picture
        // and drops its own.
        return *pictures_.insert(key, pictures_.value(key, picture));
    }

private:
    std::mutex lock_;
    QHash<QString, ImagePtr> pictures_;
};

PictureCache& namedPictures() {
    static auto* cache = new PictureCache;  // never released: callers keep sharing its pictures
    return *cache;
}

PictureCache& bundlePictures() {
    static auto* cache = new PictureCache;
    return *cache;
}

PictureCache& fileTypeIcons() {
    static auto* cache = new PictureCache;
    return *cache;
}

std::atomic<int> iconLookups{0};

// The file extensions of the picture formats the decoders read, in their order.
QStringList pictureExtensions() {
    QStringList out;
    for (const QString& type : ImageFileTypes()) {
        if (type.startsWith(u'\'')) continue;  // type codes name no file
        const QString lower = type.toLower();
        // Case and duplicates are folded, so "PNG" and "png" would give one entry.
        if (!out.contains(lower)) out.append(lower);
    }
    return out;
}

// The bundle's picture resource of that name: the name itself when it carries an
// extension and exists, else the name with the first picture extension that exists.
QString pathForImageResource(const Bundle& bundle, const QString& name) {
    if (name.isEmpty() || name.contains(u'/')) return {};
    const QString exact = bundle.pathForResource(name, QString());
    // A file found under the exact name that is no picture does not end the search; the extensions
    // are still tried, so "photo" can find photo.png.
    if (!exact.isNull() && isImageFile(exact)) return exact;
    for (const QString& extension : pictureExtensions()) {
        const QString path = bundle.pathForResource(name, extension);
        if (!path.isNull()) return path;
    }
    return {};
}

QString bundleIdentifier(const Bundle& bundle) {
    return bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleIdentifier")).toString();
}

// A regular file's picture within the decoding limit.
ImagePtr pictureOfFile(const QString& path) { return thumbnailForFile(path, 0); }

// The one path the file names list, when it is a picture file.
QString onePictureFile(const Pasteboard& pasteboard) {
    const QVariantList paths = pasteboard.propertyListForType(FilenamesPboardType).toList();
    if (paths.size() != 1) return {};
    const QString path = paths.first().toString();
    return isImageFile(path) ? path : QString();
}

// The theme's icon for an extension as a 32-point picture with the sizes the theme has.
ImagePtr themeIcon(const QString& extension) {
    // Counted before the checks, so a type without an extension counts as a lookup too.
    ++iconLookups;
    if (extension.isEmpty()) return nullptr;
    // The MIME database matches file names, so the extension is given a made-up base name: "png"
    // is asked as "file.png".
    const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(QStringLiteral("file.") + extension);
    if (types.isEmpty()) return nullptr;
    const QMimeType& type = types.first();
    // The type's generic icon stands in when the theme lacks the specific one.
    const QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    if (icon.isNull()) return nullptr;
    auto picture = std::make_shared<Image>(QSizeF(32, 32));
    QSize last;
    for (const int side : {32, 128}) {
        const QImage raster = icon.pixmap(QSize(side, side)).toImage();
        // An icon may come back smaller than asked. If both rounds give the same size, as with an
        // icon of 32 pixels only, the second is dropped.
        if (raster.isNull() || raster.size() == last) continue;
        last = raster.size();
        if (ImagePtr decoded = initWithBitmap(raster, false)) picture->addRepresentation(bitmapImageRep(*decoded));
    }
    return picture->representations().isEmpty() ? nullptr : picture;
}

}  // namespace

ImagePtr cachedImageNamed(const QString& name) {
    if (name.isEmpty()) return nullptr;
    if (std::optional<ImagePtr> hit = namedPictures().find(name)) return *hit;
    const ImagePtr picture = imageNamed(name, Bundle::mainBundle());
    // A miss is not stored, so a name without a resource is searched for again at each call.
    return picture ? namedPictures().store(name, picture) : nullptr;
}

ImagePtr cachedImageNamed(const QString& name, const QSizeF& size) {
    const ImagePtr cached = cachedImageNamed(name);
    if (!cached) return nullptr;
    ImagePtr copy = cached->copy();
    copy->setScalesWhenResized(true);
    copy->setSize(size);
    return copy;
}

ImagePtr cachedImageNamed(const QString& name, const Bundle& bundle) {
    const QString identifier = bundleIdentifier(bundle);
    // Bundles without an identifier would all share one key per name and get each other's
    // pictures.
    if (identifier.isEmpty() || name.isEmpty()) return nullptr;
    // The identifier cannot hold a line feed, so the pair makes one unambiguous key.
    const QString key = identifier + u'\n' + name;
    if (std::optional<ImagePtr> hit = bundlePictures().find(key)) return *hit;
    const ImagePtr picture = imageNamed(name, bundle);
    return picture ? bundlePictures().store(key, picture) : nullptr;
}

ImagePtr cachedImageNamed(const QString& name, const std::type_info&) {
    return cachedImageNamed(name, Bundle::mainBundle());
}

ImagePtr imageNamed(const QString& name, const Bundle& bundle) {
    const QString path = pathForImageResource(bundle, name);
    if (path.isNull()) return nullptr;
    ImagePtr picture = initWithContentsOfFile(path, false);
    if (picture) picture->setName(name);
    return picture;
}

ImagePtr imageNamed(const QString& name, const std::type_info&) { return imageNamed(name, Bundle::mainBundle()); }

ImagePtr cachedImageForFileType(const QString& fileType) {
    // The thread is checked before the table, so even an icon already stored is refused off the
    // GUI thread. Only a null type is turned away here; an empty one is looked up and stored like
    // the rest.
    if (fileType.isNull() || !onGuiThread()) return nullptr;
    if (std::optional<ImagePtr> hit = fileTypeIcons().find(fileType)) return *hit;
    return fileTypeIcons().store(fileType, themeIcon(pathExtensionForType(fileType)));
}

ImagePtr imageWithOverlay(const Image& self, const ImagePtr& overlay, const QPointF& point, unsigned operation,
                          double fraction) {
    if (!overlay) return self.copy();
    // The result has the size of self: a 16-point overlay at x 24 on a 32-point picture does not
    // widen it. Self is drawn first because the overlay's operation combines with what is already
    // there.
    return imageByDrawing(self.size(), true, ImageInterpolationDefault, self.isCachedSeparately(),
                          ImageRep::Kind::Cached, [&](QPainter& painter) {
                              drawInRect(self, painter, QRectF(QPointF(0, 0), self.size()), QRectF(),
                                         CompositeSourceOver, 1.0);
                              drawInRect(*overlay, painter, QRectF(point, overlay->size()), QRectF(), operation,
                                         fraction);
                          });
}

ImagePtr imageWithOverlay(const Image& self, const ImagePtr& overlay, const QPointF& point) {
    return imageWithOverlay(self, overlay, point, CompositeSourceOver, 1.0);
}

ImagePtr imageWithOverlayNamed(const Image& self, const QString& overlayName, const QPointF& point) {
    // An unknown overlay name gives a null overlay and so a plain copy.
    return imageWithOverlay(self, cachedImageNamed(overlayName), point);
}

ImagePtr imageNamed(const QString& name, const QString& overlayName, const QPointF& point) {
    const ImagePtr base = cachedImageNamed(name);
    return base ? imageWithOverlay(*base, cachedImageNamed(overlayName), point) : nullptr;
}

QStringList pasteboardPictureTypes() {
    return {QStringLiteral("public.jpeg-2000"), QStringLiteral("public.jpeg"), QStringLiteral("public.png"),
            ApplePNGPasteboardType, TIFFPboardType, PICTPboardType, PDFPboardType, PostScriptPboardType,
            CorePasteboardFlavorTypeICNS};
}

bool canProbablyInitWithPasteboard(const Pasteboard* pasteboard) {
    if (!pasteboard) return false;
    const QString type =
        pasteboard->availableTypeFromArray(pasteboardPictureTypes() + QStringList{FilenamesPboardType, URLPboardType});
    if (type.isNull()) return false;
    if (type == FilenamesPboardType) {
        const QVariantList paths = pasteboard->propertyListForType(type).toList();
        return paths.size() == 1 && isImageFile(paths.first().toString());
    }
    if (type == URLPboardType) {
        const Url url = URLFromPasteboard(*pasteboard);
        return url.isFileURL() && isImageFile(url.path());
    }
    return true;
}

ImagePtr initWithPasteboard(const Pasteboard& pasteboard) {
    for (const QString& type : pasteboardPictureTypes()) {
        if (!availableType(pasteboard, type)) continue;
        // Offered data that does not decode is passed over and the next type is tried.
        if (ImagePtr picture = initWithData(pasteboard.dataForType(type), false)) return picture;
    }
    if (const QString path = onePictureFile(pasteboard); !path.isNull()) {
        if (ImagePtr picture = pictureOfFile(path)) return picture;
    }
    return initWithBitmap(pasteboard.image(), false);
}

// Goes by what is offered without decoding it, so initWithPasteboard may still return null after a
// yes.
bool canInitWithPasteboard(const Pasteboard& pasteboard) {
    if (!pasteboard.availableTypeFromArray(pasteboardPictureTypes()).isNull()) return true;
    if (!onePictureFile(pasteboard).isNull()) return true;
    const QMimeData* mime = pasteboard.mimeData();
    return mime && mime->hasImage();
}

ImagePtr initWithPasteboardIcon(const Pasteboard& pasteboard) {
    // A listed picture file settles the answer: when it gives no picture, null is returned and the
    // icon data is not tried, whereas initWithPasteboard goes on to its next source.
    if (const QString path = onePictureFile(pasteboard); !path.isNull()) return pictureOfFile(path);
    const QByteArray icon = pasteboard.dataForType(CorePasteboardFlavorTypeICNS);
    if (!icon.isEmpty()) {
        if (ImagePtr picture = initWithData(icon, false)) return picture;
    }
    return initWithPasteboard(pasteboard);
}

void pasteboardProvideDataForType(const Image& self, Pasteboard& pasteboard, const QString& type) {
    // The TIFF bytes are made at the moment of the request, so a declared picture costs no
    // encoding until somebody reads it.
    if (type == TIFFPboardType) pasteboard.setData(self.TIFFRepresentation(), TIFFPboardType);
}

int detail::fileTypeIconLookups() { return iconLookups.load(); }

}  // namespace orvel
