// A program for the control tests: three windows that write every input message they get to
// the file named by W16_PROBE_LOG, one line each ("A WM_LBUTTONDOWN 0x0001 10,20 shift=0").
//   A: popup at (100,100) 200 x 100, class with CS_DBLCLKS, focus; B: child of A at screen
//   (220,110) 60 x 40, class without CS_DBLCLKS; C: disabled popup at (400,100) 100 x 100.
// Private messages: WM_USER+1 captures the mouse for A, WM_USER+2 releases it, WM_USER+3
// answers 12345, WM_USER+4 with wParam 1 makes A refuse the end of the session (0 agrees again).
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

HWND A, B, C;
bool Refuse;
std::FILE* Log;

const char* name_of(HWND h) {
    return h == A ? "A" : h == B ? "B" : h == C ? "C" : "?";
}

const char* message_name(UINT m) {
    switch (m) {
        case WM_SETCURSOR:
            return "WM_SETCURSOR";
        case WM_MOUSEMOVE:
            return "WM_MOUSEMOVE";
        case WM_LBUTTONDOWN:
            return "WM_LBUTTONDOWN";
        case WM_LBUTTONUP:
            return "WM_LBUTTONUP";
        case WM_LBUTTONDBLCLK:
            return "WM_LBUTTONDBLCLK";
        case WM_RBUTTONDOWN:
            return "WM_RBUTTONDOWN";
        case WM_RBUTTONUP:
            return "WM_RBUTTONUP";
        case WM_KEYDOWN:
            return "WM_KEYDOWN";
        case WM_KEYUP:
            return "WM_KEYUP";
        case WM_SYSKEYDOWN:
            return "WM_SYSKEYDOWN";
        case WM_SYSKEYUP:
            return "WM_SYSKEYUP";
        case WM_CHAR:
            return "WM_CHAR";
        case WM_SYSCHAR:
            return "WM_SYSCHAR";
        case WM_SETFOCUS:
            return "WM_SETFOCUS";
        case WM_KILLFOCUS:
            return "WM_KILLFOCUS";
        default:
            return nullptr;
    }
}

LRESULT CALLBACK PROBEWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (const char* n = message_name(msg); n && Log) {
        if (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) {
            std::fprintf(Log, "%s %s 0x%04X %d,%d shift=%d\n", name_of(hwnd), n, wParam,
                         static_cast<INT>(LOWORD(lParam)), static_cast<INT>(HIWORD(lParam)),
                         GetKeyState(VK_SHIFT) < 0 ? 1 : 0);
        } else if (msg == WM_SETCURSOR) {
            std::fprintf(Log, "%s %s %s %d 0x%04X\n", name_of(hwnd), n,
                         name_of(HWND(static_cast<WORD>(wParam))), static_cast<INT>(LOWORD(lParam)),
                         HIWORD(lParam));
        } else {
            std::fprintf(Log, "%s %s 0x%04X\n", name_of(hwnd), n, wParam);
        }
        std::fflush(Log);
    }
    switch (msg) {
        case WM_USER + 1:
            SetCapture(A);
            return 1;
        case WM_USER + 2:
            ReleaseCapture();
            return 1;
        case WM_USER + 3:
            return 12345;
        case WM_USER + 4:
            Refuse = wParam != 0;
            return 1;
        case WM_QUERYENDSESSION:
            return hwnd == A && Refuse ? 0 : 1;
        case WM_DESTROY:
            if (hwnd == A) PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

}  // namespace

int PASCAL WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    // A second instance shares this module's data, the log included: it is opened once and
    // left open (every line is flushed).
    if (const char* path = std::getenv("W16_PROBE_LOG"); path && !Log) Log = std::fopen(path, "a");
    WNDCLASS wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = PROBEWNDPROC;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(NULL, IDC_CROSS);
    wc.hbrBackground = HBRUSH(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = "ProbeMain";
    RegisterClass(&wc);
    wc.style = 0;
    wc.lpszClassName = "ProbePlain";
    RegisterClass(&wc);
    A = CreateWindow("ProbeMain", "Probe A", WS_POPUP | WS_VISIBLE, 100, 100, 200, 100, NULL, NULL,
                     instance, nullptr);
    B = CreateWindow("ProbePlain", "Probe B", WS_CHILD | WS_VISIBLE, 120, 10, 60, 40, A, NULL,
                     instance, nullptr);
    C = CreateWindow("ProbePlain", "Probe C", WS_POPUP | WS_VISIBLE | WS_DISABLED, 400, 100, 100,
                     100, NULL, NULL, instance, nullptr);
    SetFocus(A);
    MSG m;
    while (GetMessage(&m, NULL, 0, 0)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    return 0;
}
