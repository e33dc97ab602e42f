// Runs on arbitrary bytes what a picture loader runs on a local file's bytes (in memory,
// as a referenced file and as a pasted file's thumbnail) and on a download's: the size query, the working memory
// reckoned, then the decode, for every format the application opens. Counts the bytes
// live on the heap through the sanitizer's allocation hooks and fails when an input's
// peak passes what was admitted for it (its raster at four bytes a pixel, its bytes, the
// decoder's working memory) plus the decoding bound, or when a picture decodes to more
// pixels than it was admitted with. A download that is no whole bitmap must reach no decoder.
#include "images/DecoderProcess.h"
#include "images/ImageCopies.h"
#include "images/ImageDataChecks.h"
#include "images/ImageLoading.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSizeF>
#include <QTemporaryDir>

#include <sanitizer/allocator_interface.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace orvel;

namespace {

std::atomic<long long> liveBytes{0};
std::atomic<long long> peakBytes{0};

void countMalloc(const volatile void*, std::size_t size) {
    const long long now = liveBytes.fetch_add(static_cast<long long>(size), std::memory_order_relaxed) + size;
    long long peak = peakBytes.load(std::memory_order_relaxed);
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void countFree(const volatile void* pointer) {
    if (!pointer) return;
    const auto size = static_cast<long long>(__sanitizer_get_allocated_size(const_cast<const void*>(pointer)));
    liveBytes.fetch_sub(size, std::memory_order_relaxed);
}

// The growth of the heap's peak over a step, from what was live at its start.
class PeakOver {
public:
    PeakOver() : _start(liveBytes.load()) { peakBytes.store(_start); }
    long long grown() const { return peakBytes.load() - _start; }

private:
    long long _start;
};

qint64 rasterBytes(QSize pixels) { return pixels.isValid() ? qint64(pixels.width()) * pixels.height() * 4 : 0; }

// The decoding bound, and what a decoder keeps beside any picture (tables, a plugin's
// first load).
qint64 bound() { return (qint64(imageDecodingLimit()) << 20) + (2 << 20); }

void within(long long grown, qint64 admitted, const char* step) {
    if (grown <= admitted + bound()) return;
    std::fprintf(stderr, "%s: the heap grew %lld bytes at its peak, past the %lld admitted and the bound\n", step,
                 grown, static_cast<long long>(admitted));
    std::abort();
}

// No more pixels than admitted (an ICNS is admitted at the largest of its icons).
void decodedAsAdmitted(const ImagePtr& image, QSize admitted, const char* step) {
    if (!image || !admitted.isValid()) return;
    const QSizeF decoded = pixelSize(*image);
    if (decoded.width() * decoded.height() <= double(admitted.width()) * admitted.height()) return;
    std::fprintf(stderr, "%s: decoded at %g x %g, admitted at %d x %d\n", step, pixelSize(*image).width(),
                 pixelSize(*image).height(), admitted.width(), admitted.height());
    std::abort();
}

std::unique_ptr<QTemporaryDir> scratch;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setImageDecodingLimit(16);      // keep decoded rasters small
    setImageDecodingWorkLimit(64);  // and the coefficients of multi-scan JPEGs
    // The decoder process's steps on rasters this small end in well under a second; with
    // these deadlines an input whose every step waits for its deadline still ends within
    // the run's per-input bound, so that only a step that waits for ever fails it.
    detail::setDecoderDeadlines({std::chrono::seconds(2), std::chrono::seconds(8), std::chrono::milliseconds(250)});
    const QString shm = QStringLiteral("/dev/shm");
    scratch = std::make_unique<QTemporaryDir>((QDir(shm).exists() ? shm : QDir::tempPath()) + "/picture-admission-XXXXXX");
    __sanitizer_install_malloc_and_free_hooks(countMalloc, countFree);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    // A local file's bytes, as a loader (or a paste, or the early read of the first
    // picture) takes them.
    QSize pixels;
    qint64 working = 0;
    {
        const PeakOver sizing;
        pixels = decodedPixelSize(bytes);
        working = decodingWorkingBytes(bytes);
        within(sizing.grown(), 0, "sizing a file's bytes");
    }
    const qint64 admitted = rasterBytes(pixels) + bytes.size() + working;
    {
        const PeakOver decoding;
        const ImagePtr image = initWithData(bytes, true);
        within(decoding.grown(), admitted, "decoding a file's bytes");
        decodedAsAdmitted(image, pixels, "a file's bytes");
    }

    // The same bytes as a file referenced, whose pixels are read when first asked for.
    if (scratch && scratch->isValid()) {
        const QString path = scratch->filePath(QStringLiteral("picture"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size()) {
            file.close();
            const PeakOver decoding;
            if (const ImagePtr referenced = initByReferencingFile(path, true))
                decodedAsAdmitted(isReallyValid(*referenced) ? referenced : nullptr, pixels, "a referenced file");
            within(decoding.grown(), admitted, "decoding a referenced file");
            // And as a pasted file's path, read reduced.
            const PeakOver thumbnail;
            decodedAsAdmitted(thumbnailForFile(path, 64), pixels, "a thumbnail");
            within(thumbnail.grown(), admitted, "a thumbnail");
        }
    }

    // A download's bytes: only a whole bitmap reaches a decoder or is sized.
    {
        const bool whole = isWholeBitmap(bytes);
        const PeakOver sizing;
        const QSize downloaded = decodedPixelSize(bytes, PictureSource::Download);
        within(sizing.grown(), 0, "sizing a download");
        if (!whole && (downloaded.isValid() || sizing.grown() > bytes.size() + (64 << 10))) {
            std::fprintf(stderr, "a download that is no whole bitmap was sized\n");
            std::abort();
        }
        const PeakOver decoding;
        const ImagePtr image = initWithDownloadedData(bytes, true);
        within(decoding.grown(), rasterBytes(downloaded) + bytes.size() + working, "decoding a download");
        if (image && !whole) std::abort();
        decodedAsAdmitted(image, downloaded, "a download");
    }
    return 0;
}
