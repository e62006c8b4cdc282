// Window frames in the Windows 3.1 look: which frame a style gives, how far it insets the client
// area, what each part of it answers to a hit test, and its painting.
#pragma once

#include "w16/types.h"

namespace w16 {

class Session;

// Frame sizes, in pixels.
inline constexpr INT kBorderWidth = 1;    // WS_BORDER: one line of COLOR_WINDOWFRAME
inline constexpr INT kDlgFrameWidth = 4;  // DS_MODALFRAME, WS_DLGFRAME alone: line, band, line
inline constexpr INT kThickFrameWidth = 4;
inline constexpr INT kCaptionHeight = 19;  // the caption bar, text in the System font
                                           // (16 pixels) with a line above and below

// How much each frame part takes from the window rectangle.
struct FrameInsets {
    INT left = 0, top = 0, right = 0, bottom = 0;
};

FrameInsets frame_insets(DWORD style, DWORD exstyle);
bool has_caption(DWORD style);
bool has_modal_frame(DWORD style, DWORD exstyle);

// The client rectangle of a window whose window rectangle is `window` (any coordinates).
RECT client_rect_for(DWORD style, DWORD exstyle, const RECT& window);

// The hit-test code of a point given relative to the window's top-left corner: HTCLIENT inside
// the client area the frame leaves, HTCAPTION, HTSYSMENU, HTMINBUTTON and HTMAXBUTTON on the
// caption, the eight sizing codes (HTLEFT ... HTBOTTOMRIGHT) on a sizing frame, HTBORDER on any
// other frame, HTNOWHERE outside the window.
INT frame_hit_test(DWORD style, DWORD exstyle, INT width, INT height, POINT p);

// How far along each edge of a sizing frame from a corner the corner's sizing code reaches.
inline constexpr INT kSizingCorner = kCaptionHeight + kThickFrameWidth;

// The caption bar, the system-menu box at its left end and the minimize and maximize boxes at
// its right end (the maximize box rightmost), relative to the window's top-left corner; empty
// rectangles when the style has none. Each box is a square as tall as the bar.
RECT caption_rect(DWORD style, DWORD exstyle, INT width);
RECT sysmenu_box_rect(DWORD style, DWORD exstyle, INT width);
RECT minimize_box_rect(DWORD style, DWORD exstyle, INT width);
RECT maximize_box_rect(DWORD style, DWORD exstyle, INT width);

}  // namespace w16

namespace w16 {

// Paints the frame of a window (border, dialog frame, caption bar with its text and the
// system-menu box) through a window DC: in the colours of its activation, or of `active`.
void paint_frame(HWND hwnd);
void paint_frame(HWND hwnd, bool active);

}  // namespace w16
