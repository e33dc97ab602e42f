// Link texts and URLs of the Talvesk link system: the scheme its links use (one value
// for the process), the old "Talvesk_" form, and the page identifier a link names.
#pragma once

#include "platform/Url.h"

#include <QString>

namespace orvel {

// The scheme, "x-talvesk" until another is set; a null scheme restores that default.
QString talveskScheme();
void setTalveskScheme(const QString& scheme);

// The text without a leading "http://" when the rest starts with "Talvesk" (the old
// form) or, for the second, also with the current scheme; null otherwise. The tests are
// exact (case-sensitive) prefix tests.
QString isOldTalveskStringURL(const QString& self);
QString isTalveskStringURL(const QString& self);
// The page a link text names: after the first ":" and its slashes, else after the
// first "_", up to the first "?"; null when there is none.
QString talveskID(const QString& self);

// Whether the URL's scheme is the current scheme, ignoring case.
bool isTalveskURL(const Url& self);
// How info links are drawn: underlined, truncated in the middle.
bool infoLinkUnderlined();
int infoLinkLineBreakMode();

}  // namespace orvel
