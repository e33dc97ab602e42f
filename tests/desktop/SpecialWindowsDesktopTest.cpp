// The library's special windows among real windows: the under-construction bar
// minimizes its window on a real double click, a rastered window tells the window
// manager its row increments, and a print dialog is a sheet of the view's window.
#include "DesktopSupport.h"

#include "interface/Printing.h"
#include "interface/SpecialWindows.h"

#include <QApplication>
#include <QHeaderView>
#include <QPrintDialog>
#include <QProcess>
#include <QTableView>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using desktop::clickAt;
using desktop::waitUntil;

namespace special_windows_desktop_test {

// Three tests drive real windows on the desktop. Each builds its own window, shows it and waits
// here before going on, because show() returns before the window system has exposed the window.
// The native handle is checked first, since it stays null until the platform window is created.
bool exposed(const QWidget& window) {
    return waitUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); });
}

class TableWindow : public orvel::RasteredWindow {
public:
    TableWindow() {
        auto* layout = new QVBoxLayout(this);
        // Created without a parent: addWidget() hands it to this window, which then deletes it.
        table = new QTableView;
        // This height is the 18 expected in the "1 by 18" hint below.
        table->verticalHeader()->setDefaultSectionSize(18);
        layout->addWidget(table);
    }
    QTableView* rasteredView() const override { return table; }
    QTableView* table;
};

TEST(SpecialWindowsOnTheDesktop, ADoubleClickOnTheBarMinimizesItsWindow) {
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bar"));
    window.setGeometry(200, 200, 600, 200);
    auto* bar = new orvel::UnderConstructionBar(&window);
    bar->setGeometry(0, 0, 600, 20);
    window.show();
    ASSERT_TRUE(exposed(window));
    // Mapped only once the window is exposed, so that the point follows where the window really
    // stands.
    const QPoint centre = bar->mapToGlobal(QPoint(300, 10));

    ASSERT_TRUE(clickAt(centre, 1));
    // Leaves a wrong minimize time to show, and keeps this click apart from the pair that follows.
    QTest::qWait(400);
    EXPECT_FALSE(window.isMinimized());  // a single click does nothing
    ASSERT_TRUE(clickAt(centre, 2));
    EXPECT_TRUE(waitUntil([&] { return window.isMinimized(); }));
}

TEST(SpecialWindowsOnTheDesktop, RasteredWindowsGiveTheWindowManagerTheirRowIncrement) {
    TableWindow window;
    window.resize(300, 200);
    window.show();
    ASSERT_TRUE(exposed(window));
    window.rasteredAwakeFromNib();
    QApplication::processEvents();
    QProcess xprop;
    // A separate X client, so it reads the hints the server holds, not Qt's own copy.
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-id"), QString::number(window.winId()), QStringLiteral("WM_NORMAL_HINTS")});
    ASSERT_TRUE(xprop.waitForFinished(10000));
    const QString hints = QString::fromUtf8(xprop.readAllStandardOutput());
    EXPECT_TRUE(hints.contains(QStringLiteral("resize increment: 1 by 18"))) << hints.toStdString();
}

TEST(SpecialWindowsOnTheDesktop, ThePrintDialogIsASheetOfTheViewsWindow) {
    QWidget window;
    window.setGeometry(150, 150, 400, 300);
    auto* view = new QWidget(&window);
    view->setGeometry(10, 10, 200, 200);
    window.show();
    ASSERT_TRUE(exposed(window));

    // Answers at once, the dialog still open.
    ASSERT_TRUE(orvel::printOperationWithView(orvel::sharedPrintInfo(), view, true, true));
    QPrintDialog* dialog = nullptr;
    // Another modal widget casts to null and the wait goes on; success leaves the dialog set for
    // the checks below.
    ASSERT_TRUE(waitUntil([&] {
        dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        return dialog && dialog->isVisible();
    }));
    // The view was passed, yet the parent must be its top-level window.
    EXPECT_EQ(dialog->parentWidget(), &window);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    dialog->reject();
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeModalWidget() == nullptr; }));
}

}  // namespace special_windows_desktop_test
