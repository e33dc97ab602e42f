/*
 * These tests cover the geometry and behaviour of unusual windows: a bar of picture strips beside
 * a title, windows whose height snaps to whole table rows, dark panels with white editing, and
 * completion lists near the screen edge. The arithmetic is tested first on plain numbers, then
 * snapping is tried on a real window. The window tests process pending events after each change,
 * because layout and resize events must be delivered before sizes are read.
 */
#include "interface/SpecialWindows.h"

#include "interface/ViewExtensions.h"
#include "support/OffscreenApplication.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QHeaderView>
#include <QLineEdit>
#include <QScreen>
#include <QStandardItemModel>
#include <QTableView>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>

#include <gtest/gtest.h>

using namespace orvel;

namespace special_windows_test {

class SpecialWindowsTest : public ::testing::Test {
protected:
    void SetUp() override { fixtures::ensureOffscreenApplication(); }
};

// A rastered window of one table with rows 18 points high.
class TableWindow : public RasteredWindow {
public:
    TableWindow() {
        auto* layout = new QVBoxLayout(this);
        // Together the margins add 40 points of height that are not rows, and the table's own
        // header adds more.
        layout->setContentsMargins(0, 20, 0, 20);
        table = new QTableView;
        // This height is the step to which the window should snap.
        table->verticalHeader()->setDefaultSectionSize(18);
        layout->addWidget(table);
    }
    QTableView* rasteredView() const override { return table; }
    int resizes = 0;

protected:
    void resizeEvent(QResizeEvent* event) override {
        // Counting lets a test tell a repeated frame that is ignored from one that resizes the
        // window again.
        ++resizes;
        RasteredWindow::resizeEvent(event);
    }

public:
    QTableView* table;
};

TEST_F(SpecialWindowsTest, BarStripsLeaveRoomForTheTitle) {
    // The title of 120 is centered in 600, from 240 to 360. Each strip stays 20 away from it and
    // 80 from the window's edge, so its side is 240 - 100 = 140.
    const auto strips = underConstructionStrips(600, 20, 120, QSizeF(32, 16));
    ASSERT_TRUE(strips);
    EXPECT_EQ(strips->side, 140);  // strips from 80 to 220 and from 380 to 520
    EXPECT_EQ(strips->right, 380);
    // 140 holds four pictures of 32, which is 128, and 12 points are left over.
    EXPECT_EQ(strips->tiles, 4);
    EXPECT_EQ(strips->rest, 12);
    EXPECT_EQ(strips->y, 1);

    // With a title of 400 only 100 is left on each side, and the two gaps use all of it.
    EXPECT_FALSE(underConstructionStrips(600, 20, 400, QSizeF(32, 16)));  // side 0
    EXPECT_FALSE(underConstructionStrips(600, 20, 500, QSizeF(32, 16)));  // below 0
    // A picture of 150 does not fit even once into a side of 140.
    EXPECT_FALSE(underConstructionStrips(600, 20, 120, QSizeF(150, 16)));  // wider than a strip
    EXPECT_FALSE(underConstructionStrips(600, 20, 120, QSizeF(0, 0)));  // no picture size

    QWidget window;
    EXPECT_FALSE(addUnderConstructionBar(&window));  // the window manager draws the title bar
    EXPECT_EQ(underConstructionBar(&window), nullptr);
    // The bar is built by hand as a child of the window, which owns it. That is enough for the
    // lookup to find it.
    auto* bar = new UnderConstructionBar(&window);
    EXPECT_EQ(underConstructionBar(&window), bar);
    removeUnderConstructionBar(&window);
    // The lookup must miss the bar at once, with no events processed in between.
    EXPECT_EQ(underConstructionBar(&window), nullptr);
}

TEST_F(SpecialWindowsTest, RowSnappingKeepsTheTopEdge) {
    const QSizeF maximum(2000, 2000);
    const QRectF visible(0, 0, 1000, 700);
    // Frames here have their origin at the lower left, so keeping the top edge means moving y: 230
    // high at 100 ends at 330, and 238 high must start at 92.
    struct Case {
        const char* what;
        QRectF requested;
        double pitch;
        double minimum;
        QRectF result;
    } cases[] = {
        // 190 points of table: 10.56 rows, 11 of them, 8 points more.
        {"rounded up", QRectF(5, 100, 300, 230), 18, 0, QRectF(5, 92, 300, 238)},
        {"rounded down", QRectF(5, 100, 300, 225), 18, 0, QRectF(5, 105, 300, 220)},
        {"whole rows", QRectF(5, 100, 300, 238), 18, 0, QRectF(5, 100, 300, 238)},
        {"raised to the minimum", QRectF(5, 100, 300, 76), 18, 100, QRectF(5, 64, 300, 112)},
        {"maximum size", QRectF(5, 100, 2000, 2000), 18, 0, QRectF(5, 100, 2000, 2000)},
        {"zoomed", visible, 18, 0, visible},
        {"rows of no height", QRectF(5, 100, 300, 230), 0, 500, QRectF(5, 100, 300, 230)},
        {"negative pitch", QRectF(5, 100, 300, 230), -3, 500, QRectF(5, 100, 300, 230)},
    };
    // For the raised case, 76 is under the minimum of 100, which leaves 60 for rows. That is 3.33
    // rows, so four are taken: 72 + 40 = 112, and y = 176 - 112 = 64.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The 40 is the height outside the rows. A frame of the maximum size or equal to the
        // visible area comes back unchanged, and so does any frame when the pitch is not above 0,
        // even below the minimum.
        EXPECT_EQ(rasteredFrame(c.requested, c.pitch, 40, c.minimum, maximum, visible), c.result);
    }
}

TEST_F(SpecialWindowsTest, RasteredWindowSnapsAndSetsTheIncrements) {
    TableWindow window;
    window.resize(300, 200);
    window.show();
    // The viewport has its real height only once the window is shown and laid out, and the next
    // line depends on it.
    QApplication::processEvents();
    // The window's frame includes what the window manager adds around it.
    const double chrome = frame(&window).height() - window.table->viewport()->height();
    ASSERT_GT(chrome, 0);
    window.rasteredAwakeFromNib();
    QApplication::processEvents();
    // The width moves freely by single points; only the height goes by rows.
    EXPECT_EQ(window.sizeIncrement(), QSize(1, 18));
    // What remains after taking off the fixed part must be whole rows; comparing the total height
    // with 18 would be wrong.
    EXPECT_EQ(std::fmod(frame(&window).height() - chrome, 18.0), 0.0);

    const QRectF before = frame(&window);
    window.setFrame(QRectF(before.x(), before.y(), 300, before.height() + 25), false);
    QApplication::processEvents();
    const QRectF after = frame(&window);
    EXPECT_EQ(std::fmod(after.height() - chrome, 18.0), 0.0);
    // 25 / 18 is 1.39, which rounds to one row, so 7 of the points asked for are dropped.
    EXPECT_EQ(after.height(), before.height() + 18);  // 25 more points are one more row
    const int resizes = window.resizes;
    window.setFrame(after, false);  // the same frame again: nothing
    QApplication::processEvents();
    EXPECT_EQ(window.resizes, resizes);
    // With the flag true the height is not snapped: the 5 extra points stay, where snapping would
    // have rounded them away.
    window.setFrame(QRectF(after.x(), after.y(), 300, after.height() + 5), true);  // as asked
    QApplication::processEvents();
    EXPECT_EQ(frame(&window).height(), after.height() + 5);
}

TEST_F(SpecialWindowsTest, HeadsUpPanelsEditWhiteOnTheirBackground) {
    for (const bool headsUp : {true, false}) {
        SCOPED_TRACE(headsUp);
        QDialog panel;
        // Set before the editor is requested, since this property is what separates the two rounds
        // of the loop.
        panel.setProperty("headsUpDisplay", headsUp);
        QPalette dark = panel.palette();
        // A background unlike the usual editor colour shows that the base colour was taken from
        // the panel.
        dark.setColor(QPalette::Window, QColor(30, 30, 30));
        panel.setPalette(dark);
        auto* line = new QLineEdit(&panel);
        auto* text = new QTextEdit(&panel);
        for (QWidget* editor : {static_cast<QWidget*>(line), static_cast<QWidget*>(text)}) {
            // Copied before the call, so the ordinary panel can be compared with the editor's own
            // earlier colours.
            const QPalette untouched = editor->palette();
            // The same widget comes back; its palette is changed in place.
            EXPECT_EQ(fieldEditor(&panel, editor), editor);
            const QPalette p = editor->palette();
            if (headsUp) {
                EXPECT_EQ(p.color(QPalette::Active, QPalette::Text), QColor(Qt::white));
                EXPECT_EQ(p.color(QPalette::Active, QPalette::Base), QColor(30, 30, 30));
            } else {
                EXPECT_EQ(p.color(QPalette::Active, QPalette::Text), untouched.color(QPalette::Active, QPalette::Text));
                EXPECT_EQ(p.color(QPalette::Active, QPalette::Base), untouched.color(QPalette::Active, QPalette::Base));
            }
        }
    }
}

// Qt's completion list already stays on the screen: nothing of ours moves it.
TEST_F(SpecialWindowsTest, CompletionListsStayInsideTheScreen) {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    auto* line = new QLineEdit(&window);
    line->resize(200, 24);
    // The window starts 120 points before the right edge but is 200 wide, and sits 40 above the
    // bottom. A list simply placed under the line would leave the screen on both sides.
    window.setGeometry(available.right() - 120, available.bottom() - 40, 200, 30);
    QStringList words;
    for (int i = 0; i < 40; ++i) words << QStringLiteral("entry %1 with a long text to show").arg(i);
    QCompleter completer(words);
    line->setCompleter(&completer);
    window.show();
    // All 40 entries start with this prefix, so the list is long as well as wide.
    completer.setCompletionPrefix(QStringLiteral("entry"));
    completer.complete();
    // Checked first, because the geometry of a list that never opened would say nothing.
    ASSERT_TRUE(completer.popup()->isVisible());
    EXPECT_TRUE(available.contains(completer.popup()->geometry()))
        << completer.popup()->geometry().x() << "," << completer.popup()->geometry().y();
}

}  // namespace special_windows_test
