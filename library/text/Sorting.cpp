/*
 * Three-way string comparisons whose descending forms negate the ascending ones, except by length,
 * where only the length order is reversed and ties still run ascending.
 */
#include "text/Sorting.h"

#include <QCollator>
#include <QLocale>

namespace orvel {

namespace {
// Keeps results to -1, 0 or 1, so the descending forms can negate them without overflow.
int sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// A collator is not shared between threads; each builds its own for the user's locale.
const QCollator& localizedCollator() {
    // Built at a thread's first localized comparison; a later change of the default QLocale does
    // not reach it.
    thread_local const QCollator collator = [] {
        QCollator c{QLocale()};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}
}  // namespace

qsizetype sortAscending(const QString& self, const QString& other) {
    return sign(self.compare(other, Qt::CaseSensitive));
}
qsizetype sortDescending(const QString& self, const QString& other) { return -sortAscending(self, other); }

// Strings differing only in case, such as "a" and "A", give 0, so 0 does not mean identical.
qsizetype sortCaseInsensitiveAscending(const QString& self, const QString& other) {
    return sign(self.compare(other, Qt::CaseInsensitive));
}
qsizetype sortCaseInsensitiveDescending(const QString& self, const QString& other) {
    return -sortCaseInsensitiveAscending(self, other);
}

qsizetype sortLocalizedCaseInsensitiveAscending(const QString& self, const QString& other) {
    return sign(localizedCollator().compare(self, other));
}
qsizetype sortLocalizedCaseInsensitiveDescending(const QString& self, const QString& other) {
    return -sortLocalizedCaseInsensitiveAscending(self, other);
}

qsizetype sortAscendingByLength(const QString& self, const QString& other) {
    // Sizes are never negative, so the difference cannot overflow: "abc" against "z" gives 2.
    if (self.size() != other.size()) return self.size() - other.size();
    return sortCaseInsensitiveAscending(self, other);
}
qsizetype sortDescendingByLength(const QString& self, const QString& other) {
    if (self.size() != other.size()) return other.size() - self.size();
    return sortCaseInsensitiveAscending(self, other);
}

}  // namespace orvel
