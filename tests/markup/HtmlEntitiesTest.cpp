/*
 * Conversion between characters and entity references is tested both ways, along with the table
 * behind it and the escaping for JSON. Decoder cases run through decoded(), which compares a run
 * into a separate buffer with one in place. The string functions are checked for their text and,
 * where nothing needs converting, for handing back the same data. The table is compared with the
 * one in libxml2, and the reverse table, a shared global, is used from several threads at once.
 */
#include "markup/HtmlEntities.h"

#include <gtest/gtest.h>
#include <libxml/HTMLparser.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <thread>
#include <vector>

using namespace orvel;

namespace {

// The bits stand for the three bool parameters of the decoder, and 0 turns them all off. Without
// Standard, a reference to a markup character stays as written even in numeric form: &#60; is
// kept.
enum Flags : unsigned { Standard = 1, OnlyNumeric = 2, NonUmlauted = 4 };

// The decoder over a whole text, out of place and in place; both must agree.
QString decoded(const QString& text, unsigned flags) {
    const bool standard = flags & Standard, onlyNumeric = flags & OnlyNumeric, nonUmlauted = flags & NonUmlauted;
    // The extra unit keeps the buffer from being empty, so data() is a usable pointer for an empty
    // text too.
    std::vector<unichar> out(static_cast<size_t>(text.size()) + 1);
    const qsizetype written = convertEntities2Characters(unitsOf(text), out.data(), 0, text.size(), standard,
                                                         onlyNumeric, nonUmlauted);
    // In place, inside a longer buffer: nothing outside the range is touched.
    QString buffer = QStringLiteral("<<") + text + QStringLiteral(">>");
    // The non-const data() gives the buffer storage of its own, so writing through the pointer
    // cannot change another string.
    unichar* units = reinterpret_cast<unichar*>(buffer.data());
    // The source is a base pointer with offset 2, while the target pointer is already moved by 2,
    // so reading and writing begin at the same unit.
    const qsizetype inPlace =
        convertEntities2Characters(units, units + 2, 2, text.size(), standard, onlyNumeric, nonUmlauted);
    // Output that is no longer than its input is what makes decoding in place possible.
    EXPECT_LE(written, text.size());
    EXPECT_EQ(inPlace, written);
    EXPECT_EQ(QStringView(buffer).sliced(2, inPlace), QStringView(out.data(), written));
    EXPECT_EQ(QStringView(buffer).last(2), u">>");
    return QString(reinterpret_cast<const QChar*>(out.data()), written);
}

// True when both strings use the same storage; an equal copy does not pass.
bool isSame(const QString& a, const QString& b) { return a.constData() == b.constData(); }

// A literal as it stands (QString::fromUtf16 would drop a leading U+FEFF).
QString text(const char16_t* literal) { return QStringView(literal).toString(); }

// A literal or a made string, for tables of cases.
struct Text {
    QString s;
    // Both constructors are implicit, so a row can hold a literal or a QString without naming this
    // type.
    Text(const char16_t* literal) : s(text(literal)) {}
    Text(QString made) : s(std::move(made)) {}
};

}  // namespace

TEST(HtmlEntities, Decoder) {
    // One character but two UTF-16 units, D83D and DE00.
    const QString pair = QString::fromUcs4(U"\U0001F600");
    // Seven digits as in &#0000065; still decode, eight do not. Zero, surrogates and values past
    // U+10FFFF, such as 1114112, give U+FFFD. 65596 is 65536 + 60: cut to 16 bits it would be 60,
    // the < that flags 0 must leave encoded, so the check has to come before any narrowing.
    struct Case {
        const char16_t* text;
        unsigned flags;
        Text expected;
    } cases[] = {
        {u"a&lt;b&gt;c", Standard, u"a<b>c"},
        {u"a&lt;b&gt;c", 0, u"a&lt;b&gt;c"},
        {u"&#60;&#34;&#x26;", 0, u"&#60;&#34;&#x26;"},
        {u"&#60;&#34;&#x26;", Standard, u"<\"&"},
        {u"&#233;", 0, u"\u00E9"},
        // Fast forms: no ";" needed, and whatever the other flags say.
        {u"&ltx", Standard, u"<x"},
        {u"&nbspx", 0, u"\u00A0x"},
        {u"&nbspx", Standard | OnlyNumeric | NonUmlauted, u"\u00A0x"},
        {u"&apos;s", OnlyNumeric, u"'s"},
        {u"&quot;", 0, u"&quot;"},
        {u"&ampere;", Standard, u"&ere;"},
        {u"&amp", Standard, u"&"},
        {u"&amp;amp;", Standard, u"&amp;"},  // decoded units are not read again
        // Named references: exact and case-sensitive.
        {u"&eacute;&Eacute;", Standard, u"\u00E9\u00C9"},
        {u"&EACUTE;", Standard, u"&EACUTE;"},
        {u"&copy x", Standard, u"\u00A9 x"},
        {u"&copy2", Standard, u"&copy2"},
        {u"x&eacute", Standard, u"x\u00E9"},  // a run to the end is read whole
        {u"&foo; & x &", Standard, u"&foo; & x &"},
        {u"&\u00E9;", Standard, u"&\u00E9;"},
        {u"&thetasym;&alefsym;&Epsilon;&upsilon", Standard, u"\u03D1\u2135\u0395\u03C5"},
        {u"&thetasymx;", Standard, u"&thetasymx;"},  // longer than any name: no reference
        {u"&eacute;", Standard | OnlyNumeric, u"&eacute;"},
        // Numeric references.
        {u"&#233;&#xE9;&#XE9;", Standard, u"\u00E9\u00E9\u00E9"},
        {u"&#65 x", Standard, u"A x"},
        {u"&#;&#x;&#xg&#", Standard, u"&#;&#x;&#xg&#"},
        {u"&#233;", Standard | OnlyNumeric, u"\u00E9"},
        {u"&#0000065;", Standard, u"A"},
        {u"&#00000065;", Standard, u"&#00000065;"},  // past the look-ahead window
        {u"&#0;", Standard, u"\uFFFD"},
        {u"&#xD800;", Standard, u"\uFFFD"},
        {u"&#xdfff;", Standard, u"\uFFFD"},
        {u"&#1114112;", Standard, u"\uFFFD"},
        {u"&#x1F600;", Standard, pair},
        {u"&#128512", 0, pair},
        {u"&#1114111;&#x10FFFF;", Standard, QString::fromUcs4(U"\U0010FFFF\U0010FFFF")},
        {u"&#65596;", 0, QString::fromUcs4(U"\U0001003C")},  // not "<": the whole value counts
        // Accent folding: every unit written but those of the fast forms.
        {u"&eacute;", Standard | NonUmlauted, u"e"},
        {u"caf\u00E9 &#201;", NonUmlauted, u"cafe E"},
    };
    for (const Case& c : cases) {
        // A failure inside decoded() reports a line of that helper, and the trace adds which case
        // was running.
        SCOPED_TRACE(text(c.text).toStdString() + " flags " + std::to_string(c.flags));
        EXPECT_EQ(decoded(text(c.text), c.flags), c.expected.s);
    }
    // Null pointers are accepted when the length is 0.
    EXPECT_EQ(convertEntities2Characters(nullptr, nullptr, 0, 0, true, false, false), 0);
}

TEST(HtmlEntities, StringDecoders) {
    const QString lt = QStringLiteral("&lt");
    EXPECT_TRUE(isSame(stringByConvertingEntitiesToCharacters(lt), lt));  // 3 units: as it is
    EXPECT_EQ(stringByConvertingEntitiesToCharacters(QStringLiteral("&lt;")), QStringLiteral("<"));
    EXPECT_TRUE(stringByConvertingEntitiesToCharacters(QString()).isNull());
    // A reference that is unknown or in the wrong case counts as nothing to decode, so the input
    // itself comes back.
    for (const QString& unchanged : {QStringLiteral("plain text"), QStringLiteral("&foo; &EACUTE;")}) {
        EXPECT_TRUE(isSame(stringByConvertingEntitiesToCharacters(unchanged), unchanged)) << unchanged.toStdString();
    }
    // The first flag is the standard one: off, it leaves &lt; alone while the accented letter is
    // still decoded.
    EXPECT_EQ(stringByConvertingEntitiesToCharacters(QStringLiteral("&lt;&eacute;"), false, false, false),
              QStringLiteral("&lt;\u00E9"));
    EXPECT_EQ(stringByConvertingEntitiesToCharactersNonUmlauted(QStringLiteral("caf\u00E9"), true),
              QStringLiteral("cafe"));
    // Longer than the decoder's stack buffer.
    const QString long_ = QString(300, u'x') + QStringLiteral("&amp;");
    EXPECT_EQ(stringByConvertingEntitiesToCharacters(long_), QString(300, u'x') + u'&');

    // A null expectation means that the input must come back as the same data. This decoder wants
    // the semicolon and the lower case name, and leaves accented letters and numeric references
    // alone.
    struct Case {
        const char16_t* text;
        const char16_t* expected;
    } standard[] = {
        {u"&lt;b&gt;", u"<b>"},      {u"&lt;a;", u"<a;"},       {u"&quot;x&quot;", u"\"x\""},
        {u"&amp;lt;", u"&lt;"},      {u"&eacute;", nullptr},    {u"&LT;", nullptr},
        {u"&lt &gt", nullptr},       {u"&#60;", nullptr},
    };
    for (const Case& c : standard) {
        const QString input = text(c.text);
        const QString result = stringByConvertingStandardEntitiesToCharacters(input);
        if (c.expected) {
            EXPECT_EQ(result, text(c.expected));
        } else {
            EXPECT_TRUE(isSame(result, input)) << input.toStdString();
        }
    }
}

TEST(HtmlEntities, Encoders) {
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    // This encoder leaves the angle brackets as they are; escaping markup is the task of the
    // standard one below.
    EXPECT_EQ(stringByConvertingCharactersToEntities(QStringLiteral("caf\u00E9 <b>")), QStringLiteral("caf&eacute; <b>"));
    // U+00B8 and U+0192 come out as numbers: their names, cedil and fnof, are among those that the
    // table test lists as not in the table.
    EXPECT_EQ(stringByConvertingCharactersToEntities(QStringLiteral("\u20AC\u00B8\u0192\u03B5\u03D1")),
              QStringLiteral("&euro;&#184;&#402;&epsilon;&thetasym;"));
    // A character beyond U+FFFF is one reference, so it decodes back whole.
    EXPECT_EQ(stringByConvertingCharactersToEntities(emoji), QStringLiteral("&#128512;"));
    // A lone surrogate is written by its number, 55296 being D800. It does not survive a round
    // trip, as the decoder gives U+FFFD for it.
    EXPECT_EQ(stringByConvertingCharactersToEntities(QString(QChar(0xD800))), QStringLiteral("&#55296;"));

    EXPECT_EQ(stringByConvertingCharactersToStandardEntities(QStringLiteral("<a href=\"x\">&'")),
              QStringLiteral("&lt;a href=&quot;x&quot;&gt;&amp;'"));
    // The apostrophe and the accented letter are no concern of the standard encoder, so nothing
    // changes and the string is handed back.
    const QString its = QStringLiteral("it's \u00E9");
    EXPECT_TRUE(isSame(stringByConvertingCharactersToStandardEntities(its), its));
    // This one uses numbers even where a name exists, and leaves ASCII, including <, alone.
    EXPECT_EQ(stringByConvertingHighCharactersToEntities(QStringLiteral("\u00E9<") + emoji),
              QStringLiteral("&#233;<&#128512;"));
    const QString ascii = QStringLiteral("<ascii>");
    EXPECT_TRUE(isSame(stringByConvertingHighCharactersToEntities(ascii), ascii));
    EXPECT_TRUE(stringByConvertingCharactersToEntities(QString(), true).isNull());

    // What the encoders write, the decoder reads back.
    QString all;
    for (qsizetype i = 0; i < EntityCount; ++i) all += QChar(_entityCharacters[i]);
    // Added to the named characters are markup characters, two without a name and one beyond
    // U+FFFF, so named, numeric and plain output are all read back.
    const QString mixed = all + QStringLiteral(" <&\"> \u0100\u4E00 ") + emoji;
    EXPECT_EQ(stringByConvertingEntitiesToCharacters(stringByConvertingCharactersToEntities(mixed)), mixed);
    EXPECT_EQ(stringByConvertingEntitiesToCharacters(stringByConvertingCharactersToStandardEntities(mixed)), mixed);
    EXPECT_EQ(stringByConvertingEntitiesToCharacters(stringByConvertingHighCharactersToEntities(mixed)), mixed);
}

TEST(HtmlEntities, TableAgreesWithLibxml2BothWays) {
    // Both arrays have one more element after the last entry, a null or zero that marks the end.
    EXPECT_EQ(_entityStrings[EntityCount], nullptr);
    EXPECT_EQ(_entityCharacters[EntityCount], 0);
    QSet<QString> names;
    QSet<unichar> values;
    for (qsizetype i = 0; i < EntityCount; ++i) {
        const htmlEntityDesc* theirs = htmlEntityLookup(reinterpret_cast<const xmlChar*>(_entityStrings[i]));
        ASSERT_NE(theirs, nullptr) << _entityStrings[i];
        EXPECT_EQ(theirs->value, _entityCharacters[i]) << _entityStrings[i];
        // The decoder gives up on longer runs of letters, as with thetasymx above, so a name of
        // more than 8 letters would not be found.
        EXPECT_LE(std::strlen(_entityStrings[i]), 8u);
        names.insert(QString::fromLatin1(_entityStrings[i]));
        values.insert(_entityCharacters[i]);
    }
    // No character may occur twice, or the way back from character to name would be ambiguous.
    EXPECT_EQ(values.size(), EntityCount);
    // The names libxml2 knows that the table need not contain.
    const QSet<QString> decodedInCode{"amp", "lt", "gt", "quot", "apos", "cedil", "fnof"};
    int theirCount = 0;
    // The other direction: each 16-bit value that libxml2 has a name for must be found in the
    // table or in the set above.
    for (unsigned value = 0; value <= 0xFFFF; ++value) {
        const htmlEntityDesc* theirs = htmlEntityValueLookup(value);
        if (!theirs) continue;
        ++theirCount;
        const QString name = QString::fromLatin1(reinterpret_cast<const char*>(theirs->name));
        EXPECT_TRUE(decodedInCode.contains(name) || names.contains(name)) << name.toStdString();
    }
    // The equal totals show that neither side has entries the other lacks.
    EXPECT_EQ(theirCount, EntityCount + decodedInCode.size());

    // The globals read below are filled by this call, so it has to come first.
    initConversionTables();
    EXPECT_EQ(_minUmlChar, 0x00A0);
    EXPECT_EQ(_maxUmlChar, 0x2666);
    ASSERT_NE(_umlTable, nullptr);
    EXPECT_EQ(_umlTable[0], 0);  // nbsp is the first entry
    // The index is the character minus _minUmlChar, here 0x60. The table holds positions of
    // entries, so 0 is a valid hit and -1 has to mean none.
    EXPECT_EQ(_umlTable[0x0100 - 0xA0], -1);  // no name for U+0100
}

TEST(HtmlEntities, JSON) {
    // The slash is escaped as well, and control characters without a short form get four lower
    // case hex digits. U+2028 passes through unchanged, whereas U+FEFF is escaped.
    struct Case {
        const char16_t* text;
        const char16_t* expected;
    } cases[] = {
        {u"a\nb", u"a\\nb"},
        {u"/\\\"", u"\\/\\\\\\\""},
        {u"\b\t\f\r", u"\\b\\t\\f\\r"},
        {u"\x01\x1F", u"\\u0001\\u001f"},
        {u"\u00E9\u2028", u"\u00E9\u2028"},
        {u"\uFEFFa", u"\\ufeffa"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stringByConvertingCharactersToJSON(text(c.text)), text(c.expected));
    }
    const QString abc = QStringLiteral("abc");
    EXPECT_TRUE(isSame(stringByConvertingCharactersToJSON(abc), abc));
    EXPECT_TRUE(stringByConvertingCharactersToJSON(QString()).isNull());
    EXPECT_EQ(stringByConvertingCharactersToJSON(QString(QChar(0))), QStringLiteral("\\u0000"));

    // Every unit outside the surrogates, escaped and quoted, is a JSON string of itself.
    QString document = QStringLiteral("[");
    QList<char16_t> units;
    for (unsigned u = 0; u <= 0xFFFF; ++u) {
        // A lone surrogate has no UTF-8 form, so toUtf8() below could not carry it to the parser.
        if (u >= 0xD800 && u <= 0xDFFF) continue;
        units.append(static_cast<char16_t>(u));
        document += u'"' + stringByConvertingCharactersToJSON(QString(QChar(u))) + QStringLiteral("\",");
    }
    // Takes off the comma after the last element, which JSON does not allow.
    document.chop(1);
    document += u']';
    QJsonParseError error;
    const QJsonArray parsed = QJsonDocument::fromJson(document.toUtf8(), &error).array();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    // The loop pairs both lists by index, so their lengths must agree first.
    ASSERT_EQ(parsed.size(), units.size());
    for (qsizetype i = 0; i < units.size(); ++i) {
        // Stops at the first mismatch, as a general fault would otherwise report tens of thousands
        // of units.
        ASSERT_EQ(parsed[i].toString(), QString(QChar(units[i]))) << std::hex << unsigned(units[i]);
    }
}

TEST(HtmlEntitiesThreads, ReverseTableBuiltOnceUnderConcurrentFirstUse) {
    std::vector<std::thread> threads;
    std::vector<QString> results(8);
    std::vector<const std::int16_t*> tables(8);
    for (size_t t = 0; t < results.size(); ++t) {
        // The index is captured by value because the loop changes it while threads run. Each
        // thread writes to its own slot of vectors that already have their full size, so no lock
        // is needed.
        threads.emplace_back([&, t] {
            results[t] = stringByConvertingCharactersToEntities(QStringLiteral("\u00E9\u2666"));
            // Read after the conversion, which needs the table and so has it built by then.
            tables[t] = _umlTable;
        });
    }
    for (std::thread& t : threads) t.join();
    for (size_t t = 0; t < results.size(); ++t) {
        EXPECT_EQ(results[t], QStringLiteral("&eacute;&diams;"));
        // Equal addresses mean that the threads saw one and the same table, not one built for
        // each.
        EXPECT_EQ(tables[t], tables[0]);
    }
}
