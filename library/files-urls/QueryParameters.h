// Query parameters of the form key "=" value in URL text or in a URL's query: finding,
// counting, listing and replacing them, and appending one to URL text.
//
// An item starts at a letter or digit, its key runs to the first "=" after it (so a
// key may hold "&" or ";" when an earlier item had no "="), and its value runs to the
// next ";" or "&" or the end. Keys and values are taken as written (no decoding);
// keys compare exactly.
#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

#include "platform/Url.h"

namespace orvel {

// ---- the scanner, from index `start` of `text` ---------------------------------------------
// The value of the first item named `name` with a non-empty value. With a non-null
// `replacement`, a copy of `text` with that value replaced instead, and `text` itself
// when nothing matches; without one, null when nothing matches.
QString queryParamNamed(const QString& text, const QString& name, qsizetype start, const QString& replacement);
// The number of items, empty values included.
qsizetype numberOfQueryParams(const QString& text, qsizetype start);
// Whether some key equals `name` (its value may be empty).
bool containsQueryParamNamed(const QString& text, const QString& name, qsizetype start);
// Key to value for every item with a non-empty value; a later key wins. No map when
// there is nothing to scan (null or empty text, or `start` at or past its end).
std::optional<QVariantMap> queryParams(const QString& text, qsizetype start);

// ---- URL text: scanning starts at the first "?" --------------------------------------------
QString queryParamNamed(const QString& self, const QString& name);  // null without "?"
QString paramNamed(const QString& self, const QString& name);       // from the start
// The text with the value replaced by `value` (null counts as empty); the text itself
// without "?" or without such an item.
QString stringByReplacingQueryParamNamed(const QString& self, const QString& name, const QString& value);
qsizetype numberOfQueryParams(const QString& self);
bool containsQueryParamNamed(const QString& self, const QString& name);
bool containsParamNamed(const QString& self, const QString& name);  // from the start
std::optional<QVariantMap> queryParams(const QString& self);        // no map without "?"

// ---- a URL's query ------------------------------------------------------------------------------
QString queryParamNamed(const Url& url, const QString& name);
// The query (not the URL text) with the value replaced; null without a query.
QString stringByReplacingQueryParamNamed(const Url& url, const QString& name, const QString& value);
qsizetype numberOfQueryParams(const Url& url);
bool containsQueryParamNamed(const Url& url, const QString& name);
std::optional<QVariantMap> queryParams(const Url& url);  // no map without a query

// Appends "?name=value" (or "&name=value" when the text holds a "?") with the value
// escaped in UTF-8, ":/?&;@#" included. Nothing for a null or empty name or value.
void appendParameter(QString& self, const QString& name, const QString& value);

}  // namespace orvel
