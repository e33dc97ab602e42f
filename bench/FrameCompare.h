// Two frames drawn by ours and a peer over the same start, compared sample for sample
// before any timing: the drawing benchmarks fail rather than time different pictures.
#pragma once

#include <QColor>
#include <QImage>

#include <cstdio>
#include <cstdlib>

namespace bench {

// Both frames start from the same fill in a window backing store's format; true when
// every sample is at most `tolerance` apart, or the first difference is told, with `name`.
template <typename Ours, typename Theirs>
bool framesAgree(const char* name, int width, int height, int tolerance, Ours ours, Theirs theirs) {
    QImage mine(width, height, QImage::Format_ARGB32_Premultiplied), peer(mine.size(), mine.format());
    mine.fill(QColor(30, 60, 90));
    peer.fill(QColor(30, 60, 90));
    ours(mine);
    theirs(peer);
    for (int y = 0; y < height; ++y) {
        const uchar* a = mine.constScanLine(y);
        const uchar* b = peer.constScanLine(y);
        for (int i = 0; i < 4 * width; ++i) {
            if (std::abs(a[i] - b[i]) > tolerance) {
                std::fprintf(stderr, "%s: frames differ at %d,%d: %d, peer %d\n", name, i / 4, y, a[i], b[i]);
                return false;
            }
        }
    }
    return true;
}

}  // namespace bench
