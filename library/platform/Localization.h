// The platform's lookup of a user-interface text in a strings table of the main
// bundle, the English text being the key. The layer that reads strings tables
// installs its lookup; until then (and for a key without translation) the key itself
// is the text.
#pragma once

#include <QString>

namespace orvel {

// Answers the translation of `key` in `table` (a null table: the default table), or
// a null string when there is none.
using LocalizedStringLookup = QString (*)(const QString& key, const QString& table);

// Installs the lookup (nullptr removes it). Safe to call while other threads look up.
void setLocalizedStringLookup(LocalizedStringLookup lookup);

// The translation of `key`, or `key` when there is none.
QString localizedString(const QString& key, const QString& table = QString());

}  // namespace orvel
