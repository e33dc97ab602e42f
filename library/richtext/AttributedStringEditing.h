// Editing rich text with the vocabulary of plain strings: text put in by kind, link
// text, formatted text, the twins of the plain in-place edits, case changes run by
// run, search and replace, attributes over ranges, and collapsing white space.
//
// The twins run the plain algorithms (text/TextEditing.h) on the receiver's mutable-
// string view, so every unit they put in takes its attributes by the inheritance
// rule of AttributedString. Like their plain models, removeFeeds, trimFeeds and
// removeWhiteCharacters also take attachment characters (and so the attachments) away.
#pragma once

#include "images/Colors.h"
#include "platform/Format.h"
#include "richtext/AttributedString.h"
#include "text/CaseForms.h"

#include <QFont>
#include <QString>
#include <QVariant>

#include <optional>

namespace orvel {

// The range of all the text.
inline Range wholeText(const AttributedString& self) { return {0, self.length()}; }

// ---- text by kind ---------------------------------------------------------------------------
// A string goes in through the view; an attributed string with its own attributes;
// any other value as its description, through the view. appendString ignores null
// (an invalid value or a null string).
void insertString(AttributedString& self, const QString& string, qsizetype index);
void insertString(AttributedString& self, const AttributedString& string, qsizetype index);
void insertString(AttributedString& self, const QVariant& object, qsizetype index);
void appendString(AttributedString& self, const QString& string);
void appendString(AttributedString& self, const AttributedString& string);
void appendString(AttributedString& self, const QVariant& object);
void setString(AttributedString& self, const QString& string);
void setString(AttributedString& self, const AttributedString& string);
void setString(AttributedString& self, const QVariant& object);

// The string with exactly these attributes; appendString ignores a null string.
void insertString(AttributedString& self, const QString& string, qsizetype index,
                  const AttributedString::Attributes& attributes);
void appendString(AttributedString& self, const QString& string, const AttributedString::Attributes& attributes);
void setString(AttributedString& self, const QString& string, const AttributedString::Attributes& attributes);

// Link text. The attributes come in this order, and the first absent value ends them:
// font, colour, underline style (1 or 0, always there), link (a Url or text),
// background colour. So without a font the text has no attributes at all, without a
// colour only the font.
void insertString(AttributedString& self, const QString& string, const QVariant& link,
                  const std::optional<QFont>& font, const Color& color, bool underlined, const Color& backgroundColor,
                  qsizetype index);
void appendString(AttributedString& self, const QString& string, const QVariant& link,
                  const std::optional<QFont>& font, const Color& color, bool underlined,
                  const Color& backgroundColor);

// Formatted text (platform/Format.h), appended through the view (it takes the
// attributes of the last unit); nothing for a null format.
template <typename... Args>
void appendFormat(AttributedString& self, QStringView format, const Args&... args) {
    if (!format.isNull()) appendString(self, orvel::format(format, args...));
}
// The same with exactly these attributes, when the text has at least one unit.
template <typename... Args>
void attributesAppendFormat(AttributedString& self, const AttributedString::Attributes& attributes,
                            QStringView format, const Args&... args) {
    if (format.isNull()) return;
    const QString text = orvel::format(format, args...);
    if (!text.isEmpty()) self.append(AttributedString(text, attributes));
}

// ---- twins of the plain in-place edits (text/StringEditing.h, text/TextLines.h) ---------------
void appendSubstring(AttributedString& self, QStringView string, Range range);
quint64 deleteString(AttributedString& self, QStringView string);
void removeCharacterAtIndex(AttributedString& self, qsizetype index);
void appendUnichar(AttributedString& self, unichar c);
void appendUnichars(AttributedString& self, const unichar* characters, qsizetype length);
void appendTrimmedString(AttributedString& self, QStringView string);
void removeCharacters(AttributedString& self, unichar c);
void removeCharactersOfString(AttributedString& self, QStringView characters);
void removeFeeds(AttributedString& self);
void removeTabs(AttributedString& self);
void removeSpaces(AttributedString& self);
void removeWhiteCharacters(AttributedString& self);
void trimCharacter(AttributedString& self, unichar c);
void trimPrefixCharacter(AttributedString& self, unichar c);
void trimSuffixCharacter(AttributedString& self, unichar c);
void trimFeeds(AttributedString& self);
void insertCharacter(AttributedString& self, unichar c, qsizetype index);
void decodeTabs(AttributedString& self, qsizetype width);
void encodeTabs(AttributedString& self, qsizetype width);
quint64 replaceCharacter(AttributedString& self, unichar c, unichar replacement, bool caseSensitive = true);
// Form C by default; the forms of text/CaseForms.h.
void normalizeString(AttributedString& self, int form = NormalizationFormC);

// ---- own operations -----------------------------------------------------------------------------
// Each attribute run changes case on its own (so a run's first letter starts a word
// for capitalize). Mode 0 upper case, 1 lower case, 2 capitalized; another mode
// changes nothing.
void changeCase(AttributedString& self, int mode);
void lowercase(AttributedString& self);
void uppercase(AttributedString& self);
void capitalize(AttributedString& self);

// Every match from left to right, the search resuming behind the text put in; answers
// the count. Plain replacements take the attributes of the first unit they replace
// (a null replacement deletes); attributed ones keep their own, except that they take
// the paragraph style of the place they land in. A null or empty search gives 0.
quint64 replaceString(AttributedString& self, QStringView search, QStringView replacement, bool caseSensitive = true);
quint64 replaceString(AttributedString& self, QStringView search, const AttributedString& replacement,
                      bool caseSensitive = true);

// One attribute over a range, run by run; an invalid value removes it. Nothing for a
// null name.
void setAttribute(AttributedString& self, const QVariant& value, const QString& name, Range range);
// Every entry of the dictionary over the range (or the whole text); nothing for an
// empty dictionary.
void overrideAttributes(AttributedString& self, const AttributedString::Attributes& attributes, Range range);
void overrideAttributes(AttributedString& self, const AttributedString::Attributes& attributes);
void removeAttribute(AttributedString& self, const QString& name);
// Deletes the attachment characters (the attributes fixed first, so a letter under an
// attachment attribute stays).
void removeAttachments(AttributedString& self);
// Where a link is: removes it with its underline style and foreground colour.
void removeLinks(AttributedString& self);

// Each run of feed characters (not attachment characters) becomes one LF; answers the
// new length.
qsizetype removeMultipleFeeds(AttributedString& self);
// Each run of the space set (of the white set with `andFeeds`) becomes one space;
// answers the new length.
qsizetype removeMultipleSpacesAndFeeds(AttributedString& self, bool andFeeds);
qsizetype removeMultipleSpaces(AttributedString& self);
// The leading and trailing runs of the white set, attachment characters among them.
void trimWhiteSpaces(AttributedString& self);

}  // namespace orvel
