// Saved states on disk and the orders of the states and favorites menus. A state is a
// property-list array of pinnet records in a file of the states folder; its file is
// outside input when read back, so reading is bounded, and a name typed by the user
// never leaves the folder.
#pragma once

#include "pinnet/PinnetState.h"
#include "settings/Preferences.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace glimmerdeck {

// The extension of a state's file.
inline const QString StateFileExtension = QStringLiteral("plist");
// A state file larger than this is not read; a state keeps at most this many records.
inline constexpr qint64 MaxStateFileSize = qint64(16) << 20;
inline constexpr qsizetype MaxStateRecords = 10000;

// Case-insensitive, digit runs by value, accents ignored ("Éte" < "set 2" < "Set 10").
int compareMenuTitles(const QString& a, const QString& b);
// The states menu's order of two file names (by the states' names), and the favorites
// menu's of two favorites (by "Title"): negative, 0 or positive.
int sortStates(const QString& a, const QString& b);
int sortFavorites(const Favorite& a, const Favorite& b);
// Sorted copies.
QStringList sortedStates(QStringList names);
QList<Favorite> sortedFavorites(QList<Favorite> favorites);

// A state's file is named after the state: its name with the extension, where the
// characters no file name holds are written "%2F" (a "/") and "%00" (a NUL), and a "%"
// that would read as one of those "%25". Every name gets a file of its own and is read
// back from it, and a name holding none of them, as every name saved before did, keeps
// the file it had. Null when the name is empty or too long for a file name.
QString stateFileNameOfName(const QString& name);
// The state's name a file name of the states folder stands for.
QString stateNameOfFileName(const QString& fileName);
// Why a name typed for a state cannot be saved, in words; null when it can.
QString refusalOfStateName(const QString& name);
// Whether a file name stays inside the states folder: not empty, no "/" nor NUL, not
// "." or "..", and at most 255 bytes.
bool isPlainStateFileName(const QString& fileName);

// The proposal for a new state: the format (holding one "%d") with the smallest n from 1
// up for which no known file is that state's.
QString proposedStateName(const QString& format, const QStringList& stateFiles);

// The records of a state file's bytes or of the file; none when it is no property list,
// not an array, or the file is over the size cap. Elements that are no dictionary are
// skipped; records past MaxStateRecords are dropped.
std::optional<QList<PinnetStateRef>> stateFromData(const QByteArray& data);
std::optional<QList<PinnetStateRef>> readStateFile(const QString& path);
// Writes the records as a property-list array, atomically and readable by the owner
// only (records may hold URLs with credentials).
bool writeStateFile(const QList<PinnetStateRef>& records, const QString& path);

}  // namespace glimmerdeck
