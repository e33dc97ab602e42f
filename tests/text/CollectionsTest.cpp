/*
 * Exercises the list, sorting and dictionary helpers by calling them on small literal data and
 * comparing the results. Two one-line builders turn Latin-1 literals into strings and lists, and
 * an int comparator serves both the search and the sort tests. The tests share no data, but two of
 * them replace the process-wide default QLocale and must put it back before they end. The
 * localized comparators run on a new thread, because their collator depends on the locale in force
 * when the thread first needs it.
 */
#include "platform/Log.h"
#include "text/Collections.h"
#include "text/Sorting.h"

#include <QLocale>
#include <QSharedPointer>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace orvel;

namespace {
// Each byte becomes one character, so a UTF-8 literal with an accent would come out as two; the
// "ä" further down goes through fromUtf8 for that reason.
QString s(const char* text) { return QString::fromLatin1(text); }
QStringList list(std::initializer_list<const char*> items) {
    QStringList out;
    for (const char* i : items) out.append(s(i));
    return out;
}
// Compares instead of subtracting, so ints far apart cannot overflow. The context argument is
// ignored, which lets callers pass null.
int compareInts(const int& a, const int& b, void*) { return a < b ? -1 : a > b ? 1 : 0; }
}  // namespace

TEST(Arrays, AccessAndCopies) {
    // An empty list yields a default-constructed element: a null QString here, an invalid QVariant
    // below.
    EXPECT_TRUE(firstObject(QStringList()).isNull());
    EXPECT_FALSE(firstObject(QVariantList()).isValid());
    EXPECT_EQ(firstObject(list({"a", "b"})), s("a"));

    // Index 3 is one past the end. isSharedWith tests for the same data block, so an equal but
    // separate copy would fail.
    const QStringList abc = list({"a", "b", "c"});
    EXPECT_TRUE(subarrayWithoutObjectAtIndex(abc, 3).isSharedWith(abc));  // the receiver itself
    EXPECT_EQ(subarrayWithoutObjectAtIndex(abc, 1), list({"a", "c"}));
    // Both "a" entries go, not just the first.
    EXPECT_EQ(arrayByRemovingObject(list({"a", "b", "a"}), s("a")), list({"b"}));
    EXPECT_TRUE(arrayByRemovingObject(abc, QString()).isSharedWith(abc));
}

TEST(Arrays, IdentityIsNotEquality) {
    const auto a = QSharedPointer<QVariantMap>::create(QVariantMap{{s("k"), 1}});
    // QSharedPointer compares addresses, so twin differs from a although the maps they point to
    // are equal.
    const auto twin = QSharedPointer<QVariantMap>::create(*a);  // equal contents, another object
    QList<QSharedPointer<QVariantMap>> favorites{a};
    EXPECT_TRUE(containsObjectIdenticalTo(favorites, a));
    EXPECT_FALSE(containsObjectIdenticalTo(favorites, twin));
    EXPECT_EQ(arrayByRemovingObjectIdenticalTO(favorites, twin).size(), 1);
    EXPECT_TRUE(arrayByRemovingObjectIdenticalTO(favorites, a).isEmpty());

    // Equal to an element but not identical with it: appended, also as the first listed.
    QList<QSharedPointer<QVariantMap>> merged{a};
    // a is already present and is skipped; twin is new by address and goes to the end, giving two
    // elements.
    unionWithIdenticalObjects(merged, {twin, a});
    ASSERT_EQ(merged.size(), 2);
    EXPECT_EQ(merged[1], twin);
    removeIdenticalObjectsFromArray(merged, QList<QSharedPointer<QVariantMap>>{twin});
    EXPECT_EQ(merged, QList<QSharedPointer<QVariantMap>>{a});
    // Joining keeps the elements that are also in the other list. merged holds just a by now,
    // which is not twin, so nothing stays.
    joinWithIdenticalObjectsFromArray(merged, QList<QSharedPointer<QVariantMap>>{twin});
    EXPECT_TRUE(merged.isEmpty());
}

TEST(Arrays, BinarySearchAndApply) {
    const QList<int> sorted{1, 3, 3, 5, 9};
    // A value that is present gives its first index, so 3 gives 1 and not 2. A missing value gives
    // the index where it would be inserted: 4 gives 3, and 10 gives 5, the size of the list.
    const struct {
        int object;
        qsizetype expected;
    } cases[] = {{0, 0}, {1, 0}, {3, 1}, {4, 3}, {9, 4}, {10, 5}};
    for (const auto& c : cases) EXPECT_EQ(indexOfObject(sorted, c.object, compareInts), c.expected) << c.object;
    // The range covers indexes 1 and 2, both holding 3. The 9 stored at index 4 is outside it, so
    // the result is the insertion point 1 + 2 = 3.
    EXPECT_EQ(indexOfObject(sorted, 9, Range{1, 2}, compareInts), 3);  // after the range's elements
    // 4 + 2 = 6 passes the size of 5, and the search rejects such a range, whereas applyFunction
    // below cuts it to fit.
    EXPECT_EQ(indexOfObject(sorted, 9, Range{4, 2}, compareInts), NotFound);

    int sum = 0;
    auto add = [](const int& v, void* context) { *static_cast<int*>(context) += v; };
    applyFunction(sorted, add, &sum);
    EXPECT_EQ(sum, 21);
    sum = 0;
    // Indexes 3 and 4 remain after the cut: 5 + 9 = 14.
    applyFunction(sorted, add, &sum, Range{3, 10});  // cut at the end
    EXPECT_EQ(sum, 14);
    applyFunction(sorted, add, &sum, Range{5, 1});  // starts at the end: nothing
    EXPECT_EQ(sum, 14);
    // A null function must simply not be called. The cast gives nullptr the function type.
    applyFunction(sorted, static_cast<void (*)(const int&, void*)>(nullptr), &sum);
}

TEST(MutableArrays, CountMoveAndInsert) {
    QStringList abc = list({"a", "b", "c"});
    // The count can shrink a list but not grow it; the return value is the size afterwards.
    EXPECT_EQ(setCount(abc, 5), 3);
    EXPECT_EQ(abc, list({"a", "b", "c"}));
    EXPECT_EQ(setCount(abc, 1), 1);
    EXPECT_EQ(abc, list({"a"}));

    // The target index is counted before the element is taken out, and the element lands in front
    // of the one that stood there. Moving 0 to 2 puts A before C, at final index 1. The target
    // must be an existing index, so 4 fails and leaves the list as it was.
    const struct {
        qsizetype from, to;
        bool ok;
        QStringList expected;
    } moves[] = {
        {0, 2, true, list({"B", "A", "C", "D"})},
        {3, 1, true, list({"A", "D", "B", "C"})},
        {0, 4, false, list({"A", "B", "C", "D"})},
        {2, 2, true, list({"A", "B", "C", "D"})},
        {0, 3, true, list({"B", "C", "A", "D"})},
    };
    for (const auto& m : moves) {
        QStringList l = list({"A", "B", "C", "D"});
        EXPECT_EQ(moveObjectAtIndex(l, m.from, m.to), m.ok);
        EXPECT_EQ(l, m.expected) << m.from << "->" << m.to;
    }

    QStringList target = list({"a", "d"});
    insertObjectsFromArray(target, list({"b", "c"}), 1);
    EXPECT_EQ(target, list({"a", "b", "c", "d"}));
    // An index past the end appends.
    insertObjectsFromArray(target, list({"e"}), 99);
    EXPECT_EQ(target, list({"a", "b", "c", "d", "e"}));
}

TEST(MutableArrays, SetOperations) {
    QStringList ab = list({"a", "b"});
    unionWithObjectsFromArray(ab, list({"b", "b", "c"}));
    EXPECT_EQ(ab, list({"a", "b", "c"}));
    unionWithObjects(ab, {s("d"), s("a"), QString(), s("z")});  // the list ends at the null string
    EXPECT_EQ(ab, list({"a", "b", "c", "d"}));
    unionWithObjects(ab, {QString(), s("z")});
    EXPECT_EQ(ab.size(), 4);

    QStringList keep = list({"a", "b", "c", "b"});
    // Order and repeats of the receiver survive: a goes, both b entries stay around c.
    joinWithObjectsFromArray(keep, list({"b", "c"}));
    EXPECT_EQ(keep, list({"b", "c", "b"}));
    joinWithObjectsFromArray(keep, QStringList());
    EXPECT_TRUE(keep.isEmpty());

    QStringList drop = list({"a", "b", "c", "b"});
    removeObjectsFromArray(drop, list({"b"}));
    EXPECT_EQ(drop, list({"a", "c"}));

    QStringList appended;
    // The pointer form carries no length, so the null string at the end is what stops the reading.
    const QString nullTerminated[] = {s("x"), s("y"), QString()};
    addObjects(appended, nullTerminated);
    addObjects(appended, static_cast<const QString*>(nullptr));
    appendObjects(appended, {s("z"), QString(), s("never")});
    EXPECT_EQ(appended, list({"x", "y", "z"}));
}

TEST(MutableArrays, SortWithComparatorAndContext) {
    QList<int> numbers{5, 1, 4, 2, 3};
    int descending = -1;
    // The context holds -1, which flips the sign of each comparison and so reverses the order.
    quickSortUsingFunction(
        numbers, [](const int& a, const int& b, void* c) { return *static_cast<int*>(c) * compareInts(a, b, nullptr); },
        &descending);
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(numbers, (QList<int>{5, 4, 3, 2, 1}));
    // Sorts indexes 1 to 3, turning 4, 3, 2 into 2, 3, 4, while the 5 and the 1 at the ends stay
    // put.
    quickSortUsingFunction(numbers, compareInts, Range{1, 3}, nullptr);
    EXPECT_EQ(numbers, (QList<int>{5, 2, 3, 4, 1}));
    quickSortUsingFunction(numbers, compareInts, Range{3, 3}, nullptr);  // not inside: nothing
    EXPECT_EQ(numbers, (QList<int>{5, 2, 3, 4, 1}));
}

TEST(Sorting, StringComparators) {
    // The stable sort would leave "bb" before "Ab" if the comparators looked at length alone. "Ab"
    // comes first in both directions, so equal lengths are ordered by ascending text.
    auto sorted = [](QStringList l, qsizetype (*cmp)(const QString&, const QString&)) {
        std::stable_sort(l.begin(), l.end(), [cmp](const QString& a, const QString& b) { return cmp(a, b) < 0; });
        return l;
    };
    EXPECT_EQ(sorted(list({"bb", "a", "Ab", "ccc"}), sortDescendingByLength), list({"ccc", "Ab", "bb", "a"}));
    EXPECT_EQ(sorted(list({"bb", "a", "Ab", "ccc"}), sortAscendingByLength), list({"a", "Ab", "bb", "ccc"}));
    // Plain comparison goes by character code, which puts capital C before small a.
    EXPECT_EQ(sorted(list({"b", "C", "a"}), sortAscending), list({"C", "a", "b"}));
    EXPECT_EQ(sorted(list({"b", "C", "a"}), sortDescending), list({"b", "a", "C"}));
    EXPECT_EQ(sorted(list({"b", "C", "a"}), sortCaseInsensitiveAscending), list({"a", "b", "C"}));
    EXPECT_EQ(sorted(list({"b", "C", "a"}), sortCaseInsensitiveDescending), list({"C", "b", "a"}));
    EXPECT_EQ(sortAscendingByLength(s("abcde"), s("ab")), 3);  // the difference itself
    EXPECT_EQ(sortCaseInsensitiveAscending(s("ABC"), s("abc")), 0);

    // Each thread builds its collator for the locale of the moment: a new thread sees en_US.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    std::thread([] {
        // By code unit ä would follow b; the collator places it with a.
        EXPECT_LT(sortLocalizedCaseInsensitiveAscending(QString::fromUtf8("ä"), s("b")), 0);
        EXPECT_EQ(sortLocalizedCaseInsensitiveAscending(s("Apple"), s("apple")), 0);
        EXPECT_GT(sortLocalizedCaseInsensitiveDescending(s("a"), s("B")), 0);
    }).join();
    QLocale::setDefault(saved);
}

TEST(Dictionaries, TypedGettersReadStoredValues) {
    QVariantMap d;
    setBool(d, true, s("Yes"));
    setInteger(d, 0, s("Zero"));
    setUnsignedInteger(d, 42, s("Answer"));
    setDouble(d, 2.5, s("Real"));
    setFloat(d, 0.25f, s("Quarter"));
    setString(d, s("0"), s("StringZero"));
    setString(d, s(" 12 monkeys"), s("Monkeys"));
    setString(d, QString(), s("Nil"));  // stores nothing
    setInt(d, -1, s("MinusOne"));
    d.insert(s("List"), QVariantList{1});
    // This key is a number in text form, for the lookup by code below.
    d.insert(s("-2"), s("by code"));

    EXPECT_TRUE(boolForKey(d, s("Absent"), true));
    // The stored "0" counts as false and wins over the default of true.
    EXPECT_FALSE(boolForKey(d, s("StringZero"), true));
    EXPECT_TRUE(boolForKey(d, s("Monkeys")));
    EXPECT_EQ(integerForKey(d, s("Absent"), 7), 7);
    EXPECT_EQ(integerForKey(d, s("Zero"), 7), 0);
    EXPECT_EQ(intForKey(d, s("Monkeys")), 12);
    // The fraction of 2.5 is dropped.
    EXPECT_EQ(longLongForKey(d, s("Real")), 2);
    // -1 wraps modulo 2^32.
    EXPECT_EQ(unsignedIntForKey(d, s("MinusOne")), 0xFFFFFFFFu);
    EXPECT_EQ(unsignedIntegerForKey(d, s("Answer")), 42u);
    EXPECT_EQ(unsignedLongLongForKey(d, s("Monkeys")), 12u);
    EXPECT_EQ(unsignedLongForKey(d, s("Absent"), 9), 9u);
    EXPECT_FLOAT_EQ(floatForKey(d, s("Quarter")), 0.25f);
    EXPECT_DOUBLE_EQ(doubleForKey(d, s("Real")), 2.5);
    EXPECT_DOUBLE_EQ(doubleForKey(d, s("Absent"), 0.1f), double(0.1f));  // the default widened from a float
    EXPECT_EQ(stringForKey(d, s("Answer")), d.value(s("Answer")));  // the stored object, whatever it is
    EXPECT_FALSE(d.contains(s("Nil")));
    EXPECT_EQ(objectForKey(d, s("Absent"), s("dflt")), QVariant(s("dflt")));
    // The unsigned argument is 4294967294, yet it finds the key "-2": the code is turned into text
    // as a signed number.
    EXPECT_EQ(objectForCode(d, quint32(-2)), QVariant(s("by code")));
    // The key exists but its list is no number, so the result is 0; the default 7 is for absent
    // keys.
    EXPECT_EQ(integerForKey(d, s("List"), 7), 0);
}

TEST(Dictionaries, LocalizedStrings) {
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // A plain string is returned as it is. A nested map is searched for the user's language, here
    // "de", and then for "English". With neither, or with a value such as 5 that is no string or
    // map, the default is returned.
    const QVariantMap d{
        {s("Plain"), s("text")},
        {s("OnlyEnglish"), QVariantMap{{s("English"), s("Hello")}}},
        {s("German"), QVariantMap{{s("English"), s("Hello")}, {s("de"), s("Hallo")}}},
        {s("Nothing"), QVariantMap{{s("fr"), s("Bonjour")}}},
        {s("Number"), 5},
    };
    EXPECT_EQ(localizedStringForKey(d, s("Plain")), s("text"));
    EXPECT_EQ(localizedStringForKey(d, s("OnlyEnglish"), s("dflt")), s("Hello"));
    EXPECT_EQ(localizedStringForKey(d, s("German")), s("Hallo"));
    EXPECT_EQ(localizedStringForKey(d, s("Nothing"), s("dflt")), s("dflt"));
    EXPECT_EQ(localizedStringForKey(d, s("Number"), s("dflt")), s("dflt"));
    EXPECT_TRUE(localizedStringForKey(d, s("Absent")).isNull());
    QLocale::setDefault(saved);
}
