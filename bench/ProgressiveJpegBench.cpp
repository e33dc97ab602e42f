// A 108-megapixel progressive photo (12000 x 9000, the encoder's usual progression of
// scans and halved colour resolution) decoded at half its size, as the application
// opens it (the whole picture would pass the decoding bound): our loader
// (orvel::initWithContentsOfFile, the file read and its structure checked before the
// decode) beside djpeg -scale 1/2 of the same file run as a process (libjpeg-turbo's own
// command, what a person would compare with; skipped where libjpeg-turbo-progs is not
// installed) and beside libjpeg-turbo called in this process the plainest way
// (jpeg_mem_src, scale 1/2, RGB rows into one buffer), the floor for any decode of it.
// Each row gives the wall time of one decode of the file; run pinned, with the load:
//   taskset -c 6 build-bench/bench/bench_progressive_jpeg
#include "CpuAffinity.h"

#include "support/BigPictures.h"

#include "images/Image.h"
#include "images/ImageLoading.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString& photoPath() {
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString file = folder.filePath(QStringLiteral("photo-108mp-progressive.jpg"));
        if (!testsupport::writeLargeJpeg(file, 12000, 9000, true)) return QString();
        return file;
    }();
    return path;
}

QByteArray photoBytes() {
    QFile file(photoPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void Decode_Ours(benchmark::State& state) {
    bench::reportCpuAffinity();
    const QString path = photoPath();
    if (path.isEmpty()) return state.SkipWithError("the photo could not be written");
    QSizeF size;
    for (auto _ : state) {
        const orvel::ImagePtr image = orvel::initWithContentsOfFile(path, false);
        if (!image) return state.SkipWithError("our loader did not decode the photo");
        size = orvel::pixelSize(*image);
    }
    state.counters["width"] = size.width();
    state.counters["height"] = size.height();
}

void Decode_DjpegProcess(benchmark::State& state) {
    const QString djpeg = QStandardPaths::findExecutable(QStringLiteral("djpeg"));
    if (djpeg.isEmpty()) return state.SkipWithError("djpeg is not installed (libjpeg-turbo-progs)");
    const QByteArray program = QFile::encodeName(djpeg), path = QFile::encodeName(photoPath());
    for (auto _ : state) {
        const pid_t child = fork();
        if (child == 0) {
            execl(program.constData(), "djpeg", "-scale", "1/2", "-outfile", "/dev/null", path.constData(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return state.SkipWithError("djpeg failed");
    }
}

struct Failure {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void Decode_PlainLibjpeg(benchmark::State& state) {
    const QByteArray data = photoBytes();
    if (data.isEmpty()) return state.SkipWithError("the photo could not be read");
    std::vector<unsigned char> raster;
    for (auto _ : state) {
        jpeg_decompress_struct info;
        Failure failure;
        info.err = jpeg_std_error(&failure.manager);
        failure.manager.error_exit = [](j_common_ptr common) {
            std::longjmp(reinterpret_cast<Failure*>(common->err)->jump, 1);
        };
        if (setjmp(failure.jump)) {
            jpeg_destroy_decompress(&info);
            return state.SkipWithError("libjpeg failed");
        }
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned long>(data.size()));
        jpeg_read_header(&info, TRUE);
        info.scale_num = 1;
        info.scale_denom = 2;
        info.out_color_space = JCS_RGB;
        jpeg_start_decompress(&info);
        const std::size_t stride = std::size_t(info.output_width) * 3;
        raster.resize(stride * info.output_height);
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = raster.data() + info.output_scanline * stride;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
    }
}

}  // namespace

BENCHMARK(Decode_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(Decode_DjpegProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(Decode_PlainLibjpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
