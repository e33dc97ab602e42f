/*
 * Checks the counters that worker threads share, and the bounded wait for the workers themselves.
 * The first test works on one thread, where changes simply add up; the next three block real
 * threads on the limit of sixteen refreshes and free them by ending a refresh or by releasing the
 * waiters. A blocked thread is recognised by the sleeping count, which the tests poll with a
 * bound. The last test starts workers that loop until a shared flag is set.
 */
#include "ThreadCounters.h"
#include "WorkerThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace glimmerdeck;
using namespace std::chrono_literals;

namespace {

// Waits (a bounded while) until the condition holds.
template <class Condition>
bool eventually(Condition condition) {
    // 2000 rounds of 5 ms give the condition at least 10 s.
    for (int i = 0; i < 2000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(5ms);
    }
    // One more look, as the condition may have come true during the last sleep.
    return condition();
}

}  // namespace

TEST(ThreadCounters, DeltasAddUp) {
    ThreadCounters c;
    // The arguments are changes to initializing, refreshing, sleeping and recording, in that
    // order. Sleeping, for example, goes 3 - 2 = 1.
    c.setNumberOfThreadsInitializing(2, 1, 3, 1);
    c.setNumberOfThreadsInitializing(-1, -1, -2, 0);
    c.addStatesLoading(2);
    c.addThreadsExiting(1);
    EXPECT_EQ(c.initializing(), 1);
    EXPECT_EQ(c.refreshing(), 0);
    EXPECT_EQ(c.sleeping(), 1);
    EXPECT_EQ(c.recording(), 1);
    EXPECT_EQ(c.statesLoading(), 2);
    EXPECT_EQ(c.exiting(), 1);
}

TEST(ThreadCountersThreads, TheSeventeenthRefreshWaitsCountedAsSleeping) {
    ThreadCounters c;
    // Takes all sixteen slots on this thread; none of these calls waits.
    for (int i = 0; i < 16; ++i) c.setNumberOfThreadsInitializing(0, 1, 0, 0);
    std::atomic<bool> started{false};
    std::thread waiter([&] {
        c.setNumberOfThreadsInitializing(0, 1, 0, 0);
        started = true;
    });
    ASSERT_TRUE(eventually([&] { return c.sleeping() == 1; }));
    // The flag is set only after the call returns, so false means the waiter is still inside it.
    EXPECT_FALSE(started.load());
    EXPECT_EQ(c.refreshing(), 16);
    c.setNumberOfThreadsInitializing(0, -1, 0, 0);  // one refresh ends: the waiter takes its slot
    waiter.join();
    EXPECT_TRUE(started.load());
    EXPECT_EQ(c.refreshing(), 16);
    EXPECT_EQ(c.sleeping(), 0);
}

TEST(ThreadCountersThreads, ManyThreadsNeverExceedSixteenRefreshes) {
    ThreadCounters c;
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 40; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < 20; ++round) {
                c.setNumberOfThreadsInitializing(0, 1, 0, 0);
                const int now = ++inside;
                int seen = most.load();
                // Raises the maximum without a lock: a failed exchange reloads seen, and the loop
                // ends once another thread has stored a value at least as large.
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                EXPECT_LE(c.refreshing(), ThreadCounters::maxRefreshes);
                std::this_thread::sleep_for(100us);
                // Must come before the slot is given back; otherwise the next thread could enter
                // first and inside would read 17.
                --inside;
                c.setNumberOfThreadsInitializing(0, -1, 0, 0);
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_LE(most.load(), 16);
    EXPECT_EQ(c.refreshing(), 0);
    EXPECT_EQ(c.sleeping(), 0);
}

TEST(ThreadCountersThreads, ReleasingLetsWaitersGoOn) {
    ThreadCounters c;
    for (int i = 0; i < 16; ++i) c.setNumberOfThreadsInitializing(0, 1, 0, 0);
    std::thread waiter([&] { c.setNumberOfThreadsInitializing(0, 1, 0, 0); });
    ASSERT_TRUE(eventually([&] { return c.sleeping() == 1; }));
    // All sixteen slots are still taken, so only the release can end the wait.
    c.releaseWaiters();
    waiter.join();
    EXPECT_EQ(c.sleeping(), 0);
}

TEST(WorkerThreadsThreads, QuittingWaitsForEveryWorkerWithABound) {
    WorkerThreads workers;
    std::atomic<bool> stop{false};
    for (int i = 0; i < 4; ++i) {
        workers.start([&] {
            while (!stop.load()) std::this_thread::sleep_for(1ms);
        });
    }
    EXPECT_EQ(workers.running(), 4);
    // A wait that runs out answers false and leaves the workers running, so the second wait can
    // still succeed.
    EXPECT_FALSE(workers.waitForAll(50ms));  // they do not stop by themselves
    stop = true;
    EXPECT_TRUE(workers.waitForAll(10s));
    EXPECT_EQ(workers.running(), 0);
}
