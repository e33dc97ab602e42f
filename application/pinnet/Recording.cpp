#include "pinnet/Recording.h"

#include "pinnet/ImageView.h"
#include "pinnet/PinnetWindow.h"

#include "files-urls/URLComponents.h"
#include "markup/MarkupFileTypes.h"
#include "platform/FileNames.h"
#include "platform/Format.h"
#include "platform/Localization.h"
#include "platform/widgets/InterfaceLoader.h"
#include "text/BufferPrimitives.h"
#include "text/CRC32.h"
#include "text/CaseForms.h"
#include "text/Dates.h"
#include "text/PathComponents.h"
#include "text/PathStrings.h"
#include "text/Separation.h"
#include "text/StandardFolders.h"
#include "text/StringEditing.h"
#include "text/StringPredicates.h"

#include <QFile>

#include <atomic>

#include <sys/statvfs.h>

namespace glimmerdeck {

namespace {

// Words that say nothing about a camera, taken out of folder names in this order:
// a longer word before the words it holds ("webcam32" before "webcam" before "cam").
constexpr QStringView noiseWords[] = {
    u"webcam32", u"webcam",  u"andcam",  u"cams",        u"ccam",     u"cam",     u"photos",    u"photo",
    u"images",   u"image",   u"showpicture", u"pictures", u"picture", u"pictype", u"numofpics", u"post",
    u"sort",     u"refresh", u"designs", u"design",      u"autosnap", u"snap",    u"live",      u"ispy",
    u"cgi",      u"members", u"guest",   u"320",         u"240",      u"640",     u"480",       u"jpg",
    u"jpeg",     u"jpe",     u"gif",     u"png"};
static_assert(std::size(noiseWords) == 36);

std::atomic<quint64> freeSpaceFloor{DefaultRecordingFreeSpaceFloor};

// The host's part of a folder name: a one-label host whole, a two-label host without
// its top-level domain, a longer one without its last label and, when the first label
// is a "www" or "ftp" kind, without that too.
QString hostPart(const orvel::Url& url) {
    const std::optional<QStringList> labels = orvel::hostComponents(url);
    if (!labels || labels->isEmpty()) return {};
    QStringList kept = *labels;
    if (kept.size() == 2) {
        kept.removeLast();
    } else if (kept.size() >= 3) {
        const QString& first = kept.first();
        const bool serviceLabel = !first.isEmpty() && orvel::containsSubstrings(first, {u"ww", u"ftp"}, false);
        kept.removeLast();
        if (serviceLabel) kept.removeFirst();
    }
    return kept.join(u'.') + u'/';
}

// The camera's name: host, path and (for pages) query, without noise words, as words
// joined by "-" where no word repeats the one before it.
QString recordingName(const orvel::Url& url) {
    QString name = hostPart(url);
    const QString path = url.path();
    if (!path.isEmpty()) name += orvel::stringByDeletingPathExtension(orvel::standardizedPath(path));
    const QString query = url.query();
    if (!query.isEmpty() && orvel::isHTMLExtension(orvel::pathExtension(url)))
        name += u'-' + orvel::stringByReplacingCharacter(query, u'/', u'-');
    for (QStringView word : noiseWords) orvel::replaceString(name, word, u"", false);

    QStringList kept;
    if (const std::optional<QStringList> words = orvel::wordsUsingDefaultSeparation(name)) {
        for (const QString& word : *words) {
            if (!kept.isEmpty() && orvel::isEqualToStringNoCase(word, kept.last())) continue;
            kept.append(word);
        }
    }
    return kept.join(u'-');
}

// The nearest folder on the way to the path that exists, for asking its file system.
QString nearestExistingFolder(QString path) {
    while (!path.isEmpty() && !orvel::isDirectoryAtPath(path)) {
        const QString parent = orvel::stringByDeletingLastPathComponent(path);
        if (parent == path) break;
        path = parent;
    }
    return path;
}

}  // namespace

QString recordingsFolder() { return orvel::pathInPicturesDirectory(u"Glimmerdeck"); }

QString directoryForURLAndDate(const orvel::Url& url, const QDateTime& date) {
    if (url.isNull()) return {};
    const QString folderRoot = recordingsFolder();
    if (folderRoot.isNull()) return {};
    const QString root = orvel::standardizedPath(folderRoot);
    QString name = recordingName(url);
    // A name of noise alone would put frames straight into the recordings folder,
    // where a replay would find every camera's frames.
    if (name.isEmpty()) name = FallbackRecordingName;
    orvel::capitalize(name);
    // A name longer than a folder's is cut, its CRC after it keeping it apart from the
    // other cameras' that start alike.
    if (orvel::utf8Size(name) > orvel::MaxFileNameBytes) {
        const QString crc = orvel::format(u"-%08x", orvel::crc32(name));
        orvel::shortenToBytes(name, orvel::MaxFileNameBytes - crc.size());
        name += crc;
    }
    if (date.isValid()) name += orvel::descriptionWithCalendarFormat(date, u"/%Y-%m-%d %H-%M-%S");
    const QString folder = orvel::standardizedPath(orvel::stringByAppendingPathComponent(root, name));
    if (folder == root || !orvel::pathIsInDirectory(folder, root)) return {};
    return folder;
}

quint64 recordingFreeSpaceFloor() { return freeSpaceFloor.load(); }

void setRecordingFreeSpaceFloor(quint64 bytes) { freeSpaceFloor.store(bytes); }

bool hasFreeSpaceForFrames() {
    const QString folder = nearestExistingFolder(recordingsFolder());
    if (folder.isEmpty()) return false;
    struct statvfs info {};
    if (::statvfs(orvel::encodeFileName(folder).constData(), &info) != 0) return false;
    const unsigned __int128 available = static_cast<unsigned __int128>(info.f_bavail) * info.f_frsize;
    return available >= recordingFreeSpaceFloor();
}

QByteArray pictureFrameData(const orvel::Image& picture) {
    // The frame is the picture as the pinnet shows it, so a flipped one is written
    // upside down; the copy's rasters are its own once changed.
    const std::shared_ptr<orvel::Image> frame = picture.copy();
    if (frame->isFlipped()) {
        for (const orvel::ImageRepPtr& rep : frame->representations()) {
            if (rep->isRaster() && !rep->bitmap().isNull()) rep->bitmap() = rep->bitmap().mirrored(false, true);
        }
    }
    return frame->TIFFRepresentation(true);
}

}  // namespace glimmerdeck
