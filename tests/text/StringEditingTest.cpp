/*
 * Checks the functions that remove, trim, replace, append and insert text, both those that edit a
 * QString in place and those that return a new one. Tables pair an operation with input and
 * expected text, and many in-place edits run twice, on a shared buffer and on one the string owns.
 * Besides the text, the checks look at the number of replacements, at null against empty, and at
 * whether a result shares its receiver's buffer. Some edits are given arguments that are views
 * into the very string being edited.
 */
#include "text/StringEditing.h"

#include <gtest/gtest.h>

#include <functional>

using namespace orvel;

namespace string_editing_test {
// Failure messages need this because a null and an empty string would otherwise print alike.
std::string show(const QString& s) { return s.isNull() ? "(null)" : s.toStdString(); }
// Copies of a QString share one buffer until one of them is changed, so equal pointers mean that
// no new string was made. constData() is used because it does not detach, whereas data() on a
// non-const string could.
bool sameBuffer(const QString& a, const QString& b) { return a.constData() == b.constData(); }

// Edits take one way through a buffer that other strings share and another through a
// buffer the string owns alone; each case runs both ways. Answers whether `edit`
// left the other holders' text as it was.
template <typename Edit>
bool editBothWays(const QString& input, bool owned, QString& s, Edit edit) {
    // The assignment only shares the buffer of `input`. The string gets a buffer of its own in the
    // owned case, through detach().
    s = input;
    if (owned) {
        // The null check matters to the null row of the removal table, which expects null back
        // both ways; a detached string would go in as empty instead.
        if (!s.isNull()) s.detach();  // (detaching makes a null string empty)
        edit(s);
        return true;
    }
    const QString shared = s;  // an in-place edit must not reach other holders of the buffer
    edit(s);
    return shared == input;
}

TEST(StringEditing, RemovingInPlace) {
    struct Case {
        // A std::function lets one table hold calls with different arguments behind the same
        // signature.
        std::function<void(QString&)> op;
        QString input, expected;
    };
    // An empty or null set removes nothing, and so does an index equal to the length. Removing
    // spaces also takes tabs and the no-break space U+00A0 but leaves line feeds, while removing
    // white characters takes line ends and U+2028 too. Digits include those outside ASCII, such as
    // U+0663.
    const Case cases[] = {
        {[](QString& s) { removeCharacters(s, u'a'); }, QStringLiteral("banana"), QStringLiteral("bnn")},
        {[](QString& s) { removeCharacters(s, u'a'); }, QStringLiteral("aaa"), QStringLiteral("")},
        {[](QString& s) { removeCharactersOfString(s, u"an"); }, QStringLiteral("banana"), QStringLiteral("b")},
        {[](QString& s) { removeCharactersOfString(s, u""); }, QStringLiteral("banana"), QStringLiteral("banana")},
        {[](QString& s) { removeCharactersOfString(s, QStringView()); }, QStringLiteral("ab"), QStringLiteral("ab")},
        // More than a handful of units takes the bitmap path.
        {[](QString& s) { removeCharactersOfString(s, u"0123456789\u00E9"); }, QStringLiteral("a1b2\u00E9c3"),
         QStringLiteral("abc")},
        {[](QString& s) { removeTabs(s); }, QStringLiteral("\ta\t\tb\t"), QStringLiteral("ab")},
        {[](QString& s) { removeSpaces(s); }, QStringLiteral("a b\tc\u00A0d\ne"), QStringLiteral("abcd\ne")},
        {[](QString& s) { removeWhiteCharacters(s); }, QStringLiteral("a b\tc\u2028d\r\ne"), QStringLiteral("abcde")},
        {[](QString& s) { removeDigits(s); }, QStringLiteral("a1b\u0663c"), QStringLiteral("abc")},
        {[](QString& s) { removeCharacterAtIndex(s, 1); }, QStringLiteral("abc"), QStringLiteral("ac")},
        {[](QString& s) { removeCharacterAtIndex(s, 3); }, QStringLiteral("abc"), QStringLiteral("abc")},
        {[](QString& s) { removeCharacters(s, u'a'); }, QString(), QString()},
    };
    for (const Case& c : cases) {
        for (const bool owned : {false, true}) {
            QString s;
            EXPECT_TRUE(editBothWays(c.input, owned, s, c.op)) << show(c.input);
            EXPECT_EQ(s, c.expected) << show(c.input) << (owned ? " owned" : " shared");
            // The == above cannot tell null from empty. "aaa" without its letters must become
            // empty but not null, while a null input has to stay null.
            EXPECT_EQ(s.isNull(), c.expected.isNull()) << show(c.input);
        }
    }

    // Alternating runs: one pass keeps every kept unit in order.
    QString mixed, kept;
    // The first four rounds add two spaces, "x1", "x2" and two spaces, so `kept` holds "x1x2" at
    // that point. The changing digit makes a unit that is lost or out of order visible.
    for (int i = 0; i < 5000; ++i) {
        mixed += (i % 3 == 0) ? QStringLiteral("  ") : QStringLiteral("x%1").arg(i % 10);
        if (i % 3 != 0) kept += QStringLiteral("x%1").arg(i % 10);
    }
    removeCharacters(mixed, u' ');
    EXPECT_EQ(mixed, kept);

    // The set may be a view into the text being edited.
    QString self = QStringLiteral("abcabc");
    // The set is "ab", seen through the string's own buffer. Code that compacted this buffer while
    // still reading the set from it would write "c" over the first "a", go on with the set "cb",
    // and then keep the second "a".
    removeCharactersOfString(self, QStringView(self).first(2));
    EXPECT_EQ(self, QStringLiteral("cc"));

    QString text = QStringLiteral("one-two--three");
    // The count is of matches removed, and the two neighbouring hyphens count separately. A null
    // needle or a null text gives 0.
    EXPECT_EQ(deleteString(text, u"-"), 3u);
    EXPECT_EQ(text, QStringLiteral("onetwothree"));
    EXPECT_EQ(deleteString(text, QStringView()), 0u);
    QString empty;
    EXPECT_EQ(deleteString(empty, u"a"), 0u);
}

TEST(StringEditing, RemovingCopies) {
    const QString plain = QStringLiteral("banana");
    const QString copy = stringByRemovingCharacters(plain, u'z');
    EXPECT_EQ(copy, plain);
    EXPECT_FALSE(sameBuffer(copy, plain));  // always a new string
    EXPECT_EQ(stringByRemovingCharacters(plain, u'a'), QStringLiteral("bnn"));
    // An empty set changes nothing, yet the result is still a separate copy. The digit version
    // further down differs: it may hand back the receiver's buffer.
    EXPECT_FALSE(sameBuffer(stringByRemovingCharactersOfString(plain, u""), plain));
    EXPECT_EQ(stringByRemovingCharactersOfString(plain, u"nb"), QStringLiteral("aaa"));
    EXPECT_FALSE(sameBuffer(stringByRemovingTabs(plain), plain));
    EXPECT_EQ(stringByRemovingSpaces(QStringLiteral(" a b ")), QStringLiteral("ab"));
    EXPECT_EQ(stringByRemovingWhiteCharacters(QStringLiteral("a\nb")), QStringLiteral("ab"));
    // Null goes through as null and is not turned into an empty copy.
    EXPECT_TRUE(stringByRemovingTabs(QString()).isNull());

    EXPECT_TRUE(sameBuffer(stringByRemovingDigits(plain), plain));  // no digit: the receiver itself
    EXPECT_EQ(stringByRemovingDigits(QStringLiteral("r2d2")), QStringLiteral("rd"));
    // Digits go and case changes in the same call, for letters outside ASCII as well: "AB1",
    // U+00C7 and "2" become "ab" and U+00E7.
    EXPECT_EQ(lowercaseStringByRemovingDigits(QStringLiteral("AB1\u00C72")), QStringLiteral("ab\u00E7"));
    EXPECT_EQ(uppercaseStringByRemovingDigits(QStringLiteral("ab1c")), QStringLiteral("ABC"));
    const QString empty = QStringLiteral("");
    EXPECT_TRUE(lowercaseStringByRemovingDigits(QString()).isNull());
    EXPECT_EQ(lowercaseStringByRemovingDigits(empty), empty);

    // What counts as alphanumeric is not limited to ASCII, so U+00E9 stays while the hyphen, the
    // space and the exclamation mark go. The table then maps what is kept, here to lower case; a
    // null table keeps the units as they are, so "A-b" gives "Ab".
    EXPECT_EQ(stringByRemovingNonAlphaNumericCharactersAndApplyingConversionTable(QStringLiteral("H\u00E9-llo 1!"),
                                                                                 lowerCharsTable()),
              QStringLiteral("h\u00E9llo1"));
    EXPECT_EQ(stringByRemovingNonAlphaNumericCharactersAndApplyingConversionTable(QStringLiteral("A-b"), nullptr),
              QStringLiteral("Ab"));
}

TEST(StringEditing, Trimming) {
    struct Case {
        std::function<QString(const QString&)> op;
        QString input, expected;
        // True when nothing is trimmed and the result must share the input's buffer.
        bool receiverItself;
    };
    const auto slash = [](const QString& s) { return stringByTrimmingCharacter(s, u'/'); };
    // Trimming an enclosing character takes one unit from each end, and only if both ends have it.
    // "**bold*" becomes "*bold", "*a" stays as it is, and three quotes leave one.
    const auto star = [](const QString& s) { return stringByTrimmingEnclosingCharacter(s, u'*'); };
    const auto quote = [](const QString& s) { return stringByTrimmingEnclosingCharacter(s, u'\''); };
    // The other trimmers take whole runs. Quotes of both kinds may be mixed at the ends, while the
    // apostrophe inside "it's" stays. An ellipsis is trimmed at the end only, whether written as
    // three periods or as U+2026, so "...x" is left alone.
    const Case cases[] = {
        {slash, QStringLiteral("//a/b//"), QStringLiteral("a/b"), false},
        {slash, QStringLiteral("///"), QStringLiteral(""), false},
        {slash, QStringLiteral("a"), QStringLiteral("a"), true},
        {[](const QString& s) { return stringByTrimmingPrefixCharacter(s, u'/'); }, QStringLiteral("//a/"),
         QStringLiteral("a/"), false},
        {[](const QString& s) { return stringByTrimmingSuffixCharacter(s, u'/'); }, QStringLiteral("//a/"),
         QStringLiteral("//a"), false},
        {[](const QString& s) { return stringByTrimmingSuffixCharacter(s, u'/'); }, QStringLiteral("//"),
         QStringLiteral(""), false},
        {stringByTrimmingQuotes, QStringLiteral("\"'it's'\"'"), QStringLiteral("it's"), false},
        {stringByTrimmingQuotes, QStringLiteral("say"), QStringLiteral("say"), true},
        {stringByTrimmingEllipsis, QStringLiteral("Wait...\u2026"), QStringLiteral("Wait"), false},
        {stringByTrimmingEllipsis, QStringLiteral("...x"), QStringLiteral("...x"), true},
        {stringByTrimmingDigits, QStringLiteral("12ab3\u0664"), QStringLiteral("ab"), false},
        {stringByTrimmingDigits, QStringLiteral("123"), QStringLiteral(""), false},
        {star, QStringLiteral("**bold*"), QStringLiteral("*bold"), false},
        {star, QStringLiteral("a"), QStringLiteral("a"), true},
        {star, QStringLiteral("*a"), QStringLiteral("*a"), true},
        {quote, QStringLiteral("'x'"), QStringLiteral("x"), false},
        {quote, QStringLiteral("'''x'"), QStringLiteral("''x"), false},
        {quote, QStringLiteral("''"), QStringLiteral(""), false},
        {quote, QStringLiteral("'''"), QStringLiteral("'"), false},
    };
    for (const Case& c : cases) {
        const QString result = c.op(c.input);
        EXPECT_EQ(result, c.expected) << show(c.input);
        // Text trimmed down to nothing must come back empty, not null; the == above would accept
        // either.
        EXPECT_FALSE(result.isNull()) << show(c.input);
        EXPECT_EQ(sameBuffer(result, c.input), c.receiverItself) << show(c.input);
    }

    QString s = QStringLiteral("xxaxx");
    // The in-place versions take the whole run at their end: "xxaxx" becomes "axx" and then "a".
    trimPrefixCharacter(s, u'x');
    EXPECT_EQ(s, QStringLiteral("axx"));
    trimSuffixCharacter(s, u'x');
    EXPECT_EQ(s, QStringLiteral("a"));
    s = QStringLiteral("--");
    trimCharacter(s, u'-');
    EXPECT_EQ(s, QStringLiteral(""));

    // White space here includes the paragraph separator U+2029 and the ideographic space U+3000.
    // The space between "a" and "b" is inside the text and stays.
    s = QStringLiteral(" \u2029\t a b\u3000\n");
    trimWhiteSpaces(s);
    EXPECT_EQ(s, QStringLiteral("a b"));
    s = QStringLiteral(" \n ");
    trimWhiteSpaces(s);
    EXPECT_TRUE(s.isEmpty());

    const QString clean = QStringLiteral("clean");
    // Unlike the trimmers in the table, this one returns a new string even when there is nothing
    // to trim.
    EXPECT_FALSE(sameBuffer(stringByTrimmingWhiteSpaces(clean), clean));
    EXPECT_EQ(stringByTrimmingWhiteSpaces(QStringLiteral("\t x \r\n")), QStringLiteral("x"));
    EXPECT_TRUE(stringByTrimmingWhiteSpaces(QString()).isNull());
}

TEST(StringEditing, ReplacingUnits) {
    struct Case {
        QString input;
        unichar c, replacement;
        bool caseSensitive;
        QString expected;
        quint64 count;
    };
    // The count is of matches, not of visible changes: replacing "/" with "/" in "a/b/c" gives 2.
    // Without case sensitivity the replacement is put in as given, so "AbaA" becomes "oboo", with
    // no capital carried over. Ignoring case also works for U+00C9 and U+00E9.
    const Case cases[] = {
        {QStringLiteral("AbaA"), u'a', u'o', false, QStringLiteral("oboo"), 3},
        {QStringLiteral("AbaA"), u'a', u'o', true, QStringLiteral("AboA"), 1},
        {QStringLiteral("\u00C9t\u00E9"), u'\u00E9', u'e', false, QStringLiteral("ete"), 2},
        {QStringLiteral("a/b/c"), u'/', u'/', true, QStringLiteral("a/b/c"), 2},
        {QStringLiteral("xyz"), u'a', u'b', false, QStringLiteral("xyz"), 0},
        {QStringLiteral(""), u'a', u'b', true, QStringLiteral(""), 0},
    };
    for (const Case& c : cases) {
        for (const bool owned : {false, true}) {
            QString s;
            quint64 count = 0;
            EXPECT_TRUE(editBothWays(c.input, owned, s, [&](QString& t) {
                // The count leaves through the captured variable because editBothWays ignores what
                // the edit returns.
                count = replaceCharacter(t, c.c, c.replacement, c.caseSensitive);
            }));
            EXPECT_EQ(count, c.count) << show(c.input);
            EXPECT_EQ(s, c.expected) << show(c.input) << (owned ? " owned" : " shared");
        }
    }
}

TEST(StringEditing, ReplacingStrings) {
    struct Case {
        QString input;
        QStringView target, replacement;
        bool caseSensitive;
        QString expected;
        quint64 count;
    };
    // Matches are taken from left to right and do not overlap, so "aa" is found twice in "aaaa"
    // and once in "aaa", where the last "a" remains. In "abcdefgabcdefgh-abcdefgh" the attempt at
    // index 0 fails on its eighth unit, and the match at index 7 must still be found. The final
    // "the" stays in the last row because the needle ends with a space.
    const Case cases[] = {
        {QStringLiteral("a-b-c"), u"-", u"--", true, QStringLiteral("a--b--c"), 2},
        {QStringLiteral("a-b-c"), u"-", QStringView(), true, QStringLiteral("abc"), 2},  // null deletes
        {QStringLiteral("a-b-c"), QStringView(), u"x", true, QStringLiteral("a-b-c"), 0},
        {QStringLiteral("a-b-c"), u"", u"x", true, QStringLiteral("a-b-c"), 0},
        {QStringLiteral("aaaa"), u"aa", u"b", true, QStringLiteral("bb"), 2},
        {QStringLiteral("aaa"), u"aa", u"b", true, QStringLiteral("ba"), 1},
        {QStringLiteral("Cat cAT cat"), u"cat", u"dog", false, QStringLiteral("dog dog dog"), 3},
        {QStringLiteral("Cat cAT cat"), u"cat", u"dog", true, QStringLiteral("Cat cAT dog"), 1},
        {QStringLiteral("short"), u"longer than it", u"x", true, QStringLiteral("short"), 0},
        {QStringLiteral("x"), u"x", u"", true, QStringLiteral(""), 1},
        // Exact needles found eight positions at a time, matches at both ends and across the eighth unit.
        {QStringLiteral("camera, a cameracamera cam camer camera"), u"camera", u"CAMERA", true,
         QStringLiteral("CAMERA, a CAMERACAMERA cam camer CAMERA"), 4},
        {QStringLiteral("abcdefgabcdefgh-abcdefgh"), u"abcdefgh", u"", true, QStringLiteral("abcdefg-"), 2},
        {QStringLiteral("the cat the end the"), u"the ", u"a ", true, QStringLiteral("a cat a end the"), 2},
    };
    for (const Case& c : cases) {
        for (const bool owned : {false, true}) {
            QString s;
            quint64 count = 0;
            EXPECT_TRUE(editBothWays(c.input, owned, s, [&](QString& t) {
                count = replaceString(t, c.target, c.replacement, c.caseSensitive);
            }));
            EXPECT_EQ(count, c.count) << show(c.input);
            EXPECT_EQ(s, c.expected) << show(c.input) << (owned ? " owned" : " shared");
        }
    }

    // The replacement may be a view into the receiver itself.
    QString self = QStringLiteral("ab");
    // The replacement is the whole of "ab", so replacing "a" gives "ab" followed by the old "b".
    // The text grows, and the replacement must keep its original content while that happens.
    EXPECT_EQ(replaceString(self, u"a", self), 1u);
    EXPECT_EQ(self, QStringLiteral("abb"));
    self = QStringLiteral("abab");
    // Both arguments are views into the text: "ab" is replaced with "a" twice, which turns "abab"
    // into "aa". Neither view may be affected by what has already been written.
    EXPECT_EQ(replaceString(self, QStringView(self).first(2), QStringView(self).first(1)), 2u);
    EXPECT_EQ(self, QStringLiteral("aa"));

    QString letter = QStringLiteral("Dear NAME, NAME!");
    // The format is expanded with its arguments, and the result goes in at each match. The return
    // value counts matches, as with replaceString.
    EXPECT_EQ(replaceStringWithFormat(letter, u"NAME", u"%@", QStringLiteral("Bob")), 2u);
    EXPECT_EQ(letter, QStringLiteral("Dear Bob, Bob!"));
    EXPECT_EQ(replaceStringWithFormat(letter, u"Bob", u"%@ #%d", QStringLiteral("No"), 1), 2u);
    EXPECT_EQ(letter, QStringLiteral("Dear No #1, No #1!"));
    // A null format replaces nothing and returns 0, although a null replacement makes
    // replaceString delete the matches.
    EXPECT_EQ(replaceStringWithFormat(letter, u"No", QStringView()), 0u);

    const QString text = QStringLiteral("a-b");
    EXPECT_TRUE(sameBuffer(stringByReplacingString(text, u"-", QStringView()), text));  // not a deletion
    // With no match, the receiver's own buffer comes back instead of a copy. The last check gets
    // the same result from a needle that differs only in case.
    EXPECT_TRUE(sameBuffer(stringByReplacingString(text, u"+", u"x"), text));
    EXPECT_EQ(stringByReplacingString(text, u"-", u"+"), QStringLiteral("a+b"));
    EXPECT_EQ(stringByReplacingString(QStringLiteral("A-a"), u"a", u"x", false), QStringLiteral("x-x"));
    EXPECT_TRUE(sameBuffer(stringByReplacingString(text, u"A", u"x", true), text));
}

TEST(StringEditing, AppendingAndInserting) {
    QString s = QStringLiteral("ab");
    const unichar units[] = {u'c', u'd'};
    // A count of 0 and a null pointer each append nothing, even when the other argument is usable.
    appendUnichars(s, units, 0);
    appendUnichars(s, nullptr, 2);
    EXPECT_EQ(s, QStringLiteral("ab"));
    appendUnichars(s, units, 2);
    appendUnichar(s, u'e');
    EXPECT_EQ(s, QStringLiteral("abcde"));

    // Ranges are location and length, so {1, 2} of "0123" adds "12". The range {3, 2} would end at
    // 5 in a string of 4 units; it is dropped whole, not cut down to "3".
    appendSubstring(s, u"0123", {1, 2});
    appendSubstring(s, u"0123", {1, 0});
    appendSubstring(s, u"0123", {3, 2});  // outside the string: nothing
    EXPECT_EQ(s, QStringLiteral("abcde12"));

    // Only the white space at the ends is dropped, so "x y" keeps its inner space. A null view
    // adds nothing.
    appendTrimmedString(s, u"  x y \n");
    appendTrimmedString(s, QStringView());
    EXPECT_EQ(s, QStringLiteral("abcde12x y"));

    insertCharacter(s, u'<', 0);
    // An index equal to the size appends. One step further is out of range and leaves the text
    // alone, so no "!" shows up below.
    insertCharacter(s, u'>', s.size());
    insertCharacter(s, u'!', s.size() + 1);
    EXPECT_EQ(s, QStringLiteral("<abcde12x y>"));

    EXPECT_TRUE(sameBuffer(orvel::string(s), s));
    // A QString carries text without attributes, so these three calls must leave it unchanged.
    removeLinks(s);
    removeAttachments(s);
    removeAttribute(s, u"link");
    EXPECT_EQ(s, QStringLiteral("<abcde12x y>"));
}

}  // namespace string_editing_test
