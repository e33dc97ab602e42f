// What a pinnet needs of the running application: counting and starting its view's
// threads, asking for attention, marking its window for the next update, and for its
// window the registry's activation, ordering and closing, the context menu, hiding and
// the export panel's format controls. The application's controller implements it; model
// tests run without one, and pinnets then fall back to doing without.
#pragma once

#include <QRectF>
#include <QtGlobal>

#include <functional>

class QComboBox;
class QMenu;
class QWidget;

namespace glimmerdeck {

class PinnetWindow;

class PinnetHost {
public:
    // The running application's host; null before it is made and after it is gone. Any
    // thread reads it: the host outlives the worker threads.
    static PinnetHost* current();

    // ---- views, any thread ----
    // Counts view threads in or out; false when a refresh was asked for and the
    // application, quitting, refused it.
    virtual bool countThreads(qint64 initializing, qint64 refreshing, qint64 sleeping, qint64 recording) = 0;
    // Runs the body on a worker thread the application waits for when it quits; false
    // when none could start.
    virtual bool detachWorker(std::function<void()> body) = 0;
    // The next tick asks for the user's attention (not in menu-extra mode).
    virtual void requestAttention() = 0;
    // The window is resized and redrawn by the next tick; with `lock` the registry lock is
    // taken for that, else the caller holds it.
    virtual void markForUpdate(PinnetWindow* window, bool lock) = 0;
    // The menu-bar window's frame in the model's coordinates; empty when it is not shown.
    virtual QRectF menuBarFrame() const = 0;

    // ---- the window, main thread ----
    // Makes the window the current one, taking the registry lock.
    virtual void activatePinnet(PinnetWindow* window) = 0;
    // A click on the window: unless the registry is busy, lifts it among the pinnets of its
    // level (`lift`) or restacks the desktop band, and makes it current.
    virtual void windowPressed(PinnetWindow* window, bool lift) = 0;
    // The close command on the window.
    virtual void closeWindow(QWidget* window) = 0;
    // The window leaves the registry.
    virtual void windowEnded(PinnetWindow* window) = 0;
    // The window system mapped the window.
    virtual void windowMapped(PinnetWindow* window) = 0;
    // The menu a pinnet pops up; null before the interface is loaded.
    virtual QMenu* contextualMenu() const = 0;
    // While the application is hidden a window ordered in waits to come back with the
    // others, and one ordered out stays out when they do: true when it was held so.
    virtual bool orderWhileHidden(QWidget* window, bool in) = 0;
    // The export panel's format controls, kept to be used again, their interface file
    // loaded first if it is not yet; null when it cannot be.
    virtual QWidget* formatAccessory() = 0;
    virtual QComboBox* formatPopupButton() = 0;

protected:
    ~PinnetHost() = default;
    // The host the application's controller makes current from its construction until its end.
    static void setCurrent(PinnetHost* host);
};

}  // namespace glimmerdeck
