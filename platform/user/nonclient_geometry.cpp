// Frame geometry. A WS_CAPTION window (WS_BORDER | WS_DLGFRAME) has a one-pixel border and the
// caption bar under its top edge; DS_MODALFRAME (or WS_DLGFRAME without WS_BORDER) gives the
// thick dialog frame instead of the border: a line, a band in the caption's colour and a line.
#include "user/nonclient.h"

#include "w16/constants.h"

namespace w16 {

bool has_caption(DWORD style) {
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so both must be set; a plain nonzero test
    // would give a caption to a window with only a border.
    return (style & WS_CAPTION) == WS_CAPTION;
}

bool has_modal_frame(DWORD style, DWORD exstyle) {
    // The low style bits mean something else in each control class (0x80 is also ES_AUTOHSCROLL),
    // so this bit counts only when the window is not a child.
    if ((style & DS_MODALFRAME) && (style & WS_CHILD) == 0) return true;
    if (exstyle & WS_EX_DLGMODALFRAME) return true;
    return (style & WS_CAPTION) == WS_DLGFRAME;
}

namespace {

// The modal frame is tested first, so it wins over WS_THICKFRAME and WS_BORDER when a style
// carries several of them.
INT edge(DWORD style, DWORD exstyle) {
    if (has_modal_frame(style, exstyle)) return kDlgFrameWidth;
    if (style & WS_THICKFRAME) return kThickFrameWidth;
    if (style & WS_BORDER) return kBorderWidth;
    return 0;
}

}  // namespace

FrameInsets frame_insets(DWORD style, DWORD exstyle) {
    const INT e = edge(style, exstyle);
    FrameInsets in{e, e, e, e};
    // Only the top grows: a bordered caption window gets 1 + 19 = 20 there and 1 on the other
    // sides.
    if (has_caption(style)) in.top = static_cast<INT>(in.top + kCaptionHeight);
    return in;
}

RECT client_rect_for(DWORD style, DWORD exstyle, const RECT& window) {
    FrameInsets in = frame_insets(style, exstyle);
    RECT rc{static_cast<INT>(window.left + in.left), static_cast<INT>(window.top + in.top),
            static_cast<INT>(window.right - in.right), static_cast<INT>(window.bottom - in.bottom)};
    // A window smaller than its frame gets an empty client area at the inset corner, not an
    // inverted one: with a wide frame and caption, a height of 20 gives top 23 and bottom 16,
    // raised to 23.
    if (rc.right < rc.left) rc.right = rc.left;
    if (rc.bottom < rc.top) rc.bottom = rc.top;
    return rc;
}

RECT caption_rect(DWORD style, DWORD exstyle, INT width) {
    if (!has_caption(style)) return RECT{0, 0, 0, 0};
    const INT e = edge(style, exstyle);
    // The bar without the line under it.
    return RECT{e, e, static_cast<INT>(width - e), static_cast<INT>(e + kCaptionHeight - 1)};
}

RECT sysmenu_box_rect(DWORD style, DWORD exstyle, INT width) {
    // Without a caption there is no box, whatever the other bits say; WS_MINIMIZEBOX and
    // WS_MAXIMIZEBOX share their values with WS_GROUP and WS_TABSTOP, which controls use.
    if (!has_caption(style) || !(style & WS_SYSMENU)) return RECT{0, 0, 0, 0};
    RECT bar = caption_rect(style, exstyle, width);
    const INT side = static_cast<INT>(bar.bottom - bar.top);
    RECT box{bar.left, bar.top, static_cast<INT>(bar.left + side), bar.bottom};
    if (box.right > bar.right) box.right = bar.right;
    return box;
}

RECT maximize_box_rect(DWORD style, DWORD exstyle, INT width) {
    if (!has_caption(style) || !(style & WS_MAXIMIZEBOX)) return RECT{0, 0, 0, 0};
    RECT bar = caption_rect(style, exstyle, width);
    const INT side = static_cast<INT>(bar.bottom - bar.top);
    RECT box{static_cast<INT>(bar.right - side), bar.top, bar.right, bar.bottom};
    if (box.left < bar.left) box.left = bar.left;
    return box;
}

RECT minimize_box_rect(DWORD style, DWORD exstyle, INT width) {
    if (!has_caption(style) || !(style & WS_MINIMIZEBOX)) return RECT{0, 0, 0, 0};
    RECT bar = caption_rect(style, exstyle, width);
    const INT side = static_cast<INT>(bar.bottom - bar.top);
    // The maximize box keeps the right end, so this one moves a side to the left: with a 4-pixel
    // frame and width 200, maximize spans 178 to 196 and minimize 160 to 178.
    const INT right = (style & WS_MAXIMIZEBOX) ? static_cast<INT>(bar.right - side) : bar.right;
    RECT box{static_cast<INT>(right - side), bar.top, right, bar.bottom};
    if (box.left < bar.left) box.left = bar.left;
    // On a bar narrower than one box the shifted right edge can fall left of the bar; the box then
    // becomes empty.
    if (box.right < box.left) box.right = box.left;
    return box;
}

namespace {

// Right and bottom are exclusive, so the empty rectangles returned for absent parts contain no
// point.
bool inside(const RECT& rc, POINT p) {
    return p.x >= rc.left && p.x < rc.right && p.y >= rc.top && p.y < rc.bottom;
}

// The sizing code of a point on a sizing frame: an edge, or a corner within kSizingCorner of it.
INT sizing_hit(INT width, INT height, POINT p) {
    const INT e = kThickFrameWidth;
    const bool near_left = p.x < kSizingCorner, near_right = p.x >= width - kSizingCorner;
    const bool near_top = p.y < kSizingCorner, near_bottom = p.y >= height - kSizingCorner;
    // The side strips are tested before top and bottom, and near_top before near_bottom, which
    // settles windows so small that corners overlap. With kSizingCorner at 23, (2, 22) is
    // HTTOPLEFT and (2, 23) is HTLEFT.
    if (p.x < e) return near_top ? HTTOPLEFT : near_bottom ? HTBOTTOMLEFT : HTLEFT;
    if (p.x >= width - e) return near_top ? HTTOPRIGHT : near_bottom ? HTBOTTOMRIGHT : HTRIGHT;
    if (p.y < e) return near_left ? HTTOPLEFT : near_right ? HTTOPRIGHT : HTTOP;
    if (p.y >= height - e) return near_left ? HTBOTTOMLEFT : near_right ? HTBOTTOMRIGHT : HTBOTTOM;
    return HTNOWHERE;
}

}  // namespace

INT frame_hit_test(DWORD style, DWORD exstyle, INT width, INT height, POINT p) {
    if (p.x < 0 || p.y < 0 || p.x >= width || p.y >= height) return HTNOWHERE;
    FrameInsets in = frame_insets(style, exstyle);
    if (p.x >= in.left && p.x < width - in.right && p.y >= in.top && p.y < height - in.bottom)
        return HTCLIENT;
    // The boxes lie within the bar, so they must be tested before it.
    if (inside(sysmenu_box_rect(style, exstyle, width), p)) return HTSYSMENU;
    if (inside(maximize_box_rect(style, exstyle, width), p)) return HTMAXBUTTON;
    if (inside(minimize_box_rect(style, exstyle, width), p)) return HTMINBUTTON;
    RECT bar = caption_rect(style, exstyle, width);
    // Without a caption the rectangle stays empty, since its width is still 0.
    bar.bottom = static_cast<INT>(bar.bottom + 1);  // the line under the bar
    if (inside(bar, p)) return HTCAPTION;
    if ((style & WS_THICKFRAME) && !has_modal_frame(style, exstyle)) {
        // HTNOWHERE is 0, so a point off the sizing strips falls through to HTBORDER.
        if (INT code = sizing_hit(width, height, p)) return code;
    }
    return HTBORDER;
}

}  // namespace w16
