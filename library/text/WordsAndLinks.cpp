/*
 * Finds the piece of text around an index as a Range, which pieceOf then turns into a new string,
 * or into the empty string when nothing was found. The link search grows right from the index,
 * then left, and last trims punctuation from the right end only. An "@" exactly at the index
 * switches these three steps to the mail rules; an "@" elsewhere in the link is an ordinary unit.
 */
#include "text/WordsAndLinks.h"

namespace orvel {

namespace {
QString pieceOf(QStringView self, Range range) {
    return range.found() ? self.sliced(range.location, range.length).toString() : emptyString;
}

inline bool isCurlyQuote(unichar u) { return u >= 0x201C && u <= 0x201F; }

bool isTrailingPunctuation(unichar u, bool mail) {
    switch (u) {
    case u'.': case u'?': case u'!': case u',': case u';': case u':': case u'\'': case u'"':
        return true;
    case u')': case u']': case u'*': case u'|':
        return mail;
    default:
        return isCurlyQuote(u);
    }
}
}  // namespace

QString firstWord(QStringView self) { return getWordAtIndex(self, 0); }

QString lastWord(QStringView self) {
    if (self.isEmpty()) return emptyString;
    return getWordAtIndex(self, self.size() - 1);
}

QString getWordAtIndex(QStringView self, qsizetype index) { return pieceOf(self, getWordRangeAtIndex(self, index)); }

QString getSubstringAtIndex(QStringView self, qsizetype index, CharacterSetRep separators) {
    return pieceOf(self, getSubstringRangeAtIndex(self, index, separators));
}

Range getLinkRangeAtIndex(QStringView self, qsizetype index) {
    const qsizetype n = self.size();
    if (index < 0 || index >= n) return NotFoundRange;
    CharacterSetRep white = whiteCharacterSetRep();
    if (!white) return NotFoundRange;
    const unichar* s = unitsOf(self);
    const bool mail = s[index] == u'@';
    if (mail && index == 0) return NotFoundRange;

    qsizetype end = index + 1;
    while (end < n) {
        const unichar u = s[end];
        if (isInCharacterSetRep(white, u) || u == u'>' || (mail && u == u'@')) break;
        ++end;
    }

    const auto stopsBefore = [&](qsizetype k) {
        const unichar u = s[k];
        if (isInCharacterSetRep(white, u) || u == u'<') return true;
        if (!mail) return false;
        switch (u) {
        case u'(': case u'[': case u'@': case u'"': case u'\'': case u'|':
            return true;
        case u'.':
            return k == 0 || s[k - 1] == u'.';
        default:
            return isCurlyQuote(u);
        }
    };
    // The mail walk starts left of the "@", because stopsBefore would stop at the "@" itself.
    qsizetype k = mail ? index - 1 : index;
    while (k >= 0 && !stopsBefore(k)) --k;
    const qsizetype start = k + 1;

    while (end > start && isTrailingPunctuation(s[end - 1], mail)) --end;
    // Text made only of punctuation, such as "...", is trimmed down to nothing.
    if (end <= start) return NotFoundRange;
    return Range{start, end - start};
}

QString getLinkAtIndex(QStringView self, qsizetype index) { return pieceOf(self, getLinkRangeAtIndex(self, index)); }

}  // namespace orvel
