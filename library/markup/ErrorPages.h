// Telling a server's error page or rate-limit notice from real content when the
// server answered with success: fixed titles, address endings and phrases in
// English, German and Spanish, matched against the page's address, title and
// plain text. Stateless; an absent string counts as empty.
#pragma once

#include <QString>

namespace orvel {

// Whether the page at `address` (URL text or path) with `title` and plain `text`
// is a not-found, access-denied or server-busy page.
bool isErrorPage(const QString& address, const QString& title, const QString& text);

// Whether `text` is one of the known "page load frequency exceeded" notices.
// `first` is never read.
bool exceededPageLoadFrequency(const QString& first, const QString& text);

}  // namespace orvel
