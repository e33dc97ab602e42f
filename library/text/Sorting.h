// String comparators for sorting lists of strings: each compares the receiver with
// the other string and answers negative, 0 or positive (only the sign counts).
#pragma once

#include <QString>

namespace orvel {

qsizetype sortAscending(const QString& self, const QString& other);   // unit by unit
qsizetype sortDescending(const QString& self, const QString& other);
qsizetype sortCaseInsensitiveAscending(const QString& self, const QString& other);
qsizetype sortCaseInsensitiveDescending(const QString& self, const QString& other);
// By the user's locale, ignoring case.
qsizetype sortLocalizedCaseInsensitiveAscending(const QString& self, const QString& other);
qsizetype sortLocalizedCaseInsensitiveDescending(const QString& self, const QString& other);
// Shorter first: the length difference itself; equal lengths case-insensitive ascending.
qsizetype sortAscendingByLength(const QString& self, const QString& other);
// Longer first; equal lengths case-insensitive ascending (not descending).
qsizetype sortDescendingByLength(const QString& self, const QString& other);

}  // namespace orvel
