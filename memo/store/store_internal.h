// What the files of the memo store share among themselves: the profile's name and sections,
// the leading-blank protection, and the one flag that tracks where the launcher menu hangs.
#pragma once

#include "memo.h"

// Both programs name the profile without a directory: it is the one in the Windows directory.
inline constexpr char szMemoIni[] = "MEMO.INI";
inline constexpr char szMemoText[] = "MemoText";
inline constexpr char szMemoRect[] = "MemoRect";
inline constexpr char szEnviron[] = "Environ";
inline constexpr char szAddCmd[] = "AddCmd";

// A profile value loses the blanks at both of its ends, so a memo that begins with blanks is
// stored with byte 0xA0 in their place. Only the leading run is protected: blanks after the
// first other byte are kept as they are, and trailing blanks are lost.
#define PROTECTED_BLANK ((char)0xA0)

inline void ProtectLeadingBlanks(char* lpszText) {
    for (; *lpszText == ' '; lpszText++) *lpszText = PROTECTED_BLANK;
}

inline void RestoreLeadingBlanks(char* lpszText) {
    for (; *lpszText == PROTECTED_BLANK; lpszText++) *lpszText = ' ';
}

// TRUE while LauncherMenu hangs inside MainPopupMenu as its "Program launcher" item, so that
// destroying the main menu has destroyed the launcher menu with it.
extern BOOL LauncherInMainMenu;

// Asks the desktop to repaint itself, erasing, at its next paint: the memos show the new
// date marks. The timer does not force the update; the ordinary paint handling does it.
void InvalidateDesktopForDate(void);
