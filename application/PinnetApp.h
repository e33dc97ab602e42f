// The application object: Qt's application with two rules of its own. Space toggles a
// refreshing pinnet between running and stopped, and the arrow keys move the main
// pinnet by the dragging grid, unless the user is typing in a panel. Hiding does
// nothing in menu-extra mode.
#pragma once

#include "pinnet/MainWindow.h"
#include "pinnet/PinnetView.h"

#include "platform/Foundation.h"

#include <QApplication>
#include <QIcon>
#include <QPointF>
#include <QPointer>

class QKeyEvent;

namespace glimmerdeck {

class PinnetDelegate;
class PinnetWindow;

// What a key press does under the application's rules.
struct KeyContext {
    orvel::unichar key = 0;        // the pressed key (function-key units for arrows)
    quint64 modifiers = 0;         // framework masks
    bool mainIsPinnet = false;     // the main window is a pinnet
    bool otherKeyWindow = false;   // a key window other than that pinnet exists
    bool typingInText = false;     // ... and its focus is an editable text object
    bool fieldEditor = false;      // ... and its focus is a single-line text field
    bool viewRefreshes = false;    // the main pinnet is a webcam or a slide show
    bool menuOpen = false;         // a menu or another popup is open: it takes every key
    bool focusUsesArrows = false;  // the other key window's focus is a list, slider, spin box ...
    bool focusUsesSpace = false;   // ... or, for space, also a button or check box
};
enum class KeyAction { Dispatch, ToggleRunMode, Move };
struct KeyDecision {
    KeyAction action = KeyAction::Dispatch;
    QPointF offset;  // for Move: in the model's coordinates (y up)
    friend bool operator==(const KeyDecision&, const KeyDecision&) = default;
};
KeyDecision decideKey(const KeyContext& context, quint64 grid);
// Space's toggle: stopped becomes running, anything else stopped.
PinnetRunMode toggledRunMode(PinnetRunMode mode);

// The application's icon from the bundle's resources, in every size they hold; the
// window icon of every framed window unless one sets its own, and the status item's.
QIcon applicationIcon();

class PinnetApp : public QApplication {
    Q_OBJECT
public:
    PinnetApp(int& argc, char** argv);
    ~PinnetApp() override;

    static PinnetApp* instance() { return qobject_cast<PinnetApp*>(QCoreApplication::instance()); }

    // Hides every window but popups until the application is activated again; not in
    // menu-extra mode.
    void hide();
    // Shows what hiding hid; false when nothing was hidden.
    bool unhide();
    bool isHidden() const { return _hidden; }
    // While hidden, a window ordered in waits to come back with the others, and one
    // ordered out stays out when they do.
    void orderWhileHidden(QWidget* window, bool in);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Makes the window that a key came to the active one when Qt has none.
    void activateWindowOfKeys(QObject* receiver);
    bool handleKeyPress(QKeyEvent* event);

    QList<QPointer<QWidget>> _hiddenWindows;
    bool _hidden = false;
};

}  // namespace glimmerdeck
