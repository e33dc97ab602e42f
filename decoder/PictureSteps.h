// One step on one picture, in a confined decoding process: its size, or its raster.
#pragma once

#include "images/DecoderProtocol.h"

namespace glimmerdeck::decoder {

// Runs the request on the picture's memory file and answers on `answer` (a decode writes
// its raster to `raster` first). The exit status of the process: 0 when it answered.
int runStep(const orvel::detail::DecoderRequest& request, int answer, int picture, int raster);

}  // namespace glimmerdeck::decoder
