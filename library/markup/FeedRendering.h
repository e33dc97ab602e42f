// Feeds and feed items as HTML pages: a fixed head with an optional style sheet, one
// block per item with class names the sheet styles, and the page's end. The display
// form shows dates, authors and enclosures; the searchable form only titles, links
// and texts.
//
// Everything written comes from the feed, which is outside input: item texts are
// re-serialised through an allow-list of formatting elements and attributes, links
// keep only the http, https, ftp and mailto schemes (or none), and text fields are
// escaped.
#pragma once

#include "platform/Foundation.h"
#include "platform/Url.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace orvel {

// Appends one item block to `html` (nothing when it is null). The tags are not written.
void AppendItem2Feed(QString* html, const QString& title, const QString& content, const QString& description,
                     const QString& link, const QString& date, const QString& author, const QStringList& tags,
                     const QVariantList& enclosures);

// The feed as a display page, or the receiver itself when it is no feed.
QString stringByConvertingFeed(const QString& self, const Url& feedURL, bool toDisplayHTMLUsingLinkedStyleSheet);
QString stringByConvertingFeedToDisplayHTMLUsingLinkedStyleSheet(const QString& self, bool linked);
// The page with its linked style sheet replaced by the inline form, or the receiver.
QString stringByReplacingLinkedStyleSheet(const QString& self);

QString stringByConvertingItemsToDisplayHTML(const QVariantList& self);
QString stringByConvertingItemsToSearchableHTML(const QVariantList& self);
QString stringByConvertingItemToHTML(const QVariantMap& item, bool display, bool linked);
QString stringByConvertingItemToDisplayHTMLUsingLinkedStyleSheet(const QVariantMap& self, bool linked);
QString stringByConvertingItemToDisplayHTML(const QVariantMap& self);
QString stringByConvertingItemToSearchableHTML(const QVariantMap& self);

// The path of the feed style sheet (user-defaults key "FeedStyleSheetPath"), or null
// when none is set.
QString linkableFeedStyleSheet();

// ---- the safe forms the pages are written with ------------------------------------
// Markup re-serialised: allowed elements with allowed attributes only, every other
// token dropped (script and style with their bodies), text escaped, elements left
// open closed at the end, a trailing unclosed tag written as text.
QString sanitizedFeedHTML(const QString& html);
// Text with "<", ">" and a bare "&" escaped; character references are kept.
QString escapedFeedText(const QString& text);
// Text for a double-quoted attribute value: "&", '"', "<" and ">" escaped.
QString escapedFeedAttribute(const QString& text);
// The link with its references decoded when its scheme is http, https, ftp or mailto
// or it has none; null otherwise. Control and white units do not hide a scheme.
QString safeFeedLink(const QString& link);

}  // namespace orvel
