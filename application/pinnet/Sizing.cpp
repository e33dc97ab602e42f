/*
 * Works out a pinnet's new size when its picture changes. The preferences entry point chooses the
 * mode by whether the picture is local and hands everything else on unchanged; the mode switch
 * then rewrites the size in place. Only the screen's width and height are read, not its position,
 * so placing the result is left to the caller, guided by the returned flag.
 */
#include "pinnet/Sizing.h"

#include "settings/Preferences.h"

#include <algorithm>
#include <cmath>

namespace glimmerdeck {

namespace {

bool hasArea(QSizeF size) { return size.width() > 0 && size.height() > 0; }

// Near-equal shapes count as one: 1.333 and 1.4 both round to 11 eighths, 1.375.
double roundedToEighths(double ratio) { return std::rint(8 * ratio) / 8; }

// The factor that fits a size into the screen (min) or covers the screen with it (max).
double fitFactor(QSizeF size, const QRectF& screen) {
    return std::min(screen.height() / size.height(), screen.width() / size.width());
}
double coverFactor(QSizeF size, const QRectF& screen) {
    return std::max(screen.height() / size.height(), screen.width() / size.width());
}

}  // namespace

bool adaptSizingMode(quint64 mode, QSizeF& size, double aspectRatio, QSizeF originalSize,
                     QSizeF previousOriginalSize, const QRectF& screen) {
    // Sizes that would divide by zero leave the wanted size as it is.
    const bool screenKnown = hasArea(screen.size());
    switch (mode) {
    case SizingScaleByChange:
        if (!hasArea(previousOriginalSize)) return false;
        // Each side scales separately: 400 wide, with pixels going from 800 to 1200, becomes 600.
        size = QSizeF(size.width() * (originalSize.width() / previousOriginalSize.width()),
                      size.height() * (originalSize.height() / previousOriginalSize.height()));
        return false;
    case SizingKeepWidth:
        if (aspectRatio > 0) size.setHeight(size.width() / aspectRatio);
        return false;
    case SizingKeepHeight:
        if (aspectRatio > 0) size.setWidth(aspectRatio * size.height());
        return false;
    case SizingFitScreen:
        if (!hasArea(originalSize) || !screenKnown) return false;
        size = originalSize * fitFactor(originalSize, screen);
        return true;
    case SizingShrinkOnNewShape: {
        // A wanted size without area has no shape to compare, so it counts as a new shape.
        if (hasArea(size) && roundedToEighths(aspectRatio) == roundedToEighths(size.width() / size.height()))
            return false;
        if (!hasArea(originalSize)) return false;
        size = originalSize;
        if (screenKnown) {
            const double f = fitFactor(originalSize, screen);
            // Never enlarges: 2000 x 1000 on a 1000 x 800 screen has factor 0.5 and becomes 1000 x
            // 500.
            if (f < 1) size = originalSize * f;
        }
        return true;
    }
    case SizingScreen:
        if (!screenKnown) return false;
        size = screen.size();
        return true;
    case SizingCoverScreen:
        if (!hasArea(originalSize) || !screenKnown) return false;
        // The larger factor lets one side overrun: 2000 x 1000 on 1000 x 800 becomes 1600 x 800.
        size = originalSize * coverFactor(originalSize, screen);
        return true;
    default:
        return false;
    }
}

bool adaptSizingToPreferences(QSizeF& size, bool isLocal, double aspectRatio, QSizeF originalSize,
                              QSizeF previousOriginalSize, const QRectF& screenFrame) {
    const Preferences& preferences = Preferences::sharedPreferences();
    const quint64 mode = isLocal ? preferences.sizingOfSlideshows() : preferences.sizingOfWebcams();
    return adaptSizingMode(mode, size, aspectRatio, originalSize, previousOriginalSize, screenFrame);
}

}  // namespace glimmerdeck
