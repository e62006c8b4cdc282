/*
 * Resolves system colours by index, with WIN.INI overriding a built-in scheme entry by entry. The
 * first lookup fills the session's colour table, and later lookups read that table. Brushes are
 * made on first request from the same colours, and their handles are kept in the session's state.
 */
#include "gdi/syscolor.h"

#include <charconv>

#include "gdi/dc.h"
#include "gdi/win_ini.h"
#include "core/session.h"
#include "w16/constants.h"
#include "w16/gdi.h"

namespace w16 {

namespace {

// Position is the index: entry i supplies the key and fallback for sys_colors[i], so reordering
// entries changes what callers get.
struct SchemeEntry {
    const char* key;  // the WIN.INI [colors] key
    COLORREF color;
};

// The "Windows Default" scheme, by COLOR_* index; the desktop is teal.
constexpr SchemeEntry kScheme[21] = {
    {"Scrollbar", RGB(192, 192, 192)},     {"Background", RGB(0, 128, 128)},
    {"ActiveTitle", RGB(0, 0, 128)},       {"InactiveTitle", RGB(255, 255, 255)},
    {"Menu", RGB(255, 255, 255)},          {"Window", RGB(255, 255, 255)},
    {"WindowFrame", RGB(0, 0, 0)},         {"MenuText", RGB(0, 0, 0)},
    {"WindowText", RGB(0, 0, 0)},          {"TitleText", RGB(255, 255, 255)},
    {"ActiveBorder", RGB(192, 192, 192)},  {"InactiveBorder", RGB(192, 192, 192)},
    {"AppWorkspace", RGB(255, 255, 255)},  {"Hilight", RGB(0, 0, 128)},
    {"HilightText", RGB(255, 255, 255)},   {"ButtonFace", RGB(192, 192, 192)},
    {"ButtonShadow", RGB(128, 128, 128)},  {"GrayText", RGB(128, 128, 128)},
    {"ButtonText", RGB(0, 0, 0)},          {"InactiveTitleText", RGB(0, 0, 0)},
    {"ButtonHilight", RGB(255, 255, 255)},
};

void load(GdiState& g) {
    if (g.sys_colors_loaded) return;
    g.sys_colors_loaded = true;
    for (size_t i = 0; i < g.sys_colors.size(); ++i) {
        std::string v = win_ini_string(g.session, "colors", kScheme[i].key, "");
        // Text that parse_rgb rejects, such as "0 128" or "300 0 0", costs only this entry its
        // override.
        g.sys_colors[i] = parse_rgb(v).value_or(kScheme[i].color);
    }
}

}  // namespace

std::optional<COLORREF> parse_rgb(std::string_view text) {
    int c[3];
    const char* p = text.data();
    const char* end = text.data() + text.size();
    for (int i = 0; i < 3; ++i) {
        while (p < end && (*p == ' ' || *p == '\t' || *p == ',')) ++p;
        auto [next, ec] = std::from_chars(p, end, c[i]);
        // Overflowing digits set ec; a minus sign does parse, so negatives need the range check.
        if (ec != std::errc() || c[i] < 0 || c[i] > 255) return std::nullopt;
        p = next;
    }
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    // Anything but blanks after the third number rejects the whole text: "0 128 128 " passes, "0
    // 128 128 7" does not.
    if (p != end) return std::nullopt;
    return RGB(c[0], c[1], c[2]);
}

COLORREF sys_color(GdiState& g, int index) {
    load(g);
    // The 0 for a bad index is also black, so callers cannot tell them apart.
    if (index < 0 || index >= static_cast<int>(g.sys_colors.size())) return 0;
    return g.sys_colors[static_cast<size_t>(index)];
}

}  // namespace w16

using namespace w16;

DWORD GetSysColor(INT index) {
    GdiCall call;
    GdiState* g = call.gdi;
    return g ? sys_color(*g, index) : 0;
}

HBRUSH GetSysColorBrush(INT index) {
    GdiCall call;
    GdiState* g = call.gdi;
    if (!g || index < 0 || index >= static_cast<INT>(g->sys_brushes.size())) return nullptr;
    WORD& h = g->sys_brushes[static_cast<size_t>(index)];
    // Zero marks a brush not made yet; once made, it keeps the colour it was created with.
    if (!h) {
        auto b = std::make_unique<BrushObject>();
        b->style = BS_SOLID;
        b->color = sys_color(*g, index);
        b->stock = true;  // shared by everyone, never deleted
        h = g->table.add(std::move(b));
    }
    return HBRUSH(h);
}
