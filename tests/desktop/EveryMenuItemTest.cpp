// Every item of the pinnet's contextual menu and of the menu bar's menus chosen with the
// pointer, on a still picture from a file and a webcam from the loopback HTTP server,
// each panel answered as a user answers it: the application goes on and its menus still
// act afterwards.
#include "DesktopSupport.h"
#include "MenuDriving.h"
#include "OtherClients.h"

#include "ImageView.h"
#include "PinnetWindow.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace glimmerdeck;
using desktop::clickWith;
using desktop::openPopup;
using desktop::RunningApplication;
using desktop::waitUntil;

namespace every_menu_item_test {

QString savePicture(const QString& path, QSize size, QRgb colour) {
    QImage picture(size, QImage::Format_RGB888);
    picture.fill(colour);
    return picture.save(path, "PNG") ? path : QString();
}

// The contextual menu of a pinnet, opened with a right click on it.
QMenu* contextualMenuOf(const PinnetWindow* pinnet) {
    return clickWith(pinnet->geometry().center(), 3) ? openPopup() : nullptr;
}

// Answers the next file panel: the path typed over the proposed name, then Return once
// the name is in and no completion list is up (a list that is up takes Return for
// itself, as it does for a person, who presses it again). `up` is told when it is up.
void answerFilePanel(const QString& typed, std::function<void()> up = {}) {
    desktop::whenPanelIsActive([typed, up](QFileDialog& shown) {
        if (up) up();
        desktop::xdotoolLater({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("type"),
                               QStringLiteral("--delay"), QStringLiteral("5"), typed});
        auto* poll = new QTimer(&shown);
        auto quiet = std::make_shared<int>(0);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, quiet, &shown, typed] {
            if (!shown.isVisible()) return poll->stop();
            auto* name = shown.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            const bool ready = name && name->text() == typed && !QApplication::activePopupWidget();
            *quiet = ready ? *quiet + 1 : 0;
            if (*quiet < 3) return;
            *quiet = -20;
            desktop::xdotoolLater({QStringLiteral("key"), QStringLiteral("Return")});
        });
        poll->start(50);
    });
}

// Save As... from the contextual menu runs its panel inside the menu's own click; the
// picture is written, the application goes on, and the next contextual menu acts.
TEST(ContextualMenuPanels, SaveAsAnsweredLeavesTheApplicationRunningAndItsMenusActing) {
    RunningApplication app(false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app->mainMenuWindow()));
    QTemporaryDir dir;
    PinnetWindow* pinnet =
        desktop::openFile(app, savePicture(dir.filePath(QStringLiteral("pic.png")), QSize(200, 150), qRgb(30, 120, 200)),
                          QPoint(1000, 400));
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
        answerFilePanel(saved, [&] { menuLivedWhilePanelUp = !chosenIn.isNull(); });
        ASSERT_TRUE(desktop::choose(menu, {QStringLiteral("Save As...")}));
        ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() == nullptr; }, 20000));
        EXPECT_TRUE(menuLivedWhilePanelUp);
        EXPECT_TRUE(waitUntil([&] { return chosenIn.isNull(); }));
        EXPECT_TRUE(QFileInfo(saved).size() > 0);
        // The next menu acts.
        ImageView* view = pinnet->pinnetView();
        const double rotation = view->rotation();
        menu = contextualMenuOf(pinnet);
        ASSERT_TRUE(menu);
        ASSERT_TRUE(desktop::choose(menu, {QStringLiteral("Rotate Right")}));
        EXPECT_TRUE(waitUntil([&] { return view->rotation() != rotation; }));
        QTest::qWait(500);
    }
}

}  // namespace every_menu_item_test
