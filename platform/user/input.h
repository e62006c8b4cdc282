// Input as the system delivers it: the entry points that the display backends and the control
// interface call (holding the session, as the system), and the pieces of input that the window
// manager calls back.
#pragma once

#include <string>
#include <string_view>

#include "w16/types.h"

namespace w16 {

class Session;

enum class MouseButton { left, right, middle };

// How a button press may pair with the one before it.
enum class ClickPairing {
    by_time,  // a double click when the class asks for them and the press is close in time and
              // place
    never,    // a press of its own (a scripted click)
    always,   // the second press of a double click, on either clock
};

// Mouse input at a screen point, at a time in milliseconds of the session's clock. The message
// goes to the capture window, else to the window under the point; WM_SETCURSOR first when the
// mouse is not captured.
void deliver_mouse_move(Session& session, POINT screen, DWORD time);
void deliver_mouse_button(Session& session, MouseButton button, bool down, POINT screen, DWORD time,
                          ClickPairing pairing = ClickPairing::by_time);

// A key going down or up, to the focus window. `text_follows`: the character of this key
// arrives on its own as typed text (deliver_text), so TranslateMessage makes none for it.
void deliver_key(Session& session, UINT vkey, bool down, DWORD time, bool text_follows = false);

// Typed text in UTF-8, reaching the focus window as WM_CHAR bytes of the session's code page: a
// double-byte character as its lead byte, then its trail byte. A character that the code page
// cannot hold is dropped. Returns the number of characters dropped.
int deliver_text(Session& session, std::string_view utf8, DWORD time);

// TranslateMessage: WM_CHAR (WM_SYSCHAR with Alt) for a key-down message whose key makes a
// character with the key state of the moment, posted to the same window.
BOOL translate_key(const MSG* msg);

// Holds a modifier (VK_SHIFT, VK_CONTROL, VK_MENU) down or lets it go without any key message,
// as a scripted mouse event "with Shift held" needs, or a pointer event that tells which
// modifiers are held while the keyboard is another program's. A key already so is left alone.
void hold_key(Session& session, UINT vkey, bool down);

// Forgets the last press so that the next one is not a double click.
void forget_last_press(Session& session);

// DefWindowProc's WM_SETCURSOR: the parent is asked first (a parent that answers TRUE has set
// the cursor); then, in the client area, the class cursor is set, elsewhere the arrow.
LRESULT default_set_cursor(HWND hwnd, WPARAM wp, LPARAM lp);

// The window manager tells input that a window is going away, so that it holds the focus or the
// capture no longer.
void input_window_destroyed(Session& session, HWND hwnd);

// Virtual key from an X keysym name ("Return", "F5", "a"); 0 when unknown. `shifted` is set for
// a name that is itself a shifted character ("A").
UINT vkey_from_name(std::string_view name, bool* shifted);

}  // namespace w16
