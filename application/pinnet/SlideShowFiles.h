// The file list of a picture view that shows a folder: the files in their order, the
// random pass, and where the show stands.
#pragma once

#include <QStringList>

#include <atomic>
#include <optional>

namespace glimmerdeck {

// The lists change under the view's slide-show-files lock; the index and the stepping
// flag are read by the view's threads and the main thread without it.
struct SlideShowFiles {
    std::optional<QStringList> random;  // the files not yet shown in this random pass
    std::optional<QStringList> files;   // none: the view is no slide show
    std::atomic<qint64> fileIndex{0};
    // The files are a recording's frames: shown numbered, never at random.
    bool replay = false;
    // A step asked for: the next fetch shows the file the step chose.
    std::atomic<bool> dontChangeIndex{false};
};

}  // namespace glimmerdeck
