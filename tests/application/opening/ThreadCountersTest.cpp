/*
 * Checks the counters that limit concurrent refreshes to sixteen, and the WorkerThreads that run
 * and count background work. The counter tests fill the slots, let further threads block on a
 * request, and then free a slot or release the waiters. The worker tests cover failed starts, a
 * worker that throws, and waiting with a time limit.
 */
#include "opening/ThreadCounters.h"
#include "pinnet/WorkerThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <thread>
#include <vector>

using namespace glimmerdeck;
using namespace std::chrono_literals;

namespace thread_counters_test {

// Waits (a bounded while) until the condition holds.
template <class Condition>
bool eventually(Condition condition) {
    // At least 10 seconds in all (2000 sleeps of 5 ms), with one last check after the final sleep.
    for (int i = 0; i < 2000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return condition();
}

// The four deltas are initializing, refreshing, sleeping and recording, in that order. Sleeping,
// for example, goes 3 - 2 = 1.
TEST(ThreadCounters, DeltasAddUp) {
    ThreadCounters c;
    c.setNumberOfThreadsInitializing(2, 1, 3, 1);
    c.setNumberOfThreadsInitializing(-1, -1, -2, 0);
    c.addStatesLoading(2);
    c.addThreadsExiting(1);
    EXPECT_EQ(c.nThreadsInit(), 1);
    EXPECT_EQ(c.nThreadsRefresh(), 0);
    EXPECT_EQ(c.nThreadsSleep(), 1);
    EXPECT_EQ(c.nThreadsRecord(), 1);
    EXPECT_EQ(c.nStatesLoading(), 2);
    EXPECT_EQ(c.nThreadsExit(), 1);
}

TEST(ThreadCountersThreads, TheSeventeenthRefreshWaitsCountedAsSleeping) {
    ThreadCounters c;
    for (int i = 0; i < 16; ++i) c.setNumberOfThreadsInitializing(0, 1, 0, 0);
    std::atomic<bool> started{false};
    std::thread waiter([&] {
        c.setNumberOfThreadsInitializing(0, 1, 0, 0);
        started = true;
    });
    // Waiting for the sleeping count first gives the next check its meaning: started is false
    // because the thread is blocked, not because it has yet to run.
    ASSERT_TRUE(eventually([&] { return c.nThreadsSleep() == 1; }));
    EXPECT_FALSE(started.load());
    EXPECT_EQ(c.nThreadsRefresh(), 16);
    c.setNumberOfThreadsInitializing(0, -1, 0, 0);  // one refresh ends: the waiter takes its slot
    waiter.join();
    EXPECT_TRUE(started.load());
    EXPECT_EQ(c.nThreadsRefresh(), 16);
    EXPECT_EQ(c.nThreadsSleep(), 0);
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
                // Raised after a slot is granted and lowered before it is given back, so this
                // tally measures the overlap independently of the counters' own figures.
                const int now = ++inside;
                int seen = most.load();
                // Raises the maximum without a lock. A failed exchange reloads seen, so the loop
                // ends once another thread has stored a value at least as high.
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                EXPECT_LE(c.nThreadsRefresh(), ThreadCounters::maxRefreshes);
                std::this_thread::sleep_for(100us);
                --inside;
                c.setNumberOfThreadsInitializing(0, -1, 0, 0);
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_LE(most.load(), 16);
    EXPECT_EQ(c.nThreadsRefresh(), 0);
    EXPECT_EQ(c.nThreadsSleep(), 0);
}

TEST(ThreadCountersThreads, ReleasingWakesWaitersAndRefusesTheirRefreshes) {
    ThreadCounters c;
    for (int i = 0; i < 16; ++i) c.setNumberOfThreadsInitializing(0, 1, 0, 0);
    // Stays -1 until the call returns, so the 0 expected below is a real refusal.
    std::atomic<int> granted{-1};
    std::thread waiter([&] { granted = c.setNumberOfThreadsInitializing(0, 1, 0, 0) ? 1 : 0; });
    ASSERT_TRUE(eventually([&] { return c.nThreadsSleep() == 1; }));
    c.releaseWaiters();
    waiter.join();
    // Woken without a slot: quitting must not start a seventeenth download.
    EXPECT_EQ(granted.load(), 0);
    EXPECT_EQ(c.nThreadsSleep(), 0);
    EXPECT_EQ(c.nThreadsRefresh(), 16);
    // Later requests are refused at once; the other deltas still count.
    c.setNumberOfThreadsInitializing(0, -16, 0, 0);
    EXPECT_FALSE(c.setNumberOfThreadsInitializing(1, 1, 0, 0));
    EXPECT_EQ(c.nThreadsRefresh(), 0);
    EXPECT_EQ(c.nThreadsInit(), 1);
}

TEST(WorkerThreads, AThreadThatCannotBeMadeIsAnsweredNotThrown) {
    WorkerThreads workers;
    workers.setThreadCreationFails(true);
    bool ran = false;
    EXPECT_FALSE(workers.start([&] { ran = true; }));
    EXPECT_FALSE(ran);
    EXPECT_EQ(workers.running(), 0);
    // With no time to wait, this holds only if the failed start left nothing counted as running.
    EXPECT_TRUE(workers.waitForAll(0ms));
}

TEST(WorkerThreads, AWorkerThatRunsOutOfMemoryEndsAloneAndIsCountedOff) {
    WorkerThreads workers;
    // An exception leaving a std::thread's function would end the whole process, so it must be
    // caught within the worker. The second start shows that the object still works afterwards.
    ASSERT_TRUE(workers.start([] { throw std::bad_alloc(); }));
    EXPECT_TRUE(workers.waitForAll(10s));
    EXPECT_EQ(workers.running(), 0);
    std::atomic<bool> ran{false};
    ASSERT_TRUE(workers.start([&] { ran = true; }));
    EXPECT_TRUE(workers.waitForAll(10s));
    EXPECT_TRUE(ran);
}

TEST(WorkerThreadsThreads, QuittingWaitsForEveryWorkerWithABound) {
    WorkerThreads workers;
    std::atomic<bool> stop{false};
    for (int i = 0; i < 4; ++i) {
        workers.start([&] {
            while (!stop.load()) std::this_thread::sleep_for(1ms);
        });
    }
    // Checked without waiting, so a worker must be counted by the time start() returns. None can
    // have ended yet, as stop is still false.
    EXPECT_EQ(workers.running(), 4);
    EXPECT_FALSE(workers.waitForAll(50ms));  // they do not stop by themselves
    // The workers refer to this local flag, so they have to be stopped and waited for before the
    // test returns.
    stop = true;
    EXPECT_TRUE(workers.waitForAll(10s));
    EXPECT_EQ(workers.running(), 0);
}

}  // namespace thread_counters_test
