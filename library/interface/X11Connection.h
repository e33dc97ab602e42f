// The application's own X connection, for the few things Qt does not do itself (key
// grabs, pointer and stacking queries). Every function answers null or 0 when the
// application runs without X11 (no application yet, or a Wayland session).
#pragma once

#include <cstdint>

struct xcb_connection_t;
struct _XDisplay;

namespace orvel {

xcb_connection_t* x11Connection();
_XDisplay* x11Display();
// The root window of the application's default screen; 0 without X11.
std::uint32_t x11RootWindow();

}  // namespace orvel
