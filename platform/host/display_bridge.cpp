/*
 * Carries state and input between a display backend and a session's windows. Going out, present
 * and present_all both run show, which reports a moved screen, lets sync_surfaces compare the
 * top-level windows with told_, and then sends the pixels and coverage of what changed. Coming in,
 * deliver turns an event into screen coordinates, a virtual key or a window call. Both directions
 * share told_: sync_surfaces replaces it, and deliver looks surfaces up in it, so an event for a
 * surface that was never reported finds no window.
 */
#include "host/display_bridge.h"

#include <strings.h>

#include <algorithm>
#include <chrono>

#include "core/session.h"
#include "core/tasks.h"
#include "gdi/screen_dc.h"
#include "user/activation.h"
#include "user/clipboard.h"
#include "user/icon.h"
#include "user/input_state.h"
#include "user/state.h"
#include "user/wm.h"
#include "w16/constants.h"
#include "w16/resource.h"
#include "w16/window.h"

namespace w16 {

namespace {

// The two limits are declared in different headers; changing one alone stops the build here
// instead of letting them drift apart.
static_assert(display::kClipboardLimit == kDesktopClipboardLimit,
              "the display hands over as much of its clipboard as a paste reads");

// Popup menus are windows of this class (as Windows names it).
constexpr std::string_view kPopupMenuClass = "#32768";

// steady_clock does not follow changes of the host's wall clock, so message times keep their
// order. The cast keeps the low 32 bits: the value wraps to 0 after about 49.7 days, and only the
// difference of two times means anything.
DWORD host_ms() {
    using namespace std::chrono;
    return static_cast<DWORD>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

display::Box to_display(const Box& b) {
    return {b.left, b.top, b.right, b.bottom};
}

std::vector<display::Box> to_display(const std::vector<Box>& boxes) {
    std::vector<display::Box> out;
    out.reserve(boxes.size());
    for (const Box& b : boxes) out.push_back(to_display(b));
    return out;
}

// The id is the handle's own 16-bit value, so deliver can cast it back to a window handle without
// a lookup table. Changing this mapping means changing that cast too.
display::SurfaceId surface_of(HWND hwnd) {
    return static_cast<display::SurfaceId>(WORD(hwnd));
}

}  // namespace

DisplayBridge::DisplayBridge(display::Backend& backend, bool host_clock)
    : backend_(backend), host_clock_(host_clock) {}

// Returns 0 for a key with no counterpart, which deliver takes as nothing to send.
UINT DisplayBridge::vkey(display::Key key) {
    using display::Key;
    const auto k = static_cast<std::uint16_t>(key);
    // Virtual key codes of letters and digits are their ASCII codes, upper case, so these pass
    // through as they are: 'A' is 0x41 on both sides.
    if ((k >= 'A' && k <= 'Z') || (k >= '0' && k <= '9')) return k;
    const auto f1 = static_cast<std::uint16_t>(Key::f1);
    // The subtraction needs f1 to f12 to be consecutive in display::Key, as the VK_F codes are:
    // Key::f3 lies 2 above Key::f1 and gives VK_F1 + 2, which is VK_F3. The numpad digits below
    // work the same way.
    if (k >= f1 && k <= static_cast<std::uint16_t>(Key::f12)) return VK_F1 + (k - f1);
    const auto n0 = static_cast<std::uint16_t>(Key::numpad0);
    if (k >= n0 && k <= static_cast<std::uint16_t>(Key::numpad9)) return VK_NUMPAD0 + (k - n0);
    switch (key) {
        case Key::back:
            return VK_BACK;
        case Key::tab:
            return VK_TAB;
        case Key::enter:
            return VK_RETURN;
        case Key::escape:
            return VK_ESCAPE;
        case Key::space:
            return VK_SPACE;
        case Key::del:
            return VK_DELETE;
        case Key::insert:
            return VK_INSERT;
        case Key::home:
            return VK_HOME;
        case Key::end:
            return VK_END;
        case Key::page_up:
            return VK_PRIOR;
        case Key::page_down:
            return VK_NEXT;
        case Key::left:
            return VK_LEFT;
        case Key::right:
            return VK_RIGHT;
        case Key::up:
            return VK_UP;
        case Key::down:
            return VK_DOWN;
        case Key::shift:
            return VK_SHIFT;
        case Key::control:
            return VK_CONTROL;
        case Key::alt:
            return VK_MENU;
        case Key::caps_lock:
            return VK_CAPITAL;
        case Key::numpad_multiply:
            return VK_MULTIPLY;
        case Key::numpad_add:
            return VK_ADD;
        case Key::numpad_subtract:
            return VK_SUBTRACT;
        case Key::numpad_decimal:
            return VK_DECIMAL;
        case Key::numpad_divide:
            return VK_DIVIDE;
        default:
            return 0;
    }
}

MouseButton DisplayBridge::button(display::MouseButton b) {
    switch (b) {
        case display::MouseButton::right:
            return MouseButton::right;
        case display::MouseButton::middle:
            return MouseButton::middle;
        // Leaves the switch for the final return, so left is also the answer for a value outside
        // the enum.
        case display::MouseButton::left:
            break;
    }
    return MouseButton::left;
}

display::Picture DisplayBridge::picture(const IconImage& image) {
    display::Picture p;
    p.width = image.width;
    p.height = image.height;
    p.hotspot_x = image.hotspot_x;
    p.hotspot_y = image.hotspot_y;
    p.and_mask = image.and_mask;
    p.xor_color = image.xor_color;
    return p;
}

std::shared_ptr<const display::Picture> DisplayBridge::program_icon(Session& s,
                                                                    HINSTANCE instance) {
    // The program's icon is the one its window classes show; a program with none has the
    // system's application icon.
    const HINSTANCE module = module_of(s, instance);
    // Slot 0 of icons_ holds the system's application icon. A null module and the modules without
    // an icon of their own share it.
    const WORD key = module ? WORD(module) : WORD(0);
    if (auto it = icons_.find(key); it != icons_.end()) return it->second;
    HICON icon;
    if (module) {
        // The first class of the module that has an icon decides; later ones are not looked at.
        for (const auto& c : s.user().classes) {
            if (c->module == module && c->wc.hIcon) {
                icon = c->wc.hIcon;
                break;
            }
        }
    }
    const bool own = icon != HICON();
    if (!own) {
        // The lookup above used the module's own key, so a module without an icon misses there
        // each time and finds the shared picture here. LoadIcon is reached only while slot 0 is
        // still empty.
        if (auto it = icons_.find(0); it != icons_.end()) return it->second;
        icon = LoadIcon(HINSTANCE(), IDI_APPLICATION);
    }
    // A failure is not stored, so the next call searches again.
    const IconImage* image = find_icon_image(s, icon);
    if (!image) return nullptr;
    auto p = std::make_shared<const display::Picture>(picture(*image));
    icons_[own ? key : WORD(0)] = p;  // a program that registers an icon later still gets it
    return p;
}

// Needs a live window, since the result of find is dereferenced unchecked; sync_surfaces tests the
// handle before it calls. The info is built afresh each time, so that it can be compared with the
// one in told_.
display::SurfaceInfo DisplayBridge::describe(Session& s, HWND hwnd) {
    UserState& user = s.user();
    const Window& w = *user.find(hwnd);
    display::SurfaceInfo info;
    info.id = surface_of(hwnd);
    info.kind = w.cls && w.cls->name == kPopupMenuClass ? display::SurfaceKind::popup_menu
                                                        : display::SurfaceKind::window;
    // This rectangle includes the screen's origin: show subtracts the origin to reach the pixels,
    // and on_screen adds this corner to an event's position.
    info.rect = to_display(window_box(user, w));
    // The owner as a surface: the top-level window it lies in, none when that is the desktop.
    const Window* o = user.find(w.owner);
    while (o && o->handle != user.desktop && (o->style & WS_CHILD)) o = user.find(o->parent);
    // A dialog owned by a button inside a frame window gets the frame as its owner, because the
    // walk climbs from each child to its parent. When the walk ends at null or at the desktop,
    // info.owner keeps its default.
    if (o && o->handle != user.desktop) info.owner = surface_of(o->handle);
    info.title = desktop_from_code_page(s, w.text);
    // The program: the window's module, else (a menu the system opens for a program) that of
    // the task whose window it is; named without ".EXE".
    HINSTANCE module = module_of(s, w.instance);
    if (!module && w.task && w.task->module) module = w.task->module->handle;
    for (const auto& m : s.tasks().modules) {
        if (module && m->handle == module) info.program = m->name;
    }
    // The size test comes first so that the pointer cannot start before the string, and a module
    // named just ".EXE" keeps its name. "SOL.EXE" has 7 characters, is compared from the fourth
    // and is cut to "SOL".
    if (info.program.size() > 4 &&
        strcasecmp(info.program.c_str() + info.program.size() - 4, ".EXE") == 0)
        info.program.resize(info.program.size() - 4);
    info.icon = program_icon(s, module);
    info.visible = is_visible(user, &w);
    return info;
}

// Sends the backend the difference between told_ and the windows of now: surfaces that are gone,
// then new and changed ones in the order of their ids, then the stacking. Without a desktop window
// it returns early and leaves told_ and stacking_ as they were.
void DisplayBridge::sync_surfaces(Session& s) {
    UserState& user = s.user();
    const Window* desktop = user.find(user.desktop);
    if (!desktop) return;
    std::map<display::SurfaceId, display::SurfaceInfo> now;
    // The map is sorted by id and loses the stacking, so the order from top to bottom is kept
    // separately.
    std::vector<display::SurfaceId> order;
    for (HWND h : desktop->children) {  // the top one first
        const Window* w = user.find(h);
        if (!w || (w->style & WS_CHILD)) continue;  // a child is part of the desktop
        display::SurfaceInfo info = describe(s, h);
        order.push_back(info.id);
        now.emplace(info.id, std::move(info));
    }
    for (const auto& [id, old] : told_) {
        if (!now.contains(id)) backend_.surface_destroyed(id);
    }
    for (const auto& [id, info] : now) {
        auto it = told_.find(id);
        // A new surface's visibility travels in its info, so no surface_shown follows for one that
        // starts visible.
        if (it == told_.end()) {
            backend_.surface_created(info);
            continue;
        }
        // This copy takes over the new visibility before the comparison, which keeps showing and
        // hiding out of surface_changed. A window that is only hidden gives surface_hidden alone;
        // one that moved and appeared gives surface_changed, then surface_shown.
        display::SurfaceInfo old = it->second;
        const bool shown = !old.visible && info.visible, hidden = old.visible && !info.visible;
        old.visible = info.visible;
        if (!(old == info)) backend_.surface_changed(info);
        if (shown) backend_.surface_shown(id);
        if (hidden) backend_.surface_hidden(id);
    }
    // Comes after the loops, so the order names no surface the backend has not been told of.
    if (order != stacking_) backend_.surfaces_restacked(order);
    // Replaced only now, since the loops above read the old state. Both must change together: show
    // looks up each id of stacking_ with told_.at, which throws when the id is missing.
    told_ = std::move(now);
    stacking_ = std::move(order);
}

// A null `again` shows only what was drawn; an empty box adds the whole screen, and any other box
// adds that part, in coordinates relative to the screen's top left.
void DisplayBridge::show(Session& s, const display::Box* again) {
    const Surface& screen = w16::screen(s);
    const POINT at = screen_origin(s);
    const display::Box place{at.x, at.y, at.x + screen.width, at.y + screen.height};
    // Stays in scope to the end of the function because `again` may be made to point to it.
    const display::Box all{};
    // True on the first call and whenever the screen moved or changed size. The whole screen is
    // then shown, whatever part the caller asked for.
    if (!screen_ || !(*screen_ == place)) {
        screen_ = place;
        backend_.screen_placed(place);
        again = &all;
    }
    // The surfaces go first, so that the backend knows an id before present_surface uses it.
    sync_surfaces(s);
    Region dirty = take_dirty(s);
    const Box whole{0, 0, screen.width, screen.height};
    if (again) {
        Region part(again->empty() ? whole
                                   : Box{again->left, again->top, again->right, again->bottom});
        // Keeps a caller's box from reaching outside the pixel buffer.
        part.intersect(whole);
        dirty.unite(part);
    }
    // Changes to surfaces have been sent by now; only pixels and coverage are skipped.
    if (dirty.empty()) return;
    const std::vector<display::Box> boxes = to_display(dirty.boxes());
    const display::PixelView view{screen.pixels().data(), screen.width, screen.height,
                                  screen.width};
    backend_.present(view, boxes);
    if (backend_.shows_surfaces()) {
        // Each shown surface's part of what changed, in its own coordinates; its pixels are
        // its part of the screen.
        for (display::SurfaceId id : stacking_) {
            const display::SurfaceInfo& info = told_.at(id);
            if (!info.visible) continue;
            // Relative to the screen's top left, and negative for a window that hangs over the
            // left or top edge: with the screen at x = 200, a window at 190 has r.left = -10.
            const display::Box r{info.rect.left - at.x, info.rect.top - at.y,
                                 info.rect.right - at.x, info.rect.bottom - at.y};
            // A copy, because the full dirty region is needed again for the next surface. It is
            // cut to the surface and to the screen, as nothing beyond the screen has pixels.
            Region part = dirty;
            part.intersect(Box{std::max(r.left, 0), std::max(r.top, 0),
                               std::min(r.right, screen.width), std::min(r.bottom, screen.height)});
            if (part.empty()) continue;
            // From screen to surface coordinates: with r.left = -10, a change at screen x 0 lies
            // at surface x 10.
            part.offset(-r.left, -r.top);
            const int l = std::max(r.left, 0), t = std::max(r.top, 0);
            // Points into the screen's own buffer, so the row step stays screen.width although the
            // view is narrower. With l = 100, t = 50 and a width of 640, it starts at pixel 50 *
            // 640 + 100 = 32100.
            display::PixelView mine{
                screen.pixels().data() + static_cast<size_t>(t) * screen.width + l,
                std::min(r.right, screen.width) - l, std::min(r.bottom, screen.height) - t,
                screen.width};
            // The two offsets say where the view begins within the surface: for r.left = -10, l is
            // 0 and the first column of the view is surface column 10.
            backend_.present_surface(id, mine, l - r.left, t - r.top, to_display(part.boxes()));
        }
    }
    Coverage& cover = desktop_coverage(s);
    if (!cover.kept()) return;
    const display::CoverageView bits{cover.bits(), cover.width(), cover.height(),
                                     cover.words_per_row()};
    backend_.desktop_covered(bits, to_display(cover.input().boxes()), boxes);
}

void DisplayBridge::present(Session& session) {
    show(session, nullptr);
}

// The pointer is not null even when `part` is empty, and that is how show tells a full repaint
// from a plain present.
void DisplayBridge::present_all(Session& session, const display::Box& part) {
    show(session, &part);
}

DisplayBridge::Cursor DisplayBridge::cursor(Session& s) {
    InputState& in = input_state(s);
    Cursor c;
    // A null cursor hides the pointer only when cursor_set is true; before that it stays visible
    // without a picture. A negative show_count hides it in either case.
    c.visible = in.show_count >= 0 && (in.cursor || !in.cursor_set);
    if (const IconImage* img = in.cursor ? find_icon_image(s, in.cursor) : nullptr)
        c.picture = picture(*img);
    return c;
}

// Adds the corner from told_, the one the backend knows, not the window's current one. A click at
// (5, 7) in a surface told to be at (300, 200) gives (305, 207); an id that is not in told_ leaves
// the position unchanged.
POINT DisplayBridge::on_screen(const display::Event& e) const {
    int x = e.x, y = e.y;
    if (auto it = told_.find(e.surface); it != told_.end()) {
        x += it->second.rect.left;
        y += it->second.rect.top;
    } else if (e.surface == display::kDesktopSurface && screen_) {
        x += screen_->left;
        y += screen_->top;
    }
    return POINT{static_cast<INT>(x), static_cast<INT>(y)};
}

void DisplayBridge::deliver(Session& s, const display::Event& e) {
    using Kind = display::Event::Kind;
    const DWORD now = host_clock_ ? host_ms() : static_cast<DWORD>(s.now_ms());
    // A request about a surface: its window, while it lives.
    HWND hwnd;
    // told_ may still list a window that was destroyed since the last present. The handle then
    // becomes null, and the close, move and focus cases below do nothing.
    if (e.surface != display::kDesktopSurface && told_.contains(e.surface)) {
        hwnd = HWND(static_cast<WORD>(e.surface));
        if (!s.user().find(hwnd)) hwnd = HWND();
    }
    // Done before the switch, so the keys are already held when the event itself is delivered. An
    // event without modifiers leaves them alone.
    if (e.modifiers) {
        // The modifiers as the event saw them, for GetKeyState, the MK_ flags and whether a key
        // is a system key.
        hold_key(s, VK_SHIFT, e.modifiers->shift);
        hold_key(s, VK_CONTROL, e.modifiers->control);
        hold_key(s, VK_MENU, e.modifiers->alt);
    }
    switch (e.kind) {
        case Kind::mouse_move:
            deliver_mouse_move(s, on_screen(e), now);
            break;
        case Kind::button_down:
        case Kind::button_up:
            deliver_mouse_button(s, button(e.button), e.kind == Kind::button_down, on_screen(e),
                                 now);
            break;
        case Kind::key_down:
        case Kind::key_up:
            if (UINT vk = vkey(e.key))
                deliver_key(s, vk, e.kind == Kind::key_down, now, e.text_follows);
            break;
        case Kind::text:
            deliver_text(s, e.text, now);
            break;
        // Posted rather than sent, so the window's program meets it in its own message loop and
        // can still ask the user or refuse.
        case Kind::close_request:
            // As the window's system menu closes it.
            if (hwnd) post(s, hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
            break;
        case Kind::moved: {
            // A window handle that is not null also means told_ holds the id, which the told_.at
            // below relies on.
            if (!hwnd) break;
            UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
            // An event without a positive width and height is a move only.
            if (e.width <= 0 || e.height <= 0) flags |= SWP_NOSIZE;
            // What the backend did is known to it; what the window makes of the move (a program
            // may keep it from moving) goes back to it at the next present.
            display::SurfaceInfo& told = told_.at(e.surface);
            // The old size is read before the assignment: {10, 10, 110, 60} moved to (30, 20)
            // without a size becomes {30, 20, 130, 70}. sync_surfaces then finds no difference if
            // the window accepts the move.
            told.rect = {e.x, e.y, e.x + (flags & SWP_NOSIZE ? told.rect.width() : e.width),
                         e.y + (flags & SWP_NOSIZE ? told.rect.height() : e.height)};
            SetWindowPos(hwnd, HWND(), static_cast<INT>(e.x), static_cast<INT>(e.y),
                         static_cast<INT>(e.width), static_cast<INT>(e.height), flags);
            break;
        }
        case Kind::focus_in:
            // A disabled window, such as one behind a modal dialog, is not activated.
            if (hwnd && IsWindowEnabled(hwnd)) activate_window(hwnd, WA_ACTIVE);
            break;
        // The test against the active window matters when focus_in for another surface came first:
        // the late focus_out then leaves the newly active window alone.
        case Kind::focus_out:
            // The keyboard went to another program: nothing of the session is active.
            if (hwnd && active_window() == hwnd) activate_window(HWND(), WA_INACTIVE);
            break;
        // Named one by one instead of under a default, so a compiler that warns about unhandled
        // enumerators points here when a kind is added.
        case Kind::quit:
        case Kind::repaint:
        case Kind::monitors_changed:
            break;
    }
}

}  // namespace w16
