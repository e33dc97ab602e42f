// Favorites on the desktop: added, updated and removed from the File menu with the
// pointer, opened from their items, deleted with Alt, listed local first then remote,
// kept across a relaunch, and shown in the Dock menu.
#include "DesktopSupport.h"
#include "MenuDriving.h"

#include "settings/Preferences.h"

#include "files-urls/URLConstruction.h"
#include "platform/UserDefaults.h"
#include "text/StandardFolders.h"

#include <QClipboard>

using namespace glimmerdeck;
using desktop::RunningApplication;
using desktop::waitUntil;

namespace favorites_test {

// Writes a solid-colour PNG of the given pixel size and returns its path. The file goes when the
// QTemporaryDir does, so the caller keeps dir alive for as long as the path is in use.
QString picture(const QTemporaryDir& dir, const QString& name, QSize size) {
    QImage raster(size, QImage::Format_RGB888);
    raster.fill(qRgb(30, 160, 90));
    const QString path = dir.filePath(name);
    raster.save(path, "PNG");
    return path;
}

// Takes and releases the registry lock on each call, so a waitUntil predicate can poll it without
// holding the lock between polls.
qsizetype pinnetCount(PinnetDelegate& app) {
    app.registry().lock();
    const qsizetype n = app.registry().windows().size();
    app.registry().unlock();
    return n;
}

// Also true before a load has begun, which is why the waits for an opened picture pair it with a
// pinnetCount check.
bool settled(PinnetDelegate& app) {
    return app.loaders().runningWorkers() == 0 && app.loaders().threadCounters().nThreadsInit() == 0;
}

// The preferences object is shared by the tests, so each one starts with this; otherwise the exact
// counts and menu lists below would include another test's favorites.
void clearFavorites() {
    Preferences& preferences = Preferences::sharedPreferences();
    for (const Favorite& f : preferences.favorites()) preferences.removeFavorite(*f);
}

// Matches the action name as well as the title, so a fixed command with the same text is not taken
// for a favorite. Returns nullptr when there is none, which the Alt test expects after the
// deletion.
QAction* favoriteItem(QMenu* menu, const QString& title) {
    for (QAction* item : menu->actions()) {
        if (item->text() == title && orvel::actionName(item) == QLatin1String("loadFavorite:")) return item;
    }
    return nullptr;
}

// The menu's entries after its first three: titles, and "-" for separators.
QStringList entriesFrom(const QMenu* menu, qsizetype first) {
    QStringList entries;
    const QList<QAction*> items = menu->actions();
    for (qsizetype i = first; i < items.size(); ++i) entries.append(items[i]->isSeparator() ? "-" : items[i]->text());
    return entries;
}

TEST(FavoritesOnTheDesktop, AddedOnceForARealPictureOpenedAgainAndUpdated) {
    clearFavorites();
    QTemporaryDir dir;
    const QString file = picture(dir, "garden.png", QSize(60, 40));
    RunningApplication app(false);

    // A pasted picture is never a favorite.
    QImage pasted(QSize(30, 20), QImage::Format_RGB888);
    pasted.fill(Qt::yellow);
    QGuiApplication::clipboard()->setImage(pasted);
    app->openPasteboard();
    ASSERT_TRUE(waitUntil([&] { return pinnetCount(*app) == 1 && settled(*app); }, 20000));
    app->states().addFavorite(nullptr);
    EXPECT_TRUE(Preferences::sharedPreferences().favorites().isEmpty());
    app->windowCommands().closeAll(nullptr);
    // Waiting for zero windows makes the next count of 1 mean the file's window and not the pasted
    // one.
    ASSERT_TRUE(waitUntil([&] { return pinnetCount(*app) == 0; }));

    app->loadFile(file, QString(), true, 0, QString(), false);
    ASSERT_TRUE(waitUntil([&] { return pinnetCount(*app) == 1 && settled(*app); }, 20000));
    ASSERT_TRUE(desktop::chooseFromBar(*app, "File", {"Favorites", "Add to Favorites"}));
    ASSERT_EQ(Preferences::sharedPreferences().favorites().size(), 1);
    // A shared pointer to the favorite's map, not a copy of it: the checks after Update Favorite
    // read the new size through this same pointer.
    const Favorite favorite = Preferences::sharedPreferences().favorites().first();
    EXPECT_TRUE(favorite->value("Open").toBool());
    EXPECT_TRUE(favorite->value("Favorite").toBool());
    app->states().addFavorite(nullptr);  // once only
    EXPECT_EQ(Preferences::sharedPreferences().favorites().size(), 1);

    // Its item is disabled while it is open, enabled once its window closed.
    QAction* item = favoriteItem(app->states().outlets().favoritesMenu, "garden.png");
    ASSERT_TRUE(item);
    EXPECT_FALSE(app->validateMenuItem(item));
    ASSERT_TRUE(desktop::chooseFromBar(*app, "File", {"Close"}));
    ASSERT_TRUE(waitUntil([&] { return pinnetCount(*app) == 0; }));
    EXPECT_TRUE(app->validateMenuItem(item));

    // Opened from its item, resized and updated: it reopens at the new size.
    ASSERT_TRUE(desktop::chooseFromBar(*app, "File", {"Favorites", "garden.png"}));
    ASSERT_TRUE(waitUntil([&] { return pinnetCount(*app) == 1 && settled(*app); }, 20000));
    app->registry().lock();
    PinnetWindow* window = app->registry().windows().first();
    // Compares pointers, so the window must carry the very map held by the preferences, not an
    // equal one.
    EXPECT_EQ(window->favorite(), favorite);
    // View and frame both go from the picture's 60 x 40 to 120 x 80, which keeps the 3:2 ratio;
    // the top left corner stays put.
    window->pinnetView()->setSize(QSizeF(120, 80));
    window->setFrame(QRectF(window->frame().topLeft(), QSizeF(120, 80)), true);
    app->registry().unlock();
    ASSERT_TRUE(desktop::chooseFromBar(*app, "File", {"Favorites", "Update Favorite"}));
    EXPECT_EQ(favorite->value("W").toInt(), 120);
    EXPECT_EQ(favorite->value("H").toInt(), 80);
    app->windowCommands().closeAll(nullptr);
    ASSERT_TRUE(waitUntil([&] { return pinnetCount(*app) == 0; }));
    ASSERT_TRUE(desktop::chooseFromBar(*app, "File", {"Favorites", "garden.png"}));
    ASSERT_TRUE(waitUntil([&] { return pinnetCount(*app) == 1 && settled(*app); }, 20000));
    app->registry().lock();
    // The picture file is still 60 x 40, so 120 x 80 can only come from the updated favorite.
    EXPECT_EQ(app->registry().windows().first()->pinnetView()->size(), QSizeF(120, 80));
    app->registry().unlock();

    // Saved with the preferences, read back by a new start.
    ASSERT_TRUE(Preferences::sharedPreferences().save());
    // A second object built from the stored defaults, because the shared one would answer from
    // what it already has in memory. The save has to come first.
    Preferences relaunched(orvel::UserDefaults::standardUserDefaults());
    ASSERT_EQ(relaunched.favorites().size(), 1);
    // Compares the end only, as a URL may have a scheme in front of the path.
    EXPECT_TRUE(relaunched.favorites().first()->value("URL").toString().endsWith(file));
    // The picture's window is still open here, yet the saved entry has no Open key, so a relaunch
    // does not take the favorite for one already on screen.
    EXPECT_FALSE(relaunched.favorites().first()->contains("Open"));

    app->windowCommands().closeAll(nullptr);
}

TEST(FavoritesOnTheDesktop, LocalFirstThenRemoteEachSortedAlsoInTheDockMenu) {
    clearFavorites();
    const QString noURL = QStringLiteral(".not a url");
    // The place of "Broken" in the expected list rests on this string giving a null URL, so that
    // is checked first.
    ASSERT_TRUE(orvel::URLWithStringOrPath(noURL).isNull());
    auto add = [](const QString& title, const QString& url) {
        Preferences::sharedPreferences().addFavorite(std::make_shared<QVariantMap>(
            QVariantMap{{"Title", title}, {"URL", url}, {"Favorite", true}}));
    };
    // Added out of order, with mixed case, numbers and an accent. Plain character order would put
    // "Set 10" before "set 2" and "Éte" after both.
    add("Set 10", "/tmp/set10.png");
    add("cam b", "http://127.0.0.1:9/b.jpg");
    add("set 2", "/tmp/set2.png");
    add("Cam A", "http://127.0.0.1:9/a.jpg");
    add("Éte", "/tmp/ete.png");
    add("Broken", noURL);
    // Starts from an empty folder so that Harbour is the only state the Dock menu can list.
    QDir(orvel::pathInApplicationSupportDirectory(u"Glimmerdeck")).removeRecursively();
    QDir().mkpath(orvel::pathInApplicationSupportDirectory(u"Glimmerdeck"));
    orvel::writePropertyListToFile(QVariantList{}, orvel::pathInApplicationSupportDirectory(u"Glimmerdeck") + "/Harbour.plist");

    RunningApplication app(false);
    // The first "-" ends the menu's fixed entries and the second parts local from remote.
    // "Broken", having no usable URL, is listed with the remote ones.
    const QStringList listed{"-", "Éte", "set 2", "Set 10", "-", "Broken", "Cam A", "cam b"};
    EXPECT_EQ(entriesFrom(app->states().outlets().favoritesMenu, 3), listed);

    // The Dock menu: a right click on the menu-bar window.
    QWidget* bar = app->mainMenuWindow();
    ASSERT_TRUE(bar && QTest::qWaitForWindowExposed(bar));
    // Button 3 is the right button; the point lies 10 pixels in from the bar's bottom right
    // corner, turned into screen coordinates.
    ASSERT_TRUE(desktop::clickWith(bar->mapToGlobal(QPoint(bar->width() - 10, bar->height() - 10)), 3));
    ASSERT_TRUE(desktop::openPopup());
    // The Dock menu has no fixed entries ahead of the favorites, so it is read from index 0 and
    // the leading separator is dropped from the expected list.
    EXPECT_EQ(entriesFrom(app->states().outlets().favoritesDockMenu, 0), listed.mid(1));
    EXPECT_EQ(entriesFrom(app->states().outlets().statesDockMenu, 0), QStringList({"Harbour"}));
    EXPECT_TRUE(desktop::closeMenus());
    clearFavorites();
}

TEST(FavoritesOnTheDesktop, AltChoosingOneDeletesItFromTheMenuAndThePreferencesOnly) {
    clearFavorites();
    QTemporaryDir dir;
    RunningApplication app(false);
    app->loadFile(picture(dir, "garden.png", QSize(60, 40)), QString(), true, 0, QString(), false);
    ASSERT_TRUE(waitUntil([&] { return pinnetCount(*app) == 1 && settled(*app); }, 20000));
    ASSERT_TRUE(desktop::chooseFromBar(*app, "File", {"Favorites", "Add to Favorites"}));
    ASSERT_EQ(Preferences::sharedPreferences().favorites().size(), 1);
    // Keeps the map alive after the preferences drop it, so the window's favorite can still be
    // compared at the end.
    const Favorite favorite = Preferences::sharedPreferences().favorites().first();
    // The item of an open favorite is disabled; a window whose favorite reads not open
    // (as after its loader gave up) leaves it enabled for the Alt click.
    app->registry().lock();
    (*favorite)["Open"] = false;
    app->registry().unlock();

    QMenu* file = desktop::openBarMenu(app->menuBar().outlets().mainMenu, "File");
    ASSERT_TRUE(file);
    ASSERT_TRUE(desktop::chooseHolding(file, {"Favorites", "garden.png"}, "alt"));
    EXPECT_TRUE(Preferences::sharedPreferences().favorites().isEmpty());
    EXPECT_FALSE(favoriteItem(app->states().outlets().favoritesMenu, "garden.png"));
    // That nothing happens gives no condition to wait for, so a fixed pause lets a wrongly started
    // load show up as a running worker or a second window.
    QTest::qWait(300);  // nothing opens
    EXPECT_TRUE(settled(*app));
    EXPECT_EQ(pinnetCount(*app), 1);
    app->registry().lock();
    // Deleting takes the favorite out of the preferences and the menu; the open window stays and
    // keeps its own reference to the same map.
    EXPECT_EQ(app->registry().windows().first()->favorite(), favorite);
    app->registry().unlock();
    app->windowCommands().closeAll(nullptr);
}

}  // namespace favorites_test
