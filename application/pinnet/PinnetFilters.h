// A pinnet's filter list: the kinds of filter an entry names, the entry's keys, the
// coefficient tables of the convolution kinds, the two callbacks the application hands
// to the bitmap filters, the bounds a list read from outside is held to, and the
// frame and filter chain of TV mode.
//
// A list is an array of entry dictionaries applied from the first to the last; the
// picture view replays the whole list on the unfiltered picture whenever a new
// picture arrives or the list changes other than by appending (ViewFilterList.h).
#pragma once

#include "filters/BitmapFilters.h"

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantList>

#include <optional>

namespace glimmerdeck {

// What an entry's "Filter" names; 0, negative values and values above 28 name nothing.
enum PinnetFilterKind : qint64 {
    FilterStrongBlur = 1,
    FilterBlur = 2,
    FilterLightBlur = 3,
    FilterLightSharpen = 4,
    FilterSharpen = 5,
    FilterStrongSharpen = 6,
    FilterMoreContrast = 7,
    FilterDarker = 8,
    FilterBrighter = 9,
    FilterNegative = 10,
    FilterGray = 11,
    FilterEmboss = 12,
    FilterBlackAndWhite = 13,
    FilterLessContrast = 14,
    FilterAutoLevels = 15,
    FilterAutoLevelsMono = 16,
    FilterWhiteTransparent = 17,
    FilterBlackTransparent = 18,
    FilterColorTransparent = 19,
    FilterEdges = 20,
    FilterMedian = 21,
    FilterTint = 22,
    FilterResample = 23,
    FilterAddEdges = 24,
    FilterAddEmboss = 25,
    FilterCustomMatrix = 26,
    FilterInterlace = 27,
    FilterRotateColors = 28,
};
inline constexpr qint64 FirstFilterKind = FilterStrongBlur;
inline constexpr qint64 LastFilterKind = FilterRotateColors;

// The English name of a kind, the key of its title in the strings table "MainMenu";
// null outside 1 to 28.
QString filterKindName(qint64 kind);

// An entry's keys ("Threshhold" is spelt so in every saved list).
namespace FilterKey {
inline const QString Filter = QStringLiteral("Filter");
inline const QString Threshhold = QStringLiteral("Threshhold");
inline const QString Red = QStringLiteral("Red");
inline const QString Green = QStringLiteral("Green");
inline const QString Blue = QStringLiteral("Blue");
inline const QString Size = QStringLiteral("Size");
inline const QString Offset = QStringLiteral("Offset");
inline const QString Divisor = QStringLiteral("Divisor");
// "Matrix" and the coefficient's row and column, 0 to 2 each.
QString matrix(int row, int column);
}  // namespace FilterKey

// The threshold of an entry without one: black and white at level 128.
inline constexpr double DefaultThreshhold = 0.0625;

// Lists come from state files and favorites as well as from the user: a list read
// from a record keeps its first MaxFilterListEntries entries, and a run of one kind
// replays at most MaxFilterRun times, so no list makes a new frame cost without bound.
inline constexpr qsizetype MaxFilterListEntries = 256;
inline constexpr qint64 MaxFilterRun = 256;

// Values are stored in single precision. Beyond the float range the plain conversion
// is undefined: such values become infinities, which the readers of a list refuse.
float singlePrecision(double value);

// The application's 3 x 3 coefficient tables, row by row (row 0 above the pixel).
namespace filterTable {
inline constexpr qint32 blur1[9] = {1, 2, 1, 2, 16, 2, 1, 2, 1};      // divisor 28
inline constexpr qint32 blur2[9] = {1, 1, 1, 1, 6, 1, 1, 1, 1};       // divisor 14
inline constexpr qint32 blur3[9] = {1, 1, 1, 1, 2, 1, 1, 1, 1};       // divisor 10
inline constexpr qint32 sharpen1[9] = {0, -1, 0, -1, 8, -1, 0, -1, 0};  // divisor 4
inline constexpr qint32 sharpen2[9] = {0, -1, 0, -1, 6, -1, 0, -1, 0};  // divisor 2
inline constexpr qint32 sharpen3[9] = {0, -1, 0, -1, 5, -1, 0, -1, 0};  // divisor 1
inline constexpr qint32 emboss[9] = {-2, -1, 0, -1, 0, 1, 0, 1, 2};     // divisor 1, offset 128
inline constexpr qint32 addEmboss[9] = {-2, -1, 0, -1, 1, 1, 0, 1, 2};  // divisor 1
}  // namespace filterTable

// Auto levels: the darkest and the brightest 5 % of the pixels become black and
// white, the levels between are stretched linearly. Answers false, filling nothing
// useful, for a picture without such a spread.
bool CorrectCallback(const orvel::BitmapView& rep, quint64 channel, const qint32* histogram, unsigned char* table);

// Red, green, blue becomes green, blue, red: the first colour sample moves to the
// last place; alpha, which is not counted, stays.
void RotateChannelsCallback(unsigned char* pixel, quint64 colorSamples, qint64 x, qint64 y);

// TV mode of a picture of `originalSize` pixels on a screen frame (model coordinates):
// the window frame that covers the screen with the picture's shape, centred; the
// intermediate size a small picture is enlarged through; and the filter chain.
struct TVFrame {
    QRectF frame;
    QSizeF intermediate;
    QVariantList filters;
};
// None for a picture or screen without area.
std::optional<TVFrame> tvFrameForScreen(const QRectF& screen, QSizeF originalSize);

}  // namespace glimmerdeck
