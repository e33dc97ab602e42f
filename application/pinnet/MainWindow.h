// The main window, the one commands act on when they name none, and which windows count
// as popups: pinnets set the first, the application's keys and hiding read both.
#pragma once

class QWidget;

namespace glimmerdeck {

// The window commands act on when they name none; null when none (or it was closed).
QWidget* mainWindow();
void makeMainWindow(QWidget* window);
// Menus and tool tips: windows that never hide with the application nor take its focus.
bool isPopupWindow(const QWidget* window);

}  // namespace glimmerdeck
