// The part of the session that this API family keeps: the screen framebuffer and what was drawn
// on it since the display last looked, what of the desktop is covered, the handle table of DCs and
// GDI objects, the stock objects, fonts, the code page and the desktop wallpaper.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "gdi/coverage.h"
#include "gdi/objects.h"
#include "gdi/region.h"
#include "gdi/surface.h"

namespace w16 {

class Session;
class FontSystem;
class AnsiCodePage;
struct Wallpaper;

struct SessionOptions;

// The screen's framebuffer at a size: in the display's memory when it gives some
// (SessionOptions::screen_memory), else pixels of GDI's own. Every screen the session has comes
// from here, at its start and when its size changes.
Surface screen_surface(const SessionOptions& options, int width, int height);

struct GdiState {
    explicit GdiState(Session& session);
    ~GdiState();
    GdiState(const GdiState&) = delete;
    GdiState& operator=(const GdiState&) = delete;

    Session& session;
    Surface screen;
    // Where the framebuffer's first pixel is in screen coordinates (left of and above 0, 0 when
    // a monitor lies there). A screen DC's origin and clip are kept in the framebuffer's pixels.
    POINT screen_origin{0, 0};
    Region dirty;  // framebuffer pixels
    // What drawing on the desktop covers of it, and whether a screen DC drawing for a window
    // draws on the desktop (the window manager tells; without it every screen DC does).
    Coverage cover;
    std::function<bool(HWND)> draws_on_desktop;
    HandleTable table;
    std::vector<WORD> screen_dcs;  // open screen DCs, whose pending drawing is not in `dirty` yet
    std::array<WORD, 17> stock{};  // by GetStockObject index; 0 where there is none
    WORD stock_bitmap = 0;         // the 1 x 1 bitmap a new memory DC starts with
    std::array<COLORREF, 21> sys_colors{};
    std::array<WORD, 21> sys_brushes{};
    bool sys_colors_loaded = false;
    std::unique_ptr<FontSystem> fonts;
    AnsiCodePage* code_page;  // the kernel's
    std::unique_ptr<Wallpaper> wallpaper;
};

}  // namespace w16
