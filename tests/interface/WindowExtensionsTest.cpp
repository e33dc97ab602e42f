#include "interface/WindowExtensions.h"

#include "support/SolidImages.h"

#include "images/Image.h"
#include "interface/FrameAutosave.h"
#include "platform/Bundle.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "support/OffscreenApplication.h"

#include <QApplication>
#include <QDialog>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPixmap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <vector>

using namespace orvel;

using testsupport::solidImage;

namespace window_extensions_test {

// The user defaults live in a private config folder for the whole program.
void privateConfig() {
    static QTemporaryDir dir;
    static const bool done = [] {
        qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
        return true;
    }();
    (void)done;
}

class WindowExtensionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        privateConfig();
        fixtures::ensureOffscreenApplication();
    }
};

TEST_F(WindowExtensionsTest, SavedFramesCountOnlyWithASize) {
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setString(QStringLiteral("10 20 0 300 0 0 1440 877 "), QStringLiteral("NSWindow Frame Flat"));
    defaults.setString(QStringLiteral("10 -20.5 300 200 0 0 1440 877 "), QStringLiteral("NSWindow Frame Panel"));
    defaults.setString(QStringLiteral("10 20"), QStringLiteral("NSWindow Frame Short"));
    defaults.setString(QStringLiteral("1 2 3 4"), QStringLiteral("NSWindow Frame "));
    struct Case {
        const char* name;
        QRectF saved;
        bool exists;
    } cases[] = {
        {"Flat", QRectF(), true},  // width 0: no frame, though there is a record
        {"Panel", QRectF(10, -20.5, 300, 200), true},
        {"Short", QRectF(), true},
        {"Missing", QRectF(), false},
        {"", QRectF(), false},  // the empty name never has one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(savedFrameWithName(QString::fromLatin1(c.name)), c.saved);
        EXPECT_EQ(existsSavedFrameWithName(QString::fromLatin1(c.name)), c.exists);
    }

    // A window with a saved frame keeps it rather than taking a default one.
    QWidget window;
    EXPECT_FALSE(existsSavedFrame(&window));
    EXPECT_EQ(savedFrame(&window), QRectF());
    ASSERT_TRUE(setFrameAutosaveName(&window, QStringLiteral("Panel")));
    EXPECT_TRUE(existsSavedFrame(&window));
    EXPECT_EQ(savedFrame(&window), QRectF(10, -20.5, 300, 200));
    EXPECT_FALSE(setFrameDefaultSize(&window, QSizeF(500, 500)));
    setFrameAutosaveName(&window, QString());
}

TEST_F(WindowExtensionsTest, LimitingKeepsTheSizeAndPrefersTheLeftAndBottomEdges) {
    const QRectF bounds(0, 0, 1000, 700);
    EXPECT_EQ(limitFrame(QRectF(950, 500, 100, 100), bounds), QRectF(900, 500, 100, 100));
    EXPECT_EQ(limitFrame(QRectF(-20, -30, 100, 100), bounds), QRectF(0, 0, 100, 100));
    EXPECT_EQ(limitFrame(QRectF(300, 650, 1200, 100), bounds), QRectF(0, 600, 1200, 100));
    EXPECT_EQ(limitFrame(QRectF(10, 10, 100, 100), bounds), QRectF(10, 10, 100, 100));
}

TEST_F(WindowExtensionsTest, DefaultFramesKeepTheTopEdgeAboveTheMinimum) {
    // Below the minimum: raised to it, the top edge (y + h = 500) kept.
    EXPECT_EQ(defaultFrame(QRectF(50, 300, 200, 200), QSizeF(300, 250), QSizeF(100, 100)),
              QRectF(50, 250, 300, 250));
    // Taller than the space below the top edge: y stays 0, the top moves up.
    EXPECT_EQ(defaultFrame(QRectF(50, 100, 200, 200), QSizeF(0, 0), QSizeF(200, 600)), QRectF(50, 0, 200, 600));

    // Halves to even in one form, halves up in the other.
    EXPECT_EQ(relativeScreenSize(QSizeF(0.5, 0.5), QSizeF(1441, 877), true), QSizeF(720, 438));
    EXPECT_EQ(relativeScreenSize(QSizeF(0.5, 0.5), QSizeF(1441, 877), false), QSizeF(721, 439));
    EXPECT_EQ(relativeScreenSize(QSizeF(0.1, 0.1), QSizeF(1441, 877), false, QSizeF(400, 50)), QSizeF(400, 88));
}

TEST_F(WindowExtensionsTest, CycleKeys) {
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        quint64 answer;
    } cases[] = {
        {Qt::Key_Tab, Qt::ControlModifier, 0x40000},
        {Qt::Key_Backtab, Qt::ShiftModifier, 0x20000},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 0x60000},
        {Qt::Key_Tab, Qt::AltModifier, 0},
        {Qt::Key_Tab, Qt::NoModifier, 0},
        {Qt::Key_Tab, Qt::ControlModifier | Qt::AltModifier, 0},
    };
    for (const Case& c : cases) {
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
        EXPECT_EQ(isCycleEvent(event), c.answer) << c.key << " " << c.modifiers.toInt();
    }
}

TEST_F(WindowExtensionsTest, CyclingWrapsAndStartsAtAnEndFromOutside) {
    QWidget window;
    auto* a = new QLineEdit(&window);
    auto* b = new QWidget(&window);
    auto* inner = new QLineEdit(b);
    auto* c = new QLineEdit(&window);
    auto* outside = new QLineEdit(&window);
    const QList<QWidget*> views{a, b, c};
    EXPECT_EQ(responderCycleThroughViews(c, views, true), a);
    EXPECT_EQ(responderCycleThroughViews(a, views, false), c);
    EXPECT_EQ(responderCycleThroughViews(inner, views, true), c);  // inside b counts as b
    EXPECT_EQ(responderCycleThroughViews(outside, views, true), nullptr);
    EXPECT_EQ(responderCycleThroughViews(a, {}, true), nullptr);
    EXPECT_TRUE(responderIsView(inner, b));
    EXPECT_FALSE(responderIsView(b, inner));
    EXPECT_FALSE(responderIsView(nullptr, b));

    // No focus among them: the first going forward, the last going back.
    EXPECT_EQ(cycleThroughViews(&window, views, quint64(0x40000)), a);
    EXPECT_EQ(cycleThroughViews(&window, views, quint64(0x60000)), c);
    EXPECT_EQ(cycleThroughViews(&window, QList<QWidget*>(), quint64(0x40000)), nullptr);
}

TEST_F(WindowExtensionsTest, MiniwindowImageCentresThePictureWithTheIconAsBadge) {
    const ImagePtr picture = solidImage(QSize(128, 128), Qt::red);
    const QImage plain = centeredMiniwindowImage(picture.get(), QImage());
    EXPECT_EQ(plain, picture->representations().last()->bitmap());  // the picture itself

    QImage icon(48, 48, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::blue);
    const QImage badged = centeredMiniwindowImage(picture.get(), icon);
    ASSERT_EQ(badged.size(), QSize(128, 128));
    // (80, 0, 48, 48) with y up is the lower right corner.
    EXPECT_EQ(badged.pixelColor(81, 126), QColor(Qt::blue));
    EXPECT_EQ(badged.pixelColor(126, 81), QColor(Qt::blue));
    EXPECT_EQ(badged.pixelColor(78, 126), QColor(Qt::red));
    EXPECT_EQ(badged.pixelColor(126, 78), QColor(Qt::red));

    // A wide picture is centred: clear above and below.
    const QImage wide = centeredMiniwindowImage(solidImage(QSize(256, 64), Qt::red).get(), QImage());
    ASSERT_EQ(wide.size(), QSize(128, 128));
    EXPECT_EQ(wide.pixelColor(10, 10).alpha(), 0);
    EXPECT_EQ(wide.pixelColor(10, 64), QColor(Qt::red));
    EXPECT_TRUE(centeredMiniwindowImage(nullptr, icon).isNull());

    QWidget window;
    setCenteredMiniwindowImage(&window, picture);
    EXPECT_FALSE(window.windowIcon().isNull());
}

// The application's icon goes to framed windows only: those shown before it was set take
// it then, the others as they are first shown; a frameless window or a menu never, and a
// window's own icon stays. A minimized window's picture given back leaves each as it was.
TEST_F(WindowExtensionsTest, ApplicationIconGoesToFramedWindowsOnly) {
    QImage pixels(16, 16, QImage::Format_ARGB32);
    pixels.fill(Qt::green);
    const QIcon icon(QPixmap::fromImage(pixels));
    const QIcon own(QPixmap::fromImage(QImage(8, 8, QImage::Format_ARGB32)));
    struct Case {
        const char* name;
        Qt::WindowFlags flags;
        bool ownIcon;
        bool gets;
    };
    const Case cases[] = {
        {"framed window", Qt::Window, false, true},
        {"dialog", Qt::Dialog, false, true},
        {"frameless window", Qt::Window | Qt::FramelessWindowHint, false, false},
        {"menu", Qt::Popup, false, false},
        {"tool tip", Qt::ToolTip, false, false},
        {"window with an icon of its own", Qt::Window, true, false},
    };
    for (const bool shownBefore : {true, false}) {
        setApplicationWindowIcon(QIcon());
        std::vector<std::unique_ptr<QWidget>> windows;
        const auto make = [&] {
            for (const Case& c : cases) {
                auto w = std::make_unique<QWidget>(nullptr, c.flags);
                w->resize(40, 30);
                if (c.ownIcon) w->setWindowIcon(own);
                w->show();
                windows.push_back(std::move(w));
            }
        };
        if (shownBefore) make();
        setApplicationWindowIcon(icon);
        if (!shownBefore) make();
        EXPECT_EQ(applicationWindowIcon().cacheKey(), icon.cacheKey());
        for (size_t i = 0; i < std::size(cases); ++i) {
            const QWidget& w = *windows[i];
            EXPECT_EQ(w.windowIcon().cacheKey() == icon.cacheKey(), cases[i].gets) << cases[i].name << shownBefore;
            EXPECT_EQ(showsWindowIcon(&w), !(cases[i].flags & Qt::FramelessWindowHint) &&
                                               cases[i].flags != Qt::Popup && cases[i].flags != Qt::ToolTip)
                << cases[i].name;
        }
        EXPECT_TRUE(QApplication::windowIcon().isNull());
        // A window of one that has the icon has it too.
        QDialog child(windows[0].get());
        child.show();
        EXPECT_EQ(child.windowIcon().cacheKey(), icon.cacheKey());
    }

    // The picture of a minimized window given back: the framed window shows the
    // application's icon again, the frameless one none.
    const ImagePtr picture = solidImage(QSize(32, 32), Qt::red);
    QWidget framed(nullptr, Qt::Window);
    QWidget frameless(nullptr, Qt::Window | Qt::FramelessWindowHint);
    for (QWidget* w : {&framed, &frameless}) {
        setCenteredMiniwindowImage(w, picture);
        EXPECT_FALSE(w->windowIcon().isNull());
        setCenteredMiniwindowImage(w, nullptr);
    }
    EXPECT_EQ(framed.windowIcon().cacheKey(), icon.cacheKey());
    EXPECT_TRUE(frameless.windowIcon().isNull());
    // Its badge is the application's icon.
    EXPECT_EQ(applicationIconImage().pixelColor(8, 8), QColor(Qt::green));
    setApplicationWindowIcon(QIcon());
    EXPECT_TRUE(applicationIconImage().isNull());
}

namespace {
class NumberedWindow : public QWidget, public WindowIndexing {
    Q_OBJECT
public:
    explicit NumberedWindow(qint64 index) : _index(index) {}
    qint64 windowIndex() const override { return _index; }

private:
    qint64 _index;
};
}  // namespace

TEST_F(WindowExtensionsTest, IndexIsTheSmallestFreeOneOfTheClass) {
    NumberedWindow first(0), third(2);
    QWidget other;  // answers no index
    NumberedWindow fresh(-1);
    EXPECT_EQ(indexForWindow(&fresh), 1);
    NumberedWindow second(1);
    EXPECT_EQ(indexForWindow(&fresh), 3);
    EXPECT_EQ(indexForWindow(nullptr), 0);
}

TEST_F(WindowExtensionsTest, SheetsHelpAndUndo) {
    QWidget window;
    window.show();
    EXPECT_FALSE(hasSheet(&window));
    auto* sheet = new QDialog(&window);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->show();
    EXPECT_TRUE(hasSheet(&window));
    closeSheet(&window);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(hasSheet(&window));

    // Without a help book: a beep, nothing opened.
    QTemporaryDir resources;
    ASSERT_TRUE(writePropertyListToFile(QVariantMap{{QStringLiteral("CFBundleName"), QStringLiteral("Book")}},
                                        resources.filePath(QStringLiteral("Info.plist"))));
    Bundle::setMainBundleResourcePath(resources.path());
    EXPECT_FALSE(openHelpAnchor(&window, QStringLiteral("intro")));
    Bundle::setMainBundleResourcePath(QString());

    EXPECT_TRUE(isUndoAction(QStringLiteral("undo:")));
    EXPECT_TRUE(isUndoAction(QStringLiteral("redo:")));
    EXPECT_FALSE(isUndoAction(QStringLiteral("undo")));
    EXPECT_FALSE(isUndoAction(QStringLiteral("cut:")));
}

}  // namespace window_extensions_test

#include "WindowExtensionsTest.moc"
