/*
 * Checks the free functions that give menu actions key equivalents, a three-valued state, an
 * action with its target, a sort order and colour swatches. The fixture prepares the application
 * before each test, because the icons, menus and palette used here depend on it. The two shortcut
 * tests run tables of cases, first from text to key and mask, then from key and mask to a Qt
 * shortcut and back. Tests share no items: each builds its own actions and reads results back
 * through the functions under test or through Qt itself.
 */
#include "interface/MenuItems.h"

#include "interface/HotKeys.h"
#include "platform/widgets/InterfaceLoader.h"
#include "support/OffscreenApplication.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

using namespace orvel;

namespace menu_items_test {

class MenuItemsTest : public ::testing::Test {
protected:
    // Runs before every test, so the call is repeated within one process and has to tolerate an
    // application that already exists.
    void SetUp() override { fixtures::ensureOffscreenApplication(); }
};

// Accepts any selector and records it, so a test can count how often an action was really sent.
class Target : public ActionTarget {
public:
    bool respondsToAction(const QString&) const override { return true; }
    bool sendAction(const QString& selector, QObject*) override {
        sent.append(selector);
        return true;
    }
    QStringList sent;
};

// Builds a one-character string from a UTF-16 code unit, for function and arrow keys, which have
// no printable character to write in a literal.
QString unit(char16_t c) { return QString(QChar(c)); }

// Channels 0..255 of a pixel, un-premultiplied.
QColor pixel(const QImage& image, int x, int y) { return QColor::fromRgba(image.pixel(x, y)); }

// Function keys run consecutively: F5 is 0xF708, F12 is 0xF70F (7 further) and F35 is 0xF726.
// Numbers outside 1 to 35, or too long to convert, give an empty key while the modifiers are still
// reported.
TEST_F(MenuItemsTest, TheKeyEquivalentParser) {
    struct Case {
        QString text;
        QString key;
        quint64 mask;
    } cases[] = {
        {QStringLiteral("Cmd-Shift-S"), QStringLiteral("s"), CommandKeyMask | ShiftKeyMask},
        {QStringLiteral("ctrl opt F5"), unit(0xF708), 0xC0000},
        {QStringLiteral("Cmd-F"), QStringLiteral("f"), CommandKeyMask},  // one character is never a function key
        {QStringLiteral("Cmd-F36"), QString(), CommandKeyMask},
        {QStringLiteral("Cmd-F0"), QString(), CommandKeyMask},
        {QStringLiteral("Cmd-Find"), QString(), CommandKeyMask},
        {QStringLiteral("Cmd-F123456789012345678901"), QString(), CommandKeyMask},
        {QStringLiteral("Alt+Command+F35"), unit(0xF726), AlternateKeyMask | CommandKeyMask},
        {QStringLiteral("F12"), unit(0xF70F), 0},
        {QStringLiteral("Cmd-,"), QString(), CommandKeyMask},  // ends in a non-alphanumeric character
        {QStringLiteral(","), QStringLiteral(","), 0},         // a single character is its own key
        {QStringLiteral("Shift-Delete"), QStringLiteral("delete"), ShiftKeyMask},
        {QStringLiteral("Option-X"), QStringLiteral("x"), AlternateKeyMask},  // "Option" holds "opt"
        {QStringLiteral("Control-Cmd-Q"), QStringLiteral("q"), ControlKeyMask | CommandKeyMask},
        {QString(), QString(), 0},
        {QStringLiteral(""), QString(), 0},
    };
    for (const Case& c : cases) {
        // Starts as junk, so a parser that leaves the mask unwritten fails even in the rows that
        // expect 0.
        quint64 mask = 0xDEAD;
        const QString key = keyEquivalentAndModifierMask(c.text, &mask);
        EXPECT_EQ(key, c.key) << qPrintable(c.text);
        // Qt compares a null string equal to an empty one, so the check above can't tell them
        // apart; "no key" must come back empty but not null.
        EXPECT_FALSE(key.isNull()) << qPrintable(c.text);
        EXPECT_EQ(mask, c.mask) << qPrintable(c.text);
        EXPECT_EQ(keyEquivalent(c.text), c.key) << qPrintable(c.text);
    }
}

// Command becomes Ctrl, Control becomes Meta and Alternate becomes Alt. Keys that map to no
// shortcut must give an empty sequence, not one made of modifiers alone.
TEST_F(MenuItemsTest, KeyEquivalentsMeetShortcutsTheLinuxWay) {
    struct Case {
        QString key;
        quint64 mask;
        const char* shortcut;  // empty: none
        // False where the way back can't restore the input: "N" with Command gives Ctrl+Shift+N,
        // which reads back as "n" with Command and Shift, as in the first row.
        bool roundTrip;
    } cases[] = {
        {QStringLiteral("n"), CommandKeyMask | ShiftKeyMask, "Ctrl+Shift+N", true},
        {QStringLiteral("s"), CommandKeyMask, "Ctrl+S", true},
        {QStringLiteral("q"), ControlKeyMask | AlternateKeyMask, "Meta+Alt+Q", true},
        {unit(0xF708), CommandKeyMask, "Ctrl+F5", true},
        {unit(0xF726), 0, "F35", true},
        {unit(0xF700), CommandKeyMask, "Ctrl+Up", true},
        {QStringLiteral(","), CommandKeyMask, "Ctrl+,", true},
        {QStringLiteral("N"), CommandKeyMask, "Ctrl+Shift+N", false},  // a capital letter holds Shift
        {QStringLiteral("delete"), ShiftKeyMask, "", false},
        {QString(), CommandKeyMask, "", false},
        {unit(0xF7FF), CommandKeyMask, "", false},
        {unit(0x01), CommandKeyMask, "", false},
    };
    for (const Case& c : cases) {
        const QKeySequence sequence = keySequenceForKeyEquivalent(c.key, c.mask);
        EXPECT_EQ(sequence, QKeySequence(QString::fromLatin1(c.shortcut))) << c.shortcut << " " << qPrintable(c.key);
        if (!c.roundTrip) continue;
        quint64 mask = 0;
        EXPECT_EQ(keyEquivalentForKeySequence(sequence, &mask), c.key) << c.shortcut;
        EXPECT_EQ(mask, c.mask) << c.shortcut;
    }

    QAction item(QStringLiteral("New"));
    setKeyEquivalent(&item, QStringLiteral("n"), CommandKeyMask | ShiftKeyMask);
    EXPECT_EQ(item.shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+N")));
    quint64 mask = 0;
    EXPECT_EQ(keyEquivalent(&item, &mask), QStringLiteral("n"));
    EXPECT_EQ(mask, CommandKeyMask | ShiftKeyMask);
    // A key without a shortcut must clear the earlier Ctrl+Shift+N. The mask variable still holds
    // the previous result, so the last check also proves that it is reset to 0.
    setKeyEquivalent(&item, QStringLiteral("delete"), 0);
    EXPECT_TRUE(item.shortcut().isEmpty());
    EXPECT_EQ(keyEquivalent(&item, &mask), QString());
    EXPECT_EQ(mask, 0u);
}

TEST_F(MenuItemsTest, TheStateHasThreeValuesAndMixedShowsADash) {
    QAction item(QStringLiteral("Shadow"));
    // Only the identity of this icon matters: it must return once the mixed state, which shows its
    // own icon, is left.
    const QIcon own(QPixmap::fromImage(QImage(4, 4, QImage::Format_ARGB32)));
    item.setIcon(own);
    EXPECT_EQ(state(&item), OffState);

    setBoolValue(&item, true);
    EXPECT_EQ(state(&item), OnState);
    EXPECT_TRUE(item.isCheckable() && item.isChecked());
    EXPECT_TRUE(boolValue(&item));

    setState(&item, MixedState);
    EXPECT_EQ(state(&item), MixedState);
    // Mixed is neither on nor off, yet as a boolean it reads false.
    EXPECT_FALSE(boolValue(&item));
    EXPECT_FALSE(item.isChecked());
    // Copies of a QIcon share a cache key, so this holds only if mixedStateIcon() hands out the
    // same icon on every call.
    EXPECT_EQ(item.icon().cacheKey(), mixedStateIcon().cacheKey());
    // The dash: ink across the middle, nothing above it.
    const QImage dash = mixedStateIcon().pixmap(16, 16).toImage();
    EXPECT_GT(qAlpha(dash.pixel(8, 8)), 200);
    EXPECT_EQ(qAlpha(dash.pixel(8, 2)), 0);

    setBoolValue(&item, false);
    EXPECT_EQ(state(&item), OffState);
    EXPECT_EQ(item.icon().cacheKey(), own.cacheKey());
    setState(&item, 5);  // no such state: off
    EXPECT_EQ(state(&item), OffState);
}

TEST_F(MenuItemsTest, ActionAndTargetAreSetTogetherOrTakenFromAnotherItem) {
    // Declared before the actions, so it is destroyed after them and outlives every item that
    // refers to it.
    Target target;
    QAction first(QStringLiteral("First")), second(QStringLiteral("Second"));
    setAction(&first, QStringLiteral("close:"), &target);
    setActionAndTargetFrom(&second, &first);
    EXPECT_EQ(actionName(&second), QStringLiteral("close:"));
    // Qualified because the local variable hides the function of the same name.
    EXPECT_EQ(orvel::target(&second), &target);
    second.trigger();
    first.trigger();
    // Two entries for two triggers: neither setting nor copying the action sends it, and each item
    // sends once.
    EXPECT_EQ(target.sent, (QStringList{QStringLiteral("close:"), QStringLiteral("close:")}));
}

TEST_F(MenuItemsTest, SortOrdersPutSubmenusFirstAndNumbersByValue) {
    QMenu menu;
    QAction* item10 = menu.addAction(QStringLiteral("Item 10"));
    QAction* item9 = menu.addAction(QStringLiteral("item 9"));
    // The item that stands for the submenu in the parent menu, which is what the sort functions
    // compare.
    QAction* zebra = menu.addMenu(QStringLiteral("Zebra"))->menuAction();
    QAction* same = menu.addAction(QStringLiteral("ITEM 9"));

    // Case is ignored and digits compare as numbers, so 9 comes before 10; as plain text "1" would
    // sort before "9".
    EXPECT_EQ(sortByTitle(item9, item10), -1);
    EXPECT_EQ(sortByTitle(item10, item9), 1);
    EXPECT_EQ(sortByTitle(item9, same), 0);
    EXPECT_EQ(sortByTitle(zebra, item9), -1);
    EXPECT_EQ(sortByTitle(item9, zebra), 1);

    // By represented object first, the titles deciding only between equal objects.
    setRepresentedValue(item10, QStringLiteral("a2"));
    setRepresentedValue(item9, QStringLiteral("A10"));
    // 2 is less than 10, so the objects put Item 10 first, against the order of the titles.
    EXPECT_EQ(sortByObject(item10, item9), -1);
    setRepresentedValue(item10, QStringLiteral("a10"));
    EXPECT_EQ(sortByObject(item9, item10), -1);  // same object: item 9 before Item 10
    // A submenu still comes first, even though only the other item has an object.
    EXPECT_EQ(sortByObject(zebra, item10), -1);
    EXPECT_EQ(sortByObject(same, item10), -1);  // one without an object: titles
}

TEST_F(MenuItemsTest, ColourSwatches) {
    const Color red = Color::deviceRGB(1, 0, 0);
    const QImage rounded = colorSwatchImage(red, true);
    // Stops the test on a wrong size, since the pixel positions below assume these dimensions.
    ASSERT_EQ(rounded.size(), QSize(24, 12));
    EXPECT_EQ(pixel(rounded, 12, 6), QColor(255, 0, 0));
    EXPECT_EQ(qAlpha(rounded.pixel(0, 0)), 0);  // outside the rounded corner
    // On the outline, gray blends into the red.
    const QColor edge = pixel(rounded, 12, 0);
    // Pure red has no green, so any green here must come from the outline.
    EXPECT_GT(edge.green(), 40);
    EXPECT_LT(edge.red(), 255);

    const QImage plain = colorSwatchImage(red, false);
    ASSERT_EQ(plain.size(), QSize(20, 10));
    const QColor darkGray(85, 85, 85);
    for (const QPoint& p : {QPoint(0, 0), QPoint(19, 9), QPoint(10, 0), QPoint(0, 5)})
        EXPECT_EQ(pixel(plain, p.x(), p.y()), darkGray);
    // The points (1, 1) and (18, 8) lie diagonally inside the corners, so the frame must be
    // exactly one pixel wide.
    for (const QPoint& p : {QPoint(1, 1), QPoint(10, 5), QPoint(18, 8)})
        EXPECT_EQ(pixel(plain, p.x(), p.y()), QColor(255, 0, 0));

    // Without a colour: the window background's.
    const QImage background = colorSwatchImage(Color(), false);
    EXPECT_EQ(pixel(background, 10, 5), QGuiApplication::palette().color(QPalette::Window));

    QAction item(QStringLiteral("Red"));
    setColorImage(&item, red, true);
    // value(0) yields an invalid size if the icon has none, so a missing image fails the
    // comparison instead of reading past the list.
    EXPECT_EQ(item.icon().availableSizes().value(0), QSize(24, 12));
}

}  // namespace menu_items_test
