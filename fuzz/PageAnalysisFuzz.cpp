// Runs the article finder, the error-page tests and the link-thumbnail scan on
// random pages made of pieces that reach their branches (or, when the first byte
// says so, on the bytes as UTF-8), against a base URL chosen by the second byte or
// written after a 0xFF byte. Checks: no crash; the cut article is made of pieces of
// the page (at most its length plus the two line feeds) and comes only from a page
// that looks like an article; every collected value is usable.
#include "markup/ArticleFinder.h"
#include "markup/ErrorPages.h"
#include "markup/LinkThumbnails.h"

#include "FuzzPieces.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace orvel;
using fuzzing::check;

namespace {

QString page(const std::uint8_t* data, std::size_t size) {
    static const char16_t* const pieces[] = {
        u"<html>", u"<head>", u"<title>", u"</title>", u"<body>", u"</body>", u"<BODY class=b>", u"<h1>",
        u"</h1>", u"<h2 id=x>", u"<H3>", u"<h7>", u"<h8>", u"<h0>", u"</h2>", u"<hr>", u"<hr/>",
        u"<div class=article>", u"<div id=Comments>", u"<div class='artikel'>", u"<div>", u"</div>",
        u"<div style='background: url(box.jpg) no-repeat'>", u"<td background=cell.jpg>", u"<td>", u"</td>",
        u"<a href=#top>", u"<a href='/s?view=print'>", u"<a href='http://digg.com/submit?url=x'>",
        u"<a href=t.html title='Click to show a title'>", u"<a href=\"javascript:open('pic.html')\">",
        u"<a href=\"javascript:imageViewall('p.jpg\">", u"<a href='/url?q=http://one.example.com/p&sa=U'>",
        u"<a href='http://translate.google.com/translate?u=x'>", u"<a name=n/>", u"<a>", u"</a>", u"</A>",
        u"<img src=spacer.gif>", u"<img src=photo3.jpg alt='A photo'>", u"<img src=player.jpg width=200 height=150>",
        u"<img src=/favicon.ico>", u"<img src=x.png title=T>", u"<image src=a.gif>", u"<img>",
        u"<video poster=p.jpg src=m.mp4>", u"<audio src=a.mp3>", u"<area href=r alt='Area'>",
        u"<link href=l title='Link title'>", u"<!-- googleoff: anchor -->", u"<!-- googleon: all -->",
        u"<!-- x -->", u"<![CDATA[y]]>", u"<script>s</script>", u"<meta content='text/html; charset=iso-8859-1'>",
        u"&amp;", u"&mdash;", u"&#233;", u"&", u"lorem ipsum dolor sit amet ", u"Page Not Found", u"404 Not Found",
        u"one.example.com", u"http://", u"\u00e9", u"\"", u"'", u"=", u"<", u">", u"/", u" ", u"\n",
    };
    return fuzzing::stringOfPieces(data, size, pieces);
}

Url baseURL(std::uint8_t choice) {
    static const char16_t* bases[] = {
        u"http://example.org/dir/page.html", u"http://www.google.com/search?q=x", u"http://search.yahoo.com/search?p=x",
        u"http://www.findlaw.com/q", u"https://user:pw@h.example:8080/a/b?c#d", u"file:///tmp/page.html",
        u"mailto:someone@example.org",
    };
    if (choice >= std::size(bases)) return Url();
    return Url::fromString(QStringView(bases[choice]).toString());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > 4096) return 0;
    const std::uint8_t flags = data[0];
    std::size_t pageSize = size - 2;
    Url base = baseURL(data[1] % 8);
    if (const void* mark = std::memchr(data + 2, 0xFF, pageSize)) {
        const auto* after = static_cast<const std::uint8_t*>(mark) + 1;
        pageSize = static_cast<std::size_t>(after - 1 - (data + 2));
        base = Url::fromString(QString::fromUtf8(reinterpret_cast<const char*>(after),
                                                 static_cast<qsizetype>(data + size - after)));
    }
    const QString html = (flags & 1) ? QString::fromUtf8(reinterpret_cast<const char*>(data + 2),
                                                         static_cast<qsizetype>(pageSize))
                                     : page(data + 2, pageSize);

    const QString article = stripToArticle(html);
    const bool possible = possibleArticle(html);
    if (!article.isNull()) {
        check(article.size() <= html.size() + 2);
        check(article.count(u'\n') >= 2);
        check(possible);
    }

    // Address, title and text cut from the page.
    const qsizetype third = html.size() / 3;
    const QString title = html.mid(third, third);
    isErrorPage(base.absoluteString(), (flags & 2) ? title : QString(), html.mid(2 * third));
    isErrorPage(html.first(third), title, (flags & 4) ? QString() : html);
    exceededPageLoadFrequency(QString(), html);

    QVariantMap thumbnails, titles, texts;
    getLinkThumbnails(html, (flags & 8) ? nullptr : &thumbnails, &titles, (flags & 16) ? nullptr : &texts, base,
                      flags & 32, flags & 64);
    for (auto i = thumbnails.cbegin(); i != thumbnails.cend(); ++i) {
        check(!i.key().isEmpty());
        check(i.value().value<Url>().isValid());
    }
    for (const QVariantMap* map : {&titles, &texts}) {
        for (auto i = map->cbegin(); i != map->cend(); ++i) {
            check(!i.key().isEmpty());
            check(!i.value().toString().trimmed().isEmpty());
        }
    }
    stringByExtractingJavaScriptURL(html);
    return 0;
}
