// DrawText: lines, word breaks, tabs, alignment and the '&' prefix, drawn with the text code;
// DrawFocusRect.
#include <cstring>
#include <string>
#include <vector>

#include "kernel/code_page.h"
#include "gdi/raster.h"
#include "gdi/text.h"
#include "w16/constants.h"
#include "w16/gdi.h"

using namespace w16;

namespace {

struct Line {
    std::string text;    // bytes as drawn: prefixes taken out
    int underline = -1;  // byte offset of the character the '&' marked, -1 for none
};

// Byte length of the character at `i` (a double-byte character is two bytes).
size_t char_len(AnsiCodePage& cp, const std::string& s, size_t i) {
    return cp.is_lead(static_cast<std::uint8_t>(s[i])) && i + 1 < s.size() ? 2 : 1;
}

struct Measure {
    GdiState& g;
    RealFont& font;
    UINT format;
    int tab_width;

    // The width of text from its start; tabs go to the next stop when they are expanded.
    int width(const std::string& s, size_t from = 0, size_t to = std::string::npos) const {
        if (to > s.size()) to = s.size();
        if (!(format & DT_EXPANDTABS)) return text_width(g, font, s.data() + from, to - from);
        int w = 0;
        size_t start = from;
        for (size_t i = from; i <= to; ++i) {
            if (i == to || s[i] == '\t') {
                w += text_width(g, font, s.data() + start, i - start);
                if (i < to) w = (w / tab_width + 1) * tab_width;
                start = i + 1;
            }
        }
        return w;
    }
};

// Looks at the break places of the character at `i`; false once a break no longer fits.
bool fit_more(const Measure& m, const std::string& s, size_t start, size_t i, int max_width,
              size_t& fit, size_t& first) {
    const size_t len = char_len(*m.g.code_page, s, i);
    size_t places[2];
    size_t n = 0;
    if (s[i] == ' ' || len == 2) places[n++] = i;
    if (len == 2) places[n++] = i + 2;
    for (size_t k = 0; k < n; ++k) {
        size_t p = places[k];
        if (p <= start) continue;
        if (m.width(s, start, p) > max_width) {
            if (first == std::string::npos) first = p;
            return false;
        }
        fit = p;
        if (first == std::string::npos) first = p;
    }
    return true;
}

// Splits on line ends and prefixes, then breaks long lines at blanks (and, in a double-byte code
// page, between double-byte characters, as Japanese text has no blanks).
std::vector<Line> lay_out(const Measure& m, const char* text, size_t n, int max_width) {
    AnsiCodePage& cp = *m.g.code_page;
    std::vector<Line> lines(1);
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (!(m.format & DT_SINGLELINE) && (c == '\r' || c == '\n')) {
            if (c == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
            lines.emplace_back();
            continue;
        }
        if (cp.is_lead(static_cast<std::uint8_t>(c)) && i + 1 < n) {
            lines.back().text += c;
            lines.back().text += text[++i];
            continue;
        }
        if (c == '&' && !(m.format & DT_NOPREFIX) && i + 1 < n) {
            c = text[++i];
            if (c != '&') lines.back().underline = static_cast<int>(lines.back().text.size());
        }
        lines.back().text += c;
    }
    if (!(m.format & DT_WORDBREAK) || (m.format & DT_SINGLELINE)) return lines;

    std::vector<Line> out;
    for (Line& line : lines) {
        std::string& s = line.text;
        size_t start = 0;
        while (true) {
            if (m.width(s, start) <= max_width) {
                Line l{s.substr(start), -1};
                if (line.underline >= static_cast<int>(start)) {
                    l.underline = line.underline - static_cast<int>(start);
                }
                out.push_back(std::move(l));
                break;
            }
            // The last break that still fits: before a blank, or before or after a double-byte
            // character. Without one, the first break (a word wider than the rectangle stands
            // alone on its line, cut by the clip).
            size_t fit = std::string::npos, first = std::string::npos;
            for (size_t i = start; i < s.size() && fit_more(m, s, start, i, max_width, fit, first);
                 i += char_len(cp, s, i)) {
            }
            size_t cut = fit != std::string::npos ? fit : first;
            if (cut == std::string::npos || cut <= start) cut = s.size();
            Line l{s.substr(start, cut - start), -1};
            if (line.underline >= static_cast<int>(start) &&
                line.underline < static_cast<int>(cut)) {
                l.underline = line.underline - static_cast<int>(start);
            }
            out.push_back(std::move(l));
            start = cut;
            while (start < s.size() && s[start] == ' ') ++start;  // blanks at a break vanish
            if (start >= s.size()) break;
        }
    }
    return out;
}

}  // namespace

INT DrawText(HDC hdc, LPCSTR text, INT count, LPRECT rc, UINT format) {
    GdiCall call;
    GdiState* g = call.gdi;
    DcObject* dc = g ? find_dc(*g, hdc) : nullptr;
    if (!dc || !rc || (!text && count != 0)) return 0;
    size_t n = count < 0 ? std::strlen(text) : static_cast<size_t>(count);
    RealFont& font = real_font(*g, *dc);
    int tabs = (format & DT_TABSTOP) ? (format >> 8) & 0xFF : 8;
    if (format & DT_TABSTOP) format &= 0x00FF | DT_TABSTOP;  // the high byte was the tab count
    Measure m{*g, font, format, std::max(1, tabs) * font.ave_width};
    const int line_height = font.height;
    std::vector<Line> lines = lay_out(m, text ? text : "", n, rc->right - rc->left);

    int widest = 0;
    for (const Line& l : lines) widest = std::max(widest, m.width(l.text));
    const int height = static_cast<int>(lines.size()) * line_height;
    if (format & DT_CALCRECT) {
        rc->right = static_cast<INT>(rc->left + widest);
        rc->bottom = static_cast<INT>(rc->top + height);
        return static_cast<INT>(height);
    }

    int y = rc->top;
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER) y = rc->top + (rc->bottom - rc->top - line_height) / 2;
        if (format & DT_BOTTOM) y = rc->bottom - line_height;
    }
    const UINT clip = (format & DT_NOCLIP) ? 0 : ETO_CLIPPED;
    const UINT align = SetTextAlign(hdc, TA_LEFT | TA_TOP);
    for (const Line& l : lines) {
        const int w = m.width(l.text);
        int x = rc->left;
        if (format & DT_CENTER) x = rc->left + (rc->right - rc->left - w) / 2;
        if (format & DT_RIGHT) x = rc->right - w;
        // Tab-separated pieces at their stops.
        size_t start = 0;
        for (size_t i = 0; i <= l.text.size(); ++i) {
            if (i < l.text.size() && !((format & DT_EXPANDTABS) && l.text[i] == '\t')) continue;
            int px = x + m.width(l.text, 0, start);
            ExtTextOut(hdc, static_cast<INT>(px), static_cast<INT>(y), clip, rc,
                       l.text.data() + start, static_cast<UINT>(i - start), nullptr);
            start = i + 1;
        }
        if (l.underline >= 0 && static_cast<size_t>(l.underline) < l.text.size()) {
            size_t u = static_cast<size_t>(l.underline);
            int ux = x + m.width(l.text, 0, u);
            int uw = m.width(l.text, u, u + char_len(*g->code_page, l.text, u));
            int uy = y + font.ascent + (font.descent > 1 ? 1 : 0);
            Box b{ux + dc->origin.x, uy + dc->origin.y, ux + uw + dc->origin.x,
                  uy + 1 + dc->origin.y};
            if (clip) {
                b = intersect(b, Box{rc->left + dc->origin.x, rc->top + dc->origin.y,
                                     rc->right + dc->origin.x, rc->bottom + dc->origin.y});
            }
            Surface& s = surface_of(*g, *dc);
            const std::uint32_t fg = to_pixel(dc->a.text_color);
            for_each_clip_box(*dc, b, [&](const Box& part) { fill_box(s, part, fg); });
        }
        y += line_height;
    }
    SetTextAlign(hdc, align);
    return static_cast<INT>(height);
}

void DrawFocusRect(HDC hdc, const RECT* rc) {
    GdiCall call;
    GdiState* g = call.gdi;
    DcObject* dc = g ? find_dc(*g, hdc) : nullptr;
    if (!dc || !rc) return;
    const int l = rc->left + dc->origin.x, t = rc->top + dc->origin.y;
    const int r = rc->right + dc->origin.x, b = rc->bottom + dc->origin.y;
    if (r <= l || b <= t) return;
    Surface& s = surface_of(*g, *dc);
    // Every other pixel of the outline, counted along the screen so that neighbours line up.
    auto dot = [&](int x, int y) {
        if (((x + y) & 1) == 0) {
            for_each_clip_box(*dc, Box{x, y, x + 1, y + 1},
                              [&](const Box&) { s.row(y)[x] ^= 0xFFFFFFu; });
        }
    };
    for (int x = l; x < r; ++x) {
        dot(x, t);
        if (b - 1 > t) dot(x, b - 1);
    }
    for (int y = t + 1; y < b - 1; ++y) {
        dot(l, y);
        if (r - 1 > l) dot(r - 1, y);
    }
}
