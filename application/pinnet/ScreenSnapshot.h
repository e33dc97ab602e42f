// A screen as placement and a pinnet's fitting see it: its frame and the part of it that
// desktop panels and the menu-bar window along its top leave free, in the model's
// coordinates. Loader threads never ask Qt for screens: they read a snapshot the main
// thread took.
#pragma once

#include <QRectF>

class QScreen;

namespace glimmerdeck {

// A screen in the model's coordinates (origin bottom left, y up): its full frame and the
// part that panels and the menu-bar window along its top leave free.
struct ScreenSnapshot {
    QRectF frame;
    QRectF visibleFrame;
    friend bool operator==(const ScreenSnapshot&, const ScreenSnapshot&) = default;
};
// The snapshot of a Qt screen, with the menu-bar window where it is now; main thread
// only. An empty snapshot for none.
ScreenSnapshot snapshotOfScreen(const QScreen* screen);

// A screen's visible frame (the model's coordinates) less the strip the menu-bar window
// takes along its top, as a desktop panel's strip is left out: the frame then ends at the
// bar's bottom edge. The bar lies along the top when its top edge is at most
// `menuBarTopSlack` points below the visible frame's top (or above it), its bottom edge
// is below that top, and it spans part of the frame's width. An empty bar frame (the bar
// hidden or minimized) leaves the visible frame whole.
inline constexpr double menuBarTopSlack = 10;
QRectF visibleFrameClearOfMenuBar(const QRectF& visibleFrame, const QRectF& menuBar);

}  // namespace glimmerdeck
