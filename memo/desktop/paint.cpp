// PaintMemos: the memos drawn onto the desktop, as a list beside the strip or each at its free
// place. The rectangles stored while drawing are what the hit tests use, so they always
// describe the last picture painted.
#include "vornalis_int.h"

// One memo at (x, y): its text, its date mark in the column to its left, then its rectangle.
// The frame is left to the caller, which draws it once the rectangle is stored.
static void DrawMemo(HDC hDC, INT nSlot, INT x, INT y, LPRECT lprc) {
    LPCSTR lpszText = MemoTable.Text[nSlot];
    INT cb = lstrlen(lpszText);
    TextOut(hDC, (INT)(x + 1), (INT)(y + 1), lpszText, cb);
    if (MemoTable.DateMark[nSlot] && hMarkIcon) {
        DrawIcon(hDC, (INT)(x - MARK_COLUMN), (INT)(y + 1), hMarkIcon);
    }
    INT w = (INT)LOWORD(GetTextExtent(hDC, lpszText, cb));
    lprc->left = x;
    lprc->top = y;
    lprc->right = (INT)(x + w + 2);
    lprc->bottom = (INT)(y + DisplaySettings.FontHeight + 1);
}

static void DrawFrame(HDC hDC, const RECT* lprc) {
    if (DisplaySettings.DspMode == DSP_ON) {
        Rectangle(hDC, lprc->left, lprc->top, lprc->right, lprc->bottom);
    }
}

static void PaintList(HDC hDC) {
    LISTLAYOUT lay;
    if (!GetListLayout(DisplaySettings.PosMode, &lay)) return;
    INT y = lay.y;
    for (INT n = 0, i = lay.first; n < MEMO_MAX; n++, i = (INT)(i + lay.step)) {
        if (MemoTable.Text[i][0] == 0) continue;
        RECT* lprc = &MemoTable.ListRect[i];
        DrawMemo(hDC, i, lay.x, y, lprc);
        y = (INT)(y + lay.dy);
        DrawFrame(hDC, lprc);
    }
}

static void PaintFree(HDC hDC) {
    for (INT i = 0; i < MEMO_MAX; i++) {
        if (MemoTable.Text[i][0] == 0) continue;
        RECT* lprc = &MemoTable.FreeRect[i];
        // Only right and bottom follow the text; left and top are the memo's place.
        DrawMemo(hDC, i, lprc->left, lprc->top, lprc);
        DrawFrame(hDC, lprc);
    }
}

void PaintMemos(HDC hDC) {
    const DISPLAYSETTINGS& ds = DisplaySettings;
    if (ds.DspTime == 1 && !StripHover) return;

    // Frames are white outlines with nothing filled, whatever the text colour.
    HGDIOBJ hOldPen = SelectObject(hDC, GetStockObject(WHITE_PEN));
    HGDIOBJ hOldBrush = SelectObject(hDC, GetStockObject(NULL_BRUSH));
    COLORREF crOldText = SetTextColor(hDC, ds.TextColor);

    BOOL fOpaque = !(LOWORD(ds.BkColor) == 0 && HIWORD(ds.BkColor) == 0x8000);
    COLORREF crOldBk = 0;
    if (fOpaque) crOldBk = SetBkColor(hDC, ds.BkColor);
    INT nOldMode = SetBkMode(hDC, fOpaque ? OPAQUE : TRANSPARENT);

    HGDIOBJ hOldFont = NULL;
    if (ds.MemoFont) hOldFont = SelectObject(hDC, ds.MemoFont);

    if (ds.SrtMode == SRT_ON) {
        PaintList(hDC);
    } else {
        PaintFree(hDC);
    }

    if (fOpaque) SetBkColor(hDC, crOldBk);
    SetTextColor(hDC, crOldText);
    SetBkMode(hDC, nOldMode);
    SelectObject(hDC, hOldPen);
    SelectObject(hDC, hOldBrush);
    if (ds.MemoFont) SelectObject(hDC, hOldFont);
}
