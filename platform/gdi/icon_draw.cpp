#include "gdi/icon_draw.h"

#include "gdi/dc.h"
#include "core/session.h"
#include "user/icon.h"
#include "w16/gdi.h"

namespace w16 {

bool draw_icon_image(Session& session, HDC hdc, int x, int y, const IconImage& image) {
    GdiState& g = session.gdi();
    DcObject* dc = find_dc(g, hdc);
    if (!dc) return false;
    const size_t n = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
    if (image.width <= 0 || image.height <= 0 || image.and_mask.size() < n ||
        image.xor_color.size() < n) {
        return false;
    }
    const int dx = x + dc->origin.x, dy = y + dc->origin.y;
    Surface& s = surface_of(g, *dc);
    // Only the part of the square that changes anything is drawn.
    const IconImage::InkBox& ink = image.ink();
    if (ink.right <= ink.left) return true;
    const Box area{dx + ink.left, dy + ink.top, dx + ink.right, dy + ink.bottom};
    for_each_clip_box(*dc, area, [&](const Box& b) {
        for (int yy = b.top; yy < b.bottom; ++yy) {
            const size_t at = static_cast<size_t>(yy - dy) * static_cast<size_t>(image.width);
            std::uint32_t* row = s.row(yy);
            for (int xx = b.left; xx < b.right; ++xx) {
                size_t i = at + static_cast<size_t>(xx - dx);
                // Screen = (screen AND mask) XOR colour: a set mask bit with colour 0 leaves the
                // background, a set bit with a colour inverts those bits of it.
                std::uint32_t keep = image.and_mask[i] ? 0xFFFFFFu : 0u;
                row[xx] = ((row[xx] & keep) ^ image.xor_color[i]) & 0xFFFFFFu;
            }
        }
    });
    return true;
}

}  // namespace w16

BOOL DrawIcon(HDC hdc, INT x, INT y, HICON icon) {
    w16::GdiCall call;
    w16::Session* s = call.gdi ? &call.entry.session() : nullptr;
    if (!s || !w16::find_dc(s->gdi(), hdc)) return FALSE;
    const w16::IconImage* image = w16::find_icon_image(*s, icon);
    if (!image) return FALSE;
    return w16::draw_icon_image(*s, hdc, x, y, *image) ? TRUE : FALSE;
}
