/*
 * Finds pictures by resource name in a bundle or by file type in the icon theme, and keeps them in
 * process-wide tables that are never freed. A cached lookup asks its table first, loads with the
 * lock released on a miss, then stores the result, so two threads may load the same picture but
 * both end up with the one stored first. The pictures handed out from the tables are shared, so
 * the functions that resize one or draw over it work on a copy or on a newly drawn picture.
 */
#include "images/ImageCaches.h"

#include "images/GuiThread.h"
#include "images/ImageCopies.h"
#include "images/ImageDrawing.h"
#include "images/ImageFileTypes.h"
#include "images/ImageLoading.h"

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
    // nullopt means the key was never stored, while an optional holding null means it was looked
    // up and nothing was found. Callers must therefore test the optional, not the picture inside
    // it.
    std::optional<ImagePtr> find(const QString& key) {
        std::lock_guard guard(lock_);
        const auto it = pictures_.constFind(key);
        if (it == pictures_.constEnd()) return std::nullopt;
        return *it;
    }
    // Stores the picture unless another thread stored one first; answers what is stored.
    ImagePtr store(const QString& key, ImagePtr picture) {
        std::lock_guard guard(lock_);
        // value() answers the picture already stored under the key, even a null one, and the new
        // picture only when the key is absent. Inserting that answer leaves an earlier entry as it
        // was.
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

// Counts the runs of themeIcon, including those that find no icon; a hit in the table adds
// nothing.
std::atomic<int> iconLookups{0};

// The file extensions of the picture formats the decoders read, in their order.
QStringList pictureExtensions() {
    QStringList out;
    for (const QString& type : ImageFileTypes()) {
        if (type.startsWith(u'\'')) continue;  // type codes name no file
        const QString lower = type.toLower();
        // Types that differ only in case become one entry at the place of the first, so no
        // extension is tried twice.
        if (!out.contains(lower)) out.append(lower);
    }
    return out;
}

// The bundle's picture resource of that name: the name itself when it carries an
// extension and exists, else the name with the first picture extension that exists.
QString pathForImageResource(const Bundle& bundle, const QString& name) {
    // A slash is refused, so the name stays a single path component.
    if (name.isEmpty() || name.contains(u'/')) return {};
    const QString exact = bundle.pathForResource(name, QString());
    // A resource of the exact name that is not a picture does not end the search: the name is
    // still tried with each extension added.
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

// The theme's icon for an extension as a 32-point picture with the sizes the theme has.
ImagePtr themeIcon(const QString& extension) {
    ++iconLookups;
    if (extension.isEmpty()) return nullptr;
    // Only the made-up name, such as "file.png", is matched against the known patterns; no such
    // file has to exist.
    const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(QStringLiteral("file.") + extension);
    if (types.isEmpty()) return nullptr;
    const QMimeType& type = types.first();
    // The type's generic icon stands in when the theme has none for the type itself.
    const QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    if (icon.isNull()) return nullptr;
    auto picture = std::make_shared<Image>(QSizeF(32, 32));
    QSize last;
    for (const int side : {32, 128}) {
        const QImage raster = icon.pixmap(QSize(side, side)).toImage();
        // An icon may answer with a smaller pixmap than was asked for. A theme with only a
        // 32-pixel icon gives 32 x 32 for both sides, and the second is skipped as a repeat.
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
    // A miss is not stored, so the name is searched for again on the next call.
    return picture ? namedPictures().store(name, picture) : nullptr;
}

ImagePtr cachedImageNamed(const QString& name, const QSizeF& size) {
    const ImagePtr cached = cachedImageNamed(name);
    if (!cached) return nullptr;
    // The scaling flag and size are set on a copy, since the cached picture is shared by its other
    // users.
    ImagePtr copy = cached->copy();
    copy->setScalesWhenResized(true);
    copy->setSize(size);
    return copy;
}

ImagePtr cachedImageNamed(const QString& name, const Bundle& bundle) {
    const QString identifier = bundleIdentifier(bundle);
    // A bundle without an identifier has nothing to tell its pictures apart by in the shared
    // table, so it gets null here even for a resource that imageNamed would find.
    if (identifier.isEmpty() || name.isEmpty()) return nullptr;
    // The identifier cannot hold a line feed, so the pair makes one unambiguous key.
    const QString key = identifier + u'\n' + name;
    if (std::optional<ImagePtr> hit = bundlePictures().find(key)) return *hit;
    const ImagePtr picture = imageNamed(name, bundle);
    return picture ? bundlePictures().store(key, picture) : nullptr;
}

// The type is ignored: the main bundle is searched whatever is passed.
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
    // Pixmaps belong to the GUI thread. The test comes before the table, so another thread gets
    // null even for a type already cached, and that null is not stored as a miss.
    if (fileType.isNull() || !onGuiThread()) return nullptr;
    if (std::optional<ImagePtr> hit = fileTypeIcons().find(fileType)) return *hit;
    // A null from themeIcon is stored too, so a type without an icon costs one theme search, not
    // one per call.
    return fileTypeIcons().store(fileType, themeIcon(pathExtensionForType(fileType)));
}

ImagePtr imageWithOverlay(const Image& self, const ImagePtr& overlay, const QPointF& point, unsigned operation,
                          double fraction) {
    // Without an overlay the answer is still a copy, so the caller can change it without touching
    // the original.
    if (!overlay) return self.copy();
    return imageByDrawing(self.size(), true, ImageInterpolationDefault, self.isCachedSeparately(),
                          ImageRep::Kind::Cached, [&](QPainter& painter) {
                              // The base goes down first, because the overlay's operation combines
                              // with what is already drawn. The result has the base's size, and
                              // the overlay keeps its own size at the given point.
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
    return imageWithOverlay(self, cachedImageNamed(overlayName), point);
}

ImagePtr imageNamed(const QString& name, const QString& overlayName, const QPointF& point) {
    const ImagePtr base = cachedImageNamed(name);
    // A missing base gives null, while a missing overlay gives a plain copy of the base.
    return base ? imageWithOverlay(*base, cachedImageNamed(overlayName), point) : nullptr;
}

int detail::fileTypeIconLookups() { return iconLookups.load(); }

}  // namespace orvel
