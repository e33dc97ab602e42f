// The tag tests the strip, retrieve and link-list handlers share: a name is
// recognised by its length and then unit by unit against the upper- and lower-case
// ASCII letter (any other unit must stand as it is), without making a string.
#pragma once

#include "markup/TagAttributes.h"
#include "platform/Foundation.h"
#include "text/CharacterTables.h"

#include <QString>

namespace orvel::handler_tags {

// `upperName` is ASCII, upper case, `length` units long.
inline bool isNamed(const unichar* s, qsizetype nameLocation, qsizetype nameLength, const char* upperName,
                    qsizetype length) {
    if (nameLength != length || !s || nameLocation == NotFound) return false;
    for (qsizetype k = 0; k < length; ++k) {
        const unichar u = s[nameLocation + k];
        const unichar upper = static_cast<unsigned char>(upperName[k]);
        if (u == upper) continue;
        if (upper >= u'A' && upper <= u'Z' && u == upper + 0x20) continue;
        return false;
    }
    return true;
}

// An opening tag: units to read, 3 or more of them, no "/" after the "<". A
// self-closed tag counts as opening.
inline bool isOpening(const unichar* s, qsizetype tagLocation, qsizetype tagLength) {
    return s && tagLength >= 3 && s[tagLocation + 1] != u'/';
}

inline bool isClosing(const unichar* s, qsizetype tagLocation, qsizetype tagLength) {
    return s && tagLength >= 2 && s[tagLocation + 1] == u'/';
}

// A "/" as the unit before the final ">".
inline bool isSelfClosed(const unichar* s, qsizetype tagLocation, qsizetype tagLength) {
    return s && tagLength >= 3 && s[tagLocation + tagLength - 2] == u'/';
}

// The raw units [from, to) as a string; the empty string (never null) for an empty run.
inline QString rawRun(const unichar* s, qsizetype from, qsizetype to) {
    if (to <= from) return emptyString;
    return QString(reinterpret_cast<const QChar*>(s + from), to - from);
}

inline bool equalsNoCase(const QString& a, QLatin1StringView b) {
    return a.size() == b.size() && a.compare(b, Qt::CaseInsensitive) == 0;
}

// A word of a REL value: equal when of the word's length, contained when longer.
inline bool holdsWord(const QString& value, QLatin1StringView word) {
    if (value.size() == word.size()) return value.compare(word, Qt::CaseInsensitive) == 0;
    return value.size() > word.size() && value.contains(word, Qt::CaseInsensitive);
}

inline QString attribute(const unichar* s, qsizetype tagLocation, qsizetype tagLength, const char* name) {
    return attributeOfTagCharacters(s, Range{tagLocation, tagLength}, name);
}

// A META tag's CONTENT, read so that a quoted value may hold markup; null when the
// tag is too short to hold one, when it is missing, or when it is only white.
inline QString metaContent(const unichar* s, qsizetype tagLocation, qsizetype tagLength) {
    if (tagLength < 13) return {};
    QString value = _attributeOfTagCharactersWithName(s, tagLocation, tagLength, "CONTENT", true, nullptr);
    if (value.isNull()) return {};
    const CharacterSetRep white = whiteCharacterSetRep();
    qsizetype end = value.size();
    while (end > 0 && isInCharacterSetRep(white, value.at(end - 1).unicode())) --end;
    return end == 0 ? QString() : value;
}

}  // namespace orvel::handler_tags
