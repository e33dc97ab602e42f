// Where recorded webcam frames go: the recordings folder in the user's pictures
// folder, one folder per camera named from its URL (with a dated sub-folder per
// recording when asked), the free space a frame needs and the form of a picture frame.
#pragma once

#include "images/Image.h"
#include "platform/Url.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace glimmerdeck {

// "Glimmerdeck" in the desktop's pictures folder (XDG_PICTURES_DIR of the XDG user
// folders, else ~/Pictures); null when there is no home.
QString recordingsFolder();

// The name given to a camera whose URL leaves no word once the noise is taken out.
inline const QString FallbackRecordingName = QStringLiteral("Webcam");

// The folder of a camera's recordings inside the recordings folder, named from its
// URL; with a valid date, its sub-folder for a recording started then ("/%Y-%m-%d
// %H-%M-%S"). Null for a null URL, without a recordings folder, or when the name
// would not lie inside it. The replay and the recorder find the same folder.
QString directoryForURLAndDate(const orvel::Url& url, const QDateTime& date = QDateTime());

// Frames are written only while the file system of the recordings folder keeps this
// much free; tests change it.
inline constexpr quint64 DefaultRecordingFreeSpaceFloor = 512ULL * 1024 * 1024;
quint64 recordingFreeSpaceFloor();
void setRecordingFreeSpaceFloor(quint64 bytes);
// Whether the file system that holds (or will hold) the recordings folder has the floor free.
bool hasFreeSpaceForFrames();

// The TIFF of a frame of the recording mode that writes the shown picture: the last
// raster of the picture, upside down when it is shown flipped, LZW-compressed. Null
// when there is none or the encoder fails.
QByteArray pictureFrameData(const orvel::Image& picture);

}  // namespace glimmerdeck
