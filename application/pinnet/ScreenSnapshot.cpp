#include "pinnet/ScreenSnapshot.h"

#include "pinnet/PinnetHost.h"

#include "interface/ScreenCoordinates.h"

#include <QScreen>

#include <algorithm>

namespace glimmerdeck {

ScreenSnapshot snapshotOfScreen(const QScreen* screen) {
    if (!screen) return {};
    const PinnetHost* host = PinnetHost::current();
    return {orvel::modelRectFromQt(QRectF(screen->geometry())),
            visibleFrameClearOfMenuBar(orvel::modelRectFromQt(QRectF(screen->availableGeometry())),
                                       host ? host->menuBarFrame() : QRectF())};
}

QRectF visibleFrameClearOfMenuBar(const QRectF& visibleFrame, const QRectF& menuBar) {
    if (menuBar.isEmpty() || visibleFrame.isEmpty()) return visibleFrame;
    const double top = visibleFrame.y() + visibleFrame.height();
    const bool alongTop = menuBar.y() + menuBar.height() >= top - menuBarTopSlack && menuBar.y() < top &&
                          menuBar.x() < visibleFrame.x() + visibleFrame.width() &&
                          menuBar.x() + menuBar.width() > visibleFrame.x();
    if (!alongTop) return visibleFrame;
    // The whole width goes, as a panel's strip does: what is placed or fitted under the
    // strip's free ends would still lie under the bar once the user slides it along.
    const double bottom = std::max(menuBar.y(), visibleFrame.y());
    return QRectF(visibleFrame.x(), visibleFrame.y(), visibleFrame.width(), bottom - visibleFrame.y());
}

}  // namespace glimmerdeck
