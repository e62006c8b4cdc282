// The SDL2 window lives in a module of its own (libw16-sdl.so, beside libw16.so), opened the first
// time a session shows in a window: a session on the real desktop or headless never loads SDL2
// and the libraries under it.
#include <dlfcn.h>

#include <filesystem>
#include <string>

#include "display/backend.h"
#include "display/sdl_drivers.h"

namespace w16::display {

namespace {

using Open = Backend* (*)(int width, int height, int scale, const char* title, std::string* error);

// The module beside the library that holds this code.
Open find_sdl(std::string* error) {
    static Open open = nullptr;
    static std::string why;
    static bool looked = false;
    if (!looked) {
        looked = true;
        Dl_info info{};
        std::filesystem::path path = "libw16-sdl.so";
        if (dladdr(reinterpret_cast<void*>(&find_sdl), &info) && info.dli_fname)
            path = std::filesystem::path(info.dli_fname).parent_path() / "libw16-sdl.so";
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            const char* e = dlerror();
            why = "the SDL2 window's module cannot be loaded: " + std::string(e ? e : "?");
        } else {
            open = reinterpret_cast<Open>(dlsym(module, "w16_sdl_open"));
            if (!open) why = "the SDL2 window's module " + path.string() + " has no entry";
        }
    }
    if (!open && error) *error = why;
    return open;
}

}  // namespace

bool reachable() {
    // A driver asked for by name is tried, unless it is one that shows nothing.
    return !shows_nothing(env("SDL_VIDEODRIVER")) || set("DISPLAY") || set("WAYLAND_DISPLAY");
}

std::unique_ptr<Backend> make_sdl(int width, int height, int scale, std::string_view title,
                                  std::string* error) {
    Open open = find_sdl(error);
    if (!open) return nullptr;
    const std::string t(title);
    return std::unique_ptr<Backend>(open(width, height, scale, t.c_str(), error));
}

}  // namespace w16::display
