#include "gdi/icon_draw.h"

#include "gdi/dc.h"
#include "core/session.h"

namespace w16 {

namespace {

// Marks the pixels of `image` (its corner at dx, dy) inside `b` that change the screen.
void mark_ink(Coverage& cover, const IconImage& image, int dx, int dy, const Box& b) {
    const std::vector<std::uint64_t>& rows = image.ink_rows();
    if (rows.empty()) {  // wider than a row of bits
        for (int yy = b.top; yy < b.bottom; ++yy) {
            for (int xx = b.left; xx < b.right; ++xx) {
                size_t i = static_cast<size_t>(yy - dy) * static_cast<size_t>(image.width) +
                           static_cast<size_t>(xx - dx);
                if (!image.and_mask[i] || image.xor_color[i]) cover.mark_pixel(xx, yy);
            }
        }
        return;
    }
    const int lo = b.left - dx, n = b.width();
    const std::uint64_t keep = n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
    for (int yy = b.top; yy < b.bottom; ++yy)
        cover.mark_bits(yy, b.left, (rows[static_cast<size_t>(yy - dy)] >> lo) & keep);
}

}  // namespace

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
    Coverage* cover = dc->cover;
    for_each_clip_box(
        *dc, area,
        [&](const Box& b) {
            for (int yy = b.top; yy < b.bottom; ++yy) {
                const size_t at = static_cast<size_t>(yy - dy) * static_cast<size_t>(image.width);
                std::uint32_t* row = s.row(yy);
                for (int xx = b.left; xx < b.right; ++xx) {
                    size_t i = at + static_cast<size_t>(xx - dx);
                    // Screen = (screen AND mask) XOR colour: a set mask bit with colour 0 leaves
                    // the background, a set bit with a colour inverts those bits of it.
                    std::uint32_t keep = image.and_mask[i] ? 0xFFFFFFu : 0u;
                    row[xx] = ((row[xx] & keep) ^ image.xor_color[i]) & 0xFFFFFFu;
                }
            }
            if (cover) mark_ink(*cover, image, dx, dy, b);
        },
        kCoversInput);
    return true;
}

}  // namespace w16
