// News feeds (RSS 0.9x and 2.0, RDF-based RSS 1.0, Atom) held as a string: whether a
// document is a feed, and its items as records, read in one pass of the tokenizer
// without a tree. The same handler, in its HTML mode, writes the page of the feed
// renderer (FeedRendering.h) while it reads.
#pragma once

#include "markup/MarkupTokenizer.h"
#include "platform/Foundation.h"
#include "platform/Url.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace orvel {

// A FeedItem is a QVariantMap with "title", "description", "content", "author", "date"
// and "link" (strings, empty when missing), "calendarDate" (a QDateTime: the date text
// parsed, else the current date), and, only when not empty, "tags" (a QStringList)
// and "enclosures" (a QVariantList of FeedEnclosure maps: "url", and "length" when
// the tag has one).

// The record of one feed scan. Strings that are null stand for a missing field.
struct FeedContext {
    Url feedURL;                         // item links starting with "/" are resolved against it
    qsizetype contentStart = NotFound;   // just after the open CONTENT tag
    qsizetype descriptionStart = NotFound;
    QString* html = nullptr;             // HTML mode: the page being written
    QVariantList* items = nullptr;       // item mode: the FeedItems
    QStringList tags;
    QVariantList enclosures;
    QString title, date, link, description, pendingData, content, author;
    bool inItem = false, bodyStarted = false, isFeed = false, inAuthor = false, contentIsHTML = false;

    // Forgets the current item's fields.
    void resetItem();
};

struct RetrieveCompleteFeedContext {
    bool isFeed = false;
    bool complete = false;
};

using FeedHandlerFunction = bool(const QString& string, unichar* characters, qsizetype nameLocation,
                                 qsizetype nameLength, qsizetype tagLocation, qsizetype tagLength,
                                 qsizetype textLocation, XmlTokenKind kind, void* context);
FeedHandlerFunction Feed2HTMLHandler;             // FeedContext
FeedHandlerFunction RetrieveFeedHandler;          // bool
FeedHandlerFunction RetrieveCompleteFeedHandler;  // RetrieveCompleteFeedContext

bool isFeed(const QString& self);
// Whether `self` is a feed; through `complete` (may be null) whether its root is closed.
bool isFeedComplete(const QString& self, bool* complete);
// The items of the feed, empty for a string that is no feed.
QVariantList getItemsOfFeed(const QString& self, const Url& feedURL);
QVariantList getItemsOfFeed(const QString& self);
bool isEmptyFeedItem(const QVariantMap& self);

// The host of the outside news aggregator whose redirect links
// ("http://<host>/news/url?...&url=http...") are unwrapped: the user-defaults key
// "FeedRedirectHost", empty (no unwrapping) by default.
QString feedRedirectHost();

}  // namespace orvel
