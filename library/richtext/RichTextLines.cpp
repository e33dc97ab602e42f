/*
 * Splits rich text at feed characters and rebuilds hard-wrapped lines as flowing paragraphs. The
 * rebuilding cleans one line at a time and compares the font at its start with that of the
 * previous line, together with any break left pending, to choose a separator: an empty line, a
 * line break or a space. The separator is written just before the next line that has text, so
 * blank lines at the start or end add nothing.
 */
#include "richtext/RichTextLines.h"

#include "richtext/AttributedStringEditing.h"
#include "text/CharacterTables.h"
#include "text/TextEditing.h"
#include "text/TextLines.h"

#include <QFont>

namespace orvel {

namespace {

constexpr qsizetype LineLengthLimit = 120;
constexpr double HeadingStep = 2.0;
constexpr double ParagraphSpacingThreshold = 1.0;

}  // namespace

QList<AttributedString> lines(const AttributedString& self) {
    QList<AttributedString> result;
    for (const Range& line : lineRanges(self.string(), isRichTextFeedCharacter))
        result.append(self.attributedSubstring(line));
    return result;
}

std::optional<AttributedString> firstLine(const AttributedString& self) {
    const QStringView text = self.string();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isRichTextFeedCharacter(text[i].unicode()))
            return i == 0 ? std::nullopt : std::optional(self.attributedSubstring({0, i}));
    }
    if (text.isEmpty()) return std::nullopt;
    return self;
}

bool hasFeedOfLine(const AttributedString& self) {
    return !self.isEmpty() && isRichTextFeedCharacter(self.characterAtIndex(self.length() - 1));
}

std::optional<AttributedString> feedOfLine(const AttributedString& self) {
    const QStringView text = self.string();
    qsizetype start = text.size();
    while (start > 0 && isRichTextFeedCharacter(text[start - 1].unicode())) --start;
    // The loop above walks back over the whole run: "ab\r\n\n" gives the last three units, and a
    // text of feeds alone comes back whole.
    if (start == text.size()) return std::nullopt;
    return self.attributedSubstring({start, text.size() - start});
}

bool trimForReformatting(AttributedString& self) {
    if (self.isEmpty()) return false;
    const CharacterSetRep space = spaceCharacterSetRep();
    MutableStringView text = self.mutableString();
    // Collapsing comes before the white test below, so an attachment is judged as the space that
    // replaced it.
    editing::collapseRuns(text, [space](unichar c) { return c == AttachmentCharacter || isInCharacterSetRep(space, c); },
                          u' ');
    const CharacterSetRep white = whiteCharacterSetRep();
    return editing::firstNonMember(self.string(), 0, [white](unichar c) { return isInCharacterSetRep(white, c); }) <
           self.length();
}

AttributedString reformattedAttributedStringByRemovingCharactersOfString(const AttributedString& self,
                                                                         QStringView characters) {
    AttributedString output;
    output.beginEditing();
    bool pendingBreak = false, previousGaveText = false, wroteText = false;
    double previousSize = 0.0;
    bool previousBold = false;
    for (AttributedString line : lines(self)) {
        if (!characters.isNull()) removeCharactersOfString(line, characters);
        if (!trimForReformatting(line)) {
            // A blank line just records a break, so several in a row still give one empty line.
            pendingBreak = true;
            previousGaveText = false;
            continue;
        }
        const qsizetype length = line.length();
        const unichar last = line.characterAtIndex(length - 1);
        const AttributedString::Attributes first = line.attributesAt(0);
        double size = 0.0;
        bool bold = false;
        if (const std::optional<QFont> f = valueOf<QFont>(first.value(FontAttributeName))) {
            // pointSizeF is -1 for a font set in pixels; such a font counts as size 0.
            size = std::max(f->pointSizeF(), 0.0);
            bold = f->weight() >= QFont::Bold;
        }
        double spacing = 0.0;
        QVariant style;
        if (std::optional<ParagraphStyle> paragraph = valueOf<ParagraphStyle>(first.value(ParagraphStyleAttributeName))) {
            // Read before it is zeroed, because it helps decide the break after this line.
            spacing = paragraph->paragraphSpacing;
            paragraph->paragraphSpacingBefore = 0;
            paragraph->paragraphSpacing = 0;
            style = QVariant::fromValue(*paragraph);
        }
        // A line without a paragraph style at its start ends up with none at all.
        setAttribute(line, style, ParagraphStyleAttributeName, wholeText(line));

        if (wroteText) {
            // A pending break wins over the font test. Otherwise 12 to 14 points gives an empty
            // line (14 >= 12 + 2), while 12 to 13, 14 to 12 or a change of boldness alone gives a
            // single line break.
            if (pendingBreak) {
                appendString(output, QStringLiteral("\n\n"));
            } else if (size != previousSize || bold != previousBold) {
                appendString(output, size >= previousSize + HeadingStep ? QStringLiteral("\n\n") : QStringLiteral("\n"));
            } else if (previousGaveText) {
                appendString(output, QStringLiteral(" "));
            }
        }
        // Decided here, applied before the next line with text. The length is taken after
        // collapsing but before trimming: 120 units may still join, 121 break.
        pendingBreak = spacing > ParagraphSpacingThreshold || (length > LineLengthLimit && last != 0x2028);

        trimWhiteSpaces(line);
        output.append(line);
        previousSize = size;
        previousBold = bold;
        previousGaveText = true;
        wroteText = true;
    }
    output.fixAttributes(wholeText(output));
    output.endEditing();
    return output;
}

}  // namespace orvel
