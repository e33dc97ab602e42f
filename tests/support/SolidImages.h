// A picture of one colour, as the interface tests draw and place it.
#pragma once

#include "images/Image.h"

#include <QColor>
#include <QImage>
#include <QSize>

#include <memory>

namespace testsupport {

inline orvel::ImagePtr solidImage(QSize pixels, QColor colour) {
    QImage raster(pixels, QImage::Format_ARGB32_Premultiplied);
    raster.fill(colour);
    auto image = std::make_shared<orvel::Image>(QSizeF(pixels));
    image->addRepresentation(orvel::ImageRep::makeBitmap(raster));
    return image;
}

}  // namespace testsupport
