// RTF read and written by our own codec, for the subset rich text here uses: groups
// and control words, ignorable destinations skipped, the font and colour tables,
// bold, italic, underline, strike-through, font sizes, colours, paragraph alignment
// and spacing, paragraph and line breaks, tabs, \uN with \ucN, \'hh bytes in the
// document's code page (or its font's character set) and HYPERLINK fields as links.
//
// The writer writes the same subset: each run as a group of its own, each paragraph
// with its alignment and spacing, links as fields, every unit outside printable
// ASCII as \uN, and "\", "{" and "}" escaped. It declares no default font, so text
// without a font attribute reads back without one.
//
// Input is bounded in size and group depth; input that is not RTF, too large or
// nested too deeply answers nothing, never a crash.
#pragma once

#include "richtext/AttributedString.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace orvel {

// The document attributes the readers and loaders fill in: "DocumentType" with one of
// the three types.
inline const QString DocumentTypeDocumentAttribute = QStringLiteral("DocumentType");
inline const QString PlainTextDocumentType = QStringLiteral("PlainText");
inline const QString RTFTextDocumentType = QStringLiteral("RTF");
inline const QString RTFDTextDocumentType = QStringLiteral("RTFD");

inline constexpr qsizetype MaxRTFSize = qsizetype(64) << 20;
inline constexpr int MaxRTFGroupDepth = 256;

// The text of RTF bytes; nothing when they are not RTF or break a bound. The document
// attributes, when asked for, become {"DocumentType": RTF} on success.
std::optional<AttributedString> initWithRTF(const QByteArray& rtf, QVariantMap* documentAttributes = nullptr);
// The RTF of a range of the text (clipped to it). Attachments are written as plain
// attachment characters; RTFD keeps them.
QByteArray RTFFromRange(const AttributedString& self, Range range);

namespace rtf {

// The bytes of an attachment file by its name; nothing when there is no such file.
using AttachmentContents = std::function<std::optional<QByteArray>(const QString& fileName)>;

// With `attachments`, the references to attachment files become attachment
// characters holding those files; without, references are skipped.
std::optional<AttributedString> read(const QByteArray& rtf, const AttachmentContents& attachments);
// With `attachmentNames` (the index of each attachment character in the text), those
// characters are written as references to their files.
QByteArray write(const AttributedString& text, Range range, const QHash<qsizetype, QString>* attachmentNames);

}  // namespace rtf

}  // namespace orvel
