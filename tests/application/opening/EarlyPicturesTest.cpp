#include "opening/EarlyPictures.h"

#include "images/ImageLoading.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace glimmerdeck;

namespace early_pictures_test {

int threadCount() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("Threads:")) return line.mid(8).trimmed().toInt();
    }
    return 0;
}

QString writePicture(const QString& path, int width, int height) {
    QImage raster(width, height, QImage::Format_RGB888);
    raster.fill(qRgb(200, 40, 90));
    EXPECT_TRUE(raster.save(path, "png"));
    return path;
}

// The first picture file of the command line is handed once to the loader that names it;
// folders and saved states before it are passed over.
TEST(EarlyPictures, TheFirstPictureFileIsTakenOnceByItsPath) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("slides")));
    QFile state(dir.filePath(QStringLiteral("saved.plist")));
    ASSERT_TRUE(state.open(QIODevice::WriteOnly));
    state.close();
    const QString first = writePicture(dir.filePath(QStringLiteral("first.png")), 40, 30);
    const QString second = writePicture(dir.filePath(QStringLiteral("second.png")), 20, 10);

    const EarlyPictures early({dir.filePath(QStringLiteral("slides")), state.fileName(), first, second});
    EXPECT_EQ(early.path(), first);
    EXPECT_FALSE(EarlyPictures::take(second));
    std::optional<EarlyPictures::Picture> picture = EarlyPictures::take(first);
    ASSERT_TRUE(picture);
    ASSERT_TRUE(picture->image);
    EXPECT_EQ(orvel::pixelSize(*picture->image), QSizeF(40, 30));
    QFile file(first);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(picture->data, file.readAll());
    EXPECT_FALSE(EarlyPictures::take(first));
}

// A file rewritten after the early read is read again by its loader: what the loader is
// handed, if anything, is the file as it is now.
TEST(EarlyPictures, AFileRewrittenSinceIsNotHandedOver) {
    QTemporaryDir dir;
    const QString path = writePicture(dir.filePath(QStringLiteral("picture.png")), 40, 30);
    const int threads = threadCount();
    const EarlyPictures early({path});
    // The early read is over once its thread has ended.
    const auto started = std::chrono::steady_clock::now();
    while (threadCount() > threads && std::chrono::steady_clock::now() - started < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    writePicture(path, 20, 10);
    const std::optional<EarlyPictures::Picture> picture = EarlyPictures::take(path);
    if (picture) {
        EXPECT_EQ(orvel::pixelSize(*picture->image), QSizeF(20, 10));
    }
}

}  // namespace early_pictures_test
