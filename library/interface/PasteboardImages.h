// Pictures made from what a pasteboard holds, and a picture's answer when a reader asks
// an owner for a declared type.
#pragma once

#include "images/Image.h"
#include "interface/Pasteboard.h"

#include <QString>
#include <QStringList>

namespace orvel {

// The picture types, in order of preference: JPEG 2000,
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

}  // namespace orvel
