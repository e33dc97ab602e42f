// The reader of strings tables: text files of `"key" = "value";` entries, the English
// text being the key, in UTF-8 or in UTF-16 with a byte-order mark.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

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

}  // namespace orvel
