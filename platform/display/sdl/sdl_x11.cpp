// The descriptor of SDL's connection to the X server, apart from the rest of the SDL backend:
// Xlib's header defines names (None, Bool, Status, ...) that would clash with the platform's own.
#include <SDL.h>
#include <SDL_syswm.h>

#include "display/sdl/sdl_x11.h"

namespace w16 {

int sdl_x11_descriptor(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 &&
        info.info.x11.display)
        return ConnectionNumber(info.info.x11.display);
#else
    (void)window;
#endif
    return -1;
}

}  // namespace w16
