#include "support/HostileJpegs.h"

#include <QFile>

#include <algorithm>
#include <functional>
#include <initializer_list>

namespace testsupport {

namespace {

// Takes the file's bytes as they are made; false stops the making.
using Sink = std::function<bool(const QByteArray&)>;

QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (const int v : values) out += char(v);
    return out;
}

QByteArray segment(int marker, const QByteArray& payload) {
    const int length = int(payload.size()) + 2;
    return bytes({0xFF, marker, length >> 8, length & 0xFF}) + payload;
}

// A Huffman table segment: `counts[i]` codes of i + 1 bits, then the symbols.
QByteArray huffmanTable(int classAndId, std::initializer_list<int> counts, std::initializer_list<int> symbols) {
    QByteArray payload = bytes({classAndId});
    QByteArray lengths(16, '\0');
    int i = 0;
    for (const int c : counts) lengths[i++] = char(c);
    return segment(0xC4, payload + lengths + bytes(symbols));
}

// Entropy-coded bits, with a zero stuffed after every FF.
struct BitWriter {
    QByteArray out;
    quint32 bits = 0;
    int count = 0;

    void put(quint32 value, int length) {
        for (int i = length - 1; i >= 0; --i) {
            bits = (bits << 1) | ((value >> i) & 1);
            if (++count == 8) {
                out += char(bits & 0xFF);
                if ((bits & 0xFF) == 0xFF) out += '\0';
                bits = 0;
                count = 0;
            }
        }
    }
    void padWithOnes() {
        if (count > 0) put((1u << (8 - count)) - 1, 8 - count);
    }
};

// The DC table codes category 0 as "0" and categories 1 to 11 in five bits from
// "10000": a difference of v is its category's code, then v's bits.
void putDC(BitWriter& w, int diff) {
    if (diff == 0) return w.put(0, 1);
    const int magnitude = diff < 0 ? -diff : diff;
    int category = 0;
    while ((1 << category) <= magnitude) ++category;
    w.put(0x10 + quint32(category - 1), 5);
    w.put(quint32(diff < 0 ? diff + (1 << category) - 1 : diff), category);
}

// Makes the coded data of a scan, handing it on as it grows; `limit` bytes at most
// (-1: all of it). False when the sink stopped.
bool codedData(const Sink& sink, qint64 limit, const std::function<bool(BitWriter&)>& block) {
    BitWriter w;
    qint64 written = 0;
    const auto flush = [&] {
        if (limit >= 0) {
            const qint64 room = limit - written;
            if (w.out.size() > room) w.out.truncate(qsizetype(room));
        }
        written += w.out.size();
        const bool ok = w.out.isEmpty() || sink(w.out);
        w.out.clear();
        return ok;
    };
    while (block(w)) {
        if (limit >= 0 && written + w.out.size() >= limit) return flush();
        if (w.out.size() >= 1 << 16 && !flush()) return false;
    }
    w.padWithOnes();
    return flush();
}

bool make(const HostileJpeg& spec, const Sink& sink) {
    const int n = std::clamp(spec.components, 1, 4);
    if (!sink(bytes({0xFF, 0xD8}))) return false;
    if (spec.strayZero && !sink(bytes({0xFF, 0x00}))) return false;
    if (spec.zeroLengthApp && !sink(bytes({0xFF, 0xE1, 0x00, 0x00}))) return false;
    if (n == 4 && !sink(segment(0xEE, QByteArray("Adobe", 5) + bytes({0, 100, 0, 0, 0, 0, 0}))))
        return false;  // transform 0: CMYK as stored
    const int length = std::clamp(spec.segmentBytes, 0, 65533);
    for (int i = 0; i < spec.comments; ++i) {
        QByteArray text = QByteArray::number(i) + ": ";
        text += QByteArray(std::max<qsizetype>(0, length - text.size()), 'c');
        if (!sink(segment(0xFE, text.left(length)))) return false;
    }
    for (int i = 0; i < spec.appSegments; ++i) {
        if (!sink(segment(0xE1, QByteArray(length, 'a')))) return false;
    }
    if (!sink(segment(0xDB, bytes({0}) + QByteArray(64, char(1))))) return false;  // every step 1
    QByteArray frame = bytes({8, spec.height >> 8, spec.height & 0xFF, spec.width >> 8, spec.width & 0xFF, n});
    for (int c = 0; c < n; ++c) frame += bytes({c + 1, 0x11, 0});
    if (!sink(segment(spec.progressive ? 0xC2 : 0xC0, frame))) return false;
    if (!sink(huffmanTable(0x00, {1, 0, 0, 0, 11}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}))) return false;
    // AC: an end of block alone (baseline), or an end-of-band run of 2^14 blocks and
    // more whose 14 further bits are the rest of the run (progressive).
    if (!sink(huffmanTable(0x10, {1}, {spec.progressive ? 0xE0 : 0x00}))) return false;

    const qint64 blocks = qint64((spec.width + 7) / 8) * ((spec.height + 7) / 8);
    // An all-DC block of value d decodes to samples of 128 + d / 8 with steps of 1.
    int dc[4];
    bool flat = true;
    for (int c = 0; c < n; ++c) {
        dc[c] = (std::clamp(spec.samples[std::size_t(c)], 0, 255) - 128) * 8;
        flat = flat && dc[c] == 0;
    }
    int scansWritten = 0;
    qint64 cut = spec.cutInScan;  // applies to the first scan only
    const auto allIds = [&] {
        QByteArray payload = bytes({n});
        for (int c = 0; c < n; ++c) payload += bytes({c + 1, 0x00});
        return payload;
    };
    // A scan of every component over each block in turn; `ac` adds the end of block.
    const auto interleavedScan = [&](bool ac) {
        if (!sink(segment(0xDA, allIds() + bytes({0, ac ? 63 : 0, 0})))) return false;
        ++scansWritten;
        qint64 next = 0;
        const bool ok = codedData(sink, cut, [&](BitWriter& w) {
            if (next == blocks) return false;
            for (int c = 0; c < n; ++c) {
                putDC(w, next == 0 ? dc[c] : 0);
                if (ac) w.put(0, 1);
            }
            ++next;
            return true;
        });
        return ok;
    };
    const auto acScan = [&](int component) {
        QByteArray scan = segment(0xDA, bytes({1, component + 1, 0x00, 1, 63, 0}));
        BitWriter w;
        for (qint64 left = blocks; left > 0;) {
            // The last run may reach past the last block: the scan ends there.
            const qint64 run = std::clamp<qint64>(left, 1 << 14, 32767);
            left -= run;
            w.put(0, 1);
            w.put(quint32(run - (1 << 14)), 14);
        }
        w.padWithOnes();
        return scan + w.out;
    };

    if (!spec.progressive) {
        if (!interleavedScan(true)) return false;
        if (cut >= 0) return true;
    } else {
        if (!flat) {
            if (!interleavedScan(false)) return false;
            if (cut >= 0) return true;
        }
        QByteArray last;
        for (int c = 0; c < n; ++c) {
            last = acScan(c);
            if (cut >= 0) {
                const qsizetype headerBytes = 2 + 6 + 2;  // marker, length, count, one component, Ss Se A
                return sink(last.left(headerBytes + std::min<qsizetype>(qsizetype(cut), last.size() - headerBytes)));
            }
            if (!sink(last)) return false;
            ++scansWritten;
        }
        for (; scansWritten < spec.scans; ++scansWritten) {
            if (!sink(last)) return false;
        }
    }
    return sink(bytes({0xFF, 0xD9}));
}

}  // namespace

QByteArray hostileJpeg(const HostileJpeg& spec) {
    QByteArray out;
    make(spec, [&](const QByteArray& piece) {
        out += piece;
        return true;
    });
    return out;
}

bool writeHostileJpeg(const QString& path, const HostileJpeg& spec) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const bool made = make(spec, [&](const QByteArray& piece) { return file.write(piece) == piece.size(); });
    return made && file.flush();
}

}  // namespace testsupport
