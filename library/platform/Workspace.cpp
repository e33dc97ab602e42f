/*
 * Alert and URL requests go to two function pointers the application installs.
 */
#include "platform/Workspace.h"

#include <atomic>

namespace orvel {

namespace {
std::atomic<AlertRunner> installedRunner{nullptr};
std::atomic<URLOpener> installedOpener{nullptr};
}  // namespace

void setAlertRunner(AlertRunner runner) { installedRunner.store(runner, std::memory_order_release); }

void setURLOpener(URLOpener opener) { installedOpener.store(opener, std::memory_order_release); }

int runAlert(const QString& title, const QString& message, const QStringList& buttons, AlertStyle style) {
    // The pointer is read once into a local, so another thread removing the runner between test
    // and call cannot lead to a call through null.
    const AlertRunner runner = installedRunner.load(std::memory_order_acquire);
    return runner ? runner(title, message, buttons, style) : -1;
}

bool openURLWithDefaultHandler(const QString& url) {
    const URLOpener opener = installedOpener.load(std::memory_order_acquire);
    return opener && opener(url);
}

}  // namespace orvel
