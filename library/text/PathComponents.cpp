/*
 * Splits, joins and rewrites slash-separated paths as plain text. Most functions first measure the
 * path without its trailing slashes and then look for the last slash or dot within that length.
 * Only the tilde functions ask the system, for a home folder; nothing checks whether a path
 * exists. stringByStandardizingPath combines tilde expansion with pathComponents and relies on how
 * the latter marks the root and a trailing slash.
 */
#include "text/PathComponents.h"

#include "platform/Foundation.h"
#include "text/StandardFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace orvel {

namespace {

// The length of the path without its trailing slashes; a path made only of slashes keeps one.
qsizetype lengthWithoutTrailingSlashes(QStringView path) {
    qsizetype end = path.size();
    while (end > 1 && path[end - 1] == u'/') --end;
    return end;
}

// Runs of slashes become one and a trailing slash goes, unless the path is the root.
QString tidySlashes(const QString& path) {
    const qsizetype n = path.size();
    // Checks first whether anything needs changing, so a tidy path is returned without building a
    // new string.
    bool tidy = n == 0 || path[n - 1] != u'/' || n == 1;
    for (qsizetype i = 1; tidy && i < n; ++i) {
        if (path[i] == u'/' && path[i - 1] == u'/') tidy = false;
    }
    if (tidy) return path;
    QString result;
    result.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        // Skips a slash that follows one already kept: "a//b/" becomes "a/b/", and the chop below
        // leaves "a/b".
        if (path[i] == u'/' && !result.isEmpty() && result.back() == u'/') continue;
        result.append(path[i]);
    }
    if (result.size() > 1 && result.back() == u'/') result.chop(1);
    return result;
}

// The home folder of a named user from the password database; null when unknown.
QString homeOfUser(const QString& name) {
    const QByteArray user = name.toLocal8Bit();
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when it knows no limit, hence the fallback size.
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwnam_r(user.constData(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir ||
        !*found->pw_dir) {
        return {};
    }
    // pw_dir points into the buffer, so it has to be copied before the function returns.
    return QString::fromLocal8Bit(found->pw_dir);
}

}  // namespace

// A leading slash becomes a "/" component, and so does a trailing one after a name: "/a//b/" gives
// "/", "a", "b", "/". Empty parts between slashes are dropped.
QStringList pathComponents(QStringView self) {
    QStringList components;
    const qsizetype n = self.size();
    if (n == 0) return components;
    if (self[0] == u'/') components.append(QStringLiteral("/"));
    // Stays false for a path made only of slashes, so "//" gives a single "/" and not two.
    bool named = false;
    qsizetype start = 0;
    // Runs one step past the last character so that a final name without a slash after it is
    // closed too.
    for (qsizetype i = 0; i <= n; ++i) {
        if (i == n || self[i] == u'/') {
            if (i > start) {
                components.append(self.mid(start, i - start).toString());
                named = true;
            }
            start = i + 1;
        }
    }
    if (named && self[n - 1] == u'/') components.append(QStringLiteral("/"));
    return components;
}

QString lastPathComponent(const QString& self) {
    const qsizetype end = lengthWithoutTrailingSlashes(self);
    if (end == self.size() && self.lastIndexOf(u'/') < 0) return self;
    // Paths made only of slashes are the root, which is its own last component.
    if (end == 1 && self[0] == u'/') return QStringLiteral("/");
    // For "/a/b/" the length is 4 and the slash is at 2, which leaves "b". Without any slash the
    // index is -1 and the name starts at 0, as for "a/".
    const qsizetype slash = QStringView(self).left(end).lastIndexOf(u'/');
    return self.mid(slash + 1, end - slash - 1);
}

QString pathExtension(const QString& self) {
    const qsizetype end = lengthWithoutTrailingSlashes(self);
    const QStringView path = QStringView(self).left(end);
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    // A dot before the last slash belongs to a folder's name, so "dir.d/file" has no extension.
    if (dot < 0 || dot < slash) return emptyString;
    return path.mid(dot + 1).toString();
}

// "/a/b/" gives "/a", "/a" gives "/", and a lone name gives emptyString.
QString stringByDeletingLastPathComponent(const QString& self) {
    const qsizetype end = lengthWithoutTrailingSlashes(self);
    const QStringView path = QStringView(self).left(end);
    if (path == u"/") return QStringLiteral("/");
    // The loop that follows steps back over a run of slashes, so "a//b" gives "a" and not "a/".
    qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0) return emptyString;
    while (slash > 0 && path[slash - 1] == u'/') --slash;
    if (slash == 0) return QStringLiteral("/");
    return self.left(slash);
}

QString stringByDeletingPathExtension(const QString& self) {
    const qsizetype end = lengthWithoutTrailingSlashes(self);
    const QStringView path = QStringView(self).left(end);
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    // Trailing slashes go even when there is no extension to remove: "dir/" gives "dir".
    if (dot < 0 || dot < slash) return end == self.size() ? self : self.left(end);
    return self.left(dot);
}

QString stringByAppendingPathExtension(const QString& self, QStringView extension) {
    if (self.isEmpty() || extension.isEmpty()) return self;
    const qsizetype end = lengthWithoutTrailingSlashes(self);
    // The extension goes onto the name itself, so "a/" with "txt" gives "a.txt".
    return self.left(end).append(u'.').append(extension);
}

QString stringByAppendingPathComponent(const QString& self, QStringView component) {
    if (self.isEmpty()) return tidySlashes(component.toString());
    if (component.isEmpty()) return tidySlashes(self);
    // Always adds a slash and lets tidySlashes remove the surplus. A component with a leading
    // slash therefore still lands below the path: "a/" and "/b" give "a/b".
    return tidySlashes(QString(self).append(u'/').append(component));
}

// Only a tilde at the very start counts. "~/x" uses the current home folder and "~name/x" that of
// the named user; if none is found, the path comes back unchanged.
QString stringByExpandingTildeInPath(const QString& self) {
    if (!self.startsWith(u'~')) return self;
    qsizetype slash = self.indexOf(u'/');
    if (slash < 0) slash = self.size();
    const QString user = self.mid(1, slash - 1);
    const QString home = user.isEmpty() ? homeDirectory() : homeOfUser(user);
    if (home.isNull()) return self;
    QString expanded = QString(home).append(QStringView(self).mid(slash));
    // "~/" would otherwise keep its slash after the home folder.
    if (expanded.size() > 1 && expanded.endsWith(u'/')) expanded.chop(1);
    return expanded;
}

QString stringByAbbreviatingWithTildeInPath(const QString& self) {
    const QString home = homeDirectory();
    if (home.isEmpty() || home == u"/" || !self.startsWith(home)) return self;
    if (self.size() == home.size()) return QStringLiteral("~");
    // The prefix must end at a component border: with the home folder "/home/ab", the path
    // "/home/abc/x" is left alone.
    if (self[home.size()] != u'/') return self;
    return QStringLiteral("~").append(QStringView(self).mid(home.size()));
}

// Works on the text alone, without resolving symbolic links. "/a/./b/../c/" gives "/a/c".
QString stringByStandardizingPath(const QString& self) {
    const QString expanded = stringByExpandingTildeInPath(self);
    const QStringList components = pathComponents(expanded);
    if (components.isEmpty()) return self.isNull() ? self : emptyString;
    const bool absolute = components.front() == u"/";
    QStringList kept;
    for (qsizetype i = absolute ? 1 : 0; i < components.size(); ++i) {
        const QString& c = components[i];
        // A "/" here is the trailing-slash mark from pathComponents, since the root is skipped by
        // the start index.
        if (c == u"." || c == u"/") continue;
        // A relative path keeps its "..", so "a/../b" stays as it is. In an absolute path one at
        // the root has nothing to remove and is dropped: "/../a" gives "/a".
        if (c == u".." && absolute) {
            if (!kept.isEmpty()) kept.removeLast();
            continue;
        }
        kept.append(c);
    }
    const QString joined = kept.join(u'/');
    return absolute ? u'/' + joined : joined;
}

}  // namespace orvel
