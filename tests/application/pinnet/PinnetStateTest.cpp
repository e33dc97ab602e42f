/*
 * Checks both directions of the pinnet record: makeStateForURL turns a struct of typed values into
 * a keyed PinnetState, and readPinnetState turns such a record back into typed values. Building
 * rounds the geometry to whole numbers and fixes the variant type of each key checked, so the
 * tests look at types as well as values. Reading must also cope with keys that are absent, from an
 * empty record to one holding an older level key. The last case feeds a built record to the reader
 * to show that the two agree.
 */
#include "pinnet/PinnetState.h"

#include <gtest/gtest.h>

#include <QMetaType>

using namespace glimmerdeck;

namespace pinnet_state_test {

// The default geometry includes ties on purpose: 100.5 must become 100 and 241.5 must become 242,
// which rounding halves up or down throughout would not both give. Leaving filters at nullopt
// keeps the FilterList key out of the record.
PinnetStateRef ordinaryState(QPointF origin = {100.5, 20.4}, QSizeF size = {320.5, 241.5},
                             std::optional<QVariantList> filters = std::nullopt) {
    // Designated initializers must follow the declaration order of the struct's members, so
    // reordering those members stops this from compiling.
    return makeStateForURL({.url = "http://camhost:8080/img/live.jpg",
                            .referrer = QString(),
                            .interval = 30.1,
                            .title = "Cam",
                            .comment = QString(),
                            .origin = origin,
                            .size = size,
                            .level = 5,
                            .shadow = true,
                            .alpha = 0.7,
                            .rotation = 12.3,
                            .flipped = true,
                            .randomized = false,
                            .replay = false,
                            .runMode = 1,
                            .recording = 2,
                            .filters = filters,
                            .favorite = false,
                            .fading = true,
                            .fadingDuration = 1.5,
                            .tileHorizontal = true,
                            .tileVertical = false});
}

TEST(PinnetState, RoundsHalfToEven) {
    struct Case {
        double value;
        // A tie goes to the even neighbour on either side of zero: 2.5 gives 2, 1.5 also gives 2,
        // and -2.5 gives -2. Other values go to the nearest integer, as 2.6 to 3.
        qint64 rounded;
    } cases[] = {{100.5, 100}, {20.4, 20}, {101.5, 102}, {0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0},
                 {-1.5, -2},   {-2.5, -2}, {2.6, 3},     {-2.6, -3}, {7.0, 7}, {0.49999, 0}};
    for (const Case& c : cases) EXPECT_EQ(roundHalfToEven(c.value), c.rounded) << c.value;
}

TEST(PinnetState, BuiltRecordHoldsEveryKeyWithItsType) {
    const PinnetStateRef state = ordinaryState();
    const PinnetState& s = *state;
    EXPECT_EQ(s.value("X").toLongLong(), 100);
    EXPECT_EQ(s.value("Y").toLongLong(), 20);
    EXPECT_EQ(s.value("W").toLongLong(), 320);
    EXPECT_EQ(s.value("H").toLongLong(), 242);
    // The types are checked apart from the values because toLongLong() also converts other variant
    // types, so a number stored as a double could pass the value checks above.
    for (const char* key : {"X", "Y", "W", "H", "Level2", "RunMode", "Recording"})
        EXPECT_EQ(s.value(key).typeId(), QMetaType::LongLong) << key;
    for (const char* key : {"Interval", "Alpha", "Rotation", "FadingDuration"})
        EXPECT_EQ(s.value(key).typeId(), QMetaType::Float) << key;
    for (const char* key : {"Randomized", "Replay", "Shadow", "Flipped", "Favorite", "Fading", "TileHorizontal",
                            "TileVertical"})
        EXPECT_EQ(s.value(key).typeId(), QMetaType::Bool) << key;
    EXPECT_FLOAT_EQ(s.value("Interval").toFloat(), 30.1f);
    EXPECT_EQ(s.value("Level2").toLongLong(), 5);
    EXPECT_EQ(s.value("RunMode").toLongLong(), 1);
    EXPECT_EQ(s.value("Recording").toLongLong(), 2);
    EXPECT_TRUE(s.value("Flipped").toBool());
    EXPECT_TRUE(s.value("TileHorizontal").toBool());
    EXPECT_FALSE(s.value("TileVertical").toBool());
    // Null texts become empty strings; no "Level", "Open" or "FilterList".
    EXPECT_EQ(s.value("Comment").typeId(), QMetaType::QString);
    // A null QString compares equal to an empty one, so only isNull() can show that the null
    // comment was replaced.
    EXPECT_FALSE(s.value("Comment").toString().isNull());
    EXPECT_TRUE(s.value("Referrer").toString().isEmpty());
    // Of the 22 fields given, filters adds no key while origin and size add two each: 21 + 2 = 23.
    EXPECT_EQ(s.size(), 23);
    for (const char* key : {"Level", "Open", "FilterList"}) EXPECT_FALSE(s.contains(key)) << key;

    const QVariantList filters{QVariantMap{{"Filter", 3}}};
    const PinnetStateRef filtered = ordinaryState({0, 0}, {0, 0}, filters);
    EXPECT_EQ(filtered->value("FilterList").toList(), filters);
    EXPECT_EQ(ordinaryState({0, 0}, {0, 0}, QVariantList())->value("FilterList").toList(), QVariantList());
    // toList() on a missing key also gives an empty list, so the comparison above cannot prove
    // that an empty filter list is stored; this check does.
    EXPECT_TRUE(ordinaryState({0, 0}, {0, 0}, QVariantList())->contains("FilterList"));

    // A new picture's record: pasted (no URL text), default level marker.
    const PinnetStateRef pasted = makeStateForURL({.url = QString(),
                                                   .level = DefaultLevelMarker,
                                                   .shadow = true,
                                                   .alpha = 1,
                                                   .runMode = 1,
                                                   .fadingDuration = 0.5});
    EXPECT_EQ(pasted->value("URL").toString(), "");
    // The marker is stored under Level2 like an ordinary level. The literal pins its value, so
    // changing the constant fails here.
    EXPECT_EQ(pasted->value("Level2").toLongLong(), -2147483647);
}

TEST(PinnetState, ReadingTakesTheAbsentValues) {
    const PinnetStateValues empty = readPinnetState(PinnetState(), false);
    EXPECT_TRUE(empty.url.isNull());
    EXPECT_EQ(empty.title, "");
    EXPECT_EQ(empty.interval, 0);
    EXPECT_EQ(empty.runMode, 1);
    // The second argument picks the run mode for a record without one: 2 when true, 1 when false.
    EXPECT_EQ(readPinnetState(PinnetState(), true).runMode, 2);
    EXPECT_TRUE(empty.shadow);
    EXPECT_EQ(empty.alpha, 1.0);
    // These stay empty optionals, so a caller can tell an absent key from a stored false or 0.
    EXPECT_FALSE(empty.fading.has_value());
    EXPECT_FALSE(empty.fadingDuration.has_value());
    EXPECT_FALSE(empty.filterList.has_value());
    EXPECT_FALSE(empty.level2.has_value());
    EXPECT_EQ(empty.legacyLevel, 0);
    EXPECT_FALSE(empty.hasSavedGeometry());
    EXPECT_FALSE(empty.open || empty.favorite || empty.flipped || empty.replay || empty.randomized);

    const PinnetStateValues legacy = readPinnetState(PinnetState{{"Level", 3}, {"W", 0}, {"H", 12}}, false);
    EXPECT_FALSE(legacy.level2.has_value());
    EXPECT_EQ(legacy.legacyLevel, 3);
    // A width of 0 beside a height of 12 still counts as saved geometry, and X and Y need not be
    // present.
    EXPECT_TRUE(legacy.hasSavedGeometry());

    // A built record reads back as it was given.
    const PinnetStateValues built = readPinnetState(*ordinaryState(), true);
    EXPECT_EQ(built.url, "http://camhost:8080/img/live.jpg");
    EXPECT_EQ(built.x, 100);
    EXPECT_EQ(built.y, 20);
    EXPECT_EQ(built.level2, 5);
    // The stored 1 wins although the second argument is true, which would give 2 for an absent
    // key.
    EXPECT_EQ(built.runMode, 1);
    // Alpha went through a float in the record, so it is compared as a float; 0.7 as a double
    // would not match exactly.
    EXPECT_FLOAT_EQ(float(built.alpha), 0.7f);
    EXPECT_EQ(built.fading, true);
    EXPECT_FLOAT_EQ(float(*built.fadingDuration), 1.5f);
    EXPECT_TRUE(built.hasSavedGeometry());
}

}  // namespace pinnet_state_test
