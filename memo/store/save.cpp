// SaveProfile: the memo table and the five mode settings back to MEMO.INI.
#include "store/store_internal.h"

namespace {

void WriteNumber(LPCSTR lpszKey, INT nValue) {
    char szNumber[8];
    wsprintf(szNumber, "%d", (int)nValue);
    WritePrivateProfileString(szMemoRect, lpszKey, szNumber, szMemoIni);
}

// A digit setting: one character whose code is 48 plus the value.
void WriteDigit(LPCSTR lpszKey, BYTE nValue) {
    char szDigit[2] = {(char)(48 + nValue), 0};
    WritePrivateProfileString(szMemoText, lpszKey, szDigit, szMemoIni);
}

}  // namespace

BOOL RewriteMemoKeys(void) {
    char szKey[16];
    for (INT s = 0; s < MEMO_MAX; s++) {
        wsprintf(szKey, "Memo%d", s);
        char* lpszText = MemoTable.Text[s];
        if (lpszText[0] == 0) {
            // An empty slot has no keys, whatever an earlier numbering or a delete left behind.
            WritePrivateProfileString(szMemoText, szKey, NULL, szMemoIni);
            wsprintf(szKey, "MemoLeft%d", s);
            WritePrivateProfileString(szMemoRect, szKey, NULL, szMemoIni);
            wsprintf(szKey, "MemoTop%d", s);
            WritePrivateProfileString(szMemoRect, szKey, NULL, szMemoIni);
            wsprintf(szKey, "MemoRight%d", s);
            WritePrivateProfileString(szMemoRect, szKey, NULL, szMemoIni);
            wsprintf(szKey, "MemoBottom%d", s);
            WritePrivateProfileString(szMemoRect, szKey, NULL, szMemoIni);
            continue;
        }

        // Protected in the slot's own buffer and restored at once. A 0xA0 byte of the text's
        // own at its start comes back as a blank: the file cannot tell the two apart.
        ProtectLeadingBlanks(lpszText);
        WritePrivateProfileString(szMemoText, szKey, lpszText, szMemoIni);
        RestoreLeadingBlanks(lpszText);

        // The free place is kept in every placement, so it survives a spell of list placement.
        const RECT* lprc = &MemoTable.FreeRect[s];
        wsprintf(szKey, "MemoLeft%d", s);
        WriteNumber(szKey, lprc->left);
        wsprintf(szKey, "MemoTop%d", s);
        WriteNumber(szKey, lprc->top);
        wsprintf(szKey, "MemoRight%d", s);
        WriteNumber(szKey, lprc->right);
        wsprintf(szKey, "MemoBottom%d", s);
        WriteNumber(szKey, lprc->bottom);
    }
    return TRUE;
}

BOOL SaveProfile(void) {
    RewriteMemoKeys();

    LPCSTR lpszDsp = DisplaySettings.DspMode == DSP_ON    ? "ON"
                     : DisplaySettings.DspMode == DSP_ON2 ? "ON2"
                                                          : "OFF";
    WritePrivateProfileString(szMemoText, "DspMode", lpszDsp, szMemoIni);
    WritePrivateProfileString(szMemoText, "SrtMode",
                              DisplaySettings.SrtMode == SRT_ON ? "ON" : "OFF", szMemoIni);
    WriteDigit("PosMode", DisplaySettings.PosMode);
    WriteDigit("CmpMode", DisplaySettings.CmpMode);
    WriteDigit("DspTime", DisplaySettings.DspTime);
    return TRUE;
}
