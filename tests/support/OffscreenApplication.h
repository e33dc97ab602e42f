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
    // Never destroyed: tearing it down at exit runs its clean-up after Qt's own
    // globals (the icon theme's among them) are gone.
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

}  // namespace fixtures
