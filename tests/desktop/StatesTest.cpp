// Saved states on the desktop: saved from the open pinnets, reopened, merged and
// deleted from the States menu with the pointer (Shift and Alt held on the X server),
// reopened at launch, and state files that are no state.
#include "DesktopSupport.h"
#include "MenuDriving.h"

#include "Preferences.h"
#include "StateFiles.h"

#include "platform/UserDefaults.h"
#include "text/StandardFolders.h"

#include <QDirIterator>

using namespace glimmerdeck;
using desktop::RunningApplication;
using desktop::waitUntil;

namespace {

QString statesFolder() { return orvel::pathInApplicationSupportDirectory(u"Glimmerdeck"); }

// An empty states folder and no last used state, before the application starts.
void freshStates() {
    QDir(statesFolder()).removeRecursively();
    QDir().mkpath(statesFolder());
    orvel::UserDefaults::standardUserDefaults().setObject(QStringLiteral(""), QStringLiteral("LastUsedState"));
}

QString picture(const QTemporaryDir& dir, const QString& name, QSize size, QRgb colour) {
    QImage raster(size, QImage::Format_RGB888);
    raster.fill(colour);
    const QString path = dir.filePath(name);
    raster.save(path, "PNG");
    return path;
}

QVariantMap record(const QString& url, int x, int y, int w, int h) {
    return QVariantMap{{"URL", url}, {"X", x}, {"Y", y}, {"W", w}, {"H", h}, {"Level2", qint64(NormalWindowLevel)}};
}

void writeState(const QString& name, const QVariant& content) {
    ASSERT_TRUE(orvel::writePropertyListToFile(content, statesFolder() + "/" + name, true, true));
}

qsizetype pinnetCount(PinnetDelegate& app) {
    app.lockWindows();
    const qsizetype n = app.windows().size();
    app.unlockWindows();
    return n;
}

bool settled(PinnetDelegate& app) {
    return app.runningWorkers() == 0 && app.threadCounters().nThreadsInit() == 0 &&
           app.threadCounters().nStatesLoading() == 0;
}

// The frames of the open pinnets by their file names.
QMap<QString, QRectF> framesByName(PinnetDelegate& app) {
    QMap<QString, QRectF> frames;
    app.lockWindows();
    for (PinnetWindow* w : app.windows()) {
        if (const ImageView* view = dynamic_cast<const ImageView*>(w->pinnetView()))
            frames.insert(QFileInfo(view->originalURL().path()).fileName(), w->frame());
    }
    app.unlockWindows();
    return frames;
}

}  // namespace

TEST(StatesOnTheDesktop, SavedPinnetsReopenAtTheirPlacesFromTheMenu) {
    freshStates();
    QTemporaryDir dir;
    RunningApplication app(false);
    for (const auto& [name, colour] : {std::pair{"red.png", qRgb(200, 0, 0)}, std::pair{"blue.png", qRgb(0, 0, 200)}})
        app->loadFile(picture(dir, name, QSize(60, 40), colour), QString(), true, 0, QString(), false);
    ASSERT_TRUE(waitUntil([&] { return pinnetCount(*app) == 2 && settled(*app); }, 20000));
    const QMap<QString, QRectF> before = framesByName(*app);

    ASSERT_TRUE(app->newStateNamed(QStringLiteral("Harbour")));
    const QString file = statesFolder() + "/Harbour.plist";
    const QVariant saved = orvel::propertyListFromFile(file);
    ASSERT_EQ(saved.typeId(), QMetaType::QVariantList);
    EXPECT_EQ(saved.toList().size(), 2);
    for (const QVariant& r : saved.toList()) EXPECT_FALSE(r.toMap().value("Favorite").toBool());
    EXPECT_EQ(QFileInfo(file).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFile::Permissions());
    EXPECT_EQ(QDir(statesFolder()).entryList(QDir::Files | QDir::Hidden), QStringList({"Harbour.plist"}));
    EXPECT_EQ(app->currentStateName(), "Harbour.plist");
    EXPECT_EQ(orvel::UserDefaults::standardUserDefaults().stringForKey("LastUsedState"), "Harbour.plist");

    ASSERT_TRUE(desktop::chooseFromBar(*app, "File", {"Close All"}));
    ASSERT_TRUE(waitUntil([&] { return pinnetCount(*app) == 0; }));
    EXPECT_FALSE(app->hasState());

    ASSERT_TRUE(desktop::chooseFromBar(*app, "File", {"States", "Harbour"}));
    ASSERT_TRUE(waitUntil([&] { return pinnetCount(*app) == 2 && settled(*app); }, 20000));
    EXPECT_EQ(framesByName(*app), before);
    EXPECT_EQ(app->currentStateName(), "Harbour.plist");
    app->closeAll(nullptr);
}

TEST(StatesOnTheDesktop, AltAtLaunchInvertsReopeningTheLastState) {
    QTemporaryDir dir;
    const QString a = picture(dir, "a.png", QSize(40, 30), qRgb(1, 2, 3));
    struct Case {
        bool preference;
        bool alt;
        qsizetype pinnets;
    };
    for (const Case& c : {Case{true, false, 1}, Case{true, true, 0}, Case{false, false, 0}, Case{false, true, 1}}) {
        freshStates();
        writeState("Last.plist", QVariantList{record(a, 100, 300, 40, 30)});
        orvel::UserDefaults::standardUserDefaults().setObject(QStringLiteral("Last.plist"), QStringLiteral("LastUsedState"));
        Preferences::sharedPreferences().setShouldRevertToSavedState(c.preference);
        if (c.alt) ASSERT_TRUE(desktop::run("xdotool", {"keydown", "alt"}));
        {
            RunningApplication app(false);
            if (c.alt) ASSERT_TRUE(desktop::run("xdotool", {"keyup", "alt"}));
            QTest::qWait(400);
            ASSERT_TRUE(waitUntil([&] { return settled(*app); }, 20000));
            EXPECT_EQ(pinnetCount(*app), c.pinnets) << c.preference << c.alt;
            app->closeAll(nullptr);
        }
    }
    Preferences::sharedPreferences().setShouldRevertToSavedState(true);
}

TEST(StatesOnTheDesktop, FilesThatAreNoStateCloseNothingAndWildRecordsOpenWithinBounds) {
    freshStates();
    QTemporaryDir dir;
    const QString a = picture(dir, "a.png", QSize(40, 30), qRgb(1, 2, 3));
    QFile junk(statesFolder() + "/Junk.plist");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("this is no property list");
    junk.close();
    writeState("Dict.plist", QVariantMap{{"URL", a}});
    writeState("Empty.plist", QVariantList{});
    QVariantMap wild = record(a, 0, 0, 0, 0);
    wild.insert("W", 1e300);
    wild.insert("H", 30);
    wild.insert("Rotation", 1e308);
    wild.insert("Alpha", std::numeric_limits<double>::quiet_NaN());
    wild.insert("X", -1e9);
    writeState("Wild.plist", QVariantList{wild});

    RunningApplication app(false);
    app->loadFile(a, QString(), true, 0, QString(), false);
    ASSERT_TRUE(waitUntil([&] { return pinnetCount(*app) == 1 && settled(*app); }, 20000));

    for (const char* name : {"Junk", "Dict"}) {
        ASSERT_TRUE(desktop::chooseFromBar(*app, "File", {"States", name}));
        QTest::qWait(300);
        EXPECT_EQ(pinnetCount(*app), 1) << name;
        EXPECT_FALSE(app->hasState()) << name;
    }
    ASSERT_TRUE(desktop::chooseFromBar(*app, "File", {"States", "Empty"}));
    ASSERT_TRUE(waitUntil([&] { return pinnetCount(*app) == 0; }));
    EXPECT_EQ(app->currentStateName(), "Empty.plist");

    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(desktop::chooseFromBar(*app, "File", {"States", "Wild"}));
    ASSERT_TRUE(waitUntil([&] { return pinnetCount(*app) == 1 && settled(*app); }, 5000));
    app->lockWindows();
    PinnetWindow* w = app->windows().value(0);
    const QRectF frame = w->frame();
    const double opacity = w->opacity();
    app->unlockWindows();
    EXPECT_LE(frame.width(), 32767 * 2);
    EXPECT_GE(frame.x(), -32767);
    EXPECT_EQ(opacity, 1.0);
    app->closeAll(nullptr);
}

TEST(StatesOnTheDesktop, NamesThatLeaveTheStatesFolderAreRefused) {
    freshStates();
    RunningApplication app(false);
    const auto listing = [] {
        QStringList all;
        QDirIterator it(QDir::homePath(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) all.append(it.next());
        all.sort();
        return all;
    };
    const QStringList before = listing();
    for (const QString& name : {QString("../x"), QString("a/b"), QString(".."), QString(""), QString(300, 'n')}) {
        EXPECT_FALSE(app->newStateNamed(name)) << name.left(10).toStdString();
    }
    EXPECT_EQ(listing(), before);
    EXPECT_TRUE(app->stateFiles().isEmpty());
    EXPECT_FALSE(app->hasState());
}
