// Screen DCs for the window manager, the wallpaper, and the framebuffer for the display.
#include "gdi/screen_dc.h"

#include <algorithm>
#include <utility>
#include <cstring>

#include "gdi/bmp.h"
#include "gdi/dc.h"
#include "gdi/raster.h"
#include "gdi/syscolor.h"
#include "gdi/wallpaper.h"
#include "gdi/win_ini.h"
#include "core/session.h"

namespace w16 {

namespace {

// Null for a memory DC as well as for a bad handle, so the functions below refuse both.
DcObject* find_screen_dc(GdiState& g, HDC hdc) {
    DcObject* dc = find_dc(g, hdc);
    return dc && dc->type == DcObject::Type::Screen ? dc : nullptr;
}

// Starting from a fresh Wallpaper drops the old picture and strip on a reload. `loaded` is set
// before anything can fail, so a missing or unreadable file is not tried again at every paint; the
// image then stays empty and paint_paper fills with the background colour.
void load_wallpaper(Session& s, Wallpaper& w) {
    w = Wallpaper{};
    w.loaded = true;
    std::string bg = win_ini_string(s, "colors", "Background", "");
    if (auto c = parse_rgb(bg)) w.background = *c;
    w.tile = std::atoi(win_ini_string(s, "Desktop", "TileWallpaper", "0").c_str()) != 0;
    std::string name = win_ini_string(s, "Desktop", "Wallpaper", "");
    if (name.empty() || name == "(None)" || name == "(none)") return;
    std::filesystem::path file = dos_to_host(s, name);
    if (file.empty()) {
        s.log("wallpaper " + name + " not found; the desktop has its background colour");
        return;
    }
    w.image = read_bmp(file);
    if (!w.image) {
        s.log("wallpaper " + name + " is not a bitmap this system reads");
        return;
    }
    const Surface& img = *w.image;
    // The strip is one tile height of repeated picture, wide enough for a screen-wide row to start
    // at any column of a tile. With a 640 pixel screen and a 32 pixel picture it is 672 wide, and
    // the worst start, 31, needs 671. Above 8388608 pixels no strip is made and copy_picture goes
    // tile by tile.
    const long long sw = s.gdi().screen.width + img.width;
    if (w.tile && sw * img.height <= 8LL * 1024 * 1024) {
        w.strip = Surface(static_cast<int>(sw), img.height);
        for (int y = 0; y < img.height; ++y) {
            for (int x = 0; x < w.strip.width; ++x) w.strip.row(y)[x] = img.row(y)[x % img.width];
        }
    }
}

// Copies the pixels of `img` that fall into `b`, with the picture's top-left at (ix, iy); tiled
// pictures repeat in both directions.
void copy_picture(Surface& s, const Box& b, const Surface& img, int ix, int iy, bool tile,
                  const Surface* strip = nullptr) {
    for (int y = b.top; y < b.bottom; ++y) {
        int sy = y - iy;
        // C++ remainders keep the sign, so the height is added and the remainder taken again: for
        // sy -3 and height 32, -3 becomes 29.
        if (tile) sy = ((sy % img.height) + img.height) % img.height;
        // Only an untiled picture can fail this test; its rows outside the picture leave the
        // destination alone.
        if (sy < 0 || sy >= img.height) continue;
        const std::uint32_t* src = img.row(sy);
        std::uint32_t* dst = s.row(y);
        if (!tile) {
            int l = std::max(b.left, ix), r = std::min(b.right, ix + img.width);
            if (l < r) std::memcpy(dst + l, src + (l - ix), sizeof(std::uint32_t) * (r - l));
            continue;
        }
        int x = b.left;
        int sx = ((x - ix) % img.width + img.width) % img.width;
        // One copy does the whole row when the strip reaches far enough from sx; a strip that was
        // never built is too narrow, and the loop below takes over.
        if (strip && sx + b.width() <= strip->width) {
            std::memcpy(dst + x, strip->row(sy) + sx, sizeof(std::uint32_t) * b.width());
            continue;
        }
        // The first piece may start inside a tile, the later ones start at column 0. A 70 pixel
        // row with sx 29 and a 32 pixel picture is copied as 3, 32, 32 and 3.
        while (x < b.right) {
            int n = std::min(img.width - sx, b.right - x);
            std::memcpy(dst + x, src + sx, sizeof(std::uint32_t) * n);
            x += n;
            sx = 0;
        }
    }
}

}  // namespace

// `origin` and `clip` come in the coordinates of screen_place() and are stored relative to the
// screen's corner: with the screen at (-1280, 0), an origin of (100, 50) becomes (1380, 50). Null
// when the handle table is full.
HDC open_screen_dc(Session& session, HWND owner, POINT origin, const Region& clip) {
    GdiState& g = session.gdi();
    auto dc = std::make_unique<DcObject>();
    dc->type = DcObject::Type::Screen;
    dc->owner = owner;
    dc->origin = POINT{static_cast<INT>(origin.x - g.screen_origin.x),
                       static_cast<INT>(origin.y - g.screen_origin.y)};
    dc->base_clip = clip;
    dc->base_clip.offset(-g.screen_origin.x, -g.screen_origin.y);
    // With no draws_on_desktop callback set, each screen DC marks the coverage; otherwise the
    // callback decides by owner.
    if (g.cover.kept() && (!g.draws_on_desktop || g.draws_on_desktop(owner))) dc->cover = &g.cover;
    // The table takes ownership in add, but the object itself stays put, so this pointer serves
    // for the setup that follows.
    DcObject* raw = dc.get();
    WORD h = g.table.add(std::move(dc));
    if (!h) return nullptr;
    new_dc_attrs(g, *raw);
    update_clip(g, *raw);
    g.screen_dcs.push_back(h);
    return HDC(h);
}

// The pending boxes live in the DC, so they are flushed before remove destroys it. The handle also
// leaves screen_dcs, which the dirty and placement loops walk.
bool close_screen_dc(Session& session, HDC hdc) {
    GdiState& g = session.gdi();
    DcObject* dc = find_screen_dc(g, hdc);
    if (!dc) return false;
    flush_dirty(g, *dc);
    release_dc_objects(g, *dc);
    std::erase(g.screen_dcs, WORD(hdc));
    g.table.remove(WORD(hdc));
    return true;
}

bool set_screen_dc_clip(Session& session, HDC hdc, POINT origin, const Region& clip) {
    GdiState& g = session.gdi();
    DcObject* dc = find_screen_dc(g, hdc);
    if (!dc) return false;
    // The pending boxes belong to drawing done under the old origin and clip, so they are handed
    // over before either changes.
    flush_dirty(g, *dc);
    dc->origin = POINT{static_cast<INT>(origin.x - g.screen_origin.x),
                       static_cast<INT>(origin.y - g.screen_origin.y)};
    dc->base_clip = clip;
    dc->base_clip.offset(-g.screen_origin.x, -g.screen_origin.y);
    update_clip(g, *dc);
    return true;
}

HWND screen_dc_owner(Session& session, HDC hdc) {
    DcObject* dc = find_screen_dc(session.gdi(), hdc);
    return dc ? dc->owner : nullptr;
}

// Reads the settings and the picture again at once; nothing is repainted here.
void reload_wallpaper(Session& session) {
    load_wallpaper(session, *session.gdi().wallpaper);
}

namespace {

// Paints the wallpaper into box `b` of `s`, the screen's corner at sx, sy of it.
void paint_paper(GdiState& g, Surface& s, const Box& b, int sx, int sy) {
    const Wallpaper& w = *g.wallpaper;
    const std::uint32_t bg = to_pixel(w.background);
    if (!w.image) {
        fill_box(s, b, bg);
        return;
    }
    const Surface& img = *w.image;
    if (w.tile) {
        copy_picture(s, b, img, sx, sy, true, &w.strip);
        return;
    }
    // Negative when the picture is wider than the screen: 800 on 640 gives -80, which cuts 80
    // columns from each side.
    const int ix = sx + (g.screen.width - img.width) / 2;
    const int iy = sy + (g.screen.height - img.height) / 2;
    const Box pic = intersect(b, Box{ix, iy, ix + img.width, iy + img.height});
    if (pic.empty()) {
        fill_box(s, b, bg);
        return;
    }
    // The bands above and below span the whole box, those at the sides only the picture's height,
    // so no pixel is filled twice. fill_box ignores the empty ones.
    fill_box(s, Box{b.left, b.top, b.right, pic.top}, bg);
    fill_box(s, Box{b.left, pic.bottom, b.right, b.bottom}, bg);
    fill_box(s, Box{b.left, pic.top, pic.left, pic.bottom}, bg);
    fill_box(s, Box{pic.right, pic.top, b.right, pic.bottom}, bg);
    copy_picture(s, pic, img, ix, iy, false);
}

}  // namespace

void paint_wallpaper(Session& session, HDC hdc) {
    GdiState& g = session.gdi();
    DcObject* dc = find_dc(g, hdc);
    if (!dc) return;
    Wallpaper& w = *g.wallpaper;
    if (!w.loaded) load_wallpaper(session, w);
    Surface& s = surface_of(g, *dc);
    // The picture lies on the screen: tiles start at the screen's corner, a centred picture in
    // the middle of the screen, whatever part of it this DC shows.
    const int sx = dc->origin.x, sy = dc->origin.y;
    // Halving the limits keeps the width within an int: 1073741823 + 1073741824 is exactly
    // INT32_MAX.
    const Box all{INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2};
    // The erase uncovers what it paints, and covers nothing itself. Where the desktop's
    // coverage is kept, the display shows a desktop of its own in what is uncovered: the erase
    // paints nothing then, and the screen's pixels are touched only where something covers
    // them (screen_picture shows the wallpaper in the rest).
    Coverage* cover = std::exchange(dc->cover, nullptr);
    for_each_clip_box(*dc, all, [&](const Box& b) {
        if (!cover) paint_paper(g, s, b, sx, sy);
    });
    // Put back before uncover, so that later drawing through this DC marks the coverage again.
    dc->cover = cover;
    if (cover) cover->uncover(dc->clip, true);
}

Coverage& desktop_coverage(Session& session) {
    return session.gdi().cover;
}

const Surface& screen(Session& session) {
    return session.gdi().screen;
}

// Puts together what a viewer sees: the screen's pixels, with the wallpaper wherever the coverage
// reports a pixel stale. Without coverage the surface already holds the wallpaper and is returned
// as it is.
Surface screen_picture(Session& session) {
    GdiState& g = session.gdi();
    Surface out(g.screen);
    if (!g.cover.kept()) return out;
    if (!g.wallpaper->loaded) load_wallpaper(session, *g.wallpaper);
    Surface paper(out.width, out.height);
    paint_paper(g, paper, Box{0, 0, out.width, out.height}, 0, 0);
    // The smaller of both sizes keeps the lookups inside the coverage and the picture alike.
    const int w = std::min(out.width, g.cover.width()), h = std::min(out.height, g.cover.height());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (g.cover.stale(x, y)) out.row(y)[x] = paper.row(y)[x];
    return out;
}

POINT screen_origin(Session& session) {
    return session.gdi().screen_origin;
}

// Follows a change of the monitor's place. Open screen DCs keep their handles and their position
// on the desktop; only their device coordinates shift.
void place_screen(Session& session) {
    GdiState& g = session.gdi();
    const MonitorPlace& p = session.screen_place();
    const POINT origin{static_cast<INT>(p.left), static_cast<INT>(p.top)};
    const int width = std::max(1, p.right - p.left), height = std::max(1, p.bottom - p.top);
    if (origin.x == g.screen_origin.x && origin.y == g.screen_origin.y && width == g.screen.width &&
        height == g.screen.height)
        return;
    // g.dirty is replaced below, but the flush still matters: boxes left in the DCs would later
    // join the new dirty region in old coordinates.
    for (WORD h : g.screen_dcs) {
        if (DcObject* dc = find_dc(g, HDC(h))) flush_dirty(g, *dc);
    }
    // Old corner minus new: when the screen moves from x 0 to x 100, dx is -100 and a DC at device
    // x 300 goes to 200.
    const int dx = g.screen_origin.x - origin.x, dy = g.screen_origin.y - origin.y;
    g.screen_origin = origin;
    g.screen = screen_surface(session.options(), width, height);
    if (g.cover.kept()) g.cover.resize(width, height);
    // The new surface has not been painted yet, so all of it counts as changed.
    g.dirty = Region(Box{0, 0, width, height});
    for (WORD h : g.screen_dcs) {
        DcObject* dc = find_dc(g, HDC(h));
        if (!dc) continue;
        dc->origin =
            POINT{static_cast<INT>(dc->origin.x + dx), static_cast<INT>(dc->origin.y + dy)};
        dc->base_clip.offset(dx, dy);
        update_clip(g, *dc);
    }
    // A tiled picture's strip is as wide as the screen.
    if (g.wallpaper->loaded) reload_wallpaper(session);
}

// Looks at the collected region and at boxes still waiting in the DCs, without flushing, so
// take_dirty still finds them all.
bool screen_drawn(Session& session) {
    GdiState& g = session.gdi();
    if (!g.dirty.empty()) return true;
    for (WORD h : g.screen_dcs) {
        if (DcObject* dc = find_dc(g, HDC(h)); dc && !dc->pending_dirty.empty()) return true;
    }
    return false;
}

// Gathers the DCs' pending boxes first, then hands the region over and leaves an empty one: a
// second call with no drawing in between returns nothing. The result is relative to the screen's
// corner.
Region take_dirty(Session& session) {
    GdiState& g = session.gdi();
    for (WORD h : g.screen_dcs) {
        if (DcObject* dc = find_dc(g, HDC(h))) flush_dirty(g, *dc);
    }
    Region out = std::move(g.dirty);
    g.dirty = Region();
    return out;
}

}  // namespace w16
