// Feeds filter lists made from the bytes through a picture view's replay on a small
// picture, as lists from state files and favorites reach it: any kind, values that
// are no numbers, infinities, huge numbers, sizes of any extent, values of the wrong
// type, elements that are no entries. The view keeps no more entries than a record
// may bring, and no picture passes the decoding limit.
//
// Each entry is a head byte (0xff: a plain number follows instead), a kind byte, a
// byte saying which keys follow, then the values of those keys; a value is a type
// byte followed by its bytes.
#include "pinnet/ImageView.h"
#include "pinnet/PinnetFilters.h"
#include "pinnet/PointSizeText.h"

#include "images/ImageLoading.h"

#include <QImage>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

using namespace glimmerdeck;

namespace {

struct Reader {
    const std::uint8_t* data;
    std::size_t size;

    bool empty() const { return size == 0; }
    std::uint8_t byte() {
        if (size == 0) return 0;
        --size;
        return *data++;
    }
    std::uint32_t word() {
        std::uint32_t w = 0;
        for (int i = 0; i < 4; ++i) w = (w << 8) | byte();
        return w;
    }
    float real() {
        const std::uint32_t bits = word();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
};

QVariant number(Reader& in) {
    switch (in.byte() % 9) {
    case 0: return std::numeric_limits<double>::quiet_NaN();
    case 1: return std::numeric_limits<double>::infinity();
    case 2: return -std::numeric_limits<double>::infinity();
    case 3: return in.byte() % 2 ? 1e300 : -1e300;
    case 4: return QVariant::fromValue(in.real());
    case 5: return qint32(in.word());
    case 6: return QString::number(double(in.real()));
    case 7: return QVariantList{QVariant(1)};  // no number at all
    default: return qint64(in.byte()) - 128;
    }
}

QString sizeText(Reader& in) {
    switch (in.byte() % 4) {
    case 0: return stringFromSize(QSizeF(in.real(), in.real()));
    case 1: return stringFromSize(QSizeF(in.byte() * 16, in.byte() * 16));
    case 2: return QStringLiteral("{%1, %2}").arg(in.word()).arg(in.word());
    default: return QString::fromLatin1(reinterpret_cast<const char*>(in.data), qsizetype(std::min<std::size_t>(in.size, 12)));
    }
}

QVariant element(Reader& in) {
    if (in.byte() == 0xff) return qint64(in.byte()) - 4;
    const std::uint8_t kind = in.byte();
    QVariantMap entry;
    entry.insert(FilterKey::Filter, kind >= 250 ? number(in) : QVariant(qint64(kind % 34) - 2));
    const std::uint8_t keys = in.byte();
    if (keys & 1) entry.insert(FilterKey::Threshhold, number(in));
    if (keys & 2) {
        entry.insert(FilterKey::Red, number(in));
        entry.insert(FilterKey::Green, number(in));
        entry.insert(FilterKey::Blue, number(in));
    }
    if (keys & 4) entry.insert(FilterKey::Size, keys & 128 ? number(in) : QVariant(sizeText(in)));
    if (keys & 8) {
        for (int k = 0; k < 9; ++k) entry.insert(FilterKey::matrix(k / 3, k % 3), number(in));
    }
    if (keys & 16) entry.insert(FilterKey::Offset, number(in));
    if (keys & 32) entry.insert(FilterKey::Divisor, number(in));
    return entry;
}

orvel::ImagePtr smallPicture() {
    QImage raster(12, 10, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < raster.height(); ++y)
        for (int x = 0; x < raster.width(); ++x) raster.setPixel(x, y, qRgba(x * 20, y * 25, (x * y) % 256, 255));
    auto image = std::make_shared<orvel::Image>(QSizeF(12, 10));
    image->addRepresentation(orvel::ImageRep::makeBitmap(raster));
    return image;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Keeps resampled pictures small; views without URL keep their cache here.
    orvel::setImageDecodingLimit(1);
    static QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const orvel::ImagePtr picture = smallPicture();
    Reader in{data, size};
    QVariantList list;
    while (!in.empty() && list.size() <= MaxFilterListEntries) list.append(element(in));

    // Given as read from a record: the view replays the list on its first picture.
    auto view = ImageView::initWithSize(QSizeF(12, 10), picture->copy(), QByteArray(), true, orvel::Url(), orvel::Url(),
                                        false, QString(), QString(), list, false, 0, false, false);
    if (!view || view->filterList().filters().size() > MaxFilterListEntries) std::abort();
    std::lock_guard<std::mutex> held(view->imageLock());
    const orvel::ImagePtr shown = view->picture().image();
    if (!shown) std::abort();
    const QSizeF pixels = orvel::pixelSize(*shown);
    if (!(pixels.width() >= 1 && pixels.height() >= 1) || pixels.width() * pixels.height() * 4 > 1024 * 1024)
        std::abort();
    return 0;
}
