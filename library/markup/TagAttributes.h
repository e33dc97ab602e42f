// What a tag handler asks of one token: the value of a named attribute, the tag's
// name, whether it opens or closes, the width and height it declares and the URL
// of a non-repeating background picture; the same for a tag held as a string, and
// the parameters of header-like texts ("text/html; charset=utf-8").
//
// No reader decodes entities, resolves URLs or checks markup: each answers the raw
// units it finds as a new string, or a null string. None reads outside the range
// it is given. Attribute names given as C strings are ASCII, by convention upper
// case ("SRC"); names match without regard to case through the upper-case table.
#pragma once

#include "platform/Foundation.h"

#include <QString>
#include <QStringView>

#include <string>

namespace orvel {

// ---- a tag inside a buffer of units --------------------------------------------
// `range` is the token from its "<" through its ">", as a handler receives it; the
// forms with a length take a tag that starts at the buffer's first unit.
QString attributeOfTagCharacters(const unichar* characters, Range range, const char* name);
QString attributeOfTagCharacters(const unichar* characters, qsizetype length, const char* name);
// The value's units as an index into the whole buffer; NotFoundRange when absent.
namespace tag_detail {
Range rangeOfAttribute(const unichar* characters, Range range, const char* name);
}
inline Range rangeOfAttributeOfTagCharacters(const unichar* characters, Range range, const char* name) {
    // Most tags are too short to hold the attribute ("<a b=c>" is the shortest that
    // holds "b"): they are answered here, without a call.
    if (name && range.length <= static_cast<qsizetype>(std::char_traits<char>::length(name)) + 5) return NotFoundRange;
    return tag_detail::rangeOfAttribute(characters, range, name);
}
Range rangeOfAttributeOfTagCharacters(const unichar* characters, qsizetype length, const char* name);

// The WIDTH and HEIGHT a tag declares (HEIGH, then the STYLE's width and height, as
// fallbacks). True when the width found is above 0; both values are always written.
bool getTagWidth(qsizetype* width, qsizetype* height, const unichar* characters, Range range);
bool getTagWidth(qsizetype* width, qsizetype* height, const unichar* characters, qsizetype length);

// The url(...) of an opening tag's style that sets a background with "no-repeat", or null.
QString backgroundStyleURLOfTagCharacters(const unichar* characters, Range range);
QString backgroundStyleURLOfTagCharacters(const unichar* characters, qsizetype length);

// A start or empty-element tag / an end or empty-element tag ("<br/>" is both).
bool isTagOpenCharacters(const unichar* characters, Range range);
bool isTagClosedCharacters(const unichar* characters, Range range);

// ---- a tag held as a string (or a range of one) ----------------------------------
QString attributeOfTagWithName(const QString& self, const QString& name);
QString attributeOfTagInRange(const QString& self, Range range, const QString& name);
// A style declaration list ("width: 10px; height: 20px").
QString attributeOfStyleWithName(const QString& self, const QString& name);
QString attributeOfStyleInRange(const QString& self, Range range, const QString& name);

bool getTagWidth(const QString& self, qsizetype* width, qsizetype* height, Range range);
bool getTagWidth(const QString& self, qsizetype* width, qsizetype* height);

// The tag's name or null; the flags, when given, are always written.
QString nameOfTag(const QString& self);
QString nameOfTag(const QString& self, bool* open, bool* closed);
QString nameOfTagInRange(const QString& self, Range range);
QString nameOfTagInRange(const QString& self, Range range, bool* open, bool* closed);

bool isTagOpen(const QString& self);
bool isTagClosed(const QString& self);
bool isMetaTag(const QString& self);    // "<![" ..
bool isRemarkTag(const QString& self);  // "<!-" ..
bool isTagOpenInRange(const QString& self, Range range);
bool isTagClosedInRange(const QString& self, Range range);
bool isMetaTagInRange(const QString& self, Range range);
bool isRemarkTagInRange(const QString& self, Range range);

// ---- the scans behind them -----------------------------------------------------------
// The tag attribute scan over `length` units from `location`. With `range` given, the
// value's range (into the whole buffer, NotFoundRange when absent) is stored there and
// the result is null. `markupAware` lets a quoted value hold markup ("content" of meta tags).
QString _attributeOfTagCharactersWithName(const unichar* characters, qsizetype location, qsizetype length,
                                          const char* name, bool markupAware, Range* range);

// The string attribute scan: for tags ('=', '>', 5), for styles (':', ';', 1).
QString _attributeOfStringWithName(const QString& string, qsizetype location, qsizetype length, const QString& name,
                                   qsizetype minimumExtraLength, unichar separator, unichar terminator);

// The header parameter scan ("charset=utf-8", "URL='page.html'"). `upperName` is
// matched as it stands against the upper-cased text, so it must be upper case.
// Null when absent; a bare value may be empty.
QString _copyOfAttributeOfString(const QString& string, QStringView upperName, qsizetype nameLength, unichar quote,
                                 bool tolerant, bool semicolonEnds);

// The integer a text starts with: white space skipped, an optional sign, decimal
// digits up to the first other unit ("120px" is 120); 0 without digits; saturates
// at the limits of a 32-bit int.
int intValueOfCharacters(const unichar* characters, qsizetype length);

}  // namespace orvel
