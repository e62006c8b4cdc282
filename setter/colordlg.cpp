// The FONTCOLOR dialog: memo text and background colours on six scroll bars, a sample, and the
// transparency check box. Update tries the colours on the running memo program, OK stores and
// sends them, Cancel sends the stored ones again.
#include <windows.h>

#include "telmira.h"
#include "telmira_int.h"

// Runs a modal colour picker whose working state lives in file-level statics, so it serves one
// dialog at a time. Initialization loads the profile into the component table and controls,
// scrolling changes a component and its displays together, and the sample takes its colours from
// the table when it repaints. Update and OK read the numbers back from the controls before sending
// colours to the desktop window, while Cancel reloads the table from the profile. A stored
// background component of -1 means transparent, and once loaded that choice is kept in a separate
// flag.
#define COMPONENTS 6
#define FIRST_BACK 3  // components 3..5 are the background's

// One colour component: its value and the three controls that show it.
typedef struct tagColorComponent {
    // 0 to 255 while shown on the controls; a background value read from the profile may also be
    // -1, so the type must stay signed.
    INT Value;
    HWND hScroll;
    HWND hNumber;
    HWND hLabel;
} ColorComponent;

static ColorComponent Components[COMPONENTS];

static const char ProfileKeys[COMPONENTS][16] = {"TextRed",   "TextGreen",   "TextBlue",
                                                 "TextBkRed", "TextBkGreen", "TextBkBlue"};
static const char ProfileFile[] = "memo.ini";
static const char ProfileSection[] = "MemoText";
static const char SampleText[] = "AaBbYyZz";

static INT Transparent;  // 1 while the background is transparent
static HWND hSample;
static HWND hTransp;
// Created in InitDialog and deleted on both ways out, OK and Cancel.
static HBRUSH hWhiteBrush;

// With no profile entries the text is white (255 each) and the background transparent (-1).
static INT DefaultOf(INT i) {
    return i < FIRST_BACK ? 255 : -1;
}

// Packs three consecutive components with red in the low byte: 255, 128, 0 gives 0x0080FF. The
// BYTE casts keep a value from spilling into its neighbours.
static COLORREF PackColor(INT first) {
    return (COLORREF)(BYTE)Components[first].Value |
           ((COLORREF)(BYTE)Components[first + 1].Value << 8) |
           ((COLORREF)(BYTE)Components[first + 2].Value << 16);
}

// Sends both colours to whatever window is the desktop now; a running memo program repaints
// before SendMessage returns, the plain desktop ignores them.
static void SendColors(void) {
    SendMessage(GetDesktopWindow(), MEMO_SETTEXTCOLOR, 0, (LPARAM)PackColor(0));
    SendMessage(GetDesktopWindow(), MEMO_SETBKCOLOR, 0,
                Transparent ? (LPARAM)TRANSPARENT_BK : (LPARAM)PackColor(FIRST_BACK));
}

// Refreshes the values only and leaves the controls alone, which suits Cancel, as the dialog is
// about to close.
static void ReadStoredValues(void) {
    INT i;
    for (i = 0; i < COMPONENTS; i++) {
        Components[i].Value =
            GetPrivateProfileInt(ProfileSection, ProfileKeys[i], DefaultOf(i), ProfileFile);
    }
}

// A single -1 is enough to make the whole background transparent.
static BOOL AnyBackgroundTransparent(void) {
    INT i;
    for (i = FIRST_BACK; i < COMPONENTS; i++) {
        if (Components[i].Value == -1) return TRUE;
    }
    return FALSE;
}

// Expects a value from 0 to 255: the number is written as unsigned, so -1 would show as a large
// positive one. The range is set without redrawing because setting the position then draws the
// bar.
static void ShowComponent(HWND hDlg, INT i) {
    SetDlgItemInt(hDlg, IDC_NUMBER0 + i, (UINT)Components[i].Value, FALSE);
    SetScrollRange(Components[i].hScroll, SB_CTL, 0, 255, FALSE);
    SetScrollPos(Components[i].hScroll, SB_CTL, Components[i].Value, TRUE);
}

static void EnableBackground(BOOL enable) {
    INT i;
    for (i = FIRST_BACK; i < COMPONENTS; i++) {
        EnableWindow(Components[i].hLabel, enable);
        EnableWindow(Components[i].hScroll, enable);
        EnableWindow(Components[i].hNumber, enable);
    }
}

// Setting the same text again makes the sample repaint, asking for its colours anew.
static void RefreshSample(void) {
    SetWindowText(hSample, SampleText);
}

// Takes both ends of the range inclusively. With no success flag requested, text that is not a
// number reads as 0.
static void ReadDisplays(HWND hDlg, INT first, INT last) {
    INT i;
    for (i = first; i <= last; i++) {
        Components[i].Value = (INT)GetDlgItemInt(hDlg, IDC_NUMBER0 + i, NULL, FALSE);
    }
}

static void WriteComponent(INT i) {
    char text[16];
    wsprintf(text, "%d", Components[i].Value);
    WritePrivateProfileString(ProfileSection, ProfileKeys[i], text, ProfileFile);
}

static void InitDialog(HWND hDlg) {
    INT i;
    HMENU hSysMenu;

    for (i = 0; i < COMPONENTS; i++) {
        Components[i].Value =
            GetPrivateProfileInt(ProfileSection, ProfileKeys[i], DefaultOf(i), ProfileFile);
        Components[i].hScroll = GetDlgItem(hDlg, IDC_SCROLL0 + i);
        Components[i].hNumber = GetDlgItem(hDlg, IDC_NUMBER0 + i);
        Components[i].hLabel = GetDlgItem(hDlg, IDC_LABEL0 + i);
        // Background components wait until all three are loaded, since any -1 among them changes
        // what is shown.
        if (i < FIRST_BACK) ShowComponent(hDlg, i);
    }
    hTransp = GetDlgItem(hDlg, IDC_TRANSP);

    if (AnyBackgroundTransparent()) {
        Transparent = 1;
        SendMessage(hTransp, BM_SETCHECK, 1, 0);
        // The -1 markers give way to 255, which the scroll bars can show, so clearing the check
        // box later starts from real colours.
        for (i = FIRST_BACK; i < COMPONENTS; i++) {
            Components[i].Value = 255;
            ShowComponent(hDlg, i);
        }
        EnableBackground(FALSE);
    } else {
        Transparent = 0;
        for (i = FIRST_BACK; i < COMPONENTS; i++) ShowComponent(hDlg, i);
    }

    hWhiteBrush = CreateSolidBrush(RGB(255, 255, 255));
    hSample = GetDlgItem(hDlg, IDC_SAMPLE);
    SetWindowText(hSample, SampleText);

    // Passing FALSE gets a copy of the system menu that belongs to this window, so the added lines
    // appear in no other window.
    hSysMenu = GetSystemMenu(hDlg, FALSE);
    AppendMenu(hSysMenu, MF_SEPARATOR, 0, NULL);
    AppendMenu(hSysMenu, MF_STRING, 0xFFFF, "TELMIRA.EXE V1.2E");
    AppendMenu(hSysMenu, MF_STRING, 0xFFFF, "Colour setter for w16");
}

static BOOL ScrollStep(HWND hDlg, WPARAM code, LPARAM lParam) {
    // In the 16-bit message layout the high word of lParam is the scroll bar's handle and the low
    // word the thumb position.
    HWND hBar = (HWND)HIWORD(lParam);
    INT i;
    ColorComponent* c;

    for (i = 0; i < COMPONENTS; i++) {
        if (Components[i].hScroll == hBar) break;
    }
    // A message from a bar outside the table changes nothing.
    if (i == COMPONENTS) return FALSE;
    c = &Components[i];

    switch (code) {
        case SB_LINELEFT:
            if (c->Value > 0) c->Value--;
            break;
        case SB_LINERIGHT:
            if (c->Value < 255) c->Value++;
            break;
        // Page steps are 10 and stop at the ends: 5 goes to 0 rather than -5, and 250 goes to 255
        // rather than 260.
        case SB_PAGELEFT:
            c->Value -= 10;
            if (c->Value < 0) c->Value = 0;
            break;
        case SB_PAGERIGHT:
            c->Value += 10;
            if (c->Value > 255) c->Value = 255;
            break;
        case SB_THUMBTRACK:
            c->Value = (INT)LOWORD(lParam);
            break;
        default:  // SB_THUMBPOSITION and the rest: the value already follows the thumb
            break;
    }
    // A scroll bar control does not move its own thumb; without this call it would spring back
    // after the scroll.
    SetScrollPos(c->hScroll, SB_CTL, c->Value, TRUE);
    SetDlgItemInt(hDlg, IDC_NUMBER0 + i, (UINT)c->Value, FALSE);
    RefreshSample();
    return FALSE;
}

// The component values are kept while the background is disabled, so switching transparency off
// brings the earlier colour back.
static void ToggleTransparency(void) {
    if (Transparent) {
        Transparent = 0;
        SendMessage(hTransp, BM_SETCHECK, 0, 0);
        EnableBackground(TRUE);
    } else {
        Transparent = 1;
        SendMessage(hTransp, BM_SETCHECK, 1, 0);
        EnableBackground(FALSE);
    }
    RefreshSample();
}

static void StoreAndEnd(HWND hDlg) {
    INT i;
    ReadDisplays(hDlg, 0, FIRST_BACK - 1);
    for (i = 0; i < FIRST_BACK; i++) WriteComponent(i);
    for (i = FIRST_BACK; i < COMPONENTS; i++) {
        if (Transparent) {
            // A NULL string deletes the key, so the next load falls back to the default of -1 and
            // finds the background transparent.
            WritePrivateProfileString(ProfileSection, ProfileKeys[i], NULL, ProfileFile);
        } else {
            ReadDisplays(hDlg, i, i);
            WriteComponent(i);
        }
    }
    // Sent after the displays are read, so the running program gets the same colours that were
    // stored.
    SendColors();
    DeleteObject(hWhiteBrush);
    EndDialog(hDlg, 1);
}

// Undoes what Update tried by sending the profile's colours again. The flag must be recomputed
// before sending, because it decides whether the background goes out as a colour or as
// TRANSPARENT_BK.
static void RestoreAndEnd(HWND hDlg) {
    ReadStoredValues();
    Transparent = AnyBackgroundTransparent() ? 1 : 0;
    SendColors();
    DeleteObject(hWhiteBrush);
    EndDialog(hDlg, 1);
}

BOOL CALLBACK ABOUT(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            InitDialog(hDlg);
            return TRUE;  // the dialog manager gives the focus to the first tab stop

        case WM_HSCROLL:
            return ScrollStep(hDlg, wParam, lParam);

        case WM_CTLCOLOR:
            // The low word of lParam is the control about to be painted; the second test keeps a
            // null handle from matching before hSample is set.
            if ((HWND)LOWORD(lParam) == hSample && hSample) {
                HDC hdc = (HDC)wParam;
                SetTextColor(hdc, PackColor(0));
                // White stands in for a transparent background in the sample, matching the brush
                // returned below.
                SetBkColor(hdc, Transparent ? RGB(255, 255, 255) : PackColor(FIRST_BACK));
                // The answer to WM_CTLCOLOR is a brush handle, carried through the BOOL result;
                // other controls get FALSE and keep their default colours.
                return (BOOL)(WORD)hWhiteBrush;
            }
            return FALSE;

        case WM_COMMAND:
            switch (wParam) {
                case IDC_TRANSP:
                    ToggleTransparency();
                    return FALSE;
                case IDOK:
                    StoreAndEnd(hDlg);
                    return TRUE;
                case IDCANCEL:
                    RestoreAndEnd(hDlg);
                    return TRUE;
                case IDD_UPDATE:
                    // Nothing is written to the profile here, which is why Cancel can still go
                    // back.
                    ReadDisplays(hDlg, 0, COMPONENTS - 1);
                    SendColors();
                    return FALSE;
            }
            return FALSE;

        case WM_SYSCOLORCHANGE:
            // The call goes through a pointer, so it is made only when hCtl3d is set.
            if (hCtl3d) lpCtl3dColorChange();
            return FALSE;
    }
    return FALSE;
}
