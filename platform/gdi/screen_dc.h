// What the window manager asks of GDI: device contexts that draw on the screen for a window, and
// the desktop's wallpaper. The window manager decides origin and clip; GDI draws.
// And what the display asks of GDI: the screen's pixels and what changed on them.
#pragma once

#include "gdi/coverage.h"
#include "gdi/region.h"
#include "gdi/surface.h"
#include "w16/types.h"

namespace w16 {

class Session;

// A device context drawing on the screen framebuffer for window `owner` (0: the whole screen),
// with logical (0,0) at the screen point `origin`, clipped to `clip` (screen coordinates; the
// DC keeps both in the framebuffer's pixels, which begin at screen_origin).
// Returns 0 when no DC can be made.
HDC open_screen_dc(Session& session, HWND owner, POINT origin, const Region& clip);

// Ends a DC made by open_screen_dc, putting back its selected objects. False when `hdc` is not a
// live DC of that kind (released twice, stale, a memory DC).
bool close_screen_dc(Session& session, HDC hdc);

// Moves a live screen DC (its window moved, or its visible part changed). False for a bad DC.
bool set_screen_dc_clip(Session& session, HDC hdc, POINT origin, const Region& clip);

// The window a screen DC draws for (0 for a whole-screen DC or a bad handle).
HWND screen_dc_owner(Session& session, HDC hdc);

// Paints the desktop wallpaper (WIN.INI [Desktop] Wallpaper=, TileWallpaper=, else the
// [colors] Background= colour, else teal) into `hdc`, within its clip. On a screen DC that keeps
// the desktop's coverage it only uncovers its clip: the display shows a desktop of its own there.
void paint_wallpaper(Session& session, HDC hdc);

// The screen framebuffer: the session's screen place (Session::screen_place), 0x00RRGGBB pixels.
const Surface& screen(Session& session);
// Where the framebuffer's first pixel is in screen coordinates.
POINT screen_origin(Session& session);
// Makes the framebuffer (and the desktop's coverage) the session's screen place again, after it
// changed: every pixel black and drawn (the whole screen is to be painted again), the open
// screen DCs kept at their screen places.
void place_screen(Session& session);

// The screen as the session sees it: its pixels, with the wallpaper where the desktop's erase
// left them as they were (where the desktop's coverage is kept).
Surface screen_picture(Session& session);

// What was drawn on the screen since the last call (framebuffer pixels), and forgets it.
Region take_dirty(Session& session);
// Whether anything was drawn on the screen since the dirty region was last taken.
bool screen_drawn(Session& session);

// What drawing on the desktop covers of it (kept when SessionOptions::desktop_coverage is set).
Coverage& desktop_coverage(Session& session);

}  // namespace w16
