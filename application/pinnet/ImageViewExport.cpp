// What a pinnet lets out: the picture copied to the clipboard, and the picture saved to
// a file in a chosen format.
#include "pinnet/ViewExport.h"

#include "pinnet/ImageView.h"
#include "pinnet/PinnetHost.h"
#include "pinnet/PinnetWindow.h"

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
#include <QCoreApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLineEdit>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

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

void ViewExport::copy() {
    // Filters change the picture in place under the picture lock: it is encoded under it.
    std::lock_guard<std::mutex> held(_view.imageLock());
    if (const orvel::ImagePtr picture = _view.picture().image())
        orvel::copyToPasteboard(*picture, orvel::Pasteboard::generalPasteboard());
}

namespace {

// writeImage's work, on a picture no filter changes meanwhile.
bool writePicture(const orvel::ImagePtr& picture, quint64 type, const QString& path, QString* reason) {
    const QByteArray data = picture ? orvel::representationUsingType(*picture, type, 1.0f) : QByteArray();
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

}  // namespace

orvel::ImagePtr ViewExport::currentPicture() {
    std::lock_guard<std::mutex> held(_view.imageLock());
    const orvel::ImagePtr picture = _view.picture().image();
    return picture ? picture->copy() : nullptr;
}

bool ViewExport::writeImage(quint64 type, const QString& path, QString* reason) {
    return writePicture(currentPicture(), type, path, reason);
}

void ViewExport::save(quint64 type, const QString& path) {
    {
        std::lock_guard guard(_saves->lock);
        _saves->waiting.push_back({currentPicture(), type, path});
        if (_saves->writing) return;
        _saves->writing = true;
    }
    // Encoding a large picture takes a second or more: never on the main thread, unless
    // no thread can be had.
    if (!ImageView::detachThread([saves = _saves] { writeSaves(saves); })) writeSaves(_saves);
}

void ViewExport::writeSaves(const std::shared_ptr<Saves>& saves) {
    for (;;) {
        Saves::Save save;
        std::function<void(const QString&)> hook;
        {
            std::lock_guard guard(saves->lock);
            if (saves->waiting.empty()) {
                saves->writing = false;
                return;
            }
            save = std::move(saves->waiting.front());
            saves->waiting.pop_front();
            hook = saves->hook;
        }
        if (hook) hook(save.path);
        QString reason;
        const bool written = writePicture(save.picture, save.type, save.path, &reason);
        save.picture.reset();
        if (written) continue;
        orvel::logFormat(u"Could not save %@: %@", orvel::loggableText(save.path), reason);
        if (QCoreApplication* app = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                app,
                [path = save.path, reason] {
                    orvel::runAlert(orvel::format(orvel::localizedString(
                                                      QStringLiteral("The picture could not be saved as \"%@\".")),
                                                  orvel::lastPathComponent(path)),
                                    reason, {orvel::localizedString(QStringLiteral("OK"))});
                },
                Qt::QueuedConnection);
        }
    }
}

bool ViewExport::savesDone() const {
    std::lock_guard guard(_saves->lock);
    return !_saves->writing && _saves->waiting.empty();
}

void ViewExport::setSaveHook(std::function<void(const QString& path)> hook) {
    std::lock_guard guard(_saves->lock);
    _saves->hook = std::move(hook);
}

void ViewExport::saveAs(QObject* sender) {
    // The panel runs an event loop in which the pinnet may be closed: keep the view.
    const std::shared_ptr<ImageView> self = _view.shared_from_this();
    const PinnetRunMode mode = _view.runMode();
    const quint64 type = lastImageFileType();
    const auto* item = qobject_cast<const QAction*>(sender);
    std::unique_ptr<QFileDialog> panel = orvel::savePanelWithTitle(item ? item->text() : QString(), QString(),
                                                                   orvel::pathExtensionForBitmapImageFileType(type));
    _view.setRunMode(RunModeStopped, false);

    PinnetHost* host = PinnetHost::current();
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

    const PinnetWindow* window = _view.window();
    const QString title = window ? window->windowTitle() : QString();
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
        save(chosen, path);
        // The format actually written is the one the next panel opens with.
        orvel::UserDefaults::standardUserDefaults().setInteger(qint64(chosen), lastImageFileTypeKey);
    }
    _view.setRunMode(mode, false);
}

void ViewExport::formatDidChange(QComboBox* popup) {
    auto* panel = popup ? qobject_cast<QFileDialog*>(popup->window()) : nullptr;
    if (!panel) return;
    orvel::setRequiredFileType(*panel, orvel::pathExtensionForBitmapImageFileType(popup->currentData().toULongLong()));
}

}  // namespace glimmerdeck
