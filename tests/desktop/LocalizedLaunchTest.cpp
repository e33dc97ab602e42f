// The application launched with German strings tables beside its interface files and
// LANGUAGE=de: its menus and panels (the URL panel from its own table) show the German
// texts. The language is read once per process, so the launch runs in a child process
// of this program.
#include "DesktopSupport.h"
#include "MenuDriving.h"

#include "panels/URLPanel.h"

#include "platform/Localization.h"

#include <QDialog>
#include <QDirIterator>
#include <QLabel>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace glimmerdeck;

namespace localized_launch_test {

// The environment variable that tells the two runs of the test apart: empty in the parent, the
// path of the copied resources in the child.
const char* const childResources = "GLIMMERDECK_TEST_LOCALIZED_RESOURCES";

// Copies the files of a folder and its subfolders, keeping relative paths: from /a to /b,
// /a/de.lproj/x goes to /b/de.lproj/x. QFile::copy does not overwrite, so a file already at the
// target makes the copy fail. Empty folders are not carried over.
bool copyFolder(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + u'/' + QDir(from).relativeFilePath(file);
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(file, target)) return false;
    }
    return true;
}

// Asks the X server, not Qt, so a title counts once its window is really on the screen. The name
// is escaped and anchored because xdotool takes a regular expression; without that, a longer title
// holding the name would match too. The list is empty when xdotool prints nothing, so the callers
// poll.
QStringList visibleWindowsNamed(const QString& name) {
    QProcess p;
    p.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                        u'^' + QRegularExpression::escape(name) + u'$'});
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// Matches the action's own name or that of the submenu it opens, since the name may sit on the
// QMenu and not on its action. Submenus are not searched; null when nothing matches.
QAction* itemNamed(const QWidget* menu, const QString& name) {
    for (QAction* item : menu->actions()) {
        if (item->objectName() == name || (item->menu() && item->menu()->objectName() == name)) return item;
    }
    return nullptr;
}

// What the child checks: the launch as main() makes it, with the copied resources.
void launchAndLook(const QString& resources) {
    // The resource path and the lookup are in place before the first interface file is loaded, so
    // that this load already works with the copied folder.
    orvel::Bundle::setMainBundleResourcePath(resources);
    orvel::setLocalizedStringLookup([](const QString& key, const QString& table) {
        return orvel::Bundle::mainBundle().translationForKey(key, table);
    });
    auto delegate = std::make_unique<PinnetDelegate>();
    std::unique_ptr<QWidget> root(orvel::loadInterfaceFile(QStringLiteral("MainMenu"), delegate.get()));
    ASSERT_TRUE(root);
    delegate->applicationWillFinishLaunching();
    delegate->applicationDidFinishLaunching();
    QMenuBar* bar = delegate->menuBar().outlets().mainMenu;
    ASSERT_TRUE(bar && delegate->menuBar().outlets().contextMenu && delegate->inspector().controls().inspectorDlg &&
                delegate->processes().outlets().processesDlg);

    // The menu bar, opened with the pointer: its titles and items are German, the ones
    // without an entry stay English.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bar->window()));
    QTest::qWait(300);  // the window manager places the window
    // The menu is found by its title, so opening it already proves the title is German.
    QMenu* file = desktop::openBarMenu(bar, QStringLiteral("Ablage"));
    ASSERT_TRUE(file);
    EXPECT_TRUE(desktop::itemTitled(file, QStringLiteral("Öffnen...")));
    EXPECT_TRUE(desktop::itemTitled(file, QStringLiteral("Close All")));
    desktop::photograph(QStringLiteral("localized-file-menu"));
    // The open menu holds the pointer and the keyboard, so it has to be gone before the checks go
    // on to other windows.
    desktop::pressKeys({QStringLiteral("Escape")});
    desktop::noPopup();
    EXPECT_EQ(itemNamed(bar, QStringLiteral("editMenu"))->text(), QStringLiteral("Bearbeiten"));
    EXPECT_EQ(itemNamed(delegate->menuBar().outlets().contextMenu, QStringLiteral("ctxReload"))->text(),
              QStringLiteral("Neu laden"));

    // The panels.
    EXPECT_EQ(delegate->processes().outlets().processesDlg->windowTitle(), QStringLiteral("Prozesse"));
    QDialog* inspector = delegate->inspector().controls().inspectorDlg;
    inspector->show();
    EXPECT_TRUE(desktop::waitUntil([] { return !visibleWindowsNamed(QStringLiteral("Informationen")).isEmpty(); }, 10000));
    auto* tabs = inspector->findChild<QTabWidget*>(QStringLiteral("inspectorTabView"));
    ASSERT_TRUE(tabs);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Allgemein"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Visual"));
    QStringList labels;
    // Only the first tab's labels, at whatever depth they lie.
    for (const QLabel* label : tabs->widget(0)->findChildren<QLabel*>()) labels.append(label->text());
    EXPECT_TRUE(labels.contains(QStringLiteral("Breite:")));
    EXPECT_TRUE(labels.contains(QStringLiteral("Height:")));
    desktop::photograph(QStringLiteral("localized-inspector"));
    inspector->hide();

    // The URL panel, from its own table.
    delegate->panelCommands().orderFrontURLPanel();
    URLPanel* panel = URLPanel::sharedURLPanel();
    ASSERT_TRUE(panel && panel->window());
    EXPECT_TRUE(desktop::waitUntil([] { return !visibleWindowsNamed(QStringLiteral("URL öffnen")).isEmpty(); }, 10000));
    // Emptied so that the inspector's labels cannot satisfy the checks of the URL panel.
    labels.clear();
    for (const QLabel* label : panel->window()->findChildren<QLabel*>()) labels.append(label->text());
    EXPECT_TRUE(labels.contains(QStringLiteral("Intervall:")));
    EXPECT_TRUE(labels.contains(QStringLiteral("seconds")));
    auto* clear = panel->window()->findChild<QPushButton*>(QStringLiteral("clearButton"));
    ASSERT_TRUE(clear);
    EXPECT_EQ(clear->text(), QStringLiteral("Verlauf löschen"));
    panel->close();
    orvel::setLocalizedStringLookup(nullptr);
}

TEST(LocalizedLaunch, WithLanguageDeTheMenusAndTheInspectorShowTheGermanTable) {
    // The same test plays both parts: with the variable set it is the child and makes the launch;
    // without it, it prepares the folder and starts the child.
    const QString given = qEnvironmentVariable(childResources);
    if (!given.isEmpty()) {
        launchAndLook(given);
        return;
    }
    QTemporaryDir resources;
    ASSERT_TRUE(resources.isValid());
    // The German tables are added to a temporary copy, which leaves the source folder as it is.
    // The folder is declared before the child process and so is removed after it.
    ASSERT_TRUE(copyFolder(QStringLiteral(GLIMMERDECK_SOURCE_RESOURCES), resources.path()));
    ASSERT_TRUE(copyFolder(QStringLiteral(TEST_FIXTURES "/de.lproj"), resources.filePath(QStringLiteral("de.lproj"))));
    // Starts from the parent's environment, because the child needs the same display and library
    // settings.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LANGUAGE"), QStringLiteral("de"));
    env.insert(QString::fromLatin1(childResources), resources.path());
    QProcess child;
    child.setProcessEnvironment(env);
    // The child's output goes straight to the parent's, so its failed checks can be read in this
    // test's log.
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    // The filter must follow a renaming of this test: gtest runs nothing when no test matches.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=LocalizedLaunch.WithLanguageDeTheMenusAndTheInspectorShowTheGermanTable")});
    ASSERT_TRUE(desktop::waitUntil([&] { return child.state() == QProcess::NotRunning; }, 90000));
    // The exit code means something only after a normal exit, so a crash is checked apart. gtest
    // returns a nonzero code when a check failed, which is how the child's failures reach the
    // parent.
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
}

}  // namespace localized_launch_test
