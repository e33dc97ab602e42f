// What a picture view lets out of its pinnet: the picture copied to the clipboard, and
// saved to a file in a chosen format. The view owns it; bodies in
// pinnet/ImageViewExport.cpp. The picture is taken under the view's picture lock
// (`ImageView::imageLock()`), since filters change it in place under that lock: a copy
// whose rasters stay shared until a filter changes one is encoded outside it.
#pragma once

#include "images/Image.h"

#include <QString>
#include <QtGlobal>

#include <chrono>
#include <functional>

class QComboBox;
class QObject;

namespace glimmerdeck {

class ImageView;

class ViewExport {
public:
    explicit ViewExport(ImageView& view) : _view(view) {}
    ViewExport(const ViewExport&) = delete;
    ViewExport& operator=(const ViewExport&) = delete;

    // Main thread: the picture to the clipboard.
    void copy();
    // Main thread: the save panel, titled by the sender (a menu item), with the format
    // pop-up of the application's interface file, in the folder of the picture's file
    // (the slide shown, for a slide show); the pinnet fetches nothing while it runs. On OK the picture is saved (see save) in the format the name's extension
    // names, else the pop-up's, and that format is remembered for the next panel.
    void saveAs(QObject* sender);
    // The format pop-up's action: the panel's file type, and the proposed name, follow it.
    static void formatDidChange(QComboBox* popup);
    // Main thread: the picture as it is now is encoded and written (as writeImage does)
    // on a worker, after every save asked for before it, of this pinnet or another (of
    // two saves over one file the one asked for last stays), and whether the pinnet is
    // still open then or not; a failed write is logged and told in an alert. Quitting
    // finishes the saves before the process ends.
    void save(quint64 type, const QString& path);
    // Whether every save asked for has been written or has failed.
    static bool savesDone();
    // Waits until savesDone or the bound has passed; true when done.
    static bool waitForSaves(std::chrono::milliseconds bound);
    // Tests: called on the thread that writes each save, before it encodes.
    static void setSaveHook(std::function<void(const QString& path)> hook);
    // Encodes the picture as the bitmap file type (compression 1.0) and writes it to the
    // file. The write is atomic: when the picture cannot be encoded or the write fails,
    // a file already there stays as it was, and `reason` says why. Any thread.
    bool writeImage(quint64 type, const QString& path, QString* reason = nullptr);

private:
    // The folder of the file the pinnet shows; null for none (a webcam, a pasted picture).
    QString pictureFolder();
    // The picture as it is now, its rasters shared; null when there is none.
    orvel::ImagePtr currentPicture();

    ImageView& _view;
};

}  // namespace glimmerdeck
