// COLPROBE.EXE: hooks the desktop window as the memo program does and records every colour
// message; everything else goes to the desktop's own procedure.
#include "colprobe.h"

namespace {

// Hooks the desktop window and stores its colour messages in arrival order, while a window that is
// never shown keeps the message loop running; a test reads the stored state through the exported
// function.
ColProbeState g_state;
WNDPROC g_previous;

LRESULT CALLBACK DesktopHook(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == 0x0450 || msg == 0x0451) {
        g_state.received.push_back({msg, lp});
        return 1;
    }
    return CallWindowProc(g_previous, hwnd, msg, wp, lp);
}

LRESULT CALLBACK MainProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_DESTROY) {
        // Unhooks before the loop ends, or the desktop would go on calling a procedure of an ended
        // program. WM_CLOSE leads here through DefWindowProc.
        SetWindowLong(GetDesktopWindow(), GWL_WNDPROC, (LONG_PTR)g_previous);
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProc(hwnd, msg, wp, lp);
}

}  // namespace

// C linkage keeps the name unmangled for lookup by string; the pointer is to the live state, so
// later messages show up too.
extern "C" __attribute__((visibility("default"))) ColProbeState* colprobe_state() {
    return &g_state;
}

int PASCAL WinMain(HINSTANCE inst, HINSTANCE, LPSTR, int) {
    WNDCLASS wc{};
    wc.lpfnWndProc = MainProc;
    wc.hInstance = inst;
    wc.lpszClassName = "ColProbe";
    RegisterClass(&wc);
    g_state.main = CreateWindow("ColProbe", "probe", WS_POPUP, 0, 0, 1, 1, NULL, NULL, inst, NULL);
    g_previous = (WNDPROC)SetWindowLong(GetDesktopWindow(), GWL_WNDPROC, (LONG_PTR)DesktopHook);
    MSG msg;
    while (GetMessage(&msg, NULL, 0, 0)) DispatchMessage(&msg);
    return 0;
}
