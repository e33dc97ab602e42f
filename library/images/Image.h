// The picture object of the images library: a size in points and an ordered list
// of representations, each a pixel raster (a QImage) or a resolution-independent
// form. Pictures are held through shared handles so that a window, its view and a
// worker thread can keep the same one alive; a picture itself has no lock, so one
// thread at a time may change it.
#pragma once

#include "images/Colors.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>

namespace orvel {

class ImageRep;
using ImageRepPtr = std::shared_ptr<ImageRep>;

// One representation of a picture.
class ImageRep {
public:
    // Kinds as the picture questions tell them apart. An icon-reference bitmap is a
    // bitmap too (isKindOf); a cached raster is a drawn copy that never decides a
    // kind question.
    enum class Kind { Bitmap, Cached, PDF, EPS, PICT, IconRefBitmap };

    // A pixel raster; a null QImage gives a representation without pixels.
    static ImageRepPtr makeBitmap(QImage bitmap, Kind kind = Kind::Bitmap);
    // A resolution-independent form (PDF, EPS or PICT) with its own bounds and bytes.
    static ImageRepPtr makeScalable(Kind kind, const QRectF& bounds, QByteArray data = {});

    Kind kind() const { return kind_; }
    // Whether the representation is of the kind or of one derived from it.
    bool isKindOf(Kind kind) const;
    bool isRaster() const { return kind_ == Kind::Bitmap || kind_ == Kind::Cached || kind_ == Kind::IconRefBitmap; }

    // Pixels of a raster; 0 for the resolution-independent kinds.
    qint64 pixelsWide() const;
    qint64 pixelsHigh() const;
    bool hasAlpha() const;

    // The raster itself (null for the other kinds). Filters change it in place.
    const QImage& bitmap() const { return bitmap_; }
    QImage& bitmap() { return bitmap_; }
    // The raster in the painter's fast format (RGB32 when opaque, else
    // ARGB32_Premultiplied), converted once per change of the raster rather than on
    // every paint: the prepared copy when one was made for the current raster (it may
    // be smaller than the raster), else the whole raster, converted here, unless it has
    // more than MaxPixelsDrawnAsTheyAre pixels: that one is drawn as it is (drawAsItIs).
    // Main thread only, like drawing.
    const QImage& displayBitmap() const;
    // Prepares the display copy on the calling thread for drawing into at most `target`
    // pixels, so that the first draw converts nothing: a raster at least twice as large
    // as the target along both axes gets a copy reduced by the largest whole factor
    // that keeps it at least as large as the target, any other the whole raster in the
    // fast format. Any thread, while no other thread uses the representation (before
    // the picture is handed on, or under the lock its owner draws under).
    void prepareDisplayBitmap(QSizeF target) const;
    // Installs a display copy made elsewhere (makeDisplayBitmap) for the current raster.
    void setDisplayBitmap(QImage display) const;
    // The most pixels a raster drawn many times in a row (setDrawnRepeatedly) may have to
    // get a copy in the fast format for those draws; a larger one is converted as it is
    // drawn, each time.
    static constexpr qint64 MaxPixelsDrawnAsTheyAre = qint64(4) * 1024 * 1024;
    // Prepares drawing into at most `target` pixels keeping as few pixels as will do: a
    // raster that prepareDisplayBitmap would reduce gets that reduced copy, any other is
    // drawn as it is (drawAsItIs), its pixels converted while they are drawn: no second
    // copy of a picture's size is kept, and none is made on the thread that draws. The
    // same threads as prepareDisplayBitmap.
    void prepareLeanDisplay(QSizeF target) const;
    // Draws the current raster as it is: no display copy is kept, displayBitmap answers
    // the raster itself and preparedDisplaySize its size, until the raster changes.
    void drawAsItIs() const;
    // A raster drawn as it is but drawn many times in a row (the frames of a cross-fade)
    // is drawn from a copy in the fast format made once, rather than converted on every
    // frame, unless it has more than MaxPixelsDrawnAsTheyAre pixels; `repeatedly` false
    // drops that copy again. preparedDisplaySize stays the raster's. The same threads as
    // displayBitmap.
    void setDrawnRepeatedly(bool repeatedly) const;
    // The size of the display copy prepared for the current raster (the raster's own
    // when it is drawn as it is); empty when none is.
    QSize preparedDisplaySize() const;
    // The display copy of a raster for a target in pixels, as prepareDisplayBitmap makes
    // it; keeps no state, so any thread may make one.
    static QImage makeDisplayBitmap(const QImage& raster, QSizeF target);

    // A resolution-independent form's rectangle and bytes (PDF, EPS or PICT data).
    QRectF bounds() const { return bounds_; }
    const QByteArray& data() const { return data_; }

    // The PDF form of an EPS representation once something has built it; null until then.
    ImageRepPtr pdfForm() const { return pdfForm_; }
    void setPDFForm(ImageRepPtr form) { pdfForm_ = std::move(form); }

private:
    ImageRep() = default;
    Kind kind_ = Kind::Bitmap;
    QImage bitmap_;
    QRectF bounds_;
    QByteArray data_;
    ImageRepPtr pdfForm_;
    mutable QImage display_;
    mutable qint64 displayKey_ = 0;
    // With displayKey_: the raster of that key is drawn itself, or from display_ while
    // it is drawn repeatedly.
    mutable bool drawnAsItIs_ = false;
};

class Image;
using ImagePtr = std::shared_ptr<Image>;

class Image {
public:
    Image() = default;
    explicit Image(const QSizeF& size) : size_(size) {}

    QSizeF size() const { return size_; }
    void setSize(const QSizeF& size) { size_ = size; }

    // The representations, index 0 first. A picture that refers to a file reads it
    // here the first time; a file that no longer decodes leaves the list empty.
    const QList<ImageRepPtr>& representations() const;
    void addRepresentation(ImageRepPtr rep);
    void removeRepresentation(const ImageRepPtr& rep);

    bool isFlipped() const { return flipped_; }
    void setFlipped(bool flipped) { flipped_ = flipped; }
    bool scalesWhenResized() const { return scalesWhenResized_; }
    void setScalesWhenResized(bool scales) { scalesWhenResized_ = scales; }
    bool isCachedSeparately() const { return cachedSeparately_; }
    void setCachedSeparately(bool separately) { cachedSeparately_ = separately; }
    QString name() const { return name_; }
    void setName(const QString& name) { name_ = name; }
    // What a copy fills its background with before drawing the picture; clear unless set.
    const Color& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const Color& color) { backgroundColor_ = color; }

    // The file a lazily read picture refers to; null for pictures held in memory.
    QString referencedFile() const { return referencedFile_; }
    void setReferencedFile(const QString& path);

    // A copy with copies of the representations (rasters shared until one is changed).
    std::shared_ptr<Image> copy() const;

    // The last raster representation as TIFF bytes, LZW-compressed when asked;
    // null when there is no raster or the encoder fails.
    QByteArray TIFFRepresentation(bool lzw = false) const;

private:
    QSizeF size_;
    mutable QList<ImageRepPtr> reps_;
    mutable QString referencedFile_;
    mutable bool pendingRead_ = false;
    bool flipped_ = false;
    bool scalesWhenResized_ = false;
    bool cachedSeparately_ = false;
    QString name_;
    Color backgroundColor_ = Color::calibratedWhite(0, 0);
};

}  // namespace orvel
