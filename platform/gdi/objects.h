// GDI's handle table: device contexts and GDI objects (pens, brushes, fonts, bitmaps, regions) in
// one 16-bit value space, as in Windows, where they all live in GDI's heap. Every entry carries
// its kind, so a handle of the wrong kind fails like a stale one. A value is never given out again
// while its object lives, and values are handed out round the whole space before one comes back,
// so a stale handle fails for a long time after its object is gone.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "gdi/coverage.h"
#include "gdi/region.h"
#include "gdi/surface.h"
#include "w16/types.h"

namespace w16 {

class RealFont;

enum class ObjKind : std::uint8_t { Dc, Pen, Brush, Font, Bitmap, Region };

struct GdiObject {
    explicit GdiObject(ObjKind k) : kind(k) {}
    virtual ~GdiObject() = default;
    ObjKind kind;
    WORD handle = 0;
    bool stock = false;  // stock objects are never deleted
    int selected = 0;    // how many DC attribute sets (current or saved) hold this object
};

struct PenObject : GdiObject {
    PenObject() : GdiObject(ObjKind::Pen) {}
    UINT style = 0;  // PS_*
    int width = 1;
    COLORREF color = 0;
};

struct BrushObject : GdiObject {
    BrushObject() : GdiObject(ObjKind::Brush) {}
    UINT style = 0;  // BS_SOLID, BS_NULL, BS_HATCHED
    COLORREF color = 0;
    int hatch = 0;
};

struct FontObject : GdiObject {
    FontObject() : GdiObject(ObjKind::Font) {}
    LOGFONT lf{};
    std::shared_ptr<RealFont> real;  // the face it maps to, found when first used
};

struct BitmapObject : GdiObject {
    BitmapObject() : GdiObject(ObjKind::Bitmap) {}
    Surface surface;
    int bits_pixel = 32;
    WORD dc = 0;  // the memory DC it is selected into; a bitmap can be in one DC only
};

struct RegionObject : GdiObject {
    RegionObject() : GdiObject(ObjKind::Region) {}
    Region region;  // in the logical coordinates of whoever uses it
};

// The attributes of a DC that SaveDC keeps.
struct DcAttrs {
    WORD pen = 0, brush = 0, font = 0, bitmap = 0;
    COLORREF text_color = 0x000000;
    COLORREF bk_color = 0xFFFFFF;
    int bk_mode = 2;  // OPAQUE
    int rop2 = 13;    // R2_COPYPEN
    UINT text_align = 0;
    POINT pos{0, 0};
    std::optional<Region> user_clip;  // logical coordinates; none: only the DC's own clip
};

struct DcObject : GdiObject {
    enum class Type : std::uint8_t { Screen, Memory };
    DcObject() : GdiObject(ObjKind::Dc) {}
    Type type = Type::Memory;
    HWND owner = nullptr;
    POINT origin{0, 0};  // device position of logical (0,0)
    Region base_clip;    // screen DCs: what the window manager allows, in device coordinates
    DcAttrs a;
    std::vector<DcAttrs> saved;

    // The effective clip in device coordinates, kept up to date by update_clip().
    Region clip;
    Box clip_bounds;
    // Screen DCs: boxes around what was drawn since the dirty region last took it; boxes that
    // touch are merged, and past a handful all are merged into one.
    std::vector<Box> pending_dirty;
    void note_drawn(const Box& b);
    // Screen DCs drawing on the desktop: the coverage they mark (null: none, and while the
    // desktop's erase paints through the DC).
    Coverage* cover = nullptr;
};

class HandleTable {
  public:
    HandleTable();
    // Adds an object and gives it its handle; 0 when the table is full.
    WORD add(std::unique_ptr<GdiObject> obj);
    GdiObject* find(WORD h) const {
        if (h < kFirst) return nullptr;
        const auto& page = pages_[h >> 8];
        return page ? (*page)[h & 0xFF].get() : nullptr;
    }
    template <class T>
    T* find(WORD h, ObjKind kind) const {
        GdiObject* o = find(h);
        return o && o->kind == kind ? static_cast<T*>(o) : nullptr;
    }
    void remove(WORD h);
    size_t live() const { return live_; }

    // Handles below this are never given out: small values passed as brushes name system colours
    // (COLOR_WINDOW + 1 and the like).
    static constexpr WORD kFirst = 0x0040;

  private:
    // The space in pages of 256 handles, a page there only while it holds a live object: a
    // session uses a few hundred handles at a time, and the whole space would take half a
    // megabyte. The last page to empty is kept for the next one needed, so that a DC made and
    // released at every paint does not make and free a page each time.
    using Page = std::array<std::unique_ptr<GdiObject>, 256>;
    std::array<std::unique_ptr<Page>, 256> pages_;
    std::unique_ptr<Page> spare_;  // every slot empty
    std::array<std::uint16_t, 256> page_live_{};
    WORD next_ = kFirst;
    size_t live_ = 0;
};

}  // namespace w16
