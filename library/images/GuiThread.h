// Whether the calling thread is the GUI application's own thread.
#pragma once

#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>

namespace orvel {

// False without a GUI application.
inline bool onGuiThread() {
    const auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
}

}  // namespace orvel
