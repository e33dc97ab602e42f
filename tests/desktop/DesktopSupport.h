// What the desktop tests share: real picture views and threads that hold them, the
// application started in one of its modes, and waiting while the event loop runs.
#pragma once

#include "pinnet/ImageView.h"
#include "pinnet/PinnetView.h"
#include "pinnet/PinnetWindow.h"
#include "PinnetApp.h"
#include "PinnetDelegate.h"
#include "settings/Preferences.h"

#include "interface/ScreenCoordinates.h"
#include "interface/X11Connection.h"
#include "platform/Bundle.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "platform/widgets/InterfaceLoader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QMainWindow>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QWindow>

#include <xcb/xcb.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <memory>

namespace desktop {

// A real picture view of a plain picture of one colour, made as a loader thread makes
// it; without a URL it is a pasted picture with its own cache file.
inline std::shared_ptr<glimmerdeck::ImageView> makeView(QSize pixels = QSize(100, 80), QRgb colour = qRgb(200, 30, 60),
                                                        const orvel::Url& url = orvel::Url(),
                                                        glimmerdeck::ImageView::Clock clock = nullptr) {
    QImage raster(pixels, QImage::Format_RGB888);
    raster.fill(colour);
    auto image = std::make_shared<orvel::Image>(QSizeF(pixels));
    image->addRepresentation(orvel::ImageRep::makeBitmap(raster));
    return glimmerdeck::ImageView::initWithSize(QSizeF(pixels), std::move(image), QByteArray(), false, url, url, false,
                                                QString(), QString(), std::nullopt, false, 0, false, false,
                                                clock ? std::move(clock) : glimmerdeck::ImageView::Clock(glimmerdeck::ImageView::steadySeconds));
}

// A thread of a view that runs until it is let go, holding the view as the view's own
// threads do.
class ViewThread {
public:
    explicit ViewThread(std::shared_ptr<glimmerdeck::ImageView> view) {
        std::atomic<bool> started{false};
        _thread = std::thread([this, view = std::move(view), &started] {
            glimmerdeck::ViewRefresher::ThreadCount running(view->refresher());
            started = true;
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _release; });
        });
        while (!started) std::this_thread::yield();
    }
    ~ViewThread() { end(); }
    void end() {
        {
            std::lock_guard lock(_mutex);
            _release = true;
        }
        _wake.notify_all();
        if (_thread.joinable()) _thread.join();
    }

private:
    std::mutex _mutex;
    std::condition_variable _wake;
    bool _release = false;
    std::thread _thread;
};

// Runs the event loop until the condition holds or the time is up.
template <class Condition>
bool waitUntil(Condition condition, int milliseconds = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > milliseconds) return false;
        QTest::qWait(10);
    }
    return true;
}

// Closes every registered pinnet as the close command does and waits for the tick to
// free them (their views have no threads).
inline bool closeAllPinnets(glimmerdeck::PinnetDelegate& delegate) {
    delegate.registry().lock();
    const QList<glimmerdeck::PinnetWindow*> windows = delegate.registry().windows();
    for (glimmerdeck::PinnetWindow* w : windows) {
        w->terminate(true, false);
        w->hide();
    }
    delegate.registry().unlock();
    return waitUntil([&] {
        delegate.registry().lock();
        const bool freed = delegate.registry().windowsToRelease().isEmpty();
        delegate.registry().unlock();
        return freed;
    });
}

// A plain picture's pinnet shown at a place in Qt's coordinates, the front-most of the
// band of the base level (the normal band unless told) and current.
inline glimmerdeck::PinnetWindow* showPinnet(glimmerdeck::PinnetDelegate& delegate, const QRect& qtGeometry,
                                             qint64 baseLevel = glimmerdeck::NormalWindowLevel) {
    auto* window = new glimmerdeck::PinnetWindow(makeView(qtGeometry.size()));
    window->setGeometry(qtGeometry);
    delegate.registry().lock();
    delegate.registry().sendWindowToFront(window, baseLevel);
    delegate.registry().activateWindow(window);
    delegate.registry().unlock();
    if (!QTest::qWaitForWindowExposed(window)) return nullptr;
    return window;
}

// The variable that gives a run of the test program, started by a test, the home to use
// (its layout that of environmentWithHome).
inline constexpr char childHomeVariable[] = "GLIMMERDECK_TEST_HOME";

// A home of its own for an application started by the test.
inline QProcessEnvironment environmentWithHome(const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    return env;
}

// Runs a command-line tool to its end; true when it exits with 0.
inline bool run(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The same while the event loop runs, for a program that calls back into this process
// (a second launch, a session-bus call); its standard output when asked.
inline bool runServing(const QString& program, const QStringList& arguments, QString* output = nullptr,
                       int milliseconds = 20000) {
    QProcess p;
    p.start(program, arguments);
    if (!waitUntil([&] { return p.state() == QProcess::NotRunning; }, milliseconds)) {
        p.kill();
        p.waitForFinished(2000);
        return false;
    }
    if (output) *output = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Real input, as the X server gets it from a user: keys by their X names ("Up",
// "ctrl+h", "space"), and clicks of the first button at a point of the screen (Qt's
// global coordinates), several in a row for a double click.
inline bool pressKeys(const QStringList& keys) { return run(QStringLiteral("xdotool"), QStringList{QStringLiteral("key")} + keys); }
inline bool clickAt(QPoint global, int clicks = 1) {
    QStringList arguments{QStringLiteral("mousemove"), QString::number(global.x()),
                          QString::number(global.y()), QStringLiteral("click")};
    if (clicks > 1) arguments << QStringLiteral("--repeat") << QString::number(clicks) << QStringLiteral("--delay") << QStringLiteral("80");
    arguments << QStringLiteral("1");
    return run(QStringLiteral("xdotool"), arguments);
}
// Presses the first button at one point, moves the pointer in steps to another and lets
// go, as a hand drags.
inline bool drag(QPoint from, QPoint to) {
    QStringList arguments{QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                          QStringLiteral("sleep"), QStringLiteral("0.1"), QStringLiteral("mousedown"), QStringLiteral("1")};
    for (int step = 1; step <= 4; ++step) {
        const QPoint at = from + (to - from) * step / 4;
        arguments << QStringLiteral("sleep") << QStringLiteral("0.05") << QStringLiteral("mousemove")
                  << QString::number(at.x()) << QString::number(at.y());
    }
    arguments << QStringLiteral("sleep") << QStringLiteral("0.1") << QStringLiteral("mouseup") << QStringLiteral("1");
    return run(QStringLiteral("xdotool"), arguments);
}
inline bool moveMouseTo(QPoint global) {
    return run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(global.x()),
                                           QString::number(global.y())});
}

// The windows of a process whose whole name matches the pattern (ids): those mapped, or
// all the X server holds.
inline QStringList windowsOf(qint64 pid, const QString& name, bool onlyVisible) {
    QProcess p;
    // Both conditions: xdotool matches either by default.
    QStringList arguments{QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--pid"),
                          QString::number(pid), QStringLiteral("--name"), u'^' + name + u'$'};
    if (onlyVisible) arguments.insert(2, QStringLiteral("--onlyvisible"));
    p.start(QStringLiteral("xdotool"), arguments);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}
inline QStringList visibleWindows(qint64 pid, const QString& name) { return windowsOf(pid, name, true); }

// The model's y of the lower edge of the menu-bar window's frame (the window manager's
// included), once the window manager has put its frame around it.
inline double menuBarBottom(glimmerdeck::PinnetDelegate& delegate) {
    const QMainWindow* bar = delegate.mainMenuWindow();
    // Once the window manager has framed it: on a loaded machine that can take seconds.
    EXPECT_TRUE(waitUntil([&] { return bar->isVisible() && bar->frameGeometry() != bar->geometry(); }, 30000))
        << "the menu-bar window was not framed";
    return orvel::modelRectFromQt(QRectF(bar->frameGeometry())).y();
}

// What xwininfo says of a window's map state: "IsViewable", "IsUnMapped" or "IsUnviewable".
inline QString mapState(const QWidget* window) {
    QProcess p;
    p.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window->winId())});
    p.waitForFinished(10000);
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        if (line.contains("Map State:")) return QString::fromUtf8(line.mid(line.indexOf(':') + 1)).trimmed();
    }
    return QString();
}

// What an X tool prints about a window, this process's or another's.
inline QString xOutput(const QString& program, quint64 window, const QStringList& more = {}) {
    QProcess p;
    p.start(program, QStringList{QStringLiteral("-id"), QString::number(window)} + more);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}
inline QString xOutput(const QString& program, const QWidget* window, const QStringList& more = {}) {
    return xOutput(program, quint64(window->winId()), more);
}

// The window's place and size on the X screen, as xwininfo reports them.
inline QRect xGeometry(quint64 window) {
    const QString info = xOutput(QStringLiteral("xwininfo"), window);
    auto field = [&](const char* name) {
        const qsizetype at = info.indexOf(QLatin1String(name));
        return at < 0 ? -99999 : info.mid(at + qsizetype(strlen(name))).section(u'\n', 0, 0).trimmed().toInt();
    };
    return QRect(field("Absolute upper-left X:"), field("Absolute upper-left Y:"), field("Width:"), field("Height:"));
}
inline QRect xGeometry(const QWidget* window) { return xGeometry(quint64(window->winId())); }

// Waits until the window is mapped where Qt has it: the X server's place of its client
// area is the one Qt maps points with, so a click aimed from Qt's geometry lands in it.
// A window just shown may still be unmapped, or moved by the window manager after Qt
// learnt its place.
inline bool isOnScreenWhereQtHasIt(const QWidget* window) {
    return window->isVisible() && mapState(window) == QLatin1String("IsViewable") &&
           xGeometry(window).topLeft() == window->mapToGlobal(QPoint(0, 0));
}
inline bool onScreenWhereQtHasIt(const QWidget* window) {
    return waitUntil([&] { return isOnScreenWhereQtHasIt(window); }, 10000);
}

// The value of a window's property as the X server holds it, of any type; empty when the
// window has none.
inline QByteArray xProperty(quint64 window, const char* name, quint32 longs = 1 << 16) {
    xcb_connection_t* c = orvel::x11Connection();
    xcb_intern_atom_reply_t* a =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, quint16(std::strlen(name)), name), nullptr);
    QByteArray value;
    if (!a) return value;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, xcb_window_t(window), a->atom, XCB_ATOM_ANY, 0, longs), nullptr);
    if (reply)
        value = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    std::free(reply);
    std::free(a);
    return value;
}
// A property's value of 32-bit items (windows, cardinals).
inline QList<quint32> xItems(const QByteArray& value) {
    QList<quint32> items(value.size() / 4);
    std::memcpy(items.data(), value.constData(), std::size_t(items.size()) * 4);
    return items;
}

// The client windows in the window manager's stacking order, the bottom-most first
// (_NET_CLIENT_LIST_STACKING of the root).
inline QList<quint64> clientStacking() {
    QList<quint64> order;
    for (const quint32 id : xItems(xProperty(orvel::x11RootWindow(), "_NET_CLIENT_LIST_STACKING", 4096))) order.append(id);
    return order;
}
// Whether the window manager stacks the first window above all the others.
inline bool stackedAbove(quint64 top, const QList<quint64>& others) {
    const QList<quint64> order = clientStacking();
    const qsizetype at = order.indexOf(top);
    if (at < 0) return false;
    for (quint64 w : others) {
        if (order.indexOf(w) > at) return false;
    }
    return true;
}
// What the window manager says its frame adds around a window (_NET_FRAME_EXTENTS:
// left, right, top, bottom); empty before it has framed the window.
inline QList<quint32> frameExtents(quint64 window) { return xItems(xProperty(window, "_NET_FRAME_EXTENTS", 4)); }
inline QList<quint32> frameExtents(const QWidget* window) { return frameExtents(quint64(window->winId())); }
// A window's native id as the window manager sees it now.
inline quint64 clientId(const QWidget* window) {
    return window->windowHandle() ? quint64(window->windowHandle()->winId()) : quint64(window->winId());
}

inline bool hasState(const QWidget* window, const char* state) {
    return xOutput(QStringLiteral("xprop"), window, {QStringLiteral("_NET_WM_STATE")}).contains(QLatin1String(state));
}

// The opacity the window asks of the compositor (_NET_WM_WINDOW_OPACITY), 1 without one.
inline double xOpacity(const QWidget* window) {
    const QString said = xOutput(QStringLiteral("xprop"), window, {QStringLiteral("_NET_WM_WINDOW_OPACITY")});
    const qsizetype at = said.indexOf(u'=');
    return at < 0 ? 1.0 : said.mid(at + 1).trimmed().toDouble() / 4294967295.0;
}

// What a window manager's close button (or Alt+F4) sends a window, this process's or
// another's: WM_PROTOCOLS with WM_DELETE_WINDOW.
inline void sendDeleteWindow(quint64 window) {
    xcb_connection_t* c = orvel::x11Connection();
    auto atom = [c](const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, quint16(strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return a;
    };
    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window);
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, xcb_window_t(window), XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(c);
}

// The window that has the focus, as the window manager says: its id and its name.
inline QString activeWindow(const QString& what = QStringLiteral("getwindowname")) {
    QProcess p;
    QStringList arguments{QStringLiteral("getactivewindow")};
    if (!what.isEmpty()) arguments << what;
    p.start(QStringLiteral("xdotool"), arguments);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}
inline QString activeWindowName() { return activeWindow(); }
inline bool hasTheFocus(const QWidget* window) { return activeWindow(QString()) == QString::number(window->winId()); }

inline bool applicationIsActive() { return QGuiApplication::applicationState() == Qt::ApplicationActive; }

// Waits until Qt has handled every event the X server sent this process so far: a
// property of one of its windows is changed, and its notification comes after them. A
// focus hand-over among its own windows that Qt has yet to see would otherwise act later,
// when the focus may have gone elsewhere (Qt hands the focus a window blocked by a modal
// one loses to that modal one).
inline bool catchUpWithTheServer() {
    xcb_connection_t* c = orvel::x11Connection();
    QWidget* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->windowHandle() && w->windowHandle()->handle()) window = w;
    }
    if (!c || !window) return true;
    static const char name[] = "_GLIMMERDECK_TEST_MARK";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    if (!atom) return false;
    struct Mark : QAbstractNativeEventFilter {
        xcb_window_t window = 0;
        xcb_atom_t atom = 0;
        bool seen = false;
        bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
            if (type != "xcb_generic_event_t") return false;
            const auto* event = static_cast<const xcb_generic_event_t*>(message);
            if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
            const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (notify->window == window && notify->atom == atom) seen = true;
            return false;
        }
    } mark;
    mark.window = xcb_window_t(window->windowHandle()->winId());
    mark.atom = atom->atom;
    std::free(atom);
    QCoreApplication::instance()->installNativeEventFilter(&mark);
    const std::uint32_t value = 1;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, mark.window, mark.atom, XCB_ATOM_CARDINAL, 32, 1, &value);
    xcb_flush(c);
    const bool seen = waitUntil([&] { return mark.seen; });
    QCoreApplication::instance()->removeNativeEventFilter(&mark);
    xcb_delete_property(c, mark.window, mark.atom);
    xcb_flush(c);
    return seen;
}

// Another X client that takes the focus, as the user's other programs do; it leaves
// when the test ends.
class OtherClient {
public:
    OtherClient() {
        catchUpWithTheServer();
        _process.start(QStringLiteral("xmessage"), {QStringLiteral("-geometry"), QStringLiteral("+1300+850"),
                                                    QStringLiteral("another client")});
        // The window manager may keep a new window from the focus while the user has just
        // typed elsewhere; it is asked to give it, as a user's click would.
        run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                        QStringLiteral("--classname"), QStringLiteral("xmessage"),
                                        QStringLiteral("windowactivate"), QStringLiteral("--sync")});
        _focused = waitUntil([] { return activeWindowName() == QLatin1String("xmessage"); }, 10000);
        // Qt learns it only if one of its windows had the focus: a focused window that
        // was destroyed, or hidden with the focus going nowhere, leaves it believing the
        // application active. Keys and the window manager are the witnesses then.
        waitUntil([] { return !applicationIsActive(); }, 1000);
    }
    ~OtherClient() {
        _process.kill();
        _process.waitForFinished(5000);
    }
    bool hasFocus() const { return _focused; }

private:
    QProcess _process;
    bool _focused = false;
};

// The application as main() starts it, in Dock mode or menu-extra mode (chosen, as a
// user would, by the per-user copy of the bundle's information file).
class RunningApplication {
public:
    // A delegate made by the test (before this) may stand in for the plain one.
    // The inspector opens at launch only when asked: elsewhere it would lie under clicks.
    explicit RunningApplication(bool menuExtra, std::unique_ptr<glimmerdeck::PinnetDelegate> made = nullptr,
                                bool showInspector = false) {
        glimmerdeck::Preferences::sharedPreferences().setShouldShowInspector(showInspector);
        const QString userInfo = orvel::Bundle::defaultUserInfoPath();
        QFile::remove(userInfo);
        if (menuExtra) {
            QVariantMap info = orvel::propertyListFromFile(QStringLiteral(GLIMMERDECK_SOURCE_RESOURCES "/Info.plist")).toMap();
            info.insert(QStringLiteral("NSUIElement"), QStringLiteral("1"));
            QDir().mkpath(QFileInfo(userInfo).absolutePath());
            orvel::writePropertyListToFile(info, userInfo, true, true);
        }
        orvel::Bundle::setMainBundleResourcePath(QStringLiteral(GLIMMERDECK_SOURCE_RESOURCES));
        // The menu-bar window opens where it does at a first launch, wherever a test before
        // moved it.
        orvel::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("NSWindow Frame MainMenu"));
        delegate = made ? std::move(made) : std::make_unique<glimmerdeck::PinnetDelegate>();
        root = orvel::loadInterfaceFile(QStringLiteral("MainMenu"), delegate.get());
        delegate->applicationWillFinishLaunching();
        delegate->applicationDidFinishLaunching();
    }
    ~RunningApplication() {
        // An application a test left hidden would keep the next test's windows from showing;
        // windows a test left open would lie under its clicks.
        if (glimmerdeck::PinnetApp* app = glimmerdeck::PinnetApp::instance()) app->unhide();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible()) w->hide();
        }
        delete root;
        delegate.reset();
        QFile::remove(orvel::Bundle::defaultUserInfoPath());
    }
    glimmerdeck::PinnetDelegate& operator*() { return *delegate; }
    glimmerdeck::PinnetDelegate* operator->() { return delegate.get(); }

    std::unique_ptr<glimmerdeck::PinnetDelegate> delegate;
    QWidget* root = nullptr;
};

// Opens a picture file as the desktop asks the application to, and waits for its pinnet,
// moved to a place clear of the menus.
inline glimmerdeck::PinnetWindow* openFile(RunningApplication& app, const QString& path, QPoint at) {
    const qsizetype before = app->registry().windows().size();
    app->openDocument(path);
    if (!waitUntil([&] { return app->registry().windows().size() == before + 1; }, 15000)) return nullptr;
    glimmerdeck::PinnetWindow* window = app->registry().windows().last();
    window->move(at);
    return waitUntil([&] { return window->isVisible() && window->pos() == at; }) ? window : nullptr;
}

}  // namespace desktop
