// Reaches the run state that the view's threads set (replay, frame index, drawing,
// the number of the next recorded frame). One definition for the whole test program.
#pragma once

#include "pinnet/ImageView.h"

namespace glimmerdeck {
struct ImageViewTestAccess {
    static void showReplayFrame(ImageView& view, qint64 index) {
        view._slides.replay = true;
        view._slides.fileIndex = index;
        view.noteShownChange();
    }
    static void setDrawEnabled(ImageView& view, bool enabled) { view._drawEnabled = enabled; }
    static void setRecordIndex(ImageView& view, qint64 index) {
        std::lock_guard<std::mutex> held(view._lock);
        view._recorder._frameIndex = index;
    }
};
}  // namespace glimmerdeck
