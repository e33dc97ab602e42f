// Every filter operation over every layout and over the smallest and oddest
// pictures: premultiplied colours never end above their alpha, and (under the
// address and undefined-behaviour sanitizers) nothing is read or written outside a
// raster, whose storage here ends at its last pixel.
#include "filters/BitmapFilters.h"
#include "filters/NeighbourhoodFilters.h"

#include "FilterFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace orvel;
using fixtures::Buffer;

namespace filter_sweep_test {

struct Operation {
    std::string name;
    std::function<void(const BitmapView&)> apply;
};

// Maps 0 to 255 and 255 to 255 - 127 = 128, so no entry is below 128 and a pixel of small alpha
// gets colours far above it unless the filter limits them.
bool everyLevel(const BitmapView&, quint64, const qint32*, unsigned char* table) {
    for (int i = 0; i < 256; ++i) table[i] = (unsigned char)(255 - i / 2);
    return true;
}
// The sum is limited before the cast: 200 + 90 = 290 would otherwise wrap to 34.
unsigned char brighten(qint64 value) { return (unsigned char)std::min<qint64>(255, value + 90); }
unsigned char toTop(qint64 value, qint64, qint64) { return value ? 255 : 0; }
// Writes the colour samples and leaves alpha as it was, so a pixel with alpha below 255 breaks the
// premultiplied rule here, and the sweep passes only if the filter restores it afterwards.
void saturate(unsigned char* pixel, quint64 colors, qint64, qint64) {
    for (quint64 c = 0; c < colors; ++c) pixel[c] = 255;
}
qint32 doubled(qint32 value, qint32, qint64) { return value * 2; }

// Built on the first call and shared after that. The tables are static so that the lambdas can use
// them without a capture and they live as long as the list.
const std::vector<Operation>& operations() {
    static const qint32 blur1[9] = {1, 2, 1, 2, 16, 2, 1, 2, 1};
    // The weights sum to 0, so a flat area gives just the offset 128; doubled then makes 256 of
    // it, one past the largest sample.
    static const qint32 emboss[9] = {-2, -1, 0, -1, 0, 1, 0, 1, 2};
    static const std::vector<qint32> box5(25, 1);
    static const std::vector<Operation> list = {
        {"levels", [](const BitmapView& v) { scaleWithDivisor(v, 0.4f, 30); }},
        {"levels inverted", [](const BitmapView& v) { scaleWithDivisor(v, -1, 255); }},
        {"statistical", [](const BitmapView& v) { applyStatisticalFilter(v, everyLevel, false); }},
        {"statistical mono", [](const BitmapView& v) { applyStatisticalFilter(v, everyLevel, true); }},
        {"normalize", [](const BitmapView& v) { applyNormalizeFilter(v, nullptr, false); }},
        {"normalize mono", [](const BitmapView& v) { applyNormalizeFilter(v, toTop, true); }},
        {"sample", [](const BitmapView& v) { applySampleFilter(v, brighten); }},
        {"pixel", [](const BitmapView& v) { applyPixelFilter(v, saturate); }},
        {"clear", [](const BitmapView& v) { clear(v, 255); }},
        {"gray", [](const BitmapView& v) { grayScale(v, false, 0); }},
        {"black and white", [](const BitmapView& v) { grayScale(v, true, 20); }},
        {"transparency", [](const BitmapView& v) { makeTransparentSample1(v, 1, 0.5f, 0, 1, 0.2f); }},
        {"tint", [](const BitmapView& v) { tintSample1(v, 0.5f, 0.2f, 1, 0.7f); }},
        {"sharpen light", [](const BitmapView& v) { sharpenLight(v); }},
        {"sharpen strong", [](const BitmapView& v) { sharpenStrong(v); }},
        {"blur", [](const BitmapView& v) { applyMatrixFilter(v, blur1, 28, 0); }},
        {"emboss with callback", [](const BitmapView& v) { applyMatrixFilter(v, emboss, 1, 128, doubled); }},
        {"5 x 5 box", [](const BitmapView& v) { applyMatrixesFilter(v, box5.data(), 1, 5, 20, 0); }},
        {"median 3", [](const BitmapView& v) { medianFilter(v, 3); }},
        {"median 5", [](const BitmapView& v) { medianFilter(v, 5); }},
        {"edges", [](const BitmapView& v) { edgeDetect(v, false); }},
        {"edges added", [](const BitmapView& v) { edgeDetect(v, true); }},
        {"interlace", [](const BitmapView& v) { applyInterlaceFilter(v, 1); }},
        {"invert", [](const BitmapView& v) { invertSamples(v); }},
        {"entropy", [](const BitmapView& v) {
             // The results are never looked at; the calls matter for what they read. The
             // rectangles start left of the picture and run past its bottom, dwarf it, and begin
             // exactly one past its last column and row.
             float e, s, b;
             entropy(v, &e, &s, &b, QRectF(-1, 1, 3, 40));
             entropy(v, &e, &s, &b, QRectF(0, 0, 1e9, 1e9));
             entropy(v, &e, &s, &b, QRectF(v.width, v.height, 2, 2));
         }},
    };
    return list;
}

// Needs a layout with alpha, since the last sample of a pixel is taken as its alpha. A failed
// ASSERT leaves only this helper, so a bad picture reports one sample and the caller goes on to
// the next operation.
void expectColoursWithinAlpha(const BitmapView& view, const std::string& what) {
    const qint64 B = view.bytesPerPixel, C = B - 1;
    for (qint64 y = 0; y < view.height; ++y) {
        const unsigned char* p = view.row(y);
        for (qint64 x = 0; x < view.width; ++x, p += B)
            for (qint64 c = 0; c < C; ++c)
                ASSERT_LE(p[c], p[C]) << what << " at " << x << "," << y << " sample " << c;
    }
}

TEST(FilterSweep, ColoursStayWithinTheirAlphaAfterEveryOperation) {
    for (const Operation& operation : operations()) {
        QImage picture = fixtures::randomPicture(23, 17, QImage::Format_RGBA8888_Premultiplied, 5);
        operation.apply(bitmapView(picture));
        expectColoursWithinAlpha(bitmapView(picture), operation.name + " RGBA");
        for (qint64 B : {2, 5}) {
            Buffer buffer(9, 8, B, true);
            fixtures::randomize(buffer.view, 6);
            operation.apply(buffer.view);
            expectColoursWithinAlpha(buffer.view, operation.name + " B=" + std::to_string(B));
        }
    }
}

TEST(FilterSweep, EveryOperationOnTinyOddAndPaddedPictures) {
    struct Layout {
        qint64 bytesPerPixel;
        bool alpha;
    } layouts[] = {{1, false}, {2, true}, {3, false}, {4, true}, {5, true}};
    // A 3 x 3 window has no room in the first two and one place in the third. 5 x 3 is too low and
    // 3 x 7 too narrow for a 5 x 5 window, which has 3 x 2 places in 7 x 6.
    const QSize sizes[] = {{1, 1}, {2, 2}, {3, 3}, {5, 3}, {3, 7}, {7, 6}};
    for (const QSize& size : sizes) {
        for (const Layout& l : layouts) {
            for (qint64 padding : {0, 3}) {
                for (const Operation& operation : operations()) {
                    // For example, 5 x 3 pixels of 3 bytes with padding 3 have rows of 18 bytes
                    // and 2 x 18 + 15 = 51 bytes of storage, so byte 51 is already out of bounds.
                    Buffer buffer(size.width(), size.height(), l.bytesPerPixel, l.alpha, padding);
                    fixtures::randomize(buffer.view, 9);
                    operation.apply(buffer.view);
                    if (l.alpha) expectColoursWithinAlpha(buffer.view, operation.name);
                }
            }
        }
        // The rasters decoding makes, whose rows QImage pads to 4 bytes.
        for (QImage::Format format :
             {QImage::Format_RGB888, QImage::Format_Grayscale8, QImage::Format_RGBA8888_Premultiplied}) {
            // Nothing is asserted in these runs; they are there for the sanitizers to watch the
            // reads and writes.
            for (const Operation& operation : operations()) {
                QImage picture = fixtures::randomPicture(size.width(), size.height(), format, 10);
                operation.apply(bitmapView(picture));
            }
        }
    }
}

}  // namespace filter_sweep_test
