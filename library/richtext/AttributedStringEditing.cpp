/*
 * Edits attributed strings by kind of text, by character, by search and by attribute. Plain text
 * goes in through replaceCharacters and takes on attributes found in place, while text with its
 * own attributes goes in through insert, append or setAttributedString. Many functions just hand a
 * MutableStringView to an algorithm in editing::, and that view holds an editing batch open for
 * the call. Functions with their own loop mostly pair beginEditing with endEditing, so they must
 * reach the latter on each way out. Where they replace units they move forward, which keeps the
 * edits in one streamed pass.
 */
#include "richtext/AttributedStringEditing.h"

#include "text/CaseForms.h"
#include "text/TextEditing.h"

namespace orvel {

namespace {

// An attributed string held by a value, or nothing.
const AttributedString* attributedStringIn(const QVariant& object) {
    // The pointer looks into the QVariant and is good only as long as that object lives unchanged.
    // The type must match exactly, so a plain QString gives null.
    return object.metaType() == QMetaType::fromType<AttributedString>()
               ? static_cast<const AttributedString*>(object.constData())
               : nullptr;
}

AttributedString::Attributes linkAttributes(const QVariant& link, const std::optional<QFont>& font,
                                            const Color& color, bool underlined, const Color& backgroundColor) {
    const auto colorValue = [](const Color& c) { return c.isNull() ? QVariant() : QVariant::fromValue(c); };
    // Order matters, as the list ends at the first absent value: with a font but a null `color`
    // the result holds the font alone. The background colour comes last, so leaving it out drops
    // nothing else. No underline is still a valid value, UnderlineStyleNone, and doesn't end the
    // list.
    return attributesWithValuesAndNames({
        {font ? QVariant::fromValue(*font) : QVariant(), FontAttributeName},
        {colorValue(color), ForegroundColorAttributeName},
        {underlined ? singleUnderlineStyle() : QVariant(UnderlineStyleNone), UnderlineStyleAttributeName},
        {link, LinkAttributeName},
        {colorValue(backgroundColor), BackgroundColorAttributeName},
    });
}

}  // namespace

// ---- text by kind ---------------------------------------------------------------------------

void insertString(AttributedString& self, const QString& string, qsizetype index) {
    // Picks the overload for plain units, since the constructor of AttributedString from text is
    // explicit; the new units therefore inherit their attributes.
    self.replaceCharacters({index, 0}, string);
}

void insertString(AttributedString& self, const AttributedString& string, qsizetype index) {
    self.insert(string, index);
}

// An attributed string inside the value keeps its own attributes, while another value goes in as
// the plain text from describe() and inherits.
void insertString(AttributedString& self, const QVariant& object, qsizetype index) {
    if (const AttributedString* attributed = attributedStringIn(object)) {
        self.insert(*attributed, index);
    } else {
        insertString(self, describe(object), index);
    }
}

void appendString(AttributedString& self, const QString& string) {
    if (!string.isNull()) insertString(self, string, self.length());
}

void appendString(AttributedString& self, const AttributedString& string) { self.append(string); }

void appendString(AttributedString& self, const QVariant& object) {
    // An invalid value and a null QString add nothing; both are caught here, before insertString
    // would hand them to describe().
    if (!object.isValid() || (object.metaType() == QMetaType::fromType<QString>() && object.toString().isNull()))
        return;
    insertString(self, object, self.length());
}

// The new text takes the attributes of the first unit it replaces; an empty text has none to give,
// so the result is bare.
void setString(AttributedString& self, const QString& string) { self.replaceCharacters(wholeText(self), string); }

void setString(AttributedString& self, const AttributedString& string) { self.setAttributedString(string); }

void setString(AttributedString& self, const QVariant& object) {
    if (const AttributedString* attributed = attributedStringIn(object)) {
        self.setAttributedString(*attributed);
    } else {
        setString(self, describe(object));
    }
}

void insertString(AttributedString& self, const QString& string, qsizetype index,
                  const AttributedString::Attributes& attributes) {
    // A string of one run makes `attributes` apply as given; with an empty map the units go in
    // bare instead of inheriting.
    self.insert(AttributedString(string, attributes), index);
}

void appendString(AttributedString& self, const QString& string, const AttributedString::Attributes& attributes) {
    if (!string.isNull()) self.append(AttributedString(string, attributes));
}

void setString(AttributedString& self, const QString& string, const AttributedString::Attributes& attributes) {
    self.setAttributedString(AttributedString(string, attributes));
}

void insertString(AttributedString& self, const QString& string, const QVariant& link,
                  const std::optional<QFont>& font, const Color& color, bool underlined, const Color& backgroundColor,
                  qsizetype index) {
    insertString(self, string, index, linkAttributes(link, font, color, underlined, backgroundColor));
}

void appendString(AttributedString& self, const QString& string, const QVariant& link,
                  const std::optional<QFont>& font, const Color& color, bool underlined,
                  const Color& backgroundColor) {
    insertString(self, string, link, font, color, underlined, backgroundColor, self.length());
}

// ---- twins ------------------------------------------------------------------------------------

void appendSubstring(AttributedString& self, QStringView string, Range range) {
    // The temporary view lives until the end of the full expression, so its batch covers the whole
    // call and the text is settled on return unless an outer batch is open. The one-line functions
    // below rely on the same lifetime.
    editing::appendSubstring(self.mutableString(), string, range);
}

quint64 deleteString(AttributedString& self, QStringView string) {
    return editing::deleteString(self.mutableString(), string);
}

void removeCharacterAtIndex(AttributedString& self, qsizetype index) {
    editing::removeCharacterAtIndex(self.mutableString(), index);
}

void appendUnichar(AttributedString& self, unichar c) {
    editing::appendUnichar(self.mutableString(), c);
}

void appendUnichars(AttributedString& self, const unichar* characters, qsizetype length) {
    editing::appendUnichars(self.mutableString(), characters, length);
}

void appendTrimmedString(AttributedString& self, QStringView string) {
    editing::appendTrimmedString(self.mutableString(), string);
}

void removeCharacters(AttributedString& self, unichar c) {
    editing::removeCharacters(self.mutableString(), c);
}

void removeCharactersOfString(AttributedString& self, QStringView characters) {
    editing::removeCharactersOfString(self.mutableString(), characters);
}

void removeFeeds(AttributedString& self) {
    editing::removeRuns(self.mutableString(), isFeedCharacter);
}

void removeTabs(AttributedString& self) { removeCharacters(self, u'\t'); }

void removeSpaces(AttributedString& self) {
    editing::removeRuns(self.mutableString(), editing::inSet(spaceCharacterSetRep()));
}

void removeWhiteCharacters(AttributedString& self) {
    editing::removeRuns(self.mutableString(), editing::inSet(whiteCharacterSetRep()));
}

void trimCharacter(AttributedString& self, unichar c) {
    editing::trimCharacter(self.mutableString(), c);
}

void trimPrefixCharacter(AttributedString& self, unichar c) {
    editing::trimPrefixCharacter(self.mutableString(), c);
}

void trimSuffixCharacter(AttributedString& self, unichar c) {
    editing::trimSuffixCharacter(self.mutableString(), c);
}

void trimFeeds(AttributedString& self) {
    editing::trimFeeds(self.mutableString());
}

void insertCharacter(AttributedString& self, unichar c, qsizetype index) {
    editing::insertCharacter(self.mutableString(), c, index);
}

void decodeTabs(AttributedString& self, qsizetype width) {
    editing::decodeTabs(self.mutableString(), width);
}

void encodeTabs(AttributedString& self, qsizetype width) {
    editing::encodeTabs(self.mutableString(), width);
}

quint64 replaceCharacter(AttributedString& self, unichar c, unichar replacement, bool caseSensitive) {
    return editing::replaceCharacter(self.mutableString(), c, replacement, caseSensitive);
}

void normalizeString(AttributedString& self, int form) {
    editing::normalize(self.mutableString(), form);
}

// ---- case ---------------------------------------------------------------------------------------

void changeCase(AttributedString& self, int mode) {
    // The pointer type selects the versions of these names that take a QString, not those that
    // take an AttributedString.
    void (*change)(QString&) = nullptr;
    switch (mode) {
    case 0: change = uppercase; break;
    case 1: change = lowercase; break;
    case 2: change = capitalize; break;
    // Leaves before the batch is opened, so an unknown mode causes no unmatched beginEditing.
    default: return;
    }
    self.beginEditing();
    qsizetype length = self.length();
    for (qsizetype i = 0; i < length;) {
        Range run;
        // Works run by run because a replacement gives its units the attributes of the first one
        // replaced; a piece across two runs would lose those of the second. The limit keeps the
        // run from starting before i.
        self.attributesAt(i, &run, {i, length - i});
        if (run.length == 0) break;
        const qsizetype end = std::min(length, run.end());
        QString piece = self.unitsFrom(i).first(end - i).toString();
        change(piece);
        self.replaceCharacters({i, end - i}, piece);
        // A mapping may change the length ("ß" is "SS" in upper case): go on behind
        // what was put in, not behind the run as it was.
        length += piece.size() - (end - i);
        // In a text of 20 units, a first run of 6 that grows to 7 makes length 21 and i 7.
        i += piece.size();
    }
    self.endEditing();
}

void lowercase(AttributedString& self) { changeCase(self, 1); }
void uppercase(AttributedString& self) { changeCase(self, 0); }
void capitalize(AttributedString& self) { changeCase(self, 2); }

// ---- search and replace -----------------------------------------------------------------------------

quint64 replaceString(AttributedString& self, QStringView search, QStringView replacement, bool caseSensitive) {
    return editing::replaceString(self.mutableString(), search, replacement, caseSensitive);
}

quint64 replaceString(AttributedString& self, QStringView search, const AttributedString& replacement,
                      bool caseSensitive) {
    MutableStringView text = self.mutableString();
    const AttributedString with(replacement);  // the receiver may be the replacement
    return editing::replaceMatches(text, search, caseSensitive, [&](qsizetype location, qsizetype length) {
        // Read before the replacement discards the unit. This form of attributeAt goes through
        // attributesAt, which doesn't settle, so the pass stays open between matches.
        const QVariant style = self.attributeAt(ParagraphStyleAttributeName, location);
        if (!style.isValid()) {
            self.replaceCharacters({location, length}, with);
        } else {
            // The text put in keeps the paragraph layout of the place it lands in.
            AttributedString styled(with);
            // Only the paragraph style is overridden; other attributes stay as the replacement has
            // them.
            styled.addAttribute(ParagraphStyleAttributeName, style, {0, styled.length()});
            self.replaceCharacters({location, length}, styled);
        }
        return with.length();
    });
}

// ---- attributes ---------------------------------------------------------------------------------

void setAttribute(AttributedString& self, const QVariant& value, const QString& name, Range range) {
    // An invalid value is not refused here: addAttribute then removes the name over the range.
    if (name.isNull()) return;
    self.addAttribute(name, value, range);
}

void overrideAttributes(AttributedString& self, const AttributedString::Attributes& attributes, Range range) {
    self.addAttributes(attributes, range);
}

void overrideAttributes(AttributedString& self, const AttributedString::Attributes& attributes) {
    overrideAttributes(self, attributes, wholeText(self));
}

void removeAttribute(AttributedString& self, const QString& name) {
    if (name.isNull()) return;
    self.beginEditing();
    self.removeAttribute(name, wholeText(self));
    self.endEditing();
}

void removeAttachments(AttributedString& self) {
    if (!self.containsAttachments()) return;
    self.beginEditing();
    // Takes the attribute off other characters first, so ordinary text under an attachment is kept
    // and the loop can pass over it run by run.
    self.fixAttributes(wholeText(self));
    for (qsizetype i = 0; i < self.length();) {
        Range run;
        const bool attached =
            self.attributesAt(i, &run, {i, self.length() - i}).contains(AttachmentAttributeName);
        if (attached) {
            if (self.characterAtIndex(i) == AttachmentCharacter) {
                // i stays, because the next unit moves into its place: with attachments at 1 and
                // 2, both are deleted at i = 1.
                self.deleteCharacters({i, 1});
            } else {
                ++i;
            }
        } else {
            if (run.length == 0) break;
            i = run.end();
        }
    }
    self.endEditing();
}

void removeLinks(AttributedString& self) {
    self.beginEditing();
    self.fixAttributes(wholeText(self));
    for (qsizetype i = 0; i < self.length();) {
        Range run;
        // The range follows the link value alone, so a link whose font changes inside it is
        // cleared in one step, and a stretch without a link is passed over the same way.
        const QVariant link = self.attributeAt(LinkAttributeName, i, &run, {i, self.length() - i});
        if (run.length == 0) break;
        if (link.isValid()) {
            // Underline style and foreground colour go over the whole range of the link, wherever
            // they came from; font and background colour stay.
            for (const QString& name : {LinkAttributeName, UnderlineStyleAttributeName, ForegroundColorAttributeName})
                self.removeAttribute(name, run);
        }
        // Removing attributes leaves the units in place, so the end found above still holds.
        i = run.end();
    }
    self.endEditing();
}

// ---- white space --------------------------------------------------------------------------------

qsizetype removeMultipleFeeds(AttributedString& self) {
    // The rich-text test leaves out attachment characters, so they don't count as part of a run of
    // feeds.
    return editing::collapseRuns(self.mutableString(), isRichTextFeedCharacter, u'\n');
}

qsizetype removeMultipleSpacesAndFeeds(AttributedString& self, bool andFeeds) {
    // `andFeeds` only selects the character set; the unit passed along is a space either way.
    return editing::collapseRuns(self.mutableString(), editing::inSet(andFeeds ? whiteCharacterSetRep() : spaceCharacterSetRep()),
                                 u' ');
}

qsizetype removeMultipleSpaces(AttributedString& self) { return removeMultipleSpacesAndFeeds(self, false); }

void trimWhiteSpaces(AttributedString& self) {
    // A named view keeps the batch open until the function returns.
    MutableStringView text = self.mutableString();
    const auto white = editing::inSet(whiteCharacterSetRep());
    editing::trimRuns(text, white, white);
}

}  // namespace orvel
