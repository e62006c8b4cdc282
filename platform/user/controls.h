// What the control classes (button.cpp, static.cpp, edit.cpp, scrollbar.cpp) and the dialog
// manager share: the font and colours a control paints with, its label with a mnemonic, the
// chiselled edges of the 3-D look, and registration of the system's control classes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "w16/types.h"

namespace w16 {

class Session;
struct DialogState;

// The dialog state of the calling thread's session; null outside a session.
DialogState* dialog_state();

// Registers BUTTON, STATIC, EDIT, SCROLLBAR and the dialog class as classes of the system (the
// session's state named, while it is being made).
void register_control_classes();
void register_control_classes(DialogState& state);
// Whether `msg`, sent to a window of the system's control class named `cls`, carries a pointer
// in lParam (EM_REPLACESEL, EM_GETRECT, ...; case ignored). Messages below WM_USER are not told
// apart here.
bool control_message_carries_pointer(std::string_view cls, UINT msg);

// The font a control draws with: the one WM_SETFONT gave it, else the System font.
HFONT control_font(HWND hwnd);
void set_control_font(HWND hwnd, HFONT font);
// Forgets what every control class keeps for a control in the dialog state (its font and its
// 3-D look), as the control is destroyed: a later window with the same handle starts clean.
void forget_control(DialogState& state, HWND hwnd);

// Asks the parent for the control's colours with WM_CTLCOLOR (the DC in wParam, the control and
// the type in lParam) and returns the brush to paint its background with; when the parent gives
// none, sets Windows' default colours for the type on the DC and returns their brush.
HBRUSH control_colors(HWND hwnd, HDC hdc, UINT type);
// Windows' default colours of a control type, set on the DC; returns the background brush.
HBRUSH default_control_colors(HDC hdc, UINT type, bool three_d);

// Whether the control (or dialog) has the 3-D look of the control library.
bool has_3d_look(HWND hwnd);

// The character after the first single '&' (upper-cased when a letter), 0 when none.
char mnemonic_of(std::string_view text);

// Draws a label: '&' marks the next character as the mnemonic (underlined) and "&&" is one '&';
// `align` is 0 left, 1 centre, 2 right; `wrap` breaks lines at blanks to fit the width.
// Returns the height used.
INT draw_label(HDC hdc, std::string_view text, const RECT& rc, int align, bool wrap);
// The height a label takes in `width` pixels, and the drawing and measuring behind both.
INT measure_label(HDC hdc, std::string_view text, INT width, bool wrap);
INT layout_label(HDC hdc, std::string_view text, const RECT& rc, int align, bool wrap, bool draw);
// The width of a label's text without its '&' marks (its widest line).
INT label_width(HDC hdc, std::string_view text);

// Solid rectangles and edges, in a system colour or a colour value.
void fill_rect(HDC hdc, const RECT& rc, COLORREF color);
void fill_sys(HDC hdc, const RECT& rc, INT sys_color);
// A one-pixel rectangle outline.
void frame_rect(HDC hdc, const RECT& rc, COLORREF color);
// A raised (or sunken) 3-D edge of `width` pixels: light top-left, dark bottom-right.
void draw_3d_edge(HDC hdc, const RECT& rc, bool raised, int width = 1);
// A dotted focus rectangle.
void draw_focus_rect(HDC hdc, const RECT& rc);

// The window text of a window, as a string.
std::string window_text(HWND hwnd);

}  // namespace w16

namespace w16 {

// The control id of a child window (GWW_ID).
WORD control_id(HWND hwnd);
// Tells the parent: WM_COMMAND with the control's id, and lParam the control and the code.
void notify_parent(HWND hwnd, WORD code);
// A push button of a dialog got or lost the focus (`focus` is the window that has it now, or is
// about to): while a push button has the focus it shows the default look, otherwise the dialog's
// default button does. Nothing happens outside a dialog.
void default_button_follows_focus(HWND ctl, HWND focus);
// The controls of `ctl`'s group among its parent's controls in tab order: from the control with
// WS_GROUP at or before it up to the next one with WS_GROUP. Empty when it has no parent.
std::vector<HWND> control_group(HWND ctl);
// The class procedures of the system's controls.
LRESULT CALLBACK button_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK static_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK edit_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK scrollbar_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK dialog_proc(HWND, UINT, WPARAM, LPARAM);

// A private message the dialog manager sends a button for a mnemonic or Enter: the button acts
// as if clicked (an auto check box toggles) and tells its parent.
inline constexpr UINT kButtonClickMessage = 0x00F5;  // BM_CLICK of later Windows
// STM_SETICON and STM_GETICON of an SS_ICON static.
inline constexpr UINT kStaticSetIcon = 0x0400;
inline constexpr UINT kStaticGetIcon = 0x0401;

}  // namespace w16
