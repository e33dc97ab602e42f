/*
 * Checks how saved states are named, sorted, written and read back. A state's name is turned into
 * a file name and back without loss, and a name that would not fit is refused with a text for the
 * user. Records go to disk as a property list and return through readStateFile, or through
 * stateFromData when only the bytes matter. readPinnetState then turns a raw record into values
 * held within fixed limits. Many tests are tables of cases run through one loop, so a new rule
 * usually needs only a new row.
 */
#include "collections/StateFiles.h"

#include "platform/PropertyList.h"
#include "support/PlantedLinks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace glimmerdeck;

TEST(StateFiles, MenusSortIgnoringCaseAndAccentsWithNumbersByValue) {
    // The number is compared as a whole, so 2 comes before 10, and the accented capital sorts as a
    // plain e, before s.
    EXPECT_EQ(sortedStates({"Set 10.plist", "set 2.plist", "Éte.plist"}),
              QStringList({"Éte.plist", "set 2.plist", "Set 10.plist"}));
    EXPECT_EQ(sortedStates({"c.plist", "B.plist", "a.plist"}), QStringList({"a.plist", "B.plist", "c.plist"}));

    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    // Zero means the titles count as the same for sorting: case, accents and leading zeros make no
    // difference, so "Cam 9" equals "cam 09".
    for (const Case& c : {Case{"Set 2", "Set 10", -1}, Case{"ete", "Éte", 0}, Case{"SET 3", "set 3", 0},
                          Case{"Cam 9", "cam 09", 0}, Case{"Harbour", "Garden", 1}}) {
        const int r = compareMenuTitles(c.a, c.b);
        // Only the sign of the result is compared, since its size carries no promise here.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " / " << c.b;
    }

    // A favorite is a shared map, and sorting goes by its "Title" entry with the same rules as the
    // file names.
    auto favorite = [](const char* title) { return std::make_shared<QVariantMap>(QVariantMap{{"Title", title}}); };
    QList<Favorite> favorites{favorite("Set 10"), favorite("set 2"), favorite("Éte")};
    QStringList titles;
    for (const Favorite& f : sortedFavorites(favorites)) titles.append(f->value("Title").toString());
    EXPECT_EQ(titles, QStringList({"Éte", "set 2", "Set 10"}));
}

TEST(StateFiles, ProposalTakesTheSmallestUnusedNumber) {
    struct Case {
        QStringList files;
        const char* want;
    };
    // Counting starts at 1 and takes the first gap: with only "Set 2.plist" there, 1 is still
    // free. In the last row no entry is exactly "Set 1.plist", as one lacks the ending, one
    // differs in case and one has another ending.
    const QList<Case> cases = {
        {{}, "Set 1"},
        {{"Set 1.plist", "Set 2.plist"}, "Set 3"},
        {{"Set 2.plist"}, "Set 1"},
        {{"Set 1", "set 1.plist", "Set 1.txt"}, "Set 1"},  // the exact file name counts
    };
    for (const Case& c : cases) EXPECT_EQ(proposedStateName("Set %d", c.files), c.want) << c.files.join(',').toStdString();
}

// Every name a state is given has a plain file of its own in the states folder and is
// read back from it; a name saved before (no "/", NUL or escape in it) keeps its file.
TEST(StateFiles, EveryNameHasAFileOfItsOwnAndComesBackFromIt) {
    struct Case {
        QString name;
        QString file;  // null: the name with ".plist"
    };
    // "/" becomes %2F and NUL becomes %00. A "%" is escaped to %25 only where it would otherwise
    // begin one of the escapes %2F, %00 or %25, so "50% off" and the lower-case "a%2fb" stay as
    // they are while "%2F" becomes "%252F". In "%%2F/" the first "%" is kept, the second is
    // escaped and the slash is replaced, which gives "%%252F%2F".
    const QList<Case> cases = {
        {"Harbour", {}},
        {"Set 3", {}},
        {"..", {}},
        {".", {}},
        {"50% off", {}},
        {"x%", {}},
        {"%2", {}},
        {"a%2fb", {}},
        {"Été", {}},
        {"My desk: one/two", "My desk: one%2Ftwo.plist"},
        {"../x", "..%2Fx.plist"},
        {"/", "%2F.plist"},
        {"%2F", "%252F.plist"},
        {"a%25b", "a%2525b.plist"},
        {"%00", "%2500.plist"},
        {"%%2F/", "%%252F%2F.plist"},
        {QString("a") + QChar(0) + "b", "a%00b.plist"},
    };
    QSet<QString> files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString file = stateFileNameOfName(c.name);
        EXPECT_EQ(file, c.file.isNull() ? c.name + ".plist" : c.file);
        EXPECT_TRUE(isPlainStateFileName(file));
        // The way back must give the very same name, or a state would show up in the menu under
        // another one.
        EXPECT_EQ(stateNameOfFileName(file), c.name);
        EXPECT_TRUE(refusalOfStateName(c.name).isNull());
        files.insert(file);
    }
    // As many different files as names: no two names of the table share a file, so saving one
    // cannot overwrite another.
    EXPECT_EQ(files.size(), cases.size());
}

TEST(StateFiles, NamesTooLongForAFileAreRefusedInWords) {
    // 249 letters and the six bytes of ".plist" make 255, the longest name that is kept.
    const QString longest = QString(249, QLatin1Char('x'));  // with ".plist", 255 bytes
    struct Case {
        QString name;
        bool kept;
    };
    // The limit counts bytes of the escaped UTF-8 file name, not characters. 124 accented letters
    // take 248 bytes, 254 with the ending, while 125 take 256 and are refused. A "/" grows to
    // three bytes: 246 + 3 + 6 = 255 fits, 247 + 3 + 6 = 256 does not. The "&" stays one byte, so
    // 248 letters may precede it.
    const QList<Case> cases = {
        {longest, true},
        {longest + "y", false},
        {QString(300, 'n'), false},
        {QString(124, QChar(0x00E9)), true},  // 248 bytes of UTF-8
        {QString(125, QChar(0x00E9)), false},
        {QString(246, 'x') + "/", true},  // the "/" takes three bytes
        {QString(247, 'x') + "/", false},
        {QString(248, 'x') + "&", true},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.left(20).toStdString());
        // A refused name has a null file name and a refusal text; a kept one has a file name and a
        // null refusal. The two functions must agree for each name.
        EXPECT_EQ(stateFileNameOfName(c.name).isNull(), !c.kept);
        const QString refusal = refusalOfStateName(c.name);
        EXPECT_EQ(refusal.isNull(), c.kept);
        if (!c.kept) {
            EXPECT_GT(refusal.size(), 10);
        }
    }
    // The limit also holds for a file name given directly: 250 letters and the ending make 256
    // bytes.
    EXPECT_FALSE(isPlainStateFileName(longest + "y.plist"));
}

// Files saved before names were escaped, and files put into the folder by hand, are
// listed under the names they stand for.
TEST(StateFiles, FileNamesGiveTheStatesNames) {
    struct Case {
        const char* file;
        const char* name;
    };
    // Only the last ".plist" is taken off, so "a.b.plist" gives "a.b" and "..plist" gives ".". A
    // "%" that begins no known escape, as in "%zz", is left alone instead of making the file
    // unreadable.
    for (const Case& c : {Case{"Harbour.plist", "Harbour"}, Case{"50% off.plist", "50% off"}, Case{"a.b.plist", "a.b"},
                          Case{"one%2Ftwo.plist", "one/two"}, Case{"%zz.plist", "%zz"}, Case{"..plist", "."}}) {
        EXPECT_EQ(stateNameOfFileName(c.file), c.name) << c.file;
    }
    // The menu's order is the names'.
    EXPECT_EQ(sortedStates({"b.plist", "a%2Fz.plist", "a 1.plist"}), QStringList({"a 1.plist", "a%2Fz.plist", "b.plist"}));
}

TEST(StateFiles, WritingIsAtomicAndOwnerOnlyAndReadsBack) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/Harbour.plist";
    QList<PinnetStateRef> records{std::make_shared<PinnetState>(PinnetState{{"URL", "http://cam/a.jpg"}, {"W", 40}}),
                                  std::make_shared<PinnetState>(PinnetState{{"URL", "/tmp/b.png"}})};
    ASSERT_TRUE(writeStateFile(records, path));
    // Masks out the owner's bits; nothing may remain for the group or for others.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    // Hidden files are listed too, so a temporary file left behind by the atomic write would show
    // up here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"Harbour.plist"}));
    const auto back = readStateFile(path);
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->size(), 2);
    EXPECT_EQ(*back->at(0), *records[0]);
    // The top level of the file is a plain list of records, with no dictionary around it.
    EXPECT_EQ(orvel::propertyListFromFile(path).typeId(), QMetaType::QVariantList);
}

// A state file may be a link to a file in another folder, which is then written; a
// link to anything else (a pipe here, a device alike) is never written through.
TEST(StateFiles, WritingFollowsALinkOnlyToARegularFile) {
    using testsupport::Planted;
    const QList<PinnetStateRef> records{std::make_shared<PinnetState>(PinnetState{{"URL", "http://cam/a.jpg"}})};
    for (const Planted planted : {Planted::LinkToFile, Planted::LinkToPipe}) {
        SCOPED_TRACE(describe(planted));
        QTemporaryDir states, outside;
        const QString path = states.path() + "/Z.plist";
        ASSERT_TRUE(testsupport::plant(planted, path, outside.path()));
        // Taken before the write, so that the refused case can show the folder outside the states
        // folder unchanged.
        const auto before = testsupport::folderSnapshot(outside.path());
        const bool regular = planted == Planted::LinkToFile;
        EXPECT_EQ(writeStateFile(records, path), regular);
        // The link itself must survive: a write that replaces the path with a new file would turn
        // it into a regular one.
        EXPECT_TRUE(QFileInfo(path).isSymLink());
        EXPECT_EQ(testsupport::folderSnapshot(states.path()).keys(), QStringList("/Z.plist"));
        if (regular) {
            // Reads the link's target directly, which shows that the records arrived there and not
            // merely under the link's name.
            const auto back = readStateFile(testsupport::keptFile(outside.path()));
            ASSERT_TRUE(back.has_value());
            ASSERT_EQ(back->size(), 1);
            EXPECT_EQ(*back->at(0), *records[0]);
        } else {
            EXPECT_EQ(testsupport::folderSnapshot(outside.path()), before);
        }
    }
}

TEST(StateFiles, ReadingIsBounded) {
    // Passes a value through XML and back, so the reader sees just what a file with that content
    // would give it.
    const auto read = [](const QVariant& value) { return stateFromData(orvel::xmlDataFromPropertyList(value)); };
    EXPECT_FALSE(stateFromData("not a property list").has_value());
    // A single record at the top level is refused, since a state has to be a list. An empty list
    // is a valid state without pinnets.
    EXPECT_FALSE(read(QVariantMap{{"URL", "x"}}).has_value());
    EXPECT_TRUE(read(QVariantList()).value().isEmpty());

    // Entries that are not dictionaries are dropped and the others keep their order: of five
    // entries, the first and the last remain.
    const auto mixed = read(QVariantList{QVariantMap{{"URL", "a"}}, 5, "text", QVariantList{}, QVariantMap{{"URL", "b"}}});
    ASSERT_TRUE(mixed.has_value());
    ASSERT_EQ(mixed->size(), 2);
    EXPECT_EQ(mixed->at(1)->value("URL").toString(), "b");

    QVariantList many;
    // Five records too many are cut off; the state is not refused for them.
    for (int i = 0; i < MaxStateRecords + 5; ++i) many.append(QVariantMap{{"X", i}});
    EXPECT_EQ(read(many).value().size(), MaxStateRecords);

    QTemporaryDir dir;
    QFile big(dir.path() + "/big.plist");
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // Gives the file a length one byte above the limit without writing any content.
    ASSERT_TRUE(big.resize(MaxStateFileSize + 1));
    big.close();
    EXPECT_FALSE(readStateFile(big.fileName()).has_value());
    // A folder in place of a file gives no state either.
    EXPECT_FALSE(readStateFile(dir.path()).has_value());
}

TEST(StateFiles, RecordsReadWithinBounds) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each entry is out of range or of the wrong type, and none of them makes the whole record
    // fail. Numbers too large or too small go to the nearest limit, while an infinity or NaN
    // counts as absent and gives the default.
    const PinnetStateValues wild = readPinnetState(PinnetState{{"W", 1e300},
                                                               {"H", -1e300},
                                                               {"Rotation", 1e308},
                                                               {"Alpha", nan},
                                                               {"X", -1e9},
                                                               {"Y", inf},
                                                               {"Interval", 5e4},
                                                               {"FadingDuration", 0.0},
                                                               {"URL", 12},
                                                               {"Level2", nan}},
                                                   false);
    EXPECT_EQ(wild.width, 9999);  // what the inspector lets a user type
    EXPECT_EQ(wild.height, 0);
    // Rotation has no limit of its own: a finite value is kept however large it is.
    EXPECT_EQ(wild.rotation, 1e308);
    EXPECT_EQ(wild.alpha, 1.0);  // absent: opaque
    EXPECT_EQ(wild.x, -32767);
    EXPECT_EQ(wild.y, 0);
    EXPECT_EQ(wild.interval, 9999);
    // Zero is raised to the shortest duration, 0.1. The comparison is made in float because 0.1
    // has no exact binary form.
    EXPECT_FLOAT_EQ(float(*wild.fadingDuration), 0.1f);
    EXPECT_TRUE(wild.url.isNull());
    EXPECT_FALSE(wild.level2.has_value());

    // The opposite limits: a negative alpha or interval becomes 0, a long fading stops at 99, and
    // an infinite rotation falls back to 0.
    const PinnetStateValues low = readPinnetState(
        PinnetState{{"Alpha", -2.0}, {"Interval", -3.0}, {"FadingDuration", 500.0}, {"Rotation", -inf}, {"W", 1}}, false);
    EXPECT_EQ(low.alpha, 0.0);
    EXPECT_EQ(low.interval, 0);
    EXPECT_EQ(*low.fadingDuration, 99);
    EXPECT_EQ(low.rotation, 0);
    EXPECT_EQ(low.width, 1);

    // A size beyond what the inspector gives comes back as large as it gives, in the
    // same proportions.
    const struct {
        // Saved sizes and the sizes expected back. When the larger side exceeds 9999, both are
        // scaled by the same factor and rounded: 11314 x 8485 is scaled by 9999 / 11314, and 8485
        // becomes 7498.8, so 7499. A side that is not zero stays at least 1 in this scaling, as
        // 1e300 x 1 shows, while a zero side stays zero. Sizes within the limit are only rounded,
        // so 0.4 gives 0.
        double w, h;
        qint64 width, height;
    } sizes[] = {{32767, 32767, 9999, 9999}, {9223372036854775808.0, 9223372036854775808.0, 9999, 9999},
                 {1e308, 1e308, 9999, 9999},   {10000, 10000, 9999, 9999},
                 {9999, 9999, 9999, 9999},     {9998.6, 9998.6, 9999, 9999},
                 {120, 120, 120, 120},         {0.4, 0.4, 0, 0},
                 {11314, 8485, 9999, 7499},    {8485, 11314, 7499, 9999},
                 {20000, 100, 9999, 50},       {1e300, 1, 9999, 1},
                 {30000, 0, 9999, 0},          {9999, 3000, 9999, 3000}};
    for (const auto& c : sizes) {
        const PinnetStateValues v = readPinnetState(PinnetState{{"W", c.w}, {"H", c.h}}, false);
        EXPECT_EQ(v.width, c.width) << c.w << " x " << c.h;
        EXPECT_EQ(v.height, c.height) << c.w << " x " << c.h;
    }
}

TEST(StateFiles, TextsReadWithinBounds) {
    // One character outside the basic plane, held by QString as two UTF-16 units that must not be
    // separated.
    const QString pair = QStringLiteral("\U0001F600");  // two units
    struct Case {
        const char* key;
        QString saved;
        QString read;
    };
    const QString longTitle(MaxStateTitleLength, u't'), longComment(MaxStateCommentLength, u'c'),
        longReferrer(MaxStateURLLength, u'r');
    // Titles and comments are cut at their limit. If the cut would fall inside a surrogate pair,
    // the whole pair goes, so the third title comes back one unit shorter than the limit. A
    // referrer that is too long is dropped entirely.
    const Case cases[] = {
        {"Title", QString(300000, u't'), longTitle},
        {"Title", longTitle, longTitle},
        {"Title", QString(MaxStateTitleLength - 1, u't') + pair, QString(MaxStateTitleLength - 1, u't')},
        {"Comment", QString(300000, u'c'), longComment},
        {"Comment", longComment, longComment},
        {"Comment", "a comment", "a comment"},
        {"Referrer", longReferrer, longReferrer},
        {"Referrer", longReferrer + u'r', ""},  // a cut address would be another one
    };
    for (const Case& c : cases) {
        const PinnetStateValues v = readPinnetState(PinnetState{{c.key, c.saved}}, false);
        const QString read = QString(c.key) == "Title" ? v.title : QString(c.key) == "Comment" ? v.comment : v.referrer;
        EXPECT_EQ(read.size(), c.read.size()) << c.key << " " << c.saved.size();
        // Comparing inside EXPECT_TRUE keeps a failure from printing texts of up to 300000
        // characters; the key and the saved length identify the case.
        EXPECT_TRUE(read == c.read) << c.key << " " << c.saved.size();
    }
}
