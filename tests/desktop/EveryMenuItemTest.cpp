// Every item of the pinnet's contextual menu and of the menu bar's menus chosen with the
// pointer, on a still picture from a file, a webcam from the loopback HTTP server and a
// slide show, each panel answered as a user answers it: the application goes on and its
// menus still act afterwards. Quit is left to the tests of quitting. The pages of the
// Help menu go to the desktop's opener, which the tests stand in for.
#include "DesktopSupport.h"
#include "MenuDriving.h"
#include "OtherClients.h"

#include "opening/GlimmerdeckServer.h"
#include "panels/PreferencesPanel.h"
#include "panels/URLPanel.h"
#include "pinnet/ImageView.h"
#include "pinnet/PinnetWindow.h"
#include "pinnet/Recording.h"
#include "settings/Preferences.h"

#include "interface/HelpActions.h"
#include "interface/NameEditor.h"
#include "support/LoopbackHttpServer.h"
#include "support/PictureBytes.h"
#include "text/StandardFolders.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

using namespace glimmerdeck;
using desktop::clickWith;
using desktop::closeMenus;
using desktop::openPopup;
using desktop::RunningApplication;
using desktop::waitUntil;

namespace every_menu_item_test {

QString savePicture(const QString& path, QSize size, QRgb colour) {
    QImage picture(size, QImage::Format_RGB888);
    picture.fill(colour);
    return picture.save(path, "PNG") ? path : QString();
}

// Where a pinnet is clicked: its middle, or near its corner when a window in the way
// covers the middle (a pinnet as large as the screen under the menu-bar window).
QPoint spotOn(const PinnetWindow* pinnet, const QWidget* inTheWay) {
    const QPoint middle = pinnet->geometry().center();
    const bool covered = inTheWay && inTheWay->isVisible() && inTheWay->frameGeometry().contains(middle);
    return covered ? pinnet->geometry().topLeft() + QPoint(10, 10) : middle;
}

// Qt's active window and the window the X server gives the keys to, for a report.
QString whereTheKeysAre() {
    const QWidget* active = QApplication::activeWindow();
    return QStringLiteral("the active window %1, the keys with %2")
        .arg(active ? QString::fromLatin1(active->metaObject()->className()) + u' ' + active->objectName()
                    : QStringLiteral("none"),
             desktop::activeWindowName());
}

// The contextual menu of a pinnet, opened with a right click on it.
QMenu* contextualMenuOf(const PinnetWindow* pinnet, const QWidget* inTheWay = nullptr) {
    const desktop::EventLog events;
    const QPoint at = spotOn(pinnet, inTheWay);
    QMenu* menu = clickWith(at, 3) ? openPopup() : nullptr;
    if (!menu)
        ADD_FAILURE() << "no contextual menu after a right click at " << at.x() << ',' << at.y() << "; "
                      << qPrintable(whereTheKeysAre()) << "; since the click: " << qPrintable(events.text());
    return menu;
}

// Hands the modal window of that class to `answer` once it is up and active, while this
// lives.
template <class Panel>
class WhenActive {
public:
    explicit WhenActive(std::function<void(Panel&)> answer) {
        QObject::connect(&_poll, &QTimer::timeout, [this, answer] {
            auto* panel = dynamic_cast<Panel*>(QApplication::activeModalWidget());
            if (!panel || !panel->isActiveWindow()) return;
            _poll.stop();
            answer(*panel);
        });
        _poll.start(50);
    }

private:
    QTimer _poll;
};

void pressLater(const QString& key) { desktop::xdotoolLater({QStringLiteral("key"), key}); }

bool noModalWindow() {
    return waitUntil([] { return QApplication::activeModalWidget() == nullptr; }, 20000);
}

// Save As... from the contextual menu runs its panel inside the menu's own click; the
// picture is written, the application goes on, and the next contextual menu acts.
TEST(ContextualMenuPanels, SaveAsAnsweredLeavesTheApplicationRunningAndItsMenusActing) {
    RunningApplication app(false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app->mainMenuWindow()));
    QTemporaryDir dir;
    PinnetWindow* pinnet = desktop::openFile(
        app, savePicture(dir.filePath(QStringLiteral("pic.png")), QSize(200, 150), qRgb(30, 120, 200)),
        QPoint(1150, 650));
    ASSERT_TRUE(pinnet);
    const QString saved = dir.filePath(QStringLiteral("saved.png"));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        QFile::remove(saved);
        QMenu* menu = contextualMenuOf(pinnet);
        ASSERT_TRUE(menu);
        // The menu the item was chosen in lives while the item's panel runs, and goes after.
        const QPointer<QMenu> chosenIn = menu;
        bool menuLivedWhilePanelUp = false;
        WhenActive<QFileDialog> answer([&](QFileDialog& panel) {
            menuLivedWhilePanelUp = !chosenIn.isNull();
            desktop::typeIntoFilePanel(panel, saved);
        });
        ASSERT_TRUE(desktop::choose(menu, {QStringLiteral("Save As...")}));
        ASSERT_TRUE(noModalWindow());
        EXPECT_TRUE(menuLivedWhilePanelUp);
        EXPECT_TRUE(waitUntil([&] { return chosenIn.isNull(); }));
        // Written on a worker, a moment later.
        EXPECT_TRUE(waitUntil([&] { return QFileInfo(saved).size() > 0; }));
        // The next menu acts, and goes too.
        ImageView* view = pinnet->pinnetView();
        const double rotation = view->rotation();
        menu = contextualMenuOf(pinnet);
        ASSERT_TRUE(menu);
        const QPointer<QMenu> next = menu;
        ASSERT_TRUE(desktop::choose(menu, {QStringLiteral("Rotate Right")}));
        EXPECT_TRUE(waitUntil([&] { return view->rotation() != rotation && next.isNull(); }));
    }
}

// ---- every item ----------------------------------------------------------------------------------------------------

// Catches what is handed to the desktop to open.
class Catcher : public QObject {
    Q_OBJECT
public slots:
    void open(const QUrl& url) { urls.append(url.toString()); }

public:
    QStringList urls;
};

enum class Kind { Still, Webcam, Slides };
constexpr Kind kinds[] = {Kind::Still, Kind::Webcam, Kind::Slides};

// The application with a pinnet of each kind, each kept at its own place; what a walk
// opens besides them is put aside, out of the way of the clicks.
class Desk {
public:
    Desk() {
        folder = dir.filePath(QStringLiteral("slides"));
        QDir().mkpath(folder);
        still = savePicture(dir.filePath(QStringLiteral("pic.png")), QSize(160, 120), qRgb(30, 120, 200));
        for (int i = 0; i < 3; ++i)
            savePicture(folder + QStringLiteral("/%1.png").arg(i), QSize(160, 120), qRgb(200, 60 * i, 40));
        server.setHandler([this](const testsupport::HttpRequestRecord&) {
            const int n = ++_served;
            return testsupport::HttpAnswer::ok(
                testsupport::encodedPicture(160, 120, "PNG", qRgb(n * 20 % 256, 150, 90)).toStdString(), "image/png");
        });
        camera = QString::fromStdString(server.url("/harbour.png"));
        for (QString scheme : {"http", "https", "file", "mailto"})
            QDesktopServices::setUrlHandler(scheme, &_opened, "open");
        // Every page of the Help menu has an address, so that each of its items can be chosen.
        _sites = {orvel::websiteURL(), orvel::forumURL()};
        orvel::setMakerSiteURLs(QStringLiteral("https://www.example.test/"), QStringLiteral("https://forum.example.test/"));
        _floor = recordingFreeSpaceFloor();
        setRecordingFreeSpaceFloor(0);
        // A slide show in order can step back as well as forward.
        _slideOrder = Preferences::sharedPreferences().slideOrder();
        Preferences::sharedPreferences().setSlideOrder(1);
    }
    ~Desk() {
        for (QString scheme : {"http", "https", "file", "mailto"}) QDesktopServices::unsetUrlHandler(scheme);
        orvel::setMakerSiteURLs(_sites.first, _sites.second);
        setRecordingFreeSpaceFloor(_floor);
        Preferences::sharedPreferences().setSlideOrder(_slideOrder);
        desktop::closeAllPinnets(*app);
        QDir(recordingsFolder()).removeRecursively();
    }

    // Below the menu-bar window, which the window manager puts in the middle of the screen.
    static QPoint place(Kind kind) { return QPoint(kind == Kind::Still ? 150 : kind == Kind::Webcam ? 420 : 690, 640); }

    PinnetWindow* find(Kind kind) {
        PinnetWindow* found = nullptr;
        for (PinnetWindow* w : app->registry().windows()) {
            if (kindOf(w) == kind) found = w;
        }
        return found;
    }

    // Each kind open (once more where it was closed) at its place; any other pinnet put
    // aside.
    bool settle() {
        if (!noModalWindow()) return false;
        for (Kind kind : kinds) {
            if (find(kind)) continue;
            if (kind == Kind::Still) app->openDocument(still);
            if (kind == Kind::Webcam) app->loadFile(camera, QString(), false, 2, QStringLiteral("Harbour"), false);
            if (kind == Kind::Slides) app->loadFile(folder, QString(), true, 0, QString(), false);
            if (!waitUntil([&] { return find(kind) && find(kind)->isVisible(); }, 15000)) return false;
        }
        int aside = 0;
        for (PinnetWindow* w : app->registry().windows()) {
            const std::optional<Kind> kind = kindOf(w);
            if (!kind || find(*kind) != w)
                w->move(QPoint(40 + 30 * (aside++ % 8), 860));
            else if (w->pos() != place(*kind))
                w->move(place(*kind));
        }
        // Qt has a moved window at its new place at once; the window manager moves it on
        // the screen later, and a click aimed at it meanwhile falls on the desktop (a
        // right one there opens the window manager's menu, which takes the keys).
        return waitUntil([&] {
            for (Kind kind : kinds) {
                PinnetWindow* w = find(kind);
                if (!w || !w->isVisible() || w->isMinimized() || w->pos() != place(kind) ||
                    !desktop::isOnScreenWhereQtHasIt(w))
                    return false;
            }
            return true;
        });
    }

    std::optional<Kind> kindOf(const PinnetWindow* w) const {
        const auto* view = dynamic_cast<const ImageView*>(w->pinnetView());
        if (!view || view->isReplay() || !w->isVisible()) return std::nullopt;
        const orvel::Url url = view->originalURL();
        if (url.absoluteString() == camera) return Kind::Webcam;
        if (url.path() == still) return Kind::Still;
        if (url.path() == folder) return Kind::Slides;
        return std::nullopt;
    }

    RunningApplication app{false};
    QTemporaryDir dir;
    testsupport::LoopbackHttpServer server;
    QString still, folder, camera;
    // What was handed to the desktop to open: nothing may leave the machine.
    QStringList opened() const { return _opened.urls; }
    // The last of it, which an item was expected to open, taken off the list.
    QString takeOpened() { return _opened.urls.isEmpty() ? QString() : _opened.urls.takeLast(); }

private:
    Catcher _opened;
    std::pair<QString, QString> _sites;
    std::atomic<int> _served{0};
    quint64 _floor = 0;
    quint64 _slideOrder = 0;
};

// A group of items: those of one menu (the contextual menu when it is empty), only
// under the top-level titles given, or all but those excepted.
struct Group {
    const char* name;
    const char* menu;
    QStringList only, except;
    // Chosen first in the contextual menu of a pinnet, for items that need it.
    std::optional<std::pair<Kind, QStringList>> prepare = std::nullopt;
    bool includes(const QString& title) const {
        return only.isEmpty() ? !except.contains(title) : only.contains(title);
    }
};

void PrintTo(const Group& group, std::ostream* out) { *out << group.name; }

// A toggling item shows another title while its thing is on; keyed by one of them.
QString titleKey(const QString& title) {
    static const QMap<QString, QString> same{{"Show Menu Bar", "Hide Menu Bar"},
                                             {"Hide Inspector...", "Show Inspector..."},
                                             {"Hide Processes...", "Show Processes..."}};
    return same.value(title, title);
}

QString keyOf(const QStringList& path, const QAction* item) {
    return (path + QStringList{titleKey(item->text())}).join(QStringLiteral(" > "));
}

bool isEntry(const QAction* item) {
    const QString action = orvel::actionName(item);
    return item->objectName() == QLatin1String("windowsMenuEntry") || action == QLatin1String("revertState:") ||
           action == QLatin1String("loadFavorite:");
}

// The items under a menu, keyed by their titles: the ones the interface file makes, or
// (with entries) also the entries of pinnets, states and favorites.
void collect(const QMenu* menu, const QStringList& path, const Group* top, bool entries, QStringList& keys) {
    for (const QAction* item : menu->actions()) {
        if (item->isSeparator() || (top && !top->includes(item->text())) || (!entries && isEntry(item))) continue;
        if (item->menu())
            collect(item->menu(), path + QStringList{item->text()}, nullptr, entries, keys);
        else
            keys.append(keyOf(path, item));
    }
}

class Walk;

// What an item needs besides its click: a panel answered, and what would keep the next
// items from the pointer put back. `before` runs before the click and may hand back what
// answers the panel; `after` checks the item's effect.
struct Care {
    QStringList actions;
    std::function<std::shared_ptr<void>(Walk&)> before;
    std::function<bool(Walk&)> after;
};

class Walk {
public:
    // Many items in a row: the pointer rests only briefly (a press sets a menu's current
    // item as a resting pointer does).
    Walk(Desk& desk, const Group& group)
        : desk(desk), group(group), _rest(std::exchange(desktop::pointerRest(), 0.05)) {}
    ~Walk() { desktop::pointerRest() = _rest; }

    QMenu* open(Kind kind) {
        PinnetWindow* target = desk.find(kind);
        if (!target) return nullptr;
        if (!*group.menu) return contextualMenuOf(target, desk.app->mainMenuWindow());
        // The target becomes current with a click.
        const desktop::EventLog events;
        if (desk.app->registry().currentWindow() != target && (!clickWith(spotOn(target, desk.app->mainMenuWindow()), 1) ||
                                                    !waitUntil([&] { return desk.app->registry().currentWindow() == target; }))) {
            ADD_FAILURE() << "the click did not make pinnet " << int(kind) << " current; " << qPrintable(whereTheKeysAre())
                          << "; since the click: " << qPrintable(events.text());
            return nullptr;
        }
        return desktop::openBarMenu(desk.app->menuBar().outlets().mainMenu, QString::fromLatin1(group.menu));
    }

    // The first enabled item not chosen yet, through the submenus (opened with the
    // pointer on the way); `menu` and `path` become those of its menu.
    QAction* next(QMenu*& menu, QStringList& path) {
        // A contextual menu closed under the pointer is deleted with its items.
        const QPointer<QMenu> alive = menu;
        for (QAction* item : menu->actions()) {
            if (!alive) return nullptr;
            if (item->isSeparator() || !item->isVisible() || !item->isEnabled()) continue;
            if (path.isEmpty() && !group.includes(item->text())) continue;
            const QStringList inner = path + QStringList{item->text()};
            if (QMenu* submenu = item->menu()) {
                QStringList keys;
                collect(submenu, inner, nullptr, true, keys);
                if (exhausted.contains(inner.join(u'>')) ||
                    std::all_of(keys.begin(), keys.end(),
                                [&](const QString& k) { return chosen.contains(k) || skipped(k); }))
                    continue;
                QMenu* opened = desktop::openSubmenus(menu, {item->text()});
                if (!opened) continue;
                QStringList innerPath = inner;
                if (QAction* found = next(opened, innerPath)) {
                    menu = opened;
                    path = innerPath;
                    return found;
                }
                exhausted.insert(inner.join(u'>'));
                continue;
            }
            const QString key = keyOf(path, item);
            if (!chosen.contains(key) && !skipped(key)) return item;
        }
        return nullptr;
    }

    bool skipped(const QString& key) const { return key.endsWith(QLatin1String("Quit Glimmerdeck")); }

    // Chooses the same item once more from the same kind of menu (a toggle put back).
    bool chooseAgain(const QStringList& titles) {
        QMenu* menu = open(current);
        return menu && desktop::choose(menu, titles);
    }

    bool chooseOnContextual(Kind kind, const QStringList& titles) {
        QMenu* menu = desk.find(kind) ? contextualMenuOf(desk.find(kind), desk.app->mainMenuWindow()) : nullptr;
        return menu && desktop::choose(menu, titles);
    }

    // The pinnet's entry in the Window menu.
    bool chooseEntryOf(const PinnetWindow* pinnet) {
        QMenu* menu = desktop::openBarMenu(desk.app->menuBar().outlets().mainMenu, QStringLiteral("Window"));
        for (QAction* item : menu ? menu->actions() : QList<QAction*>()) {
            if (isEntry(item) && item->parent() == pinnet)
                return clickWith(menu->mapToGlobal(menu->actionGeometry(item).center()), 1) && desktop::noPopup();
        }
        return false;
    }

    Desk& desk;
    const Group& group;
    QSet<QString> chosen;
    QSet<QString> exhausted;  // submenus with nothing to choose, for the current kind
    Kind current = Kind::Still;
    QStringList path;  // of the item being chosen
    QString title;
    qsizetype windowsBefore = 0;
    int serial = 0;

private:
    const double _rest;
};

bool barShown(Walk& w) {
    return waitUntil([&] { return w.desk.app->mainMenuWindow()->isVisible(); });
}

const Care cares[] = {
    // File panels: Save As... writes the picture; the open panels are cancelled.
    {{"saveAs:"},
     [](Walk& w) {
         const QString path = w.desk.dir.filePath(QStringLiteral("saved-%1.png").arg(++w.serial));
         return std::make_shared<WhenActive<QFileDialog>>(
             [path](QFileDialog& panel) { desktop::typeIntoFilePanel(panel, path); });
     },
     [](Walk& w) {
         return noModalWindow() && waitUntil([&] {
                    return QFileInfo(w.desk.dir.filePath(QStringLiteral("saved-%1.png").arg(w.serial))).size() > 0;
                });
     }},
    {{"openFile:", "openPath:"},
     [](Walk&) { return std::make_shared<WhenActive<QFileDialog>>([](QFileDialog&) { pressLater("Escape"); }); },
     [](Walk&) { return noModalWindow(); }},
    // The name editor: a state saved under a typed name.
    {{"newState:"},
     [](Walk& w) {
         const QString name = QStringLiteral("Walk %1").arg(++w.serial);
         return std::make_shared<WhenActive<orvel::NameEditor>>([name](orvel::NameEditor& editor) {
             const QPoint field = editor.nameField->mapToGlobal(editor.nameField->rect().center());
             desktop::xdotoolLater(QList<QStringList>{
                 desktop::clickSteps(field), {"key", "ctrl+a"}, {"type", "--delay", "10", name}, {"key", "Return"}});
         });
     },
     [](Walk& w) {
         return noModalWindow() && waitUntil([&] {
                    return QFile::exists(orvel::pathInApplicationSupportDirectory(u"Glimmerdeck") +
                                         QStringLiteral("/Walk %1.plist").arg(w.serial));
                });
     }},
    // An alert (no newer version is listed anywhere): its default button.
    {{"checkForUpdate:"},
     [](Walk&) { return std::make_shared<WhenActive<QMessageBox>>([](QMessageBox&) { pressLater("Return"); }); },
     [](Walk&) { return noModalWindow(); }},
    // Panels that stay open beside the pinnets: Escape closes them.
    {{"orderFrontURLPanel:"},
     nullptr,
     [](Walk&) {
         const auto shown = [] {
             return URLPanel::sharedURLPanel() && URLPanel::sharedURLPanel()->window()->isActiveWindow();
         };
         return waitUntil(shown) && desktop::pressKeys({"Escape"}) &&
                waitUntil([] { return !URLPanel::sharedURLPanel(); });
     }},
    {{"orderFrontPrefsPanel:"},
     nullptr,
     [](Walk&) {
         const auto panel = [] { return PreferencesPanel::sharedPreferencesPanel(); };
         return waitUntil([&] { return panel() && panel()->window()->isActiveWindow(); }) &&
                desktop::pressKeys({"Escape"}) &&
                waitUntil([&] { return !panel() || !panel()->window()->isVisible(); });
     }},
    {{"orderFrontInspectorPanel:"},
     nullptr,
     [](Walk& w) {
         QDialog* inspector = w.desk.app->inspector().controls().inspectorDlg;
         if (!inspector->isVisible()) return true;  // the item hid it
         return waitUntil([&] { return inspector->isActiveWindow(); }) && desktop::pressKeys({"Escape"}) &&
                waitUntil([&] { return !inspector->isVisible(); });
     }},
    // Hidden: the session-bus activation brings the application back.
    {{"hide:"},
     nullptr,
     [](Walk& w) {
         return waitUntil([&] { return !w.desk.app->mainMenuWindow()->isVisible(); }) &&
                desktop::runServing(QStringLiteral("gdbus"),
                                    {"call", "--session", "--timeout", "5", "--dest", GlimmerdeckServer::serviceName,
                                     "--object-path", GlimmerdeckServer::objectPath, "--method",
                                     GlimmerdeckServer::interfaceName + QStringLiteral(".activate")}) &&
                barShown(w);
     }},
    // The menu bar hidden comes back from the contextual menu.
    {{"toggleInterface:"},
     nullptr,
     [](Walk& w) {
         return waitUntil([&] { return !w.desk.app->mainMenuWindow()->isVisible(); }) &&
                w.chooseOnContextual(Kind::Still, {"Show Menu Bar"}) && barShown(w);
     }},
    // Minimized pinnets come back from their entries in the Window menu.
    {{"minimize:", "minimizeAll:"},
     nullptr,
     [](Walk& w) {
         PinnetWindow* target = w.desk.find(w.current);
         if (!target || !waitUntil([&] { return target->isMinimized(); })) return false;
         for (PinnetWindow* p : w.desk.app->registry().windows()) {
             if (p->isMinimized() && (!w.chooseEntryOf(p) || !waitUntil([&] { return !p->isMinimized(); })))
                 return false;
         }
         return true;
     }},
    // Switches and toggles put back at once; a pinnet that covers the screen (the menu
    // bar too) is put back from its own menu.
    {{"switchClicks:", "switchDragging:"}, nullptr, [](Walk& w) { return w.chooseAgain(w.path); }},
    {{"TV:", "tileHoriz:"}, nullptr, [](Walk& w) { return w.chooseOnContextual(w.current, {w.title}); }},
    // Sizes that cover the screen (and the menu bar): the pinnet back to its picture's size.
    {{"zoomtoFit:", "fillScreen:", "fullScreen:"},
     nullptr,
     [](Walk& w) {
         return w.chooseOnContextual(w.current, {"Size", "Actual Size"});
     }},
    // Recording downloads: a fetch at once, so that there is a recording to replay.
    {{"record:"},
     nullptr,
     [](Walk& w) {
         if (w.title != QLatin1String("Record Downloads")) return true;
         const QString recordings = directoryForURLAndDate(orvel::Url::fromString(w.desk.camera));
         return w.chooseOnContextual(Kind::Webcam, {"Reload"}) &&
                waitUntil([&] { return QFileInfo(recordings).isDir(); }, 15000);
     }},
    // The Help menu's pages, handed to the desktop's opener, which the test stands in for.
    {{"website:", "support:", "forum:", "downloads:", "feedback:", "releaseNotes:"},
     nullptr,
     [](Walk& w) {
         const QString page = waitUntil([&] { return !w.desk.opened().isEmpty(); }) ? w.desk.takeOpened() : QString();
         return page.startsWith(QLatin1String("https://www.example.test/")) ||
                page.startsWith(QLatin1String("https://forum.example.test/")) ||
                page.endsWith(QLatin1String("/Help/readme-whatsnew.html"));
     }},
    // New pinnets, put aside by the next settling.
    {{"replay:", "openPasteboard:"},
     nullptr,
     [](Walk& w) { return waitUntil([&] { return w.desk.app->registry().windows().size() > w.windowsBefore; }, 15000); }},
};

const Care* careOf(const QAction* item) {
    const QString action = orvel::actionName(item);
    for (const Care& care : cares) {
        if (care.actions.contains(action)) return &care;
    }
    return nullptr;
}

class EveryMenuItem : public ::testing::TestWithParam<Group> {};

TEST_P(EveryMenuItem, IsChosenWithThePointerAndTheApplicationGoesOn) {
    const Group& group = GetParam();
    QDir(orvel::pathInApplicationSupportDirectory(u"Glimmerdeck")).removeRecursively();
    Desk desk;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(desk.app->mainMenuWindow()));
    ASSERT_TRUE(desk.settle());
    QMenu* whole = desk.app->menuBar().outlets().contextMenu.data();
    for (QAction* top : desk.app->menuBar().outlets().mainMenu->actions()) {
        if (*group.menu && top->text() == QLatin1String(group.menu)) whole = top->menu();
    }
    QStringList items;
    collect(whole, {}, &group, false, items);
    ASSERT_FALSE(items.isEmpty());

    Walk walk(desk, group);
    if (group.prepare) {
        ASSERT_TRUE(walk.chooseOnContextual(group.prepare->first, group.prepare->second));
    }
    // Items enabled only once others were chosen (a state saved, filters added) come
    // in a later round.
    const auto expected = [&](const QString& key) {
        return !walk.skipped(key) && !key.endsWith(QLatin1String("Tile Vertically"));
    };
    const auto allChosen = [&] {
        return std::all_of(items.begin(), items.end(),
                           [&](const QString& key) { return walk.chosen.contains(key) || !expected(key); });
    };
    for (int round = 0; round < 3 && !allChosen(); ++round) {
        const qsizetype before = walk.chosen.size();
        for (Kind kind : kinds) {
            if (allChosen()) break;
            walk.current = kind;
            walk.exhausted.clear();
            for (;;) {
                ASSERT_TRUE(desk.settle()) << "after " << qPrintable(walk.path.join(" > "));
                QMenu* menu = walk.open(kind);
                if (!menu) desktop::photograph(QStringLiteral("walk-%1").arg(group.name));
                ASSERT_TRUE(menu) << "no menu on pinnet " << int(kind);
                QStringList path;
                QAction* item = walk.next(menu, path);
                if (!item) {
                    ASSERT_TRUE(closeMenus());
                    break;
                }
                walk.path = path + QStringList{item->text()};
                walk.title = item->text();
                const QString key = keyOf(path, item);
                SCOPED_TRACE(qPrintable(walk.path.join(" > ")));
                const Care* care = careOf(item);
                walk.windowsBefore = desk.app->registry().windows().size();
                const std::shared_ptr<void> answering = care && care->before ? care->before(walk) : nullptr;
                const desktop::EventLog events;
                ASSERT_TRUE(clickWith(menu->mapToGlobal(menu->actionGeometry(item).center()), 1));
                ASSERT_TRUE(desktop::noPopup());
                if (care && care->after) {
                    EXPECT_TRUE(care->after(walk))
                        << qPrintable(whereTheKeysAre()) << "; since the click: " << qPrintable(events.text());
                }
                walk.chosen.insert(key);
            }
        }
        if (walk.chosen.size() == before) break;
    }

    // Every item the interface file makes was chosen (Tile Vertically is never enabled).
    for (const QString& key : items) {
        if (!walk.chosen.contains(key) && expected(key)) ADD_FAILURE() << "never chosen: " << qPrintable(key);
    }
    EXPECT_EQ(desk.opened(), QStringList());
    // And the menus still act.
    ASSERT_TRUE(desk.settle());
    ImageView* view = desk.find(Kind::Still)->pinnetView();
    const double rotation = view->rotation();
    ASSERT_TRUE(walk.chooseOnContextual(Kind::Still, {"Rotate Right"}));
    EXPECT_TRUE(waitUntil([&] { return view->rotation() != rotation; }));
}

// Filters on the webcam let it record the displayed picture; on the still picture they
// can be copied; a picture on the clipboard can be opened.
const Group groups[] = {
    {"ContextualFilters", "", {"Filters"}, {}},
    {"Contextual", "", {}, {"Filters"}, std::pair{Kind::Webcam, QStringList{"Filters", "Gray"}}},
    {"Glimmerdeck", "Glimmerdeck", {}, {}},
    {"File", "File", {}, {}, std::pair{Kind::Still, QStringList{"Copy"}}},
    {"Edit", "Edit", {}, {}, std::pair{Kind::Still, QStringList{"Filters", "Negative"}}},
    {"PinnetFilters", "Pinnet", {"Filters"}, {}},
    {"Pinnet", "Pinnet", {}, {"Filters"}, std::pair{Kind::Webcam, QStringList{"Filters", "Gray"}}},
    {"Size", "Size", {}, {}},
    {"Level", "Level", {}, {}},
    {"Window", "Window", {}, {}},
    {"Help", "Help", {}, {}},
};

INSTANTIATE_TEST_SUITE_P(Menus, EveryMenuItem, ::testing::ValuesIn(groups),
                         [](const ::testing::TestParamInfo<Group>& info) { return std::string(info.param.name); });

// ---- the Help menu --------------------------------------------------------------------------------------------------

const QString releaseNotes = QStringLiteral(GLIMMERDECK_SOURCE_RESOURCES "/Help/readme-whatsnew.html");

QStringList enabledTitles(const QMenu* menu) {
    QStringList titles;
    for (const QAction* item : menu->actions()) {
        if (!item->isSeparator() && item->isEnabled()) titles.append(item->text());
    }
    return titles;
}

// The last menu of the menu bar: each item opens its page through the desktop's opener
// (caught here, so no browser starts), the release notes those installed with the
// application; an item whose page the build gives no address for is disabled and a click
// on it opens nothing.
TEST(HelpMenu, ItsItemsOpenTheirPagesAndThoseWithoutAnAddressAreDisabled) {
    Catcher opened;
    for (QString scheme : {"http", "https", "file", "mailto"}) QDesktopServices::setUrlHandler(scheme, &opened, "open");
    const std::pair<QString, QString> sites{orvel::websiteURL(), orvel::forumURL()};
    const auto restore = qScopeGuard([&] {
        for (QString scheme : {"http", "https", "file", "mailto"}) QDesktopServices::unsetUrlHandler(scheme);
        orvel::setMakerSiteURLs(sites.first, sites.second);
    });
    RunningApplication app(false);
    QMenuBar* bar = app->menuBar().outlets().mainMenu;
    ASSERT_TRUE(bar && QTest::qWaitForWindowExposed(bar->window()));
    QStringList titles;
    for (const QAction* top : bar->actions()) titles.append(top->text());
    EXPECT_EQ(titles, QStringList({"Glimmerdeck", "File", "Edit", "Pinnet", "Size", "Level", "Window", "Help"}));

    const QStringList all{"Release Notes", "Glimmerdeck Website", "Support", "Forum", "Downloads", "Send Feedback"};
    struct Case {
        const char* website;
        const char* forum;
        QStringList enabled;
        const char* chosen;
        QString opens;  // the start of the page's address
    };
    const Case cases[] = {
        {"", "", {"Release Notes"}, "Release Notes", QUrl::fromLocalFile(releaseNotes).toString()},
        {"", "https://forum.example.test/", {"Release Notes", "Forum"}, "Forum", "https://forum.example.test/"},
        {"https://www.example.test/", "", {"Release Notes", "Glimmerdeck Website", "Support", "Downloads", "Send Feedback"},
         "Downloads", "https://www.example.test/download/"},
        // Never over plain http: the query carries the user's name and address.
        {"http://www.example.test/", "https://forum.example.test/", all, "Send Feedback",
         "https://www.example.test/redirect.php?id=contact&subject=Glimmerdeck 1.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        orvel::setMakerSiteURLs(QString::fromLatin1(c.website), QString::fromLatin1(c.forum));
        opened.urls.clear();
        QMenu* menu = desktop::openBarMenu(bar, QStringLiteral("Help"));
        ASSERT_TRUE(menu);
        EXPECT_EQ(enabledTitles(menu), c.enabled);
        // The menu stays after a click on a disabled item, and only the item chosen next
        // opens a page.
        for (QAction* item : menu->actions()) {
            if (item->isSeparator() || item->isEnabled()) continue;
            ASSERT_TRUE(clickWith(menu->mapToGlobal(menu->actionGeometry(item).center()), 1));
            ASSERT_TRUE(desktop::catchUpWithTheServer());
            EXPECT_TRUE(menu->isVisible());
            break;
        }
        ASSERT_TRUE(desktop::choose(menu, {QString::fromLatin1(c.chosen)}));
        ASSERT_TRUE(waitUntil([&] { return !opened.urls.isEmpty(); }));
        ASSERT_TRUE(desktop::catchUpWithTheServer());
        ASSERT_EQ(opened.urls.size(), 1);
        EXPECT_TRUE(opened.urls[0].startsWith(c.opens)) << qPrintable(opened.urls[0]);
    }
}

}  // namespace every_menu_item_test

#include "EveryMenuItemTest.moc"
