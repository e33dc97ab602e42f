/*
 * Turns a range of rich text and its attachments into an in-memory zip archive and back. Writing
 * first gives the attachments in the range their member names, then hands that table to the RTF
 * writer and stores the text followed by the files. Reading collects the members into a table
 * under size and count limits, then lets the RTF reader look files up there by name. Both
 * directions answer nothing when a step fails, so a partly built archive or text does not reach
 * the caller.
 */
#include "richtext/RTFD.h"

#include "files-urls/ArchiveHandles.h"
#include "richtext/RTF.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace orvel {

namespace {

// A name that stays inside any folder it is unpacked to.
bool isPlainMemberName(const QString& name) {
    // Both kinds of slash are refused whatever the platform. The limit of 255 is in UTF-8 bytes,
    // not units: 100 characters of three bytes each make 300 and fail.
    if (name.isEmpty() || name == u"." || name == u"..") return false;
    for (QChar c : name) {
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20) return false;
    }
    return name.toUtf8().size() <= 255;
}

// The archive library's write callback; the client pointer is the QByteArray given to write_open2.
// Returning the full length reports the whole block as taken.
la_ssize_t appendToBuffer(struct archive*, void* buffer, const void* data, size_t length) {
    static_cast<QByteArray*>(buffer)->append(static_cast<const char*>(data), qsizetype(length));
    return la_ssize_t(length);
}

bool writeMember(struct archive* out, const QString& name, const QByteArray& bytes) {
    ArchiveEntry entry(archiveLibrary().entry_new());
    archiveLibrary().entry_update_pathname_utf8(entry.get(), name.toUtf8().constData());
    archiveLibrary().entry_set_filetype(entry.get(), AE_IFREG);
    archiveLibrary().entry_set_perm(entry.get(), 0644);
    archiveLibrary().entry_set_size(entry.get(), bytes.size());
    if (archiveLibrary().write_header(out, entry.get()) != ARCHIVE_OK) return false;
    // An empty file is complete with its header. For the rest, a short count is a failure.
    return bytes.isEmpty() || archiveLibrary().write_data(out, bytes.constData(), size_t(bytes.size())) == bytes.size();
}

}  // namespace

QString plainAttachmentName(const QString& fileName) {
    QString name = fileName.mid(fileName.lastIndexOf(u'/') + 1);
    name.removeIf([](QChar c) { return c.unicode() < 0x20 || c == u'\\'; });
    // Tested after the removal, because stripping can itself produce a reserved name: ".\."
    // becomes "..". The cut to 200 bytes that follows leaves room below the reader's 255 for an
    // added number.
    if (name.isEmpty() || name == u"." || name == u"..") name = QStringLiteral("Attachment");
    while (name.toUtf8().size() > 200) name.chop(1);
    return name;
}

QByteArray RTFDFromRange(const AttributedString& self, Range range) {
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, self.length());
    range = {start, std::clamp<qsizetype>(range.length, 0, self.length() - start)};

    // Each attachment character gets a member name of its own, unique ignoring case.
    QHash<qsizetype, QString> names;
    QList<std::pair<QString, QByteArray>> files;
    // Starting with the text's own name keeps an attachment from colliding with it: "Text.RTF" is
    // stored as "Text 2.RTF".
    QSet<QString> taken{RTFDTextFileName.toLower()};
    const QStringView units = self.unitsFrom(0);
    for (qsizetype i = range.location; i < range.end(); ++i) {
        if (units[i].unicode() != AttachmentCharacter) continue;
        const std::optional<TextAttachment> attachment =
            valueOf<TextAttachment>(self.attributeAt(AttachmentAttributeName, i));
        if (!attachment || attachment->isNull()) continue;
        const QString plain = plainAttachmentName(attachment->fileName());
        QString name = plain;
        // Each try starts again from the plain name, so numbers do not pile up: a third "a.tar.gz"
        // becomes "a 3.tar.gz".
        for (int n = 2; taken.contains(name.toLower()); ++n) {
            const QFileInfo info(plain);
            const QString suffix = info.completeSuffix();
            name = info.baseName() + u' ' + QString::number(n) + (suffix.isEmpty() ? QString() : u'.' + suffix);
        }
        taken.insert(name.toLower());
        names.insert(i, name);
        files.append({name, attachment->contents()});
    }

    // Declared before the handle and so destroyed after it, since the callback appends to this
    // array through a raw pointer.
    QByteArray archive;
    WriteArchive out(archiveLibrary().write_new());
    archiveLibrary().write_set_format_zip(out.get());
    archiveLibrary().write_set_options(out.get(), "hdrcharset=UTF-8");
    archiveLibrary().write_set_bytes_in_last_block(out.get(), 1);
    if (archiveLibrary().write_open2(out.get(), &archive, nullptr, appendToBuffer, nullptr, nullptr) != ARCHIVE_OK) return {};
    bool ok = writeMember(out.get(), RTFDTextFileName, rtf::write(self, range, &names));
    for (const auto& [name, bytes] : files) ok = ok && writeMember(out.get(), name, bytes);
    // Closing writes the zip's central directory, so it has to come before the array is returned,
    // and its failure counts like that of a member.
    if (archiveLibrary().write_close(out.get()) != ARCHIVE_OK || !ok) return {};
    return archive;
}

std::optional<AttributedString> initWithRTFD(const QByteArray& rtfd, QVariantMap* documentAttributes) {
    if (rtfd.isEmpty() || rtfd.size() > MaxRTFDArchiveSize) return std::nullopt;
    ReadArchive in(archiveLibrary().read_new());
    archiveLibrary().read_support_format_zip(in.get());
    if (archiveLibrary().read_open_memory(in.get(), rtfd.constData(), size_t(rtfd.size())) != ARCHIVE_OK) return std::nullopt;

    QHash<QString, QByteArray> members;
    qsizetype total = 0;
    for (;;) {
        struct archive_entry* entry = nullptr;
        const int status = archiveLibrary().read_next_header(in.get(), &entry);
        if (status == ARCHIVE_EOF) break;
        // Warnings are let through, failures are not. The count is tested before the insert, so a
        // header after the 4096th member refuses the archive.
        if (status < ARCHIVE_WARN || members.size() >= MaxRTFDMembers) return std::nullopt;
        const QString name = QString::fromUtf8(archiveEntryName(entry));
        if (!isPlainMemberName(name) || members.contains(name) || archiveLibrary().entry_filetype(entry) != AE_IFREG)
            return std::nullopt;
        if (archiveLibrary().entry_size_is_set(entry) && archiveLibrary().entry_size(entry) > MaxAttachmentSize) return std::nullopt;
        // The sizes in the headers may lie: the bytes read are bounded too.
        QByteArray bytes;
        char buffer[64 * 1024];
        for (;;) {
            const la_ssize_t n = archiveLibrary().read_data(in.get(), buffer, sizeof buffer);
            if (n < 0) return std::nullopt;
            if (n == 0) break;
            bytes.append(buffer, n);
            // Tested after each block, so a limit is overrun by at most one 64 KiB buffer. The
            // total covers the unpacked bytes of finished members and this one.
            if (bytes.size() > MaxAttachmentSize || total + bytes.size() > MaxRTFDArchiveSize) return std::nullopt;
        }
        total += bytes.size();
        members.insert(name, bytes);
    }
    const auto text = members.constFind(RTFDTextFileName);
    if (text == members.cend()) return std::nullopt;
    std::optional<AttributedString> result = rtf::read(*text, [&members](const QString& name) {
        const auto file = members.constFind(name);
        // The text cannot serve as its own attachment: its name is answered like an unknown one.
        return name == RTFDTextFileName || file == members.cend() ? std::nullopt : std::optional<QByteArray>(*file);
    });
    if (result && documentAttributes) *documentAttributes = {{DocumentTypeDocumentAttribute, RTFDTextDocumentType}};
    return result;
}

}  // namespace orvel
