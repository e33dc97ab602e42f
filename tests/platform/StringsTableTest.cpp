/*
 * Checks the way a .strings table takes from bytes to looked-up text. Literal text and UTF-16 data
 * go through stringsTableFromData, files on disk through stringsTableFromFile, and what
 * writeLocalizableStrings writes is read back and also compared as bytes. Above that, the Bundle
 * tests fix the order in which language folders are searched, and the fall from one folder to the
 * next and at last to the given value or the key itself. Tests that need files make a temporary
 * folder of their own, so they share nothing on disk.
 */
#include "platform/Bundle.h"
#include "platform/StringsTable.h"

#include "support/ChildDeadline.h"
#include "support/PlantedLinks.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace orvel;

namespace {

struct ParseCase {
    // Becomes the suffix of the test's name, so it must be unique among the cases and hold only
    // letters, digits and underscores, as GoogleTest demands.
    const char* name;
    // Turned into a QByteArray up to its first NUL, so a case cannot hold UTF-16 data;
    // ReadsUtf16InBothByteOrders covers that.
    const char* text;
    StringsTable expected;
};

class StringsTableParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(StringsTableParse, ReadsTheEntries) {
    EXPECT_EQ(stringsTableFromData(QByteArray(GetParam().text)), GetParam().expected);
}

const ParseCase parseCases[] = {
    {"Pairs", "\"Open\" = \"Öffnen\";\n\"Close\"=\"Schließen\" ;", {{"Open", "Öffnen"}, {"Close", "Schließen"}}},
    {"Comments", "/* a \"note\" = \"x\"; */\n// \"line\" = \"y\";\n\"a\" /* between */ = // here\n \"b\";",
     {{"a", "b"}}},
    {"Escapes", R"("q\"b\\n\n" = "t\tr\rU\U00e9u\u20AC";)", {{"q\"b\\n\n", "t\tr\rU\u00e9u\u20ac"}}},
    {"SurrogatePair", R"("smile" = "\UD83D\uDE00";)", {{"smile", "\U0001F600"}}},
    {"LoneSurrogateBecomesReplacement", R"("x" = "\uD83Dz";)", {{"x", "\uFFFDz"}}},
    {"BareKey", "\"Window\";\n\"Help\" = \"Hilfe\";", {{"Window", "Window"}, {"Help", "Hilfe"}}},
    {"LaterEntryWins", "\"a\" = \"1\";\n\"a\" = \"2\";", {{"a", "2"}}},
    {"MultiLineValue", "\"a\" = \"one\ntwo\";", {{"a", "one\ntwo"}}},
    {"BrokenLinesAreSkipped",
     "\"a\" = \"1\"\n\"b\" = \"2\";\n\"c\" = ;\n\"d\" = \"4\";\nnonsense\n\"e\" = \"\\u12\";\n\"f\" = \"6\";",
     {{"b", "2"}, {"d", "4"}, {"f", "6"}}},
    {"UnterminatedStringAtTheEnd", "\"a\" = \"1\";\n\"b\" = \"2", {{"a", "1"}}},
    {"UnclosedComment", "\"a\" = \"1\";\n/* \"b\" = \"2\";", {{"a", "1"}}},
    {"Empty", "", {}},
    {"Utf8ByteOrderMark", "\xEF\xBB\xBF\"a\" = \"b\";", {{"a", "b"}}},
};

// Without this naming function GoogleTest would number the cases, and a failure would not say
// which text it was.
INSTANTIATE_TEST_SUITE_P(Cases, StringsTableParse, ::testing::ValuesIn(parseCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StringsTable, ReadsUtf16InBothByteOrders) {
    const QString text = QStringLiteral("/* Menus */\n\"Edit\" = \"Bearbeiten \u20ac\";\n\"Bare\";\n");
    const StringsTable expected{{"Edit", "Bearbeiten \u20ac"}, {"Bare", "Bare"}};
    for (const auto encoding : {QStringEncoder::Utf16LE, QStringEncoder::Utf16BE}) {
        // The byte order mark is written in front of the text, so the two rounds differ in their
        // first two bytes as well as in the order within each unit.
        QStringEncoder encoder(encoding, QStringEncoder::Flag::WriteBom);
        const QByteArray data = encoder.encode(text);
        // A failure prints the mark in hex, fffe for little endian and feff for big endian, which
        // tells the rounds apart.
        EXPECT_EQ(stringsTableFromData(data), expected) << data.left(2).toHex().constData();
    }
}

TEST(StringsTable, AMissingOrOversizedFileIsAnEmptyTable) {
    QTemporaryDir dir;
    EXPECT_TRUE(stringsTableFromFile(dir.filePath(QStringLiteral("none.strings"))).isEmpty());
    QFile big(dir.filePath(QStringLiteral("big.strings")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // A good entry comes first, so an empty result shows that the file is refused as a whole and
    // not read up to the limit.
    big.write("\"a\" = \"b\";\n");
    // The spaces alone fill the limit; with the 11 bytes of the entry the file is 11 bytes over
    // it.
    big.write(QByteArray(MaximumStringsFileSize, ' '));
    // Closing flushes what is still buffered, so the reader meets the file at its full size.
    big.close();
    EXPECT_TRUE(stringsTableFromFile(big.fileName()).isEmpty());
}

// A pipe or a device in a table's place, or a link to one, is no table; the read
// neither waits for a writer nor reads without end (run in a child, which a hang
// would fail). A link to a table file reads that file.
TEST(StringsTable, OnlyARegularFileIsATable) {
    using testsupport::Planted;
    // Of the five, only LinkToFile leads to a table that can be read.
    for (const Planted planted : {Planted::Pipe, Planted::LinkToPipe, Planted::LinkToDevice, Planted::Folder,
                                  Planted::LinkToFile}) {
        SCOPED_TRACE(testsupport::describe(planted));
        QTemporaryDir inside, outside;
        const QString path = inside.filePath(QStringLiteral("Table.strings"));
        ASSERT_TRUE(testsupport::plant(planted, path, outside.path()));
        // The link is planted first and the file it leads to is filled here, so the one entry can
        // only be found by following the link.
        if (planted == Planted::LinkToFile) {
            QFile kept(testsupport::keptFile(outside.path()));
            ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
            kept.write("\"a\" = \"b\";\n");
        }
        // The child sends back the number of entries as digits; no answer at all means that the
        // read hung.
        const std::optional<QByteArray> answer =
            testsupport::answerInChild([&] { return QByteArray::number(stringsTableFromFile(path).size()); });
        ASSERT_TRUE(answer.has_value()) << "the read did not end";
        EXPECT_EQ(*answer, planted == Planted::LinkToFile ? "1" : "0");
    }
}

// A file that cannot be opened gives the same empty array as an empty file, so a test that expects
// no content must check separately that the file exists.
QByteArray fileContents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(StringsFileWriter, WritesTextsTheReaderGivesBackUnchanged) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("MainMenu.strings"));
    // The first text appears twice, so the five texts make four entries. The others hold what
    // needs care inside quotes: quotes, a backslash at the very end, a line break, a tab, and
    // characters outside ASCII, one of them beyond 16 bits.
    const QStringList texts{QStringLiteral("Say \"Hi\""), QStringLiteral("C:\\dir\\"), QStringLiteral("two\nlines\tand tab"),
                            QStringLiteral("Say \"Hi\""), QStringLiteral("\u00d6ffnen \U0001F600")};
    // The second round writes over the file left by the first, so both ways of writing must also
    // replace an existing file.
    for (const bool atomically : {true, false}) {
        // With no list of keys each text serves as its own key, which is why the expected table
        // maps every text to itself.
        ASSERT_TRUE(writeLocalizableStrings(texts, std::nullopt, path, atomically));
        StringsTable expected;
        for (const QString& text : texts) expected.insert(text, text);
        EXPECT_EQ(stringsTableFromFile(path), expected);
        // One line per distinct text (four), in order, plus the line break written as it is
        // in one key and its value; a trailing backslash does not break its line.
        EXPECT_EQ(fileContents(path).count('\n'), 6);
        EXPECT_TRUE(fileContents(path).startsWith("\"Say \\\"Hi\\\"\" = \"Say \\\"Hi\\\"\";\n\"C:\\\\dir\\\\\" = "));
    }
}

// The texts come first and the keys second, though the file has the key on the left. With two
// texts and three keys the spare "Quit" is left out, a message is logged, and the call still
// returns true.
TEST(StringsFileWriter, PairsKeysWithTextsAndReportsUnequalLists) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("de.strings"));
    // Capturing must begin before the call, since only what is written to stderr from here on is
    // collected.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(writeLocalizableStrings({QStringLiteral("Öffnen"), QStringLiteral("Schließen")},
                                        QStringList{QStringLiteral("Open"), QStringLiteral("Close"), QStringLiteral("Quit")}, path, true));
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_NE(logged.find("Incomplete strings file '" + path.toStdString() + "'."), std::string::npos) << logged;
    EXPECT_EQ(fileContents(path), QByteArray("\"Open\" = \"Öffnen\";\n\"Close\" = \"Schließen\";\n"));

    // The first of two equal keys wins; empty lists give an empty file; no path, no file.
    ASSERT_TRUE(writeLocalizableStrings({QStringLiteral("A"), QStringLiteral("B")}, QStringList{QStringLiteral("k"), QStringLiteral("k")}, path, false));
    // Reading goes the other way: there the later of two equal keys wins, as LaterEntryWins shows.
    EXPECT_EQ(fileContents(path), QByteArray("\"k\" = \"A\";\n"));
    ASSERT_TRUE(writeLocalizableStrings({}, std::nullopt, path, true));
    // Needed beside the next check, because fileContents answers the same for a missing file.
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(fileContents(path), QByteArray());
    EXPECT_FALSE(writeLocalizableStrings({QStringLiteral("A")}, std::nullopt, QString(), true));
    // The folders of this path do not exist, and the writer reports failure instead of making
    // them.
    EXPECT_FALSE(writeLocalizableStrings({QStringLiteral("A")}, std::nullopt, dir.filePath(QStringLiteral("no/such/x.strings")), true));
}

TEST(BundleLocalizations, FollowThePreferredLanguagesThenEnglish) {
    struct Case {
        QStringList uiLanguages;
        QStringList expected;
    };
    // Each language adds its region form with an underscore, then the bare language, then the
    // English name of the language; a folder already listed is not repeated. So "fr-CA" gives
    // fr_CA, fr, French. A form with a script, such as "de-Latn-DE", adds no folder of its own,
    // and "C" adds nothing. English ends the list once, even where "en-US" has already brought it
    // in.
    const Case cases[] = {
        {{"de-DE", "de"}, {"de_DE", "de", "German", "English"}},
        {{"de"}, {"de", "German", "English"}},
        // What Qt answers for LANGUAGE=de and for LANG=de_DE.UTF-8.
        {{"de", "de-Latn-DE", "de-DE"}, {"de", "German", "de_DE", "English"}},
        {{"de-DE", "de-Latn-DE", "de"}, {"de_DE", "de", "German", "English"}},
        {{"fr-CA", "en-US"}, {"fr_CA", "fr", "French", "en_US", "en", "English"}},
        {{"C"}, {"English"}},
        {{}, {"English"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Bundle::localizationsForLanguages(c.uiLanguages), c.expected) << c.uiLanguages.join(u',').toStdString();
}

// Gives each test a folder with small tables for four languages. The keys are spread so that each
// of Open, Close, Quit and Help is first found in a different folder when German as used in
// Germany is preferred.
class BundleStrings : public ::testing::Test {
protected:
    void SetUp() override {
        write(QStringLiteral("de_DE"), QStringLiteral("MainMenu"), "\"Open\" = \"Öffnen (DE)\";\n");
        write(QStringLiteral("de"), QStringLiteral("MainMenu"), "\"Open\" = \"Öffnen\";\n\"Close\" = \"Schließen\";\n");
        write(QStringLiteral("German"), QStringLiteral("MainMenu"), "\"Quit\" = \"Beenden\";\n");
        write(QStringLiteral("English"), QStringLiteral("MainMenu"), "\"Help\" = \"Help!\";\n");
        write(QStringLiteral("de"), QStringLiteral("Localizable"), "\"Window\" = \"Fenster\";\n");
    }
    // Makes the language folder if needed and replaces a table that is already there, which
    // ATableIsReadOnce relies on. A failed assertion here leaves only this helper; the test that
    // called it goes on, marked as failed.
    void write(const QString& language, const QString& table, const QByteArray& text) {
        const QString folder = dir.filePath(language + QStringLiteral(".lproj"));
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile file(folder + u'/' + table + QStringLiteral(".strings"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QTemporaryDir dir;
};

TEST_F(BundleStrings, LooksUpTheLanguagesInOrderThenEnglishThenTheKey) {
    Bundle bundle(dir.path(), QString());
    bundle.setPreferredLanguages({QStringLiteral("de-DE")});
    const QString table = QStringLiteral("MainMenu");
    // The search falls through key by key, not table by table: Open is found in de_DE, while Close
    // is missing from that same table and comes from de.
    EXPECT_EQ(bundle.localizedStringForKey(QStringLiteral("Open"), QString(), table), QStringLiteral("Öffnen (DE)"));
    EXPECT_EQ(bundle.localizedStringForKey(QStringLiteral("Close"), QString(), table), QStringLiteral("Schließen"));
    EXPECT_EQ(bundle.localizedStringForKey(QStringLiteral("Quit"), QString(), table), QStringLiteral("Beenden"));
    EXPECT_EQ(bundle.localizedStringForKey(QStringLiteral("Help"), QString(), table), QStringLiteral("Help!"));
    EXPECT_EQ(bundle.localizedStringForKey(QStringLiteral("Zoom"), QString(), table), QStringLiteral("Zoom"));
    EXPECT_EQ(bundle.localizedStringForKey(QStringLiteral("Zoom"), QStringLiteral("Vergrößern"), table), QStringLiteral("Vergrößern"));
    // Here a miss gives null, so a caller can tell it from a translation that happens to equal the
    // key.
    EXPECT_TRUE(bundle.translationForKey(QStringLiteral("Zoom"), table).isNull());
    // The default table and a missing one.
    EXPECT_EQ(bundle.localizedStringForKey(QStringLiteral("Window"), QString(), QString()), QStringLiteral("Fenster"));
    EXPECT_EQ(bundle.localizedStringForKey(QStringLiteral("Open"), QString(), QStringLiteral("Nothing")), QStringLiteral("Open"));

    // The change takes effect at once, even after lookups in German. Open exists only in the
    // German folders, so it now falls back to its key, while Help still comes from English.
    bundle.setPreferredLanguages({QStringLiteral("fr-FR")});
    EXPECT_EQ(bundle.localizedStringForKey(QStringLiteral("Open"), QString(), table), QStringLiteral("Open"));
    EXPECT_EQ(bundle.localizedStringForKey(QStringLiteral("Help"), QString(), table), QStringLiteral("Help!"));
}

TEST_F(BundleStrings, ATableIsReadOnce) {
    Bundle bundle(dir.path(), QString());
    bundle.setPreferredLanguages({QStringLiteral("de")});
    EXPECT_EQ(bundle.localizedStringForKey(QStringLiteral("Close"), QString(), QStringLiteral("MainMenu")), QStringLiteral("Schließen"));
    // The file on disk changes after its first use, and the same bundle must go on answering with
    // what it read before.
    write(QStringLiteral("de"), QStringLiteral("MainMenu"), "\"Close\" = \"Zu\";\n");
    EXPECT_EQ(bundle.localizedStringForKey(QStringLiteral("Close"), QString(), QStringLiteral("MainMenu")), QStringLiteral("Schließen"));
}

TEST_F(BundleStrings, PathForResourceLooksInTheLanguageFoldersFirst) {
    // Icon.png lies both at the top and in de.lproj, Only.png just at the top. The folder de.lproj
    // was made by SetUp, without which the second file could not be opened.
    for (const QString& path : {dir.filePath(QStringLiteral("Icon.png")), dir.filePath(QStringLiteral("de.lproj/Icon.png")),
                                dir.filePath(QStringLiteral("Only.png"))}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    Bundle bundle(dir.path(), QString());
    // There is no de_AT folder, so the search moves on to de.
    bundle.setPreferredLanguages({QStringLiteral("de-AT")});
    EXPECT_EQ(bundle.pathForResource(QStringLiteral("Icon"), QStringLiteral("png")), dir.filePath(QStringLiteral("de.lproj/Icon.png")));
    EXPECT_EQ(bundle.pathForResource(QStringLiteral("Only"), QStringLiteral("png")), dir.filePath(QStringLiteral("Only.png")));
    bundle.setPreferredLanguages({QStringLiteral("it")});
    EXPECT_EQ(bundle.pathForResource(QStringLiteral("Icon"), QStringLiteral("png")), dir.filePath(QStringLiteral("Icon.png")));
}

// No lookup is made before the threads start, so the first reading of the tables happens under
// contention too, not just the later lookups.
TEST_F(BundleStrings, ThreadsLookUpAtOnce) {
    Bundle bundle(dir.path(), QString());
    bundle.setPreferredLanguages({QStringLiteral("de-DE")});
    std::vector<std::thread> threads;
    // The threads only count mismatches, and the count is checked once they are joined.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        // The number t is copied, since the loop changes it while the threads run. Odd threads ask
        // for Close in MainMenu, even ones for Window in the default table, so two tables are in
        // use at once.
        threads.emplace_back([&bundle, &wrong, t] {
            const QString table = t % 2 ? QStringLiteral("MainMenu") : QString();
            const QString key = t % 2 ? QStringLiteral("Close") : QStringLiteral("Window");
            const QString expected = t % 2 ? QStringLiteral("Schließen") : QStringLiteral("Fenster");
            for (int i = 0; i < 200; ++i)
                if (bundle.localizedStringForKey(key, QString(), table) != expected) ++wrong;
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
