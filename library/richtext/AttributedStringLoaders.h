// Rich text loaded from a text clipping, a file's resource fork, the bytes of one
// text resource, or HTML; and the small attributed strings of a link or an
// attachment.
//
// Loaders answer nothing on any failure (a missing file, no fork, none of the text
// resources, bytes that do not decode). The document attributes are described in
// richtext/RTF.h.
#pragma once

#include "platform/Url.h"
#include "richtext/AttributedString.h"
#include "text/TextEncodings.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace orvel {

// The clipping's resource fork as below; nothing (and the document attributes
// cleared) for a file that is no text clipping.
std::optional<AttributedString> initWithContentsOfTextClipping(const QString& path, TextEncoding encoding,
                                                               QVariantMap* documentAttributes);
// The first text resource of the fork by index, in this order of types: 'RTFD' or
// 'rtfd' (read as RTFD), 'RTF ', 'utxt' (UTF-16 little-endian whatever encoding is
// given), 'TEXT' (in the given encoding). The document attributes are cleared first.
std::optional<AttributedString> initWithContentsOfResourceFork(const QString& path, TextEncoding encoding,
                                                               QVariantMap* documentAttributes);
// A text resource's bytes as plain text. TextEncodings::Invalid (0xFFFFFFFF) means the
// library's default encoding; a byte-order mark decides when there is one. The
// document attributes are written on success only.
std::optional<AttributedString> initWithHandle(const QByteArray& handle, TextEncoding encoding,
                                               QVariantMap* documentAttributes);

// HTML through QTextDocument, which never loads a remote resource here: images and
// style sheets are read only from files inside the folder of a file base URL (of an
// existing file or folder), each within MaxAttachmentSize, and local images become
// attachments. A web base URL resolves links. The document attributes are cleared.
std::optional<AttributedString> initWithHTML(const QByteArray& html, const Url& baseURL,
                                             QVariantMap* documentAttributes);

// The description (the link's own text, or its absolute string, when the description
// is empty) in the link colour, underlined, holding the link (a Url or text). Nothing
// for a null link.
std::optional<AttributedString> attributedStringWithLink(const QVariant& link, const QString& description);
std::optional<AttributedString> attributedStringWithLink(const Url& link, const QString& description);
std::optional<AttributedString> attributedStringWithLink(const QString& link, const QString& description);

// One attachment character holding a file: read from a path (a regular file within
// MaxAttachmentSize), or made from bytes and a name. Nothing for an empty path, name
// or data, or a file that cannot be read.
std::optional<AttributedString> attributedStringWithAttachmentAtPath(const QString& path);
std::optional<AttributedString> attributedStringWithAttachmentContents(const QByteArray& data,
                                                                       const QString& filename);
std::optional<AttributedString> attributedStringWithImageAtPath(const QString& path);

}  // namespace orvel
