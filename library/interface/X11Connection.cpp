#include "interface/X11Connection.h"

#include <QGuiApplication>

#include <X11/Xlib.h>

#include <atomic>

namespace orvel {

namespace {
QNativeInterface::QX11Application* x11Application() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    return app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
}
}  // namespace

xcb_connection_t* x11Connection() {
    // Asked at events of some windows, many a second: the platform's interface, slow to
    // look up, is looked up once for each application object.
    static std::atomic<const QCoreApplication*> lookedUpFor{nullptr};
    static std::atomic<xcb_connection_t*> connection{nullptr};
    QCoreApplication* const application = QCoreApplication::instance();
    if (!application) return nullptr;
    if (lookedUpFor.load(std::memory_order_acquire) == application) return connection.load(std::memory_order_relaxed);
    QNativeInterface::QX11Application* x11 = x11Application();
    if (!x11) return nullptr;
    connection.store(x11->connection(), std::memory_order_relaxed);
    if (lookedUpFor.exchange(application, std::memory_order_release) != application) {
        // Another application object may be made where this one was.
        QObject::connect(application, &QObject::destroyed, [] { lookedUpFor.store(nullptr, std::memory_order_release); });
    }
    return connection.load(std::memory_order_relaxed);
}

_XDisplay* x11Display() {
    QNativeInterface::QX11Application* x11 = x11Application();
    return x11 ? x11->display() : nullptr;
}

std::uint32_t x11RootWindow() {
    Display* display = x11Display();
    return display ? static_cast<std::uint32_t>(DefaultRootWindow(display)) : 0;
}

}  // namespace orvel
