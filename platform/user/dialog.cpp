// The dialog manager: dialogs made from DIALOG templates (CreateDialog, CreateDialogParam,
// DialogBox), the dialog window's own procedure (DefDlgProc) with Windows' rule for what a
// dialog procedure's answer means, and the keyboard interface of IsDialogMessage.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "core/session.h"
#include "core/tasks.h"
#include "kernel/text.h"
#include "user/activation.h"
#include "user/controls.h"
#include "user/dialog_manager.h"
#include "user/dialog_state.h"
#include "user/nonclient.h"
#include "user/resource_dialog.h"
#include "user/resource_lookup.h"
#include "w16/constants.h"
#include "w16/dialog.h"
#include "w16/gdi.h"
#include "w16/input.h"
#include "w16/menu.h"
#include "w16/paint.h"
#include "w16/window.h"

namespace w16 {

namespace {

std::shared_ptr<DialogData> dialog_data(HWND hwnd) {
    DialogState* st = dialog_state();
    return st ? DialogState::find(st->dialogs, hwnd) : nullptr;
}

// The average character width and the height of a font: a dialog unit is a quarter of the
// one and an eighth of the other.
POINT base_units(HFONT font) {
    POINT units{8, 16};
    HDC hdc = GetDC(HWND());
    if (!hdc) return units;
    HGDIOBJ old = SelectObject(hdc, font ? HGDIOBJ(font) : GetStockObject(SYSTEM_FONT));
    TEXTMETRIC tm{};
    if (GetTextMetrics(hdc, &tm) && tm.tmAveCharWidth > 0 && tm.tmHeight > 0) {
        units = POINT{tm.tmAveCharWidth, tm.tmHeight};
    }
    SelectObject(hdc, old);
    ReleaseDC(HWND(), hdc);
    return units;
}

INT du_x(INT v, POINT units) {
    return static_cast<INT>(v * units.x / 4);
}
INT du_y(INT v, POINT units) {
    return static_cast<INT>(v * units.y / 8);
}

// The font a template asks for: "System" is the System font itself; another face is made at
// the point size on a 96-dpi screen.
HFONT template_font(const DialogTemplate& t, bool* own) {
    *own = false;
    if (!(t.style & DS_SETFONT) || t.face_name.empty() ||
        equal_nocase(t.face_name, "System", CodePage::current()))
        return HFONT(GetStockObject(SYSTEM_FONT));
    INT height = static_cast<INT>(-(t.point_size * 96 + 36) / 72);
    HFONT f = CreateFont(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                         CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                         t.face_name.c_str());
    if (!f) return HFONT(GetStockObject(SYSTEM_FONT));
    *own = true;
    return f;
}

DWORD style_of(HWND hwnd) {
    return static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
}

UINT dlg_code(HWND ctl, const MSG* msg) {
    return static_cast<UINT>(
        SendMessage(ctl, WM_GETDLGCODE, msg ? msg->wParam : 0, reinterpret_cast<LPARAM>(msg)));
}

bool is_push_button(HWND ctl) {
    return (dlg_code(ctl, nullptr) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
}

// The controls of a dialog in tab order: template order for the dialogs made here, else the
// order of the children.
std::vector<HWND> controls_of(HWND dlg) {
    std::vector<HWND> out;
    if (auto d = dialog_data(dlg)) {
        for (HWND c : d->controls) {
            if (IsWindow(c) && GetParent(c) == dlg) out.push_back(c);
        }
        if (!out.empty()) return out;
    }
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) out.push_back(c);
    return out;
}

// A control can take the focus when it is visible and enabled itself; the dialog may not be
// shown yet (WM_INITDIALOG comes before it is).
bool can_take_focus(HWND c) {
    const DWORD style = static_cast<DWORD>(GetWindowLong(c, GWL_STYLE));
    return (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

// A push button gets the default look while it has the focus; otherwise the dialog's default
// button has it.
void update_default_look(HWND dlg, HWND focus) {
    auto d = dialog_data(dlg);
    const WORD def_id = d ? d->default_id : WORD(IDOK);
    const bool shown = d ? d->default_look : true;
    const bool focus_is_push = focus && IsChild(dlg, focus) && is_push_button(focus);
    for (HWND c : controls_of(dlg)) {
        if (!is_push_button(c)) continue;
        // A dialog without a default button shows none while the focus is elsewhere; Enter
        // still gives IDOK.
        const bool want = focus_is_push ? c == focus : shown && control_id(c) == def_id;
        const bool has = (dlg_code(c, nullptr) & DLGC_DEFPUSHBUTTON) != 0;
        if (want != has) {
            SendMessage(c, BM_SETSTYLE, want ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
        }
    }
}

}  // namespace

void default_button_follows_focus(HWND ctl, HWND focus) {
    HWND dlg = GetParent(ctl);
    if (dlg && dialog_data(dlg)) update_default_look(dlg, focus);
}

namespace {

// Moves the focus to a control as the dialog manager does: an edit control's text is selected
// whole. (The default look follows the focus through the push buttons' own focus messages.)
void focus_control(HWND dlg, HWND ctl) {
    if (!ctl) return;
    SetFocus(ctl);
    if (!IsWindow(ctl)) return;
    if (dlg_code(ctl, nullptr) & DLGC_HASSETSEL)
        SendMessage(ctl, EM_SETSEL, 0, MAKELPARAM(0, 0xFFFF));
    if (auto d = dialog_data(dlg)) d->last_focus = ctl;
}

// Clicks the control a mnemonic or Enter chose: a push button tells the dialog at once; a check
// box takes the focus and changes.
void press_control(HWND dlg, HWND ctl) {
    UINT code = dlg_code(ctl, nullptr);
    if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
        SendMessage(ctl, kButtonClickMessage, 0, 0);
        return;
    }
    if (code & DLGC_BUTTON) {
        focus_control(dlg, ctl);
        if (IsWindow(ctl)) SendMessage(ctl, kButtonClickMessage, 0, 0);
        return;
    }
    focus_control(dlg, ctl);
}

// The control whose label has `ch` as its mnemonic, searching after the focus round to it; a
// static text or group box hands over to the next control that can take the focus.
HWND mnemonic_target(HWND dlg, HWND focus, char ch) {
    std::vector<HWND> cs = controls_of(dlg);
    if (cs.empty()) return HWND();
    ch = ascii_upper(ch);
    size_t start = 0;
    auto it = std::find(cs.begin(), cs.end(), focus);
    if (it != cs.end()) start = static_cast<size_t>(it - cs.begin()) + 1;
    for (size_t k = 0; k < cs.size(); ++k) {
        HWND c = cs[(start + k) % cs.size()];
        if (!(style_of(c) & WS_VISIBLE)) continue;
        UINT code = dlg_code(c, nullptr);
        const bool label = (code & DLGC_STATIC) != 0;
        if (!label && !(code & DLGC_BUTTON)) continue;
        if (label && (style_of(c) & SS_NOPREFIX) && !(code & DLGC_BUTTON)) continue;
        if (mnemonic_of(window_text(c)) != ch) continue;
        if (!label) {
            if (!can_take_focus(c)) continue;
            return c;
        }
        // A label: the next control after it that can take the focus.
        size_t at = (start + k) % cs.size();
        for (size_t j = 1; j < cs.size(); ++j) {
            HWND n = cs[(at + j) % cs.size()];
            if (can_take_focus(n) && !(dlg_code(n, nullptr) & DLGC_STATIC)) return n;
        }
    }
    return HWND();
}

void send_command(HWND dlg, WORD id, HWND ctl, WORD code) {
    SendMessage(dlg, WM_COMMAND, id, MAKELPARAM(WORD(ctl), code));
}

// Enter: the focused push button, else the default button (IDOK unless set otherwise).
void press_default(HWND dlg, HWND focus) {
    WORD id = IDOK;
    HWND ctl;
    if (focus && IsChild(dlg, focus) && is_push_button(focus)) {
        ctl = focus;
        id = control_id(focus);
    } else {
        LRESULT def = SendMessage(dlg, DM_GETDEFID, 0, 0);
        if (HIWORD(def) == DC_HASDEFID) id = LOWORD(def);
        ctl = GetDlgItem(dlg, id);
    }
    if (ctl && !IsWindowEnabled(ctl)) {
        MessageBeep(0);
        return;
    }
    send_command(dlg, id, ctl, BN_CLICKED);
}

void press_cancel(HWND dlg) {
    HWND ctl = GetDlgItem(dlg, IDCANCEL);
    if (ctl && !IsWindowEnabled(ctl)) {
        MessageBeep(0);
        return;
    }
    send_command(dlg, IDCANCEL, ctl, BN_CLICKED);
}

// The 3-D library's chiselled frame around edit controls and scroll bars, drawn on the
// dialog one pixel outside each control.
void paint_3d_frames(HWND dlg, HDC hdc) {
    for (HWND c : controls_of(dlg)) {
        if (!IsWindowVisible(c)) continue;
        char cls[16] = {};
        GetClassName(c, cls, sizeof cls);
        const bool edit = equal_nocase(cls, "EDIT", CodePage::current());
        const bool bar = equal_nocase(cls, "SCROLLBAR", CodePage::current());
        if (!edit && !bar) continue;
        RECT rc;
        GetWindowRect(c, &rc);
        POINT tl{rc.left, rc.top}, br{rc.right, rc.bottom};
        ScreenToClient(dlg, &tl);
        ScreenToClient(dlg, &br);
        RECT outer{static_cast<INT>(tl.x - 1), static_cast<INT>(tl.y - 1),
                   static_cast<INT>(br.x + 1), static_cast<INT>(br.y + 1)};
        draw_3d_edge(hdc, outer, false, 1);
    }
}

void begin_caption_drag(HWND dlg, DialogData& d, POINT screen) {
    RECT wr;
    GetWindowRect(dlg, &wr);
    d.moving = true;
    d.grab = POINT{static_cast<INT>(screen.x - wr.left), static_cast<INT>(screen.y - wr.top)};
    SetCapture(dlg);
}

// The dialog where the pointer (a mouse message's client point) has the grabbed place of it.
void follow_caption_drag(HWND dlg, const DialogData& d, LPARAM lp) {
    POINT pt{static_cast<INT>(LOWORD(lp)), static_cast<INT>(HIWORD(lp))};
    ClientToScreen(dlg, &pt);
    SetWindowPos(dlg, HWND(), static_cast<INT>(pt.x - d.grab.x), static_cast<INT>(pt.y - d.grab.y),
                 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The system menu under its box; its choice comes back as WM_COMMAND and goes on as
// WM_SYSCOMMAND (see is_system_menu_command).
void track_system_menu(HWND dlg) {
    HMENU menu = GetSystemMenu(dlg, FALSE);
    if (!menu) return;
    RECT wr;
    GetWindowRect(dlg, &wr);
    RECT box = sysmenu_box_rect(style_of(dlg), static_cast<DWORD>(GetWindowLong(dlg, GWL_EXSTYLE)),
                                static_cast<INT>(wr.right - wr.left));
    TrackPopupMenu(menu, TPM_LEFTBUTTON, static_cast<INT>(wr.left + box.left),
                   static_cast<INT>(wr.top + box.bottom + 1), 0, dlg, nullptr);
}

// Messages whose answer is the dialog procedure's own return value rather than DWL_MSGRESULT.
bool answers_itself(UINT msg) {
    switch (msg) {
        case WM_INITDIALOG:
        case WM_CTLCOLOR:
        case WM_QUERYDRAGICON:
        case 0x002E:  // WM_VKEYTOITEM
        case 0x002F:  // WM_CHARTOITEM
        case 0x0039:  // WM_COMPAREITEM
            return true;
        default:
            return false;
    }
}

LRESULT default_dialog_message(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    auto d = dialog_data(dlg);
    switch (msg) {
        case WM_ERASEBKGND: {
            HDC hdc(static_cast<WORD>(wp));
            LRESULT r = SendMessage(dlg, WM_CTLCOLOR, wp, MAKELPARAM(WORD(dlg), CTLCOLOR_DLG));
            HBRUSH brush(static_cast<WORD>(r));
            if (!brush) brush = default_control_colors(hdc, CTLCOLOR_DLG, has_3d_look(dlg));
            RECT rc;
            GetClientRect(dlg, &rc);
            FillRect(hdc, &rc, brush);
            return 1;
        }
        case WM_CTLCOLOR:
            return WORD(
                default_control_colors(HDC(static_cast<WORD>(wp)), HIWORD(lp), has_3d_look(dlg)));
        case WM_PAINT:
            if (has_3d_look(dlg)) {
                PAINTSTRUCT ps;
                HDC hdc = BeginPaint(dlg, &ps);
                if (hdc) paint_3d_frames(dlg, hdc);
                EndPaint(dlg, &ps);
                return 0;
            }
            break;
        case WM_CLOSE: {
            // Closing a dialog is its Cancel button.
            HWND cancel = GetDlgItem(dlg, IDCANCEL);
            if (cancel && !IsWindowEnabled(cancel)) {
                MessageBeep(0);
                return 0;
            }
            PostMessage(dlg, WM_COMMAND, IDCANCEL, MAKELPARAM(WORD(cancel), BN_CLICKED));
            return 0;
        }
        case WM_SETFOCUS: {
            HWND target = d ? d->last_focus : HWND();
            if (!target || !IsWindow(target) || !IsChild(dlg, target) || !can_take_focus(target))
                target = GetNextDlgTabItem(dlg, HWND(), FALSE);
            if (target) focus_control(dlg, target);
            return 0;
        }
        case WM_ACTIVATE:
            if (LOWORD(wp) == WA_INACTIVE && d) {
                HWND f = GetFocus();
                if (f && IsChild(dlg, f)) d->last_focus = f;
            } else if (LOWORD(wp) != WA_INACTIVE) {
                // Coming back: the focus returns to the control that had it.
                HWND f = GetFocus();
                if (!f || (f != dlg && !IsChild(dlg, f))) {
                    HWND target = d ? d->last_focus : HWND();
                    if (!target || !IsWindow(target) || !IsChild(dlg, target) ||
                        !can_take_focus(target))
                        target = GetNextDlgTabItem(dlg, HWND(), FALSE);
                    if (target) focus_control(dlg, target);
                }
            }
            return 0;
        case DM_GETDEFID:
            return MAKELRESULT(d ? d->default_id : WORD(IDOK), DC_HASDEFID);
        case DM_SETDEFID:
            if (d) {
                d->default_id = wp;
                d->default_look = true;
                update_default_look(dlg, GetFocus());
            }
            return TRUE;
        case WM_NEXTDLGCTL: {
            HWND target = LOWORD(lp) ? HWND(wp) : GetNextDlgTabItem(dlg, GetFocus(), wp != 0);
            if (target && IsChild(dlg, target)) focus_control(dlg, target);
            return 0;
        }
        case WM_NCLBUTTONDOWN: {
            POINT pt{static_cast<INT>(LOWORD(lp)), static_cast<INT>(HIWORD(lp))};
            const INT hit = static_cast<INT>(wp);  // the hit-test code of the press
            if (hit == HTSYSMENU) {
                track_system_menu(dlg);
                return 0;
            }
            if (hit == HTCAPTION && d) {
                begin_caption_drag(dlg, *d, pt);
                return 0;
            }
            break;
        }
        case WM_MOUSEMOVE:
            if (d && d->moving) {
                follow_caption_drag(dlg, *d, lp);
                return 0;
            }
            break;
        case WM_LBUTTONUP:
            // The dialog ends where the button was let go, also when no move came before.
            if (d && d->moving) follow_caption_drag(dlg, *d, lp);
            [[fallthrough]];
        case WM_CANCELMODE:
            if (d && d->moving) {
                d->moving = false;
                if (GetCapture() == dlg) ReleaseCapture();
                return 0;
            }
            break;
        case WM_SYSCOMMAND:
            if ((wp & 0xFFF0) == SC_CLOSE) {
                SendMessage(dlg, WM_CLOSE, 0, 0);
                return 0;
            }
            break;
        default:
            break;
    }
    return DefWindowProc(dlg, msg, wp, lp);
}

// What the system does when a dialog goes, whatever its procedure answered: the dialog's own
// data goes with its window. (DestroyWindow hands the activation on, to the owner first.)
void dialog_going(HWND dlg, UINT msg, const std::shared_ptr<DialogData>& d) {
    DialogState* st = dialog_state();
    if (!st) return;
    if (msg == WM_DESTROY) return;
    if (d && d->own_font) {
        DeleteObject(d->font);
        d->own_font = false;
    }
    st->dialogs.erase(WORD(dlg));
    st->three_d_windows.erase(WORD(dlg));
}

// The commands of the system menu reach a dialog as WM_COMMAND from TrackPopupMenu; they are
// system commands (SC_CLOSE ...) and go on as WM_SYSCOMMAND, as a menu of the system sends them.
bool is_system_menu_command(UINT msg, WPARAM wp, LPARAM lp) {
    return msg == WM_COMMAND && lp == 0 && wp >= 0xF000 && wp < 0xF200;
}

// Shows a dialog and makes it the active window; a child dialog is only shown.
void show_dialog(HWND dlg) {
    ShowWindow(dlg, SW_SHOWNORMAL);
    if (!(style_of(dlg) & WS_CHILD)) SetActiveWindow(dlg);
    if (IsWindow(dlg)) UpdateWindow(dlg);
}

HWND create_dialog(HINSTANCE inst, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param,
                   bool modal) {
    Entry entry;
    if (!entry) return HWND();
    Session& s = entry.session();
    std::span<const std::uint8_t> bytes = find_dialog_template(s, inst, name);
    DialogTemplate t;
    if (bytes.empty() || !parse_dialog_template(bytes, t)) {
        std::string line = "CreateDialog: no dialog template ";
        if (IS_INTRESOURCE(name)) {
            line += '#';
            line += std::to_string(reinterpret_cast<std::uintptr_t>(name));
        } else {
            line += name ? name : "(null)";
        }
        s.log(line);
        return HWND();
    }
    return make_dialog(t, DialogUnits::template_font, inst, owner, proc, param, modal);
}

}  // namespace

HWND make_dialog(const DialogTemplate& t, DialogUnits given_in, HINSTANCE inst, HWND owner,
                 DLGPROC proc, LPARAM param, bool modal) {
    Entry entry;
    if (!entry) return HWND();
    Session* s = &entry.session();
    DialogState& st = s->dialogs();
    if (owner && !IsWindow(owner)) return HWND();
    bool own_font = false;
    HFONT font = template_font(t, &own_font);
    // Pixels are dialog units of a font four pixels wide and eight high.
    const POINT units = given_in == DialogUnits::pixels ? POINT{4, 8} : base_units(font);

    const DWORD style = t.style & ~static_cast<DWORD>(WS_VISIBLE);
    const DWORD exstyle = (t.style & DS_MODALFRAME) ? WS_EX_DLGMODALFRAME : 0;
    const FrameInsets in = frame_insets(style, exstyle);
    INT x = du_x(t.x, units), y = du_y(t.y, units);
    INT w = static_cast<INT>(du_x(t.cx, units) + in.left + in.right);
    INT h = static_cast<INT>(du_y(t.cy, units) + in.top + in.bottom);
    if (owner && !(style & WS_CHILD) && !(style & DS_ABSALIGN) && given_in != DialogUnits::pixels) {
        // A popup dialog stands relative to its owner's client area.
        POINT o{0, 0};
        ClientToScreen(owner, &o);
        x = static_cast<INT>(x + o.x);
        y = static_cast<INT>(y + o.y);
    }
    register_control_classes();
    const std::string cls = t.class_name.empty() ? std::string("#32770") : t.class_name;
    HMENU menu;
    HWND dlg = CreateWindowEx(exstyle, cls.c_str(), t.caption.c_str(), style, x, y, w, h, owner,
                              menu, inst, nullptr);
    if (!dlg) {
        if (own_font) DeleteObject(font);
        s->log("CreateDialog: the dialog window cannot be made");
        return HWND();
    }
    auto d = std::make_shared<DialogData>();
    d->proc = proc;
    d->init_param = param;
    d->modal = modal;
    d->owner = owner;
    d->font = font;
    d->own_font = own_font;
    d->three_d = st.three_d_instances.count(WORD(inst)) != 0;
    st.dialogs[WORD(dlg)] = d;
    if (d->three_d) st.three_d_windows.insert(WORD(dlg));
    // A template with a font tells the dialog procedure first, before any control exists.
    if (t.style & DS_SETFONT) {
        SendMessage(dlg, WM_SETFONT, WORD(font), 0);
        if (!IsWindow(dlg)) return HWND();
    }

    for (const DialogItemTemplate& item : t.items) {
        const void* create_data = item.data.empty() ? nullptr : item.data.data();
        // A text given by number (an icon's) is passed as "#n", as the resource loader reads it.
        char number[8];
        std::snprintf(number, sizeof number, "#%u", static_cast<unsigned>(item.text_id));
        const char* text = item.text_is_id ? number : item.text.c_str();
        HWND ctl = CreateWindowEx(WS_EX_NOPARENTNOTIFY, item.class_name.c_str(), text,
                                  item.style | WS_CHILD, du_x(item.x, units), du_y(item.y, units),
                                  du_x(item.cx, units), du_y(item.cy, units), dlg, HMENU(item.id),
                                  inst, const_cast<void*>(create_data));
        if (!ctl) {
            s->log("CreateDialog: control " + std::to_string(item.id) + " of class " +
                   item.class_name + " cannot be made");
            DestroyWindow(dlg);
            return HWND();
        }
        d->controls.push_back(ctl);
        if (d->three_d) st.three_d_windows.insert(WORD(ctl));
        if (t.style & DS_SETFONT) SendMessage(ctl, WM_SETFONT, WORD(font), 0);
        if ((item.style & 0x0F) == BS_DEFPUSHBUTTON &&
            equal_nocase(item.class_name, "BUTTON", CodePage::current())) {
            d->default_id = item.id;
            d->default_look = true;
        }
    }
    // Tab order is template order, and so is the z-order: the first control on top, so that a
    // group box made after the controls inside it lies under them.
    for (HWND c : d->controls) {
        SetWindowPos(c, HWND_BOTTOM, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOREDRAW);
    }

    HWND first = GetNextDlgTabItem(dlg, HWND(), FALSE);
    LRESULT r = SendMessage(dlg, WM_INITDIALOG, WPARAM(WORD(first)), param);
    if (!IsWindow(dlg)) return HWND();
    if (r && first && IsWindow(first)) focus_control(dlg, first);
    HWND f = GetFocus();
    if (f && IsChild(dlg, f)) {
        d->last_focus = f;
        update_default_look(dlg, f);
    }
    if ((t.style & WS_VISIBLE) && !d->ended) show_dialog(dlg);
    return dlg;
}

std::optional<INT> run_modal_dialog(HWND dlg, HWND owner) {
    Entry entry;
    auto d = dialog_data(dlg);
    if (!entry || !d) return std::nullopt;
    // The owner takes no input while its modal dialog runs.
    d->owner_disabled = owner && IsWindow(owner) && IsWindowEnabled(owner);
    if (d->owner_disabled) EnableWindow(owner, FALSE);
    if (!d->ended && IsWindow(dlg) && !IsWindowVisible(dlg)) show_dialog(dlg);
    MSG msg{};
    while (!d->ended && IsWindow(dlg)) {
        if (!GetMessage(&msg, HWND(), 0, 0)) {
            // WM_QUIT ends the dialog and goes on to the program's own loop.
            PostQuitMessage(static_cast<INT>(msg.wParam));
            break;
        }
        if (!IsDialogMessage(dlg, &msg)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    if (d->owner_disabled && IsWindow(owner)) EnableWindow(owner, TRUE);
    d->owner_disabled = false;
    if (IsWindow(dlg)) DestroyWindow(dlg);
    if (!d->ended) return std::nullopt;
    return d->result;
}

LRESULT CALLBACK dialog_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return DefDlgProc(hwnd, msg, wp, lp);
}

}  // namespace w16

using namespace w16;

LRESULT DefDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    w16::Entry entered;
    if (!entered) return 0;
    if (!IsWindow(dlg)) return 0;
    if (is_system_menu_command(msg, wp, lp)) return SendMessage(dlg, WM_SYSCOMMAND, wp, 0);
    auto d = dialog_data(dlg);
    if (msg == WM_DESTROY || msg == WM_NCDESTROY) {
        if (d && d->proc) d->proc(dlg, msg, wp, lp);
        dialog_going(dlg, msg, d);
        return IsWindow(dlg) ? DefWindowProc(dlg, msg, wp, lp) : 0;
    }
    if (d && d->proc) {
        SetWindowLong(dlg, DWL_MSGRESULT, 0);
        BOOL handled = d->proc(dlg, msg, wp, lp);
        if (!IsWindow(dlg)) return handled;
        if (handled) {
            if (answers_itself(msg)) return msg == WM_CTLCOLOR ? LRESULT(WORD(handled)) : handled;
            return GetWindowLong(dlg, DWL_MSGRESULT);
        }
    }
    return default_dialog_message(dlg, msg, wp, lp);
}

HWND CreateDialog(HINSTANCE inst, LPCSTR name, HWND owner, DLGPROC proc) {
    return create_dialog(inst, name, owner, proc, 0, false);
}

HWND CreateDialogParam(HINSTANCE inst, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
    return create_dialog(inst, name, owner, proc, param, false);
}

INT DialogBox(HINSTANCE inst, LPCSTR name, HWND owner, DLGPROC proc) {
    return DialogBoxParam(inst, name, owner, proc, 0);
}

INT DialogBoxParam(HINSTANCE inst, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
    w16::Entry entered;
    if (!entered) return -1;
    HWND dlg = create_dialog(inst, name, owner, proc, param, true);
    if (!dlg || !dialog_data(dlg)) return -1;
    // A dialog that went without EndDialog answers 0.
    return run_modal_dialog(dlg, owner).value_or(0);
}

void EndDialog(HWND dlg, INT result) {
    w16::Entry entered;
    if (!entered) return;
    auto d = dialog_data(dlg);
    if (!d) return;
    d->result = result;
    d->ended = true;
    if (d->modal) {
        // The owner takes input again before the dialog is hidden, so that it is the window the
        // activation goes back to.
        if (d->owner_disabled && IsWindow(d->owner)) EnableWindow(d->owner, TRUE);
        d->owner_disabled = false;
        ShowWindow(dlg, SW_HIDE);
        PostMessage(dlg, WM_NULL, 0, 0);  // wakes the modal loop
    }
}

BOOL IsDialogMessage(HWND dlg, MSG* msg) {
    w16::Entry entered;
    if (!entered) return FALSE;
    if (!msg || !dlg || !IsWindow(dlg)) return FALSE;
    if (msg->hwnd != dlg && !IsChild(dlg, msg->hwnd)) return FALSE;
    HWND target = msg->hwnd;
    switch (msg->message) {
        case WM_KEYDOWN: {
            const UINT code = dlg_code(target, msg);
            if (code & DLGC_WANTALLKEYS) break;
            switch (msg->wParam) {
                case VK_TAB: {
                    if (code & DLGC_WANTTAB) break;
                    HWND next = GetNextDlgTabItem(dlg, GetFocus(), GetKeyState(VK_SHIFT) < 0);
                    if (next) focus_control(dlg, next);
                    return TRUE;
                }
                case VK_LEFT:
                case VK_UP:
                case VK_RIGHT:
                case VK_DOWN: {
                    if (code & DLGC_WANTARROWS) break;
                    const bool back = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
                    HWND next = GetNextDlgGroupItem(dlg, GetFocus(), back);
                    if (!next) return TRUE;
                    focus_control(dlg, next);
                    // An automatic radio button reached by an arrow is chosen as by a click.
                    if (IsWindow(next) && (dlg_code(next, nullptr) & DLGC_RADIOBUTTON) &&
                        (style_of(next) & 0x0F) == BS_AUTORADIOBUTTON &&
                        !SendMessage(next, BM_GETCHECK, 0, 0))
                        SendMessage(next, kButtonClickMessage, 0, 0);
                    return TRUE;
                }
                case VK_RETURN:
                    press_default(dlg, GetFocus());
                    return TRUE;
                case VK_ESCAPE:
                    press_cancel(dlg);
                    return TRUE;
                default:
                    break;
            }
            break;
        }
        case WM_CHAR: {
            const UINT code = dlg_code(target, msg);
            if (code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS)) break;
            const char ch = static_cast<char>(msg->wParam & 0xFF);
            if (ch == '\t' || ch == '\r' || ch == 0x1B) return TRUE;
            if (HWND c = mnemonic_target(dlg, GetFocus(), ch)) {
                press_control(dlg, c);
                return TRUE;
            }
            break;
        }
        case WM_SYSCHAR: {
            const char ch = static_cast<char>(msg->wParam & 0xFF);
            if (HWND c = mnemonic_target(dlg, GetFocus(), ch)) {
                press_control(dlg, c);
                return TRUE;
            }
            break;
        }
        case WM_SYSKEYDOWN:
            if (msg->wParam == VK_F4) {  // Alt+F4 closes the dialog like its Close item
                SendMessage(dlg, WM_SYSCOMMAND, SC_CLOSE, 0);
                return TRUE;
            }
            break;
        default:
            break;
    }
    TranslateMessage(msg);
    DispatchMessage(msg);
    return TRUE;
}

HWND GetNextDlgTabItem(HWND dlg, HWND ctl, BOOL previous) {
    w16::Entry entered;
    if (!entered) return HWND();
    if (!IsWindow(dlg)) return HWND();
    std::vector<HWND> cs = controls_of(dlg);
    const size_t n = cs.size();
    if (n == 0) return HWND();
    size_t at = n;  // none: start before the first (or after the last)
    if (ctl) {
        auto it = std::find(cs.begin(), cs.end(), ctl);
        if (it != cs.end()) at = static_cast<size_t>(it - cs.begin());
    }
    for (size_t k = 1; k <= n; ++k) {
        size_t i =
            at == n ? (previous ? n - k : k - 1) : (previous ? (at + n - k) % n : (at + k) % n);
        HWND c = cs[i];
        if ((style_of(c) & WS_TABSTOP) && can_take_focus(c)) return c;
    }
    return ctl;
}

namespace w16 {

std::vector<HWND> control_group(HWND ctl) {
    HWND dlg = GetParent(ctl);
    if (!dlg) return {};
    std::vector<HWND> cs = controls_of(dlg);
    auto it = std::find(cs.begin(), cs.end(), ctl);
    if (it == cs.end()) return {};
    // From the control with WS_GROUP at or before it to the next one with WS_GROUP.
    auto first = it;
    while (first != cs.begin() && !(style_of(*first) & WS_GROUP)) --first;
    auto last = it + 1;
    while (last != cs.end() && !(style_of(*last) & WS_GROUP)) ++last;
    return std::vector<HWND>(first, last);
}

}  // namespace w16

HWND GetNextDlgGroupItem(HWND dlg, HWND ctl, BOOL previous) {
    w16::Entry entered;
    if (!entered) return HWND();
    if (!IsWindow(dlg)) return HWND();
    if (!ctl || GetParent(ctl) != dlg) return GetNextDlgTabItem(dlg, HWND(), FALSE);
    std::vector<HWND> group = control_group(ctl);
    const size_t size = group.size();
    auto it = std::find(group.begin(), group.end(), ctl);
    if (it == group.end()) return GetNextDlgTabItem(dlg, HWND(), FALSE);
    const size_t at = static_cast<size_t>(it - group.begin());
    for (size_t k = 1; k < size; ++k) {
        size_t i = previous ? (at + size - k) % size : (at + k) % size;
        if (can_take_focus(group[i])) return group[i];
    }
    return ctl;
}

HWND GetDlgItem(HWND dlg, INT id) {
    w16::Entry entered;
    if (!entered) return HWND();
    if (!IsWindow(dlg)) return HWND();
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (GetWindowWord(c, GWW_ID) == static_cast<WORD>(id)) return c;
    }
    return HWND();
}

INT GetDlgCtrlID(HWND hwnd) {
    w16::Entry entered;
    if (!entered) return 0;
    if (!IsWindow(hwnd)) return 0;
    return static_cast<INT>(GetWindowWord(hwnd, GWW_ID));
}

void SetDlgItemText(HWND dlg, INT id, LPCSTR text) {
    w16::Entry entered;
    if (!entered) return;
    if (HWND c = GetDlgItem(dlg, id)) SetWindowText(c, text);
}

INT GetDlgItemText(HWND dlg, INT id, LPSTR out, INT max) {
    w16::Entry entered;  // held for the whole call
    HWND c = GetDlgItem(dlg, id);
    if (!c) {
        if (out && max > 0) out[0] = '\0';
        return 0;
    }
    return GetWindowText(c, out, max);
}

void SetDlgItemInt(HWND dlg, INT id, UINT value, BOOL is_signed) {
    char buf[8];
    if (is_signed)
        std::snprintf(buf, sizeof buf, "%d", static_cast<int>(static_cast<INT>(value)));
    else
        std::snprintf(buf, sizeof buf, "%u", static_cast<unsigned>(value));
    SetDlgItemText(dlg, id, buf);
}

UINT GetDlgItemInt(HWND dlg, INT id, BOOL* translated, BOOL is_signed) {
    w16::Entry entered;  // held for the whole call
    if (translated) *translated = FALSE;
    char buf[64] = {};
    HWND c = GetDlgItem(dlg, id);
    if (!c) return 0;
    GetWindowText(c, buf, sizeof buf);
    // Leading and trailing blanks are skipped, a sign is taken only when signed, and anything
    // else, or a value that does not fit 16 bits, fails with 0.
    const char* p = buf;
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    if (is_signed && (*p == '-' || *p == '+')) negative = *p++ == '-';
    if (*p < '0' || *p > '9') return 0;
    long v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + (*p++ - '0');
        if (v > 65535) return 0;
    }
    while (*p == ' ' || *p == '\t') ++p;
    if (*p) return 0;
    if (negative) v = -v;
    if (is_signed ? (v < -32768 || v > 32767) : v > 65535) return 0;
    if (translated) *translated = TRUE;
    return static_cast<UINT>(v);
}

LRESULT SendDlgItemMessage(HWND dlg, INT id, UINT msg, WPARAM wp, LPARAM lp) {
    w16::Entry entered;
    if (!entered) return 0;
    HWND c = GetDlgItem(dlg, id);
    return c ? SendMessage(c, msg, wp, lp) : 0;
}

void CheckDlgButton(HWND dlg, INT id, UINT check) {
    SendDlgItemMessage(dlg, id, BM_SETCHECK, check, 0);
}

UINT IsDlgButtonChecked(HWND dlg, INT id) {
    return static_cast<UINT>(SendDlgItemMessage(dlg, id, BM_GETCHECK, 0, 0));
}

DWORD GetDialogBaseUnits() {
    w16::Entry entered;
    if (!entered) return 0;
    POINT u = base_units(HFONT());
    return static_cast<DWORD>(MAKELONG(u.x, u.y));
}

void MapDialogRect(HWND dlg, RECT* rc) {
    w16::Entry entered;
    if (!entered) return;
    if (!rc) return;
    auto d = dialog_data(dlg);
    POINT u = base_units(d ? d->font : HFONT());
    rc->left = du_x(rc->left, u);
    rc->right = du_x(rc->right, u);
    rc->top = du_y(rc->top, u);
    rc->bottom = du_y(rc->bottom, u);
}
