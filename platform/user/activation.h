// Activation and focus: the one active top-level window, whose frame shows it and which is told
// with WM_NCACTIVATE and WM_ACTIVATE, and the one window that gets the keyboard.
#pragma once

#include "w16/types.h"

namespace w16 {

// The active top-level window, as SetActiveWindow and GetActiveWindow keep it; 0 when none.
HWND active_window();

// SetActiveWindow with the WM_ACTIVATE state the new window is told (WA_ACTIVE, or WA_CLICKACTIVE
// when a click activates it). Returns the window that was active.
HWND activate_window(HWND hwnd, WORD how);

// The active window `hwnd` goes (is hidden or destroyed): `next` (its owner) becomes active when
// it is shown and takes input, else the topmost top-level window that is and does, else none;
// `hwnd` is told it is no longer active.
void active_window_going(HWND hwnd, HWND next);

}  // namespace w16
