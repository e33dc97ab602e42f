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

// The fewest bytes the coded blocks of a sequential Huffman-coded picture can take: each
// block of each component carries at least a one-bit DC code and a one-bit end of block.
// A file shorter than that cannot hold the pixels its header declares; decoding it would
// cost the whole raster for a picture that is almost all missing. (Progressive files can
// cover thousands of empty blocks with one code, and arithmetic or lossless coding less
// than a bit a block: no such bound holds for them.)
qint64 fewestCodedBytes(const jpeg_decompress_struct& info) {
    qint64 blocks = 0;
    for (int c = 0; c < info.num_components; ++c)
        blocks += qint64(info.comp_info[c].width_in_blocks) * qint64(info.comp_info[c].height_in_blocks);
    return blocks * 2 / 8;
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

// What the general decoder attaches to the picture: the density, each comment as a text
// ("key: value", else under "Description"; a later one replaces an equal key) and the
// colour profile. Runs before jpeg_finish_decompress, which frees the saved markers;
// the profile is read first, so that the one call here that can fail does so before
// this frame holds any object.
void attachMetadata(j_decompress_ptr info, QImage& picture) {
    JOCTET* profile = nullptr;
    unsigned int profileLength = 0;
    const bool hasProfile = jpeg_read_icc_profile(info, &profile, &profileLength);
    if (info->density_unit == 1) {  // dots per inch
        picture.setDotsPerMeterX(int(100.0 * info->X_density / 2.54));
        picture.setDotsPerMeterY(int(100.0 * info->Y_density / 2.54));
    } else if (info->density_unit == 2) {  // dots per centimetre
        picture.setDotsPerMeterX(int(100.0 * info->X_density));
        picture.setDotsPerMeterY(int(100.0 * info->Y_density));
    }
    for (jpeg_saved_marker_ptr marker = info->marker_list; marker; marker = marker->next) {
        if (marker->marker != JPEG_COM) continue;
        const QString text =
            QString::fromUtf8(reinterpret_cast<const char*>(marker->data), qsizetype(marker->data_length));
        const qsizetype colon = text.indexOf(QLatin1String(": "));
        if (colon < 0 || text.indexOf(u' ') < colon)
            picture.setText(QStringLiteral("Description"), text);
        else
            picture.setText(text.left(colon), text.mid(colon + 2));
    }
    if (hasProfile) {
        picture.setColorSpace(QColorSpace::fromIccProfile(
            QByteArray::fromRawData(reinterpret_cast<const char*>(profile), qsizetype(profileLength))));
        std::free(profile);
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
    work.framed = !bad && !components.empty() && work.scans > 0;
    if (!multiScan) work.coefficientBytes = 0;
    return work;
}

qint64 workingBytes(const JPEGWork& work) { return work.coefficientBytes; }

bool withinJPEGWorkBounds(const JPEGWork& work, qint64 workingLimit) {
    if (!work.framed) return true;
    if (work.scans > MaxJPEGScans) return false;
    if (work.blockPasses > std::max(JPEGPassesAlwaysAllowed, work.blocks * MaxJPEGPassesPerBlock)) return false;
    return workingBytes(work) <= workingLimit;
}

// Only plain data lives in this frame between setjmp and a possible longjmp: the
// picture is the caller's.
DirectDecoding decodeJPEG(QByteArrayView data, bool (*allowed)(const QSize& size), QImage* picture) {
    // Refused from its structure before the decoder allocates or goes over anything.
    const JPEGWork work = readJPEGWork(data);
    const qint64 workingLimit = decodingWorkLimitBytes();
    if (!withinJPEGWorkBounds(work, workingLimit)) return DirectDecoding::Failed;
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
    info.mem->max_memory_to_use = long((work.framed ? workingBytes(work) : workingLimit) + DecoderOwnBytes);
    jpeg_progress_mgr progress{};
    progress.progress_monitor = watchProgress;
    info.progress = &progress;
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned long>(data.size()));
    jpeg_save_markers(&info, JPEG_COM, 0xFFFF);
    jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);  // colour profile
    jpeg_read_header(&info, TRUE);

    QImage::Format format;
    if (info.num_components == 1 && info.jpeg_color_space == JCS_GRAYSCALE) {
        info.out_color_space = JCS_GRAYSCALE;
        format = QImage::Format_Grayscale8;
    } else if (info.num_components == 3 && (info.jpeg_color_space == JCS_YCbCr || info.jpeg_color_space == JCS_RGB)) {
        info.out_color_space = JCS_RGB;
        format = QImage::Format_RGB888;
    } else {
        jpeg_destroy_decompress(&info);
        return DirectDecoding::NotHandled;
    }
    if ((work.framed && work.sequentialHuffman && data.size() < fewestCodedBytes(info)) ||
        !chooseScale(&info, allowed)) {
        jpeg_destroy_decompress(&info);
        return DirectDecoding::Failed;
    }

    jpeg_start_decompress(&info);
    *picture = QImage(int(info.output_width), int(info.output_height), format);
    if (picture->isNull()) {
        jpeg_destroy_decompress(&info);
        return DirectDecoding::Failed;
    }
    uchar* const bits = picture->bits();
    const qsizetype stride = picture->bytesPerLine();
    while (info.output_scanline < info.output_height) {
        if (decodingCancelled()) jumpBack(reinterpret_cast<j_common_ptr>(&info));
        JSAMPROW rows[4];
        const JDIMENSION count = std::min<JDIMENSION>(4, info.output_height - info.output_scanline);
        for (JDIMENSION i = 0; i < count; ++i) rows[i] = bits + (info.output_scanline + i) * stride;
        if (jpeg_read_scanlines(&info, rows, count) == 0) {  // a source in memory never suspends
            jpeg_destroy_decompress(&info);
            *picture = QImage();
            return DirectDecoding::Failed;
        }
    }
    attachMetadata(&info, *picture);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return DirectDecoding::Decoded;
}

}  // namespace orvel::detail
