// The stand-in for the menu bar in Dock mode: a small window holding the main menu, whose
// context menu is the Dock menu. As a menu bar it is never covered by a pinnet (only a
// pinnet in TV mode, which takes the whole screen, lies above it), it keeps its place
// across launches and when it is hidden and shown again, and it stays on a screen. It is
// as tall as its menus; lying along the top of a screen, it takes its strip out of the
// visible frame that new pinnets are placed and fitted in, as a desktop panel does.
// The menus of the main interface file are kept here with it, the Windows menu among them.
#pragma once

#include <QList>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <functional>

class QEvent;

namespace glimmerdeck {

class MainScreen;
class PinnetWindow;
class WindowRegistry;

// A frame (the model's coordinates) moved into the visible frame of the screen it lies on
// most, the first screen when it lies on none; its size kept. `screens` and
// `visibleFrames` hold each screen's frame and visible frame, the primary screen first.
QRectF frameOnAScreen(const QRectF& frame, const QList<QRectF>& screens, const QList<QRectF>& visibleFrames);

// The menus of the main interface file and the window holding the main menu.
struct MenuBarOutlets {
    QPointer<QMainWindow> window;
    QPointer<QMenuBar> mainMenu;
    // The status item's menu in menu-extra mode, the Dock menu (the bar's own context
    // menu) and the menu a pinnet pops up.
    QPointer<QMenu> extraMenu, dockMenu, contextMenu;
    // Made with the first pinnet's entry when the file has none.
    QPointer<QMenu> windowsMenu;
};

class MenuBar : public QObject {
public:
    // `dockMenu` answers the Dock menu filled for showing; `finishLaunching` does what the
    // launch left for after the first picture (the switch shows the windows it waits for).
    MenuBar(WindowRegistry& registry, MainScreen& mainScreen, std::function<QMenu*()> dockMenu,
            std::function<void()> finishLaunching);

    // The outlets, declared to the owner of the interface file with its `outlet`.
    template <class Declare>
    void declareOutlets(Declare&& outlet) {
        outlet(QStringLiteral("MainMenu"), &_outlets.window);
        outlet(QStringLiteral("mainMenu"), &_outlets.mainMenu);
        outlet(QStringLiteral("extraMenu"), &_outlets.extraMenu);
        outlet(QStringLiteral("dockMenu"), &_outlets.dockMenu);
        outlet(QStringLiteral("contextMenu"), &_outlets.contextMenu);
        outlet(QStringLiteral("windowsMenu"), &_outlets.windowsMenu);
    }
    const MenuBarOutlets& outlets() const { return _outlets; }
    QMainWindow* window() const { return _outlets.window; }
    // Menu-extra mode has no menu bar; decided at the first interface load.
    void setMenuExtra(bool menuExtra) { _menuExtra = menuExtra; }

    // The bar's frame (the model's coordinates) while it is shown in Dock mode and not
    // minimized, or while the launch keeps it to show; else empty. Main thread only.
    QRectF frame() const;
    // Whether the bar is to be seen: the switch and the window manager's close button
    // hide it, reopening the application brings it back.
    bool isVisible() const { return _visible; }

    // Dock mode's set-up at launch (nothing in menu-extra mode or without the window):
    // its context menu, its layer, its saved place; shown at once unless `afterLaunch`,
    // when it waits for showAfterLaunch and counts as shown where it would be.
    void setUp(bool afterLaunch);
    // Whether the bar's frame was saved at an earlier launch.
    static bool hasSavedFrame();
    // Before the interface file is loaded: the bar counts as shown at its saved place, kept
    // on a screen, until setUp places the window itself.
    void expectAtSavedFrame();
    // The launch is finished: true when the bar set up with `afterLaunch` is still to be
    // shown. From now on its frame is the window's own.
    bool endLaunch();
    // Shows the bar where the launch placed it.
    void showAfterLaunch();
    // Shows the hidden bar at its saved place, kept on a screen.
    void show();
    // On top of every window while the application is active, among the others while
    // another program is.
    void placeForActivation();
    // Every tick puts it back above the pinnets that a restacking put over it (the
    // registry lock held).
    void keepOnTop();
    // The menu-bar switch (outside menu-extra mode): the launch's windows come first.
    void toggle();
    // Reopening the application shows a bar that the switch or the close button hid.
    void reopen();
    // The pinnet's entry in the Windows menu, made with the menu the first time.
    void addWindowsMenuEntry(PinnetWindow* window, const QString& title);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The saved place, kept on a screen, without showing the bar.
    void place();
    // A frame moved onto the screen it lies on most (frameOnAScreen).
    static QRectF onAScreen(const QRectF& frame);

    WindowRegistry& _registry;
    MainScreen& _mainScreen;
    std::function<QMenu*()> _dockMenu;
    std::function<void()> _finishLaunching;
    MenuBarOutlets _outlets;
    bool _menuExtra = false;
    bool _visible = true;
    // The window events' stacking count when the bar's place was last checked.
    quint64 _stacking = 0;
    // Until the launch shows the bar: its frame then, counted in the main screen's visible
    // frame as if shown, so that pictures are placed as beside a shown bar.
    bool _toShow = false;
    QRectF _frameToShow;
};

}  // namespace glimmerdeck
