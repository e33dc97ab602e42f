// The display form of a picture view's picture: a copy of its raster reduced for a view
// much smaller than the picture, made on the thread that installs the picture, so that
// drawing it on the main thread costs little; a view that shows the picture at more
// than half its size draws the raster as it is, and no second copy of a picture's size
// is ever kept. The view owns it.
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
    // When the window needs more pixels than the display form has (the view grew, or
    // nothing is prepared), a raster the window shows at more than half its size is
    // drawn as it is from now on; for a smaller window a worker makes a reduced form and
    // the main thread installs it, the smaller form (or the raster as it is) drawn
    // meanwhile. Called by the drawing, under the picture lock.
    void requestLarger(const orvel::Image& picture, QSizeF needed);

private:
    ImageView& _view;
    std::atomic<double> _width{0}, _height{0};
    std::atomic<bool> _tiled{false};
    qint64 _largerKey = 0;  // the raster a larger display form is being made for
};

}  // namespace glimmerdeck
