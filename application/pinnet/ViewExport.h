// What a picture view lets out of its pinnet: the picture copied to the clipboard, and
// saved to a file in a chosen format. The view owns it; bodies in
// pinnet/ImageViewExport.cpp. The picture is encoded under the view's picture lock
// (`ImageView::imageLock()`), since filters change it in place under that lock.
#pragma once

#include <QString>
#include <QtGlobal>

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
    // pop-up of the application's interface file; the pinnet fetches nothing while it
    // runs. On OK the picture is written in the format the name's extension names, else
    // the pop-up's, and that format is remembered for the next panel; a failed write is
    // logged and told in an alert.
    void saveAs(QObject* sender);
    // The format pop-up's action: the panel's file type, and the proposed name, follow it.
    static void formatDidChange(QComboBox* popup);
    // Encodes the picture as the bitmap file type (compression 1.0) and writes it to the
    // file. The write is atomic: when the picture cannot be encoded or the write fails,
    // a file already there stays as it was, and `reason` says why. Any thread.
    bool writeImage(quint64 type, const QString& path, QString* reason = nullptr);

private:
    ImageView& _view;
};

}  // namespace glimmerdeck
