// The picture decoder process: decodes one picture of a format whose decoder's memory
// or time the application cannot bound in its own process (see DecoderProtocol.h),
// under an address-space and processor-time limit it sets before it reads a byte of
// the picture. A picture past the limits kills the process, never the application.
#include "images/DecoderProtocol.h"
#include "images/RasterForms.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <malloc.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

using namespace orvel::detail;

namespace {

enum Exit { Decoded = 0, Usage = 64, Refused = 65, Undecodable = 66, Unwritable = 67 };

void quietMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

qint64 mappedBytes() {
    long long size = 0;
    if (std::FILE* file = std::fopen("/proc/self/statm", "re")) {
        if (std::fscanf(file, "%lld", &size) != 1) size = 0;
        std::fclose(file);
    }
    return qint64(size) * ::sysconf(_SC_PAGESIZE);
}

// Lowers the limit to `value` for good (a limit the process started under that is lower
// already stays).
bool lowerLimit(int resource, rlim_t value) {
    rlimit limit{};
    if (::getrlimit(resource, &limit) != 0) return false;
    if (limit.rlim_max != RLIM_INFINITY) value = std::min(value, limit.rlim_max);
    limit.rlim_cur = limit.rlim_max = value;
    return ::setrlimit(resource, &limit) == 0;
}

bool writeAll(int fd, const char* bytes, qint64 size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size_t(std::min<qint64>(size, 1 << 30)));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        size -= written;
    }
    return true;
}

bool answer(const QByteArray& line) { return writeAll(DecoderAnswerFd, line.constData(), line.size()); }

// A gzip-compressed SVG inflated to at most SVGDocumentBound bytes; empty when it holds
// more, or is no gzip stream.
QByteArray inflateBounded(QByteArrayView compressed) {
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return {};
    QByteArray document;
    document.resize(qsizetype(std::min<qint64>(SVGDocumentBound + 1, std::max<qint64>(4096, compressed.size() * 4))));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = uInt(compressed.size());
    qint64 filled = 0;
    int result = Z_OK;
    while (result == Z_OK) {
        if (filled == document.size()) {
            if (document.size() > SVGDocumentBound) break;  // one byte past the bound
            document.resize(qsizetype(std::min<qint64>(SVGDocumentBound + 1, document.size() * 2)));
        }
        stream.next_out = reinterpret_cast<Bytef*>(document.data() + filled);
        stream.avail_out = uInt(document.size() - filled);
        result = inflate(&stream, Z_NO_FLUSH);
        filled = document.size() - stream.avail_out;
    }
    inflateEnd(&stream);
    if (result != Z_STREAM_END || filled > SVGDocumentBound) return {};
    document.truncate(filled);
    return document;
}

}  // namespace

int main(int argc, char** argv) {
    // Gone with the application, however it ends.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (argc != 6) return Usage;
    const QByteArray mode = argv[1];
    QByteArray format = argv[2];
    const qint64 allowance = std::strtoll(argv[3], nullptr, 10);
    const QSize expected(std::atoi(argv[4]), std::atoi(argv[5]));
    if ((mode != "size" && mode != "decode") || allowance < 0) return Usage;

    ::mallopt(M_ARENA_MAX, 1);
    if (!lowerLimit(RLIMIT_CORE, 0) || !lowerLimit(RLIMIT_CPU, DecoderCPUSeconds)) return Refused;
    qInstallMessageHandler(quietMessages);

    // Text in a vector picture needs the font database, which only a GUI application
    // has; the offscreen platform opens no display.
    const bool vector = format == "svg" || format == "svgz";
    std::unique_ptr<QGuiApplication> application;
    if (vector) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        application = std::make_unique<QGuiApplication>(argc, argv);
    }
    const qint64 raster = qint64(std::max(0, expected.width())) * std::max(0, expected.height()) * 4;
    if (!lowerLimit(RLIMIT_AS, rlim_t(mappedBytes() + allowance + raster + DecoderMarginBytes)))
        return Refused;
    // The address-space limit bounds every allocation.
    QImageReader::setAllocationLimit(0);

    struct stat info{};
    if (::fstat(DecoderPictureFd, &info) != 0 || info.st_size <= 0) return Undecodable;
    void* mapped = ::mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_PRIVATE, DecoderPictureFd, 0);
    if (mapped == MAP_FAILED) return Undecodable;
    QByteArray data = QByteArray::fromRawData(static_cast<const char*>(mapped), qsizetype(info.st_size));

    if (format == "svgz") {
        data = inflateBounded(data);
        if (data.isEmpty()) return Refused;
        format = "svg";
    } else if (format == "svg" && data.size() > SVGDocumentBound) {
        return Refused;
    }

    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly)) return Undecodable;
    QImageReader reader(&buffer);
    reader.setAutoDetectImageFormat(false);
    if (format == "-") {
        // The formats without a signature, each asked in turn.
        bool found = false;
        for (const char* candidate : {"tga", "wbmp"}) {
            reader.setFormat(candidate);
            if ((found = reader.canRead())) break;
        }
        if (!found) return Undecodable;
    } else {
        reader.setFormat(format);
    }
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) return Undecodable;

    if (mode == "size") {
        return answer(QByteArray("size ") + QByteArray::number(size.width()) + ' ' + QByteArray::number(size.height()) +
                      ' ' + QByteArray::number(int(reader.imageFormat())) + ' ' + QByteArray::number(data.size()) +
                      '\n')
                   ? Decoded
                   : Unwritable;
    }

    // The picture is decoded only at the size it was admitted for.
    if (size != expected) return Refused;
    QImage image = reader.read();
    if (image.isNull() || image.size() != expected) return Undecodable;
    image = normalizedRaster(std::move(image));
    if (!isNormalizedFormat(image.format())) return Undecodable;
    if (!writeAll(DecoderRasterFd, reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()))
        return Unwritable;
    return answer(QByteArray("raster ") + QByteArray::number(image.width()) + ' ' + QByteArray::number(image.height()) +
                  ' ' + QByteArray::number(int(image.format())) + ' ' + QByteArray::number(image.bytesPerLine()) + '\n')
               ? Decoded
               : Unwritable;
}
