// The start-up warm-up fills Qt's font database on a thread of its own while the main
// thread goes on to lay out the interface's first texts.
#include "lifecycle/StartupWarmup.h"

#include "support/OffscreenApplication.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace glimmerdeck;

TEST(StartupWarmupThreads, TextLaidOutWhileTheFontDatabaseFillsMeasuresAsAfterwards) {
    fixtures::ensureOffscreenApplication();
    const QString text = QStringLiteral("Glimmerdeck 0123 Width:");
    qreal during = 0;
    int fieldHeight = 0;
    {
        StartupWarmup warmup;
        warmup.applicationCreated(false);
        warmup.waitForFonts();
        // At once, as the interface file's first line edit is made.
        QLineEdit field(QStringLiteral("0"));
        fieldHeight = field.sizeHint().height();
        during = QFontMetricsF(QGuiApplication::font()).horizontalAdvance(text);
        warmup.waitForText();
    }
    EXPECT_FALSE(QFontDatabase::families().isEmpty());
    EXPECT_GT(during, 0);
    EXPECT_EQ(QFontMetricsF(QGuiApplication::font()).horizontalAdvance(text), during);
    EXPECT_EQ(QLineEdit(QStringLiteral("0")).sizeHint().height(), fieldHeight);
}
