// The monitor calls and the screen's metrics, on the session's monitor list (core/session.h):
// a monitor's handle is its place in the list plus one, the primary one first.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/session.h"
#include "core/tasks.h"
#include "gdi/screen_dc.h"
#include "user/state.h"
#include "user/wm.h"
#include "w16/constants.h"
#include "w16/gdi.h"
#include "w16/monitor.h"
#include "w16/window.h"

namespace w16 {

namespace {

RECT rect_of(const MonitorPlace& m) {
    return RECT{static_cast<INT>(m.left), static_cast<INT>(m.top), static_cast<INT>(m.right),
                static_cast<INT>(m.bottom)};
}

HMONITOR handle_of(size_t index) {
    return HMONITOR(index + 1);
}

const MonitorPlace* monitor_of(const Session& s, HMONITOR h) {
    const auto& list = s.monitor_places();
    size_t i = static_cast<WORD>(h);
    return i >= 1 && i <= list.size() ? &list[i - 1] : nullptr;
}

// How far apart two spans are along one axis: 0 when they meet.
long gap(long lo, long hi, long mlo, long mhi) {
    if (hi <= mlo) return mlo - hi + 1;
    if (lo >= mhi) return lo - mhi + 1;
    return 0;
}

// The monitor with the largest part of the box; else, as `flags` asks, none, the primary one or
// the one nearest to it (the fewest pixels away, across and down together).
HMONITOR monitor_from_box(const Session& s, long left, long top, long right, long bottom,
                          DWORD flags) {
    const auto& list = s.monitor_places();
    long best_area = 0;
    size_t best = list.size();
    for (size_t i = 0; i < list.size(); i++) {
        const MonitorPlace& m = list[i];
        long w = std::min<long>(right, m.right) - std::max<long>(left, m.left);
        long h = std::min<long>(bottom, m.bottom) - std::max<long>(top, m.top);
        if (w > 0 && h > 0 && w * h > best_area) best_area = w * h, best = i;
    }
    if (best < list.size()) return handle_of(best);
    if (flags == MONITOR_DEFAULTTOPRIMARY) return handle_of(0);
    if (flags != MONITOR_DEFAULTTONEAREST) return HMONITOR();
    long best_distance = -1;
    for (size_t i = 0; i < list.size(); i++) {
        const MonitorPlace& m = list[i];
        long d = gap(left, right, m.left, m.right) + gap(top, bottom, m.top, m.bottom);
        if (best_distance < 0 || d < best_distance) best_distance = d, best = i;
    }
    return handle_of(best);
}

// The screen becomes the box around the monitors: the framebuffer and the desktop window take
// its place, and everything is painted again.
void place_screen_on_monitors(Session& s) {
    const MonitorPlace box = monitors_box(s.monitor_places());
    if (box == s.screen_place()) return;
    s.screen_place() = box;
    place_screen(s);
    UserState& user = s.user();
    Window* desktop = user.find(user.desktop);
    if (!desktop) return;
    desktop->rect = RECT{static_cast<INT>(box.left), static_cast<INT>(box.top),
                         static_cast<INT>(box.right), static_cast<INT>(box.bottom)};
    desktop->client = desktop->rect;
    expose(s, Region(Box{box.left, box.top, box.right, box.bottom}), HWND());
}

}  // namespace

std::vector<MonitorPlace> Session::monitors() const {
    SessionBinding bind(*const_cast<Session*>(this));
    Entry entry;
    return monitors_;
}

std::string Session::set_monitors(std::vector<MonitorPlace> list) {
    SessionBinding bind(*this);
    Entry entry;
    const bool follows = options_.screen_follows_monitors;
    std::string fault = monitors_fault(list, follows ? 0 : options_.screen_width,
                                       follows ? 0 : options_.screen_height);
    if (!fault.empty()) return fault;
    std::stable_partition(list.begin(), list.end(),
                          [](const MonitorPlace& m) { return m.primary; });
    if (list == monitors_) return {};
    monitors_ = std::move(list);
    if (follows) place_screen_on_monitors(*this);
    const MonitorPlace& primary = monitors_.front();
    send_to_top_level(*this, WM_DISPLAYCHANGE, 32,
                      MAKELPARAM(primary.right - primary.left, primary.bottom - primary.top));
    return {};
}

}  // namespace w16

using namespace w16;

HMONITOR MonitorFromPoint(POINT pt, DWORD dwFlags) {
    Entry e;
    if (!e) return HMONITOR();
    return monitor_from_box(e.session(), pt.x, pt.y, pt.x + 1L, pt.y + 1L, dwFlags);
}

HMONITOR MonitorFromRect(LPCRECT lprc, DWORD dwFlags) {
    Entry e;
    if (!e || !lprc) return HMONITOR();
    // An empty rectangle is taken as its top-left point.
    long right = std::max<long>(lprc->right, lprc->left + 1L);
    long bottom = std::max<long>(lprc->bottom, lprc->top + 1L);
    return monitor_from_box(e.session(), lprc->left, lprc->top, right, bottom, dwFlags);
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD dwFlags) {
    Entry e;
    if (!e || !e.session().user().find(hwnd)) return HMONITOR();
    RECT rc;
    GetWindowRect(hwnd, &rc);
    return MonitorFromRect(&rc, dwFlags);
}

BOOL GetMonitorInfo(HMONITOR hMonitor, LPMONITORINFO lpmi) {
    Entry e;
    if (!e || !lpmi || lpmi->cbSize != sizeof(MONITORINFO)) return FALSE;
    const MonitorPlace* m = monitor_of(e.session(), hMonitor);
    if (!m) return FALSE;
    lpmi->rcMonitor = rect_of(*m);
    lpmi->rcWork = lpmi->rcMonitor;  // no task bar of the session's own takes any of it
    lpmi->dwFlags = m->primary ? MONITORINFOF_PRIMARY : 0;
    return TRUE;
}

BOOL EnumDisplayMonitors(HDC hdc, LPCRECT lprcClip, MONITORENUMPROC lpfnEnum, LPARAM dwData) {
    Entry e;
    if (!e || !lpfnEnum) return FALSE;
    // The clip in screen coordinates, and where the rectangles handed over are measured from.
    long left = -32768, top = -32768, right = 32768, bottom = 32768;
    long ox = 0, oy = 0;
    if (hdc) {
        RECT box;
        if (GetClipBox(hdc, &box) == ERROR) return FALSE;
        DWORD org = GetDCOrg(hdc);
        ox = static_cast<INT>(LOWORD(org));
        oy = static_cast<INT>(HIWORD(org));
        left = box.left + ox, top = box.top + oy, right = box.right + ox, bottom = box.bottom + oy;
    }
    if (lprcClip) {
        left = std::max<long>(left, lprcClip->left + ox);
        top = std::max<long>(top, lprcClip->top + oy);
        right = std::min<long>(right, lprcClip->right + ox);
        bottom = std::min<long>(bottom, lprcClip->bottom + oy);
    }
    // Read by place, not held: the procedure's own calls may let the monitors change, and a
    // paint that asks on every memo allocates nothing.
    for (size_t i = 0; i < e.session().monitor_places().size(); i++) {
        const MonitorPlace m = e.session().monitor_places()[i];
        RECT rc{static_cast<INT>(std::max<long>(left, m.left) - ox),
                static_cast<INT>(std::max<long>(top, m.top) - oy),
                static_cast<INT>(std::min<long>(right, m.right) - ox),
                static_cast<INT>(std::min<long>(bottom, m.bottom) - oy)};
        if (rc.right <= rc.left || rc.bottom <= rc.top) continue;
        if (!lpfnEnum(handle_of(i), hdc, &rc, dwData)) break;
    }
    return TRUE;
}

INT GetSystemMetrics(INT nIndex) {
    Entry e;
    if (!e) return 0;
    const auto& list = e.session().monitor_places();
    const MonitorPlace& primary = list.front();
    const MonitorPlace all = monitors_box(list);
    const long left = all.left, top = all.top, right = all.right, bottom = all.bottom;
    switch (nIndex) {
        case SM_CXSCREEN:
            return static_cast<INT>(primary.right - primary.left);
        case SM_CYSCREEN:
            return static_cast<INT>(primary.bottom - primary.top);
        case SM_XVIRTUALSCREEN:
            return static_cast<INT>(left);
        case SM_YVIRTUALSCREEN:
            return static_cast<INT>(top);
        case SM_CXVIRTUALSCREEN:
            return static_cast<INT>(right - left);
        case SM_CYVIRTUALSCREEN:
            return static_cast<INT>(bottom - top);
        case SM_CMONITORS:
            return static_cast<INT>(list.size());
    }
    return 0;
}
