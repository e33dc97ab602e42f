// The display form of a picture view's picture: the reduced copy prepared before a
// picture is installed, and the larger one a worker makes once the view has grown.
#include "pinnet/ViewDisplayForm.h"

#include "pinnet/ImageView.h"

#include "images/ImageDrawing.h"
#include "images/ImageLoading.h"

#include <QCoreApplication>

#include <cmath>

namespace glimmerdeck {

QSizeF ViewDisplayForm::target(const orvel::Image& picture) const {
    return _tiled ? orvel::pixelSize(picture) : QSizeF(_width, _height);
}

void ViewDisplayForm::noteTarget() {
    const QSizeF viewSize = _view.size();
    _width = viewSize.width();
    _height = viewSize.height();
    _tiled = _view._tiledH || _view._tiledV;
}

void ViewDisplayForm::prepare(const orvel::Image& picture) const {
    if (const orvel::ImageRepPtr rep = orvel::bestRepresentation(picture)) rep->prepareLeanDisplay(target(picture));
}

void ViewDisplayForm::requestLarger(const orvel::Image& picture, QSizeF needed) {
    const orvel::ImageRepPtr rep = orvel::bestRepresentation(picture);
    if (!rep || !QCoreApplication::instance()) return;
    const QSize prepared = rep->preparedDisplaySize();
    if (prepared.width() >= rep->pixelsWide()) return;
    if (!prepared.isEmpty() && prepared.width() >= std::floor(needed.width()) &&
        prepared.height() >= std::floor(needed.height()))
        return;
    // A raster the window shows at more than half its size is drawn as it is: a copy
    // reduced by a whole factor would have too few pixels, and one of its own size would
    // double what the picture costs.
    if (std::min(double(rep->pixelsWide()) / std::max(1.0, std::floor(needed.width())),
                 double(rep->pixelsHigh()) / std::max(1.0, std::floor(needed.height()))) < 2) {
        rep->drawAsItIs();
        return;
    }
    // Nothing prepared (read back from its swap file, changed by a filter): drawn as it
    // is until the worker's reduced copy is there, rather than converted whole here.
    if (prepared.isEmpty()) rep->drawAsItIs();
    const QImage raster = rep->bitmap();
    if (_largerKey == raster.cacheKey()) return;
    _largerKey = raster.cacheKey();
    ImageView::detachThread([self = _view.weak_from_this(), rep, raster, needed] {
        QImage display = orvel::ImageRep::makeDisplayBitmap(raster, needed);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, rep, raster, display = std::move(display)]() mutable {
                const std::shared_ptr<ImageView> view = self.lock();
                if (!view) return;
                {
                    std::lock_guard<std::mutex> held(view->_imageLock);
                    if (rep->bitmap().cacheKey() == raster.cacheKey()) rep->setDisplayBitmap(std::move(display));
                    view->_displayForm._largerKey = 0;
                }
                view->updateAndFlush();
            },
            Qt::QueuedConnection);
    });
}

}  // namespace glimmerdeck
