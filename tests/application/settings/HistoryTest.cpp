/*
 * Checks History, which holds URL texts with the newest first, intervals matched to them by
 * position, and a sorted list that a combo box reads. The tests build a History from stored lists,
 * some change it through its methods, and then they compare texts, intervals and lookups with
 * expected values. An interval of -1 stands for a text that has none. The last test runs a plain
 * list beside the real one to predict what trimming leaves.
 */
#include "settings/History.h"

#include "platform/Foundation.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace glimmerdeck;

namespace history_test {

QList<double> numbers(const QVariantList& list) {
    QList<double> out;
    for (const QVariant& v : list) out.append(v.toDouble());
    return out;
}

TEST(History, StoredListsArePairedAndPadded) {
    struct Case {
        const char* name;
        QStringList urls;
        QVariantList intervals;
        QStringList wantURLs;
        QList<double> wantIntervals;
    };
    const QList<Case> cases = {
        {"short intervals padded", {"http://a/1", "http://b/2", "http://c/3"}, {5.0f}, {"http://a/1", "http://b/2", "http://c/3"}, {5, -1, -1}},
        {"empty text dropped with its interval", {"http://a/1", "", "http://c/3"}, {1.0f, 2.0f, 3.0f}, {"http://a/1", "http://c/3"}, {1, 3}},
        {"longer intervals kept", {"http://a/1"}, {1.0f, 2.0f}, {"http://a/1"}, {1, 2}},
        {"empty text past the intervals", {"", "http://b/2", ""}, {7.0f}, {"http://b/2"}, {-1}},
        {"nothing stored", {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        const History history(c.urls, c.intervals);
        EXPECT_EQ(history.URLs(), c.wantURLs) << c.name;
        EXPECT_EQ(numbers(history.intervals()), c.wantIntervals) << c.name;
        EXPECT_EQ(history.numberOfItemsInComboBox(), c.wantURLs.size()) << c.name;
    }
}

TEST(History, AddingMovesToTheTopAndRebuildsTheSortedListOnlyForNewTexts) {
    History history({"http://b/cam", "http://a/cam"}, {10.0f, 20.0f});
    const quint64 builds = history.sortedBuilds();

    EXPECT_FALSE(history.addURL("http://a/cam", 45));
    EXPECT_EQ(history.URLs(), QStringList({"http://a/cam", "http://b/cam"}));
    EXPECT_EQ(numbers(history.intervals()), QList<double>({45, 10}));
    // Reordering leaves the set of texts the same, so the sorted list needs no rebuild.
    EXPECT_EQ(history.sortedBuilds(), builds);

    EXPECT_TRUE(history.addURL("http://C/cam", 3));
    EXPECT_EQ(history.sortedBuilds(), builds + 1);
    // Case is ignored here: by character code the capital C would sort before a and b.
    EXPECT_EQ(history.sortedURLs(), QStringList({"http://a/cam", "http://b/cam", "http://C/cam"}));
    EXPECT_EQ(history.URLs().first(), "http://C/cam");
}

TEST(History, IntervalsByExactText) {
    History history({"http://a/cam", "http://b/cam"}, {120.0f});
    EXPECT_EQ(history.intervalOfURL("http://a/cam"), 120);
    EXPECT_EQ(history.intervalOfURL("http://b/cam"), -1);
    // Unlike the combo box lookup, this one is exact: A does not find a, and an unlisted text
    // answers the same -1 as one without an interval.
    EXPECT_EQ(history.intervalOfURL("http://A/cam"), -1);
    EXPECT_EQ(history.intervalOfURL("http://none/"), -1);

    history.setInterval(7, "http://b/cam");
    EXPECT_EQ(history.intervalOfURL("http://b/cam"), 7);
    const QVariantList before = history.intervals();
    history.setInterval(9, "http://unlisted/");
    EXPECT_EQ(history.intervals(), before);
    EXPECT_EQ(history.URLs(), QStringList({"http://a/cam", "http://b/cam"}));
}

TEST(History, DataSourceAnswersTheSortedListCaseInsensitively) {
    History history({"http://zeta/cam.jpg", "http://Alpha/cam.jpg", "http://alpha/cam.jpg"}, {});
    EXPECT_EQ(history.numberOfItemsInComboBox(), 3);
    // Sorted ignoring case; equal texts keep their order.
    EXPECT_EQ(history.comboBoxObjectValueForItemAtIndex(nullptr, 0), "http://Alpha/cam.jpg");
    EXPECT_EQ(history.comboBoxObjectValueForItemAtIndex(nullptr, 2), "http://zeta/cam.jpg");
    EXPECT_TRUE(history.comboBoxObjectValueForItemAtIndex(nullptr, 3).isNull());
    EXPECT_TRUE(history.comboBoxObjectValueForItemAtIndex(nullptr, -1).isNull());

    struct Case {
        const char* text;
        qsizetype want;
    };
    for (const Case& c : {Case{"HTTP://ALPHA/CAM.JPG", 0}, Case{"http://zeta/cam.jpg", 2}, Case{"http://zeta/", orvel::NotFound},
                          Case{"", orvel::NotFound}}) {
        EXPECT_EQ(history.comboBoxIndexOfItemWithStringValue(nullptr, c.text), c.want) << c.text;
    }

    history.removeAll();
    EXPECT_EQ(history.numberOfItemsInComboBox(), 0);
    EXPECT_EQ(history.comboBoxIndexOfItemWithStringValue(nullptr, "http://zeta/cam.jpg"), orvel::NotFound);
    EXPECT_TRUE(history.URLs().isEmpty());
    EXPECT_TRUE(history.intervals().isEmpty());
}

// The history keeps its newest entries within its bounds (a count and the characters of
// its texts), whether read from the file or added; moving a listed text to the top
// drops nothing.
TEST(History, KeepsItsNewestEntriesWithinItsBounds) {
    const auto urls = [](int count, qsizetype length, int from = 0) {
        QStringList list;
        for (int i = from; i < from + count; ++i) {
            const QString start = QStringLiteral("http://cam/%1/").arg(i);
            list.append(start + QString(std::max<qsizetype>(length - start.size(), 0), u'x'));
        }
        return list;
    };
    // The division rounds down, and the cases built on it need this count to be no greater than
    // maximumCount, or the count would cut the list first.
    const qsizetype longest = History::maximumCharacters / 16000;  // URLs of 16,000 characters that fit
    struct Case {
        const char* name;
        QStringList stored;
        QStringList added;
        qsizetype wantCount;
    };
    const Case cases[] = {
        {"a stored list too long", urls(History::maximumCount + 5, 20), {}, History::maximumCount},
        {"one added to a full list", urls(History::maximumCount, 20), urls(1, 20, 99999), History::maximumCount},
        {"a listed text moved to the top", urls(History::maximumCount, 20), urls(1, 20, 7), History::maximumCount},
        {"stored texts too large together", urls(int(longest) + 9, 16000), {}, longest},
        {"long texts added", urls(int(longest), 16000), urls(3, 16000, 99990), longest},
        {"a text larger than the whole bound", urls(2, 20), {QString(History::maximumCharacters + 1, u'x')}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVariantList intervals;
        // The position serves as the interval, so that a kept text can be traced back to its place
        // in the stored list.
        for (qsizetype i = 0; i < c.stored.size(); ++i) intervals.append(float(i));
        History history(c.stored, intervals);
        for (const QString& url : c.added) history.addURL(url, -5);
        // Repeats the expected effect on a plain list: an oversized text changes nothing, others
        // move or go to the front, and the cut takes the oldest from the end. Three long texts
        // added to a full list push out its last three.
        QStringList want = c.stored;
        for (const QString& url : c.added) {
            if (url.size() > History::maximumCharacters) continue;
            want.removeAll(url);
            want.prepend(url);
        }
        want = want.mid(0, c.wantCount);
        // Compared whole, not printed: the texts are long.
        EXPECT_EQ(history.URLs().size(), want.size());
        EXPECT_TRUE(history.URLs() == want);
        EXPECT_EQ(history.intervals().size(), want.size());
        EXPECT_EQ(history.sortedURLs().size(), want.size());
        // Each kept text keeps its own interval.
        for (const QString& url : want) {
            // Added texts carry -5, which no stored position can equal; for a listed text added
            // again this shows that the new interval replaced the old.
            const qsizetype at = c.stored.indexOf(url);
            EXPECT_EQ(history.intervalOfURL(url), c.added.contains(url) ? -5 : double(at)) << qPrintable(url.left(20));
        }
    }
}

}  // namespace history_test
