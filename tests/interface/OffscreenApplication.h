// Widgets, icons and the GUI thread's own caches need an application; the offscreen
// platform needs no display.
#pragma once

#include <QApplication>

namespace fixtures {

inline void ensureOffscreenApplication() {
    if (QCoreApplication::instance()) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "test_interface";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
}

}  // namespace fixtures
