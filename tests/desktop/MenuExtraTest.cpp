// Menu-extra mode used as a person uses it under a desktop without a tray: Control-Escape
// brings the application's menu up at the pointer, the menus' keys answer from its
// windows, its items act. The same keys in Dock mode beside it. Real input only.
#include "DesktopSupport.h"
#include "MenuDriving.h"
#include "OtherClients.h"

#include "panels/PreferencesPanel.h"
#include "pinnet/PinnetWindow.h"
#include "settings/Preferences.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace glimmerdeck;
using desktop::pressKeys;
using desktop::RunningApplication;
using desktop::waitUntil;

namespace menu_extra_test {

QString savePicture(const QTemporaryDir& dir, const QString& name, QRgb colour) {
    QImage picture(QSize(100, 80), QImage::Format_RGB888);
    picture.fill(colour);
    const QString path = dir.filePath(name);
    return picture.save(path, "PNG") ? path : QString();
}

// A click on the pinnet, which then has the application's keys.
bool clickInto(PinnetDelegate& app, PinnetWindow* pinnet) {
    return desktop::clickWith(pinnet->geometry().center(), 1) && waitUntil([&] {
               return app.registry().currentWindow() == pinnet && desktop::hasTheFocus(pinnet) &&
                      desktop::applicationIsActive();
           });
}

// Ctrl+I, Ctrl+O and Ctrl+W typed after a click on a pinnet act in both modes, the menu
// bar's window hidden too, and Ctrl+W also while a menu of the application is open over
// the pinnet (Control-Escape's menu in menu-extra mode, typed while another program had
// the keys; File opened by the pointer in Dock mode; the pinnet's own menu without the
// menu bar).
TEST(MenuExtraMode, TheMenusKeysAnswerFromAPinnetAndUnderAnOpenMenuInBothModes) {
    enum class Mode { Dock, DockWithoutMenuBar, MenuExtra };
    for (const Mode mode : {Mode::Dock, Mode::DockWithoutMenuBar, Mode::MenuExtra}) {
        const bool extra = mode == Mode::MenuExtra;
        SCOPED_TRACE(extra ? "menu-extra mode" : mode == Mode::Dock ? "Dock mode" : "Dock mode, the menu bar hidden");
        RunningApplication app(extra);
        if (extra && app->statusItem()) GTEST_SKIP() << "a tray holds the status item here";
        if (!extra) {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(app->mainMenuWindow()));
        }
        if (mode == Mode::DockWithoutMenuBar) {
            ASSERT_TRUE(desktop::chooseFromBar(*app, QStringLiteral("Glimmerdeck"), {QStringLiteral("Hide Menu Bar")}));
            ASSERT_TRUE(waitUntil([&] { return !app->mainMenuWindow()->isVisible(); }));
        }
        QTemporaryDir dir;
        PinnetWindow* first = desktop::openFile(app, savePicture(dir, QStringLiteral("a.png"), qRgb(20, 140, 60)), QPoint(900, 400));
        PinnetWindow* second = desktop::openFile(app, savePicture(dir, QStringLiteral("b.png"), qRgb(140, 20, 60)), QPoint(1100, 400));
        ASSERT_TRUE(first && second);

        // Ctrl+I: the inspector.
        ASSERT_TRUE(clickInto(*app, first));
        ASSERT_TRUE(pressKeys({QStringLiteral("ctrl+i")}));
        QDialog* inspector = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            inspector = app->inspector().outlets().inspectorDlg;
            return inspector && inspector->isVisible();
        }));
        if (inspector) inspector->hide();

        // Ctrl+O: the open panel, which Escape closes.
        ASSERT_TRUE(clickInto(*app, first));
        bool panelCame = false;
        desktop::whenPanelIsActive([&](QFileDialog&) {
            panelCame = true;
            desktop::xdotoolLater(QStringList{QStringLiteral("key"), QStringLiteral("Escape")});
        });
        ASSERT_TRUE(pressKeys({QStringLiteral("ctrl+o")}));
        EXPECT_TRUE(waitUntil([&] { return panelCame && !QApplication::activeModalWidget(); }));

        // Ctrl+W: the pinnet clicked closes.
        ASSERT_TRUE(clickInto(*app, first));
        ASSERT_TRUE(pressKeys({QStringLiteral("ctrl+w")}));
        EXPECT_TRUE(waitUntil([&] { return app->registry().windows() == QList<PinnetWindow*>{second}; }));

        // With the menu open over the pinnet clicked last; in menu-extra mode, Control-Escape
        // typed while another program has the keys.
        ASSERT_TRUE(clickInto(*app, second));
        std::optional<desktop::OtherClient> other;
        if (extra) other.emplace();
        if (other) {
            ASSERT_TRUE(other->hasFocus());
        }
        QMenu* menu = nullptr;
        if (extra) {
            ASSERT_TRUE(desktop::moveMouseTo(QPoint(300, 200)));
            ASSERT_TRUE(pressKeys({QStringLiteral("ctrl+Escape")}));
            menu = desktop::openPopup();
            ASSERT_EQ(menu, app->menuBar().outlets().extraMenu.data());
        } else if (mode == Mode::Dock) {
            menu = desktop::openBarMenu(app->menuBar().outlets().mainMenu, QStringLiteral("File"));
            ASSERT_TRUE(menu);
        } else {
            ASSERT_TRUE(desktop::clickWith(second->geometry().center(), 3));
            ASSERT_TRUE(desktop::openPopup());
        }
        ASSERT_TRUE(pressKeys({QStringLiteral("ctrl+w")}));
        EXPECT_TRUE(waitUntil([&] { return app->registry().windows().isEmpty(); }));
        EXPECT_TRUE(desktop::closeMenus());
    }
}

// "Activate Glimmerdeck" in Control-Escape's menu brings the application forward, the
// keys to its current pinnet, rather than opening the menu again.
TEST(MenuExtraMode, ActivateInTheMenuBringsTheApplicationForwardWithoutTheMenu) {
    RunningApplication app(true);
    if (app->statusItem()) GTEST_SKIP() << "a tray holds the status item here";
    QTemporaryDir dir;
    PinnetWindow* pinnet = desktop::openFile(app, savePicture(dir, QStringLiteral("c.png"), qRgb(60, 60, 160)), QPoint(1000, 400));
    ASSERT_TRUE(pinnet);
    ASSERT_TRUE(desktop::moveMouseTo(QPoint(300, 200)));
    ASSERT_TRUE(pressKeys({QStringLiteral("ctrl+Escape")}));
    QMenu* menu = desktop::openPopup();
    ASSERT_EQ(menu, app->menuBar().outlets().extraMenu.data());
    int activations = 0;
    QObject::connect(app.delegate.get(), &PinnetDelegate::activated, [&] { ++activations; });
    ASSERT_TRUE(desktop::choose(menu, {QStringLiteral("Activate Glimmerdeck")}));
    ASSERT_TRUE(waitUntil([&] { return activations == 1; }));
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return desktop::hasTheFocus(pinnet) && desktop::applicationIsActive(); }));
    EXPECT_TRUE(desktop::closeAllPinnets(*app));
}

// The preferences opened from the application's menu take the first click into them,
// in menu-extra mode (from Control-Escape's menu) as in Dock mode (from the menu bar): a
// person turning menu-extra mode off there sees the box change at once.
TEST(MenuExtraMode, ThePreferencesOpenedFromItsMenuTakeTheFirstClick) {
    Preferences& p = Preferences::sharedPreferences();
    const bool animation = p.windowAnimation();
    for (const bool extra : {false, true}) {
        SCOPED_TRACE(extra ? "menu-extra mode" : "Dock mode");
        RunningApplication app(extra);
        if (extra && app->statusItem()) GTEST_SKIP() << "a tray holds the status item here";
        if (extra) {
            ASSERT_TRUE(desktop::moveMouseTo(QPoint(300, 200)));
            ASSERT_TRUE(pressKeys({QStringLiteral("ctrl+Escape")}));
            QMenu* menu = desktop::openPopup();
            ASSERT_EQ(menu, app->menuBar().outlets().extraMenu.data());
            ASSERT_TRUE(desktop::choose(menu, {QStringLiteral("Preferences...")}));
        } else {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(app->mainMenuWindow()));
            ASSERT_TRUE(desktop::chooseFromBar(*app, QStringLiteral("Glimmerdeck"), {QStringLiteral("Preferences...")}));
        }
        PreferencesPanel* panel = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            panel = PreferencesPanel::sharedPreferencesPanel();
            return panel && panel->window() && panel->window()->isVisible();
        }));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel->window()) && desktop::onScreenWhereQtHasIt(panel->window()));
        QCheckBox* box = panel->windowAnimation;
        ASSERT_TRUE(box);
        const bool before = p.windowAnimation();
        const desktop::EventLog events;
        ASSERT_TRUE(desktop::clickWith(box->mapToGlobal(QPoint(8, box->height() / 2)), 1));
        EXPECT_TRUE(waitUntil([&] { return p.windowAnimation() != before; }, 3000)) << qPrintable(events.text());
        panel->close();
        p.setWindowAnimation(animation);
    }
}

}  // namespace menu_extra_test
