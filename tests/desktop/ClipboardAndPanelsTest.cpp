// The clipboard as other X clients see it (xclip), combo-box lists closed by real
// keys and clicks, and the file panels answered with real input (xdotool).
#include "DesktopSupport.h"
#include "MenuDriving.h"
#include "OtherClients.h"

#include "support/ChildProcesses.h"
#include "support/PictureBytes.h"

#include "opening/GlimmerdeckServer.h"
#include "opening/PictureLoaders.h"

#include "images/ImageLoading.h"
#include "interface/ComboBoxHistory.h"
#include "interface/FilePanels.h"
#include "interface/Pasteboard.h"
#include "platform/UserDefaults.h"
#include "richtext/RTF.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <csignal>

using desktop::RunningApplication;
using desktop::clipboardAs;
using desktop::waitUntil;
using desktop::whenPanelIsActive;
using desktop::xdotoolLater;

namespace clipboard_and_panels_test {

// The test picture is wider than it is tall, with one blue row above fifteen yellow ones, so a
// swapped size, a flipped image or exchanged red and blue channels all show up in two pixel reads.
QImage stripes() {
    QImage raster(24, 16, QImage::Format_RGB888);
    raster.fill(qRgb(250, 200, 0));
    for (int x = 0; x < 24; ++x) raster.setPixel(x, 0, qRgb(0, 40, 220));
    return raster;
}

// Copies through the application's own pasteboard, then reads back through a separate client, so
// the bytes checked are those that crossed the X selection and not an object still held in this
// process.
TEST(ClipboardOnTheDesktop, ACopiedPictureIsOfferedAsTIFFAndPNG) {
    orvel::Image picture(QSizeF(24, 16));
    picture.addRepresentation(orvel::ImageRep::makeBitmap(stripes()));
    orvel::copyToPasteboard(picture, orvel::Pasteboard::generalPasteboard());

    const std::optional<QByteArray> targets = clipboardAs("TARGETS");
    ASSERT_TRUE(targets);
    // TARGETS lists one format on each line. Splitting first makes the checks match a whole entry,
    // so a longer type that merely contains "image/png" does not count.
    const QList<QByteArray> lines = targets->split('\n');
    EXPECT_TRUE(lines.contains("image/tiff")) << targets->constData();
    EXPECT_TRUE(lines.contains("image/png")) << targets->constData();

    // Both formats must give back exact colours, so an encoding that loses detail would fail here.
    // Column 3 is read in row 0, which is blue, and in row 9, which is yellow.
    for (const char* target : {"image/tiff", "image/png"}) {
        SCOPED_TRACE(target);
        const std::optional<QByteArray> bytes = clipboardAs(target);
        ASSERT_TRUE(bytes);
        const orvel::ImagePtr back = orvel::initWithData(*bytes, false);
        ASSERT_TRUE(back);
        const QImage& raster = orvel::bitmapImageRep(*back)->bitmap();
        EXPECT_EQ(raster.size(), QSize(24, 16));
        EXPECT_EQ(raster.pixel(3, 0), qRgb(0, 40, 220));
        EXPECT_EQ(raster.pixel(3, 9), qRgb(250, 200, 0));
    }
    // A TIFF starts with its byte order and then the number 42, which is the character '*'. "II"
    // means little-endian, so these three bytes pin the byte order as well as the format.
    EXPECT_TRUE(clipboardAs("image/tiff")->startsWith("II*"));
}

TEST(ClipboardOnTheDesktop, AURLWithATitleIsOfferedAsAURIListAndText) {
    const orvel::Url url = orvel::Url::fromString(QStringLiteral("http://cam.example/live.jpg"));
    orvel::copyToPasteboard(url, orvel::Pasteboard::generalPasteboard(), QStringLiteral("Live"));
    // The same address is spelt differently by type: a URI list ends each line with a carriage
    // return and line feed, while the plain text forms carry the bare address with no line end.
    EXPECT_EQ(clipboardAs("text/uri-list"), QByteArray("http://cam.example/live.jpg\r\n"));
    EXPECT_EQ(clipboardAs("text/plain"), QByteArray("http://cam.example/live.jpg"));
    EXPECT_EQ(clipboardAs("UTF8_STRING"), QByteArray("http://cam.example/live.jpg"));
    // The title travels only under its own type here. The three reads above must match exactly, so
    // "Live" leaking into any of them would fail the test.
    EXPECT_EQ(clipboardAs("CorePasteboardFlavorType 0x75726C6E"), QByteArray("Live"));
}

TEST(ClipboardOnTheDesktop, RichTextTravelsAsRTFBetweenClients) {
    QFont serif(QStringLiteral("DejaVu Serif"));
    serif.setPointSizeF(13);
    serif.setWeight(QFont::Bold);
    // The first run has a font and the second has no attributes, so the RTF must end the bold run
    // as well as start it. The accented letter fits in Latin-1 but the euro sign does not, which
    // exercises both ways of writing a character beyond ASCII.
    orvel::AttributedString text(QStringLiteral("Caf\u00E9 \u20AC"),
                                 {{orvel::FontAttributeName, QVariant::fromValue(serif)}});
    text.append(orvel::AttributedString(QStringLiteral(" plain"), {}));
    orvel::copyToPasteboard(text, orvel::Pasteboard::generalPasteboard());
    const std::optional<QByteArray> targets = clipboardAs("TARGETS");
    ASSERT_TRUE(targets);
    EXPECT_TRUE(targets->split('\n').contains("text/rtf")) << targets->constData();
    const std::optional<QByteArray> rtf = clipboardAs("text/rtf");
    ASSERT_TRUE(rtf);
    EXPECT_EQ(orvel::initWithRTF(*rtf), text) << rtf->constData();

    // Another client owns the clipboard with RTF of its own.
    QProcess owner;
    // With -quiet xclip stays in the foreground instead of forking, so this QProcess is the
    // clipboard's owner itself and killing it later really gives the selection up.
    owner.start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                                          QStringLiteral("clipboard"), QStringLiteral("-t"),
                                          QStringLiteral("text/rtf"), QStringLiteral("-i")});
    ASSERT_TRUE(owner.waitForStarted(5000));
    owner.write("{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Serif;}}\\f0\\fs24 from {\\b xclip} \\'e9}");
    // xclip reads its input to the end before it offers anything, so without this close it would
    // go on waiting and the wait below would time out.
    owner.closeWriteChannel();
    // The format alone proves nothing, because the copy made earlier in this test offered text/rtf
    // too. Losing ownership is what shows that the other client has taken over.
    EXPECT_TRUE(waitUntil([] {
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        return mime && mime->hasFormat(QStringLiteral("text/rtf")) && !QGuiApplication::clipboard()->ownsClipboard();
    }));
    const std::optional<orvel::AttributedString> pasted =
        orvel::attributedStringFromPasteboard(&orvel::Pasteboard::generalPasteboard());
    ASSERT_TRUE(pasted);
    // The space after \fs24 and the one after \b only end those control words and are not text.
    // The escape \'e9 is a byte in code page 1252, named in the header, and reads as an accented
    // e.
    EXPECT_EQ(pasted->string(), QStringLiteral("from xclip \u00E9"));
    // "from " fills positions 0 to 4, so position 5 is the "x" of "xclip", the first character
    // inside the bold group.
    const std::optional<QFont> bold = orvel::valueOf<QFont>(pasted->attributesAt(5).value(orvel::FontAttributeName));
    ASSERT_TRUE(bold);
    EXPECT_GE(bold->weight(), QFont::Bold);
    owner.kill();
    owner.waitForFinished(2000);
}

// Another client's picture bytes reach only the decoder their first bytes name: Qt's own
// conversion would try every decoder on them (an X bitmap behind a comment, which no
// signature names, is read by the X bitmap decoder that finds it; a compressed SVG of any
// length is inflated whole).
TEST(ClipboardOnTheDesktop, AnotherClientsPictureBytesAreReadOnlyByTheDecoderTheyName) {
    // Eight pixels fit in one byte, so a bitmap 8 wide and 2 high needs exactly the two bytes
    // given. The third case reuses this text unchanged behind a comment, so the comment is the
    // sole difference between a picture and none.
    const QByteArray xbm = "#define x_width 8\n#define x_height 2\nstatic char x_bits[] = {\n0x01, 0x02 };\n";
    struct Case {
        const char* name;
        QByteArray bytes;
        QSize pixels;  // 0 x 0: no picture
    } cases[] = {
        {"a png", testsupport::encodedPicture(24, 16), {24, 16}},
        {"an x bitmap", xbm, {8, 2}},
        {"an x bitmap behind a comment", "/* made by hand */\n" + xbm, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess owner;
        // All the cases are offered as image/png, whatever they hold. The X bitmap must still come
        // back as 8 x 2, so the decoder has to follow from the bytes and not from the announced
        // type.
        owner.start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                                              QStringLiteral("clipboard"), QStringLiteral("-t"),
                                              QStringLiteral("image/png"), QStringLiteral("-i")});
        ASSERT_TRUE(owner.waitForStarted(5000));
        owner.write(c.bytes);
        owner.closeWriteChannel();
        EXPECT_TRUE(waitUntil([] {
            const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
            return mime && mime->hasFormat(QStringLiteral("image/png")) && !QGuiApplication::clipboard()->ownsClipboard();
        }));
        // The picture has to be read while xclip still runs, since an X selection is served by its
        // owner on request. A null QImage has the size 0 x 0, which is what the last case expects.
        EXPECT_EQ(orvel::Pasteboard::generalPasteboard().image().size(), c.pixels);
        owner.kill();
        owner.waitForFinished(2000);
    }
}

TEST(ClipboardOnTheDesktop, PastingAPictureFilesURLFromAnotherClientOpensOnePinnet) {
    RunningApplication app(false);
    // Stopping the application's timer keeps its ticks from changing the queue of views before the
    // test has counted it. The accessor returns a const reference, hence the cast.
    const_cast<QTimer&>(app->timer()).stop();
    QTemporaryDir dir;
    // The space in the name matters: it travels as %20 in the URI list and has to be turned back
    // before the file can be found.
    const QString file = dir.filePath(QStringLiteral("pasted picture.png"));
    ASSERT_TRUE(stripes().save(file, "PNG"));

    // xclip owns the clipboard, in the foreground, until it is ended.
    QProcess owner;
    owner.start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                                          QStringLiteral("clipboard"), QStringLiteral("-t"),
                                          QStringLiteral("text/uri-list"), QStringLiteral("-i")});
    ASSERT_TRUE(owner.waitForStarted(5000));
    owner.write(QUrl::fromLocalFile(file).toEncoded() + "\r\n");
    owner.closeWriteChannel();
    EXPECT_TRUE(waitUntil([] {
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        return mime && mime->hasFormat(QStringLiteral("text/uri-list")) &&
               QGuiApplication::clipboard()->ownsClipboard() == false;
    }));

    app->openPasteboard();
    // The picture is loaded by a worker, so the queue is read only after the count of running
    // workers has dropped to zero.
    EXPECT_TRUE(waitUntil([&] { return app->loaders().runningWorkers() == 0; }, 20000));
    // The queue is read and emptied under one hold of the registry's lock, and the results are
    // copied out so that the expectations run after it is released.
    app->registry().lock();
    const qsizetype queued = app->registry().viewsToOpen().size();
    // first() must not be called on an empty list, so the size is taken only when exactly one view
    // is queued. Otherwise it stays an invalid QSizeF, which cannot equal 24 x 16, and the size
    // check fails too.
    const QSizeF size = queued == 1 ? app->registry().viewsToOpen().first().view->originalSize() : QSizeF();
    const_cast<QList<glimmerdeck::ViewToOpen>&>(app->registry().viewsToOpen()).clear();
    app->registry().unlock();
    EXPECT_EQ(queued, 1);
    EXPECT_EQ(size, QSizeF(24, 16));
    EXPECT_FALSE(app->takeBeep());

    owner.kill();
    owner.waitForFinished(2000);
}

// Where the File menu's title lies in the menu-bar window, and where its item "Open
// Picture from Clipboard" lies in that menu, as this process lays out the same titles
// and items: the executable's bar and menus are Qt's own, with the same style and fonts.
struct ClipboardItemPlace {
    QRect fileTitle;       // in the bar window
    QPoint clipboardItem;  // from the File menu's top left
};
// Builds the bar and menu in a window that is not shown and asks Qt for their geometry. The
// titles, their order and the shortcut must match the executable's menus: the first title pushes
// File to the right, and the items above push the wanted one down. Change them here whenever the
// menus change, or the clicks land elsewhere.
ClipboardItemPlace clipboardItemPlace() {
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("Glimmerdeck"));
    QMenu* file = window.menuBar()->addMenu(QStringLiteral("File"));
    file->addAction(QStringLiteral("Open..."))->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
    file->addAction(QStringLiteral("Open Folder..."));
    file->addAction(QStringLiteral("Open URL..."));
    QAction* clipboard = file->addAction(QStringLiteral("Open Picture from Clipboard"));
    // The bar has to be laid out before its titles have usable positions, and it is not laid out
    // by being shown here.
    window.menuBar()->adjustSize();
    return {window.menuBar()->actionGeometry(file->menuAction()), file->actionGeometry(clipboard).center()};
}

// A copied file (another program's, on the clipboard as a file list) naming an SVG that
// takes seconds to draw, pasted in the running executable through its menu by the
// pointer: the picture is decoded off the main thread, which meanwhile answers the
// session bus and opens other pictures; the decode is not cut to the main thread's short
// bound; and the termination signal ends the executable at once, the decode with it.
TEST(ClipboardOnTheDesktop, AFilePastedFromTheMenuIsDecodedWhileTheApplicationAnswers) {
    QTemporaryDir home;
    const QString slow = home.filePath(QStringLiteral("slow.svg"));
    {
        // The inner block closes the file at its end, so the whole SVG is on disk before the
        // executable is asked to read it.
        QFile file(slow);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(testsupport::slowSvg(1200));
    }
    const QString small = home.filePath(QStringLiteral("small.png"));
    ASSERT_TRUE(stripes().save(small, "PNG"));

    QProcess app;
    app.setProcessEnvironment(desktop::environmentWithHome(home.path()));
    // Standard output goes straight through to the test's own, while standard error is still
    // captured, which the log check at the end depends on.
    app.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    app.start(QStringLiteral(GLIMMERDECK_EXECUTABLE), {});
    ASSERT_TRUE(app.waitForStarted(10000));
    const qint64 pid = app.processId();
    QStringList bar;
    // The assignment inside the condition keeps the window ids from the poll that succeeded, and
    // the first of them later gives the bar's position on the screen.
    ASSERT_TRUE(waitUntil([&] { return !(bar = desktop::visibleWindows(pid, QStringLiteral("Glimmerdeck"))).isEmpty(); },
                          30000));

    QProcess owner;
    owner.start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                                          QStringLiteral("clipboard"), QStringLiteral("-t"),
                                          QStringLiteral("text/uri-list"), QStringLiteral("-i")});
    ASSERT_TRUE(owner.waitForStarted(5000));
    owner.write(QUrl::fromLocalFile(slow).toEncoded() + "\r\n");
    owner.closeWriteChannel();
    ASSERT_TRUE(waitUntil([] { return clipboardAs("text/uri-list").has_value(); }));

    // File, then its item, with the pointer. The menu opens under its title.
    const ClipboardItemPlace place = clipboardItemPlace();
    const QRect barFrame = desktop::xGeometry(bar.first().toULongLong());
    // Taken before the click, so that the menu can be recognised as a window that was not there.
    const QStringList before = desktop::visibleWindows(pid, QStringLiteral(".*"));
    ASSERT_TRUE(desktop::clickWith(barFrame.topLeft() + place.fileTitle.center(), 1));
    // QRect's bottom is its last row, not the one after it: a title at row 0 that is 20 high has
    // its bottom at 19, so one more pixel gives row 20, where the menu begins.
    const QPoint menuAt = barFrame.topLeft() + place.fileTitle.bottomLeft() + QPoint(0, 1);
    QRect menu;
    ASSERT_TRUE(waitUntil([&] {
        for (const QString& id : desktop::visibleWindows(pid, QStringLiteral(".*"))) {
            if (before.contains(id)) continue;
            // A new window counts as the menu when its corner is within 4 pixels of the expected
            // place, across and down added together, and it is taller than the bar. Two pixels off
            // each way still passes; three and two does not.
            if (const QRect frame = desktop::xGeometry(id.toULongLong());
                (frame.topLeft() - menuAt).manhattanLength() <= 4 && frame.height() > barFrame.height())
                menu = frame;
        }
        return !menu.isEmpty();
    }));
    ASSERT_TRUE(desktop::clickWith(menu.topLeft() + place.clipboardItem, 1));

    // At work on the picture for longer than the main thread would ever wait for it.
    ASSERT_TRUE(waitUntil([&] { return testsupport::decodingProcessesOf(pid) > 0; }, 20000));
    QElapsedTimer decoding;
    decoding.start();
    QDBusMessage call = QDBusMessage::createMethodCall(glimmerdeck::GlimmerdeckServer::serviceName,
                                                       glimmerdeck::GlimmerdeckServer::objectPath,
                                                       glimmerdeck::GlimmerdeckServer::interfaceName,
                                                       QStringLiteral("openFiles"));
    call.setArguments({QStringList{small}});
    QElapsedTimer asking;
    asking.start();
    // The call blocks this process, so the time measured covers the application's whole answer.
    // Were the main thread busy with the slow picture, the reply would have to wait for it and
    // miss the one second bound.
    const QDBusMessage answer = QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
    const qint64 answeredIn = asking.elapsed();
    std::printf("the bus call was answered in %lld ms while the pasted picture decoded\n", answeredIn);
    EXPECT_EQ(answer.type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(answer.arguments().value(0), QVariant(true));
    EXPECT_LT(answeredIn, 1000);
    EXPECT_TRUE(waitUntil([&] { return !desktop::visibleWindows(pid, QStringLiteral("small.png")).isEmpty(); }, 10000));
    // Tops the decode's time up to at least 600 ms since it was first seen. After 250 ms it waits
    // 350 more; after 900 the difference is negative and max turns it into no wait.
    QTest::qWait(int(std::max<qint64>(0, 600 - decoding.elapsed())));
    EXPECT_GT(testsupport::decodingProcessesOf(pid), 0) << "the pasted picture's decode was cut short";

    // The process ids are noted before the signal is sent, because once the parent has gone its
    // children can no longer be looked up through it.
    const QList<qint64> decoders = testsupport::decoderProcessesOf(pid);
    QElapsedTimer quitting;
    quitting.start();
    app.terminate();
    ASSERT_TRUE(waitUntil([&] { return app.state() == QProcess::NotRunning; }, 20000));
    std::printf("quit in %lld ms while the pasted picture decoded\n", quitting.elapsed());
    EXPECT_LT(quitting.elapsed(), 3000);
    // terminate() sends SIGTERM, whose default action would be reported as a crash exit. A normal
    // exit with code 0 therefore shows that the executable handled the signal and ended by itself.
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    const QString log = QString::fromUtf8(app.readAllStandardError());
    EXPECT_FALSE(log.contains(QStringLiteral("did not end"))) << qPrintable(log);
    // On Linux a process has an entry under /proc for as long as it exists, so a vanished entry
    // means that decoder is gone. Each one gets up to 2 seconds.
    for (const qint64 decoder : decoders)
        EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(QStringLiteral("/proc/%1").arg(decoder)); }, 2000));
    owner.kill();
    owner.waitForFinished(2000);
}

TEST(ComboBoxesOnTheDesktop, ListsClosedByEscapeOrAClickOutsideLeaveNoneOpen) {
    QWidget window;
    window.setGeometry(200, 200, 300, 200);
    auto* layout = new QVBoxLayout(&window);
    auto* box = new QComboBox;
    auto* twin = new QComboBox;
    for (QComboBox* b : {box, twin}) {
        b->addItems({QStringLiteral("http://a.example/"), QStringLiteral("http://b.example/")});
        layout->addWidget(b);
    }
    layout->addStretch();
    // One delegate serves both boxes, so anyComboBoxVisible() answers for the pair, while
    // isComboBoxVisible() has to tell which of the two is open.
    orvel::ComboBoxDelegate delegate;
    orvel::setDelegate(*box, &delegate);
    orvel::setDelegate(*twin, &delegate);
    window.show();
    window.activateWindow();
    // Real key presses go to the window that has the focus, so nothing is sent until this one is
    // active.
    ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow(); }));

    const QPoint onBox = box->mapToGlobal(box->rect().center());
    // The stretch keeps both boxes at the top, which leaves this point, 20 pixels above the
    // window's lower edge, clear of them.
    const QPoint outside = window.mapToGlobal(QPoint(150, 180));
    const struct {
        const char* name;
        QStringList close;
    } ways[] = {
        {"Escape", {QStringLiteral("key"), QStringLiteral("Escape")}},
        {"a click outside", desktop::clickSteps(outside)},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        // No modal loop blocks this test, so xdotool can run to its end here. The panel tests
        // below have to schedule their input beforehand instead.
        ASSERT_TRUE(desktop::run(QStringLiteral("xdotool"), desktop::clickSteps(onBox)));
        ASSERT_TRUE(waitUntil([&] { return delegate.anyComboBoxVisible(); }));
        EXPECT_TRUE(delegate.isComboBoxVisible(box));
        EXPECT_FALSE(delegate.isComboBoxVisible(twin));  // equal in value, not the same box
        ASSERT_TRUE(desktop::run(QStringLiteral("xdotool"), way.close));
        EXPECT_TRUE(waitUntil([&] { return !delegate.anyComboBoxVisible(); }));
        // Looks at the list's own window as well, so a delegate that merely forgot an open list
        // would not pass.
        EXPECT_FALSE(box->view()->window()->isVisible());
    }
}

TEST(FilePanelsOnTheDesktop, TheSavePresetRemembersTheChosenFolderOnlyAfterOK) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("a/b"));
    ASSERT_TRUE(QDir().mkpath(folder));
    orvel::UserDefaults& defaults = orvel::UserDefaults::standardUserDefaults();
    const QString key = QStringLiteral("SaveFolderTest");
    // A known value that differs from the folder chosen later lets the test tell an untouched key
    // from a rewritten one.
    defaults.setString(QStringLiteral("/nowhere/before"), key);

    // Cancel leaves the key alone.
    {
        auto panel = orvel::savePanelWithTitle(QStringLiteral("Save Picture"), QStringLiteral("Save"), QStringLiteral("png"));
        // The input is arranged before the panel runs, because runModalForDirectoryKey returns
        // only once the panel has closed.
        whenPanelIsActive([](QFileDialog&) { xdotoolLater({QStringLiteral("key"), QStringLiteral("Escape")}); });
        EXPECT_EQ(orvel::runModalForDirectoryKey(*panel, key, QStringLiteral("c.png")), orvel::PanelCancelButton);
        EXPECT_EQ(defaults.stringForKey(key), u"/nowhere/before");
    }
    // A name typed without its type gets it; the folder of the chosen file is stored.
    auto panel = orvel::savePanelWithTitle(QStringLiteral("Save Picture"), QStringLiteral("Save"), QStringLiteral("png"));
    EXPECT_EQ(panel->windowTitle(), u"Save Picture");
    const QString typed = folder + QStringLiteral("/c");
    // A full path is typed, so the file lands in a/b whatever folder the panel opened in. The
    // stored value must then be that folder alone, without the "c.png" at its end.
    whenPanelIsActive([&](QFileDialog& shown) { desktop::typeIntoFilePanel(shown, typed); });
    EXPECT_EQ(orvel::runModalForDirectoryKey(*panel, key, QStringLiteral("c.png")), orvel::PanelOKButton);
    EXPECT_EQ(panel->selectedFiles(), QStringList{folder + QStringLiteral("/c.png")});
    EXPECT_EQ(defaults.stringForKey(key), folder);
}

// A typed name keeps the required type in any case; any other extension keeps its place
// and gets the required one after it, in both save panels.
TEST(FilePanelsOnTheDesktop, ANameEndingInAnotherExtensionGetsTheRequiredOne) {
    QTemporaryDir dir;
    struct Case {
        const char* typed;
        const char* chosen;
    };
    const Case cases[] = {{"a", "a.png"}, {"b.PNG", "b.PNG"}, {"c.gif", "c.gif.png"}, {"d.e.jpg", "d.e.jpg.png"}};
    for (const bool asks : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.typed) + (asks ? " (asks)" : " (replaces)"));
            // The two factories return different pointer types, and both branches of the
            // conditional need a common one, so the second result is wrapped as a QFileDialog
            // pointer.
            std::unique_ptr<QFileDialog> panel =
                asks ? orvel::savePanelWithTitle(QString(), QString(), QStringLiteral("png"))
                     : std::unique_ptr<QFileDialog>(
                           orvel::SavePanelWithoutOverwriteAlert::savePanelWithTitle(QString(), QString(), QStringLiteral("png")));
            const QString typed = dir.filePath(QString::fromLatin1(c.typed));
            // Capturing the name by reference is sound because the modal call below ends before
            // the name goes out of scope.
            whenPanelIsActive([&](QFileDialog& shown) { desktop::typeIntoFilePanel(shown, typed); });
            EXPECT_EQ(orvel::runModalForDirectory(*panel, dir.path(), QStringLiteral("x.png")), orvel::PanelOKButton);
            EXPECT_EQ(panel->selectedFiles(), QStringList{dir.filePath(QString::fromLatin1(c.chosen))});
        }
    }
}

TEST(FilePanelsOnTheDesktop, TheNoAlertPanelReplacesAFileWithoutAQuestion) {
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("existing.png"));
    // The file must really exist, or there would be nothing to replace and no reason for a
    // question. Return then accepts the suggested name as it stands.
    ASSERT_TRUE(stripes().save(existing, "PNG"));
    auto panel = orvel::SavePanelWithoutOverwriteAlert::savePanelWithTitle(QString(), QString(), QStringLiteral("png"));
    bool asked = false;
    whenPanelIsActive([&](QFileDialog&) { xdotoolLater({QStringLiteral("key"), QStringLiteral("Return")}); });
    // A question would be a second modal window over the panel.
    QTimer watch;
    // The timer fires inside the panel's modal loop. If a question does appear, closing it and
    // rejecting the panel lets the modal call return, so the test fails instead of hanging.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != panel.get()) {
            asked = true;
            modal->close();
            panel->reject();
        }
    });
    watch.start(20);
    EXPECT_EQ(orvel::runModalForDirectory(*panel, dir.path(), QStringLiteral("existing.png")), orvel::PanelOKButton);
    EXPECT_FALSE(asked);
    EXPECT_EQ(panel->selectedFiles(), QStringList{existing});
}

TEST(FilePanelsOnTheDesktop, TheFolderPresetReturnsTwoFoldersChosenTogether) {
    QTemporaryDir dir;
    // The folder "two" is left unchosen, so a result holding everything in the directory would be
    // caught.
    for (const char* name : {"one", "two", "three"}) ASSERT_TRUE(QDir(dir.path()).mkdir(QString::fromLatin1(name)));
    auto panel = orvel::openPanelForSelectingMultipleFolders();
    whenPanelIsActive([&](QFileDialog& shown) {
        // Chooses "one", then "three" with Control held, once both are listed, and
        // presses the panel's button.
        auto* poll = new QTimer(&shown);
        // The file dialog fills its list in the background, so the rows are looked for on each
        // tick until they are there. The timer belongs to the dialog and goes away with it.
        QObject::connect(poll, &QTimer::timeout, poll, [poll, &shown] {
            QAbstractItemView* view = nullptr;
            // The dialog holds both a list and a tree view and shows one at a time. Only the
            // visible one has positions that can be clicked.
            for (const char* name : {"listView", "treeView"}) {
                auto* candidate = shown.findChild<QAbstractItemView*>(QLatin1String(name));
                if (candidate && candidate->isVisible()) view = candidate;
            }
            if (!view) return;
            QPoint centres[2];
            int found = 0;
            const QModelIndex root = view->rootIndex();
            for (int row = 0; row < view->model()->rowCount(root); ++row) {
                const QModelIndex index = view->model()->index(row, 0, root);
                const QString name = index.data().toString();
                const QRect rect = view->visualRect(index);
                // A row that has no place on the screen yet is skipped. The count starts again on
                // each tick, so both folders must be found in the same pass before anything is
                // clicked.
                if (rect.isEmpty()) continue;
                if (name == u"one") centres[0] = view->viewport()->mapToGlobal(rect.center()), ++found;
                if (name == u"three") centres[1] = view->viewport()->mapToGlobal(rect.center()), ++found;
            }
            if (found < 2) return;
            // Stopped before the clicks are scheduled, so that a later tick cannot queue the same
            // steps twice.
            poll->stop();
            auto* buttons = shown.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            QPushButton* choose = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
            if (!choose) return;
            const QPoint button = choose->mapToGlobal(choose->rect().center());
            // All the steps go to xdotool as one sequence, which fixes their order. Control is
            // down only around the second click: it adds "three" to the selection instead of
            // replacing "one", and it is released before the button is pressed.
            QStringList steps = desktop::clickSteps(centres[0]);
            steps += {QStringLiteral("keydown"), QStringLiteral("ctrl")};
            steps += desktop::clickSteps(centres[1]);
            steps += {QStringLiteral("keyup"), QStringLiteral("ctrl")};
            steps += desktop::clickSteps(button);
            xdotoolLater(steps);
        });
        poll->start(50);
    });
    ASSERT_EQ(orvel::runModalForDirectory(*panel, dir.path(), QString()), orvel::PanelOKButton);
    QStringList chosen = panel->selectedFiles();
    // Sorted so that the comparison does not depend on the order in which the panel reports the
    // folders.
    chosen.sort();
    EXPECT_EQ(chosen, (QStringList{dir.filePath(QStringLiteral("one")), dir.filePath(QStringLiteral("three"))}));
}

}  // namespace clipboard_and_panels_test
