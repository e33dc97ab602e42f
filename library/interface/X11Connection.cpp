#include "interface/X11Connection.h"

#include <QGuiApplication>

#include <X11/Xlib.h>

namespace orvel {

namespace {
QNativeInterface::QX11Application* x11Application() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    return app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
}
}  // namespace

xcb_connection_t* x11Connection() {
    QNativeInterface::QX11Application* x11 = x11Application();
    return x11 ? x11->connection() : nullptr;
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
