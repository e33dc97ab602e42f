// Drawing pictures with a QPainter: centred at their own size, scaled to a rect with
// or without a vertical flip and a shadow, or repeated as tiles.
//
// Every painter handed to these functions works in y-up points: the origin at the
// lower left of what is drawn, as the model keeps its coordinates (useYUpCoordinates
// sets that up). A picture whose flipped flag is set is drawn upside down by every
// operation here, with or without transparency; an explicit flip mirrors it once more.
// Rasters are drawn from their display copy (ImageRep::displayBitmap).
#pragma once

#include "images/Colors.h"
#include "images/Image.h"

#include <QPainter>
#include <QRectF>

#include <optional>

namespace orvel {

// Compositing operation codes, passed through from callers and state files.
enum CompositingOperation : unsigned {
    CompositeClear = 0,
    CompositeCopy = 1,
    CompositeSourceOver = 2,
    CompositeSourceIn = 3,
    CompositeSourceOut = 4,
    CompositeSourceAtop = 5,
    CompositeDestinationOver = 6,
    CompositeDestinationIn = 7,
    CompositeDestinationOut = 8,
    CompositeDestinationAtop = 9,
    CompositeXOR = 10,
    CompositePlusDarker = 11,
    CompositeHighlight = 12,
    CompositePlusLighter = 13,
};

// The painter's mode for an operation code; unknown codes draw source-over.
QPainter::CompositionMode compositionModeForOperation(unsigned operation);

// Makes the painter draw in y-up points on a device of the given height in points.
void useYUpCoordinates(QPainter& painter, qreal height);

// Whether the painter draws for the screen (a window, pixmap or image) rather than
// for print or a recording (PDF, QPicture, SVG). Shadows are drawn for the screen only.
bool isDrawingToScreen(const QPainter& painter);

// The representation drawn for the screen: the raster with the most pixels (the
// first of equal size); without rasters, the last resolution-independent one (which
// draws nothing here); null when the picture has no representation.
ImageRepPtr bestRepresentation(const Image& self);

// The source rect is in the picture's points (y up); the zero rect means the whole
// picture. The fraction is the opacity, 0 to 1.

// The platform's draw: rect from fromRect with the operation and fraction, upright.
void drawInRect(const Image& self, QPainter& painter, const QRectF& rect, const QRectF& fromRect,
                unsigned operation, double fraction);

// At the source's own size (the picture's when fromRect is zero), centred in rect;
// fractional origins are kept and a larger picture overflows rect on all sides.
void drawCenteredInRect(const Image& self, QPainter& painter, const QRectF& rect, const QRectF& fromRect,
                        unsigned operation, double fraction);

// Tiles of the source size filling rect. Tiling in one direction only stretches each
// tile across rect in the other; neither direction is one scaled draw. Centred, an
// odd number of tiles puts one in the middle of rect. Tiles are not clipped. A
// source of zero width or height draws nothing. Many tiles are drawn as one pattern
// fill (its source rounded out to whole pixels), so the cost follows the pixels
// filled rather than the number of tiles.
void drawInRect(const Image& self, QPainter& painter, const QRectF& rect, const QRectF& fromRect,
                unsigned operation, double fraction, bool tileHorizontally, bool tileVertically, bool centered);

// The whole picture scaled to rect, upside down when flip is set.
void drawScaledInRect(const Image& self, QPainter& painter, const QRectF& rect, bool flip, unsigned operation,
                      double fraction = 1.0);
// The same under a drop shadow when one is given and the painter draws for the
// screen; answers whether the shadow was drawn.
bool drawScaledInRect(const Image& self, QPainter& painter, const QRectF& rect, bool flip, unsigned operation,
                      double fraction, const std::optional<Shadow>& shadow);
// At full strength with the standard image shadow when withShadow is set.
bool drawScaledInRectWithShadow(const Image& self, QPainter& painter, const QRectF& rect, bool flip,
                                unsigned operation, bool withShadow);

// The whole picture into rect, upside down.
void drawFlippedInRect(const Image& self, QPainter& painter, const QRectF& rect, unsigned operation,
                       double fraction = 1.0);

// The best representation drawn upright into rect, source-over; false when the
// picture has none.
bool drawBestRepresentationInRect(const Image& self, QPainter& painter, const QRectF& rect);

namespace detail {
// Whether all four values are 0 (the whole picture as a source rect).
bool isZeroRect(const QRectF& r);
// Pixels into a y-up rect: the raster's first row at the rect's top edge, or at its
// bottom (upside down).
void drawRaster(QPainter& painter, const QImage& pixels, const QRectF& rect, const QRectF& sourcePixels,
                bool upsideDown);
// A source rect in the picture's points (y up) as a rect of the raster's pixels (y down).
QRectF sourcePixelRect(const Image& self, const QImage& pixels, const QRectF& fromRect);
}  // namespace detail

}  // namespace orvel
