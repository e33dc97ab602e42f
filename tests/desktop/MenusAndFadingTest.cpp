#include "DesktopSupport.h"

#include "pinnet/PinnetWindow.h"

#include "interface/Menus.h"
#include "interface/WindowFading.h"

#include <QMenu>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using desktop::makeView;
using desktop::run;
using desktop::waitUntil;

namespace menus_and_fading_test {

// A cardinal property of a window as xprop reads it; -1 when it has none.
qint64 xpropCardinal(WId window, const QString& name) {
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window), name});
    if (!xprop.waitForFinished(10000)) return -1;
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("= (\\d+)")).match(QString::fromLatin1(xprop.readAllStandardOutput()));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

TEST(MenusOnTheDesktop, APopUpShowsTheMenuWithItsCornerAtThePointOfTheEventsWindow) {
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.setGeometry(200, 150, 300, 200);
    auto* view = new QWidget(&window);
    view->setGeometry(10, 20, 100, 50);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect frame = window.frameGeometry();

    QMenu menu;
    menu.addAction(QStringLiteral("One"));
    menu.addAction(QStringLiteral("Two"));
    QFont font = menu.font();
    font.setPointSize(font.pointSize() + 5);
    // The point is y up from the bottom left of the window's frame.
    orvel::popUpMenu(&menu, &window, QPointF(30, 40), nullptr, &font);
    ASSERT_TRUE(waitUntil([&] { return menu.isVisible(); }));
    EXPECT_EQ(menu.geometry().topLeft(), QPoint(frame.x() + 30, frame.y() + frame.height() - 40));
    EXPECT_EQ(menu.font().pointSize(), font.pointSize());
    menu.hide();

    // At a view's frame origin: its bottom left in the window.
    orvel::popUpMenu(&menu, &window, view, nullptr);
    ASSERT_TRUE(waitUntil([&] { return menu.isVisible(); }));
    EXPECT_EQ(menu.geometry().topLeft(), QPoint(frame.x() + 10, frame.y() + 70));
    menu.hide();
    orvel::popUpMenu(&menu, &window, nullptr, nullptr);
    QTest::qWait(100);
    EXPECT_FALSE(menu.isVisible());

    // A copy handed over goes once it has closed, here by the Escape key.
    std::unique_ptr<QMenu> copy = orvel::copyMenu(&menu);
    QPointer<QMenu> shown = copy.get();
    orvel::popUpMenu(std::move(copy), &window, QPointF(30, 40), nullptr);
    ASSERT_TRUE(waitUntil([&] { return shown && shown->isVisible(); }));
    ASSERT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")}));
    EXPECT_TRUE(waitUntil([&] { return shown.isNull(); }));
    EXPECT_EQ(menu.actions().size(), 2);
}

TEST(FadingOnTheDesktop, ATimedFadeInEndsWithTheWindowManagersOpacityAtItsTarget) {
    glimmerdeck::PinnetWindow window(makeView(), QRectF(200, 200, 80, 60));
    window.setAlphaValue(0);
    window.timedFadeIn(0.2, 0.6);
    EXPECT_TRUE(window.isVisible());
    ASSERT_TRUE(waitUntil([&] { return !window.isTimedFading(); }));
    EXPECT_EQ(window.alphaValue(), 0.6);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_NEAR(double(xpropCardinal(window.winId(), QStringLiteral("_NET_WM_WINDOW_OPACITY"))), 0.6 * 0xFFFFFFFFu,
                1.0);

    // Fading out to nothing orders the pinnet out.
    window.timedFadeOut(0.1);
    ASSERT_TRUE(waitUntil([&] { return !window.isTimedFading(); }));
    EXPECT_EQ(window.alphaValue(), 0.0);
    EXPECT_FALSE(window.isVisible());
}

TEST(FadingOnTheDesktop, APinnetFadesInAndOutFromItsViewsThreadThreads) {
    orvel::WindowFading::setSleepFunction([](double) { std::this_thread::sleep_for(std::chrono::milliseconds(2)); });
    glimmerdeck::PinnetWindow window(makeView(), QRectF(220, 220, 80, 60));
    window.setOpacity(0.3);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.setAlphaValue(0);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.fadeDuration(), 1.0);

    const auto onThread = [&](void (glimmerdeck::PinnetWindow::*fade)()) {
        std::atomic<bool> done{false};
        std::thread worker([&] {
            (window.*fade)();
            done = true;
        });
        // The worker waits for the main thread to order the window.
        const bool ended = waitUntil([&] { return done.load(); });
        worker.join();
        QTest::qWait(50);
        return ended;
    };
    ASSERT_TRUE(onThread(&glimmerdeck::PinnetWindow::fadeIn));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.alphaValue(), 1.0);
    EXPECT_NEAR(window.windowOpacity(), 1.0, 1.0 / 255);

    // Out to the wanted opacity, which leaves it shown.
    ASSERT_TRUE(onThread(&glimmerdeck::PinnetWindow::fadeOut));
    EXPECT_EQ(window.alphaValue(), 0.3);
    EXPECT_TRUE(window.isVisible());

    // While the pinnet is shown fully opaque for a reason, nothing fades.
    window.disableOpacity();
    EXPECT_EQ(window.fadeDuration(), 0.0);
    window.fadeOut();
    EXPECT_EQ(window.alphaValue(), 1.0);
    window.enableOpacity();
    orvel::WindowFading::setSleepFunction(nullptr);
}

}  // namespace menus_and_fading_test
