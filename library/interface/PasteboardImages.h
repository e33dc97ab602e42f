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
// What a pasteboard offers as a picture, gathered without decoding a byte of it, so that
// another thread may decode it (the general pasteboard is the GUI thread's alone): the
// bytes of the first picture type offered whose first bytes name a decoder (see
// pictureDecoderName), the one picture file the file names list (named, not read), and,
// when there is neither, what the pasteboard holds as a raster (see
// Pasteboard::offeredPicture: a raster made in this process, or another program's bytes).
struct PastedPicture {
    QByteArray data{};  // read as a local file's bytes are
    QString file{};
    QImage raster{};
    bool isEmpty() const { return data.isEmpty() && file.isEmpty() && raster.isNull(); }
};
PastedPicture pastedPicture(const Pasteboard& pasteboard);
// The picture of what was gathered, on any thread: the first of its bytes, its file and
// its raster that gives one (within the decoding limit).
ImagePtr initWithPastedPicture(const PastedPicture& pasted, bool cachedSeparately);
// The picture of what the pasteboard offers, gathered and decoded on the calling thread.
ImagePtr initWithPasteboard(const Pasteboard& pasteboard);
bool canInitWithPasteboard(const Pasteboard& pasteboard);
// The one picture file the file names list, else the icon-family data, else
// initWithPasteboard.
ImagePtr initWithPasteboardIcon(const Pasteboard& pasteboard);
// An owner's answer when a reader asks for a declared type: TIFF bytes for the TIFF
// type, nothing for the others.
void pasteboardProvideDataForType(const Image& self, Pasteboard& pasteboard, const QString& type);

}  // namespace orvel
