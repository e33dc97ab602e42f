// The preferences panel and the processes panel on a real desktop, used with the real
// pointer and keyboard (xdotool): opened from the menu bar, numbers typed into fields,
// the menu-extra switch, and what is stored at a change, when the panel closes or the
// application quits, and after a crash.
#include "DesktopSupport.h"
#include "MenuDriving.h"

#include "panels/PreferencesPanel.h"
#include "settings/Preferences.h"

#include "interface/InterfaceLocalization.h"
#include "platform/Localization.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

#include <QDirIterator>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace glimmerdeck;
using desktop::RunningApplication;
using desktop::waitUntil;

namespace preferences_panel_test {

// Puts back every preference and the tool-tip switch the tests change.
struct SavedPreferences {
    Preferences& p = Preferences::sharedPreferences();
    const double slideInterval = p.slideInterval(), slideFading = p.slideFadingInterval(),
                 webcamFading = p.webcamFadingInterval(), replayFading = p.replayFadingInterval(),
                 replayInterval = p.replayInterval();
    const quint64 grid = p.draggingGrid(), level = p.defaultLevel(), order = p.slideOrder();
    const bool animation = p.windowAnimation(), inspector = p.shouldShowInspector(), tips = showTooltips();
    ~SavedPreferences() {
        p.setSlideInterval(slideInterval);
        p.setSlideFadingInterval(slideFading);
        p.setWebcamFadingInterval(webcamFading);
        p.setReplayFadingInterval(replayFading);
        p.setReplayInterval(replayInterval);
        p.setDraggingGrid(grid);
        p.setDefaultLevel(level);
        p.setSlideOrder(order);
        p.setWindowAnimation(animation);
        p.setShouldShowInspector(inspector);
        setShowTooltips(tips);
        if (PreferencesPanel* panel = PreferencesPanel::sharedPreferencesPanel()) panel->close();
    }
};

QPoint centreOf(const QWidget* w) { return w->mapToGlobal(w->rect().center()); }

bool click(const QWidget* w) { return desktop::clickWith(centreOf(w), 1); }

// A checkbox or radio button is clicked on its box (its widget may be wider than its text).
bool clickBox(const QWidget* w) { return desktop::clickWith(w->mapToGlobal(QPoint(8, w->height() / 2)), 1); }

// The up arrow of a stepper: the top half of its right end.
bool clickUp(const QWidget* stepper) {
    return desktop::clickWith(stepper->mapToGlobal(QPoint(stepper->width() - 5, stepper->height() / 4)), 1);
}

// Clicks into the field, replaces its text with the typed one and ends with Return;
// true once the field has sent its action.
bool typeInto(QLineEdit* field, const QString& text) {
    QSignalSpy ended(field, &QLineEdit::editingFinished);
    // A leading minus would read as an option of xdotool's: it goes as a key.
    const bool minus = text.startsWith(u'-');
    return click(field) && desktop::pressKeys({QStringLiteral("ctrl+a")}) &&
           (!minus || desktop::pressKeys({QStringLiteral("minus")})) &&
           desktop::run(QStringLiteral("xdotool"),
                        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text.mid(minus ? 1 : 0)}) &&
           desktop::pressKeys({QStringLiteral("Return")}) && waitUntil([&] { return !ended.isEmpty(); }, 5000);
}

// The panel opened as a user does, from the application menu.
PreferencesPanel* openFromMenu(PinnetDelegate& app) {
    if (!app.mainMenuWindow() || !QTest::qWaitForWindowExposed(app.mainMenuWindow())) return nullptr;
    QTest::qWait(300);  // the window manager places the menu bar window
    if (!desktop::chooseFromBar(app, QStringLiteral("Glimmerdeck"), {QStringLiteral("Preferences...")})) return nullptr;
    PreferencesPanel* panel = nullptr;
    waitUntil([&] {
        panel = PreferencesPanel::sharedPreferencesPanel();
        return panel && panel->window() && panel->window()->isVisible();
    });
    if (!panel || !QTest::qWaitForWindowExposed(panel->window())) return nullptr;
    QTest::qWait(200);  // the window manager places it
    return panel;
}

QVariantMap storedDefaults() { return orvel::propertyListFromFile(orvel::UserDefaults::standardPath()).toMap(); }

QVariantMap userInfo() { return orvel::propertyListFromFile(orvel::Bundle::defaultUserInfoPath()).toMap(); }

bool writeUserInfo(const QVariantMap& info) {
    const QString path = orvel::Bundle::defaultUserInfoPath();
    return QDir().mkpath(QFileInfo(path).absolutePath()) && orvel::writePropertyListToFile(info, path, true, true);
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(PreferencesPanelOnTheDesktop, TypedNumbersAreStoredBoundedAndShownAsStored) {
    SavedPreferences saved;
    Preferences& p = saved.p;
    p.setReplayFadingInterval(0.5);
    p.setDraggingGrid(5);
    RunningApplication app(false);
    PreferencesPanel* panel = openFromMenu(*app);
    ASSERT_TRUE(panel);
    // Chosen again, the same panel comes forward.
    app->panelCommands().orderFrontPrefsPanel();
    EXPECT_EQ(PreferencesPanel::sharedPreferencesPanel(), panel);
    desktop::photograph(QStringLiteral("preferences-panel"));

    struct Case {
        QLineEdit* field;
        QDoubleSpinBox* stepper;
        double (Preferences::*stored)() const;
        const char* typed;
        double expected;
        const char* shown;
    };
    const double before = p.slideFadingInterval();
    const Case cases[] = {
        {panel->slideInterval, panel->slideStepper, &Preferences::slideInterval, "0", Preferences::minimumInterval, "0.01"},
        {panel->webcamFadingInterval, panel->webcamFadingStepper, &Preferences::webcamFadingInterval, "500", 99, "99"},
        {panel->replayInterval, panel->replayStepper, &Preferences::replayInterval, "20000", 9999, "9999"},
        {panel->replayFadingInterval, panel->replayFadingStepper, &Preferences::replayFadingInterval, "2.5", 2.5, "2.5"},
        // Not a finite number: nothing changes, the field shows the stored value again.
        {panel->slideFadingInterval, panel->slideFadingStepper, &Preferences::slideFadingInterval, "nan", before,
         nullptr},
        {panel->slideFadingInterval, panel->slideFadingStepper, &Preferences::slideFadingInterval, "1e999", before,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(c.field && c.stepper);
        ASSERT_TRUE(typeInto(c.field, QString::fromLatin1(c.typed)));
        EXPECT_EQ((p.*c.stored)(), c.expected);
        const QString shown = c.shown ? QString::fromLatin1(c.shown) : QLocale::c().toString(c.expected, 'g', 6);
        EXPECT_EQ(c.field->text(), shown);
        EXPECT_NEAR(c.stepper->value(), c.expected, 0.005);
    }

    // The stepper edits its field: a step up steps the stored value, and so does a
    // number typed into the stepper once it is left.
    ASSERT_TRUE(clickUp(panel->replayFadingStepper));
    EXPECT_TRUE(waitUntil([&] { return std::abs(p.replayFadingInterval() - 2.6) < 1e-9; }, 3000)) << p.replayFadingInterval();
    EXPECT_EQ(panel->replayFadingInterval->text(), QStringLiteral("2.6"));
    ASSERT_TRUE(click(panel->slideStepper) && desktop::pressKeys({QStringLiteral("ctrl+a")}) &&
                desktop::run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("42")}) &&
                desktop::pressKeys({QStringLiteral("Tab")}));
    EXPECT_TRUE(waitUntil([&] { return p.slideInterval() == 42; }, 3000)) << p.slideInterval();
    EXPECT_EQ(panel->slideInterval->text(), QStringLiteral("42"));

    // Every stepper has room for its whole value.
    for (const QAbstractSpinBox* stepper : std::initializer_list<const QAbstractSpinBox*>{
             panel->gridStepper, panel->slideStepper, panel->slideFadingStepper, panel->webcamFadingStepper,
             panel->replayFadingStepper, panel->replayStepper})
        EXPECT_GE(stepper->width(), stepper->sizeHint().width()) << qPrintable(stepper->objectName());

    // The grid refuses negative values from its field; its stepper takes what is stored.
    ASSERT_TRUE(panel->gridSize && panel->gridStepper);
    for (const auto& [typed, grid] : {std::pair{"12", 12}, std::pair{"-4", 12}, std::pair{"7.9", 7}, std::pair{"x", 7}}) {
        SCOPED_TRACE(typed);
        ASSERT_TRUE(typeInto(panel->gridSize, QString::fromLatin1(typed)));
        EXPECT_EQ(panel->gridSize->text(), QString::number(grid));
        EXPECT_EQ(p.draggingGrid(), quint64(grid));
        EXPECT_EQ(panel->gridStepper->value(), grid);
    }
    ASSERT_TRUE(clickUp(panel->gridStepper));
    EXPECT_TRUE(waitUntil([&] { return p.draggingGrid() == 8; }, 3000));
    EXPECT_EQ(panel->gridSize->text(), QStringLiteral("8"));
    EXPECT_EQ(panel->gridStepper->minimum(), 0);
}

TEST(PreferencesPanelOnTheDesktop, SwitchesPopUpsAndCellsWriteTheirPreferences) {
    SavedPreferences saved;
    Preferences& p = saved.p;
    p.setWindowAnimation(false);
    p.setDefaultLevel(1);
    p.setSlideOrder(0);
    setShowTooltips(true);
    RunningApplication app(false);
    PreferencesPanel* panel = openFromMenu(*app);
    ASSERT_TRUE(panel);

    // The controls show the preferences: the pop-up the item tagged with the value.
    EXPECT_EQ(panel->defaultLevel->currentData().toInt(), 1);
    EXPECT_TRUE(panel->slideOrder->findChild<QRadioButton*>(QStringLiteral("slideOrderRandom"))->isChecked());
    EXPECT_EQ(panel->showTooltips->checkState(), Qt::Checked);
    EXPECT_EQ(panel->windowAnimation->checkState(), Qt::Unchecked);

    ASSERT_TRUE(clickBox(panel->windowAnimation));
    EXPECT_TRUE(waitUntil([&] { return p.windowAnimation(); }, 3000));
    ASSERT_TRUE(clickBox(panel->slideOrder->findChild<QRadioButton*>(QStringLiteral("slideOrderSorted"))));
    EXPECT_TRUE(waitUntil([&] { return p.slideOrder() == 1; }, 3000));
    // The last item of the level pop-up, chosen from its open list.
    ASSERT_TRUE(click(panel->defaultLevel));
    ASSERT_TRUE(waitUntil([&] { return QApplication::activePopupWidget() != nullptr; }, 3000));
    ASSERT_TRUE(desktop::pressKeys({QStringLiteral("End"), QStringLiteral("Return")}));
    EXPECT_TRUE(waitUntil([&] { return p.defaultLevel() == 2; }, 3000)) << p.defaultLevel();

    // The tool-tip switch goes to the user defaults at once.
    ASSERT_TRUE(clickBox(panel->showTooltips));
    EXPECT_TRUE(waitUntil([] { return !showTooltips(); }, 3000));
    EXPECT_EQ(storedDefaults().value(QStringLiteral("ShowTooltips")), QVariant(false));
}

TEST(PreferencesPanelOnTheDesktop, TheToolTipSwitchTakesEffectOnEveryPinnetAtOnce) {
    SavedPreferences saved;
    setShowTooltips(true);
    RunningApplication app(false);
    // Below the panel, which the window manager centres.
    PinnetWindow* first = desktop::showPinnet(*app, QRect(100, 850, 100, 80));
    PinnetWindow* second = desktop::showPinnet(*app, QRect(300, 850, 100, 80));
    ASSERT_TRUE(first && second);
    app->panelCommands().updateTooltips();
    ASSERT_FALSE(first->toolTip().isEmpty());
    ASSERT_FALSE(second->toolTip().isEmpty());
    PreferencesPanel* panel = openFromMenu(*app);
    ASSERT_TRUE(panel);

    ASSERT_TRUE(clickBox(panel->showTooltips));
    EXPECT_TRUE(waitUntil([&] { return first->toolTip().isEmpty() && second->toolTip().isEmpty(); }, 3000));
    EXPECT_TRUE(PreferencesPanel::sharedPreferencesPanel());  // without closing the panel
    ASSERT_TRUE(clickBox(panel->showTooltips));
    EXPECT_TRUE(waitUntil([&] { return !first->toolTip().isEmpty() && !second->toolTip().isEmpty(); }, 3000));
    desktop::closeAllPinnets(*app);
}

TEST(PreferencesPanelOnTheDesktop, MenuExtraModeKeepsTheInspectorPreferenceAndIsTheModeOfTheNextLaunch) {
    SavedPreferences saved;
    Preferences& p = saved.p;
    const QString installed = QStringLiteral(GLIMMERDECK_SOURCE_RESOURCES "/Info.plist");
    const QByteArray installedBytes = readAll(installed);
    QByteArray written;
    {
        RunningApplication app(false);
        // Set after the launch, which chooses the preference for its own start.
        p.setShouldShowInspector(true);
        // An information file whose switch holds "0" shows it off.
        QVariantMap info = userInfo();
        info.insert(QStringLiteral("NSUIElement"), QStringLiteral("0"));
        info.insert(QStringLiteral("CFBundleName"), QStringLiteral("Glimmerdeck"));
        ASSERT_TRUE(writeUserInfo(info));
        PreferencesPanel* panel = openFromMenu(*app);
        ASSERT_TRUE(panel && panel->menuExtra && panel->showInspector);
        EXPECT_EQ(panel->menuExtra->checkState(), Qt::Unchecked);
        EXPECT_TRUE(panel->showInspector->isEnabled());
        EXPECT_EQ(panel->showInspector->checkState(), Qt::Checked);

        // On: the inspector's switch shows off and is disabled; the preference is kept
        // for Dock mode.
        ASSERT_TRUE(clickBox(panel->menuExtra));
        ASSERT_TRUE(waitUntil([&] { return userInfo().value(QStringLiteral("NSUIElement")) == QStringLiteral("1"); }, 3000));
        // The copy keeps what the user may set, nothing of the installed file.
        EXPECT_EQ(userInfo(), (QVariantMap{{QStringLiteral("NSUIElement"), QStringLiteral("1")}}));
        EXPECT_TRUE(p.shouldShowInspector());
        EXPECT_EQ(panel->showInspector->checkState(), Qt::Unchecked);
        EXPECT_FALSE(panel->showInspector->isEnabled());

        // Off: the switch is enabled again and shows the preference, untouched.
        ASSERT_TRUE(clickBox(panel->menuExtra));
        ASSERT_TRUE(waitUntil([&] { return userInfo().value(QStringLiteral("NSUIElement")) == QStringLiteral("0"); }, 3000));
        EXPECT_TRUE(panel->showInspector->isEnabled());
        EXPECT_TRUE(p.shouldShowInspector());
        EXPECT_EQ(panel->showInspector->checkState(), Qt::Checked);

        // On again, and the panel opened anew shows what the file now holds.
        ASSERT_TRUE(clickBox(panel->menuExtra));
        ASSERT_TRUE(waitUntil([&] { return userInfo().value(QStringLiteral("NSUIElement")) == QStringLiteral("1"); }, 3000));
        ASSERT_TRUE(desktop::pressKeys({QStringLiteral("Escape")}));
        ASSERT_TRUE(waitUntil([] { return PreferencesPanel::sharedPreferencesPanel() == nullptr; }, 3000));
        panel = openFromMenu(*app);
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->menuExtra->checkState(), Qt::Checked);
        EXPECT_FALSE(panel->showInspector->isEnabled());
        EXPECT_EQ(panel->showInspector->checkState(), Qt::Unchecked);
        EXPECT_TRUE(p.shouldShowInspector());
        // Switched off there, the inspector's switch comes back as the user left it.
        ASSERT_TRUE(clickBox(panel->menuExtra));
        ASSERT_TRUE(waitUntil([&] { return userInfo().value(QStringLiteral("NSUIElement")) == QStringLiteral("0"); }, 3000));
        EXPECT_EQ(panel->showInspector->checkState(), Qt::Checked);
        ASSERT_TRUE(clickBox(panel->menuExtra));
        ASSERT_TRUE(waitUntil([&] { return userInfo().value(QStringLiteral("NSUIElement")) == QStringLiteral("1"); }, 3000));
        panel->close();
        written = readAll(orvel::Bundle::defaultUserInfoPath());
        EXPECT_FALSE(app->isMenuExtra());  // this run keeps its mode
    }
    EXPECT_EQ(readAll(installed), installedBytes);  // the installed file is never written

    // The next launch, with the information file the panel wrote, is in menu-extra mode.
    const QString path = orvel::Bundle::defaultUserInfoPath();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(written) == written.size());
    file.close();
    orvel::Bundle::setMainBundleResourcePath(QStringLiteral(GLIMMERDECK_SOURCE_RESOURCES));
    auto relaunched = std::make_unique<PinnetDelegate>();
    std::unique_ptr<QWidget> root(orvel::loadInterfaceFile(QStringLiteral("MainMenu"), relaunched.get()));
    ASSERT_TRUE(root);
    EXPECT_TRUE(relaunched->isMenuExtra());
    root.reset();
    relaunched.reset();
    QFile::remove(path);
}

TEST(PreferencesPanelOnTheDesktop, ClosingThePanelOrQuittingWritesEveryPreference) {
    SavedPreferences saved;
    Preferences& p = saved.p;
    p.setDraggingGrid(5);
    p.setReplayInterval(0.1);
    ASSERT_TRUE(p.save());
    const QStringList keys{"Favorites", "IntervalHistory", "URLHistory", "Grid", "Animation", "Shadow", "Opacity",
                           "Clicks", "RevertSavedState", "ShowInspector", "RecordToSubFolder",
                           "NoTransparencyUnderMouse", "Dragging", "SlideshowOrder", "InitialSizeOfImages",
                           "InitialSizeOfWebcams", "SlideFading", "SlideFadingDuration", "SlideSizing",
                           "SlideInterval", "ReplayFading", "ReplayFadingDuration", "ReplayInterval", "WebcamFading",
                           "WebcamFadingDuration", "WebcamSizing", "RequestAttention", "DefaultLevel"};
    {
        RunningApplication app(false);
        PreferencesPanel* panel = openFromMenu(*app);
        ASSERT_TRUE(panel);
        ASSERT_TRUE(typeInto(panel->gridSize, QStringLiteral("17")));
        ASSERT_EQ(p.draggingGrid(), 17u);
        // On disk shortly, the panel still open.
        EXPECT_TRUE(waitUntil([] { return storedDefaults().value(QStringLiteral("Grid")).toInt() == 17; }, 3000));

        ASSERT_TRUE(desktop::pressKeys({QStringLiteral("Escape")}));
        ASSERT_TRUE(waitUntil([] { return PreferencesPanel::sharedPreferencesPanel() == nullptr; }, 3000));
        const QVariantMap stored = storedDefaults();
        for (const QString& key : keys) EXPECT_TRUE(stored.contains(key)) << qPrintable(key);
        EXPECT_EQ(stored.value(QStringLiteral("Grid")).toInt(), 17);
    }
    {
        // Quitting with the panel open writes them at quit.
        RunningApplication app(false);
        PreferencesPanel* panel = openFromMenu(*app);
        ASSERT_TRUE(panel);
        ASSERT_TRUE(typeInto(panel->replayInterval, QStringLiteral("7")));
        ASSERT_EQ(p.replayInterval(), 7);
        app->applicationWillTerminate();  // what quitting runs, before the store's writer
        EXPECT_FLOAT_EQ(storedDefaults().value(QStringLiteral("ReplayInterval")).toFloat(), 7.0f);
        EXPECT_TRUE(PreferencesPanel::sharedPreferencesPanel());
    }
}

// The child's end: a mark in the home, then waiting to be killed.
void markAndWait(const QString& home) {
    QFile mark(home + QStringLiteral("/clicked"));
    ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
    mark.close();
    waitUntil([] { return false; }, 120000);
}

// The run started by the test below: two switches clicked in the panel opened from the
// menu bar, then a mark in the home; it waits to be killed.
void clickSwitchesAndWait(const QString& home) {
    RunningApplication app(false);
    Preferences& p = Preferences::sharedPreferences();
    PreferencesPanel* panel = openFromMenu(*app);
    ASSERT_TRUE(panel && panel->windowAnimation && panel->windowShadow);
    ASSERT_EQ(panel->windowAnimation->checkState(), Qt::Unchecked);
    ASSERT_EQ(panel->windowShadow->checkState(), Qt::Checked);
    ASSERT_TRUE(clickBox(panel->windowAnimation));
    ASSERT_TRUE(clickBox(panel->windowShadow));
    ASSERT_TRUE(waitUntil([&] { return p.windowAnimation() && !p.windowShadow(); }, 3000));
    markAndWait(home);
}

// Runs this test program's test of the name as a child in a new home, waits for its
// mark, kills it 3 seconds later and answers the preferences file it left.
QVariantMap storedAfterAKill(const char* testName) {
    QTemporaryDir home;
    if (!home.isValid()) return {};
    QProcessEnvironment env = desktop::environmentWithHome(home.path());
    env.insert(QString::fromLatin1(desktop::childHomeVariable), home.path());
    QProcess session;
    session.setProcessEnvironment(env);
    session.setProcessChannelMode(QProcess::ForwardedChannels);
    session.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=PreferencesPanelOnTheDesktop.") + QLatin1String(testName)});
    if (!session.waitForStarted(10000)) return {};
    waitUntil([&] { return QFile::exists(home.filePath(QStringLiteral("clicked"))) ||
                           session.state() == QProcess::NotRunning; },
              60000);
    if (session.state() != QProcess::Running) {
        ADD_FAILURE() << "the child ended before its mark";
        return {};
    }
    QTest::qWait(3000);
    session.kill();
    EXPECT_TRUE(session.waitForFinished(10000));
    EXPECT_EQ(session.exitStatus(), QProcess::CrashExit);
    return orvel::propertyListFromFile(home.filePath(QStringLiteral("config/Glimmerdeck/Glimmerdeck.plist"))).toMap();
}

// Switches changed in the open panel reach the file within moments: a crash seconds
// later keeps them.
TEST(PreferencesPanelOnTheDesktop, AKillSecondsAfterAClickKeepsTheChange) {
    const QString given = qEnvironmentVariable(desktop::childHomeVariable);
    if (!given.isEmpty()) {
        clickSwitchesAndWait(given);
        return;
    }
    const QVariantMap stored = storedAfterAKill("AKillSecondsAfterAClickKeepsTheChange");
    EXPECT_EQ(stored.value(QStringLiteral("Animation")).toString().toStdString(), "true");
    EXPECT_EQ(stored.value(QStringLiteral("Shadow")).toString().toStdString(), "false");
}

// So do the preferences the Window menu switches.
TEST(PreferencesPanelOnTheDesktop, AKillSecondsAfterAMenuSwitchKeepsTheChange) {
    const QString given = qEnvironmentVariable(desktop::childHomeVariable);
    if (!given.isEmpty()) {
        RunningApplication app(false);
        ASSERT_TRUE(app->mainMenuWindow() && QTest::qWaitForWindowExposed(app->mainMenuWindow()));
        QTest::qWait(300);  // the window manager places the menu bar window
        ASSERT_TRUE(Preferences::sharedPreferences().windowDragging());
        ASSERT_TRUE(desktop::chooseFromBar(*app, QStringLiteral("Window"), {QStringLiteral("Fixed in Place")}));
        ASSERT_TRUE(waitUntil([] { return !Preferences::sharedPreferences().windowDragging(); }, 3000));
        markAndWait(given);
        return;
    }
    const QVariantMap stored = storedAfterAKill("AKillSecondsAfterAMenuSwitchKeepsTheChange");
    EXPECT_EQ(stored.value(QStringLiteral("Dragging")).toString().toStdString(), "false");
}

TEST(PreferencesPanelOnTheDesktop, AStringsTableOfTheBundleTranslatesItsTexts) {
    SavedPreferences saved;
    QTemporaryDir resources;
    ASSERT_TRUE(resources.isValid());
    for (const char* name : {"Preferences.ui", "Info.plist"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(GLIMMERDECK_SOURCE_RESOURCES "/") + QLatin1String(name),
                                resources.filePath(QLatin1String(name))));
    ASSERT_TRUE(QDir().mkpath(resources.filePath(QStringLiteral("English.lproj"))));
    QFile table(resources.filePath(QStringLiteral("English.lproj/Preferences.strings")));
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    table.write("\"Show tool tips\" = \"Bulles d'aide\";\n");
    table.close();
    orvel::Bundle::setMainBundleResourcePath(resources.path());
    orvel::setLocalizedStringLookup([](const QString& key, const QString& name) {
        return orvel::Bundle::mainBundle().translationForKey(key, name);
    });
    PreferencesPanel* panel = PreferencesPanel::loadPreferencesPanel();
    orvel::setLocalizedStringLookup(nullptr);
    orvel::Bundle::setMainBundleResourcePath(QStringLiteral(GLIMMERDECK_SOURCE_RESOURCES));
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->showTooltips->text(), QStringLiteral("Bulles d'aide"));
    EXPECT_EQ(panel->windowShadow->text(), QStringLiteral("Shadows"));  // no entry: as it was
    panel->close();
}

// ---- the processes panel ----

namespace {

struct Counters {
    PinnetDelegate& app;
    qint64 init, refresh, sleep, record;
    ~Counters() { app.loaders().setNumberOfThreadsInitializing(-init, -refresh, -sleep, -record); }
};

}  // namespace

TEST(ProcessesPanelOnTheDesktop, OpensWhileLoadingClosesAfterUnlessTheUserOpenedIt) {
    RunningApplication app(false);
    QDialog* panel = app->processes().outlets().processesDlg;
    ASSERT_TRUE(panel);
    ASSERT_TRUE(waitUntil([] { return desktop::applicationIsActive(); }, 10000));
    ThreadCounters& counters = app->loaders().threadCounters();
    // The inspector's controls are made on the tick that opens the panel, once the tick
    // has let the registry go.
    InspectorPanel::Hooks hooks = app->inspector().hooks();
    bool madeWithTheRegistryFree = false;
    hooks.loadInterface = [&app, &madeWithTheRegistryFree, load = hooks.loadInterface] {
        madeWithTheRegistryFree = app->registry().tryLock();
        if (madeWithTheRegistryFree) app->registry().unlock();
        load();
    };
    app->inspector().setHooks(hooks);

    // A state starts loading: it opens by itself, below where the inspector goes (the
    // inspector never shown, nor made yet).
    counters.addStatesLoading(1);
    ASSERT_TRUE(waitUntil([&] { return panel->isVisible(); }, 3000));
    EXPECT_TRUE(madeWithTheRegistryFree);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    QTest::qWait(300);
    const QRect visible = panel->screen()->availableGeometry();
    EXPECT_NEAR(panel->frameGeometry().right() + 1, visible.right() + 1 - 3, 4);
    const QDialog* inspector = app->inspector().outlets().inspectorDlg;
    ASSERT_TRUE(inspector);
    EXPECT_FALSE(inspector->isVisible());
    EXPECT_GE(panel->frameGeometry().top(), visible.top() + inspector->sizeHint().height());

    // The counters, the closed pinnets waiting for their threads counted as exiting.
    {
        Counters running{*app, 2, 3, 4, 1};
        ASSERT_TRUE(app->loaders().setNumberOfThreadsInitializing(2, 3, 4, 1));
        counters.addThreadsExiting(1);
        auto view = desktop::makeView();
        desktop::ViewThread thread(view);
        QPointer<PinnetWindow> closed = new PinnetWindow(view);
        view.reset();
        app->registry().lock();
        app->registry().registerWindow(closed);
        app->registry().removeWindow(closed);
        app->registry().unlock();
        const auto shows = [&](const QLabel* field, const char* text) {
            return waitUntil([&] { return field->text() == QLatin1String(text); }, 3000);
        };
        EXPECT_TRUE(shows(app->processes().outlets().initializing, "2"));
        EXPECT_TRUE(shows(app->processes().outlets().refreshing, "3"));
        EXPECT_TRUE(shows(app->processes().outlets().sleeping, "4"));
        EXPECT_TRUE(shows(app->processes().outlets().recording, "1"));
        EXPECT_TRUE(shows(app->processes().outlets().exiting, "2"));
        counters.addThreadsExiting(-1);
        thread.end();
        EXPECT_TRUE(shows(app->processes().outlets().exiting, "0"));
    }

    // Loading done: it closes.
    counters.addStatesLoading(-1);
    EXPECT_TRUE(waitUntil([&] { return !panel->isVisible(); }, 3000));

    // Opened by the user from the menu, it stays through a load; the same item hides it.
    ASSERT_TRUE(desktop::chooseFromBar(*app, QStringLiteral("Pinnet"), {QStringLiteral("Show Processes...")}));
    ASSERT_TRUE(waitUntil([&] { return panel->isVisible(); }, 3000));
    counters.addStatesLoading(1);
    QTest::qWait(200);
    counters.addStatesLoading(-1);
    QTest::qWait(300);
    EXPECT_TRUE(panel->isVisible());
    ASSERT_TRUE(desktop::chooseFromBar(*app, QStringLiteral("Pinnet"), {QStringLiteral("Hide Processes...")}));
    EXPECT_TRUE(waitUntil([&] { return !panel->isVisible(); }, 3000));

    // A picture that starts initializing opens it too, and its end closes it.
    {
        Counters loading{*app, 1, 0, 0, 0};
        ASSERT_TRUE(app->loaders().setNumberOfThreadsInitializing(1, 0, 0, 0));
        EXPECT_TRUE(waitUntil([&] { return panel->isVisible(); }, 3000));
    }
    EXPECT_TRUE(waitUntil([&] { return !panel->isVisible(); }, 3000));
}

TEST(ProcessesPanelOnTheDesktop, IsMadeAheadWhileIdleAndStaysHiddenUntilALoad) {
    // Made ahead, a load only shows it: its window is made while nothing loads, and
    // nothing of it shows until then.
    RunningApplication app(false);
    QDialog* panel = app->processes().outlets().processesDlg;
    ASSERT_TRUE(panel);
    // The X server holds its window, unmapped, before anything loads.
    QStringList made;
    ASSERT_TRUE(waitUntil([&] {
        made = desktop::windowsOf(QCoreApplication::applicationPid(), panel->windowTitle(), false);
        return !made.isEmpty();
    }, 3000));
    EXPECT_TRUE(desktop::xOutput(QStringLiteral("xwininfo"), made.first().toULongLong()).contains(QLatin1String("IsUnMapped")));
    EXPECT_FALSE(panel->isVisible());
    // A window of the menu-bar window's: made ahead, it leaves the bar's menus drawn in
    // the bar's own window, none of them a native window of its own.
    ASSERT_TRUE(app->mainMenuWindow());
    for (const QWidget* child : app->mainMenuWindow()->findChildren<QWidget*>()) {
        if (!child->isWindow()) {
            EXPECT_EQ(child->internalWinId(), 0u) << qPrintable(child->objectName());
        }
    }
    ASSERT_TRUE(waitUntil([] { return desktop::applicationIsActive(); }, 10000));
    app->loaders().threadCounters().addStatesLoading(1);
    EXPECT_TRUE(waitUntil([&] { return panel->isVisible(); }, 3000));
    app->loaders().threadCounters().addStatesLoading(-1);
    EXPECT_TRUE(waitUntil([&] { return !panel->isVisible(); }, 3000));
}

TEST(ProcessesPanelOnTheDesktop, StaysClosedInMenuExtraMode) {
    RunningApplication app(true);
    QDialog* panel = app->processes().outlets().processesDlg;
    ASSERT_TRUE(panel);
    app->loaders().threadCounters().addStatesLoading(1);
    QTest::qWait(400);
    EXPECT_FALSE(panel->isVisible());
    app->loaders().threadCounters().addStatesLoading(-1);
}

}  // namespace preferences_panel_test
