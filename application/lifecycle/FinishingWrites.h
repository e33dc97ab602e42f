// Quitting with writes still under way: a picture the user saved and the desktop's list
// of recently used documents are written whole before the process ends, however long
// that takes, and a small window says so meanwhile. A second termination signal (or
// Ctrl+C) ends the process at once, what is being written with it.
#pragma once

#include <QElapsedTimer>
#include <QStringList>

#include <atomic>
#include <memory>

class QLabel;
class QWidget;

namespace glimmerdeck {

class FinishingWrites {
public:
    // Whether quitting waits for writes now; safe in a signal handler.
    static bool underWay() { return waiting.load(std::memory_order_relaxed); }

    // Main thread, as the quit begins: notes whether writes are under way.
    FinishingWrites();
    ~FinishingWrites();
    FinishingWrites(const FinishingWrites&) = delete;
    FinishingWrites& operator=(const FinishingWrites&) = delete;

    // Whether no write is under way.
    static bool done();
    // Waits until every write is done. One that lasts past a moment gets the window,
    // which says what is being finished and is kept drawn; the user's input waits.
    void finish();

private:
    void show(const QStringList& texts);

    static inline std::atomic<bool> waiting{false};
    QElapsedTimer _since;
    std::unique_ptr<QWidget> _window;
    QLabel* _text = nullptr;
};

}  // namespace glimmerdeck
