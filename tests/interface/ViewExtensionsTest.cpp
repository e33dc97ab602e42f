/*
 * Exercises the view helpers on real Qt widgets under an offscreen application: scaling, y-up
 * geometry, attaching and detaching, searches through the widget tree, snapshots, PDF output,
 * scroll areas and context menus. Results are read back through Qt's own state, such as geometry,
 * parent, attributes, pixels and events, as well as through the matching getters. Tests build
 * their own widgets, and children made with new belong to their parent widget. The log sink is
 * process-wide, so the test that replaces it must put it back.
 */
#include "interface/ViewExtensions.h"

#include "interface/Menus.h"
#include "platform/Log.h"
#include "platform/widgets/InterfaceLoader.h"
#include "support/OffscreenApplication.h"

#include "support/LogCapture.h"

#include <QAction>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>

#include <gtest/gtest.h>

using namespace orvel;

namespace view_extensions_test {

using testsupport::captureLog;
using testsupport::logged;

class ViewExtensionsTest : public ::testing::Test {
protected:
    // QWidget objects need an existing QApplication, so it has to be there before a test body
    // constructs its first one.
    void SetUp() override { fixtures::ensureOffscreenApplication(); }
};

// A view that paints a red corner over a blue window background and has a green child:
// what a snapshot drew tells which parts took part.
class PaintedView : public QWidget {
public:
    explicit PaintedView(QWidget* parent = nullptr) : QWidget(parent) {
        // The blue is only a palette entry here and paintEvent never paints it, so blue pixels in
        // a snapshot prove that the background was filled.
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::blue);
        setPalette(p);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRect(0, 0, 4, 4), Qt::red);
    }
};

TEST_F(ViewExtensionsTest, ScalingAppliesToScalingViewsOnly) {
    ScalingView view;
    setScalePercent(&view, 200);
    EXPECT_EQ(scale(&view), QSizeF(2, 2));
    EXPECT_DOUBLE_EQ(scalePercent(&view), 200);
    setScale(&view, QSizeF(3, 0.5));  // from the unscaled view, not on top of 200 %
    EXPECT_EQ(scale(&view), QSizeF(3, 0.5));
    resetScaling(&view);
    EXPECT_EQ(scale(&view), QSizeF(1, 1));
    EXPECT_DOUBLE_EQ(scalePercent(&view), 100);

    // Moving the origin to the bounds' centre survives a change of scale.
    view.resize(40, 20);
    // The bounds are 40 by 20, so the origin lands on (20, 10). The scale set afterwards must keep
    // that translation, hence the mapping of (0, 0) at 50 %.
    centerOriginInBounds(&view);
    setScalePercent(&view, 50);
    EXPECT_EQ(view.transform().map(QPointF(0, 0)), QPointF(20, 10));

    // A widget that is not a ScalingView ignores the call and reports the neutral scale of 1.
    QWidget plain;
    setScalePercent(&plain, 200);
    EXPECT_EQ(scale(&plain), QSizeF(1, 1));
}

TEST_F(ViewExtensionsTest, ZeroDeltasLeaveTheFrameAloneOthersMoveInYUpPoints) {
    QWidget parent;
    parent.resize(200, 100);
    auto* child = new QWidget(&parent);
    // A zero delta must return before touching the geometry: even a move to the same place would
    // set Qt's explicit-move mark, which the two attribute checks look for.
    moveOriginDeltaX(child, 0, 0);
    resizeDeltaX(child, 0, 0);
    // Qt marks a widget that was explicitly moved or resized.
    EXPECT_FALSE(child->testAttribute(Qt::WA_Moved));
    EXPECT_FALSE(child->testAttribute(Qt::WA_Resized));

    child->setGeometry(10, 20, 30, 40);  // y-up: bottom at 100 - 60 = 40
    EXPECT_EQ(frame(child), QRectF(10, 40, 30, 40));
    moveOriginDeltaX(child, 5, 10);  // up by 10 is Qt's y - 10
    EXPECT_EQ(child->geometry(), QRect(15, 10, 30, 40));
    // Growing by 20 keeps Qt's lower edge at 10 + 40 = 50, so the height of 60 puts the top at
    // -10, outside the parent. Nothing clips the result to the parent.
    resizeDeltaX(child, 10, 20);  // the bottom edge stays
    EXPECT_EQ(child->geometry(), QRect(15, -10, 40, 60));
    // The size is kept and the centre moved: 50 - 10 / 2 = 45 and 50 - 4 / 2 = 48.
    EXPECT_EQ(centerRect(QRectF(0, 0, 10, 4), QPointF(50, 50)), QRectF(45, 48, 10, 4));
}

TEST_F(ViewExtensionsTest, ShowingAttachesOnlyAViewWithoutSuperview) {
    QWidget first, second;
    auto* view = new QWidget(&first);
    // Visible here means having a parent widget: nothing in this test has been shown, yet the
    // answer is true.
    EXPECT_TRUE(isVisible(view));
    EXPECT_FALSE(makeVisible(view, true, &second));  // already has a superview, even another one
    EXPECT_EQ(view->parentWidget(), &first);

    EXPECT_TRUE(makeVisible(view, false, &second));
    // Hiding removed the view from its parent, so no widget would delete it any more. The
    // unique_ptr owns it until release() hands it to the second parent, and the raw pointer stays
    // valid throughout.
    std::unique_ptr<QWidget> detached(view);
    EXPECT_FALSE(isVisible(view));
    // The return value tells whether anything changed, so hiding an already detached view gives
    // false.
    EXPECT_FALSE(makeVisible(view, false, &second));
    EXPECT_TRUE(makeVisible(detached.release(), true, &second));
    EXPECT_EQ(view->parentWidget(), &second);
    EXPECT_EQ(contentViewOfWindow(view), &second);
}

TEST_F(ViewExtensionsTest, TagAndActionSearchesGoDepthFirst) {
    QWidget root;
    auto* first = new QWidget(&root);
    auto* grandchild = new QWidget(first);
    auto* later = new QWidget(&root);
    setTag(grandchild, 7);
    setTag(later, 7);
    setTag(&root, 9);
    // Both grandchild and later carry 7. The whole branch under first is searched before its
    // sibling later, so the deeper view wins; a search level by level would return later.
    EXPECT_EQ(subviewWithTag(&root, 7), grandchild);
    EXPECT_EQ(subviewWithTag(&root, 9), nullptr);  // the receiver is not tested
    EXPECT_EQ(subviewWithTag(&root, 0), nullptr);  // views without a tag do not match 0

    setActionName(later, QStringLiteral("close:"));
    EXPECT_EQ(subcontrolWithAction(&root, QStringLiteral("close:")), later);
    EXPECT_EQ(subcontrolWithAction(&root, QStringLiteral("open:")), nullptr);

    // The area is a child of later and so two levels below the root, which is why the same class
    // search fails from the root and succeeds from later.
    auto* area = new QScrollArea(later);
    EXPECT_EQ(subviewWithKindOfClass(&root, QAbstractScrollArea::staticMetaObject), nullptr);  // one level only
    EXPECT_EQ(subviewWithKindOfClass(later, QAbstractScrollArea::staticMetaObject), area);
}

TEST_F(ViewExtensionsTest, ClipViewIsTheScrollAreasViewport) {
    QScrollArea area;
    auto* content = new QWidget;
    auto* inner = new QWidget(content);
    area.setWidget(content);
    // The search climbs from inner through content to the viewport. It looks for an enclosing
    // scroll area, so the area itself, which lies in none, gives null.
    EXPECT_EQ(clipView(inner), area.viewport());
    EXPECT_EQ(clipView(&area), nullptr);

    // The captured lines are shared between tests, so they are cleared first for the count of one
    // to hold. The sink is reset before the ASSERT, which could otherwise leave the test with the
    // capture still installed.
    logged.clear();
    setLogSink(captureLog);
    EXPECT_FALSE(canAnimateScrolls(inner));
    setLogSink(nullptr);
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].contains(QStringLiteral("does not respond to selector _canAnimateScrolls")));
}

TEST_F(ViewExtensionsTest, SnapshotsRoundUpAndDrawHiddenViews) {
    QWidget parent;
    parent.resize(40, 40);
    auto* view = new PaintedView(&parent);
    view->setGeometry(0, 0, 20, 20);
    auto* child = new QWidget(view);
    // The child covers 2 by 2 of the 4 by 4 red corner. Pixel (0, 0) therefore tells whether
    // children were drawn, (3, 3) shows the view's own painting and (8, 8) the background.
    child->setGeometry(0, 0, 2, 2);
    child->setAutoFillBackground(true);
    QPalette p = child->palette();
    p.setColor(QPalette::Window, Qt::green);
    child->setPalette(p);

    // With draw, the view's own painting only: rounded-up size, no children, no background.
    const ImagePtr drawn = snapshotFromRect(view, QRectF(0, 0, 10.2, 5.5), true);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->size(), QSizeF(11, 6));
    const QImage& own = drawn->representations().last()->bitmap();
    EXPECT_EQ(own.size(), QSize(11, 6));
    EXPECT_EQ(own.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(own.pixelColor(8, 4).alpha(), 0);

    // Without draw, a hidden view is rendered as it would show: background and children.
    ASSERT_FALSE(view->isVisible());
    const ImagePtr shown = snapshotFromRect(view, QRectF(0, 0, 10, 10));
    ASSERT_TRUE(shown);
    const QImage& all = shown->representations().last()->bitmap();
    EXPECT_EQ(all.pixelColor(0, 0), QColor(Qt::green));
    EXPECT_EQ(all.pixelColor(3, 3), QColor(Qt::red));
    EXPECT_EQ(all.pixelColor(8, 8), QColor(Qt::blue));

    // An empty rectangle, here of width 0, gives a null image and not an empty one.
    EXPECT_FALSE(snapshotFromRect(view, QRectF(0, 0, 0, 5)));
    // The size is a limit within which the proportions are kept: 20 by 10 fitted into 10 by 10 is
    // scaled by a half, to 10 by 5.
    const ImagePtr small = snapshotFromRect(view, QRectF(0, 0, 20, 10), QSizeF(10, 10));
    ASSERT_TRUE(small);
    EXPECT_EQ(small->representations().last()->bitmap().size(), QSize(10, 5));
    const ImagePtr thumb = fullSnapshotForThumbSize(view, QSizeF(5, 5));
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->size(), QSizeF(5, 5));
}

TEST_F(ViewExtensionsTest, DataWithPDFIsOnePageOfTheViewsSize) {
    PaintedView view;
    view.resize(144, 72);
    const QByteArray pdf = dataWithPDF(&view);
    ASSERT_TRUE(pdf.startsWith("%PDF"));
    // The page size is read from the PDF text itself. A MediaBox of 144 by 72 shows that one view
    // unit becomes one PDF point, whatever the resolution of the device.
    const QRegularExpressionMatch box =
        QRegularExpression(QStringLiteral("/MediaBox \\[0 0 ([\\d.]+) ([\\d.]+)\\]")).match(QString::fromLatin1(pdf));
    ASSERT_TRUE(box.hasMatch());
    EXPECT_DOUBLE_EQ(box.captured(1).toDouble(), 144);
    EXPECT_DOUBLE_EQ(box.captured(2).toDouble(), 72);
}

TEST_F(ViewExtensionsTest, TheSameMeasurementUnitChangesNothing) {
    QScrollArea area;
    setMeasurementUnits(&area, QStringLiteral("Inches"));
    EXPECT_EQ(measurementUnits(&area), QStringLiteral("Inches"));
    int changes = 0;
    // Counts the events Qt sends when a dynamic property is set, which makes a redundant write
    // visible even though the value reads the same. Returning false lets the events go on to the
    // area.
    struct Watcher : QObject {
        int* count;
        explicit Watcher(int* c) : count(c) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::DynamicPropertyChange) ++*count;
            return false;
        }
    } watcher(&changes);
    // Installed after the first unit was set, so that write is not counted.
    area.installEventFilter(&watcher);
    setMeasurementUnits(&area, QStringLiteral("Inches"));
    EXPECT_EQ(changes, 0);
    setMeasurementUnits(&area, QStringLiteral("Points"));
    EXPECT_EQ(changes, 1);

    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The flags stand for the horizontal and the vertical scroller, in that order. A false flag
    // leaves its policy as it was, so the vertical bar stays off.
    addScrollersIfNeeded(&area, true, false);
    EXPECT_EQ(area.horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(area.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

namespace {
// Receives the menu through a method found by name in the meta-object, which is why it needs
// Q_OBJECT and Q_INVOKABLE, and why the generated moc file is included at the end. The pointer
// kept in seen is not owned and is valid only as long as the caller's copy.
class MenuWatchingView : public QWidget {
    Q_OBJECT
public:
    QMenu* seen = nullptr;
    Q_INVOKABLE void willPopUpContextMenu(QMenu* copy) { seen = copy; }
};
}  // namespace

TEST_F(ViewExtensionsTest, ContextualMenuIsThePrunedCopyHandedToTheView) {
    MenuWatchingView view;
    EXPECT_FALSE(contextualMenu(&view));
    QMenu own;
    QAction* enabled = own.addAction(QStringLiteral("Open"));
    QAction* disabled = own.addAction(QStringLiteral("Close"));
    disabled->setEnabled(false);
    (void)enabled;
    setViewMenu(&view, &own);
    EXPECT_EQ(viewMenu(&view), &own);

    // The copy belongs to the caller. Close is disabled and left out, and the view is told about
    // this very copy, so changes it made would reach the menu that pops up, not the view's own
    // menu.
    const std::unique_ptr<QMenu> copy = contextualMenu(&view);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), &own);
    ASSERT_EQ(copy->actions().size(), 1);
    EXPECT_EQ(copy->actions()[0]->text(), QStringLiteral("Open"));
    EXPECT_EQ(view.seen, copy.get());

    // A menu with nothing left gives none.
    enabled->setEnabled(false);
    // With both actions disabled the pruned copy would be empty, so null is returned, as for a
    // view without a menu.
    EXPECT_FALSE(contextualMenu(&view));
}

}  // namespace view_extensions_test

#include "ViewExtensionsTest.moc"
