/*
 * Supplies the painting and messaging helpers behind the controls. Fonts and the 3-D look are
 * looked up in the session's dialog state under the window handle's 16-bit value, and a missing
 * state or entry falls back to the System font and the plain look. Labels run through one path:
 * the '&' marks are stripped, the text is cut into lines held as byte ranges, and layout_label
 * walks those ranges either to draw or just to add up the height. The rectangle, edge and focus
 * helpers work on half-open rectangles, so right and bottom lie just outside the painted pixels.
 */
#include "user/controls.h"

#include <algorithm>
#include <cctype>

#include "core/session.h"
#include "core/tasks.h"
#include "kernel/text.h"
#include "user/dialog_state.h"
#include "w16/constants.h"
#include "w16/gdi.h"
#include "w16/window.h"

namespace w16 {

DialogState* dialog_state() {
    Entry entry;
    Session* s = entry ? &entry.session() : nullptr;
    return s ? s->dialogs_if_made() : nullptr;
}

HFONT control_font(HWND hwnd) {
    if (DialogState* st = dialog_state()) {
        // Looks up with find, because indexing the map would add an empty entry for a control that
        // was never given a font.
        auto it = st->fonts.find(WORD(hwnd));
        if (it != st->fonts.end() && it->second) return it->second;
    }
    return HFONT(GetStockObject(SYSTEM_FONT));
}

// Erasing a missing key does nothing, so this also suits a control that had neither a font nor the
// 3-D look.
void forget_control(DialogState& state, HWND hwnd) {
    state.fonts.erase(WORD(hwnd));
    state.three_d_windows.erase(WORD(hwnd));
}

void set_control_font(HWND hwnd, HFONT font) {
    if (DialogState* st = dialog_state()) {
        // A null font removes the entry, which sends control_font back to the System font.
        if (font)
            st->fonts[WORD(hwnd)] = font;
        else
            st->fonts.erase(WORD(hwnd));
    }
}

bool has_3d_look(HWND hwnd) {
    DialogState* st = dialog_state();
    return st && st->three_d_windows.count(WORD(hwnd)) != 0;
}

HBRUSH default_control_colors(HDC hdc, UINT type, bool three_d) {
    // Windows 3.1 paints dialogs and their controls in the window colours; the 3-D library paints
    // them on the button face, except the insides of edit controls.
    if (type == CTLCOLOR_SCROLLBAR) {
        // Scroll bars are settled first, so `three_d` has no effect on them. The brush is the
        // scroll bar colour, while the DC gets the window colours.
        SetBkColor(hdc, GetSysColor(COLOR_WINDOW));
        SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
        return GetSysColorBrush(COLOR_SCROLLBAR);
    }
    // List boxes keep the window colours too, just like edit controls.
    if (three_d && type != CTLCOLOR_EDIT && type != CTLCOLOR_LISTBOX) {
        SetBkColor(hdc, GetSysColor(COLOR_BTNFACE));
        SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
        return GetSysColorBrush(COLOR_BTNFACE);
    }
    SetBkColor(hdc, GetSysColor(COLOR_WINDOW));
    SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
    return GetSysColorBrush(COLOR_WINDOW);
}

HBRUSH control_colors(HWND hwnd, HDC hdc, UINT type) {
    HWND parent = GetParent(hwnd);
    if (parent) {
        LRESULT r = SendMessage(parent, WM_CTLCOLOR, WPARAM(WORD(hdc)),
                                MAKELPARAM(WORD(hwnd), static_cast<WORD>(type)));
        // The brush handle is the low word of the answer. A parent that returns one also decides
        // the DC's colours, as nothing is set here in that case. A dialog's default answer follows
        // the dialog's own 3-D look, not the control's.
        HBRUSH brush(static_cast<WORD>(r));
        if (brush) return brush;
    }
    return default_control_colors(hdc, type, has_3d_look(hwnd));
}

char mnemonic_of(std::string_view text) {
    // Stopping one short of the end means a trailing '&' marks nothing. In "A&&B&c" the pair at 1
    // and 2 is skipped and the '&' at 4 gives 'C'.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] == '&') {
            // Steps over the second '&' as well; otherwise "&&x" would yield 'X'.
            ++i;
            continue;
        }
        return ascii_upper(text[i + 1]);
    }
    return 0;
}

namespace {

// A label without its '&' marks, and the byte index of its mnemonic in that text (npos: none).
std::string strip_prefix(std::string_view text, size_t* mnemonic) {
    std::string out;
    *mnemonic = std::string::npos;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) {
            ++i;
            // The size before the append is the index the character is about to get: "Save &As"
            // becomes "Save As" with mnemonic 5. The first mark wins, matching mnemonic_of.
            if (text[i] != '&' && *mnemonic == std::string::npos) *mnemonic = out.size();
        }
        out += text[i];
    }
    return out;
}

INT text_width(HDC hdc, std::string_view s) {
    if (s.empty()) return 0;
    return static_cast<INT>(LOWORD(GetTextExtent(hdc, s.data(), static_cast<INT>(s.size()))));
}

// Splits a text into lines that fit `width`, breaking at blanks, or inside a word (on a
// character boundary) that is wider than the line.
std::vector<std::pair<size_t, size_t>> wrap_lines(HDC hdc, const std::string& s, INT width) {
    // Each pair is a half-open byte range into `s`. With 10-pixel characters and a width of 60,
    // "ab cd ef" gives 0 to 5 and 6 to 8, the blank at 5 being dropped.
    std::vector<std::pair<size_t, size_t>> lines;
    size_t start = 0;
    while (start < s.size()) {
        size_t end = start, last_blank = std::string::npos;
        while (end < s.size()) {
            // A lead byte and its trail byte advance together, so a break cannot split them; a
            // lead byte at the very end counts alone.
            size_t step = CodePage::current().is_lead(static_cast<unsigned char>(s[end])) &&
                                  end + 1 < s.size()
                              ? 2
                              : 1;
            // The first character is accepted even when it is too wide. Each line therefore
            // consumes something and the outer loop ends, even at width 0.
            if (text_width(hdc, std::string_view(s).substr(start, end + step - start)) > width &&
                end > start)
                break;
            if (s[end] == ' ') last_blank = end;
            end += step;
        }
        // A blank at the line's very start is no break point, since it would produce an empty
        // line.
        if (end < s.size() && last_blank != std::string::npos && last_blank > start) {
            lines.emplace_back(start, last_blank);
            start = last_blank + 1;
        } else {
            lines.emplace_back(start, end);
            start = end;
        }
        while (start < s.size() && s[start] == ' ') ++start;
    }
    // Empty text still counts as one line, so a blank paragraph keeps its height in layout_label.
    if (lines.empty()) lines.emplace_back(0, 0);
    return lines;
}

}  // namespace

INT label_width(HDC hdc, std::string_view text) {
    size_t m;
    std::string plain = strip_prefix(text, &m);
    INT widest = 0;
    size_t b = 0;
    while (b <= plain.size()) {
        size_t nl = plain.find('\n', b);
        size_t e = nl == std::string::npos ? plain.size() : nl;
        // The '\r' of a "\r\n" break is not measured. Testing e > b first keeps the index from
        // running before the line's start.
        size_t stop = e > b && plain[e - 1] == '\r' ? e - 1 : e;
        widest = std::max(widest, text_width(hdc, std::string_view(plain).substr(b, stop - b)));
        if (nl == std::string::npos) break;
        b = nl + 1;
    }
    return widest;
}

INT draw_label(HDC hdc, std::string_view text, const RECT& rc, int align, bool wrap) {
    return layout_label(hdc, text, rc, align, wrap, true);
}

INT measure_label(HDC hdc, std::string_view text, INT width, bool wrap) {
    // Only the rectangle's width matters when nothing is drawn, so its height and the alignment
    // can be zero.
    return layout_label(hdc, text, RECT{0, 0, width, 0}, 0, wrap, false);
}

INT layout_label(HDC hdc, std::string_view text, const RECT& rc, int align, bool wrap, bool draw) {
    size_t mnemonic;
    std::string plain = strip_prefix(text, &mnemonic);
    TEXTMETRIC tm{};
    GetTextMetrics(hdc, &tm);
    // A zero height from the metrics would put all lines on top of each other.
    const INT line_height = tm.tmHeight ? tm.tmHeight : 16;
    const INT width = static_cast<INT>(rc.right - rc.left);
    // Lines end at line breaks; with `wrap` they also break at blanks to fit the width.
    std::vector<std::pair<size_t, size_t>> lines;
    size_t para = 0;
    while (true) {
        size_t nl = plain.find('\n', para);
        size_t end = nl == std::string::npos ? plain.size() : nl;
        size_t stop = end > para && plain[end - 1] == '\r' ? end - 1 : end;
        std::string piece = plain.substr(para, stop - para);
        if (wrap) {
            // wrap_lines counts from the start of `piece`; adding `para` makes the ranges offsets
            // into `plain`, where `mnemonic` is counted too.
            for (auto [b, e] : wrap_lines(hdc, piece, width))
                lines.emplace_back(para + b, para + e);
        } else {
            lines.emplace_back(para, stop);
        }
        if (nl == std::string::npos) break;
        para = nl + 1;
    }
    INT y = rc.top;
    // Lines past rc.bottom are still drawn and counted, so the returned height can exceed the
    // rectangle's.
    for (auto [b, e] : lines) {
        if (draw) {
            std::string_view line = std::string_view(plain).substr(b, e - b);
            INT w = text_width(hdc, line);
            INT x = rc.left;
            // With left 10, width 100 and a 40-pixel line, x is 40. A line wider than the
            // rectangle starts left of it.
            if (align == 1) x = static_cast<INT>(rc.left + (width - w) / 2);
            if (align == 2) x = static_cast<INT>(rc.right - w);
            if (!line.empty()) TextOut(hdc, x, y, line.data(), static_cast<INT>(line.size()));
            if (mnemonic != std::string::npos && mnemonic >= b && mnemonic < e) {
                size_t len =
                    CodePage::current().is_lead(static_cast<unsigned char>(plain[mnemonic])) ? 2
                                                                                             : 1;
                // The underline starts after the measured text before the mnemonic, and is one
                // pixel high: with y 0 and ascent 13 it fills row 14.
                INT ux = static_cast<INT>(x + text_width(hdc, line.substr(0, mnemonic - b)));
                INT uw = text_width(hdc, line.substr(mnemonic - b, len));
                RECT u{ux, static_cast<INT>(y + tm.tmAscent + 1), static_cast<INT>(ux + uw),
                       static_cast<INT>(y + tm.tmAscent + 2)};
                fill_rect(hdc, u, GetTextColor(hdc));
            }
        }
        // Advances whether or not it draws, so measuring and drawing return the same height.
        y = static_cast<INT>(y + line_height);
    }
    return static_cast<INT>(y - rc.top);
}

void fill_rect(HDC hdc, const RECT& rc, COLORREF color) {
    if (rc.right <= rc.left || rc.bottom <= rc.top) return;
    HBRUSH b = CreateSolidBrush(color);
    FillRect(hdc, &rc, b);
    // The brush was created here, so it must be deleted here; fill_sys uses a system brush and
    // leaves it alone.
    DeleteObject(b);
}

void fill_sys(HDC hdc, const RECT& rc, INT sys_color) {
    if (rc.right <= rc.left || rc.bottom <= rc.top) return;
    FillRect(hdc, &rc, GetSysColorBrush(sys_color));
}

void frame_rect(HDC hdc, const RECT& rc, COLORREF color) {
    if (rc.right <= rc.left || rc.bottom <= rc.top) return;
    HBRUSH b = CreateSolidBrush(color);
    FrameRect(hdc, &rc, b);
    DeleteObject(b);
}

void draw_3d_edge(HDC hdc, const RECT& rc, bool raised, int width) {
    COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
    COLORREF dark = GetSysColor(COLOR_BTNSHADOW);
    if (!raised) std::swap(light, dark);
    for (int i = 0; i < width; ++i) {
        const INT l = static_cast<INT>(rc.left + i), t = static_cast<INT>(rc.top + i);
        const INT r = static_cast<INT>(rc.right - i), b = static_cast<INT>(rc.bottom - i);
        // A ring needs two pixels each way to hold both a light and a dark side, so small
        // rectangles get fewer rings than `width`.
        if (r - l < 2 || b - t < 2) break;
        fill_rect(hdc, RECT{l, t, static_cast<INT>(r - 1), static_cast<INT>(t + 1)}, light);
        fill_rect(hdc, RECT{l, t, static_cast<INT>(l + 1), static_cast<INT>(b - 1)}, light);
        // Dark is painted last and takes the top-right and bottom-left corners, which the light
        // strips stop short of.
        fill_rect(hdc, RECT{l, static_cast<INT>(b - 1), r, b}, dark);
        fill_rect(hdc, RECT{static_cast<INT>(r - 1), t, r, b}, dark);
    }
}

void draw_focus_rect(HDC hdc, const RECT& rc) {
    // Every other pixel of the outline, inverted, as DrawFocusRect does: drawing it twice
    // takes it away again.
    for (INT x = rc.left; x < rc.right; ++x) {
        if (((x - rc.left) & 1) == 0) {
            RECT a{x, rc.top, static_cast<INT>(x + 1), static_cast<INT>(rc.top + 1)};
            RECT b{x, static_cast<INT>(rc.bottom - 1), static_cast<INT>(x + 1), rc.bottom};
            InvertRect(hdc, &a);
            // In a rectangle one pixel high both edges are the same row, and a second inversion
            // would undo the first.
            if (rc.bottom - 1 > rc.top) InvertRect(hdc, &b);
        }
    }
    // The top and bottom rows are left out because the loop above has handled the corners.
    for (INT y = static_cast<INT>(rc.top + 1); y < rc.bottom - 1; ++y) {
        if (((y - rc.top) & 1) == 0) {
            RECT a{rc.left, y, static_cast<INT>(rc.left + 1), static_cast<INT>(y + 1)};
            RECT b{static_cast<INT>(rc.right - 1), y, rc.right, static_cast<INT>(y + 1)};
            InvertRect(hdc, &a);
            if (rc.right - 1 > rc.left) InvertRect(hdc, &b);
        }
    }
}

std::string window_text(HWND hwnd) {
    INT n = GetWindowTextLength(hwnd);
    if (n <= 0) return {};
    // The extra byte holds the terminating zero that GetWindowText writes; the resize then cuts
    // the string to the count really copied.
    std::string s(static_cast<size_t>(n) + 1, '\0');
    INT got = GetWindowText(hwnd, s.data(), static_cast<INT>(n + 1));
    s.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return s;
}

}  // namespace w16

namespace w16 {

WORD control_id(HWND hwnd) {
    return GetWindowWord(hwnd, GWW_ID);
}

void notify_parent(HWND hwnd, WORD code) {
    HWND parent = GetParent(hwnd);
    if (!parent) return;
    // SendMessage returns only after the parent has handled the command, and the parent may have
    // destroyed the control by then.
    SendMessage(parent, WM_COMMAND, control_id(hwnd), MAKELPARAM(WORD(hwnd), code));
}

}  // namespace w16
