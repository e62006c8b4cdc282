// The button control (class "BUTTON"): push buttons (default or not), check boxes (automatic or
// not) and group boxes, in the Windows 3.1 look or the 3-D library's. A press by the mouse or by
// Space ends in BN_CLICKED to the parent through WM_COMMAND when it is let go over the button.
#include <memory>

#include "core/session.h"
#include "user/controls.h"
#include "user/dialog_state.h"
#include "w16/constants.h"
#include "w16/gdi.h"
#include "w16/input.h"
#include "w16/paint.h"
#include "w16/window.h"

namespace w16 {

namespace {

// Side in pixels of both the square check box and the round radio button. The tick in
// draw_check_mark has fixed offsets reaching column 9 and row 8, so it fits this size and does not
// scale with it, while the radio circles and the corner-to-corner cross are computed from it.
constexpr INT kCheckBoxSize = 12;
constexpr INT kCheckTextGap = 4;

// The type is the low four bits of the style, read afresh from the window, so a change made by
// BM_SETSTYLE counts from the next message on.
UINT button_type(HWND hwnd) {
    return static_cast<UINT>(GetWindowLong(hwnd, GWL_STYLE) & 0x0F);
}

bool is_push(UINT type) {
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}
bool is_check(UINT type) {
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE ||
           type == BS_AUTO3STATE;
}
bool is_radio(UINT type) {
    return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

// Returns a shared pointer so that a caller's record stays alive even when a message sent
// meanwhile destroys the button and WM_DESTROY erases the map entry. Null when there is no dialog
// state or no entry for the window.
std::shared_ptr<ButtonData> data(HWND hwnd) {
    DialogState* st = dialog_state();
    return st ? DialogState::find(st->buttons, hwnd) : nullptr;
}

// UpdateWindow has the paint done at once instead of when the queue runs dry, so a press or a new
// check is on the screen before the handler goes on.
void redraw(HWND hwnd) {
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);
}

// The right and bottom edges count as outside: in a client area 60 wide, x = 59 is inside and x =
// 60 is not. While the button holds the capture, points beyond any of the four edges can arrive.
bool point_inside(HWND hwnd, LPARAM lp) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    INT x = static_cast<INT>(LOWORD(lp)), y = static_cast<INT>(HIWORD(lp));
    return x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom;
}

// A completed click: an automatic check box changes its check first, then the parent hears.
void click(HWND hwnd) {
    UINT type = button_type(hwnd);
    if (auto d = data(hwnd)) {
        if (type == BS_AUTOCHECKBOX) {
            // Toggles: 0 becomes 1, and a value other than 0 goes back to 0. The types that are
            // not automatic match none of these branches, so their check stays as it is until
            // somebody sends BM_SETCHECK.
            d->check = d->check ? 0 : 1;
        } else if (type == BS_AUTO3STATE) {
            // Cycles 0, 1, 2 and back: from 2, (2 + 1) % 3 is 0.
            d->check = static_cast<WORD>((d->check + 1) % 3);
        } else if (type == BS_AUTORADIOBUTTON) {
            d->check = 1;
            // One automatic radio button of a group is checked: the others let go.
            for (HWND other : control_group(hwnd)) {
                // The low style bits mean something else in other window classes, so a matching
                // number does not prove that the window is a radio button; its answer to
                // WM_GETDLGCODE does. BM_SETCHECK sends no BN_CLICKED, so the parent hears of this
                // one click and not of the buttons that let go.
                if (other != hwnd && button_type(other) == BS_AUTORADIOBUTTON &&
                    (SendMessage(other, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON))
                    SendMessage(other, BM_SETCHECK, 0, 0);
            }
        }
    }
    // The messages sent to the group may have run program code that destroyed this button.
    if (!IsWindow(hwnd)) return;
    redraw(hwnd);
    // Comes last because the parent's handler may destroy the button or open a dialog; by then the
    // new check is stored and drawn, and nothing here touches the window afterwards.
    notify_parent(hwnd, BN_CLICKED);
}

// Sets a colour for a disabled button alone; otherwise the label takes the text colour the caller
// left in the DC.
void draw_text_grayed_or_not(HDC hdc, HWND hwnd, const std::string& text, const RECT& rc, int align,
                             bool wrap) {
    if (!IsWindowEnabled(hwnd)) SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
    draw_label(hdc, text, rc, align, wrap);
}

// The label's rectangle when drawn centred in `area`, for the focus rectangle.
RECT label_rect(HDC hdc, const std::string& text, const RECT& area, int align) {
    // Measures with the font selected in `hdc`, so paint selects the control's font first. With
    // align 1, a label 30 wide in an area from 2 to 58 starts at 2 + (56 - 30) / 2 = 15; with
    // align 0 it starts at the left edge. A label wider than the area gives a rectangle that
    // sticks out, which is why the callers trim the focus rectangle.
    TEXTMETRIC tm{};
    GetTextMetrics(hdc, &tm);
    INT w = label_width(hdc, text);
    INT h = tm.tmHeight;
    INT x = area.left;
    if (align == 1) x = static_cast<INT>(area.left + (area.right - area.left - w) / 2);
    INT y = static_cast<INT>(area.top + (area.bottom - area.top - h) / 2);
    return RECT{x, y, static_cast<INT>(x + w), static_cast<INT>(y + h)};
}

void paint_push(HWND hwnd, HDC hdc, const ButtonData& d, const RECT& rc) {
    const bool three_d = has_3d_look(hwnd);
    HBRUSH around = control_colors(hwnd, hdc, CTLCOLOR_BTN);
    // The whole client area is filled first because WM_ERASEBKGND paints nothing; this brush is
    // what shows at the four cut corners.
    FillRect(hdc, &rc, around);
    const COLORREF frame = GetSysColor(COLOR_WINDOWFRAME);
    const bool def = d.is_default;
    const INT w = static_cast<INT>(rc.right - rc.left), h = static_cast<INT>(rc.bottom - rc.top);
    // Too small for an outline and a face: the background alone is left.
    if (w < 4 || h < 4) return;
    // The black outline with its corners cut, twice as thick on the default button.
    RECT o{1, 0, static_cast<INT>(w - 1), 1};
    // The four strips stop one pixel short of the corners. For w = 60 the top one covers x = 1 to
    // 58, so pixels 0 and 59 keep the background.
    fill_rect(hdc, o, frame);
    o = RECT{1, static_cast<INT>(h - 1), static_cast<INT>(w - 1), h};
    fill_rect(hdc, o, frame);
    o = RECT{0, 1, 1, static_cast<INT>(h - 1)};
    fill_rect(hdc, o, frame);
    o = RECT{static_cast<INT>(w - 1), 1, w, static_cast<INT>(h - 1)};
    fill_rect(hdc, o, frame);
    RECT face{1, 1, static_cast<INT>(w - 1), static_cast<INT>(h - 1)};
    if (def) {
        // The second ring of the default button takes the outermost pixels of the face, so the
        // face shrinks by one on each side and what follows draws inside it.
        frame_rect(hdc, face, frame);
        face = RECT{2, 2, static_cast<INT>(w - 2), static_cast<INT>(h - 2)};
    }
    fill_sys(hdc, face, COLOR_BTNFACE);
    const bool pushed = d.pushed;
    if (pushed) {
        // Pressed: a shadow along the top and left, the face moved down and right.
        fill_sys(hdc, RECT{face.left, face.top, face.right, static_cast<INT>(face.top + 1)},
                 COLOR_BTNSHADOW);
        fill_sys(hdc, RECT{face.left, face.top, static_cast<INT>(face.left + 1), face.bottom},
                 COLOR_BTNSHADOW);
    } else {
        const INT shade = three_d ? 1 : 2;
        fill_sys(hdc,
                 RECT{face.left, face.top, static_cast<INT>(face.right - 1),
                      static_cast<INT>(face.top + 1)},
                 COLOR_BTNHIGHLIGHT);
        fill_sys(hdc,
                 RECT{face.left, face.top, static_cast<INT>(face.left + 1),
                      static_cast<INT>(face.bottom - 1)},
                 COLOR_BTNHIGHLIGHT);
        // The shadow lines step inward: line i lies i pixels further in and also starts i pixels
        // later, at the left for the bottom line and at the top for the right one. That leaves the
        // highlight's ends uncovered and gives slanted corners where light meets shade.
        for (INT i = 0; i < shade; ++i) {
            fill_sys(hdc,
                     RECT{static_cast<INT>(face.left + i), static_cast<INT>(face.bottom - 1 - i),
                          face.right, static_cast<INT>(face.bottom - i)},
                     COLOR_BTNSHADOW);
            fill_sys(hdc,
                     RECT{static_cast<INT>(face.right - 1 - i), static_cast<INT>(face.top + i),
                          static_cast<INT>(face.right - i), face.bottom},
                     COLOR_BTNSHADOW);
        }
    }
    std::string text = window_text(hwnd);
    SetBkMode(hdc, TRANSPARENT);
    // Set after control_colors, so a push button's label has the system's button text colour
    // whatever that call chose; the grey of a disabled button replaces it later.
    SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
    RECT area = face;
    if (pushed) OffsetRect(&area, 1, 1);
    RECT lr = label_rect(hdc, text, area, 1);
    // As wide as the face but only as high as the label, so the text centres to the same place
    // that label_rect worked out for the focus rectangle.
    RECT line{area.left, lr.top, area.right, lr.bottom};
    draw_text_grayed_or_not(hdc, hwnd, text, line, 1, false);
    if (d.focused) {
        RECT f = lr;
        InflateRect(&f, 2, 0);
        // A long label would push the focus rectangle over the edges of the button, so it is held
        // two pixels inside the face. The face itself does not move when pressed, hence `face` and
        // not `area`.
        if (f.left < face.left + 2) f.left = static_cast<INT>(face.left + 2);
        if (f.right > face.right - 2) f.right = static_cast<INT>(face.right - 2);
        draw_focus_rect(hdc, f);
    }
}

void draw_check_mark(HDC hdc, const RECT& box, bool three_d, WORD check) {
    // Check value 2, the third state, has the same shape as 1 but is drawn in grey.
    const COLORREF ink = GetSysColor(check == 2 ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT);
    const INT l = box.left, t = box.top;
    const INT n = static_cast<INT>(box.right - box.left);
    if (three_d) {
        // A tick inside the sunken box.
        static constexpr int kTick[][2] = {{2, 5}, {3, 6}, {4, 7}, {5, 6},
                                           {6, 5}, {7, 4}, {8, 3}, {9, 2}};
        // Two rows are set for every point, which makes the stroke two pixels thick: it falls from
        // (2, 5) to (4, 7) and then climbs to (9, 2).
        for (auto [x, y] : kTick) {
            for (int k = 0; k < 2; ++k)
                SetPixel(hdc, static_cast<INT>(l + x), static_cast<INT>(t + y + k), ink);
        }
        return;
    }
    // Windows 3.1 crosses the box from corner to corner.
    for (INT i = 1; i < n - 1; ++i) {
        // i runs from 1 to n - 2, which keeps both diagonals off the frame. In a box of 12, row 1
        // gets columns 1 and 10, and row 10 gets columns 10 and 1.
        SetPixel(hdc, static_cast<INT>(l + i), static_cast<INT>(t + i), ink);
        SetPixel(hdc, static_cast<INT>(l + n - 1 - i), static_cast<INT>(t + i), ink);
    }
}

// The round box of a radio button, kCheckBoxSize pixels across: each pixel's place in it by its
// squared distance from the centre, in doubled coordinates (a pixel's centre at odd values).
void draw_radio_box(HDC hdc, const RECT& box, const ButtonData& d) {
    const COLORREF frame = GetSysColor(COLOR_WINDOWFRAME);
    const COLORREF inside = GetSysColor(COLOR_WINDOW);
    const COLORREF dot = GetSysColor(COLOR_WINDOWTEXT);
    // For 12 pixels the limits are 144 for the circle, 100 for the outline and 64 for the thick
    // outline. In row 5, x = 0 gives 121 + 1 = 122, the outline; x = 1 gives 82, outline only
    // while pressed; x = 3 gives 26, the edge of the dot. The corner pixel (0, 0) gives 242 and is
    // skipped.
    constexpr int kN = kCheckBoxSize, kOuter = kN * kN, kRing = (kN - 2) * (kN - 2);
    constexpr int kInner = (kN - 4) * (kN - 4), kDot = 26;  // kDot: a dot six pixels across
    for (int y = 0; y < kN; ++y) {
        for (int x = 0; x < kN; ++x) {
            const int dx = 2 * x + 1 - kN, dy = 2 * y + 1 - kN, r = dx * dx + dy * dy;
            if (r >= kOuter) continue;  // outside the circle: the background stays
            COLORREF c = inside;
            if (r >= kRing || (d.pushed && r >= kInner))
                c = frame;  // the outline, twice as thick while pressed
            else if (d.check && r <= kDot)
                c = dot;
            SetPixel(hdc, static_cast<INT>(box.left + x), static_cast<INT>(box.top + y), c);
        }
    }
}

void paint_check(HWND hwnd, HDC hdc, const ButtonData& d, const RECT& rc) {
    const bool three_d = has_3d_look(hwnd);
    HBRUSH bg = control_colors(hwnd, hdc, CTLCOLOR_BTN);
    FillRect(hdc, &rc, bg);
    // The box sits at the left edge, centred in height: in a control 20 high it starts at row 4.
    const INT top = static_cast<INT>(rc.top + (rc.bottom - rc.top - kCheckBoxSize) / 2);
    RECT box{rc.left, top, static_cast<INT>(rc.left + kCheckBoxSize),
             static_cast<INT>(top + kCheckBoxSize)};
    if (is_radio(button_type(hwnd))) {
        draw_radio_box(hdc, box, d);
    } else if (three_d) {
        // In the 3-D look a press shows as a grey inside; in the plain look below it shows as a
        // second frame ring within the first.
        fill_sys(hdc, box, d.pushed ? COLOR_BTNFACE : COLOR_WINDOW);
        draw_3d_edge(hdc, box, false, 1);
        RECT inner = box;
        InflateRect(&inner, -1, -1);
        fill_sys(hdc,
                 RECT{inner.left, inner.top, static_cast<INT>(inner.right - 1),
                      static_cast<INT>(inner.top + 1)},
                 COLOR_WINDOWFRAME);
        fill_sys(hdc,
                 RECT{inner.left, inner.top, static_cast<INT>(inner.left + 1),
                      static_cast<INT>(inner.bottom - 1)},
                 COLOR_WINDOWFRAME);
    } else {
        fill_sys(hdc, box, COLOR_WINDOW);
        frame_rect(hdc, box, GetSysColor(COLOR_WINDOWFRAME));
        if (d.pushed) {
            RECT inner = box;
            InflateRect(&inner, -1, -1);
            frame_rect(hdc, inner, GetSysColor(COLOR_WINDOWFRAME));
        }
    }
    // A radio button is left out because draw_radio_box has already drawn its dot.
    if (d.check && !is_radio(button_type(hwnd))) draw_check_mark(hdc, box, three_d, d.check);
    std::string text = window_text(hwnd);
    SetBkMode(hdc, TRANSPARENT);
    // The label starts 12 + 4 = 16 pixels from the left edge and has the rest of the width.
    RECT area{static_cast<INT>(box.right + kCheckTextGap), rc.top, rc.right, rc.bottom};
    RECT lr = label_rect(hdc, text, area, 0);
    RECT line{area.left, lr.top, area.right, lr.bottom};
    draw_text_grayed_or_not(hdc, hwnd, text, line, 0, false);
    if (d.focused && !text.empty()) {
        RECT f = lr;
        InflateRect(&f, 1, 0);
        if (f.right > rc.right) f.right = rc.right;
        draw_focus_rect(hdc, f);
    }
}

void paint_group(HWND hwnd, HDC hdc, const RECT& rc) {
    const bool three_d = has_3d_look(hwnd);
    HBRUSH bg = control_colors(hwnd, hdc, CTLCOLOR_BTN);
    TEXTMETRIC tm{};
    GetTextMetrics(hdc, &tm);
    // The top line of the frame runs through the middle of the title: with a font 13 high it lies
    // 6 pixels down. The control's font must already be selected for this.
    const INT mid = static_cast<INT>(rc.top + tm.tmHeight / 2);
    // The frame; the inside is left as it is, the controls in the group paint there.
    RECT f{rc.left, mid, rc.right, rc.bottom};
    if (three_d) {
        // Ends one pixel short at the right and bottom, which leaves that column and row free for
        // the light lines drawn last.
        RECT shadow{f.left, f.top, static_cast<INT>(f.right - 1), static_cast<INT>(f.bottom - 1)};
        frame_rect(hdc, shadow, GetSysColor(COLOR_BTNSHADOW));
        RECT light{static_cast<INT>(f.left + 1), static_cast<INT>(f.top + 1), f.right, f.bottom};
        // The etched look: a light line just inside and below the shadow line.
        fill_sys(hdc,
                 RECT{light.left, light.top, static_cast<INT>(light.right - 2),
                      static_cast<INT>(light.top + 1)},
                 COLOR_BTNHIGHLIGHT);
        fill_sys(hdc,
                 RECT{light.left, light.top, static_cast<INT>(light.left + 1),
                      static_cast<INT>(light.bottom - 2)},
                 COLOR_BTNHIGHLIGHT);
        fill_sys(hdc, RECT{f.left, static_cast<INT>(f.bottom - 1), f.right, f.bottom},
                 COLOR_BTNHIGHLIGHT);
        fill_sys(hdc, RECT{static_cast<INT>(f.right - 1), f.top, f.right, f.bottom},
                 COLOR_BTNHIGHLIGHT);
    } else {
        frame_rect(hdc, f, GetSysColor(COLOR_WINDOWFRAME));
    }
    std::string text = window_text(hwnd);
    // Without a title the top line stays unbroken.
    if (text.empty()) return;
    INT w = label_width(hdc, text);
    // The title's patch is filled over the frame to make a gap in its line. A title 40 wide gets a
    // patch from 8 to 52 and is written from 10, so two pixels stay clear on either side.
    RECT tr{static_cast<INT>(rc.left + 8), rc.top, static_cast<INT>(rc.left + 8 + w + 4),
            static_cast<INT>(rc.top + tm.tmHeight)};
    if (tr.right > rc.right) tr.right = rc.right;
    FillRect(hdc, &tr, bg);
    SetBkMode(hdc, TRANSPARENT);
    RECT line{static_cast<INT>(tr.left + 2), tr.top, tr.right, tr.bottom};
    draw_text_grayed_or_not(hdc, hwnd, text, line, 0, false);
}

void paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    if (!hdc) return;
    auto d = data(hwnd);
    // Without a record nothing is drawn, but EndPaint is still reached: BeginPaint has marked the
    // area as painted, and the two calls must pair.
    if (d) {
        RECT rc;
        GetClientRect(hwnd, &rc);
        HGDIOBJ old = SelectObject(hdc, control_font(hwnd));
        UINT type = button_type(hwnd);
        if (type == BS_GROUPBOX)
            paint_group(hwnd, hdc, rc);
        else if (is_check(type) || is_radio(type))
            paint_check(hwnd, hdc, *d, rc);
        else
            paint_push(hwnd, hdc, *d, rc);
        // The DC must not keep the control's font selected when EndPaint gives it back.
        SelectObject(hdc, old);
    }
    EndPaint(hwnd, &ps);
}

// Ends a press without a click, for a lost focus or WM_CANCELMODE. The capture is released only
// when this button's mouse press holds it, so a capture that has passed to another window is left
// alone. Callers keep their shared pointer during the call, since the redraw may run other code.
void cancel_press(HWND hwnd, ButtonData& d) {
    const bool was = d.pushed || d.tracking;
    if (d.tracking && GetCapture() == hwnd) ReleaseCapture();
    d.tracking = d.space = d.pushed = false;
    if (was) redraw(hwnd);
}

}  // namespace

// A press lives in three flags of the record. `tracking` is a mouse press that holds the capture,
// `space` a press by the key, and `pushed` just the look, which goes off and on as the captured
// mouse leaves and returns. A release clicks only if its own flag is still set.
LRESULT CALLBACK button_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    DialogState* st = dialog_state();
    if (!st) return 0;
    const UINT type = button_type(hwnd);
    switch (msg) {
        case WM_CREATE: {
            auto d = std::make_shared<ButtonData>();
            d->is_default = type == BS_DEFPUSHBUTTON;
            // The record lasts from WM_CREATE to WM_DESTROY; outside that time data() gives null,
            // which the handlers below check for.
            st->buttons[WORD(hwnd)] = d;
            return 0;
        }
        case WM_DESTROY:
        case WM_NCDESTROY:
            st->buttons.erase(WORD(hwnd));
            forget_control(*st, hwnd);
            break;
        case WM_NCHITTEST:
            // The frame of a group box takes no clicks: they belong to the controls in it.
            if (type == BS_GROUPBOX) return HTTRANSPARENT;
            return DefWindowProc(hwnd, msg, wp, lp);
        case WM_GETDLGCODE:
            if (type == BS_GROUPBOX) return DLGC_STATIC;
            if (is_push(type)) {
                auto d = data(hwnd);
                // The record tells the current default look; the style stands in when there is no
                // record.
                bool def = d ? d->is_default : type == BS_DEFPUSHBUTTON;
                return DLGC_BUTTON | (def ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
            }
            if (is_radio(type)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
            return DLGC_BUTTON;
        case WM_PAINT:
            paint(hwnd);
            return 0;
        case WM_ERASEBKGND:
            return 1;  // the paint covers everything
        case WM_SETFONT:
            set_control_font(hwnd, HFONT(static_cast<WORD>(wp)));
            // The sender chooses whether the new font shows at once; otherwise it appears with the
            // next paint.
            if (LOWORD(lp)) redraw(hwnd);
            return 0;
        case WM_GETFONT:
            return WORD(control_font(hwnd));
        case WM_SETTEXT: {
            // The text has to be stored first, because the paint reads it back from the window.
            LRESULT r = DefWindowProc(hwnd, msg, wp, lp);
            redraw(hwnd);
            return r;
        }
        case WM_ENABLE:
            redraw(hwnd);
            return 0;
        case BM_GETCHECK: {
            auto d = data(hwnd);
            return d ? d->check : 0;
        }
        case BM_SETCHECK: {
            auto d = data(hwnd);
            if (!d || !(is_check(type) || is_radio(type))) return 0;
            // A value above 2 counts as checked, and 2 is kept just by the three-state types:
            // sending 2 to a BS_CHECKBOX stores 1. Push buttons and group boxes were turned away
            // above.
            WORD v = static_cast<WORD>(wp > 2 ? 1 : wp);
            if (v == 2 && type != BS_3STATE && type != BS_AUTO3STATE) v = 1;
            if (d->check != v) {
                d->check = v;
                redraw(hwnd);
            }
            return 0;
        }
        case BM_GETSTATE: {
            auto d = data(hwnd);
            if (!d) return 0;
            // The check is in the low two bits, with the press and the focus above it: checked,
            // pressed and focused gives 1 + 4 + 8 = 0x000D.
            return d->check | (d->pushed ? 0x0004 : 0) | (d->focused ? 0x0008 : 0);
        }
        case BM_SETSTATE: {
            auto d = data(hwnd);
            // Changes the look alone. Neither `tracking` nor `space` is set, so no click follows
            // from it.
            if (d && d->pushed != (wp != 0)) {
                d->pushed = wp != 0;
                redraw(hwnd);
            }
            return 0;
        }
        case BM_SETSTYLE: {
            // The dialog manager moves the default look between push buttons this way.
            auto d = data(hwnd);
            if (d && is_push(type) && is_push(static_cast<UINT>(wp & 0x0F))) {
                // The record and the style bits change together: painting and WM_GETDLGCODE read
                // the record, while button_type reads the style. The other style bits are kept,
                // and a change to or from a type that is not a push button is ignored.
                d->is_default = (wp & 0x0F) == BS_DEFPUSHBUTTON;
                const DWORD style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
                SetWindowLong(hwnd, GWL_STYLE, static_cast<LONG>((style & ~0x0Fu) | (wp & 0x0F)));
                if (LOWORD(lp)) redraw(hwnd);
            }
            return 0;
        }
        case kButtonClickMessage:
            // Goes straight to the click, with no pressed look, capture or focus change; a
            // disabled button ignores it.
            if (type != BS_GROUPBOX && IsWindowEnabled(hwnd)) click(hwnd);
            return 0;
        case WM_SETFOCUS:
            if (is_push(type)) default_button_follows_focus(hwnd, hwnd);
            if (auto d = data(hwnd)) {
                d->focused = true;
                redraw(hwnd);
            }
            return 0;
        case WM_KILLFOCUS:
            if (auto d = data(hwnd)) {
                // Cleared before cancel_press, whose redraw would otherwise still show the focus
                // rectangle. Losing the focus in the middle of a press thus ends it without
                // BN_CLICKED.
                d->focused = false;
                cancel_press(hwnd, *d);
                redraw(hwnd);
            }
            // The focus goes elsewhere: the default look goes with it to another push button,
            // or back to the dialog's default button.
            if (is_push(type) && IsWindow(hwnd)) default_button_follows_focus(hwnd, HWND(wp));
            return 0;
        // The second press of a double click is handled like any other, so two quick clicks give
        // two BN_CLICKED.
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            if (type == BS_GROUPBOX) return 0;
            auto d = data(hwnd);
            if (!d) return 0;
            if (GetFocus() != hwnd) SetFocus(hwnd);
            d = data(hwnd);  // the focus change may have destroyed it
            if (!d || !IsWindow(hwnd)) return 0;
            // With the capture, moves and the release arrive even when the mouse is outside the
            // button, so the press is sure to see where it ends.
            SetCapture(hwnd);
            d->tracking = true;
            d->pushed = true;
            redraw(hwnd);
            return 0;
        }
        case WM_MOUSEMOVE: {
            auto d = data(hwnd);
            // Without a press of its own the button ignores a mouse that merely passes over it.
            if (!d || !d->tracking) return 0;
            bool inside = point_inside(hwnd, lp);
            if (inside != d->pushed) {
                d->pushed = inside;
                redraw(hwnd);
            }
            return 0;
        }
        case WM_LBUTTONUP: {
            auto d = data(hwnd);
            if (!d || !d->tracking) return 0;
            bool inside = point_inside(hwnd, lp);
            // The press is over before the capture is released and the parent told, so code run by
            // either finds the button at rest.
            d->tracking = false;
            d->pushed = false;
            if (GetCapture() == hwnd) ReleaseCapture();
            if (inside)
                click(hwnd);
            else
                redraw(hwnd);
            return 0;
        }
        case WM_KEYDOWN:
            if (wp == VK_SPACE && type != BS_GROUPBOX) {
                auto d = data(hwnd);
                // Space does nothing during a mouse press. When the held key repeats, `pushed` is
                // already set and nothing is redrawn.
                if (d && !d->tracking) {
                    d->space = true;
                    if (!d->pushed) {
                        d->pushed = true;
                        redraw(hwnd);
                    }
                }
                return 0;
            }
            break;
        case WM_KEYUP:
            if (wp == VK_SPACE) {
                auto d = data(hwnd);
                // A release whose key press went to another window, or was cancelled since, finds
                // `space` clear and does not click.
                if (d && d->space) {
                    d->space = false;
                    d->pushed = false;
                    click(hwnd);
                }
                return 0;
            }
            break;
        case WM_CANCELMODE:
            if (auto d = data(hwnd)) cancel_press(hwnd, *d);
            return 0;
        default:
            break;
    }
    return DefWindowProc(hwnd, msg, wp, lp);
}

}  // namespace w16
