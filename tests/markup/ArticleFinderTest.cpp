#include "markup/ArticleFinder.h"

#include "MarkupTestText.h"

#include <gtest/gtest.h>

using namespace orvel;

namespace {

// `n` words of body text.
QString words(int n) {
    QString s;
    for (int i = 0; i < n; ++i) s += u"lorem "_qs;
    return s;
}

QString page(const QString& body) { return u"<html><head><title>t</title></head><body>"_qs + body + u"</body></html>"_qs; }

struct ArticleCase {
    const char* name;
    QString page;
    bool possible;
    QString article;  // the middle piece stripToArticle cuts, or null for no result
};

// Cuts what lies between the first and the second line feed of a result.
QString middle(const QString& result) {
    const qsizetype first = result.indexOf(u'\n');
    const qsizetype last = result.lastIndexOf(u'\n');
    return first < 0 || last <= first ? QString() : result.mid(first + 1, last - first - 1);
}

TEST(ArticleFinder, JudgesPagesByTheirSections) {
    // "<h1>T</h1>" is one word of its section.
    const QString hr = u"<hr><h2>More</h2>"_qs;
    const ArticleCase cases[] = {
        {"a top section of 99 words is too short", page(u"<h1>T</h1>"_qs + words(98) + hr), false, {}},
        {"100 words pass", page(u"<h1>T</h1>"_qs + words(99) + hr), true, u"<h1>T</h1>"_qs + words(99)},
        {"no opening BODY",
         u"<html><h1>T</h1>"_qs + words(150) + hr + u"</body></html>"_qs, false, {}},
        {"one heading only", page(u"<h1>T</h1>"_qs + words(150) + u"<hr>"_qs), false, {}},
        {"H8 and closing headings are not headings",
         page(u"<h1>T</h1>"_qs + words(150) + u"<hr></h1><h8>x</h8><h0>y</h0>"_qs), false, {}},
        // Two H2: a short first section restarts the article at the second, a long one ends it there.
        {"50 words, then a second H2",
         page(u"<h2>A</h2>"_qs + words(49) + u"<h2>B</h2>"_qs + words(149) + u"<h2>C</h2>"_qs + words(5)), true,
         u"<h2>B</h2>"_qs + words(149)},
        {"150 words, then a second H2",
         page(u"<h2>A</h2>"_qs + words(149) + u"<h2>B</h2>"_qs + words(49)), true, u"<h2>A</h2>"_qs + words(149)},
        {"a higher heading restarts the article",
         page(u"<h2>A</h2>"_qs + words(149) + u"<h1>B</h1>"_qs + words(149) + u"<hr><h3>x</h3>"_qs), true,
         u"<h1>B</h1>"_qs + words(149)},
        {"subsections belong to the article",
         page(u"<h1>A</h1>"_qs + words(59) + u"<h2>B</h2>"_qs + words(59) + u"<h1>C</h1>"_qs), true,
         u"<h1>A</h1>"_qs + words(59) + u"<h2>B</h2>"_qs + words(59)},
        // The article must hold a third of the words outside links (rounded down); the
        // page title "t" is one of them.
        {"a third, rounded down",
         page(words(200) + u"<h1>T</h1>"_qs + words(99) + hr), true, u"<h1>T</h1>"_qs + words(99)},
        {"less than a third", page(words(201) + u"<h1>T</h1>"_qs + words(99) + hr), false, {}},
        // Words inside links never count.
        {"words in links",
         page(u"<h1>T</h1><a href=x>"_qs + words(150) + u"</a>"_qs + words(50) + hr + words(100)), false, {}},
        {"the same words outside links",
         page(u"<h1>T</h1><span>"_qs + words(150) + u"</span>"_qs + words(50) + hr + words(100)), true,
         u"<h1>T</h1><span>"_qs + words(150) + u"</span>"_qs + words(50)},
        {"a self-closed link opens nothing",
         page(u"<h1>T</h1><a name=x/>"_qs + words(150) + hr), true, u"<h1>T</h1><a name=x/>"_qs + words(150)},
        // Text runs are decoded before they are counted: "x&mdash;y" is two words, not three.
        {"references decoded", page(u"<h1>T</h1>"_qs + QString(u"x&mdash;y "_qs).repeated(49) + hr), false, {}},
        // A marked DIV without an end: an article, but nothing to cut.
        {"marked DIV without an end",
         page(u"<div class='main-Article'><h1>T</h1>"_qs + words(150) + u"<h2>S</h2>"_qs + words(10) + u"</div>"_qs),
         true, {}},
        {"marked heading without an end",
         page(u"<h1 id=artikel>T</h1>"_qs + words(150) + u"<h2>S</h2>"_qs), true, {}},
        {"no mark, no end", page(u"<h1>T</h1>"_qs + words(150) + u"<h2>S</h2>"_qs), false, {}},
        // What ends the article after its top heading.
        {"link to #top",
         page(u"<h1>T</h1>"_qs + words(150) + u"<a href=\"#top\">Top</a><h2>S</h2>"_qs), true,
         u"<h1>T</h1>"_qs + words(150)},
        {"#TOP is another anchor",
         page(u"<h1>T</h1>"_qs + words(150) + u"<a href=\"#TOP\">Top</a><h2>S</h2>"_qs), false, {}},
        {"print link",
         page(u"<h1>T</h1>"_qs + words(150) + u"<a href='/story/7?view=print'>Print</a><h2>S</h2>"_qs), true,
         u"<h1>T</h1>"_qs + words(150)},
        {"print link is case-sensitive",
         page(u"<h1>T</h1>"_qs + words(150) + u"<a href='/story/7?VIEW=PRINT'>Print</a><h2>S</h2>"_qs), false, {}},
        {"bookmarking link",
         page(u"<h1>T</h1>"_qs + words(150) + u"<a href='http://digg.com/submit?url=x'>Digg</a><h2>S</h2>"_qs),
         true, u"<h1>T</h1>"_qs + words(150)},
        {"comment DIV after the heading",
         page(u"<h1>T</h1>"_qs + words(150) + u"<div id='user-comments'>"_qs + words(20) + u"</div><h2>S</h2>"_qs),
         true, u"<h1>T</h1>"_qs + words(150)},
        {"comment DIV before the first heading",
         page(u"<div class=comments>"_qs + words(5) + u"</div><h1>T</h1>"_qs + words(150) + u"<h2>S</h2>"_qs), false,
         {}},
        {"comment DIV before the first heading, HR after it",
         page(u"<div class=comments>x</div><h1>T</h1>"_qs + words(150) + hr), true, u"<h1>T</h1>"_qs + words(150)},
        {"the first end stays",
         page(u"<h1>T</h1>"_qs + words(150) + u"<hr>"_qs + words(10) + u"<a href=#top>x</a><h1>U</h1>"_qs), true,
         u"<h1>T</h1>"_qs + words(150)},
        {"empty page", QString(), false, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(possibleArticle(c.page), c.possible) << c.name;
        const QString stripped = stripToArticle(c.page);
        if (c.article.isNull()) {
            EXPECT_TRUE(stripped.isNull()) << c.name;
        } else {
            EXPECT_EQ(middle(stripped), c.article) << c.name;
        }
    }
}

TEST(ArticleFinder, StripToArticleJoinsHeadArticleAndTail) {
    const QString head = u"<html><head><title>News</title></head><body class=\"b\">"_qs;
    const QString article = u"<h1 class=title>Story</h1><p>"_qs + words(120) + u"</p>"_qs;
    const QString page = head + u"<div id=nav>Home</div>"_qs + article + u"<hr><h2>Related</h2><p>Footer</p></body>\n</html>"_qs;
    EXPECT_EQ(stripToArticle(page), head + u'\n' + article + u'\n' + u"</body>\n</html>"_qs);
    EXPECT_TRUE(possibleArticle(page));

    // Without a closing BODY tag the tail is empty.
    QString open = page;
    open.chop(15);
    EXPECT_EQ(stripToArticle(open), head + u'\n' + article + u'\n');

    // The pieces come from the page as it stands: references stay as written.
    const QString coded = head + u"<h1>A &amp; B</h1>"_qs + words(120) + u"<hr><h2>x</h2></body>"_qs;
    EXPECT_EQ(middle(stripToArticle(coded)), u"<h1>A &amp; B</h1>"_qs + words(120));
}

TEST(ArticleFinder, PiecesThatWouldOverlapGiveNoResult) {
    // A heading in front of the last BODY tag, and a closing BODY tag inside the article.
    const QString lateBody = u"<h1>T</h1>"_qs + words(150) + u"<body><hr><h2>S</h2></body>"_qs;
    EXPECT_TRUE(possibleArticle(lateBody));
    EXPECT_TRUE(stripToArticle(lateBody).isNull());
    const QString earlyEnd = u"<body><h1>T</h1>"_qs + words(150) + u"</body><hr><h2>S</h2>"_qs;
    EXPECT_TRUE(possibleArticle(earlyEnd));
    EXPECT_TRUE(stripToArticle(earlyEnd).isNull());
}

}  // namespace
