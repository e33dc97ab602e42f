// The tool tips and alert windows on a real desktop, driven by the real pointer: an

#include "support/SolidImages.h"
// image tip follows its anchor and the application's activation, the screen-corner
// tip's delayed hide, the expansion tip's fade-in, and dragging named alerts.
#include "DesktopSupport.h"

#include "interface/AlertWindow.h"
#include "interface/FrameAutosave.h"
#include "interface/ScreenCoordinates.h"
#include "interface/ToolTipPlacement.h"
#include "interface/ToolTips.h"
#include "platform/UserDefaults.h"

#include <QElapsedTimer>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using namespace orvel;
using desktop::applicationIsActive;
using desktop::clickAt;
using desktop::mapState;
using desktop::moveMouseTo;
using desktop::run;
using desktop::waitUntil;

using testsupport::solidImage;

namespace tool_tips_test {

class TextCell : public ExpansionCell {
public:
    std::shared_ptr<ExpansionCell> copy() const override { return std::make_shared<TextCell>(); }
    QRectF expansionFrameWithFrame(const QRectF& frame, const QWidget*) const override {
        return QRectF(frame.topLeft(), QSizeF(160, 20));
    }
    void drawWithExpansionFrame(QPainter& painter, const QRectF& frame, const QWidget*) const override {
        painter.fillRect(frame, Qt::yellow);
        painter.drawText(frame, QStringLiteral("A longer cell text"));
    }
};

// A y-up rect of 80 x 60 points around a point given in Qt's coordinates.
QRectF anchorAround(QPoint qtPoint) {
    // Converted first, so that the margins are taken in model coordinates. The pointer stays
    // inside while it is less than 40 points to either side and less than 30 above or below: from
    // (400, 300), a move of (30, 20) is inside and one of (60, 0) is outside.
    const QPointF p = modelPointFromQt(QPointF(qtPoint));
    return QRectF(p.x() - 40, p.y() - 30, 80, 60);
}

// Qt sets its visible flag before the X server has mapped the window, so both are asked.
bool viewable(const QWidget* w) { return w->isVisible() && mapState(w) == QLatin1String("IsViewable"); }

TEST(ToolTipsOnTheDesktop, ImageTipHidesWhenThePointerLeavesItsAnchor) {
    const QPoint inside(400, 300);
    // The pointer has to be in the anchor before the tip opens, as a pointer outside is what hides
    // it.
    ASSERT_TRUE(moveMouseTo(inside));
    ImageToolTip* tip = ImageToolTip::openImageToolTip(solidImage({32, 32}, Qt::red), QStringLiteral("Red"),
                                                       anchorAround(inside));
    ASSERT_TRUE(waitUntil([&] { return viewable(tip); }));
    // Moves inside the anchor keep it.
    ASSERT_TRUE(moveMouseTo(inside + QPoint(30, 20)));
    // Nothing signals that a hide did not happen, so a wrong one is given time to show itself.
    QTest::qWait(300);
    EXPECT_TRUE(tip->isVisible());
    ASSERT_TRUE(moveMouseTo(inside + QPoint(60, 0)));
    EXPECT_TRUE(waitUntil([&] { return !tip->isVisible(); }, 2000));
    // The server can unmap the window later than Qt clears its flag, so this is polled separately.
    EXPECT_TRUE(waitUntil([&] { return mapState(tip) != QLatin1String("IsViewable"); }, 2000));
    ImageToolTip::closeImageToolTip();
}

TEST(ToolTipsOnTheDesktop, ImageTipHidesWhenAnotherApplicationIsActivated) {
    // The application is made active as a user does it: a click on one of its windows.
    QWidget own;
    own.setWindowTitle(QStringLiteral("own window"));
    own.setGeometry(100, 100, 200, 120);
    own.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&own));
    ASSERT_TRUE(clickAt(own.mapToGlobal(own.rect().center())));
    // Without this the later loss of activation would be no change, and the hide would prove
    // nothing.
    ASSERT_TRUE(waitUntil(applicationIsActive));

    // Clear of the own window, which spans 100 to 300 across. The pointer then rests in the anchor
    // to the end, so its leaving cannot be what hides the tip.
    const QPoint inside(600, 400);
    ASSERT_TRUE(moveMouseTo(inside));
    ImageToolTip* tip = ImageToolTip::openImageToolTip(nullptr, QStringLiteral("Label only"), anchorAround(inside));
    ASSERT_TRUE(waitUntil([&] { return viewable(tip); }));
    EXPECT_TRUE(applicationIsActive()) << "the tip took no activation of its own";

    // Takes the focus on construction and lives until the test ends, so the activation does not
    // come back while the hide is awaited.
    desktop::OtherClient other;
    ASSERT_TRUE(other.hasFocus());
    EXPECT_TRUE(waitUntil([&] { return !tip->isVisible(); }, 3000));
    ImageToolTip::closeImageToolTip();
}

TEST(ToolTipsOnTheDesktop, ScreenCornerTipHidesAfterItsDelayAndANewRequestCancelsTheFirstHide) {
    ExposeToolTip* tip = ExposeToolTip::openExposeToolTip(QStringLiteral("First"), nullptr, 1.0);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(waitUntil([&] { return viewable(tip); }));
    const QRectF expected = screenCornerToolTipFrame(frameOfScreen(QGuiApplication::primaryScreen()),
                                                     tip->alertView()->preferredSize());
    EXPECT_EQ(tip->frame(), expected);

    // Before the first hide is due, a second request with a longer delay.
    ASSERT_LT(clock.elapsed(), 900) << "too slow to ask again in time";
    // The result is not needed: the checks below go on with the first pointer, as both requests
    // are to share one tip.
    ExposeToolTip::openExposeToolTip(QStringLiteral("Second"), nullptr, 2.5);
    QElapsedTimer second;
    second.start();
    // Waits until 1600 ms on the first clock: past the first hide, due at 1000, and before the
    // second, due 2500 after its own request. With 200 on the clock that is a wait of 1400; a
    // clock already past 1600 gives 0, not a negative wait.
    QTest::qWait(int(std::max<qint64>(0, 1600 - clock.elapsed())));
    EXPECT_TRUE(viewable(tip)) << "the first request's hide still ran";
    ASSERT_TRUE(waitUntil([&] { return !tip->isVisible(); }, 6000));
    // The clock starts only after the request has returned, so it may read a little under 2500 at
    // the hide; 100 ms are allowed for that.
    EXPECT_GE(second.elapsed(), 2400) << "hidden before the second delay";
    EXPECT_TRUE(waitUntil([&] { return mapState(tip) != QLatin1String("IsViewable"); }, 2000));

    // A delay of 0 leaves it up.
    ExposeToolTip::openExposeToolTip(QStringLiteral("Stays"), nullptr, 0);
    // Longer than the first request's delay of one second.
    QTest::qWait(1200);
    EXPECT_TRUE(viewable(tip));
    ExposeToolTip::closeExposeToolTip();
}

TEST(ToolTipsOnTheDesktop, ExpansionTipEndsItsFadeInAtFullOpacityAndFadesOutWhenThePointerLeaves) {
    const QPoint inside(500, 200);
    ASSERT_TRUE(moveMouseTo(inside));
    const QRectF anchor = anchorAround(inside);
    ExpansionToolTip* tip = ExpansionToolTip::showExpansionToolTip(
        std::make_shared<TextCell>(), anchor.center(), 2, anchor, QGuiApplication::primaryScreen());
    // Read before the test waits for anything, while the fade has still to reach its end.
    EXPECT_LT(tip->alphaValue(), 1.0);
    // Being viewable is not enough, as the tip is on the screen while it fades.
    ASSERT_TRUE(waitUntil([&] { return viewable(tip) && !tip->isTimedFading(); }, 3000));
    EXPECT_EQ(tip->alphaValue(), 1.0);
    EXPECT_EQ(tip->windowOpacity(), 1.0);
    // The tip starts at the anchor's right edge, centred on its height: the cell is 20 high, so
    // its origin lies 10 below the centre. With y up, topLeft() is the corner with the smallest y.
    EXPECT_EQ(tip->frame().topLeft(), QPointF(anchor.right(), anchor.center().y() - 10));

    // Straight down, beyond the anchor's 30 points, and not to the right, where the tip stands.
    ASSERT_TRUE(moveMouseTo(inside + QPoint(0, 100)));
    EXPECT_TRUE(waitUntil([&] { return !tip->isVisible(); }, 3000));
    EXPECT_EQ(tip->alphaValue(), 0.0);
    ExpansionToolTip::closeExpansionToolTip();
}

TEST(AlertWindowsOnTheDesktop, ANamedAlertIsDraggedAndKeepsItsFrameAnUnnamedOneStays) {
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    const QString name = QStringLiteral("Dragged notice");
    // A record left by an earlier run could otherwise pass for the one this drag has to write.
    removeFrameUsingName(name, defaults);
    for (bool named : {true, false}) {
        AlertWindow window(modelRectFromQt(QRectF(300, 300, 160, 60)), OverlayWindowLevel, 1.0,
                           QStringLiteral("Drag me"), named ? name : QString());
        window.orderFront();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const QRectF before = window.frame();
        // The middle of the 160 x 60 window.
        const QPoint grab = window.mapToGlobal(QPoint(80, 30));
        ASSERT_TRUE(moveMouseTo(grab));
        // Press and release are separate commands, so the moves between them happen with the
        // button held.
        ASSERT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("mousedown"), QStringLiteral("1")}));
        // Four steps of (15, 10), (60, 40) in all, with pauses so that the window can follow each
        // one as in a drag by hand.
        for (int step = 1; step <= 4; ++step) {
            ASSERT_TRUE(moveMouseTo(grab + QPoint(15 * step, 10 * step)));
            QTest::qWait(50);
        }
        ASSERT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("mouseup"), QStringLiteral("1")}));
        if (named) {
            // Down on the screen is a smaller y in model coordinates, so 40 down becomes -40.
            const QRectF moved = before.translated(60, -40);
            ASSERT_TRUE(waitUntil([&] { return window.frame() == moved; })) << "frame " << window.frame().x() << ", "
                                                                               << window.frame().y();
            // Not polled: once the window has reached its place, the record must already hold it.
            EXPECT_EQ(frameFromRecordString(defaults.stringForKey(frameAutosaveKey(name))), moved);
        } else {
            // An unnamed window has no change to wait for, so a late move gets time to appear.
            QTest::qWait(300);
            EXPECT_EQ(window.frame(), before);
        }
    }
    EXPECT_TRUE(frameAutosaveName(nullptr).isNull());
    removeFrameUsingName(name, defaults);
}

TEST(AlertWindowsOnTheDesktop, AMegabyteMessageShowsInABoundedWindowThatTheRealPointerHides) {
    const QString huge = QStringLiteral("word ").repeated(200000);
    const QRectF screen = visibleFrameOfScreen(QGuiApplication::primaryScreen());
    // Rounded up, as the frame is expected to have a whole width.
    const double widest = std::ceil(14 + AlertView::MaxMessageWidth);

    // Fitted to the message, the alert stays a notice's size.
    AlertWindow alert(modelRectFromQt(QRectF(200, 200, 10, 10)), OverlayWindowLevel, 1.0, huge);
    // The 10 x 10 rect above is only a start; this call gives the window its real size.
    alert.sizeToFit();
    ASSERT_TRUE(waitUntil([&] { return viewable(&alert); }));
    EXPECT_EQ(alert.frame().width(), widest);
    EXPECT_LT(alert.frame().height(), screen.height() / 2);
    // Only the window is bounded: the message keeps its 1,000,000 characters, 200,000 times five.
    EXPECT_EQ(alert.alertView()->message().size(), huge.size());
    alert.orderOut();

    // As the label of the image tip, shown while the pointer is in its anchor.
    const QPoint inside(400, 300);
    ASSERT_TRUE(moveMouseTo(inside));
    ImageToolTip* tip = ImageToolTip::openImageToolTip(solidImage({32, 32}, Qt::red), huge, anchorAround(inside));
    ASSERT_TRUE(waitUntil([&] { return viewable(tip); }));
    // An upper bound here, where the fitted alert above has to match the width exactly.
    EXPECT_LE(tip->frame().width(), widest);
    EXPECT_LT(tip->frame().height(), screen.height() / 2);
    ASSERT_TRUE(moveMouseTo(inside + QPoint(60, 0)));
    EXPECT_TRUE(waitUntil([&] { return !tip->isVisible(); }, 2000));
    ImageToolTip::closeImageToolTip();
}

}  // namespace tool_tips_test
