// What a pinnet shows of itself and lets out: the tool tip that describes it, the
// picture copied to the clipboard, and the picture saved to a file in a chosen format.
#include "pinnet/ImageView.h"

#include "pinnet/PinnetHost.h"
#include "pinnet/PinnetWindow.h"
#include "settings/Preferences.h"

#include "files-urls/URLComponents.h"
#include "images/ImageCopies.h"
#include "images/ImageFileTypes.h"
#include "interface/FilePanels.h"
#include "interface/Pasteboard.h"
#include "platform/Format.h"
#include "platform/Localization.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/RegularFiles.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "text/PathComponents.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QLineEdit>
#include <QThread>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <tuple>

namespace glimmerdeck {

namespace {

const QString lastImageFileTypeKey = QStringLiteral("LastImageFileType");

// The formats the save panel offers, as the pop-up's items carry them, with the
// extensions that name them (any case). Qt has no GIF or JPEG 2000 writer, so those two
// types are not offered.
struct SaveFormat {
    const char16_t* title;
    quint64 type;
    std::array<const char16_t*, 3> extensions;
};
constexpr std::array<SaveFormat, 4> saveFormats{{{u"TIFF", orvel::TIFFFileType, {u"tiff", u"tif"}},
                                                 {u"BMP", orvel::BMPFileType, {u"bmp"}},
                                                 {u"JPEG", orvel::JPEGFileType, {u"jpg", u"jpeg", u"jpe"}},
                                                 {u"PNG", orvel::PNGFileType, {u"png"}}}};

// The offered format a file name's extension names, if any.
std::optional<quint64> formatNamedBy(const QString& name) {
    const QString extension = orvel::pathExtension(orvel::lastPathComponent(name));
    if (extension.isEmpty()) return std::nullopt;
    for (const SaveFormat& format : saveFormats) {
        for (const char16_t* known : format.extensions) {
            if (known && extension.compare(QString::fromUtf16(known), Qt::CaseInsensitive) == 0) return format.type;
        }
    }
    return std::nullopt;
}

bool isOfferedFormat(qint64 type) {
    for (const SaveFormat& format : saveFormats) {
        if (qint64(format.type) == type) return true;
    }
    return false;
}

bool onMainThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The type the save panel opens with: the last one chosen, JPEG when none was or it is
// not offered.
quint64 lastImageFileType() {
    const qint64 stored = orvel::UserDefaults::standardUserDefaults().integerForKey(lastImageFileTypeKey, orvel::JPEGFileType);
    return isOfferedFormat(stored) ? quint64(stored) : quint64(orvel::JPEGFileType);
}

void fillFormatPopup(QComboBox& popup) {
    popup.clear();
    for (const SaveFormat& format : saveFormats) popup.addItem(QString::fromUtf16(format.title), format.type);
}

}  // namespace

// ---- the tool tip ----

QString ImageView::buildToolTip(const std::function<ViewToolTips::Description()>& describe, quint64* serial) {
    if (!showTooltips()) {
        if (serial) *serial = _toolTips.serial.fetch_add(1) + 1;
        return orvel::emptyString;
    }
    const QSizeF pixels = originalSize();
    QString title, comment, modified, location;
    {
        std::lock_guard<std::mutex> held(_lock);
        // Numbered and read under one lock, so that of two texts the later number always
        // describes the later state, the window's title and comment included.
        if (serial) *serial = _toolTips.serial.fetch_add(1) + 1;
        std::tie(title, comment) = describe();
        modified = _lastModified;
        if (isSlideshow() && !isReplay()) {
            std::lock_guard<std::mutex> files(_filesLock);
            const qint64 index = _slides.fileIndex;
            if (index >= 0 && index < _slides.files->size()) location = _slides.files->at(index);
        } else if (_originalURL.isFileURL()) {
            location = orvel::stringByAbbreviatingWithTildeInPath(_originalURL.path());
        } else {
            location = orvel::absoluteStringWithHostAndPath(_originalURL);
        }
    }
    return toolTipFromParts(title, pixels, modified, location, comment);
}

QString ImageView::toolTipText(const QString& title, const QString& comment) {
    return buildToolTip([&] { return ViewToolTips::Description{title, comment}; }, nullptr);
}

void ImageView::setToolTip() {
    // Loader and update threads ask for it too: the text is built here, under the view's
    // locks, and only the widget's tool tip is set on the main thread.
    const bool main = onMainThread();
    PinnetWindow* window = main ? _window.data() : _threadWindow.load();
    quint64 serial = 0;
    const QString text = buildToolTip(
        [window] {
            return window ? ViewToolTips::Description{window->title(), window->comment()} : ViewToolTips::Description{};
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
            if (ImageView* view = window->pinnetView()) view->showToolTip(text, serial);
        },
        Qt::QueuedConnection);
}

void ImageView::showToolTip(const QString& text, quint64 serial) {
    // Texts from several threads may arrive out of order: an older one never replaces a newer.
    if (serial < _toolTips.shown) return;
    _toolTips.shown = serial;
    if (PinnetWindow* window = _window.data()) window->setToolTip(text);
}

// ---- copy and save ----

void ImageView::copy() {
    // Filters change the picture in place under the picture lock: it is encoded under it.
    std::lock_guard<std::mutex> held(_imageLock);
    if (const orvel::ImagePtr picture = image()) orvel::copyToPasteboard(*picture, orvel::Pasteboard::generalPasteboard());
}

bool ImageView::writeImage(quint64 type, const QString& path, QString* reason) {
    QByteArray data;
    {
        std::lock_guard<std::mutex> held(_imageLock);
        if (const orvel::ImagePtr picture = image()) data = orvel::representationUsingType(*picture, type, 1.0f);
    }
    if (data.isEmpty()) {
        if (reason) *reason = orvel::localizedString(QStringLiteral("The picture could not be encoded."));
        return false;
    }
    // Atomically: a failed write leaves a file already there as it was.
    errno = 0;
    if (orvel::writeDataToFile(data, path, true)) {
        // The user's folder is not ours to sweep; what an earlier save of this very file
        // left when it was killed goes now.
        orvel::removeLeftTemporariesOf(path);
        return true;
    }
    const int error = errno;
    if (reason)
        *reason = error ? QString::fromLocal8Bit(std::strerror(error))
                        : orvel::localizedString(QStringLiteral("The file could not be written."));
    return false;
}

void ImageView::saveAs(QObject* sender) {
    // The panel runs an event loop in which the pinnet may be closed: keep the view.
    const std::shared_ptr<ImageView> self = shared_from_this();
    const PinnetRunMode mode = runMode();
    const quint64 type = lastImageFileType();
    const auto* item = qobject_cast<const QAction*>(sender);
    std::unique_ptr<QFileDialog> panel = orvel::savePanelWithTitle(item ? item->text() : QString(), QString(),
                                                                   orvel::pathExtensionForBitmapImageFileType(type));
    setRunMode(RunModeStopped, false);

    const PinnetHost* host = PinnetHost::current();
    QWidget* accessory = host ? host->formatAccessory() : nullptr;
    QComboBox* popup = host ? host->formatPopupButton() : nullptr;
    if (accessory && popup) {
        if (popup->count() == 0) fillFormatPopup(*popup);
        popup->setCurrentIndex(std::max(0, popup->findData(type)));
        if (auto* grid = qobject_cast<QGridLayout*>(panel->layout()))
            grid->addWidget(accessory, grid->rowCount(), 0, 1, grid->columnCount());
        accessory->show();
        QObject::connect(popup, &QComboBox::activated, panel.get(), [popup] { formatDidChange(popup); });
        // A name typed with a format's extension chooses that format: the pop-up shows it and
        // the panel requires that extension, without touching the name being typed.
        if (auto* field = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            QFileDialog* shown = panel.get();
            QObject::connect(field, &QLineEdit::textChanged, shown, [shown, popup](const QString& text) {
                const std::optional<quint64> named = formatNamedBy(text);
                if (!named) return;
                popup->setCurrentIndex(std::max(0, popup->findData(*named)));
                const QString extension = orvel::pathExtension(orvel::lastPathComponent(text));
                shown->setDefaultSuffix(extension);
                shown->setNameFilter(QStringLiteral("*.") + extension);
            });
        }
    }

    const QString title = _window ? _window->windowTitle() : QString();
    const QString name = orvel::stringByDeletingPathExtension(title) + u'.' +
                         orvel::pathExtensionForBitmapImageFileType(type);
    const int result = orvel::runModalForDirectory(*panel, QString(), name);
    quint64 chosen = type;
    if (accessory && popup) {
        chosen = popup->currentData().toULongLong();
        // The accessory is the host's, to be used again: it leaves the panel before the panel goes.
        accessory->hide();
        accessory->setParent(nullptr);
    }
    const QStringList files = panel->selectedFiles();
    if (result == orvel::PanelOKButton && !files.isEmpty()) {
        const QString path = files.first();
        // The name's own extension decides; the panel gave any other name the pop-up's.
        chosen = formatNamedBy(path).value_or(chosen);
        QString reason;
        if (!writeImage(chosen, path, &reason)) {
            orvel::logFormat(u"Could not save %@: %@", orvel::loggableText(path), reason);
            orvel::runAlert(orvel::format(orvel::localizedString(QStringLiteral("The picture could not be saved as \"%@\".")),
                                          orvel::lastPathComponent(path)),
                            reason, {orvel::localizedString(QStringLiteral("OK"))});
        }
        // The format actually written is the one the next panel opens with.
        orvel::UserDefaults::standardUserDefaults().setInteger(qint64(chosen), lastImageFileTypeKey);
    }
    setRunMode(mode, false);
}

void ImageView::formatDidChange(QComboBox* popup) {
    auto* panel = popup ? qobject_cast<QFileDialog*>(popup->window()) : nullptr;
    if (!panel) return;
    orvel::setRequiredFileType(*panel, orvel::pathExtensionForBitmapImageFileType(popup->currentData().toULongLong()));
}

}  // namespace glimmerdeck
