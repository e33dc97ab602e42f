#include "text/StandardFolders.h"

#include "platform/RegularFiles.h"
#include "text/PathComponents.h"

#include <QStringList>

#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace orvel {

namespace {

// Only absolute paths count; XDG asks to ignore relative ones.
QString absoluteEnvironmentPath(const char* name) {
    const QString value = qEnvironmentVariable(name);
    if (!value.startsWith(u'/')) return {};
    return stringByAppendingPathComponent(value, {});
}

QString homeFromPasswordDatabase() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir ||
        found->pw_dir[0] != '/') {
        return {};
    }
    return stringByAppendingPathComponent(QString::fromLocal8Bit(found->pw_dir), {});
}

QString xdgFolder(const char* variable, QStringView defaultInHome) {
    QString folder = absoluteEnvironmentPath(variable);
    if (!folder.isNull()) return folder;
    const QString home = homeDirectory();
    return home.isNull() ? home : stringByAppendingPathComponent(home, defaultInHome);
}

// One entry of the XDG user-folder file (user-dirs.dirs): KEY="$HOME/Name" or an
// absolute path. Null when it is missing or not of either form.
QString xdgUserFolder(QStringView key) {
    const QString configHome = xdgFolder("XDG_CONFIG_HOME", u".config");
    if (configHome.isNull()) return {};
    // Asked for on the main thread: anything but a regular file in its place (a pipe
    // would wait for ever) counts as no file.
    constexpr qint64 MaxSize = 64 * 1024;  // the file holds a dozen short lines
    const QByteArray data = readRegularFile(stringByAppendingPathComponent(configHome, u"user-dirs.dirs"), MaxSize);
    if (data.isNull()) return {};
    const QString text = QString::fromUtf8(data);
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (!line.startsWith(key) || line.size() <= key.size() || line[key.size()] != u'=') continue;
        QStringView raw = line.mid(key.size() + 1);
        if (raw.size() >= 2 && raw.front() == u'"' && raw.back() == u'"') raw = raw.mid(1, raw.size() - 2);
        QString value;
        for (qsizetype i = 0; i < raw.size(); ++i) {
            if (raw[i] == u'\\' && i + 1 < raw.size()) ++i;
            value.append(raw[i]);
        }
        if (value == u"$HOME" || value.startsWith(u"$HOME/")) {
            const QString home = homeDirectory();
            if (home.isNull()) return {};
            return stringByAppendingPathComponent(home, QStringView(value).mid(5));
        }
        if (value.startsWith(u'/')) return stringByAppendingPathComponent(value, {});
        return {};
    }
    return {};
}

// A folder resolved once and kept for the process; a failed lookup is not kept,
// so the next call tries again.
class CachedFolder {
public:
    constexpr explicit CachedFolder(QString (*resolve)()) : resolve_(resolve) {}

    QString get() {
        if (const QString* value = value_.load(std::memory_order_acquire)) return *value;
        std::lock_guard<std::mutex> lock(mutex_);
        if (const QString* value = value_.load(std::memory_order_relaxed)) return *value;
        QString resolved = resolve_();
        if (resolved.isNull()) return resolved;
        // Kept for the life of the process, read without a lock once published.
        const QString* value = new QString(std::move(resolved));
        value_.store(value, std::memory_order_release);
        return *value;
    }

private:
    QString (*resolve_)();
    std::mutex mutex_;
    std::atomic<const QString*> value_{nullptr};
};

// Library and Application Support are both the user's data folder.
QString resolveDataHome() { return xdgFolder("XDG_DATA_HOME", u".local/share"); }
QString resolveCaches() { return xdgFolder("XDG_CACHE_HOME", u".cache"); }
// A folder of the XDG user-folder file, else its usual name in the home folder.
QString userFolder(QStringView key, QStringView defaultInHome) {
    const QString folder = xdgUserFolder(key);
    if (!folder.isNull()) return folder;
    const QString home = homeDirectory();
    return home.isNull() ? home : stringByAppendingPathComponent(home, defaultInHome);
}
QString resolveDesktop() { return userFolder(u"XDG_DESKTOP_DIR", u"Desktop"); }
QString resolvePictures() { return userFolder(u"XDG_PICTURES_DIR", u"Pictures"); }
QString resolvePreferences() { return pathInLibraryDirectory(u"Preferences"); }

constinit CachedFolder libraryFolder(resolveDataHome);
constinit CachedFolder applicationSupportFolder(resolveDataHome);
constinit CachedFolder cachesFolder(resolveCaches);
constinit CachedFolder desktopFolder(resolveDesktop);
constinit CachedFolder picturesFolder(resolvePictures);
constinit CachedFolder preferencesFolder(resolvePreferences);

bool leavesFolder(QStringView relativePath) {
    for (QStringView component : relativePath.split(u'/')) {
        if (component == u"..") return true;
    }
    return false;
}

QString pathIn(const QString& folder, QStringView relativePath) {
    if (folder.isNull() || leavesFolder(relativePath)) return {};
    return stringByAppendingPathComponent(folder, relativePath);
}

}  // namespace

QString homeDirectory() {
    const QString home = absoluteEnvironmentPath("HOME");
    return home.isNull() ? homeFromPasswordDatabase() : home;
}

QString libraryDirectory() { return libraryFolder.get(); }
QString desktopDirectory() { return desktopFolder.get(); }
QString picturesDirectory() { return picturesFolder.get(); }
QString applicationSupportDirectory() { return applicationSupportFolder.get(); }
QString cachesDirectory() { return cachesFolder.get(); }
QString preferencesDirectory() { return preferencesFolder.get(); }

QString pathInHomeDirectory(QStringView relativePath) { return pathIn(homeDirectory(), relativePath); }
QString pathInLibraryDirectory(QStringView relativePath) { return pathIn(libraryDirectory(), relativePath); }
QString pathInApplicationSupportDirectory(QStringView relativePath) {
    return pathIn(applicationSupportDirectory(), relativePath);
}
QString pathInCachesDirectory(QStringView relativePath) { return pathIn(cachesDirectory(), relativePath); }
QString pathInPreferencesDirectory(QStringView relativePath) {
    return pathIn(preferencesDirectory(), relativePath);
}
QString pathInPicturesDirectory(QStringView relativePath) { return pathIn(picturesDirectory(), relativePath); }

QString temporaryDirectory() { return QStringLiteral("/tmp"); }

QString userTemporaryDirectory() {
    QString folder = absoluteEnvironmentPath("TMPDIR");
    if (folder.isNull()) folder = temporaryDirectory();
    if (!folder.endsWith(u'/')) folder.append(u'/');
    return folder;
}

bool isTemporaryPath(const QString& path) {
    if (path.startsWith(u"/tmp") || path.startsWith(u"/var/tmp/")) return true;
    if (path.isEmpty()) return false;
    if (path.startsWith(userTemporaryDirectory())) return true;
    // An attachment the mail program saved below the user's own mail folder.
    return path.contains(u"/Library/Mail/") && path.contains(u".mimeattach") &&
           stringByAbbreviatingWithTildeInPath(path).startsWith(u"~/Library/Mail/");
}

}  // namespace orvel
