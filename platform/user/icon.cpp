// Icons and cursors: pictures loaded from resources (one shared handle each) or made by the
// program, in one handle table.
#include "user/icon.h"

#include <array>
#include <cstdlib>

#include "core/session.h"
#include "core/tasks.h"
#include "gdi/icon_draw.h"
#include "user/resource_lookup.h"
#include "user/resource_state.h"
#include "w16/resource.h"

namespace w16 {

namespace {

// A group resource is a directory that refers to its images by id, and the images lie under the
// plain types, so a load makes two lookups.
constexpr WORD kRtCursor = 1, kRtIcon = 3, kRtGroupCursor = 12, kRtGroupIcon = 14;

// The 16 colours of the Windows palette, as 0x00RRGGBB.
constexpr std::array<std::uint32_t, 16> kVga = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

// Put together byte by byte, so neither the alignment of p nor the host's byte order matters: 34
// 12 gives 0x1234.
std::uint32_t u16(const std::uint8_t* p) {
    return p[0] | (p[1] << 8);
}
std::uint32_t u32(const std::uint8_t* p) {
    return u16(p) | (u16(p + 2) << 16);
}

// An icon or cursor image resource: [hot spot,] BITMAPINFOHEADER, colour table, XOR rows, AND
// rows, rows bottom-up and padded to 4 bytes.
bool decode_image(const std::uint8_t* p, std::size_t n, bool cursor, IconImage& out) {
    // Filled locally and moved to out at the very end, so a failed decode leaves out untouched.
    IconImage img;
    img.is_cursor = cursor;
    if (cursor) {
        if (n < 4) return false;
        img.hotspot_x = static_cast<int>(u16(p));
        img.hotspot_y = static_cast<int>(u16(p + 2));
        p += 4;
        n -= 4;
    }
    if (n < 40 || u32(p) != 40) return false;
    auto w = static_cast<std::int32_t>(u32(p + 4));
    auto h2 = static_cast<std::int32_t>(u32(p + 8));
    std::uint32_t planes = u16(p + 12), bits = u16(p + 14), compression = u32(p + 16);
    std::uint32_t used = u32(p + 32);
    // The header's height counts the XOR and AND rows together, 64 for a picture of 32 rows, so it
    // must be even. Read as signed, a negative height fails here too.
    if (w < 1 || w > 256 || h2 < 2 || h2 > 512 || h2 % 2 || planes != 1 || compression != 0)
        return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
    int h = h2 / 2;
    std::size_t colors = 0;
    if (bits <= 8) {
        // Zero means the full table for the depth, 16 entries at 4 bits. A larger count than the
        // depth allows is refused.
        colors = used ? used : (std::size_t{1} << bits);
        if (colors > (std::size_t{1} << bits)) return false;
    }
    std::size_t xor_row = ((static_cast<std::size_t>(w) * bits + 31) / 32) * 4;
    std::size_t and_row = ((static_cast<std::size_t>(w) + 31) / 32) * 4;
    // For 32 x 32 at 4 bits, an XOR row takes 16 bytes and an AND row 4: the colours start at 40,
    // the XOR rows at 104, the AND rows at 616, and the data must reach 744.
    std::size_t table = 40, xor_at = table + colors * 4, and_at = xor_at + xor_row * h;
    // The pixel loop has no bounds checks of its own; its reads stay inside the resource because
    // of this test.
    if (and_at + and_row * h > n) return false;
    if (cursor && (img.hotspot_x >= w || img.hotspot_y >= h)) return false;
    img.width = w;
    img.height = h;
    img.and_mask.resize(static_cast<std::size_t>(w) * h);
    img.xor_color.resize(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        // The last stored row is the top one, so y = 0 reads row h - 1 and the decoded picture
        // runs top-down.
        const std::uint8_t* xr = p + xor_at + xor_row * (h - 1 - y);
        const std::uint8_t* ar = p + and_at + and_row * (h - 1 - y);
        for (int x = 0; x < w; ++x) {
            std::uint32_t c;
            if (bits <= 8) {
                // The leftmost pixel sits in the highest bits: at 4 bits an even x takes the upper
                // half of the byte, at 1 bit x = 0 takes bit 7.
                std::uint32_t i = bits == 8   ? xr[x]
                                  : bits == 4 ? (xr[x / 2] >> (x % 2 ? 0 : 4)) & 15
                                              : (xr[x / 8] >> (7 - x % 8)) & 1;
                // A table may be shorter than the depth allows; an index beyond it takes entry 0
                // instead of reading past the table. Entries are stored blue, green, red and one
                // unused byte.
                const std::uint8_t* q = p + table + 4 * (i < colors ? i : 0);
                c = (q[2] << 16) | (q[1] << 8) | q[0];
            } else {
                const std::uint8_t* q = xr + x * (bits / 8);
                c = (q[2] << 16) | (q[1] << 8) | q[0];
            }
            std::size_t at = static_cast<std::size_t>(y) * w + x;
            img.xor_color[at] = c;
            img.and_mask[at] = (ar[x / 8] >> (7 - x % 8)) & 1;
        }
    }
    out = std::move(img);
    return true;
}

// The handle of an icon or cursor resource, made at the first load and shared afterwards.
HICON load_shared(HINSTANCE instance, LPCSTR name, bool cursor) {
    Entry entry;
    if (!entry || !name) return NULL;
    Session* s = &entry.session();
    ResourceState& rs = s->resources();
    ResourceState::RecentLoad* recent = nullptr;
    if (!IS_INTRESOURCE(name)) {
        // Each string address maps to one slot, and a later load that lands on the same slot
        // replaces what it held. Integer ids skip this cache.
        recent = &rs.recent_loads[(reinterpret_cast<std::uintptr_t>(name) >> 3) %
                                  rs.recent_loads.size()];
        // An address can hold another string later, so the name is compared as well as the
        // pointer. A hit returns before any resource lookup.
        if (recent->address == name && recent->instance == instance && recent->cursor == cursor &&
            recent->name == name)
            return recent->icon;
    }
    const ModuleResources* m = module_resources(*s, instance);
    if (!m) return NULL;
    const ResourceEntry* group =
        find_resource(*m, static_cast<WORD>(cursor ? kRtGroupCursor : kRtGroupIcon), name);
    if (!group) return NULL;
    // The key is the module and the entry's index, not the name asked for, so each way of reaching
    // the same entry gives the same handle. The subtraction needs group to point into m->entries.
    auto key = std::make_pair(static_cast<const void*>(m),
                              static_cast<std::size_t>(group - &m->entries[0]));
    auto remember = [&](HICON h) {
        // Failures are not remembered, so the next load of that name tries again.
        if (recent && h) *recent = {instance, name, name, cursor, h};
        return h;
    };
    auto known = rs.shared_icons.find(key);
    // A recorded handle counts only while the table still holds it; otherwise the image is decoded
    // anew.
    if (known != rs.shared_icons.end() && rs.icons.find(static_cast<WORD>(known->second)))
        return remember(known->second);
    // The directory: reserved, type, count, then 14 bytes per image. Take the image nearest to
    // 32 x 32, the one with more colours among equals.
    const std::uint8_t* g = group->data;
    if (group->size < 6 || u16(g + 2) != (cursor ? 2u : 1u)) return NULL;
    std::size_t count = u16(g + 4);
    // Checked before the loop, so each 14-byte entry it reads lies inside the group.
    if (count == 0 || 6 + 14 * count > group->size) return NULL;
    int best_score = 1 << 30;
    WORD best_id = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* e = g + 6 + 14 * i;
        int w, h, bits;
        if (cursor) {
            // Cursor entries hold words, with the height doubled as in the image header; icon
            // entries hold single bytes, where 0 stands for 256.
            w = static_cast<int>(u16(e));
            h = static_cast<int>(u16(e + 2)) / 2;
            bits = static_cast<int>(u16(e + 6));
        } else {
            w = e[0] ? e[0] : 256;
            h = e[1] ? e[1] : 256;
            bits = static_cast<int>(u16(e + 6));
        }
        // One pixel of size difference weighs 64, more than the 8 that depth can take off, so
        // depth decides only between equal distances. 32 x 32 at 4 bits scores -4, at 1 bit -1,
        // and 16 x 16 at 4 bits 2044; the lowest wins, the first on a tie.
        int score = (std::abs(w - 32) + std::abs(h - 32)) * 64 - (bits > 8 ? 0 : bits);
        if (score < best_score) {
            best_score = score;
            best_id = static_cast<WORD>(u16(e + 12));
        }
    }
    const ResourceEntry* image =
        find_resource(*m, resource_key(cursor ? kRtCursor : kRtIcon), resource_key(best_id));
    IconObject obj;
    obj.shared = true;
    if (!image || !decode_image(image->data, image->size, cursor, obj.image)) {
        s->log("icon resource damaged: " + std::string(IS_INTRESOURCE(name) ? "#" : "") +
               (IS_INTRESOURCE(name) ? std::to_string(std::uintptr_t(name)) : name));
        return NULL;
    }
    HICON h(rs.icons.add(std::move(obj)));
    // Recorded only when the table gave a handle.
    if (h) rs.shared_icons[key] = h;
    return remember(h);
}

HICON create(INT hot_x, INT hot_y, INT width, INT height, BYTE planes, BYTE bits,
             const void* and_bits, const void* xor_bits, bool cursor) {
    Entry entry;
    Session* s = entry ? &entry.session() : nullptr;
    if (!s || !and_bits || !xor_bits || width < 1 || height < 1 || width > 256 || height > 256 ||
        planes != 1 || (bits != 1 && bits != 4))
        return NULL;
    // A cursor's hot spot must lie on the picture; for an icon the values are ignored and stored
    // as 0.
    if (cursor && (hot_x < 0 || hot_y < 0 || hot_x >= width || hot_y >= height)) return NULL;
    IconObject obj;
    IconImage& img = obj.image;
    img.width = width;
    img.height = height;
    img.is_cursor = cursor;
    img.hotspot_x = cursor ? hot_x : 0;
    img.hotspot_y = cursor ? hot_y : 0;
    auto* a = static_cast<const std::uint8_t*>(and_bits);
    auto* x = static_cast<const std::uint8_t*>(xor_bits);
    // Device rows are padded to a WORD.
    std::size_t and_row = ((static_cast<std::size_t>(width) + 15) / 16) * 2;
    // At 4 bits a width of 17 needs 68 bits, so a row takes 10 bytes. The caller must supply
    // height full rows in both arrays, since no length is passed.
    std::size_t xor_row = ((static_cast<std::size_t>(width) * bits + 15) / 16) * 2;
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            // Rows are read top-down here, unlike those of a resource, so r needs no flipping.
            img.and_mask.push_back((a[and_row * r + c / 8] >> (7 - c % 8)) & 1);
            std::uint32_t i = bits == 1 ? (x[xor_row * r + c / 8] >> (7 - c % 8)) & 1
                                        : (x[xor_row * r + c / 2] >> (c % 2 ? 0 : 4)) & 15;
            // One-bit pixels become white or black; four-bit ones are indices into kVga.
            img.xor_color.push_back(bits == 1 ? (i ? 0xFFFFFF : 0) : kVga[i]);
        }
    }
    return HICON(s->resources().icons.add(std::move(obj)));
}

BOOL destroy(HICON icon) {
    Entry entry;
    if (!entry) return FALSE;
    Session* s = &entry.session();
    IconObject* obj = s->resources().icons.find(static_cast<WORD>(icon));
    if (!obj) return FALSE;
    // Success is reported though nothing is freed, and the handle keeps working.
    if (obj->shared) return TRUE;  // a resource's picture stays for everyone who loaded it
    s->resources().icons.erase(static_cast<WORD>(icon));
    return TRUE;
}

}  // namespace

// The pointer leads into the handle table's own object, so it must not be used after that handle
// is destroyed.
const IconImage* find_icon_image(Session& session, HICON icon) {
    IconObject* obj = session.resources().icons.find(static_cast<WORD>(icon));
    return obj ? &obj->image : nullptr;
}

}  // namespace w16

HICON LoadIcon(HINSTANCE instance, LPCSTR name) {
    return w16::load_shared(instance, name, false);
}

HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name) {
    return w16::load_shared(instance, name, true);
}

HICON CreateIcon(HINSTANCE, INT width, INT height, BYTE planes, BYTE bits_pixel,
                 const void* and_bits, const void* xor_bits) {
    return w16::create(0, 0, width, height, planes, bits_pixel, and_bits, xor_bits, false);
}

// Cursors made this way are monochrome: one plane, one bit per pixel.
HCURSOR CreateCursor(HINSTANCE, INT hot_x, INT hot_y, INT width, INT height, const void* and_bits,
                     const void* xor_bits) {
    return w16::create(hot_x, hot_y, width, height, 1, 1, and_bits, xor_bits, true);
}

BOOL DestroyIcon(HICON icon) {
    return w16::destroy(icon);
}

// Icons and cursors share one table and the kind is not checked, so this and DestroyIcon do the
// same.
BOOL DestroyCursor(HCURSOR cursor) {
    return w16::destroy(cursor);
}

BOOL DrawIcon(HDC hdc, INT x, INT y, HICON icon) {
    w16::Entry entry;
    if (!entry) return FALSE;
    // Looked up by handle alone, so a cursor's handle is accepted as well.
    const w16::IconImage* image = w16::find_icon_image(entry.session(), icon);
    if (!image) return FALSE;
    return w16::draw_icon_image(entry.session(), hdc, x, y, *image) ? TRUE : FALSE;
}
