// The small pictures interface code asks for again and again, kept for the life of
// the process: named pictures of the application's bundle, pictures of other bundles
// by bundle identifier and name, and the icons of file types. A cached picture is
// shared by every caller and must not be changed (take a copy to change it). Also: a
// picture with a badge drawn over it.
//
// The named and bundle caches each have a lock of their own and may be used from any
// thread; icons are pixmaps of the desktop's theme, so the icon cache belongs to the
// GUI thread (elsewhere it answers nothing).
#pragma once

#include "images/Image.h"
#include "platform/Bundle.h"

#include <QPointF>
#include <QSizeF>
#include <QString>

#include <typeinfo>

namespace orvel {

// The main bundle's picture resource of that name (with any picture extension), read
// once; null, and nothing stored, when there is none.
ImagePtr cachedImageNamed(const QString& name);
// An uncached copy of it that scales to the point size; null when there is none.
ImagePtr cachedImageNamed(const QString& name, const QSizeF& size);
// Per bundle identifier and name; null for a bundle without an identifier.
ImagePtr cachedImageNamed(const QString& name, const Bundle& bundle);
// The library links into the executable, so the bundle holding any class is the main one.
ImagePtr cachedImageNamed(const QString& name, const std::type_info& inBundleForClass);
// Read anew each time, named after the resource; null when there is no such resource.
ImagePtr imageNamed(const QString& name, const Bundle& bundle);
ImagePtr imageNamed(const QString& name, const std::type_info& inBundleForClass);

// The desktop theme's icon for a file type (an extension, or an HFS type string such
// as "'PNGf'"); null when the theme has none, which is remembered too.
ImagePtr cachedImageForFileType(const QString& fileType);

// A copy of the picture with the overlay drawn at the point (its lower left corner,
// in the copy's points, y up); an unchanged copy without an overlay; null only when
// no copy can be made. The picture itself is never changed.
ImagePtr imageWithOverlay(const Image& self, const ImagePtr& overlay, const QPointF& point, unsigned operation,
                          double fraction);
ImagePtr imageWithOverlay(const Image& self, const ImagePtr& overlay, const QPointF& point);
ImagePtr imageWithOverlayNamed(const Image& self, const QString& overlayName, const QPointF& point);
// The named picture with the named overlay; null when there is no base picture.
ImagePtr imageNamed(const QString& name, const QString& overlayName, const QPointF& point);

namespace detail {
// How often the icon cache asked the desktop theme (it asks once per type).
int fileTypeIconLookups();
}  // namespace detail

}  // namespace orvel
