// The recording commands: recording a webcam's frames (off, raw or filtered) and replaying
// the frames a camera recorded as a slide show. Main thread. Lock order: the registry
// lock, then a pinnet view's own; replay lets it go before it opens the recordings.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

namespace glimmerdeck {

class OpenRequests;
class PinnetWindow;
class WindowRegistry;

class RecordingCommands {
public:
    RecordingCommands(WindowRegistry& registry, OpenRequests& openRequests)
        : _registry(registry), _openRequests(openRequests) {}
    RecordingCommands(const RecordingCommands&) = delete;
    RecordingCommands& operator=(const RecordingCommands&) = delete;

    // The actions, declared to the owner of the interface file with its `action`.
    template <class Action>
    void declareActions(Action&& action) {
        for (auto& [selector, perform] : actions()) action(selector, std::move(perform));
    }

    // On the command target, under the registry lock. record: sets the recording mode of
    // the sender's tag (15 off, 16 the downloaded bytes, 17 the shown picture), recording
    // the picture of now at once; the tag is the menu item's, or the chosen entry's (its
    // item data) of a recording control. replay: opens the target webcam's recordings as
    // a replay pinnet.
    void record(QObject* sender);
    void replay(QObject* sender);
    // The recordings folder a replay of the pinnet plays: null unless it is a webcam;
    // the folder need not exist. The caller holds the registry lock.
    QString replayFolderOfWindow(PinnetWindow* window) const;
    // Whether the pinnet is a webcam whose recordings folder exists, as the Replay item
    // is enabled; the caller holds the registry lock.
    bool canReplayWindow(PinnetWindow* window) const;
    // How a record item of the tag (15 to 17) shows for the pinnet: enabled for webcams
    // only, the picture mode only for a webcam with filters; checked when its mode is the
    // pinnet's. The caller holds the registry lock.
    struct RecordItemState {
        bool enabled = false;
        bool checked = false;
    };
    RecordItemState recordItemState(PinnetWindow* window, qint64 tag) const;

private:
    // Each selector and what it does, in the order declared.
    std::vector<std::pair<QString, std::function<void(QObject*)>>> actions();

    WindowRegistry& _registry;
    OpenRequests& _openRequests;
};

}  // namespace glimmerdeck
