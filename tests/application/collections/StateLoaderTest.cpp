// A saved state of forty remote pictures reopened from its file while the server holds
// its answers back: the states loader starts one picture loader every 0.05 s at most,
// waits while sixteen initialize, and a close-all ends its remaining starts.
#include "application/TestHome.h"
#include "PinnetDelegate.h"

#include "platform/PropertyList.h"

#include "support/HeldAnswers.h"
#include "support/LoopbackHttpServer.h"
#include "support/PictureBytes.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using namespace glimmerdeck;
using Clock = std::chrono::steady_clock;

namespace state_loader_test {

// When each picture loader was asked for, as the states loader asks.
struct Starts {
    // Guards times, as note() is called from the loading side while the test's thread may be
    // reading.
    std::mutex mutex;
    std::vector<Clock::time_point> times;
    void note() {
        std::lock_guard guard(mutex);
        times.push_back(Clock::now());
    }
    // Answers a copy, so the caller can go through it without holding the mutex.
    std::vector<Clock::time_point> all() {
        std::lock_guard guard(mutex);
        return times;
    }
};

// Polls until the condition holds; after the bound it answers false instead of hanging the test.
template <class Condition>
bool eventually(Condition condition, std::chrono::seconds bound = std::chrono::seconds(20)) {
    const Clock::time_point end = Clock::now() + bound;
    while (!condition()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(StateLoaderThreads, FortyHeldPicturesStartSixteenAtOnceApartAndCloseAllStopsTheRest) {
    // Has to run before the delegate is made, since the standard folders are looked up once per
    // process.
    home();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const bool closeAll : {false, true}) {
        SCOPED_TRACE(closeAll ? "closed during the loading" : "let go");
        testsupport::LoopbackHttpServer http;
        testsupport::HeldAnswers held(http, testsupport::encodedPicture(10, 8).toStdString(), "image/png");
        QVariantList records;
        // Each record has a URL of its own, so the server can count forty separate requests.
        for (int i = 0; i < 40; ++i)
            records.append(QVariantMap{{"URL", QString::fromStdString(http.url("/forty" + std::to_string(i) + ".png"))}});
        const QString file = dir.filePath(closeAll ? "Closed.plist" : "Forty.plist");
        ASSERT_TRUE(orvel::writePropertyListToFile(records, file, true, true));

        PinnetDelegate app;
        Starts starts;
        // Set before the state is opened, or the first starts could go unnoticed.
        app.loaders().setLoaderStageHook([&starts](PictureLoaders::LoaderStage at) {
            if (at == PictureLoaders::LoaderStage::Requested) starts.note();
        });
        app.states().revertStatePath(file);

        // Sixteen in the server; the states loader itself waits for the seventeenth.
        ASSERT_TRUE(held.waitForAsked(16));
        // Five start steps of 0.05 s: time enough for a seventeenth start to show if the limit did
        // not hold.
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        // The pair is the number of pictures asked for so far and the most held at once.
        EXPECT_EQ(held.askedAndMost(), std::make_pair(16, 16));
        EXPECT_EQ(starts.all().size(), 16u);
        EXPECT_EQ(app.loaders().loadsWaiting(), 0);
        EXPECT_EQ(app.loaders().threadCounters().nThreadsInit(), 16);
        EXPECT_EQ(app.loaders().threadCounters().nStatesLoading(), 1);

        // Closing must come before the answers are let go: a finished picture frees a place, and
        // the states loader would start the next one.
        if (closeAll) app.windowCommands().closeAll(nullptr);
        held.release();
        // The counters and the registry are final only when no worker is left.
        ASSERT_TRUE(eventually([&] { return app.loaders().runningWorkers() == 0; }));
        // After a close-all no further picture was asked for. Otherwise all forty were, but still
        // no more than sixteen at a time.
        EXPECT_EQ(held.askedAndMost(), std::make_pair(closeAll ? 16 : 40, 16));
        const std::vector<Clock::time_point> times = starts.all();
        EXPECT_EQ(times.size(), closeAll ? 16u : 40u);
        // Starts at 1 because each start is compared with the one before it: forty starts give 39
        // gaps.
        for (std::size_t i = 1; i < times.size(); ++i)
            EXPECT_GE(times[i] - times[i - 1], StatesLibrary::stateStartStep) << "start " << i;
        // The registry is shared with the loaders, so its list is read under its lock.
        app.registry().lock();
        EXPECT_EQ(app.registry().viewsToOpen().size(), closeAll ? 0 : 40);
        app.registry().unlock();
        EXPECT_EQ(app.loaders().threadCounters().nThreadsInit(), 0);
        EXPECT_EQ(app.loaders().threadCounters().nStatesLoading(), 0);
        // The hook refers to starts, which is destroyed before app because it was declared later.
        app.loaders().setLoaderStageHook(nullptr);
    }
}

}  // namespace state_loader_test
