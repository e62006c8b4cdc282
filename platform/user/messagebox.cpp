// MessageBox: a modal dialog made without a template, in the System font: the icon of its
// style, its text (line breaks kept, long lines wrapped), and a row of buttons in the middle
// below. Enter gives the default button, Escape and Close give Cancel (or OK when OK is the only
// answer the box offers).
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/session.h"
#include "core/tasks.h"
#include "user/controls.h"
#include "user/dialog_state.h"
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

// The box's answers: a button's id ends it. Escape (IDCANCEL) ends a box without a Cancel
// button only when OK is its one answer.
BOOL CALLBACK message_box_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
    switch (msg) {
        case WM_INITDIALOG:
            return TRUE;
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

}  // namespace

}  // namespace w16

using namespace w16;

INT MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
    Entry entry;
    Session* s = entry ? &entry.session() : nullptr;
    if (!s) return 0;
    if (owner && !IsWindow(owner)) owner = HWND();
    register_control_classes();
    const std::string body = text ? text : "";
    const std::string title = caption ? caption : "Error";
    const std::vector<ButtonSpec> specs = buttons_for(style & MB_TYPEMASK);
    const LPCSTR icon_name = icon_for(style);
    HICON icon = icon_name ? LoadIcon(HINSTANCE(), icon_name) : HICON();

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
    const INT n = static_cast<INT>(specs.size());
    const INT row_w = static_cast<INT>(n * kButtonWidth + (n - 1) * kButtonGap);
    const INT text_left = static_cast<INT>(kMargin + (icon ? kIconSize + kMargin : 0));
    const INT content_h = std::max<INT>(text_h, icon ? kIconSize : 0);
    INT client_w =
        static_cast<INT>(std::max<int>(text_left + text_w + kMargin, row_w + 2 * kMargin));
    const INT client_h = static_cast<INT>(kMargin + content_h + kMargin + kButtonHeight + kMargin);

    const DWORD dstyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    const FrameInsets in = frame_insets(dstyle, WS_EX_DLGMODALFRAME);
    const INT w = static_cast<INT>(client_w + in.left + in.right);
    const INT h = static_cast<INT>(client_h + in.top + in.bottom);
    const INT x = static_cast<INT>(std::max(0, (screen_w - w) / 2));
    const INT y = static_cast<INT>(std::max(0, (screen_h - h) / 2));
    HWND dlg = CreateWindowEx(WS_EX_DLGMODALFRAME, "#32770", title.c_str(), dstyle, x, y, w, h,
                              owner, HMENU(), HINSTANCE(), nullptr);
    if (!dlg) return 0;
    auto d = std::make_shared<DialogData>();
    d->proc = message_box_proc;
    d->modal = true;
    d->owner = owner;
    d->font = HFONT(GetStockObject(SYSTEM_FONT));
    UINT def = (style & MB_DEFBUTTON3) ? 2u : (style & MB_DEFBUTTON2) ? 1u : 0u;
    if (def >= specs.size()) def = 0;
    d->default_id = specs[def].id;
    d->default_look = true;
    s->dialogs().dialogs[WORD(dlg)] = d;

    bool ok = true;
    if (icon) {
        HWND ic =
            CreateWindow("STATIC", "", WS_CHILD | WS_VISIBLE | SS_ICON, kMargin, kMargin, kIconSize,
                         kIconSize, dlg, HMENU(WORD(0xFFFE)), HINSTANCE(), nullptr);
        if (ic) {
            SendMessage(ic, kStaticSetIcon, WORD(icon), 0);
            d->controls.push_back(ic);
        }
    }
    const INT text_top = static_cast<INT>(kMargin + (content_h - text_h) / 2);
    HWND tx = CreateWindow("STATIC", body.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
                           text_left, text_top, static_cast<INT>(text_w + 1), text_h, dlg,
                           HMENU(kTextId), HINSTANCE(), nullptr);
    ok = ok && tx;
    if (tx) d->controls.push_back(tx);
    INT bx = static_cast<INT>((client_w - row_w) / 2);
    const INT by = static_cast<INT>(kMargin + content_h + kMargin);
    for (size_t i = 0; i < specs.size() && ok; ++i) {
        DWORD bs =
            WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        if (i == 0) bs |= WS_GROUP;
        HWND b = CreateWindow("BUTTON", specs[i].text, bs, bx, by, kButtonWidth, kButtonHeight, dlg,
                              HMENU(specs[i].id), HINSTANCE(), nullptr);
        ok = b != HWND();
        if (b) d->controls.push_back(b);
        bx = static_cast<INT>(bx + kButtonWidth + kButtonGap);
    }
    if (!ok) {
        DestroyWindow(dlg);
        return 0;
    }
    // The owner takes no input while the box is up.
    const bool disable_owner = owner && IsWindowEnabled(owner);
    if (disable_owner) EnableWindow(owner, FALSE);
    ShowWindow(dlg, SW_SHOWNORMAL);
    // The box paints before it is activated and the focus goes to its button: the box erases its
    // whole client area, buttons included, so a button that drew itself first for the focus
    // would be wiped out.
    UpdateWindow(dlg);
    SetActiveWindow(dlg);
    if (HWND first = GetDlgItem(dlg, specs[def].id)) {
        SetFocus(first);
        d->last_focus = first;
    }
    MSG msg{};
    while (!d->ended && IsWindow(dlg)) {
        if (!GetMessage(&msg, HWND(), 0, 0)) {
            PostQuitMessage(static_cast<INT>(msg.wParam));
            break;
        }
        if (!IsDialogMessage(dlg, &msg)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    if (disable_owner && IsWindow(owner)) EnableWindow(owner, TRUE);
    if (IsWindow(dlg)) DestroyWindow(dlg);
    if (!d->ended) return specs.size() == 1 ? IDOK : IDCANCEL;
    return d->result;
}

void MessageBeep(UINT) {
    // No sound on this system; a session log line stands for the beep.
    Entry entry;
    if (Session* s = entry ? &entry.session() : nullptr) s->log("beep");
}
