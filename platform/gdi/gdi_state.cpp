/*
 * Sets up the GDI state of a session: the screen surface, the font system and the stock objects,
 * which live in the same handle table as other GDI objects. Each helper builds one kind of object
 * and add_stock passes it to the table, so the constructor keeps only the returned handles. Pixel
 * memory for the screen comes from a hook in the session's options, or from a surface of our own
 * when the hook gives none.
 */
#include <cstring>

#include "kernel/code_page.h"
#include "kernel/state.h"
#include "gdi/font.h"
#include "gdi/state.h"
#include "gdi/wallpaper.h"
#include "core/session.h"
#include "core/tasks.h"
#include "w16/constants.h"
#include "w16/gdi.h"

namespace w16 {

namespace {

// The stock flag has to be set before the move, since `obj` is null afterwards and the table owns
// the object.
template <class T>
WORD add_stock(HandleTable& t, std::unique_ptr<T> obj) {
    obj->stock = true;
    return t.add(std::move(obj));
}

WORD stock_brush(HandleTable& t, UINT style, COLORREF color) {
    auto b = std::make_unique<BrushObject>();
    b->style = style;
    b->color = color;
    return add_stock(t, std::move(b));
}

WORD stock_pen(HandleTable& t, UINT style, COLORREF color) {
    auto p = std::make_unique<PenObject>();
    p->style = style;
    p->color = color;
    return add_stock(t, std::move(p));
}

WORD stock_font(HandleTable& t, BYTE charset) {
    auto f = std::make_unique<FontObject>();
    f->lf.lfHeight = 16;
    f->lf.lfCharSet = charset;
    f->lf.lfWeight = FW_NORMAL;
    std::strcpy(f->lf.lfFaceName, "System");
    return add_stock(t, std::move(f));
}

}  // namespace

// A hook that is not set and a hook that returns null both end in a surface of our own.
// place_screen calls this again when the screen changes size or position.
Surface screen_surface(const SessionOptions& options, int width, int height) {
    if (options.screen_memory) {
        if (std::uint32_t* memory = options.screen_memory(width, height))
            return Surface::on(memory, width, height);
    }
    return Surface(width, height);
}

// std::max keeps the surface at least 1 x 1: a place with left 0 and right 0 gives width 1.
GdiState::GdiState(Session& s)
    : session(s),
      screen(screen_surface(s.options(),
                            std::max(1, s.screen_place().right - s.screen_place().left),
                            std::max(1, s.screen_place().bottom - s.screen_place().top))),
      screen_origin{static_cast<INT>(s.screen_place().left),
                    static_cast<INT>(s.screen_place().top)},
      fonts(std::make_unique<FontSystem>(s)),
      code_page(s.kernel().code_page.get()),
      wallpaper(std::make_unique<Wallpaper>()) {
    // Without the option the coverage gets no size here; open_screen_dc tests kept() before it
    // lets a DC mark it.
    if (s.options().desktop_coverage) cover.resize(screen.width, screen.height);
    stock[WHITE_BRUSH] = stock_brush(table, BS_SOLID, RGB(255, 255, 255));
    stock[LTGRAY_BRUSH] = stock_brush(table, BS_SOLID, RGB(192, 192, 192));
    stock[GRAY_BRUSH] = stock_brush(table, BS_SOLID, RGB(128, 128, 128));
    stock[DKGRAY_BRUSH] = stock_brush(table, BS_SOLID, RGB(64, 64, 64));
    stock[BLACK_BRUSH] = stock_brush(table, BS_SOLID, RGB(0, 0, 0));
    stock[NULL_BRUSH] = stock_brush(table, BS_NULL, 0);
    stock[WHITE_PEN] = stock_pen(table, PS_SOLID, RGB(255, 255, 255));
    stock[BLACK_PEN] = stock_pen(table, PS_SOLID, RGB(0, 0, 0));
    stock[NULL_PEN] = stock_pen(table, PS_NULL, 0);
    // Every stock font is the System face: the one raster face this display has.
    for (int i : {OEM_FIXED_FONT, ANSI_FIXED_FONT, ANSI_VAR_FONT, SYSTEM_FONT, DEVICE_DEFAULT_FONT,
                  SYSTEM_FIXED_FONT}) {
        // The charset follows the session's code page for all six fonts, OEM_FIXED_FONT included.
        stock[i] = stock_font(table, code_page->rule().shift_jis ? SHIFTJIS_CHARSET : ANSI_CHARSET);
    }
    // One pixel at one bit, like the bitmap a new memory DC starts with in Windows; bits_pixel
    // would otherwise stay at its default of 32.
    auto bm = std::make_unique<BitmapObject>();
    bm->surface = Surface(1, 1);
    bm->bits_pixel = 1;
    stock_bitmap = add_stock(table, std::move(bm));
}

GdiState::~GdiState() = default;

// Null when the Entry yields no session. The Entry ends on return, so the pointer is good only as
// long as the session keeps its state.
GdiState* current_gdi() {
    Entry entry;
    Session* s = entry ? &entry.session() : nullptr;
    return s ? &s->gdi() : nullptr;
}

}  // namespace w16
