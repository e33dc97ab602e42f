// The display form of a picture view's picture: a copy of its raster sized for the view,
// made on the thread that installs the picture, so that drawing it on the main thread
// costs little and no second full copy of a large picture's pixels is kept. The view
// owns it.
//
// The larger form is asked for by the drawing under the view's picture lock
// (`ImageView::imageLock()`), which also guards its bookkeeping; the worker that makes
// it takes no lock, and the main thread installs it under the picture lock.
#pragma once

#include "images/Image.h"

#include <QSizeF>

#include <atomic>

namespace glimmerdeck {

class ImageView;

class ViewDisplayForm {
public:
    explicit ViewDisplayForm(ImageView& view) : _view(view) {}
    ViewDisplayForm(const ViewDisplayForm&) = delete;
    ViewDisplayForm& operator=(const ViewDisplayForm&) = delete;

    // The size a picture is drawn at, in pixels, for preparing its display form: the
    // view's size, or the picture's own while the view tiles. Any thread.
    QSizeF target(const orvel::Image& picture) const;
    // Keeps what target answers in step with the view's size and tiling (main thread).
    void noteTarget();
    // Prepares the display form of a picture for the view on the calling thread, before
    // the picture is installed: a reduced copy for a view much smaller than the picture,
    // none for a picture drawn as it is.
    void prepare(const orvel::Image& picture) const;
    // When the window needs more pixels than the display form has (the view grew), a
    // raster that can be drawn as it is is drawn so from now on; for a larger one a
    // worker makes a larger form and the main thread installs it, the smaller one drawn
    // meanwhile. Called by the drawing, under the picture lock.
    void requestLarger(const orvel::Image& picture, QSizeF needed);

private:
    ImageView& _view;
    std::atomic<double> _width{0}, _height{0};
    std::atomic<bool> _tiled{false};
    qint64 _largerKey = 0;  // the raster a larger display form is being made for
};

}  // namespace glimmerdeck
