// The picture a view shows and its swap file: a picture idle for a while is written to
// the swap file and dropped from memory, and read back from it when next asked for.
// The view owns it; bodies in pinnet/ImageView.cpp.
//
// All of it is guarded by the view's picture lock (`ImageView::imageLock()`): callers
// of image() and setImage() hold it; the swap-out on the tick only tries it, and the
// swap worker's end and the release take it. The two flags are also read without a
// lock, to pass over a picture with nothing to do.
#pragma once

#include "images/Image.h"
#include "platform/RegularFiles.h"

#include <QString>

#include <atomic>
#include <optional>

namespace glimmerdeck {

class ImageView;

class ViewPicture {
public:
    explicit ViewPicture(ImageView& view) : _view(view) {}
    ViewPicture(const ViewPicture&) = delete;
    ViewPicture& operator=(const ViewPicture&) = delete;

    void setImage(orvel::ImagePtr image);
    // The picture, read back from the swap file when it was swapped out; null when
    // there is none or the read-back fails.
    orvel::ImagePtr image();
    // The picture as it is in memory, without reading back or counting a use.
    const orvel::ImagePtr& inMemory() const { return _image; }

    // The swap file the view was given when it was made, before it is shared.
    void useSwapFile(const QString& path) {
        _swapFile = path;
        _hasSwapFile = !path.isEmpty();
    }
    // Writes a picture idle for 30 seconds to the swap file and drops it from memory.
    // A picture in use (its lock held elsewhere) is not idle. The encoding runs on a
    // worker; the swap file appears whole, and the picture leaves memory, only if
    // nothing used, replaced or released it meanwhile. When the swap file cannot be
    // written, or another running instance holds a file at its name, the picture stays
    // in memory and the next try waits another 30 seconds. The view holds its swap file
    // (each hold a descriptor, so at most MaxHeldSwapFiles at once in the process:
    // beyond them pictures stay in memory).
    void swapOutIfNecessary();
    static constexpr int MaxHeldSwapFiles = 256;
    bool didSwapOut() const { return _didSwapOut.load(); }
    QString swapFile() const { return _swapFile; }
    // Deletes the swap file (this view's, or one left by a killed process), lets go of
    // its hold, and gives its name up once it is gone.
    void releaseSwapFile();

private:
    // The swap worker's end: publishes the file it wrote (an empty hold when it wrote
    // none) as the swap file and drops the picture, unless the picture was used since
    // `uses`.
    void finishSwapOut(orvel::FileHold written, const QString& swapFile, quint64 uses);
    void keepSwapHold(orvel::FileHold hold);

    ImageView& _view;
    orvel::ImagePtr _image;
    std::optional<double> _lastAccess;  // on the view's clock
    QString _swapFile;
    orvel::FileHold _swapHold;  // of the file at _swapFile once written
    std::atomic<bool> _didSwapOut{false};
    std::atomic<bool> _hasSwapFile{false};  // _swapFile is set
    bool _swapping = false;                 // a swap worker runs
    quint64 _pictureUses = 0;               // pictures set or read
};

}  // namespace glimmerdeck
