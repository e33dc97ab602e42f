#include "pinnet/Sizing.h"

#include "pinnet/PinnetState.h"
#include "pinnet/PinnetWindow.h"
#include "PinnetDelegate.h"
#include "settings/Preferences.h"

#include "interface/ScreenCoordinates.h"

#include <QLineEdit>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace glimmerdeck {

namespace {

bool hasArea(QSizeF size) { return size.width() > 0 && size.height() > 0; }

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
        if (hasArea(size) && roundedToEighths(aspectRatio) == roundedToEighths(size.width() / size.height()))
            return false;
        if (!hasArea(originalSize)) return false;
        size = originalSize;
        if (screenKnown) {
            const double f = fitFactor(originalSize, screen);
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
        size = originalSize * coverFactor(originalSize, screen);
        return true;
    default:
        return false;
    }
}

// ---- the delegate's side ----

bool PinnetDelegate::adaptSizing(QSizeF& wanted, bool isLocal, double aspectRatio, QSizeF originalSize,
                                 QSizeF previousOriginalSize, QScreen* screen) {
    return adaptSizing(wanted, isLocal, aspectRatio, originalSize, previousOriginalSize,
                       screen ? orvel::modelRectFromQt(QRectF(screen->geometry())) : QRectF());
}

bool PinnetDelegate::adaptSizing(QSizeF& wanted, bool isLocal, double aspectRatio, QSizeF originalSize,
                                 QSizeF previousOriginalSize, const QRectF& screenFrame) {
    const Preferences& preferences = Preferences::sharedPreferences();
    const quint64 mode = isLocal ? preferences.sizingOfSlideshows() : preferences.sizingOfWebcams();
    return adaptSizingMode(mode, wanted, aspectRatio, originalSize, previousOriginalSize, screenFrame);
}

void PinnetDelegate::declareSizeActions() {
    action(QStringLiteral("zoomIn:"), [this](QObject* sender) { zoom(sender, ZoomIn); });
    action(QStringLiteral("zoomOut:"), [this](QObject* sender) { zoom(sender, ZoomOut); });
    action(QStringLiteral("actualSize:"), [this](QObject* sender) { zoom(sender, ZoomActualSize); });
    action(QStringLiteral("originalSize:"), [this](QObject* sender) { zoom(sender, ZoomOriginalSize); });
    action(QStringLiteral("zoomtoFit:"), [this](QObject* sender) { zoomToFit(sender); });
    action(QStringLiteral("fillScreen:"), [this](QObject* sender) { fillScreen(sender); });
    action(QStringLiteral("fullScreen:"), [this](QObject* sender) { fullScreen(sender); });
    action(QStringLiteral("changeSize:"), [this](QObject* sender) { changeSize(sender); });
}

void PinnetDelegate::zoom(QObject* sender, int mode) {
    std::lock_guard guard(_windowLock);
    PinnetWindow* window = windowForItem(sender);
    PinnetView* view = window ? window->pinnetView() : nullptr;
    if (!view) return;
    switch (mode) {
    // Zooming in stops where a typed size stops, in the picture's proportions: a pinnet
    // larger than that could not be saved and reopened as it is, and each step beyond
    // takes the X server half as much memory again.
    case ZoomIn: {
        // A pinnet opened larger than that is not made smaller by it.
        const QSizeF size = view->size(), zoomed = boundedPinnetSize(size * ZoomInFactor);
        if (zoomed.width() > size.width() || zoomed.height() > size.height()) view->setSize(zoomed);
        break;
    }
    case ZoomOut: view->setSize(view->size() * ZoomOutFactor); break;
    case ZoomActualSize: view->setSize(view->actualSize()); break;
    case ZoomOriginalSize: view->setSize(view->originalSize()); break;
    default: break;
    }
}

void PinnetDelegate::zoomToFit(QObject* sender) {
    std::lock_guard guard(_windowLock);
    PinnetWindow* window = windowForItem(sender);
    if (PinnetView* view = window ? window->pinnetView() : nullptr) view->zoomToFit();
}

void PinnetDelegate::fillScreen(QObject* sender) {
    std::lock_guard guard(_windowLock);
    PinnetWindow* window = windowForItem(sender);
    if (PinnetView* view = window ? window->pinnetView() : nullptr) view->fillScreen();
}

void PinnetDelegate::fullScreen(QObject* sender) {
    std::lock_guard guard(_windowLock);
    PinnetWindow* window = windowForItem(sender);
    PinnetView* view = window ? window->pinnetView() : nullptr;
    if (!view || !window->screen()) return;
    const QRectF screen = orvel::modelRectFromQt(QRectF(window->screen()->geometry()));
    view->setSize(screen.size(), screen.topLeft());
}

void PinnetDelegate::changeSize(QObject*) {
    // A continuous control: skipped while the registry is busy.
    if (!tryLockWindows()) return;
    std::lock_guard guard(_windowLock, std::adopt_lock);
    PinnetWindow* window = windowForItem(nullptr);
    PinnetView* view = window ? window->pinnetView() : nullptr;
    if (!view || !generalX || !generalY || !generalW || !generalH) return;
    // A field that holds no finite number changes nothing: clamping would let NaN through.
    const double x = senderValue(generalX), y = senderValue(generalY);
    const double w = senderValue(generalW), h = senderValue(generalH);
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h)) return;
    const QSizeF size(std::clamp(w, 1.0, MaxPinnetSize), std::clamp(h, 1.0, MaxPinnetSize));
    const QPointF origin(x, y);
    if (size == view->size() && origin == window->frame().topLeft()) return;
    view->setSize(size, origin);
}

}  // namespace glimmerdeck
