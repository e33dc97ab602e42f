// Rich text split into lines, and rich text broken into short lines by hard breaks
// rebuilt as flowing paragraphs.
//
// The feed characters are those of plain text without the attachment character
// (isRichTextFeedCharacter); CR directly followed by LF is one line break.
#pragma once

#include "richtext/AttributedString.h"

#include <QList>
#include <QStringView>

#include <optional>

namespace orvel {

// The lines in order, each with its attributes and its line break (a last line may
// have none); empty for an empty text.
QList<AttributedString> lines(const AttributedString& self);
// The text before the first feed character; the receiver when it holds none; nothing
// when it is empty or starts with a feed character.
std::optional<AttributedString> firstLine(const AttributedString& self);
bool hasFeedOfLine(const AttributedString& self);
// The trailing run of feed characters (CR LF counts as two); nothing when the text
// does not end with one.
std::optional<AttributedString> feedOfLine(const AttributedString& self);

// Prepares one line: every run of space-set units and attachment characters becomes
// one space (the ends are not trimmed). Answers whether the line holds anything but
// white characters.
bool trimForReformatting(AttributedString& self);

// Short lines of one font join into a paragraph with single spaces. A blank line, a
// paragraph spacing above 1 point or a line longer than 120 units (unless it ends with
// U+2028) starts a new paragraph after an empty line; a change of font size or
// boldness (weight QFont::Bold or more) breaks the line, with an empty line before a
// font at least 2 points larger. The units of `characters` (none for null) are
// removed first; paragraph spacing is 0 throughout the result.
AttributedString reformattedAttributedStringByRemovingCharactersOfString(const AttributedString& self,
                                                                         QStringView characters);

}  // namespace orvel
