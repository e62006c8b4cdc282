// Text: TextOut, ExtTextOut, measuring, metrics and face names.
#include "gdi/text.h"

#include <algorithm>
#include <bit>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>

#include "kernel/code_page.h"
#include "gdi/raster.h"
#include "w16/constants.h"
#include "w16/gdi.h"

namespace w16 {

RealFont& realize_font(GdiState& g, DcObject& dc) {
    FontObject* f = font_of(g, dc);
    if (!f) f = g.table.find<FontObject>(g.stock[SYSTEM_FONT], ObjKind::Font);
    if (!f->real) f->real = g.fonts->realize(f->lf);
    return *f->real;
}

namespace {
// Whether every byte lies in 0x20-0x7E. With SSE2 sixteen bytes are compared at a time as signed
// bytes (those from 0x80 up are negative); otherwise eight at a time in a word, where a byte
// below 0x80 is below 0x20 when subtracting 0x20 borrows into its top bit, and is 0x7F when
// adding 1 carries into it. A short tail is read again as the last whole block.
bool all_printable_ascii(const std::uint8_t* s, size_t count) {
#if defined(__SSE2__)
    if (count >= 16) {
        // As signed bytes, every byte outside 0x20-0x7E is below 0x20 or equal to 0x7F.
        const __m128i space = _mm_set1_epi8(0x20), del = _mm_set1_epi8(0x7F);
        __m128i bad = _mm_setzero_si128();
        auto check = [&](const std::uint8_t* p) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            bad = _mm_or_si128(bad, _mm_or_si128(_mm_cmpgt_epi8(space, v), _mm_cmpeq_epi8(v, del)));
        };
        size_t i = 0;
        for (; i + 16 <= count; i += 16) check(s + i);
        if (i != count) check(s + count - 16);
        return _mm_movemask_epi8(bad) == 0;
    }
#endif
    constexpr std::uint64_t ones = 0x0101010101010101ull, tops = 0x8080808080808080ull;
    auto bad = [&](const std::uint8_t* p) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        return ((w | (w - 0x20 * ones) | (w + ones)) & tops) != 0;
    };
    if (count >= 8) {
        size_t i = 0;
        for (; i + 8 <= count; i += 8) {
            if (bad(s + i)) return false;
        }
        return i == count || !bad(s + count - 8);
    }
    for (size_t i = 0; i < count; ++i) {
        if (static_cast<std::uint8_t>(s[i] - 0x20) >= 0x5F) return false;
    }
    return true;
}

std::int16_t byte_advance(AnsiCodePage& page, RealFont& font, std::uint8_t b) {
    std::int16_t& a = font.byte_advances[b];
    if (a == RealFont::kUnknown) {
        a = page.is_lead(b) ? RealFont::kLeadByte
                            : static_cast<std::int16_t>(font.advance(page.single(b)));
    }
    return a;
}

// Measures the printable ASCII characters once: whether they share one advance, and how far
// their ink reaches beyond their cells.
void measure_ascii(AnsiCodePage& page, RealFont& font) {
    std::int16_t first = byte_advance(page, font, 0x20);
    font.ascii_advance = first;
    for (int b = 0x20; b < 0x7F; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        if (byte_advance(page, font, byte) != first) font.ascii_advance = RealFont::kLeadByte;
        if (page.is_lead(byte)) continue;
        const Glyph& gl = font.glyph(page.single(byte));
        font.ascii_overhang_left =
            static_cast<std::int16_t>(std::max<int>(font.ascii_overhang_left, -gl.left));
        font.ascii_overhang_right = static_cast<std::int16_t>(
            std::max<int>(font.ascii_overhang_right, gl.left + gl.width - gl.advance));
    }
}

// The width of text made only of printable ASCII in a font where those all have one advance;
// -1 for any other text.
int plain_ascii_width(GdiState& g, RealFont& font, const std::uint8_t* s, size_t count) {
    if (font.ascii_advance == RealFont::kUnknown) measure_ascii(*g.code_page, font);
    if (font.ascii_advance < 0 || !all_printable_ascii(s, count)) return -1;
    return static_cast<int>(count) * font.ascii_advance;
}
}  // namespace

int text_width(GdiState& g, RealFont& font, const char* text, size_t count) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text);
    AnsiCodePage& page = *g.code_page;
    // Most text is plain ASCII, and then its width is a multiplication.
    if (int w = plain_ascii_width(g, font, s, count); w >= 0) return w;
    int width = 0;
    for (size_t i = 0; i < count;) {
        if (std::int16_t a = byte_advance(page, font, s[i]); a >= 0) {
            width += a;
            ++i;
            continue;
        }
        char32_t cp = 0;  // a lead byte: the character it begins
        i += page.next(s + i, count - i, cp);
        width += font.advance(cp);
    }
    return width;
}

int layout_text(GdiState& g, RealFont& font, const char* text, size_t count, const INT* dx,
                std::vector<TextChar>& out) {
    out.clear();
    const auto* s = reinterpret_cast<const std::uint8_t*>(text);
    int width = 0;
    size_t i = 0;
    AnsiCodePage& page = *g.code_page;
    while (i < count) {
        const Glyph* known = font.byte_glyphs[s[i]];
        size_t n = 1;
        if (!known) {
            char32_t cp = 0;
            n = page.next(s + i, count - i, cp);
            known = &font.glyph(cp);
            if (!page.is_lead(s[i])) font.byte_glyphs[s[i]] = known;
        }
        const Glyph& gl = *known;
        int adv = gl.advance;
        if (dx) {
            adv = dx[i];
            if (n == 2) adv += dx[i + 1];
        }
        out.push_back({&gl, adv});
        width += adv;
        i += n;
    }
    return width;
}

}  // namespace w16

using namespace w16;

namespace {

thread_local std::vector<TextChar> t_chars;

// Draws the glyphs inside `part` and marks their pixels in `cover` (null: none), but not where
// they lie inside `covered` (the cells an opaque background filled, covered already).
void draw_glyphs(Surface& s, const Box& part, const std::vector<TextChar>& chars, int x,
                 int baseline, std::uint32_t color, Coverage* cover_all, const Box& covered) {
    for (const TextChar& c : chars) {
        const Glyph& gl = *c.glyph;
        int gx = x + gl.left, gy = baseline - gl.top;
        Box b = intersect(part, Box{gx, gy, gx + gl.width, gy + gl.height});
        Coverage* cover = cover_all;
        if (cover && b.left >= covered.left && b.top >= covered.top && b.right <= covered.right &&
            b.bottom <= covered.bottom)
            cover = nullptr;
        if (!b.empty() && !gl.rows.empty()) {
            // Only the columns inside the box: bits b.left - gx up to b.right - gx.
            const int lo = b.left - gx, hi = b.right - gx;
            const std::uint64_t keep =
                (hi >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << hi) - 1) &
                ~((std::uint64_t{1} << lo) - 1);
            for (int y = b.top; y < b.bottom; ++y) {
                std::uint64_t bits = gl.rows[static_cast<size_t>(y - gy)] & keep;
                if (cover) cover->mark_bits(y, gx, bits);
                std::uint32_t* row = s.row(y);
                while (bits) {
                    row[gx + std::countr_zero(bits)] = color;
                    bits &= bits - 1;
                }
            }
            x += c.advance;
            continue;
        }
        for (int y = b.top; y < b.bottom; ++y) {
            const std::uint8_t* ink = gl.ink.data() + static_cast<size_t>(y - gy) * gl.width;
            std::uint32_t* row = s.row(y);
            for (int xx = b.left; xx < b.right; ++xx) {
                if (!ink[xx - gx]) continue;
                row[xx] = color;
                if (cover) cover->mark_pixel(xx, y);
            }
        }
        x += c.advance;
    }
}

BOOL text_out(HDC hdc, int x, int y, UINT options, const RECT* rc, const char* text, int count,
              const INT* dx) {
    GdiCall call;
    GdiState* g = call.gdi;
    DcObject* dc = g ? find_dc(*g, hdc) : nullptr;
    if (!dc || count < 0 || (count > 0 && !text)) return FALSE;
    const UINT align = dc->a.text_align;
    const bool update_cp = align & TA_UPDATECP;
    if (update_cp) {
        x = dc->a.pos.x;
        y = dc->a.pos.y;
    }
    RealFont& font = real_font(*g, *dc);
    const int ox = dc->origin.x, oy = dc->origin.y;
    const bool opaque_box = (options & ETO_OPAQUE) && rc;
    const bool clipped = (options & ETO_CLIPPED) && rc;
    Box limit{INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2};
    if (clipped) limit = {rc->left + ox, rc->top + oy, rc->right + ox, rc->bottom + oy};

    if (!update_cp && !opaque_box) {
        // Reject text that cannot reach the clip before decoding a byte. Nothing is drawn
        // outside the character cells' rows, nor further left or right than the font's height
        // beyond the text; the text is no wider than its widest possible characters (or the
        // sum of the given advances). The rows come first: most text a partial repaint
        // skips lies above or below it.
        int top = y;
        if ((align & TA_BASELINE) == TA_BASELINE) top = y - font.ascent;
        if ((align & TA_BASELINE) == TA_BOTTOM) top = y - font.height;
        if (top + oy >= dc->clip_bounds.bottom || top + oy + font.height <= dc->clip_bounds.top)
            return TRUE;
        long long bound = 0;
        if (dx) {
            for (int i = 0; i < count; ++i) bound += dx[i] < 0 ? -dx[i] : dx[i];
        } else {
            bound = static_cast<long long>(count) * (font.max_width + 1);
        }
        const int w = static_cast<int>(std::min<long long>(bound, INT32_MAX / 4));
        int lo = x, hi = x + w;
        if ((align & TA_CENTER) == TA_RIGHT) {
            lo = x - w;
            hi = x;
        } else if ((align & TA_CENTER) == TA_CENTER) {
            lo = x - w / 2 - 1;
            hi = x + w / 2 + 1;
        }
        Box reach{lo + ox - font.height, top + oy, hi + ox + font.height, top + oy + font.height};
        const Box target = intersect(dc->clip_bounds, limit);
        if (intersect(reach, target).empty()) return TRUE;
        // Plain ASCII has an exact width and known overhangs: text beside the clip (the memo
        // next to the one being repainted) goes here, before any glyph is laid out.
        if (!dx && (align & TA_CENTER) == TA_LEFT) {
            int exact = plain_ascii_width(*g, font, reinterpret_cast<const std::uint8_t*>(text),
                                          static_cast<size_t>(count));
            if (exact >= 0) {
                Box ink{x + ox - font.ascii_overhang_left, top + oy,
                        x + ox + exact + font.ascii_overhang_right, top + oy + font.height};
                if (intersect(ink, target).empty()) return TRUE;
            }
        }
    }

    std::vector<TextChar>& chars = t_chars;
    const int width = layout_text(*g, font, text, static_cast<size_t>(count), dx, chars);
    int left = x;
    switch (align & TA_CENTER) {
        case TA_RIGHT:
            left = x - width;
            break;
        case TA_CENTER:
            left = x - width / 2;
            break;
        default:
            break;
    }
    int top = y;
    switch (align & TA_BASELINE) {
        case TA_BASELINE:
            top = y - font.ascent;
            break;
        case TA_BOTTOM:
            top = y - font.height;
            break;
        default:
            break;
    }
    if (update_cp) {
        if ((align & TA_CENTER) == TA_LEFT) dc->a.pos.x = static_cast<INT>(x + width);
        if ((align & TA_CENTER) == TA_RIGHT) dc->a.pos.x = static_cast<INT>(x - width);
    }

    Surface& s = surface_of(*g, *dc);
    const int dl = left + ox, dt = top + oy;
    if (opaque_box) {
        Box ob =
            intersect(Box{rc->left + ox, rc->top + oy, rc->right + ox, rc->bottom + oy}, limit);
        const std::uint32_t bk = to_pixel(dc->a.bk_color);
        for_each_clip_box(*dc, ob, [&](const Box& part) { fill_box(s, part, bk); });
    }
    const std::uint32_t fg = to_pixel(dc->a.text_color);
    if (dc->a.bk_mode == OPAQUE) {
        // The cells the text covers take the background colour.
        const std::uint32_t bk = to_pixel(dc->a.bk_color);
        Box cells = intersect(Box{dl, dt, dl + width, dt + font.height}, limit);
        for_each_clip_box(*dc, cells, [&](const Box& part) { fill_box(s, part, bk); });
    }
    if (count == 0) return TRUE;
    // Glyphs may reach a little outside their cells (italics, bold).
    Box ink =
        intersect(Box{dl - font.height, dt, dl + width + font.height, dt + font.height}, limit);
    FontObject* fo = font_of(*g, *dc);
    const bool underline = fo && fo->lf.lfUnderline;
    const bool strike = fo && fo->lf.lfStrikeOut;
    const int baseline = dt + font.ascent;
    Coverage* cover = dc->cover;
    const Box covered = dc->a.bk_mode == OPAQUE
                            ? intersect(Box{dl, dt, dl + width, dt + font.height}, limit)
                            : Box{};
    for_each_clip_box(
        *dc, ink,
        [&](const Box& part) {
            draw_glyphs(s, part, chars, dl, baseline, fg, cover, covered);
            auto line = [&](int ly) {
                Box b = intersect(part, Box{dl, ly, dl + width, ly + 1});
                fill_box(s, b, fg);
                if (cover) cover->mark(b);
            };
            if (underline) line(baseline + (font.descent > 1 ? 1 : 0));
            if (strike) line(baseline - font.ascent / 3);
        },
        0);
    // A click between the letters is the text's: its cells are its input (when they were not
    // filled).
    if (cover && dc->a.bk_mode != OPAQUE) {
        Box cells = intersect(Box{dl, dt, dl + width, dt + font.height}, limit);
        for_each_clip_box(
            *dc, cells, [](const Box&) {}, kCoversInput);
    }
    return TRUE;
}

}  // namespace

BOOL TextOut(HDC hdc, INT x, INT y, LPCSTR text, INT count) {
    return text_out(hdc, x, y, 0, nullptr, text, count, nullptr);
}

BOOL ExtTextOut(HDC hdc, INT x, INT y, UINT options, const RECT* rc, LPCSTR text, UINT count,
                const INT* dx) {
    if (count > 0x7FFF) return FALSE;
    return text_out(hdc, x, y, options, rc, text, static_cast<int>(count), dx);
}

namespace {
// Width and height of the text, or false for a bad DC or text.
bool extent_of(HDC hdc, LPCSTR text, INT count, int& cx, int& cy) {
    GdiCall call;
    GdiState* g = call.gdi;
    DcObject* dc = g ? find_dc(*g, hdc) : nullptr;
    if (!dc || count < 0 || (count > 0 && !text)) return false;
    RealFont& font = real_font(*g, *dc);
    cx = text_width(*g, font, text, static_cast<size_t>(count));
    cy = font.height;
    return true;
}
}  // namespace

BOOL GetTextExtentPoint(HDC hdc, LPCSTR text, INT count, LPSIZE size) {
    int cx = 0, cy = 0;
    if (!size || !extent_of(hdc, text, count, cx, cy)) return FALSE;
    size->cx = static_cast<INT>(cx);
    size->cy = static_cast<INT>(cy);
    return TRUE;
}

DWORD GetTextExtent(HDC hdc, LPCSTR text, INT count) {
    int cx = 0, cy = 0;
    if (!extent_of(hdc, text, count, cx, cy)) return 0;
    return static_cast<DWORD>(MAKELONG(static_cast<INT>(cx), static_cast<INT>(cy)));
}

BOOL GetCharWidth(HDC hdc, UINT first, UINT last, LPINT widths) {
    GdiCall call;
    GdiState* g = call.gdi;
    DcObject* dc = g ? find_dc(*g, hdc) : nullptr;
    if (!dc || !widths || first > last || last > 0xFF) return FALSE;
    RealFont& font = real_font(*g, *dc);
    for (UINT c = first; c <= last; ++c) {
        char byte = static_cast<char>(c);
        widths[c - first] = static_cast<INT>(text_width(*g, font, &byte, 1));
    }
    return TRUE;
}

BOOL GetTextMetrics(HDC hdc, LPTEXTMETRIC tm) {
    GdiCall call;
    GdiState* g = call.gdi;
    DcObject* dc = g ? find_dc(*g, hdc) : nullptr;
    if (!dc || !tm) return FALSE;
    RealFont& f = real_font(*g, *dc);
    FontObject* fo = font_of(*g, *dc);
    TEXTMETRIC t{};
    t.tmHeight = static_cast<INT>(f.height);
    t.tmAscent = static_cast<INT>(f.ascent);
    t.tmDescent = static_cast<INT>(f.descent);
    t.tmInternalLeading = static_cast<INT>(f.internal_leading);
    t.tmExternalLeading = 0;
    t.tmAveCharWidth = static_cast<INT>(f.ave_width);
    t.tmMaxCharWidth = static_cast<INT>(f.max_width);
    t.tmWeight = static_cast<INT>(f.weight);
    t.tmItalic = f.italic ? 1 : 0;
    t.tmUnderlined = fo && fo->lf.lfUnderline ? 1 : 0;
    t.tmStruckOut = fo && fo->lf.lfStrikeOut ? 1 : 0;
    t.tmFirstChar = 0x20;
    t.tmLastChar = 0xFF;
    t.tmDefaultChar = g->code_page->default_char();
    t.tmBreakChar = 0x20;
    t.tmPitchAndFamily = f.pitch_and_family;
    t.tmCharSet = f.charset;
    t.tmOverhang = 0;
    t.tmDigitizedAspectX = 96;
    t.tmDigitizedAspectY = 96;
    *tm = t;
    return TRUE;
}

INT GetTextFace(HDC hdc, INT size, LPSTR face) {
    GdiCall call;
    GdiState* g = call.gdi;
    DcObject* dc = g ? find_dc(*g, hdc) : nullptr;
    if (!dc) return 0;
    const std::string& name = real_font(*g, *dc).face_name;
    if (!face) return static_cast<INT>(name.size() + 1);
    if (size <= 0) return 0;
    size_t n = std::min(name.size(), static_cast<size_t>(size - 1));
    std::memcpy(face, name.data(), n);
    face[n] = '\0';
    return static_cast<INT>(n);
}

HFONT CreateFontIndirect(const LOGFONT* lf) {
    GdiCall call;
    GdiState* g = call.gdi;
    if (!g || !lf) return nullptr;
    auto f = std::make_unique<FontObject>();
    f->lf = *lf;
    return HFONT(g->table.add(std::move(f)));
}

HFONT CreateFont(INT height, INT width, INT escapement, INT orientation, INT weight, BYTE italic,
                 BYTE underline, BYTE strike_out, BYTE charset, BYTE out_precision,
                 BYTE clip_precision, BYTE quality, BYTE pitch_and_family, LPCSTR face) {
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    lf.lfUnderline = underline;
    lf.lfStrikeOut = strike_out;
    lf.lfCharSet = charset;
    lf.lfOutPrecision = out_precision;
    lf.lfClipPrecision = clip_precision;
    lf.lfQuality = quality;
    lf.lfPitchAndFamily = pitch_and_family;
    if (face) {
        size_t n = strnlen(face, LF_FACESIZE - 1);
        std::memcpy(lf.lfFaceName, face, n);
    }
    return CreateFontIndirect(&lf);
}
