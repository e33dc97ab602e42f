// The picture decoder process: decodes one picture of a format whose decoder's memory
// or time the application cannot bound in its own process (see DecoderProtocol.h),
// under an address-space and processor-time limit it sets before it reads a byte of
// the picture. A picture past the limits kills the process, never the application.
// Started as a server, it forks such a process for each request.
#include "images/DecoderProtocol.h"
#include "images/ImageDataChecks.h"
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
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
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

// One picture, as the request's fields ask (mode, format, allowance, width, height).
int decodeOne(const QList<QByteArray>& fields) {
    // Gone with the process that started it, however that ends.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (fields.size() != 5) return Usage;
    const QByteArray& mode = fields[0];
    QByteArray format = fields[1];
    const qint64 allowance = fields[2].toLongLong();
    const QSize expected(fields[3].toInt(), fields[4].toInt());
    if ((mode != "size" && mode != "decode") || allowance < 0) return Usage;
    // Told first, so that the application can stop it.
    if (!answer("pid " + QByteArray::number(qint64(::getpid())) + '\n')) return Unwritable;

    ::mallopt(M_ARENA_MAX, 1);
    if (!lowerLimit(RLIMIT_CORE, 0) || !lowerLimit(RLIMIT_CPU, DecoderCPUSeconds)) return Refused;
    qInstallMessageHandler(quietMessages);

    // Text in a vector picture needs the font database, which only a GUI application
    // has; the offscreen platform opens no display.
    const bool vector = format == "svg" || format == "svgz";
    std::unique_ptr<QGuiApplication> application;
    if (vector) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "glimmerdeck-decoder";
        static char* argv[] = {name, nullptr};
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
    reader.setFormat(format);
    // An icon file's structure tells the size it decodes at where its reader reports its
    // directory's (an ICNS: its largest icon's).
    const std::optional<QSize> structural = orvel::structuralPixelSize(data);
    if (structural && !structural->isValid()) return Refused;
    const QSize size = structural ? *structural : reader.size();
    if (!size.isValid() || size.isEmpty()) return Undecodable;

    if (mode == "size") {
        // The text an SVG reader keeps a document of; other readers keep no such thing.
        const qint64 document = format == "svg" ? data.size() : 0;
        return answer(QByteArray("size ") + QByteArray::number(size.width()) + ' ' + QByteArray::number(size.height()) +
                      ' ' + QByteArray::number(int(reader.imageFormat())) + ' ' + QByteArray::number(document) +
                      '\n')
                   ? Decoded
                   : Unwritable;
    }

    // The picture is decoded only at the size it was admitted for (an ICNS at no more).
    if (size != expected) return Refused;
    QImage image = reader.read();
    if (image.isNull() || image.width() > expected.width() || image.height() > expected.height()) return Undecodable;
    image = normalizedRaster(std::move(image));
    if (!isNormalizedFormat(image.format())) return Undecodable;
    if (!writeAll(DecoderRasterFd, reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()))
        return Unwritable;
    return answer(QByteArray("raster ") + QByteArray::number(image.width()) + ' ' + QByteArray::number(image.height()) +
                  ' ' + QByteArray::number(int(image.format())) + ' ' + QByteArray::number(image.bytesPerLine()) + '\n')
               ? Decoded
               : Unwritable;
}

// Waits for requests on its socket and forks a process for each picture, so that a
// picture costs a fork rather than the loading of the libraries; ends when the
// application closes the socket (it quit, or died).
int serve() {
    ::signal(SIGCHLD, SIG_IGN);  // its children are reaped by the system
    qInstallMessageHandler(quietMessages);
    // Every reader's plugin loaded once, here, rather than in each process forked.
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        QBuffer empty;
        empty.open(QIODevice::ReadOnly);
        QImageReader reader(&empty, format);
        reader.canRead();
    }
    // The descriptors a request brings come above those the protocol places them at.
    while (true) {
        const int placeholder = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (placeholder < 0) return Usage;
        if (placeholder > DecoderAnswerFd) {
            ::close(placeholder);
            break;
        }
    }
    for (;;) {
        char request[256];
        alignas(cmsghdr) char control[CMSG_SPACE(3 * sizeof(int))];
        iovec part{request, sizeof request};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t got = ::recvmsg(DecoderServerFd, &message, MSG_CMSG_CLOEXEC);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return Decoded;
        int fds[3] = {-1, -1, -1};
        const cmsghdr* header = CMSG_FIRSTHDR(&message);
        const bool whole = header && header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS &&
                           header->cmsg_len == CMSG_LEN(3 * sizeof(int)) && !(message.msg_flags & (MSG_TRUNC | MSG_CTRUNC));
        if (header && header->cmsg_type == SCM_RIGHTS)
            std::memcpy(fds, CMSG_DATA(header), std::min<size_t>(sizeof fds, header->cmsg_len - CMSG_LEN(0)));
        if (whole && ::fork() == 0) {
            ::signal(SIGCHLD, SIG_DFL);
            ::close(DecoderServerFd);
            // Placed where the protocol puts them (they lie above, see the application).
            if (::dup2(fds[0], DecoderPictureFd) < 0 || ::dup2(fds[1], DecoderRasterFd) < 0 ||
                ::dup2(fds[2], DecoderAnswerFd) < 0)
                ::_exit(Usage);
            for (const int fd : fds) ::close(fd);
            std::fflush(nullptr);
            ::_exit(decodeOne(QByteArray(request, qsizetype(got)).split('\0')));
        }
        for (const int fd : fds) {
            if (fd >= 0) ::close(fd);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "serve") == 0) return serve();
    // One picture on the descriptors the protocol names, as its arguments ask.
    QList<QByteArray> fields;
    for (int i = 1; i < argc; ++i) fields.append(argv[i]);
    return decodeOne(fields);
}
