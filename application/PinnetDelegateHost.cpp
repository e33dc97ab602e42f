// The delegate's side of what a pinnet asks of the application: the parts that are more
// than a forward to the registry, the thread counters or the menus.
#include "PinnetApp.h"
#include "PinnetDelegate.h"

#include "pinnet/PinnetWindow.h"

namespace glimmerdeck {

void PinnetDelegate::windowPressed(PinnetWindow* window, bool lift) {
    // A click never waits for the registry: when it is busy the click only focuses.
    if (!tryLockWindows()) return;
    if (lift)
        sendWindowToFront(window, window->level());
    else
        restackBackBand();  // the window manager raises what is clicked
    activateWindow(window);
    unlockWindows();
}

bool PinnetDelegate::orderWhileHidden(QWidget* window, bool in) {
    PinnetApp* app = PinnetApp::instance();
    if (!app || !app->isHidden()) return false;
    app->orderWhileHidden(window, in);
    return true;
}

}  // namespace glimmerdeck
