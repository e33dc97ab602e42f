// GIF's reader in this process: the memory it keeps beside its raster, and the allocation
// limit Qt holds its rasters to.
#include "images/ImageDataChecks.h"
#include "images/ImageLoading.h"

#include "support/HostilePictures.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

using namespace orvel;

// A GIF whose first frame is to be put back once it has been shown ("restore to
// previous") has its decoder keep a copy of what the frame covers beside the raster: it
// is reckoned in the picture's working memory, for that disposal alone.
TEST(ImageLoading, AGIFThatRestoresItsFirstFrameIsReckonedWithTheFramesCopy) {
    const QSize size(1000, 600);
    const qint64 copy = qint64(size.width()) * size.height() * 4;
    const qint64 plain = decodingWorkingBytes(testsupport::uniformGif(size.width(), size.height(), 1));
    for (int disposal = 0; disposal <= 3; ++disposal) {
        SCOPED_TRACE(disposal);
        const QByteArray gif = testsupport::uniformGif(size.width(), size.height(), disposal);
        const qint64 kept = disposal == 3 ? copy : 0;
        EXPECT_EQ(gifRestoreBytes(gif), kept);
        EXPECT_EQ(decodingWorkingBytes(gif), plain + kept);
        const DecodingPlan plan = planDecoding(gif);
        EXPECT_EQ(plan.size(), size);
        EXPECT_EQ(plan.workingBytes(), plain + kept);
        const ImagePtr image = initWithData(gif, true, plan);
        ASSERT_TRUE(image);
        EXPECT_EQ(bitmapImageRep(*image)->bitmap().pixelColor(999, 599), QColor(0x20, 0x60, 0xA0));
    }
}

// Qt's own allocation limit on the rasters its readers make in this process is the
// decoding bound, not its default of 128 MB: a GIF of 6000 x 6000 (a raster of 144 MB)
// opens, and is refused from its header only once the bound is lower.
TEST(ImageLoading, AGIFOverQtsDefaultAllocationLimitAndWithinTheBoundOpens) {
    const QByteArray gif = testsupport::uniformGif(6000, 6000, 1);
    ASSERT_EQ(imageDecodingLimit(), 256);
    const ImagePtr image = initWithData(gif, true);
    ASSERT_TRUE(image);
    EXPECT_EQ(pixelSize(*image), QSizeF(6000, 6000));
    EXPECT_EQ(bitmapImageRep(*image)->bitmap().pixelColor(5999, 5999), QColor(0x20, 0x60, 0xA0));
    setImageDecodingLimit(128);
    EXPECT_FALSE(decodedPixelSize(gif).isValid());
    EXPECT_FALSE(initWithData(gif, true));
    setImageDecodingLimit(256);
}
