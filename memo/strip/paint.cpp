// PaintButtons: the strip's pictures, drawn straight onto the desktop after the memos, so the
// buttons always lie on top. The button windows themselves never paint.
#include "vornalis_int.h"

// One 32 x 32 picture at (x, y), brought to the button size. At 32 x 32 it keeps its
// transparency; at any other size it goes through an off-screen square that is copied whole.
static void DrawButtonIcon(HDC hDC, INT x, INT y, HICON hIcon) {
    const INT W = DisplaySettings.ButtonWidth;
    const INT H = DisplaySettings.ButtonHight;
    if (W == 32 && H == 32) {
        DrawIcon(hDC, x, y, hIcon);
        return;
    }
    HDC hMemDC = CreateCompatibleDC(hDC);
    HBITMAP hBitmap = CreateCompatibleBitmap(hDC, 32, 32);
    if (hMemDC && hBitmap) {
        HGDIOBJ hOld = SelectObject(hMemDC, hBitmap);
        DrawIcon(hMemDC, 0, 0, hIcon);
        StretchBlt(hDC, x, y, W, H, hMemDC, 0, 0, 32, 32, SRCCOPY);
        SelectObject(hMemDC, hOld);
    }
    if (hMemDC) DeleteDC(hMemDC);
    if (hBitmap) DeleteObject(hBitmap);
}

void PaintButtons(HDC hDC) {
    if (ButtonTable[0].x == -1) return;  // not placed yet

    if (DisplaySettings.CmpMode != 0) {
        // Collapsed: the program's icon alone, pressed or not. It is also the main button's
        // class icon, so it stays loaded.
        HICON hIcon = LoadIcon(hInst, "MEMO");
        if (hIcon) DrawButtonIcon(hDC, ButtonTable[BTN_CMP].x, ButtonTable[BTN_CMP].y, hIcon);
        return;
    }
    for (INT i = 0; i < ButtonCount; i++) {
        const MEMOBUTTON& b = ButtonTable[i];
        HICON hIcon = LoadIcon(hInst, b.Press == PRESS_INSIDE ? b.DownIcon : b.UpIcon);
        if (!hIcon) continue;
        DrawButtonIcon(hDC, b.x, b.y, hIcon);
        DestroyIcon(hIcon);
    }
}
