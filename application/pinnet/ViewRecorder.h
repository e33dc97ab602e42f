// A webcam view's recording: its mode, the folder its frames go into and the number of
// the next one, and the writing of one frame as a file of that folder under the
// recordings folder. The view owns it; bodies in pinnet/ImageViewRecording.cpp.
//
// The mode changes, and the folder and the number change, under the view's URL-and-run
// lock (`ImageView::lock()`), which also guards the URLs the folder is named from. A
// frame is written outside it; a picture frame is copied under the picture lock,
// after the view's lock is left. The view's threads read the mode without a lock.
#pragma once

#include "pinnet/PinnetView.h"

#include "images/Image.h"
#include "platform/Url.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>

namespace glimmerdeck {

class ImageView;
struct ImageViewTestAccess;

class ViewRecorder {
public:
    explicit ViewRecorder(ImageView& view) : _view(view) {}
    ViewRecorder(const ViewRecorder&) = delete;
    ViewRecorder& operator=(const ViewRecorder&) = delete;

    // Switches recording to a PinnetRecordingMode; webcams only (threads, a URL, no
    // file list): anything else, and a mode other than 1 or 2, switches it off. A new
    // mode starts a new folder; in running mode, or with firstFrame, the picture of
    // now is recorded at once.
    void setRecording(qint64 mode, bool firstFrame);
    qint64 recording() const { return _mode.load(); }
    // Writes one frame when recording is on: in the raw mode the bytes (the cached
    // bytes when none are given), in the picture mode the picture shown now.
    void recordData(const QByteArray& data);
    // The URL the recordings are named from: the URL the pinnet was opened with when the
    // picture URL is looked up in a page at every fetch, else the picture URL.
    orvel::Url recordingURL() const;
    // The wall clock recordings are named by (folders and frames); tests give their own
    // before the threads start.
    using DateClock = std::function<QDateTime()>;
    void setDateClock(DateClock clock) { _dateClock = std::move(clock); }

    // ---- for the view's threads ----
    // Writes one frame when the view records in `onlyMode` (any mode when 0): the raw
    // mode writes the bytes (the cached bytes when empty), the picture mode the picture
    // given, or the one shown now.
    void recordFrame(qint64 onlyMode, const QByteArray& data, orvel::ImagePtr picture);
    // Recording ends with the view's threads; true when it was on. Takes the view's lock.
    bool stop();
    // The next frame starts a new folder. The caller holds the view's lock.
    void forgetFolder() { _folder = QString(); }

private:
    friend struct ImageViewTestAccess;
    // Where a frame goes: its folder, its name without extension (its number in a
    // numbered folder), and the extension of the mode it is recorded in.
    struct FrameName {
        qint64 mode = RecordingOff;
        QString folder, name, extension;
        qint64 number = 0;
    };
    // The steps of recordFrame: whether the disk has room (logged once when it has
    // not), the frame's folder made or found and its name taken under the view's lock,
    // the frame's bytes, and the frame written under the first free name.
    bool hasRoomForFrames();
    std::optional<FrameName> nameFrame(qint64 onlyMode, bool subFolder);
    QByteArray frameBytes(qint64 mode, const QByteArray& data, orvel::ImagePtr picture);
    void writeFrame(const FrameName& named, const QByteArray& frame, bool subFolder);
    // Logs a frame not written (at `path`, for the error number) the first time its
    // cause meets this pinnet.
    void noteRefusal(unsigned cause, const QString& path, int error);

    ImageView& _view;
    DateClock _dateClock = [] { return QDateTime::currentDateTime(); };
    std::atomic<qint64> _mode{RecordingOff};
    QString _folder;         // null: the next frame makes or finds its folder
    qint64 _frameIndex = 1;  // the number of the next frame in a numbered folder
    std::atomic<bool> _spaceShortLogged{false};  // a frame refused for want of space was logged
    std::atomic<unsigned> _refusalsLogged{0};    // the causes of frames not written already logged
};

}  // namespace glimmerdeck
