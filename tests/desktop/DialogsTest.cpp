// The application's dialogs and alerts among its own windows, met as a user meets them:
// the menu-bar window dragged by its title to the middle of the screen, pinnets of every
// band and one in TV mode where the dialogs open, each dialog opened with the pointer or
// its key equivalent. While one is up it lies over the bar and every pinnet, a pinnet
// opened meanwhile included; once it is closed the others lie as before. While another
// program is in use, its windows cover a dialog left open. The window manager's stacking
// list and states are the witnesses.
#include "DesktopSupport.h"
#include "MenuDriving.h"
#include "OtherClients.h"

#include "panels/PreferencesPanel.h"
#include "panels/URLPanel.h"
#include "pinnet/ImageView.h"
#include "pinnet/PinnetWindow.h"
#include "settings/Preferences.h"

#include <QApplication>
#include <QFileDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace glimmerdeck;
using desktop::clickWith;
using desktop::clientId;
using desktop::RunningApplication;
using desktop::waitUntil;

namespace dialogs_test {

// Where a window lies for the window manager: its layer (_NET_WM_STATE) and its place in
// the stacking list among the windows looked at.
struct Scene {
    QList<quint64> order;
    QStringList layers;
    friend bool operator==(const Scene&, const Scene&) = default;
};

// Asked of the native window's own id: Qt makes a new X window when a window is shown
// after its layer changed, and the widget keeps the old id.
QString layerOf(const QWidget* window) {
    const QString states = desktop::xOutput(QStringLiteral("xprop"), clientId(window), {QStringLiteral("_NET_WM_STATE")});
    if (states.contains(QLatin1String("_NET_WM_STATE_ABOVE"))) return QStringLiteral("above");
    if (states.contains(QLatin1String("_NET_WM_STATE_BELOW"))) return QStringLiteral("below");
    return QStringLiteral("normal");
}

Scene sceneOf(const QList<const QWidget*>& windows) {
    Scene scene;
    QList<quint64> ids;
    for (const QWidget* w : windows) {
        ids.append(clientId(w));
        scene.layers.append(layerOf(w));
    }
    for (quint64 id : desktop::clientStacking()) {
        if (ids.contains(id)) scene.order.append(id);
    }
    return scene;
}

// The window manager's stacking of every client, the bottom-most first.
QString stackingText() {
    QStringList ids;
    for (quint64 id : desktop::clientStacking()) ids.append(QString::number(id));
    return ids.join(u' ');
}

std::string describe(const Scene& scene) {
    QStringList ids;
    for (quint64 id : scene.order) ids.append(QString::number(id));
    return (ids.join(u' ') + QStringLiteral(" | ") + scene.layers.join(u' ')).toStdString();
}

QString savePicture(const QTemporaryDir& dir, const QString& name, QRgb colour) {
    QImage picture(QSize(320, 220), QImage::Format_RGB32);
    picture.fill(colour);
    const QString path = dir.filePath(name);
    return picture.save(path, "PNG") ? path : QString();
}

// Chooses an item of a pinnet's contextual menu, opened by a right click on it.
bool chooseOnPinnet(QPoint at, const QString& item) {
    if (!clickWith(at, 3)) return false;
    QMenu* menu = desktop::openPopup();
    return menu && desktop::choose(menu, {item});
}

// Drags the menu-bar window by its title so that its middle comes to the point.
bool dragBarTo(QMainWindow* bar, QPoint middle) {
    if (!waitUntil([&] { return bar->frameGeometry().top() < bar->geometry().top(); })) return false;
    const QRect frame = bar->frameGeometry();
    const QPoint title(frame.center().x(), (frame.top() + bar->geometry().top()) / 2);
    const QPoint to = title + middle - frame.center();
    return desktop::drag(title, to) && waitUntil([&] { return (bar->frameGeometry().center() - middle).manhattanLength() < 8; });
}

// What was seen while a dialog was up.
struct Seen {
    bool shown = false;
    bool aboveAll = false;
    bool inAboveLayer = false;
    bool aboveANewPinnet = false;
};

// Once the window `find` answers is up and has the keys, looks at it: over the bar and
// every pinnet; given a picture, over them still once the picture has opened as the desktop
// asks it to, in the front band (the tick puts the bar back over that pinnet); then
// dismissed with the key given.
void whenUp(std::function<QWidget*()> find, RunningApplication& app, const QString& picture, const QString& key,
            const QString& photo, Seen& seen) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [=, &app, &seen] {
        QWidget* dialog = find();
        if (!dialog || !dialog->isVisible() || !dialog->isActiveWindow()) return;
        poll->stop();
        poll->deleteLater();
        seen.shown = true;
        const auto others = [&] {
            QList<quint64> ids{clientId(app->mainMenuWindow())};
            for (const PinnetWindow* w : app->registry().windows()) ids.append(clientId(w));
            return ids;
        };
        seen.aboveAll = waitUntil([&] { return desktop::stackedAbove(clientId(dialog), others()); });
        seen.inAboveLayer = layerOf(dialog) == QLatin1String("above");
        if (!picture.isEmpty()) {
            const qsizetype before = app->registry().windows().size();
            app->openDocument(picture);
            const bool opened = waitUntil([&] {
                return app->registry().windows().size() == before + 1 && app->registry().windows().last()->isVisible();
            }, 15000);
            // Until the window manager lists the new pinnet the dialog lies over every window
            // it lists; once it does, the tick puts the bar and the dialog back over it.
            const bool listed = opened && waitUntil([&] {
                return desktop::clientStacking().contains(clientId(app->registry().windows().last()));
            });
            seen.aboveANewPinnet = listed && waitUntil([&] { return desktop::stackedAbove(clientId(dialog), others()); });
        }
        desktop::photograph(photo);
        desktop::xdotoolLater({QStringLiteral("key"), key});
    });
    poll->start(50);
}

QWidget* modal() { return QApplication::activeModalWidget(); }
QWidget* fileDialog() { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); }
QWidget* alert() { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }
QWidget* urlPanel() { return URLPanel::sharedURLPanel() ? URLPanel::sharedURLPanel()->window() : nullptr; }
QWidget* preferencesPanel() {
    return PreferencesPanel::sharedPreferencesPanel() ? PreferencesPanel::sharedPreferencesPanel()->panel.data() : nullptr;
}

bool dialogsClosed() {
    return waitUntil([] { return !modal() && !urlPanel() && !preferencesPanel(); }, 10000);
}

class DialogsOnTheDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        Preferences& p = Preferences::sharedPreferences();
        _animation = p.windowAnimation();
        _defaultLevel = p.defaultLevel();
        p.setWindowAnimation(false);
    }
    void TearDown() override {
        Preferences& p = Preferences::sharedPreferences();
        p.setWindowAnimation(_animation);
        p.setDefaultLevel(_defaultLevel);
    }

    QTemporaryDir dir;

private:
    bool _animation = false;
    quint64 _defaultLevel = 1;
};

TEST_F(DialogsOnTheDesktop, LieOverTheMenuBarAndThePinnetsOfEveryBandWhileShown) {
    RunningApplication app(false);
    QMainWindow* bar = app->mainMenuWindow();
    ASSERT_TRUE(bar && QTest::qWaitForWindowExposed(bar));
    const QPoint middle = QGuiApplication::primaryScreen()->geometry().center();
    ASSERT_TRUE(dragBarTo(bar, middle - QPoint(0, 80)));

    // A pinnet of each band over the middle of the screen, where the dialogs open: the
    // front one over the others, the bar over it.
    struct Band {
        const char* name;
        QPoint at;
        QString level;  // the contextual menu's item
    };
    const Band bands[] = {{"desktop.png", middle + QPoint(-420, -60), QStringLiteral("Desktop")},
                          {"normal.png", middle + QPoint(60, -220), QString()},
                          {"front.png", middle + QPoint(-200, -120), QStringLiteral("Floating")}};
    QList<const QWidget*> looked{bar};
    for (const Band& band : bands) {
        PinnetWindow* pinnet = desktop::openFile(app, savePicture(dir, QLatin1String(band.name), qRgb(30, 90, 200)), band.at);
        ASSERT_TRUE(pinnet) << band.name;
        if (!band.level.isEmpty()) {
            const qint64 level = pinnet->level();
            ASSERT_TRUE(chooseOnPinnet(pinnet->geometry().center() + QPoint(0, 60), band.level));
            ASSERT_TRUE(waitUntil([&] { return pinnet->level() != level; }));
        }
        looked.append(pinnet);
    }
    const auto* front = static_cast<const PinnetWindow*>(looked.last());
    const QPoint onFront = front->geometry().center() + QPoint(0, 70);
    Scene before;
    ASSERT_TRUE(waitUntil([&] {
        before = sceneOf(looked);
        return before.layers == QStringList{"above", "below", "normal", "above"} && before.order.size() == 4 &&
               before.order.indexOf(clientId(bar)) == 3;
    })) << describe(before);
    // Pictures opened while a dialog is up come in the front band.
    Preferences::sharedPreferences().setDefaultLevel(2);

    const QString late = savePicture(dir, QStringLiteral("late.png"), qRgb(200, 60, 30));
    const QString missing = dir.filePath(QStringLiteral("missing/photo.png"));
    struct Case {
        const char* name;
        std::function<bool()> open;
        QWidget* (*find)();
        const char* key;  // what dismisses it
    };
    const Case cases[] = {
        {"save-as", [&] { return chooseOnPinnet(onFront, QStringLiteral("Save As...")); }, fileDialog, "Escape"},
        {"open", [&] { return clickWith(onFront, 1) && desktop::pressKeys({QStringLiteral("ctrl+o")}); }, fileDialog, "Escape"},
        {"open-url", [&] { return desktop::chooseFromBar(*app, QStringLiteral("File"), {QStringLiteral("Open URL...")}); },
         urlPanel, "Escape"},
        {"new-state",
         [&] { return desktop::chooseFromBar(*app, QStringLiteral("File"), {QStringLiteral("States"), QStringLiteral("New State...")}); },
         modal, "Escape"},
        {"alert",
         [&] {
             desktop::whenPanelIsActive([&](QFileDialog& panel) { desktop::typeIntoFilePanel(panel, missing); });
             return chooseOnPinnet(onFront, QStringLiteral("Save As..."));
         },
         alert, "Return"},
        {"preferences",
         [&] { return desktop::chooseFromBar(*app, QStringLiteral("Glimmerdeck"), {QStringLiteral("Preferences...")}); },
         preferencesPanel, "Escape"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Seen seen;
        whenUp(c.find, app, late, QLatin1String(c.key), QStringLiteral("dialog-") + QLatin1String(c.name), seen);
        ASSERT_TRUE(c.open());
        ASSERT_TRUE(waitUntil([&] { return seen.shown; }, 15000));
        ASSERT_TRUE(dialogsClosed());
        EXPECT_TRUE(seen.aboveAll);
        EXPECT_TRUE(seen.inAboveLayer);
        EXPECT_TRUE(seen.aboveANewPinnet);
        // The bar and the pinnets lie as they lay, in their layers.
        EXPECT_TRUE(waitUntil([&] { return sceneOf(looked) == before; })) << describe(sceneOf(looked)) << " was " << describe(before);
    }
    EXPECT_TRUE(desktop::closeAllPinnets(*app));
}

// A picture in TV mode takes the whole screen and lies over the menu bar; a dialog opened
// from its contextual menu lies over both.
TEST_F(DialogsOnTheDesktop, LieOverAPictureInTVMode) {
    RunningApplication app(false);
    QMainWindow* bar = app->mainMenuWindow();
    ASSERT_TRUE(bar && QTest::qWaitForWindowExposed(bar));
    PinnetWindow* pinnet = desktop::openFile(app, savePicture(dir, QStringLiteral("tv.png"), qRgb(30, 160, 90)), QPoint(500, 400));
    ASSERT_TRUE(pinnet);
    ASSERT_TRUE(chooseOnPinnet(pinnet->geometry().center(), QStringLiteral("TV")));
    ASSERT_TRUE(waitUntil([&] { return pinnet->pinnetView()->isTV(); }));
    ASSERT_TRUE(waitUntil([&] { return desktop::stackedAbove(clientId(pinnet), {clientId(bar)}); }));
    const Scene before = sceneOf({bar, pinnet});

    Seen seen;
    whenUp(fileDialog, app, QString(), QStringLiteral("Escape"), QStringLiteral("dialog-over-tv"), seen);
    ASSERT_TRUE(chooseOnPinnet(QPoint(300, 300), QStringLiteral("Save As...")));
    ASSERT_TRUE(waitUntil([&] { return seen.shown; }, 15000));
    ASSERT_TRUE(dialogsClosed());
    EXPECT_TRUE(seen.aboveAll);
    EXPECT_TRUE(seen.inAboveLayer);
    EXPECT_TRUE(waitUntil([&] { return sceneOf({bar, pinnet}) == before; }))
        << describe(sceneOf({bar, pinnet})) << " was " << describe(before);

    ASSERT_TRUE(chooseOnPinnet(QPoint(300, 300), QStringLiteral("TV")));
    ASSERT_TRUE(waitUntil([&] { return !pinnet->pinnetView()->isTV(); }));
    EXPECT_TRUE(desktop::closeAllPinnets(*app));
}

// While another program is in use its windows cover a dialog left open, as they cover the
// menu bar; a click on the dialog brings it back over them, the bar and the pinnets.
TEST_F(DialogsOnTheDesktop, LieAmongAnotherProgramsWindowsWhileItIsInUse) {
    RunningApplication app(false);
    QMainWindow* bar = app->mainMenuWindow();
    ASSERT_TRUE(bar && QTest::qWaitForWindowExposed(bar));
    PinnetWindow* pinnet = desktop::openFile(app, savePicture(dir, QStringLiteral("front.png"), qRgb(30, 90, 200)), QPoint(150, 300));
    ASSERT_TRUE(pinnet);
    ASSERT_TRUE(chooseOnPinnet(pinnet->geometry().center(), QStringLiteral("Floating")));
    // The command activates the application on a later tick, which gives the keys back to
    // the panel: the other program comes after that.
    int activations = 0;
    QObject::connect(app.delegate.get(), &PinnetDelegate::activated, app.delegate.get(), [&] { ++activations; });
    ASSERT_TRUE(desktop::chooseFromBar(*app, QStringLiteral("File"), {QStringLiteral("Open URL...")}));
    QWidget* panel = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (panel = urlPanel()) && panel->isVisible() && activations > 0; }));
    const QList<quint64> ours{clientId(bar), clientId(pinnet)};
    ASSERT_TRUE(waitUntil([&] { return desktop::stackedAbove(clientId(panel), ours); }));
    // On its title, where nothing of ours lies: the panel has the keys as the window
    // manager sees it, and then another program takes them.
    const QPoint title(panel->frameGeometry().center().x(), (panel->frameGeometry().top() + panel->geometry().top()) / 2);
    ASSERT_TRUE(clickWith(title, 1));
    ASSERT_TRUE(waitUntil([&] { return desktop::hasTheFocus(panel); }));

    {
        desktop::OtherClient other;
        ASSERT_TRUE(other.hasFocus());
        const quint64 otherWindow = desktop::activeWindow(QString()).toULongLong();
        EXPECT_TRUE(waitUntil([&] {
            return layerOf(panel) == QLatin1String("normal") && desktop::stackedAbove(otherWindow, {clientId(panel)});
        })) << qPrintable(layerOf(panel)) << ", the other program's window " << otherWindow << " in "
            << qPrintable(stackingText()) << ", the panel " << clientId(panel);

        ASSERT_TRUE(clickWith(title, 1));
        ASSERT_TRUE(waitUntil(desktop::applicationIsActive));
        EXPECT_TRUE(waitUntil([&] {
            return layerOf(panel) == QLatin1String("above") &&
                   desktop::stackedAbove(clientId(panel), ours + QList<quint64>{otherWindow});
        }));
        ASSERT_TRUE(desktop::pressKeys({QStringLiteral("Escape")}));
        ASSERT_TRUE(dialogsClosed());
    }
    EXPECT_TRUE(desktop::closeAllPinnets(*app));
}

}  // namespace dialogs_test
