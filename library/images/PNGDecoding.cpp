#include "images/PNGDecoding.h"

#include "images/VectorClones.h"

#include <QColorSpace>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <csetjmp>
#include <cstring>

#include <png.h>

namespace orvel::detail {

namespace {

// The bytes libpng reads, from memory.
struct Source {
    const unsigned char* bytes;
    size_t size;
    size_t position;
    bool readingEnd;  // past the pixels, reading the chunks that close the file
};

void readFromMemory(png_structp png, png_bytep out, size_t length) {
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    const size_t left = source->size - source->position;
    if (source->readingEnd && left < 4 && length == 4) {
        // A file that lacks the last chunk's check value still ends, as the general
        // decoder reads it: the value of an empty end chunk stands in.
        static const unsigned char endCheck[4] = {0xAE, 0x42, 0x60, 0x82};
        std::memcpy(out, endCheck, 4);
        source->position = source->size;
        return;
    }
    if (left < length) png_error(png, "Read Error");
    std::memcpy(out, source->bytes + source->position, length);
    source->position += length;
}

// A damaged picture is refused; nothing is logged, since a camera would repeat it at
// every refresh.
[[noreturn]] void failSilently(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void ignoreWarning(png_structp, png_const_charp) {}

// The texts of the chunks one info structure holds, as the general decoder reads them.
void readTexts(png_structp png, png_infop info, QStringList& texts) {
    png_textp text = nullptr;
    int count = 0;
    png_get_text(png, info, &text, &count);
    for (int i = 0; i < count; ++i) {
        texts.append(QString::fromLatin1(text[i].key));
        texts.append(text[i].itxt_length ? QString::fromUtf8(text[i].text, qsizetype(text[i].itxt_length))
                                         : QString::fromLatin1(text[i].text, qsizetype(text[i].text_length)));
    }
}

// What the general decoder attaches to the picture: density, offset, the texts before
// and after the pixels (a later one replacing an equal key) and an sRGB colour space.
void attachMetadata(png_structp png, png_infop info, png_infop end, bool sRGB, QImage& picture) {
    picture.setDotsPerMeterX(int(png_get_x_pixels_per_meter(png, info)));
    picture.setDotsPerMeterY(int(png_get_y_pixels_per_meter(png, info)));
    png_int_32 x = 0, y = 0;
    int unit = PNG_OFFSET_PIXEL;
    png_get_oFFs(png, info, &x, &y, &unit);
    if (unit == PNG_OFFSET_PIXEL) picture.setOffset(QPoint(x, y));
    QStringList texts;
    readTexts(png, info, texts);
    readTexts(png, end, texts);
    for (qsizetype i = 0; i + 1 < texts.size(); i += 2) picture.setText(texts[i], texts[i + 1]);
    if (sRGB) picture.setColorSpace(QColorSpace::SRgb);
}

// c x a / 255, rounded: the general conversion's formula.
unsigned char scaledByAlpha(unsigned char sample, unsigned char alpha) {
    const unsigned t = unsigned(sample) * alpha;
    return (unsigned char)((t + (t >> 8) + 0x80) >> 8);
}

typedef unsigned char Bytes16 __attribute__((vector_size(16)));
typedef unsigned short Shorts16 __attribute__((vector_size(32)));

}  // namespace

// Four pixels at a time as sixteen 16-bit samples, each scaled by its pixel's alpha;
// the pixels left over one by one.
GLIMMERDECK_VECTOR_CLONES
void premultiplyRGBA(unsigned char* pixels, qsizetype count) {
    static constexpr Shorts16 alphaLanes = {0, 0, 0, 0xFFFF, 0, 0, 0, 0xFFFF, 0, 0, 0, 0xFFFF, 0, 0, 0, 0xFFFF};
    qsizetype i = 0;
    for (; i + 4 <= count; i += 4) {
        Bytes16 p;
        std::memcpy(&p, pixels + 4 * i, 16);
        const Shorts16 samples = __builtin_convertvector(p, Shorts16);
        const Shorts16 alpha =
            __builtin_shufflevector(samples, samples, 3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15);
        Shorts16 t = samples * alpha;
        t = (t + (t >> 8) + 0x80) >> 8;
        t = (t & ~alphaLanes) | (samples & alphaLanes);
        const Bytes16 out = __builtin_convertvector(t, Bytes16);
        std::memcpy(pixels + 4 * i, &out, 16);
    }
    for (; i < count; ++i) {
        unsigned char* p = pixels + 4 * i;
        for (int c = 0; c < 3; ++c) p[c] = scaledByAlpha(p[c], p[3]);
    }
}

// Only plain data lives in this frame between setjmp and a possible longjmp: the
// picture is the caller's, and the texts are read once libpng has nothing left to
// refuse.
DirectDecoding decodePNG(QByteArrayView data, bool (*allowed)(const QSize& size), QImage* picture) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, failSilently, ignoreWarning);
    if (!png) return DirectDecoding::Failed;
    png_infop info = png_create_info_struct(png);
    png_infop end = info ? png_create_info_struct(png) : nullptr;
    if (!end) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return DirectDecoding::Failed;
    }
    Source source{reinterpret_cast<const unsigned char*>(data.data()), size_t(data.size()), 0, false};
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, &end);
        *picture = QImage();
        return DirectDecoding::Failed;
    }
    // As the general decoder: a larger inflate window for files whose encoder declared
    // too small a one.
    png_set_option(png, PNG_MAXIMUM_INFLATE_WINDOW, PNG_OPTION_ON);
    png_set_read_fn(png, &source, readFromMemory);
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int depth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
    int intent = -1;
    const bool sRGB = png_get_valid(png, info, PNG_INFO_sRGB) && png_get_sRGB(png, info, &intent) && intent >= 0 &&
                      intent <= 3;
    const bool alpha = colourType == PNG_COLOR_TYPE_RGB_ALPHA;
    if ((depth != 8 && depth != 16) || (colourType != PNG_COLOR_TYPE_RGB && !alpha) || interlace != PNG_INTERLACE_NONE ||
        png_get_valid(png, info, PNG_INFO_tRNS) || png_get_valid(png, info, PNG_INFO_iCCP) ||
        (!sRGB && png_get_valid(png, info, PNG_INFO_gAMA))) {
        png_destroy_read_struct(&png, &info, &end);
        return DirectDecoding::NotHandled;
    }
    if (!allowed(QSize(int(width), int(height)))) {
        png_destroy_read_struct(&png, &info, &end);
        return DirectDecoding::Failed;
    }

    *picture = QImage(int(width), int(height), alpha ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGB888);
    if (picture->isNull()) {
        png_destroy_read_struct(&png, &info, &end);
        return DirectDecoding::Failed;
    }
    // Sixteen-bit samples are rounded to eight as they are read (v x 255 / 65535, as the
    // general conversion rounds): no raster of eight bytes a pixel is ever made.
    if (depth == 16) png_set_scale_16(png);
    png_read_update_info(png, info);
    uchar* const bits = picture->bits();
    const qsizetype stride = picture->bytesPerLine();
    for (png_uint_32 y = 0; y < height; ++y) {
        if (y % 64 == 0 && decodingCancelled()) png_error(png, "cancelled");
        uchar* row = bits + qsizetype(y) * stride;
        png_read_row(png, row, nullptr);
        if (alpha) premultiplyRGBA(row, qsizetype(width));  // while the row is in the cache
    }
    source.readingEnd = true;
    png_read_end(png, end);
    attachMetadata(png, info, end, sRGB, *picture);
    png_destroy_read_struct(&png, &info, &end);
    return DirectDecoding::Decoded;
}

}  // namespace orvel::detail
