/*
 * Checks Unicode normalization, case changes, replacement of unwanted units by spaces, and
 * accent-stripping or ASCII mapping of strings. Some functions change the string they are given
 * and others return one, and the tests also watch what happens to null, empty and shared strings.
 * Small tables pair a function pointer with its input and expected output. The last test runs the
 * mapping copies over every 16-bit unit and compares them with the conversion tables.
 */
#include "text/CaseForms.h"

#include <gtest/gtest.h>

#include <functional>

using namespace orvel;

namespace {
// Keeps null and empty apart in failure messages.
std::string show(const QString& s) { return s.isNull() ? "(null)" : s.toStdString(); }
}  // namespace

TEST(CaseForms, Normalization) {
    QString s = QStringLiteral("e\u0301");
    // Shares its data with s, so the in-place change must detach s first and leave this copy
    // alone.
    const QString shared = s;
    normalizeString(s);
    EXPECT_EQ(s, QStringLiteral("\u00E9"));
    EXPECT_EQ(shared, QStringLiteral("e\u0301"));
    normalizeString(s, NormalizationFormD);
    EXPECT_EQ(s, QStringLiteral("e\u0301"));
    normalizeString(s, 9);  // not a form: unchanged
    EXPECT_EQ(s, QStringLiteral("e\u0301"));

    // Only the K forms take the fi ligature apart; form C on the next line keeps it.
    EXPECT_EQ(normalizedString(QStringLiteral("\uFB01"), NormalizationFormKC), QStringLiteral("fi"));
    EXPECT_EQ(normalizedString(QStringLiteral("\uFB01"), NormalizationFormC), QStringLiteral("\uFB01"));
    EXPECT_EQ(normalizedString(QStringLiteral("\u00C5"), NormalizationFormKD), QStringLiteral("A\u030A"));
    EXPECT_EQ(normalizedUppercaseString(QStringLiteral("straße")), QStringLiteral("STRASSE"));
    EXPECT_EQ(normalizedLowercaseString(QStringLiteral("E\u0301COLE")), QStringLiteral("\u00E9cole"));

    // In a buffer of its own the text first shrinks where it stands, then a segment
    // grows and the rest is built in a new buffer.
    QString owned = QStringLiteral("e\u0301 x \uFB01 e\u0301 \uFB01");
    // A literal's data is static and cannot be changed in place, so this gives the string a buffer
    // it owns.
    owned.detach();
    normalizeString(owned, NormalizationFormKC);
    EXPECT_EQ(owned, QStringLiteral("\u00E9 x fi \u00E9 fi"));
}

TEST(CaseForms, CaseChanges) {
    struct Case {
        void (*op)(QString&);
        QString input, expected;
    };
    const Case cases[] = {
        {uppercase, QStringLiteral("straße"), QStringLiteral("STRASSE")},
        {lowercase, QStringLiteral("\u0130STANBUL"), QStringLiteral("i\u0307stanbul")},  // root locale, full mapping
        {lowercase, QStringLiteral("ÀB"), QStringLiteral("àb")},
        {capitalize, QStringLiteral("hello wORLD-wide"), QStringLiteral("Hello World-Wide")},
        {normalizeUppercaseString, QStringLiteral("e\u0301t\u00E9"), QStringLiteral("\u00C9T\u00C9")},
        {normalizeLowercaseString, QStringLiteral("\u00C9T\u00C9"), QStringLiteral("\u00E9t\u00E9")},
        {uppercase, QString(), QString()},
    };
    for (const Case& c : cases) {
        QString s = c.input;
        c.op(s);
        EXPECT_EQ(s, c.expected) << show(c.input);
        // Qt treats a null and an empty string as equal, so nullness needs its own check.
        EXPECT_EQ(s.isNull(), c.expected.isNull());
    }
}

TEST(CaseForms, FixAndNormalize) {
    // U+1F600 is a surrogate pair: two units, two spaces.
    const QString in = QStringLiteral("a\U0001F600b") + QChar(0) + QStringLiteral("c\uF8FF\uF400\uE000\uF3FFe\u0301");
    const QString expected = QStringLiteral("a  b c  \uE000\uF3FF\u00E9");
    EXPECT_EQ(fixedAndNormalizedString(in), expected);
    // A low surrogate before a high one forms no pair, so each becomes one space.
    QString lone = QStringLiteral("x") + QChar(0xDC00) + QChar(0xD800);
    fixAndNormalizeString(lone);
    EXPECT_EQ(lone, QStringLiteral("x  "));
}

TEST(CaseForms, MappedCopies) {
    struct Case {
        QString (*op)(const QString&);
        QString input, expected;
    };
    // Normalizing first is what lets a separate accent go: e and U+0301 compose to é, which then
    // maps to e. The ASCII forms put one space for a unit with no ASCII base, so straße turns into
    // STRA E.
    const Case cases[] = {
        {nonUmlautedString, QStringLiteral("e\u0301"), QStringLiteral("e\u0301")},  // a lone mark stays itself
        {nonUmlautedNormalizedString, QStringLiteral("e\u0301"), QStringLiteral("e")},
        {nonUmlautedString, QStringLiteral("Crème brûlée"), QStringLiteral("Creme brulee")},
        {lowercaseNonUmlautedString, QStringLiteral("ÄÖÜ"), QStringLiteral("aou")},
        {uppercaseNonUmlautedString, QStringLiteral("äöüß"), QStringLiteral("AOUß")},
        {uppercaseNonUmlautedNormalizedString, QStringLiteral("a\u0308"), QStringLiteral("A")},
        {lowercaseNonUmlautedNormalizedString, QStringLiteral("A\u0308B"), QStringLiteral("ab")},
        {asciiString, QStringLiteral("Crème brûlée"), QStringLiteral("Creme brulee")},
        {asciiString, QStringLiteral("Ω"), QStringLiteral(" ")},
        {uppercaseAsciiString, QStringLiteral("straße"), QStringLiteral("STRA E")},
        {lowercaseAsciiString, QStringLiteral("ÉCOLE\u4E00"), QStringLiteral("ecole ")},
    };
    for (const Case& c : cases) EXPECT_EQ(c.op(c.input), c.expected) << show(c.input);

    // Null stays null; an empty receiver gives an empty (new) string.
    for (auto op : {nonUmlautedString, asciiString, uppercaseNonUmlautedNormalizedString}) {
        EXPECT_TRUE(op(QString()).isNull());
        const QString empty = op(QStringLiteral(""));
        EXPECT_TRUE(empty.isEmpty());
        EXPECT_FALSE(empty.isNull());
    }
    // The plain copies answer the receiver itself for null and empty.
    const QString empty = QStringLiteral("");
    // The + turns the lambda into a plain function pointer, so the list has a single element type.
    // The lambda is there because normalizedString also takes a form.
    for (auto op : {+[](const QString& s) { return normalizedString(s); }, normalizedUppercaseString,
                    normalizedLowercaseString, fixedAndNormalizedString}) {
        EXPECT_TRUE(op(QString()).isNull());
        EXPECT_EQ(op(empty).constData(), empty.constData());
    }
}

// Mapping without normalizing keeps the length and every position, for each unit.
TEST(CaseForms, UnitForUnitCopiesKeepPositions) {
    struct Form {
        QString (*op)(const QString&);
        ConversionTable table;
    };
    const Form forms[] = {
        {nonUmlautedString, umlautsCharsTable()},
        {uppercaseNonUmlautedString, upperUmlautsCharsTable()},
        {lowercaseNonUmlautedString, lowerUmlautsCharsTable()},
    };
    QString all(0x10000, Qt::Uninitialized);
    // Where U+DBFF is followed by U+DC00 the string holds a real surrogate pair, which must still
    // map as two separate units.
    for (int u = 0; u < 0x10000; ++u) all[u] = QChar(char16_t(u));
    for (const Form& f : forms) {
        ASSERT_NE(f.table, nullptr);
        const QString mapped = f.op(all);
        ASSERT_EQ(mapped.size(), all.size());
        int wrong = 0;
        for (int u = 0; u < 0x10000; ++u) {
            wrong += mapped[u].unicode() != f.table[u];
            const QString one = f.op(QString(QChar(char16_t(u))));
            wrong += one.size() != 1 || one[0].unicode() != f.table[u];
        }
        EXPECT_EQ(wrong, 0);
    }
}
