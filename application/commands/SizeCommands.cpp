// The size commands: zoom in and out, actual and original size, fit and fill the screen,
// full screen and a frame typed into the inspector.
#include "commands/SizeCommands.h"

#include "opening/WindowRegistry.h"
#include "panels/ControlValues.h"
#include "panels/InspectorPanel.h"
#include "pinnet/PinnetState.h"
#include "pinnet/PinnetWindow.h"
#include "pinnet/Sizing.h"
#include "settings/Preferences.h"

#include "interface/ScreenCoordinates.h"

#include <QLineEdit>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace glimmerdeck {

std::vector<std::pair<QString, std::function<void(QObject*)>>> SizeCommands::actions() {
    std::vector<std::pair<QString, std::function<void(QObject*)>>> actions;
    const auto action = [&actions](const QString& selector, std::function<void(QObject*)> perform) {
        actions.emplace_back(selector, std::move(perform));
    };
    action(QStringLiteral("zoomIn:"), [this](QObject* sender) { zoom(sender, ZoomIn); });
    action(QStringLiteral("zoomOut:"), [this](QObject* sender) { zoom(sender, ZoomOut); });
    action(QStringLiteral("actualSize:"), [this](QObject* sender) { zoom(sender, ZoomActualSize); });
    action(QStringLiteral("originalSize:"), [this](QObject* sender) { zoom(sender, ZoomOriginalSize); });
    action(QStringLiteral("zoomtoFit:"), [this](QObject* sender) { zoomToFit(sender); });
    action(QStringLiteral("fillScreen:"), [this](QObject* sender) { fillScreen(sender); });
    action(QStringLiteral("fullScreen:"), [this](QObject* sender) { fullScreen(sender); });
    action(QStringLiteral("changeSize:"), [this](QObject* sender) { changeSize(sender); });
    return actions;
}

void SizeCommands::zoom(QObject* sender, int mode) {
    std::lock_guard guard(_registry.mutex());
    PinnetWindow* window = _registry.windowForItem(sender);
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

void SizeCommands::zoomToFit(QObject* sender) {
    std::lock_guard guard(_registry.mutex());
    PinnetWindow* window = _registry.windowForItem(sender);
    if (PinnetView* view = window ? window->pinnetView() : nullptr) view->zoomToFit();
}

void SizeCommands::fillScreen(QObject* sender) {
    std::lock_guard guard(_registry.mutex());
    PinnetWindow* window = _registry.windowForItem(sender);
    if (PinnetView* view = window ? window->pinnetView() : nullptr) view->fillScreen();
}

void SizeCommands::fullScreen(QObject* sender) {
    std::lock_guard guard(_registry.mutex());
    PinnetWindow* window = _registry.windowForItem(sender);
    PinnetView* view = window ? window->pinnetView() : nullptr;
    if (!view || !window->screen()) return;
    const QRectF screen = orvel::modelRectFromQt(QRectF(window->screen()->geometry()));
    view->setSize(screen.size(), screen.topLeft());
}

void SizeCommands::changeSize(QObject*) {
    // A continuous control: skipped while the registry is busy.
    if (!_registry.tryLock()) return;
    std::lock_guard guard(_registry.mutex(), std::adopt_lock);
    PinnetWindow* window = _registry.windowForItem(nullptr);
    PinnetView* view = window ? window->pinnetView() : nullptr;
    const InspectorOutlets& fields = _inspector.outlets();
    if (!view || !fields.generalX || !fields.generalY || !fields.generalW || !fields.generalH) return;
    // A field that holds no finite number changes nothing: clamping would let NaN through.
    const double x = senderValue(fields.generalX), y = senderValue(fields.generalY);
    const double w = senderValue(fields.generalW), h = senderValue(fields.generalH);
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h)) return;
    const QSizeF size(std::clamp(w, 1.0, MaxPinnetSize), std::clamp(h, 1.0, MaxPinnetSize));
    const QPointF origin(x, y);
    if (size == view->size() && origin == window->frame().topLeft()) return;
    view->setSize(size, origin);
}

}  // namespace glimmerdeck
