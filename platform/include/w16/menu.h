// USER: menus and popup menus.
#pragma once

#include "w16/types.h"

HMENU CreateMenu();
HMENU CreatePopupMenu();
// Destroys the menu and every submenu it still holds, as Windows does.
BOOL DestroyMenu(HMENU menu);
// For MF_POPUP, `id` is the submenu's handle: (UINT)(WORD)submenu.
BOOL AppendMenu(HMENU menu, UINT flags, UINT id, LPCSTR text);
BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT id, LPCSTR text);
BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT id, LPCSTR text);
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);  // destroys a submenu it removes
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);  // keeps it
// The previous state (MF_CHECKED or MF_UNCHECKED; MF_ENABLED, MF_GRAYED or MF_DISABLED), or -1
// when the item does not exist.
BOOL CheckMenuItem(HMENU menu, UINT item, UINT flags);
BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags);
HMENU GetSubMenu(HMENU menu, INT position);
INT GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, INT position);
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
INT GetMenuString(HMENU menu, UINT item, LPSTR buffer, INT buffer_size, UINT flags);
HMENU LoadMenu(HINSTANCE instance, LPCSTR name);
HMENU LoadMenuIndirect(const void* menu_template);

// Shows a popup menu at the screen point (x, y) and tracks it until a command is chosen or the
// menu is cancelled; the chosen command reaches `owner` as WM_COMMAND (wParam the id, lParam 0)
// once the menu has closed and what it covered has been repainted. TRUE unless the menu or the
// owner is not valid, or another popup menu is being tracked.
BOOL TrackPopupMenu(HMENU menu, UINT flags, INT x, INT y, INT reserved, HWND owner,
                    const RECT* rect);
// The window's own copy of the system menu, made at the first call; with `revert` the copy is
// destroyed and NULL returned.
HMENU GetSystemMenu(HWND hwnd, BOOL revert);
