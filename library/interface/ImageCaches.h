// The small pictures interface code asks for again and again, kept for the life of
// the process: named pictures of the application's bundle, pictures of other bundles
// by bundle identifier and name, and the icons of file types. A cached picture is
// shared by every caller and must not be changed (take a copy to change it). Also:
// a picture with a badge drawn over it, and pictures made from what a pasteboard holds.
//
// The named and bundle caches each have a lock of their own and may be used from any
// thread; icons are pixmaps of the desktop's theme, so the icon cache belongs to the
// GUI thread (elsewhere it answers nothing).
#pragma once

#include "interface/Image.h"
#include "interface/Pasteboard.h"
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

// Pictures from pasteboards. The picture types, in order of preference: JPEG 2000,
// JPEG, PNG (both names), TIFF, PICT, PDF, PostScript, the icon family.
QStringList pasteboardPictureTypes();
// A quick guess from the types offered: a picture type, one picture file among the
// file names, or a file URL of a picture file.
bool canProbablyInitWithPasteboard(const Pasteboard* pasteboard);
// The first picture type offered that decodes (within the decoding limit), else the
// one picture file the file names list, else the raster the clipboard holds as such.
ImagePtr initWithPasteboard(const Pasteboard& pasteboard);
bool canInitWithPasteboard(const Pasteboard& pasteboard);
// The one picture file the file names list, else the icon-family data, else
// initWithPasteboard.
ImagePtr initWithPasteboardIcon(const Pasteboard& pasteboard);
// An owner's answer when a reader asks for a declared type: TIFF bytes for the TIFF
// type, nothing for the others.
void pasteboardProvideDataForType(const Image& self, Pasteboard& pasteboard, const QString& type);

namespace detail {
// How often the icon cache asked the desktop theme (it asks once per type).
int fileTypeIconLookups();
}  // namespace detail

}  // namespace orvel
