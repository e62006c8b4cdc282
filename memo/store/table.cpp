// The program-wide tables of VORNALIS and their values at program start.
#include "store/store_internal.h"
#include "store/store_reset.h"

#include <cstring>

MEMOTABLE MemoTable;
DISPLAYSETTINGS DisplaySettings;
LAUNCHCOMMAND LaunchCommand[LAUNCH_MAX];
HMENU LauncherMenu;
HMENU MainPopupMenu;
TODAYDATE TodayDate;
HINSTANCE hInst;
BOOL LauncherInMainMenu;

namespace {

// The settings before the profile is read. Note DspTime: 1 here, but 0 when the profile lacks
// the key; the first LoadProfile replaces it.
constexpr DISPLAYSETTINGS StartSettings = {
    DSP_ON,              // DspMode
    POS_TOPLEFT,         // PosMode
    SRT_ON,              // SrtMode
    0,                   // CmpMode
    1,                   // DspTime
    4,                   // LineSpace
    32,                  // ButtonWidth
    32,                  // ButtonHight
    RGB(255, 255, 255),  // TextColor
    TRANSPARENT_BK,      // BkColor
    {},                  // MemoLogFont: all zero, no face
    {},                  // Title: empty until start-up reads it
    HFONT(),             // MemoFont
    0,
    0,
    0,
};

// Runs once when the module is loaded, so the tables hold their start values from the first
// message on, as the data segment of the program did.
struct StartValues {
    StartValues() { ResetMemoStore(); }
} startValues;

}  // namespace

void ResetMemoStore(void) {
    std::memset(&MemoTable, 0, sizeof MemoTable);
    DisplaySettings = StartSettings;
    std::memset(LaunchCommand, 0, sizeof LaunchCommand);
    LauncherMenu = NULL;
    MainPopupMenu = NULL;
    LauncherInMainMenu = FALSE;
    TodayDate = TODAYDATE{};
    hInst = NULL;
}

void EndOnWholeCharacter(LPSTR lpszText) {
    // Trail bytes share values with lead bytes, so the walk starts at the text's first byte.
    // An ASCII byte is never a lead byte: only the others are asked about (a load walks every
    // byte of every memo).
    for (LPSTR p = lpszText; *p; p++) {
        if ((BYTE)*p < 0x80 || !IsDBCSLeadByte((BYTE)*p)) continue;
        if (p[1] == 0) {
            *p = 0;
            return;
        }
        p++;
    }
}
