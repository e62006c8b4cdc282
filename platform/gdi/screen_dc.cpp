// Placeholder until the GDI family lands: DCs exist as numbers only and draw nothing.
#include "gdi/screen_dc.h"

namespace w16 {

namespace {
WORD g_next_dc = 1;
}

HDC open_screen_dc(Session&, HWND, POINT, const Region&) { return HDC(g_next_dc++); }
bool close_screen_dc(Session&, HDC hdc) { return static_cast<bool>(hdc); }
void paint_wallpaper(Session&, HDC) {}

}  // namespace w16
