/*
 * Checks the way from a charset name to decoded text: a name becomes a charset number and then a
 * text encoding, the name itself is found in a header or in markup, and bytes are read or written
 * with the result. The tests share a fixture that captures the log, so they can check both an
 * answer and what was logged on the way. Expected texts come from literals, from installed sample
 * files with UTF-8 twins and from the recode program, so the tests need those packages on the
 * machine.
 */
#include "markup/CharacterSets.h"
#include "markup/PrivateEncodings.h"

#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "text/StringCreation.h"

#include "support/ChildDeadline.h"
#include "support/LogCapture.h"
#include "support/PlantedLinks.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

using namespace orvel;

namespace {

using testsupport::captureLog;
using testsupport::logged;

// Pages of the W3C's input-byte-stream tests and texts in many encodings with their
// UTF-8 twins, from Debian's golang-golang-x-net-dev and golang-golang-x-text-dev
// (scripts/install-deps installs both).
const QString charsetPages = QStringLiteral("/usr/share/gocode/src/golang.org/x/net/html/charset/testdata/");
// The paths end in "/" because the tests append the bare file name.
const QString encodedTexts = QStringLiteral("/usr/share/gocode/src/golang.org/x/text/encoding/testdata/");

// EXPECT is used because ASSERT returns without a value and so does not compile in a function that
// returns one. A missing file is therefore reported here, and the caller goes on with empty bytes.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString() << " (run scripts/install-deps)";
    return file.readAll();
}

// Sends the log into the shared list `logged` for the length of one test. That list outlives the
// test, so it has to be emptied before the next one can compare it with an exact list of lines.
class CharacterSets : public ::testing::Test {
protected:
    void SetUp() override {
        logged.clear();
        setLogSink(captureLog);
    }
    // Takes the capture out again, so that code run after this test does not write into the list.
    void TearDown() override { setLogSink(nullptr); }
};

// Latin-1 gives one unit for each byte and can't fail, so a page in an unknown encoding can be
// searched for its ASCII markup.
QString decodeLatin1(const QByteArray& bytes) { return QString::fromLatin1(bytes); }

}  // namespace

// Case, hyphens and underscores must not matter: "ISO-8859-1" and "iso_8859-1" name the same
// charset. Misspelled names such as "UFT-8" and language codes such as "en-US" have answers too.
// The last row has more digits than a 64-bit integer can hold and must give Invalid, not wrap
// round to some listed number.
TEST_F(CharacterSets, NamesToCharsetNumbers) {
    struct Case {
        const char* name;
        StringEncoding charset;
    } cases[] = {
        {"ISO-8859-1", Encoding::ISOLatin1},
        {"iso_8859-1", Encoding::ISOLatin1},
        {"latin1", Encoding::ISOLatin1},
        {"8859", Encoding::ISOLatin1},
        {"iso-8857-1", Encoding::ISOLatin1},
        {"ISO-8859-15", Encoding::ISOLatin9},
        {"Latin-9", Encoding::ISOLatin9},
        {"latin10", Encoding::ISOLatin10},
        {"l-a-t-i-n", Encoding::ISOLatin1},
        {"latin0", Encoding::Invalid},
        {"iso", Encoding::ISOLatin1},
        {"visual", Encoding::ISOLatinHebrew},
        {"Windows-1252", Encoding::WindowsLatin1},
        {"cp1252", Encoding::WindowsLatin1},
        {"windows-1250", Encoding::WindowsLatin2},
        {"windows-31j", Encoding::WindowsLatin1},  // 31 is unlisted: the name rules decide
        {"UTF-8", Encoding::UTF8},
        {"utf8", Encoding::UTF8},
        {"UFT-8", Encoding::UTF8},
        {"unicode", Encoding::UTF8},
        {"utf", Encoding::UTF8},
        {"utf-7", Encoding::ASCII},
        {"utf-16", Encoding::Unicode},
        {"UTF-16LE", Encoding::UTF16LE},
        {"utf-16be", Encoding::UTF16BE},
        {"x-mac-roman", Encoding::MacRoman},
        {"macintosh", Encoding::MacRoman},
        {"mac", Encoding::MacRoman},
        {"x-mac-cyrillic", Encoding::MacCyrillic},
        {"Shift_JIS", Encoding::ShiftJIS},
        {"x-sjis", Encoding::ShiftJIS},
        {"EUC-JP", Encoding::EUC_JP},
        {"euc-kr", Encoding::EUC_KR},
        {"EUC-CN", Encoding::EUC_CN},
        {"euc-tw", Encoding::EUC_TW},
        {"gb2312", Encoding::EUC_CN},
        {"GBK", Encoding::GBK_95},
        {"gb18030", Encoding::GB_18030_2000},
        {"hz-gb-2312", Encoding::HZ_GB_2312},
        {"big5", Encoding::Big5},
        {"big5-hkscs", Encoding::Big5},
        {"koi8-r", Encoding::KOI8_R},
        {"KOI8-U", Encoding::KOI8_R},
        {"koi8-cs2", Encoding::KOI8_CS2},
        {"csn_369103", Encoding::KOI8_CS2},
        {"x-kam-cs", Encoding::Kamenicky},
        {"kbkam", Encoding::Kamenicky},
        {"us-ascii", Encoding::ASCII},
        {"ISO646-US", Encoding::ASCII},
        {"none", Encoding::ASCII},
        {"iso-2022-jp", Encoding::ISO_2022_JP},
        {"iso-2022-jp-1", Encoding::ISO_2022_JP_1},
        {"iso-2022-jp-2", Encoding::ISO_2022_JP_2},
        {"iso-2022-jp-3", Encoding::ISO_2022_JP_3},
        {"iso-2022-kr", Encoding::ISO_2022_KR},
        {"iso-2022-cn", Encoding::ISO_2022_CN},
        {"iso-2022-cn-ext", Encoding::ISO_2022_CN_EXT},
        {"csISO2022JP", Encoding::ISO_2022_JP},
        {"ks_c_5601-1987", Encoding::KSC_5601_87},
        {"ksc5601-87", Encoding::KSC_5601_87},
        {"ksc5601-92-johab", Encoding::KSC_5601_92_Johab},
        {"en-US", Encoding::UTF8},
        {"en_GB", Encoding::UTF8},
        {"en", Encoding::Invalid},
        {"--", Encoding::Invalid},
        {"foo", Encoding::Invalid},
        {"88599999999999999999999", Encoding::Invalid},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(charset2CFStringEncoding(QString::fromLatin1(c.name)), c.charset) << c.name;
        // Both functions are held to the same table, so a change to the one must keep the other in
        // step.
        EXPECT_EQ(CFEncodingFromName(QString::fromLatin1(c.name)), c.charset) << c.name;
    }
    EXPECT_EQ(charset2CFStringEncoding(QString()), Encoding::Invalid);
    // Even the unknown names above leave the log empty: the step from name to number is silent,
    // and the report comes from charset2NSStringEncoding, tested further down.
    EXPECT_TRUE(logged.isEmpty());
}

TEST_F(CharacterSets, EveryRowOfTheNumberTable) {
    struct Row {
        // The numbers of a row live as long as `rows` itself, since the braces that fill the array
        // extend their lifetime. A Row copied somewhere that outlives the array would point to
        // numbers that are gone.
        std::initializer_list<int> numbers;
        StringEncoding charset;
    } rows[] = {
        {{437}, Encoding::DOSLatinUS},
        {{708, 88596}, Encoding::ISOLatinArabic},
        {{737}, Encoding::DOSGreek},
        {{775}, Encoding::DOSBalticRim},
        {{850}, Encoding::DOSLatin1},
        {{851}, Encoding::DOSGreek1},
        {{852}, Encoding::DOSLatin2},
        {{855}, Encoding::DOSCyrillic},
        {{857}, Encoding::DOSTurkish},
        {{860}, Encoding::DOSPortuguese},
        {{861}, Encoding::DOSIcelandic},
        {{862}, Encoding::DOSHebrew},
        {{863}, Encoding::DOSCanadianFrench},
        {{864}, Encoding::DOSArabic},
        {{865}, Encoding::DOSNordic},
        {{866}, Encoding::DOSRussian},
        {{869}, Encoding::DOSGreek2},
        {{874}, Encoding::DOSThai},
        {{932}, Encoding::DOSJapanese},
        {{936}, Encoding::DOSChineseSimplif},
        {{949}, Encoding::DOSKorean},
        {{950}, Encoding::DOSChineseTrad},
        {{1250}, Encoding::WindowsLatin2},
        {{1251}, Encoding::WindowsCyrillic},
        {{1252}, Encoding::WindowsLatin1},
        {{1253}, Encoding::WindowsGreek},
        {{1254}, Encoding::WindowsLatin5},
        {{1255}, Encoding::WindowsHebrew},
        {{1256}, Encoding::WindowsArabic},
        {{1257}, Encoding::WindowsBalticRim},
        {{1258}, Encoding::WindowsVietnamese},
        {{1361}, Encoding::WindowsKoreanJohab},
        {{8859, 8591, 88591, 88571, 88191, 85591, 80591, 88581, 88791, 88691, 88391, 89091, 88611, 88511, 99591,
          810091, 100591, 885101, 885111, 885241, 885391},
         Encoding::ISOLatin1},
        {{88592, 88582, 85922}, Encoding::ISOLatin2},
        {{88593}, Encoding::ISOLatin3},
        {{88594}, Encoding::ISOLatin4},
        {{88595}, Encoding::ISOLatinCyrillic},
        {{88597}, Encoding::ISOLatinGreek},
        {{88598}, Encoding::ISOLatinHebrew},
        {{88599, 89599}, Encoding::ISOLatin5},
        {{885910}, Encoding::ISOLatin6},
        {{885911}, Encoding::ISOLatinThai},
        {{885913}, Encoding::ISOLatin7},
        {{885914}, Encoding::ISOLatin8},
        {{885915}, Encoding::ISOLatin9},
        {{885916}, Encoding::ISOLatin10},
        {{2022}, Encoding::ISO_2022_JP},
        {{646, 6461}, Encoding::ASCII},
        // Unlisted: the name rules find nothing in "cp...".
        {{885102, 885401, 885091, 1, 8, 16, 8860}, Encoding::Invalid},
    };
    for (const Row& row : rows) {
        for (int n : row.numbers) {
            // The prefix "cp" lets the number decide alone: 88592 is asked for as "cp88592" and
            // must give ISOLatin2 without any help from the name.
            const QString name = QStringLiteral("cp") + QString::number(n);
            EXPECT_EQ(charset2CFStringEncoding(name), row.charset) << name.toStdString();
        }
    }
}

// The first column holds what is left of a name once its "mac" or "x-mac-" is gone. The whole rest
// has to match: "greek" is known, "greekx" is not. Where a row gives a bare number, that number is
// the charset value itself.
TEST_F(CharacterSets, MacNames) {
    struct Case {
        const char16_t* rest;
        StringEncoding charset;
    } cases[] = {
        {u"", Encoding::MacRoman},
        {u"roman", Encoding::MacRoman},
        {u"osroman", Encoding::MacRoman},
        {u"intosh", Encoding::MacRoman},
        {u"romanlatin1", Encoding::MacRomanLatin1},
        {u"ce", Encoding::MacCentralEurRoman},
        {u"xcentraleurroman", Encoding::MacCentralEurRoman},
        {u"chinesetrad", Encoding::MacChineseTrad},
        {u"chinesesimplified", Encoding::MacChineseSimp},
        {u"japanese", 1},   {u"korean", 3},     {u"arabic", 4},      {u"hebrew", 5},       {u"greek", 6},
        {u"cyrillic", 7},   {u"devanagari", 9}, {u"gurmukhi", 10},   {u"gujarati", 11},    {u"oriya", 12},
        {u"bengali", 13},   {u"tamil", 14},     {u"telugu", 15},     {u"kannada", 16},     {u"malayalam", 17},
        {u"sinhalese", 18}, {u"burmese", 19},   {u"khmer", 20},      {u"thai", 21},        {u"laotian", 22},
        {u"georgian", 23},  {u"armenian", 24},  {u"tibetan", 26},    {u"mongolian", 27},   {u"ethiopic", 28},
        {u"vietnamese", 30}, {u"extarabic", 31}, {u"turkish", 35},   {u"croatian", 36},    {u"icelandic", 37},
        {u"romanian", 38},  {u"celtic", 39},    {u"gaelic", 40},     {u"farsi", 140},      {u"ukrainian", 152},
        {u"inuit", 236},    {u"greekx", Encoding::Invalid},          {u"symbol", Encoding::Invalid},
    };
    for (const Case& c : cases) {
        const QString rest = QStringView(c.rest).toString();
        // The rest is looked up directly and then through the full name with either prefix. For
        // "intosh" the names are "macintosh" and "x-mac-intosh", and for the empty rest they are
        // "mac" and "x-mac-"; the three answers must agree.
        EXPECT_EQ(macEncoding(rest), c.charset) << rest.toStdString();
        EXPECT_EQ(charset2CFStringEncoding(QStringLiteral("mac") + rest), c.charset) << rest.toStdString();
        EXPECT_EQ(charset2CFStringEncoding(QStringLiteral("x-mac-") + rest), c.charset) << rest.toStdString();
    }
}

// Goes one step further than the tests above, from the name to the encoding used for decoding, and
// checks which failures are logged. The value expected for "koi8-r" is 0x0A02 with bit 31 set; an
// encoding with a constant of its own, like Shift JIS, must come back as that constant instead.
TEST_F(CharacterSets, NamesToStringEncodingsAndTheLog) {
    struct Case {
        const char* name;
        TextEncoding encoding;
    } cases[] = {
        {"utf-8", TextEncodings::UTF8},
        {"iso-8859-1", TextEncodings::ISOLatin1},
        {"Shift_JIS", TextEncodings::ShiftJIS},  // directly, not the registry number with bit 31
        {"windows-1251", TextEncodings::WindowsCP1251},
        {"windows-1250", TextEncodings::WindowsCP1250},
        {"macintosh", TextEncodings::MacOSRoman},
        {"euc-jp", TextEncodings::JapaneseEUC},
        {"iso-2022-jp", TextEncodings::ISO2022JP},
        {"utf-16", TextEncodings::Unicode},
        {"utf-16le", TextEncodings::UTF16LittleEndian},
        {"koi8-r", 0x80000A02u},
        {"x-kam-cs", TextEncodings::Kamenicky},
        {"koi8-cs2", TextEncodings::KOI8CS2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(charset2NSStringEncoding(QString::fromLatin1(c.name)), c.encoding) << c.name;
        EXPECT_EQ(NSEncodingFromName(QString::fromLatin1(c.name)), c.encoding) << c.name;
    }
    // Checked before the failing names, so that a line logged for a good name can't hide among
    // those expected later.
    EXPECT_TRUE(logged.isEmpty());

    // These texts name no charset, so they give Invalid without a log line. Null and empty are
    // both listed, and "auto" is accepted in several spellings of its case.
    for (const QString& silent : {QString(), QStringLiteral(""), QStringLiteral("/"), QStringLiteral("0"),
                                  QStringLiteral("<"), QStringLiteral(">"), QStringLiteral("auto"),
                                  QStringLiteral("AUTO"), QStringLiteral("Auto")}) {
        EXPECT_EQ(charset2NSStringEncoding(silent), TextEncodings::Invalid);
    }
    EXPECT_TRUE(logged.isEmpty()) << logged.join(u'|').toStdString();

    // Unknown, and known but without a converter here: logged with the name as given.
    EXPECT_EQ(charset2NSStringEncoding(QStringLiteral("foo")), TextEncodings::Invalid);
    // The tests above give this name a charset number, 4, so the failure here is in the step from
    // number to encoding and not in the lookup of the name.
    EXPECT_EQ(charset2NSStringEncoding(QStringLiteral("x-mac-arabic")), TextEncodings::Invalid);
    EXPECT_EQ(charset2NSStringEncoding(QStringLiteral("iso-2022-jp-3")), TextEncodings::Invalid);
    // The lines must come in the order of the calls, one for each; a second report of the same
    // failure would break the comparison.
    EXPECT_EQ(logged, (QStringList{QStringLiteral("Unknown/Unsupported encoding: foo"),
                                   QStringLiteral("Unknown/Unsupported encoding: x-mac-arabic"),
                                   QStringLiteral("Unknown/Unsupported encoding: iso-2022-jp-3")}));
    // A name from a page can't forge log lines or flood the log.
    logged.clear();
    // The name has 12 + 5000 units and a line feed as its second one. One line may come out of it,
    // with the line feed written as a backslash and an "n", and with the length cut to fewer than
    // 1100 units.
    charset2NSStringEncoding(QStringLiteral("x\nFake: line") + QString(5000, u'y'));
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].startsWith(QStringLiteral("Unknown/Unsupported encoding: x\\nFake: line")));
    EXPECT_FALSE(logged[0].contains(u'\n'));
    EXPECT_LT(logged[0].size(), 1100);
}

// Follows a parameter from the header text to its value and on to an encoding. A value ends at the
// next ";" and loses the quotes around it, while blanks inside it stay: "a; NAME=x y; b=c" gives
// "x y".
TEST_F(CharacterSets, HeaderParameters) {
    EXPECT_EQ(defaultURLEncoding(QStringLiteral("text/html; charset=iso-8859-1")), TextEncodings::ISOLatin1);
    EXPECT_EQ(defaultURLEncoding(QStringLiteral("text/html")), TextEncodings::UTF8);
    // The charset "koi8-r" has an encoding, as the test above shows, and still the answer is
    // UTF-8. For this function UTF-8 is the fallback for more than missing or unknown names.
    EXPECT_EQ(defaultURLEncoding(QStringLiteral("text/html; charset=koi8-r")), TextEncodings::UTF8);
    EXPECT_EQ(headerEncoding(QStringLiteral("text/html;charset=\"windows-1251\"")), TextEncodings::WindowsCP1251);
    EXPECT_EQ(headerCharset(QStringLiteral("text/html; CharSet='utf-8'; x=y")), QStringLiteral("utf-8"));
    EXPECT_EQ(headerCharset(QStringLiteral("text/html; charset=utf-8;q")), QStringLiteral("utf-8"));
    // A header without the parameter gives null, unlike markupCharset below, which answers with an
    // empty string that is not null.
    EXPECT_TRUE(headerCharset(QStringLiteral("text/html")).isNull());
    EXPECT_EQ(headerRefresh(QStringLiteral("5; URL=page.html")), QStringLiteral("page.html"));
    EXPECT_EQ(headerRefresh(QStringLiteral("0;url='a b.html'")), QStringLiteral("a b.html"));
    EXPECT_EQ(headerFieldNamed(QStringLiteral("a; NAME=x y; b=c"), QStringLiteral("NAME")), QStringLiteral("x y"));
    EXPECT_EQ(headerFieldNamed(QStringLiteral("NAME=\"q\""), QStringLiteral("NAME"), u'"'), QStringLiteral("q"));
    // A null or empty field name finds nothing, even though the header does hold a field.
    EXPECT_TRUE(headerFieldNamed(QStringLiteral("NAME=x"), QString()).isNull());
    EXPECT_TRUE(headerFieldNamed(QStringLiteral("NAME=x"), QStringLiteral("")).isNull());
    EXPECT_TRUE(equalStrings(QStringLiteral("a"), QStringLiteral("a")));
    EXPECT_FALSE(equalStrings(QStringLiteral("a"), QStringLiteral("A")));
    // Null equals nothing, not even another null, so two missing values do not count as a match.
    // The next line holds the same for empty against null.
    EXPECT_FALSE(equalStrings(QString(), QString()));
    EXPECT_FALSE(equalStrings(QStringLiteral(""), QString()));
}

// The name is looked for in an XML declaration first and then in META tags in front of the body; a
// tag inside a comment or after a BODY tag is ignored. The first tag that names a charset wins:
// with "a" and "b" declared in turn the answer is "a".
TEST_F(CharacterSets, DeclaredCharset) {
    struct Case {
        const char* markup;
        const char* charset;
        // Start and length of the tag that holds the name, counted in the markup as written. In
        // "<meta name=x content=y><meta charset=b>" the first tag has 23 units and no charset, and
        // the second has 16, which gives {23, 16}. References are decoded for the name but not for
        // the range, so the tag with two "&quot;" keeps its 33 units.
        Range range;
    } cases[] = {
        {"<html><head><meta http-equiv=Content-Type content='text/html; charset=windows-1250'>", "windows-1250",
         {12, 72}},
        {"<meta charset=utf-8>", "utf-8", {0, 20}},
        {"<META CHARSET=\"UTF-8\">", "UTF-8", {0, 22}},
        {"<html><body><meta charset=utf-8>", "", NotFoundRange},
        {"<p>x</p></BODY><meta charset=utf-8>", "", NotFoundRange},
        {"<?xml version='1.0' encoding='ISO-8859-2'?><meta charset=utf-8>", "ISO-8859-2", {0, 43}},
        {"<?XML encoding=\"koi8-r\"?>", "koi8-r", {0, 25}},
        {"<?xml version='1.0'?><meta charset=utf-8>", "utf-8", {21, 20}},
        {"<xml encoding='koi8-r'><meta charset=x>", "x", {23, 16}},
        {"<meta charset=a><meta charset=b>", "a", {0, 16}},
        {"<meta name=x content=y><meta charset=b>", "b", {23, 16}},
        {"<meta content='text/html; charset=koi8&#45r'>", "koi8-r", {0, 45}},
        {"<meta content='text/html; charset=utf&#45;8'>", "utf-", {0, 45}},  // the ";" ends the parameter
        {"<meta charset=&quot;koi8-r&quot;>", "\"koi8-r\"", {0, 33}},
        {"<meta a=b>", "", NotFoundRange},            // shorter than 13 units
        {"</meta charset=utf-8>", "", NotFoundRange},  // not an opening tag
        {"<!-- <meta charset=utf-8> -->", "", NotFoundRange},
        {"no markup", "", NotFoundRange},
        {"", "", NotFoundRange},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markup);
        const QString markup = QString::fromLatin1(c.markup);
        const QString charset = markupCharset(markup);
        // The comparison below can't tell null from empty, as QString treats the two as equal, so
        // the rule that a page without a declaration gives a string that is not null needs its own
        // check.
        EXPECT_FALSE(charset.isNull());
        EXPECT_EQ(charset, QString::fromLatin1(c.charset));
        EXPECT_EQ(markupCharsetRange(markup), c.range);
    }
    EXPECT_EQ(markupEncoding(QStringLiteral("<meta charset=iso-8859-1>")), TextEncodings::ISOLatin1);
    EXPECT_EQ(markupEncoding(QStringLiteral("<p>")), TextEncodings::Invalid);
    // A page without a declaration passes an empty name on, which is one of the silent ones, so no
    // line is logged for it.
    EXPECT_TRUE(logged.isEmpty());

    // The W3C pages, read as 8-bit text.
    for (const char* page : {"meta-charset-attribute.html", "meta-content-attribute.html",
                             "UTF-8-BOM-vs-meta-charset.html", "UTF-8-BOM-vs-meta-content.html"}) {
        // Two of these pages start with a UTF-8 byte-order mark. Read as Latin-1 it becomes three
        // ordinary units before the markup, and the declaration behind it must still be found;
        // giving the mark its rank is left to the decoder.
        EXPECT_EQ(markupCharset(decodeLatin1(fileBytes(charsetPages + QLatin1StringView(page)))),
                  QStringLiteral("iso-8859-15"))
            << page;
    }
    EXPECT_EQ(markupCharset(decodeLatin1(fileBytes(charsetPages + "No-encoding-declaration.html"))), emptyString);
}

// The declaration inside the text chooses the encoding of the bytes, and what that encoding can't
// hold is written as a reference. The euro sign, U+20AC, becomes "&#8364;" in Latin-1 but needs no
// reference in UTF-8. In KOI8-CS2 even "$" is written as "&#36;", because the byte 0x24 means
// U+00A4 there, as the decoding test below shows.
TEST_F(CharacterSets, MarkupWrittenInItsDeclaredEncoding) {
    struct Case {
        QString text;
        QByteArray bytes;
        TextEncoding encoding;
    } cases[] = {
        {QStringLiteral("<meta charset=iso-8859-1>\u00E9\u20AC"), "<meta charset=iso-8859-1>\xE9&#8364;",
         TextEncodings::ISOLatin1},
        {QStringLiteral("<meta charset=utf-8>\u00E9\U0001F600"), "<meta charset=utf-8>\xC3\xA9\xF0\x9F\x98\x80",
         TextEncodings::UTF8},
        {QStringLiteral("<meta charset=shift_jis>\u3042\u00E9"), "<meta charset=shift_jis>\x82\xA0&#233;",
         TextEncodings::ShiftJIS},
        // No declaration, or one without a converter: references in ASCII.
        {QStringLiteral("\u00E9<b>\u0100"), "&eacute;<b>&#256;", TextEncodings::ASCII},
        {QStringLiteral("<meta charset=x-mac-hebrew>\u05D0"), "<meta charset=x-mac-hebrew>&#1488;",
         TextEncodings::ASCII},
        {QStringLiteral(""), "", TextEncodings::ASCII},
        // The private encodings through their own tables.
        {QStringLiteral("<meta charset=koi8-cs2>\u00E1$\u20AC"), "<meta charset=koi8-cs2>\xC1&#36;&#8364;",
         TextEncodings::KOI8CS2},
        {QStringLiteral("<meta charset=kamcs>\u010D"), "<meta charset=kamcs>\x87", TextEncodings::Kamenicky},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Set to 0, which no row expects, so that a call that leaves the variable alone is
        // noticed.
        TextEncoding encoding = 0;
        EXPECT_EQ(markupData(c.text, &encoding), c.bytes);
        EXPECT_EQ(encoding, c.encoding);
        // The second argument may be left out, and the bytes must not depend on it.
        EXPECT_EQ(markupData(c.text), c.bytes);
    }
    // There are two lines because the loop writes each text twice and one row declares a charset
    // without a converter. The rows without a declaration add nothing.
    EXPECT_EQ(logged, QStringList(2, QStringLiteral("Unknown/Unsupported encoding: x-mac-hebrew")));
}

// Shows what wins when the sources of an encoding disagree. A byte-order mark comes first.
// Otherwise a declaration beats the default, but it does not simply beat a name from outside. The
// bytes E9 74 E9 named windows-1252 read without a fault, while the declared UTF-8 would give two
// U+FFFD, so the named reading stays. The same bytes without a name are read as declared, bad
// units included.
TEST_F(CharacterSets, DecodingCascade) {
    // An empty Url: the decoding in this test has no address to go by.
    const Url none;
    struct Case {
        const char* what;
        // Data with zero bytes needs an explicit length, as a plain literal would end at the first
        // of them: 22 units of UTF-16 make 44 bytes. Some literals are split to end an escape.
        // Joined, "\xFF" would take the "b" behind it as a further hex digit, and "\0" would merge
        // with the "6" into one octal escape.
        QByteArray data;
        const char* name;  // nullptr: none
        TextEncoding defaultEncoding;
        QString text;
    } cases[] = {
        {"empty", "", nullptr, TextEncodings::UTF8, QStringLiteral("")},
        {"declares UTF-8, read first as Latin-1", "<meta charset=utf-8>\xC3\xA9", nullptr, TextEncodings::ISOLatin1,
         QStringLiteral("<meta charset=utf-8>\u00E9")},
        {"named UTF-8, declares Latin-1: the longer single-byte reading loses",
         "<meta charset=iso-8859-1>\xC3\xA9", "utf-8", TextEncodings::ISOLatin1,
         QStringLiteral("<meta charset=iso-8859-1>\u00E9")},
        {"declared Latin-1 wins over the default", "<meta charset=iso-8859-1>\xC3\xA9", nullptr, TextEncodings::UTF8,
         QStringLiteral("<meta charset=iso-8859-1>\u00C3\u00A9")},
        {"a bad byte costs one unit, not the rest of the page", "<meta charset=utf-8>a\xFF" "b\xC3\xA9", nullptr,
         TextEncodings::UTF8, QStringLiteral("<meta charset=utf-8>a\uFFFDb\u00E9")},
        {"named, the declared reading has more bad units: the named one stays",
         "<meta charset=utf-8>\xE9t\xE9", "windows-1252", TextEncodings::UTF8,
         QStringLiteral("<meta charset=utf-8>\u00E9t\u00E9")},
        {"not named: the declared reading wins even with bad units", "<meta charset=utf-8>\xE9t\xE9", nullptr,
         TextEncodings::WindowsCP1252, QStringLiteral("<meta charset=utf-8>\uFFFDt\uFFFD")},
        {"declares windows-1251", "<meta charset=windows-1251>\xCF\xF0\xE8", nullptr, TextEncodings::ISOLatin1,
         QStringLiteral("<meta charset=windows-1251>\u041F\u0440\u0438")},
        {"declares Big5", "<meta charset=big5>\xA4\xA4", nullptr, TextEncodings::ISOLatin1,
         QStringLiteral("<meta charset=big5>\u4E2D")},
        {"a UTF-8 byte-order mark outranks the declaration", "\xEF\xBB\xBF<meta charset=iso-8859-15>\xC3\xA9",
         "iso-8859-1", TextEncodings::ISOLatin1, QStringLiteral("<meta charset=iso-8859-15>\u00E9")},
        {"a UTF-16LE byte-order mark", QByteArray("\xFF\xFE<\0p\0>\0\xE9\0", 10), nullptr, TextEncodings::UTF8,
         QStringLiteral("<p>\u00E9")},
        {"a UTF-16BE byte-order mark", QByteArray("\xFE\xFF\0<\0p\0>\0\xE9", 10), "koi8-r", TextEncodings::UTF8,
         QStringLiteral("<p>\u00E9")},
        {"an 8-bit page that says utf-16 is UTF-8", "<meta charset=utf-16>\xC3\xA9", nullptr,
         TextEncodings::ISOLatin1, QStringLiteral("<meta charset=utf-16>\u00E9")},
        {"named utf-16le, declaring utf-16", QByteArray("<\0m\0e\0t\0a\0 \0c\0h\0a\0r\0s\0e\0t\0=\0u\0t\0f\0-\0001\0"
                                                        "6\0>\0\xE9\0", 44),
         "utf-16le", TextEncodings::ISOLatin1, QStringLiteral("<meta charset=utf-16>\u00E9")},
        {"iso-2022-kr is Korean", "<meta charset=iso-2022-kr>\x1B$)C\x0E\x30\x21\x0F", nullptr,
         TextEncodings::ISOLatin1, QStringLiteral("<meta charset=iso-2022-kr>\uAC00")},
        {"an HZ page", "<meta charset=hz-gb-2312>~{VP~}", nullptr, TextEncodings::ISOLatin1,
         QStringLiteral("<meta charset=hz-gb-2312>\u4E2D")},
        {"declared Kamenicky", "<meta charset=x-kam-cs>\x87\x9F", nullptr, TextEncodings::ISOLatin1,
         QStringLiteral("<meta charset=x-kam-cs>\u010D\u0165")},
        {"named KOI8-CS2", "$\xC1\xA1", "koi8-cs2", TextEncodings::UTF8, QStringLiteral("\u00A4\u00E1\uFFFD")},
        {"an unknown name falls back on the default", "\xE9", "foo", TextEncodings::ISOLatin1,
         QStringLiteral("\u00E9")},
        {"no usable default and no name", "abc", nullptr, 0, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No name has to arrive as a null string, which is not the same input as an empty name.
        const QString name = c.name ? QString::fromLatin1(c.name) : QString();
        const QString text = stringWithMarkupData(c.data, name, c.defaultEncoding, none);
        // Qt counts a null string equal to an empty one, so the comparison below would accept null
        // for the "empty" row. Only the row without a usable default and name expects null.
        EXPECT_EQ(text.isNull(), c.text.isNull());
        EXPECT_EQ(text, c.text);
    }
    // One line for the whole table: "foo" is the only name in it, given or declared, that is
    // unknown.
    EXPECT_EQ(logged, QStringList{QStringLiteral("Unknown/Unsupported encoding: foo")});
    // Empty data, even from a null QByteArray, is a valid empty page and not a failure.
    EXPECT_FALSE(stringWithMarkupData(QByteArray(), TextEncodings::UTF8).isNull());
    // The name may also be a complete header value. Its charset is used in place of the default:
    // read as UTF-8, the bytes E9 would be bad.
    EXPECT_EQ(stringWithMarkupData(QByteArray("\xE9t\xE9"), QStringLiteral("text/html; charset=ISO-8859-1"),
                                   TextEncodings::UTF8),
              QStringLiteral("\u00E9t\u00E9"));
}

TEST_F(CharacterSets, W3CPages) {
    // The test class is the UTF-8 bytes of "ýäè"; read as Latin-9 they give six characters.
    const QString latin9 = QStringLiteral("class='\u00C3\u0153\u00C3\u20AC\u00C3\u0161'");
    // The bytes are C3 BD C3 A4 C3 A8. UTF-8 joins them in pairs to U+00FD, U+00E4 and U+00E8;
    // Latin-9 takes them one by one and turns BD, A4 and A8 into U+0153, U+20AC and U+0161. Each
    // text therefore shows which way a page was read.
    const QString utf8 = QStringLiteral("class='\u00FD\u00E4\u00E8'");
    // Two different defaults must give the same text, which proves that the declaration or the
    // mark decided.
    for (TextEncoding defaultEncoding : {TextEncodings::ISOLatin1, TextEncodings::UTF8}) {
        for (const char* page : {"meta-charset-attribute.html", "meta-content-attribute.html"}) {
            const QString text = stringWithMarkupData(fileBytes(charsetPages + QLatin1StringView(page)),
                                                      defaultEncoding);
            EXPECT_TRUE(text.contains(latin9)) << page;
        }
        // The byte-order mark decides; the UTF-16 pages hold the six characters themselves.
        struct Marked {
            const char* page;
            // A reference to one of the two strings above, which stay in scope for as long as the
            // array is used.
            const QString& testClass;
        } marked[] = {{"UTF-8-BOM-vs-meta-charset.html", utf8},
                      {"UTF-8-BOM-vs-meta-content.html", utf8},
                      {"UTF-16LE-BOM.html", latin9},
                      {"UTF-16BE-BOM.html", latin9}};
        for (const Marked& m : marked) {
            const QString text = stringWithMarkupData(fileBytes(charsetPages + QLatin1StringView(m.page)),
                                                      defaultEncoding);
            EXPECT_TRUE(text.contains(m.testClass)) << m.page;
            // The text has to begin with the markup itself, so a byte-order mark must not be left
            // in it as a first unit.
            EXPECT_TRUE(text.startsWith(QStringLiteral("<!DOCTYPE html>"))) << m.page;
        }
    }
}

// Wraps each sample in a page that declares its charset and compares the result with the UTF-8
// twin unit by unit, so a single wrong character in a long text is enough to fail.
TEST_F(CharacterSets, TextsInManyEncodingsReadExactly) {
    struct Case {
        const char* encoded;
        const char* twin;
        const char* charset;
    } cases[] = {
        {"candide-windows-1252.txt", "candide-utf-8.txt", "windows-1252"},
        {"candide-gb18030.txt", "candide-utf-8.txt", "gb18030"},
        {"rashomon-euc-jp.txt", "rashomon-utf-8.txt", "euc-jp"},
        {"rashomon-iso-2022-jp.txt", "rashomon-utf-8.txt", "iso-2022-jp"},
        {"rashomon-shift-jis.txt", "rashomon-utf-8.txt", "shift_jis"},
        {"sunzi-bingfa-gb-levels-1-and-2-hz-gb2312.txt", "sunzi-bingfa-gb-levels-1-and-2-utf-8.txt", "hz-gb-2312"},
        {"sunzi-bingfa-simplified-gbk.txt", "sunzi-bingfa-simplified-utf-8.txt", "gbk"},
        {"sunzi-bingfa-traditional-big5.txt", "sunzi-bingfa-traditional-utf-8.txt", "big5"},
        {"unsu-joh-eun-nal-euc-kr.txt", "unsu-joh-eun-nal-utf-8.txt", "euc-kr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoded);
        const QString twin = QString::fromUtf8(fileBytes(encodedTexts + QLatin1StringView(c.twin)));
        // Stops at an unreadable twin, since comparing with an empty text would prove nothing
        // about the decoder.
        ASSERT_FALSE(twin.isEmpty());
        // The head is plain ASCII, which the encodings in the table share, so the declaration can
        // be read before the encoding is known.
        const QByteArray head = QByteArray("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=") +
                                c.charset + "\"></head><body>\n";
        const QByteArray page = head + fileBytes(encodedTexts + QLatin1StringView(c.encoded)) + "\n</body></html>";
        // With no name and Latin-1 as the default, the right text can come only from the
        // declaration: a missed one would turn each byte into a character of its own.
        const QString text = stringWithMarkupData(page, QString(), TextEncodings::ISOLatin1, Url());
        EXPECT_EQ(text, QString::fromLatin1(head) + twin + QStringLiteral("\n</body></html>"));
    }
    // Without a byte-order mark no declaration can be found in UTF-16: the name decides.
    const QString candide = QString::fromUtf8(fileBytes(encodedTexts + "candide-utf-8.txt"));
    EXPECT_EQ(stringWithMarkupData(fileBytes(encodedTexts + "candide-utf-16le.txt"), QStringLiteral("utf-16le"),
                                   TextEncodings::ISOLatin1, Url()),
              candide);
    EXPECT_TRUE(logged.isEmpty());
}

TEST_F(CharacterSets, PrivateTablesAgreeWithRecode) {
    // Every byte but the line feed, each on a line of its own, through recode to UTF-16:
    // a byte recode leaves undefined gives an empty line.
    QByteArray input;
    for (int b = 0; b < 256; ++b) {
        // The line feed is left out because it separates the others: with 255 bytes on lines of
        // their own the input has 510 bytes. The separate lines keep an undefined byte visible as
        // a gap instead of letting the rest move up.
        if (b != '\n') input.append(static_cast<char>(b)).append('\n');
    }
    struct Table {
        const char* recodeName;
        QString (*decode)(const QByteArray&);
        // How many bytes the charset leaves undefined. The count is fixed so that lines missing
        // from recode's output can't pass for undefined bytes.
        int undefined;
    } tables[] = {{"KEYBCS2", initWithKamenickyData, 0}, {"KOI-8_CS2", initWithKoi8cs2Data, 12}};
    for (const Table& t : tables) {
        SCOPED_TRACE(t.recodeName);
        QProcess recode;
        // The option -f makes recode go on although some bytes can't be converted.
        recode.start(QStringLiteral("recode"), {QStringLiteral("-f"), QLatin1StringView(t.recodeName) + "..UTF-16BE"});
        ASSERT_TRUE(recode.waitForStarted()) << "recode is missing (run scripts/install-deps)";
        recode.write(input);
        // Closing the channel tells recode that the input has ended. Without it the program would
        // wait for more, and waitForFinished would run into its time limit.
        recode.closeWriteChannel();
        ASSERT_TRUE(recode.waitForFinished());
        const QByteArray out = recode.readAllStandardOutput();
        const QString theirs = decodeText(out, Encoding::UTF16BE);
        const QStringList lines = theirs.split(u'\n');
        ASSERT_EQ(lines.size(), 256);  // 255 lines and the empty rest
        int undefined = 0, line = 0;
        for (int b = 0; b < 256; ++b) {
            const QString ours = t.decode(QByteArray(1, static_cast<char>(b)));
            // A byte must give exactly one unit, defined or not, or the comparison of single
            // characters below would mean nothing.
            ASSERT_EQ(ours.size(), 1);
            if (b == '\n') {
                EXPECT_EQ(ours, QStringLiteral("\n"));
                continue;
            }
            const QString& expected = lines[line++];
            if (expected.isEmpty()) {
                ++undefined;
                // Where recode has nothing, our table must say so with U+FFFD and not drop the
                // byte or pass it through.
                EXPECT_EQ(ours, QString(QChar(0xFFFD))) << b;
            } else {
                EXPECT_EQ(ours, expected) << b;
            }
        }
        EXPECT_EQ(undefined, t.undefined);
    }
    EXPECT_EQ(initWithKamenickyData(QByteArray()), emptyString);
    // Only the private encodings have a table here; another one gives null, even for plain ASCII
    // text.
    EXPECT_TRUE(decodePrivateText("a", TextEncodings::UTF8).isNull());
}

// Reads pages and property lists from disk. Unlike the decoding of bytes above, a file that does
// not fit its encoding can give no string at all: the byte E9 with UTF-8 as the default gives
// null, not U+FFFD. Property lists come back as XML text.
TEST_F(CharacterSets, MarkupFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto write = [&](const char* name, const QByteArray& bytes) {
        const QString path = dir.filePath(QLatin1StringView(name));
        QFile file(path);
        // The && writes only after the file has opened. The file is closed when the lambda
        // returns, which also flushes it, so the reader finds the complete bytes.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        return path;
    };
    const QByteArray xmlList = xmlDataFromPropertyList(QVariantMap{{QStringLiteral("Name"), QStringLiteral("\u00E9")}});
    // A binary list: the dictionary {"A": "b"}.
    const QByteArray binaryList = QByteArray::fromHex(
        "62706c6973743030d1010251415162080b0d000000000000010100000000000000030000000000000000000000000000000f");
    // "binary.dat" shows that a binary list is recognized without the ending "plist", and
    // "broken.plist" that this ending does not keep markup from being read as markup. A declared
    // UTF-8 that does not hold is replaced by Mac OS Roman, where the byte 8E is U+00E9.
    struct Case {
        const char* name;
        QByteArray bytes;
        TextEncoding defaultEncoding;
        QString text;  // null: no string
    } cases[] = {
        {"page.html", "<meta charset=utf-8>\xC3\xA9", TextEncodings::ISOLatin1,
         QStringLiteral("<meta charset=utf-8>\u00E9")},
        {"plain.html", "<p>\xE9", TextEncodings::ISOLatin1, QStringLiteral("<p>\u00E9")},
        // Declared UTF-8 but not UTF-8: Mac OS Roman.
        {"roman.html", "<meta charset=utf-8>\x8E", TextEncodings::ISOLatin1, QStringLiteral("<meta charset=utf-8>\u00E9")},
        {"bad.html", "<p>\xE9", TextEncodings::UTF8, QString()},
        {"bom.html", "\xEF\xBB\xBF<meta charset=iso-8859-1>\xC3\xA9", TextEncodings::ISOLatin1,
         QStringLiteral("<meta charset=iso-8859-1>\u00E9")},
        {"kam.html", "<meta charset=kamcs>\x87", TextEncodings::ISOLatin1, QStringLiteral("<meta charset=kamcs>\u010D")},
        {"list.plist", xmlList, TextEncodings::ISOLatin1, QString::fromUtf8(xmlList)},
        {"binary.dat", binaryList, TextEncodings::ISOLatin1,
         QString::fromUtf8(xmlDataFromPropertyList(QVariantMap{{QStringLiteral("A"), QStringLiteral("b")}}))},
        {"broken.plist", "<p>\xE9", TextEncodings::ISOLatin1, QStringLiteral("<p>\u00E9")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = stringWithMarkupContentsOfFile(write(c.name, c.bytes), c.defaultEncoding);
        // Null means that there is no string, and the comparison alone would take an empty text
        // for it.
        EXPECT_EQ(text.isNull(), c.text.isNull());
        EXPECT_EQ(text, c.text);
    }
    EXPECT_TRUE(stringWithMarkupContentsOfFile(QString(), TextEncodings::UTF8).isNull());
    EXPECT_TRUE(stringWithMarkupContentsOfFile(dir.filePath(QStringLiteral("missing.html")), TextEncodings::UTF8).isNull());
    // A directory exists at its path but has no contents to read, so it counts as missing.
    EXPECT_TRUE(stringWithMarkupContentsOfFile(dir.path(), TextEncodings::UTF8).isNull());
    // A pipe or a device is no markup file: nothing, at once (in a child, which a hang fails).
    for (const testsupport::Planted planted : {testsupport::Planted::Pipe, testsupport::Planted::LinkToDevice}) {
        SCOPED_TRACE(testsupport::describe(planted));
        const QString path = dir.filePath(QStringLiteral("planted.html"));
        // Both rounds use the same path, so what the first one planted has to go before the
        // second. In the first round there is nothing to remove, and the result is not looked at.
        QFile::remove(path);
        ASSERT_TRUE(testsupport::plant(planted, path, dir.path()));
        // Opening a pipe without a writer can block for good, so the call runs in a child process.
        // The answer travels back as bytes, which is why the null test is turned into a word
        // there.
        const std::optional<QByteArray> answer = testsupport::answerInChild([&] {
            return QByteArray(stringWithMarkupContentsOfFile(path, TextEncodings::UTF8).isNull() ? "nothing" : "text");
        });
        // No answer means that the child did not finish; the check has to stop the test before the
        // empty optional is read.
        ASSERT_TRUE(answer.has_value()) << "the read did not end";
        EXPECT_EQ(*answer, "nothing");
    }
}
