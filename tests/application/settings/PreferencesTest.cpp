/*
 * Checks Preferences on top of a UserDefaults store and its property list file. Values arrive by
 * two ways with different rules: the setters clamp intervals, durations and opacity, while values
 * read from the file are not clamped. Tests of stored values write the file through one
 * UserDefaults, leave its scope, and open a second one on the same path, so what they see has been
 * through the file. Reals are saved in single precision, and some expected values are therefore
 * floats widened to double.
 */
#include "settings/Preferences.h"

#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>

using namespace glimmerdeck;

namespace preferences_test {

// Each test gets a directory of its own, removed with the fixture, so the tests start without a
// file and cannot see each other's settings. The file lies in a subfolder that does not exist yet,
// so the first write has to create it.
class PreferencesTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("Glimmerdeck/Glimmerdeck.plist")); }
};

TEST_F(PreferencesTest, AFreshUserGetsTheDefaults) {
    orvel::UserDefaults defaults(path());
    Preferences p(defaults);
    struct Case {
        const char* name;
        double actual;
        double expected;
    };
    // The comparison is exact. The replay values come from single precision, where 0.1 is
    // 0.10000000149011612, so a plain 0.1 would not match; 1.0 and 5.0 are the same in both
    // precisions.
    const Case cases[] = {
        {"Animation", double(p.windowAnimation()), 0},
        {"Shadow", double(p.windowShadow()), 1},
        {"Grid", double(p.draggingGrid()), 5},
        {"Clicks", double(p.windowClicks()), 1},
        {"Dragging", double(p.windowDragging()), 1},
        {"RevertSavedState", double(p.shouldRevertToSavedState()), 1},
        {"ShowInspector", double(p.shouldShowInspector()), 1},
        {"NoTransparencyUnderMouse", double(p.noTransparencyUnderMouse()), 1},
        {"SlideshowOrder", double(p.slideOrder()), 0},
        {"RecordToSubFolder", double(p.recordToSubFolder()), 1},
        {"InitialSizeOfImages", double(p.initialSizeOfImages()), 1},
        {"InitialSizeOfWebcams", double(p.initialSizeOfWebcams()), 4},
        {"SlideFading", double(p.slideFading()), 1},
        {"SlideFadingDuration", p.slideFadingInterval(), 1.0},
        {"SlideSizing", double(p.sizingOfSlideshows()), 1},
        {"SlideInterval", p.slideInterval(), 5.0},
        {"ReplayFading", double(p.replayFading()), 1},
        {"ReplayFadingDuration", p.replayFadingInterval(), double(0.1f)},
        {"ReplayInterval", p.replayInterval(), double(0.1f)},
        {"WebcamFading", double(p.webcamFading()), 1},
        {"WebcamFadingDuration", p.webcamFadingInterval(), 1.0},
        {"WebcamSizing", double(p.sizingOfWebcams()), 0},
        {"RequestAttention", double(p.requestAttention()), 1},
        {"DefaultLevel", double(p.defaultLevel()), 1},
        {"Opacity", p.windowAlpha(), 1.0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
    EXPECT_TRUE(p.favorites().isEmpty());
    EXPECT_TRUE(p.history().URLs().isEmpty());
}

TEST_F(PreferencesTest, StoredValuesAreReadUnclampedAndTheOpacityNever) {
    {
        orvel::UserDefaults defaults(path());
        // The two reals lie outside what the setters let through: 0 is under the 0.01 floor of
        // intervals and 500 over the 99 ceiling of durations. They are read back as stored, while
        // the opacity answers 1.0 although 0.3 is in the file.
        defaults.setFloat(0.0f, QStringLiteral("SlideInterval"));
        defaults.setFloat(500.0f, QStringLiteral("WebcamFadingDuration"));
        defaults.setFloat(0.3f, QStringLiteral("Opacity"));
        defaults.setInteger(0, QStringLiteral("Grid"));
        defaults.setBool(false, QStringLiteral("Shadow"));
        defaults.setObject(QStringLiteral("7"), QStringLiteral("DefaultLevel"));  // a string reads as its number
        defaults.setObject(QVariantList{QStringLiteral("http://cam/a.jpg")}, QStringLiteral("URLHistory"));
        defaults.setObject(QVariantList{30.0}, QStringLiteral("IntervalHistory"));
        // Reading drops what is not a dictionary and takes the Open key out of what is, so one
        // favorite remains of the two elements.
        defaults.setObject(
            QVariantList{QVariantMap{{QStringLiteral("URL"), QStringLiteral("http://x/")}, {QStringLiteral("Open"), true}},
                         QStringLiteral("not a dictionary")},
            QStringLiteral("Favorites"));
        ASSERT_TRUE(defaults.synchronize());
    }
    orvel::UserDefaults defaults(path());
    Preferences p(defaults);
    EXPECT_EQ(p.slideInterval(), 0.0);
    EXPECT_EQ(p.webcamFadingInterval(), 500.0);
    EXPECT_EQ(p.windowAlpha(), 1.0);
    EXPECT_EQ(p.draggingGrid(), 0u);
    EXPECT_FALSE(p.windowShadow());
    EXPECT_EQ(p.defaultLevel(), 7u);
    EXPECT_EQ(p.history().URLs(), QStringList{QStringLiteral("http://cam/a.jpg")});
    const QList<Favorite> favorites = p.favorites();
    ASSERT_EQ(favorites.size(), 1);
    EXPECT_FALSE(favorites[0]->contains(QStringLiteral("Open")));
    EXPECT_EQ(favorites[0]->value(QStringLiteral("URL")).toString(), QStringLiteral("http://x/"));
}

TEST_F(PreferencesTest, AURLHistoryElementThatIsNoTextCostsOnlyItsOwnPairAcrossASave) {
    const QString a = QStringLiteral("http://cam/a.jpg"), b = QStringLiteral("http://cam/b.jpg"),
                  c = QStringLiteral("http://cam/c.jpg");
    struct Case {
        const char* name;
        QVariantList urls;
        QVariantList intervals;
        QStringList wantURLs;
        QList<double> wantIntervals;
    };
    // Bad elements must be skipped together with the interval at the same position. In the first
    // case 2, 4 and 5 go with the number, the dictionary and the array, leaving a, b and c with 1,
    // 3 and 6; filtering the texts first would give them 1, 2 and 3.
    const Case cases[] = {
        {"number, dictionary and array among the texts",
         {a, 1, b, QVariantMap{}, QVariantList{}, c},
         {1.0, 2.0, 3.0, 4.0, 5.0, 6.0},
         {a, b, c},
         {1, 3, 6}},
        {"bad first and last elements", {true, a, b, QByteArray("x")}, {1.0, 2.0, 3.0, 4.0}, {a, b}, {2, 3}},
        {"bad elements past the intervals", {a, b, 7, c}, {1.0}, {a, b, c}, {1, -1, -1}},
        {"no text at all", {1, QVariantMap{}}, {1.0, 2.0}, {}, {}},
    };
    const auto numbers = [](const QVariant& list) {
        QList<double> out;
        for (const QVariant& v : list.toList()) out.append(v.toDouble());
        return out;
    };
    for (const Case& k : cases) {
        {
            orvel::UserDefaults defaults(path());
            defaults.setObject(k.urls, QStringLiteral("URLHistory"));
            defaults.setObject(k.intervals, QStringLiteral("IntervalHistory"));
            ASSERT_TRUE(defaults.synchronize());
        }
        {
            orvel::UserDefaults defaults(path());
            Preferences p(defaults);
            EXPECT_EQ(p.history().URLs(), k.wantURLs) << k.name;
            EXPECT_EQ(numbers(p.history().intervals()), k.wantIntervals) << k.name;
            ASSERT_TRUE(p.save());
        }
        // Reads the file without Preferences, to show that save() wrote the filtered pairs back: a
        // leftover number would turn up as an extra text.
        const QVariantMap stored = orvel::propertyListFromFile(path()).toMap();
        EXPECT_EQ(stored.value(QStringLiteral("URLHistory")).toStringList(), k.wantURLs) << k.name;
        EXPECT_EQ(numbers(stored.value(QStringLiteral("IntervalHistory"))), k.wantIntervals) << k.name;
    }
}

TEST_F(PreferencesTest, NegativeStoredCountsAndChoicesReadAsTheirDefaults) {
    struct Case {
        const char* key;
        quint64 (Preferences::*getter)() const;
        quint64 fallback;
    } cases[] = {
        {"Grid", &Preferences::draggingGrid, 5},
        {"InitialSizeOfImages", &Preferences::initialSizeOfImages, 1},
        {"InitialSizeOfWebcams", &Preferences::initialSizeOfWebcams, 4},
        {"SlideSizing", &Preferences::sizingOfSlideshows, 1},
        {"WebcamSizing", &Preferences::sizingOfWebcams, 0},
        {"SlideshowOrder", &Preferences::slideOrder, 0},
        {"DefaultLevel", &Preferences::defaultLevel, 1},
    };
    // The getters return unsigned values, so -1 passed through unchecked would come out as
    // 18446744073709551615. The smallest qint64 is included because it has no positive counterpart
    // and negating it would overflow.
    for (qint64 stored : {-5LL, -1LL, std::numeric_limits<qint64>::min()}) {
        {
            orvel::UserDefaults defaults(path());
            for (const Case& c : cases) defaults.setInteger(stored, QLatin1String(c.key));
            ASSERT_TRUE(defaults.synchronize());
        }
        orvel::UserDefaults defaults(path());
        Preferences p(defaults);
        for (const Case& c : cases) EXPECT_EQ((p.*c.getter)(), c.fallback) << c.key << " " << stored;
    }
}

TEST_F(PreferencesTest, SettersClampIntervalsDurationsAndOpacity) {
    orvel::UserDefaults defaults(path());
    Preferences p(defaults);
    using Setter = void (Preferences::*)(double);
    using Getter = double (Preferences::*)() const;
    struct Case {
        const char* name;
        Setter set;
        Getter get;
        double value;
        double expected;
    };
    // The lower bounds are floats widened to double, so the expected values must be built the same
    // way; the double 0.01 is slightly larger than this one and would not compare equal.
    const double lowInterval = double(0.01f);  // 0.009999999776482582
    const double lowDuration = double(0.1f);   // 0.10000000149011612
    // Intervals are held to 0.01 through 9999, fading durations to 0.1 through 99 and the opacity
    // to 0.01 through 1. The webcam fading case of 0.1 is a clamp too: the double 0.1 is just
    // under the float's 0.10000000149011612 and is raised to it. Values within the range, such as
    // 7.5, come back unchanged, and so does the upper bound itself.
    const Case cases[] = {
        {"slide interval 0", &Preferences::setSlideInterval, &Preferences::slideInterval, 0, lowInterval},
        {"slide interval 20000", &Preferences::setSlideInterval, &Preferences::slideInterval, 20000, 9999},
        {"slide interval 7.5", &Preferences::setSlideInterval, &Preferences::slideInterval, 7.5, 7.5},
        {"replay interval -1", &Preferences::setReplayInterval, &Preferences::replayInterval, -1, lowInterval},
        {"replay interval 9999", &Preferences::setReplayInterval, &Preferences::replayInterval, 9999, 9999},
        {"slide fading 0.05", &Preferences::setSlideFadingInterval, &Preferences::slideFadingInterval, 0.05,
         lowDuration},
        {"replay fading 500", &Preferences::setReplayFadingInterval, &Preferences::replayFadingInterval, 500, 99},
        {"webcam fading 0.1", &Preferences::setWebcamFadingInterval, &Preferences::webcamFadingInterval, 0.1,
         lowDuration},
        {"webcam fading 2", &Preferences::setWebcamFadingInterval, &Preferences::webcamFadingInterval, 2, 2},
        {"alpha 2", &Preferences::setWindowAlpha, &Preferences::windowAlpha, 2.0, 1.0},
        {"alpha 0", &Preferences::setWindowAlpha, &Preferences::windowAlpha, 0.0, double(0.01f)},
        {"alpha 0.5", &Preferences::setWindowAlpha, &Preferences::windowAlpha, 0.5, 0.5},
    };
    for (const Case& c : cases) {
        (p.*c.set)(c.value);
        EXPECT_EQ((p.*c.get)(), c.expected) << c.name;
    }
    // A value that is not a number is kept as it is.
    p.setSlideInterval(std::nan(""));
    // NaN is not equal to itself, so EXPECT_EQ could not check this.
    EXPECT_TRUE(std::isnan(p.slideInterval()));
    // Setters without a clamp store the value unchanged.
    p.setDraggingGrid(0);
    EXPECT_EQ(p.draggingGrid(), 0u);
}

TEST_F(PreferencesTest, FadingFollowsReplayThenLocalThenWebcam) {
    orvel::UserDefaults defaults(path());
    Preferences p(defaults);
    // Only the replay fades, and the three durations differ, so a result tells which setting it
    // came from. Slideshow and webcam give the same false, and only the 4 or 5 tells them apart.
    p.setReplayFading(true);
    p.setSlideFading(false);
    p.setWebcamFading(false);
    p.setReplayFadingInterval(3);
    p.setSlideFadingInterval(4);
    p.setWebcamFadingInterval(5);
    struct Case {
        bool local, replay, fading;
        double interval;
    };
    // Replay wins whether or not the source is local; without replay, a local source follows the
    // slideshow settings and any other the webcam settings.
    const Case cases[] = {{true, true, true, 3}, {false, true, true, 3}, {true, false, false, 4}, {false, false, false, 5}};
    for (const Case& c : cases) {
        EXPECT_EQ(p.fadingLocal(c.local, c.replay), c.fading) << c.local << c.replay;
        EXPECT_EQ(p.fadingIntervalLocal(c.local, c.replay), c.interval) << c.local << c.replay;
    }
}

TEST_F(PreferencesTest, SaveWritesTheBatchWithSinglePrecisionRealsAndSharedFavorites) {
    {
        orvel::UserDefaults defaults(path());
        Preferences p(defaults);
        p.setSlideInterval(0);
        p.setWindowAlpha(0.5);
        p.setWindowAnimation(true);
        p.setDraggingGrid(8);
        auto favorite = std::make_shared<QVariantMap>(QVariantMap{{QStringLiteral("URL"), QStringLiteral("http://f/")}});
        p.addFavorite(favorite);
        favorite->insert(QStringLiteral("Open"), false);  // a closed pinnet marks the very same dictionary
        // Writes the new values into the shared dictionary, so the favorite keeps its place in the
        // list and the caller's pointer still leads to it.
        p.setFavorite(favorite, QVariantMap{{QStringLiteral("URL"), QStringLiteral("http://g/")}});
        p.addFavorite(std::make_shared<QVariantMap>(QVariantMap{{QStringLiteral("URL"), QStringLiteral("http://h/")}}));
        // The argument is a separate map with equal contents, so the favorite has to be found by
        // comparing values, not pointers.
        p.removeFavorite(QVariantMap{{QStringLiteral("URL"), QStringLiteral("http://h/")}});
        ASSERT_TRUE(p.save());
    }
    const QVariantMap stored = orvel::propertyListFromFile(path()).toMap();
    // Stored in single precision: it reads back as the float 0.01, not the double.
    EXPECT_EQ(float(stored.value(QStringLiteral("SlideInterval")).toDouble()), 0.01f);
    EXPECT_EQ(stored.value(QStringLiteral("Opacity")).toDouble(), 0.5);
    // The type matters here: a flag must be written as a boolean, not as the number 1.
    EXPECT_EQ(stored.value(QStringLiteral("Animation")).typeId(), QMetaType::Bool);
    EXPECT_EQ(stored.value(QStringLiteral("Grid")).toLongLong(), 8);
    const QVariantList favorites = stored.value(QStringLiteral("Favorites")).toList();
    ASSERT_EQ(favorites.size(), 1);
    EXPECT_EQ(favorites[0].toMap().value(QStringLiteral("URL")).toString(), QStringLiteral("http://g/"));
    // None of these was set above; save() writes the whole batch, defaults included, not only what
    // changed.
    for (const char* key : {"ReplayInterval", "WebcamSizing", "DefaultLevel", "URLHistory", "IntervalHistory",
                            "NoTransparencyUnderMouse", "RequestAttention", "SlideshowOrder"})
        EXPECT_TRUE(stored.contains(QLatin1String(key))) << key;

    orvel::UserDefaults defaults(path());
    Preferences again(defaults);
    EXPECT_EQ(again.slideInterval(), double(0.01f));
    EXPECT_EQ(again.windowAlpha(), 1.0);  // the saved opacity does not come back
    EXPECT_TRUE(again.windowAnimation());
}

// The favorites and the URL history go into the user defaults at every change (so the
// store writes them soon after, and a crash keeps them); the other settings wait for
// the batch.
TEST_F(PreferencesTest, FavoritesAndHistoryAreStoredAtEveryChangeTheRestAtTheBatch) {
    orvel::UserDefaults defaults(path(), std::chrono::hours(1));
    Preferences p(defaults);
    // Reads the defaults object, not the file, since the point is what Preferences has handed over
    // before any save().
    const auto favoriteURLs = [&] {
        QStringList urls;
        for (const QVariant& f : defaults.arrayForKey(QStringLiteral("Favorites")))
            urls.append(f.toMap().value(QStringLiteral("URL")).toString());
        return urls.join(u' ');
    };
    // Shows each entry as text=interval. A text with no interval beside it would show -2, which
    // differs from the -1 of an unset interval, so lists stored out of step are noticed.
    const auto history = [&] {
        QStringList entries;
        const QVariantList intervals = defaults.arrayForKey(QStringLiteral("IntervalHistory"));
        const QVariantList urls = defaults.arrayForKey(QStringLiteral("URLHistory"));
        for (qsizetype i = 0; i < urls.size(); ++i)
            entries.append(urls[i].toString() + u'=' + QString::number(intervals.value(i, -2).toDouble()));
        return entries.join(u' ');
    };
    const auto a = std::make_shared<QVariantMap>(QVariantMap{{QStringLiteral("URL"), QStringLiteral("http://a/")}});
    const auto b = std::make_shared<QVariantMap>(QVariantMap{{QStringLiteral("URL"), QStringLiteral("http://b/")}});
    struct Case {
        const char* change;
        std::function<void()> make;
        const char* favorites;
        const char* history;
    };
    const Case cases[] = {
        {"a favorite added", [&] { p.addFavorite(a); }, "http://a/", ""},
        {"another added", [&] { p.addFavorite(b); }, "http://a/ http://b/", ""},
        {"one updated", [&] { p.setFavorite(a, QVariantMap{{QStringLiteral("URL"), QStringLiteral("http://c/")}}); },
         "http://c/ http://b/", ""},
        {"one changed in place",
         [&] {
             // A plain insert into the map gives Preferences no sign of the change, so
             // storeFavorites() has to be called after it to bring the defaults up to date.
             b->insert(QStringLiteral("URL"), QStringLiteral("http://d/"));
             p.storeFavorites();
         },
         "http://c/ http://d/", ""},
        {"one removed", [&] { p.removeFavorite(*a); }, "http://d/", ""},
        {"a camera opened", [&] { p.history().addURL(QStringLiteral("http://cam/1.jpg"), 7); }, "http://d/",
         "http://cam/1.jpg=7"},
        {"another camera", [&] { p.history().addURL(QStringLiteral("http://cam/2.jpg"), 30); }, "http://d/",
         "http://cam/2.jpg=30 http://cam/1.jpg=7"},
        {"an interval changed", [&] { p.history().setInterval(12, QStringLiteral("http://cam/1.jpg")); }, "http://d/",
         "http://cam/2.jpg=30 http://cam/1.jpg=12"},
        {"the history cleared", [&] { p.history().removeAll(); }, "http://d/", ""},
    };
    for (const Case& c : cases) {
        c.make();
        EXPECT_EQ(favoriteURLs(), QLatin1String(c.favorites)) << c.change;
        EXPECT_EQ(history(), QLatin1String(c.history)) << c.change;
    }
    p.setDraggingGrid(17);
    // An absent key, not an old value: the grid lives only in Preferences until save() hands it
    // over.
    EXPECT_FALSE(defaults.objectForKey(QStringLiteral("Grid")).isValid());
    ASSERT_TRUE(p.save());
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("Grid")), 17);
}

// URLs opened without end (a script over the bus) never cost the favorites: 4,186 URLs
// of 16,000 characters would make a file larger than the reader takes; what is saved
// reads back, the favorite with it, and the history keeps its newest entries.
TEST_F(PreferencesTest, AFavoriteIsNeverLostBecauseTheHistoryGrew) {
    // Each text has exactly 16,000 characters and its number near the front, so the count that
    // fits can be worked out and no two are equal.
    const auto longURL = [](int i) {
        const QString start = QStringLiteral("http://cam%1.example/").arg(i);
        return start + QString(16000 - start.size(), u'x');
    };
    const QVariantMap favorite{{QStringLiteral("URL"), QStringLiteral("http://cam/favorite.jpg")}};
    {
        orvel::UserDefaults defaults(path(), std::chrono::hours(1));
        Preferences p(defaults);
        p.addFavorite(std::make_shared<QVariantMap>(favorite));
        // Added in rising order, so 4185 is the newest. Together the texts come to 66,976,000
        // characters, and the oldest have to go for the saved file to be readable again.
        for (int i = 0; i < 4186; ++i) p.history().addURL(longURL(i), 30);
        EXPECT_TRUE(p.save());
    }
    orvel::UserDefaults defaults(path());
    Preferences again(defaults);
    ASSERT_EQ(again.favorites().size(), 1);
    EXPECT_EQ(*again.favorites()[0], favorite);
    const QStringList urls = again.history().URLs();
    EXPECT_EQ(urls.size(), History::maximumCharacters / 16000);
    // Newest first, as before the save; compared as a truth value so that a failure does not print
    // the long texts.
    EXPECT_TRUE(urls.mid(0, 2) == (QStringList{longURL(4185), longURL(4184)}));
}

}  // namespace preferences_test
