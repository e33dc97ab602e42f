// The recording commands: recording a webcam's frames (off, raw or filtered) and replaying
// the frames a camera recorded as a slide show.
#include "commands/RecordingCommands.h"

#include "opening/OpenRequests.h"
#include "opening/WindowRegistry.h"
#include "panels/ControlValues.h"
#include "pinnet/ImageView.h"
#include "pinnet/MenuTags.h"
#include "pinnet/PinnetWindow.h"
#include "pinnet/Recording.h"

#include "files-urls/FilePaths.h"
#include "platform/Format.h"
#include "platform/Localization.h"

namespace glimmerdeck {

void RecordingCommands::record(QObject* sender) {
    _registry.lock();
    if (ImageView* view = viewOf(_registry.windowForItem(sender)))
        view->recorder().setRecording(senderTag(sender) - MenuTag::RecordingBase, true);
    _registry.unlock();
}

QString RecordingCommands::replayFolderOfWindow(PinnetWindow* window) const {
    const ImageView* view = viewOf(window);
    if (!view || !view->isCam()) return {};
    return directoryForURLAndDate(view->recorder().recordingURL());
}

bool RecordingCommands::canReplayWindow(PinnetWindow* window) const {
    const QString folder = replayFolderOfWindow(window);
    return !folder.isNull() && orvel::isDirectoryAtPath(folder);
}

RecordingCommands::RecordItemState RecordingCommands::recordItemState(PinnetWindow* window, qint64 tag) const {
    ImageView* view = viewOf(window);
    const qint64 mode = tag - MenuTag::RecordingBase;
    RecordItemState state;
    if (!view) return state;
    state.checked = view->recorder().recording() == mode;
    // The list as the main thread keeps it: filters() would wait for the filter lock,
    // which an update thread holds for as long as it filters a frame.
    state.enabled = view->isCam() && (mode != RecordingPicture || view->filterList().hasFilters());
    return state;
}

void RecordingCommands::replay(QObject* sender) {
    QString folder, title;
    _registry.lock();
    if (PinnetWindow* window = _registry.windowForItem(sender)) {
        folder = replayFolderOfWindow(window);
        if (!folder.isNull())
            title = orvel::format(orvel::localizedString(QStringLiteral("Replay '%@'")), window->windowTitle());
    }
    _registry.unlock();
    // A camera that never recorded has no folder: the loader then ends without a word.
    if (!folder.isNull()) _openRequests.loadFile(folder, QString(), false, 0, title, true);
}

std::vector<std::pair<QString, std::function<void(QObject*)>>> RecordingCommands::actions() {
    std::vector<std::pair<QString, std::function<void(QObject*)>>> actions;
    const auto action = [&actions](const QString& selector, std::function<void(QObject*)> perform) {
        actions.emplace_back(selector, std::move(perform));
    };
    action(QStringLiteral("record:"), [this](QObject* sender) { record(sender); });
    action(QStringLiteral("replay:"), [this](QObject* sender) { replay(sender); });
    return actions;
}

}  // namespace glimmerdeck
