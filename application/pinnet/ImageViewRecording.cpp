// The picture view's recorder: the switch, and the writing of one frame into the
// camera's folder under the recordings folder.
#include "pinnet/ViewRecorder.h"

#include "pinnet/ImageView.h"
#include "pinnet/PinnetHost.h"
#include "pinnet/Recording.h"
#include "pinnet/WebcamDownload.h"
#include "settings/Preferences.h"

#include "files-urls/FileOperations.h"
#include "files-urls/FilePaths.h"
#include "files-urls/URLComponents.h"
#include "files-urls/URLConnection.h"
#include "links/URLClassification.h"
#include "platform/FileNames.h"
#include "platform/Format.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "text/Dates.h"
#include "text/PathComponents.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace glimmerdeck {

namespace {

// Frame numbers have six digits; one more would sort before the frames it follows.
constexpr qint64 LastFrameNumber = 999999;
// Names tried for one frame before it is dropped, when others keep taking them first.
constexpr int FrameNameAttempts = 1000;

// The highest six-digit frame number among the files of a folder, 0 when there is none.
qint64 lastFrameNumberIn(const QString& folder) {
    qint64 last = 0;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QStringView number = QStringView(name).left(name.indexOf(u'.'));
        if (number.size() != 6) continue;
        bool digits = true;
        for (const QChar c : number) digits = digits && c >= u'0' && c <= u'9';
        if (digits) last = std::max(last, number.toLongLong());
    }
    return last;
}

// Why frames were not written (or not where they were named), each logged once per
// pinnet: the log shows the cause, not every frame it took.
enum RecordingRefusal : unsigned { FolderRefused = 1, NameTakenByLink = 2, DiskFull = 4, FolderNotMade = 8, FrameNotWritten = 16 };

bool isDiskFull(int error) { return error == ENOSPC || error == EDQUOT; }

// The cause a frame folder that could not be made or opened is logged under.
unsigned folderRefusal(int error) {
    if (isDiskFull(error)) return DiskFull;
    return error == ELOOP || error == ENOTDIR ? unsigned(FolderRefused) : unsigned(FolderNotMade);
}

// 0 when the path is a folder of its own; ELOOP for a symbolic link, ENOTDIR for
// anything else, or the error that hid it.
int frameFolderError(const QString& folder) {
    struct stat st {};
    if (::lstat(orvel::encodeFileName(folder).constData(), &st) != 0) return errno;
    if (S_ISLNK(st.st_mode)) return ELOOP;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

// Makes the folder frames go into. The folders above it are the user's (the pictures
// folder or a camera's folder may well be links to another disk) and are followed;
// the folder itself is made here and must be a folder of its own: a link found at its
// name, put there by someone else, is never written through. 0 or the error number.
int makeFrameFolder(const QString& folder) {
    errno = 0;
    if (!orvel::createPath(orvel::stringByDeletingLastPathComponent(folder))) return errno ? errno : ENOENT;
    if (::mkdir(orvel::encodeFileName(folder).constData(), 0777) != 0 && errno != EEXIST) return errno;
    return frameFolderError(folder);
}

// The frame folder opened for writing into, with no link followed at its name: the
// frames go into this very folder whatever its path leads to later. -1 and the error
// number (as makeFrameFolder's) on failure.
int openFrameFolder(const QString& folder, int& error) {
    const int fd = ::open(orvel::encodeFileName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) return fd;
    error = errno;
    if (const int found = frameFolderError(folder)) error = found;
    return -1;
}

void countRecording(qint64 delta) {
    if (PinnetHost* host = PinnetHost::current()) host->countThreads(0, 0, 0, delta);
}

}  // namespace

orvel::Url ViewRecorder::recordingURL() const {
    std::lock_guard<std::mutex> held(_view._lock);
    return _view._volatileURL ? _view._originalURL : _view._url;
}

void ViewRecorder::setRecording(qint64 mode, bool firstFrame) {
    qint64 delta = 0;
    bool recordNow = false;
    {
        std::lock_guard<std::mutex> held(_view._lock);
        const bool webcam = _view.hasThreads() && !_view._url.isNull() && !_view._slides.files.has_value();
        if (webcam && (mode == RecordingRaw || mode == RecordingPicture)) {
            if (mode == _mode) return;
            if (_mode == RecordingOff) delta = +1;
            _mode = mode;
            // The next frame starts a new folder.
            _folder = QString();
            recordNow = _view.runMode() == RunModeRunning || firstFrame;
        } else if (_mode != RecordingOff) {
            _mode = RecordingOff;
            _folder = QString();
            delta = -1;
        }
    }
    _view.noteShownChange();
    if (delta != 0) countRecording(delta);
    if (recordNow) recordData(QByteArray());
}

bool ViewRecorder::stop() {
    std::lock_guard<std::mutex> held(_view._lock);
    return _mode.exchange(RecordingOff) != RecordingOff;
}

void ViewRecorder::recordData(const QByteArray& data) { recordFrame(RecordingOff, data, nullptr); }

void ViewRecorder::noteRefusal(unsigned cause, const QString& path, int error) {
    if (_refusalsLogged.fetch_or(cause) & cause) return;
    const QString camera = orvel::loggableText(orvel::credentialFreeText(recordingURL()));
    const QString where = orvel::loggableText(path);
    if (isDiskFull(error)) {
        orvel::logFormat(u"Not recording %@: %@ not written, %@", camera, where,
                         error == EDQUOT ? QStringLiteral("the disk quota is used up")
                                         : QStringLiteral("no space is left on the disk"));
    } else if (cause == FolderNotMade || cause == FrameNotWritten) {
        orvel::logFormat(cause == FolderNotMade ? u"Not recording %@: %@ could not be made, %@" : u"Not recording %@: %@ not written, %@",
                         camera, where, QString::fromLocal8Bit(std::strerror(error)));
    } else if (cause == NameTakenByLink) {
        orvel::logFormat(u"Recording %@: %@ is a symbolic link, which is not followed; the frame takes the next name",
                         camera, where);
    } else {
        orvel::logFormat(u"Not recording %@: %@ is %@", camera, where,
                         error == ELOOP ? QStringLiteral("a symbolic link, which is not followed")
                                        : QStringLiteral("no folder of its own"));
    }
}

void ViewRecorder::recordFrame(qint64 onlyMode, const QByteArray& data, orvel::ImagePtr picture) {
    const qint64 wanted = _mode.load();
    if (wanted == RecordingOff || (onlyMode != RecordingOff && wanted != onlyMode)) return;
    if (!hasRoomForFrames()) return;
    const bool subFolder = Preferences::sharedPreferences().recordToSubFolder();
    const std::optional<FrameName> named = nameFrame(onlyMode, subFolder);
    if (!named) return;
    const QByteArray frame = frameBytes(named->mode, data, std::move(picture));
    if (frame.isEmpty() || frame.size() > webcamDownloadLimits().maximumBytes) return;
    writeFrame(*named, frame, subFolder);
}

bool ViewRecorder::hasRoomForFrames() {
    // A full disk is left alone: the frame is dropped, recording stays on and goes on
    // once there is room again.
    if (!hasFreeSpaceForFrames()) {
        if (!_spaceShortLogged.exchange(true))
            orvel::logFormat(u"Not recording %@: less than %lld MB free for %@",
                             orvel::loggableText(orvel::credentialFreeText(recordingURL())),
                             qint64(recordingFreeSpaceFloor() / (1024 * 1024)), orvel::loggableText(recordingsFolder()));
        return false;
    }
    _spaceShortLogged = false;
    return true;
}

std::optional<ViewRecorder::FrameName> ViewRecorder::nameFrame(qint64 onlyMode, bool subFolder) {
    FrameName named;
    int folderError = 0;
    {
        std::lock_guard<std::mutex> held(_view._lock);
        named.mode = _mode;
        if (named.mode == RecordingOff || (onlyMode != RecordingOff && named.mode != onlyMode)) return std::nullopt;
        // Numbers past six digits would sort before the first frames: a new dated
        // sub-folder starts instead.
        const bool full = subFolder && _frameIndex > LastFrameNumber;
        if (_folder.isNull() || full || frameFolderError(_folder) != 0) {
            _folder = QString();
            const orvel::Url namingURL = _view._volatileURL ? _view._originalURL : _view._url;
            const QString folder =
                directoryForURLAndDate(namingURL, subFolder ? _dateClock() : QDateTime());
            // No folder, no frame; the next frame tries again.
            if (folder.isNull()) return std::nullopt;
            folderError = makeFrameFolder(folder);
            named.folder = folder;
            if (!folderError) {
                // Sub-folders are named to the second: a recording started within the
                // second of another shares its folder and numbers its frames after the
                // ones there. A folder already at the last number waits for the next
                // second's.
                const qint64 next = subFolder ? lastFrameNumberIn(folder) + 1 : 1;
                if (next > LastFrameNumber) return std::nullopt;
                _folder = folder;
                _frameIndex = next;
            }
        }
        if (!folderError) {
            named.folder = _folder;
            if (subFolder) {
                named.number = _frameIndex++;
                named.name = orvel::format(u"%06d", named.number);
            } else {
                named.name = orvel::descriptionWithCalendarFormat(
                    _dateClock(), _view._refresher.interval(false) < 1.0 ? u"%Y-%m-%d %H-%M-%S.%F" : u"%Y-%m-%d %H-%M-%S");
            }
            named.extension = QStringLiteral("tiff");
            if (named.mode == RecordingRaw) {
                named.extension = orvel::pathExtension(_view._url);
                if (!orvel::isImageType(named.extension)) named.extension = QStringLiteral("jpg");
            }
        }
    }
    // The next frame tries again; the log tells the cause once.
    if (folderError) {
        noteRefusal(folderRefusal(folderError), named.folder, folderError);
        return std::nullopt;
    }
    return named;
}

QByteArray ViewRecorder::frameBytes(qint64 mode, const QByteArray& data, orvel::ImagePtr picture) {
    if (mode == RecordingRaw) return data.isEmpty() ? _view.cachedData() : data;
    if (!picture) {
        // Painting holds this lock: the picture is copied under it and encoded after.
        std::lock_guard<std::mutex> held(_view._imageLock);
        if (orvel::ImagePtr shown = _view.picture().image()) picture = shown->copy();
    }
    return picture ? pictureFrameData(*picture) : QByteArray();
}

void ViewRecorder::writeFrame(const FrameName& named, const QByteArray& frame, bool subFolder) {
    // Into the folder as it is now, a folder of its own: were a link put in its place
    // after it was made, the frames would go where the link leads.
    int folderError = 0;
    const int folder = openFrameFolder(named.folder, folderError);
    if (folder < 0) {
        noteRefusal(folderRefusal(folderError), named.folder, folderError);
        return;
    }
    const auto closeFolder = qScopeGuard([folder] { ::close(folder); });
    // Whole or not at all: a replay, or any other program, may read the folder meanwhile.
    // Another pinnet of the camera (or another thread of this one) may have named a
    // frame alike in the same second: a frame only goes where no file is, and
    // otherwise takes the next free number, or its time with "_2", "_3"... after it
    // (sorting after the frame of that time). A link found at a frame's name is left
    // alone as well, never written through.
    QString name = named.name;
    qint64 number = named.number;
    for (int attempt = 2; attempt <= FrameNameAttempts; ++attempt) {
        const QString frameName = orvel::stringByAppendingPathExtension(name, named.extension);
        const int error = orvel::createFileExclusively(folder, frameName, frame);
        if (error != EEXIST) {
            if (error)
                noteRefusal(isDiskFull(error) ? DiskFull : FrameNotWritten,
                            orvel::stringByAppendingPathComponent(named.folder, frameName), error);
            return;
        }
        struct stat st {};
        if (::fstatat(folder, orvel::encodeFileName(frameName).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(st.st_mode))
            noteRefusal(NameTakenByLink, orvel::stringByAppendingPathComponent(named.folder, frameName), ELOOP);
        if (subFolder) {
            std::lock_guard<std::mutex> held(_view._lock);
            number = std::max(number + 1, lastFrameNumberIn(named.folder) + 1);
            // This pinnet's next frames follow the number taken.
            if (_folder == named.folder) {
                number = std::max(number, _frameIndex);
                _frameIndex = number + 1;
            }
            if (number > LastFrameNumber) return;
            name = orvel::format(u"%06d", number);
        } else {
            name = named.name + orvel::format(u"_%d", attempt);
        }
    }
}

}  // namespace glimmerdeck
