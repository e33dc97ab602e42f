#include "images/JPEGDecoding.h"

#include "images/ImageDataChecks.h"

#include <QColorSpace>
#include <QString>

#include <algorithm>
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace orvel::detail {

namespace {

struct ErrorManager {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void jumpBack(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1); }

// Called by the decoder as it goes: a decode stops when the application quits, and a
// progressive file stops past the scans any encoder writes. Each scan makes the decoder
// go over the whole picture again, so a small file repeating one scan thousands of
// times would hold a thread for minutes (and a camera serving it, at every refresh).
void watchProgress(j_common_ptr common) {
    const auto* info = reinterpret_cast<j_decompress_ptr>(common);
    if (decodingCancelled() || info->input_scan_number > MaxJPEGScans) common->err->error_exit(common);
}

// What the decoder allocates beside the coefficients of a multi-scan picture: its tables
// and the buffers of a few rows, a few megabytes at the widest a header can declare.
constexpr qint64 DecoderOwnBytes = 64LL * 1024 * 1024;

// Whether the bytes can hold the picture's coded blocks. A sequential Huffman-coded
// picture's blocks take at least a one-bit DC code and a one-bit end of block each; a
// file shorter than that cannot hold the pixels its header declares, and decoding it
// would cost the whole raster for a picture that is almost all missing. (Progressive
// files can cover thousands of empty blocks with one code, and arithmetic or lossless
// coding less than a bit a block: no such bound holds for them.)
bool holdsCodedBlocks(const JPEGWork& work, qsizetype size) {
    return !work.sequentialHuffman || size >= work.blocks * 2 / 8;
}

// The largest of the decoder's reduced scales (1/1, 1/2, 1/4, 1/8) whose raster the
// caller allows, set on `info` with its output size computed; false when none fits.
bool chooseScale(j_decompress_ptr info, bool (*allowed)(const QSize& size)) {
    for (unsigned int denominator = 1; denominator <= 8; denominator *= 2) {
        info->scale_num = 1;
        info->scale_denom = denominator;
        jpeg_calc_output_dimensions(info);
        if (allowed(QSize(int(info->output_width), int(info->output_height)))) return true;
    }
    return false;
}

// A warning (a corrupt stretch, a missing end) leaves the picture as far as it decoded,
// as the general decoder does; nothing is logged, since a camera would repeat it at
// every refresh.
void ignoreMessage(j_common_ptr) {}

// What the general decoder attaches to the picture, held to what is worth keeping beside
// a raster: the comments up to MaxJPEGCommentBytes in all (and MaxJPEGTexts of them)
// and a colour profile of up to MaxJPEGProfileBytes. A file can chain thousands of
// comments or profile chunks of 64 KB each; kept as texts they would outweigh the picture.
struct JPEGMarkers {
    std::vector<QByteArrayView> comments;
    std::vector<QByteArrayView> profileChunks;  // in the order of their sequence numbers
};

JPEGMarkers readMarkers(QByteArrayView data) {
    JPEGMarkers markers;
    qint64 commentBytes = 0, profileBytes = 0;
    int profileCount = -1;
    bool profileBad = false;
    std::vector<QByteArrayView> chunks;
    walkJPEGSegments(data, [&](const JPEGSegment& segment) {
        if (segment.marker == 0xFE && qsizetype(markers.comments.size()) < MaxJPEGTexts &&
            commentBytes + segment.payload.size() <= MaxJPEGCommentBytes) {
            commentBytes += segment.payload.size();
            markers.comments.push_back(segment.payload);
        } else if (segment.marker == 0xE2 && segment.payload.size() > 14 &&
                   segment.payload.first(12) == QByteArrayView("ICC_PROFILE\0", 12)) {
            // Chunk `sequence` (from 1) of `count`, as encoders split a profile.
            const int sequence = uchar(segment.payload[12]), count = uchar(segment.payload[13]);
            if (profileCount < 0) {
                profileCount = count;
                chunks.resize(std::size_t(count));
            }
            profileBytes += segment.payload.size() - 14;
            if (count != profileCount || sequence < 1 || sequence > count ||
                !chunks[std::size_t(sequence - 1)].isNull() || profileBytes > MaxJPEGProfileBytes)
                profileBad = true;
            else
                chunks[std::size_t(sequence - 1)] = segment.payload.sliced(14);
        }
        return segment.marker != 0xDA;  // the decoder reads its markers before the first scan
    });
    if (!profileBad && profileCount > 0 &&
        std::none_of(chunks.begin(), chunks.end(), [](QByteArrayView chunk) { return chunk.isNull(); }))
        markers.profileChunks = std::move(chunks);
    return markers;
}

// The density, each comment as a text ("key: value", else under "Description"; a later
// one replaces an equal key) and the colour profile of a picture whose colours it
// describes (not a separation's).
void attachMetadata(QByteArrayView data, const jpeg_decompress_struct& info, QImage& picture) {
    if (info.density_unit == 1) {  // dots per inch
        picture.setDotsPerMeterX(int(100.0 * info.X_density / 2.54));
        picture.setDotsPerMeterY(int(100.0 * info.Y_density / 2.54));
    } else if (info.density_unit == 2) {  // dots per centimetre
        picture.setDotsPerMeterX(int(100.0 * info.X_density));
        picture.setDotsPerMeterY(int(100.0 * info.Y_density));
    }
    const JPEGMarkers markers = readMarkers(data);
    for (const QByteArrayView comment : markers.comments) {
        const QString text = QString::fromUtf8(comment);
        const qsizetype colon = text.indexOf(QLatin1String(": "));
        if (colon < 0 || text.indexOf(u' ') < colon)
            picture.setText(QStringLiteral("Description"), text);
        else
            picture.setText(text.left(colon), text.mid(colon + 2));
    }
    if (!markers.profileChunks.empty() && info.num_components != 4) {
        QByteArray profile;
        for (const QByteArrayView chunk : markers.profileChunks) profile += chunk;
        picture.setColorSpace(QColorSpace::fromIccProfile(profile));
    }
}

// A colour-separated picture as encoders write it (Adobe's inverted CMYK: 255 is no
// ink), made RGB as the general decoder makes it.
void separationToRGB(const uchar* cmyk, uchar* rgb, JDIMENSION width) {
    for (JDIMENSION x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
        const int k = cmyk[3];
        rgb[0] = uchar(k * cmyk[0] / 255);
        rgb[1] = uchar(k * cmyk[1] / 255);
        rgb[2] = uchar(k * cmyk[2] / 255);
    }
}

}  // namespace

JPEGWork readJPEGWork(QByteArrayView data) {
    struct Component {
        int id, h, v;
        qint64 wide, high;  // in blocks
    };
    JPEGWork work;
    std::vector<Component> components;
    bool progressive = false, multiScan = false, bad = false;
    int maxH = 1, maxV = 1;
    qint64 mcusWide = 0, mcusHigh = 0;
    walkJPEGSegments(data, [&](const JPEGSegment& segment) {
        const auto byte = [&](qsizetype i) { return int(uchar(segment.payload[i])); };
        const unsigned char m = segment.marker;
        const bool isFrame = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
        if (isFrame) {
            // The decoder refuses a second frame header; so does this reading.
            if (!components.empty() || segment.payload.size() < 6) return !(bad = true);
            work.height = (byte(1) << 8) | byte(2);
            work.width = (byte(3) << 8) | byte(4);
            const int count = byte(5);
            if (count < 1 || segment.payload.size() < 6 + 3 * count || work.width < 1 || work.height < 1)
                return !(bad = true);
            for (int c = 0; c < count; ++c) {
                const int h = byte(7 + 3 * c) >> 4, v = byte(7 + 3 * c) & 15;
                if (h < 1 || h > 4 || v < 1 || v > 4) return !(bad = true);
                components.push_back({byte(6 + 3 * c), h, v, 0, 0});
                maxH = std::max(maxH, h);
                maxV = std::max(maxV, v);
            }
            work.components = count;
            for (Component& c : components) {
                c.wide = (qint64(work.width) * c.h + 8 * maxH - 1) / (8 * maxH);
                c.high = (qint64(work.height) * c.v + 8 * maxV - 1) / (8 * maxV);
                work.blocks += c.wide * c.high;
                // The decoder rounds each component's array up to whole units of its sampling.
                work.coefficientBytes += (c.wide + c.h - 1) / c.h * c.h * ((c.high + c.v - 1) / c.v * c.v) *
                                         qint64(sizeof(JBLOCK));
            }
            mcusWide = (work.width + 8 * maxH - 1) / (8 * maxH);
            mcusHigh = (work.height + 8 * maxV - 1) / (8 * maxV);
            progressive = m == 0xC2 || m == 0xC6 || m == 0xCA || m == 0xCE;
            work.sequentialHuffman = m == 0xC0 || m == 0xC1;
            return true;
        }
        if (m != 0xDA) return true;
        if (components.empty() || segment.payload.isEmpty()) return !(bad = true);
        const int count = byte(0);
        if (count < 1 || segment.payload.size() < 1 + 2 * count) return !(bad = true);
        // The decoder keeps every coefficient when its first scan tells it more follow.
        if (++work.scans == 1) multiScan = progressive || count < int(components.size());
        qint64 passes = 0, unitBlocks = 0;
        for (int k = 0; k < count; ++k) {
            const int id = byte(1 + 2 * k);
            const auto c = std::find_if(components.begin(), components.end(), [&](const Component& x) { return x.id == id; });
            if (c == components.end()) return !(bad = true);
            passes = c->wide * c->high;  // a scan of one component goes over its own blocks
            unitBlocks += qint64(c->h) * c->v;
        }
        // A scan of several components goes over whole units of each.
        work.blockPasses += count == 1 ? passes : mcusWide * mcusHigh * unitBlocks;
        return work.scans <= MaxJPEGScans;
    });
    work.framed = !bad && !components.empty();
    // A frame whose first scan the walk did not reach is reckoned as one whose
    // coefficients are all kept: what the walk cannot follow is never reckoned low.
    if (work.scans > 0 && !multiScan) work.coefficientBytes = 0;
    return work;
}

qint64 workingBytes(const JPEGWork& work) { return work.coefficientBytes; }

bool withinJPEGWorkBounds(const JPEGWork& work, qint64 workingLimit) {
    if (!work.framed) return false;
    if (work.scans > MaxJPEGScans) return false;
    if (work.blockPasses > std::max(JPEGPassesAlwaysAllowed, work.blocks * MaxJPEGPassesPerBlock)) return false;
    return workingBytes(work) <= workingLimit;
}

int jpegOrientation(QByteArrayView data) {
    int orientation = 1;
    walkJPEGSegments(data, [&](const JPEGSegment& segment) {
        if (segment.marker == 0xDA) return false;
        if (segment.marker != 0xE1 || !segment.payload.startsWith(QByteArrayView("Exif\0\0", 6))) return true;
        // The first directory of the TIFF structure after the Exif header.
        const QByteArrayView tiff = segment.payload.sliced(6);
        if (tiff.size() < 8) return false;
        const bool little = tiff[0] == 'I';
        const auto at = [&](qsizetype offset, int bytes) {
            quint32 value = 0;
            for (int i = 0; i < bytes; ++i) {
                const quint32 b = uchar(tiff[offset + (little ? bytes - 1 - i : i)]);
                value = (value << 8) | b;
            }
            return value;
        };
        const quint32 directory = at(4, 4);
        if (directory > quint32(tiff.size()) - 2) return false;
        const quint32 entries = at(directory, 2);
        for (quint32 e = 0; e < entries; ++e) {
            const qint64 entry = qint64(directory) + 2 + 12 * qint64(e);
            if (entry + 12 > tiff.size()) break;
            if (at(entry, 2) == 0x0112 && at(entry + 2, 2) == 3) {  // a SHORT
                const int value = int(at(entry + 8, 2));
                if (value >= 1 && value <= 8) orientation = value;
                break;
            }
        }
        return false;  // the first Exif segment alone, as the general decoder reads it
    });
    return orientation;
}

QSize jpegDecodedSize(QByteArrayView data, bool (*allowed)(const QSize& size)) {
    const JPEGWork work = readJPEGWork(data);
    if (!withinJPEGWorkBounds(work, decodingWorkLimitBytes()) || !holdsCodedBlocks(work, data.size())) return {};
    // The decoder's reduced sizes, each side rounded up.
    for (int denominator = 1; denominator <= 8; denominator *= 2) {
        const QSize size((work.width + denominator - 1) / denominator, (work.height + denominator - 1) / denominator);
        if (allowed(size)) return size;
    }
    return {};
}

DirectDecoding decodeJPEG(QByteArrayView data, bool (*allowed)(const QSize& size), QImage* picture) {
    // Refused from its structure before the decoder allocates or goes over anything.
    const JPEGWork work = readJPEGWork(data);
    if (!withinJPEGWorkBounds(work, decodingWorkLimitBytes())) return DirectDecoding::Failed;
    return decodeJPEGWithin(data, work, allowed, picture);
}

namespace {

// Only plain data lives in this frame between setjmp and a possible longjmp: the picture
// and the rows of a separation (as decoded, before they are made RGB) are the caller's.
DirectDecoding decodeInto(QByteArrayView data, const JPEGWork& work, bool (*allowed)(const QSize& size),
                          QImage* picture, std::vector<uchar>& separation) {
    jpeg_decompress_struct info;
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jumpBack;
    errors.manager.output_message = ignoreMessage;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        *picture = QImage();
        return DirectDecoding::Failed;
    }
    jpeg_create_decompress(&info);
    // The decoder asks for the coefficients of a multi-scan picture in one go and fails
    // when they pass this; held to what the structure declared, it allocates no more
    // than was reckoned, whatever its header tells it later.
    info.mem->max_memory_to_use = long(workingBytes(work) + DecoderOwnBytes);
    jpeg_progress_mgr progress{};
    progress.progress_monitor = watchProgress;
    info.progress = &progress;
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&info, TRUE);
    // The raster admitted is the one the walk read: a decoder that reads another frame
    // is not followed.
    if (int(info.image_width) != work.width || int(info.image_height) != work.height ||
        info.num_components != work.components) {
        jpeg_destroy_decompress(&info);
        return DirectDecoding::Failed;
    }

    QImage::Format format = QImage::Format_RGB888;
    if (info.num_components == 1 && info.jpeg_color_space == JCS_GRAYSCALE) {
        info.out_color_space = JCS_GRAYSCALE;
        format = QImage::Format_Grayscale8;
    } else if (info.num_components == 3 && (info.jpeg_color_space == JCS_YCbCr || info.jpeg_color_space == JCS_RGB)) {
        info.out_color_space = JCS_RGB;
    } else if (info.num_components == 4 && (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK)) {
        info.out_color_space = JCS_CMYK;
    } else {
        jpeg_destroy_decompress(&info);
        return DirectDecoding::Failed;
    }
    if (!holdsCodedBlocks(work, data.size()) || !chooseScale(&info, allowed)) {
        jpeg_destroy_decompress(&info);
        return DirectDecoding::Failed;
    }

    jpeg_start_decompress(&info);
    *picture = QImage(int(info.output_width), int(info.output_height), format);
    if (picture->isNull()) {
        jpeg_destroy_decompress(&info);
        return DirectDecoding::Failed;
    }
    constexpr JDIMENSION RowsAtOnce = 4;
    if (info.out_color_space == JCS_CMYK) separation.resize(std::size_t(info.output_width) * 4 * RowsAtOnce);
    uchar* const bits = picture->bits();
    const qsizetype stride = picture->bytesPerLine();
    while (info.output_scanline < info.output_height) {
        if (decodingCancelled()) jumpBack(reinterpret_cast<j_common_ptr>(&info));
        JSAMPROW rows[RowsAtOnce];
        const JDIMENSION first = info.output_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(RowsAtOnce, info.output_height - first);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = separation.empty() ? bits + (first + i) * stride : separation.data() + i * info.output_width * 4;
        const JDIMENSION read = jpeg_read_scanlines(&info, rows, count);
        if (read == 0) {  // a source in memory never suspends
            jpeg_destroy_decompress(&info);
            *picture = QImage();
            return DirectDecoding::Failed;
        }
        if (!separation.empty()) {
            for (JDIMENSION i = 0; i < read; ++i)
                separationToRGB(rows[i], bits + (first + i) * stride, info.output_width);
        }
    }
    attachMetadata(data, info, *picture);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return DirectDecoding::Decoded;
}

}  // namespace

DirectDecoding decodeJPEGWithin(QByteArrayView data, const JPEGWork& work, bool (*allowed)(const QSize& size),
                                QImage* picture) {
    std::vector<uchar> separation;
    return decodeInto(data, work, allowed, picture, separation);
}

}  // namespace orvel::detail
