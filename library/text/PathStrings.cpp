/*
 * Works on names and paths purely as text. One group makes file names: edges are trimmed,
 * separators replaced, and a UTF-8 byte count decides where a name is cut, with room left for an
 * extension. Another splits paths into components, edits the list and joins it again, or
 * translates between the slash and colon forms, where an empty name between colons stands for
 * "..". The last compares names unit by unit, with runs of digits taken as numbers. Functions that
 * take a non-const QString& edit it in place; those returning a QString leave the receiver alone.
 */
#include "text/PathStrings.h"

#include "text/BufferPrimitives.h"
#include "text/CaseForms.h"
#include "text/CharacterTables.h"
#include "text/PathComponents.h"
#include "text/StringEditing.h"
#include "text/StringPredicates.h"

namespace orvel {

namespace {

bool isInvalidEdgeCharacter(QChar c) { return c == u'.' || c == u'/' || c == u'~' || c == u':'; }

// The number of UTF-8 bytes of a unit at i (a surrogate pair counts 4 at its first
// unit); `pair` tells whether it starts a pair.
int utf8Length(QStringView s, qsizetype i, bool* pair) {
    const char16_t u = s[i].unicode();
    *pair = QChar::isHighSurrogate(u) && i + 1 < s.size() && QChar::isLowSurrogate(s[i + 1].unicode());
    if (*pair) return 4;
    // A unit below 0x80 takes one byte, below 0x800 two, the rest three: "a" 1, "é" 2, "€" 3. A
    // lone surrogate falls in the last case.
    return u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
}

}  // namespace

qsizetype utf8Size(QStringView s) {
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        bool pair;
        bytes += utf8Length(s, i, &pair);
        if (pair) ++i;
    }
    return bytes;
}

// Lone surrogates cannot be written as UTF-8: they become U+FFFD, which takes the
// same three bytes they were counted with.
void shortenToBytes(QString& self, qsizetype maxBytes) {
    const QStringView s(self);
    qsizetype bytes = 0, keep = 0;
    bool lone = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        bool pair;
        const int length = utf8Length(s, i, &pair);
        if (!pair && s[i].isSurrogate()) lone = true;
        // Stops before the first character that would pass the limit, so keep ends after a whole
        // one: "aé" (1 + 2 bytes) with a limit of 2 keeps "a". A limit below 1 keeps nothing.
        if (bytes + length > maxBytes) break;
        bytes += length;
        if (pair) ++i;
        keep = i + 1;
    }
    if (lone) {
        // Replacing one unit by one unit leaves keep valid. Pairs are recognized again here,
        // because their halves are surrogates too and must not be replaced.
        QChar* units = self.data();
        for (qsizetype i = 0; i < keep; ++i) {
            const bool pair = units[i].isHighSurrogate() && i + 1 < self.size() && units[i + 1].isLowSurrogate();
            if (pair) {
                ++i;
            } else if (units[i].isSurrogate()) {
                units[i] = QChar::ReplacementCharacter;
            }
        }
    }
    if (keep < self.size()) self.truncate(keep);
}

namespace {

qsizetype extensionStop(QStringView extension) {
    for (qsizetype i = 0; i < extension.size(); ++i) {
        switch (extension[i].unicode()) {
        case u'?':
        case u'&':
        case u';':
        case u'=':
        case u'#': return i;
        default: break;
        }
    }
    return extension.size();
}

// Natural compare through a conversion table (none: units as they are). Reads the
// units in place and stops at the first difference.
template <bool Mapped>
qint64 naturalCompare(QStringView self, QStringView other, ConversionTable table) {
    if (other.isNull()) return -1;
    const qsizetype aLength = self.size(), bLength = other.size();
    if (aLength == 0 || bLength == 0) return aLength - bLength;
    const char16_t* a = self.utf16();
    const char16_t* b = other.utf16();
    const char16_t* const aEnd = a + aLength;
    const char16_t* const bEnd = b + bLength;
    while (true) {
        const char16_t x = *a, y = *b;
        if (isAsciiDigit(x) && isAsciiDigit(y)) {
            quint64 xValue = 0, yValue = 0;
            const char16_t* aRun = a;
            const char16_t* bRun = b;
            for (; aRun < aEnd && isAsciiDigit(*aRun); ++aRun) xValue = xValue * 10 + (*aRun - u'0');
            for (; bRun < bEnd && isAsciiDigit(*bRun); ++bRun) yValue = yValue * 10 + (*bRun - u'0');
            // Whole runs are compared, so "file10" sorts after "file9" although "1" is below "9".
            if (xValue != yValue) return xValue < yValue ? -1 : 1;
            // Equal values ("007" and "7") go on from the last digit of each run.
            a = aRun - 1;
            b = bRun - 1;
        } else if (x != y) {
            // The result is the distance between the two units, not just a sign. A zero after
            // mapping means both map to the same unit, and the loop goes on. Without mapping the
            // table is not read and may be null.
            const qint32 difference = Mapped ? qint32(table[x]) - qint32(table[y]) : qint32(x) - qint32(y);
            if (difference != 0) return difference;
        }
        // Both pointers move on until one side ends; then the full lengths decide, leading zeros
        // included: "007" against "7" gives 2, "ab" against "abc" gives -1.
        if (++a == aEnd || ++b == bEnd) return aLength - bLength;
    }
}

}  // namespace

// ---- file names ---------------------------------------------------------------------

void createFilename(QString& self) {
    normalizeString(self, NormalizationFormC);
    // Trimming has to come before the replacements: "/a:b/" becomes "a:b" and then "a-b", while
    // replacing first would leave "-a-b-", whose edges are no longer trimmed.
    trimInvalidFilenameCharacters(self);
    replaceCharacter(self, u'/', u'-');
    replaceCharacter(self, u':', u'-');
    replaceCharacter(self, u'~', u'-');
    // NUL would end the name on disk.
    replaceCharacter(self, u'\0', u'-');
}

QString stringByCreatingFilename(const QString& self) {
    if (self.isEmpty()) return self;
    QString copy = self;
    createFilename(copy);
    return copy;
}

void trimInvalidFilenameCharacters(QString& self) {
    qsizetype start = 0, end = self.size();
    const QStringView s(self);
    while (start < end && isInvalidEdgeCharacter(s[start])) ++start;
    while (end > start && isInvalidEdgeCharacter(s[end - 1])) --end;
    if (start == 0 && end == self.size()) return;
    self = self.mid(start, end - start);
}

QString stringByTrimmingInvalidFilenameCharacters(const QString& self) {
    if (self.isEmpty()) return self;
    QString copy = self;
    trimInvalidFilenameCharacters(copy);
    return copy;
}

void createFileSystemRepresentation(QString& self) { shortenToBytes(self, MaxFilenameBytes); }

QString stringByCreatingFileSystemRepresentation(const QString& self) {
    if (self.isEmpty()) return self;
    QString copy = self;
    createFileSystemRepresentation(copy);
    return copy;
}

void createFileSystemRepresentationAndAppendExtension(QString& self, QStringView extension) {
    if (extension.isEmpty() || extension.size() > MaxPathExtensionLength) {
        createFileSystemRepresentation(self);
        return;
    }
    // Room is kept for the dot and the extension's own bytes, so the whole name fits.
    shortenToBytes(self, MaxFilenameBytes - 1 - utf8Size(extension));
    QString dotted = QStringLiteral(".");
    dotted.append(extension);
    // The test is case-sensitive and sees the shortened name: "a.TXT" with "txt" becomes
    // "a.TXT.txt".
    if (!self.endsWith(dotted)) self.append(dotted);
}

QString stringByCreatingFileSystemRepresentationByAppendingExtension(const QString& self, QStringView extension) {
    QString copy(self.constData(), self.size());
    createFileSystemRepresentationAndAppendExtension(copy, extension);
    return copy;
}

// ---- extensions -----------------------------------------------------------------------

bool isValidPathExtension(QStringView self) {
    return !self.isEmpty() && self.size() <= MaxPathExtensionLength && isAlphaNumString(self);
}

QString validPathExtension(const QString& self) {
    const QString extension = pathExtension(self);
    const QStringView cut = QStringView(extension).left(extensionStop(extension));
    // cut is a view of the local extension, so its text is copied out before returning.
    // "page.html?x=1" gives "html"; "a.b-c" gives the empty string, as "-" is no letter or digit.
    return isValidPathExtension(cut) ? cut.toString() : emptyString;
}

QString stringByAppendingPathExtensionIfNecessary(const QString& self, QStringView extension) {
    if (isEqualToStringNoCase(pathExtension(self), extension)) return self;
    return stringByAppendingPathExtension(self, extension);
}

QString stringByReplacingPathExtensionWith(const QString& self, QStringView extension) {
    // An exact compare, so "a.TXT" with "txt" is still rewritten to "a.txt". An empty extension
    // removes the present one.
    if (pathExtension(self) == extension) return self;
    return stringByAppendingPathExtension(stringByDeletingPathExtension(self), extension);
}

bool pathMatchingExtensions(const QString& self, const QStringList& extensions) {
    return containsStringNoCase(extensions, pathExtension(self));
}

bool pathMatchingExtensionsOrTypes(const QString& self, const QStringList& extensionsOrTypes) {
    return pathMatchingExtensions(self, extensionsOrTypes);
}

// ---- normalized paths and folders --------------------------------------------------------

QStringList standardizedPathComponents(const QString& self) {
    QStringList components = pathComponents(self);
    // The list is edited in place: the components before i are settled, and removing at i brings
    // the next one to i without a step.
    qsizetype i = 0;
    while (i < components.size()) {
        const QString& c = components[i];
        if (c == u"." || c.isEmpty() || (c == u"/" && i > 0)) {
            components.removeAt(i);
        } else if (c == u"..") {
            components.removeAt(i);
            // The root of an absolute path stays; any other component before goes.
            if (i > 0 && !(i == 1 && components[0] == u"/")) {
                // Stepping i back keeps it on the next unread component. In "/a/../b" the ".."
                // goes at 2, "a" at 1, and "b" is read next at 1.
                components.removeAt(--i);
            }
        } else {
            ++i;
        }
    }
    return components;
}

QString standardizedPath(const QString& self) {
    if (self.isEmpty()) return self;
    QStringList components = standardizedPathComponents(self);
    if (components.isEmpty()) return emptyString;
    if (components.front() != u"/") return components.join(u'/');
    // The root component is emptied because join adds the slash itself: "", "a", "b" gives "/a/b",
    // where "/" in front would give "//a/b". The root alone would join to nothing, hence the
    // literal.
    components.front() = emptyString;
    return components.size() == 1 ? QStringLiteral("/") : components.join(u'/');
}

QString relativePathToDirectory(const QString& self, const QString& folder) {
    const QStringList path = pathComponents(stringByStandardizingPath(self));
    const QStringList base = pathComponents(stringByStandardizingPath(folder));
    qsizetype common = 0;
    while (common < path.size() && common < base.size() && path[common] == base[common]) ++common;
    QString result;
    // One "../" goes in for each folder component beyond the common start. "/a/x/c" against "/a/b"
    // shares "/" and "a", so it takes one step up and then "x/c". A path equal to the folder gives
    // "./".
    if (base.size() > common) {
        for (qsizetype k = common; k < base.size(); ++k) result.append(u"../");
    } else {
        result = QStringLiteral("./");
    }
    for (qsizetype k = common; k < path.size(); ++k) {
        if (k > common) result.append(u'/');
        result.append(path[k]);
    }
    return result;
}

bool pathIsInDirectory(QStringView self, QStringView folder) {
    if (folder.isNull() || !self.startsWith(folder)) return false;
    if (self.size() == folder.size()) return true;
    if (!folder.isEmpty() && folder.back() == u'/') return true;
    // The path is longer than the folder here, so the index is valid. A slash must follow the
    // prefix; an empty folder that is not null thus holds the absolute paths.
    return self[folder.size()] == u'/';
}

QString stringByDeletingFileComponent(const QString& self) {
    if (self.isEmpty()) return emptyString;
    if (self.back() != u'/') return stringByDeletingLastPathComponent(self);
    if (self.size() == 1) return emptyString;
    return self.left(self.size() - 1);
}

// ---- the colon-separated volume form ---------------------------------------------------------

namespace {
// Colons and slashes trade places between the two forms of a name.
QString swapSeparators(QStringView name) {
    QString swapped = name.toString();
    for (QChar& c : swapped) {
        if (c == u':') {
            c = u'/';
        } else if (c == u'/') {
            c = u':';
        }
    }
    return swapped;
}
}  // namespace

QString HFSPath(const QString& self) {
    if (!self.contains(u'/')) return self;
    QStringList names;
    for (QStringView c : QStringView(self).split(u'/', Qt::SkipEmptyParts)) {
        if (c == u".") continue;
        // A ".." becomes an empty name, which shows as two colons in a row: "/a/../b" gives
        // "Root:a::b", and POSIXPath reads the empty name as ".." again.
        names.append(c == u".." ? QString() : swapSeparators(c));
    }
    if (!self.startsWith(u'/')) return u':' + names.join(u':');
    QString volume = RootVolumeName.toString();
    // The first two names leave the list, the second becoming the prefix: "/Volumes/Disk/x" gives
    // "Disk:x". "/Volumes" alone is an ordinary folder and gives "Root:Volumes".
    if (names.size() >= 2 && names[0] == u"Volumes") {
        volume = names[1];
        names.remove(0, 2);
    }
    return volume + u':' + names.join(u':');
}

QString POSIXPath(const QString& self) {
    if (self.isEmpty()) return self;
    if (self.startsWith(u'~') || self.startsWith(u'/')) return stringByExpandingTildeInPath(self);
    if (!self.contains(u':')) return u'/' + self;
    QStringList names = self.split(u':');
    if (names.size() > 1 && names.back().isEmpty()) names.removeLast();  // a folder's final colon
    QStringList posix;
    if (names.front().isEmpty()) {
        // A relative path: each further empty name climbs one folder.
        for (qsizetype k = 1; k < names.size(); ++k) posix.append(names[k].isEmpty() ? QStringLiteral("..") : swapSeparators(names[k]));
        return posix.join(u'/');
    }
    const QString volume = names.takeFirst();
    for (const QString& name : names) posix.append(name.isEmpty() ? QStringLiteral("..") : swapSeparators(name));
    // With no names left the base stands alone, so "Root:" gives "/" and "Disk:" gives
    // "/Volumes/Disk/".
    const QString base = volume == RootVolumeName ? QStringLiteral("/") : QStringLiteral("/Volumes/") + swapSeparators(volume) + u'/';
    return base + posix.join(u'/');
}

// ---- natural compares of file names ------------------------------------------------------------

qint64 compareWithLastPathComponent(QStringView self, QStringView other) {
    return naturalCompare<false>(self, other, nullptr);
}

qint64 caseInsensitiveCompareWithLastPathComponent(QStringView self, QStringView other) {
    return naturalCompare<true>(self, other, initUpperCharsTable());
}

qint64 nonUmlautedCaseInsensitiveCompareWithLastPathComponent(QStringView self, QStringView other) {
    return naturalCompare<true>(self, other, initUpperUmlautsCharsTable());
}

}  // namespace orvel
