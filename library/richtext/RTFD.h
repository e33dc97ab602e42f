// Rich text with attachments. This desktop has no format of its own for it, so RTFD
// here is one zip archive, made and read in memory: the text as RTF under the name
// "text.rtf", and each attachment as a file whose name the RTF gives where the
// attachment stands.
//
// The reader takes plain member names only (no folders, no "." or ".."), regular
// files only, and refuses the whole archive when a name or a size breaks the rules.
#pragma once

#include "richtext/AttributedString.h"

#include <QByteArray>
#include <QVariantMap>

#include <optional>

namespace orvel {

inline const QString RTFDTextFileName = QStringLiteral("text.rtf");
inline constexpr qsizetype MaxRTFDArchiveSize = qsizetype(256) << 20;
inline constexpr qsizetype MaxAttachmentSize = qsizetype(32) << 20;
inline constexpr int MaxRTFDMembers = 4096;

// The archive of a range of the text (clipped to it); null when it cannot be made.
QByteArray RTFDFromRange(const AttributedString& self, Range range);
// The text of an archive; nothing when it is not one or breaks a rule. The document
// attributes, when asked for, become {"DocumentType": RTFD} on success.
std::optional<AttributedString> initWithRTFD(const QByteArray& rtfd, QVariantMap* documentAttributes = nullptr);

// An attachment file name made plain: its last path component without control
// characters; "Attachment" when nothing is left.
QString plainAttachmentName(const QString& fileName);

}  // namespace orvel
