/*
 * Checks how a window's frame is kept in the user defaults as a text record under a key made from
 * a name. The first test works on the record text alone; the fixture's tests show real widgets on
 * the offscreen platform and compare the stored record with the window's frame. Naming a window
 * ties it to the defaults object, and later moves and resizes reach the record through events, so
 * the tests process events before they read it.
 */
#include "interface/FrameAutosave.h"

#include "support/OffscreenApplication.h"

#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace orvel;

TEST(FrameAutosave, RecordsKeepTheFrameFirst) {
    EXPECT_EQ(frameAutosaveKey(QStringLiteral("Notice")), QStringLiteral("NSWindow Frame Notice"));
    // The frame's x, y, width and height come first, then the same four numbers of the second
    // rectangle, each followed by a space, so the record ends in one.
    const QString record = frameRecordString(QRectF(10, 20, 300, 150.5), QRectF(0, 0, 1440, 877));
    EXPECT_EQ(record, QStringLiteral("10 20 300 150.5 0 0 1440 877 "));
    EXPECT_EQ(frameFromRecordString(record), QRectF(10, 20, 300, 150.5));

    struct Case {
        const char* record;
        std::optional<QRectF> frame;
    };
    // Reading takes the first four numbers and ignores what follows, as "junk" shows. 1e300 is
    // finite and still refused, so there is a limit on size besides the check for inf and nan.
    const Case cases[] = {
        {"-1280 5 640 480", QRectF(-1280, 5, 640, 480)},
        {"  1   2  3 4 junk", QRectF(1, 2, 3, 4)},
        {"1 2 3", std::nullopt},
        {"", std::nullopt},
        {"1 2 x 4", std::nullopt},
        {"1 2 inf 4", std::nullopt},
        {"1 2 nan 4", std::nullopt},
        {"1 2 1e300 4", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(frameFromRecordString(QString::fromLatin1(c.record)), c.frame) << c.record;
}

class FrameAutosaveWindows : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures::ensureOffscreenApplication();
        defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.plist")));
    }
    std::unique_ptr<QWidget> window(const QRect& geometry) {
        auto w = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint);
        w->setGeometry(geometry);
        w->show();
        return w;
    }
    QString stored(const QString& name) const { return defaults->stringForKey(frameAutosaveKey(name)); }

    // Declared before the defaults and therefore destroyed after them, so the folder outlives the
    // object that uses a file in it.
    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
};

TEST_F(FrameAutosaveWindows, NamedWindowSavesItsFrameAtEveryMoveAndResize) {
    auto w = window(QRect(100, 100, 200, 80));
    ASSERT_TRUE(setFrameAutosaveName(w.get(), QStringLiteral("Moves"), *defaults));
    EXPECT_EQ(frameAutosaveName(w.get()), QStringLiteral("Moves"));
    // Nothing has moved yet: taking the name writes the first record by itself.
    EXPECT_EQ(frameFromRecordString(stored(QStringLiteral("Moves"))), windowFrame(w.get()));

    w->move(150, 120);
    QCoreApplication::processEvents();
    EXPECT_EQ(frameFromRecordString(stored(QStringLiteral("Moves"))), windowFrame(w.get()));
    EXPECT_EQ(windowFrame(w.get()).topLeft().x(), 150);
    w->resize(240, 90);
    QCoreApplication::processEvents();
    EXPECT_EQ(frameFromRecordString(stored(QStringLiteral("Moves")))->size(), QSizeF(240, 90));

    // Without its name the window saves nothing more.
    ASSERT_TRUE(setFrameAutosaveName(w.get(), QString(), *defaults));
    // Read after the name is cleared, so that anything clearing might write is not mistaken for a
    // later save.
    const QString last = stored(QStringLiteral("Moves"));
    w->move(10, 10);
    QCoreApplication::processEvents();
    EXPECT_EQ(stored(QStringLiteral("Moves")), last);
}

TEST_F(FrameAutosaveWindows, SavedFrameIsTakenAndNamesBelongToOneWindow) {
    defaults->setString(QStringLiteral("40 300 220 70 0 0 1024 768 "), frameAutosaveKey(QStringLiteral("Kept")));
    auto first = window(QRect(0, 0, 50, 50));
    ASSERT_TRUE(setFrameAutosaveName(first.get(), QStringLiteral("Kept"), *defaults));
    EXPECT_EQ(windowFrame(first.get()), QRectF(40, 300, 220, 70));

    auto second = window(QRect(0, 0, 50, 50));
    EXPECT_FALSE(setFrameAutosaveName(second.get(), QStringLiteral("Kept"), *defaults));
    EXPECT_TRUE(frameAutosaveName(second.get()).isNull());
    // Once the first window is gone the name is free again.
    first.reset();
    EXPECT_TRUE(setFrameAutosaveName(second.get(), QStringLiteral("Kept"), *defaults));

    // A record without a width is no frame.
    defaults->setString(QStringLiteral("1 2 0 5"), frameAutosaveKey(QStringLiteral("Flat")));
    EXPECT_FALSE(setFrameUsingName(second.get(), QStringLiteral("Flat"), *defaults));
    removeFrameUsingName(QStringLiteral("Flat"), *defaults);
    EXPECT_FALSE(defaults->objectForKey(frameAutosaveKey(QStringLiteral("Flat"))).isValid());
}
