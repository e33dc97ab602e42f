#include "markup/PlainText.h"
#include "platform/Log.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace orvel;

namespace plain_text_test {

// The switches of the full preset, as bits.
enum Flags : unsigned {
    Entities = 1,
    StdEntities = 2,
    NonUmlauted = 4,
    Reformat = 8,
    OnlyBody = 16,
    RemoveJunk = 32,
    GoogleTags = 64,
    ImageAlts = 128,
    Default = Entities | StdEntities | ImageAlts,  // stringByConvertingHtml2PlainText
};

QString text(const char16_t* literal) { return QStringView(literal).toString(); }

QString convert(const QString& html, unsigned flags, bool* junk = nullptr) {
    return stringByConvertingHtml2PlainTextEntities(html, flags & Entities, flags & StdEntities, flags & NonUmlauted,
                                                    flags & Reformat, flags & OnlyBody, flags & RemoveJunk, junk,
                                                    flags & GoogleTags, flags & ImageAlts);
}

bool isSame(const QString& a, const QString& b) { return a.constData() == b.constData(); }

struct Case {
    const char16_t* html;
    const char16_t* expected;
    unsigned flags = Default;
};

void expectCases(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        const QString html = text(c.html);
        EXPECT_EQ(convert(html, c.flags), text(c.expected)) << html.toStdString() << " flags " << c.flags;
    }
}

QString repeated(char16_t unit, qsizetype count) { return QString(count, QChar(unit)); }

// Forwards to a handler through the function-pointer contract, so the core runs it as
// any other handler instead of inlined.
XmlTagHandler forwardedHandler = nullptr;
bool forwarding(const QString& string, unichar* characters, qsizetype nameLocation, qsizetype nameLength,
                qsizetype tagLocation, qsizetype tagLength, qsizetype textLocation, XmlTokenKind kind, void* context) {
    return forwardedHandler(string, characters, nameLocation, nameLength, tagLocation, tagLength, textLocation, kind,
                            context);
}

TEST(PlainText, BreaksAndSpaces) {
    expectCases({
        {u"Hello<p>World", u"Hello\n\nWorld"},
        {u"a<p><p>b", u"a\n\nb"},
        {u"a<br><br>b", u"a\nb"},
        {u"a<li>b<dd>c<ul>d", u"a\nb\nc\nd"},
        {u"a<h1>T</h1>b<hr>c", u"a\n\nT\n\nb\n\nc"},
        {u"a<blockquote>q</BLOCKQUOTE>b", u"a\n\nq\n\nb"},
        // Collapsing: white runs become one space, and a block break owes no space.
        {u"a  \n b", u"a b"},
        {u"x <i>y", u"x y"},
        {u"x<i> y", u"x y"},
        {u"x<i>y", u"xy"},
        {u"a<p> b", u"a\n\nb"},
        {u"  lead", u"lead"},
        {u"a<a href=x>link</a>b", u"a link b"},
        {u"a<code>c</code>d", u"a c d"},
        {u"a<input type=text>b", u"a b"},
        // A table row after text: the row's break, then cells separated by one space.
        {u"x<tr><td>a<td>b</tr>", u"x\na b\n"},
        {u"x<table><tr><th>a</th><th>b</th></tr></table>y", u"x\n\na b \n\ny"},
        // The break step comes first: a TABLE after text gets one paragraph break.
        {u"a<table>b", u"a\n\nb"},
        // Names other than the six compared through the upper-case table need ASCII letters.
        {u"a<d\u0131v>b", u"ab"},
    });
}

TEST(PlainText, EntitiesInTextRuns) {
    expectCases({
        {u"caf&eacute; &lt;b&gt; &#233;&nbsp;x", u"caf\u00E9 <b> \u00E9 x"},
        {u"caf&eacute; caf\u00E9", u"cafe cafe", Default | NonUmlauted},
        // The four standard references alone: the upper-case and other named ones stay,
        // and "&lt;a;" keeps its "&" (the ";" five places on asks for "&quot;").
        {u"&quot;&amp;&lt;&gt; &QUOT; &nbsp; &lt;a; &eacute;", u"\"&<> &QUOT; &nbsp; &lt;a; &eacute;",
         StdEntities},
        {u"&lt;", u"<", StdEntities},
        {u"&lt;&gt;", u"&lt;&gt;", 0},
        // Every reference but the four standard ones.
        {u"&lt;&eacute;&nbsp;", u"&lt;\u00E9", Entities},
        // Runs of three units or fewer are not decoded.
        {u"&lt<b>x", u"&ltx"},
    });
}

TEST(PlainText, Preformatted) {
    expectCases({
        // Reformatted: wrapped lines rejoin, "-" lines and paragraphs stay, a final break goes.
        {u"x<pre>one\ntwo</pre>", u"x\n\none two\n\n", Default | Reformat},
        {u"x<pre>one\n-two\n/three\n four</pre>", u"x\n\none\n-two\n/three\n four\n\n", Default | Reformat},
        {u"x<pre>one\n\n\ntwo</pre>", u"x\n\none\n\ntwo\n\n", Default | Reformat},
        {u"x<pre>one\n</pre>", u"x\n\none\n\n", Default | Reformat},
        {u"x<pre>one\r\ntwo\r\n\r\nthree</pre>", u"x\n\none two\n\nthree\n\n", Default | Reformat},
        {u"x<pre>a  \t b</pre>", u"x\n\na b\n\n", Default | Reformat},
        // The block ends in a paragraph break: the text after it is not glued to its last word.
        {u"x<pre>a</pre>b  c", u"x\n\na\n\nb c", Default | Reformat},
        {u"<pre>one two</pre>next", u"\n\none two\n\nnext", Default | Reformat},
        {u"<pre>one two</pre>next", u"\n\none two\n\nnext"},
        {u"<pre></pre>next", u"\n\nnext"},
        // Not reformatted: white runs collapse but are not trimmed; one at the end keeps its last unit,
        // and a line break there only lacks the second one.
        {u"x<pre>one\ntwo \n</pre>y", u"x\n\none two \n\ny"},
        {u"x<pre> one</pre>", u"x\n\n one\n\n"},
        {u"x<plaintext>a  b", u"x\n\na b"},
    });
}

TEST(PlainText, HiddenText) {
    expectCases({
        // display:none hides up to the next DIV tag, nested paragraphs included.
        {u"a<div style='display:none'>hidden<p>more</div>b", u"a\n\nb"},
        {u"a<div class=HIDDEN>hidden</div>b", u"a\n\nb"},
        {u"a<div style=\"visibility: hidden\">hidden</div>b", u"a\n\nb"},
        {u"a<div style='position:absolute; left:-2000px'>hidden</div>b", u"a\n\nb"},
        {u"a<div style='position:absolute; left:-1000px'>shown</div>b", u"a\n\nshown\n\nb"},
        // "Display:" is searched as written.
        {u"a<div style='Display:none'>shown</div>b", u"a\n\nshown\n\nb"},
        // Width 2 hides a DIV over 15 units; a DIV of 15 units never hides.
        {u"a<div width=2   >hidden</div>b", u"a\n\nb"},
        {u"a<div width=2  >shown</div>b", u"a\n\nshown\n\nb"},
        // OPTION text is dropped up to the next SELECT tag; "\u017F" is an S there.
        {u"a <select><option>one<option>two</select> b", u"a b"},
        {u"a <option>one<\u017Felect> b", u"a b"},
        {u"a <option>one</option> b", u"a b"},
        // Element flags are switches: an inner closing tag ends the outer element too.
        {u"a<marquee><marquee>x</marquee>y</marquee>b", u"ayb"},
        {u"a<textarea>t</textarea>b<iframe>f</iframe>c<noscript>n</noscript>d", u"abcd"},
        {u"a<noframes>n</noframes>b", u"ab"},
        // The FONT in the page's colour, or of 1 to 4 points, hides with removeJunk only.
        {u"<body bgcolor=#FFFFFF>a <font color=#ffffff>hidden</font> b", u"a b", Default | RemoveJunk},
        {u"<body bgcolor=#FFFFFF>a <font color=#ffffff>hidden</font> b", u"a hidden b"},
        {u"a <font style='font-size:3pt'>hidden</font> b", u"a b", Default | RemoveJunk},
        {u"a <font style='font-size:12pt'>shown</font> b", u"a shown b", Default | RemoveJunk},
        {u"a <font style='font-size:3 pt'>shown</font> b", u"a shown b", Default | RemoveJunk},
        {u"a <font style='font-size:\u01303pt'>hidden</font> b", u"a b", Default | RemoveJunk},
        {u"a <font size=1>shown</font> b", u"a shown b", Default | RemoveJunk},
        // The title is junk only with removeJunk.
        {u"<title>T</title>x", u"x", Default | RemoveJunk},
        {u"<title>T</title>x", u"Tx"},
    });
}

TEST(PlainText, IndexingComments) {
    const unsigned google = Default | GoogleTags;
    expectCases({
        {u"a <!--googleoff: index-->hidden<!--googleon: index--> b", u"a b", google},
        {u"a <!--googleoff: all-->hidden<!-- GOOGLEON: ALL --> b", u"a b", google},
        {u"a <!--googleoff: snippet-->shown<!--googleon: snippet--> b", u"a shown b", google},
        {u"a <!--googleoff: index-->shown<!--googleon: index--> b", u"a shown b"},
        // 18 units are never looked at; 19 are.
        {u"a <!-googleoff:all->shown b", u"a shown b", google},
        {u"a <!-googleoff: all->hidden<!--googleon: all--> b", u"a b", google},
        // Outside the body too.
        {u"<!--googleoff: index--><body>hidden<!--googleon: index--> b", u"b", google | OnlyBody},
        // A feed date is dropped while the comments count.
        {u"a <font class=feed_date>date</font> b", u"a b", google},
    });
}

TEST(PlainText, ImageAlternatives) {
    expectCases({
        {u"a<img alt='pic' src=x>b", u"a pic b"},
        {u"a<img title=t src=x>b", u"a t b"},
        {u"a<img alt='&lt;1&gt;' title=t>b", u"a <1> b"},
        {u"a<img src=x>b", u"a b"},
        {u"a<img alt='pic' src=x>b", u"ab", Entities | StdEntities},
    });
}

TEST(PlainText, OnlyBody) {
    const unsigned body = Default | OnlyBody;
    expectCases({
        {u"<html><head><title>Title</title></head><body>Hello</body></html>", u"Hello", body},
        // No BODY: the second pass converts the whole page, the title included.
        {u"<html><head><title>Title</title>\n</head>\nHello</html>", u"Title Hello", body},
        // A closing HEAD alone opens the body.
        {u"<title>T</title></head>Hello", u"Hello", body},
        // A NOSCRIPT between the HEAD and a frameset counts as body, but its text is not written.
        {u"<html><head><title>T</title></head><noscript>Enable scripts</noscript><frameset><frame src=a>"
         u"</frameset></html>",
         u"", body},
        // Inside the HEAD it only brings the depth back to 0.
        {u"<head><noscript>x</noscript></head><body>Hello</body>", u"Hello", body},
        // NOFRAMES text is never written, also when it holds a BODY.
        {u"<frameset></frameset><noframes><body>Text</body></noframes>", u"", body},
        {u"<frameset></frameset><noframes><body>Text</body></noframes>", u""},
        // After the BODY closes, nothing more is written.
        {u"<body>in</body>out", u"in", body},
    });
}

TEST(PlainText, AnswersThePageItself) {
    const QString empty = QString(u""_qs);
    EXPECT_TRUE(isSame(stringByConvertingHtml2PlainText(empty), empty));
    const QString null;
    EXPECT_TRUE(stringByConvertingHtml2PlainText(null).isNull());

    // The simplified preset writes each run verbatim after one space...
    EXPECT_EQ(stringByConvertingHtml2SimplifiedPlainText(u"<head><title>T</title></head><body>a<b>b</b></body>"_qs),
              u" a b"_qs);
    EXPECT_EQ(stringByConvertingHtml2SimplifiedPlainText(u"<body>x &amp;  y\n</body>"_qs), u" x &  y\n"_qs);
    EXPECT_EQ(stringByConvertingHtml2SimplifiedPlainText(u"a<b>b"_qs), u" a b"_qs);
    // ...and gives the page back when it holds no text at all.
    const QString noText = u"<html><body></body></html>"_qs;
    EXPECT_TRUE(isSame(stringByConvertingHtml2SimplifiedPlainText(noText), noText));

    bool junk = true;
    EXPECT_TRUE(isSame(convert(empty, Default | RemoveJunk, &junk), empty));
    EXPECT_FALSE(junk);
}

TEST(PlainText, JunkLimits) {
    struct JunkCase {
        QString html;
        QString expected;
        bool junk;
    } cases[] = {
        {"<p>" + repeated(u'a', 10000), repeated(u'a', 10000), false},
        {"x<p>" + repeated(u'a', 10001), "x\n\n", true},
        {"x<a href=y>" + repeated(u'a', 3500), "x " + repeated(u'a', 3500), false},
        {"x<a href=y>" + repeated(u'a', 3501), "x", true},
        // The limits count the units before decoding.
        {"x<p>" + repeated(u'a', 9990) + "&eacute;&eacute;", "x\n\n", true},
        // A line past 20,000 units goes whole, also what earlier runs wrote to it.
        {"start<p>" + repeated(u'a', 8000) + "<b>" + repeated(u'b', 8000) + "<b>" + repeated(u'c', 8000) + "<p>end",
         "start\n\n\n\nend", true},
        {"start<p>" + repeated(u'a', 8000) + "<br>" + repeated(u'b', 8000) + "<br>" + repeated(u'c', 8000),
         "start\n\n" + repeated(u'a', 8000) + "\n" + repeated(u'b', 8000) + "\n" + repeated(u'c', 8000), false},
        // Preformatted lines count too.
        {"x<pre>" + repeated(u'a', 20001) + "\n\nb", "x\n\n", true},
    };
    for (const JunkCase& c : cases) {
        bool junk = !c.junk;
        const QString result = convert(c.html, Default | Reformat | RemoveJunk, &junk);
        EXPECT_EQ(result.size(), c.expected.size()) << c.html.left(40).toStdString();
        EXPECT_EQ(result, c.expected) << c.html.left(40).toStdString();
        EXPECT_EQ(junk, c.junk) << c.html.left(40).toStdString();
    }
    // Without removeJunk nothing is dropped.
    EXPECT_EQ(convert("x<p>" + repeated(u'a', 10001), Default), "x\n\n" + repeated(u'a', 10001));
}

TEST(PlainText, KeywordStuffing) {
    const QString word = repeated(u'w', 20);
    auto words = [&](int count) {
        QStringList list;
        for (int i = 0; i < count; ++i) list << word;
        return list.join(u',');
    };
    auto invisible = [](const QString& run) {
        return "<body bgcolor=white>a <font color=WHITE>" + run + "</font> b";
    };
    struct StuffingCase {
        QString run;
        bool junk;
    } cases[] = {
        {words(6), true},  // 120 letters, 5 separators
        {words(5), false},  // 4 separators
        {" " + words(6) + " ", true},
        {words(6).replace(u',', u"&amp;"_qs), true},  // decoded before counting
    };
    for (const StuffingCase& c : cases) {
        bool junk = !c.junk;
        EXPECT_EQ(convert(invisible(c.run), Default | RemoveJunk, &junk), u"a b"_qs);
        EXPECT_EQ(junk, c.junk) << c.run.toStdString();
    }
    // Visible text is never stuffing.
    bool junk = true;
    convert("a " + words(6) + " b", Default | RemoveJunk, &junk);
    EXPECT_FALSE(junk);
}

// The conversions read the page where it is: the references they decode, in text
// runs, invisible runs and image texts, never reach the page itself.
TEST(PlainText, ThePageStaysAsItIs) {
    const QString stuffing = QStringLiteral("wwwwwwwwwwwwwwwwwwww&amp;").repeated(6);
    const QString pages[] = {
        u"caf&eacute; &lt;b&gt; &#233;&nbsp;x<p>&quot;a&quot;<img alt='&amp;i&#233;'><img title=\"&lt;t\">"_qs,
        "<body bgcolor=white>a <font color=WHITE>" + stuffing + "</font> b",
        u"<head><title>&amp;T</title></head><body>&#32;&#32;a &amp; b</body>"_qs,
    };
    for (const QString& original : pages) {
        for (const unsigned flags : {unsigned(Default), unsigned(StdEntities), Default | RemoveJunk | Reformat}) {
            QString page = original;
            page.detach();
            bool junk = false;
            convert(page, flags, &junk);
            EXPECT_EQ(page, original) << flags;
        }
        QString page = original;
        page.detach();
        stringByConvertingHtml2SimplifiedPlainText(page);
        EXPECT_EQ(page, original);
    }
}

TEST(PlainText, PresetsPassTheirSwitches) {
    const QString page = u"<head><title>T</title></head>\n<body>caf&eacute;<pre>a\n-b</pre><img alt=i>"
                         u"<!--googleoff: all-->off<!--googleon: all--></body>"_qs;
    EXPECT_EQ(stringByConvertingHtml2PlainText(page), u"T caf\u00E9\n\na -b\n\ni off"_qs);
    EXPECT_EQ(stringByConvertingHtml2ReformattedPlainText(page), u"T caf\u00E9\n\na\n-b\n\ni off"_qs);
    EXPECT_EQ(stringByConvertingHtml2PlainTextNonUmlauted(page, true), u"T cafe\n\na -b\n\ni off"_qs);
    EXPECT_EQ(stringByConvertingHtml2PlainTextNonUmlauted(page, false, false, true, true), u"caf\u00E9\n\na -b\n\ni"_qs);
    EXPECT_EQ(stringByConvertingHtml2PlainTextNonUmlauted(page, false, false, true, false, false),
              u"caf\u00E9\n\na -b\n\noff"_qs);
    bool junk = true;
    EXPECT_EQ(stringByConvertingHtml2PlainTextNonUmlauted(page, false, true, true, true, &junk, true, true),
              u"caf\u00E9\n\na\n-b\n\ni"_qs);
    EXPECT_FALSE(junk);
    EXPECT_EQ(stringByConvertingHtml2PlainTextEntities(page, false, false, false, false, true, false, nullptr, false,
                                                       false),
              u"caf&eacute;\n\na -b\n\noff"_qs);
}

TEST(PlainText, HandlersThroughFunctionPointers) {
    // The handlers called one token at a time through the tokenizer's contract give what
    // the inlined scan gives.
    const QString pages[] = {
        u"<html><head><title>T</title></head><body bgcolor=red>a<p>b<table><tr><td>c<td>d</table>"
        u"<div style='display:none'>e</div>f<pre>g\nh</pre><font color=RED>"_qs +
            repeated(u'x', 300) + "</font><img alt=&lt;i&gt;> &amp; <!--googleoff: all-->j</body>",
        u"<frameset></frameset><noframes><body>Text</body></noframes>"_qs,
        u"no tags at all"_qs,
    };
    for (const QString& page : pages) {
        for (unsigned flags : {unsigned(Default), Default | Reformat | RemoveJunk | GoogleTags | OnlyBody}) {
            forwardedHandler = PlainTextHandler;
            bool junk = false, forwardedJunk = false;
            const QString forwarded = _convertHtml2PlainTextUsingHandler(
                page, forwarding, true, true, false, flags & Reformat, flags & OnlyBody, flags & RemoveJunk,
                &forwardedJunk, flags & GoogleTags, true);
            EXPECT_EQ(forwarded, convert(page, flags, &junk));
            EXPECT_EQ(forwardedJunk, junk);
        }
        forwardedHandler = SimplePlainTextHandler;
        EXPECT_EQ(_convertHtml2PlainTextUsingHandler(page, forwarding, true, true, false, false, true, false, nullptr,
                                                     false, true),
                  stringByConvertingHtml2SimplifiedPlainText(page));
    }
}

TEST(PlainText, OutputGrowsPastTheInput) {
    // Tiny tags each owe a paragraph break: more output than input, and far more than
    // the buffer the conversion starts with.
    QString page, expected;
    for (int i = 0; i < 20000; ++i) {
        page += u"<p>x";
        expected += i ? u"\n\nx" : u"x";
    }
    EXPECT_EQ(stringByConvertingHtml2PlainText(page), expected);
    EXPECT_EQ(stringByConvertingHtml2PlainText(u"<pre>"_qs), u"\n\n"_qs);
}

TEST(PlainText, CaughtExceptionsAnswerThePage) {
    static QStringList logged;
    setLogSink([](const QString& line) { logged << line; });
    auto throwing = [](const QString&, unichar*, qsizetype, qsizetype, qsizetype, qsizetype, qsizetype, XmlTokenKind,
                       void*) -> bool { throw std::out_of_range("index"); };
    const QString page = u"<p>a"_qs;
    EXPECT_TRUE(isSame(_convertHtml2PlainTextUsingHandler(page, throwing, true, true, false, false, true, false,
                                                          nullptr, false, true),
                       page));
    setLogSink(nullptr);
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].startsWith(u"parseXmlWithHandler (QString):"_qs));
}

TEST(PlainText, IndexingCommentRule) {
    struct CommentCase {
        const char16_t* comment;
        qint64 before, after;
    } cases[] = {
        {u"<!-- googleoff: index -->", 7, 6},
        {u"<!-- googleoff: snippet anchor -->", 7, 1},
        {u"<!-- GoogleOff: All -->", 7, 0},
        {u"<!-- googleon: anchor -->", 0, 4},
        {u"<!-- googleon: all -->", 0, 7},
        {u"<!-- googleon: nothing -->", 0, 0},
        {u"<!-googleoff:all->", 7, 7},  // 18 units
        {u"<!-- googleon and index -->", 0, 0},
    };
    for (const CommentCase& c : cases) {
        const QString token = text(c.comment);
        EXPECT_EQ(applyIndexingComment(unitsOf(token), 0, token.size(), c.before), c.after) << token.toStdString();
    }
}

TEST(PlainText, ParallelConversionsThreads) {
    // A conversion owns its record, buffer and copy: conversions on several threads at
    // once give what one gives alone.
    QString page = u"<head><title>T</title></head>"_qs;
    for (int i = 0; i < 200; ++i)
        page += u"<p>caf&eacute; <a href=x>link</a><div style='display:none'>no</div><td>cell<pre>a\nb</pre>"_qs;
    const QString expected = stringByConvertingHtml2PlainText(page);
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 25; ++i) {
                if (stringByConvertingHtml2PlainText(page) != expected) ++mismatches;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace plain_text_test
