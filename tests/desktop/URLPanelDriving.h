// The URL panel driven as a user drives it: chosen from the File menu with the pointer,
// its fields typed over, its buttons clicked.
#pragma once

#include "MenuDriving.h"

#include "panels/URLPanel.h"

#include <QPushButton>

namespace desktop {

inline QPoint centreOf(const QWidget* w) { return w->mapToGlobal(w->rect().center()); }

// The panel, chosen from the File menu with the pointer: shown, mapped and with the keys.
inline glimmerdeck::URLPanel* openURLPanelFromMenu(glimmerdeck::PinnetDelegate& app) {
    // Just launched, the menu bar window is not yet where the window manager puts it: a
    // click at its place before would go to the desktop.
    if (!QTest::qWaitForWindowExposed(app.menuBar().outlets().mainMenu->window())) return nullptr;
    QTest::qWait(300);
    if (!chooseFromBar(app, "File", {"Open URL..."})) return nullptr;
    glimmerdeck::URLPanel* panel = nullptr;
    const bool shown = waitUntil([&] {
        panel = glimmerdeck::URLPanel::sharedURLPanel();
        return panel && panel->window() && isOnScreenWhereQtHasIt(panel->window()) && hasTheFocus(panel->window());
    }, 10000);
    if (!shown) {
        photograph("url-panel-missing");
        return nullptr;
    }
    return panel;
}

// Where the keys go, as the window manager and the application see it: for a failure's message.
inline std::string whereTheKeysGo() {
    const QWidget* focus = QApplication::focusWidget();
    return "active window " + activeWindowName().toStdString() + ", focus " +
           (focus ? focus->objectName().toStdString() : std::string("none"));
}

// Replaces a field's text as a user does: a click into it, everything selected, typed over.
// The keys wait until the click has given the field the focus, and the next step until
// the application has handled them. A completion list the last keys opened takes the
// first click, as it takes a user's.
inline bool typeInto(QWidget* field, const QString& text) {
    if (QApplication::activePopupWidget() &&
        (!clickAt(centreOf(field)) || !waitUntil([] { return !QApplication::activePopupWidget(); })))
        return false;
    if (!clickAt(centreOf(field))) return false;
    if (!waitUntil([&] { return field->hasFocus(); })) {
        photograph("url-panel-field-without-keys");
        ADD_FAILURE() << "the click left the keys elsewhere: " << whereTheKeysGo();
        return false;
    }
    return pressKeys({"ctrl+a"}) && run("xdotool", {"type", "--delay", "20", "--", text}) && catchUpWithTheServer();
}

inline bool clickButton(glimmerdeck::URLPanel* panel, const QString& name) {
    auto* button = panel->window()->findChild<QPushButton*>(name);
    return button && clickAt(centreOf(button));
}

}  // namespace desktop
