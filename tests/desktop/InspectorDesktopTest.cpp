// The inspector of the running application, used as a user does: opened from the menus
// with the pointer, its fields typed into, its slider dragged, and checked against what
// the X server and the pinnets say.
#include "CommandSupport.h"
#include "MenuDriving.h"

#include "pinnet/MenuTags.h"

#include "interface/ScreenCoordinates.h"
#include "support/LoopbackHttpServer.h"
#include "support/PictureBytes.h"

#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSlider>
#include <QTabBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace glimmerdeck;
using desktop::clickAt;
using desktop::item;
using desktop::Kind;
using desktop::Pinnets;
using desktop::run;
using desktop::onScreenWhereQtHasIt;
using desktop::RunningApplication;
using desktop::waitUntil;
using desktop::xGeometry;

namespace inspector_desktop_test {

// The centre in global screen coordinates, which is what clickAt takes. The widget must already be
// placed, since the point is worked out once and does not follow a later move.
QPoint centreOf(const QWidget* w) { return w->mapToGlobal(w->rect().center()); }

// A click into the field, its text replaced by what is typed, and Return when asked.
bool typeInto(QWidget* field, const QString& text, bool enter = true) {
    // The application comes forward on the tick after the panel opened: the keys wait
    // until the field has them.
    if (!onScreenWhereQtHasIt(field->window()) || !clickAt(centreOf(field))) return false;
    // The first click may only bring the application forward, so after 1.5 seconds without focus
    // the field is clicked once more. If it still has no focus the helper gives up before any key
    // is sent, as the keys would land in another widget.
    if (!waitUntil([&] { return field->hasFocus(); }, 1500) && (!clickAt(centreOf(field)) ||
                                                                 !waitUntil([&] { return field->hasFocus(); })))
        return false;
    // One xdotool process selects everything and then types, so the first character replaces the
    // old text. The 20 ms between characters lets the application keep up.
    QStringList arguments{QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("type"),
                          QStringLiteral("--delay"), QStringLiteral("20"), text};
    if (!run(QStringLiteral("xdotool"), arguments)) return false;
    // True means that the field had focus and the keys were sent, not that the text was accepted.
    // Callers wait for the effect themselves. Without Return the text stays an edit in progress.
    return !enter || run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
}

// Copies the size out while the registry is locked and releases it before returning, so callers
// can poll this from waitUntil without holding the lock between rounds.
QSizeF viewSize(PinnetDelegate& app, PinnetWindow* window) {
    app.registry().lock();
    const QSizeF size = window->pinnetView()->size();
    app.registry().unlock();
    return size;
}

// Lets the timer run for a number of ticks.
void ticks(int n) { QTest::qWait(n * int(PinnetDelegate::tickInterval.count())); }

TEST(InspectorOnTheDesktop, OpensFromThePinnetMenuAtTheTopRightAndClosesFromIt) {
    RunningApplication app(false);
    Pinnets pinnets(*app);
    PinnetWindow* window = pinnets.open(Kind::Still, QPoint(150, 300));
    ASSERT_TRUE(window);
    // The panel is made when first needed, as a window of the menu-bar window's.
    const InspectorOutlets& ui = app->inspector().outlets();
    // The reference above stays bound to the panel's outlets, so the pointers that are null here
    // are seen filled in after the menu command, without asking for them again.
    EXPECT_FALSE(ui.inspectorDlg);

    ASSERT_TRUE(desktop::chooseFromBar(*app, QStringLiteral("Pinnet"), {QStringLiteral("Show Inspector...")}));
    ASSERT_TRUE(ui.inspectorDlg && ui.generalW);
    QDialog* inspector = ui.inspectorDlg;
    EXPECT_EQ(inspector->parentWidget(), app->menuBar().window());
    ASSERT_TRUE(waitUntil([&] { return inspector->isVisible() && desktop::mapState(inspector) == "IsViewable"; }));
    // The current pinnet's values, and its title in the panel's.
    EXPECT_TRUE(waitUntil([&] { return ui.generalW->text() == QStringLiteral("100"); }));
    EXPECT_EQ(ui.generalH->text(), QStringLiteral("80"));
    EXPECT_EQ(ui.generalX->text(), QString::number(window->frame().x()));
    EXPECT_EQ(inspector->windowTitle(), window->windowTitle());
    EXPECT_EQ(ui.inspectorTabView->currentIndex(), 0);

    // 3 points in from the right of the visible frame, and just below its top, which the
    // menu-bar window's strip lowers (the window manager's frame lies around what
    // xwininfo reports).
    QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
    // menuBarBottom is measured upwards from the bottom of the screen while QRect counts
    // downwards, hence the subtraction: with a height of 1080 and a strip ending at 1050, the top
    // becomes 30. setTop moves only that edge and leaves the bottom where it was.
    visible.setTop(QGuiApplication::primaryScreen()->geometry().height() - int(desktop::menuBarBottom(*app)));
    // Being mapped does not mean being in place yet. Geometry taken before the panel has moved to
    // the right half would be that of an earlier position.
    ASSERT_TRUE(waitUntil([&] { return xGeometry(inspector).x() > visible.center().x(); }));
    const QRect placed = xGeometry(inspector);
    // Written with x plus width because QRect::right() is one less than that. A screen 1920 wide
    // and a panel 320 wide at 1597 give 1920 - 1917 = 3.
    const int rightGap = visible.x() + visible.width() - (placed.x() + placed.width());
    // Before its first showing the window manager's border is not known yet: the panel
    // may reach into the 3 points by that border.
    EXPECT_GE(rightGap, 0);
    EXPECT_LE(rightGap, 3 + 12);
    EXPECT_GE(placed.y(), visible.y() + 4);
    // The reported top is that of the contents, below any title bar, so up to 40 pixels more than
    // the 4 are accepted.
    EXPECT_LE(placed.y(), visible.y() + 4 + 40);
    desktop::photograph(QStringLiteral("inspector"));

    ASSERT_TRUE(desktop::chooseFromBar(*app, QStringLiteral("Pinnet"), {QStringLiteral("Hide Inspector...")}));
    EXPECT_TRUE(waitUntil([&] { return !inspector->isVisible(); }));

    // A contextual item tagged for the second tab opens it again, on that tab, where it was.
    auto second = item(*app, QStringLiteral("orderFrontInspectorPanel:"), MenuTag::InspectorTabBase + 1);
    second->setText(QStringLiteral("Visual"));
    // The menu does not own the action added to it. Declared after the item, the menu is destroyed
    // first and never holds a dangling action.
    QMenu menu;
    menu.addAction(second.get());
    menu.popup(QPoint(300, 500));
    ASSERT_TRUE(waitUntil([&] { return menu.isVisible(); }));
    ASSERT_TRUE(clickAt(menu.mapToGlobal(menu.actionGeometry(second.get()).center())));
    ASSERT_TRUE(waitUntil([&] { return inspector->isVisible(); }));
    EXPECT_EQ(ui.inspectorTabView->currentIndex(), 1);
    // The position is compared with the one recorded at the first showing: opening the panel again
    // must not place it anew.
    EXPECT_TRUE(waitUntil([&] { return xGeometry(inspector).topLeft() == placed.topLeft(); }));
    inspector->hide();
}

// A filter chosen from the menu bar before the inspector was ever shown takes the
// inspector's threshold: its controls are made first, before the command takes the
// registry.
TEST(InspectorOnTheDesktop, AFilterFromTheMenusMakesTheControlsBeforeItTakesTheRegistry) {
    RunningApplication app(false);
    Pinnets pinnets(*app);
    PinnetWindow* window = pinnets.open(Kind::Still, QPoint(150, 300));
    ASSERT_TRUE(window);
    ASSERT_FALSE(app->inspector().outlets().inspectorDlg);
    // A copy of the hooks, so the changed loadInterface takes effect only once it is handed back
    // with setHooks, which has to happen before the command that builds the controls.
    InspectorPanel::Hooks hooks = app->inspector().hooks();
    int made = 0, madeWithTheRegistryFree = 0;
    // The capture takes the previous function before the assignment replaces it, so the wrapper
    // calls the real loader and not itself.
    hooks.loadInterface = [&, load = hooks.loadInterface] {
        ++made;
        // tryLock returns at once, so a registry that cannot be had leaves the second count behind
        // the first, where a plain lock would wait. It is released again before the real loader
        // runs.
        if (app->registry().tryLock()) {
            ++madeWithTheRegistryFree;
            app->registry().unlock();
        }
        load();
    };
    app->inspector().setHooks(hooks);
    ASSERT_TRUE(clickAt(window->geometry().center()));
    // The filter goes to the current pinnet, so the menu is opened only once the click has made
    // this window current.
    ASSERT_TRUE(waitUntil([&] { return app->registry().currentWindow() == window; }));

    ASSERT_TRUE(desktop::chooseFromBar(*app, QStringLiteral("Pinnet"), {QStringLiteral("Filters"), QStringLiteral("Negative")}));
    EXPECT_EQ(made, 1);
    EXPECT_EQ(madeWithTheRegistryFree, 1);
    ASSERT_TRUE(app->inspector().outlets().filterThreshhold);
    EXPECT_EQ(window->pinnetView()->filterList().lastFilter(), FilterNegative);
}

TEST(InspectorOnTheDesktop, LaunchShowsItWhenThePreferenceSaysSoOutsideMenuExtraMode) {
    {
        // The inner block ends the first application before the second one starts. The two differ
        // only in the first argument: with false the panel is visible after launch, with true it
        // stays hidden.
        RunningApplication app(false, nullptr, true);
        EXPECT_TRUE(app->inspector().controls().inspectorDlg->isVisible());
    }
    RunningApplication app(true, nullptr, true);
    EXPECT_FALSE(app->inspector().controls().inspectorDlg->isVisible());
}

TEST(InspectorOnTheDesktop, FollowsTheClickedPinnetOnlyWhileShownAndActive) {
    RunningApplication app(false);
    // controls() is relied on to have made the panel, as its pointers are used from here on
    // without a check, whereas outlets() can still hold null before the first showing.
    const InspectorOutlets& ui = app->inspector().controls();
    Pinnets pinnets(*app);
    PinnetWindow* first = pinnets.open(Kind::Still, QPoint(100, 300));
    PinnetWindow* second = pinnets.open(Kind::Still, QPoint(300, 300));
    ASSERT_TRUE(first && second);
    app->orderFrontInspectorPanel();
    ASSERT_TRUE(waitUntil([&] { return ui.inspectorDlg->isVisible() && desktop::applicationIsActive(); }));
    // The pinnet opened last is the current one, so the panel starts out on the second. That makes
    // the click on the first a real change of pinnet.
    ASSERT_TRUE(waitUntil([&] { return ui.generalX->text() == QString::number(second->frame().x()); }));

    ASSERT_TRUE(clickAt(centreOf(first)));
    EXPECT_TRUE(waitUntil([&] { return ui.generalX->text() == QString::number(first->frame().x()); }));

    // In the background nothing is written; coming forward writes at once.
    desktop::OtherClient other;
    ASSERT_TRUE(waitUntil([] { return !desktop::applicationIsActive(); }));
    // The view is changed directly and under the registry's lock, with no command and no
    // activation, so nothing but the panel's own periodic update could bring 140 into the field.
    app->registry().lock();
    first->pinnetView()->setSize(QSizeF(140, 90));
    app->registry().unlock();
    // Ten ticks are ample for an active application to refresh the panel, so the old 100 below
    // shows that the update was held back and not merely late.
    ticks(10);
    EXPECT_EQ(ui.generalW->text(), QStringLiteral("100"));
    QString shownOnActivation;
    // Reads the field at the signal itself, since a look after the wait could not tell writing at
    // once from writing on a later tick. Qt runs slots in the order they were connected, so this
    // one sees what the earlier ones wrote. The delegate as context ends the connection with the
    // application.
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, app.delegate.get(), [&](Qt::ApplicationState s) {
        if (s == Qt::ApplicationActive) shownOnActivation = ui.generalW->text();
    });
    // Brought forward by a click on the inspector's own tab, the pinnet staying current.
    QTabBar* tabs = ui.inspectorTabView->tabBar();
    // The first tab is the one already shown, so the click activates the application without
    // changing the page or the current pinnet.
    ASSERT_TRUE(clickAt(tabs->mapToGlobal(tabs->tabRect(0).center())));
    ASSERT_TRUE(waitUntil([] { return desktop::applicationIsActive(); }));
    EXPECT_EQ(shownOnActivation, QStringLiteral("140"));

    // Closed, it is not written either.
    app->orderFrontInspectorPanel();
    // The same command that showed the panel hides it when it is already up, so a further call
    // here would open it again.
    ASSERT_TRUE(waitUntil([&] { return !ui.inspectorDlg->isVisible(); }));
    const QString shown = ui.generalX->text();
    ASSERT_TRUE(clickAt(centreOf(first)));
    ASSERT_TRUE(waitUntil([&] { return app->registry().currentWindow() == first; }));
    ticks(10);
    EXPECT_EQ(ui.generalX->text(), shown);
}

TEST(InspectorOnTheDesktop, ATypedWidthResizesWithinBoundsAndAFieldBeingTypedIsLeftAlone) {
    RunningApplication app(false);
    const InspectorOutlets& ui = app->inspector().controls();
    Pinnets pinnets(*app);
    Preferences::sharedPreferences().setWindowAnimation(false);
    PinnetWindow* window = pinnets.open(Kind::Still, QPoint(100, 300));
    ASSERT_TRUE(window);
    app->orderFrontInspectorPanel();
    ASSERT_TRUE(waitUntil([&] { return ui.generalW->text() == QStringLiteral("100"); }));

    // Typed without Return, the text stays through the ticks.
    ASSERT_TRUE(typeInto(ui.generalW, QStringLiteral("250"), false));
    ticks(15);
    EXPECT_EQ(ui.generalW->text(), QStringLiteral("250"));
    // The field and the pinnet differ here on purpose: typing alone commits nothing, and the width
    // stays at the 100 it was opened with until Return.
    EXPECT_EQ(viewSize(*app, window).width(), 100);

    struct Case {
        const char* typed;
        double width;
    };
    // The order matters, since text that is no finite number keeps the width left by the case
    // before. 0 is raised to 1 and 20000 lowered to 9999, then "nan" and "abc" keep 9999. "inf"
    // comes after 120 because a clamped infinity would give 9999, which could not be told from the
    // old value after an earlier case.
    for (const Case& c : {Case{"250", 250}, Case{"0", 1}, Case{"20000", 9999}, Case{"nan", 9999}, Case{"abc", 9999},
                          Case{"120", 120}, Case{"inf", 120}}) {
        ASSERT_TRUE(typeInto(ui.generalW, QString::fromLatin1(c.typed)));
        EXPECT_TRUE(waitUntil([&] { return viewSize(*app, window).width() == c.width; })) << c.typed;
    }
    ticks(5);
    // The view's size changes first and the X window follows, so the server's geometry gets a wait
    // of its own.
    EXPECT_TRUE(waitUntil([&] { return xGeometry(window).width() == 120; })) << xGeometry(window).width();
}

TEST(InspectorOnTheDesktop, DraggingTheOpacitySliderChangesTheWindowsOpacity) {
    RunningApplication app(false);
    Pinnets pinnets(*app);
    PinnetWindow* window = pinnets.open(Kind::Still, QPoint(100, 300));
    ASSERT_TRUE(window);
    auto visualItem = item(*app, QStringLiteral("orderFrontInspectorPanel:"), MenuTag::InspectorTabBase + 1);
    visualItem->trigger();
    QSlider* slider = app->inspector().controls().visualAlpha;
    // Waits until the page is showing and the panel has written the pinnet's full opacity. Before
    // that the handle is not yet at the right end, where the drag will press.
    ASSERT_TRUE(waitUntil([&] { return slider->isVisible() && slider->value() == 100; }));
    EXPECT_EQ(desktop::xOpacity(window), 1.0);
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == app->inspector().controls().inspectorDlg; }));
    ticks(3);

    // From the handle at the right end to the middle.
    const QPoint from = slider->mapToGlobal(QPoint(slider->width() - 4, slider->height() / 2));
    const QPoint to = slider->mapToGlobal(QPoint(slider->width() / 2, slider->height() / 2));
    // The whole drag runs in one xdotool process: move to the handle, press, go halfway, go to the
    // middle, release. The stop halfway makes it a drag and not a jump, and the pauses let the
    // application handle each step.
    ASSERT_TRUE(run(QStringLiteral("xdotool"),
                    {QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                     QStringLiteral("sleep"), QStringLiteral("0.15"), QStringLiteral("mousedown"), QStringLiteral("1"),
                     QStringLiteral("mousemove"), QString::number((from.x() + to.x()) / 2), QString::number(to.y()),
                     QStringLiteral("sleep"), QStringLiteral("0.1"), QStringLiteral("mousemove"),
                     QString::number(to.x()), QString::number(to.y()), QStringLiteral("sleep"), QStringLiteral("0.1"),
                     QStringLiteral("mouseup"), QStringLiteral("1")}));
    // Where the value ends depends on the handle's width and on the style's margins, so the test
    // asks only for a clear move away from 100 and takes the slider's own value as the reference:
    // 50 there has to mean an opacity of 0.5.
    ASSERT_TRUE(waitUntil([&] { return slider->value() < 70; }));
    EXPECT_NEAR(window->opacity(), slider->value() / 100.0, 1e-9);
    EXPECT_TRUE(waitUntil([&] { return std::abs(desktop::xOpacity(window) - window->opacity()) < 0.01; }))
        << desktop::xOpacity(window);
}

TEST(InspectorOnTheDesktop, TheCrossFadeDurationFieldAndItsStepperStayInStep) {
    RunningApplication app(false);
    const InspectorOutlets& ui = app->inspector().controls();
    Pinnets pinnets(*app);
    PinnetWindow* slides = pinnets.open(Kind::Slideshow, QPoint(100, 300));
    ASSERT_TRUE(slides);
    ASSERT_TRUE(desktop::chooseFromBar(*app, QStringLiteral("Pinnet"), {QStringLiteral("Show Inspector...")}));
    ASSERT_TRUE(waitUntil([&] { return ui.inspectorDlg->isVisible() && desktop::mapState(ui.inspectorDlg) == "IsViewable"; }));
    // Placed at the top right first; then the Visual tab, once more if a click came early.
    const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
    // The tab's position is read just before the click, so the panel must have finished moving, or
    // the click would land where the tab used to be.
    ASSERT_TRUE(waitUntil([&] { return xGeometry(ui.inspectorDlg).x() > visible.center().x(); }));
    QTabBar* tabs = ui.inspectorTabView->tabBar();
    const auto onVisualTab = [&] {
        return clickAt(tabs->mapToGlobal(tabs->tabRect(1).center())) &&
               waitUntil([&] { return ui.inspectorTabView->currentIndex() == 1; }, 2000);
    };
    // The second attempt runs only if the first failed to click or did not bring up the tab within
    // two seconds.
    ASSERT_TRUE(onVisualTab() || onVisualTab());
    QLineEdit* field = ui.visualFadingDuration;
    QDoubleSpinBox* stepper = ui.visualFadingStepper;
    ASSERT_TRUE(waitUntil([&] { return field->isVisible() && field->isEnabled(); }));
    const auto duration = [&] { return slides->pinnetView()->fadingInterval(); };

    // Left with Tab: the pinnet takes the number and both controls show it; text that is
    // no number gives way to the stepper's value.
    struct Case {
        const char* typed;
        double seconds;
        const char* shown;
    };
    // Each case starts from the duration left by the one before, so "abc" must fall back to 3.5.
    // 500 is cut to 99 and 0 raised to 0.1, a float that widens to about 0.1000000015. That is why
    // the numbers are compared within 1e-6 while the text has to match exactly.
    for (const Case& c : {Case{"2.25", 2.25, "2.25"}, Case{"500", 99, "99"}, Case{"0", double(0.1f), "0.1"},
                          Case{"3.5", 3.5, "3.5"}, Case{"abc", 3.5, "3.5"}}) {
        // Return is left out so that leaving the field with Tab is what commits the text.
        ASSERT_TRUE(typeInto(field, QString::fromLatin1(c.typed), false));
        ASSERT_TRUE(desktop::pressKeys({QStringLiteral("Tab")}));
        // The typed text may already read as it will be shown: the wait is for the pinnet.
        EXPECT_TRUE(waitUntil([&] {
            return field->text() == QLatin1String(c.shown) && std::abs(stepper->value() - c.seconds) < 1e-6 &&
                   std::abs(duration() - c.seconds) < 1e-6;
        })) << c.typed << " shows " << qPrintable(field->text()) << ", the stepper " << stepper->value()
            << ", the pinnet " << duration();
    }

    // A step, and a number typed into the stepper, reach the field and the pinnet.
    ASSERT_TRUE(clickAt(stepper->mapToGlobal(QPoint(stepper->width() - 5, stepper->height() / 4))));
    EXPECT_TRUE(waitUntil([&] { return field->text() == QStringLiteral("3.6") && std::abs(duration() - 3.6) < 1e-6; }))
        << qPrintable(field->text()) << ", the pinnet " << duration();
    // This goes the other way: the number is typed into the stepper, and the text field and the
    // pinnet have to follow. 7 is shown without decimals.
    ASSERT_TRUE(typeInto(stepper, QStringLiteral("7"), false));
    ASSERT_TRUE(desktop::pressKeys({QStringLiteral("Tab")}));
    EXPECT_TRUE(waitUntil([&] { return field->text() == QStringLiteral("7") && std::abs(duration() - 7) < 1e-6; }))
        << qPrintable(field->text()) << ", the pinnet " << duration();
    ui.inspectorDlg->hide();
}

TEST(InspectorOnTheDesktop, TitlesAndWaitingTextsOfSlideShowsAndWebcams) {
    RunningApplication app(false);
    const InspectorOutlets& ui = app->inspector().controls();
    Pinnets pinnets(*app);
    PinnetWindow* slides = pinnets.open(Kind::Slideshow, QPoint(100, 300));
    ASSERT_TRUE(slides);
    QStringList files;
    for (int i = 0; i < 10; ++i) files << QStringLiteral("/slide%1.png").arg(i);
    // The names are put straight into the view, so no pictures have to exist on disk for the count
    // in the title.
    ImageViewTestAccess::setFiles(*slides->pinnetView(), files);
    // The index counts from 0 and the title from 1, so 2 reads as "3 of 10".
    ImageViewTestAccess::setFileIndex(*slides->pinnetView(), 2);
    slides->setWindowTitle(QStringLiteral("Slides"));
    app->orderFrontInspectorPanel();
    EXPECT_TRUE(waitUntil([&] { return ui.inspectorDlg->windowTitle() == QStringLiteral("Slides (3 of 10)"); }))
        << qPrintable(ui.inspectorDlg->windowTitle());

    PinnetWindow* cam = pinnets.open(Kind::Webcam, QPoint(300, 300), 12.5);
    ASSERT_TRUE(cam);
    // Sets the state directly, without waiting for a real fetch to reach it. The text is made from
    // the interval of 12.5 given at opening, written with two decimals, and it disappears again
    // once the mode is running.
    cam->pinnetView()->setRunMode(RunModeWaiting, true);
    EXPECT_TRUE(waitUntil([&] { return ui.generalRealInterval->text() == QStringLiteral("(Waiting 12.50 seconds)"); }))
        << qPrintable(ui.generalRealInterval->text());
    EXPECT_TRUE(ui.inspectorDlg->windowTitle().endsWith(QStringLiteral(" (#1)")));
    cam->pinnetView()->setRunMode(RunModeRunning, true);
    EXPECT_TRUE(waitUntil([&] { return ui.generalRealInterval->text().isEmpty(); }));

    // A typed interval within 0.01 and 9999 seconds; what is no number changes nothing.
    for (const auto& [typed, seconds] : {std::pair{"0", double(0.01f)}, std::pair{"100000", 9999.0},
                                         std::pair{"nan", 9999.0}, std::pair{"2.5", 2.5}}) {
        ASSERT_TRUE(typeInto(ui.generalInterval, QString::fromLatin1(typed)));
        // The interval is compared with ==, so the lower bound is written as double(0.01f): the
        // float widens to about 0.0099999998, which is not equal to the double 0.01.
        EXPECT_TRUE(waitUntil([&] { return cam->pinnetView()->refresher().interval(false) == seconds; }))
            << typed << " gave " << cam->pinnetView()->refresher().interval(false);
    }
}

TEST(InspectorOnTheDesktop, ATypedTitleRenamesTheFavoriteInItsMenusAndTheWindowMenu) {
    // Favorites live in the shared preferences and may be left from earlier tests. The checks for
    // exactly one favorite and for the first one's title need an empty list, and the same loop at
    // the end leaves none behind.
    for (const Favorite& f : Preferences::sharedPreferences().favorites()) Preferences::sharedPreferences().removeFavorite(*f);
    QTemporaryDir dir;
    QImage raster(QSize(60, 40), QImage::Format_RGB888);
    raster.fill(qRgb(30, 160, 90));
    const QString file = dir.filePath(QStringLiteral("garden.png"));
    ASSERT_TRUE(raster.save(file, "PNG"));
    RunningApplication app(false);
    const InspectorOutlets& ui = app->inspector().controls();
    app->loadFile(file, QString(), true, 0, QString(), false);
    // Loading runs on worker threads. A window alone is not enough: the workers must also be done
    // before the pinnet is made a favorite.
    ASSERT_TRUE(
        waitUntil([&] { return app->registry().currentWindow() && app->loaders().runningWorkers() == 0; }, 20000));
    PinnetWindow* window = app->registry().currentWindow();
    app->states().addFavorite(nullptr);
    ASSERT_EQ(Preferences::sharedPreferences().favorites().size(), 1);
    app->orderFrontInspectorPanel();
    ASSERT_TRUE(waitUntil([&] { return ui.infoTitle->text() == QStringLiteral("garden.png"); }));

    ASSERT_TRUE(typeInto(ui.infoTitle, QStringLiteral("Garden")));
    ASSERT_TRUE(waitUntil([&] { return window->windowTitle() == QStringLiteral("Garden"); }));
    EXPECT_EQ(Preferences::sharedPreferences().favorites().first()->value(QStringLiteral("Title")).toString(),
              QStringLiteral("Garden"));
    QStringList favorites, windows;
    for (QAction* a : app->states().outlets().favoritesMenu->actions()) favorites << a->text();
    EXPECT_TRUE(favorites.contains(QStringLiteral("Garden"))) << qPrintable(favorites.join(u','));
    // The old name must be gone as well, which tells a renamed item from a second one added beside
    // it.
    EXPECT_FALSE(favorites.contains(QStringLiteral("garden.png")));
    // The window's entry in the Window menu is an action parented to the window itself, so it is
    // looked up by object name among the direct children only.
    auto* entry = window->findChild<QAction*>(QStringLiteral("windowsMenuEntry"), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->text(), QStringLiteral("Garden"));
    // Choosing the entry through the menu bar shows that the menu the user sees carries the new
    // title, not just the action object.
    ASSERT_TRUE(desktop::chooseFromBar(*app, QStringLiteral("Window"), {QStringLiteral("Garden")}));

    // A comment typed into the text view goes to the pinnet and its favorite.
    ASSERT_TRUE(clickAt(centreOf(ui.infoComment)));
    // No Return and no loss of focus follows: the comment reaches the window from the typing
    // alone, unlike the single-line fields.
    ASSERT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                                                QStringLiteral("green")}));
    EXPECT_TRUE(waitUntil([&] { return window->comment() == QStringLiteral("green"); }));
    EXPECT_EQ(Preferences::sharedPreferences().favorites().first()->value(QStringLiteral("Comment")).toString(),
              QStringLiteral("green"));
    app->windowCommands().closeAll(nullptr);
    for (const Favorite& f : Preferences::sharedPreferences().favorites()) Preferences::sharedPreferences().removeFavorite(*f);
}

TEST(InspectorOnTheDesktop, APastedLongCommentIsCutToWhatACommentHoldsAndBreaksAnywhere) {
    QTemporaryDir dir;
    QImage raster(QSize(60, 40), QImage::Format_RGB888);
    raster.fill(qRgb(160, 30, 90));
    const QString file = dir.filePath(QStringLiteral("pasted.png"));
    ASSERT_TRUE(raster.save(file, "PNG"));
    RunningApplication app(false);
    const InspectorOutlets& ui = app->inspector().controls();
    app->loadFile(file, QString(), true, 0, QString(), false);
    ASSERT_TRUE(
        waitUntil([&] { return app->registry().currentWindow() && app->loaders().runningWorkers() == 0; }, 20000));
    PinnetWindow* window = app->registry().currentWindow();
    app->orderFrontInspectorPanel();
    ASSERT_TRUE(waitUntil([&] { return ui.infoTitle->text() == QStringLiteral("pasted.png"); }));
    EXPECT_EQ(ui.infoComment->wordWrapMode(), QTextOption::WrapAnywhere);

    // One word of 300000 units, pasted with the keys.
    QGuiApplication::clipboard()->setText(QString(300000, u'w'));
    ASSERT_TRUE(onScreenWhereQtHasIt(ui.infoComment->window()));
    ASSERT_TRUE(clickAt(centreOf(ui.infoComment)));
    ASSERT_TRUE(waitUntil([&] { return ui.infoComment->hasFocus(); }));
    ASSERT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+v")}));
    EXPECT_TRUE(waitUntil([&] { return !window->comment().isEmpty(); }, 10000));
    // Compared inside EXPECT_TRUE so that a failure prints the length and not two very long
    // strings.
    EXPECT_TRUE(window->comment() == QString(MaxStateCommentLength, u'w')) << window->comment().size();
    // The text view must be cut as well as the stored comment, or the panel would show text that
    // the pinnet does not hold.
    EXPECT_EQ(ui.infoComment->toPlainText().size(), MaxStateCommentLength);
    app->windowCommands().closeAll(nullptr);
}

TEST(InspectorOnTheDesktop, AWebcamsLocationTakesAURLButNoLocalPath) {
    testsupport::LoopbackHttpServer server;
    const QByteArray png = testsupport::encodedPicture(8, 6, "PNG", qRgb(30, 60, 90));
    server.answer("/a.png", testsupport::HttpAnswer::ok(png.toStdString(), "image/png"));
    server.answer("/b.png", testsupport::HttpAnswer::ok(png.toStdString(), "image/png"));
    RunningApplication app(false);
    const InspectorOutlets& ui = app->inspector().controls();
    app->loadFile(QString::fromStdString(server.url("/a.png")), QString(), false, 0.2, QString(), false);
    // Both are needed: the window gives the view to inspect, and the recorded request shows that
    // the first address was really fetched.
    ASSERT_TRUE(waitUntil([&] { return app->registry().currentWindow() && !server.requestsFor("/a.png").empty(); }, 20000));
    ImageView* view = app->registry().currentWindow()->pinnetView();
    app->orderFrontInspectorPanel();
    ASSERT_TRUE(waitUntil([&] { return ui.infoLocation->text() == QString::fromStdString(server.url("/a.png")); }));
    EXPECT_FALSE(ui.infoLocation->isReadOnly());

    QTemporaryDir dir;
    // The file is never created. The path has to be refused for being local, and the view must
    // keep its address, which is checked after enough ticks for a change to show.
    ASSERT_TRUE(typeInto(ui.infoLocation, dir.filePath(QStringLiteral("secret.png"))));
    ticks(10);
    EXPECT_EQ(view->currentURL().absoluteString(), QString::fromStdString(server.url("/a.png")));

    ASSERT_TRUE(typeInto(ui.infoLocation, QString::fromStdString(server.url("/b.png"))));
    // A request arriving at the server proves that the new address is in use, not just displayed
    // in the field.
    EXPECT_TRUE(waitUntil([&] { return !server.requestsFor("/b.png").empty(); }, 10000));
    app->windowCommands().closeAll(nullptr);
}

// The panel reads a pinnet again only when the pinnet counts a change: each value it
// shows, changed the way the user or a thread changes it, reaches it within a few
// ticks of a panel that had nothing new to show.
TEST(InspectorOnTheDesktop, EveryShownValueChangedByItsCommandReachesThePanel) {
    RunningApplication app(false);
    const InspectorOutlets& ui = app->inspector().controls();
    Pinnets pinnets(*app);
    Preferences::sharedPreferences().setWindowAnimation(false);
    app->orderFrontInspectorPanel();
    ASSERT_TRUE(waitUntil([&] { return ui.inspectorDlg->isVisible() && desktop::applicationIsActive(); }));
    PinnetDelegate& d = *app;
    // Sends a command the way a menu item would. A checkable item is first set to the opposite,
    // since triggering flips it: to send true it starts unchecked. The item lives only for this
    // call, which is enough because trigger() runs the action before it returns.
    const auto trigger = [&d](const char* action, qint64 tag = 0, std::optional<bool> checked = std::nullopt) {
        auto sent = item(d, QString::fromLatin1(action), tag);
        if (checked) {
            sent->setCheckable(true);
            sent->setChecked(!*checked);  // triggering toggles it
        }
        sent->trigger();
    };
    // Looks the view up on every call, since each case opens a pinnet of its own that becomes the
    // current one.
    const auto view = [&d] { return d.registry().currentWindow()->pinnetView(); };
    // Empty until the change has run. The shown check is also called before the change and must be
    // false then, which the empty value ensures whatever the pinnet starts with.
    std::optional<bool> fading;  // what the cross-fading case turns it to
    std::optional<QPointF> dragFrom;  // where the dragged pinnet was
    // One row of the table: the kind of pinnet to open, the tab that holds the value, the change
    // to make, and a check that must be false before the change and true after it.
    struct Case {
        const char* what;
        Kind kind;
        int tab;
        std::function<void()> change;
        std::function<bool()> shown;
    };
    // The functions capture the locals by reference and run in the loop below, so everything they
    // use is declared before the table and outlives it. Expected values follow from a freshly
    // opened pinnet: one step down takes an opacity of 100 to 95, and one step of rotation gives
    // 10.
    const Case cases[] = {
        {"opacity", Kind::Still, 1, [&] { trigger("opacityDown:"); }, [&] { return ui.visualAlpha->value() == 95; }},
        {"shadow", Kind::Still, 1, [&] { trigger("setShadow:", 0, true); }, [&] { return ui.visualShadow->isChecked(); }},
        {"cross-fading", Kind::Slideshow, 1,
         [&] {
             fading = !view()->fading();
             trigger("changeFading:", 0, *fading);
         },
         [&] { return fading && view()->fading() == *fading && ui.visualFading->isChecked() == *fading; }},
        {"ordering", Kind::Slideshow, 1, [&] { trigger("changeOrdering:", 0); },
         [&] { return ui.visualOrdering->currentData().toLongLong() == 0; }},
        {"filters", Kind::Still, 2, [&] { trigger("filter:", MenuTag::FilterKindBase + FilterDarker); },
         [&] { return ui.undoBtn->isEnabled() && ui.offBtn->isEnabled(); }},
        {"size", Kind::Still, 0, [&] { trigger("zoomIn:"); },
         [&] { return view()->size().width() > 100 && ui.generalW->text() == QString::number(view()->size().width()); }},
        {"rotation by a step", Kind::Still, 0, [&] { trigger("rotateLeft:"); },
         [&] { return ui.generalAngle->text() == "10"; }},
        // Half a turn keeps the window's frame: only the count tells the panel.
        {"rotation by a half turn", Kind::Still, 0,
         [&] {
             // A temporary field acts as the sender, carrying the angle as its text along with the
             // action's name and target. It is gone when the change returns, so the action has to
             // read it during the call.
             QLineEdit angle(QStringLiteral("180"));
             orvel::setActionName(&angle, QStringLiteral("changeRotation:"));
             orvel::setTarget(&angle, &d);
             orvel::sendActionToTarget(&angle);
         },
         [&] { return ui.generalAngle->text() == "180"; }},
        {"title", Kind::Still, 0,
         [&] {
             // setText does not count as editing, so the title changes only through the command
             // sent next, which takes the text from the panel's field.
             ui.infoTitle->setText(QStringLiteral("Renamed"));
             trigger("changeTitle:");
         },
         [&] { return ui.inspectorDlg->windowTitle() == QStringLiteral("Renamed"); }},
        {"slide-show frame", Kind::Slideshow, 0, [&] { trigger("nextFrame:"); },
         [&] { return ui.inspectorDlg->windowTitle().endsWith(QStringLiteral(" (2 of 2)")); }},
        {"run mode", Kind::Webcam, 0, [&] { trigger("runMode:", MenuTag::RunModeBase + RunModeStopped); },
         [&] { return ui.generalRunMode->currentData().toLongLong() == 21 + RunModeStopped; }},
        {"interval", Kind::Webcam, 0, [&] { trigger("changeInterval:", MenuTag::IntervalBase + 45); },
         [&] { return ui.generalInterval->text() == "45"; }},
        {"recording", Kind::Webcam, 0, [&] { trigger("record:", MenuTag::RecordingBase + RecordingRaw); },
         [&] { return ui.generalRecording->currentData().toLongLong() == 15 + RecordingRaw; }},
        {"place, dragged with the pointer", Kind::Still, 0,
         [&] {
             // Remembers the start, as the expected place is relative to it. Frames count y
             // upwards and the pointer downwards, so dragging by (70, 50) has to move the frame by
             // (70, -50).
             dragFrom = d.registry().currentWindow()->frame().topLeft();
             const QPoint from = centreOf(d.registry().currentWindow());
             desktop::drag(from, from + QPoint(70, 50));
         },
         [&] {
             const QRectF frame = d.registry().currentWindow()->frame();
             return dragFrom && frame.topLeft() == *dragFrom + QPointF(70, -50) &&
                    ui.generalX->text() == QString::number(frame.x()) && ui.generalY->text() == QString::number(frame.y());
         }},
        {"place, moved by the window manager", Kind::Still, 0,
         [&] {
             // Moves the window from outside the application, which learns of it only from the
             // server's event. No command or drag handler of its own takes part.
             run(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), QString::number(d.registry().currentWindow()->winId()),
                                             QStringLiteral("420"), QStringLiteral("260")});
         },
         [&] {
             return d.registry().currentWindow()->frameGeometry().x() == 420 &&
                    ui.generalX->text() == QString::number(d.registry().currentWindow()->frame().x());
         }},
    };
    int row = 0;
    for (const Case& c : cases) {
        // Five columns, then a new row: case 7 opens at (60 + 80, 200 + 30) = (140, 230). Earlier
        // pinnets stay open, and the offset keeps each new one from lying exactly on the one
        // before.
        PinnetWindow* window = pinnets.open(c.kind, QPoint(60 + 40 * (row % 5), 200 + 30 * (row / 5)));
        ++row;
        ASSERT_TRUE(window) << c.what;
        // Shown, and then left alone by a few ticks with nothing new.
        ui.inspectorTabView->setCurrentIndex(0);
        // The x field on the first tab tells that the panel has turned to the new pinnet. Only
        // then is the tab of the case chosen.
        ASSERT_TRUE(waitUntil([&] { return ui.generalX->text() == QString::number(window->frame().x()); })) << c.what;
        ui.inspectorTabView->setCurrentIndex(c.tab);
        const quint64 shownAt = d.ticks();
        // Three quiet ticks let the panel finish with the opening of the pinnet. Otherwise a
        // refresh still due from it could carry the new value along and hide a change that was
        // never counted.
        ASSERT_TRUE(waitUntil([&] { return d.ticks() >= shownAt + 3; })) << c.what;
        // If the value already read as expected, the check after the change would prove nothing.
        ASSERT_FALSE(c.shown()) << c.what;
        c.change();
        EXPECT_TRUE(waitUntil(c.shown)) << c.what;
    }
}

// A webcam's loader thread writes what the panel shows when a new picture arrives.
TEST(InspectorOnTheDesktop, AWebcamsNewPictureReachesThePanel) {
    testsupport::LoopbackHttpServer server;
    std::atomic<int> served{0};
    server.setHandler([&served](const testsupport::HttpRequestRecord&) {
        // Numbers the requests atomically, as the handler need not run on the test's thread. The
        // first gets one colour and date, and every later one the other colour and the later date.
        const int n = served.fetch_add(1);
        const QByteArray png = testsupport::encodedPicture(8, 6, "PNG", n == 0 ? qRgb(30, 60, 90) : qRgb(200, 60, 90));
        return testsupport::HttpAnswer::ok(png.toStdString(), "image/png")
            .withHeader("Last-Modified", n == 0 ? "Mon, 07 Dec 2026 10:00:00 GMT" : "Tue, 08 Dec 2026 11:30:00 GMT");
    });
    RunningApplication app(false);
    // Stopped after its first picture, the camera fetches again only when asked.
    const InspectorOutlets& ui = app->inspector().controls();
    app->loadFile(QString::fromStdString(server.url("/cam.png")), QString(), false, 600, QString(), false);
    ASSERT_TRUE(waitUntil([&] { return app->registry().currentWindow() != nullptr; }, 20000));
    app->orderFrontInspectorPanel();
    // The panel shows the Last-Modified header as the server sent it, so the text tells which of
    // the two answers has arrived.
    ASSERT_TRUE(waitUntil([&] { return ui.generalModified->text() == QStringLiteral("Mon, 07 Dec 2026 10:00:00 GMT"); }))
        << qPrintable(ui.generalModified->text());
    // Lets the panel settle on the first picture, so that the later date can reach it only through
    // the change that the new picture brings.
    ticks(3);
    auto reload = item(*app, QStringLiteral("reload:"));
    reload->trigger();
    EXPECT_TRUE(waitUntil([&] { return ui.generalModified->text() == QStringLiteral("Tue, 08 Dec 2026 11:30:00 GMT"); },
                          10000))
        << qPrintable(ui.generalModified->text());
    app->windowCommands().closeAll(nullptr);
}

// Without a pinnet the panel shows a frame of zeros whose fields take no typing; the
// location of a picture that is no webcam is shown but not typed over.
TEST(InspectorOnTheDesktop, WithoutAPinnetItsFieldsTakeNoTypingNorDoesAPicturesLocation) {
    RunningApplication app(false);
    const InspectorOutlets& ui = app->inspector().controls();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app->mainMenuWindow()));
    ASSERT_TRUE(desktop::chooseFromBar(*app, QStringLiteral("Pinnet"), {QStringLiteral("Show Inspector...")}));
    QDialog* inspector = ui.inspectorDlg;
    ASSERT_TRUE(waitUntil([&] { return inspector->isVisible() && desktop::mapState(inspector) == "IsViewable"; }));
    // Clicked into and typed at; what the field showed stays.
    const auto takesNoTyping = [](QLineEdit* field) {
        // Returns true only if the click and the keys were sent and the text still stayed the
        // same, so a failed click is not taken for a field that refuses typing. Nothing is
        // selected first: even one accepted digit would alter the text.
        const QString shown = field->text();
        if (!clickAt(centreOf(field)) || !run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("77")}))
            return false;
        QTest::qWait(300);
        return field->text() == shown;
    };
    const QList<QLineEdit*> fields{ui.generalX, ui.generalW, ui.generalAngle, ui.infoTitle, ui.infoLocation};
    EXPECT_EQ(ui.generalX->text(), QStringLiteral("0"));
    EXPECT_EQ(ui.generalW->text(), QStringLiteral("0"));
    for (QLineEdit* field : fields) EXPECT_TRUE(takesNoTyping(field)) << qPrintable(field->objectName());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("still.png"));
    // Only the size and the path are checked, so the pixels are left unfilled.
    ASSERT_TRUE(QImage(QSize(90, 70), QImage::Format_RGB888).save(path, "PNG"));
    PinnetWindow* window = desktop::openFile(app, path, QPoint(150, 300));
    ASSERT_TRUE(window);
    ASSERT_TRUE(waitUntil([&] { return ui.generalW->text() == QStringLiteral("90") && ui.infoLocation->text() == path; }));
    EXPECT_TRUE(typeInto(ui.infoTitle, QStringLiteral("typed")));
    EXPECT_TRUE(waitUntil([&] { return window->windowTitle() == QStringLiteral("typed"); }));
    // typeInto succeeds here although nothing may change: a read-only field still takes the focus
    // and receives the keys. The refusal shows in the text compared after the pause.
    EXPECT_TRUE(typeInto(ui.infoLocation, dir.filePath(QStringLiteral("other.png"))));
    QTest::qWait(300);
    EXPECT_EQ(ui.infoLocation->text(), path);

    // Closed, the fields are off again.
    ASSERT_TRUE(desktop::closeAllPinnets(*app));
    // The width going back to 0 shows that the panel has noticed there is no pinnet. Typing before
    // that could still meet enabled fields.
    ASSERT_TRUE(waitUntil([&] { return ui.generalW->text() == QStringLiteral("0"); }));
    for (QLineEdit* field : fields) EXPECT_TRUE(takesNoTyping(field)) << qPrintable(field->objectName());
    inspector->hide();
}

}  // namespace inspector_desktop_test
