// The one painter of window frames: the border, the band of a dialog or sizing frame, the caption
// bar with its centred title in the System font, and the system-menu box at the left end of the
// caption of a window with WS_SYSMENU. An active frame's caption and dialog band are drawn in
// COLOR_ACTIVECAPTION, an inactive one's in COLOR_INACTIVECAPTION.
#include <algorithm>
#include <string>

#include "core/session.h"
#include "core/tasks.h"
#include "user/controls.h"
#include "user/nonclient.h"
#include "user/state.h"
#include "w16/constants.h"
#include "w16/dialog.h"
#include "w16/gdi.h"
#include "w16/paint.h"
#include "w16/window.h"

namespace w16 {

namespace {

void hline(HDC hdc, INT x0, INT x1, INT y, COLORREF c) {
    fill_rect(hdc, RECT{x0, y, x1, static_cast<INT>(y + 1)}, c);
}

void paint_sysmenu_box(HDC hdc, const RECT& box) {
    const COLORREF frame = GetSysColor(COLOR_WINDOWFRAME);
    RECT face{box.left, box.top, static_cast<INT>(box.right - 1), box.bottom};
    fill_sys(hdc, face, COLOR_BTNFACE);
    // The separator between the box and the caption.
    fill_rect(hdc, RECT{static_cast<INT>(box.right - 1), box.top, box.right, box.bottom}, frame);
    // The bar of a dialog's system menu: a short white bar with a black outline and a shadow.
    const INT w = static_cast<INT>(face.right - face.left),
              h = static_cast<INT>(face.bottom - face.top);
    if (w < 8 || h < 6) return;
    const INT bw = static_cast<INT>(w - 6), bh = 3;
    const INT bx = static_cast<INT>(face.left + (w - bw) / 2 - 1);
    const INT by = static_cast<INT>(face.top + (h - bh) / 2 - 1);
    RECT shadow{static_cast<INT>(bx + 1), static_cast<INT>(by + 1), static_cast<INT>(bx + bw + 1),
                static_cast<INT>(by + bh + 1)};
    fill_sys(hdc, shadow, COLOR_BTNSHADOW);
    RECT bar{bx, by, static_cast<INT>(bx + bw), static_cast<INT>(by + bh)};
    fill_rect(hdc, bar, RGB(255, 255, 255));
    frame_rect(hdc, bar, frame);
}

// A minimize or maximize box: a raised grey button with a black line on its left, and on it a
// black triangle pointing down (minimize) or up (maximize).
void paint_size_box(HDC hdc, const RECT& box, bool up) {
    const COLORREF frame = GetSysColor(COLOR_WINDOWFRAME);
    fill_rect(hdc, RECT{box.left, box.top, static_cast<INT>(box.left + 1), box.bottom}, frame);
    RECT face{static_cast<INT>(box.left + 1), box.top, box.right, box.bottom};
    fill_sys(hdc, face, COLOR_BTNFACE);
    const INT w = static_cast<INT>(face.right - face.left),
              h = static_cast<INT>(face.bottom - face.top);
    if (w < 6 || h < 6) return;
    // The raised edge: light top and left, a two-pixel shadow bottom and right.
    hline(hdc, face.left, static_cast<INT>(face.right - 1), face.top,
          GetSysColor(COLOR_BTNHIGHLIGHT));
    fill_sys(hdc, RECT{face.left, face.top, static_cast<INT>(face.left + 1), face.bottom},
             COLOR_BTNHIGHLIGHT);
    for (INT i = 0; i < 2; ++i) {
        hline(hdc, static_cast<INT>(face.left + i), face.right,
              static_cast<INT>(face.bottom - 1 - i), GetSysColor(COLOR_BTNSHADOW));
        fill_sys(hdc,
                 RECT{static_cast<INT>(face.right - 1 - i), static_cast<INT>(face.top + i),
                      static_cast<INT>(face.right - i), face.bottom},
                 COLOR_BTNSHADOW);
    }
    // The triangle: rows of 7, 5, 3 and 1 pixels, centred.
    const INT cx = static_cast<INT>(face.left + (w - 1) / 2),
              top = static_cast<INT>(face.top + (h - 4) / 2);
    for (INT row = 0; row < 4; ++row) {
        const INT half = up ? row : static_cast<INT>(3 - row);
        hline(hdc, static_cast<INT>(cx - half), static_cast<INT>(cx + half + 1),
              static_cast<INT>(top + row), frame);
    }
}

// The caption shows the text the window keeps, as it is: no WM_GETTEXT is sent while painting.
std::string caption_text(HWND hwnd) {
    Entry e;
    if (!e) return {};
    const Window* w = e.session().user().find(hwnd);
    return w ? w->text : std::string();
}

// Whether the frame shows the active colours, as the window's last WM_NCACTIVATE told it.
bool frame_shows_active(HWND hwnd) {
    Entry e;
    if (!e) return false;
    const Window* w = e.session().user().find(hwnd);
    return w && w->frame_active;
}

}  // namespace

void paint_frame(HWND hwnd) {
    paint_frame(hwnd, frame_shows_active(hwnd));
}

void paint_frame(HWND hwnd, bool active) {
    if (!IsWindow(hwnd) || !IsWindowVisible(hwnd)) return;
    const DWORD style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
    const DWORD exstyle = static_cast<DWORD>(GetWindowLong(hwnd, GWL_EXSTYLE));
    const FrameInsets in = frame_insets(style, exstyle);
    if (in.left == 0 && in.top == 0 && in.right == 0 && in.bottom == 0) return;
    RECT wr;
    GetWindowRect(hwnd, &wr);
    const INT w = static_cast<INT>(wr.right - wr.left), h = static_cast<INT>(wr.bottom - wr.top);
    if (w <= 0 || h <= 0) return;
    HDC hdc = GetWindowDC(hwnd);
    if (!hdc) return;
    const COLORREF frame = GetSysColor(COLOR_WINDOWFRAME);
    const RECT all{0, 0, w, h};
    if (has_modal_frame(style, exstyle) || (style & WS_THICKFRAME)) {
        // A line, a band, a line.
        const bool modal = has_modal_frame(style, exstyle);
        const INT band = modal ? (active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION)
                               : (active ? COLOR_ACTIVEBORDER : COLOR_INACTIVEBORDER);
        const INT e = modal ? kDlgFrameWidth : kThickFrameWidth;
        frame_rect(hdc, all, frame);
        for (INT i = 1; i < e - 1; ++i) {
            RECT r{i, i, static_cast<INT>(w - i), static_cast<INT>(h - i)};
            frame_rect(hdc, r, GetSysColor(band));
        }
        RECT inner{static_cast<INT>(e - 1), static_cast<INT>(e - 1), static_cast<INT>(w - e + 1),
                   static_cast<INT>(h - e + 1)};
        frame_rect(hdc, inner, frame);
    } else if (style & WS_BORDER) {
        if ((style & WS_CHILD) && has_3d_look(hwnd)) {
            // The inner ring of the 3-D library's chiselled frame; the dialog draws the outer.
            hline(hdc, 0, w, 0, frame);
            fill_rect(hdc, RECT{0, 0, 1, h}, frame);
            hline(hdc, 1, w, static_cast<INT>(h - 1), GetSysColor(COLOR_BTNFACE));
            fill_rect(hdc, RECT{static_cast<INT>(w - 1), 1, w, h}, GetSysColor(COLOR_BTNFACE));
        } else {
            frame_rect(hdc, all, frame);
        }
    }
    if (has_caption(style)) {
        RECT bar = caption_rect(style, exstyle, w);
        fill_sys(hdc, bar, active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
        hline(hdc, bar.left, bar.right, bar.bottom, frame);
        RECT text_area = bar;
        if (style & WS_SYSMENU) {
            RECT box = sysmenu_box_rect(style, exstyle, w);
            paint_sysmenu_box(hdc, box);
            text_area.left = box.right;
        }
        if (style & WS_MINIMIZEBOX) {
            RECT box = minimize_box_rect(style, exstyle, w);
            paint_size_box(hdc, box, false);
            text_area.right = box.left;
        }
        if (style & WS_MAXIMIZEBOX) {
            RECT box = maximize_box_rect(style, exstyle, w);
            paint_size_box(hdc, box, true);
            if (!(style & WS_MINIMIZEBOX)) text_area.right = box.left;
        }
        std::string title = caption_text(hwnd);
        if (!title.empty()) {
            HGDIOBJ old = SelectObject(hdc, GetStockObject(SYSTEM_FONT));
            SetBkMode(hdc, TRANSPARENT);
            SetTextColor(hdc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
            INT tw = static_cast<INT>(
                LOWORD(GetTextExtent(hdc, title.c_str(), static_cast<INT>(title.size()))));
            TEXTMETRIC tm{};
            GetTextMetrics(hdc, &tm);
            INT tx = static_cast<INT>(text_area.left +
                                      std::max(0, (text_area.right - text_area.left - tw) / 2));
            INT ty =
                static_cast<INT>(bar.top + std::max(0, (bar.bottom - bar.top - tm.tmHeight) / 2));
            ExtTextOut(hdc, tx, ty, ETO_CLIPPED, &text_area, title.c_str(),
                       static_cast<UINT>(title.size()), nullptr);
            SelectObject(hdc, old);
        }
    }
    ReleaseDC(hwnd, hdc);
}

}  // namespace w16
