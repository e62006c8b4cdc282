// The program-wide tables of VORNALIS and their values at program start.
#include "store/store_internal.h"
#include "store/store_reset.h"

#include <cstdint>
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
    // An ASCII byte is never a lead byte: only the others are asked about, and eight ASCII bytes
    // in a row are passed over at once (a load walks every byte of every memo).
    const size_t n = std::strlen(lpszText);
    for (size_t i = 0; i < n; i++) {
        if (i + 8 <= n) {
            std::uint64_t w;
            std::memcpy(&w, lpszText + i, sizeof w);
            if (!(w & 0x8080808080808080ULL)) {
                i += 7;
                continue;
            }
        }
        const BYTE c = (BYTE)lpszText[i];
        if (c < 0x80 || !IsDBCSLeadByte(c)) continue;
        if (i + 1 == n) {
            lpszText[i] = 0;
            return;
        }
        i++;
    }
}
