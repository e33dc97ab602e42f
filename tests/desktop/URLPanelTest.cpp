// The URL panel on the desktop: opened from File ▸ Open URL… with the pointer, URLs and
// intervals typed into it and cameras from the loopback server opened with its button,
// remembered URLs picked from its list, and its fields kept when it closes.
#include "DesktopSupport.h"
#include "MenuDriving.h"
#include "URLPanelDriving.h"

#include "panels/URLPanel.h"
#include "settings/History.h"
#include "settings/Preferences.h"

#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "support/LoopbackHttpServer.h"
#include "support/PictureBytes.h"

#include <QAbstractItemView>
#include <QPushButton>

using namespace glimmerdeck;
using desktop::RunningApplication;
using desktop::waitUntil;

namespace url_panel_test {

using desktop::centreOf;
using desktop::clickButton;
using desktop::typeInto;

// Opens the URL field's list with a click on its arrow.
QAbstractItemView* openList(URLPanel* panel) {
    QComboBox* url = panel->url;
    if (!desktop::clickAt(url->mapToGlobal(QPoint(url->width() - 8, url->height() / 2)))) return nullptr;
    return waitUntil([&] { return url->view()->isVisible(); }) ? url->view() : nullptr;
}

// Picks a row of the open list with the pointer.
bool pick(QAbstractItemView* list, const QString& text) {
    const QModelIndexList found = list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, text, 1, Qt::MatchExactly);
    if (found.isEmpty()) return false;
    list->scrollTo(found.first());
    QTest::qWait(100);
    const QPoint at = list->viewport()->mapToGlobal(list->visualRect(found.first()).center());
    return desktop::clickAt(at) && waitUntil([&] { return !list->isVisible(); });
}

const ImageView* pinnetOf(PinnetDelegate& app, const QString& path) {
    const ImageView* found = nullptr;
    app.registry().lock();
    for (PinnetWindow* w : app.registry().windows()) {
        const auto* view = dynamic_cast<const ImageView*>(w->pinnetView());
        if (view && view->originalURL().path() == path) found = view;
    }
    app.registry().unlock();
    return found;
}

// The history as the test wants it, put back to empty when the test ends.
struct HistoryGuard {
    History& history = Preferences::sharedPreferences().history();
    HistoryGuard() { history.removeAll(); }
    ~HistoryGuard() { history.removeAll(); }
};

// A camera server answering every path with a small picture.
struct Cameras {
    testsupport::LoopbackHttpServer server;
    Cameras() {
        const std::string png = testsupport::encodedPicture(24, 18).toStdString();
        server.setHandler([png](const testsupport::HttpRequestRecord&) { return testsupport::HttpAnswer::ok(png, "image/png"); });
    }
    QString url(const char* path) const { return QString::fromStdString(server.url(path)); }
};

// Each test starts without a panel, as a launch does.
class URLPanelOnTheDesktop : public ::testing::Test {
protected:
    void TearDown() override {
        if (URLPanel* panel = URLPanel::sharedURLPanel()) panel->close();
        QTest::qWait(50);
    }
};

TEST_F(URLPanelOnTheDesktop, OpensFromTheMenuAndOpensCamerasWithTheIntervalClampedToItsRange) {
    HistoryGuard history;
    Cameras cameras;
    RunningApplication app(false);
    URLPanel* panel = desktop::openURLPanelFromMenu(*app);
    ASSERT_TRUE(panel);
    desktop::photograph("url-panel");

    struct Case {
        const char* typed;
        const char* path;
        double interval;
    };
    const Case cases[] = {{"0", "/zero.png", 0}, {"-3", "/below.png", 0}, {"50000", "/above.png", 9999}};
    for (const Case& c : cases) {
        ASSERT_TRUE(typeInto(panel->url->lineEdit(), cameras.url(c.path)));
        ASSERT_TRUE(typeInto(panel->interval, c.typed));
        ASSERT_TRUE(clickButton(panel, "openButton"));
        ASSERT_TRUE(waitUntil([&] { return pinnetOf(*app, c.path); }, 10000)) << c.typed;
        EXPECT_EQ(pinnetOf(*app, c.path)->refresher().interval(false), c.interval) << c.typed;
        // The panel stays open for the next camera.
        EXPECT_EQ(URLPanel::sharedURLPanel(), panel);
        EXPECT_TRUE(panel->window()->isVisible());
    }
    // A refreshing camera would have asked again by now.
    QTest::qWait(2500);
    for (const Case& c : cases) EXPECT_EQ(cameras.server.requestsFor(c.path).size(), 1u) << c.typed;
    EXPECT_EQ(history.history.intervalOfURL(cameras.url("/above.png")), 9999);
    app->windowCommands().closeAll(nullptr);
}

TEST_F(URLPanelOnTheDesktop, PickedURLsTakeTheirRememberedIntervalAndTypedOnesCompleteIgnoringCase) {
    HistoryGuard history;
    Cameras cameras;
    const QString unknown = cameras.url("/Harbour/Unknown.png"), twoMinutes = cameras.url("/Harbour/TwoMinutes.png");
    history.history.addURL(unknown, -1);
    history.history.addURL(twoMinutes, 120);
    RunningApplication app(false);
    URLPanel* panel = desktop::openURLPanelFromMenu(*app);
    ASSERT_TRUE(panel);
    ASSERT_TRUE(typeInto(panel->interval, "45"));

    QAbstractItemView* list = openList(panel);
    ASSERT_TRUE(list);
    EXPECT_EQ(panel->url->count(), 2);
    ASSERT_TRUE(pick(list, unknown));
    EXPECT_EQ(panel->url->currentText(), unknown);
    EXPECT_EQ(panel->interval->text(), "45");

    ASSERT_TRUE((list = openList(panel)));
    ASSERT_TRUE(pick(list, twoMinutes));
    EXPECT_TRUE(waitUntil([&] { return panel->interval->text() == "120"; })) << panel->interval->text().toStdString();
    EXPECT_EQ(panel->stepper->value(), 120);

    // Typed in other letters, the URL becomes the listed one once the field is left, and
    // the camera opened is the listed one.
    ASSERT_TRUE(typeInto(panel->url->lineEdit(), twoMinutes.toUpper().replace("HTTP://", "http://")));
    ASSERT_TRUE(desktop::pressKeys({"Tab"}));
    EXPECT_TRUE(waitUntil([&] { return panel->url->currentText() == twoMinutes; })) << panel->url->currentText().toStdString();
    ASSERT_TRUE(clickButton(panel, "openButton"));
    EXPECT_TRUE(waitUntil([&] { return pinnetOf(*app, "/Harbour/TwoMinutes.png"); }, 10000));
    EXPECT_TRUE(cameras.server.requestsFor("/HARBOUR/TWOMINUTES.PNG").empty());
    app->windowCommands().closeAll(nullptr);
}

TEST_F(URLPanelOnTheDesktop, TheListShowsAtMost25RowsAndTakesTheHistoryOnlyWhileClosed) {
    HistoryGuard history;
    Cameras cameras;
    for (int i = 0; i < 40; ++i) history.history.addURL(cameras.url(qPrintable(QString("/cam%1.png").arg(i, 2, 10, QChar('0')))), 30);
    RunningApplication app(false);
    URLPanel* panel = desktop::openURLPanelFromMenu(*app);
    ASSERT_TRUE(panel);
    QAbstractItemView* list = openList(panel);
    ASSERT_TRUE(list);
    EXPECT_EQ(panel->url->maxVisibleItems(), 25);
    int whole = 0;
    for (int row = 0; row < panel->url->count(); ++row)
        whole += list->viewport()->rect().contains(list->visualRect(list->model()->index(row, 0))) ? 1 : 0;
    EXPECT_EQ(whole, 25);
    desktop::photograph("url-panel-list");

    // A URL that joins the history while the list shows waits until the list closes.
    history.history.addURL(cameras.url("/new.png"), 0);
    EXPECT_FALSE(panel->reloadHistory());
    EXPECT_EQ(panel->url->count(), 40);
    ASSERT_TRUE(list->isVisible());

    ASSERT_TRUE(desktop::pressKeys({"Escape"}));
    ASSERT_TRUE(waitUntil([&] { return !list->isVisible(); }));
    EXPECT_TRUE(panel->reloadHistory());
    EXPECT_EQ(panel->url->count(), 41);
    EXPECT_EQ(URLPanel::sharedURLPanel(), panel);
    app->windowCommands().closeAll(nullptr);
}

TEST_F(URLPanelOnTheDesktop, TheIntervalFieldAndItsStepperStayInStep) {
    HistoryGuard history;
    RunningApplication app(false);
    URLPanel* panel = desktop::openURLPanelFromMenu(*app);
    ASSERT_TRUE(panel);
    QDoubleSpinBox* stepper = panel->stepper;

    // While a number is typed the stepper shows it, not the one before (30); a text that
    // is no number yet leaves it.
    struct Typing {
        const char* typed;
        double stepped;
        const char* stepperShows;
    };
    for (const Typing& t : {Typing{"2", 2, "2.00"}, Typing{"12345", 9999, "9999.00"}, Typing{"-", 9999, "9999.00"}}) {
        ASSERT_TRUE(typeInto(panel->interval, t.typed));
        EXPECT_TRUE(panel->interval->hasFocus());
        EXPECT_EQ(panel->interval->text(), t.typed);
        EXPECT_EQ(stepper->value(), t.stepped) << t.typed;
        EXPECT_EQ(stepper->text(), t.stepperShows) << t.typed;
    }

    // Left with Tab, the field moves the stepper; a number beyond the stepper's range
    // is held to it in both, and text that is no number gives way to the stepper's.
    struct Case {
        const char* typed;
        double stepped;
        const char* shown;
    };
    for (const Case& c : {Case{"5", 5, "5"}, Case{"50000", 9999, "9999"}, Case{"-3", 0, "0"}, Case{"12.5", 12.5, "12.5"},
                          Case{"abc", 12.5, "12.5"}}) {
        ASSERT_TRUE(typeInto(panel->interval, c.typed));
        ASSERT_TRUE(desktop::pressKeys({"Tab"}) && desktop::catchUpWithTheServer());
        EXPECT_TRUE(waitUntil([&] { return panel->interval->text() == c.shown; })) << c.typed << " shows "
                                                                                   << panel->interval->text().toStdString();
        EXPECT_EQ(stepper->value(), c.stepped) << c.typed;
    }

    // A step, and a number typed into the stepper, show in the field.
    ASSERT_TRUE(desktop::clickAt(stepper->mapToGlobal(QPoint(stepper->width() - 5, stepper->height() / 4))));
    EXPECT_TRUE(waitUntil([&] { return panel->interval->text() == "13.5"; })) << panel->interval->text().toStdString();
    ASSERT_TRUE(typeInto(stepper, "42"));
    ASSERT_TRUE(desktop::pressKeys({"Tab"}));
    EXPECT_TRUE(waitUntil([&] { return panel->interval->text() == "42"; })) << panel->interval->text().toStdString();
}

TEST_F(URLPanelOnTheDesktop, ClosingWritesTheFieldsAndTheNextPanelShowsThem) {
    HistoryGuard history;
    RunningApplication app(false);
    URLPanel* panel = desktop::openURLPanelFromMenu(*app);
    ASSERT_TRUE(panel);
    ASSERT_TRUE(typeInto(panel->url->lineEdit(), "http://127.0.0.1:9/lighthouse.jpg"));
    ASSERT_TRUE(typeInto(panel->interval, "77.5"));
    ASSERT_TRUE(waitUntil([&] { return panel->interval->text() == "77.5"; })) << panel->interval->text().toStdString();
    ASSERT_TRUE(desktop::pressKeys({"Escape"}));
    if (!waitUntil([] { return URLPanel::sharedURLPanel() == nullptr; })) {
        desktop::photograph("url-panel-not-closed");
        FAIL() << "Escape left the panel open: " << desktop::whereTheKeysGo();
    }

    // Written at once, to the file.
    const QVariantMap written = orvel::propertyListFromFile(orvel::UserDefaults::standardPath()).toMap();
    EXPECT_EQ(written.value("LastURL").toString(), "http://127.0.0.1:9/lighthouse.jpg");
    EXPECT_EQ(written.value("LastInterval").toDouble(), 77.5);

    panel = desktop::openURLPanelFromMenu(*app);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->url->currentText(), "http://127.0.0.1:9/lighthouse.jpg");
    EXPECT_EQ(panel->interval->text(), "77.5");
}

}  // namespace url_panel_test
