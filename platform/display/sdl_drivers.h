// What decides whether an SDL2 window can show anything, shared by the SDL2 backend and the
// platform, which opens that backend's module only when a window can show.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

namespace w16::display {

// SDL's video drivers that show nothing anywhere.
inline bool shows_nothing(std::string_view driver) {
    return driver.empty() || driver == "offscreen" || driver == "dummy";
}

inline std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

inline bool set(const char* name) {
    return !env(name).empty();
}

}  // namespace w16::display
