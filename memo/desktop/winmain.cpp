// VORNALIS start-up, the message loop and shutdown.
//
// The program has no main window of its own. It takes over the desktop window's procedure,
// puts seven transparent button windows on the desktop, and from then on draws the memos and
// the strip whenever the desktop paints itself. The main button stands in for the main window:
// its destruction ends the program.
#include "vornalis_int.h"

HWND hDesktop;
WNDPROC PrevDesktopProc;
FARPROC lpMainClassProc;
FARPROC lpTimerCheckProc;
UINT idDayTimer;
HCURSOR hArrowCursor;
HCURSOR hHand1Cursor;
HCURSOR hHand2Cursor;
HICON hMarkIcon;

// Set once start-up has made everything; until then the main button's destruction (by a
// failed start-up cleaning up) must not run the shutdown, which would save the profile and
// release things that were never made.
static BOOL fRunning;

static const char szMemoIni[] = "MEMO.INI";

// "The application failed to initialise" and "Memo", in Shift-JIS.
static const char szInitFailed[] =
    "\x83\x41\x83\x76\x83\x8A\x83\x50\x81\x5B\x83\x56\x83\x87\x83\x93\x82\xCC\x8F\x89\x8A\xFA"
    "\x89\xBB\x82\xC9\x8E\xB8\x94\x73\x82\xB5\x82\xDC\x82\xB5\x82\xBD";
static const char szInitFailedCaption[] = "\x83\x81\x83\x82";

void RepaintDesktop(const RECT* lprc, BOOL fErase) {
    InvalidateRect(hDesktop, lprc, fErase);
    UpdateWindow(hDesktop);
}

void MeasureFontHeight(void) {
    TEXTMETRIC tm{};
    HDC hDC = GetDC(hDesktop);
    HGDIOBJ hOldFont = NULL;
    if (DisplaySettings.MemoFont) hOldFont = SelectObject(hDC, DisplaySettings.MemoFont);
    GetTextMetrics(hDC, &tm);
    DisplaySettings.FontHeight = tm.tmHeight;
    if (DisplaySettings.MemoFont) SelectObject(hDC, hOldFont);
    ReleaseDC(hDesktop, hDC);
}

static BOOL RegisterButtonClasses(HINSTANCE hInstance) {
    static const WNDPROC Procs[BTN_COUNT] = {
        MEMOADDBUTTONCLASSPROC, MEMODSPBUTTONCLASSPROC, MEMOPOSBUTTONCLASSPROC,
        MEMOSRTBUTTONCLASSPROC, MEMOKICBUTTONCLASSPROC, MEMOEXTBUTTONCLASSPROC,
        MEMOCMPBUTTONCLASSPROC,
    };
    for (INT i = 0; i < ButtonCount; i++) ButtonTable[i].Proc = Procs[i];

    for (INT i = 0; i < ButtonCount; i++) {
        WNDCLASS wc{};
        wc.style = 0;  // no CS_DBLCLKS: a double click on a button is two clicks
        wc.lpfnWndProc = ButtonTable[i].Proc;
        wc.cbClsExtra = 0;
        wc.cbWndExtra = 0;
        wc.hInstance = hInstance;
        wc.hIcon = i == BTN_CMP ? LoadIcon(hInstance, "MEMO") : HICON();
        wc.hCursor = LoadCursor(NULL, IDC_ARROW);
        wc.hbrBackground = HBRUSH(GetStockObject(NULL_BRUSH));  // nothing behind a button
        wc.lpszMenuName = NULL;
        wc.lpszClassName = ButtonTable[i].ClassName;
        if (!RegisterClass(&wc)) return FALSE;
    }
    return TRUE;
}

// Releases the cursors and the mark icon loaded in start-up step 3.
static void ReleaseCursors(void) {
    if (hHand1Cursor) DestroyCursor(hHand1Cursor);
    if (hHand2Cursor) DestroyCursor(hHand2Cursor);
    if (hMarkIcon) DestroyIcon(hMarkIcon);
    hHand1Cursor = hHand2Cursor = NULL;
    hMarkIcon = NULL;
}

// A start-up that fails once the desktop calls the program's procedure: the desktop gets its
// own procedure back first, so nothing reaches the half-made program any more, then whatever
// was made so far is released and the desktop repaints as plain wallpaper.
static void AbandonStartup(BOOL fProfileLoaded) {
    SetWindowLong(hDesktop, GWL_WNDPROC, (LONG_PTR)PrevDesktopProc);
    FreeProcInstance(lpMainClassProc);
    lpMainClassProc = NULL;
    for (INT i = 0; i < ButtonCount; i++) {
        if (ButtonTable[i].hWnd) DestroyWindow(ButtonTable[i].hWnd);
        ButtonTable[i].hWnd = NULL;
    }
    if (fProfileLoaded) ReleaseProfileMenus();
    if (DisplaySettings.MemoFont) DeleteObject(DisplaySettings.MemoFont);
    DisplaySettings.MemoFont = NULL;
    ReleaseCursors();
    InvalidateRect(hDesktop, NULL, TRUE);
}

static int InitFailed(void) {
    MessageBox(GetDesktopWindow(), szInitFailed, szInitFailedCaption, MB_OK | MB_ICONEXCLAMATION);
    return 0;
}

extern "C" int PASCAL WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR, int) {
    MSG msg;

    // 1. One copy only.
    if (hPrevInstance) return 0;

    // 2. The classes of the seven buttons.
    if (!RegisterButtonClasses(hInstance)) return 0;

    // 3. Cursors and the date mark.
    hArrowCursor = LoadCursor(NULL, IDC_ARROW);
    hHand1Cursor = LoadCursor(hInstance, "HAND1");
    hHand2Cursor = LoadCursor(hInstance, "HAND2");
    hMarkIcon = LoadIcon(hInstance, "MARK1");

    // 4, 5. Today's date before the first load, so the marks are right from the first paint.
    ReadTodayDate();
    hInst = hInstance;

    // 6. Title and button size are read here only; a reload leaves them.
    GetPrivateProfileString("MemoText", "Title", "Orvandel's Notepad", DisplaySettings.Title,
                            TITLE_LEN, szMemoIni);
    DisplaySettings.ButtonWidth =
        (INT)GetPrivateProfileInt("Environ", "ButtonWidth", 32, szMemoIni);
    DisplaySettings.ButtonHight =
        (INT)GetPrivateProfileInt("Environ", "ButtonHight", 32, szMemoIni);

    // 7, 8. The desktop and the hook's procedure instance.
    hDesktop = GetDesktopWindow();
    if (!hDesktop) {
        ReleaseCursors();
        return InitFailed();
    }
    lpMainClassProc = MakeProcInstance((FARPROC)MEMOMAINCLASSPROC, hInstance);
    if (!lpMainClassProc) {
        ReleaseCursors();
        return InitFailed();
    }

    // 9. From here on every message to the desktop passes through MEMOMAINCLASSPROC.
    PrevDesktopProc = (WNDPROC)GetWindowLong(hDesktop, GWL_WNDPROC);
    SetWindowLong(hDesktop, GWL_WNDPROC, (LONG_PTR)lpMainClassProc);

    // 10. The buttons, at temporary places; the placement below moves them at once.
    for (INT i = 0; i < ButtonCount; i++) {
        ButtonTable[i].hWnd = CreateWindowEx(
            WS_EX_TRANSPARENT, ButtonTable[i].ClassName,
            i == BTN_CMP ? DisplaySettings.Title : NULL, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS,
            (INT)(i * DisplaySettings.ButtonWidth), 0, DisplaySettings.ButtonWidth,
            DisplaySettings.ButtonHight, hDesktop, NULL, hInstance, NULL);
        if (!ButtonTable[i].hWnd) {
            AbandonStartup(FALSE);
            return InitFailed();
        }
    }

    // 11. The profile: memos, modes, colours, font description, launcher, menus.
    LoadProfile();

    // 12, 13. The memo font (none on a first run), its height and the screen size.
    if (DisplaySettings.MemoLogFont.lfFaceName[0] != 0) {
        DisplaySettings.MemoFont = CreateFontIndirect(&DisplaySettings.MemoLogFont);
    }
    MeasureFontHeight();
    HDC hDC = GetDC(hDesktop);
    DisplaySettings.ScreenWidth = GetDeviceCaps(hDC, HORZRES);
    DisplaySettings.ScreenHeight = GetDeviceCaps(hDC, VERTRES);
    ReleaseDC(hDesktop, hDC);

    // 14 to 16. The strip in its corner, collapsed when the profile says so.
    PlaceStrip(DisplaySettings.PosMode);
    if (DisplaySettings.CmpMode == 1) {
        EnableButtons(0, (INT)(ButtonCount - 2), FALSE);
        StackStrip(DisplaySettings.PosMode);
    }
    MoveButtons();

    // 17. The first paint erases the desktop.
    InvalidateRect(hDesktop, NULL, TRUE);

    // 18, 19. The day-change timer. A timer that cannot be set is not noticed.
    lpTimerCheckProc = MakeProcInstance((FARPROC)MEMOTIMERCHECK, hInstance);
    if (!lpTimerCheckProc) {
        AbandonStartup(TRUE);
        return 0;
    }
    idDayTimer = SetTimer(NULL, MEMO_TIMER_ID, MEMO_TIMER_INTERVAL, (TIMERPROC)lpTimerCheckProc);
    fRunning = TRUE;

    // 20. Wallpaper, memos and strip before the first message is read.
    InvalidateRect(hDesktop, NULL, FALSE);
    UpdateWindow(hDesktop);

    // 21. The one message loop. The open memo dialog sees every message first.
    while (GetMessage(&msg, NULL, 0, 0)) {
        if (ActiveMemoDialog && IsDialogMessage(ActiveMemoDialog, &msg)) continue;
        if (msg.hwnd && msg.hwnd != hDesktop && !FindButton(msg.hwnd) &&
            (msg.message == WM_PAINTICON || msg.message == WM_PAINT)) {
            UpdateWindow(msg.hwnd);
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return (int)msg.wParam;
}

void ShutdownMemo(void) {
    if (!fRunning) return;
    fRunning = FALSE;

    // 1, 2. The desktop's own procedure again: from here on nothing is painted on it.
    SetWindowLong(hDesktop, GWL_WNDPROC, (LONG_PTR)PrevDesktopProc);
    FreeProcInstance(lpMainClassProc);
    lpMainClassProc = NULL;

    // 3, 4. The day-change timer.
    KillTimer(NULL, idDayTimer);
    FreeProcInstance(lpTimerCheckProc);
    lpTimerCheckProc = NULL;

    // 5. Everything the user changed goes to MEMO.INI.
    SaveProfile();

    // 6. The menus, each once although the launcher menu hangs inside the main one.
    ReleaseProfileMenus();

    // 7. The other buttons; the main button is the one being destroyed.
    for (INT i = 0; i < ButtonCount - 1; i++) {
        DestroyWindow(ButtonTable[i].hWnd);
        ButtonTable[i].hWnd = NULL;
    }

    // 8 to 10. Font, cursors and mark.
    if (DisplaySettings.MemoFont) DeleteObject(DisplaySettings.MemoFont);
    DisplaySettings.MemoFont = NULL;
    ReleaseCursors();

    // 11, 12. The desktop repaints later through its own procedure: wallpaper only.
    InvalidateRect(hDesktop, NULL, TRUE);
    PostQuitMessage(0);
}
