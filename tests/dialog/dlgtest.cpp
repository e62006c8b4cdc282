// DLGTEST.EXE: a small program that opens the test dialogs when its hidden window is told to,
// and keeps a record of what its dialog procedure sees for the tests to read.
#include <windows.h>

#include "dlgtest.h"

namespace {

// Runs a hidden main window whose private messages open one of five dialog templates, modeless or
// modal, or a message box. One dialog procedure serves every template: it logs each message into
// the shared state before acting on it, then answers with values the tests put there. Results of
// modal dialogs and message boxes land in the same state, which dlgtest_state hands out by
// pointer. The message loop offers messages to the current modeless dialog first.
DlgTestState g_state;
HINSTANCE g_instance;
const char* const kTemplates[] = {"ADDMEMO", "UPDATAMEMO", "FONTCOLOR", "AllCtrl", "Radios"};

// WPARAM is unsigned, so one comparison guards the table; an index of 5 or more gives a name from
// outside it.
const char* template_name(WPARAM i) {
    return i < 5 ? kTemplates[i] : "NOSUCHDIALOG";
}

// The colour setter's scroll step, as the tests of the scroll codes expect it.
void scroll_step(HWND dlg, WPARAM code, LPARAM lp) {
    HWND bar(HIWORD(lp));
    for (int i = 0; i < 6; ++i) {
        // Bars 100 to 105 pair with number fields 110 to 115. A bar with another id matches none
        // and changes nothing.
        if (GetDlgItem(dlg, 100 + i) != bar) continue;
        INT& v = g_state.scroll[i];
        switch (code) {
            case SB_LINELEFT:
                if (v > 0) --v;
                break;
            case SB_LINERIGHT:
                if (v < 255) ++v;
                break;
            case SB_PAGELEFT:
                v = static_cast<INT>(v - 10 < 0 ? 0 : v - 10);
                break;
            case SB_PAGERIGHT:
                // Paging stops at the end of the range: from 250 the sum is 260, so v becomes 255.
                v = static_cast<INT>(v + 10 > 255 ? 255 : v + 10);
                break;
            case SB_THUMBTRACK:
                v = static_cast<INT>(LOWORD(lp));
                break;
            default:
                break;
        }
        SetScrollPos(bar, SB_CTL, v, TRUE);
        SetDlgItemInt(dlg, 110 + i, static_cast<UINT>(v), FALSE);
        return;
    }
}

BOOL CALLBACK TestDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    // Logged before any handling, so the focus is the one on arrival, and messages sent from
    // inside the handling get later rows.
    g_state.events.push_back({dlg, msg, wp, lp, GetFocus()});
    switch (msg) {
        case WM_INITDIALOG:
            for (int i = 0; i < 6; ++i) {
                // Templates without these controls give a null handle and are skipped. Positions
                // come from g_state, so they carry over from one dialog to the next.
                if (HWND bar = GetDlgItem(dlg, 100 + i)) {
                    SetScrollRange(bar, SB_CTL, 0, 255, FALSE);
                    SetScrollPos(bar, SB_CTL, g_state.scroll[i], TRUE);
                }
            }
            if (HWND bar = GetDlgItem(dlg, IDC_ALL_BAR)) {
                SetScrollRange(bar, SB_CTL, 0, 100, FALSE);
                SetScrollPos(bar, SB_CTL, 30, FALSE);
            }
            if (!g_state.init_result) {
                // As the memo dialogs do: the focus to the edit box (or here to the check box
                // of the colour dialog), and FALSE.
                if (HWND e = GetDlgItem(dlg, IDC_MEMO_EDIT)) SetFocus(e);
                if (HWND c = GetDlgItem(dlg, IDC_TRANSPARENT)) SetFocus(c);
            }
            // TRUE lets the dialog manager set the initial focus; FALSE keeps the focus chosen
            // above.
            return g_state.init_result;
        case WM_COMMAND:
            if (wp == IDOK || wp == IDCANCEL || wp == IDC_DELETE) {
                // A modeless dialog needs DestroyWindow, a modal one EndDialog. last_dialog is
                // cleared first, so it is already null when WM_DESTROY is logged.
                if (dlg == g_state.last_dialog) {
                    g_state.last_dialog = HWND();
                    DestroyWindow(dlg);
                } else {
                    EndDialog(dlg, static_cast<INT>(wp));
                }
            }
            return TRUE;
        case WM_HSCROLL:
            scroll_step(dlg, wp, lp);
            return FALSE;
        case WM_CTLCOLOR:
            if (HWND(LOWORD(lp)) == GetDlgItem(dlg, IDC_SAMPLE) && g_state.sample_brush) {
                SetTextColor(HDC(wp), g_state.sample_text);
                SetBkColor(HDC(wp), RGB(255, 255, 255));
                // For WM_CTLCOLOR the answer is the brush handle itself, not a plain yes or no.
                return static_cast<BOOL>(WORD(g_state.sample_brush));
            }
            return FALSE;
        case WM_QUERYENDSESSION:
            return TRUE;  // handled, with no answer set: 0
        case WM_DESTROY:
            return TRUE;
        default:
            return FALSE;
    }
}

LRESULT CALLBACK MainProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case DLGTEST_MODELESS:
            // last_dialog is set only once creation returns, so it still holds the earlier value
            // during WM_INITDIALOG.
            g_state.last_dialog =
                CreateDialogParam(g_instance, template_name(wp), HWND(), TestDlgProc, lp);
            return 0;
        case DLGTEST_MODAL:
            // This returns only when the dialog has ended; IDCANCEL, for instance, is recorded as
            // 2.
            g_state.last_modal_result =
                DialogBoxParam(g_instance, template_name(wp), hwnd, TestDlgProc, lp);
            return 0;
        case DLGTEST_MSGBOX:
            g_state.last_box_result = MessageBox(lp ? hwnd : HWND(), "First line\nSecond line",
                                                 "Question", static_cast<UINT>(wp));
            return 0;
        case DLGTEST_QUIT:
            DestroyWindow(hwnd);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProc(hwnd, msg, wp, lp);
    }
}

}  // namespace

extern "C" DlgTestState* dlgtest_state() {
    return &g_state;
}

int PASCAL WinMain(HINSTANCE instance, HINSTANCE, LPSTR cmd_line, int) {
    g_instance = instance;
    if (cmd_line && lstrcmp(cmd_line, "ctl3d") == 0) {
        HINSTANCE lib = LoadLibrary("C:\\WINDOWS\\SYSTEM\\CTL3DV2.DLL");
        // In 16-bit Windows a LoadLibrary result of 32 or less is an error code, not a module.
        if (WORD(lib) > 32) {
            auto reg = reinterpret_cast<BOOL (*)(HINSTANCE)>(GetProcAddress(lib, "Ctl3dRegister"));
            auto sub =
                reinterpret_cast<BOOL (*)(HINSTANCE)>(GetProcAddress(lib, "Ctl3dAutoSubclass"));
            // The short circuit keeps the order: subclassing is asked for only after registration
            // succeeds. Otherwise the program runs on with the flag false.
            if (reg && sub && reg(instance) && sub(instance)) g_state.use_ctl3d = true;
        }
    }
    WNDCLASS wc{};
    wc.lpfnWndProc = MainProc;
    wc.hInstance = instance;
    wc.lpszClassName = "DlgTestMain";
    if (!RegisterClass(&wc)) return 1;
    g_state.main = CreateWindow("DlgTestMain", "dlgtest", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                HWND(), HMENU(), instance, nullptr);
    if (!g_state.main) return 1;
    MSG msg;
    while (GetMessage(&msg, HWND(), 0, 0)) {
        // A message the dialog has used must not be dispatched a second time.
        if (g_state.last_dialog && IsDialogMessage(g_state.last_dialog, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return static_cast<int>(msg.wParam);
}
