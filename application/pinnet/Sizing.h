// How a pinnet's size follows a new picture (the sizing modes of slide shows and
// webcams), and the size commands: zoom in and out, actual and original size, fit
// and fill the screen, full screen and a frame typed into the inspector.
#pragma once

#include <QRectF>
#include <QSizeF>
#include <QtGlobal>

namespace glimmerdeck {

enum PinnetSizingMode : quint64 {
    SizingKeep = 0,           // the size stays
    SizingScaleByChange = 1,  // scaled as the picture's pixel size changed
    SizingKeepWidth = 2,      // width kept, height from the aspect ratio
    SizingKeepHeight = 3,     // height kept, width from the aspect ratio
    SizingFitScreen = 4,      // the picture scaled to fit the screen, centred
    SizingShrinkOnNewShape = 5,  // a picture of another shape: its own size, shrunk to fit, centred
    SizingScreen = 6,         // the screen's size, centred
    SizingCoverScreen = 7,    // the picture scaled to cover the screen, centred
};

// Applies a sizing mode to the wanted size (in and out) for a picture on a screen frame;
// true when the result is to be centred on that frame. Modes above 7 keep the size.
bool adaptSizingMode(quint64 mode, QSizeF& size, double aspectRatio, QSizeF originalSize,
                     QSizeF previousOriginalSize, const QRectF& screenFrame);

// The same with the preferences' mode for local pictures (slide shows) or for webcams.
bool adaptSizingToPreferences(QSizeF& size, bool isLocal, double aspectRatio, QSizeF originalSize,
                              QSizeF previousOriginalSize, const QRectF& screenFrame);

// The zoom commands' modes.
enum ZoomMode : int { ZoomIn = 0, ZoomOut = 1, ZoomActualSize = 2, ZoomOriginalSize = 3 };

// A fourth root of two: four steps of zoom double the size.
inline constexpr double ZoomInFactor = 1.189207115002721;
inline constexpr double ZoomOutFactor = 0.8408964152537146;

}  // namespace glimmerdeck
