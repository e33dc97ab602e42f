#include "interface/WindowBands.h"

#include "support/OffscreenApplication.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

using namespace orvel;

namespace window_bands_test {

// The names of the process's threads, from the kernel.
QStringList threadNames() {
    QStringList names;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly)) names << QString::fromUtf8(comm.readAll().trimmed());
    }
    return names;
}

// A picture in a format the window's buffer does not use, so that each draw converts it.
QImage picture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < width * 3; ++x) row[x] = uchar((x * 7 + y * 13) & 0xFF);
    }
    return image;
}

TEST(WindowBands, ASmallWindowIsPaintedWholeWithoutStartingQtsPaintingThreads) {
    // Qt spreads a draw of many rows over its thread pool, starting the threads on the
    // first: for a small window they cost more than they save, and they would start
    // between a launch's first window and its picture on the screen.
    fixtures::ensureOffscreenApplication();
    if (threadNames().contains(QStringLiteral("Thread (pooled)")))
        GTEST_SKIP() << "Qt's pool threads were started before this test";
    const QImage shown = picture(640, 480);
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.setAttribute(Qt::WA_PaintOnScreen);
    window.setGeometry(QGuiApplication::primaryScreen()->geometry().topLeft().x(),
                       QGuiApplication::primaryScreen()->geometry().topLeft().y(), shown.width(), shown.height());
    window.winId();
    const qsizetype threadsBefore = threadNames().size();

    WindowBands bands;
    ASSERT_TRUE(bands.paintInBands(window, QRegion(window.rect()), [&](QPainter& painter) {
        painter.drawImage(QPoint(0, 0), shown);
    }));
    EXPECT_EQ(threadNames().size(), threadsBefore) << qPrintable(threadNames().join(u' '));

    // Every row reached the window, as one flush of the whole band.
    const QImage onScreen = QGuiApplication::primaryScreen()
                                ->grabWindow(window.winId(), 0, 0, shown.width(), shown.height())
                                .toImage()
                                .convertToFormat(QImage::Format_RGB888);
    ASSERT_EQ(onScreen.size(), shown.size());
    for (int y : {0, 63, 64, 200, 479}) {
        SCOPED_TRACE(y);
        EXPECT_EQ(onScreen.pixel(5, y), shown.pixel(5, y));
        EXPECT_EQ(onScreen.pixel(639, y), shown.pixel(639, y));
    }
}

TEST(WindowBands, AWindowPreparedBeforeItIsShownIsPaintedWhole) {
    // The buffer made ahead is written on a thread of its own: the paint must wait for
    // it, and must make another when the window changed size or let it go meanwhile.
    fixtures::ensureOffscreenApplication();
    // As large as the screen: new memory that takes a while to write the first time.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QImage shown = picture(screen.width(), screen.height());
    const QPoint corner = screen.topLeft();
    struct Case {
        const char* name;
        QSize paintedAt;  // the window's size when painted
        bool releasedBetween;
    };
    for (const Case& c : {Case{"as prepared", shown.size(), false},
                          Case{"smaller when painted", shown.size() - QSize(40, 80), false},
                          Case{"let go before painted", shown.size(), true}}) {
        SCOPED_TRACE(c.name);
        QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
        window.setAttribute(Qt::WA_PaintOnScreen);
        window.setGeometry(QRect(corner, shown.size()));
        window.winId();
        WindowBands bands;
        bands.prepare(window);
        window.resize(c.paintedAt);
        if (c.releasedBetween) bands.release();
        ASSERT_TRUE(bands.paintInBands(window, QRegion(window.rect()), [&](QPainter& painter) {
            painter.drawImage(QPoint(0, 0), shown);
        }));
        const QImage onScreen = QGuiApplication::primaryScreen()
                                    ->grabWindow(window.winId(), 0, 0, c.paintedAt.width(), c.paintedAt.height())
                                    .toImage()
                                    .convertToFormat(QImage::Format_RGB888);
        ASSERT_EQ(onScreen.size(), c.paintedAt);
        const int right = c.paintedAt.width() - 1, bottom = c.paintedAt.height() - 1;
        for (const QPoint p : {QPoint(0, 0), QPoint(right, 0), QPoint(right / 2, bottom / 2), QPoint(0, bottom),
                               QPoint(right, bottom)}) {
            SCOPED_TRACE(p.x());
            SCOPED_TRACE(p.y());
            EXPECT_EQ(onScreen.pixel(p), shown.pixel(p));
        }
    }
}

}  // namespace window_bands_test
