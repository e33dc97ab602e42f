#include "images/Image.h"

#include "images/ImageLoading.h"

#include <QBuffer>
#include <QImageWriter>

#include <algorithm>
#include <vector>

namespace orvel {

ImageRepPtr ImageRep::makeBitmap(QImage bitmap, Kind kind) {
    ImageRepPtr rep(new ImageRep);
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

namespace {

QImage::Format fastFormat(const QImage& raster) {
    return raster.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
}

// Averages k x k blocks of the raster into a fast-format copy, a band of k rows at a
// time, so that no full-size copy of a large raster is ever made.
QImage reducedBy(const QImage& raster, int k) {
    const QImage::Format format = fastFormat(raster);
    const int w = raster.width() / k, h = raster.height() / k;
    QImage out(w, h, format);
    if (out.isNull()) return {};
    std::vector<quint32> sums(std::size_t(w) * 4);
    const quint32 area = quint32(k) * quint32(k);
    for (int y = 0; y < h; ++y) {
        const QImage band = raster.copy(0, y * k, w * k, k).convertToFormat(format);
        std::fill(sums.begin(), sums.end(), 0u);
        for (int row = 0; row < k; ++row) {
            const auto* line = reinterpret_cast<const QRgb*>(band.constScanLine(row));
            for (int x = 0; x < w; ++x) {
                quint32* sum = &sums[std::size_t(x) * 4];
                for (const QRgb* p = line + std::ptrdiff_t(x) * k, *end = p + k; p != end; ++p)
                    sum[0] += qRed(*p), sum[1] += qGreen(*p), sum[2] += qBlue(*p), sum[3] += qAlpha(*p);
            }
        }
        auto* target = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const quint32* sum = &sums[std::size_t(x) * 4];
            target[x] = qRgba(int(sum[0] / area), int(sum[1] / area), int(sum[2] / area), int(sum[3] / area));
        }
    }
    return out;
}

}  // namespace

namespace {

// By how much a display copy for the target is reduced: 1 (not at all) unless the raster
// is at least twice the target along both axes.
int displayReduction(const QImage& raster, QSizeF target) {
    if (!(target.width() >= 1) || !(target.height() >= 1)) return 1;
    return std::max(1, int(std::min(raster.width() / target.width(), raster.height() / target.height())));
}

}  // namespace

QImage ImageRep::makeDisplayBitmap(const QImage& raster, QSizeF target) {
    if (raster.isNull()) return {};
    const int k = displayReduction(raster, target);
    if (k >= 2) return reducedBy(raster, k);
    return raster.format() == fastFormat(raster) ? raster : raster.convertToFormat(fastFormat(raster));
}

void ImageRep::prepareDisplayBitmap(QSizeF target) const {
    if (!isRaster() || bitmap_.isNull()) return;
    setDisplayBitmap(makeDisplayBitmap(bitmap_, target));
}

void ImageRep::prepareLeanDisplay(QSizeF target) const {
    if (!isRaster() || bitmap_.isNull()) return;
    if (displayReduction(bitmap_, target) < 2)
        drawAsItIs();
    else
        prepareDisplayBitmap(target);
}

void ImageRep::drawAsItIs() const {
    if (!isRaster() || bitmap_.isNull()) return;
    display_ = QImage();
    displayKey_ = bitmap_.cacheKey();
    drawnAsItIs_ = true;
}

void ImageRep::setDrawnRepeatedly(bool repeatedly) const {
    if (!isRaster() || bitmap_.isNull() || !drawnAsItIs_ || displayKey_ != bitmap_.cacheKey()) return;
    if (!repeatedly) {
        display_ = QImage();
        return;
    }
    // A large raster keeps no second copy: each frame converts it as it draws, which costs
    // less than converting it whole on the thread that draws.
    if (qint64(bitmap_.width()) * bitmap_.height() > MaxPixelsDrawnAsTheyAre) return;
    const QImage::Format fast = fastFormat(bitmap_);
    if (display_.isNull() && bitmap_.format() != fast) display_ = bitmap_.convertToFormat(fast);
}

void ImageRep::setDisplayBitmap(QImage display) const {
    if (!isRaster() || bitmap_.isNull() || display.isNull()) return;
    drawnAsItIs_ = false;
    // The raster itself, already in the fast format, is drawn as it is: a second
    // reference would make the next in-place filter copy it.
    if (display.cacheKey() == bitmap_.cacheKey()) {
        display_ = QImage();
        displayKey_ = 0;
        return;
    }
    display_ = std::move(display);
    displayKey_ = bitmap_.cacheKey();
}

QSize ImageRep::preparedDisplaySize() const {
    if (!isRaster() || bitmap_.isNull()) return {};
    if (bitmap_.format() == fastFormat(bitmap_) && display_.isNull()) return bitmap_.size();
    if (displayKey_ != bitmap_.cacheKey()) return {};
    return drawnAsItIs_ ? bitmap_.size() : display_.size();
}

const QImage& ImageRep::displayBitmap() const {
    // Any write to the raster (filters, scanLine) gives it a new cache key.
    if (!isRaster() || bitmap_.isNull()) {
        display_ = QImage();
        displayKey_ = 0;
        return display_;
    }
    if (displayKey_ == bitmap_.cacheKey()) {
        if (!display_.isNull()) return display_;
        if (drawnAsItIs_) return bitmap_;
    }
    // A large raster with nothing prepared is drawn as it is rather than converted whole
    // on the thread that draws, which would also keep a second copy of its size.
    if (qint64(bitmap_.width()) * bitmap_.height() > MaxPixelsDrawnAsTheyAre) {
        drawAsItIs();
        return bitmap_;
    }
    drawnAsItIs_ = false;
    const QImage::Format fast = fastFormat(bitmap_);
    // A raster already in the fast format is drawn as it is; holding a second
    // reference would make the next in-place filter copy it.
    if (bitmap_.format() == fast) {
        display_ = QImage();
        displayKey_ = 0;
        return bitmap_;
    }
    display_ = bitmap_.convertToFormat(fast);
    displayKey_ = bitmap_.cacheKey();
    return display_;
}

const QList<ImageRepPtr>& Image::representations() const {
    if (pendingRead_) {
        pendingRead_ = false;
        reps_ = detail::readRepresentationsOfFile(referencedFile_);
    }
    return reps_;
}

void Image::addRepresentation(ImageRepPtr rep) {
    if (!rep) return;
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
    image->pendingRead_ = false;
    return image;
}

QByteArray Image::TIFFRepresentation(bool lzw) const {
    const QList<ImageRepPtr>& reps = representations();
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
