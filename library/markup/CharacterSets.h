// Charset names in all their usual forms turned into encodings, the parameters of
// header-like texts, the charset a markup text declares, and markup bytes decoded by
// a cascade that weighs the caller's encoding against the declared one; markup text
// written back in its declared encoding, and markup and property-list files read.
//
// Two numberings meet here (text/TextEncodings.h): charset numbers (StringEncoding,
// ISO Latin 1 is 0x0201) and the string class's encodings (TextEncoding, UTF-8 is 4).
// Both use 0xFFFFFFFF for "invalid".
#pragma once

#include "markup/MarkupTokenizer.h"
#include "platform/Foundation.h"
#include "platform/Url.h"
#include "text/TextEncodings.h"

#include <QByteArray>
#include <QString>

namespace orvel {

// The charset number of a charset name ("ISO-8859-1", "x-mac-roman", "Shift_JIS",
// "cp1252" ...), read by this system's own rules; Encoding::Invalid when no rule knows it.
StringEncoding charset2CFStringEncoding(const QString& name);
// The Mac script encoding of the normalised rest of a name after "mac" or "xmac"
// ("roman", "cyrillic", "ce" ...); Encoding::Invalid when unknown.
StringEncoding macEncoding(QStringView rest);
// The string encoding of a charset name; TextEncodings::Invalid when it is unknown or
// has no converter here, which is logged unless the name is null, empty, "/", "0",
// "<", ">" or "auto" in any case. The two private encodings give their private numbers.
TextEncoding charset2NSStringEncoding(const QString& name);

// Both strings exist and are equal unit for unit.
bool equalStrings(const QString& a, const QString& b);

// Tag handlers for the tokenizer (mutable or not). The first fills a QString (context:
// QString*, empty at first) with the declared charset; the second a Range (context:
// Range*, NotFoundRange at first) with the declaring token. Both stop at the first
// answer and at the body's start.
bool RetrieveEncodingHandler(const QString& string, unichar* characters, qsizetype nameLocation, qsizetype nameLength,
                             qsizetype tagLocation, qsizetype tagLength, qsizetype textLocation, XmlTokenKind kind,
                             void* context);
bool RetrieveEncodingRangeHandler(const QString& string, unichar* characters, qsizetype nameLocation,
                                  qsizetype nameLength, qsizetype tagLocation, qsizetype tagLength,
                                  qsizetype textLocation, XmlTokenKind kind, void* context);

// ---- operations on a string ------------------------------------------------------------
StringEncoding CFEncodingFromName(const QString& self);
TextEncoding NSEncodingFromName(const QString& self);

// A parameter of a header-like text ("text/html; charset=utf-8", "5; URL=page.html").
// `name` must be upper case; null when it is null or empty or the text has no such parameter.
QString headerFieldNamed(const QString& self, const QString& name, unichar quotation);
QString headerFieldNamed(const QString& self, const QString& name);  // quotation "'"
QString headerCharset(const QString& self);
QString headerRefresh(const QString& self);     // the URL of a refresh value
TextEncoding headerEncoding(const QString& self);  // of the CHARSET parameter
// ISO Latin 1 when the header's charset says so, else UTF-8.
TextEncoding defaultURLEncoding(const QString& self);

// The charset a markup text declares in an XML declaration or a meta tag before its
// body (the empty string when none), the declaring token's range, and its encoding.
QString markupCharset(const QString& self);
Range markupCharsetRange(const QString& self);
TextEncoding markupEncoding(const QString& self);

// The text as bytes in its declared encoding, characters that encoding cannot hold
// written as decimal references. Without a usable declaration: named and numeric
// references in ASCII. `encoding`, when given, receives the encoding written.
QByteArray markupData(const QString& self, TextEncoding* encoding);
QByteArray markupData(const QString& self);

// ---- markup bytes to text --------------------------------------------------------------
// Markup bytes decoded: a UTF-8 or UTF-16 byte-order mark decides; otherwise the named
// encoding (or the default one) is read first, and a different declared encoding is
// read and weighed against it. Every bad byte sequence reads as one U+FFFD. Empty data
// gives the empty string; null only when no encoding reads the data. The URL takes no
// part in decoding.
QString stringWithMarkupData(const QByteArray& data, const QString& encodingName, TextEncoding defaultEncoding,
                             const Url& url);
QString stringWithMarkupData(const QByteArray& data, TextEncoding defaultEncoding);
// The name taken from a content type's charset ("text/html; charset=koi8-r").
QString stringWithMarkupData(const QByteArray& data, const QString& contentType, TextEncoding defaultEncoding);

// A markup file's text: property lists (binary or XML) as their XML text, other files
// in the default encoding or, when they declare another one, in that one. Null when
// the file can't be read (or is larger than MaxTextFileSize) or the default can't read it.
QString stringWithMarkupContentsOfFile(const QString& path, TextEncoding defaultEncoding);

}  // namespace orvel
