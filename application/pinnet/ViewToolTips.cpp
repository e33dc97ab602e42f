// The tool tip that describes a pinnet: its text, built on any thread, and its showing
// on the main thread in the order the texts were built.
#include "pinnet/ViewToolTips.h"

#include "pinnet/ImageView.h"
#include "pinnet/PinnetWindow.h"
#include "settings/Preferences.h"

#include "files-urls/URLComponents.h"
#include "platform/Format.h"
#include "platform/Foundation.h"
#include "platform/Localization.h"
#include "text/PathComponents.h"

#include <QCoreApplication>
#include <QThread>

#include <tuple>

namespace glimmerdeck {

namespace {
// The formatter prints a null text as "(null)": missing texts show empty.
QString shown(const QString& text) { return text.isNull() ? orvel::emptyString : text; }

bool onMainThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}
}  // namespace

QString toolTipFromParts(const QString& title, QSizeF pixels, const QString& modified, const QString& location,
                         const QString& comment) {
    const qint64 width = qint64(pixels.width()), height = qint64(pixels.height());
    if (!comment.isEmpty()) {
        return orvel::format(orvel::localizedString(QStringLiteral(
                                 "Title:\t\t%@\nSize:\t\t%d x %d\nModified:\t%@\nLocation:\t%@\n\n%@")),
                             shown(title), width, height, shown(modified), shown(location), comment);
    }
    return orvel::format(
        orvel::localizedString(QStringLiteral("Title:\t\t%@\nSize:\t\t%d x %d\nModified:\t%@\nLocation:\t%@")),
        shown(title), width, height, shown(modified), shown(location));
}

QString ViewToolTips::buildToolTip(const std::function<Description()>& describe, quint64* serial) {
    if (!showTooltips()) {
        if (serial) *serial = _serial.fetch_add(1) + 1;
        return orvel::emptyString;
    }
    const QSizeF pixels = _view.originalSize();
    QString title, comment, modified, location;
    {
        std::lock_guard<std::mutex> held(_view._lock);
        // Numbered and read under one lock, so that of two texts the later number always
        // describes the later state, the window's title and comment included.
        if (serial) *serial = _serial.fetch_add(1) + 1;
        std::tie(title, comment) = describe();
        modified = _view._lastModified;
        const SlideShowFiles& slides = _view._slides;
        if (_view.isSlideshow() && !_view.isReplay()) {
            std::lock_guard<std::mutex> files(_view._filesLock);
            const qint64 index = slides.fileIndex;
            if (index >= 0 && index < slides.files->size()) location = slides.files->at(index);
        } else if (_view._originalURL.isFileURL()) {
            location = orvel::stringByAbbreviatingWithTildeInPath(_view._originalURL.path());
        } else {
            location = orvel::absoluteStringWithHostAndPath(_view._originalURL);
        }
    }
    return toolTipFromParts(title, pixels, modified, location, comment);
}

QString ViewToolTips::toolTipText(const QString& title, const QString& comment) {
    return buildToolTip([&] { return Description{title, comment}; }, nullptr);
}

void ViewToolTips::setToolTip() {
    // Loader and update threads ask for it too: the text is built here, under the view's
    // locks, and only the widget's tool tip is set on the main thread.
    const bool main = onMainThread();
    PinnetWindow* window = main ? _view._window.data() : _view._threadWindow.load();
    quint64 serial = 0;
    const QString text = buildToolTip(
        [window] {
            return window ? Description{window->title(), window->comment()} : Description{};
        },
        &serial);
    if (!window) return;
    if (main) {
        showToolTip(text, serial);
        return;
    }
    // A window closed meanwhile drops the call with its posted events.
    QMetaObject::invokeMethod(
        window,
        [window, text, serial] {
            if (ImageView* view = window->pinnetView()) view->toolTips().showToolTip(text, serial);
        },
        Qt::QueuedConnection);
}

void ViewToolTips::showToolTip(const QString& text, quint64 serial) {
    // Texts from several threads may arrive out of order: an older one never replaces a newer.
    if (serial < _shown) return;
    _shown = serial;
    if (PinnetWindow* window = _view.window()) window->setToolTip(text);
}

}  // namespace glimmerdeck
