#include "opening/GlimmerdeckServer.h"
#include "opening/MemoryUse.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

using namespace glimmerdeck;

TEST(ServerRules, IntervalsFromOtherProcessesAreClampedToSinglePrecisionSeconds) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double given, expected;
    };
    const Case cases[] = {
        {-5, 0},       {100000, 9999}, {30, 30},   {9999, 9999}, {0, 0},
        {-inf, 0},     {inf, 9999},    {std::nan(""), 0},        {0.1, double(0.1f)},
        {1e300, 9999}, {-0.0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(GlimmerdeckServer::clampedInterval(c.given), c.expected) << c.given;
}

TEST(ServerRules, WhatIsStillToOpenMustLeaveAQuarterOfTheMemoryFree) {
    constexpr qint64 MB = 1024 * 1024;
    struct Case {
        const char* what;
        MemoryUse use;
        qint64 more;
        bool fits;
    };
    const Case cases[] = {
        {"nothing known", {400 * MB, std::nullopt, 60 * MB, std::nullopt}, 100000 * MB, true},
        {"within three quarters of the address limit", {400 * MB, 1000 * MB, 60 * MB, std::nullopt}, 350 * MB, true},
        {"beyond them", {400 * MB, 1000 * MB, 60 * MB, std::nullopt}, 351 * MB, false},
        {"mapped beyond them already", {800 * MB, 1000 * MB, 60 * MB, std::nullopt}, 0, false},
        {"within three quarters of what is held and free", {4000 * MB, std::nullopt, 100 * MB, 300 * MB}, 200 * MB, true},
        {"beyond them", {4000 * MB, std::nullopt, 100 * MB, 300 * MB}, 201 * MB, false},
        {"either bound refuses", {400 * MB, 1000 * MB, 100 * MB, 300 * MB}, 250 * MB, false},
    };
    for (const Case& c : cases) EXPECT_EQ(fitsMemory(c.use, c.more), c.fits) << c.what;

    // This process's own figures, and what one pinnet to open is reckoned at: at least
    // the stack of a thread.
    const MemoryUse own = currentMemoryUse();
    EXPECT_GT(own.resident, 0);
    EXPECT_GE(own.addressSpace, own.resident);
    EXPECT_TRUE(own.available.has_value());
    EXPECT_GT(pendingPinnetBytes(), qint64(1) << 20);
}

// A refusal says what is full: the memory the process holds, or the reckoning of the
// pictures waiting to open against the room left beside it.
TEST(ServerRules, ARefusalSaysWhetherMemoryOrTheReckoningOfPicturesToOpenIsFull) {
    constexpr qint64 MB = 1024 * 1024;
    struct Case {
        MemoryUse use;
        qint64 more, pictures;
        const char* said;
    };
    const Case cases[] = {
        // A machine with 19 GB free, refusing for the pictures still to open.
        {{267 * MB, std::nullopt, 60 * MB, 19 * 1024 * MB}, 14656 * MB, 916,
         "The pictures waiting to open are reckoned to fill the memory left (916 pictures at 14656 MB, 14577 MB "
         "left: 60 MB resident, 19456 MB available)"},
        {{100 * MB, 1000 * MB, 60 * MB, std::nullopt}, 700 * MB, 3,
         "The pictures waiting to open are reckoned to fill the address space left (3 pictures at 700 MB, 650 MB "
         "left: 100 MB mapped under a limit of 1000 MB)"},
        {{800 * MB, 1000 * MB, 60 * MB, 8000 * MB}, 1, 1,
         "Memory runs short (800 MB mapped under an address-space limit of 1000 MB)"},
        {{4000 * MB, std::nullopt, 900 * MB, 100 * MB}, 1, 1, "Memory runs short (900 MB resident, 100 MB more available)"},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(fitsMemory(c.use, c.more)) << c.said;
        EXPECT_EQ(memoryShortage(c.use, c.more, c.pictures), QString::fromUtf8(c.said));
    }
}

TEST(ServerRules, PicturesAreAdmittedBesideThoseWhosePinnetsAreNotOpenYet) {
    constexpr qint64 MB = 1024 * 1024;
    // A picture is reckoned at four bytes a pixel and the bytes it came from, besides what
    // any pinnet takes.
    EXPECT_EQ(pictureBytes(QSize(), 0), pendingPinnetBytes());
    EXPECT_EQ(pictureBytes(QSize(8000, 8000), 250000), pendingPinnetBytes() + qint64(8000) * 8000 * 4 + 250000);

    // Three quarters of a 1000 MB limit leave 750 MB: 100 MB mapped and 200 MB pictures
    // admit three, the fourth would need 900 MB; a smaller one still fits.
    MemoryUse figures{100 * MB, 1000 * MB, 100 * MB, std::nullopt};
    PictureAdmission admission([&figures] { return figures; });
    std::vector<PictureAdmission::ReservationPtr> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(admission.admit(200 * MB));
        EXPECT_TRUE(held.back()) << i;
    }
    EXPECT_FALSE(admission.admit(200 * MB));
    held.push_back(admission.admit(50 * MB));
    EXPECT_TRUE(held.back());
    EXPECT_FALSE(admission.admit(1));
    EXPECT_EQ(admission.lastFigures().addressSpace, 100 * MB);
    EXPECT_EQ(admission.reservedBytes(), 650 * MB);

    // A pinnet opened (or a load ended) gives its reservation back: its memory shows in
    // the figures from then on, and is not counted twice.
    held.erase(held.begin(), held.begin() + 2);
    figures = MemoryUse{500 * MB, 1000 * MB, 500 * MB, std::nullopt};
    EXPECT_EQ(admission.reservedBytes(), 250 * MB);
    EXPECT_FALSE(admission.admit(1));
    held.clear();
    EXPECT_TRUE(admission.admit(250 * MB));
}

TEST(ServerRules, AReservationSettledOrDroppedWhileTheFiguresAreReadIsCountedOnce) {
    constexpr qint64 MB = 1024 * 1024;
    // A decoded picture's raster is in the figures: its reservation keeps only the rest.
    MemoryUse figures{0, 1000 * MB, 0, std::nullopt};
    PictureAdmission admission([&figures] { return figures; });
    PictureAdmission::ReservationPtr decoded = admission.admit(600 * MB);
    ASSERT_TRUE(decoded);
    decoded->settle(10 * MB);
    figures.addressSpace = 590 * MB;
    EXPECT_EQ(admission.reservedBytes(), 10 * MB);
    EXPECT_TRUE(admission.admit(100 * MB));
    decoded->settle(20 * MB);  // never grows
    EXPECT_EQ(decoded->bytes(), 10 * MB);

    // A pinnet that opens while the figures are read, from before it opened, gives its
    // reservation back only once they are reckoned with: its memory is counted by one
    // or the other, never by neither.
    PictureAdmission racing([&figures] { return figures; });
    figures.addressSpace = 0;
    PictureAdmission::ReservationPtr opening = racing.admit(600 * MB);
    ASSERT_TRUE(opening);
    std::mutex lock;
    std::condition_variable changed;
    bool dropping = false, dropped = false;
    std::thread opener;
    racing.setFigures([&] {
        const MemoryUse before = figures;
        opener = std::thread([&] {
            {
                std::lock_guard guard(lock);
                dropping = true;
            }
            changed.notify_all();
            opening.reset();
            std::lock_guard guard(lock);
            dropped = true;
            changed.notify_all();
        });
        std::unique_lock held(lock);
        changed.wait(held, [&] { return dropping; });
        // Dropped now, were it not held back until the figures are reckoned with.
        changed.wait_for(held, std::chrono::milliseconds(200), [&] { return dropped; });
        return before;
    });
    EXPECT_FALSE(racing.admit(300 * MB));
    opener.join();
}

TEST(ServerRules, MallocKeepsFewArenasAndFewerUnderATightAddressLimit) {
    constexpr qint64 MB = 1024 * 1024;
    struct Case {
        const char* what;
        std::optional<qint64> limit;
        const char* environment;
        int bound;
    };
    const Case cases[] = {
        {"no limit", std::nullopt, nullptr, 2},
        {"a wide limit", 64000 * MB, nullptr, 2},
        {"a limit with room for one", 1000 * MB, nullptr, 1},
        {"a limit below one arena", 100 * MB, nullptr, 1},
        {"the environment asks for more", std::nullopt, "6", 6},
        {"the limit still holds it", 2048 * MB, "6", 4},
        {"an empty or malformed request is ignored", std::nullopt, "x3", 2},
        {"as is none at all", std::nullopt, "0", 2},
    };
    for (const Case& c : cases) EXPECT_EQ(mallocArenaBound(c.limit, c.environment), c.bound) << c.what;
}

TEST(ServerRules, TheCommandLineNamesFilesAndURLs) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString here = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    // An existing file whose name looks like a URL stays a file.
    QFile odd(dir.filePath(QStringLiteral("cam:1.png")));
    ASSERT_TRUE(odd.open(QIODevice::WriteOnly));
    odd.close();

    const CommandLineDocuments d = commandLineDocuments(
        {QStringLiteral("http://127.0.0.1:8080/pic.png"), QStringLiteral("/srv/pictures/a.png"), QString(),
         QStringLiteral("-reverse"), QStringLiteral("relative.jpg"), QStringLiteral("cam:1.png"),
         QStringLiteral("file:///srv/pictures/b.png"), QStringLiteral("1x:y"), QStringLiteral("Feed+x.y-z:abc")});
    QDir::setCurrent(here);

    const QString base = QDir(dir.path()).canonicalPath() + u'/';
    // In the order given; an argument that looks like an option is a file here (the
    // options are taken out before).
    const CommandLineDocuments expected = {
        {true, QStringLiteral("http://127.0.0.1:8080/pic.png")},
        {false, QStringLiteral("/srv/pictures/a.png")},
        {false, base + QStringLiteral("-reverse")},
        {false, base + QStringLiteral("relative.jpg")},
        {false, base + QStringLiteral("cam:1.png")},
        {true, QStringLiteral("file:///srv/pictures/b.png")},
        {false, base + QStringLiteral("1x:y")},
        {true, QStringLiteral("Feed+x.y-z:abc")},
    };
    EXPECT_EQ(d, expected);
    EXPECT_TRUE(commandLineDocuments({}).isEmpty());
}
