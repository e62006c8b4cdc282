// Internal access to DCs and objects for the drawing code.
#pragma once

#include <pixman.h>

#include <algorithm>

#include "gdi/objects.h"
#include "gdi/state.h"
#include "core/session.h"
#include "core/tasks.h"

namespace w16 {

class Session;

// The GDI state of the calling thread's session, or null outside a session.
GdiState* current_gdi();

// An API call's way in: takes the session lock unless this thread holds it already (as a task
// running program code does), and finds the session's GDI state; null outside a session.
struct GdiCall {
    Entry entry;
    GdiState* gdi = entry ? &entry.session().gdi() : nullptr;
};

inline DcObject* find_dc(GdiState& g, HDC hdc) {
    return g.table.find<DcObject>(WORD(hdc), ObjKind::Dc);
}
inline PenObject* pen_of(GdiState& g, const DcObject& dc) {
    return g.table.find<PenObject>(dc.a.pen, ObjKind::Pen);
}
inline BrushObject* brush_of(GdiState& g, const DcObject& dc) {
    return g.table.find<BrushObject>(dc.a.brush, ObjKind::Brush);
}
inline FontObject* font_of(GdiState& g, const DcObject& dc) {
    return g.table.find<FontObject>(dc.a.font, ObjKind::Font);
}

// The pixels a DC draws on: the framebuffer, or the bitmap selected into a memory DC.
inline Surface& surface_of(GdiState& g, DcObject& dc) {
    if (dc.type == DcObject::Type::Screen) return g.screen;
    auto* bm = g.table.find<BitmapObject>(dc.a.bitmap, ObjKind::Bitmap);
    return bm ? bm->surface : g.table.find<BitmapObject>(g.stock_bitmap, ObjKind::Bitmap)->surface;
}

// Recomputes the effective clip after the clip, the bitmap or the origin changed.
void update_clip(GdiState& g, DcObject& dc);

// Moves what a screen DC drew into the session's dirty region.
void flush_dirty(GdiState& g, DcObject& dc);

// Makes a DC with the default attributes (stock black pen, white brush, System font).
DcObject& new_dc_attrs(GdiState& g, DcObject& dc);

// Gives up every object a DC holds, before it goes away.
void release_dc_objects(GdiState& g, DcObject& dc);

inline Box intersect(const Box& a, const Box& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

// What a drawing call covers of the desktop when its DC draws there: every pixel of the parts
// (else the call marks the pixels it paints itself), and the parts as input boxes.
enum Covers : unsigned { kCoversPixels = 1, kCoversInput = 2, kCoversAll = 3 };

// Calls f(box) for each part of `box` (device coordinates) that lies inside the DC's clip, and
// notes the drawing for the display. Everything outside the clip's bounds is rejected before any
// pixel is looked at.
template <class F>
void for_each_clip_box(DcObject& dc, const Box& box, F&& f, unsigned covers = kCoversAll) {
    Box b = intersect(box, dc.clip_bounds);
    if (b.empty()) return;
    int n = 0;
    const pixman_box32_t* r = pixman_region32_rectangles(dc.clip.raw(), &n);
    bool drew = false;
    for (int i = 0; i < n; ++i) {
        if (r[i].y1 >= b.bottom) break;
        Box c = intersect(b, Box{r[i].x1, r[i].y1, r[i].x2, r[i].y2});
        if (c.empty()) continue;
        f(c);
        drew = true;
        if (dc.cover) {
            if (covers & kCoversPixels) dc.cover->mark(c);
            if (covers & kCoversInput) dc.cover->note_input(c);
        }
    }
    if (drew && dc.type == DcObject::Type::Screen) dc.note_drawn(b);
}

}  // namespace w16
