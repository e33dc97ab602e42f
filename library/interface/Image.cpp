/*
 * Keeps a picture as an ordered list of representations, each built either from a raster or from
 * the bytes and bounds of a scalable format. Setting a referenced file only notes the path; the
 * first call of representations() reads it, so the code that edits, copies or exports the list
 * goes through that call first. Rasters are converted for drawing on demand and the result is kept
 * until the raster changes.
 */
#include "interface/Image.h"

#include "interface/ImageLoading.h"

#include <QBuffer>
#include <QImageWriter>

namespace orvel {

ImageRepPtr ImageRep::makeBitmap(QImage bitmap, Kind kind) {
    ImageRepPtr rep(new ImageRep);
    // A scalable kind passed here becomes Bitmap, so the kind agrees with what is stored.
    rep->kind_ = (kind == Kind::Cached || kind == Kind::IconRefBitmap) ? kind : Kind::Bitmap;
    rep->bitmap_ = std::move(bitmap);
    return rep;
}

ImageRepPtr ImageRep::makeScalable(Kind kind, const QRectF& bounds, QByteArray data) {
    ImageRepPtr rep(new ImageRep);
    rep->kind_ = (kind == Kind::EPS || kind == Kind::PICT) ? kind : Kind::PDF;
    rep->bounds_ = bounds;
    rep->data_ = std::move(data);
    return rep;
}

bool ImageRep::isKindOf(Kind kind) const {
    return kind_ == kind || (kind == Kind::Bitmap && kind_ == Kind::IconRefBitmap);
}

qint64 ImageRep::pixelsWide() const { return isRaster() ? bitmap_.width() : 0; }
qint64 ImageRep::pixelsHigh() const { return isRaster() ? bitmap_.height() : 0; }
bool ImageRep::hasAlpha() const { return isRaster() && bitmap_.hasAlphaChannel(); }

const QImage& ImageRep::displayBitmap() const {
    // Any write to the raster (filters, scanLine) gives it a new cache key.
    if (!isRaster() || bitmap_.isNull()) {
        display_ = QImage();
        displayKey_ = 0;
        return display_;
    }
    const QImage::Format fast = bitmap_.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    // A raster already in the fast format is drawn as it is; holding a second
    // reference would make the next in-place filter copy it.
    if (bitmap_.format() == fast) {
        display_ = QImage();
        displayKey_ = 0;
        return bitmap_;
    }
    if (display_.isNull() || displayKey_ != bitmap_.cacheKey()) {
        display_ = bitmap_.convertToFormat(fast);
        displayKey_ = bitmap_.cacheKey();
    }
    return display_;
}

const QList<ImageRepPtr>& Image::representations() const {
    if (pendingRead_) {
        // Cleared before the read, so a file that yields no representations is not read again at
        // each call.
        pendingRead_ = false;
        reps_ = detail::readRepresentationsOfFile(referencedFile_);
    }
    return reps_;
}

void Image::addRepresentation(ImageRepPtr rep) {
    if (!rep) return;
    // Reads a pending file first; a later read would assign over reps_ and lose the added
    // representation.
    representations();
    reps_.append(std::move(rep));
}

void Image::removeRepresentation(const ImageRepPtr& rep) {
    representations();
    reps_.removeOne(rep);
}

void Image::setReferencedFile(const QString& path) {
    referencedFile_ = path;
    reps_.clear();
    pendingRead_ = !path.isEmpty();
}

std::shared_ptr<Image> Image::copy() const {
    auto image = std::make_shared<Image>(*this);
    image->reps_.clear();
    for (const ImageRepPtr& rep : representations()) image->reps_.append(std::make_shared<ImageRep>(*rep));
    // The member copy may have been taken while the read was pending; a set flag would make it
    // read the file again and drop the copied list.
    image->pendingRead_ = false;
    return image;
}

QByteArray Image::TIFFRepresentation(bool lzw) const {
    const QList<ImageRepPtr>& reps = representations();
    // Searches from the end, so the raster added last is the one written.
    for (qsizetype i = reps.size() - 1; i >= 0; --i) {
        const ImageRep& rep = *reps[i];
        if (!rep.isRaster() || rep.bitmap().isNull()) continue;
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "tiff");
        writer.setCompression(lzw ? 1 : 0);
        if (!writer.write(rep.bitmap())) return {};
        return bytes;
    }
    return {};
}

}  // namespace orvel
