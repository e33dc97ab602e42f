// Finding a page's one main article (a news story or blog post among navigation,
// sidebars and comments) and cutting the page down to it. One tokenizer pass with
// ArticleHandler counts the words outside links per heading section and finds the
// article's start, its most important heading, and its end: a same-level heading
// after a long section, a horizontal rule, a print, top-of-page or bookmarking
// link, or a block marked as comments. The callers judge the counts.
#pragma once

#include "markup/MarkupTokenizer.h"
#include "platform/Foundation.h"

#include <QString>

namespace orvel {

// The record of one scan. Indexes are unit indexes into the page; NotFound when unset.
struct ArticleContext {
    bool inLink;              // inside an A element
    bool articleMarked;       // a heading or DIV says "article" or "artikel" in its ID or CLASS
    qsizetype bodyStart;      // just behind the last opening BODY tag
    qsizetype bodyEnd;        // at the last closing BODY tag; the page's length without one
    qsizetype articleEnd;     // at the tag that ends the article
    qsizetype headingStart[7];  // per level H1..H7: where the current section of that level starts
    qsizetype topLevel;       // level (0 for H1) of the heading that starts the article
    quint64 headingCount;
    quint64 wordsSinceHeading;  // words outside links since the last heading, while the article is open
    quint64 sectionWords;       // words of the article section so far
    quint64 wordsOutsideLinks;
};

// The context as a scan of a page of `length` units starts it.
ArticleContext initialArticleContext(qsizetype length);

// The handler over an ArticleContext, for a mutable scan: text runs are decoded in
// place before their words are counted. Always answers false.
bool ArticleHandler(const QString& string, unichar* characters, qsizetype nameLocation, qsizetype nameLength,
                    qsizetype tagLocation, qsizetype tagLength, qsizetype textLocation, XmlTokenKind kind,
                    void* context);

// Whether the page looks like one article.
bool possibleArticle(const QString& self);

// The page cut to its article: the head through the last opening BODY tag, a line
// feed, the article from its top heading up to the tag that ends it, a line feed and
// the tail from the last closing BODY tag (empty without one). Null when the page
// holds no article with a found end, or when those pieces would overlap.
QString stripToArticle(const QString& self);

}  // namespace orvel
