// A burst of pictures opening in the real executable, as a second launch hands hundreds
// over: the menu bar answers a click meanwhile.
#include "DesktopSupport.h"

#include "platform/PropertyList.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <xcb/xcb.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using desktop::waitUntil;

namespace {

// What is mapped straight on the root, watched on a connection of its own: the window
// manager's frames (each a client it has taken in and mapped) and the windows it leaves
// alone, such as menus. Read whenever asked, so the caller's event loop goes on meanwhile.
class RootMaps {
public:
    explicit RootMaps(qint64 pid) : _c(xcb_connect(nullptr, nullptr)), _pid(pid) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(_c)).data->root;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(_c, root, XCB_CW_EVENT_MASK, &mask);
        _pidAtom = atom("_NET_WM_PID");
        _typeAtom = atom("_NET_WM_WINDOW_TYPE");
        _menuTypes = {atom("_NET_WM_WINDOW_TYPE_DROPDOWN_MENU"), atom("_NET_WM_WINDOW_TYPE_POPUP_MENU")};
        xcb_flush(_c);
    }
    ~RootMaps() { xcb_disconnect(_c); }
    RootMaps(const RootMaps&) = delete;
    RootMaps& operator=(const RootMaps&) = delete;

    // Frames the window manager mapped since the watch began.
    qsizetype framesMapped() {
        read();
        return _frames;
    }
    // How many frames had been mapped when a menu of the process was first mapped; -1
    // while none was.
    qsizetype framesBeforeMenu() {
        read();
        return _framesBeforeMenu;
    }
    // A menu of the process was unmapped since it was mapped.
    bool menuUnmapped() {
        read();
        return _menuUnmapped;
    }

private:
    void read() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(_c)) {
            const int type = event->response_type & 0x7f;
            if (type == XCB_MAP_NOTIFY) {
                const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
                if (!map->override_redirect)
                    ++_frames;
                else if (_framesBeforeMenu < 0 && isMenuOfTheProcess(map->window)) {
                    _framesBeforeMenu = _frames;
                    _menu = map->window;
                }
            } else if (type == XCB_UNMAP_NOTIFY) {
                if (reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window == _menu) _menuUnmapped = true;
            }
            std::free(event);
        }
    }
    xcb_atom_t atom(const char* name) {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(_c, xcb_intern_atom(_c, 0, quint16(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return a;
    }
    bool isMenuOfTheProcess(xcb_window_t window) {
        const xcb_get_property_cookie_t owner = xcb_get_property(_c, 0, window, _pidAtom, XCB_ATOM_CARDINAL, 0, 1);
        const xcb_get_property_cookie_t kind = xcb_get_property(_c, 0, window, _typeAtom, XCB_ATOM_ATOM, 0, 8);
        xcb_get_property_reply_t* ownerReply = xcb_get_property_reply(_c, owner, nullptr);
        xcb_get_property_reply_t* kindReply = xcb_get_property_reply(_c, kind, nullptr);
        const bool ours = ownerReply && xcb_get_property_value_length(ownerReply) == 4 &&
                          *static_cast<const quint32*>(xcb_get_property_value(ownerReply)) == quint32(_pid);
        bool menu = false;
        if (kindReply && kindReply->format == 32) {
            const auto* types = static_cast<const xcb_atom_t*>(xcb_get_property_value(kindReply));
            for (int i = 0; i < xcb_get_property_value_length(kindReply) / 4; ++i)
                menu = menu || std::find(_menuTypes.begin(), _menuTypes.end(), types[i]) != _menuTypes.end();
        }
        std::free(ownerReply);
        std::free(kindReply);
        return ours && menu;
    }

    xcb_connection_t* _c;
    qint64 _pid;
    xcb_atom_t _pidAtom = 0, _typeAtom = 0;
    std::vector<xcb_atom_t> _menuTypes;
    xcb_window_t _menu = 0;
    qsizetype _frames = 0, _framesBeforeMenu = -1;
    bool _menuUnmapped = false;
};

// The menu-bar window of the process, as the window manager lists it; 0 before it does.
quint64 menuBarOf(qint64 pid) {
    xcb_connection_t* c = orvel::x11Connection();
    const auto atom = [c](const char* text) {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, quint16(std::strlen(text)), text), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return a;
    };
    const xcb_atom_t pidAtom = atom("_NET_WM_PID"), nameAtom = atom("_NET_WM_NAME"), utf8 = atom("UTF8_STRING");
    for (quint64 window : desktop::clientStacking()) {
        xcb_get_property_reply_t* owner = xcb_get_property_reply(
            c, xcb_get_property(c, 0, xcb_window_t(window), pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        xcb_get_property_reply_t* title =
            xcb_get_property_reply(c, xcb_get_property(c, 0, xcb_window_t(window), nameAtom, utf8, 0, 64), nullptr);
        const bool found = owner && xcb_get_property_value_length(owner) == 4 &&
                           *static_cast<const quint32*>(xcb_get_property_value(owner)) == quint32(pid) && title &&
                           QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(title)),
                                             xcb_get_property_value_length(title)) == QLatin1String("Glimmerdeck");
        std::free(owner);
        std::free(title);
        if (found) return window;
    }
    return 0;
}

}  // namespace

// A second launch hands 500 small pictures to the running instance. Once the window
// manager has mapped the first 150, a click on the menu bar's first title opens its menu
// at once, not behind the hundreds of pinnets still to be mapped (the click goes through
// the window manager first, which takes the windows of all programs in turn), and the
// menu stays open while the rest open.
TEST(OpeningBurst, AClickOnTheMenuBarOpensItsMenuAtOnceWhileHundredsOfPicturesOpen) {
    constexpr int Pictures = 500, MappedBeforeClick = 150;
    QTemporaryDir home;
    const QString preferences = home.filePath(QStringLiteral("config/Glimmerdeck/Glimmerdeck.plist"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(preferences).absolutePath()));
    // No inspector over the menu bar.
    ASSERT_TRUE(orvel::writePropertyListToFile(QVariantMap{{QStringLiteral("ShowInspector"), false}}, preferences,
                                               true, true));
    QStringList pictures;
    QImage picture(QSize(120, 90), QImage::Format_RGB888);
    for (int i = 0; i < Pictures; ++i) {
        picture.fill(qRgb(40 + i % 200, 90, 160));
        pictures.append(home.filePath(QStringLiteral("picture-%1.png").arg(i)));
        ASSERT_TRUE(picture.save(pictures.last(), "PNG"));
    }

    QProcess app;
    app.setProcessEnvironment(desktop::environmentWithHome(home.path()));
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(QStringLiteral(GLIMMERDECK_EXECUTABLE), {});
    ASSERT_TRUE(app.waitForStarted(10000));
    const qint64 pid = app.processId();
    quint64 bar = 0;
    ASSERT_TRUE(waitUntil([&] { return (bar = menuBarOf(pid)) != 0; }, 30000));
    // Framed: where it is now, it stays.
    ASSERT_TRUE(waitUntil([&] { return !desktop::frameExtents(bar).isEmpty(); }, 30000));
    const QRect frame = desktop::xGeometry(bar);

    // The pointer, driven by one xdotool that reads its commands as they come: the click
    // is given when asked, with no program to start first.
    QProcess pointer;
    pointer.start(QStringLiteral("xdotool"), {QStringLiteral("-")});
    ASSERT_TRUE(pointer.waitForStarted(10000));
    const auto command = [&](const QString& line) {
        pointer.write((line + u'\n').toUtf8());
        return pointer.waitForBytesWritten(10000);
    };
    ASSERT_TRUE(command(QStringLiteral("mousemove %1 %2").arg(frame.left() + 30).arg(frame.top() + 10)));

    RootMaps maps(pid);
    QProcess second;
    second.setProcessEnvironment(desktop::environmentWithHome(home.path()));
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(QStringLiteral(GLIMMERDECK_EXECUTABLE), pictures);
    ASSERT_TRUE(waitUntil([&] { return maps.framesMapped() >= MappedBeforeClick; }, 60000));
    const qsizetype mappedAtClick = maps.framesMapped();
    QElapsedTimer clicked;
    clicked.start();
    ASSERT_TRUE(command(QStringLiteral("click 1")));
    const bool opened = waitUntil([&] { return maps.framesBeforeMenu() >= 0; }, 60000);
    const qsizetype mappedBeforeMenu = maps.framesBeforeMenu() - mappedAtClick;
    std::printf("the menu %s %lld ms after the click, %lld more pinnets mapped meanwhile (%lld before it)\n",
                opened ? "opened" : "did not open", clicked.elapsed(), qint64(mappedBeforeMenu), qint64(mappedAtClick));
    EXPECT_TRUE(opened);
    // The few the application had shown before the click, and those it showed before it
    // came to the click: never the dozens or hundreds it has yet to show.
    EXPECT_LT(mappedBeforeMenu, 25);
    // The menu stays open while the rest are mapped.
    EXPECT_TRUE(waitUntil([&] { return maps.framesMapped() >= Pictures; }, 120000)) << maps.framesMapped();
    EXPECT_FALSE(maps.menuUnmapped());

    EXPECT_TRUE(command(QStringLiteral("key Escape")));
    pointer.closeWriteChannel();
    EXPECT_TRUE(waitUntil([&] { return pointer.state() == QProcess::NotRunning; }, 10000));
    EXPECT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }, 30000));
    app.terminate();
    EXPECT_TRUE(waitUntil([&] { return app.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(app.exitCode(), 0);
}
