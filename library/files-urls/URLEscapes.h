// Percent escapes of URL text. Two codings stand side by side:
//  - the platform coding, used wherever a URL must be made from text: every unit that
//    may not stand in a URL (and every unit outside ASCII) becomes "%" and two upper-
//    case hex digits for each of its bytes in a chosen text encoding, and decoding
//    turns every escape back into text of that encoding;
//  - the library's own pair, convertPercentEscapesOfURL and
//    stringByAddingPercentEscapesToURL, each with an ASCII mode and a standard mode,
//    which never look at encodings: they decode only single bytes and escape only
//    units below 0x80, writing lower-case digits.
// Text encodings are the string class's numbers (TextEncodings::UTF8 is 4).
#pragma once

#include <QString>

#include "platform/Foundation.h"
#include "text/TextEncodings.h"

namespace orvel {

// ---- the library's own coding --------------------------------------------------------------
// Decodes escapes in place and answers the new length. Restricted: only TAB, LF, CR,
// space and "$%&'+/:;=@~" are decoded, and "?" when the buffer holds no literal "?";
// otherwise every escape of a value up to 0x7F. One pass: "%2541" becomes "%41".
qsizetype convertPercentEscapesOfURL(unichar* buffer, qsizetype length, bool restricted);
// A new string decoded by convertPercentEscapesOfURL; the string itself when null or
// shorter than 3 units.
QString _stringByReplacingPercentEscapesOfURL(const QString& string, bool restricted);
// Standard: escapes space and "#$%&+/:;=?@"; otherwise (ASCII mode) every unit below
// 0x80 that is not a letter or digit. Units from 0x80 up stay. The string itself when
// null or empty.
QString stringByAddingPercentEscapesToURL(const QString& string, bool standard);
// An encoding (or any other number) in the flag's place does not compile: the
// encoding forms are stringByAddingPercentEscapesToURLUsingEncoding and the forms with
// leaveUnescaped.
template <NumberNotBool N>
QString stringByAddingPercentEscapesToURL(const QString&, N) = delete;
template <NumberNotBool N>
QString _stringByReplacingPercentEscapesOfURL(const QString&, N) = delete;

QString stringByReplacingASCIIPercentEscapesOfURL(const QString& self);
QString stringByReplacingStandardPercentEscapesOfURL(const QString& self);
QString stringByAddingASCIIPercentEscapesToURL(const QString& self);
QString stringByAddingStandardPercentEscapesToURL(const QString& self);

// ---- the platform coding (null when the text cannot be written in the encoding) ------------
QString stringByAddingPercentEscapesToURL(const QString& self);  // UTF-8
QString stringByAddingPercentEscapesToURLUsingEncoding(const QString& self, TextEncoding encoding);
// The units of `leaveUnescaped` (may be null) stay as they are.
QString stringByAddingPercentEscapesToURL(const QString& self, TextEncoding encoding, const QString& leaveUnescaped);
// And the units of `toBeEscaped` are escaped although legal; a null `toBeEscaped`
// means ":?&;@".
QString stringByAddingPercentEscapesToURL(const QString& self, TextEncoding encoding, const QString& leaveUnescaped,
                                          const QString& toBeEscaped);
// Every escape decoded (runs of escapes as bytes of the encoding); null when a "%" is
// not followed by two hex digits or the bytes are no text in the encoding.
QString stringByReplacingPercentEscapesOfURL(const QString& self);  // UTF-8
QString stringByReplacingPercentEscapesOfURL(const QString& self, TextEncoding encoding);
// The flag of the library's own decoding does not pass for an encoding.
template <ExactlyBool B>
QString stringByReplacingPercentEscapesOfURL(const QString&, B) = delete;

// ---- formatting -------------------------------------------------------------------------------
// A search term for a query string: white space runs made one space, escaped in
// `encoding`, then (with `defaultPercentEscapes`) "+" written "%2B" and spaces "+".
QString stringByFormattingQueryTerm(const QString& self, TextEncoding encoding, bool defaultPercentEscapes = true);
template <ExactlyBool B, typename... Rest>
QString stringByFormattingQueryTerm(const QString&, B, Rest&&...) = delete;
// URL text pasted from mail or documents cleaned: trimmed, unwrapped from "<...>" (a
// display name in front of "<address>" goes too), line breaks and control marks removed.
QString stringByFormattingURL(const QString& self);

}  // namespace orvel
