// Device contexts: memory DCs, object selection, attributes, SaveDC/RestoreDC, device caps.
#include <cstring>
#include <new>
#include <utility>

#include "gdi/dc.h"
#include "gdi/font.h"
#include "core/session.h"
#include "w16/constants.h"
#include "w16/gdi.h"

namespace w16 {

namespace {

// Counts one more holder of an object. Stock objects are not counted, so they can sit in many DCs
// at once, and a handle that is not in the table is passed over.
void retain(GdiState& g, WORD h) {
    if (GdiObject* o = g.table.find(h); o && !o->stock) ++o->selected;
}

// Undoes one retain. When the last holder of a bitmap lets go, its dc field is cleared too, which
// is what lets another memory DC select it.
void release(GdiState& g, WORD h) {
    GdiObject* o = g.table.find(h);
    if (!o || o->stock) return;
    if (o->selected > 0) --o->selected;
    if (o->kind == ObjKind::Bitmap && o->selected == 0) static_cast<BitmapObject*>(o)->dc = 0;
}

// A set of attributes holds its four objects once each. The current set of a DC and each saved
// copy count separately, so every copy made needs this call and every copy dropped needs
// release_attrs.
void retain_attrs(GdiState& g, const DcAttrs& a) {
    for (WORD h : {a.pen, a.brush, a.font, a.bitmap}) retain(g, h);
}

void release_attrs(GdiState& g, const DcAttrs& a) {
    for (WORD h : {a.pen, a.brush, a.font, a.bitmap}) release(g, h);
}

// Replaces one selected object, keeping the selection counts right.
WORD swap_selected(GdiState& g, WORD& slot, WORD h) {
    WORD old = slot;
    // Selecting what is already there changes no count, and a bitmap keeps its owner.
    if (old == h) return old;
    retain(g, h);
    slot = h;
    release(g, old);
    return old;
}

// Classifies by the number of rectangles: none, one, or more than one.
INT region_type(const Region& r) {
    if (r.empty()) return NULLREGION;
    return r.boxes().size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

}  // namespace

// Moves the boxes a screen DC has gathered into the shared dirty region, cut to the DC's clip. It
// has to run while the clip the drawing was done under is still in place. Drawing by a DC that
// does not count as cover also ends the stale state of the desktop pixels it touched.
void flush_dirty(GdiState& g, DcObject& dc) {
    if (dc.type != DcObject::Type::Screen || dc.pending_dirty.empty()) return;
    Region r;
    for (const Box& b : dc.pending_dirty) r.unite(b);
    r.intersect(dc.clip);
    if (g.cover.kept() && !dc.cover) g.cover.drawn_over(r);
    g.dirty.unite(r);
    dc.pending_dirty.clear();
}

// Rebuilds the effective clip from its parts: the visible region of a screen DC or the whole
// bitmap of a memory DC, narrowed by the program's own clip. Call it after a change to the base
// clip, the origin, the user clip or the selected bitmap, since clip and clip_bounds are stored
// results.
void update_clip(GdiState& g, DcObject& dc) {
    // Comes first because the pending boxes must be cut by the old clip, not by the one built
    // below.
    flush_dirty(g, dc);
    if (dc.type == DcObject::Type::Screen) {
        dc.clip = dc.base_clip;
        dc.clip.intersect(Box{0, 0, g.screen.width, g.screen.height});
    } else {
        Surface& s = surface_of(g, dc);
        dc.clip = Region(Box{0, 0, s.width, s.height});
    }
    if (dc.a.user_clip) {
        // The user clip is in logical coordinates and the result in device ones: with the origin
        // at x = 100, a clip of 0..10 becomes 100..110. The shift is done on a copy, so repeated
        // calls do not add up.
        Region u = *dc.a.user_clip;
        u.offset(dc.origin.x, dc.origin.y);
        dc.clip.intersect(u);
    }
    dc.clip_bounds = dc.clip.bounds();
}

// Starts a DC with stock objects, which need no retain. The old attributes are overwritten without
// a release, so a DC that holds counted objects must go through release_dc_objects first.
DcObject& new_dc_attrs(GdiState& g, DcObject& dc) {
    dc.a = DcAttrs{};
    dc.a.pen = g.stock[BLACK_PEN];
    dc.a.brush = g.stock[WHITE_BRUSH];
    dc.a.font = g.stock[SYSTEM_FONT];
    dc.a.bitmap = dc.type == DcObject::Type::Memory ? g.stock_bitmap : 0;
    return dc;
}

// Drops the holds of the saved states as well as the current one. Without this, objects left in a
// SaveDC level would keep their count and DeleteObject would go on refusing them.
void release_dc_objects(GdiState& g, DcObject& dc) {
    for (const DcAttrs& a : dc.saved) release_attrs(g, a);
    dc.saved.clear();
    release_attrs(g, dc.a);
    dc.a = DcAttrs{};
}

}  // namespace w16

using namespace w16;

HGDIOBJ GetStockObject(INT index) {
    // call.gdi can be null, so it is tested before use and the call then returns its failure
    // value.
    GdiCall call;
    GdiState* g = call.gdi;
    if (!g || index < 0 || index >= static_cast<INT>(g->stock.size())) return nullptr;
    return HGDIOBJ(g->stock[static_cast<size_t>(index)]);
}

// The DC passed in is only checked, and may be null; nothing is copied from it.
HDC CreateCompatibleDC(HDC hdc) {
    GdiCall call;
    GdiState* g = call.gdi;
    if (!g || (hdc && !find_dc(*g, hdc))) return nullptr;
    auto dc = std::make_unique<DcObject>();
    dc->type = DcObject::Type::Memory;
    // The table takes over ownership in the next step, so the plain pointer is kept to finish
    // setting up the object.
    DcObject* raw = dc.get();
    WORD h = g->table.add(std::move(dc));
    if (!h) return nullptr;
    // The attributes come before the clip, because the clip of a memory DC is the rectangle of its
    // surface.
    new_dc_attrs(*g, *raw);
    update_clip(*g, *raw);
    return HDC(h);
}

BOOL DeleteDC(HDC hdc) {
    GdiCall call;
    GdiState* g = call.gdi;
    DcObject* dc = g ? find_dc(*g, hdc) : nullptr;
    // A screen DC belongs to the window manager and goes back through ReleaseDC or EndPaint.
    if (!dc || dc->type != DcObject::Type::Memory) return FALSE;
    // The holds are given back while the DC still exists; its objects can then be deleted or
    // selected elsewhere.
    release_dc_objects(*g, *dc);
    g->table.remove(WORD(hdc));
    return TRUE;
}

// Puts an object in the slot for its kind and returns the handle that was there, which the caller
// needs to put it back later. A region is the exception: it is copied into the clip, and the
// result is a region type in the form of a handle.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj) {
    GdiCall call;
    GdiState* g = call.gdi;
    DcObject* dc = g ? find_dc(*g, hdc) : nullptr;
    GdiObject* o = dc ? g->table.find(WORD(obj)) : nullptr;
    if (!o) return nullptr;
    WORD h = WORD(obj);
    switch (o->kind) {
        case ObjKind::Pen:
            return HGDIOBJ(swap_selected(*g, dc->a.pen, h));
        case ObjKind::Brush:
            return HGDIOBJ(swap_selected(*g, dc->a.brush, h));
        case ObjKind::Font:
            return HGDIOBJ(swap_selected(*g, dc->a.font, h));
        case ObjKind::Bitmap: {
            auto* bm = static_cast<BitmapObject*>(o);
            // Only a memory DC holds a bitmap, and a bitmap sits in one DC at a time.
            if (dc->type != DcObject::Type::Memory) return nullptr;
            if (!bm->stock && bm->dc && bm->dc != dc->handle) return nullptr;
            // The swap may clear the owner of the old bitmap, then the new one gets this DC as its
            // owner. The clip is rebuilt last, as the new bitmap can have another size. Stock
            // bitmaps get no owner, so several DCs may hold one.
            WORD old = swap_selected(*g, dc->a.bitmap, h);
            if (!bm->stock) bm->dc = dc->handle;
            update_clip(*g, *dc);
            return HGDIOBJ(old);
        }
        case ObjKind::Region:
            return HGDIOBJ(SelectClipRgn(hdc, HRGN(obj)));
        case ObjKind::Dc:
            return nullptr;
    }
    return nullptr;
}

// Saved DC states count as holders too, so an object can be refused although no DC draws with it
// at the moment. Regions are copied on selection and are not held this way.
BOOL DeleteObject(HGDIOBJ obj) {
    GdiCall call;
    GdiState* g = call.gdi;
    GdiObject* o = g ? g->table.find(WORD(obj)) : nullptr;
    if (!o || o->kind == ObjKind::Dc) return FALSE;
    if (o->stock) return TRUE;  // deleting a stock object is harmless and does nothing
    // An object still selected into a DC stays: the DC would draw with freed memory.
    if (o->selected > 0) return FALSE;
    g->table.remove(WORD(obj));
    return TRUE;
}

INT GetObject(HGDIOBJ obj, INT size, LPVOID buffer) {
    GdiCall call;
    GdiState* g = call.gdi;
    GdiObject* o = g ? g->table.find(WORD(obj)) : nullptr;
    if (!o || size < 0) return 0;
    // With no buffer the answer is the size needed. Otherwise at most `size` bytes are written, so
    // a short buffer gets the front part of the structure and the count says how much.
    auto copy = [&](const auto& value) -> INT {
        if (!buffer) return static_cast<INT>(sizeof(value));
        size_t n = std::min(sizeof(value), static_cast<size_t>(size));
        std::memcpy(buffer, &value, n);
        return static_cast<INT>(n);
    };
    switch (o->kind) {
        case ObjKind::Pen: {
            auto* p = static_cast<PenObject*>(o);
            LOGPEN lp{};
            lp.lopnStyle = p->style;
            // This is the width the pen draws with, not the one asked for: a pen created with
            // width 0 reports 1.
            lp.lopnWidth.x = static_cast<INT>(p->width);
            lp.lopnColor = p->color;
            return copy(lp);
        }
        case ObjKind::Brush: {
            auto* b = static_cast<BrushObject*>(o);
            LOGBRUSH lb{};
            lb.lbStyle = b->style;
            lb.lbColor = b->color;
            lb.lbHatch = static_cast<INT>(b->hatch);
            return copy(lb);
        }
        case ObjKind::Font:
            return copy(static_cast<FontObject*>(o)->lf);
        case ObjKind::Bitmap: {
            auto* b = static_cast<BitmapObject*>(o);
            BITMAP bm{};
            bm.bmWidth = static_cast<INT>(b->surface.width);
            bm.bmHeight = static_cast<INT>(b->surface.height);
            bm.bmWidthBytes = static_cast<INT>(b->surface.width * 4);
            bm.bmPlanes = 1;
            bm.bmBitsPixel = static_cast<BYTE>(b->bits_pixel);
            return copy(bm);
        }
        case ObjKind::Region:
        case ObjKind::Dc:
            return 0;
    }
    return 0;
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
    GdiCall call;
    GdiState* g = call.gdi;
    if (!g || !lb) return nullptr;
    // No object is made for a null brush. The caller gets the shared stock handle, and deleting it
    // later succeeds without effect.
    if (lb->lbStyle == BS_NULL) return HBRUSH(g->stock[NULL_BRUSH]);
    if (lb->lbStyle != BS_SOLID && lb->lbStyle != BS_HATCHED) return nullptr;
    // The hatch value matters, and is checked, only for a hatched brush.
    if (lb->lbStyle == BS_HATCHED && (lb->lbHatch < HS_HORIZONTAL || lb->lbHatch > HS_DIAGCROSS)) {
        return nullptr;
    }
    auto b = std::make_unique<BrushObject>();
    b->style = lb->lbStyle;
    b->color = lb->lbColor;
    b->hatch = lb->lbHatch;
    return HBRUSH(g->table.add(std::move(b)));
}

HBRUSH CreateSolidBrush(COLORREF color) {
    LOGBRUSH lb{BS_SOLID, color, 0};
    return CreateBrushIndirect(&lb);
}

HBRUSH CreateHatchBrush(INT style, COLORREF color) {
    LOGBRUSH lb{BS_HATCHED, color, style};
    return CreateBrushIndirect(&lb);
}

HPEN CreatePenIndirect(const LOGPEN* lp) {
    GdiCall call;
    GdiState* g = call.gdi;
    if (!g || !lp || lp->lopnStyle > PS_INSIDEFRAME) return nullptr;
    auto p = std::make_unique<PenObject>();
    p->style = lp->lopnStyle;
    // Width 0 draws one pixel wide, as 1 does; styled pens are always one pixel wide.
    p->width = std::max(1, static_cast<int>(lp->lopnWidth.x));
    if (p->style >= PS_DASH && p->style <= PS_DASHDOTDOT) p->width = 1;
    p->color = lp->lopnColor;
    return HPEN(g->table.add(std::move(p)));
}

HPEN CreatePen(INT style, INT width, COLORREF color) {
    LOGPEN lp{static_cast<UINT>(style), POINT{width, 0}, color};
    if (style < 0) return nullptr;
    return CreatePenIndirect(&lp);
}

namespace {
// The pixels of a new bitmap, black; none when there is not memory for them (a bitmap of 32767 x
// 32767 would take 4 GB), which makes the creating call fail as it does in Windows.
std::unique_ptr<BitmapObject> new_bitmap(int width, int height) {
    // The limit is on the product of the sides: 4096 x 4096 is exactly 16777216 and still allowed,
    // which at four bytes a pixel is 64 MB.
    constexpr long long kMaxPixels = 16LL * 1024 * 1024;
    if (static_cast<long long>(width) * height > kMaxPixels) return nullptr;
    auto bm = std::make_unique<BitmapObject>();
    try {
        bm->surface = Surface(width, height);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return bm;
}
}  // namespace

HBITMAP CreateCompatibleBitmap(HDC hdc, INT width, INT height) {
    GdiCall call;
    GdiState* g = call.gdi;
    // The DC only has to exist; its kind and its selected bitmap do not affect the result.
    if (!g || !find_dc(*g, hdc) || width < 0 || height < 0) return nullptr;
    // A bitmap of no size is the 1 x 1 stock bitmap in Windows; here it is a small one of its own.
    auto bm = new_bitmap(std::max<int>(width, 1), std::max<int>(height, 1));
    if (!bm) return nullptr;
    return HBITMAP(g->table.add(std::move(bm)));
}

HBITMAP CreateBitmap(INT width, INT height, UINT planes, UINT bits_pixel, LPCVOID bits) {
    GdiCall call;
    GdiState* g = call.gdi;
    if (!g || width <= 0 || height <= 0 || planes != 1) return nullptr;
    // Only these depths are unpacked below: single bits, or whole bytes in the order blue, green,
    // red.
    if (bits_pixel != 1 && bits_pixel != 24 && bits_pixel != 32) return nullptr;
    auto bm = new_bitmap(width, height);
    if (!bm) return nullptr;
    bm->bits_pixel = static_cast<int>(bits_pixel);
    if (bits) {
        // Rows are padded to 16 bits, as in Windows 3.1 device-dependent bitmaps.
        auto* src = static_cast<const BYTE*>(bits);
        // For example, 10 pixels at 1 bit need (10 + 15) / 16 * 2 = 2 bytes a row, and 5 pixels at
        // 24 bits need (120 + 15) / 16 * 2 = 16.
        size_t stride = ((static_cast<size_t>(width) * bits_pixel + 15) / 16) * 2;
        for (int y = 0; y < height; ++y) {
            const BYTE* r = src + stride * static_cast<size_t>(y);
            std::uint32_t* out = bm->surface.row(y);
            for (int x = 0; x < width; ++x) {
                if (bits_pixel == 1) {
                    // The leftmost pixel is the high bit of the first byte; a set bit is white and
                    // a clear one black.
                    out[x] = (r[x / 8] >> (7 - x % 8)) & 1 ? 0xFFFFFF : 0;
                } else {
                    // 3 or 4 bytes a pixel; the fourth byte of a 32-bit pixel is skipped.
                    size_t n = bits_pixel / 8;
                    const BYTE* p = r + static_cast<size_t>(x) * n;
                    out[x] = (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
                }
            }
        }
    }
    return HBITMAP(g->table.add(std::move(bm)));
}

// The DC is only checked, so a memory DC and a screen DC give the same answers. An index not
// listed gives 0, which a caller cannot tell from a real value of 0.
INT GetDeviceCaps(HDC hdc, INT index) {
    GdiCall call;
    GdiState* g = call.gdi;
    if (!g || !find_dc(*g, hdc)) return 0;
    // The screen a program lays itself out on is the primary monitor.
    const MonitorPlace& primary = call.entry.session().monitor_places().front();
    const int w = primary.right - primary.left, h = primary.bottom - primary.top;
    switch (index) {
        case DRIVERVERSION:
            return 0x030A;
        case TECHNOLOGY:
            return DT_RASDISPLAY;
        case HORZSIZE:
            // An inch is 25.4 mm, so w / 96 * 25.4 is w * 254 / 960 in whole numbers: 1920 pixels
            // give 508 mm. The division rounds down, so 1080 lines give 285.
            return static_cast<INT>(w * 254 / 960);  // millimetres at 96 dpi
        case VERTSIZE:
            return static_cast<INT>(h * 254 / 960);
        case HORZRES:
            return static_cast<INT>(w);
        case VERTRES:
            return static_cast<INT>(h);
        case BITSPIXEL:
            return 32;
        case PLANES:
            return 1;
        case NUMBRUSHES:
            return -1;
        case NUMPENS:
            return -1;
        case NUMFONTS:
            return 0;
        case NUMCOLORS:
            return -1;  // more colours than a palette holds
        case RASTERCAPS:
            return RC_BITBLT | RC_BITMAP64 | RC_STRETCHBLT | RC_GDI20_OUTPUT;
        case ASPECTX:
            return 36;
        case ASPECTY:
            return 36;
        case ASPECTXY:
            // The diagonal of the two aspects above: the root of 36 * 36 + 36 * 36 is about 50.9.
            return 51;
        case LOGPIXELSX:
            return 96;
        case LOGPIXELSY:
            return 96;
        case SIZEPALETTE:
            // There is no palette, in keeping with RASTERCAPS, which does not set RC_PALETTE.
            return 0;
        case NUMRESERVED:
            return 0;
        case COLORRES:
            return 24;
        default:
            return 0;
    }
}

INT SaveDC(HDC hdc) {
    GdiCall call;
    GdiState* g = call.gdi;
    DcObject* dc = g ? find_dc(*g, hdc) : nullptr;
    if (!dc) return 0;
    dc->saved.push_back(dc->a);
    // The saved copy is a second holder of the same objects, so they outlive a later change of
    // selection in the DC.
    retain_attrs(*g, dc->a);
    // The level is the depth of the stack after the push, so the first save returns 1 and 0 is
    // left to mean failure.
    return static_cast<INT>(dc->saved.size());
}

// Goes back to a saved level and throws away that level and those above it, so one level can be
// restored only once.
BOOL RestoreDC(HDC hdc, INT saved) {
    GdiCall call;
    GdiState* g = call.gdi;
    DcObject* dc = g ? find_dc(*g, hdc) : nullptr;
    if (!dc) return FALSE;
    int n = static_cast<int>(dc->saved.size());
    // With three states saved, -1 becomes 3 and -3 becomes 1, while -4 becomes 0 and is refused
    // below.
    int level = saved < 0 ? n + saved + 1 : saved;  // -1: the state saved last
    if (level < 1 || level > n) return FALSE;
    release_attrs(*g, dc->a);
    // The holds of the saved state pass to the current one with the move, so nothing is retained
    // here. With three saved and level 2, index 1 is moved, the loop releases index 2, and one
    // state remains.
    dc->a = std::move(dc->saved[static_cast<size_t>(level - 1)]);
    for (size_t i = static_cast<size_t>(level); i < dc->saved.size(); ++i) {
        release_attrs(*g, dc->saved[i]);
    }
    dc->saved.resize(static_cast<size_t>(level - 1));
    // The restored state brings its own user clip and bitmap, so the effective clip has to be
    // built again.
    update_clip(*g, *dc);
    return TRUE;
}

DWORD GetDCOrg(HDC hdc) {
    GdiCall call;
    GdiState* g = call.gdi;
    DcObject* dc = g ? find_dc(*g, hdc) : nullptr;
    if (!dc) return 0;
    // A screen DC's origin is kept in the framebuffer's pixels.
    const POINT at = dc->type == DcObject::Type::Screen
                         ? POINT{static_cast<INT>(dc->origin.x + g->screen_origin.x),
                                 static_cast<INT>(dc->origin.y + g->screen_origin.y)}
                         : dc->origin;
    // x goes in the low word and y in the high word, 16 bits each, so a negative origin must be
    // read back as signed halves.
    return static_cast<DWORD>(MAKELONG(at.x, at.y));
}

COLORREF SetTextColor(HDC hdc, COLORREF color) {
    GdiCall call;
    GdiState* g = call.gdi;
    DcObject* dc = g ? find_dc(*g, hdc) : nullptr;
    // Failure has its own value here because 0 is a real colour, black.
    if (!dc) return CLR_INVALID;
    return std::exchange(dc->a.text_color, color);
}

COLORREF GetTextColor(HDC hdc) {
    GdiCall call;
    GdiState* g = call.gdi;
    DcObject* dc = g ? find_dc(*g, hdc) : nullptr;
    // A bad handle gives 0, the same as black text.
    return dc ? dc->a.text_color : 0;
}

COLORREF SetBkColor(HDC hdc, COLORREF color) {
    GdiCall call;
    GdiState* g = call.gdi;
    DcObject* dc = g ? find_dc(*g, hdc) : nullptr;
    if (!dc) return CLR_INVALID;
    return std::exchange(dc->a.bk_color, color);
}

COLORREF GetBkColor(HDC hdc) {
    GdiCall call;
    GdiState* g = call.gdi;
    DcObject* dc = g ? find_dc(*g, hdc) : nullptr;
    return dc ? dc->a.bk_color : 0;
}

INT SetBkMode(HDC hdc, INT mode) {
    GdiCall call;
    GdiState* g = call.gdi;
    DcObject* dc = g ? find_dc(*g, hdc) : nullptr;
    // 0 can mean failure because neither mode has that value; a refused mode leaves the DC as it
    // was.
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    return static_cast<INT>(std::exchange(dc->a.bk_mode, mode));
}

INT GetBkMode(HDC hdc) {
    GdiCall call;
    GdiState* g = call.gdi;
    DcObject* dc = g ? find_dc(*g, hdc) : nullptr;
    return dc ? static_cast<INT>(dc->a.bk_mode) : 0;
}

INT SetROP2(HDC hdc, INT mode) {
    GdiCall call;
    GdiState* g = call.gdi;
    DcObject* dc = g ? find_dc(*g, hdc) : nullptr;
    // The drawing modes run without gaps from R2_BLACK to R2_WHITE, so a range test covers them,
    // and 0 lies outside it.
    if (!dc || mode < R2_BLACK || mode > R2_WHITE) return 0;
    return static_cast<INT>(std::exchange(dc->a.rop2, mode));
}

INT GetROP2(HDC hdc) {
    GdiCall call;
    GdiState* g = call.gdi;
    DcObject* dc = g ? find_dc(*g, hdc) : nullptr;
    return dc ? static_cast<INT>(dc->a.rop2) : 0;
}

UINT SetTextAlign(HDC hdc, UINT align) {
    GdiCall call;
    GdiState* g = call.gdi;
    DcObject* dc = g ? find_dc(*g, hdc) : nullptr;
    if (!dc) return 0;
    // The flags are stored unchecked. A result of 0 is either a bad handle or the former alignment
    // TA_LEFT with TA_TOP, which is 0 too.
    return std::exchange(dc->a.text_align, align);
}

UINT GetTextAlign(HDC hdc) {
    GdiCall call;
    GdiState* g = call.gdi;
    DcObject* dc = g ? find_dc(*g, hdc) : nullptr;
    return dc ? dc->a.text_align : 0;
}

// Regions and clipping.

namespace {
RegionObject* find_rgn(GdiState& g, HRGN h) {
    // The kind is part of the lookup, so the handle of a brush or a DC is not found here.
    return g.table.find<RegionObject>(WORD(h), ObjKind::Region);
}
Box box_of(INT l, INT t, INT r, INT b) {
    // A region's rectangle is ordered, whichever way round its corners come.
    return {std::min<int>(l, r), std::min<int>(t, b), std::max<int>(l, r), std::max<int>(t, b)};
}
}  // namespace

HRGN CreateRectRgn(INT left, INT top, INT right, INT bottom) {
    GdiCall call;
    GdiState* g = call.gdi;
    if (!g) return nullptr;
    auto r = std::make_unique<RegionObject>();
    r->region = Region(box_of(left, top, right, bottom));
    return HRGN(g->table.add(std::move(r)));
}

HRGN CreateRectRgnIndirect(const RECT* rc) {
    if (!rc) return nullptr;
    return CreateRectRgn(rc->left, rc->top, rc->right, rc->bottom);
}

// Changes the region in place under the same handle. DCs that selected it earlier keep their own
// copy and are not affected.
void SetRectRgn(HRGN rgn, INT left, INT top, INT right, INT bottom) {
    GdiCall call;
    GdiState* g = call.gdi;
    if (RegionObject* r = g ? find_rgn(*g, rgn) : nullptr) {
        r->region = Region(box_of(left, top, right, bottom));
    }
}

INT CombineRgn(HRGN dest, HRGN src1, HRGN src2, INT mode) {
    GdiCall call;
    GdiState* g = call.gdi;
    RegionObject* d = g ? find_rgn(*g, dest) : nullptr;
    RegionObject* a = g ? find_rgn(*g, src1) : nullptr;
    if (!d || !a) return ERROR;
    // A copy needs only the first source, so src2 is not looked up and may be null.
    if (mode == RGN_COPY) {
        d->region = a->region;
        return region_type(d->region);
    }
    RegionObject* b = find_rgn(*g, src2);
    if (!b) return ERROR;
    // Worked out in a separate region, so dest may be the same handle as either source, and an
    // unknown mode leaves dest unchanged.
    Region r = a->region;
    switch (mode) {
        case RGN_AND:
            r.intersect(b->region);
            break;
        case RGN_OR:
            r.unite(b->region);
            break;
        case RGN_DIFF:
            r.subtract(b->region);
            break;
        case RGN_XOR: {
            // The common part is taken first, as r is about to become the union: 0..10 with 0..10
            // overlapped by 5..15 leaves 0..5 and 10..15.
            Region both = a->region;
            both.intersect(b->region);
            r.unite(b->region);
            r.subtract(both);
            break;
        }
        default:
            return ERROR;
    }
    d->region = std::move(r);
    return region_type(d->region);
}

INT OffsetRgn(HRGN rgn, INT dx, INT dy) {
    GdiCall call;
    GdiState* g = call.gdi;
    RegionObject* r = g ? find_rgn(*g, rgn) : nullptr;
    if (!r) return ERROR;
    r->region.offset(dx, dy);
    return region_type(r->region);
}

// Gives the smallest rectangle around the region; with COMPLEXREGION as the result, some points of
// it lie outside the region. On ERROR the caller's rectangle is not written.
INT GetRgnBox(HRGN rgn, LPRECT rc) {
    GdiCall call;
    GdiState* g = call.gdi;
    RegionObject* r = g ? find_rgn(*g, rgn) : nullptr;
    if (!r || !rc) return ERROR;
    Box b = r->region.bounds();
    *rc = RECT{static_cast<INT>(b.left), static_cast<INT>(b.top), static_cast<INT>(b.right),
               static_cast<INT>(b.bottom)};
    return region_type(r->region);
}

BOOL PtInRegion(HRGN rgn, INT x, INT y) {
    GdiCall call;
    GdiState* g = call.gdi;
    RegionObject* r = g ? find_rgn(*g, rgn) : nullptr;
    return r && r->region.contains(x, y);
}

BOOL RectInRegion(HRGN rgn, const RECT* rc) {
    GdiCall call;
    GdiState* g = call.gdi;
    RegionObject* r = g ? find_rgn(*g, rgn) : nullptr;
    // Any overlap is enough; the rectangle need not lie wholly inside.
    return r && rc && r->region.intersects(box_of(rc->left, rc->top, rc->right, rc->bottom));
}

BOOL EqualRgn(HRGN a, HRGN b) {
    GdiCall call;
    GdiState* g = call.gdi;
    RegionObject* ra = g ? find_rgn(*g, a) : nullptr;
    RegionObject* rb = g ? find_rgn(*g, b) : nullptr;
    // Both handles must be regions, so two bad handles do not compare equal.
    return ra && rb && ra->region == rb->region;
}

// Replaces the program's clip, or removes it when rgn is null. The type returned is that of the
// effective clip: a plain rectangle outside the visible part gives NULLREGION. A bad region handle
// leaves the clip as it was.
INT SelectClipRgn(HDC hdc, HRGN rgn) {
    GdiCall call;
    GdiState* g = call.gdi;
    DcObject* dc = g ? find_dc(*g, hdc) : nullptr;
    if (!dc) return ERROR;
    if (!rgn) {
        dc->a.user_clip.reset();
    } else {
        RegionObject* r = find_rgn(*g, rgn);
        if (!r) return ERROR;
        dc->a.user_clip = r->region;  // the DC keeps a copy; the region may be deleted after
    }
    update_clip(*g, *dc);
    return region_type(dc->clip);
}

namespace {
// The DC's clip in logical coordinates, as a starting point for narrowing it.
Region logical_clip(DcObject& dc) {
    // The reverse of the shift in update_clip: with the origin at x = 100, a clip of 100..200
    // becomes 0..100.
    Region r = dc.clip;
    r.offset(-dc.origin.x, -dc.origin.y);
    return r;
}
}  // namespace

INT IntersectClipRect(HDC hdc, INT left, INT top, INT right, INT bottom) {
    GdiCall call;
    GdiState* g = call.gdi;
    DcObject* dc = g ? find_dc(*g, hdc) : nullptr;
    if (!dc) return ERROR;
    // With no user clip yet, the effective clip is the start. What is visible now thus becomes
    // part of the user clip, and stays so until SelectClipRgn or RestoreDC replaces it.
    Region r = dc->a.user_clip ? *dc->a.user_clip : logical_clip(*dc);
    r.intersect(Box{left, top, right, bottom});
    dc->a.user_clip = std::move(r);
    update_clip(*g, *dc);
    return region_type(dc->clip);
}

INT ExcludeClipRect(HDC hdc, INT left, INT top, INT right, INT bottom) {
    GdiCall call;
    GdiState* g = call.gdi;
    DcObject* dc = g ? find_dc(*g, hdc) : nullptr;
    if (!dc) return ERROR;
    // Taking a rectangle away needs a region to take it from, so a DC without a user clip begins
    // with its effective one.
    Region r = dc->a.user_clip ? *dc->a.user_clip : logical_clip(*dc);
    r.subtract(Box{left, top, right, bottom});
    // Kept among the attributes, so SaveDC and RestoreDC cover it.
    dc->a.user_clip = std::move(r);
    update_clip(*g, *dc);
    return region_type(dc->clip);
}

INT GetClipBox(HDC hdc, LPRECT rc) {
    GdiCall call;
    GdiState* g = call.gdi;
    DcObject* dc = g ? find_dc(*g, hdc) : nullptr;
    if (!dc || !rc) return ERROR;
    // The bounds are in device coordinates and are moved back by the origin for the caller.
    Box b = dc->clip_bounds;
    if (b.empty()) b = {};
    *rc = RECT{static_cast<INT>(b.left - dc->origin.x), static_cast<INT>(b.top - dc->origin.y),
               static_cast<INT>(b.right - dc->origin.x), static_cast<INT>(b.bottom - dc->origin.y)};
    // An empty clip must read as all zeros: with the origin at (100, 50) the subtraction above
    // would have given -100, -50 for each corner.
    if (b.empty()) *rc = RECT{0, 0, 0, 0};
    return region_type(dc->clip);
}
