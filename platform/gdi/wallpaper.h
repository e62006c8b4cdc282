// The desktop's wallpaper, as WIN.INI sets it: read once, when the desktop first paints.
#pragma once

#include <optional>

#include "gdi/surface.h"
#include "w16/types.h"

namespace w16 {

class Session;

struct Wallpaper {
    bool loaded = false;
    std::optional<Surface> image;  // none: the background colour alone
    bool tile = false;
    // A tiled picture repeated across the screen's width and one tile more, so that each screen
    // row of wallpaper is a single copy.
    Surface strip;
    COLORREF background = RGB(0, 128, 128);
};

// Reads [Desktop] Wallpaper= and TileWallpaper= and [colors] Background= again, as Windows does
// when the desktop settings change.
void reload_wallpaper(Session& session);

}  // namespace w16
