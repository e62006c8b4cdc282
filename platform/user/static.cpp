// The static control (class "STATIC"): left, centred and right-aligned text, word-wrapped unless
// SS_LEFTNOWORDWRAP, and the simple rectangles and frames. Before it paints it asks its parent
// for its colours with WM_CTLCOLOR; setting its text always repaints it, even when the text does
// not change, which is how a dialog redraws a sample in new colours.
#include "core/session.h"
#include "user/controls.h"
#include "user/dialog_state.h"
#include "w16/constants.h"
#include "w16/gdi.h"
#include "w16/paint.h"
#include "w16/resource.h"
#include "w16/window.h"

namespace w16 {

namespace {

void paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    if (!hdc) return;
    RECT rc;
    GetClientRect(hwnd, &rc);
    const DWORD style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
    const DWORD kind = style & 0x0F;
    switch (kind) {
        case SS_BLACKRECT:
            fill_sys(hdc, rc, COLOR_WINDOWFRAME);
            break;
        case SS_GRAYRECT:
            fill_sys(hdc, rc, COLOR_BACKGROUND);
            break;
        case SS_WHITERECT:
            fill_sys(hdc, rc, COLOR_WINDOW);
            break;
        case SS_BLACKFRAME:
            frame_rect(hdc, rc, GetSysColor(COLOR_WINDOWFRAME));
            break;
        case SS_GRAYFRAME:
            frame_rect(hdc, rc, GetSysColor(COLOR_BACKGROUND));
            break;
        case SS_WHITEFRAME:
            frame_rect(hdc, rc, GetSysColor(COLOR_WINDOW));
            break;
        case SS_ICON: {
            HBRUSH bg = control_colors(hwnd, hdc, CTLCOLOR_STATIC);
            FillRect(hdc, &rc, bg);
            if (DialogState* st = dialog_state()) {
                auto it = st->icons.find(WORD(hwnd));
                if (it != st->icons.end() && it->second) DrawIcon(hdc, 0, 0, it->second);
            }
            break;
        }
        default: {
            HBRUSH bg = control_colors(hwnd, hdc, CTLCOLOR_STATIC);
            FillRect(hdc, &rc, bg);
            if (!IsWindowEnabled(hwnd)) SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
            HGDIOBJ old = SelectObject(hdc, control_font(hwnd));
            std::string text = window_text(hwnd);
            if (style & SS_NOPREFIX) {
                // Every '&' is shown: double each one so the label drawing keeps them.
                std::string doubled;
                for (char c : text) {
                    doubled += c;
                    if (c == '&') doubled += '&';
                }
                text = std::move(doubled);
            }
            int align = kind == SS_CENTER ? 1 : kind == SS_RIGHT ? 2 : 0;
            bool wrap = kind == SS_LEFT || kind == SS_CENTER || kind == SS_RIGHT;
            draw_label(hdc, text, rc, align, wrap);
            SelectObject(hdc, old);
            break;
        }
    }
    EndPaint(hwnd, &ps);
}

void redraw(HWND hwnd) {
    InvalidateRect(hwnd, nullptr, TRUE);
    UpdateWindow(hwnd);
}

}  // namespace

LRESULT CALLBACK static_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    DialogState* st = dialog_state();
    if (!st) return 0;
    switch (msg) {
        case WM_CREATE: {
            // An icon static names its icon by its text ("#n" or a name) in its module.
            auto* cs = reinterpret_cast<const CREATESTRUCT*>(lp);
            if (cs && (cs->style & 0x0F) == SS_ICON && cs->lpszName && cs->lpszName[0])
                st->icons[WORD(hwnd)] = LoadIcon(cs->hInstance, cs->lpszName);
            return 0;
        }
        case kStaticSetIcon: {
            HICON old = st->icons[WORD(hwnd)];
            st->icons[WORD(hwnd)] = HICON(static_cast<WORD>(wp));
            redraw(hwnd);
            return WORD(old);
        }
        case kStaticGetIcon: {
            auto it = st->icons.find(WORD(hwnd));
            return it == st->icons.end() ? 0 : WORD(it->second);
        }
        case WM_DESTROY:
        case WM_NCDESTROY:
            st->icons.erase(WORD(hwnd));
            forget_control(*st, hwnd);
            break;
        case WM_PAINT:
            paint(hwnd);
            return 0;
        case WM_ERASEBKGND:
            return 1;  // the paint fills the whole control
        case WM_GETDLGCODE:
            return DLGC_STATIC;
        case WM_SETTEXT: {
            LRESULT r = DefWindowProc(hwnd, msg, wp, lp);
            redraw(hwnd);
            return r;
        }
        case WM_ENABLE:
            redraw(hwnd);
            return 0;
        case WM_SETFONT:
            set_control_font(hwnd, HFONT(static_cast<WORD>(wp)));
            if (LOWORD(lp)) redraw(hwnd);
            return 0;
        case WM_GETFONT:
            return WORD(control_font(hwnd));
        default:
            break;
    }
    return DefWindowProc(hwnd, msg, wp, lp);
}

}  // namespace w16
