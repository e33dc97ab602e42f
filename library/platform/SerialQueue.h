// Work done one item after another on a worker thread, in the order it was asked for,
// with a worker only while something waits: the queue, its busy flag and its drain,
// written once for every part that writes or hands over in the background. The queues
// whose work must be done before the process ends (a file the user saved, a list other
// programs read) say so, and quitting asks them all in one place.
#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace orvel {

class SerialQueueBase {
public:
    // Runs the function on a worker thread; false when it could not, and the queue is
    // then drained on the calling thread.
    using Starter = std::function<bool(std::function<void()>)>;
    // Whether the process may end with work of the queue left undone.
    enum class AtExit { Drop, Finish };

    SerialQueueBase(const SerialQueueBase&) = delete;
    SerialQueueBase& operator=(const SerialQueueBase&) = delete;

    // Whether nothing waits and nothing is being done. Any thread.
    bool idle() const;
    // Waits until the queue is idle or the bound has passed; true when it is idle.
    bool waitUntilIdle(std::chrono::milliseconds bound) const;

    // What the queues made with AtExit::Finish are doing and still have to do, in the
    // words their items are described with, each text once, in the order the queues were
    // made (a queue without descriptions adds none while busy).
    static QStringList unfinishedAtExit();
    // Waits until every such queue is idle or the bound has passed; true when all are,
    // and the process may end. A queue that parks (see Serve) must not finish at exit.
    static bool waitForFinishAtExit(std::chrono::milliseconds bound);

protected:
    SerialQueueBase(Starter start, AtExit atExit);
    ~SerialQueueBase();

    // Runs drain on a worker (the calling thread when none can be had); the queue is busy.
    void startWorker(const std::function<void()>& drain);
    // The worker leaves: idle when nothing waits, else busy with no worker (parked).
    // Touches nothing of the queue once the lock is given back.
    void workerLeft(std::unique_lock<std::mutex>& held, bool parked);
    // Destructors of derived queues wait for a worker still inside: it uses them.
    void waitForWorker();
    // What the items being served are, for unfinishedAtExit; under the lock.
    virtual QStringList describedLocked() const = 0;

    mutable std::mutex _lock;  // a leaf
    bool _busy = false;      // something waits or is being done
    bool _inside = false;    // a worker runs the drain
    QStringList _doing;      // what the worker is doing, described

private:
    static void notifyFinishers();

    mutable std::condition_variable _changed;
    const Starter _start;
    const AtExit _atExit;
};

// Logs an item a queue could not serve.
void logSerialQueueFailure(const std::exception& e);

template <typename Item>
class SerialQueue final : public SerialQueueBase {
public:
    // How many waiting items the worker takes at once: one, or all there are (a list
    // written whole once for what came in while it was written last).
    enum class Take { One, All };
    // Serves the items taken, in their order, on the worker and without the lock. False
    // leaves the queue busy with no worker (the work went on elsewhere) until `resume`.
    using Serve = std::function<bool(std::vector<Item>& items)>;
    // An item in the words quitting shows while it waits for it.
    using Describe = std::function<QString(const Item& item)>;

    SerialQueue(Starter start, Serve serve, Take take = Take::One, AtExit atExit = AtExit::Drop,
                Describe describe = nullptr)
        : SerialQueueBase(std::move(start), atExit), _serve(std::move(serve)), _take(take),
          _describe(std::move(describe)) {}
    ~SerialQueue() { waitForWorker(); }

    // Adds the item after those asked for before it, and starts a worker when none runs.
    void push(Item item) {
        {
            std::lock_guard held(_lock);
            _waiting.push_back(std::move(item));
            if (_busy) return;
            _busy = true;
        }
        startWorker([this] { drain(); });
    }
    // Puts the item back first, after a serve that answered false, and starts a worker.
    void resume(Item item) {
        {
            std::lock_guard held(_lock);
            _waiting.push_front(std::move(item));
            _busy = true;
        }
        startWorker([this] { drain(); });
    }
    // Calls the function with each item that waits, the first first, under the lock.
    template <typename F>
    void forEachWaiting(F f) const {
        std::lock_guard held(_lock);
        for (const Item& item : _waiting) f(item);
    }

private:
    void drain() {
        for (;;) {
            std::vector<Item> items;
            {
                std::unique_lock held(_lock);
                if (_waiting.empty()) return workerLeft(held, false);
                const std::size_t count = _take == Take::One ? 1 : _waiting.size();
                items.reserve(count);
                for (std::size_t i = 0; i < count; ++i) {
                    items.push_back(std::move(_waiting.front()));
                    _waiting.pop_front();
                }
                _doing = describe(items);
            }
            bool goOn = true;
            try {
                goOn = _serve(items);
            } catch (const std::exception& e) {
                // The items are lost, not the queue: what waits behind them is still served,
                // and the queue still empties.
                logSerialQueueFailure(e);
            }
            items.clear();
            std::unique_lock held(_lock);
            _doing.clear();
            if (!goOn) return workerLeft(held, true);
        }
    }
    QStringList describe(const std::vector<Item>& items) const {
        QStringList texts;
        if (_describe) {
            for (const Item& item : items) texts.append(_describe(item));
        }
        return texts;
    }
    QStringList describedLocked() const override {
        QStringList texts = _doing;
        if (_describe) {
            for (const Item& item : _waiting) texts.append(_describe(item));
        }
        return texts;
    }
    const Serve _serve;
    const Take _take;
    const Describe _describe;
    std::deque<Item> _waiting;
};

}  // namespace orvel
