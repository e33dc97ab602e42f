// A pinnet's picture leaving the application with real input: the tool tip under the
// resting mouse, Edit > Copy read back by another X client, and File > Save As... on a
// refreshing webcam from the loopback HTTP server.
#include "DesktopSupport.h"
#include "MenuDriving.h"
#include "OtherClients.h"

#include "pinnet/ImageView.h"
#include "pinnet/PinnetWindow.h"
#include "Preferences.h"

#include "platform/UserDefaults.h"
#include "support/LoopbackHttpServer.h"
#include "support/PictureBytes.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolTip>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>

using namespace glimmerdeck;
using desktop::chooseFromBar;
using desktop::clickWith;
using desktop::RunningApplication;
using desktop::waitUntil;

namespace picture_export_test {

const QString lastType = QStringLiteral("LastImageFileType");

// A picture with a different colour in every column and row, written as PNG.
QImage gradient(QSize size) {
    QImage raster(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) raster.setPixel(x, y, qRgb(x * 4 % 256, y * 5 % 256, (x + y) % 256));
    return raster;
}

// Opens a picture file as the desktop asks the application to; its pinnet, moved clear
// of the menus and current.
PinnetWindow* openCurrentFile(RunningApplication& app, const QString& path, QPoint at) {
    PinnetWindow* window = desktop::openFile(app, path, at);
    return window && waitUntil([&] { return app->currentWindow() == window; }) ? window : nullptr;
}

TEST(PictureExportOnTheDesktop, AMouseRestingOnAPinnetShowsItsToolTip) {
    RunningApplication app(false);
    const QString folder = QDir::homePath() + QStringLiteral("/Pictures");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/harbour.png");
    ASSERT_TRUE(gradient(QSize(120, 90)).save(path, "PNG"));
    PinnetWindow* pinnet = openCurrentFile(app, path, QPoint(900, 400));
    ASSERT_TRUE(pinnet);
    pinnet->setComment(QStringLiteral("Low tide"));
    pinnet->pinnetView()->setToolTip();

    const QString expected = QStringLiteral("Title:\t\tharbour.png\nSize:\t\t120 x 90\nModified:\t") +
                             pinnet->pinnetView()->modified() +
                             QStringLiteral("\nLocation:\t~/Pictures/harbour.png\n\nLow tide");
    EXPECT_EQ(pinnet->toolTip().toStdString(), expected.toStdString());
    ASSERT_TRUE(desktop::moveMouseTo(pinnet->geometry().center() + QPoint(-5, 0)));
    ASSERT_TRUE(desktop::moveMouseTo(pinnet->geometry().center()));
    EXPECT_TRUE(waitUntil([&] { return QToolTip::isVisible() && QToolTip::text() == expected; }, 8000))
        << qPrintable(QToolTip::text());
    desktop::photograph(QStringLiteral("pinnet-tooltip"));
    ASSERT_TRUE(desktop::moveMouseTo(QPoint(200, 700)));
}

TEST(PictureExportOnTheDesktop, EditCopyPutsThePictureOnTheClipboardForOtherClients) {
    RunningApplication app(false);
    ASSERT_TRUE(app->mainMenu && QTest::qWaitForWindowExposed(app->mainMenuWindow()));
    QTemporaryDir dir;
    const QImage picture = gradient(QSize(64, 48));
    const QString path = dir.filePath(QStringLiteral("copied.png"));
    ASSERT_TRUE(picture.save(path, "PNG"));
    ASSERT_TRUE(openCurrentFile(app, path, QPoint(900, 400)));

    ASSERT_TRUE(chooseFromBar(*app, QStringLiteral("Edit"), {QStringLiteral("Copy")}));
    const std::optional<QByteArray> png = desktop::clipboardAs("image/png");
    ASSERT_TRUE(png);
    QImage back;
    ASSERT_TRUE(back.loadFromData(*png, "PNG"));
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), picture);
}

// The panel opens on the last format chosen, with the window's title as the name; the
// webcam fetches nothing while it is open and goes on after, on cancel as on OK. PNG
// chosen in the pop-up renames the proposal, writes PNG data and is remembered.
TEST(PictureExportOnTheDesktop, SaveAsHoldsAWebcamAndRemembersTheChosenFormat) {
    RunningApplication app(false);
    ASSERT_TRUE(app->mainMenu && QTest::qWaitForWindowExposed(app->mainMenuWindow()));
    orvel::UserDefaults& defaults = orvel::UserDefaults::standardUserDefaults();
    // A stored type that has no writer here (JPEG 2000) opens the panel on JPEG.
    defaults.setInteger(5, lastType);
    testsupport::LoopbackHttpServer server;
    std::atomic<int> served{0};
    server.setHandler([&](const testsupport::HttpRequestRecord&) {
        const int n = ++served;
        return testsupport::HttpAnswer::ok(
            testsupport::encodedPicture(40, 30, "PNG", qRgb(n * 20 % 256, 90, 40)).toStdString(), "image/png");
    });
    const auto fetches = [&] { return server.requestsFor("/harbour.png").size(); };
    app->loadFile(QString::fromStdString(server.url("/harbour.png")), QString(), false, 0.1, QStringLiteral("Harbour"),
                  false);
    PinnetWindow* camera = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        camera = app->currentWindow();
        return camera && camera->isVisible();
    }, 10000));
    camera->move(QPoint(1000, 450));
    ImageView* view = camera->pinnetView();
    ASSERT_TRUE(view && view->isCam());
    const PinnetRunMode mode = view->runMode();
    ASSERT_NE(mode, RunModeStopped);
    ASSERT_TRUE(waitUntil([&] { return fetches() >= 3; }, 10000));
    QComboBox* popup = app->formatPopupButton();
    ASSERT_TRUE(popup);

    struct Seen {
        QString name;
        qint64 tag = -1;
        std::size_t fetchesWhileOpen = 99;
        PinnetRunMode mode = RunModeRunning;
    };
    // Looks at the open panel while the webcam would have fetched several times.
    const auto look = [&](QFileDialog& panel, Seen& seen) {
        const auto* name = panel.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        seen.name = name ? name->text() : QString();
        seen.tag = popup->currentData().toLongLong();
        const std::size_t atOpen = fetches();
        QTest::qWait(1500);
        seen.fetchesWhileOpen = fetches() - atOpen;
        seen.mode = view->runMode();
    };
    const auto fetchesAgain = [&] {
        const std::size_t now = fetches();
        return waitUntil([&] { return fetches() >= now + 2; }, 10000);
    };

    // Cancel: nothing written, the stored type kept, the webcam goes on.
    Seen cancelled;
    desktop::whenPanelIsActive([&](QFileDialog& panel) {
        look(panel, cancelled);
        desktop::run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    });
    ASSERT_TRUE(chooseFromBar(*app, QStringLiteral("File"), {QStringLiteral("Save As...")}));
    ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() == nullptr; }));
    EXPECT_EQ(cancelled.name, QStringLiteral("Harbour.jpg"));
    EXPECT_EQ(cancelled.tag, 3);
    EXPECT_LE(cancelled.fetchesWhileOpen, 1u);  // one may have been under way
    EXPECT_EQ(cancelled.mode, RunModeStopped);
    EXPECT_EQ(view->runMode(), mode);
    EXPECT_EQ(defaults.integerForKey(lastType), 5);
    EXPECT_TRUE(fetchesAgain());

    // PNG from the pop-up, a name typed without extension, then OK.
    QTemporaryDir dir;
    Seen saved;
    QString nameAfterPNG;
    desktop::whenPanelIsActive([&](QFileDialog& panel) {
        look(panel, saved);
        auto* name = panel.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!name || !clickWith(popup->mapToGlobal(popup->rect().center()), 1) ||
            !waitUntil([&] { return popup->view()->isVisible(); })) {
            panel.reject();
            return;
        }
        const QModelIndex png = popup->model()->index(popup->findData(4), 0);
        clickWith(popup->view()->viewport()->mapToGlobal(popup->view()->visualRect(png).center()), 1);
        waitUntil([&] { return name->text().endsWith(QLatin1String(".png")); });
        nameAfterPNG = name->text();
        desktop::photograph(QStringLiteral("save-panel-png"));
        clickWith(name->mapToGlobal(name->rect().center()), 1);
        desktop::run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("type"),
                                                  QStringLiteral("--delay"), QStringLiteral("5"),
                                                  dir.filePath(QStringLiteral("saved"))});
        desktop::run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    });
    ASSERT_TRUE(chooseFromBar(*app, QStringLiteral("File"), {QStringLiteral("Save As...")}));
    ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() == nullptr; }));
    EXPECT_LE(saved.fetchesWhileOpen, 1u);
    EXPECT_EQ(saved.mode, RunModeStopped);
    EXPECT_EQ(nameAfterPNG, QStringLiteral("Harbour.png"));
    QFile file(dir.filePath(QStringLiteral("saved.png")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("\x89PNG"));
    QImage back;
    EXPECT_TRUE(back.loadFromData(bytes, "PNG"));
    EXPECT_EQ(back.size(), QSize(40, 30));
    EXPECT_EQ(defaults.integerForKey(lastType), 4);
    EXPECT_EQ(view->runMode(), mode);
    EXPECT_TRUE(fetchesAgain());

    // The next panel opens on PNG; cancelling it keeps PNG remembered.
    Seen again;
    desktop::whenPanelIsActive([&](QFileDialog& panel) {
        look(panel, again);
        desktop::run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    });
    ASSERT_TRUE(chooseFromBar(*app, QStringLiteral("File"), {QStringLiteral("Save As...")}));
    ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() == nullptr; }));
    EXPECT_EQ(again.name, QStringLiteral("Harbour.png"));
    EXPECT_EQ(again.tag, 4);
    EXPECT_EQ(defaults.integerForKey(lastType), 4);
    EXPECT_EQ(view->runMode(), mode);
    defaults.removeObjectForKey(lastType);
}

}  // namespace picture_export_test
