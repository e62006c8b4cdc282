#pragma once

struct SDL_Window;

namespace w16 {

// The descriptor of the X connection behind an SDL window; -1 when the window is not on X11.
int sdl_x11_descriptor(SDL_Window* window);

}  // namespace w16
