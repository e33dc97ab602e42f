/*
 * Finds a picture among the forms a pasteboard offers and makes an image of it in two stages.
 * pastedPicture gathers the candidates where the pasteboard may be read, and initWithPastedPicture
 * decodes them, falling from one to the next. The gathered struct is all that passes between the
 * two, so decoding does not touch the pasteboard.
 */
#include "interface/PasteboardImages.h"

#include "images/ImageCopies.h"
#include "images/ImageDataChecks.h"
#include "images/ImageFileTypes.h"
#include "images/ImageLoading.h"

#include <QMimeData>
#include <QVariantList>

namespace orvel {

namespace {

// A regular file's picture within the decoding limit.
ImagePtr pictureOfFile(const QString& path) { return thumbnailForFile(path, 0); }

// The one path the file names list, when it is a picture file.
QString onePictureFile(const Pasteboard& pasteboard) {
    const QVariantList paths = pasteboard.propertyListForType(FilenamesPboardType).toList();
    if (paths.size() != 1) return {};
    const QString path = paths.first().toString();
    return isImageFile(path) ? path : QString();
}

}  // namespace

QStringList pasteboardPictureTypes() {
    return {QStringLiteral("public.jpeg-2000"), QStringLiteral("public.jpeg"), QStringLiteral("public.png"),
            ApplePNGPasteboardType, TIFFPboardType, PICTPboardType, PDFPboardType, PostScriptPboardType,
            CorePasteboardFlavorTypeICNS};
}

bool canProbablyInitWithPasteboard(const Pasteboard* pasteboard) {
    if (!pasteboard) return false;
    // Picture types stand before file names, and file names before the URL, so the first match
    // decides: two file paths beside a URL answer false without the URL being consulted.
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

PastedPicture pastedPicture(const Pasteboard& pasteboard) {
    PastedPicture pasted;
    // An offered type does not end the search by itself: JPEG bytes that name no decoder are
    // passed over, and an offered PNG after them is tried.
    for (const QString& type : pasteboardPictureTypes()) {
        if (!availableType(pasteboard, type)) continue;
        if (QByteArray bytes = pasteboard.dataForType(type); pictureDecoderName(bytes)) {
            pasted.data = std::move(bytes);
            break;
        }
    }
    // Taken even when bytes were found, because those may still fail to decode and
    // initWithPastedPicture then turns to the file.
    pasted.file = onePictureFile(pasteboard);
    // Another program's raster is asked of it format by format: only when nothing else is
    // there.
    if (pasted.data.isEmpty() && pasted.file.isNull()) {
        Pasteboard::OfferedPicture offered = pasteboard.offeredPicture();
        pasted.data = std::move(offered.bytes);
        pasted.raster = std::move(offered.raster);
    }
    return pasted;
}

ImagePtr initWithPastedPicture(const PastedPicture& pasted, bool cachedSeparately) {
    if (!pasted.data.isEmpty()) {
        // Bytes that name a decoder can still be damaged further on, so a null picture moves on to
        // the file.
        if (ImagePtr picture = initWithData(pasted.data, cachedSeparately)) return picture;
    }
    if (!pasted.file.isEmpty()) {
        if (ImagePtr picture = pictureOfFile(pasted.file)) {
            picture->setCachedSeparately(cachedSeparately);
            return picture;
        }
    }
    return initWithBitmap(pasted.raster, cachedSeparately);
}

ImagePtr initWithPasteboard(const Pasteboard& pasteboard) {
    return initWithPastedPicture(pastedPicture(pasteboard), false);
}

bool canInitWithPasteboard(const Pasteboard& pasteboard) {
    // The offered name is enough here and its bytes are not read, so true does not promise that
    // initWithPasteboard gives a picture.
    if (!pasteboard.availableTypeFromArray(pasteboardPictureTypes()).isNull()) return true;
    if (!onePictureFile(pasteboard).isNull()) return true;
    const QMimeData* mime = pasteboard.mimeData();
    return mime && mime->hasImage();
}

ImagePtr initWithPasteboardIcon(const Pasteboard& pasteboard) {
    // A lone picture file settles the result: neither the icon data nor the other types are tried
    // after it.
    if (const QString path = onePictureFile(pasteboard); !path.isNull()) return pictureOfFile(path);
    const QByteArray icon = pasteboard.dataForType(CorePasteboardFlavorTypeICNS);
    if (!icon.isEmpty()) {
        if (ImagePtr picture = initWithData(icon, false)) return picture;
    }
    return initWithPasteboard(pasteboard);
}

void pasteboardProvideDataForType(const Image& self, Pasteboard& pasteboard, const QString& type) {
    if (type == TIFFPboardType) pasteboard.setData(self.TIFFRepresentation(), TIFFPboardType);
}

}  // namespace orvel
