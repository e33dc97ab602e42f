// Pieces of a string around an index: the word, a piece between separators, and the
// URL or e-mail address that surrounds a position in plain text.
#pragma once

#include "text/StringPredicates.h"

#include <QString>
#include <QStringView>

namespace orvel {

// Each answers the piece as a new string, or the empty string when there is none.
QString firstWord(QStringView self);  // the word at index 0
QString lastWord(QStringView self);   // the word at the last unit
QString getWordAtIndex(QStringView self, qsizetype index);
QString getSubstringAtIndex(QStringView self, qsizetype index, CharacterSetRep separators);

// The link around `index`: bounded by white space and "<" before, white space and
// ">" after, without trailing punctuation. On an "@" the search is for the e-mail
// address around it, which also stops at brackets, quotes and "|" before it and
// sheds ")", "]", "*" and "|" after it.
Range getLinkRangeAtIndex(QStringView self, qsizetype index);
QString getLinkAtIndex(QStringView self, qsizetype index);

}  // namespace orvel
