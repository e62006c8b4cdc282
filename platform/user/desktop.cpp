// The desktop window's own procedure: the wallpaper, and the arrow cursor.
#include "gdi/screen_dc.h"
#include "core/session.h"
#include "core/tasks.h"
#include "user/wm.h"
#include "w16/constants.h"
#include "w16/input.h"
#include "w16/resource.h"
#include "w16/paint.h"
#include "w16/window.h"

namespace w16 {

LRESULT CALLBACK desktop_window_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND: {
            // Without a session no wallpaper is painted, but the answer still reports the
            // background as erased.
            Entry entry;
            if (entry) paint_wallpaper(entry.session(), HDC(wParam));
            return 1;
        }
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // Draws nothing itself: BeginPaint sends WM_ERASEBKGND when an erase is due, and
            // validates the update region so that WM_PAINT does not keep coming.
            BeginPaint(hwnd, &ps);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_SETCURSOR:
            // A null instance selects the system's predefined cursors.
            SetCursor(LoadCursor(HINSTANCE(), IDC_ARROW));
            return TRUE;
        case WM_CLOSE:
            return 0;  // the desktop is never closed
        default:
            return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace w16
