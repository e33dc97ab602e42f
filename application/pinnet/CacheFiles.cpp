#include "pinnet/CacheFiles.h"

#include "platform/FileNames.h"
#include "platform/Format.h"
#include "text/CRC32.h"
#include "text/PathComponents.h"
#include "text/StandardFolders.h"
#include "text/StringEditing.h"
#include "files-urls/URLComponents.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <cctype>
#include <mutex>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

namespace glimmerdeck {

namespace {

// A file name may have 255 bytes; the swap file adds ".image" to the cache file's.
constexpr qsizetype MaxCacheNameBytes = 255 - 6;

std::atomic<qint64> cacheIndex{1};

qsizetype utf8Length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// The longest start of the text whose UTF-8 form fits the budget, never splitting
// a surrogate pair.
QString fittingStart(const QString& text, qsizetype budget) {
    qsizetype used = 0, i = 0;
    while (i < text.size()) {
        char32_t c = text[i].unicode();
        qsizetype units = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            units = 2;
        }
        if (used + utf8Length(c) > budget) break;
        used += utf8Length(c);
        i += units;
    }
    return text.left(i);
}

// The new file a swap write goes to: this, then six letters and digits.
constexpr char16_t swapTemporaryPrefix[] = u".swap-";
constexpr QByteArrayView swapTemporaryPrefixBytes(".swap-");

// The swap files the views of this process have taken; the lock is a leaf.
struct SwapFileNames {
    std::mutex lock;
    std::set<QString> taken;
};
SwapFileNames& swapFileNames() {
    static SwapFileNames* names = new SwapFileNames;  // views may outlive static destruction
    return *names;
}

}  // namespace

QString takeSwapFile(const QString& cacheFile) {
    const qsizetype slash = cacheFile.lastIndexOf(u'/');
    const QString folder = cacheFile.left(slash + 1), name = cacheFile.mid(slash + 1);
    SwapFileNames& names = swapFileNames();
    std::lock_guard<std::mutex> held(names.lock);
    for (qint64 number = 1;; ++number) {
        QString path = cacheFile;
        if (number > 1) {
            const QString suffix = orvel::format(u"-%lld", number);
            path = folder + fittingStart(name, MaxCacheNameBytes - suffix.size()) + suffix;
        }
        path = orvel::stringByAppendingPathExtension(path, u"image");
        if (names.taken.contains(path) || orvel::isHeldFile(path)) continue;
        names.taken.insert(path);
        return path;
    }
}

orvel::FileHold newSwapFileBeside(const QString& swapFile) {
    const qsizetype slash = swapFile.lastIndexOf(u'/');
    if (slash <= 0 || !QDir().mkpath(swapFile.left(slash))) return {};
    return orvel::FileHold::create(swapFile.left(slash), QString::fromUtf16(swapTemporaryPrefix));
}

qsizetype removeLeftSwapFiles() {
    return orvel::removeUnheldFiles(orvel::pathInCachesDirectory(u"Glimmerdeck/Webcams"), [](QByteArrayView name) {
        // No cache file's name ends so: theirs end in a hexadecimal digit.
        if (name.endsWith(".image")) return name.size() > 6;
        if (!name.startsWith(swapTemporaryPrefixBytes) || name.size() != swapTemporaryPrefixBytes.size() + 6) return false;
        for (const char c : name.sliced(swapTemporaryPrefixBytes.size())) {
            if (!std::isalnum(static_cast<unsigned char>(c))) return false;
        }
        return true;
    });
}

void giveUpSwapFile(const QString& path) {
    SwapFileNames& names = swapFileNames();
    std::lock_guard<std::mutex> held(names.lock);
    names.taken.erase(path);
}

QString cacheFileName(QStringView hostAndPath, QStringView urlText) {
    qsizetype end = hostAndPath.size();
    for (qsizetype i = 0; i < hostAndPath.size(); ++i) {
        if (hostAndPath[i] == u'?' || hostAndPath[i] == u'#') {
            end = i;
            break;
        }
    }
    const QString readable = orvel::stringByRemovingCharacters(
        orvel::stringByReplacingCharacter(hostAndPath.first(end).toString(), u'/', u'.'), u':');
    const QString suffix = orvel::format(u"-%08x", orvel::crc32(urlText));
    return fittingStart(readable, MaxCacheNameBytes - suffix.size()) + suffix;
}

QString cachedPath(const orvel::Url& url) {
    if (url.isNull() || url.isFileURL()) return {};
    const QString hostAndPath = orvel::absoluteStringWithHostAndPath(url);
    // The fetched URL without a user part, so no credential enters the CRC either.
    const QString fetched = url.scheme() + u':' + hostAndPath;
    return orvel::pathInCachesDirectory(QStringLiteral("Glimmerdeck/Webcams/") + cacheFileName(hostAndPath, fetched));
}

QString cachePathForPicture() {
    const qint64 index = cacheIndex.fetch_add(1);
    return orvel::pathInCachesDirectory(orvel::format(u"Glimmerdeck/Webcams/%d-%d", qint64(getpid()), index));
}

std::optional<CacheFileIdentity> cacheFileIdentity(const QString& path) {
    struct stat info {};
    if (::stat(orvel::encodeFileName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return CacheFileIdentity{info.st_dev,         info.st_ino,          info.st_size,
                             info.st_mtim.tv_sec, info.st_mtim.tv_nsec, info.st_ctim.tv_sec,
                             info.st_ctim.tv_nsec};
}

}  // namespace glimmerdeck
