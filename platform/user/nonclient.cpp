// The frames and captions of windows, drawn in the Windows 3.1 look: a black outline, the wide
// band of a dialog or sizing frame, the caption bar with its centred title and the system-menu
// box. The client area starts where default_client_rect says.
#include <algorithm>

#include "session/session.h"
#include "session/tasks.h"
#include "user/state.h"
#include "user/wm.h"
#include "w16/constants.h"
#include "w16/gdi.h"
#include "w16/paint.h"

namespace w16 {

namespace {
constexpr int kCaption = 18;  // the bar; a black line under it makes the 19 pixels of the caption

void fill(HDC dc, int l, int t, int r, int b, INT color) {
    if (r <= l || b <= t) return;
    RECT rc{static_cast<INT>(l), static_cast<INT>(t), static_cast<INT>(r), static_cast<INT>(b)};
    FillRect(dc, &rc, GetSysColorBrush(color));
}
}  // namespace

void paint_frame(Session& s, HWND hwnd) {
    Window* w = s.user().find(hwnd);
    if (!w || !has_frame(w->style, w->exstyle)) return;
    DWORD style = w->style;
    int width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
    std::string title = w->text;
    HDC dc = GetWindowDC(hwnd);
    if (!dc) return;
    // The outline, in the frame colour.
    fill(dc, 0, 0, width, 1, COLOR_WINDOWFRAME);
    fill(dc, 0, height - 1, width, height, COLOR_WINDOWFRAME);
    fill(dc, 0, 0, 1, height, COLOR_WINDOWFRAME);
    fill(dc, width - 1, 0, width, height, COLOR_WINDOWFRAME);
    RECT inner = default_client_rect(style, w->exstyle, RECT{0, 0, 0, 0});
    int edge = inner.left;  // 1 for a border, 4 for a wide frame
    if (edge == 4) {
        INT band = (style & WS_THICKFRAME) ? COLOR_ACTIVEBORDER : COLOR_ACTIVECAPTION;
        fill(dc, 1, 1, width - 1, 3, band);
        fill(dc, 1, height - 3, width - 1, height - 1, band);
        fill(dc, 1, 3, 3, height - 3, band);
        fill(dc, width - 3, 3, width - 1, height - 3, band);
        fill(dc, 3, 3, width - 3, 4, COLOR_WINDOWFRAME);
        fill(dc, 3, height - 4, width - 3, height - 3, COLOR_WINDOWFRAME);
        fill(dc, 3, 3, 4, height - 3, COLOR_WINDOWFRAME);
        fill(dc, width - 4, 3, width - 3, height - 3, COLOR_WINDOWFRAME);
    }
    if ((style & WS_CAPTION) == WS_CAPTION) {
        int left = edge, top = edge, right = width - edge;
        fill(dc, left, top, right, top + kCaption, COLOR_ACTIVECAPTION);
        fill(dc, left, top + kCaption, right, top + kCaption + 1, COLOR_WINDOWFRAME);
        if (style & WS_SYSMENU) {
            // The system-menu box: a grey square with a white bar, a line to its right.
            fill(dc, left, top, left + kCaption, top + kCaption, COLOR_BTNFACE);
            fill(dc, left + 3, top + 7, left + 15, top + 11, COLOR_WINDOWFRAME);
            fill(dc, left + 4, top + 8, left + 14, top + 10, COLOR_BTNHIGHLIGHT);
            fill(dc, left + kCaption, top, left + kCaption + 1, top + kCaption, COLOR_WINDOWFRAME);
            left += kCaption + 1;
        }
        if (!title.empty()) {
            INT n = static_cast<INT>(std::min<size_t>(title.size(), 255));
            DWORD extent = GetTextExtent(dc, title.c_str(), n);
            int x = left + std::max(0, (right - left - static_cast<int>(LOWORD(extent))) / 2);
            int y = top + std::max(0, (kCaption - static_cast<int>(HIWORD(extent))) / 2);
            COLORREF old_color = SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
            INT old_mode = SetBkMode(dc, TRANSPARENT);
            TextOut(dc, static_cast<INT>(x), static_cast<INT>(y), title.c_str(), n);
            SetBkMode(dc, old_mode);
            SetTextColor(dc, old_color);
        }
    }
    ReleaseDC(hwnd, dc);
}

}  // namespace w16
