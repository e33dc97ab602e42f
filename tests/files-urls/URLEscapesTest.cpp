/*
 * Checks two separate ways of percent-coding and the clean-up of pasted or typed text. The own
 * coding works from ASCII tables picked by a bool and leaves other characters alone, while the
 * platform coding writes the bytes of a text encoding and can fail with a null string. Both share
 * function names, so the compile-time assertions near the end check that a bool and an encoding
 * cannot stand in for each other.
 */
#include "files-urls/URLEscapes.h"

#include <gtest/gtest.h>

using namespace orvel;

namespace {
// Keeps null apart from empty, because the functions under test do so too: null input gives null,
// and "" gives "".
QString q(const char* s) { return s ? QString::fromUtf8(s) : QString(); }
}  // namespace

TEST(URLEscapes, OwnDecodingTable) {
    // With restricted set, just a limited group of escapes is decoded, so "%41" stays; without it,
    // ASCII escapes up to "%7F" are decoded and "%80" stays. Decoding is a single pass: "%2541"
    // becomes "%41" and is not decoded again. A "%" without two hex digits is copied and the scan
    // goes on behind it, which turns "%%41" into "%A" when unrestricted.
    const struct {
        const char* text;
        bool restricted;
        const char* expected;
    } cases[] = {
        {"%20a%2Fb", true, " a/b"},
        {"%41", true, "%41"},
        {"a%3Fb", true, "a?b"},
        {"a?b%3F", true, "a?b%3F"},  // a literal "?" keeps "%3F" escaped
        {"%7e%7E", true, "~~"},
        {"%09%0a%0D%24%25%26%27%2b%3a%3b%3d%40", true, "\t\n\r$%&'+:;=@"},
        {"%22%23%3C", true, "%22%23%3C"},
        {"%41", false, "A"},
        {"%e9", false, "%e9"},
        {"%C3%A9", false, "%C3%A9"},
        {"%7F%80", false, "\x7F%80"},
        {"ab%4", false, "ab%4"},
        {"ab%", true, "ab%"},
        {"%zz", false, "%zz"},
        {"%%41", false, "%A"},
        {"%%41", true, "%%41"},
        {"%2541", false, "%41"},
        {"%2541", true, "%41"},
        {"%4", false, "%4"},
        {"%", true, "%"},
        {"a%2", false, "a%2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(_stringByReplacingPercentEscapesOfURL(q(c.text), c.restricted), q(c.expected))
            << c.text << " restricted " << c.restricted;
    }
    // Kept out of the table because a C string would end at the zero character. The result is a
    // string of length one, not an empty one.
    EXPECT_EQ(stringByReplacingASCIIPercentEscapesOfURL(QStringLiteral("%00")), QString(QChar(0)));
    EXPECT_EQ(stringByReplacingStandardPercentEscapesOfURL(QStringLiteral("a%2fb")), QStringLiteral("a/b"));
    EXPECT_TRUE(_stringByReplacingPercentEscapesOfURL(QString(), true).isNull());

    // The buffer form rewrites in place and answers the new length.
    unichar buffer[] = {u'x', u'%', u'2', u'0', u'y'};
    // Five units shrink to three, and just that many are valid afterwards. The second call passes
    // length 2, which covers "x " and no escape, so the length stays.
    EXPECT_EQ(convertPercentEscapesOfURL(buffer, 5, true), 3);
    EXPECT_EQ(QStringView(buffer, 3), u"x y");
    EXPECT_EQ(convertPercentEscapesOfURL(buffer, 2, false), 2);
}

TEST(URLEscapes, OwnEncodingTable) {
    // The flag spares "-", ".", "_" and "~": "a-b.c" becomes "a%2db%2ec" without it. Hex digits
    // come out in lower case, and characters beyond ASCII pass through unescaped.
    const struct {
        const char* text;
        bool standard;
        const char* expected;
    } cases[] = {
        {"a-b.c", false, "a%2db%2ec"},
        {"\xC3\xA9", false, "\xC3\xA9"},
        {"a_b~c\t", false, "a%5fb%7ec%09"},
        {"a b/c?d#e", true, "a%20b%2fc%3fd%23e"},
        {"-~_.", true, "-~_."},
        {"$%&+:;=@", true, "%24%25%26%2b%3a%3b%3d%40"},
        {"\xC3\xA9 ", true, "\xC3\xA9%20"},
        {"", true, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stringByAddingPercentEscapesToURL(q(c.text), c.standard), q(c.expected)) << c.text;
    }
    EXPECT_EQ(stringByAddingASCIIPercentEscapesToURL(QStringLiteral("a.b")), QStringLiteral("a%2eb"));
    EXPECT_EQ(stringByAddingStandardPercentEscapesToURL(QStringLiteral("a b")), QStringLiteral("a%20b"));
    EXPECT_TRUE(stringByAddingPercentEscapesToURL(QString(), true).isNull());
}

TEST(URLEscapes, PlatformCoding) {
    // Here the hex digits are upper case and "é" is written as its UTF-8 bytes. The "%" is escaped
    // too, so text that already holds escapes would be escaped twice.
    EXPECT_EQ(stringByAddingPercentEscapesToURL(q("a b\"<>%#{}|\\^`[]\xC3\xA9")),
              QStringLiteral("a%20b%22%3C%3E%25%23%7B%7D%7C%5C%5E%60%5B%5D%C3%A9"));
    // Reserved and unreserved units stay.
    EXPECT_EQ(stringByAddingPercentEscapesToURL(QStringLiteral("http://u@h:1/a;b?c=d&e+f$,!~*'()-_.")),
              QStringLiteral("http://u@h:1/a;b?c=d&e+f$,!~*'()-_."));
    EXPECT_EQ(stringByAddingPercentEscapesToURLUsingEncoding(q("caf\xC3\xA9"), TextEncodings::ISOLatin1),
              QStringLiteral("caf%E9"));
    // A unit the encoding cannot hold gives no text.
    EXPECT_TRUE(stringByAddingPercentEscapesToURLUsingEncoding(q("\xE6\x97\xA5"), TextEncodings::ISOLatin1).isNull());
    // A surrogate pair is one character and gives one sequence of four bytes. Half a pair cannot
    // be encoded, so the next line gets null.
    EXPECT_EQ(stringByAddingPercentEscapesToURL(q("\xF0\x9F\x98\x80")), QStringLiteral("%F0%9F%98%80"));
    EXPECT_TRUE(stringByAddingPercentEscapesToURL(QString(QChar(0xD800))).isNull());

    // The third argument lists characters to leave alone, here the space.
    EXPECT_EQ(stringByAddingPercentEscapesToURL(QStringLiteral("a b:c"), TextEncodings::UTF8, QStringLiteral(" ")),
              QStringLiteral("a b:c"));
    // A null fourth argument differs from leaving it out: ":", "?", "&", ";" and "@" are now
    // escaped while "/" stays. Naming "/" in that place, as below, escapes the slash.
    EXPECT_EQ(
        stringByAddingPercentEscapesToURL(QStringLiteral("a:b?c&d;e@f/g"), TextEncodings::UTF8, QString(), QString()),
        QStringLiteral("a%3Ab%3Fc%26d%3Be%40f/g"));
    EXPECT_EQ(
        stringByAddingPercentEscapesToURL(QStringLiteral("a/b"), TextEncodings::UTF8, QString(), QStringLiteral("/")),
        QStringLiteral("a%2Fb"));

    EXPECT_EQ(stringByReplacingPercentEscapesOfURL(QStringLiteral("caf%C3%A9%20%41")), q("caf\xC3\xA9 A"));
    EXPECT_EQ(stringByReplacingPercentEscapesOfURL(QStringLiteral("caf%E9"), TextEncodings::ISOLatin1),
              q("caf\xC3\xA9"));
    // The byte E9 alone is not valid UTF-8, though it is "é" in Latin-1. One bad sequence or
    // malformed escape makes the whole result null, where the own decoding would keep it as text.
    EXPECT_TRUE(stringByReplacingPercentEscapesOfURL(QStringLiteral("caf%E9")).isNull());
    EXPECT_TRUE(stringByReplacingPercentEscapesOfURL(QStringLiteral("a%zz")).isNull());
    EXPECT_TRUE(stringByReplacingPercentEscapesOfURL(QStringLiteral("a%4")).isNull());
    EXPECT_EQ(stringByReplacingPercentEscapesOfURL(q("\xC3\xA9 a")), q("\xC3\xA9 a"));
    EXPECT_TRUE(stringByReplacingPercentEscapesOfURL(QString()).isNull());
}

TEST(URLEscapes, Formatting) {
    // A run of white space counts as one space. By default that space becomes "+", so a real "+"
    // must be written "%2B" to stay distinct. With the flag off, the space is "%20" and "+" can
    // stay.
    EXPECT_EQ(stringByFormattingQueryTerm(QStringLiteral("a  b+c"), TextEncodings::UTF8), QStringLiteral("a+b%2Bc"));
    EXPECT_EQ(stringByFormattingQueryTerm(QStringLiteral("a  b+c"), TextEncodings::UTF8, false),
              QStringLiteral("a%20b+c"));
    EXPECT_EQ(stringByFormattingQueryTerm(q("a\n\tb \xC3\xA9"), TextEncodings::UTF8), QStringLiteral("a+b+%C3%A9"));

    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"  <http://h/a>  ", "http://h/a"},
        {"John Doe <john@h.com>", "john@h.com"},
        {"<a> b", "a b"},
        {"http://h/a\r\nb\tc", "http://h/ab\tc"},
        {"<>", ""},
        {"x", "x"},
        {"<http://h/\xE2\x80\xA8p\xEF\xBB\xBF>", "http://h/p"},
        {"a>b<c", "abc"},
    };
    for (const auto& c : cases) EXPECT_EQ(stringByFormattingURL(q(c.text)), q(c.expected)) << c.text;
    EXPECT_TRUE(stringByFormattingURL(QString()).isNull());
}

namespace {
// Whether a value of type T is taken in the place of the flag (own coding) or of the
// encoding (platform coding).
template <typename T>
concept EscapesWith = requires(QString s, T v) { stringByAddingPercentEscapesToURL(s, v); };
template <typename T>
concept DecodesOwnWith = requires(QString s, T v) { _stringByReplacingPercentEscapesOfURL(s, v); };
template <typename T>
concept DecodesInEncoding = requires(QString s, T v) { stringByReplacingPercentEscapesOfURL(s, v); };
template <typename T>
concept FormatsTermIn = requires(QString s, T v) { stringByFormattingQueryTerm(s, v); };

// Int and double would convert to bool without a word, so refusing them is what keeps an encoding
// number from selecting the own coding.
static_assert(EscapesWith<bool> && !EscapesWith<int> && !EscapesWith<TextEncoding> && !EscapesWith<double>);
static_assert(DecodesOwnWith<bool> && !DecodesOwnWith<int>);
// The reverse guard: an int may name an encoding, but a bool is refused although it converts to a
// number.
static_assert(DecodesInEncoding<TextEncoding> && DecodesInEncoding<int> && !DecodesInEncoding<bool>);
static_assert(FormatsTermIn<TextEncoding> && !FormatsTermIn<bool>);
}  // namespace

TEST(URLEscapes, AnEncodingIsNeverTakenForAFlag) {
    // The forms that still compile: the own coding leaves "é" alone, the platform's escapes it.
    EXPECT_EQ(stringByAddingPercentEscapesToURL(QStringLiteral("é"), true), QStringLiteral("é"));
    EXPECT_EQ(stringByAddingPercentEscapesToURLUsingEncoding(QStringLiteral("é"), TextEncodings::UTF8),
              QStringLiteral("%C3%A9"));
}
