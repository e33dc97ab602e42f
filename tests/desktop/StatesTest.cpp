// Saved states on the desktop: saved from the open pinnets, reopened, merged and
// deleted from the States menu with the pointer (Shift and Alt held across the click),
// reopened at launch, and state files that are no state.
#include "DesktopSupport.h"
#include "MenuDriving.h"

#include "collections/StateFiles.h"
#include "opening/MemoryUse.h"
#include "settings/Preferences.h"

#include "files-urls/URLConstruction.h"
#include "platform/Log.h"
#include "support/LogCapture.h"

#include "interface/NameEditor.h"
#include "platform/UserDefaults.h"
#include "text/StandardFolders.h"

#include <QFileInfo>
#include <QProcess>
#include <QLineEdit>
#include <QTimer>

#include <atomic>

using namespace glimmerdeck;
using desktop::RunningApplication;
using desktop::waitUntil;

namespace states_test {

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
    app.registry().lock();
    const qsizetype n = app.registry().windows().size();
    app.registry().unlock();
    return n;
}

bool settled(PinnetDelegate& app) {
    return app.loaders().runningWorkers() == 0 && app.loaders().threadCounters().nThreadsInit() == 0 &&
           app.loaders().threadCounters().nStatesLoading() == 0;
}

// The frames of the open pinnets by their file names.
QMap<QString, QRectF> framesByName(PinnetDelegate& app) {
    QMap<QString, QRectF> frames;
    app.registry().lock();
    for (PinnetWindow* w : app.registry().windows()) {
        if (const ImageView* view = dynamic_cast<const ImageView*>(w->pinnetView()))
            frames.insert(QFileInfo(view->originalURL().path()).fileName(), w->frame());
    }
    app.registry().unlock();
    return frames;
}

// The states' items as the menu shows them: an item's "&" marks its mnemonic, "&&" shows one "&".
QStringList stateItems(const QMenu* menu) {
    QStringList titles;
    for (QAction* item : menu->actions()) {
        if (orvel::actionName(item) != QLatin1String("revertState:")) continue;
        QString shown;
        const QString text = item->text();
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] == u'&' && ++i == text.size()) break;
            shown += text[i];
        }
        titles.append(shown);
    }
    return titles;
}

// New State... asks with the name editor, which runs modally inside the menu's click: it
// is driven from a timer of that run, once it shows with the keys in its field. A failed
// step cancels the editor, so that the test ends.
class NameEditorDriver {
public:
    explicit NameEditorDriver(std::function<bool(orvel::NameEditor*)> steps) : _steps(std::move(steps)) {
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            orvel::NameEditor* editor = orvel::NameEditor::loaded();
            if (_started || !editor || !editor->isVisible()) return;
            _started = true;
            _driven = QTest::qWaitForWindowExposed(editor) &&
                      waitUntil([&] { return editor->isActiveWindow() && editor->nameField->hasFocus(); }) && _steps(editor);
            if (!_driven) {
                ADD_FAILURE() << "the name editor was not driven";
                editor->reject();
            }
        });
        _timer.start(50);
    }
    bool driven() const { return _driven; }

private:
    std::function<bool(orvel::NameEditor*)> _steps;
    QTimer _timer;
    bool _started = false, _driven = false;
};

// Typed as a user types it: the proposal, selected, goes at the first key.
bool typeName(const QString& name, int delay = 30) {
    return desktop::run("xdotool", {"type", "--delay", QString::number(delay), name});
}

TEST(StatesOnTheDesktop, SavedPinnetsReopenAtTheirPlacesFromTheMenu) {
    freshStates();
    writeState("Set 1.plist", QVariantList{});
    writeState("Set 2.plist", QVariantList{});
    QTemporaryDir dir;
    RunningApplication app(false);
    for (const auto& [name, colour] : {std::pair{"red.png", qRgb(200, 0, 0)}, std::pair{"blue.png", qRgb(0, 0, 200)}})
        app->loadFile(picture(dir, name, QSize(60, 40), colour), QString(), true, 0, QString(), false);
    ASSERT_TRUE(waitUntil([&] { return pinnetCount(*app) == 2 && settled(*app); }, 20000));
    const QMap<QString, QRectF> before = framesByName(*app);

    QString proposal, title;
    NameEditorDriver driver([&](orvel::NameEditor* editor) {
        proposal = editor->nameField->text();
        title = editor->windowTitle();
        return typeName("Harbour") && desktop::pressKeys({"Return"});
    });
    ASSERT_TRUE(desktop::chooseFromBar(*app, "File", {"States", "New State..."}));
    EXPECT_TRUE(driver.driven());
    EXPECT_EQ(proposal, "Set 3");
    EXPECT_EQ(title, "New State");
    const QString file = statesFolder() + "/Harbour.plist";
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(file); }));
    const QVariant saved = orvel::propertyListFromFile(file);
    ASSERT_EQ(saved.typeId(), QMetaType::QVariantList);
    EXPECT_EQ(saved.toList().size(), 2);
    for (const QVariant& r : saved.toList()) EXPECT_FALSE(r.toMap().value("Favorite").toBool());
    EXPECT_EQ(QFileInfo(file).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFile::Permissions());
    EXPECT_EQ(QDir(statesFolder()).entryList(QDir::Files | QDir::Hidden), QStringList({"Harbour.plist", "Set 1.plist", "Set 2.plist"}));
    EXPECT_EQ(app->states().currentStateName(), "Harbour.plist");
    EXPECT_EQ(orvel::UserDefaults::standardUserDefaults().stringForKey("LastUsedState"), "Harbour.plist");

    ASSERT_TRUE(desktop::chooseFromBar(*app, "File", {"Close All"}));
    ASSERT_TRUE(waitUntil([&] { return pinnetCount(*app) == 0; }));
    EXPECT_FALSE(app->states().hasState());

    ASSERT_TRUE(desktop::chooseFromBar(*app, "File", {"States", "Harbour"}));
    ASSERT_TRUE(waitUntil([&] { return pinnetCount(*app) == 2 && settled(*app); }, 20000));
    EXPECT_EQ(framesByName(*app), before);
    EXPECT_EQ(app->states().currentStateName(), "Harbour.plist");
    app->windowCommands().closeAll(nullptr);
}

TEST(StatesOnTheDesktop, ShiftMergesAltDeletesAndRemoveStateForgetsTheLaunchState) {
    freshStates();
    QTemporaryDir dir;
    const QString a = picture(dir, "a.png", QSize(40, 30), qRgb(1, 2, 3));
    const QString b = picture(dir, "b.png", QSize(40, 30), qRgb(4, 5, 6));
    const QString c = picture(dir, "c.png", QSize(40, 30), qRgb(7, 8, 9));
    writeState("Three.plist", QVariantList{record(a, 100, 300, 40, 30), record(b, 200, 300, 40, 30), record(c, 300, 300, 40, 30)});
    writeState("Other.plist", QVariantList{record(a, 100, 300, 40, 30)});
    orvel::UserDefaults::standardUserDefaults().setObject(QStringLiteral("Other.plist"), QStringLiteral("LastUsedState"));
    Preferences::sharedPreferences().setShouldRevertToSavedState(true);

    RunningApplication app(false);
    // Launching reopened the last state.
    ASSERT_TRUE(waitUntil([&] { return pinnetCount(*app) == 1 && settled(*app); }, 20000));
    EXPECT_EQ(app->states().currentStateName(), "Other.plist");
    app->loadFile(b, QString(), true, 0, QString(), false);
    ASSERT_TRUE(waitUntil([&] { return pinnetCount(*app) == 2 && settled(*app); }, 20000));

    // Shift: only the picture not open yet comes, and the current state stays.
    QMenu* file = desktop::openBarMenu(app->menuBar().outlets().mainMenu, "File");
    ASSERT_TRUE(file);
    ASSERT_TRUE(desktop::chooseHolding(file, {"States", "Three"}, "shift"));
    ASSERT_TRUE(waitUntil([&] { return pinnetCount(*app) == 3 && settled(*app); }, 20000));
    QTest::qWait(300);  // no second a or b comes
    EXPECT_EQ(framesByName(*app).keys(), QStringList({"a.png", "b.png", "c.png"}));
    EXPECT_EQ(app->states().currentStateName(), "Other.plist");
    EXPECT_EQ(orvel::UserDefaults::standardUserDefaults().stringForKey("LastUsedState"), "Other.plist");

    // Alt: the state's file and its item go; the pinnets and the current state stay.
    file = desktop::openBarMenu(app->menuBar().outlets().mainMenu, "File");
    ASSERT_TRUE(file);
    ASSERT_TRUE(desktop::chooseHolding(file, {"States", "Three"}, "alt"));
    EXPECT_FALSE(QFile::exists(statesFolder() + "/Three.plist"));
    EXPECT_EQ(stateItems(app->states().outlets().statesMenu), QStringList({"Other"}));
    EXPECT_EQ(app->states().stateFiles(), QStringList({"Other.plist"}));
    EXPECT_EQ(pinnetCount(*app), 3);
    EXPECT_EQ(app->states().currentStateName(), "Other.plist");

    // Remove State deletes the state reopened at launch.
    ASSERT_TRUE(desktop::chooseFromBar(*app, "File", {"States", "Remove State"}));
    EXPECT_FALSE(QFile::exists(statesFolder() + "/Other.plist"));
    EXPECT_FALSE(app->states().hasState());
    EXPECT_TRUE(stateItems(app->states().outlets().statesMenu).isEmpty());
    EXPECT_EQ(orvel::UserDefaults::standardUserDefaults().stringForKey("LastUsedState"), "");
    app->windowCommands().closeAll(nullptr);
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
        if (c.alt) {
            ASSERT_TRUE(desktop::run("xdotool", {"keydown", "alt"}));
        }
        {
            RunningApplication app(false);
            if (c.alt) {
                ASSERT_TRUE(desktop::run("xdotool", {"keyup", "alt"}));
            }
            QTest::qWait(400);
            ASSERT_TRUE(waitUntil([&] { return settled(*app); }, 20000));
            EXPECT_EQ(pinnetCount(*app), c.pinnets) << c.preference << c.alt;
            app->windowCommands().closeAll(nullptr);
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
    // The widest picture an X window allows, and a turn of 1e308 degrees, in two
    // records: the widest turned would make a window of about 14000 x 29000 pixels, which
    // the X server takes a minute to handle.
    QVariantList wild;
    for (const auto& [key, value] : {std::pair{"W", 1e300}, std::pair{"Rotation", 1e308}}) {
        QVariantMap r = record(a, 0, 0, 40, 30);
        r.insert(key, value);
        r.insert("Alpha", std::numeric_limits<double>::quiet_NaN());
        r.insert("X", -1e9);
        wild.append(r);
    }
    writeState("Wild.plist", wild);

    RunningApplication app(false);
    app->loadFile(a, QString(), true, 0, QString(), false);
    ASSERT_TRUE(waitUntil([&] { return pinnetCount(*app) == 1 && settled(*app); }, 20000));

    for (const char* name : {"Junk", "Dict"}) {
        ASSERT_TRUE(desktop::chooseFromBar(*app, "File", {"States", name}));
        QTest::qWait(300);
        EXPECT_EQ(pinnetCount(*app), 1) << name;
        EXPECT_FALSE(app->states().hasState()) << name;
    }
    ASSERT_TRUE(desktop::chooseFromBar(*app, "File", {"States", "Empty"}));
    ASSERT_TRUE(waitUntil([&] { return pinnetCount(*app) == 0; }));
    EXPECT_EQ(app->states().currentStateName(), "Empty.plist");

    ASSERT_TRUE(desktop::chooseFromBar(*app, "File", {"States", "Wild"}));
    ASSERT_TRUE(waitUntil([&] { return pinnetCount(*app) == 2 && settled(*app); }, 5000));
    app->registry().lock();
    for (PinnetWindow* w : app->registry().windows()) {
        EXPECT_LE(w->frame().width(), 32767);
        EXPECT_GE(w->frame().x(), -32767);
        EXPECT_EQ(w->opacity(), 1.0);
        EXPECT_GE(w->pinnetView()->rotation(), 0);
        EXPECT_LT(w->pinnetView()->rotation(), 360);
    }
    app->registry().unlock();
    app->windowCommands().closeAll(nullptr);
}

TEST(StatesOnTheDesktop, PicturesOfAStateThatDoNotFitInMemoryFailAsFailedLoadsDo) {
    freshStates();
    QTemporaryDir dir;
    QVariantList records;
    QStringList urls;
    for (int i = 0; i < 5; ++i) {
        const QString file = picture(dir, QStringLiteral("large%1.png").arg(i), QSize(40, 30), qRgb(40 * i, 0, 90));
        records.append(record(file, 40 * i, 40 * i, 1000, 750));
        urls.append(orvel::URLWithStringOrPath(file).absoluteString());
    }
    writeState("Large.plist", records);
    orvel::setLogSink(testsupport::captureLog);
    {
        std::lock_guard guard(testsupport::logLock);
        testsupport::logged.clear();
    }
    RunningApplication app(false);
    int beeps = 0;
    app->setBeepFunction([&] { ++beeps; });
    // An address limit whose three quarters hold two of these pictures, each counted in
    // the figures once its pinnet is open (its reservation ends then).
    const qint64 each = pictureBytes(QSize(40, 30), QFileInfo(dir.filePath(QStringLiteral("large0.png"))).size());
    std::atomic<int> opened{0};
    app->loaders().setLoaderStageHook([&opened](PictureLoaders::LoaderStage stage) {
        if (stage == PictureLoaders::LoaderStage::Opened) opened.fetch_add(1);
    });
    app->loaders().setMemoryUse([each, &opened] {
        return MemoryUse{opened.load() * each, (2 * each + each / 2) / 3 * 4, 0, std::nullopt};
    });

    ASSERT_TRUE(desktop::chooseFromBar(*app, "File", {"States", "Large"}));
    ASSERT_TRUE(waitUntil([&] { return pinnetCount(*app) == 2 && settled(*app); }, 20000));
    QTest::qWait(300);
    EXPECT_EQ(framesByName(*app).keys(), QStringList({"large0.png", "large1.png"}));
    QStringList failed, why;
    {
        std::lock_guard guard(testsupport::logLock);
        for (const QString& line : testsupport::logged) {
            if (line.contains("Failed: ")) failed.append(line.mid(line.indexOf("Failed: ")));
            if (line.contains("reckoned to fill the address space left")) why.append(line);
        }
    }
    EXPECT_EQ(failed, QStringList({"Failed: " + urls[2], "Failed: " + urls[3], "Failed: " + urls[4]}));
    EXPECT_EQ(why.size(), 1) << qPrintable(why.join(u'\n'));
    EXPECT_GE(beeps, 1);
    app->loaders().setMemoryUse(currentMemoryUse);
    app->loaders().setLoaderStageHook(nullptr);
    orvel::setLogSink(nullptr);
    app->windowCommands().closeAll(nullptr);
}

// The real program given a state whose comment is one line of 300000 units: the
// inspector shows it at once, and the program ends as soon as it is told to.
TEST(StatesOnTheDesktop, AStateWithALongCommentOpensAndTheProgramStillEndsWhenTold) {
    QTemporaryDir home;
    const QString file = picture(home, "commented.png", QSize(40, 30), qRgb(200, 0, 0));
    QVariantMap commented = record(file, 100, 100, 200, 150);
    commented.insert("Comment", QString(300000, u'c'));
    const QString state = home.filePath("Shared.plist");
    ASSERT_TRUE(orvel::writePropertyListToFile(QVariantList{commented}, state, true, true));

    QProcess app;
    app.setProcessEnvironment(desktop::environmentWithHome(home.path()));
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(QStringLiteral(GLIMMERDECK_EXECUTABLE), {state});
    ASSERT_TRUE(app.waitForStarted(10000));
    const auto shown = [&](const QString& name) {
        QProcess search;
        search.start("xdotool", {"search", "--all", "--onlyvisible", "--pid", QString::number(app.processId()), "--name",
                                 u'^' + name + u'$'});
        search.waitForFinished(10000);
        return !search.readAllStandardOutput().trimmed().isEmpty();
    };
    // The pinnet and the inspector that follows it both bear the picture's name.
    EXPECT_TRUE(waitUntil([&] { return shown("commented.png"); }, 30000));
    QTest::qWait(500);  // the inspector's refresh on the next ticks
    app.terminate();
    EXPECT_TRUE(waitUntil([&] { return app.state() == QProcess::NotRunning; }, 10000));
    if (app.state() != QProcess::NotRunning) app.kill();
    app.waitForFinished(5000);
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
}

// Whatever a state is named, it is saved, listed and reopened under that name, and
// found again at the next launch beside the states saved before; a name too long for a
// file keeps the editor open, saying so, and nothing is written.
TEST(StatesOnTheDesktop, AStateKeepsTheNameTypedOrTheEditorSaysWhyNot) {
    freshStates();
    QTemporaryDir dir;
    const QString a = picture(dir, "a.png", QSize(40, 30), qRgb(1, 2, 3));
    writeState("50% off.plist", QVariantList{record(a, 100, 300, 40, 30)});
    const QString named = "My desk: one/two";
    const QString file = statesFolder() + "/My desk: one%2Ftwo.plist";
    {
        RunningApplication app(false);
        app->loadFile(a, QString(), true, 0, QString(), false);
        ASSERT_TRUE(waitUntil([&] { return pinnetCount(*app) == 1 && settled(*app); }, 20000));

        NameEditorDriver slash([&](orvel::NameEditor*) { return typeName(named) && desktop::pressKeys({"Return"}); });
        ASSERT_TRUE(desktop::chooseFromBar(*app, "File", {"States", "New State..."}));
        EXPECT_TRUE(slash.driven());
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(file); }));
        EXPECT_EQ(orvel::propertyListFromFile(file).toList().size(), 1);
        EXPECT_EQ(orvel::UserDefaults::standardUserDefaults().stringForKey("LastUsedState"), "My desk: one%2Ftwo.plist");
        EXPECT_EQ(stateItems(app->states().outlets().statesMenu), QStringList({"50% off", named}));

        // Too long for a file: the editor stays, says so, and takes a shorter name.
        QString refusal, shown;
        bool stayed = false;
        NameEditorDriver tooLong([&](orvel::NameEditor* editor) {
            if (!typeName(QString(260, u'z'), 2) || !desktop::pressKeys({"Return"})) return false;
            if (!waitUntil([&] { return !editor->shownRefusal().isNull(); })) return false;
            refusal = editor->shownRefusal();
            shown = editor->nameDescription->text();
            QTest::qWait(200);  // an editor that closed would be gone by now
            stayed = editor->isVisible() && editor->string() == QString(260, u'z');
            return desktop::pressKeys({"ctrl+a"}) && typeName("Tom & Jerry") && desktop::pressKeys({"Return"});
        });
        ASSERT_TRUE(desktop::chooseFromBar(*app, "File", {"States", "New State..."}));
        EXPECT_TRUE(tooLong.driven());
        EXPECT_TRUE(stayed);
        EXPECT_TRUE(refusal.contains("too long")) << qPrintable(refusal);
        EXPECT_TRUE(shown.contains(refusal)) << qPrintable(shown);
        // Nothing else, no sub-folder either.
        EXPECT_EQ(QDir(statesFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList({"50% off.plist", "My desk: one%2Ftwo.plist", "Tom & Jerry.plist"}));
        EXPECT_EQ(app->states().currentStateName(), "Tom & Jerry.plist");

        ASSERT_TRUE(desktop::chooseFromBar(*app, "File", {"States", named}));
        ASSERT_TRUE(waitUntil([&] { return app->states().currentStateName() == "My desk: one%2Ftwo.plist"; }));
        ASSERT_TRUE(waitUntil([&] { return pinnetCount(*app) == 1 && settled(*app); }, 20000));
        app->windowCommands().closeAll(nullptr);
        // Close All forgot it: the last one reopened is put back for the next launch.
        orvel::UserDefaults::standardUserDefaults().setObject(QStringLiteral("My desk: one%2Ftwo.plist"),
                                                              QStringLiteral("LastUsedState"));
    }
    Preferences::sharedPreferences().setShouldRevertToSavedState(true);
    RunningApplication again(false);
    ASSERT_TRUE(waitUntil([&] { return pinnetCount(*again) == 1 && settled(*again); }, 20000));
    EXPECT_EQ(again->states().currentStateName(), "My desk: one%2Ftwo.plist");
    EXPECT_EQ(stateItems(again->states().outlets().statesMenu), QStringList({"50% off", named, "Tom & Jerry"}));
    again->windowCommands().closeAll(nullptr);
}

// A state file that cannot be written (a folder stands at its name) is no silent loss:
// the log says which state and why.
TEST(StatesOnTheDesktop, AStateThatCannotBeWrittenIsLogged) {
    freshStates();
    ASSERT_TRUE(QDir().mkpath(statesFolder() + "/Blocked.plist"));
    orvel::setLogSink(testsupport::captureLog);
    {
        std::lock_guard guard(testsupport::logLock);
        testsupport::logged.clear();
    }
    RunningApplication app(false);
    ASSERT_TRUE(app->states().newStateNamed("Blocked"));
    ASSERT_TRUE(desktop::chooseFromBar(*app, "File", {"States", "Save State"}));
    QStringList lines;
    {
        std::lock_guard guard(testsupport::logLock);
        lines = testsupport::logged.filter("Could not save the state Blocked");
    }
    orvel::setLogSink(nullptr);
    // Once for New State, once for Save State.
    EXPECT_EQ(lines.size(), 2) << qPrintable(lines.join(u'\n'));
    EXPECT_TRUE(QFileInfo(statesFolder() + "/Blocked.plist").isDir());
}

}  // namespace states_test
