// Window levels as the platform numbers them, and the three bands a top-level window
// lies in on this desktop: in front of every window (the window manager's above layer),
// among the normal windows, or on the desktop behind them (its below layer).
#pragma once

#include <QtGlobal>

namespace orvel {

inline constexpr qint64 DesktopWindowLevel = -2147483627;
inline constexpr qint64 DesktopIconWindowLevel = -2147483607;
inline constexpr qint64 NormalWindowLevel = 0;
inline constexpr qint64 FloatingWindowLevel = 3;
inline constexpr qint64 OverlayWindowLevel = 102;

enum class LevelBand { Back, Normal, Front };

// The overlay level and above in front, below the normal level at the back.
constexpr LevelBand levelBand(qint64 level) {
    if (level >= OverlayWindowLevel) return LevelBand::Front;
    if (level >= NormalWindowLevel) return LevelBand::Normal;
    return LevelBand::Back;
}

}  // namespace orvel
