// TELMIRA: start-up with a single instance, the hidden main window and the 3-D control library.
//
// The only visible window is the FONTCOLOR dialog (colordlg.cpp). A second start finds the first
// instance's dialog by its caption and brings it to the top, then ends without making anything.
#include <windows.h>

#include "telmira.h"
#include "telmira_int.h"

HINSTANCE hInst;  // the program's instance, for opening the dialog

// Top-level windows collected by ENUMFUNC during the previous-instance search.
static HWND WindowTable[ENUM_MAX];
static INT WindowCount;

// The 3-D control library, when one is loaded.
HINSTANCE hCtl3d;
CTL3DPROC lpCtl3dRegister;
CTL3DPROC lpCtl3dAutoSubclass;
CTL3DPROC lpCtl3dUnregister;
CTL3DCOLORPROC lpCtl3dColorChange;

// Library names in table order. Only the second is tried: CTL3DV2.DLL is the library the system
// installs in its SYSTEM directory, and the older CTL3D.DLL lacks what the dialog needs.
static const char LibraryNames[2][16] = {"ctl3d.dll", "ctl3dv2.dll"};
#define LIBRARY_FIRST 1
#define LIBRARY_LAST 1

static const char DialogCaption[] = "Text color change for VORNALIS";

// "'Orvandel's notepad' character colour change", in Shift-JIS.
static const char MainTitle[] =
    "'Orvandel\x82\xCC\x83\x81\x83\x82\x92\xA0'\x95\xB6\x8E\x9A\x90"
    "F\x95\xCF\x8DX";

BOOL CALLBACK ENUMFUNC(HWND hWnd, LPARAM lParam);
LRESULT CALLBACK MAINWNDPROC(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

BOOL CALLBACK ENUMFUNC(HWND hWnd, LPARAM) {
    if (WindowCount == ENUM_MAX) return FALSE;
    WindowTable[WindowCount++] = hWnd;
    return TRUE;
}

// Raises the colour dialog of the instance that already runs, if its dialog is open.
static void RaisePreviousInstance(void) {
    char text[256];
    FARPROC lpEnum;
    INT i;

    WindowCount = 0;
    lpEnum = MakeProcInstance((FARPROC)ENUMFUNC, hInst);
    EnumWindows((WNDENUMPROC)lpEnum, 0);
    FreeProcInstance(lpEnum);

    for (i = 0; i < WindowCount; i++) {
        GetWindowText(WindowTable[i], text, 250);
        if (lstrcmp(text, DialogCaption) == 0) {
            SetWindowPos(WindowTable[i], HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
            return;
        }
    }
}

// Forgets a loaded library: the handle is 0 again and no procedure of it is called.
static void ForgetLibrary(void) {
    hCtl3d = NULL;
    lpCtl3dRegister = lpCtl3dAutoSubclass = lpCtl3dUnregister = NULL;
    lpCtl3dColorChange = NULL;
}

// Binds the 3-D control library from the SYSTEM directory of Windows, when it is there.
static void BindCtl3d(void) {
    char path[256 + 32];
    INT len, n;
    OFSTRUCT of;
    HINSTANCE hLib;

    ForgetLibrary();
    for (n = LIBRARY_FIRST; n <= LIBRARY_LAST; n++) {
        GetWindowsDirectory(path, 255);
        len = lstrlen(path);
        if (len == 0) {
            lstrcpy(path, LibraryNames[n]);
        } else {
            if (path[len - 1] == '\\') path[len - 1] = 0;
            lstrcat(path, "\\system\\");
            lstrcat(path, LibraryNames[n]);
        }
        if (OpenFile(path, &of, OF_EXIST) < 0) continue;

        hLib = LoadLibrary(path);
        if ((WORD)hLib <= 32) continue;

        lpCtl3dRegister = (CTL3DPROC)GetProcAddress(hLib, "Ctl3dRegister");
        lpCtl3dAutoSubclass = (CTL3DPROC)GetProcAddress(hLib, "Ctl3dAutoSubclass");
        lpCtl3dUnregister = (CTL3DPROC)GetProcAddress(hLib, "Ctl3dUnregister");
        lpCtl3dColorChange = (CTL3DCOLORPROC)GetProcAddress(hLib, "Ctl3dColorChange");
        // A library without all four functions is not the one the program knows: use none of
        // it, rather than calling through a null address later.
        if (!lpCtl3dRegister || !lpCtl3dAutoSubclass || !lpCtl3dUnregister || !lpCtl3dColorChange) {
            FreeLibrary(hLib);
            ForgetLibrary();
            continue;
        }
        hCtl3d = hLib;
        lpCtl3dRegister(hInst);
        lpCtl3dAutoSubclass(hInst);
        return;
    }
}

int PASCAL WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR, int) {
    WNDCLASS wc;
    HWND hWnd;
    MSG msg;

    hInst = hInstance;
    if (hPrevInstance) {
        RaisePreviousInstance();
        return 0;
    }

    wc.style = 0;
    wc.lpfnWndProc = MAINWNDPROC;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = hInstance;
    wc.hIcon = LoadIcon(NULL, IDI_APPLICATION);
    wc.hCursor = LoadCursor(NULL, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    wc.lpszMenuName = "TelmiraMenu";  // no such resource: the window has no menu
    wc.lpszClassName = "TelmiraWClass";
    if (!RegisterClass(&wc)) return 0;

    hWnd = CreateWindow("TelmiraWClass", MainTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, NULL, NULL, hInstance, NULL);
    if (!hWnd) return 0;
    PostMessage(hWnd, COLOR_OPENDIALOG, 0, 0);  // the window is never shown

    BindCtl3d();

    while (GetMessage(&msg, NULL, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }

    if (hCtl3d) {
        lpCtl3dUnregister(hInst);
        FreeLibrary(hCtl3d);
        ForgetLibrary();
    }
    return (int)msg.wParam;
}

LRESULT CALLBACK MAINWNDPROC(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case COLOR_OPENDIALOG:
            // The program ends after the dialog, however it ended.
            DialogBox(hInst, "FontColor", hWnd, ABOUT);
            PostMessage(hWnd, WM_CLOSE, 0, 0);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
    }
    return DefWindowProc(hWnd, message, wParam, lParam);
}
