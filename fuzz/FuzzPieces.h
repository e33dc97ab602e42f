// What the markup fuzz targets share: a check that stops the run, and random markup
// made of pieces that reach a handler's branches.
#pragma once

#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace fuzzing {

inline void check(bool ok) {
    if (!ok) std::abort();
}

// Each byte below N picks a piece; any other byte gives a letter.
template <std::size_t N>
QString stringOfPieces(const std::uint8_t* data, std::size_t size, const char16_t* const (&pieces)[N]) {
    QString s;
    for (std::size_t k = 0; k < size; ++k) {
        const std::uint8_t b = data[k];
        if (b < N) {
            s += QStringView(pieces[b]);
        } else {
            s += QChar(static_cast<char16_t>(u'a' + b % 26));
        }
    }
    return s;
}

}  // namespace fuzzing
