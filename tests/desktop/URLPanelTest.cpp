// The URL panel on the desktop: opened from File > Open URL..., URLs and intervals
// typed with the keyboard, the history picked from the field's list with the pointer,
// webcams served by the loopback server.
#include "DesktopSupport.h"
#include "MenuDriving.h"

#include "History.h"
#include "Preferences.h"
#include "URLPanel.h"

#include "platform/UserDefaults.h"
#include "support/LoopbackHttpServer.h"

#include <QAbstractItemView>
#include <QBuffer>

using namespace glimmerdeck;
using desktop::RunningApplication;
using desktop::waitUntil;

namespace {

std::string pngBody() {
    QImage raster(QSize(32, 24), QImage::Format_RGB888);
    raster.fill(qRgb(90, 60, 200));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    raster.save(&buffer, "PNG");
    return png.toStdString();
}

qsizetype pinnetCount(PinnetDelegate& app) {
    app.lockWindows();
    const qsizetype n = app.windows().size();
    app.unlockWindows();
    return n;
}

URLPanel* openPanel(PinnetDelegate& app) {
    if (!desktop::chooseFromBar(app, "File", {"Open URL..."})) return nullptr;
    URLPanel* panel = nullptr;
    waitUntil([&] {
        panel = URLPanel::sharedURLPanel();
        return panel && panel->window()->isVisible() && desktop::hasTheFocus(panel->window());
    });
    return panel;
}

// Replaces a field's text by typing, as a user selecting it all first.
bool typeInto(QWidget* field, const QString& text) {
    const QPoint at = field->mapToGlobal(QPoint(field->width() / 3, field->height() / 2));
    if (!desktop::clickAt(at) || !desktop::pressKeys({"ctrl+a", "BackSpace"})) return false;
    return desktop::run("xdotool", {"type", "--delay", "20", text});
}

void clearHistory() {
    History& history = Preferences::sharedPreferences().history();
    history.removeAll();
}

}  // namespace

TEST(URLPanelOnTheDesktop, OpensWebcamsWithTheTypedIntervalClamped) {
    clearHistory();
    testsupport::LoopbackHttpServer server;
    const std::string body = pngBody();
    for (const char* path : {"/zero.png", "/negative.png", "/large.png"})
        server.answer(path, testsupport::HttpAnswer::ok(body, "image/png"));
    RunningApplication app(false);
    URLPanel* panel = openPanel(*app);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->url->currentText(), orvel::UserDefaults::standardUserDefaults().stringForKey("LastURL", "http://"));

    struct Case {
        const char* path;
        const char* interval;
        double want;
    };
    for (const Case& c : {Case{"/zero.png", "0", 0}, Case{"/negative.png", "-3", 0}, Case{"/large.png", "50000", 9999}}) {
        const qsizetype before = pinnetCount(*app);
        ASSERT_TRUE(typeInto(panel->url->lineEdit(), QString::fromStdString(server.url(c.path))));
        ASSERT_TRUE(typeInto(panel->interval, c.interval));
        ASSERT_TRUE(desktop::clickAt(panel->window()->findChild<QWidget*>("openButton")->mapToGlobal(QPoint(10, 10))));
        ASSERT_TRUE(waitUntil([&] { return pinnetCount(*app) == before + 1; }, 20000)) << c.path;
        EXPECT_TRUE(panel->window()->isVisible());
        app->lockWindows();
        const auto* view = dynamic_cast<const ImageView*>(app->windows().last()->pinnetView());
        EXPECT_EQ(view ? view->interval(false) : -1, c.want) << c.path;
        app->unlockWindows();
    }
    // Interval 0 never refreshes: the camera was asked once.
    QTest::qWait(1500);
    EXPECT_EQ(server.requestsFor("/zero.png").size(), 1u);
    EXPECT_EQ(server.requestsFor("/negative.png").size(), 1u);

    // Closing the panel writes its fields.
    ASSERT_TRUE(typeInto(panel->interval, "45"));
    ASSERT_TRUE(desktop::pressKeys({"Escape"}));
    ASSERT_TRUE(waitUntil([] { return URLPanel::sharedURLPanel() == nullptr; }));
    const orvel::UserDefaults& defaults = orvel::UserDefaults::standardUserDefaults();
    EXPECT_EQ(defaults.stringForKey("LastURL"), QString::fromStdString(server.url("/large.png")));
    EXPECT_EQ(defaults.floatForKey("LastInterval"), 45.0f);
    app->closeAll(nullptr);
}

TEST(URLPanelOnTheDesktop, TheHistoryListPicksIntervalsCompletesAndWaitsWhileShowing) {
    clearHistory();
    History& history = Preferences::sharedPreferences().history();
    for (int i = 0; i < 38; ++i) history.addURL(QStringLiteral("http://host%1.invalid/cam.jpg").arg(i, 2, 10, QChar('0')), 10);
    history.addURL(QStringLiteral("http://aaa.invalid/Unknown.jpg"), -1);
    history.addURL(QStringLiteral("http://aab.invalid/Known.jpg"), 120);
    testsupport::LoopbackHttpServer server;
    server.answer("/cam.png", testsupport::HttpAnswer::ok(pngBody(), "image/png"));

    RunningApplication app(false);
    URLPanel* panel = openPanel(*app);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->url->count(), 40);
    EXPECT_EQ(panel->url->maxVisibleItems(), 25);

    // Picked from the list with the pointer.
    const auto pick = [&](int row) {
        const QRect box = panel->url->rect();
        if (!desktop::clickAt(panel->url->mapToGlobal(QPoint(box.right() - 8, box.center().y())))) return false;
        QAbstractItemView* list = panel->url->view();
        if (!waitUntil([&] { return list->isVisible(); })) return false;
        list->scrollTo(list->model()->index(row, 0));
        QTest::qWait(200);
        const QRect item = list->visualRect(list->model()->index(row, 0));
        return desktop::clickAt(list->viewport()->mapToGlobal(item.center())) && waitUntil([&] { return !list->isVisible(); });
    };
    ASSERT_TRUE(typeInto(panel->interval, "33"));
    ASSERT_TRUE(pick(0));  // the remembered interval -1
    EXPECT_EQ(panel->url->currentText(), "http://aaa.invalid/Unknown.jpg");
    EXPECT_EQ(panel->interval->text(), "33");
    ASSERT_TRUE(pick(1));
    EXPECT_EQ(panel->url->currentText(), "http://aab.invalid/Known.jpg");
    EXPECT_EQ(panel->interval->text(), "120");

    // Typed in other case, the field takes the listed text.
    ASSERT_TRUE(typeInto(panel->url->lineEdit(), "HTTP://AAB.INVALID/KNOWN.JPG"));
    ASSERT_TRUE(desktop::pressKeys({"Tab"}));
    ASSERT_TRUE(waitUntil([&] { return panel->url->currentText() == "http://aab.invalid/Known.jpg"; }));

    // A webcam opened while the list shows does not reload it; the tick after it closes does.
    const QRect box = panel->url->rect();
    ASSERT_TRUE(desktop::clickAt(panel->url->mapToGlobal(QPoint(box.right() - 8, box.center().y()))));
    ASSERT_TRUE(waitUntil([&] { return panel->url->view()->isVisible(); }));
    app->loadFile(QString::fromStdString(server.url("/cam.png")), QString(), false, 0, QString(), false);
    ASSERT_TRUE(waitUntil([&] { return pinnetCount(*app) == 1; }, 20000));
    EXPECT_TRUE(app->historyUpdatePending());
    EXPECT_FALSE(panel->reloadHistory());
    EXPECT_EQ(panel->url->count(), 40);
    ASSERT_TRUE(desktop::pressKeys({"Escape"}));
    ASSERT_TRUE(waitUntil([&] { return !app->historyUpdatePending(); }));
    EXPECT_EQ(panel->url->count(), 41);
    panel->close();
    app->closeAll(nullptr);
    clearHistory();
}
