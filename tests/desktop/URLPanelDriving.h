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
        return panel && panel->window() && panel->window()->isVisible() &&
               mapState(panel->window()) == QLatin1String("IsViewable") && hasTheFocus(panel->window());
    }, 10000);
    if (!shown) {
        photograph("url-panel-missing");
        return nullptr;
    }
    return panel;
}

// Replaces a field's text as a user does: a click into it, everything selected, typed over.
inline bool typeInto(QWidget* field, const QString& text) {
    return clickAt(centreOf(field)) && pressKeys({"ctrl+a"}) && run("xdotool", {"type", "--delay", "20", "--", text});
}

inline bool clickButton(glimmerdeck::URLPanel* panel, const QString& name) {
    auto* button = panel->window()->findChild<QPushButton*>(name);
    return button && clickAt(centreOf(button));
}

}  // namespace desktop
