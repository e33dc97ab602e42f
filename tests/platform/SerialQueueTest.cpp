// The serial queue: items served one after another on a worker in the order asked for,
// from many threads; a batch taking what waits; a queue served on the calling thread when
// no worker can be had; a serve that parks the queue until it is resumed; a serve that
// throws; and what quitting is told and waits for.
#include "platform/Log.h"
#include "platform/SerialQueue.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using orvel::SerialQueue;
using orvel::SerialQueueBase;

namespace serial_queue_test {

using namespace std::chrono_literals;

// Starts each worker on a thread of its own and joins them all when it goes.
struct Threads {
    std::mutex lock;
    std::vector<std::thread> started;
    std::atomic<int> count{0};
    SerialQueueBase::Starter starter() {
        return [this](std::function<void()> work) {
            std::lock_guard held(lock);
            ++count;
            started.emplace_back(std::move(work));
            return true;
        };
    }
    ~Threads() {
        std::lock_guard held(lock);
        for (std::thread& t : started) t.join();
    }
};

// A gate a serve waits at until the test opens it.
struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    int arrived = 0;
    void pass() {
        std::unique_lock held(lock);
        ++arrived;
        changed.notify_all();
        changed.wait(held, [this] { return open; });
    }
    bool waitForArrivals(int n) {
        std::unique_lock held(lock);
        return changed.wait_for(held, 20s, [&] { return arrived >= n; });
    }
    void openUp() {
        std::lock_guard held(lock);
        open = true;
        changed.notify_all();
    }
};

// Items pushed from four threads at once are each served once, one at a time, on
// workers, and each thread's in the order it pushed them; the queue is idle after.
TEST(SerialQueueThreads, ServesEveryItemOnceInTheOrderEachThreadAskedForOneAtATime) {
    Threads threads;
    std::mutex lock;
    std::vector<int> served;
    std::atomic<int> inside{0}, most{0};
    const std::thread::id asking = std::this_thread::get_id();
    std::atomic<bool> onAskingThread{false};
    {
        SerialQueue<int> queue(threads.starter(), [&](std::vector<int>& items) {
            EXPECT_EQ(items.size(), 1u);
            const int now = ++inside;
            most = std::max(most.load(), now);
            if (std::this_thread::get_id() == asking) onAskingThread = true;
            std::this_thread::sleep_for(50us);
            {
                std::lock_guard held(lock);
                served.insert(served.end(), items.begin(), items.end());
            }
            --inside;
            return true;
        });
        std::vector<std::thread> pushers;
        for (int t = 0; t < 4; ++t)
            pushers.emplace_back([&queue, t] {
                for (int i = 0; i < 200; ++i) queue.push(t * 1000 + i);
            });
        for (std::thread& p : pushers) p.join();
        ASSERT_TRUE(queue.waitUntilIdle(20s));
        EXPECT_TRUE(queue.idle());
    }
    EXPECT_EQ(most, 1);
    EXPECT_FALSE(onAskingThread);
    ASSERT_EQ(served.size(), 800u);
    std::vector<int> next{0, 1000, 2000, 3000};
    for (int item : served) {
        int& expected = next[std::size_t(item / 1000)];
        EXPECT_EQ(item, expected);
        expected = item + 1;
    }
}

// A queue that takes all that waits serves what came in during a serve in one batch,
// in order; one that can get no worker serves on the calling thread before push returns.
TEST(SerialQueueThreads, TakesAllThatWaitsAndServesOnTheCallingThreadWithoutAWorker) {
    {
        Threads threads;
        Gate gate;
        std::vector<std::vector<int>> batches;
        SerialQueue<int> queue(
            threads.starter(),
            [&](std::vector<int>& items) {
                batches.push_back(items);
                if (batches.size() == 1) gate.pass();
                return true;
            },
            SerialQueue<int>::Take::All);
        queue.push(1);
        ASSERT_TRUE(gate.waitForArrivals(1));
        for (int i = 2; i <= 5; ++i) queue.push(i);
        EXPECT_FALSE(queue.idle());
        gate.openUp();
        ASSERT_TRUE(queue.waitUntilIdle(20s));
        EXPECT_EQ(batches, (std::vector<std::vector<int>>{{1}, {2, 3, 4, 5}}));
        EXPECT_EQ(threads.count, 1);  // the worker that ran went on with them
    }
    const std::thread::id asking = std::this_thread::get_id();
    std::vector<std::thread::id> where;
    SerialQueue<int> without([](std::function<void()>) { return false; },
                             [&](std::vector<int>&) {
                                 where.push_back(std::this_thread::get_id());
                                 return true;
                             });
    without.push(1);
    without.push(2);
    EXPECT_TRUE(without.idle());
    EXPECT_EQ(where, (std::vector<std::thread::id>{asking, asking}));
}

// A serve that answers false leaves the queue busy with no worker: what is pushed
// meanwhile waits, and resume serves the item put back first, then the rest. An item
// whose serve throws is logged and dropped, and the queue goes on and empties.
TEST(SerialQueueThreads, AParkedQueueWaitsForResumeAndAThrowingServeLosesOnlyItsItem) {
    {
        std::lock_guard held(testsupport::logLock);
        testsupport::logged.clear();
    }
    orvel::setLogSink(testsupport::captureLog);
    Threads threads;
    std::mutex lock;
    std::vector<int> served;
    std::atomic<bool> parkOnce{true};
    SerialQueue<int> queue(threads.starter(), [&](std::vector<int>& items) {
        if (items.front() == 7) throw std::runtime_error("seven");
        if (items.front() == 1 && parkOnce.exchange(false)) return false;
        std::lock_guard held(lock);
        served.push_back(items.front());
        return true;
    });
    queue.push(1);
    queue.push(2);
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(queue.idle());
    EXPECT_FALSE(queue.waitUntilIdle(50ms));
    {
        std::lock_guard held(lock);
        EXPECT_TRUE(served.empty());
    }
    queue.resume(1);
    queue.push(7);
    queue.push(3);
    ASSERT_TRUE(queue.waitUntilIdle(20s));
    orvel::setLogSink(nullptr);
    EXPECT_EQ(served, (std::vector<int>{1, 2, 3}));
    std::lock_guard held(testsupport::logLock);
    ASSERT_EQ(testsupport::logged.size(), 1);
    EXPECT_TRUE(testsupport::logged.front().contains(QStringLiteral("seven")));
}

// Quitting is told what the queues that finish at exit are doing and still have to do,
// and waits for them all; a queue that may be dropped is neither told nor waited for.
TEST(SerialQueueThreads, QuittingIsToldAndWaitsForTheQueuesThatFinishAtExit) {
    Threads threads;
    Gate saving, listing, handing;
    // Each item waits at the gate; described as the word and the item.
    const auto gated = [&](Gate& gate, SerialQueue<int>::Take take, SerialQueueBase::AtExit atExit, const QString& word) {
        return std::make_unique<SerialQueue<int>>(
            threads.starter(),
            [&gate](std::vector<int>&) {
                gate.pass();
                return true;
            },
            take, atExit, [word](const int& item) { return word + QString::number(item); });
    };
    using Take = SerialQueue<int>::Take;
    using AtExit = SerialQueueBase::AtExit;
    const auto saves = gated(saving, Take::One, AtExit::Finish, QStringLiteral("save "));
    const auto list = gated(listing, Take::All, AtExit::Finish, QStringLiteral("list "));
    const auto handOver = gated(handing, Take::One, AtExit::Drop, QStringLiteral("hand over "));
    EXPECT_TRUE(SerialQueueBase::waitForFinishAtExit(0ms));
    EXPECT_TRUE(SerialQueueBase::unfinishedAtExit().isEmpty());

    saves->push(1);
    saves->push(2);
    list->push(5);
    handOver->push(9);
    ASSERT_TRUE(saving.waitForArrivals(1) && listing.waitForArrivals(1) && handing.waitForArrivals(1));
    EXPECT_EQ(SerialQueueBase::unfinishedAtExit(),
              (QStringList{QStringLiteral("save 1"), QStringLiteral("save 2"), QStringLiteral("list 5")}));
    EXPECT_FALSE(SerialQueueBase::waitForFinishAtExit(30ms));

    // The wait wakes as the last of them empties, the dropped one still busy.
    std::atomic<bool> finished{false};
    std::thread quitting([&] { finished = SerialQueueBase::waitForFinishAtExit(20s); });
    saving.openUp();
    ASSERT_TRUE(saves->waitUntilIdle(20s));
    EXPECT_EQ(SerialQueueBase::unfinishedAtExit(), QStringList{QStringLiteral("list 5")});
    listing.openUp();
    quitting.join();
    EXPECT_TRUE(finished);
    EXPECT_TRUE(SerialQueueBase::unfinishedAtExit().isEmpty());
    EXPECT_FALSE(handOver->idle());
    handing.openUp();
    EXPECT_TRUE(handOver->waitUntilIdle(20s));
}

}  // namespace serial_queue_test
