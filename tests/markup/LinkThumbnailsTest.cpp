/*
 * Runs getLinkThumbnails over short pages and checks the three maps it fills: the image, the title
 * and the following text of a link. Their keys are the absolute text of the link or image URL, so
 * the tests build expected keys from the same base page against which the links are resolved. Most
 * tests go through one helper that starts with fresh maps and leaves the search-result and
 * indexing options off unless asked. Two smaller helpers, for script links and for substring
 * search, are also tested directly.
 */
#include "markup/LinkThumbnails.h"
#include "markup/LinkThumbnailTables.h"

#include "MarkupTestText.h"

#include <gtest/gtest.h>

using namespace orvel;

namespace {

const Url base = Url::fromString(u"http://example.org/dir/page.html"_qs);

// The absolute text of a link on the base page.
QString at(QStringView relative) { return u"http://example.org/dir/"_qs.append(relative); }

// Holds the maps of one run. The accessors return a null string for a key that was not entered, so
// a test can check for absence without touching the map.
struct Scan {
    QVariantMap thumbnails, titles, texts;

    // The image entered for a key, as text; null when there is none.
    QString thumbnail(const QString& key) const {
        // Images are stored as Url values inside the variants, while titles and texts are plain
        // strings, hence the extra step to text.
        return thumbnails.contains(key) ? thumbnails.value(key).value<Url>().absoluteString() : QString();
    }
    QString title(const QString& key) const { return titles.contains(key) ? titles.value(key).toString() : QString(); }
    QString text(const QString& key) const { return texts.contains(key) ? texts.value(key).toString() : QString(); }
};

// With resolve, links on a search-result page are replaced by their targets; with googleTags, the
// googleoff and googleon comments are obeyed. Both are off by default, so a test of either has to
// ask for it.
Scan scan(const QString& page, const Url& pageURL = base, bool resolve = false, bool googleTags = false) {
    Scan s;
    getLinkThumbnails(page, &s.thumbnails, &s.titles, &s.texts, pageURL, resolve, googleTags);
    return s;
}

// Each image sits inside a link to target.html, and "kept" means that this link got a thumbnail.
// The name player.jpg is let through just when the tag gives a good size: 200 by 150 passes, 400
// by 150 fails because 400 is more than twice 150, and 240 by 120 passes at exactly twice. The GIF
// spacer2.gif loses its digit, becomes spacer.gif and is refused.
TEST(LinkThumbnails, JunkImagesAreRefusedByName) {
    struct Case {
        const char16_t* image;
        const char16_t* size;  // attributes of the IMG tag
        bool kept;
    };
    // Taken from the table the code uses, so the test follows a change of that entry.
    const QString pixel = thumbnailtables::trackingPixelPath.toString();
    const Case cases[] = {
        {u"spacer.gif", u"", false},
        {u"spacer2.gif", u"", false},  // digits go before the match
        {u"img/SPACER.GIF", u"", false},
        {u"photo.gif", u"", true},
        {u"image.gif", u"", false},     // "/" in front of a name without one
        {u"myimage.gif", u"", true},
        {u"d.gif", u"", true},           // 6 units or fewer: never refused by name
        {u"d2.gif", u"", true},
        {u"img/d2.gif", u"", false},
        {u"/favicon.ico", u"", false},  // always refused
        {u"http://h.example/FAVICON.ICO", u"", false},
        {u"icons/button3.jpg", u"", false},
        {u"big-photo.jpg", u"", true},
        {u"player.jpg", u"width=200 height=150", true},
        {u"player.jpg", u"width=140 height=150", false},  // too narrow
        {u"player.jpg", u"width=200 height=100", false},  // too low
        {u"player.jpg", u"width=400 height=150", false},  // wider than twice its height
        {u"player.jpg", u"width=240 height=120", true},   // exactly twice
        {u"player.jpg", u"width=150 height=300", true},   // exactly half
        {u"player.jpg", u"", false},                       // no known size
        {u"media/mov2.jpg", u"style='width:300px;height:200px'", true},
        {u"img_button.png", u"", false},
        {u"flow/pink2.png", u"", true},  // PNG names keep their digits
        {u"photo.png", u"", true},
    };
    for (const auto& c : cases) {
        const QString page = u"<a href='target.html'><img src='"_qs + q(c.image) + u"' "_qs + q(c.size) + u"></a>"_qs;
        const Scan s = scan(page);
        EXPECT_EQ(!s.thumbnail(at(u"target.html")).isNull(), c.kept) << q(c.image).toStdString() << " " << q(c.size).toStdString();
    }
    const QString tracked = u"<a href='t.html'><img src='http://"_qs + pixel + u"12345.gif'></a>"_qs;
    // The whole map is empty, so the refused image is not entered under its own URL either.
    EXPECT_TRUE(scan(tracked).thumbnails.isEmpty());
}

TEST(LinkThumbnails, ImagesOfALinkPreferJpegs) {
    // The link is left open: a closing A would offer its inner text (the ALT texts
    // included) as a title, and that text would win by its number of words.
    const QString gifThenJpeg = u"<a href=t.html title='Link title'><img src=small.gif alt='Small icon'>"
                                u"<img src=big.jpg alt='Big sunset over the sea'>"_qs;
    Scan s = scan(gifThenJpeg);
    // The GIF comes first, but the JPEG after it takes its place.
    EXPECT_EQ(s.thumbnail(at(u"t.html")), at(u"big.jpg"));
    // The JPEG's ALT text takes the place of the link's title.
    EXPECT_EQ(s.title(at(u"t.html")), u"Big sunset over the sea"_qs);
    // Each image also stands under its own URL.
    EXPECT_EQ(s.thumbnail(at(u"small.gif")), at(u"small.gif"));
    EXPECT_EQ(s.title(at(u"small.gif")), u"Small icon"_qs);
    s = scan(gifThenJpeg + u"</a>"_qs);
    // The closing tag offers the inner text, whose seven words beat the five of the JPEG's ALT
    // text.
    EXPECT_EQ(s.title(at(u"t.html")), u"Small icon Big sunset over the sea"_qs);

    s = scan(u"<a href=t.html><img src=big.jpg><img src=later.png><img src=second.jpg></a>"_qs);
    // Once a link has a JPEG, neither a later PNG nor a second JPEG replaces it.
    EXPECT_EQ(s.thumbnail(at(u"t.html")), at(u"big.jpg"));

    // A link that points at an image finds it under the image's own key.
    s = scan(u"<img src=pic.gif><a href=pic.gif>Picture</a>"_qs);
    // The image comes first and enters itself under its absolute URL. The link's HREF resolves to
    // the same key, so looking up the link finds the picture.
    EXPECT_EQ(s.thumbnail(at(u"pic.gif")), at(u"pic.gif"));
}

// When the image in a link is refused by name, the picture behind it is used instead: first that
// of the surrounding box, then that of the table cell. The photo1.gif row shows that an acceptable
// image is not displaced by a GIF background. The last two rows differ just in no-repeat: with it,
// a link holding text alone gets back.jpg, without it nothing.
TEST(LinkThumbnails, BackgroundsStandInForSpacers) {
    struct Case {
        const char16_t* page;
        const char16_t* thumbnail;
    };
    const Case cases[] = {
        {u"<table><tr><td background='cell.jpg'><a href=t.html><img src='spacer.gif'></a></td></tr></table>",
         u"cell.jpg"},
        {u"<div style='background: url(frame.jpg) no-repeat'><a href=t.html><img src='spacer.gif'></a></div>",
         u"frame.jpg"},
        // The box comes before the cell.
        {u"<td background='cell.jpg'><div style=\"background:url('frame.jpg') no-repeat\">"
         u"<a href=t.html><img src=spacer.gif></a></div></td>",
         u"frame.jpg"},
        // A closed cell leaves nothing behind.
        {u"<td background='cell.jpg'></td><a href=t.html><img src='spacer.gif'></a>", nullptr},
        {u"<td background='cell.gif'><a href=t.html><img src='photo1.gif'></a></td>", u"photo1.gif"},
        // A link without an image takes its box's picture when it closes.
        {u"<div style='background: url(back.jpg) no-repeat'><a href=t.html>Text</a></div>", u"back.jpg"},
        {u"<div style='background: url(back.jpg)'><a href=t.html>Text</a></div>", nullptr},
    };
    for (const auto& c : cases) {
        const Scan s = scan(q(c.page));
        EXPECT_EQ(s.thumbnail(at(u"t.html")), c.thumbnail ? at(c.thumbnail) : QString()) << q(c.page).toStdString();
    }
}

// Offers for a title are cleaned and then compared by their number of words. A lead such as "Click
// to show" is cut off, entities are decoded and runs of white space become one blank. Stock
// phrases, the link's own address and bare punctuation count as no offer. With "Short" against "A
// much longer inner text", five words beat one. "One two" and "Three four" tie, so the later offer
// stays.
TEST(LinkThumbnails, TitlesKeepTheWordiestOffer) {
    struct Case {
        const char16_t* page;
        const char16_t* title;
    };
    const Case cases[] = {
        {u"<a href=t.html>Click to show Sunset at sea</a>", u"Sunset at sea"},
        {u"<a href=t.html>Permalink to My first post</a>", u"My first post"},
        {u"<a href=t.html title='Title:Fish &amp; Chips'>x</a>", u"Fish & Chips"},
        {u"<a href=t.html>Full Text</a>", nullptr},
        {u"<a href=t.html>go to FULLSIZE image</a>", nullptr},
        {u"<a href=t.html>More info and direct link for this file</a>", nullptr},
        {u"<a href=t.html>http://example.org/dir/t.html</a>", nullptr},
        {u"<a href=t.html>  --  </a>", nullptr},
        {u"<a href=t.html title='Short'>A much longer inner text</a>", u"A much longer inner text"},
        {u"<a href=t.html title='A long title with words'>Two words</a>", u"A long title with words"},
        {u"<a href=t.html title='One two'>Three four</a>", u"Three four"},  // a tie replaces
        {u"<a href=t.html><img src=p.jpg title='Image title only'></a>", u"Image title only"},
        {u"<a href=t.html title='  Two\n\n   lines  '>x</a>", u"Two lines"},
        {u"<map><area href=t.html alt='Area title'></map>", u"Area title"},
        {u"<link rel=next href=t.html title='Next page'>", u"Next page"},
    };
    for (const auto& c : cases) {
        const Scan s = scan(q(c.page));
        EXPECT_EQ(s.title(at(u"t.html")), q(c.title)) << q(c.page).toStdString();
    }

    // An ALT text never replaces a title, even a shorter one: here the title a link to
    // the image gave it.
    const Scan s = scan(u"<a href=p.jpg title='Photo page'>x</a>"
                        u"<a href=t.html><img src=p.jpg alt='A much longer text about the photo'></a>"_qs);
    EXPECT_EQ(s.title(at(u"p.jpg")), u"Photo page"_qs);
    // The link t.html had no title before, so the same text is welcome here.
    EXPECT_EQ(s.title(at(u"t.html")), u"A much longer text about the photo"_qs);
}

// The text after a link is held back until another link starts, and is entered at that point with
// markup removed and white space folded. The text after c.html has no link behind it and is
// therefore not entered. The second link to a.html does not replace the text stored for the first.
TEST(LinkThumbnails, TextAfterALinkRunsToTheNextLink) {
    const QString page = u"<p><a href='a.html'>A</a> Text after a, <b>bold</b>\n  too.</p>"
                         u"<a href='b.html'>B</a> text after b"
                         u"<a href='a.html'>A again</a> later text for a"
                         u"<a href='c.html'>C</a> never collected"_qs;
    const Scan s = scan(page);
    EXPECT_EQ(s.text(at(u"a.html")), u"Text after a, bold too."_qs);
    EXPECT_EQ(s.text(at(u"b.html")), u"text after b"_qs);
    EXPECT_TRUE(s.text(at(u"c.html")).isNull());
    EXPECT_EQ(s.texts.size(), 2);

    // A translation of the result keeps the text of the link before it pending.
    const QString translated = u"<a href='a.html'>A</a> first part "
                               u"<a href='http://translate.google.com/translate?u=http://example.org/a'>Translate</a>"
                               u" second part <a href='b.html'>B</a>"_qs;
    const Scan t = scan(translated);
    // Of the two pieces around the Translate link, the one after it is stored, and under a.html.
    // The translation link gets no text of its own, and b.html has no link after it, which leaves
    // one entry.
    EXPECT_EQ(t.text(at(u"a.html")), u"second part"_qs);
    EXPECT_EQ(t.texts.size(), 1);
}

TEST(LinkThumbnails, SearchResultLinksAreUnwrapped) {
    // The page of an engine whose host is one of the search-result hosts.
    const QString engineHost = linktables::engineDMainHost.toString();
    // What follows relies on the page's host being recognised as a search engine. If the two
    // tables drift apart, the test stops here instead of failing further down for an unclear
    // reason.
    ASSERT_TRUE(engineHost.contains(thumbnailtables::searchResultHosts[1], Qt::CaseInsensitive));
    const Url results = Url::fromString(u"http://"_qs + engineHost + u"/search?q=sunset"_qs);
    const QString page = u"<a href='/url?q=http://one.example.com/page&sa=U'>Sunset one</a>"
                         u"<br>A snippet about sunsets http://one.example.com/page - Cached"
                         u"<a href='/url?q=http://two.example.net/x&amp;sa=U'>Sunset two</a>"
                         u"<br>Second snippet text two.example.net/x"
                         u"<a href='/codesearch?q=x'>Code</a> text after code"
                         u"<a href='/url?q=http://three.example.com/&sa=U'>Sunset three</a> last snippet"_qs;
    const Scan s = scan(page, results, true);
    EXPECT_EQ(s.title(u"http://one.example.com/page"_qs), u"Sunset one"_qs);
    EXPECT_EQ(s.text(u"http://one.example.com/page"_qs), u"A snippet about sunsets"_qs);
    EXPECT_EQ(s.text(u"http://two.example.net/x"_qs), u"Second snippet text"_qs);
    EXPECT_EQ(s.title(u"http://three.example.com/"_qs), u"Sunset three"_qs);
    // This is the last link on the page, so no later link completes its text.
    EXPECT_TRUE(s.text(u"http://three.example.com/"_qs).isNull());
    // The link the engine's rules refuse is not recorded, and it ends the pending text.
    EXPECT_EQ(s.titles.size(), 3);
    EXPECT_EQ(s.texts.size(), 2);

    // Without resolve, or on another host, the links stay as written.
    for (const auto& [pageURL, resolve] : {std::pair{results, false},
                                           std::pair{Url::fromString(u"http://example.org/search"_qs), true}}) {
        // Either condition alone is not enough: the first round has the right host without
        // resolve, the second has resolve on another host. All four links are then entered,
        // /codesearch included.
        const Scan plain = scan(page, pageURL, resolve);
        EXPECT_FALSE(plain.titles.contains(u"http://one.example.com/page"_qs));
        EXPECT_EQ(plain.titles.size(), 4);
    }
}

// The first quoted argument of a known opening function is taken as the link, and the case of
// scheme and function name does not matter. The closing quote is required, so open('pic.html gives
// nothing. A call through window. is not recognised, nor is a plain link.
TEST(LinkThumbnails, ScriptLinks) {
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"javascript:open('pic.html')", u"pic.html"},
        {u"JavaScript:Open('pic.html')", u"pic.html"},
        {u"javascript:imageViewall('photos/7.jpg');", u"photos/7.jpg"},
        {u"javascript:open('')", u""},
        {u"javascript:open('pic.html", nullptr},
        {u"javascript:window.open('pic.html')", nullptr},
        {u"pic.html", nullptr},
        {u"", nullptr},
    };
    for (const auto& [link, expected] : cases) {
        EXPECT_EQ(stringByExtractingJavaScriptURL(q(link)), q(expected)) << q(link).toStdString();
    }
    const Scan s = scan(u"<a href=\"javascript:open('pic.html')\">The picture</a>"
                        u"<a href=\"javascript:alert('x')\">Nothing</a>"_qs);
    EXPECT_EQ(s.title(at(u"pic.html")), u"The picture"_qs);
    // The alert link yields no URL, so its text "Nothing" is not entered under any key.
    EXPECT_EQ(s.titles.size(), 1);
}

// Between googleoff: anchor and googleon: anchor links are skipped, but just when the caller asks
// for it. The last check reads the same page with the option off and finds the hidden link.
TEST(LinkThumbnails, IndexingCommentsHideAnchors) {
    const QString page = u"<!-- googleoff: anchor --><a href=hidden.html>Hidden link</a><!-- googleon: anchor -->"
                         u"<a href=shown.html>Shown link</a>"_qs;
    const Scan obeyed = scan(page, base, false, true);
    EXPECT_FALSE(obeyed.titles.contains(at(u"hidden.html")));
    EXPECT_EQ(obeyed.title(at(u"shown.html")), u"Shown link"_qs);
    EXPECT_EQ(scan(page).title(at(u"hidden.html")), u"Hidden link"_qs);
}

TEST(LinkThumbnails, MediaPostersAndEncodings) {
    const Scan s = scan(u"<a href=v.html><video poster='poster.jpg' src='movie.mp4'></video></a>"_qs);
    EXPECT_EQ(s.thumbnail(at(u"v.html")), at(u"poster.jpg"));
    // The poster is also entered under the URL of the movie itself, as images are under theirs.
    EXPECT_EQ(s.thumbnail(at(u"movie.mp4")), at(u"poster.jpg"));

    // Links are escaped in the page's encoding.
    const QString latin1 = u"<meta http-equiv=Content-Type content='text/html; charset=iso-8859-1'>"
                           u"<a href='caf\u00e9.html'>Caf\u00e9 menu</a>"_qs;
    // The letter U+00E9 is the single byte E9 in ISO 8859-1 and the bytes C3 A9 in UTF-8, so the
    // same HREF gives two different keys. Each page has one link, which makes the first key that
    // of the link.
    EXPECT_EQ(scan(latin1).titles.firstKey(), at(u"caf%E9.html"));
    QString utf8 = latin1;
    utf8.replace(u"iso-8859-1"_qs, u"utf-8"_qs);
    EXPECT_EQ(scan(utf8).titles.firstKey(), at(u"caf%C3%A9.html"));
}

// Each of the three map pointers may be null, alone or together. A map that is passed in is
// emptied first, so entries from an earlier use do not survive.
TEST(LinkThumbnails, OnlyTheMapsAskedForAreMade) {
    const QString page = u"<a href=t.html><img src=p.jpg alt='A picture'></a> text <a href=u.html>U</a>"_qs;
    QVariantMap titles{{u"stale"_qs, 1}};
    getLinkThumbnails(page, nullptr, &titles, nullptr, base, false, false);
    EXPECT_FALSE(titles.contains(u"stale"_qs));
    EXPECT_EQ(titles.value(at(u"t.html")).toString(), u"A picture"_qs);

    QVariantMap texts;
    getLinkThumbnails(page, nullptr, nullptr, &texts, base, false, false);
    EXPECT_EQ(texts.value(at(u"t.html")).toString(), u"text"_qs);

    getLinkThumbnails(page, nullptr, nullptr, nullptr, base, false, false);
    QVariantMap none{{u"kept"_qs, 1}};
    // With a null page URL the relative links have nothing to resolve against, yet the old entry
    // must still go.
    getLinkThumbnails(page, &none, nullptr, nullptr, Url(), false, false);
    EXPECT_TRUE(none.isEmpty());  // nothing resolves without a base
}

TEST(LinkThumbnails, ContainsSubstringNoCase) {
    EXPECT_TRUE(containsSubstringNoCase(u"Photo.JPG"_qs, u".jpg"_qs));
    EXPECT_FALSE(containsSubstringNoCase(u"photo.gif"_qs, u".jpg"_qs));
    EXPECT_FALSE(containsSubstringNoCase(QString(), u".jpg"_qs));
    // An empty needle is not found even in an empty string, unlike QString::contains, which
    // returns true for it.
    EXPECT_FALSE(containsSubstringNoCase(u""_qs, u""_qs));
    EXPECT_FALSE(containsSubstringNoCase(u"x"_qs, QString()));
}

}  // namespace
