/*
 * Turns a menu into pixels and input into a choice, in two halves that share the PopupLayout
 * rectangles. The layout code measures the items and stacks them in menu coordinates, the drawing
 * code paints from those same rectangles, and hit testing reads them back, so all three agree on
 * where an item lies. The tracker keeps a stack of open levels, root first, and moves highlights,
 * opens or closes submenus and finally records a command or a cancellation. It draws nothing
 * itself: a caller feeds it input, then reads its levels and outcome. Once the outcome is no
 * longer tracking, further input is ignored.
 */
#include "user/menu_popup.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "core/session.h"
#include "kernel/text.h"
#include "user/menu_model.h"
#include "w16/constants.h"
#include "w16/gdi.h"

namespace w16 {

namespace {

constexpr int kBorder = 1;
constexpr int kCheckColumn = 12;  // left of the text: where the check mark goes
constexpr int kArrowColumn = 12;  // right of the text: where the submenu arrow goes
constexpr int kTabGap = 12;       // between the text and its right-aligned part after a tab

// The check mark, 7 x 7, drawn in the text colour.
constexpr const char* kCheck[7] = {
    "......#", ".....##", "#...###", "##.###.", "#####..", ".###...", "..#....",
};

// A menu text as shown: '&' marks the next character as the mnemonic ("&&" is an '&'); a tab
// (or \a, 0x08) starts the part aligned to the right.
struct Label {
    std::string left, right;
    int mnemonic_at = -1;  // byte offset in `left`
    int mnemonic_len = 0;
    // Upper-cased for comparison with typed characters; 0 when there is no mnemonic or when it is
    // a two-byte character.
    unsigned char mnemonic = 0;
};

// Walks the text once, appending to `left` until the first tab and to `right` afterwards; a later
// tab is kept as an ordinary character. "Mi&nimize" gives left "Minimize", mnemonic_at 2,
// mnemonic_len 1 and mnemonic 'N'. An '&' that ends the text has nothing to mark and is kept as it
// is.
Label label_of(const std::string& text) {
    const CodePage cp = CodePage::current();
    Label l;
    std::string* out = &l.left;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c == '\t' || c == 0x08) && out == &l.left) {
            out = &l.right;
        } else if (c == '&' && i + 1 < text.size() && text[i + 1] == '&') {
            *out += '&';
            // Steps over the second '&', which would otherwise be taken as marking the character
            // after it.
            ++i;
        } else if (c == '&' && i + 1 < text.size()) {
            // Only the '&' is consumed here. The marked character is appended by the next pass, so
            // the current length of `left` is already its offset. The first mark in `left` wins;
            // later ones, and those in `right`, are merely dropped.
            unsigned char m = static_cast<unsigned char>(text[i + 1]);
            if (out == &l.left && l.mnemonic_at < 0) {
                l.mnemonic_at = static_cast<int>(l.left.size());
                l.mnemonic_len = cp.is_lead(m) && i + 2 < text.size() ? 2 : 1;
                l.mnemonic = cp.is_lead(m)
                                 ? 0
                                 : static_cast<unsigned char>(ascii_upper(static_cast<char>(m)));
            }
        } else if (cp.is_lead(c) && i + 1 < text.size()) {
            *out += text.substr(i, 2);
            // A two-byte character is copied whole, so that a trail byte equal to '&' is not read
            // as a mark.
            ++i;
        } else {
            *out += static_cast<char>(c);
        }
    }
    return l;
}

int extent(HDC hdc, const std::string& s) {
    if (s.empty()) return 0;
    // The low word of GetTextExtent's result is the width; the high word is the height.
    return LOWORD(GetTextExtent(hdc, s.data(), static_cast<INT>(s.size())));
}

void fill(HDC hdc, int l, int t, int r, int b, COLORREF c) {
    HBRUSH brush = CreateSolidBrush(c);
    RECT rc{static_cast<INT>(l), static_cast<INT>(t), static_cast<INT>(r), static_cast<INT>(b)};
    FillRect(hdc, &rc, brush);
    DeleteObject(brush);
}

}  // namespace

// Two passes: the first finds the widest left and right parts, since every item shares the same
// columns, and the second stacks the rectangles. With tmHeight 16, a line is 18 and a separator 9,
// so command, separator, command have their tops at 1, 19 and 28, and the height is 47.
PopupLayout layout_popup(HDC hdc, const Menu& menu) {
    TEXTMETRIC tm{};
    GetTextMetrics(hdc, &tm);
    int line = tm.tmHeight + 2;
    int separator = line / 2;
    int text_w = 0, right_w = 0;
    for (const MenuItem& it : menu.items) {
        if (it.flags & MF_SEPARATOR) continue;
        Label l = label_of(it.text);
        text_w = std::max(text_w, extent(hdc, l.left));
        right_w = std::max(right_w, extent(hdc, l.right));
    }
    PopupLayout layout;
    // The gap before the right column is paid for only if some item has a right part: text 60 wide
    // gives 2 + 12 + 60 + 12 = 86, and with a right part of 40 it gives 138.
    layout.width =
        2 * kBorder + kCheckColumn + text_w + (right_w ? kTabGap + right_w : 0) + kArrowColumn;
    int y = kBorder;
    for (const MenuItem& it : menu.items) {
        int h = (it.flags & MF_SEPARATOR) ? separator : line;
        layout.items.push_back(RECT{static_cast<INT>(kBorder), static_cast<INT>(y),
                                    static_cast<INT>(layout.width - kBorder),
                                    static_cast<INT>(y + h)});
        y += h;
    }
    layout.height = y + kBorder;
    return layout;
}

// Right and bottom edges are exclusive, so a point on the line between two items belongs to the
// lower one. The border belongs to no item and gives -1.
int item_at(const PopupLayout& layout, int x, int y) {
    for (std::size_t i = 0; i < layout.items.size(); ++i) {
        const RECT& r = layout.items[i];
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return static_cast<int>(i);
    }
    return -1;
}

void draw_popup(HDC hdc, const Menu& menu, const PopupLayout& layout, int x, int y, int highlight) {
    // The text colour and background mode set below are undone by the RestoreDC at the end, so the
    // caller's DC keeps its state.
    INT saved = SaveDC(hdc);
    TEXTMETRIC tm{};
    GetTextMetrics(hdc, &tm);
    SetBkMode(hdc, TRANSPARENT);
    // The whole box is filled in the frame colour and then all but kBorder on each side in the
    // menu colour, which leaves the frame as a one-pixel outline.
    fill(hdc, x, y, x + layout.width, y + layout.height, GetSysColor(COLOR_WINDOWFRAME));
    fill(hdc, x + kBorder, y + kBorder, x + layout.width - kBorder, y + layout.height - kBorder,
         GetSysColor(COLOR_MENU));
    for (std::size_t i = 0; i < menu.items.size() && i < layout.items.size(); ++i) {
        const MenuItem& it = menu.items[i];
        const RECT& r = layout.items[i];
        int l = x + r.left, t = y + r.top, rt = x + r.right, b = y + r.bottom;
        if (it.flags & MF_SEPARATOR) {
            int mid = t + (b - t) / 2;
            fill(hdc, l, mid, rt, mid + 1, GetSysColor(COLOR_MENUTEXT));
            continue;
        }
        bool hi = static_cast<int>(i) == highlight;
        if (hi) fill(hdc, l, t, rt, b, GetSysColor(COLOR_HIGHLIGHT));
        // Graying wins over the highlight: a grayed item under the highlight gets the highlight
        // bar but keeps gray text.
        COLORREF ink = (it.flags & (MF_GRAYED | MF_DISABLED)) ? GetSysColor(COLOR_GRAYTEXT)
                       : hi                                   ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                                              : GetSysColor(COLOR_MENUTEXT);
        SetTextColor(hdc, ink);
        Label label = label_of(it.text);
        int tx = l + kCheckColumn, ty = t + 1;
        if (!label.left.empty())
            TextOut(hdc, tx, ty, label.left.data(), static_cast<INT>(label.left.size()));
        if (label.mnemonic_at >= 0) {
            // The underline starts after the width of the text before the mnemonic and sits one
            // pixel row below the baseline, which is at ty + tmAscent.
            int ux = tx + extent(hdc, label.left.substr(0, label.mnemonic_at));
            int uw = extent(hdc, label.left.substr(label.mnemonic_at, label.mnemonic_len));
            fill(hdc, ux, ty + tm.tmAscent + 1, ux + uw, ty + tm.tmAscent + 2, ink);
        }
        if (!label.right.empty()) {
            int rx = rt - kArrowColumn - extent(hdc, label.right);
            TextOut(hdc, rx, ty, label.right.data(), static_cast<INT>(label.right.size()));
        }
        int mid = t + (b - t) / 2;
        if (it.flags & MF_CHECKED) {
            for (int row = 0; row < 7; ++row) {
                for (int col = 0; col < 7; ++col) {
                    if (kCheck[row][col] == '#') SetPixel(hdc, l + 3 + col, mid - 3 + row, ink);
                }
            }
        }
        if (it.flags & MF_POPUP) {
            // A small black triangle pointing right.
            for (int row = 0; row < 7; ++row) {
                // Row widths run 1, 2, 3, 4, 3, 2, 1, with the tip on the middle row.
                int w = 4 - std::abs(row - 3);
                fill(hdc, rt - 9, mid - 3 + row, rt - 9 + w, mid - 2 + row, ink);
            }
        }
    }
    RestoreDC(hdc, saved);
}

// ---- tracking ----

PopupTracker::PopupTracker(Session& session, HMENU menu, POINT at, UINT flags, RECT screen,
                           PopupLayout (*measure)(Session&, const Menu&))
    : session_(session), flags_(flags), screen_(screen), measure_(measure) {
    Menu* m = find_menu(session, menu);
    // A menu that is gone or empty leaves levels_ empty. The outcome set here makes every input
    // method return before it touches the last level.
    if (!m || m->items.empty()) {
        outcome_ = Outcome::cancelled;
        return;
    }
    Level level{menu, at, measure_(session, *m), -1};
    int x = at.x;
    if (flags & TPM_RIGHTALIGN)
        x -= level.layout.width;
    else if (flags & TPM_CENTERALIGN)
        x -= level.layout.width / 2;
    // Kept on the screen: moved left or up as far as it must.
    x = std::max<int>(screen.left, std::min<int>(x, screen.right - level.layout.width));
    // The outer max decides when the menu is larger than the screen: its top stays visible and the
    // bottom runs off. For one that fits, a bottom of 480, a height of 100 and a y of 450 give
    // 380.
    int y = std::max<int>(screen.top, std::min<int>(at.y, screen.bottom - level.layout.height));
    level.origin = POINT{static_cast<INT>(x), static_cast<INT>(y)};
    levels_.push_back(std::move(level));
    opened_under(at);
}

void PopupTracker::opened_under(POINT pointer) {
    under_at_open_ = hit(pointer);
    release_chooses_ = false;
}

// The handle is looked up on each call and no pointer is kept, so a menu destroyed during tracking
// shows up as null.
Menu* PopupTracker::menu_of(std::size_t level) const {
    return level < levels_.size() ? find_menu(session_, levels_[level].menu) : nullptr;
}

// Grayed and disabled items count as selectable: the highlight may rest on them, and choose() is
// what refuses them.
bool PopupTracker::selectable(const MenuItem& it) const {
    return !(it.flags & MF_SEPARATOR);
}

std::optional<std::pair<std::size_t, int>> PopupTracker::hit(POINT p) const {
    // Deepest level first, because a submenu overlaps its parent and lies on top. A point on a
    // level's border gives that level with item -1, which is different from no value, meaning
    // outside every level.
    for (std::size_t i = levels_.size(); i-- > 0;) {
        const Level& l = levels_[i];
        int x = p.x - l.origin.x, y = p.y - l.origin.y;
        if (x >= 0 && y >= 0 && x < l.layout.width && y < l.layout.height)
            return std::make_pair(i, item_at(l.layout, x, y));
    }
    return std::nullopt;
}

void PopupTracker::highlight(std::size_t level, int item) {
    // `level` must be an open level, so this only ever shrinks the stack.
    levels_.resize(level + 1);  // what was open below this level closes
    Menu* m = menu_of(level);
    if (!m || item < 0 || item >= static_cast<int>(m->items.size()) || !selectable(m->items[item]))
        item = -1;
    levels_[level].highlight = item;
}

void PopupTracker::open_submenu(std::size_t level, bool select_first) {
    Menu* m = menu_of(level);
    int item = levels_[level].highlight;
    if (!m || item < 0) return;
    const MenuItem& it = m->items[item];
    Menu* sub = (it.flags & MF_POPUP) && !(it.flags & (MF_GRAYED | MF_DISABLED))
                    ? find_menu(session_, it.popup)
                    : nullptr;
    if (!sub || sub->items.empty()) return;
    levels_.resize(level + 1);  // one submenu open per level
    const Level& parent = levels_[level];
    // The new level is completed before push_back, which may reallocate levels_ and leave `parent`
    // dangling.
    Level l{it.popup, {}, measure_(session_, *sub), -1};
    int x = parent.origin.x + parent.layout.width - 3;
    // Normally the submenu overlaps the parent's right edge by 3 pixels; without room there it
    // flips to the left side. Parent at 500, 100 wide, submenu 80 wide, screen right 640: 597 + 80
    // passes 640, so x becomes 423.
    if (x + l.layout.width > screen_.right) x = parent.origin.x - l.layout.width + 3;
    x = std::max<int>(screen_.left, std::min<int>(x, screen_.right - l.layout.width));
    // Taking off the border lines the submenu's first item up with the parent item that opened it.
    int y = parent.origin.y + parent.layout.items[item].top - kBorder;
    y = std::max<int>(screen_.top, std::min<int>(y, screen_.bottom - l.layout.height));
    l.origin = POINT{static_cast<INT>(x), static_cast<INT>(y)};
    if (select_first) {
        for (std::size_t i = 0; i < sub->items.size(); ++i) {
            if (selectable(sub->items[i])) {
                l.highlight = static_cast<int>(i);
                break;
            }
        }
    }
    levels_.push_back(std::move(l));
}

void PopupTracker::choose(std::size_t level, int item) {
    Menu* m = menu_of(level);
    if (!m || item < 0 || item >= static_cast<int>(m->items.size())) return;
    const MenuItem& it = m->items[item];
    if (it.flags & MF_POPUP) {
        open_submenu(level, false);
        return;
    }
    // Refusing leaves the outcome at tracking, so a click on a grayed item keeps the menu open.
    if (!selectable(it) || (it.flags & (MF_GRAYED | MF_DISABLED))) return;
    outcome_ = Outcome::chosen;
    command_ = it.id;
}

void PopupTracker::mouse_move(POINT p) {
    if (outcome_ != Outcome::tracking) return;
    auto h = hit(p);
    // Compares level and item, not coordinates, so a slight shake within the same item does not
    // arm the release. Once armed it stays so until opened_under() is called again.
    if (h != under_at_open_) release_chooses_ = true;
    if (!h) {
        // Off every level: the deepest one loses its highlight unless it opened a submenu.
        Level& last = levels_.back();
        last.highlight = -1;
        return;
    }
    auto [level, item] = *h;
    bool same = levels_[level].highlight == item && item >= 0;
    // Without this, each small move inside the parent item would close and rebuild its submenu,
    // along with anything open below it.
    if (same && level + 1 < levels_.size()) return;  // keeps its open submenu
    highlight(level, item);
    open_submenu(level, false);  // submenus open on hover
}

void PopupTracker::button(bool right, bool down, POINT p) {
    if (outcome_ != Outcome::tracking) return;
    auto h = hit(p);
    if (down) {
        if (!h) {
            outcome_ = Outcome::cancelled;  // a click outside closes the menu, no command
            return;
        }
        pressed_inside_ = true;
        release_chooses_ = true;
        mouse_move(p);
        return;
    }
    // The left button can always choose; the right one needs TPM_RIGHTBUTTON.
    bool chooses = !right || (flags_ & TPM_RIGHTBUTTON);
    if (!chooses || !release_chooses_ || !h || h->second < 0) return;
    // Brings the highlight to the released item first. `h` stays valid, since moving the highlight
    // at a level never closes that level itself.
    mouse_move(p);
    choose(h->first, h->second);
}

void PopupTracker::key(UINT vkey) {
    if (outcome_ != Outcome::tracking) return;
    std::size_t level = levels_.size() - 1;
    Menu* m = menu_of(level);
    if (!m) {
        outcome_ = Outcome::cancelled;
        return;
    }
    int n = static_cast<int>(m->items.size());
    int cur = levels_[level].highlight;
    switch (vkey) {
        case VK_DOWN:
        case VK_UP: {
            int step = vkey == VK_DOWN ? 1 : -1;
            int i = cur;
            for (int k = 0; k < n; ++k) {
                // With nothing highlighted, down starts at the first item and up at the last.
                // Otherwise the index wraps, and adding n keeps it from going negative: with n =
                // 5, up from 0 gives (0 - 1 + 5) % 5 = 4. The loop is limited to n steps, so a
                // menu of separators alone ends too, and highlight() then turns the result into
                // -1.
                i = (i < 0 ? (step > 0 ? 0 : n - 1) : (i + step + n) % n);
                if (selectable(m->items[i])) break;
            }
            highlight(level, i);
            break;
        }
        case VK_RIGHT:
            open_submenu(level, true);
            break;
        case VK_LEFT:
            // The parent's highlight was left in place when the submenu opened, so it shows again
            // on the item that led there.
            if (levels_.size() > 1) levels_.pop_back();
            break;
        case VK_ESCAPE:
            if (levels_.size() > 1)
                levels_.pop_back();
            else
                outcome_ = Outcome::cancelled;
            break;
        case VK_RETURN:
            if (cur >= 0 && (m->items[cur].flags & MF_POPUP))
                open_submenu(level, true);
            else
                choose(level, cur);
            break;
        default:
            break;
    }
}

// Only the deepest open level is searched, and the first item with the mnemonic wins. A grayed
// match still takes the highlight and ends the search, but choose() gives no command for it.
void PopupTracker::character(BYTE c) {
    if (outcome_ != Outcome::tracking) return;
    std::size_t level = levels_.size() - 1;
    Menu* m = menu_of(level);
    if (!m) return;
    unsigned char want = static_cast<unsigned char>(ascii_upper(static_cast<char>(c)));
    for (std::size_t i = 0; i < m->items.size(); ++i) {
        if (label_of(m->items[i].text).mnemonic != want || !selectable(m->items[i])) continue;
        highlight(level, static_cast<int>(i));
        if (m->items[i].flags & MF_POPUP)
            open_submenu(level, true);
        else
            choose(level, static_cast<int>(i));
        return;
    }
}

}  // namespace w16
