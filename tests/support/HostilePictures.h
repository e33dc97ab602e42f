// Picture files whose few bytes promise far more than they hold, or whose headers lie
// about what follows, for the tests and the benchmarks that check a decode stays within
// the memory it was admitted for. (HostileJpegs.h makes the JPEGs.)
#pragma once

#include <QByteArray>

namespace testsupport {

// An RGBA PNG of zeros (an 8000 x 8000 one is 249 KB and 256 MB decoded).
QByteArray zeroPng(int width, int height);

// A gzip-compressed SVG: a head declaring a 100 x 100 picture, then spaces, then one
// rectangle and the end, `inflatedBytes` long in all once inflated (1.5 GiB of it fits
// in 1.5 MB). A reader that inflates it all before parsing holds every byte.
QByteArray svgzBomb(qint64 inflatedBytes);

// An icon file of one entry whose directory says `declaredSide` x `declaredSide` (256
// and up are written as 0, "256") and whose image is the PNG, whatever its real size.
QByteArray icoHolding(const QByteArray& png, int declaredSide = 256);

// An icon family of one 256 x 256 element ('ic08') holding the PNG, whatever its size.
QByteArray icnsHolding(const QByteArray& png);

// A 64-byte 8-bit run-length BMP whose header declares the size: one run of 255 pixels,
// the end of the line and the end of the bitmap.
QByteArray rle8BmpDeclaring(int width, int height);

// A GIF of one frame covering the whole screen in one colour (the first of a two-colour
// table), its graphic control block naming `disposal` (3: "restore to previous", whose
// decoder keeps a copy of what the frame covers). Its LZW stream codes ever longer runs
// and keeps its full table: an 8000 x 8000 one is about 26 KB.
QByteArray uniformGif(int width, int height, int disposal);

}  // namespace testsupport
