// The reader of strings tables: text files of `"key" = "value";` entries, the English
// text being the key, in UTF-8 or in UTF-16 with a byte-order mark.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvel {

using StringsTable = QHash<QString, QString>;

// Files larger than this are not read: a table is a short list of interface texts.
inline constexpr qsizetype MaximumStringsFileSize = 8 * 1024 * 1024;

// The entries of a strings file's bytes. Comments ("/* */", "//") are skipped, a bare
// `"key";` maps the key to itself, a later entry replaces an earlier one with the same
// key, and a malformed entry is skipped: reading resumes on the line after the one it
// began on.
StringsTable stringsTableFromData(const QByteArray& data);

// The entries of the file at `path`; empty when it is missing, unreadable or too large.
StringsTable stringsTableFromFile(const QString& path);

// Writes a strings file of UTF-8 lines "\"key\" = \"value\";\n", atomically when
// asked. With keys, keys[i] maps to texts[i] up to the shorter list, and lists of
// unequal length log "Incomplete strings file '%@'."; without keys each text maps to
// itself. A key already written is skipped. Double quotes and backslashes are escaped
// so that the reader gives every text back unchanged; other characters, line breaks
// included, are written as they are. False when the file cannot be written.
bool writeLocalizableStrings(const QStringList& texts, const std::optional<QStringList>& keys, const QString& path,
                             bool atomically);

// The text the writer puts in the file, as UTF-8 (unequal lists are not reported).
QByteArray stringsFileData(const QStringList& texts, const std::optional<QStringList>& keys);

}  // namespace orvel
