/*
 * Drives the markup tokenizer with small inputs and compares each handler call with what is
 * expected. Most tests go through scan, which passes record as the callback and a Recorder as its
 * context; record keeps the raw offsets and a readable line per call, so a test can check either
 * form. Other handlers edit the buffer or throw, to pin down what a callback may do to a running
 * scan. The last test skips the public entry points and calls the scanning core with a work
 * counter, so that cost is measured in units visited and not in time.
 */
#include "markup/MarkupTokenizer.h"
#include "platform/Log.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace orvel;

namespace markup_tokenizer_test {

using testsupport::captureLog;
using testsupport::logged;

// The numeric arguments of one handler call. Locations are offsets from the start of the whole
// string, not from the token, and nameLocation is NotFound where a call carries no name.
struct Call {
    qsizetype nameLocation, nameLength, tagLocation, tagLength, textLocation;
    XmlTokenKind kind;
};

// Records every call; stops after `stopAfter` calls when set.
struct Recorder {
    // Grows in step with rendered: entry i of both describes the same call.
    std::vector<Call> calls;
    std::vector<std::string> rendered;
    // A negative value never stops the scan; 0 would act like 1, because the count is tested after
    // the call is recorded.
    int stopAfter = -1;
    // Buffer address seen by the latest call. It is kept for comparing addresses only; the text is
    // copied out while the call runs.
    const unichar* characters = nullptr;
};

std::string text(const unichar* s, qsizetype location, qsizetype length) {
    return QString(reinterpret_cast<const QChar*>(s + location), length).toStdString();
}

// The context must point to a live Recorder. The text run is the stretch from textLocation up to
// tagLocation, so it precedes its token: for "<p>Hi</p>" the second call has text at 3, tag at 5
// and name at 7, and renders as "T(p)</p>|Hi". The letter is picked by indexing "ETRM" with the
// kind, which ties this function to the numeric order end, tag, remark, meta.
bool record(const QString&, unichar* characters, qsizetype nameLocation, qsizetype nameLength, qsizetype tagLocation,
            qsizetype tagLength, qsizetype textLocation, XmlTokenKind kind, void* context) {
    auto* r = static_cast<Recorder*>(context);
    r->characters = characters;
    r->calls.push_back({nameLocation, nameLength, tagLocation, tagLength, textLocation, kind});
    // "T(name)token|run" for tags, "R" remarks, "M" meta sections, "E|trailing" for the end call.
    std::string line = std::string(1, "ETRM"[kind]);
    // NotFound is no usable offset, so a nameless tag must be caught before text() adds it to the
    // pointer.
    if (kind == XmlTokenTag)
        line += "(" + (nameLocation == NotFound ? std::string() : text(characters, nameLocation, nameLength)) + ")";
    // The end call has an empty tag at the end of the string, so the same expression yields the
    // trailing text after the bar.
    line += text(characters, tagLocation, tagLength) + "|" + text(characters, textLocation, tagLocation - textLocation);
    r->rendered.push_back(line);
    // True asks the tokenizer to stop. The call that reaches the limit is already recorded.
    return r->stopAfter >= 0 && static_cast<int>(r->calls.size()) >= r->stopAfter;
}

// Needs a non-empty string: the tokenizer answers false for an empty one, which would fail the
// expectation here.
Recorder scan(const QString& s, bool mutableCopy = false) {
    Recorder r;
    EXPECT_TRUE(GetTagsOfString(s, record, &r, mutableCopy));
    return r;
}

// The expected lines are complete and in call order, the closing "E|" line included.
struct TokenCase {
    const char* input;
    std::vector<std::string> tokens;
};

// Unclosed input ends in two ways: "a<!" stays trailing text, while one more unit, "a<!-", makes a
// remark that runs to the end. In "<a b=c d 'e>f'>" the "=" is still pending after c and d, so the
// quote hides the first ">"; in "<a title'x>y'>z" there is no "=", and the tag ends at the first
// ">".
TEST(MarkupTokenizer, Tokens) {
    const TokenCase cases[] = {
        {"<p>Hi</p>", {"T(p)<p>|", "T(p)</p>|Hi", "E|"}},
        // A quote opens a run only while an "=" is pending.
        {"<a title'x>y'>z", {"T(a)<a title'x>|", "E|y'>z"}},
        {"<a href='x>y'>z", {"T(a)<a href='x>y'>|", "E|z"}},
        {"<a b=c d 'e>f'>", {"T(a)<a b=c d 'e>f'>|", "E|"}},
        {"<a b=\"x'>y\">z", {"T(a)<a b=\"x'>y\">|", "E|z"}},
        {"<a b='x\"y'\">z", {"T(a)<a b='x\"y'\">|", "E|z"}},
        {"<a b=='x>'>", {"T(a)<a b=='x>'>|", "E|"}},
        // Unclosed tags and quotes turn into trailing text.
        {"<a href='x", {"E|<a href='x"}},
        {"a<b", {"E|a<b"}},
        {"a<!", {"E|a<!"}},
        {"a<a <b>c", {"T(a)<a <b>|a", "E|c"}},
        // Names.
        {"<1a>", {"T(a)<1a>|", "E|"}},
        {"<>x<123>", {"T()<>|", "T()<123>|x", "E|"}},
        {"<!DOCTYPE html></p><br/>< p><rdf:RDF a>", {"T(DOCTYPE)<!DOCTYPE html>|", "T(p)</p>|", "T(br)<br/>|",
                                                    "T(p)< p>|", "T(rdf:RDF)<rdf:RDF a>|", "E|"}},
        {"<?xml version='1.0'?><rdf:RDF>", {"T(xml)<?xml version='1.0'?>|", "T(rdf:RDF)<rdf:RDF>|", "E|"}},
        {"<!x>", {"T(x)<!x>|", "E|"}},
        // Remarks, the shortest ones included.
        {"x<!-->y", {"R<!-->|x", "E|y"}},
        {"x<!--->y", {"R<!--->|x", "E|y"}},
        {"x<!->y", {"R<!->|x", "E|y"}},
        {"x<!-- a -- b -->y", {"R<!-- a -- b -->|x", "E|y"}},
        {"x<!-a->y", {"R<!-a->|x", "E|y"}},
        {"x<!-- a --!>y", {"R<!-- a --!>|x", "E|y"}},
        {"x<!-- a > b -->y", {"R<!-- a > b -->|x", "E|y"}},
        {"x<!--[if IE]>a<![endif]-->y", {"R<!--[if IE]>a<![endif]-->|x", "E|y"}},
        {"a<!-- open", {"R<!-- open|a", "E|"}},
        {"a<!-", {"R<!-|a", "E|"}},
        // Meta sections.
        {"x<![CDATA[a>b]]>y", {"M<![CDATA[a>b]]>|x", "E|y"}},
        {"x<![if x]-->y", {"M<![if x]-->|x", "E|y"}},
        {"x<![ a", {"M<![ a|x", "E|"}},
        // Script and style elements are one token.
        {"a<script>x<y</script>b", {"T(script)<script>x<y</script>|a", "E|b"}},
        {"a<SCRIPT type='x'>'<'</Script >b", {"T(SCRIPT)<SCRIPT type='x'>'<'</Script >|a", "E|b"}},
        {"a<script><!-- </script> --></script>b", {"T(script)<script><!-- </script> --></script>|a", "E|b"}},
        {"a<script><!-- </script>b", {"T(script)<script><!-- </script>|a", "E|b"}},
        {"a<script>x", {"T(script)<script>|a", "E|x"}},
        {"a<script>x</script", {"T(script)<script>x</script|a", "E|"}},
        {"<script src=a.js/>z", {"T(script)<script src=a.js/>|", "E|z"}},
        {"</script>z", {"T(script)</script>|", "E|z"}},
        {"<style>p{}</STYLE>b<style>", {"T(style)<style>p{}</STYLE>|", "T(style)<style>|b", "E|"}},
        {"<style>x</script>y", {"T(style)<style>|", "T(script)</script>|x", "E|y"}},
        {"<scripts>x</script>", {"T(scripts)<scripts>|", "T(script)</script>|x", "E|"}},
        // Nested openers: each search starts at its own opener.
        {"<script>a<script>b</script>c</script><script>d</script>",
         {"T(script)<script>a<script>b</script>|", "T(script)</script>|c", "T(script)<script>d</script>|", "E|"}},
        // The closing text is searched from inside the opening tag itself.
        {"<script a=\"</script>\">x", {"T(script)<script a=\"</script>|", "E|\">x"}},
    };
    for (const TokenCase& c : cases) {
        EXPECT_EQ(scan(QString::fromUtf8(c.input)).rendered, c.tokens) << c.input;
    }
}

// Short tags are read with one look at the units after their "<" when the string goes
// on far enough: the same tokens either way.
TEST(MarkupTokenizer, ShortTagsAtTheEndAndBeforeText) {
    // The name column shows where a name starts and ends: U+0001 is skipped in front of a name but
    // kept inside it, whereas a no-break space or U+3000 ends it.
    const struct {
        const char16_t* tag;
        const char16_t* name;
    } cases[] = {
        {u"<p>", u"p"},           {u"</a>", u"a"},          {u"<br/>", u"br"},
        {u"<a/b>", u"a"},         {u"<td\t>", u"td"},       {u"<x\u00A0y>", u"x"},
        {u"<a\u3000b>", u"a"},    {u"<a\u00E9b>", u"a\u00E9b"}, {u"<a\u0001b>", u"a\u0001b"},
        {u"<\u00E9>", u"\u00E9"},  {u"</\u00E9>", u"\u00E9"},  {u"</ p>", u"p"},
        {u"<\u0001a>", u"a"},      {u"<>", u""},             {u"</>", u""},
        {u"<!x>", u"x"},          {u"<abcdefg>", u"abcdefg"}, {u"<abcdefgh>", u"abcdefgh"},
        {u"<a b=c>", u"a"},       {u"<a b>", u"a"},
    };
    for (const auto& c : cases) {
        const QString tag = QString::fromUtf16(c.tag);
        const std::string expected = "T(" + QString::fromUtf16(c.name).toStdString() + ")" + tag.toStdString() + "|";
        // The first round puts the tag at the very end of the string, the second puts ten units
        // behind it. Only the first token is compared, since the end call's text differs between
        // the rounds.
        for (const QString& after : {QString(), QStringLiteral("0123456789")}) {
            const Recorder r = scan(tag + after);
            ASSERT_FALSE(r.rendered.empty());
            EXPECT_EQ(r.rendered.front(), expected) << tag.toStdString() << " followed by " << after.size();
        }
    }
}

// The rendered lines can't show a wrong offset that happens to cut out the same text, so these
// cases check the numbers.
TEST(MarkupTokenizer, Positions) {
    Recorder r = scan(QStringLiteral("<p>Hi</p>"));
    ASSERT_EQ(r.calls.size(), 3u);
    EXPECT_EQ(r.calls[1].nameLocation, 7);
    EXPECT_EQ(r.calls[2].tagLocation, 9);
    EXPECT_EQ(r.calls[2].tagLength, 0);
    EXPECT_EQ(r.calls[2].textLocation, 9);
    EXPECT_EQ(r.calls[2].nameLocation, NotFound);

    r = scan(QStringLiteral("a<!-- open"));
    ASSERT_EQ(r.calls.size(), 2u);
    EXPECT_EQ(r.calls[0].tagLocation, 1);
    EXPECT_EQ(r.calls[0].tagLength, 9);
    EXPECT_EQ(r.calls[0].nameLocation, NotFound);
    EXPECT_EQ(r.calls[1].tagLocation, 10);
    EXPECT_EQ(r.calls[1].textLocation, 10);

    // The token runs from the opener at 1 through the closing tag: 8 units, 3 of content and 9
    // give 20.
    r = scan(QStringLiteral("a<script>x<y</script>b"));
    EXPECT_EQ(r.calls[0].nameLocation, 2);
    EXPECT_EQ(r.calls[0].nameLength, 6);
    EXPECT_EQ(r.calls[0].tagLength, 20);

    // Without its final ">" the closing tag still belongs to the token, 8 + 1 + 8 = 17 units, and
    // the end call starts at 18 with no text left.
    r = scan(QStringLiteral("a<script>x</script"));
    EXPECT_EQ(r.calls[0].tagLength, 17);
    EXPECT_EQ(r.calls[1].textLocation, 18);
}

// Null and empty strings give false and not even an end call, so a caller can't rely on that call
// to finish its work.
TEST(MarkupTokenizer, NothingToScan) {
    Recorder r;
    EXPECT_FALSE(GetTagsOfString(QString(), record, &r, false));
    EXPECT_FALSE(GetTagsOfString(QStringLiteral(""), record, &r, true));
    EXPECT_FALSE(parseXmlWithHandler(QString(), record, &r, false));
    EXPECT_TRUE(r.calls.empty());
}

TEST(MarkupTokenizer, StopEndsTheScanWithoutEndCall) {
    for (int stop : {1, 2}) {
        Recorder r;
        r.stopAfter = stop;
        // The input would give four calls, so both limits cut it short. Stopping still returns
        // true, and the second round repeats the check on a mutable copy.
        EXPECT_TRUE(GetTagsOfString(QStringLiteral("<a><!--b-->c<d>"), record, &r, stop == 2));
        EXPECT_EQ(static_cast<int>(r.calls.size()), stop);
        EXPECT_NE(r.calls.back().kind, XmlTokenEnd);
    }
}

TEST(MarkupTokenizer, BufferRule) {
    const QString s = QStringLiteral("x<a>y");
    Recorder plain = scan(s, false);
    EXPECT_EQ(plain.characters, unitsOf(s));  // no copy
    Recorder copied = scan(s, true);
    EXPECT_NE(copied.characters, unitsOf(s));
    EXPECT_EQ(plain.rendered, copied.rendered);
    EXPECT_NE(_upperCharsTable, nullptr);  // handlers may read the tables directly
    EXPECT_NE(_lowerCharsTable, nullptr);
    // Equal data pointers show that the string comes back sharing its buffer, not as a rebuilt
    // copy.
    EXPECT_EQ(optimizedXml(s).constData(), s.constData());
}

namespace {
// Upper-cases each text run in place and turns the unit after each "<a>" into "<".
bool rewrite(const QString& string, unichar* characters, qsizetype nameLocation, qsizetype, qsizetype tagLocation,
             qsizetype tagLength, qsizetype textLocation, XmlTokenKind kind, void* context) {
    for (qsizetype i = textLocation; i < tagLocation; ++i) characters[i] = toUpper(characters[i]);
    // The first unit the scan has not reached yet; a write there changes what is read next.
    const qsizetype after = tagLocation + tagLength;
    // The kind is tested first because the end call has no name to index, and the size check keeps
    // the write inside the buffer.
    if (kind == XmlTokenTag && tagLength == 3 && characters[nameLocation] == u'a' && after < string.size())
        characters[after] = u'<';
    return record(string, characters, nameLocation, 1, tagLocation, tagLength, textLocation, kind, context);
}
}  // namespace

// After "<a>" the unit at 5, a "b", becomes "<", so "bc>" is read as the tag "<c>". This shows
// that the scan reads the buffer live and not ahead of the handler.
TEST(MarkupTokenizer, MutableCopyIsReadAsItStands) {
    const QString s = QStringLiteral("ab<a>bc>d");
    Recorder r;
    EXPECT_TRUE(GetTagsOfString(s, rewrite, &r, true));
    EXPECT_EQ(r.rendered, (std::vector<std::string>{"T(a)<a>|AB", "T(c)<c>|", "E|D"}));
    EXPECT_EQ(s, QStringLiteral("ab<a>bc>d"));  // the string itself is untouched
}

namespace {
bool throwRange(const QString&, unichar*, qsizetype, qsizetype, qsizetype, qsizetype, qsizetype, XmlTokenKind,
                void*) {
    throw std::out_of_range("index 7 beyond bounds");
}
// Throws an int, which has no std::exception base and no message to log.
bool throwOther(const QString&, unichar*, qsizetype, qsizetype, qsizetype, qsizetype, qsizetype, XmlTokenKind,
                void*) {
    throw 42;
}
}  // namespace

// GetTagsOfString lets the handler's exception through. parseXmlWithHandler turns the
// std::out_of_range into a log line and false, the same answer as for an empty string, but lets
// the int pass without logging.
TEST(MarkupTokenizer, ExceptionGuard) {
    const QString s = QStringLiteral("<a>");
    EXPECT_THROW(GetTagsOfString(s, throwRange, nullptr, true), std::out_of_range);
    logged.clear();
    setLogSink(captureLog);
    EXPECT_FALSE(parseXmlWithHandler(s, throwRange, nullptr, true));
    EXPECT_THROW(parseXmlWithHandler(s, throwOther, nullptr, false), int);
    // Restored before the assertion below, which leaves the test at once when it fails.
    setLogSink(nullptr);
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].endsWith(QStringLiteral("parseXmlWithHandler (QString):\nstd::out_of_range\nindex 7 beyond bounds")))
        << logged[0].toStdString();
}

// Unclosed script and style elements and remark chains inside them must not make
// the scan search to the end of the string once per opener: the work per unit
// stays flat from 1 Mi to 4 Mi units.
TEST(MarkupTokenizer, AdversarialInputScansInLinearTime) {
    const char* patterns[] = {"<script>", "<style>", "<STYLE>x", "<script><!-</script>", "<script><!-- </script>",
                              "<script>a<!-", "<!-- -->-->", "<a href='"};
    // With "<script>" the smaller string holds 131,072 openers; a search to the end from each
    // would visit about 2^36 units, against the 2^22 allowed below.
    for (const char* pattern : patterns) {
        quint64 work[2];
        const qsizetype sizes[2] = {1 << 20, 4 << 20};
        for (int k = 0; k < 2; ++k) {
            const QString unit = QString::fromLatin1(pattern);
            QString s;
            s.reserve(sizes[k]);
            while (s.size() + unit.size() <= sizes[k]) s.append(unit);
            markup_detail::WorkCount count;
            qsizetype calls = 0;
            auto handler = [&](qsizetype, qsizetype, qsizetype, qsizetype, qsizetype, XmlTokenKind) {
                ++calls;
                return false;
            };
            markup_detail::scanMarkupUnits(unitsOf(s), s.size(), handler, count);
            work[k] = count.units;
            EXPECT_LE(count.units, static_cast<quint64>(4 * s.size())) << pattern;
            EXPECT_GE(calls, 1);
        }
        // Four times the input should cost about four times the work; quadratic growth would give
        // about 16. The margin up to 4.5 absorbs fixed costs.
        EXPECT_LT(static_cast<double>(work[1]) / static_cast<double>(work[0]), 4.5) << pattern;
    }
}

}  // namespace markup_tokenizer_test
