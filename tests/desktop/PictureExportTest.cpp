// A pinnet's picture leaving the application with real input: the tool tip under the
// resting mouse, Edit > Copy read back by another X client, and File > Save As... on a
// refreshing webcam from the loopback HTTP server.
#include "DesktopSupport.h"
#include "MenuDriving.h"
#include "OtherClients.h"

#include "pinnet/ImageView.h"
#include "pinnet/PinnetWindow.h"
#include "settings/Preferences.h"

#include "platform/UserDefaults.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/PictureBytes.h"
#include "support/QtPrinters.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QTemporaryDir>
#include <QToolTip>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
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
    return window && waitUntil([&] { return app->registry().currentWindow() == window; }) ? window : nullptr;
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
    ASSERT_TRUE(app->menuBar().outlets().mainMenu && QTest::qWaitForWindowExposed(app->mainMenuWindow()));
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
    ASSERT_TRUE(app->menuBar().outlets().mainMenu && QTest::qWaitForWindowExposed(app->mainMenuWindow()));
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
        camera = app->registry().currentWindow();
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
    ASSERT_TRUE(waitUntil([&] { return view->exporter().savesDone(); }));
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

enum class Way { Contextual, FileMenu };

// Chooses Save As... on the pinnet with the pointer: from its contextual menu (a right
// click on it) or from the menu bar's File menu.
bool chooseSaveAs(RunningApplication& app, const PinnetWindow* pinnet, Way way) {
    if (way == Way::FileMenu) return chooseFromBar(*app, QStringLiteral("File"), {QStringLiteral("Save As...")});
    if (!clickWith(pinnet->geometry().center(), 3)) return false;
    QMenu* menu = desktop::openPopup();
    return menu && desktop::choose(menu, {QStringLiteral("Save As...")});
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The extension typed decides the format written, whatever the pop-up showed when the
// panel opened (JPEG), and the pop-up follows it while the name is typed; any other
// extension keeps the pop-up's format and gets its extension after it.
TEST(PictureExportOnTheDesktop, SaveAsWritesTheFormatTheTypedExtensionNames) {
    RunningApplication app(false);
    ASSERT_TRUE(app->menuBar().outlets().mainMenu && QTest::qWaitForWindowExposed(app->mainMenuWindow()));
    orvel::UserDefaults& defaults = orvel::UserDefaults::standardUserDefaults();
    QTemporaryDir dir;
    const QImage picture = gradient(QSize(48, 36));
    PinnetWindow* pinnet = openCurrentFile(app, [&] {
        const QString path = dir.filePath(QStringLiteral("harbour.png"));
        return picture.save(path, "PNG") ? path : QString();
    }(), QPoint(900, 400));
    ASSERT_TRUE(pinnet);
    QComboBox* popup = app->formatPopupButton();
    ASSERT_TRUE(popup);

    struct Case {
        Way way;
        const char* typed;
        const char* written;
        QByteArray magic;
        qint64 type;
    };
    const Case cases[] = {
        {Way::Contextual, "photo.png", "photo.png", "\x89PNG", 4},
        {Way::FileMenu, "photo2.png", "photo2.png", "\x89PNG", 4},
        {Way::FileMenu, "scan.TIF", "scan.TIF", "II*", 0},
        {Way::Contextual, "clip.gif", "clip.gif.jpg", "\xFF\xD8\xFF", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        defaults.setInteger(3, lastType);  // JPEG
        const QString typed = dir.filePath(QString::fromLatin1(c.typed));
        qint64 shownWhileTyped = -1;
        desktop::whenPanelIsActive([&](QFileDialog& panel) {
            auto* watch = new QTimer(&panel);
            QObject::connect(watch, &QTimer::timeout, watch, [&panel, &shownWhileTyped, popup, typed] {
                const auto* name = panel.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                if (name && name->text() == typed) shownWhileTyped = popup->currentData().toLongLong();
            });
            watch->start(20);
            desktop::typeIntoFilePanel(panel, typed);
        });
        ASSERT_TRUE(chooseSaveAs(app, pinnet, c.way));
        ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() == nullptr; }));
        ASSERT_TRUE(waitUntil([&] { return pinnet->pinnetView()->exporter().savesDone(); }));
        const QByteArray bytes = contents(dir.filePath(QString::fromLatin1(c.written)));
        EXPECT_TRUE(bytes.startsWith(c.magic)) << bytes.left(8).toHex().toStdString();
        QImage back;
        EXPECT_TRUE(back.loadFromData(bytes));
        EXPECT_EQ(back.size(), picture.size());
        EXPECT_EQ(shownWhileTyped, c.type);
        EXPECT_EQ(defaults.integerForKey(lastType), c.type);
    }
    defaults.removeObjectForKey(lastType);
}

// A save into a folder that is not there, or into a place that cannot hold a file,
// writes nothing and says why in an alert and in the log.
TEST(PictureExportOnTheDesktop, AFailedSaveAsIsToldInAnAlertAndLogged) {
    RunningApplication app(false);
    ASSERT_TRUE(app->menuBar().outlets().mainMenu && QTest::qWaitForWindowExposed(app->mainMenuWindow()));
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("harbour.png"));
    ASSERT_TRUE(gradient(QSize(48, 36)).save(source, "PNG"));
    PinnetWindow* pinnet = openCurrentFile(app, source, QPoint(900, 400));
    ASSERT_TRUE(pinnet);
    orvel::setLogSink(testsupport::captureLog);
    struct Case {
        Way way;
        QString path;
        QString reason;
    };
    const Case cases[] = {
        {Way::FileMenu, dir.filePath(QStringLiteral("missing/photo.png")), QStringLiteral("No such file or directory")},
        // A file where a folder should be: no one may write there, root included.
        {Way::Contextual, source + QStringLiteral("/x.jpg"), QStringLiteral("Not a directory")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        {
            std::lock_guard guard(testsupport::logLock);
            testsupport::logged.clear();
        }
        QString title, told;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        desktop::whenPanelIsActive([&](QFileDialog& panel) { desktop::typeIntoFilePanel(panel, c.path); });
        // The alert comes up once the panel has closed and the write, on a worker, has
        // failed; it is read and answered with Return.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!alert || !alert->isActiveWindow()) return;
            watch.stop();
            title = alert->text();
            told = alert->informativeText();
            icon = alert->icon();
            desktop::photograph(QStringLiteral("save-failed"));
            desktop::xdotoolLater({QStringLiteral("key"), QStringLiteral("Return")});
        });
        watch.start(50);
        ASSERT_TRUE(chooseSaveAs(app, pinnet, c.way));
        EXPECT_TRUE(waitUntil([&] { return !watch.isActive() && QApplication::activeModalWidget() == nullptr; }));
        EXPECT_EQ(title, QStringLiteral("The picture could not be saved as \"%1\".").arg(QFileInfo(c.path).fileName()));
        EXPECT_EQ(told, c.reason);
        EXPECT_EQ(icon, QMessageBox::Warning);
        EXPECT_FALSE(QFileInfo::exists(c.path));
        std::lock_guard guard(testsupport::logLock);
        EXPECT_EQ(testsupport::logged.filter(QStringLiteral("Could not save ")),
                  QStringList{QStringLiteral("Could not save %1: %2").arg(c.path, told)});
    }
    orvel::setLogSink(nullptr);
}

// The panel opens in the folder of the picture's own file (wherever the application was
// started), with its name; a name too long for a file keeps the panel open, an alert
// over it saying so.
TEST(PictureExportOnTheDesktop, SaveAsProposesThePicturesFolderAndSaysWhenANameIsTooLong) {
    RunningApplication app(false);
    ASSERT_TRUE(app->menuBar().outlets().mainMenu && QTest::qWaitForWindowExposed(app->mainMenuWindow()));
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("n8000.png"));
    ASSERT_TRUE(gradient(QSize(48, 36)).save(source, "PNG"));
    ASSERT_NE(QDir::currentPath(), dir.path());
    PinnetWindow* pinnet = openCurrentFile(app, source, QPoint(900, 400));
    ASSERT_TRUE(pinnet);
    orvel::UserDefaults::standardUserDefaults().removeObjectForKey(lastType);

    QString folder, name, alertTitle;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool stayed = false;
    const QString tooLong = QString(260, u'n') + QStringLiteral(".png");
    desktop::whenPanelIsActive([&](QFileDialog& panel) {
        folder = panel.directory().absolutePath();
        const auto* field = panel.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        name = field ? field->text() : QString();
        desktop::xdotoolLater({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("type"),
                               QStringLiteral("--delay"), QStringLiteral("2"), tooLong});
        // Return once the name is in; the alert is read and answered with Return; the
        // panel, still there, is cancelled.
        auto* watch = new QTimer(&panel);
        auto stage = std::make_shared<int>(0);
        QObject::connect(watch, &QTimer::timeout, watch, [&, watch, field, stage] {
            QWidget* modal = QApplication::activeModalWidget();
            if (*stage == 0 && field && field->text() == tooLong && !QApplication::activePopupWidget() &&
                modal == &panel) {
                *stage = 1;
                desktop::xdotoolLater({QStringLiteral("key"), QStringLiteral("Return")});
            } else if (auto* alert = qobject_cast<QMessageBox*>(modal); *stage == 1 && alert && alert->isActiveWindow()) {
                *stage = 2;
                alertTitle = alert->text();
                icon = alert->icon();
                desktop::xdotoolLater({QStringLiteral("key"), QStringLiteral("Return")});
            } else if (*stage == 2 && modal == &panel && panel.isActiveWindow()) {
                watch->stop();
                stayed = field->text() == tooLong;
                desktop::xdotoolLater({QStringLiteral("key"), QStringLiteral("Escape")});
            }
        });
        watch->start(50);
        // A panel left open by a failed step is cancelled, so that the test ends.
        QTimer::singleShot(15000, &panel, [&panel] { panel.reject(); });
    });
    ASSERT_TRUE(chooseSaveAs(app, pinnet, Way::FileMenu));
    EXPECT_TRUE(waitUntil([] { return QApplication::activeModalWidget() == nullptr; }, 20000));
    EXPECT_EQ(folder, dir.path());
    EXPECT_EQ(name, QStringLiteral("n8000.jpg"));  // the last format chosen, JPEG when none was
    EXPECT_EQ(alertTitle, QStringLiteral("This name is too long for a file."));
    EXPECT_EQ(icon, QMessageBox::Warning);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("n8000.png")});
}

// A title holding a "/" (typed in the inspector, or given by another program) is
// proposed as one name, in the picture's folder, not as a path into a folder of that
// name.
TEST(PictureExportOnTheDesktop, SaveAsProposesATitleWithASlashAsOneName) {
    RunningApplication app(false);
    ASSERT_TRUE(app->menuBar().outlets().mainMenu && QTest::qWaitForWindowExposed(app->mainMenuWindow()));
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("harbour.png"));
    ASSERT_TRUE(gradient(QSize(48, 36)).save(source, "PNG"));
    PinnetWindow* pinnet = openCurrentFile(app, source, QPoint(900, 400));
    ASSERT_TRUE(pinnet);
    pinnet->setWindowTitle(QStringLiteral("My desk: one/two.png"));
    orvel::UserDefaults::standardUserDefaults().setInteger(4, lastType);
    QString folder, name;
    desktop::whenPanelIsActive([&](QFileDialog& panel) {
        folder = panel.directory().absolutePath();
        const auto* field = panel.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        name = field ? field->text() : QString();
        desktop::xdotoolLater({QStringLiteral("key"), QStringLiteral("Return")});
    });
    ASSERT_TRUE(chooseSaveAs(app, pinnet, Way::Contextual));
    ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() == nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return pinnet->pinnetView()->exporter().savesDone(); }));
    EXPECT_EQ(folder, dir.path());
    EXPECT_EQ(name, QStringLiteral("My desk: one:two.png"));
    EXPECT_TRUE(contents(dir.filePath(QStringLiteral("My desk: one:two.png"))).startsWith("\x89PNG"));
    orvel::UserDefaults::standardUserDefaults().removeObjectForKey(lastType);
}

}  // namespace picture_export_test
