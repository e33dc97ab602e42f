// The level commands: one pinnet to a band by the item's tag, or every pinnet to one
// band; and what coming forward asks of the pinnets and the inspector.
#include "PinnetDelegate.h"

#include "pinnet/MenuTags.h"
#include "pinnet/PinnetLevels.h"
#include "pinnet/PinnetWindow.h"

#include "platform/widgets/InterfaceLoader.h"

#include <QGuiApplication>

namespace glimmerdeck {

void PinnetDelegate::setWindowLevel(QObject* sender) {
    _registry.lock();
    if (PinnetWindow* window = _registry.windowForItem(sender)) {
        switch (orvel::tag(sender)) {
            case MenuTag::BackLevel: _registry.sendWindowToBack(window, DesktopWindowLevel + 1); break;
            case MenuTag::FrontLevel: _registry.sendWindowToFront(window, OverlayWindowLevel); break;
            default: _registry.sendWindowToFront(window, NormalWindowLevel); break;
        }
    }
    _registry.unlock();
}

void PinnetDelegate::sendAllToBackLevel(QObject*) {
    _registry.lock();
    applyLevels(_registry.windows(), levelsForAllToBack(levelsOf(_registry.windows())));
    _registry.restackBackBand();
    _registry.unlock();
}

void PinnetDelegate::sendAllToNormalLevel(QObject*) {
    _registry.lock();
    for (PinnetWindow* w : _registry.windows()) w->setLevel(NormalWindowLevel);
    _registry.unlock();
}

void PinnetDelegate::sendAllToTopLevel(QObject*) {
    _registry.lock();
    for (PinnetWindow* w : _registry.windows()) w->setLevel(OverlayWindowLevel);
    _registry.unlock();
}

void PinnetDelegate::declareLevelActions() {
    // Clicks fall through pinnets only while another application is active.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            switchClicks();
            // Coming forward, the inspector catches up at once, unless the registry is busy.
            if (state == Qt::ApplicationActive && _registry.tryLock()) {
                _inspector.refresh(true);
                _registry.unlock();
            }
        });
    action(QStringLiteral("setWindowLevel:"), [this](QObject* sender) { setWindowLevel(sender); });
    action(QStringLiteral("sendAllToBackLevel:"), [this](QObject* sender) { sendAllToBackLevel(sender); });
    action(QStringLiteral("sendAllToNormalLevel:"), [this](QObject* sender) { sendAllToNormalLevel(sender); });
    action(QStringLiteral("sendAllToTopLevel:"), [this](QObject* sender) { sendAllToTopLevel(sender); });
}

}  // namespace glimmerdeck
