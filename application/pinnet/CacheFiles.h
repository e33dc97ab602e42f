// The files a view keeps its picture in: the cache file (a remote picture's bytes,
// named after its URL, or a numbered file for a picture without one) and the swap
// file beside it that an idle picture is written to.
#pragma once

#include "platform/RegularFiles.h"
#include "platform/Url.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

namespace glimmerdeck {

// The cache file name of a remote picture: its host-and-path text up to the query,
// with "/" as "." and without ":", then "-" and the CRC32 (eight hex digits) of the
// URL text it is fetched by. The CRC keeps apart URLs that would give the same text
// ("h/a.b" and "h/a/b"), and keeps the query, which may hold credentials, out of
// the name; the name is shortened to leave room for the swap file's ".image" within
// the 255 bytes a file name may have. Never empty, "." or "..".
QString cacheFileName(QStringView hostAndPath, QStringView urlText);

// The cache file path of a URL in the cache folder "Glimmerdeck/Webcams"; null for
// a file URL or a null URL.
QString cachedPath(const orvel::Url& url);

// The cache file path of a picture without URL: the process id and the next number
// of the process ("Glimmerdeck/Webcams/<pid>-<n>"), so no two views share one.
QString cachePathForPicture();

// The swap file of a new view: the cache file's path with the extension "image", or,
// while another view has that one (pinnets of one URL share the cache file, not their
// pictures) or another running instance holds a file of that name, the cache file's
// name with "-2", "-3"... before the extension. A name given up is taken again.
QString takeSwapFile(const QString& cacheFile);
void giveUpSwapFile(const QString& path);

// A swap file is written into a new file beside it, held (orvel::FileHold) from its
// making, then renamed into place; the view keeps the hold for as long as it keeps the
// swap file. The new file for `swapFile`, its folder made when missing; an empty hold
// when it cannot be made.
orvel::FileHold newSwapFileBeside(const QString& swapFile);
// At launch: removes the swap files and the new files of swap writes in the cache folder
// that no running instance holds, left by a process that was killed (each logged); how
// many went.
qsizetype removeLeftSwapFiles();

// Which file the cache path named when its bytes were last written or read.
struct CacheFileIdentity {
    quint64 device, inode;
    qint64 size, modified, modifiedNanoseconds, changed, changedNanoseconds;
    bool operator==(const CacheFileIdentity&) const = default;
};
// Which file a path names, and its state: an atomic write makes a new file, any other
// change moves its change time. None for a path that is not a regular file.
std::optional<CacheFileIdentity> cacheFileIdentity(const QString& path);

// A cache file's bytes as last written or found equal, with the file they were.
struct KnownCacheFile {
    QString path;
    CacheFileIdentity identity;
    QByteArray bytes;
};

}  // namespace glimmerdeck
