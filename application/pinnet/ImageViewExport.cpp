// What a pinnet lets out: the picture copied to the clipboard, and the picture saved to
// a file in a chosen format.
#include "pinnet/ViewExport.h"

#include "pinnet/ImageView.h"
#include "pinnet/PinnetHost.h"
#include "pinnet/PinnetWindow.h"
#include "pinnet/WorkerThreads.h"

#include "files-urls/FilePaths.h"
#include "images/ImageCopies.h"
#include "images/ImageFileTypes.h"
#include "interface/FilePanels.h"
#include "interface/Pasteboard.h"
#include "platform/Format.h"
#include "platform/Localization.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/RegularFiles.h"
#include "platform/SerialQueue.h"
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
#include <mutex>
#include <new>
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

QString ViewExport::pictureFolder() {
    QString file;
    {
        std::lock_guard<std::mutex> held(_view._lock);
        if (_view.isSlideshow()) {
            std::lock_guard<std::mutex> files(_view._filesLock);
            const qint64 index = _view._slides.fileIndex;
            if (index >= 0 && index < _view._slides.files->size()) file = _view._slides.files->at(index);
        } else if (_view._originalURL.isFileURL()) {
            file = _view._originalURL.path();
        }
    }
    const QString folder = file.isEmpty() ? QString() : orvel::stringByDeletingLastPathComponent(file);
    return orvel::isDirectoryAtPath(folder) ? folder : QString();
}

orvel::ImagePtr ViewExport::currentPicture() {
    std::lock_guard<std::mutex> held(_view.imageLock());
    const orvel::ImagePtr picture = _view.picture().image();
    return picture ? picture->copy() : nullptr;
}

bool ViewExport::writeImage(quint64 type, const QString& path, QString* reason) {
    return writePicture(currentPicture(), type, path, reason);
}

namespace {

struct Save {
    orvel::ImagePtr picture;
    quint64 type = 0;
    QString path;
};

// Tells the user a save that failed, once the main thread is free.
void tellSaveFailed(const QString& path, const QString& reason) {
    orvel::logFormat(u"Could not save %@: %@", orvel::loggableText(path), reason);
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app,
        [path, reason] {
            orvel::runAlert(orvel::format(orvel::localizedString(QStringLiteral("The picture could not be saved as \"%@\".")),
                                          orvel::lastPathComponent(path)),
                            reason, {orvel::localizedString(QStringLiteral("OK"))}, orvel::AlertStyle::Warning);
        },
        Qt::QueuedConnection);
}

std::mutex saveHookLock;  // a leaf
std::function<void(const QString& path)> saveHook;

void writeSave(Save& save) {
    std::function<void(const QString&)> hook;
    {
        std::lock_guard guard(saveHookLock);
        hook = saveHook;
    }
    if (hook) hook(save.path);
    QString reason;
    bool written = false;
    try {
        written = writePicture(save.picture, save.type, save.path, &reason);
    } catch (const std::bad_alloc&) {
        reason = orvel::localizedString(QStringLiteral("There is not enough memory to encode the picture."));
    }
    save.picture.reset();
    if (!written) tellSaveFailed(save.path, reason);
}

// The saves of every pinnet, one after another in the order asked for, so that of two
// saves over one file the later stays. They hold the pictures to write, not the views: a
// pinnet closed meanwhile loses none. Their worker is not among the loaders', whose stop
// at quitting has a bound: a save is finished whatever it takes.
orvel::SerialQueue<Save>& saves() {
    // Never destroyed: a worker may still write when the process's statics go.
    static auto* const threads = new WorkerThreads;
    static auto* const queue = new orvel::SerialQueue<Save>(
        [](std::function<void()> work) { return threads->start(std::move(work)); },
        [](std::vector<Save>& taken) {
            writeSave(taken.front());
            return true;
        },
        orvel::SerialQueue<Save>::Take::One, orvel::SerialQueueBase::AtExit::Finish, [](const Save& save) {
            return orvel::format(orvel::localizedString(QStringLiteral("Finishing saving “%@”…")),
                                 orvel::lastPathComponent(save.path));
        });
    return *queue;
}

}  // namespace

void ViewExport::save(quint64 type, const QString& path) {
    // Encoding a large picture takes a second or more: never on the main thread, unless
    // no thread can be had.
    saves().push({currentPicture(), type, path});
}

bool ViewExport::savesDone() { return saves().idle(); }

bool ViewExport::waitForSaves(std::chrono::milliseconds bound) { return saves().waitUntilIdle(bound); }

void ViewExport::setSaveHook(std::function<void(const QString& path)> hook) {
    std::lock_guard guard(saveHookLock);
    saveHook = std::move(hook);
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
    // A title is one name: a "/" in it would lead the panel into a folder of that name,
    // so it is proposed as ":".
    QString title = window ? window->windowTitle() : QString();
    title.replace(u'/', u':');
    const QString name = orvel::stringByDeletingPathExtension(title) + u'.' +
                         orvel::pathExtensionForBitmapImageFileType(type);
    const int result = orvel::runModalForDirectory(*panel, pictureFolder(), name);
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
