// The delegate's side of what a pinnet asks of the application: the parts that are more
// than a forward to the registry, the thread counters or the menus.
#include "PinnetApp.h"
#include "PinnetDelegate.h"

#include "pinnet/PinnetWindow.h"

namespace glimmerdeck {

void PinnetDelegate::windowPressed(PinnetWindow* window, bool lift) {
    // A click never waits for the registry: when it is busy the click only focuses.
    if (!_registry.tryLock()) return;
    if (lift)
        _registry.sendWindowToFront(window, window->level());
    else
        _registry.restackBackBand();  // the window manager raises what is clicked
    _registry.activateWindow(window);
    _registry.unlock();
}

bool PinnetDelegate::orderWhileHidden(QWidget* window, bool in) {
    PinnetApp* app = PinnetApp::instance();
    if (!app || !app->isHidden()) return false;
    app->orderWhileHidden(window, in);
    return true;
}

}  // namespace glimmerdeck
