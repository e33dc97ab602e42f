/*
 * Decides from word counts and tag positions whether a page holds an article, and cuts the page
 * down to it. judge sets up an ArticleContext, lets the tokenizer feed ArticleHandler and applies
 * the thresholds; possibleArticle and stripToArticle both start from its result. The context is
 * the state the helpers share. Text in front of a tag is counted before the tag changes that
 * state, so words belong to the section and link they stand in.
 */
#include "markup/ArticleFinder.h"

#include "files-urls/LinkAcceptance.h"
#include "markup/HandlerTagTests.h"
#include "markup/HtmlEntities.h"
#include "text/Separation.h"
#include "text/StringPredicates.h"

namespace orvel {

using namespace handler_tags;

namespace {

// A section needs more words than this to count as the article.
constexpr quint64 shortSectionWords = 99;

bool isSet(qsizetype index) { return index != NotFound; }

// H1 to H7: the level (0 for H1), or NotFound.
qsizetype headingLevel(const unichar* s, qsizetype nameLocation, qsizetype nameLength) {
    // Setting bit 0x20 folds the case, so H and h both pass. "h2" gives 1, "hr" fails at the
    // digit, and H7 gives 6, the last slot of headingStart.
    if (nameLength != 2 || (s[nameLocation] | 0x20) != u'h') return NotFound;
    const unichar digit = s[nameLocation + 1];
    return digit >= u'1' && digit <= u'7' ? digit - u'1' : NotFound;
}

void restartArticle(ArticleContext& c, qsizetype level, qsizetype tagLocation) {
    c.topLevel = level;
    c.headingStart[level] = tagLocation;
    c.sectionWords = 0;
    c.articleEnd = NotFound;
}

bool holdsArticleMark(const QString& value) {
    return value.contains(u"article", Qt::CaseInsensitive) || value.contains(u"artikel", Qt::CaseInsensitive);
}

// Headings and DIVs: "article" in the ID or CLASS marks the page; "comment" ends the
// article, even before its first heading (which then clears the end again).
void markerTest(ArticleContext& c, const unichar* s, qsizetype tagLocation, qsizetype tagLength) {
    const QString id = attribute(s, tagLocation, tagLength, "ID");
    const QString cls = attribute(s, tagLocation, tagLength, "CLASS");
    // The article mark is tested first: an ID such as "article-comments" marks the page and
    // returns without ending the article.
    if (holdsArticleMark(id) || holdsArticleMark(cls)) {
        c.articleMarked = true;
        return;
    }
    if (!isSet(c.articleEnd) &&
        (id.contains(u"comment", Qt::CaseInsensitive) || cls.contains(u"comment", Qt::CaseInsensitive))) {
        c.articleEnd = tagLocation;
    }
}

void heading(ArticleContext& c, qsizetype level, const unichar* s, qsizetype tagLocation, qsizetype tagLength) {
    // Closes the section in front of this heading before its count is judged. An unset topLevel
    // has to compare greater than the levels 0 to 6, so that the first heading takes the first
    // branch.
    c.sectionWords += c.wordsSinceHeading;
    if (level < c.topLevel) {
        restartArticle(c, level, tagLocation);
    } else if (level == c.topLevel) {
        // With 99 words or fewer the earlier heading was no article start, so this one takes over,
        // even where a rule or link had already set an end. With 100 or more this heading ends the
        // article, unless an end is known.
        if (c.sectionWords <= shortSectionWords) {
            restartArticle(c, level, tagLocation);
        } else if (!isSet(c.articleEnd)) {
            c.articleEnd = tagLocation;
        }
    } else if (!isSet(c.headingStart[level])) {
        c.headingStart[level] = tagLocation;
    }
    ++c.headingCount;
    c.wordsSinceHeading = 0;
    markerTest(c, s, tagLocation, tagLength);
}

// A print version, a jump to the top or a bookmarking service: the article is over.
bool endsArticle(const QString& href) {
    return stringURLIsBookmarklet(href) || href.endsWith(u"?view=print") || href == u"#top";
}

void link(ArticleContext& c, const unichar* s, qsizetype tagLocation, qsizetype tagLength) {
    // Updated before the early return, because the handler needs the flag for the whole page, also
    // in front of the first heading.
    c.inLink = isOpening(s, tagLocation, tagLength) && !isSelfClosed(s, tagLocation, tagLength);
    if (!isSet(c.topLevel) || !c.inLink || isSet(c.articleEnd)) return;
    const QString href = attribute(s, tagLocation, tagLength, "HREF");
    if (!href.isNull() && endsArticle(href)) c.articleEnd = tagLocation;
}

struct Judgement {
    bool candidate = false;
    ArticleContext context;
};

Judgement judge(const QString& self) {
    Judgement j{false, initialArticleContext(self.size())};
    ArticleContext& c = j.context;
    if (!parseXmlWithHandler(self, ArticleHandler, &c, true)) return j;
    // No heading follows the last section, so its words are added here; a tail of 99 words or
    // fewer is left out. Where a heading ended the article the count is already 0.
    if (c.wordsSinceHeading > shortSectionWords) c.sectionWords += c.wordsSinceHeading;
    // The division is in integers: with 1000 words outside links the section needs at least 333. A
    // set topLevel also makes it a valid index for stripToArticle.
    j.candidate = c.wordsOutsideLinks > shortSectionWords && isSet(c.bodyStart) && isSet(c.topLevel) &&
                  c.sectionWords > shortSectionWords && c.sectionWords >= c.wordsOutsideLinks / 3 &&
                  c.headingCount >= 2;
    return j;
}

}  // namespace

ArticleContext initialArticleContext(qsizetype length) {
    // The braces zero the flags and counters. The indexes need NotFound instead, as 0 is a valid
    // position and level 0 means H1.
    ArticleContext c{};
    c.bodyStart = NotFound;
    c.bodyEnd = length;
    c.articleEnd = NotFound;
    for (qsizetype& start : c.headingStart) start = NotFound;
    c.topLevel = NotFound;
    return c;
}

bool ArticleHandler(const QString&, unichar* characters, qsizetype nameLocation, qsizetype nameLength,
                    qsizetype tagLocation, qsizetype tagLength, qsizetype textLocation, XmlTokenKind,
                    void* context) {
    ArticleContext& c = *static_cast<ArticleContext*>(context);
    unichar* s = characters;
    const qsizetype runLength = tagLocation - textLocation;
    if (runLength > 0 && !onlyWhiteCharacters(s + textLocation, runLength)) {
        const qsizetype n = convertEntities2Characters(s, s + textLocation, textLocation, runLength, true, false, false);
        const quint64 words = static_cast<quint64>(numberOfWordsOfCharacters(s + textLocation, n));
        if (!c.inLink) {
            c.wordsOutsideLinks += words;
            if (isSet(c.topLevel) && !isSet(c.articleEnd)) c.wordsSinceHeading += words;
        }
    }
    if (nameLocation == NotFound) return false;

    if (isNamed(s, nameLocation, nameLength, "BODY", 4)) {
        if (isOpening(s, tagLocation, tagLength)) {
            c.bodyStart = tagLocation + tagLength;
        } else {
            c.bodyEnd = tagLocation;
        }
    } else if (isNamed(s, nameLocation, nameLength, "HR", 2)) {
        if (isSet(c.topLevel) && !isSet(c.articleEnd)) c.articleEnd = tagLocation;
    } else if (isNamed(s, nameLocation, nameLength, "A", 1)) {
        link(c, s, tagLocation, tagLength);
    } else if (isNamed(s, nameLocation, nameLength, "DIV", 3)) {
        if (isOpening(s, tagLocation, tagLength)) markerTest(c, s, tagLocation, tagLength);
    } else if (const qsizetype level = headingLevel(s, nameLocation, nameLength); isSet(level)) {
        if (isOpening(s, tagLocation, tagLength)) heading(c, level, s, tagLocation, tagLength);
    }
    return false;
}

bool possibleArticle(const QString& self) {
    const Judgement j = judge(self);
    // A marked page passes without a found end, so this can be true where stripToArticle returns
    // null.
    return j.candidate && (isSet(j.context.articleEnd) || j.context.articleMarked);
}

QString stripToArticle(const QString& self) {
    const Judgement j = judge(self);
    const ArticleContext& c = j.context;
    if (!j.candidate || !isSet(c.articleEnd)) return {};
    const qsizetype articleStart = c.headingStart[c.topLevel];
    // A heading in front of the last BODY tag, or a closing BODY tag inside the
    // article, would repeat text in the result: such a page is not cut.
    if (articleStart < c.bodyStart || c.bodyEnd < c.articleEnd) return {};
    const QStringView page(self);
    QString result;
    // The 2 is for the line feeds. With bodyStart 500, an article from 800 to 3800 and bodyEnd
    // 9000 in a page of 9020 units this reserves 500 + 3000 + 20 + 2 = 3522.
    result.reserve(c.bodyStart + (c.articleEnd - articleStart) + (self.size() - c.bodyEnd) + 2);
    result.append(page.first(c.bodyStart))
        .append(u'\n')
        .append(page.sliced(articleStart, c.articleEnd - articleStart))
        .append(u'\n')
        .append(page.sliced(c.bodyEnd));
    return result;
}

}  // namespace orvel
