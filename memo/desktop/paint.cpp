// PaintMemos: the memos drawn onto the desktop, as a list beside the strip or each at its free
// place. The rectangles stored while drawing are what the hit tests use, so they always
// describe the last picture painted.
#include "vornalis_int.h"

// The rectangle of a memo whose top-left corner is (x, y), from its text's width.
static void MeasureMemo(HDC hDC, INT nSlot, INT x, INT y, LPRECT lprc) {
    LPCSTR lpszText = MemoTable.Text[nSlot];
    INT w = (INT)LOWORD(GetTextExtent(hDC, lpszText, lstrlen(lpszText)));
    lprc->left = x;
    lprc->top = y;
    lprc->right = (INT)(x + w + 2);
    lprc->bottom = (INT)(y + DisplaySettings.FontHeight + 1);
}

// One memo in its rectangle: its text, its date mark in the column to its left, then its frame
// on top of both.
static void DrawMemo(HDC hDC, INT nSlot, const RECT* lprc) {
    LPCSTR lpszText = MemoTable.Text[nSlot];
    TextOut(hDC, (INT)(lprc->left + 1), (INT)(lprc->top + 1), lpszText, lstrlen(lpszText));
    if (MemoTable.DateMark[nSlot] && hMarkIcon) {
        DrawIcon(hDC, (INT)(lprc->left - MARK_COLUMN), (INT)(lprc->top + 1), hMarkIcon);
    }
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
        MeasureMemo(hDC, i, lay.x, y, lprc);
        y = (INT)(y + lay.dy);
        DrawMemo(hDC, i, lprc);
    }
}

static void PaintFree(HDC hDC) {
    for (INT i = 0; i < MEMO_MAX; i++) {
        if (MemoTable.Text[i][0] == 0) continue;
        RECT* lprc = &MemoTable.FreeRect[i];
        // A memo that has no free place yet (a new one) takes its line of the list, beside the
        // strip, rather than the screen's corner under the strip's buttons, and keeps it.
        if (lprc->left == 0 && lprc->top == 0 && lprc->right == 0 && lprc->bottom == 0) {
            POINT pt;
            if (GetListPlace(DisplaySettings.PosMode, i, &pt)) {
                lprc->left = pt.x;
                lprc->top = pt.y;
            }
        }
        // Only right and bottom follow the text; left and top are the memo's place.
        MeasureMemo(hDC, i, lprc->left, lprc->top, lprc);
        RECT rcShown;
        GetShownFreeRect(i, &rcShown);
        DrawMemo(hDC, i, &rcShown);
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
