/*
 * Turns requests to the picture decoder and its answers into short text messages and back, and
 * carries those messages over a socket with file descriptors attached. A request's fields are
 * separated by zero bytes, an answer's by spaces; the parsers split on the same byte and refuse a
 * message whole when a field is missing, extra or out of range. Sending and receiving know nothing
 * of the text, and parsing nothing of the descriptors, so a caller checks both. No state is kept
 * between calls.
 */
#include "images/DecoderProtocol.h"

#include <QImage>
#include <QList>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <unistd.h>

namespace orvel::detail {

namespace {

// A field of digits alone, no sign, no more than 15 of them.
std::optional<qint64> number(QByteArrayView field) {
    // Fifteen digits come to 999,999,999,999,999 at most, so the sum below cannot overflow a
    // qint64.
    if (field.isEmpty() || field.size() > 15) return std::nullopt;
    qint64 value = 0;
    for (const char c : field) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The fields are views into `bytes`, which must outlive them. Empty fields are kept: "a  b" split
// at spaces gives "a", "" and "b", and empty input gives one empty field, so the list always has a
// first.
QList<QByteArrayView> split(QByteArrayView bytes, char separator) {
    QList<QByteArrayView> fields;
    qsizetype start = 0;
    // Runs one past the last byte, so that the end of the input closes the last field as a
    // separator would.
    for (qsizetype i = 0; i <= bytes.size(); ++i) {
        if (i == bytes.size() || bytes[i] == separator) {
            fields.append(bytes.sliced(start, i - start));
            start = i + 1;
        }
    }
    return fields;
}

// The numbers after the word, exactly `count` of them.
std::optional<QList<qint64>> numbersAfter(const QList<QByteArrayView>& fields, qsizetype count) {
    if (fields.size() != count + 1) return std::nullopt;
    QList<qint64> numbers;
    for (qsizetype i = 1; i < fields.size(); ++i) {
        const std::optional<qint64> n = number(fields[i]);
        if (!n) return std::nullopt;
        numbers.append(*n);
    }
    return numbers;
}

// Keeps each side within an int, which the casts to QSize below rely on.
constexpr qint64 LargestSide = 1'000'000;

bool plausibleSize(qint64 width, qint64 height) {
    return width >= 1 && height >= 1 && width <= LargestSide && height <= LargestSide;
}

}  // namespace

// Always seven fields, with zeros for what a step does not use: a size query of 1234 bytes of png
// with an allowance of 4096 has the fields size, png, 1234, 4096, 0, 0, 0. A negative number would
// be written with its sign, which parseRequest refuses.
QByteArray encodeRequest(const DecoderRequest& request) {
    QByteArray bytes = request.step == DecoderStep::Decode ? "decode" : "size";
    for (const QByteArray& field :
         {request.format, QByteArray::number(request.pictureBytes), QByteArray::number(request.allowance),
          QByteArray::number(request.size.isValid() ? request.size.width() : 0),
          QByteArray::number(request.size.isValid() ? request.size.height() : 0), QByteArray::number(request.process)})
        bytes += '\0' + field;
    return bytes;
}

std::optional<DecoderRequest> parseRequest(QByteArrayView bytes) {
    if (bytes.size() > DecoderMessageBytes) return std::nullopt;
    const QList<QByteArrayView> fields = split(bytes, '\0');
    if (fields.size() != 7 || fields[1].isEmpty() || fields[1].size() > 16) return std::nullopt;
    DecoderRequest request;
    // The word "size" sets nothing, so it relies on Size being the step a new DecoderRequest
    // starts with.
    if (fields[0] == "decode")
        request.step = DecoderStep::Decode;
    else if (fields[0] != "size")
        return std::nullopt;
    for (const char c : fields[1]) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return std::nullopt;
    }
    request.format = fields[1].toByteArray();
    const std::optional<qint64> length = number(fields[2]), allowance = number(fields[3]), width = number(fields[4]),
                                height = number(fields[5]), process = number(fields[6]);
    if (!length || !allowance || !width || !height || !process || *length < 1 || *process > 0x7fffffff)
        return std::nullopt;
    request.pictureBytes = *length;
    request.allowance = *allowance;
    if (request.step == DecoderStep::Decode) {
        if (!plausibleSize(*width, *height)) return std::nullopt;
        request.size = QSize(int(*width), int(*height));
        request.process = *process;
    } else if (*width != 0 || *height != 0 || *process != 0) {
        return std::nullopt;
    }
    return request;
}

// Entries at -1 are skipped, so a caller keeps a descriptor by taking it out and putting -1 in its
// place, as runStep does. A second call does nothing.
void DecoderMessage::closeDescriptors() {
    for (int& fd : fds) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    count = 0;
}

// False when the message did not go out. The descriptors are only lent: the caller still has its
// own to close afterwards.
bool sendMessage(int socket, QByteArrayView bytes, const int* fds, int count) {
    count = std::clamp(count, 0, 3);
    alignas(cmsghdr) char control[CMSG_SPACE(3 * sizeof(int))] = {};
    iovec part{const_cast<char*>(bytes.data()), size_t(bytes.size())};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    if (count > 0) {
        header.msg_control = control;
        // The space counts the padding after the descriptors, the length below does not. With one
        // descriptor on a 64-bit system they are 24 and 20, and the receiver finds (20 - 16) / 4 =
        // 1.
        header.msg_controllen = CMSG_SPACE(size_t(count) * sizeof(int));
        cmsghdr* c = CMSG_FIRSTHDR(&header);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(size_t(count) * sizeof(int));
        std::memcpy(CMSG_DATA(c), fds, size_t(count) * sizeof(int));
    }
    for (;;) {
        // With MSG_NOSIGNAL a peer that is gone makes this fail rather than raise SIGPIPE, and
        // DecoderServer::send can start another server.
        const ssize_t sent = ::sendmsg(socket, &header, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        return sent == bytes.size();
    }
}

// Nullopt means only that nothing has come yet, which happens just without `wait`. An end of the
// connection or any other error comes back as a message marked closed. The descriptors received
// are the caller's to close.
std::optional<DecoderMessage> receiveMessage(int socket, bool wait) {
    // One byte more than a message may have, so that one too long reaches the parsers over the
    // limit and is refused, not taken for a shorter one.
    std::array<char, DecoderMessageBytes + 1> buffer{};
    alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))];
    iovec part{buffer.data(), buffer.size()};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    ssize_t got;
    do {
        got = ::recvmsg(socket, &header, MSG_CMSG_CLOEXEC | (wait ? 0 : MSG_DONTWAIT));
    } while (got < 0 && errno == EINTR);
    DecoderMessage message;
    if (got < 0) {
        if (!wait && (errno == EAGAIN || errno == EWOULDBLOCK)) return std::nullopt;
        message.closed = true;
        return message;
    }
    message.closed = got == 0;
    message.bytes = QByteArray(buffer.data(), qsizetype(got));
    message.cut = (header.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
        const size_t n = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < n; ++i) {
            int fd;
            std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
            // The descriptors are already open in this process, so one that finds no room must be
            // closed here or it would leak.
            if (message.count < int(message.fds.size())) {
                message.fds[size_t(message.count++)] = fd;
            } else {
                ::close(fd);
                message.cut = true;
            }
        }
    }
    return message;
}

QByteArray encodeAnswer(const DecoderAnswer& answer) {
    const auto n = [](qint64 value) { return ' ' + QByteArray::number(value); };
    switch (answer.kind) {
    case DecoderAnswer::Kind::Server: return "server" + n(answer.pid);
    case DecoderAnswer::Kind::Process: return "process" + n(answer.pid);
    case DecoderAnswer::Kind::Size:
        return "size" + n(answer.size.width()) + n(answer.size.height()) + n(answer.imageFormat) +
               n(answer.documentBytes);
    case DecoderAnswer::Kind::Raster:
        return "raster" + n(answer.size.width()) + n(answer.size.height()) + n(answer.imageFormat) +
               n(answer.bytesPerLine);
    case DecoderAnswer::Kind::Unconfined: return "unconfined";
    }
    // An empty message, which parseAnswer refuses, as its first field matches no word.
    return {};
}

std::optional<DecoderAnswer> parseAnswer(QByteArrayView bytes) {
    if (bytes.size() > DecoderMessageBytes) return std::nullopt;
    const QList<QByteArrayView> fields = split(bytes, ' ');
    DecoderAnswer answer;
    const QByteArrayView word = fields.first();
    // Returned as constructed, so it relies on Unconfined being the kind a new DecoderAnswer
    // starts with.
    if (word == "unconfined" && fields.size() == 1) return answer;
    if (word == "server" || word == "process") {
        const std::optional<QList<qint64>> n = numbersAfter(fields, 1);
        if (!n || (*n)[0] < 2 || (*n)[0] > 0x7fffffff) return std::nullopt;
        answer.kind = word == "server" ? DecoderAnswer::Kind::Server : DecoderAnswer::Kind::Process;
        answer.pid = (*n)[0];
        return answer;
    }
    if (word != "size" && word != "raster") return std::nullopt;
    const std::optional<QList<qint64>> n = numbersAfter(fields, 4);
    // Format 0, QImage::Format_Invalid, passes here; decodeInDecoder holds a raster to the
    // narrower isNormalizedFormat.
    if (!n || !plausibleSize((*n)[0], (*n)[1]) || (*n)[2] >= QImage::NImageFormats) return std::nullopt;
    answer.size = QSize(int((*n)[0]), int((*n)[1]));
    answer.imageFormat = int((*n)[2]);
    // The fourth number depends on the word: "size 640 480 5 0" ends in the document's bytes,
    // "raster 640 480 5 2560" in the bytes of a line.
    if (word == "size") {
        answer.kind = DecoderAnswer::Kind::Size;
        answer.documentBytes = (*n)[3];
    } else {
        answer.kind = DecoderAnswer::Kind::Raster;
        answer.bytesPerLine = (*n)[3];
    }
    return answer;
}

}  // namespace orvel::detail
