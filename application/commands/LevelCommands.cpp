// The level commands: one pinnet to a band by the item's tag, or every pinnet to one
// band; and what coming forward asks of the pinnets and the inspector.
#include "commands/LevelCommands.h"

#include "commands/WindowCommands.h"
#include "opening/WindowRegistry.h"
#include "panels/InspectorPanel.h"
#include "pinnet/MenuTags.h"
#include "pinnet/PinnetLevels.h"
#include "pinnet/PinnetWindow.h"

#include "platform/widgets/InterfaceLoader.h"

#include <QGuiApplication>

namespace glimmerdeck {

void LevelCommands::setWindowLevel(QObject* sender) {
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

void LevelCommands::sendAllToBackLevel(QObject*) {
    _registry.lock();
    applyLevels(_registry.windows(), levelsForAllToBack(levelsOf(_registry.windows())));
    _registry.restackBackBand();
    _registry.unlock();
}

void LevelCommands::sendAllToNormalLevel(QObject*) {
    _registry.lock();
    for (PinnetWindow* w : _registry.windows()) w->setLevel(NormalWindowLevel);
    _registry.unlock();
}

void LevelCommands::sendAllToTopLevel(QObject*) {
    _registry.lock();
    for (PinnetWindow* w : _registry.windows()) w->setLevel(OverlayWindowLevel);
    _registry.unlock();
}

void LevelCommands::followApplicationState(QObject* context) {
    // Clicks fall through pinnets only while another application is active.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QObject::connect(app, &QGuiApplication::applicationStateChanged, context, [this](Qt::ApplicationState state) {
            _windowCommands.switchClicks();
            // Coming forward, the inspector catches up at once, unless the registry is busy.
            if (state == Qt::ApplicationActive && _registry.tryLock()) {
                _inspector.refresh(true);
                _registry.unlock();
            }
        });
}

std::vector<std::pair<QString, std::function<void(QObject*)>>> LevelCommands::actions() {
    std::vector<std::pair<QString, std::function<void(QObject*)>>> actions;
    const auto action = [&actions](const QString& selector, std::function<void(QObject*)> perform) {
        actions.emplace_back(selector, std::move(perform));
    };
    action(QStringLiteral("setWindowLevel:"), [this](QObject* sender) { setWindowLevel(sender); });
    action(QStringLiteral("sendAllToBackLevel:"), [this](QObject* sender) { sendAllToBackLevel(sender); });
    action(QStringLiteral("sendAllToNormalLevel:"), [this](QObject* sender) { sendAllToNormalLevel(sender); });
    action(QStringLiteral("sendAllToTopLevel:"), [this](QObject* sender) { sendAllToTopLevel(sender); });
    return actions;
}

}  // namespace glimmerdeck
