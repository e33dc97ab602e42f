/*
 * These tests check how tab views place their tabs and pages for each numeric type, and the
 * helpers that replace, select and remove pages. The borderless view is measured after it is shown
 * at a fixed 300 x 200, so page rectangles can be given exactly. Plain QTabWidget objects serve
 * for the helpers, and the last test builds the borderless view from an interface file by its
 * class name.
 */
#include "interface/TabViews.h"

#include "platform/Foundation.h"
#include "platform/Log.h"
#include "platform/widgets/InterfaceLoader.h"
#include "support/OffscreenApplication.h"

#include "support/LogCapture.h"

#include <QGroupBox>
#include <QLabel>
#include <QStackedWidget>
#include <QTabBar>

#include <gtest/gtest.h>

using namespace orvel;

namespace tab_views_test {

using testsupport::captureLog;
using testsupport::logged;

class TabViewsTest : public ::testing::Test {
protected:
    void SetUp() override { fixtures::ensureOffscreenApplication(); }
};

// A tab view of 300 x 200 with two pages, laid out as it shows.
std::unique_ptr<BorderlessTabView> makeTabView(int type) {
    // The caller owns the view, and the view owns the labels once they are added as pages.
    auto view = std::make_unique<BorderlessTabView>();
    view->addTab(new QLabel(QStringLiteral("one")), QStringLiteral("One"));
    view->addTab(new QLabel(QStringLiteral("two")), QStringLiteral("Two"));
    view->setTabViewType(type);
    view->resize(300, 200);
    // Showing comes last, so the layout uses the final type and size.
    view->show();
    return view;
}

TEST_F(TabViewsTest, PagesSpanTheWidthUnderOrAboveTheTabsOrTheWholeView) {
    for (int type : {0, 2, 4, 5, 6}) {
        SCOPED_TRACE(type);
        const auto view = makeTabView(type);
        const QRect bar = view->tabBar()->geometry();
        const QRect page = view->contentRect();
        switch (type) {
            case 0:
                EXPECT_GT(bar.height(), 0);
                // QRect::bottom() is the last row inside the rectangle, so the page starts one
                // below it. A bar of 30 would end at 29 and leave a page at 30 with a height of
                // 170.
                EXPECT_EQ(page, QRect(0, bar.bottom() + 1, 300, 200 - (bar.bottom() + 1)));
                break;
            case 2:
                // The last row of a view 200 high is 199, so the bar touches the lower edge.
                EXPECT_EQ(bar.bottom(), 199);
                EXPECT_EQ(page, QRect(0, 0, 300, bar.top()));
                break;
            default:
                // Types 4, 5 and 6 hide the tabs and give the page the whole view.
                EXPECT_FALSE(view->tabBar()->isVisible());
                EXPECT_EQ(page, QRect(0, 0, 300, 200));
        }
        // The pages are placed there.
        EXPECT_EQ(view->findChild<QStackedWidget*>()->geometry(), page);
    }
}

TEST_F(TabViewsTest, TabsAtTheSidesOrUnknownTypesLogAndTakeTheWholeView) {
    for (int type : {1, 3, 7}) {
        SCOPED_TRACE(type);
        // The log list is shared by all rounds; without clearing it, a message from an earlier
        // type could satisfy the check.
        logged.clear();
        setLogSink(captureLog);
        const auto view = makeTabView(type);
        // Read while the sink is still set, so messages logged during the layout query are caught
        // too.
        const QRect page = view->contentRect();
        // Removed before the checks, as a failing ASSERT leaves the test and would keep the sink
        // in place.
        setLogSink(nullptr);
        EXPECT_EQ(page, QRect(0, 0, 300, 200));
        ASSERT_FALSE(logged.isEmpty());
        EXPECT_TRUE(logged.join(u'\n').contains(QString::number(type)));
    }
}

TEST_F(TabViewsTest, TypesMapOntoQtsPositions) {
    QTabWidget view;
    // The index is the type number: 0 top, 1 left, 2 bottom, 3 right. A plain QTabWidget takes the
    // sides that the borderless view refuses.
    const QTabWidget::TabPosition positions[] = {QTabWidget::North, QTabWidget::West, QTabWidget::South,
                                                 QTabWidget::East};
    for (int type = 0; type < 4; ++type) {
        setTabViewType(&view, type);
        EXPECT_EQ(view.tabPosition(), positions[type]);
        EXPECT_EQ(tabViewType(&view), type);
    }
}

TEST_F(TabViewsTest, ABoxPutIntoAPageLosesItsTitleAndFrame) {
    QTabWidget view;
    view.addTab(new QLabel, QStringLiteral("One"));
    view.addTab(new QLabel, QStringLiteral("Two"));
    // The page to be replaced is the current one, because taking it out would otherwise move the
    // selection to the other tab.
    view.setCurrentIndex(1);
    QWidget elsewhere;
    auto* box = new QGroupBox(QStringLiteral("Options"), &elsewhere);
    setView(&view, box, 1);
    EXPECT_EQ(view.widget(1), box);
    EXPECT_EQ(view.tabText(1), QStringLiteral("Two"));
    EXPECT_EQ(view.currentIndex(), 1);
    EXPECT_TRUE(box->title().isEmpty());
    EXPECT_TRUE(box->isFlat());
    // The box has changed parents: it now belongs to the tab view, and its old parent no longer
    // holds it.
    EXPECT_TRUE(elsewhere.children().isEmpty());

    auto* label = new QLabel(QStringLiteral("plain"));
    // A view that is not a box keeps its text; only group boxes lose their title.
    setView(&view, label, 0);
    EXPECT_EQ(view.widget(0), label);
    EXPECT_EQ(label->text(), QStringLiteral("plain"));
    setView(&view, new QLabel, 5);  // outside the tabs: nothing
    EXPECT_EQ(view.count(), 2);
}

TEST_F(TabViewsTest, SelectionAndRemovingEveryItem) {
    QTabWidget view;
    // QTabWidget reports -1 when it has no pages; the helper must turn that into NotFound.
    EXPECT_EQ(indexOfSelectedTabViewItem(&view), NotFound);
    removeTabViewItems(&view);  // an empty tab view: nothing happens
    EXPECT_EQ(view.count(), 0);
    view.addTab(new QLabel, QStringLiteral("One"));
    view.addTab(new QLabel, QStringLiteral("Two"));
    view.setCurrentIndex(1);
    EXPECT_EQ(indexOfSelectedTabViewItem(&view), 1);
    removeTabViewItems(&view);
    EXPECT_EQ(view.count(), 0);
    // After the pages are removed the view must answer just as the one that never had any.
    EXPECT_EQ(indexOfSelectedTabViewItem(&view), NotFound);
}

TEST_F(TabViewsTest, InterfaceFilesCreateTheBorderlessTabViewByName) {
    // Must come before loading, so that the loader knows the class name used in the interface
    // file.
    BorderlessTabView::registerClass();
    InterfaceOwner owner;
    std::unique_ptr<QWidget> root(
        loadInterfaceFileAtPath(QStringLiteral(INTERFACE_FIXTURES "/BorderlessTabs.ui"), &owner));
    ASSERT_TRUE(root);
    // The cast succeeds only if the loader made the registered class itself and not an ordinary
    // tab widget in its place.
    auto* tabs = dynamic_cast<BorderlessTabView*>(root->findChild<QWidget*>(QStringLiteral("tabs")));
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Second"));
    // The type read from the file must also have reached Qt's own tab position, checked on the
    // next line.
    EXPECT_EQ(tabs->tabViewType(), BottomTabsBezelBorder);
    EXPECT_EQ(tabs->tabPosition(), QTabWidget::South);
}

}  // namespace tab_views_test
