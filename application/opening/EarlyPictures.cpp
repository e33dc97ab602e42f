#include "opening/EarlyPictures.h"
#include "opening/MemoryUse.h"

#include "pinnet/ImageView.h"
#include "pinnet/WebcamDownload.h"

#include "files-urls/InternetLocations.h"
#include "files-urls/URLConstruction.h"
#include "images/ImageLoading.h"
#include "text/PathComponents.h"
#include "platform/FileNames.h"

#include <QFile>

#include <system_error>

#include <sys/stat.h>

namespace glimmerdeck {

namespace {

std::mutex currentLock;
std::weak_ptr<void> currentState;

std::optional<EarlyPictures::Identity> identityOf(const QString& path) {
    struct stat st {};
    if (::stat(orvel::encodeFileName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return EarlyPictures::Identity{qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                                   quint64(st.st_ino)};
}

}  // namespace

EarlyPictures::EarlyPictures(const QStringList& paths) : _state(std::make_shared<State>()) {
    for (const QString& given : paths) {
        // Named as the loader will name it, so that it finds the picture.
        const orvel::Url url = orvel::URLWithStringOrPath(given);
        if (url.isNull() || !url.isFileURL()) continue;
        const QString path = url.path();
        if (orvel::pathExtension(given) == QLatin1String("plist") || !identityOf(path) ||
            orvel::isInternetLocationFile(given))
            continue;
        _state->path = path;
        break;
    }
    if (_state->path.isNull()) return;
    {
        std::lock_guard guard(currentLock);
        currentState = std::static_pointer_cast<void>(_state);
    }
    try {
        _thread = std::thread([state = _state] { read(*state); });
    } catch (const std::system_error&) {
        // No thread: the loader reads the file itself.
        std::lock_guard guard(_state->lock);
        _state->finished = true;
    }
}

EarlyPictures::~EarlyPictures() {
    {
        std::lock_guard guard(currentLock);
        if (currentState.lock() == std::static_pointer_cast<void>(_state)) currentState.reset();
    }
    if (_thread.joinable()) _thread.join();
}

void EarlyPictures::read(State& state) {
    const std::optional<Identity> identity = identityOf(state.path);
    std::optional<Picture> picture;
    if (identity) {
        // Read and decoded as a loader reads and decodes a local file (one of a format
        // decoded in the decoder process is handed there from the file, never read here),
        // when it fits in memory; one that fails or does not fit is left to the loader,
        // which fails it in its own way.
        const std::optional<orvel::DecodingPlan> filePlan = orvel::planDecodingFile(state.path, MaxPictureFileBytes);
        QByteArray data = filePlan ? QByteArray() : readPictureFile(state.path);
        const orvel::DecodingPlan plan = filePlan        ? *filePlan
                                         : data.isEmpty() ? orvel::DecodingPlan()
                                                          : orvel::planDecoding(data);
        plan.endQueryAdmission();
        const bool fits =
            plan.isValid() && fitsMemory(currentMemoryUse(), pictureBytes(plan.size(), data.size(), plan.workingBytes()));
        orvel::ImagePtr image = !fits      ? nullptr
                                : filePlan ? ImageView::filterablePicture(orvel::initWithPlan(plan, true))
                                           : ImageView::filterablePicture(orvel::initWithData(data, true, plan));
        if (image && orvel::isReallyValid(*image)) picture = Picture{std::move(data), std::move(image)};
    }
    std::lock_guard guard(state.lock);
    state.identity = identity;
    state.picture = std::move(picture);
    state.finished = true;
    state.done.notify_all();
}

std::optional<EarlyPictures::Picture> EarlyPictures::take(const QString& path) {
    std::shared_ptr<State> state;
    {
        std::lock_guard guard(currentLock);
        state = std::static_pointer_cast<State>(currentState.lock());
    }
    if (!state || path.isNull() || path != state->path) return std::nullopt;
    std::unique_lock lock(state->lock);
    state->done.wait(lock, [&state] { return state->finished; });
    if (state->taken || !state->picture) return std::nullopt;
    state->taken = true;
    std::optional<Picture> picture = std::move(state->picture);
    state->picture.reset();
    // The file as it is now: what changed since the early read is read again.
    if (!state->identity || identityOf(path) != state->identity) return std::nullopt;
    return picture;
}

}  // namespace glimmerdeck
