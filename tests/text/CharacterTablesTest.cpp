/*
 * Checks the conversion tables, the character-set bitmaps and the encoding converters. The tables
 * map one unit to one unit, so letters whose case mapping needs two units stay as they are. The
 * bitmaps are compared with ICU's general categories over the whole 16-bit range, and the
 * converters are checked for both their status and the count they report. The last test lets eight
 * threads ask for the same tables at once and expects them to get the same pointers.
 */
#include "text/CharacterTables.h"
#include "text/TextEncodings.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <thread>

using namespace orvel;

TEST(CharacterTables, Entries) {
    ConversionTable upper = initUpperCharsTable();
    ConversionTable lower = initLowerCharsTable();
    ConversionTable umlauts = initUmlautsCharsTable();
    ConversionTable upperUmlauts = initUpperUmlautsCharsTable();
    ConversionTable lowerUmlauts = initLowerUmlautsCharsTable();
    ASSERT_TRUE(upper && lower && umlauts && upperUmlauts && lowerUmlauts);

    struct Case {
        ConversionTable table;
        char16_t in, out;
    };
    const Case cases[] = {
        {upper, u'a', u'A'},         {upper, u'A', u'A'},
        {upper, 0x00DF, 0x00DF},     // two-unit upper case
        {upper, 0x01C5, 0x01C5},     // title case is not lower case
        {upper, 0x1F80, 0x1F80},     // full mapping is two units
        {upper, 0x00E9, 0x00C9},     {lower, 0x01C5, 0x01C6},
        {lower, 0x0130, 0x0130},     // two-unit lower case
        {lower, u'Z', u'z'},         {umlauts, 0x00E4, u'a'},
        {umlauts, 0x00C9, u'E'},     {umlauts, 0x00E7, u'c'},
        {umlauts, 0x00DF, 0x00DF},   {umlauts, u'5', u'5'},
        {umlauts, 0x0308, 0x0308},   {umlauts, 0x01D5, u'U'},  // two marks
        {upperUmlauts, 0x00E9, u'E'}, {lowerUmlauts, 0x00C4, u'a'},
    };
    for (const Case& c : cases) EXPECT_EQ(c.table[c.in], c.out) << std::hex << int(c.in);
    for (ConversionTable t : {upper, lower, umlauts, upperUmlauts, lowerUmlauts}) {
        EXPECT_EQ(t[0], 0);
        EXPECT_EQ(t[0xFFFF], 0xFFFF);
    }
    // Pointer equality: the accessor and the global must both name the one table that the init
    // call returned.
    EXPECT_EQ(upperCharsTable(), upper);
    EXPECT_EQ(_upperCharsTable, upper);
}

TEST(CharacterTables, AsciiMappers) {
    EXPECT_EQ(toAscii(0x00F6), u'o');
    // ß has no single ASCII base letter, so it becomes a space.
    EXPECT_EQ(toAscii(0x00DF), u' ');
    EXPECT_EQ(toLowerAscii(0x00C4), u'a');
    EXPECT_EQ(toUpperAscii(0x20AC), u' ');
    EXPECT_EQ(toUpperAscii(u'q'), u'Q');
    EXPECT_EQ(toUpper(0x10061), u'A');  // only the low 16 bits count
    EXPECT_EQ(umlautsToUpperAscii(0x00E4), u'A');
}

TEST(CharacterTables, EveryBitmapMatchesTheUnicodeCategories) {
    struct Set {
        const char* name;
        CharacterSetRep rep;
        std::uint32_t mask;
        // Units that belong to the set whatever their category, such as tab, a control character
        // that no separator mask covers.
        std::initializer_list<char16_t> added;
    };
    const Set sets[] = {
        {"digit", digitCharacterSetRep(), U_GC_ND_MASK, {}},
        {"upper", upperCharacterSetRep(), U_GC_LU_MASK | U_GC_LT_MASK, {}},
        {"lower", lowerCharacterSetRep(), U_GC_LL_MASK, {}},
        {"alpha", alphaCharacterSetRep(), U_GC_L_MASK | U_GC_M_MASK, {}},
        {"alphaNum", alphaNumCharacterSetRep(), U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK, {}},
        {"space", spaceCharacterSetRep(), U_GC_ZS_MASK, {0x0000, 0x0009}},
        {"white", whiteCharacterSetRep(), U_GC_Z_MASK,
         {0x0000, 0x0003, 0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0085, 0x00A0, 0x2028, 0x2029, 0xFEFF, 0xFFFC}},
        {"empty", emptyCharacterSetRep(), 0, {}},
    };
    for (const Set& s : sets) {
        ASSERT_NE(s.rep, nullptr) << s.name;
        int mismatches = 0;
        // A 32-bit counter, because a 16-bit one would wrap to 0 after 0xFFFF and never end.
        for (std::uint32_t c = 0; c < 0x10000; ++c) {
            bool expected = (U_GET_GC_MASK(c) & s.mask) != 0;
            for (char16_t a : s.added) expected = expected || a == c;
            // Counts a unit only when it disagrees and reports the first four, so a wrong bitmap
            // cannot flood the log.
            if (isInCharacterSetRep(s.rep, static_cast<char16_t>(c)) != expected && ++mismatches < 5) {
                ADD_FAILURE() << s.name << " disagrees at U+" << std::hex << c;
            }
        }
    }
    EXPECT_FALSE(isInCharacterSetRep(spaceCharacterSetRep(), 0x000A));
    EXPECT_FALSE(isInCharacterSetRep(spaceCharacterSetRep(), 0x000D));
    EXPECT_EQ(firstAlphaCharacter(), u'A');
    EXPECT_GT(lastAlphaCharacter(), 0xF000);
}

TEST(CharacterTables, ConvertEncodingToUnicode) {
    char16_t out[16] = {};
    // Starts at a value that cannot be right, so the 0 below proves the converter wrote the count.
    std::uint64_t written = 99;
    EXPECT_EQ(convertEncodingToUnicode("", 0, Encoding::ISOLatin1, out, 16, &written), ConversionComplete);
    EXPECT_EQ(written, 0u);

    const char latin[] = {'\x48', '\xE9'};
    EXPECT_EQ(convertEncodingToUnicode(latin, 2, Encoding::ISOLatin1, out, 16, &written), ConversionComplete);
    ASSERT_EQ(written, 2u);
    EXPECT_EQ(out[0], 0x0048);
    EXPECT_EQ(out[1], 0x00E9);

    // Malformed UTF-8 stops the conversion; what came before stays counted.
    const char bad[] = {'o', 'k', '\xC3'};
    // 0xC3 opens a two-byte sequence that the input ends before completing, so only o and k count.
    EXPECT_EQ(convertEncodingToUnicode(bad, 3, Encoding::UTF8, out, 16, &written), ConversionStopped);
    EXPECT_EQ(written, 2u);

    // A full buffer stops it too, with what fitted.
    EXPECT_EQ(convertEncodingToUnicode("abcdef", 6, Encoding::ASCII, out, 4, &written), ConversionStopped);
    EXPECT_EQ(written, 4u);

    // No converter: told apart from an error, and nothing counted.
    EXPECT_EQ(convertEncodingToUnicode("ab", 2, 0x7777777, out, 16, &written), ConversionNoConverter);
    EXPECT_EQ(written, 0u);

    // Two bytes make one character here, so the count is in output units, not in input bytes.
    EXPECT_EQ(convertEncodingToUnicode("\x82\xA0", 2, Encoding::ShiftJIS, out, 16, &written), ConversionComplete);
    ASSERT_EQ(written, 1u);
    EXPECT_EQ(out[0], 0x3042);
}

TEST(CharacterTables, Utf8RoundTrip) {
    const char16_t text[] = u"Grüße €";
    char bytes[32];
    std::uint64_t n = 0;
    ASSERT_EQ(convertUnicodeToUTF8(text, 7, bytes, sizeof bytes, &n), 0);
    EXPECT_EQ(QByteArray(bytes, static_cast<int>(n)), QString::fromUtf16(text, 7).toUtf8());
    char16_t back[16];
    std::uint64_t m = 0;
    ASSERT_EQ(convertUTF8ToUnicode(bytes, n, back, 16, &m), 0);
    EXPECT_EQ(QString::fromUtf16(back, static_cast<qsizetype>(m)), QString::fromUtf16(text, 7));
    // The seven units need 11 bytes, as ü and ß take two each and € three. This call reuses bytes
    // and n, so it has to follow the round trip.
    EXPECT_NE(convertUnicodeToUTF8(text, 7, bytes, 3, &n), 0);  // too small
}

TEST(TextEncodings, NamesAndNumbers) {
    // Names are matched without regard to case, and an unknown or empty one gives Invalid.
    EXPECT_EQ(encodingForIANAName(u"UTF-8"), Encoding::UTF8);
    EXPECT_EQ(encodingForIANAName(u"iso-8859-1"), Encoding::ISOLatin1);
    EXPECT_EQ(encodingForIANAName(u"latin1"), Encoding::ISOLatin1);  // an ICU alias
    EXPECT_EQ(encodingForIANAName(u"Windows-1252"), Encoding::WindowsLatin1);
    EXPECT_EQ(encodingForIANAName(u"SJIS"), Encoding::ShiftJIS);
    EXPECT_EQ(encodingForIANAName(u"no-such-charset"), Encoding::Invalid);
    EXPECT_EQ(encodingForIANAName(u""), Encoding::Invalid);
    EXPECT_EQ(ianaNameForEncoding(Encoding::MacRoman), QStringLiteral("macintosh"));
    EXPECT_TRUE(isKnownEncoding(Encoding::MacRoman));
    EXPECT_TRUE(isKnownEncoding(Encoding::KOI8_R));
}

// Run under the thread sanitizer too: racing first builds publish one complete table.
TEST(CharacterTablesThreads, RacingBuildersGetOneTable) {
    // Each thread writes only its own slot, so the arrays need no lock, and the joins below come
    // before the slots are compared.
    ConversionTable seen[8] = {};
    CharacterSetRep reps[8] = {};
    std::vector<std::thread> threads;
    // The threads race to a first build only in a process where nothing has asked for these tables
    // before, such as when this test runs by itself.
    for (int i = 0; i < 8; ++i) {
        // i is captured by value because the loop goes on changing it while the threads run.
        threads.emplace_back([i, &seen, &reps] {
            seen[i] = initLowerUmlautsCharsTable();
            reps[i] = whiteCharacterSetRep();
            (void)seen[i][0x00C4];
        });
    }
    for (auto& t : threads) t.join();
    for (int i = 1; i < 8; ++i) {
        EXPECT_EQ(seen[i], seen[0]);
        EXPECT_EQ(reps[i], reps[0]);
    }
    EXPECT_EQ(seen[0][0x00C4], u'a');
}
