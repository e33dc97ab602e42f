// The delegate's side of what a pinnet asks of the application: the parts that are more
// than a forward to the registry, the thread counters or the menus.
#include "PinnetApp.h"
#include "PinnetDelegate.h"

#include "pinnet/PinnetWindow.h"

namespace glimmerdeck {

void PinnetDelegate::windowPressed(PinnetWindow* window, bool lift) {
    // A click never waits for the registry: when it is busy the click focuses now and the
    // tick does the rest once it is free (the latest click counts).
    if (!_registry.tryLock()) {
        _waitingPress = WaitingPress{window, lift};
        return;
    }
    _waitingPress.reset();
    servePress(window, lift);
    _registry.unlock();
}

void PinnetDelegate::servePress(PinnetWindow* window, bool lift) {
    if (lift)
        _registry.sendWindowToFront(window, window->level());
    else
        _registry.restackBackBand();  // the window manager raises what is clicked
    _registry.activateWindow(window);
}

bool PinnetDelegate::orderWhileHidden(QWidget* window, bool in) {
    PinnetApp* app = PinnetApp::instance();
    if (!app || !app->isHidden()) return false;
    app->orderWhileHidden(window, in);
    return true;
}

}  // namespace glimmerdeck
