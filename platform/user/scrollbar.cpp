// The scroll bar control (class "SCROLLBAR", SBS_HORZ). It never moves its own thumb: a press
// sends WM_HSCROLL to the parent (the code in wParam, the position in the low word and the scroll
// bar in the high word of lParam), which answers with SetScrollPos. A press on an arrow or a page
// area repeats on a timer while the button stays down over it; the thumb is dragged with
// SB_THUMBTRACK on the way and SB_THUMBPOSITION where it is let go; SB_ENDSCROLL ends each.
#include <algorithm>
#include <memory>

#include "core/session.h"
#include "core/tasks.h"
#include "user/controls.h"
#include "user/dialog_state.h"
#include "user/scrollbar.h"
#include "w16/constants.h"
#include "w16/dialog.h"
#include "w16/gdi.h"
#include "w16/input.h"
#include "w16/paint.h"
#include "w16/window.h"

namespace w16 {

namespace {

constexpr UINT kRepeatTimer = 1;
constexpr UINT kFirstRepeatDelay = 400;  // ms before a held press repeats
constexpr UINT kRepeatInterval = 50;

using Part = ScrollGeometry::Part;

// The caller shares ownership, so the data outlives its table entry if the window is destroyed
// while a message is being handled.
std::shared_ptr<ScrollData> data(HWND hwnd) {
    DialogState* st = dialog_state();
    return st ? DialogState::find(st->scrollbars, hwnd) : nullptr;
}

ScrollGeometry geometry(HWND hwnd, const ScrollData& d) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    // During a drag the thumb follows track_pos, while pos keeps the value the parent last set.
    INT pos = d.dragging ? d.track_pos : d.pos;
    return ScrollGeometry::make(static_cast<INT>(rc.right - rc.left),
                                static_cast<INT>(rc.bottom - rc.top), d.min, d.max, pos);
}

// Paints at once instead of waiting for the next WM_PAINT. Nothing is erased first, as paint()
// covers the whole bar.
void redraw(HWND hwnd) {
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);
}

// SendMessage returns after the parent has handled the code. By then the parent may have changed
// the position or destroyed this window, so callers that go on must check. The position travels as
// a WORD: -1 arrives as 0xFFFF.
void tell_parent(HWND hwnd, INT code, INT pos) {
    HWND parent = GetParent(hwnd);
    if (!parent) return;
    SendMessage(parent, WM_HSCROLL, static_cast<WPARAM>(code),
                MAKELPARAM(static_cast<WORD>(pos), WORD(hwnd)));
}

// A raised box with a black outline: an arrow button or the thumb.
void draw_box(HDC hdc, const RECT& r, bool pressed) {
    if (r.right - r.left < 2 || r.bottom - r.top < 2) return;
    frame_rect(hdc, r, GetSysColor(COLOR_WINDOWFRAME));
    RECT in = r;
    InflateRect(&in, -1, -1);
    fill_sys(hdc, in, COLOR_BTNFACE);
    // A pressed box has a shadow along its top and left in place of the raised edges.
    if (pressed) {
        fill_sys(hdc, RECT{in.left, in.top, in.right, static_cast<INT>(in.top + 1)},
                 COLOR_BTNSHADOW);
        fill_sys(hdc, RECT{in.left, in.top, static_cast<INT>(in.left + 1), in.bottom},
                 COLOR_BTNSHADOW);
        return;
    }
    // The highlight stops one pixel short at the right and at the bottom, leaving those corners to
    // the shadow lines drawn next.
    fill_sys(hdc,
             RECT{in.left, in.top, static_cast<INT>(in.right - 1), static_cast<INT>(in.top + 1)},
             COLOR_BTNHIGHLIGHT);
    fill_sys(hdc,
             RECT{in.left, in.top, static_cast<INT>(in.left + 1), static_cast<INT>(in.bottom - 1)},
             COLOR_BTNHIGHLIGHT);
    fill_sys(hdc, RECT{in.left, static_cast<INT>(in.bottom - 1), in.right, in.bottom},
             COLOR_BTNSHADOW);
    fill_sys(hdc, RECT{static_cast<INT>(in.right - 1), in.top, in.right, in.bottom},
             COLOR_BTNSHADOW);
}

// A solid triangle pointing left or right in the middle of an arrow box.
void draw_arrow(HDC hdc, const RECT& r, bool left, bool pressed, bool enabled) {
    const INT w = static_cast<INT>(r.right - r.left), h = static_cast<INT>(r.bottom - r.top);
    // In a 16 x 16 box size is 4: four columns of 1, 3, 5 and 7 pixels, starting 6 pixels from the
    // left. The lower limit of 1 keeps a dot visible in a tiny box.
    const INT size = static_cast<INT>(std::max(1, std::min(w, h) / 4));  // half height
    INT cx = static_cast<INT>(r.left + (w - size) / 2 + (pressed ? 1 : 0));
    INT cy = static_cast<INT>(r.top + h / 2 + (pressed ? 1 : 0));
    const COLORREF ink = GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    for (INT i = 0; i < size; ++i) {
        // Column i of the triangle, counted from its point.
        INT x = left ? static_cast<INT>(cx + i) : static_cast<INT>(cx + size - 1 - i);
        RECT col{x, static_cast<INT>(cy - i), static_cast<INT>(x + 1),
                 static_cast<INT>(cy + i + 1)};
        fill_rect(hdc, col, ink);
    }
}

void paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    if (!hdc) return;
    // Without data nothing is drawn, but EndPaint must still run to match BeginPaint and validate
    // the window.
    if (auto d = data(hwnd)) {
        ScrollGeometry g = geometry(hwnd, *d);
        const bool enabled = IsWindowEnabled(hwnd);
        HBRUSH shaft = control_colors(hwnd, hdc, CTLCOLOR_SCROLLBAR);
        RECT track{g.track_left, 0, g.track_right, g.height};
        FillRect(hdc, &track, shaft);
        // The outline along the shaft, shared with the arrow boxes at the ends.
        const COLORREF frame = GetSysColor(COLOR_WINDOWFRAME);
        fill_rect(hdc, RECT{g.track_left, 0, g.track_right, 1}, frame);
        fill_rect(hdc, RECT{g.track_left, static_cast<INT>(g.height - 1), g.track_right, g.height},
                  frame);
        const bool left_down =
            d->pressed_part == static_cast<int>(Part::left_arrow) && d->pressed_inside;
        const bool right_down =
            d->pressed_part == static_cast<int>(Part::right_arrow) && d->pressed_inside;
        RECT la{0, 0, g.arrow, g.height};
        RECT ra{g.track_right, 0, g.width, g.height};
        draw_box(hdc, la, left_down);
        draw_box(hdc, ra, right_down);
        draw_arrow(hdc, la, true, left_down, enabled);
        draw_arrow(hdc, ra, false, right_down, enabled);
        // A disabled bar, or one whose geometry has no thumb, shows just its shaft and arrows.
        if (enabled && g.thumb > 0) {
            // The page area being pressed is shown inverted.
            if (d->pressed_inside && (d->pressed_part == static_cast<int>(Part::page_left) ||
                                      d->pressed_part == static_cast<int>(Part::page_right))) {
                // Rows 0 and height - 1 are left out so that the outline is not inverted. The
                // thumb is drawn afterwards and covers the pixel where it overlaps this area.
                RECT pa = d->pressed_part == static_cast<int>(Part::page_left)
                              ? RECT{g.track_left, 1, g.thumb_left, static_cast<INT>(g.height - 1)}
                              : RECT{static_cast<INT>(g.thumb_left + g.thumb), 1, g.track_right,
                                     static_cast<INT>(g.height - 1)};
                InvertRect(hdc, &pa);
            }
            // The thumb overlaps the shaft's outline by a pixel at each end.
            RECT th{static_cast<INT>(g.thumb_left - 1), 0,
                    static_cast<INT>(g.thumb_left + g.thumb + 1), g.height};
            th.left = std::max(th.left, static_cast<INT>(g.track_left - 1));
            th.right = std::min(th.right, static_cast<INT>(g.track_right + 1));
            draw_box(hdc, th, false);
            if (d->focused) {
                RECT f = th;
                InflateRect(&f, -3, -3);
                // Shrinking a narrow thumb by 3 on each side can leave no area or reversed edges,
                // so the focus mark is skipped then.
                if (f.right > f.left && f.bottom > f.top) draw_focus_rect(hdc, f);
            }
        }
    }
    EndPaint(hwnd, &ps);
}

// May be called when no timer runs; the flag keeps KillTimer from being called twice for one
// timer.
void stop_timer(HWND hwnd, ScrollData& d) {
    if (d.timer) KillTimer(hwnd, kRepeatTimer);
    d.timer = false;
}

// Sends the code of a held part again, while the pointer is still over it; a page press stops
// when the thumb has come to the pointer.
void repeat(HWND hwnd, std::shared_ptr<ScrollData> d) {
    // Part::none is 0, so a pressed_part of 0 means that nothing is held.
    if (!d->pressed_part || !d->pressed_inside) return;
    Part part = static_cast<Part>(d->pressed_part);
    POINT pt;
    GetCursorPos(&pt);
    ScreenToClient(hwnd, &pt);
    ScrollGeometry g = geometry(hwnd, *d);
    // The pointer is tested against the geometry of this moment, because the parent can move the
    // thumb while the mouse rests. Once the thumb lies under the pointer, the hit is no longer the
    // page area and the repeat falls silent.
    if (g.hit(pt.x, pt.y) != part) return;
    tell_parent(hwnd, scroll_code_for(part), d->pos);
}

}  // namespace

// The messages in the first switch do not need the control's data; those in the second do. A
// message that arrives before WM_CREATE or after the data is erased goes to DefWindowProc between
// the two.
LRESULT CALLBACK scrollbar_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    DialogState* st = dialog_state();
    if (!st) return 0;
    switch (msg) {
        case WM_CREATE: {
            auto d = std::make_shared<ScrollData>();
            d->min = 0;
            d->max = 100;
            st->scrollbars[WORD(hwnd)] = d;
            return 0;
        }
        case WM_DESTROY:
        case WM_NCDESTROY:
            // The timer is stopped while the data that records it can still be found. The second
            // of the two destroy messages finds no data and erases nothing. The break then leads
            // to DefWindowProc, as the lookup below comes back empty.
            if (auto d = data(hwnd)) stop_timer(hwnd, *d);
            st->scrollbars.erase(WORD(hwnd));
            forget_control(*st, hwnd);
            break;
        case WM_PAINT:
            paint(hwnd);
            return 0;
        case WM_ERASEBKGND:
            // Claims the erasing as done, since paint() fills the whole bar; erasing first would
            // make it flicker.
            return 1;
        case WM_GETDLGCODE:
            // Without this the dialog manager would use the arrow keys to move between controls,
            // and WM_KEYDOWN below would not see them.
            return DLGC_WANTARROWS;
        case WM_ENABLE:
            // The enabled state changes the picture: grey arrows and no thumb when disabled.
            redraw(hwnd);
            return 0;
        default:
            break;
    }
    auto d = data(hwnd);
    if (!d) return DefWindowProc(hwnd, msg, wp, lp);
    switch (msg) {
        case WM_SETFOCUS:
            d->focused = true;
            redraw(hwnd);
            return 0;
        case WM_KILLFOCUS:
            d->focused = false;
            redraw(hwnd);
            return 0;
        case WM_LBUTTONDOWN:
        // The second press of a quick pair can arrive as a double click; treating it as a press
        // lets rapid clicks scroll one step apiece.
        case WM_LBUTTONDBLCLK: {
            ScrollGeometry g = geometry(hwnd, *d);
            Part part = g.hit(static_cast<INT>(LOWORD(lp)), static_cast<INT>(HIWORD(lp)));
            if (part == Part::none) return 0;
            // A scroll bar that is a tab stop of a dialog takes the focus when clicked.
            if ((GetWindowLong(hwnd, GWL_STYLE) & WS_TABSTOP) && GetFocus() != hwnd) {
                SetFocus(hwnd);
                // SetFocus sends messages to other windows, whose handlers may destroy this one. A
                // fresh lookup shows whether the control still exists.
                d = data(hwnd);
                if (!d) return 0;
            }
            // With the capture, moves and the release reach this window even when the pointer has
            // left it.
            SetCapture(hwnd);
            d->pressed_part = static_cast<int>(part);
            d->pressed_inside = true;
            if (part == Part::thumb) {
                d->dragging = true;
                d->track_pos = d->pos;
                // Remembers where in the thumb it was gripped, so that it does not jump to the
                // pointer. Pressing at x = 30 on a thumb whose left edge is 25 stores 5; a move to
                // x = 50 then puts the edge at 45.
                d->drag_offset = static_cast<INT>(static_cast<INT>(LOWORD(lp)) - g.thumb_left);
                redraw(hwnd);
                return 0;
            }
            redraw(hwnd);
            // The timer starts before the parent is told. If the parent destroys the window in its
            // answer, WM_DESTROY finds the timer recorded and stops it, and nothing here touches
            // the window afterwards.
            d->timer = SetTimer(hwnd, kRepeatTimer, kFirstRepeatDelay, nullptr) != 0;
            tell_parent(hwnd, scroll_code_for(part), d->pos);
            return 0;
        }
        case WM_MOUSEMOVE: {
            if (!d->pressed_part) return 0;
            ScrollGeometry g = geometry(hwnd, *d);
            // The cast to a signed INT matters under capture: left of the window LOWORD is 0xFFFF
            // for -1, which must not read as a large coordinate.
            const INT x = static_cast<INT>(LOWORD(lp)), y = static_cast<INT>(HIWORD(lp));
            if (d->dragging) {
                INT pos = g.position_at(static_cast<INT>(x - d->drag_offset), d->min, d->max);
                // Several pixels may stand for one position, so the parent hears of changes of
                // position and not of each mouse move.
                if (pos != d->track_pos) {
                    d->track_pos = pos;
                    redraw(hwnd);
                    tell_parent(hwnd, SB_THUMBTRACK, pos);
                }
                return 0;
            }
            // Leaving the held part shows it released and pauses the repeat, though the timer runs
            // on; coming back resumes it.
            bool inside = g.hit(x, y) == static_cast<Part>(d->pressed_part);
            if (inside != d->pressed_inside) {
                d->pressed_inside = inside;
                redraw(hwnd);
            }
            return 0;
        }
        case WM_LBUTTONUP: {
            if (!d->pressed_part) return 0;
            stop_timer(hwnd, *d);
            const bool was_drag = d->dragging;
            // The drag's end position is saved and the press cleared before capture is released
            // and the parent called, as both can lead back into this procedure. With dragging off,
            // a SetScrollPos from the parent is drawn at the new pos.
            const INT final_pos = d->track_pos;
            d->pressed_part = 0;
            d->pressed_inside = false;
            d->dragging = false;
            if (GetCapture() == hwnd) ReleaseCapture();
            if (was_drag) tell_parent(hwnd, SB_THUMBPOSITION, final_pos);
            // The parent may have destroyed the window on SB_THUMBPOSITION. The test is made again
            // after SB_ENDSCROLL, before the redraw.
            if (!IsWindow(hwnd)) return 0;
            tell_parent(hwnd, SB_ENDSCROLL, d->pos);
            if (IsWindow(hwnd)) redraw(hwnd);
            return 0;
        }
        case WM_TIMER:
            if (wp == kRepeatTimer) {
                if (d->timer) {
                    // From the first repeat on, the press repeats at the faster rate.
                    KillTimer(hwnd, kRepeatTimer);
                    d->timer = SetTimer(hwnd, kRepeatTimer, kRepeatInterval, nullptr) != 0;
                }
                // Comes after the timer is set again, so that a parent that destroys the window
                // here leaves no timer behind. A tick still queued after the release finds no
                // pressed part and sends nothing.
                repeat(hwnd, d);
                return 0;
            }
            break;
        case WM_CANCELMODE:
            stop_timer(hwnd, *d);
            d->pressed_part = 0;
            // With dragging off the thumb is drawn at pos again, so an abandoned drag springs back
            // unless the parent had followed it.
            d->dragging = false;
            if (GetCapture() == hwnd) ReleaseCapture();
            redraw(hwnd);
            return 0;
        case WM_KEYDOWN: {
            // SB_LINELEFT is 0, so -1 stands for a key that does not scroll and the test below
            // accepts 0.
            INT code = -1;
            switch (wp) {
                case VK_LEFT:
                case VK_UP:
                    code = SB_LINELEFT;
                    break;
                case VK_RIGHT:
                case VK_DOWN:
                    code = SB_LINERIGHT;
                    break;
                case VK_PRIOR:
                    code = SB_PAGELEFT;
                    break;
                case VK_NEXT:
                    code = SB_PAGERIGHT;
                    break;
                case VK_HOME:
                    code = SB_LEFT;
                    break;
                case VK_END:
                    code = SB_RIGHT;
                    break;
                default:
                    break;
            }
            if (code >= 0) tell_parent(hwnd, code, d->pos);
            return 0;
        }
        case WM_KEYUP:
            switch (wp) {
                case VK_LEFT:
                case VK_UP:
                case VK_RIGHT:
                case VK_DOWN:
                case VK_PRIOR:
                case VK_NEXT:
                case VK_HOME:
                case VK_END:
                    // These are the same keys that scroll on WM_KEYDOWN, and the two lists must
                    // stay alike. A held key repeats WM_KEYDOWN but comes up once, so the parent
                    // gets one SB_ENDSCROLL.
                    tell_parent(hwnd, SB_ENDSCROLL, d->pos);
                    return 0;
                default:
                    break;
            }
            return 0;
        default:
            break;
    }
    return DefWindowProc(hwnd, msg, wp, lp);
}

}  // namespace w16

namespace {

// Serves scroll bar controls alone. For other bar kinds, such as SB_HORZ and SB_VERT, it gives
// null, and the callers then change nothing or report 0.
std::shared_ptr<w16::ScrollData> control_data(HWND hwnd, INT bar) {
    if (bar != SB_CTL) return nullptr;
    w16::DialogState* st = w16::dialog_state();
    if (!st || !IsWindow(hwnd)) return nullptr;
    return w16::DialogState::find(st->scrollbars, hwnd);
}

}  // namespace

INT SetScrollPos(HWND hwnd, INT bar, INT pos, BOOL redraw) {
    w16::Entry entered;
    if (!entered) return 0;
    auto d = control_data(hwnd, bar);
    if (!d) return 0;
    INT old = d->pos;
    // Keeps pos within the range: with 0 to 100, asking for 120 stores 100. The returned value is
    // the position before the call.
    d->pos = std::clamp(pos, d->min, d->max);
    // The parameter hides the function of the same name, hence the qualifier. An unchanged
    // position is not repainted.
    if (redraw && d->pos != old) w16::redraw(hwnd);
    return old;
}

INT GetScrollPos(HWND hwnd, INT bar) {
    w16::Entry entered;
    if (!entered) return 0;
    auto d = control_data(hwnd, bar);
    // During a drag this is still the position last set; the dragged one reaches the parent with
    // SB_THUMBTRACK.
    return d ? d->pos : 0;
}

void SetScrollRange(HWND hwnd, INT bar, INT min, INT max, BOOL redraw) {
    w16::Entry entered;
    if (!entered) return;
    auto d = control_data(hwnd, bar);
    if (!d) return;
    // Windows refuses a range wider than 32767; a reversed range is taken as given by its ends.
    if (static_cast<int>(max) - static_cast<int>(min) > 32767) return;
    if (max < min) std::swap(min, max);
    d->min = min;
    d->max = max;
    // A new range can leave the old position outside it: 80 becomes 50 when the range shrinks to 0
    // to 50. This is done before the repaint, which places the thumb from pos.
    d->pos = std::clamp(d->pos, min, max);
    if (redraw) w16::redraw(hwnd);
}

void GetScrollRange(HWND hwnd, INT bar, INT* min, INT* max) {
    w16::Entry entered;  // held for the whole call
    auto d = control_data(hwnd, bar);
    // Either pointer may be null. Without a control both values are set to 0, so the caller is not
    // left with old contents.
    if (min) *min = d ? d->min : 0;
    if (max) *max = d ? d->max : 0;
}
