// Drawing with pens and brushes, blits and single pixels.
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "gdi/dc.h"
#include "gdi/raster.h"
#include "gdi/syscolor.h"
#include "w16/constants.h"
#include "w16/gdi.h"

namespace w16 {

// Resolves a brush handle against the DC's current background settings. A handle that names no
// brush and a BS_NULL brush both return the default Pattern, so callers that must tell a bad
// handle from a null brush look it up themselves first.
Pattern pattern_of(GdiState& g, const DcObject& dc, WORD brush) {
    Pattern p;
    auto* b = g.table.find<BrushObject>(brush, ObjKind::Brush);
    if (!b || b->style == BS_NULL) return p;
    p.none = false;
    p.fg = to_pixel(b->color);
    if (b->style == BS_HATCHED) {
        // A hatch needs two colours. With bk_mode OPAQUE its gaps take the DC's background colour,
        // otherwise they leave the destination showing.
        p.hatch = b->hatch;
        p.bg = to_pixel(dc.a.bk_color);
        p.bg_opaque = dc.a.bk_mode == OPAQUE;
    }
    return p;
}

// Writes straight into the surface rows without checking bounds, so b has to be clipped before the
// call; paint_pattern and wide_line get their boxes through for_each_clip_box. cover may be null.
void pattern_box(Surface& s, const Box& b, const Pattern& p, std::uint8_t code, Coverage* cover) {
    // With a null brush, a raster operation that needs the pattern draws nothing, while one that
    // ignores it, such as 0x55 (invert), still goes ahead.
    if (p.none && rop3_uses_pattern(code)) return;
    const bool gaps = !p.none && p.hatch >= 0 && !p.bg_opaque;  // some pixels left alone
    // Without gaps the whole box is marked at once. A transparent hatch is marked pixel by pixel
    // in the loop below, so that pixels left alone do not count as covered.
    if (cover && !gaps) cover->mark(b);
    // A plain colour copied over the destination needs no look at the old pixels, so the per-pixel
    // loop is skipped.
    if (p.hatch < 0 && code == kPatCopy) {
        fill_box(s, b, p.fg);
        return;
    }
    for (int y = b.top; y < b.bottom; ++y) {
        std::uint32_t* row = s.row(y);
        for (int x = b.left; x < b.right; ++x) {
            std::uint32_t px = 0;
            // A false result from at() means a gap in a transparent hatch. With no pattern px
            // stays 0, which the operation does not use.
            if (!p.none && !p.at(x, y, px)) continue;
            row[x] = rop3(code, px, 0, row[x]);
            if (gaps && cover) cover->mark_pixel(x, y);
        }
    }
}

}  // namespace w16

using namespace w16;

namespace {

// An API call on a DC: the session entered, the DC found (null when the handle is bad).
struct Ctx {
    explicit Ctx(HDC hdc) : g(call.gdi), dc(g ? find_dc(*g, hdc) : nullptr) {}
    // Has to stay the first member: members are initialised in declaration order, and g and dc are
    // derived from it. It also holds the session entry for as long as the Ctx lives, which is the
    // whole API call.
    GdiCall call;
    GdiState* g;
    DcObject* dc;
    // A non-null dc implies a non-null g, so functions that have tested the Ctx use both without a
    // further check.
    explicit operator bool() const { return dc != nullptr; }
};

// Logical box to device box. Logical coordinates are 16-bit; the sums fit an int.
Box device_box(const DcObject& dc, int l, int t, int r, int b) {
    return {l + dc.origin.x, t + dc.origin.y, r + dc.origin.x, b + dc.origin.y};
}

// Common path of the filled shapes: box is in device coordinates, gets cut to the clip and goes to
// pattern_box part by part. Passing kCoversInput leaves pixel marking to pattern_box, because
// for_each_clip_box would mark hatch gaps as well.
void paint_pattern(Ctx& c, const Box& box, const Pattern& p, std::uint8_t code) {
    Surface& s = surface_of(*c.g, *c.dc);
    for_each_clip_box(
        *c.dc, box, [&](const Box& part) { pattern_box(s, part, p, code, c.dc->cover); },
        kCoversInput);
}

// The pen as a pattern: a solid colour (pens do not hatch).
Pattern pen_pattern(const PenObject& pen) {
    Pattern p;
    p.none = false;
    p.fg = to_pixel(pen.color);
    return p;
}

// Dash patterns of the styled pens, in pixels: on, off, on, off ...
struct Dashes {
    int n;
    int len[6];
};
// Indexed directly by pen style, so the order of the rows has to follow the PS_ values. Entries at
// even positions are drawn runs, those at odd positions gaps.
constexpr Dashes kDashes[] = {
    {0, {}},                  // PS_SOLID
    {2, {18, 6}},             // PS_DASH
    {2, {3, 3}},              // PS_DOT
    {4, {9, 6, 3, 6}},        // PS_DASHDOT
    {6, {9, 3, 3, 3, 3, 3}},  // PS_DASHDOTDOT
};

// A one-pixel line from (x0, y0) to (x1, y1), device coordinates, the end point left out.
void thin_line(Ctx& c, const PenObject& pen, int x0, int y0, int x1, int y1) {
    const std::uint8_t code = rop2_as_rop3(c.dc->a.rop2);
    const std::uint32_t fg = to_pixel(pen.color), bg = to_pixel(c.dc->a.bk_color);
    // This range test also guards the kDashes index, since PS_NULL and PS_INSIDEFRAME lie beyond
    // the table.
    const bool styled = pen.style >= PS_DASH && pen.style <= PS_DASHDOTDOT;
    const bool gaps_opaque = c.dc->a.bk_mode == OPAQUE;
    // Boxes exclude their right and bottom edges, hence the + 1; without it a horizontal or
    // vertical line would have an empty box and vanish.
    Box bounds{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1) + 1, std::max(y0, y1) + 1};
    Surface& s = surface_of(*c.g, *c.dc);
    for_each_clip_box(
        *c.dc, bounds,
        [&](const Box& part) {
            // The walk restarts from (x0, y0) for each clip part and tests pixels against the
            // part, instead of cutting the line first. Cutting would shift the slope's rounding
            // and the dash phase, and the pieces would no longer join up.
            int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
            int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
            int err = dx + dy, x = x0, y = y0;
            int dash = 0, left = styled ? kDashes[pen.style].len[0] : 0;
            // Stops before plotting (x1, y1), so a line of zero length draws nothing.
            while (x != x1 || y != y1) {
                bool on = true;
                if (styled) {
                    on = dash % 2 == 0;
                    // The run advances after the state of the current pixel has been taken. With
                    // PS_DOT left starts at 3: pixels 0 to 2 are drawn, the third brings left to 0
                    // and selects the gap, and pixels 3 to 5 are off.
                    if (--left == 0) {
                        dash = (dash + 1) % kDashes[pen.style].n;
                        left = kDashes[pen.style].len[dash];
                    }
                }
                // Only the writing depends on the part; the dash and error steps go on outside it.
                // Gap pixels are painted in the background colour when the mode is OPAQUE.
                if (x >= part.left && x < part.right && y >= part.top && y < part.bottom &&
                    (on || gaps_opaque)) {
                    std::uint32_t& d = s.row(y)[x];
                    d = rop3(code, on ? fg : bg, 0, d);
                    if (c.dc->cover) c.dc->cover->mark_pixel(x, y);
                }
                // Bresenham step with dx positive and dy negative, so that one error term serves
                // all directions. From (0,0) to (3,1) err starts at 2 and the pixels are (0,0),
                // (1,0) and (2,1); the second step moves in both x and y.
                int e2 = 2 * err;
                if (e2 >= dy) {
                    err += dy;
                    x += sx;
                }
                if (e2 <= dx) {
                    err += dx;
                    y += sy;
                }
            }
        },
        kCoversInput);
}

// A wide line: the hull of the pen's square at both ends, filled scanline by scanline.
void wide_line(Ctx& c, const PenObject& pen, int x0, int y0, int x1, int y1) {
    // The pen's square runs from the point minus h up to, but not including, that plus w. Width 3
    // covers offsets -1 to 1, width 4 covers -2 to 1.
    const int w = pen.width, h = w / 2;
    // Horizontal and vertical lines, and single points, are plain boxes and need no hull.
    if (x0 == x1 || y0 == y1) {
        Box b{std::min(x0, x1) - h, std::min(y0, y1) - h, std::max(x0, x1) - h + w,
              std::max(y0, y1) - h + w};
        // The end point is left out along the line's direction.
        if (x0 == x1 && y0 != y1) (y1 > y0 ? b.bottom : b.top) += (y1 > y0 ? -1 : 1);
        // For a line from x 10 to 20 with width 3 the box spans 9 to 22 and is cut to 21, so the
        // last column is 20. When both ends coincide neither trim applies and the full square is
        // painted.
        if (y0 == y1 && x0 != x1) (x1 > x0 ? b.right : b.left) += (x1 > x0 ? -1 : 1);
        paint_pattern(c, b, pen_pattern(pen), rop2_as_rop3(c.dc->a.rop2));
        return;
    }
    struct P {
        double x, y;
    };
    // The eight corners of the two squares. Filling their hull in one pass touches a pixel once,
    // which matters for operations such as XOR, where squares and body painted separately would
    // cancel where they overlap.
    std::vector<P> pts;
    for (auto [px, py] : {std::pair{x0, y0}, std::pair{x1, y1}}) {
        double l = px - h, t = py - h;
        pts.push_back({l, t});
        pts.push_back({l + w, t});
        pts.push_back({l, t + w});
        pts.push_back({l + w, t + w});
    }
    // The hull construction below depends on this order, by x and then by y.
    std::sort(pts.begin(), pts.end(),
              [](P a, P b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    auto cross = [](P o, P a, P b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    std::vector<P> hull(2 * pts.size());
    size_t k = 0;
    // First chain of the hull, left to right. Popping on a cross product of zero too drops
    // duplicate points and points in the middle of an edge.
    for (const P& p : pts) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0) --k;
        hull[k++] = p;
    }
    // Second chain, right to left, starting from the point before the last. The limit t keeps it
    // from popping points of the first chain.
    for (size_t i = pts.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
        hull[k++] = pts[i];
    }
    // The second chain ends on the starting point again, so that repeated entry is dropped.
    hull.resize(k - 1);
    double ymin = hull[0].y, ymax = hull[0].y;
    for (const P& p : hull) ymin = std::min(ymin, p.y), ymax = std::max(ymax, p.y);
    const Pattern pat = pen_pattern(pen);
    const std::uint8_t code = rop2_as_rop3(c.dc->a.rop2);
    // The corners are whole numbers held as doubles, so these casts lose nothing. The right edge
    // is filled in by the loop below.
    Box bounds{static_cast<int>(std::floor(hull[0].x)), static_cast<int>(ymin), 0,
               static_cast<int>(ymax)};
    bounds.right = bounds.left;
    for (const P& p : hull) {
        bounds.left = std::min(bounds.left, static_cast<int>(std::floor(p.x)));
        bounds.right = std::max(bounds.right, static_cast<int>(std::ceil(p.x)));
    }
    Surface& s = surface_of(*c.g, *c.dc);
    for_each_clip_box(
        *c.dc, bounds,
        [&](const Box& part) {
            for (int y = part.top; y < part.bottom; ++y) {
                // Sampling at the middle of the row means that cy cannot equal a corner's y.
                // Horizontal edges therefore fail the crossing test, and the division by b.y - a.y
                // cannot be by zero.
                double cy = y + 0.5, xl = 1e18, xr = -1e18;
                for (size_t i = 0; i < hull.size(); ++i) {
                    P a = hull[i], b = hull[(i + 1) % hull.size()];
                    if ((a.y <= cy && b.y > cy) || (b.y <= cy && a.y > cy)) {
                        double x = a.x + (cy - a.y) * (b.x - a.x) / (b.y - a.y);
                        xl = std::min(xl, x);
                        xr = std::max(xr, x);
                    }
                }
                if (xl > xr) continue;
                // A pixel belongs to the line when its centre lies from xl up to, but not
                // including, xr. With xl 2.3 and xr 6.5 this gives l = 2 and r = 6, so pixels 2 to
                // 5 are painted.
                int l = std::max(part.left, static_cast<int>(std::ceil(xl - 0.5)));
                int r = std::min(part.right, static_cast<int>(std::ceil(xr - 0.5)));
                if (l < r) pattern_box(s, Box{l, y, r, y + 1}, pat, code, c.dc->cover);
            }
        },
        kCoversInput);
}

// Takes logical coordinates and adds the origin here; thin_line and wide_line expect device
// coordinates. Dash styles take effect only at widths up to 1, because wide_line paints solid.
void line(Ctx& c, int x0, int y0, int x1, int y1) {
    const PenObject* pen = pen_of(*c.g, *c.dc);
    if (!pen || pen->style == PS_NULL) return;
    int ox = c.dc->origin.x, oy = c.dc->origin.y;
    if (pen->width > 1) {
        wide_line(c, *pen, x0 + ox, y0 + oy, x1 + ox, y1 + oy);
    } else {
        thin_line(c, *pen, x0 + ox, y0 + oy, x1 + ox, y1 + oy);
    }
}

}  // namespace

// Returns the old position with x in the low word and y in the high word. A bad DC gives 0, which
// looks the same as an old position of (0, 0).
DWORD MoveTo(HDC hdc, INT x, INT y) {
    Ctx c(hdc);
    if (!c) return 0;
    POINT old = std::exchange(c.dc->a.pos, POINT{x, y});
    return static_cast<DWORD>(MAKELONG(old.x, old.y));
}

// Unlike MoveTo, failure can be told apart from a position at the origin, and previous may be
// null.
BOOL MoveToEx(HDC hdc, INT x, INT y, LPPOINT previous) {
    Ctx c(hdc);
    if (!c) return FALSE;
    POINT old = std::exchange(c.dc->a.pos, POINT{x, y});
    if (previous) *previous = old;
    return TRUE;
}

DWORD GetCurrentPosition(HDC hdc) {
    Ctx c(hdc);
    if (!c) return 0;
    return static_cast<DWORD>(MAKELONG(c.dc->a.pos.x, c.dc->a.pos.y));
}

// The end pixel is left for the next segment, so a chain of thin LineTo calls does not paint a
// joint twice. The position moves even if the pen draws nothing, and stays in logical coordinates.
BOOL LineTo(HDC hdc, INT x, INT y) {
    Ctx c(hdc);
    if (!c) return FALSE;
    line(c, c.dc->a.pos.x, c.dc->a.pos.y, x, y);
    c.dc->a.pos = POINT{x, y};
    return TRUE;
}

// Neither reads nor changes the DC's current position. Dash patterns start afresh at each segment.
BOOL Polyline(HDC hdc, const POINT* points, INT count) {
    Ctx c(hdc);
    if (!c || !points || count < 2) return FALSE;
    for (INT i = 1; i < count; ++i) {
        line(c, points[i - 1].x, points[i - 1].y, points[i].x, points[i].y);
    }
    return TRUE;
}

BOOL Rectangle(HDC hdc, INT left, INT top, INT right, INT bottom) {
    Ctx c(hdc);
    if (!c) return FALSE;
    // The corners may come in either order.
    int l = std::min<int>(left, right), r = std::max<int>(left, right);
    int t = std::min<int>(top, bottom), b = std::max<int>(top, bottom);
    const PenObject* pen = pen_of(*c.g, *c.dc);
    {
        // Nothing of it can reach the clip: done before any other work.
        const int reach = pen ? pen->width : 0;
        // The full pen width is more than the outline can stick out, so this test may let a
        // rectangle through needlessly but does not drop a visible one.
        if (intersect(device_box(*c.dc, l - reach, t - reach, r + reach, b + reach),
                      c.dc->clip_bounds)
                .empty()) {
            return TRUE;
        }
    }
    const Pattern brush = pattern_of(*c.g, *c.dc, c.dc->a.brush);
    const std::uint8_t code = rop2_as_rop3(c.dc->a.rop2);
    if (!pen || pen->style == PS_NULL) {
        // Without a pen the filled area is one pixel narrower and lower than the rectangle.
        paint_pattern(c, device_box(*c.dc, l, t, r - 1, b - 1), brush, code);
        return TRUE;
    }
    const int w = pen->width;
    Box outer, inner;
    // An inside frame keeps the whole pen width within the rectangle, so outer is the rectangle
    // itself.
    if (pen->style == PS_INSIDEFRAME) {
        outer = device_box(*c.dc, l, t, r, b);
        inner = device_box(*c.dc, l + w, t + w, r - w, b - w);
    } else {
        // The pen is centred on the outline that runs through the outermost pixels.
        int h = w / 2;
        // For l = 10, r = 20 and w = 3, outer spans 9 to 21 and inner 12 to 18. The side bands are
        // columns 9 to 11 and 18 to 20, centred on 10 and 19.
        outer = device_box(*c.dc, l - h, t - h, r - 1 - h + w, b - 1 - h + w);
        inner = device_box(*c.dc, l - h + w, t - h + w, r - 1 - h, b - 1 - h);
    }
    if (!inner.empty()) paint_pattern(c, inner, brush, code);
    if (pen->style >= PS_DASH && pen->style <= PS_DASHDOTDOT) {
        int x0 = l + c.dc->origin.x, y0 = t + c.dc->origin.y;
        int x1 = r - 1 + c.dc->origin.x, y1 = b - 1 + c.dc->origin.y;
        if (x1 < x0 || y1 < y0) return TRUE;
        // The four sides run round in a circle, each leaving out its end pixel for the next to
        // start on, so the corners of an ordinary rectangle are painted once.
        thin_line(c, *pen, x0, y0, x1, y0);
        thin_line(c, *pen, x1, y0, x1, y1);
        thin_line(c, *pen, x1, y1, x0, y1);
        thin_line(c, *pen, x0, y1, x0, y0);
        // For a single pixel the four sides above have zero length and draw nothing, so a one-step
        // line paints it.
        if (x0 == x1 && y0 == y1) thin_line(c, *pen, x0, y0, x0 + 1, y0);
        return TRUE;
    }
    const Pattern pp = pen_pattern(*pen);
    // The pen is wide enough to meet itself in the middle: the outer box is all frame.
    if (inner.empty()) {
        paint_pattern(c, outer, pp, code);
        return TRUE;
    }
    // Top and bottom bands take the full width and the side bands just the rows between them. The
    // four do not overlap, so an inverting operation does not undo itself at the corners.
    paint_pattern(c, Box{outer.left, outer.top, outer.right, inner.top}, pp, code);
    paint_pattern(c, Box{outer.left, inner.bottom, outer.right, outer.bottom}, pp, code);
    paint_pattern(c, Box{outer.left, inner.top, inner.left, inner.bottom}, pp, code);
    paint_pattern(c, Box{inner.right, inner.top, outer.right, inner.bottom}, pp, code);
    return TRUE;
}

namespace {
// A brush argument of FillRect and the like: a brush handle, or a system colour index plus one.
WORD brush_arg(HBRUSH brush) {
    WORD h = WORD(brush);
    // COLOR_WINDOW + 1, for example, arrives as 6 and becomes GetSysColorBrush(5). The values 1 to
    // 21 are thus never taken as brush handles.
    if (h >= 1 && h <= 21) return WORD(GetSysColorBrush(static_cast<INT>(h - 1)));
    return h;
}
}  // namespace

INT FillRect(HDC hdc, const RECT* rc, HBRUSH brush) {
    Ctx c(hdc);
    WORD b = brush_arg(brush);
    // Separates a bad handle, which fails, from a null brush, which passes here, paints nothing
    // and returns TRUE.
    if (!c || !rc || !c.g->table.find<BrushObject>(b, ObjKind::Brush)) return FALSE;
    paint_pattern(c, device_box(*c.dc, rc->left, rc->top, rc->right, rc->bottom),
                  pattern_of(*c.g, *c.dc, b), kPatCopy);
    return TRUE;
}

INT FrameRect(HDC hdc, const RECT* rc, HBRUSH brush) {
    Ctx c(hdc);
    WORD b = brush_arg(brush);
    if (!c || !rc || !c.g->table.find<BrushObject>(b, ObjKind::Brush)) return FALSE;
    Box o = device_box(*c.dc, rc->left, rc->top, rc->right, rc->bottom);
    if (o.empty()) return TRUE;
    Pattern p = pattern_of(*c.g, *c.dc, b);
    paint_pattern(c, Box{o.left, o.top, o.right, o.top + 1}, p, kPatCopy);
    // The height tests keep the bands apart: one row high gives just the top, two rows give top
    // and bottom, and from three rows on the sides fill the rows between.
    if (o.height() > 1) paint_pattern(c, Box{o.left, o.bottom - 1, o.right, o.bottom}, p, kPatCopy);
    if (o.height() > 2) {
        paint_pattern(c, Box{o.left, o.top + 1, o.left + 1, o.bottom - 1}, p, kPatCopy);
        if (o.width() > 1) {
            paint_pattern(c, Box{o.right - 1, o.top + 1, o.right, o.bottom - 1}, p, kPatCopy);
        }
    }
    return TRUE;
}

void InvertRect(HDC hdc, const RECT* rc) {
    Ctx c(hdc);
    if (!c || !rc) return;
    // The default Pattern is a mere filler, as this operation works on the destination alone.
    paint_pattern(c, device_box(*c.dc, rc->left, rc->top, rc->right, rc->bottom), Pattern{},
                  0x55);  // DSTINVERT
}

BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH brush) {
    Ctx c(hdc);
    WORD b = brush_arg(brush);
    // The Ctx is tested first because c.g may be null when it is false.
    auto* r = c ? c.g->table.find<RegionObject>(WORD(rgn), ObjKind::Region) : nullptr;
    if (!r || !c.g->table.find<BrushObject>(b, ObjKind::Brush)) return FALSE;
    Pattern p = pattern_of(*c.g, *c.dc, b);
    // The region's boxes are taken as logical coordinates and shifted by the DC origin.
    for (const Box& box : r->region.boxes()) {
        paint_pattern(c, device_box(*c.dc, box.left, box.top, box.right, box.bottom), p, kPatCopy);
    }
    return TRUE;
}

BOOL PatBlt(HDC hdc, INT x, INT y, INT width, INT height, DWORD rop) {
    Ctx c(hdc);
    // The operation's code sits in bits 16 to 23: PATCOPY, 0x00F00021, gives 0xF0.
    auto code = static_cast<std::uint8_t>(rop >> 16);
    if (!c || rop3_uses_source(code)) return FALSE;
    int l = x, t = y, r = x + width, b = y + height;
    // Negative extents reach back from the start: x = 10 with width -4 fills columns 6 to 9.
    if (r < l) std::swap(l, r);
    if (b < t) std::swap(t, b);
    paint_pattern(c, device_box(*c.dc, l, t, r, b), pattern_of(*c.g, *c.dc, c.dc->a.brush), code);
    return TRUE;
}

BOOL StretchBlt(HDC dest, INT x, INT y, INT width, INT height, HDC src, INT sx, INT sy, INT swidth,
                INT sheight, DWORD rop) {
    Ctx c(dest);
    if (!c) return FALSE;
    auto code = static_cast<std::uint8_t>(rop >> 16);
    const bool uses_src = rop3_uses_source(code);
    DcObject* sdc = src ? find_dc(*c.g, src) : nullptr;
    // A source DC is required only if the operation reads it, so src may be null for pattern or
    // destination operations.
    if (uses_src && !sdc) return FALSE;
    if (width == 0 || height == 0) return TRUE;
    if (uses_src && (swidth == 0 || sheight == 0)) return TRUE;
    // Source extents mean nothing here; copying the destination's makes both flips come out false.
    if (!uses_src) {
        swidth = width;
        sheight = height;
    }
    const Pattern pat = pattern_of(*c.g, *c.dc, c.dc->a.brush);
    if (pat.none && rop3_uses_pattern(code)) return TRUE;

    // Normalised rectangles; a sign difference between the two extents mirrors that axis.
    const bool flip_x = (width < 0) != (swidth < 0), flip_y = (height < 0) != (sheight < 0);
    const int dw = std::abs(width), dh = std::abs(height);
    const int sw = std::abs(swidth), sh = std::abs(sheight);
    // With a negative width x is the rightmost column: x = 10 and width -4 give dl = 7, covering
    // columns 7 to 10.
    const int dl = (width < 0 ? x + width + 1 : x) + c.dc->origin.x;
    const int dt = (height < 0 ? y + height + 1 : y) + c.dc->origin.y;
    int sl = swidth < 0 ? sx + swidth + 1 : sx, st = sheight < 0 ? sy + sheight + 1 : sy;

    Surface& ds = surface_of(*c.g, *c.dc);
    const Surface* ss = nullptr;
    // Declared out here because ss may point to it until the drawing below has finished.
    Surface copy;
    if (uses_src) {
        sl += sdc->origin.x;
        st += sdc->origin.y;
        ss = &surface_of(*c.g, *sdc);
        // Without the snapshot an overlapping copy, as in scrolling, would read pixels it had
        // already overwritten.
        if (ss == &ds) {
            // Copying within one surface: read from a snapshot of the source rectangle.
            Box sb = intersect(Box{sl, st, sl + sw, st + sh}, Box{0, 0, ds.width, ds.height});
            if (sb.empty()) return TRUE;
            copy = Surface(sb.width(), sb.height());
            for (int yy = sb.top; yy < sb.bottom; ++yy) {
                std::copy(ds.row(yy) + sb.left, ds.row(yy) + sb.right, copy.row(yy - sb.top));
            }
            // Makes the source start relative to the snapshot. With sl = 30 it becomes 0; with sl
            // = -5 the snapshot starts at 0 and sl stays -5, so the missing columns are caught by
            // the range test below.
            sl -= sb.left;
            st -= sb.top;
            ss = &copy;
        }
    }
    // Nearest pixel: destination pixel i takes source pixel floor((i + 1/2) * s / d).
    auto map = [](int i, int d, int s, bool flip) {
        // Shrinking 4 source pixels to 2 takes pixels 1 and 3, or 3 and 1 when flipped. With equal
        // extents the result is k itself. The 64-bit constants keep the product from overflowing.
        int k = flip ? d - 1 - i : i;
        return static_cast<int>((2LL * k + 1) * s / (2LL * d));
    };
    std::vector<int> xs;
    for_each_clip_box(*c.dc, Box{dl, dt, dl + dw, dt + dh}, [&](const Box& part) {
        xs.resize(static_cast<size_t>(part.width()));
        for (int i = part.left; i < part.right; ++i) {
            // Columns are mapped once per clip part and reused for its rows.
            xs[static_cast<size_t>(i - part.left)] = sl + map(i - dl, dw, sw, flip_x);
        }
        for (int yy = part.top; yy < part.bottom; ++yy) {
            std::uint32_t* drow = ds.row(yy);
            const std::uint32_t* srow = nullptr;
            if (ss) {
                int sy_ = st + map(yy - dt, dh, sh, flip_y);
                // Destination pixels whose source lies outside its surface keep their old value,
                // here by row and below by column.
                if (sy_ < 0 || sy_ >= ss->height) continue;
                srow = ss->row(sy_);
            }
            for (int i = part.left; i < part.right; ++i) {
                std::uint32_t s = 0;
                if (srow) {
                    int sx_ = xs[static_cast<size_t>(i - part.left)];
                    if (sx_ < 0 || sx_ >= ss->width) continue;
                    s = srow[sx_];
                }
                if (code == kSrcCopy) {
                    drow[i] = s;
                    continue;
                }
                std::uint32_t p = 0;
                // A gap in a transparent hatch protects the destination only when the operation
                // uses the pattern.
                if (!pat.none && !pat.at(i, yy, p) && rop3_uses_pattern(code)) continue;
                drow[i] = rop3(code, p, s, drow[i]);
            }
        }
    });
    return TRUE;
}

// Equal extents make the mapping one to one, and a negative width or height applies to both sides,
// so nothing is mirrored.
BOOL BitBlt(HDC dest, INT x, INT y, INT width, INT height, HDC src, INT sx, INT sy, DWORD rop) {
    return StretchBlt(dest, x, y, width, height, src, sx, sy, width, height, rop);
}

COLORREF SetPixel(HDC hdc, INT x, INT y, COLORREF color) {
    Ctx c(hdc);
    if (!c) return CLR_INVALID;
    int dx = x + c.dc->origin.x, dy = y + c.dc->origin.y;
    // Tested up front because for_each_clip_box does not report whether it drew. The drawing still
    // goes through it, so that the display learns of the change.
    if (!c.dc->clip.contains(dx, dy)) return CLR_INVALID;
    Surface& s = surface_of(*c.g, *c.dc);
    for_each_clip_box(*c.dc, Box{dx, dy, dx + 1, dy + 1},
                      [&](const Box&) { s.row(dy)[dx] = to_pixel(color); });
    // The colour asked for without its high byte, not a value read back from the surface.
    return color & 0xFFFFFFu;
}

COLORREF GetPixel(HDC hdc, INT x, INT y) {
    Ctx c(hdc);
    if (!c) return CLR_INVALID;
    int dx = x + c.dc->origin.x, dy = y + c.dc->origin.y;
    // The clip limits reading too: a pixel outside it gives CLR_INVALID, as with a bad DC.
    if (!c.dc->clip.contains(dx, dy)) return CLR_INVALID;
    return to_colorref(surface_of(*c.g, *c.dc).at(dx, dy));
}
