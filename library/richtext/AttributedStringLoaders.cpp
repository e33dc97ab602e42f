/*
 * Turns stored bytes into attributed strings: resource forks, plain text, HTML and single
 * attachments, plus the short strings that show a link. The fork loader picks one resource by type
 * and hands it to the RTFD or RTF reader or to the plain text loader, which shares its byte-order
 * mark check with the HTML path. HTML is decoded to text, parsed by a QTextDocument subclass that
 * limits what may be loaded, then walked block by block and fragment by fragment while the Qt
 * formats are translated to attributes. The base URL has to be set before the HTML is, because
 * parsing may already ask for style sheets.
 */
#include "richtext/AttributedStringLoaders.h"

#include "files-urls/ResourceFork.h"
#include "files-urls/URLConstruction.h"
#include "images/Colors.h"
#include "richtext/DocumentTypes.h"
#include "richtext/RTF.h"
#include "richtext/RTFD.h"
#include "platform/RegularFiles.h"
#include "text/PathComponents.h"
#include "text/StringCreation.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QUrl>

#include <cstring>

namespace orvel {

namespace {

// Bytes that begin with a byte-order mark, decoded by it; nullopt without one.
std::optional<QString> decodeByMark(const QByteArray& bytes) {
    // The length is stored because some marks contain zero bytes, so a C string length would be
    // wrong: the big-endian UTF-32 mark would count as 0.
    struct Mark {
        const char* bytes;
        qsizetype length;
        StringEncoding encoding;
    };
    // Order matters: the UTF-16LE mark FF FE is also the start of the UTF-32LE mark, so the longer
    // one is tried first. FF FE 00 00 41 00 00 00 is thus read as UTF-32LE "A", while FF FE 41 00
    // fails that comparison and reaches the last entry.
    static constexpr Mark marks[] = {
        {"\xEF\xBB\xBF", 3, Encoding::UTF8},       {"\xFF\xFE\x00\x00", 4, Encoding::UTF32LE},
        {"\x00\x00\xFE\xFF", 4, Encoding::UTF32BE}, {"\xFE\xFF", 2, Encoding::UTF16BE},
        {"\xFF\xFE", 2, Encoding::UTF16LE},
    };
    for (const Mark& mark : marks) {
        // The size test comes first so that memcmp never reads past the end of short input. The
        // mark itself is cut off before decoding. A matching mark ends the search even if the
        // decoding fails, so callers can get an engaged optional that holds a null string.
        if (bytes.size() >= mark.length && std::memcmp(bytes.constData(), mark.bytes, size_t(mark.length)) == 0)
            return decodeText(QByteArrayView(bytes).sliced(mark.length), mark.encoding);
    }
    return std::nullopt;
}

QVariantMap documentTypeAttributes(const QString& type) { return {{DocumentTypeDocumentAttribute, type}}; }

// ---- HTML -----------------------------------------------------------------------------------

// The text of HTML bytes: a byte-order mark, else a declared character set, else
// UTF-8, else Windows-1252.
QString decodeHTML(const QByteArray& html) {
    // A mark whose bytes fail to decode does not end the attempt; the later guesses still get
    // their turn.
    if (const std::optional<QString> marked = decodeByMark(html); marked && !marked->isNull()) return *marked;
    static const QRegularExpression charset(QStringLiteral("charset\\s*=\\s*[\"']?([A-Za-z0-9._:-]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    // Latin-1 maps each byte to one character, so an ASCII declaration can be found before the
    // real encoding is known. Only the first 4096 bytes are searched; <meta charset="iso-8859-1">
    // there captures iso-8859-1.
    const QRegularExpressionMatch match = charset.match(QString::fromLatin1(html.left(4096)));
    if (match.hasMatch()) {
        const StringEncoding encoding = encodingForIANAName(match.captured(1));
        // An unknown name, or a declared encoding that the bytes do not fit, falls through to
        // UTF-8 below.
        if (encoding != Encoding::Invalid) {
            const QString text = decodeText(html, encoding);
            if (!text.isNull()) return text;
        }
    }
    const QString text = decodeText(html, Encoding::UTF8);
    return text.isNull() ? decodeText(html, Encoding::WindowsLatin1) : text;
}

// A document that loads nothing from the network and local files only from inside
// one folder.
class ConfinedDocument : public QTextDocument {
public:
    explicit ConfinedDocument(const QString& folder) : folder_(folder) {}

    // Overrides Qt's loader without calling the base version, which would read local files from
    // anywhere. Each refusal answers an invalid value, which the document treats as a missing
    // resource.
    QVariant loadResource(int, const QUrl& name) override {
        if (folder_.isEmpty()) return {};
        const QUrl url = baseUrl().resolved(name);
        if (!url.isLocalFile()) return {};
        // The canonical path has symbolic links and ".." resolved, so the prefix test sees where
        // the file really is; it is empty for a file that does not exist. The added slash keeps a
        // sibling out: with folder /a/b, the path /a/bc/x.png does not match "/a/b/".
        const QString path = QFileInfo(url.toLocalFile()).canonicalFilePath();
        if (path.isEmpty() || !path.startsWith(folder_ + u'/')) return {};
        const QByteArray bytes = readRegularFile(path, MaxAttachmentSize);
        if (bytes.isNull()) return {};
        // Kept beside the returned bytes because the attachment built later needs the file's path
        // as well.
        loaded_.insert(url, {path, bytes});
        return bytes;
    }

    // The file a resource name was read from, with its bytes.
    std::optional<std::pair<QString, QByteArray>> loaded(const QString& name) const {
        // The name is resolved against the base URL just as in loadResource, so both sides use the
        // same key. Changing the base between loading and lookup would lose the entries.
        const auto it = loaded_.constFind(baseUrl().resolved(QUrl(name)));
        return it == loaded_.cend() ? std::nullopt : std::optional(*it);
    }

private:
    // Compared with canonical paths, so it must be canonical itself. Empty means that no resource
    // is loaded.
    QString folder_;
    QHash<QUrl, std::pair<QString, QByteArray>> loaded_;
};

Color colorOf(const QBrush& brush) {
    // An unset brush still reports a colour, so the style is what tells "no colour" apart from
    // real black; the null colour makes the caller leave the attribute out.
    if (brush.style() == Qt::NoBrush) return {};
    const QColor c = brush.color();
    return Color::deviceRGB(c.redF(), c.greenF(), c.blueF(), c.alphaF());
}

AttributedString::Attributes attributesOf(const QTextCharFormat& format, const QTextBlockFormat& block,
                                          const QFont& defaultFont, const Url& base) {
    AttributedString::Attributes attributes;
    // Properties the format leaves unset are filled in from the document's default font, so the
    // font attribute is always present and complete.
    attributes.insert(FontAttributeName, QVariant::fromValue(format.font().resolve(defaultFont)));
    if (const Color c = colorOf(format.foreground()); !c.isNull())
        attributes.insert(ForegroundColorAttributeName, QVariant::fromValue(c));
    if (const Color c = colorOf(format.background()); !c.isNull())
        attributes.insert(BackgroundColorAttributeName, QVariant::fromValue(c));
    if (format.fontUnderline()) attributes.insert(UnderlineStyleAttributeName, UnderlineStyleSingle);
    if (format.fontStrikeOut()) attributes.insert(StrikethroughStyleAttributeName, UnderlineStyleSingle);
    if (format.isAnchor() && !format.anchorHref().isEmpty()) {
        // A relative link is resolved against the base; one that makes no URL is kept as its plain
        // text.
        const Url url = Url::fromString(format.anchorHref(), base);
        attributes.insert(LinkAttributeName, url.isNull() ? QVariant(format.anchorHref()) : QVariant::fromValue(url));
    }
    ParagraphStyle style;
    const Qt::Alignment alignment = block.alignment() & Qt::AlignHorizontal_Mask;
    // Without an explicit alignment the style keeps its own default, which is not the same as
    // being set to left.
    if (block.hasProperty(QTextFormat::BlockAlignment)) {
        style.alignment = alignment & Qt::AlignRight     ? ParagraphStyle::Alignment::Right
                          : alignment & Qt::AlignHCenter ? ParagraphStyle::Alignment::Center
                          : alignment & Qt::AlignJustify ? ParagraphStyle::Alignment::Justified
                                                         : ParagraphStyle::Alignment::Left;
    }
    style.paragraphSpacingBefore = std::max(block.topMargin(), 0.0);
    style.paragraphSpacing = std::max(block.bottomMargin(), 0.0);
    // A style equal to the default is left out, so its absence means default paragraph settings.
    if (!(style == ParagraphStyle())) attributes.insert(ParagraphStyleAttributeName, QVariant::fromValue(style));
    return attributes;
}

}  // namespace

// ---- resource forks ---------------------------------------------------------------------------

std::optional<AttributedString> initWithContentsOfTextClipping(const QString& path, TextEncoding encoding,
                                                               QVariantMap* documentAttributes) {
    // On this branch the callee clears the document attributes; the other branch has to do it
    // here.
    if (isTextClippingFile(path)) return initWithContentsOfResourceFork(path, encoding, documentAttributes);
    if (documentAttributes) documentAttributes->clear();
    return std::nullopt;
}

std::optional<AttributedString> initWithContentsOfResourceFork(const QString& path, TextEncoding encoding,
                                                               QVariantMap* documentAttributes) {
    if (documentAttributes) documentAttributes->clear();
    if (path.isEmpty()) return std::nullopt;
    const std::unique_ptr<ResourceFork> fork = ResourceFork::resourceForkForReadingAtPath(path);
    if (!fork || fork->refNum() <= 0) return std::nullopt;
    // The first type found decides: if its data cannot be parsed, the failure is returned and the
    // later types are not tried. The tests ask for null rather than empty, so an empty resource
    // that is not null counts as found.
    for (OSType type : {fourCharCode("RTFD"), fourCharCode("rtfd")}) {
        const QByteArray rtfd = fork->firstDataForType(type);
        if (!rtfd.isNull()) return initWithRTFD(rtfd, documentAttributes);
    }
    if (const QByteArray rtf = fork->firstDataForType(fourCharCode("RTF ")); !rtf.isNull())
        return initWithRTF(rtf, documentAttributes);
    // The encoding passed here is only the fallback, since a byte-order mark in the data overrides
    // it.
    if (const QByteArray utxt = fork->firstDataForType(fourCharCode("utxt")); !utxt.isNull())
        return initWithHandle(utxt, TextEncodings::UTF16LittleEndian, documentAttributes);
    if (const QByteArray text = fork->firstDataForType(fourCharCode("TEXT")); !text.isNull())
        return initWithHandle(text, encoding, documentAttributes);
    return std::nullopt;
}

std::optional<AttributedString> initWithHandle(const QByteArray& handle, TextEncoding encoding,
                                               QVariantMap* documentAttributes) {
    if (handle.isNull()) return std::nullopt;
    if (encoding == TextEncodings::Invalid) encoding = defaultEncoding();
    const std::optional<QString> marked = decodeByMark(handle);
    // An engaged but null result means a mark was there and decoding failed; unlike in the HTML
    // path, the given encoding is then not tried.
    const QString text = marked ? *marked : stringWithData(handle, encoding);
    if (text.isNull()) return std::nullopt;
    if (documentAttributes) *documentAttributes = documentTypeAttributes(PlainTextDocumentType);
    return AttributedString(text);
}

// ---- HTML -------------------------------------------------------------------------------------

std::optional<AttributedString> initWithHTML(const QByteArray& html, const Url& baseURL,
                                             QVariantMap* documentAttributes) {
    if (documentAttributes) documentAttributes->clear();
    if (html.isNull()) return std::nullopt;
    const Url base = baseURL.isNull() ? Url() : baseURLForWebKit(baseURL);
    // Local resources only from the folder of a file base (the base itself when it
    // is a folder).
    QString folder;
    if (!base.isNull() && base.isFileURL()) {
        const QFileInfo info(base.path());
        // For a base of /a/b/page.html this gives /a/b, and for the folder /a/b it gives /a/b
        // itself. If that folder does not exist the canonical path is empty, which turns local
        // loading off.
        folder = (info.isDir() ? QFileInfo(info.absoluteFilePath()) : QFileInfo(info.absolutePath())).canonicalFilePath();
    }
    ConfinedDocument document(folder);
    if (!base.isNull()) {
        QString baseText = base.absoluteString();
        if (base.isFileURL() && QFileInfo(base.path()).isDir() && !baseText.endsWith(u'/')) baseText += u'/';
        document.setBaseUrl(QUrl(baseText));
    }
    document.setHtml(decodeHTML(html));

    AttributedString result;
    const QFont defaultFont = document.defaultFont();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat blockFormat = block.blockFormat();
        // The line feed goes in front of every block but the first, so two paragraphs "a" and "b"
        // give "a\nb" with no feed at the end. It takes the formats of the previous block, because
        // it ends that paragraph and should carry its style.
        if (block != document.begin())
            result.append(AttributedString(QStringLiteral("\n"),
                                           attributesOf(block.previous().charFormat(), block.previous().blockFormat(),
                                                        defaultFont, base)));
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            AttributedString::Attributes attributes = attributesOf(format, blockFormat, defaultFont, base);
            if (!format.isImageFormat()) {
                result.append(AttributedString(fragment.text(), attributes));
                continue;
            }
            // An image becomes an attachment when its file could be read, and nothing otherwise.
            const QString name = format.toImageFormat().name();
            // Called for its effect: the document asks loadResource for an image it does not hold
            // yet, and that records the path and bytes read on the next line.
            document.resource(QTextDocument::ImageResource, QUrl(name));
            if (const auto file = document.loaded(name)) {
                // Added to the attributes already gathered, so an image inside a link keeps the
                // link. The name comes from the canonical path, hence from the target of a
                // symbolic link.
                attributes.insert(AttachmentAttributeName,
                                  QVariant::fromValue(TextAttachment(lastPathComponent(file->first), file->second)));
                result.append(AttributedString(QString(QChar(AttachmentCharacter)), attributes));
            }
        }
    }
    return result;
}

// ---- links and attachments ----------------------------------------------------------------------

std::optional<AttributedString> attributedStringWithLink(const QVariant& link, const QString& description) {
    QString shown = description;
    if (const std::optional<Url> url = valueOf<Url>(link)) {
        if (url->isNull()) return std::nullopt;
        if (shown.isEmpty()) shown = url->absoluteString();
    } else if (link.typeId() == QMetaType::QString && !link.toString().isNull()) {
        // A string that is empty but not null is accepted; with no description the result is then
        // empty text.
        if (shown.isEmpty()) shown = link.toString();
    } else {
        return std::nullopt;
    }
    // The link is stored as it was passed, so a Url stays a Url and text stays text.
    return AttributedString(shown, {{ForegroundColorAttributeName, QVariant::fromValue(linkColor())},
                                    {UnderlineStyleAttributeName, singleUnderlineStyle()},
                                    {LinkAttributeName, link}});
}

std::optional<AttributedString> attributedStringWithLink(const Url& link, const QString& description) {
    // A null Url becomes an invalid value, which the general overload answers with nothing.
    return attributedStringWithLink(link.isNull() ? QVariant() : QVariant::fromValue(link), description);
}

std::optional<AttributedString> attributedStringWithLink(const QString& link, const QString& description) {
    return attributedStringWithLink(link.isNull() ? QVariant() : QVariant(link), description);
}

std::optional<AttributedString> attributedStringWithAttachmentContents(const QByteArray& data,
                                                                       const QString& filename) {
    if (data.isEmpty() || filename.isEmpty()) return std::nullopt;
    return AttributedString(QString(QChar(AttachmentCharacter)),
                            {{AttachmentAttributeName, QVariant::fromValue(TextAttachment(filename, data))}});
}

std::optional<AttributedString> attributedStringWithAttachmentAtPath(const QString& path) {
    if (path.isEmpty()) return std::nullopt;
    const QByteArray bytes = readRegularFile(path, MaxAttachmentSize);
    // Only null bytes count as a failed read, whereas the variant taking data from memory refuses
    // empty data too.
    if (bytes.isNull()) return std::nullopt;
    return AttributedString(QString(QChar(AttachmentCharacter)),
                            {{AttachmentAttributeName,
                              QVariant::fromValue(TextAttachment(lastPathComponent(path), bytes))}});
}

std::optional<AttributedString> attributedStringWithImageAtPath(const QString& path) {
    // The content is not checked for being an image; any file the attachment loader can read is
    // accepted.
    return attributedStringWithAttachmentAtPath(path);
}

}  // namespace orvel
