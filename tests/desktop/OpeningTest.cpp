#include "DesktopSupport.h"
#include "OtherClients.h"

#include "opening/PictureLoaders.h"
#include "panels/InspectorPanel.h"
#include "pinnet/ImageView.h"
#include "pinnet/PinnetWindow.h"
#include "PinnetDelegate.h"
#include "settings/Preferences.h"

#include "images/ImageLoading.h"
#include "platform/FileNames.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

#include <gtest/gtest.h>

#include <cstdio>

using namespace glimmerdeck;
using desktop::RunningApplication;
using desktop::waitUntil;

namespace opening_test {

// The views the loaders queued, taken out of the queue once every loader has ended.
// The timer is stopped in these tests, so nothing else takes them.
QList<ViewToOpen> takeQueued(RunningApplication& app) {
    EXPECT_TRUE(waitUntil([&] { return app->loaders().runningWorkers() == 0; }, 20000));
    app->registry().lock();
    QList<ViewToOpen> queued = app->registry().viewsToOpen();
    const_cast<QList<ViewToOpen>&>(app->registry().viewsToOpen()).clear();
    app->registry().unlock();
    return queued;
}

TEST(OpeningOnTheDesktop, PastingOpensTheClipboardsPictureAndBeepsWithoutOne) {
    RunningApplication app(false);
    const_cast<QTimer&>(app->timer()).stop();
    QImage picture(30, 20, QImage::Format_ARGB32);
    picture.fill(qRgba(0, 120, 240, 200));
    QGuiApplication::clipboard()->setImage(picture);
    app->openPasteboard();
    auto queued = takeQueued(app);
    ASSERT_EQ(queued.size(), 1);
    EXPECT_EQ(queued[0].view->originalSize(), QSizeF(30, 20));
    EXPECT_TRUE(queued[0].view->originalURL().isNull());
    EXPECT_EQ(queued[0].state->value(StateKey::URL).toString(), QString(""));
    EXPECT_FALSE(app->takeBeep());

    QGuiApplication::clipboard()->setText(QStringLiteral("no picture"));
    app->openPasteboard();
    EXPECT_TRUE(takeQueued(app).isEmpty());
    EXPECT_TRUE(app->takeBeep());
}

TEST(OpeningOnTheDesktop, NewPicturesCascadeFromTheTopLeftOfTheMainScreen) {
    RunningApplication app(false);
    // Just under the menu-bar window, once the window manager has framed it: it then
    // reaches deeper than 40 points under the top.
    const double top = desktop::menuBarBottom(*app);
    const_cast<QTimer&>(app->timer()).stop();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("p.png"));
    ASSERT_TRUE(QImage(QSize(50, 30), QImage::Format_RGB888).save(file, "PNG"));
    Preferences::sharedPreferences().setInitialSizeOfImages(InitialSizePixels);
    // A cascade left from earlier windows: the first loader onto the empty desktop
    // starts it again; the second, with a view queued, goes on from there.
    app->registry().lock();
    app->registry().cascade().windowIndex = 7;
    app->registry().cascade().windowOffset = 60;
    app->registry().unlock();

    app->loadFile(file, QString(), true, 0, QString(), false);
    ASSERT_TRUE(waitUntil([&] { return app->loaders().runningWorkers() == 0; }, 20000));
    app->loadFile(file, QString(), true, 0, QString(), false);
    const auto queued = takeQueued(app);
    ASSERT_EQ(queued.size(), 2);
    const ScreenSnapshot screen = app->mainScreen();
    ASSERT_LT(top, screen.frame.y() + screen.frame.height() - 40);
    EXPECT_EQ(queued[0].origin,
              QPointF(screen.frame.x() + 20, top - 30));
    EXPECT_EQ(queued[1].origin,
              QPointF(screen.frame.x() + 40, top - 20 - 30));
    EXPECT_EQ(queued[1].size, QSizeF(50, 30));
}

TEST(OpeningOnTheDesktop, AWindowOpenedWithAURLIsFoundByItsTextOrPath) {
    RunningApplication app(false);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("shown.png"));
    ASSERT_TRUE(QImage(QSize(8, 8), QImage::Format_RGB888).save(file, "PNG"));
    const orvel::Url url = orvel::Url::fromString(QStringLiteral("file://") + file);
    auto view = ImageView::initWithSize(QSizeF(8, 8), orvel::initWithContentsOfFile(file, true), {}, false, url, url,
                                        false, QString(), QString(), std::nullopt, false, 1, false, false);
    ASSERT_TRUE(view);
    auto* window = new PinnetWindow(view);
    app->registry().lock();
    app->registry().registerWindow(window);
    app->registry().unlock();

    struct Case {
        QString text;
        bool exists;
    };
    const Case cases[] = {
        {url.absoluteString(), true},
        {file, true},  // a path is the same file URL
        {dir.filePath(QStringLiteral("other.png")), false},
        {QStringLiteral(".shown.png"), false},  // forms no URL
        {QString(), false},
    };
    for (const Case& c : cases) EXPECT_EQ(app->registry().existsWindowWithStringURL(c.text), c.exists) << qPrintable(c.text);

    app->registry().lock();
    app->registry().removeWindow(window);
    app->registry().releaseWindows();
    app->registry().unlock();
}

// A name that is not UTF-8 is shown in one form wherever it is shown: a replacement
// character for each stray byte, as Qt's panels and other programs show it, in the title
// the window manager is given (as UTF-8), the Window menu and the inspector.
TEST(OpeningOnTheDesktop, ANameThatIsNotUTF8IsShownAlikeInTheTitleTheWindowMenuAndTheInspector) {
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain.png"));
    ASSERT_TRUE(QImage(QSize(30, 20), QImage::Format_RGB888).save(plain, "PNG"));
    const QByteArray bytes = QFile::encodeName(dir.path()) + "/bad\xff\xfe.png";
    ASSERT_EQ(std::rename(QFile::encodeName(plain).constData(), bytes.constData()), 0);
    const auto remove = qScopeGuard([&] { std::remove(bytes.constData()); });  // a name Qt cannot reach
    RunningApplication app(false);
    PinnetWindow* window = desktop::openFile(app, orvel::decodeFileName(bytes), QPoint(700, 400));
    ASSERT_TRUE(window);
    const QString shown = QStringLiteral("bad\uFFFD\uFFFD.png");
    EXPECT_EQ(desktop::xProperty(window->winId(), "_NET_WM_NAME"), shown.toUtf8());
    const auto* entry = window->findChild<QAction*>(QStringLiteral("windowsMenuEntry"), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->text(), shown);
    const InspectorOutlets& ui = app->inspector().controls();
    app->orderFrontInspectorPanel();
    EXPECT_TRUE(waitUntil([&] { return ui.infoTitle->text() == shown; })) << qPrintable(ui.infoTitle->text());
}

namespace {

// Answers the next open panel the application runs as a person does, once it is up with
// the keys: the path typed into its name field and Return, or Escape. Answered earlier,
// the answer races with the panel taking the keys: a name field that has them is not
// filled by the panel's own selection.
void answerNextPanel(const QString& choice) {
    desktop::whenPanelIsActive([choice](QFileDialog& panel) {
        if (choice.isNull())
            desktop::xdotoolLater({QStringLiteral("key"), QStringLiteral("Escape")});
        else
            desktop::typeIntoFilePanel(panel, choice);
    });
}

}  // namespace

TEST(OpeningOnTheDesktop, TheOpenPanelsOpenFilesAndFoldersAndCancelOpensNothing) {
    RunningApplication app(false);
    const_cast<QTimer&>(app->timer()).stop();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("chosen.png"));
    ASSERT_TRUE(QImage(QSize(11, 7), QImage::Format_RGB888).save(file, "PNG"));
    const QString folder = dir.filePath(QStringLiteral("show"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QImage(QSize(5, 5), QImage::Format_RGB888).save(folder + QStringLiteral("/one.png"), "PNG"));

    answerNextPanel(file);
    app->openFile();
    answerNextPanel(folder);
    app->openPath();
    answerNextPanel(QString());
    app->openFile();
    const auto queued = takeQueued(app);
    ASSERT_EQ(queued.size(), 2);
    QStringList urls;
    for (const auto& q : queued) urls.append(q.state->value(StateKey::URL).toString());
    urls.sort();
    EXPECT_EQ(urls, (QStringList{file, folder}));
}

}  // namespace opening_test
