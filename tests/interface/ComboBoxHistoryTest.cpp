/*
 * Covers a combo box used as a history list: adding values, saving and loading them under a key,
 * and tracking which boxes have their list open. The free functions act directly on the QComboBox
 * passed in, so the box's items are the history itself and no second list has to be kept in step.
 * The delegate is separate from that; it learns of open lists through the will-pop-up and
 * will-dismiss calls and of deleted boxes without being told.
 */
#include "interface/ComboBoxHistory.h"

#include "platform/UserDefaults.h"

#include "support/OffscreenApplication.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orvel;

namespace combo_box_history_test {

QStringList items(const QComboBox& box) {
    QStringList out;
    for (int i = 0; i < box.count(); ++i) out.append(box.itemText(i));
    return out;
}

TEST(ComboBoxHistory, AddingKeepsTheNewestFirstOnceAndWithinTheMaximum) {
    fixtures::ensureOffscreenApplication();
    struct Step {
        QString value;
        // -1 is not used by the cases: values below it choose the overload without a maximum, and
        // the number itself is never passed on.
        int maximum;  // below -1: unbounded
        QStringList expected;
    };
    // Adding first takes out an equal entry, then puts the value on top, then trims the end. From
    // b, a, c with a maximum of 3, adding d gives d, b, a and c drops out. An empty value stops
    // before the trimming, so even a maximum of 1 leaves three entries.
    struct Case {
        const char* name;
        QStringList start;
        std::vector<Step> steps;
    } cases[] = {
        {"moves up, then pushes out", {"a", "b", "c"}, {{"b", 3, {"b", "a", "c"}}, {"d", 3, {"d", "b", "a"}}}},
        {"twice stays once", {"a"}, {{"x", 5, {"x", "a"}}, {"x", 5, {"x", "a"}}}},
        {"empty changes nothing, even over the maximum", {"a", "b", "c"}, {{"", 1, {"a", "b", "c"}}, {QString(), 1, {"a", "b", "c"}}}},
        {"a maximum of 0 leaves none", {"a"}, {{"b", 0, {}}}},
        {"unbounded", {"a", "b"}, {{"c", -2, {"c", "a", "b"}}, {"b", -2, {"b", "c", "a"}}}},
        {"case counts", {"a"}, {{"A", -2, {"A", "a"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QComboBox box;
        box.setEditable(true);
        box.addItems(c.start);
        // Set after the items, because QComboBox selects the first entry added to an empty box and
        // writes it into the edit field.
        box.setEditText(QStringLiteral("typed"));
        for (const Step& step : c.steps) {
            if (step.maximum < -1)
                addItemWithStringValue(box, step.value);
            else
                addItemWithStringValue(box, step.value, step.maximum);
            EXPECT_EQ(items(box), step.expected) << qPrintable(step.value);
        }
        // Removing and inserting entries can move the current index and so overwrite the field.
        // This also holds for the maximum of 0, where the list ends up empty.
        EXPECT_EQ(box.currentText(), u"typed");  // the user's text is not the history's
    }
    QComboBox box;
    box.addItems({"a", "b", "a"});
    removeItemWithStringValue(box, QStringLiteral("a"));
    // Both copies of "a" go, not just the first.
    EXPECT_EQ(items(box), QStringList{"b"});
}

TEST(ComboBoxHistory, SavedUnderAKeyAndLoadedBack) {
    fixtures::ensureOffscreenApplication();
    QTemporaryDir home;
    // Points the configuration folder at a temporary one before anything is saved here;
    // QTemporaryDir removes it at the end of the test.
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    QComboBox box;
    // Deliberately not in alphabetical order, so that sorting on the way out or back would show.
    box.addItems({"http://c.example/", "http://a.example/", "http://b.example/"});
    saveStringValuesForKey(box, QStringLiteral("URLHistoryTest"));
    EXPECT_EQ(UserDefaults::standardUserDefaults().stringArrayForKey(QStringLiteral("URLHistoryTest")), items(box));
    box.clear();
    loadStringValuesForKey(box, QStringLiteral("URLHistoryTest"));
    EXPECT_EQ(items(box), (QStringList{"http://c.example/", "http://a.example/", "http://b.example/"}));

    loadStringValuesForKey(box, QStringLiteral("NothingStoredHere"));
    // A key with nothing stored empties the box, where an empty key, tested below, leaves it as it
    // was.
    EXPECT_EQ(box.count(), 0);
    box.addItem(QStringLiteral("kept"));
    loadStringValuesForKey(box, QString());
    saveStringValuesForKey(box, QString());
    EXPECT_EQ(items(box), QStringList{"kept"});
}

TEST(ComboBoxHistory, TheDelegateCountsOpenBoxesByIdentity) {
    fixtures::ensureOffscreenApplication();
    ComboBoxDelegate* shared = ComboBoxDelegate::sharedComboBoxDelegate();
    EXPECT_EQ(shared, ComboBoxDelegate::sharedComboBoxDelegate());

    ComboBoxDelegate delegate;
    QComboBox one, twin;
    one.addItem(QStringLiteral("same"));
    twin.addItem(QStringLiteral("same"));
    delegate.comboBoxWillPopUp(&one);
    // Announced twice and dismissed once, the box counts as closed: open boxes are kept as a set
    // and not as a counter.
    delegate.comboBoxWillPopUp(&one);
    EXPECT_TRUE(delegate.isComboBoxVisible(&one));
    EXPECT_FALSE(delegate.isComboBoxVisible(&twin));
    delegate.comboBoxWillDismiss(&one);
    EXPECT_FALSE(delegate.anyComboBoxVisible());

    // A box deleted while open no longer counts.
    auto* doomed = new QComboBox;
    delegate.comboBoxWillPopUp(doomed);
    EXPECT_TRUE(delegate.anyComboBoxVisible());
    delete doomed;
    // No dismissal was sent; the delegate noticed the deletion, and holding on to the pointer
    // would report a list that no longer exists.
    EXPECT_FALSE(delegate.anyComboBoxVisible());

    // The shared delegate is forgotten when it goes.
    delete shared;
    ComboBoxDelegate* again = ComboBoxDelegate::sharedComboBoxDelegate();
    // Doesn't compare with the old pointer, since a new object may be given the same address.
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->anyComboBoxVisible());
}

}  // namespace combo_box_history_test
