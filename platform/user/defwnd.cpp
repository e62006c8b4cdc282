// DefWindowProc: what Windows does with the messages a window procedure passes on.
#include <algorithm>
#include <cstring>

#include "core/session.h"
#include "core/tasks.h"
#include "user/input.h"
#include "user/nonclient.h"
#include "user/state.h"
#include "user/wm.h"
#include "w16/constants.h"
#include "w16/gdi.h"
#include "w16/input.h"
#include "w16/paint.h"
#include "w16/window.h"

using namespace w16;

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Entry e;
    if (!e) return 0;
    Session& s = e.session();
    UserState& user = s.user();
    Window* w = user.find(hwnd);
    if (!w) return 0;
    struct Depth {
        int& d;
        explicit Depth(int& d) : d(++d) {}
        ~Depth() { --d; }
    } depth(user.defwindowproc_depth);
    switch (message) {
        case WM_NCCREATE: {
            auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
            if (cs && cs->lpszName) w->text = cs->lpszName;
            return TRUE;
        }
        case WM_NCCALCSIZE: {
            auto* r = reinterpret_cast<RECT*>(lParam);
            if (r) *r = default_client_rect(w->style, w->exstyle, *r);
            return 0;
        }
        case WM_SETTEXT: {
            auto text = text_param(lParam, true);
            if (!text) return FALSE;
            w->text = *text;
            // A caption shows its new text at once.
            if ((w->style & WS_CAPTION) == WS_CAPTION && is_visible(user, w)) paint_frame(hwnd);
            return TRUE;
        }
        case WM_GETTEXT: {
            if (wParam == 0) return 0;
            size_t n = std::min(w->text.size(), static_cast<size_t>(wParam) - 1);
            char* out = buffer_param(lParam, n + 1);
            if (!out) return 0;
            std::memcpy(out, w->text.data(), n);
            out[n] = 0;
            return static_cast<LRESULT>(n);
        }
        case WM_GETTEXTLENGTH:
            return static_cast<LRESULT>(w->text.size());
        case WM_NCPAINT:
            paint_frame(hwnd);
            return 0;
        case WM_NCACTIVATE:
            // The frame shows the state it is told, from now on.
            w->frame_active = wParam != 0;
            if (is_visible(user, w)) paint_frame(hwnd);
            return TRUE;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            BeginPaint(hwnd, &ps);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND: {
            // The class brush fills the client area, within the DC's clip; no brush, no erase.
            HBRUSH brush = w->cls ? w->cls->wc.hbrBackground : HBRUSH();
            if (!brush) return 0;
            RECT rc{0, 0, static_cast<INT>(w->client.right - w->client.left),
                    static_cast<INT>(w->client.bottom - w->client.top)};
            return FillRect(HDC(wParam), &rc, brush) ? 1 : 0;
        }
        case WM_NCHITTEST: {
            // The point is on the screen; the frame's parts follow from the style, and the
            // client area is where the window's own client rectangle is.
            RECT wr, cr;
            GetWindowRect(hwnd, &wr);
            GetClientRect(hwnd, &cr);
            POINT p{static_cast<INT>(LOWORD(lParam)), static_cast<INT>(HIWORD(lParam))};
            POINT origin{0, 0};
            ClientToScreen(hwnd, &origin);
            OffsetRect(&cr, origin.x, origin.y);
            if (!PtInRect(&wr, p)) return HTNOWHERE;
            if (PtInRect(&cr, p)) return HTCLIENT;
            const INT code = frame_hit_test(
                w->style, w->exstyle, static_cast<INT>(wr.right - wr.left),
                static_cast<INT>(wr.bottom - wr.top),
                POINT{static_cast<INT>(p.x - wr.left), static_cast<INT>(p.y - wr.top)});
            // Inside the frame's nominal client area but outside the window's own: a frame
            // the window sized itself, of no part Windows names.
            return code == HTCLIENT ? HTNOWHERE : code;
        }
        case WM_SETCURSOR:
            return default_set_cursor(hwnd, wParam, lParam);
        case WM_MOUSEACTIVATE: {
            // A child lets its parent decide; the desktop is never asked, it never activates.
            if ((w->style & WS_CHILD) && w->parent && w->parent != user.desktop) {
                LRESULT r = send(s, w->parent, WM_MOUSEACTIVATE, wParam, lParam);
                if (r) return r;
            }
            return MA_ACTIVATE;
        }
        case WM_ACTIVATE:
            // A window made active (and not minimized) takes the keyboard unless the focus is
            // already on it or on one of its children.
            if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(lParam)) {
                HWND focus = GetFocus();
                if (focus != hwnd && !(focus && is_descendant(user, focus, hwnd))) SetFocus(hwnd);
            }
            return 0;
        case WM_WINDOWPOSCHANGED: {
            auto* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
            if (!wp) return 0;
            if (!(wp->flags & SWP_NOMOVE)) {
                send(s, hwnd, WM_MOVE, 0, MAKELPARAM(w->client.left, w->client.top));
                w = user.find(hwnd);
                if (!w) return 0;
            }
            if (!(wp->flags & SWP_NOSIZE)) {
                send(
                    s, hwnd, WM_SIZE, SIZE_RESTORED,
                    MAKELPARAM(w->client.right - w->client.left, w->client.bottom - w->client.top));
            }
            return 0;
        }
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        case WM_QUERYENDSESSION:
        case WM_QUERYOPEN:
            return TRUE;
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) == SC_CLOSE) send(s, hwnd, WM_CLOSE, 0, 0);
            return 0;
        default:
            return 0;
    }
}
