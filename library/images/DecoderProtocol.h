// What the application and its picture decoder process (tools/image-decoder) say to
// each other. The decoder is started as
//     glimmerdeck-decoder size|decode FORMAT ALLOWANCE WIDTH HEIGHT
// with the picture's bytes on descriptor 3, an empty memory file for the raster on 4
// and the pipe for its one answer line on 5. FORMAT is a reader's name, or "-" for the
// formats that carry no signature. ALLOWANCE is the memory the picture was admitted
// with beside the raster (its bytes, the decoder's working memory); the decoder holds
// its address space to what it had when it started plus that, the raster and
// DecoderMarginBytes. It answers
//     size WIDTH HEIGHT QIMAGE_FORMAT DOCUMENT_BYTES
//     raster WIDTH HEIGHT QIMAGE_FORMAT BYTES_PER_LINE
// and exits 0; anything else is a picture that does not decode.
//
#pragma once

#include <QtGlobal>

namespace orvel::detail {

// Started as "glimmerdeck-decoder serve" with a sequenced-packet socket on descriptor 3,
// the decoder forks a process for each request it reads there: the five fields above,
// each ended by a NUL byte, with the three descriptors attached. The forked process
// answers "pid PID" first, on the answer pipe, then as above; its exit status is the
// server's to reap, so a picture decoded is one whose answer line came whole.
inline constexpr int DecoderServerFd = 3;

inline constexpr int DecoderPictureFd = 3;
inline constexpr int DecoderRasterFd = 4;
inline constexpr int DecoderAnswerFd = 5;

// Beside the allowance: the reader plugins and the libraries they load once the limit
// holds, the font caches a vector picture's text maps, malloc's and the stack's slack.
inline constexpr qint64 DecoderMarginBytes = 160LL << 20;

// The processor time one picture may take. The largest pictures the decoding bound
// admits decode in a few seconds.
inline constexpr int DecoderCPUSeconds = 20;

// The longest SVG document read, compressed or not: the largest drawings people make
// (maps, plans) are a few megabytes, and its reader's document takes many times its
// text.
inline constexpr qint64 SVGDocumentBound = 16LL << 20;
// The reader's document for each byte of text, reckoned as working memory.
inline constexpr qint64 SVGWorkPerDocumentByte = 24;

}  // namespace orvel::detail
