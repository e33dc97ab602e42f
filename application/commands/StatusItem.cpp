#include "commands/StatusItem.h"

#include "files-urls/ResourceFork.h"

#include <QCursor>
#include <QIcon>

namespace glimmerdeck {

namespace {

// The signature the application's hot key carries.
constexpr quint32 hotKeySignature = orvel::fourCharCode("GlDk");

}  // namespace

void StatusItem::installStatusItem(const QIcon& icon, QMenu* menu, QObject* parent) {
    _menu = menu;
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return;  // the hot key shows the menu instead
    _statusItem = new QSystemTrayIcon(icon, parent);
    _statusItem->setToolTip(QStringLiteral("Glimmerdeck"));
    if (_menu) _statusItem->setContextMenu(_menu);
    // A click opens the menu too, as a status item does.
    QObject::connect(_statusItem, &QSystemTrayIcon::activated, parent,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::Trigger && _menu) _menu->popup(QCursor::pos());
                     });
    _statusItem->show();
}

void StatusItem::installHotKey(std::function<void()> activate) {
    _handlerRef = orvel::installHotKeyHandler(orvel::eventDispatcherTarget(),
                                              [activate = std::move(activate)](orvel::EventHotKeyID,
                                                                               orvel::HotKeyEventKind kind) {
                                                  // Acts on release, so the keys are up when the
                                                  // application comes forward.
                                                  if (kind == orvel::HotKeyEventKind::Released) activate();
                                              });
    _hotKeyRef = orvel::registerHotKey(orvel::kVK_Escape, orvel::ControlKeyMask, hotKeySignature);
}

void StatusItem::removeHotKey() {
    orvel::unregisterHotKey(&_hotKeyRef);
    orvel::removeHotKeyHandler(&_handlerRef);
}

void StatusItem::showExtraMenuAtPointer() {
    if (_menu && !_menu->isVisible()) _menu->popup(QCursor::pos());
}

}  // namespace glimmerdeck
