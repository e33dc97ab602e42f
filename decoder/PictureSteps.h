// The steps on one picture, in a confined decoding process: its size, then its raster.
#pragma once

#include "images/DecoderProtocol.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <memory>

namespace glimmerdeck::decoder {

// One picture's bytes and its reader, kept from its size query to its decode so that the
// reader's work on the first (an SVG's document) serves the second; a small picture's
// raster is made right after its size query.
class PictureSteps {
public:
    // Runs the request on the picture's memory file and answers on `answer` (a decode
    // writes its raster to `raster` first). The exit status of the process when this is
    // its last step: 0 when it answered.
    int run(const orvel::detail::DecoderRequest& request, int answer, int picture, int raster);

private:
    // 0 once the picture is mapped and its reader made, else the exit status.
    int open(const orvel::detail::DecoderRequest& request, int picture);

    QByteArray _data;  // the picture (an SVGZ's inflated)
    QByteArray _format;
    std::unique_ptr<QBuffer> _buffer;
    std::unique_ptr<QImageReader> _reader;
    bool _decodedAhead = false;  // decoded right after its size query
    QImage _decoded;             // then: its raster, null when it did not read
    QSize _decodedSize;
};

}  // namespace glimmerdeck::decoder
