// LoadProfile: the whole in-memory state of VORNALIS from MEMO.INI.
#include "store/store_internal.h"

#include <cstring>

namespace {

// Mode texts are read with a 4-byte buffer, so at most three characters count. The tests are
// exact and case-sensitive, and a position past the end of the value matches nothing.
BYTE DspModeFromText(LPCSTR lpszMode) {
    INT nLen = lstrlen(lpszMode);
    if (nLen >= 2 && lpszMode[1] == 'F') return DSP_OFF;
    if (nLen >= 3 && lpszMode[2] == '2') return DSP_ON2;
    return DSP_ON;
}

BYTE SrtModeFromText(LPCSTR lpszMode) {
    INT nLen = lstrlen(lpszMode);
    if (nLen >= 2 && lpszMode[1] == 'F') return SRT_OFF;
    return SRT_ON;
}

INT ReadInt(LPCSTR lpszSection, LPCSTR lpszKey, INT nDefault) {
    // The profile's integers are 16-bit; the program keeps some of them as bytes.
    return (INT)GetPrivateProfileInt(lpszSection, lpszKey, nDefault, szMemoIni);
}

// A background component: above 255 is 255, below -1 is 0, and -1 (the key's absence) means
// the background is transparent.
INT ReadBkComponent(LPCSTR lpszKey) {
    INT n = ReadInt(szMemoText, lpszKey, -1);
    if (n > 255) n = 255;
    if (n < -1) n = 0;
    return n;
}

// A text component: above 255 is 255, anything else its low 8 bits (-1 is 255).
BYTE ReadTextComponent(LPCSTR lpszKey) {
    INT n = ReadInt(szMemoText, lpszKey, 255);
    if (n > 255) return 255;
    return (BYTE)n;
}

// Step 2: the memos, gaps closed. Returns TRUE when some memo landed in a slot whose number
// differs from the number it was stored under.
BOOL ReadMemos(void) {
    char szKey[16];
    INT i = 0;
    BOOL bMoved = FALSE;
    for (INT j = 0; j < MEMO_MAX; j++) {
        wsprintf(szKey, "Memo%d", j);
        char* lpszText = MemoTable.Text[i];
        GetPrivateProfileString(szMemoText, szKey, "", lpszText, MEMO_TEXT_LEN, szMemoIni);
        EndOnWholeCharacter(lpszText);
        if (lpszText[0] == 0) continue;  // no memo: slot i waits for the next number's memo
        RestoreLeadingBlanks(lpszText);

        RECT* lprc = &MemoTable.FreeRect[i];
        wsprintf(szKey, "MemoLeft%d", j);
        lprc->left = ReadInt(szMemoRect, szKey, 0);
        wsprintf(szKey, "MemoTop%d", j);
        lprc->top = ReadInt(szMemoRect, szKey, 0);
        wsprintf(szKey, "MemoRight%d", j);
        lprc->right = ReadInt(szMemoRect, szKey, 0);
        wsprintf(szKey, "MemoBottom%d", j);
        lprc->bottom = ReadInt(szMemoRect, szKey, 0);

        if (i != j) bMoved = TRUE;
        i++;
    }
    return bMoved;
}

// Steps 10 to 12: the memo font's description, or on a first run that of the desktop's font.
void ReadMemoFont(void) {
    char szFace[LF_FACESIZE];
    TEXTMETRIC tm;
    szFace[0] = 0;
    std::memset(&tm, 0, sizeof tm);

    HWND hDesktop = GetDesktopWindow();
    HDC hDC = GetDC(hDesktop);
    if (hDC) {
        GetTextFace(hDC, sizeof szFace, szFace);
        GetTextMetrics(hDC, &tm);
        ReleaseDC(hDesktop, hDC);
    }
    szFace[LF_FACESIZE - 1] = 0;

    LOGFONT* lf = &DisplaySettings.MemoLogFont;
    GetPrivateProfileString(szEnviron, "lfFaceName", "", lf->lfFaceName, LF_FACESIZE, szMemoIni);

    if (lf->lfFaceName[0]) {
        lf->lfHeight = ReadInt(szEnviron, "lfHeight", tm.tmHeight);
        lf->lfWidth = ReadInt(szEnviron, "lfWidth", 0);
        lf->lfEscapement = ReadInt(szEnviron, "lfEscapement", 0);
        lf->lfOrientation = ReadInt(szEnviron, "lfOrientation", 0);
        lf->lfWeight = ReadInt(szEnviron, "lfWeight", tm.tmWeight);
        lf->lfItalic = (BYTE)ReadInt(szEnviron, "lfItalic", tm.tmItalic);
        lf->lfUnderline = (BYTE)ReadInt(szEnviron, "lfUnderline", tm.tmUnderlined);
        lf->lfStrikeOut = (BYTE)ReadInt(szEnviron, "lfStrikeOut", tm.tmStruckOut);
        lf->lfCharSet = (BYTE)ReadInt(szEnviron, "lfCharSet", tm.tmCharSet);
        lf->lfOutPrecision = (BYTE)ReadInt(szEnviron, "lfOutPrecision", 0);
        lf->lfClipPrecision = (BYTE)ReadInt(szEnviron, "lfClipPrecision", 0);
        lf->lfQuality = (BYTE)ReadInt(szEnviron, "lfQuality", 0);
        lf->lfPitchAndFamily = (BYTE)ReadInt(szEnviron, "lfPitchAndFamily", tm.tmPitchAndFamily);
        return;
    }

    // First run: describe the desktop's default font and keep the description in the profile,
    // with pitch and family 0 so the font mapper chooses freely next time.
    lf->lfHeight = tm.tmHeight;
    lf->lfWidth = 0;
    lf->lfEscapement = 0;
    lf->lfOrientation = 0;
    lf->lfWeight = tm.tmWeight;
    lf->lfItalic = tm.tmItalic;
    lf->lfUnderline = tm.tmUnderlined;
    lf->lfStrikeOut = tm.tmStruckOut;
    lf->lfCharSet = tm.tmCharSet;
    lf->lfOutPrecision = 0;
    lf->lfClipPrecision = 0;
    lf->lfQuality = 0;
    lf->lfPitchAndFamily = 0;
    std::memcpy(lf->lfFaceName, szFace, LF_FACESIZE);

    // wsprintf takes its arguments as the C promotions give them: the 16-bit fields signed,
    // the byte fields as 0 to 255.
    const struct {
        LPCSTR lpszKey;
        int nValue;
    } fields[] = {
        {"lfHeight", lf->lfHeight},
        {"lfWidth", lf->lfWidth},
        {"lfEscapement", lf->lfEscapement},
        {"lfOrientation", lf->lfOrientation},
        {"lfWeight", lf->lfWeight},
        {"lfItalic", lf->lfItalic},
        {"lfUnderline", lf->lfUnderline},
        {"lfStrikeOut", lf->lfStrikeOut},
        {"lfCharSet", lf->lfCharSet},
        {"lfOutPrecision", lf->lfOutPrecision},
        {"lfClipPrecision", lf->lfClipPrecision},
        {"lfQuality", lf->lfQuality},
        {"lfPitchAndFamily", lf->lfPitchAndFamily},
    };
    char szNumber[8];
    for (const auto& field : fields) {
        wsprintf(szNumber, "%d", field.nValue);
        WritePrivateProfileString(szEnviron, field.lpszKey, szNumber, szMemoIni);
    }
    WritePrivateProfileString(szEnviron, "lfFaceName", lf->lfFaceName, szMemoIni);

    // In this run the memos are drawn in the desktop DC's own font: no MemoFont is made for an
    // empty face name.
    lf->lfFaceName[0] = 0;
}

// Step 14, the table: the command lines, each with its name.
INT ReadLaunchCommands(void) {
    char szKey[16];
    INT n = 0;
    for (INT p = 0; p < LAUNCH_MAX; p++) LaunchCommand[p].Id = 0;
    for (INT k = 0; k < LAUNCH_MAX; k++) {
        // One byte more than the field, to see a command line that does not fit. A cut command
        // line is another command: such an entry is left out, as an empty one is.
        char szCmdLine[LAUNCH_CMD_LEN + 1];
        wsprintf(szKey, "CmdLine%d", k);
        GetPrivateProfileString(szAddCmd, szKey, "", szCmdLine, sizeof szCmdLine, szMemoIni);
        INT nLen = lstrlen(szCmdLine);
        if (nLen == 0 || nLen >= LAUNCH_CMD_LEN) continue;

        LAUNCHCOMMAND* lpCmd = &LaunchCommand[n];
        std::memcpy(lpCmd->CmdLine, szCmdLine, nLen + 1);
        lpCmd->Id = (WORD)(n + 1);
        wsprintf(szKey, "CmdName%d", k);
        GetPrivateProfileString(szAddCmd, szKey, "", lpCmd->Name, LAUNCH_NAME_LEN, szMemoIni);
        n++;
    }
    return n;
}

// Step 14, the menus. The previous menus go first, each exactly once (see
// ReleaseProfileMenus), so no handle of theirs survives into the new ones.
void BuildMenus(INT nCommands) {
    ReleaseProfileMenus();

    if (nCommands > 0) {
        LauncherMenu = CreatePopupMenu();
        if (LauncherMenu) {
            for (INT p = 0; p < LAUNCH_MAX && LaunchCommand[p].Id != 0; p++)
                AppendMenu(LauncherMenu, 0, LaunchCommand[p].Id, LaunchCommand[p].Name);
        }
    }

    MainPopupMenu = LoadMenu(hInst, "PopUpMenu");
    if (!MainPopupMenu) return;
    if (LauncherMenu) {
        // The launcher goes into the first submenu, between "Display only on icon" and "Exit".
        if (InsertMenu(MainPopupMenu, IDM_EXIT, MF_BYCOMMAND | MF_POPUP, (UINT)(WORD)LauncherMenu,
                       "Program launcher"))
            LauncherInMainMenu = TRUE;
    }
    CheckMenuItem(MainPopupMenu, IDM_DSPTIME,
                  MF_BYCOMMAND | (DisplaySettings.DspTime == 1 ? MF_CHECKED : MF_UNCHECKED));
}

}  // namespace

void ReleaseProfileMenus(void) {
    // Windows destroys the popup menus that hang in a menu together with it. While the
    // launcher menu is the main menu's "Program launcher" item it goes with the main menu, and
    // is not destroyed again on its own.
    if (MainPopupMenu) {
        DestroyMenu(MainPopupMenu);
        MainPopupMenu = NULL;
        if (LauncherInMainMenu) LauncherMenu = NULL;
    }
    LauncherInMainMenu = FALSE;
    if (LauncherMenu) {
        DestroyMenu(LauncherMenu);
        LauncherMenu = NULL;
    }
}

BOOL LoadProfile(void) {
    // 1. Clear the table; the date marks are set at the end.
    for (INT s = 0; s < MEMO_MAX; s++) {
        MemoTable.Text[s][0] = 0;
        MemoTable.FreeRect[s] = RECT{0, 0, 0, 0};
        MemoTable.ListRect[s] = RECT{0, 0, 0, 0};
    }

    // 2. The memos.
    BOOL bRenumbered = ReadMemos();

    // 3. to 9. The modes, the line space and the colours.
    char szMode[4];
    GetPrivateProfileString(szMemoText, "DspMode", "ON", szMode, sizeof szMode, szMemoIni);
    DisplaySettings.DspMode = DspModeFromText(szMode);

    BYTE nPos = (BYTE)ReadInt(szMemoText, "PosMode", 0);
    DisplaySettings.PosMode = nPos <= POS_BOTTOMRIGHT ? nPos : POS_TOPLEFT;

    GetPrivateProfileString(szMemoText, "SrtMode", "ON", szMode, sizeof szMode, szMemoIni);
    DisplaySettings.SrtMode = SrtModeFromText(szMode);

    DisplaySettings.DspTime = (BYTE)ReadInt(szMemoText, "DspTime", 0);
    DisplaySettings.LineSpace = (BYTE)ReadInt(szMemoText, "LineSpace", 4);

    INT nBkRed = ReadBkComponent("TextBkRed");
    INT nBkGreen = ReadBkComponent("TextBkGreen");
    INT nBkBlue = ReadBkComponent("TextBkBlue");
    if (nBkRed == -1 || nBkGreen == -1 || nBkBlue == -1)
        DisplaySettings.BkColor = TRANSPARENT_BK;
    else
        DisplaySettings.BkColor = RGB(nBkRed, nBkGreen, nBkBlue);

    BYTE nRed = ReadTextComponent("TextRed");
    BYTE nGreen = ReadTextComponent("TextGreen");
    BYTE nBlue = ReadTextComponent("TextBlue");
    DisplaySettings.TextColor = RGB(nRed, nGreen, nBlue);

    // 10. to 12. The memo font's description.
    ReadMemoFont();

    // 13. Compact mode, taken as read.
    DisplaySettings.CmpMode = (BYTE)ReadInt(szMemoText, "CmpMode", 0);

    // 14. The launcher and the menus.
    BuildMenus(ReadLaunchCommands());

    // 15. The date marks.
    UpdateAllDateMarks();

    // The memo dialogs write one memo under its slot number. Once gaps are closed, the file's
    // numbers no longer are the slots', and such a write would land on another memo's keys:
    // make them equal again now.
    if (bRenumbered) RewriteMemoKeys();
    return TRUE;
}
