// MessageBox: a modal dialog of the dialog manager, laid out here in pixels, in the System font:
// the icon of its style, its text (line breaks kept, long lines wrapped), and a row of buttons in
// the middle below. Enter gives the default button, Escape and Close give Cancel (or OK when OK is
// the only answer the box offers).
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/session.h"
#include "core/tasks.h"
#include "user/controls.h"
#include "user/dialog_manager.h"
#include "user/nonclient.h"
#include "w16/constants.h"
#include "w16/dialog.h"
#include "w16/gdi.h"
#include "w16/input.h"
#include "w16/paint.h"
#include "w16/resource.h"
#include "w16/window.h"

namespace w16 {

namespace {

constexpr INT kMargin = 16;
constexpr INT kButtonWidth = 72;
constexpr INT kButtonHeight = 26;
constexpr INT kButtonGap = 16;
constexpr INT kIconSize = 32;
constexpr WORD kTextId = 0xFFFF;
constexpr WORD kIconId = 0xFFFE;

struct ButtonSpec {
    WORD id;
    const char* text;
};

std::vector<ButtonSpec> buttons_for(UINT type) {
    switch (type) {
        case MB_OKCANCEL:
            return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
        case MB_ABORTRETRYIGNORE:
            return {{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}};
        case MB_YESNOCANCEL:
            return {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}};
        case MB_YESNO:
            return {{IDYES, "&Yes"}, {IDNO, "&No"}};
        case MB_RETRYCANCEL:
            return {{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}};
        default:
            return {{IDOK, "OK"}};
    }
}

LPCSTR icon_for(UINT style) {
    switch (style & MB_ICONMASK) {
        case MB_ICONHAND:
            return IDI_HAND;
        case MB_ICONQUESTION:
            return IDI_QUESTION;
        case MB_ICONEXCLAMATION:
            return IDI_EXCLAMATION;
        case MB_ICONASTERISK:
            return IDI_ASTERISK;
        default:
            return nullptr;
    }
}

// What the box's procedure is given with WM_INITDIALOG.
struct BoxStart {
    HICON icon;
    WORD default_id = IDOK;
};

// The box's answers: a button's id ends it. Escape (IDCANCEL) ends a box without a Cancel
// button only when OK is its one answer. The focus starts on the default button.
BOOL CALLBACK message_box_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_INITDIALOG: {
            const auto* start = reinterpret_cast<const BoxStart*>(lp);
            if (start->icon) SendDlgItemMessage(dlg, kIconId, kStaticSetIcon, WORD(start->icon), 0);
            if (HWND b = GetDlgItem(dlg, start->default_id)) SetFocus(b);
            return FALSE;
        }
        case WM_COMMAND: {
            const WORD id = wp;
            if (id == IDCANCEL && !GetDlgItem(dlg, IDCANCEL)) {
                if (GetDlgItem(dlg, IDOK) && !GetDlgItem(dlg, IDNO)) EndDialog(dlg, IDOK);
                return TRUE;
            }
            if (id >= IDOK && id <= IDNO && GetDlgItem(dlg, id)) EndDialog(dlg, id);
            return TRUE;
        }
        default:
            return FALSE;
    }
}

DialogItemTemplate item(const char* cls, std::string text, WORD id, DWORD style, INT x, INT y,
                        INT cx, INT cy) {
    DialogItemTemplate it;
    it.class_name = cls;
    it.text = std::move(text);
    it.id = id;
    it.style = WS_CHILD | WS_VISIBLE | style;
    it.x = x;
    it.y = y;
    it.cx = cx;
    it.cy = cy;
    return it;
}

}  // namespace

}  // namespace w16

using namespace w16;

INT MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
    Entry entry;
    if (!entry) return 0;
    if (owner && !IsWindow(owner)) owner = HWND();
    register_control_classes();
    const std::string body = text ? text : "";
    const std::vector<ButtonSpec> specs = buttons_for(style & MB_TYPEMASK);
    const LPCSTR icon_name = icon_for(style);
    BoxStart start;
    start.icon = icon_name ? LoadIcon(HINSTANCE(), icon_name) : HICON();

    // Measure the text in the System font; lines longer than most of the screen wrap.
    INT text_w = 0, text_h = 16;
    INT screen_w = 640, screen_h = 480;
    {
        RECT desk;
        GetWindowRect(GetDesktopWindow(), &desk);
        if (desk.right > desk.left) {
            screen_w = static_cast<INT>(desk.right - desk.left);
            screen_h = static_cast<INT>(desk.bottom - desk.top);
        }
        HDC hdc = GetDC(HWND());
        if (hdc) {
            HGDIOBJ old = SelectObject(hdc, GetStockObject(SYSTEM_FONT));
            std::string literal;
            for (char c : body) {
                literal += c;
                if (c == '&') literal += '&';
            }
            text_w = std::min<INT>(label_width(hdc, literal), static_cast<INT>(screen_w * 5 / 8));
            text_h = measure_label(hdc, literal, text_w, true);
            SelectObject(hdc, old);
            ReleaseDC(HWND(), hdc);
        }
    }
    const bool has_icon = start.icon != HICON();
    const INT n = static_cast<INT>(specs.size());
    const INT row_w = static_cast<INT>(n * kButtonWidth + (n - 1) * kButtonGap);
    const INT text_left = static_cast<INT>(kMargin + (has_icon ? kIconSize + kMargin : 0));
    const INT content_h = std::max<INT>(text_h, has_icon ? kIconSize : 0);
    INT client_w =
        static_cast<INT>(std::max<int>(text_left + text_w + kMargin, row_w + 2 * kMargin));
    const INT client_h = static_cast<INT>(kMargin + content_h + kMargin + kButtonHeight + kMargin);

    // The box, in pixels, in the middle of the screen.
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    t.caption = caption ? caption : "Error";
    const FrameInsets in = frame_insets(t.style, WS_EX_DLGMODALFRAME);
    t.cx = client_w;
    t.cy = client_h;
    t.x = static_cast<INT>(std::max(0, (screen_w - (client_w + in.left + in.right)) / 2));
    t.y = static_cast<INT>(std::max(0, (screen_h - (client_h + in.top + in.bottom)) / 2));
    if (has_icon)
        t.items.push_back(
            item("STATIC", "", kIconId, SS_ICON, kMargin, kMargin, kIconSize, kIconSize));
    const INT text_top = static_cast<INT>(kMargin + (content_h - text_h) / 2);
    t.items.push_back(item("STATIC", body, kTextId, SS_LEFT | SS_NOPREFIX, text_left, text_top,
                           static_cast<INT>(text_w + 1), text_h));
    UINT def = (style & MB_DEFBUTTON3) ? 2u : (style & MB_DEFBUTTON2) ? 1u : 0u;
    if (def >= specs.size()) def = 0;
    start.default_id = specs[def].id;
    INT bx = static_cast<INT>((client_w - row_w) / 2);
    const INT by = static_cast<INT>(kMargin + content_h + kMargin);
    for (size_t i = 0; i < specs.size(); ++i) {
        DWORD bs = WS_TABSTOP | (i == def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        if (i == 0) bs |= WS_GROUP;
        t.items.push_back(
            item("BUTTON", specs[i].text, specs[i].id, bs, bx, by, kButtonWidth, kButtonHeight));
        bx = static_cast<INT>(bx + kButtonWidth + kButtonGap);
    }
    HWND dlg = make_dialog(t, DialogUnits::pixels, HINSTANCE(), owner, message_box_proc,
                           reinterpret_cast<LPARAM>(&start), true);
    if (!dlg) return 0;
    // A box that goes without an answer (destroyed, WM_QUIT) answers Cancel, or OK when that is
    // its one button.
    return run_modal_dialog(dlg, owner).value_or(specs.size() == 1 ? IDOK : IDCANCEL);
}

void MessageBeep(UINT) {
    // No sound on this system; a session log line stands for the beep.
    Entry entry;
    if (Session* s = entry ? &entry.session() : nullptr) s->log("beep");
}
