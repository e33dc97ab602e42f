/*
 * Runs the application's update action against a version list served from the loopback server and
 * checks the message box it brings up. A temporary Info.plist makes the running version 1 and
 * points the check at that server. For each case the list is replaced, the action is started from
 * the event loop, and a repeating timer looks for the box, notes what it shows and has xdotool
 * click a button. The notes are compared after the action has returned, which it does only once
 * the box is closed.
 */
#include "DesktopSupport.h"

#include "PinnetDelegate.h"

#include "files-urls/BundleExtensions.h"
#include "support/LoopbackHttpServer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

using namespace glimmerdeck;
using desktop::waitUntil;

namespace update_check_test {

// The version is escaped so that "<b>2.0</b>" reaches the parser as text within the string and not
// as XML elements of its own. The download host ends in .invalid, a name reserved never to
// resolve.
std::string updateList(const char* version) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                       "<key>Glimmerdeck</key><string>") +
           QString::fromUtf8(version).toHtmlEscaped().toStdString() +
           "</string><key>Download</key><string>https://downloads.glimmerdeck.invalid/get</string>"
           "</dict></plist>";
}

// What the panel showed, and the button the pointer then pressed.
struct Panel {
    QString title, message;
    // Both start as AutoText, so a label that was never found fails the plain text checks.
    Qt::TextFormat titleFormat = Qt::AutoText, messageFormat = Qt::AutoText;
    QStringList buttons;
};

// The application's update action shows its panels as plain text, whatever the list
// holds, and the button the user presses ends them.
TEST(UpdateCheckOnTheDesktop, TheActionsPanelsShowTextAndTheClickedButtonClosesThem) {
    testsupport::LoopbackHttpServer server;
    QTemporaryDir resources;
    ASSERT_TRUE(orvel::writePropertyListToFile(
        QVariantMap{{"CFBundleName", "Glimmerdeck"},
                    {"CFBundleVersion", "1"},
                    {"CFBundleShortVersionString", "1.0"},
                    {orvel::UpdateListURLKey, QString::fromStdString(server.url("/Updates.plist"))}},
        resources.filePath("Info.plist")));
    // Removed before the bundle is set up, so that nothing kept there from earlier can take part.
    QFile::remove(orvel::Bundle::defaultUserInfoPath());
    orvel::Bundle::setMainBundleResourcePath(resources.path());
    PinnetDelegate delegate;

    // A version of almost a megabyte, within the list's size: no list of ours.
    const std::string huge(1000000, '9');
    // The cases hold a pointer into the long string above, which therefore has to outlive them.
    const struct {
        const char* listed;
        const char* press;
        QString title, message;
        QStringList buttons;
    } cases[] = {
        {"<b>2.0</b>", "Cancel", "A New Version is Available",
         "A new version of Glimmerdeck is available (<b>2.0</b>). Would you like to download the new version now?",
         {"Download", "Cancel"}},
        {"1", "OK", "Your software is up-to-date", "You are running Glimmerdeck 1. No newer version was found.", {"OK"}},
        {huge.c_str(), "OK", "Your software is up-to-date", "You are running Glimmerdeck 1. No newer version was found.",
         {"OK"}},
    };
    for (const auto& c : cases) {
        // Cut to 20 characters, or a failure in the last case would print a million digits.
        SCOPED_TRACE(std::string(c.listed).substr(0, 20));
        server.answer("/Updates.plist", testsupport::HttpAnswer::ok(updateList(c.listed), "application/xml"));
        Panel shown;
        bool pressed = false, finished = false;
        // The panel runs its own event loop: it is watched and answered from a timer.
        QTimer watch;
        watch.setInterval(50);
        QElapsedTimer clock;
        clock.start();
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // A click that never arrives must not hold the test in the panel's loop.
            if (box && clock.elapsed() > 15000) box->done(-1);
            // A click before the window is exposed would miss it. Once one is sent, later ticks do
            // no more than watch the time limit, which at 15 seconds comes before the 20 the test
            // waits.
            if (pressed || !box || !box->windowHandle() || !box->windowHandle()->isExposed()) return;
            shown.title = box->text();
            shown.titleFormat = box->textFormat();
            // The name Qt gives the label of the informative text; asking the label tells how the
            // text is really drawn.
            if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
                shown.message = label->text();
                shown.messageFormat = label->textFormat();
            }
            QAbstractButton* target = nullptr;
            // A tick that finds no matching button is followed by another, which would list the
            // buttons twice.
            shown.buttons.clear();
            for (QAbstractButton* button : box->buttons()) {
                shown.buttons.append(button->text());
                if (button->text() == QLatin1String(c.press)) target = button;
            }
            if (!target) return;
            // Set before the click goes out, so that the next tick, 50 ms on, does not send a
            // second one.
            pressed = true;
            const QPoint at = target->mapToGlobal(target->rect().center());
            // Detached, because the box's loop must keep running to receive the click.
            QProcess::startDetached(QStringLiteral("xdotool"),
                                    {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                                     QStringLiteral("click"), QStringLiteral("1")});
        });
        watch.start();
        // The action blocks until its box is closed, so it is queued to run inside the wait below,
        // with the timer already going.
        QTimer::singleShot(0, [&] {
            EXPECT_TRUE(delegate.sendAction(QStringLiteral("checkForUpdate:"), nullptr));
            finished = true;
        });
        EXPECT_TRUE(waitUntil([&] { return finished; }, 20000));
        watch.stop();
        EXPECT_TRUE(pressed);
        EXPECT_EQ(shown.title.toStdString(), c.title.toStdString());
        EXPECT_EQ(shown.message.toStdString(), c.message.toStdString());
        EXPECT_EQ(shown.titleFormat, Qt::PlainText);
        EXPECT_EQ(shown.messageFormat, Qt::PlainText);
        EXPECT_EQ(shown.buttons.join(u'|').toStdString(), c.buttons.join(u'|').toStdString());
    }
    // The path is global and the temporary folder goes away with this test, so the usual resources
    // are put back.
    orvel::Bundle::setMainBundleResourcePath(QStringLiteral(GLIMMERDECK_SOURCE_RESOURCES));
}

}  // namespace update_check_test
