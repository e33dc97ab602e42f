// Runs every HTML-to-plain-text preset on random markup, the switches taken from the
// first two bytes. The rest is read as pieces of markup that reach the handler's
// states (hidden blocks, fonts, preformatted text, indexing comments, long runs for
// the junk limits), or, when the first byte says so, as UTF-8 as it stands.
// Checks: no crash; no pass writes more than 8 units per unit of the page (the write
// position is watched after every token of both passes); the handlers called through
// the function-pointer contract give what the inlined scan gives.
#include "markup/PlainText.h"

#include "FuzzPieces.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

using namespace orvel;
using fuzzing::check;

namespace {

QString markup(const std::uint8_t* data, std::size_t size) {
    static const char16_t* pieces[] = {
        u"<p>", u"<br>", u"</p>", u"<li>", u"<tr>", u"<td>", u"</td>", u"<th>", u"</tr>", u"<table>", u"</table>",
        u"<h1>", u"</h2>", u"<hr>", u"<div>", u"</div>", u"<div style='display:none'>", u"<div width=2   >",
        u"<div class=hidden>", u"<blockquote>", u"<code>", u"<cite>", u"<a href=x>", u"</a>", u"<pre>", u"</pre>",
        u"<plaintext>", u"<img alt='a&amp;b' src=x>", u"<img title=t>", u"<img>", u"<font color=white>",
        u"<font style='font-size:2pt'>", u"<font class=feed_date>", u"</font>", u"<body bgcolor=WHITE>", u"</body>",
        u"<head>", u"</head>", u"<title>", u"</title>", u"<input>", u"<option>", u"</option>", u"<select>",
        u"<\u017Felect>", u"<iframe>", u"</iframe>", u"<noframes>", u"</noframes>", u"<noscript>", u"</noscript>",
        u"<marquee>", u"</marquee>", u"<textarea>", u"</textarea>", u"<!--googleoff: index-->",
        u"<!--googleon: all-->", u"<!-googleoff:all->", u"<!-- x -->", u"<![CDATA[x]]>", u"<script>a<b</script>",
        u"&amp;", u"&lt;", u"&lt;a;", u"&quot;", u"&eacute;", u"&#233;", u"&#x1F600;", u"&nbsp;", u"&", u";",
        u"\n", u"\r\n", u"\n\n", u"  ", u"\t", u"-", u"/", u"}", u">", u"<", u"'", u"\"", u"=", u"\u00A0",
        u"\u2028", u"\uFEFF", u"word", u"w,w,w,w,w,", u"caf\u00E9",
    };
    const std::size_t pieceCount = std::size(pieces);
    QString s;
    for (std::size_t k = 0; k < size; ++k) {
        const std::uint8_t b = data[k];
        if (b < pieceCount) {
            s += QStringView(pieces[b]);
        } else if (b >= 0xF8) {
            // A long run of letters on either side of the junk limits; a few make a line
            // past 20,000 units.
            static const qsizetype lengths[] = {99, 100, 1200, 3500, 3501, 6000, 10000, 10001};
            if (s.size() < 25000) s += QString(lengths[b - 0xF8], QChar(u'x'));
        } else {
            s += QChar(static_cast<char16_t>(u'a' + b % 26));
        }
    }
    return s;
}

// Watches the write position after every token of a handler it forwards to.
XmlTagHandler watched = nullptr;
qsizetype peak = 0;
bool watching(const QString& string, unichar* characters, qsizetype nameLocation, qsizetype nameLength,
              qsizetype tagLocation, qsizetype tagLength, qsizetype textLocation, XmlTokenKind kind, void* context) {
    const bool stop = watched(string, characters, nameLocation, nameLength, tagLocation, tagLength, textLocation,
                              kind, context);
    const auto* c = static_cast<const PlainTextContext*>(context);
    check(c->bufferStart <= c->lineStart && c->lineStart <= c->writePosition && c->writePosition <= c->bufferEnd);
    peak = std::max<qsizetype>(peak, c->writePosition - c->bufferStart);
    return stop;
}

void checkBound(const QString& page, const QString& text) {
    check(text.constData() == page.constData() || text.size() <= 8 * page.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > 8192) return 0;
    const std::uint8_t a = data[0], b = data[1];
    const QString page = (b & 0x80) ? QString::fromUtf8(reinterpret_cast<const char*>(data + 2),
                                                        static_cast<qsizetype>(size - 2))
                                    : markup(data + 2, size - 2);
    const bool entities = a & 1, stdEntities = a & 2, nonUmlauted = a & 4, reformat = a & 8, onlyBody = a & 16,
               removeJunk = a & 32, googleTags = a & 64, imageAlts = a & 128;

    bool junk = false, watchedJunk = false;
    const QString text = stringByConvertingHtml2PlainTextEntities(page, entities, stdEntities, nonUmlauted, reformat,
                                                                  onlyBody, removeJunk, &junk, googleTags, imageAlts);
    checkBound(page, text);

    // The same through the function-pointer contract, every token watched.
    watched = PlainTextHandler;
    peak = 0;
    const QString viaPointer =
        _convertHtml2PlainTextUsingHandler(page, watching, entities, stdEntities, nonUmlauted, reformat, onlyBody,
                                           removeJunk, &watchedJunk, googleTags, imageAlts);
    check(peak <= 8 * page.size());
    check(viaPointer == text && watchedJunk == junk);

    watched = SimplePlainTextHandler;
    peak = 0;
    const QString simple = stringByConvertingHtml2SimplifiedPlainText(page);
    const QString simpleViaPointer = _convertHtml2PlainTextUsingHandler(page, watching, true, true, false, false, true,
                                                                        false, nullptr, false, true);
    check(peak <= 8 * page.size());
    check(simple == simpleViaPointer);
    checkBound(page, simple);

    // The remaining presets.
    checkBound(page, stringByConvertingHtml2PlainText(page));
    checkBound(page, stringByConvertingHtml2ReformattedPlainText(page));
    checkBound(page, stringByConvertingHtml2PlainTextNonUmlauted(page, nonUmlauted));
    checkBound(page, stringByConvertingHtml2PlainTextNonUmlauted(page, nonUmlauted, reformat, onlyBody, googleTags));
    checkBound(page, stringByConvertingHtml2PlainTextNonUmlauted(page, nonUmlauted, reformat, onlyBody, googleTags,
                                                                 imageAlts));
    checkBound(page, stringByConvertingHtml2PlainTextNonUmlauted(page, nonUmlauted, reformat, onlyBody, removeJunk,
                                                                 &junk, googleTags, imageAlts));
    return 0;
}
