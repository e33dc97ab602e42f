// Menu-extra mode's way in: a status item (a tray icon) whose menu is the extra menu,
// and the global hot key, Ctrl+Escape, that brings the application forward. Without a
// tray on the desktop the icon is left out and the activation shows the menu at the
// pointer instead.
#pragma once

#include "interface/HotKeys.h"

#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>

#include <functional>

class QIcon;
class QObject;

namespace glimmerdeck {

class StatusItem {
public:
    StatusItem() = default;
    StatusItem(const StatusItem&) = delete;
    StatusItem& operator=(const StatusItem&) = delete;
    ~StatusItem() { removeHotKey(); }

    // The icon in the tray, its menu the one given (a click opens it too); nothing
    // without a tray. The icon is a child of `parent`. The menu is kept for
    // showExtraMenuAtPointer either way.
    void installStatusItem(const QIcon& icon, QMenu* menu, QObject* parent);
    // Registers the hot key; its release calls `activate`.
    void installHotKey(std::function<void()> activate);
    // Unregisters the hot key and its handler; nothing when none is installed.
    void removeHotKey();
    // Pops the menu up at the pointer unless it is already showing.
    void showExtraMenuAtPointer();

    // Null when none was made (not menu-extra mode, or no tray).
    QSystemTrayIcon* statusItem() const { return _statusItem; }
    orvel::EventHotKeyRef hotKey() const { return _hotKeyRef; }

private:
    QPointer<QMenu> _menu;
    QPointer<QSystemTrayIcon> _statusItem;
    orvel::EventHotKeyRef _hotKeyRef = nullptr;
    orvel::EventHandlerRef _handlerRef = nullptr;
};

}  // namespace glimmerdeck
