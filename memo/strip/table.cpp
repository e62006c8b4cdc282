// The button table and the placement arithmetic of the strip. Nothing here calls the window
// system; MoveButtons (buttons.cpp) carries the records' places over to the windows.
#include "vornalis_int.h"

// The seven buttons in strip order, Add leftmost, the main button rightmost. The procedures are
// written into the records at start-up, just before their classes are registered.
MEMOBUTTON ButtonTable[BTN_COUNT] = {
    {NULL, -1, 0, PRESS_IDLE, NULL, "MemoAddButtonClass", "MEMOADDBUTTON1", "MEMOADDBUTTON2"},
    {NULL, -1, 0, PRESS_IDLE, NULL, "MemoDspButtonClass", "MEMODSPBUTTON1", "MEMODSPBUTTON2"},
    {NULL, -1, 0, PRESS_IDLE, NULL, "MemoPosButtonClass", "MEMOPOSBUTTON1", "MEMOPOSBUTTON2"},
    {NULL, -1, 0, PRESS_IDLE, NULL, "MemoSrtButtonClass", "MEMOSRTBUTTON1", "MEMOSRTBUTTON2"},
    {NULL, -1, 0, PRESS_IDLE, NULL, "MemoKicButtonClass", "MEMOKICBUTTON1", "MEMOKICBUTTON2"},
    {NULL, -1, 0, PRESS_IDLE, NULL, "MemoExtButtonClass", "MEMOEXTBUTTON1", "MEMOEXTBUTTON2"},
    {NULL, -1, 0, PRESS_IDLE, NULL, "MemoCmpButtonClass", "MEMOCMPBUTTON1", "MEMOCMPBUTTON2"},
};
const INT ButtonCount = BTN_COUNT;

BYTE StripHover;

// The null test matters because records hold a NULL window until theirs is created: without it, a
// NULL handle would match the first such record.
MEMOBUTTON* FindButton(HWND hWnd) {
    if (!hWnd) return NULL;
    for (INT i = 0; i < ButtonCount; i++) {
        if (ButtonTable[i].hWnd == hWnd) return &ButtonTable[i];
    }
    return NULL;
}

// Right and bottom are exclusive: a 32 x 32 button at (64, 0) gives 64, 0, 96, 32.
void GetButtonRect(const MEMOBUTTON* lpButton, LPRECT lprc) {
    lprc->left = lpButton->x;
    lprc->top = lpButton->y;
    lprc->right = (INT)(lpButton->x + DisplaySettings.ButtonWidth);
    lprc->bottom = (INT)(lpButton->y + DisplaySettings.ButtonHight);
}

// The result follows the records at the moment of the call. With seven 32-pixel buttons laid out
// from the left it spans 0 to 224; once StackStrip has given all records one x it is a single
// button. A caller that must repaint the full strip therefore takes it before stacking or after
// laying out again.
void GetStripRect(LPRECT lprc) {
    lprc->left = ButtonTable[0].x;
    lprc->top = ButtonTable[0].y;
    lprc->right = (INT)(ButtonTable[ButtonCount - 1].x + DisplaySettings.ButtonWidth);
    lprc->bottom = (INT)(ButtonTable[ButtonCount - 1].y + DisplaySettings.ButtonHight);
}

// Changes the records only; the windows follow when MoveButtons is called. An unknown corner
// returns at the first button, so all records keep their old places.
void PlaceStrip(BYTE nPos) {
    const DISPLAYSETTINGS& ds = DisplaySettings;
    for (INT i = 0; i < ButtonCount; i++) {
        MEMOBUTTON& b = ButtonTable[i];
        switch (nPos) {
            case POS_TOPLEFT:
                b.x = (INT)(i * ds.ButtonWidth);
                b.y = 0;
                break;
            case POS_BOTTOMLEFT:
                b.x = (INT)(i * ds.ButtonWidth);
                b.y = (INT)(ds.ScreenHeight - ds.ButtonHight);
                break;
            case POS_TOPRIGHT:
                // Counting back from the right edge makes the last button end flush with it. On a
                // 640-pixel screen with 32-pixel buttons, button 0 gets 640 - 7 * 32 = 416 and
                // button 6 gets 608.
                b.x = (INT)(ds.ScreenWidth - (ButtonCount - i) * ds.ButtonWidth);
                b.y = 0;
                break;
            case POS_BOTTOMRIGHT:
                b.x = (INT)(ds.ScreenWidth - (ButtonCount - i) * ds.ButtonWidth);
                b.y = (INT)(ds.ScreenHeight - ds.ButtonHight);
                break;
            default:
                return;
        }
    }
}

// Sets x alone and relies on y from an earlier PlaceStrip, so after a change of screen size
// PlaceStrip has to run first. An unknown corner changes nothing.
void StackStrip(BYTE nPos) {
    INT x;
    switch (nPos) {
        case POS_TOPLEFT:
        case POS_BOTTOMLEFT:
            x = 0;
            break;
        case POS_TOPRIGHT:
        case POS_BOTTOMRIGHT:
            x = (INT)(DisplaySettings.ScreenWidth - DisplaySettings.ButtonWidth);
            break;
        default:
            return;
    }
    for (INT i = 0; i < ButtonCount; i++) ButtonTable[i].x = x;
}
