// The X11 desktop backend: the session's screen is the X screen. The desktop surface is one X
// window over the real desktop, shaped to the pixels that the memos and the strip drew, so that
// everything else (the gaps between a memo's letters too) is the real desktop, seen as if the
// session were not there: the root, a file manager's desktop, a compositor's picture. Its
// pointer input is an InputOnly window stacked right above it and shaped to the boxes drawn in,
// so a click between a memo's letters is still the memo's, and one beside it is what is below.
// The screen's pixels are shared with the X server where it can (MIT-SHM), so showing a change
// copies nothing on this side. Every other surface is an X window of its own: dialogs managed
// by the window manager (with no decoration of its own: the picture carries its frame), popup
// menus override-redirect with the pointer and the keyboard grabbed.
#include <poll.h>
#include <time.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <xcb/randr.h>
#include <xcb/shape.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "display/backend.h"
#include "display/monitor_layout.h"

namespace w16::display {

namespace {

enum Atom : int {
    kWmProtocols,
    kWmDeleteWindow,
    kWmState,
    kUtf8String,
    kNetWmName,
    kNetWmIcon,
    kNetWmPid,
    kNetWmWindowType,
    kNetWmWindowTypeDesktop,
    kNetWmWindowTypeNormal,
    kNetWmWindowTypeDialog,
    kNetWmWindowTypePopupMenu,
    kNetWmState,
    kNetWmStateBelow,
    kNetWmStateFullscreen,
    kNetWmFullscreenMonitors,
    kNetWmStateSticky,
    kNetWmStateSkipTaskbar,
    kNetWmStateSkipPager,
    kNetWmDesktop,
    kNetSupportingWmCheck,
    kNetClientList,
    kNetSupported,
    kNetActiveWindow,
    kNetWmUserTime,
    kMotifWmHints,
    kW16Session,
    kClipboard,
    kTargets,
    kText,
    kIncr,
    kW16Clip,
    kAtomCount
};

constexpr std::array<const char*, kAtomCount> kAtomNames = {
    "WM_PROTOCOLS",
    "WM_DELETE_WINDOW",
    "WM_STATE",
    "UTF8_STRING",
    "_NET_WM_NAME",
    "_NET_WM_ICON",
    "_NET_WM_PID",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_DESKTOP",
    "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_WINDOW_TYPE_DIALOG",
    "_NET_WM_WINDOW_TYPE_POPUP_MENU",
    "_NET_WM_STATE",
    "_NET_WM_STATE_BELOW",
    "_NET_WM_STATE_FULLSCREEN",
    "_NET_WM_FULLSCREEN_MONITORS",
    "_NET_WM_STATE_STICKY",
    "_NET_WM_STATE_SKIP_TASKBAR",
    "_NET_WM_STATE_SKIP_PAGER",
    "_NET_WM_DESKTOP",
    "_NET_SUPPORTING_WM_CHECK",
    "_NET_CLIENT_LIST",
    "_NET_SUPPORTED",
    "_NET_ACTIVE_WINDOW",
    "_NET_WM_USER_TIME",
    "_MOTIF_WM_HINTS",
    "_W16_SESSION",
    "CLIPBOARD",
    "TARGETS",
    "TEXT",
    "INCR",
    "_W16_CLIP",
};

// X keysyms of the keys the contract names.
Key key_from_keysym(xcb_keysym_t k) {
    if (k >= 'a' && k <= 'z') return static_cast<Key>('A' + (k - 'a'));
    if (k >= 'A' && k <= 'Z') return static_cast<Key>(k);
    if (k >= '0' && k <= '9') return static_cast<Key>(k);
    auto after = [](Key first, unsigned n) {
        return static_cast<Key>(static_cast<std::uint16_t>(first) + n);
    };
    if (k >= 0xffbe && k <= 0xffc9) return after(Key::f1, k - 0xffbe);       // F1..F12
    if (k >= 0xffb0 && k <= 0xffb9) return after(Key::numpad0, k - 0xffb0);  // KP_0..KP_9
    switch (k) {
        case 0xff08:
            return Key::back;
        case 0xff09:
        case 0xfe20:  // ISO_Left_Tab (Shift+Tab)
            return Key::tab;
        case 0xff0d:
        case 0xff8d:
            return Key::enter;
        case 0xff1b:
            return Key::escape;
        case 0x20:
            return Key::space;
        case 0xffff:
            return Key::del;
        case 0xff63:
            return Key::insert;
        case 0xff50:
            return Key::home;
        case 0xff57:
            return Key::end;
        case 0xff55:
            return Key::page_up;
        case 0xff56:
            return Key::page_down;
        case 0xff51:
            return Key::left;
        case 0xff53:
            return Key::right;
        case 0xff52:
            return Key::up;
        case 0xff54:
            return Key::down;
        case 0xffe1:
        case 0xffe2:
            return Key::shift;
        case 0xffe3:
        case 0xffe4:
            return Key::control;
        case 0xffe9:
        case 0xffea:
            return Key::alt;
        case 0xffe5:
            return Key::caps_lock;
        case 0xffaa:
            return Key::numpad_multiply;
        case 0xffab:
            return Key::numpad_add;
        case 0xffad:
            return Key::numpad_subtract;
        case 0xffae:
            return Key::numpad_decimal;
        case 0xffaf:
            return Key::numpad_divide;
        default:
            return Key::none;
    }
}

// The character a keysym types: Latin-1 keysyms are their code point, Unicode keysyms carry it.
char32_t char_of_keysym(xcb_keysym_t k) {
    if ((k >= 0x20 && k <= 0x7e) || (k >= 0xa0 && k <= 0xff)) return k;
    if ((k & 0xff000000u) == 0x01000000u) return k & 0x00ffffffu;
    if (k >= 0xffaa && k <= 0xffb9) return k - 0xff80;  // the keypad's characters
    return 0;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xc0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xe0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x110000) {
        out += static_cast<char>(0xf0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
}

bool same(const std::vector<xcb_rectangle_t>& a, const std::vector<xcb_rectangle_t>& b) {
    // Empty vectors may hold no storage at all, which memcmp must not be given.
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(xcb_rectangle_t)) == 0);
}

std::vector<xcb_rectangle_t> rectangles(std::span<const Box> boxes) {
    std::vector<xcb_rectangle_t> out;
    out.reserve(boxes.size());
    for (const Box& b : boxes) {
        if (b.empty()) continue;
        out.push_back({static_cast<int16_t>(b.left), static_cast<int16_t>(b.top),
                       static_cast<uint16_t>(b.width()), static_cast<uint16_t>(b.height())});
    }
    return out;
}

// How the desktop window keeps under every other window (desktop.md): the window manager's
// desktop type, below the other windows beside another desktop manager, or out of any window
// manager's hands where none would keep it below.
enum class Way { desktop_type, keep_below, override_redirect };

const char* way_name(Way w) {
    switch (w) {
        case Way::desktop_type:
            return "a DESKTOP-type window";
        case Way::keep_below:
            return "a keep-below window beside the desktop manager";
        case Way::override_redirect:
            return "an override-redirect window at the bottom";
    }
    return "";
}

struct XSurface {
    xcb_window_t window = 0;
    SurfaceInfo info;
    bool mapped = false;
};

class X11 final : public Backend {
  public:
    ~X11() override {
        if (c_) {
            if (grabbed_) ungrab();
            for (auto& [id, s] : surfaces_) xcb_destroy_window(c_, s.window);
            if (shm_seg_) xcb_shm_detach(c_, shm_seg_);
            if (input_) xcb_destroy_window(c_, input_);
            if (desktop_) xcb_destroy_window(c_, desktop_);
            if (holder_) xcb_destroy_window(c_, holder_);
            if (cursor_) xcb_free_cursor(c_, cursor_);
            xcb_flush(c_);
            if (keysyms_) xcb_key_symbols_free(keysyms_);
            xcb_disconnect(c_);
        }
        if (shm_addr_) shmdt(shm_addr_);
        for (xcb_generic_event_t* e : held_) std::free(e);
        if (wake_fd_ >= 0) close(wake_fd_);
        if (remap_fd_ >= 0) close(remap_fd_);
        if (input_fd_ >= 0) close(input_fd_);
    }

    bool open(std::string_view session, int* width, int* height, std::string* error) {
        int screen_number = 0;
        c_ = xcb_connect(nullptr, &screen_number);
        const char* display = std::getenv("DISPLAY");
        display_ = display ? display : "";
        if (xcb_connection_has_error(c_)) {
            *error = "the X display '" + display_ + "' does not answer";
            return false;
        }
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c_));
        for (int i = 0; i < screen_number && it.rem; ++i) xcb_screen_next(&it);
        screen_ = it.data;
        screen_number_ = screen_number;
        root_ = screen_->root;
        if (screen_->root_depth != 24 && screen_->root_depth != 32) {
            *error = "the X display '" + display_ + "' has a depth of " +
                     std::to_string(screen_->root_depth) + " bits; 24 are needed";
            return false;
        }
        intern_atoms();
        if (!hold_display(session, error)) return false;
        // The session's loop sleeps on the connection, the wake (for events that a round trip
        // of ours read off the connection before the loop saw them) and the timer that asks
        // for the desktop's map again (see ask_map).
        wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        remap_fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
        input_fd_ = epoll_create1(EPOLL_CLOEXEC);
        for (int fd : {xcb_get_file_descriptor(c_), wake_fd_, remap_fd_}) {
            epoll_event ev{};
            ev.events = EPOLLIN;
            ev.data.fd = fd;
            epoll_ctl(input_fd_, EPOLL_CTL_ADD, fd, &ev);
        }
        keysyms_ = xcb_key_symbols_alloc(c_);
        // The desktop window covers the monitors, from the leftmost and topmost one.
        watch_monitors();
        place_ = layout_.screen;
        width_ = place_.width();
        height_ = place_.height();
        open_shm();
        // The root's changes (a window manager or desktop manager coming) and its windows'
        // stacking (which the desktop's pointer window follows).
        const uint32_t root_mask =
            XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &root_mask);
        gc_ = xcb_generate_id(c_);
        xcb_create_gc(c_, gc_, root_, 0, nullptr);
        watch_desktop_manager();
        make_desktop();
        xcb_flush(c_);
        hold_queued();
        *width = width_;
        *height = height_;
        return true;
    }

    std::string_view name() const override { return "x11"; }
    bool shows_surfaces() const override { return true; }

    void surface_created(const SurfaceInfo& info) override {
        XSurface& s = surfaces_[info.id];
        s.info = info;
        const bool popup = info.kind == SurfaceKind::popup_menu;
        s.window = xcb_generate_id(c_);
        const uint32_t mask = XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK;
        const uint32_t values[] = {XCB_NONE, popup ? 1u : 0u, kInputMask | kSurfaceMask};
        const Box r = on_root(clamp_size(info.rect));
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, s.window, root_, static_cast<int16_t>(r.left),
                          static_cast<int16_t>(r.top), static_cast<uint16_t>(r.width()),
                          static_cast<uint16_t>(r.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen_->root_visual, mask, values);
        describe(s, true);
        if (cursor_) set_cursor(s.window);
        if (info.visible) surface_shown(info.id);
    }

    void surface_changed(const SurfaceInfo& info) override {
        auto it = surfaces_.find(info.id);
        if (it == surfaces_.end()) return surface_created(info);
        XSurface& s = it->second;
        const Box was = s.info.rect;
        s.info = info;
        if (!(was == info.rect)) {
            const Box r = on_root(clamp_size(info.rect));
            const uint32_t v[] = {static_cast<uint32_t>(r.left), static_cast<uint32_t>(r.top),
                                  static_cast<uint32_t>(r.width()),
                                  static_cast<uint32_t>(r.height())};
            xcb_configure_window(c_, s.window,
                                 XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y |
                                     XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                                 v);
            size_hints(s);
        }
        describe(s, false);
    }

    void surface_shown(SurfaceId id) override {
        auto it = surfaces_.find(id);
        if (it == surfaces_.end() || it->second.mapped) return;
        XSurface& s = it->second;
        s.mapped = true;
        s.info.visible = true;
        // A window that comes up because of the user's last press, as a window manager that
        // holds back windows nobody asked for (focus-stealing prevention) tells.
        if (s.info.kind == SurfaceKind::window) note_user_time(s.window);
        xcb_map_window(c_, s.window);
        if (s.info.kind == SurfaceKind::popup_menu) {
            const uint32_t above = XCB_STACK_MODE_ABOVE;
            xcb_configure_window(c_, s.window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
            grab(s.window);
            hold_queued();
        }
    }

    void surface_hidden(SurfaceId id) override {
        auto it = surfaces_.find(id);
        if (it == surfaces_.end() || !it->second.mapped) return;
        it->second.mapped = false;
        it->second.info.visible = false;
        if (grabbed_ == it->second.window) ungrab();
        xcb_unmap_window(c_, it->second.window);
    }

    void surface_destroyed(SurfaceId id) override {
        auto it = surfaces_.find(id);
        if (it == surfaces_.end()) return;
        if (grabbed_ == it->second.window) ungrab();
        xcb_destroy_window(c_, it->second.window);
        surfaces_.erase(it);
    }

    // The screen's pixels in a segment shared with the server: a put from it is the server's
    // only copy. Made again for a new size, the old one given up once the server has read it.
    std::uint32_t* screen_memory(int width, int height) override {
        if (!shm_usable_ || width <= 0 || height <= 0) return nullptr;
        wait_for_server();
        drop_shm();
        const int id =
            shmget(IPC_PRIVATE, static_cast<size_t>(width) * height * 4, IPC_CREAT | 0600);
        if (id < 0) return nullptr;
        void* addr = shmat(id, nullptr, 0);
        if (addr != reinterpret_cast<void*>(-1)) {
            shm_seg_ = xcb_generate_id(c_);
            xcb_generic_error_t* err =
                xcb_request_check(c_, xcb_shm_attach_checked(c_, shm_seg_, id, 0));
            if (err) {
                std::free(err);
                shmdt(addr);
                shm_seg_ = 0;
            } else {
                shm_addr_ = static_cast<std::uint32_t*>(addr);
                shm_width_ = width;
                shm_height_ = height;
            }
        }
        shmctl(id, IPC_RMID, nullptr);  // goes when both sides let go of it
        wake();  // for events the check read (this may run beside a pump: they stay in xcb)
        return shm_addr_;
    }

    void present(const PixelView& screen, std::span<const Box> dirty) override {
        // Shown once the coverage that goes with it has come: the host tells it right after,
        // with the screen's pixels unchanged in between (desktop_covered).
        (void)dirty;
        picture_ = screen;
    }

    void desktop_covered(const CoverageView& cover, std::span<const Box> input,
                         std::span<const Box> changed) override {
        // The desktop window's shape is the covered pixels, followed inside the changed boxes;
        // the pointer window's is the boxes drawn in. Every shape change goes before the first
        // put, so that the exposures it makes are known to be drawn over by this present.
        if (!picture_.pixels) return;
        std::vector<xcb_rectangle_t> boxes = rectangles(input);
        if (!same(boxes, shape_)) {
            shape_ = std::move(boxes);
            xcb_shape_rectangles(c_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT,
                                 XCB_CLIP_ORDERING_UNSORTED, input_, 0, 0,
                                 static_cast<uint32_t>(shape_.size()), shape_.data());
        }
        const int w = std::min({width_, cover.width, picture_.width});
        const int h = std::min({height_, cover.height, picture_.height});
        pieces_.clear();
        if (reshape_all_) {
            reshape_all_ = false;
            pieces_.push_back({0, 0, w, h});
        } else {
            for (const Box& c : changed) {
                const Box piece{std::max(c.left, 0), std::max(c.top, 0), std::min(c.right, w),
                                std::min(c.bottom, h)};
                if (!piece.empty()) pieces_.push_back(piece);
            }
        }
        for (const Box& p : pieces_) {
            const xcb_rectangle_t r{static_cast<int16_t>(p.left), static_cast<int16_t>(p.top),
                                    static_cast<uint16_t>(p.width()),
                                    static_cast<uint16_t>(p.height())};
            covered_runs(p, cover);
            // A box covered whole is only added: what it held before does not matter.
            const bool whole = runs_.size() == 1 && runs_[0].x == r.x && runs_[0].y == r.y &&
                               runs_[0].width == r.width && runs_[0].height == r.height;
            if (!whole)
                xcb_shape_rectangles(c_, XCB_SHAPE_SO_SUBTRACT, XCB_SHAPE_SK_BOUNDING,
                                     XCB_CLIP_ORDERING_UNSORTED, desktop_, 0, 0, 1, &r);
            if (!runs_.empty())
                xcb_shape_rectangles(c_, XCB_SHAPE_SO_UNION, XCB_SHAPE_SK_BOUNDING,
                                     XCB_CLIP_ORDERING_YX_BANDED, desktop_, 0, 0,
                                     static_cast<uint32_t>(runs_.size()), runs_.data());
        }
        covered_once_ = true;
        if (!mapped_ && shown_) map_desktop();
        if (mapped_) {
            shown_from_ = 0;
            shown_boxes_.assign(changed.begin(), changed.end());
            // The server clips each put to the shape: only the covered pixels are drawn.
            for (const Box& p : pieces_) put_desktop(p, gc_);
        }
        // The session draws on the shared pixels again once this returns. The round trip's
        // request goes out in one write with the pieces: the server answers it with the Expose
        // events of the new shape, instead of sending those on their own first.
        if (shm_pending_)
            wait_for_server();
        else
            xcb_flush(c_);
        hold_queued();
    }

    void present_surface(SurfaceId id, const PixelView& pixels, int x, int y,
                         std::span<const Box> dirty) override {
        auto it = surfaces_.find(id);
        if (it == surfaces_.end()) return;
        for (const Box& b : dirty) {
            const int l = std::max(b.left, x), t = std::max(b.top, y);
            const int r = std::min(b.right, x + pixels.width);
            const int bt = std::min(b.bottom, y + pixels.height);
            if (r <= l || bt <= t) continue;
            scratch_.resize(static_cast<size_t>(r - l) * (bt - t));
            for (int row = t; row < bt; ++row)
                std::memcpy(&scratch_[static_cast<size_t>(row - t) * (r - l)],
                            pixels.pixels + static_cast<size_t>(row - y) * pixels.stride + (l - x),
                            static_cast<size_t>(r - l) * 4);
            put_rows(it->second.window, gc_, scratch_.data(), r - l, l, t, r - l, bt - t);
        }
        xcb_flush(c_);
    }

    void show() override {
        shown_ = true;
        if (covered_once_ && !mapped_) {
            // What was presented before is not on the window: it is asked for again.
            map_desktop();
            Event again;
            again.kind = Event::Kind::repaint;
            pending_.push_back(again);
            wake();
        }
        xcb_flush(c_);
    }

    void show_cursor(const Picture* picture, bool visible) override {
        xcb_cursor_t made = XCB_NONE;
        if (!visible || (picture && picture->width > 0 && picture->height > 0))
            made = make_cursor(visible ? picture : nullptr);
        if (cursor_) xcb_free_cursor(c_, cursor_);
        cursor_ = made;
        set_cursor(desktop_);
        set_cursor(input_);
        for (auto& [id, s] : surfaces_) set_cursor(s.window);
        xcb_flush(c_);
    }

    void warp_pointer(int x, int y) override {
        xcb_warp_pointer(c_, XCB_NONE, root_, 0, 0, 0, 0,
                         static_cast<int16_t>(x + layout_.origin_x),
                         static_cast<int16_t>(y + layout_.origin_y));
        xcb_flush(c_);
    }

    void pump(std::vector<Event>& out, int timeout_ms) override {
        if (timeout_ms > 0 && held_.empty()) {
            pollfd fds[3] = {{xcb_get_file_descriptor(c_), POLLIN, 0},
                             {wake_fd_, POLLIN, 0},
                             {remap_fd_, POLLIN, 0}};
            ::poll(fds, 3, timeout_ms);
        }
        std::uint64_t n;
        (void)!read(wake_fd_, &n, sizeof n);
        out.insert(out.end(), pending_.begin(), pending_.end());
        pending_.clear();
        std::vector<xcb_generic_event_t*> held = std::move(held_);
        held_.clear();
        for (xcb_generic_event_t* e : held) {
            translate(e, out);
            std::free(e);
        }
        while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
            translate(e, out);
            std::free(e);
        }
        if (!serving_.empty()) end_servings();
        if (read(remap_fd_, &n, sizeof n) == sizeof n) {
            if (withdrawing_)
                withdrawn();  // no window manager said so in time: there is none that cares
            else if (mapped_ && !on_screen_)
                ask_map(std::min(remap_ms_ * 2, kRemapLongestMs));
        }
        if (xcb_connection_has_error(c_) && !lost_) {
            lost_ = true;
            Event q;
            q.kind = Event::Kind::quit;
            out.push_back(q);
        }
        xcb_flush(c_);
    }

    void wake() override {
        const std::uint64_t one = 1;
        (void)!write(wake_fd_, &one, sizeof one);
    }

    int input_descriptor() const override { return input_fd_; }

    std::vector<Monitor> monitors() const override { return layout_.monitors; }

    void screen_placed(const Box& screen) override {
        if (screen == place_) return;
        place_ = screen;
        place_desktop();
    }

    // The CLIPBOARD selection: its owner is asked for UTF-8 text into a property of ours; what
    // the session copies is served from here while it owns it.
    bool has_clipboard() const override { return true; }

    std::optional<std::string> clipboard_text() override {
        const xcb_window_t owner = selection_owner(atoms_[kClipboard]);
        if (owner == XCB_NONE) return std::string();
        if (owner == holder_) return clip_ ? clip_->substr(0, kClipboardLimit) : std::string();
        xcb_delete_property(c_, holder_, atoms_[kW16Clip]);
        xcb_convert_selection(c_, holder_, atoms_[kClipboard], atoms_[kUtf8String],
                              atoms_[kW16Clip], XCB_CURRENT_TIME);
        xcb_flush(c_);
        // The answer, within a second; other events wait for the next pump.
        bool converted = false;
        const bool answered = await(kClipboardAnswerMs, [&](xcb_generic_event_t* e) {
            if ((e->response_type & 0x7f) != XCB_SELECTION_NOTIFY) return false;
            auto* n = reinterpret_cast<xcb_selection_notify_event_t*>(e);
            if (n->requestor != holder_ || n->selection != atoms_[kClipboard]) return false;
            converted = n->property != XCB_NONE;
            return true;
        });
        if (!answered) return std::nullopt;
        if (!converted) return std::string();  // no text in it
        std::string text;
        xcb_atom_t type = XCB_NONE;
        if (!take_chunk(&text, &type)) return std::string();
        if (type != atoms_[kIncr]) return text;
        return read_incrementally();
    }

    void set_clipboard_text(std::string_view utf8) override {
        clip_ = std::make_shared<const std::string>(utf8);
        xcb_set_selection_owner(c_, holder_, atoms_[kClipboard], XCB_CURRENT_TIME);
        xcb_flush(c_);
    }

  private:
    // How long the clipboard's owner may take to answer, each step of a text it hands over in
    // parts, and all of them; and how long a requestor may leave a part of ours unread.
    static constexpr int kClipboardAnswerMs = 1000, kClipboardStepMs = 1000;
    static constexpr int kClipboardMostMs = 5000;
    static constexpr int kServeStallMs = 5000;
    // Transfers to other clients that may run at once.
    static constexpr size_t kServingMost = 8;

    static std::int64_t now_ms() {
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
    }

    // Waits up to `ms` for an event that `wanted` takes (returns true for); the others wait for
    // the next pump. False when none came in time, or the connection broke.
    template <class Wanted>
    bool await(int ms, Wanted wanted) {
        const std::int64_t end = now_ms() + ms;
        const int fd = xcb_get_file_descriptor(c_);
        bool got = false;
        while (!got && !xcb_connection_has_error(c_)) {
            xcb_generic_event_t* e = xcb_poll_for_event(c_);
            if (!e) {
                const std::int64_t left = end - now_ms();
                if (left <= 0) break;
                pollfd p{fd, POLLIN, 0};
                ::poll(&p, 1, static_cast<int>(left));
                continue;
            }
            if (wanted(e)) {
                got = true;
                std::free(e);
            } else {
                held_.push_back(e);
            }
        }
        if (!held_.empty()) wake();
        return got;
    }

    // Takes the clipboard property off our window: what of it fits the limit is appended to
    // `text` (the rest is dropped) and its type put in `type`. False when it is not text.
    bool take_chunk(std::string* text, xcb_atom_t* type) {
        const size_t room = kClipboardLimit - std::min(text->size(), kClipboardLimit);
        xcb_get_property_reply_t* r = xcb_get_property_reply(
            c_,
            xcb_get_property(c_, 1, holder_, atoms_[kW16Clip], XCB_GET_PROPERTY_TYPE_ANY, 0,
                             static_cast<uint32_t>((room + 3) / 4)),
            nullptr);
        if (!r) return false;
        // A part larger than the room is deleted whole: the owner waits for that to go on.
        if (r->bytes_after) xcb_delete_property(c_, holder_, atoms_[kW16Clip]);
        *type = r->type;
        const bool incr = r->type == atoms_[kIncr];
        const bool ok = incr || r->format == 8 || (r->type == XCB_NONE && !r->bytes_after);
        if (ok && !incr) {
            const size_t n = static_cast<size_t>(xcb_get_property_value_length(r));
            text->append(static_cast<const char*>(xcb_get_property_value(r)), std::min(n, room));
            last_chunk_ = n == 0 && r->bytes_after == 0;
        }
        std::free(r);
        xcb_flush(c_);
        return ok;
    }

    // A text too large for one property comes in parts (INCR): each is put on our property,
    // taken (which asks for the next), until an empty one ends it. What lies past the limit is
    // taken too, unread, so that the owner's transfer ends. A step that does not come in time,
    // a transfer that goes on past its time, or a part that is not text, ends it with no text.
    std::string read_incrementally() {
        auto next_part = [&](xcb_generic_event_t* e) {
            if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
            auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
            return p->window == holder_ && p->atom == atoms_[kW16Clip] &&
                   p->state == XCB_PROPERTY_NEW_VALUE;
        };
        std::string text;
        const std::int64_t end = now_ms() + kClipboardMostMs;
        for (;;) {
            const std::int64_t left = end - now_ms();
            const int wait = static_cast<int>(std::min<std::int64_t>(kClipboardStepMs, left));
            xcb_atom_t type = XCB_NONE;
            if (left <= 0 || !await(wait, next_part) || !take_chunk(&text, &type) ||
                type == atoms_[kIncr]) {
                xcb_delete_property(c_, holder_, atoms_[kW16Clip]);
                xcb_flush(c_);
                return std::string();
            }
            if (last_chunk_) return text;
        }
    }

    // The largest part of a text put on a requestor's property at once: larger texts go in
    // parts (INCR).
    size_t serve_chunk() const {
        const size_t request = static_cast<size_t>(xcb_get_maximum_request_length(c_)) * 4;
        return std::min<size_t>(256 * 1024, request > 1024 ? request - 512 : 512);
    }

    // A text served in parts: the next part goes when the requestor has taken the last one.
    struct Serving {
        xcb_window_t requestor = 0;
        xcb_atom_t property = 0, type = 0;
        std::shared_ptr<const std::string> text;
        size_t sent = 0;
        bool ended = false;  // the empty part that ends it is out
        std::int64_t since_ms = 0;
    };

    void serve_next(Serving& t, const xcb_property_notify_event_t* p) {
        if (p->window != t.requestor || p->atom != t.property || p->state != XCB_PROPERTY_DELETE)
            return;
        const size_t n = std::min(serve_chunk(), t.text->size() - t.sent);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, t.requestor, t.property, t.type, 8,
                            static_cast<uint32_t>(n), t.text->data() + t.sent);
        t.sent += n;
        t.ended = n == 0;
        t.since_ms = now_ms();
    }

    // Ends the transfers that are done, and those whose requestor stopped taking parts.
    void end_servings() {
        const std::int64_t now = now_ms();
        for (auto it = serving_.begin(); it != serving_.end();) {
            if (!it->ended && now - it->since_ms < kServeStallMs) {
                ++it;
                continue;
            }
            const xcb_window_t w = it->requestor;
            it = serving_.erase(it);
            if (std::none_of(serving_.begin(), serving_.end(),
                             [&](const Serving& t) { return t.requestor == w; })) {
                const uint32_t none = 0;
                xcb_change_window_attributes(c_, w, XCB_CW_EVENT_MASK, &none);
            }
        }
    }

    static constexpr uint32_t kInputMask =
        XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
        XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    static constexpr uint32_t kPointerMask =
        XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION;
    static constexpr uint32_t kSurfaceMask =
        XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_FOCUS_CHANGE;

    // Events that a round trip read off the connection wait in xcb, where the loop's sleep on
    // the connection does not see them: they are held for the next pump, and the loop woken.
    void hold_queued() {
        while (xcb_generic_event_t* e = xcb_poll_for_queued_event(c_)) held_.push_back(e);
        if (!held_.empty()) wake();
    }

    // The monitors as RandR tells them (its monitor list, primary marked), followed through its
    // notifications, and the X screen's size; the whole screen one monitor where RandR is not
    // there or lists none.
    // A desktop manager that takes or lets go of its selection is followed at once: some
    // take it before their desktop window is listed by the window manager, and one that ends
    // leaves no root property changed.
    void watch_desktop_manager() {
        desktop_manager_ = intern("_NET_DESKTOP_MANAGER_S" + std::to_string(screen_number_));
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c_, &xcb_xfixes_id);
        if (!ext || !ext->present) return;
        xcb_xfixes_query_version_reply_t* v =
            xcb_xfixes_query_version_reply(c_, xcb_xfixes_query_version(c_, 1, 0), nullptr);
        if (!v) return;
        std::free(v);
        xfixes_event_ = ext->first_event;
        xcb_xfixes_select_selection_input(
            c_, root_, desktop_manager_,
            XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    }

    void watch_monitors() {
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c_, &xcb_randr_id);
        xcb_randr_query_version_reply_t* v =
            ext && ext->present
                ? xcb_randr_query_version_reply(c_, xcb_randr_query_version(c_, 1, 5), nullptr)
                : nullptr;
        const bool listed = v && (v->major_version > 1 || v->minor_version >= 5);
        std::free(v);
        if (listed) {
            randr_event_ = ext->first_event;
            xcb_randr_select_input(c_, root_,
                                   XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE |
                                       XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                                       XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
        }
        layout_ = read_layout();
    }

    MonitorLayout read_layout() {
        int width = screen_->width_in_pixels, height = screen_->height_in_pixels;
        if (xcb_get_geometry_reply_t* g =
                xcb_get_geometry_reply(c_, xcb_get_geometry(c_, root_), nullptr)) {
            width = g->width;
            height = g->height;
            std::free(g);
        }
        std::vector<Monitor> listed;
        xcb_randr_get_monitors_reply_t* r =
            randr_event_
                ? xcb_randr_get_monitors_reply(c_, xcb_randr_get_monitors(c_, root_, 1), nullptr)
                : nullptr;
        if (r) {
            for (auto it = xcb_randr_get_monitors_monitors_iterator(r); it.rem;
                 xcb_randr_monitor_info_next(&it)) {
                const xcb_randr_monitor_info_t* m = it.data;
                listed.push_back(
                    {{m->x, m->y, m->x + m->width, m->y + m->height}, m->primary != 0});
            }
            std::free(r);
        }
        return lay_out_monitors(listed, width, height);
    }

    // The display's monitors changed, or the X screen's size: the session is told, and a window
    // that stays where it is on the X screen is where the session's screen moved it to.
    void follow_monitors(std::vector<Event>& out) {
        MonitorLayout now = read_layout();
        if (now.monitors == layout_.monitors && now.origin_x == layout_.origin_x &&
            now.origin_y == layout_.origin_y)
            return;
        const int dx = layout_.origin_x - now.origin_x, dy = layout_.origin_y - now.origin_y;
        const bool moved = dx || dy;
        layout_ = std::move(now);
        if (moved) {
            for (auto& [id, s] : surfaces_) {
                Box& r = s.info.rect;
                r = {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
                if (s.info.kind == SurfaceKind::popup_menu) continue;
                Event m;
                m.kind = Event::Kind::moved;
                m.surface = id;
                m.x = r.left;
                m.y = r.top;
                out.push_back(m);
            }
            // The session's screen is where it was in its own coordinates, and so somewhere
            // else on the X screen.
            place_desktop();
            Event all;
            all.kind = Event::Kind::repaint;
            out.push_back(all);
        }
        Event changed;
        changed.kind = Event::Kind::monitors_changed;
        out.push_back(changed);
    }

    // A box of the session's screen on the X screen.
    Box on_root(const Box& b) const {
        return {b.left + layout_.origin_x, b.top + layout_.origin_y, b.right + layout_.origin_x,
                b.bottom + layout_.origin_y};
    }

    // The desktop window and its pixels (shown, shape) where the session's screen is
    // now.
    void place_desktop() {
        const Box r = on_root(place_);
        width_ = r.width();
        height_ = r.height();
        const uint32_t v[] = {static_cast<uint32_t>(r.left), static_cast<uint32_t>(r.top),
                              static_cast<uint32_t>(width_), static_cast<uint32_t>(height_)};
        for (xcb_window_t w : {desktop_, input_})
            xcb_configure_window(c_, w,
                                 XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y |
                                     XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                                 v);
        desktop_hints();
        put_back_ = PutBack::not_yet;
        span_monitors();
        // Nothing of it shows until the session's next picture gives its shapes again, all of
        // them.
        shape_.clear();
        reshape_all_ = true;
        xcb_shape_rectangles(c_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING,
                             XCB_CLIP_ORDERING_UNSORTED, desktop_, 0, 0, 0, nullptr);
        xcb_shape_rectangles(c_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
                             input_, 0, 0, 0, nullptr);
    }

    void intern_atoms() {
        std::array<xcb_intern_atom_cookie_t, kAtomCount> cookies;
        for (int i = 0; i < kAtomCount; ++i)
            cookies[i] = xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(kAtomNames[i])),
                                         kAtomNames[i]);
        for (int i = 0; i < kAtomCount; ++i) {
            xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c_, cookies[i], nullptr);
            atoms_[i] = r ? r->atom : XCB_NONE;
            std::free(r);
        }
    }

    xcb_atom_t intern(const std::string& name) {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
        xcb_atom_t a = r ? r->atom : XCB_NONE;
        std::free(r);
        return a;
    }

    xcb_window_t selection_owner(xcb_atom_t selection) {
        xcb_get_selection_owner_reply_t* r =
            xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, selection), nullptr);
        xcb_window_t w = r ? r->owner : XCB_NONE;
        std::free(r);
        return w;
    }

    std::string text_property(xcb_window_t w, xcb_atom_t property) {
        xcb_get_property_reply_t* r = xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
        std::string out;
        if (r && r->format == 8)
            out.assign(static_cast<const char*>(xcb_get_property_value(r)),
                       static_cast<size_t>(xcb_get_property_value_length(r)));
        std::free(r);
        return out;
    }

    std::vector<uint32_t> cardinal_property(xcb_window_t w, xcb_atom_t property) {
        xcb_get_property_reply_t* r = xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), nullptr);
        std::vector<uint32_t> out;
        if (r && r->format == 32) {
            auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r));
            out.assign(v, v + xcb_get_property_value_length(r) / 4);
        }
        std::free(r);
        return out;
    }

    // One session shows its desktop on a display: it owns the selection _W16_DESKTOP_S<n>
    // through a window that names it.
    bool hold_display(std::string_view session, std::string* error) {
        const xcb_atom_t selection = intern("_W16_DESKTOP_S" + std::to_string(screen_number_));
        if (xcb_window_t owner = selection_owner(selection)) {
            std::string name = text_property(owner, atoms_[kW16Session]);
            *error = "session '" + (name.empty() ? std::string("?") : name) +
                     "' already shows its desktop on the X display '" + display_ + "'";
            return false;
        }
        holder_ = xcb_generate_id(c_);
        // Its properties' changes are the steps of a clipboard text that comes in parts.
        const uint32_t property_changes = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, holder_, root_, -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &property_changes);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, holder_, atoms_[kW16Session],
                            atoms_[kUtf8String], 8, static_cast<uint32_t>(session.size()),
                            session.data());
        xcb_set_selection_owner(c_, holder_, selection, XCB_CURRENT_TIME);
        if (selection_owner(selection) != holder_) {
            *error = "another session took the desktop of the X display '" + display_ + "'";
            return false;
        }
        return true;
    }

    // Whether the server can share memory with this process (it answers MIT-SHM); the segment is
    // made when the host asks for the screen's memory.
    void open_shm() {
        // A request of an extension the server lacks would close the connection.
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c_, &xcb_shm_id);
        if (!ext || !ext->present) return;
        xcb_shm_query_version_reply_t* v =
            xcb_shm_query_version_reply(c_, xcb_shm_query_version(c_), nullptr);
        shm_usable_ = v != nullptr;
        std::free(v);
    }

    void drop_shm() {
        if (shm_seg_) xcb_shm_detach(c_, shm_seg_);
        if (shm_addr_) shmdt(shm_addr_);
        shm_seg_ = 0;
        shm_addr_ = nullptr;
        shm_width_ = shm_height_ = 0;
    }

    Way pick_way(std::string* wm_name) {
        if (!window_manager(wm_name)) return Way::override_redirect;
        std::string lower = *wm_name;
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (lower.find("i3") != std::string::npos) return Way::override_redirect;
        if (other_desktop_manager()) return Way::keep_below;
        return Way::desktop_type;
    }

    // Another desktop manager: the owner of _NET_DESKTOP_MANAGER_S<n>, or a DESKTOP-type window
    // among the managed ones.
    bool other_desktop_manager() {
        if (selection_owner(desktop_manager_)) return true;
        for (uint32_t w : cardinal_property(root_, atoms_[kNetClientList])) {
            if (w == desktop_) continue;
            for (uint32_t t : cardinal_property(w, atoms_[kNetWmWindowType]))
                if (t == atoms_[kNetWmWindowTypeDesktop]) return true;
        }
        return false;
    }

    void make_desktop() {
        std::string wm;
        way_ = pick_way(&wm);
        std::fprintf(stderr, "w16: the desktop on the X display '%s' is %s (window manager: %s)\n",
                     display_.c_str(), way_name(way_), wm.empty() ? "none" : wm.c_str());
        desktop_ = xcb_generate_id(c_);
        const uint32_t mask = XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK;
        wanted_ = way_;
        // Its own property changes tell when a window manager has let go of it (WM_STATE).
        const uint32_t values[] = {XCB_NONE, way_ == Way::override_redirect ? 1u : 0u,
                                   kInputMask | XCB_EVENT_MASK_PROPERTY_CHANGE};
        const Box at = on_root(place_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, desktop_, root_, static_cast<int16_t>(at.left),
                          static_cast<int16_t>(at.top), static_cast<uint16_t>(width_),
                          static_cast<uint16_t>(height_), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen_->root_visual, mask, values);
        // Nothing of it is there until something is drawn on it.
        xcb_shape_rectangles(c_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING,
                             XCB_CLIP_ORDERING_UNSORTED, desktop_, 0, 0, 0, nullptr);
        set_title(desktop_, "VORNALIS");
        set_class(desktop_, "VORNALIS");
        no_decoration(desktop_);
        // Never the keyboard's: WM_HINTS with input False.
        const uint32_t hints[9] = {1u /* InputHint */, 0};
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, desktop_, XCB_ATOM_WM_HINTS,
                            XCB_ATOM_WM_HINTS, 32, 9, hints);
        set_way_properties();
        desktop_hints();
        // Its pointer: a window of no pixels at its place, right above it, shaped to the boxes
        // drawn in. Override-redirect: it is kept where it is by this side, not by a manager.
        input_ = xcb_generate_id(c_);
        const uint32_t input_values[] = {1u, kPointerMask};
        xcb_create_window(c_, 0, input_, root_, static_cast<int16_t>(at.left),
                          static_cast<int16_t>(at.top), static_cast<uint16_t>(width_),
                          static_cast<uint16_t>(height_), 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK,
                          input_values);
        xcb_shape_rectangles(c_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
                             input_, 0, 0, 0, nullptr);
        desktop_top_ = desktop_;
    }

    // The pointer window goes right above the desktop window's top-level window (the desktop
    // window itself, or the frame a window manager put it in), so that the windows above the
    // desktop are above it too, and those below are below.
    void stack_input() {
        if (!input_mapped_) return;
        const uint32_t v[] = {desktop_top_, XCB_STACK_MODE_ABOVE};
        xcb_configure_window(c_, input_, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE,
                             v);
    }

    // The desktop window's top-level window: the root's child that holds it.
    void find_desktop_top() {
        xcb_window_t w = desktop_;
        for (int depth = 0; depth < 16; ++depth) {
            xcb_query_tree_reply_t* t = xcb_query_tree_reply(c_, xcb_query_tree(c_, w), nullptr);
            if (!t) break;
            const xcb_window_t parent = t->parent;
            std::free(t);
            if (parent == root_ || parent == XCB_NONE) break;
            w = parent;
        }
        desktop_top_ = w;
        hold_queued();
    }

    // The stacking of the root's children changed (told to the root): the pointer window
    // follows the desktop's top-level window when it moved in the stack, when a window came
    // between the two, or when the pointer window itself was moved away from above it.
    void follow_stacking(xcb_generic_event_t* e) {
        if ((e->response_type & 0x7f) == XCB_CIRCULATE_NOTIFY) {
            stack_input();
            return;
        }
        if ((e->response_type & 0x7f) != XCB_CONFIGURE_NOTIFY) return;
        auto* c = reinterpret_cast<xcb_configure_notify_event_t*>(e);
        if (c->window == input_ ? c->above_sibling != desktop_top_
                                : c->window == desktop_top_ || c->above_sibling == desktop_top_)
            stack_input();
    }

    // Over the monitors as it is, whatever the window manager would choose.
    void desktop_hints() {
        const Box at = on_root(place_);
        uint32_t size_hints[18] = {};
        size_hints[0] = 1u | 2u | 4u | 8u | 16u | 32u;  // US and P position and size, min, max
        size_hints[1] = static_cast<uint32_t>(at.left);
        size_hints[2] = static_cast<uint32_t>(at.top);
        size_hints[3] = size_hints[5] = size_hints[7] = static_cast<uint32_t>(width_);
        size_hints[4] = size_hints[6] = size_hints[8] = static_cast<uint32_t>(height_);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, desktop_, XCB_ATOM_WM_NORMAL_HINTS,
                            XCB_ATOM_WM_SIZE_HINTS, 32, 18, size_hints);
    }

    // The desktop window is where the session's screen is, or all it shows is somewhere else
    // than where the pointer hits it. A window manager that puts it elsewhere (its own place
    // for a normal window, a strut kept free) is asked once to put it back; one that insists
    // keeps it there, and that is told, rather than asked again and again.
    void keep_place() {
        xcb_translate_coordinates_reply_t* t = xcb_translate_coordinates_reply(
            c_, xcb_translate_coordinates(c_, desktop_, root_, 0, 0), nullptr);
        xcb_get_geometry_reply_t* g =
            xcb_get_geometry_reply(c_, xcb_get_geometry(c_, desktop_), nullptr);
        const Box at = on_root(place_);
        const bool there = !t || !g ||
                           (t->dst_x == at.left && t->dst_y == at.top && g->width == width_ &&
                            g->height == height_);
        const int x = t ? t->dst_x : 0, y = t ? t->dst_y : 0, w = g ? g->width : 0,
                  h = g ? g->height : 0;
        std::free(t);
        std::free(g);
        if (there) return;
        if (put_back_ == PutBack::told) return;
        if (put_back_ == PutBack::asked) {
            put_back_ = PutBack::told;
            std::fprintf(stderr,
                         "w16: the window manager keeps the desktop window at %d,%d (%dx%d), "
                         "not at %d,%d (%dx%d)\n",
                         x, y, w, h, at.left, at.top, width_, height_);
            return;
        }
        put_back_ = PutBack::asked;
        const uint32_t v[] = {static_cast<uint32_t>(at.left), static_cast<uint32_t>(at.top),
                              static_cast<uint32_t>(width_), static_cast<uint32_t>(height_)};
        xcb_configure_window(c_, desktop_,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                 XCB_CONFIG_WINDOW_HEIGHT,
                             v);
    }

    void map_desktop() {
        mapped_ = true;
        put_back_ = PutBack::not_yet;
        ask_map(kRemapFirstMs);
    }

    // A window manager that is still starting can drop a map request that comes meanwhile
    // (openbox does: the window then stays unmapped and unframed, and nothing is seen). So a
    // managed desktop is asked to be mapped again, less and less often, until its MapNotify
    // comes; an override-redirect one is mapped at once by the server.
    void ask_map(int next_ms) {
        xcb_map_window(c_, desktop_);
        const uint32_t below = XCB_STACK_MODE_BELOW;
        xcb_configure_window(c_, desktop_, XCB_CONFIG_WINDOW_STACK_MODE, &below);
        remap_ms_ = way_ == Way::override_redirect ? 0 : next_ms;
        arm_remap();
    }

    void arm_remap() {
        itimerspec t{};
        t.it_value.tv_sec = remap_ms_ / 1000;
        t.it_value.tv_nsec = static_cast<long>(remap_ms_ % 1000) * 1000000L;
        timerfd_settime(remap_fd_, 0, &t, nullptr);
    }

    void set_title(xcb_window_t w, const std::string& title) {
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, atoms_[kNetWmName], atoms_[kUtf8String],
                            8, static_cast<uint32_t>(title.size()), title.data());
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, atoms_[kUtf8String], 8,
                            static_cast<uint32_t>(title.size()), title.data());
    }

    // WM_CLASS: the program's name in lower case as the instance, as it is as the class.
    void set_class(xcb_window_t w, const std::string& program) {
        std::string instance = program;
        for (char& ch : instance)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        std::string value = instance + '\0' + program + '\0';
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            static_cast<uint32_t>(value.size()), value.data());
    }

    void no_decoration(xcb_window_t w) {
        const uint32_t motif[5] = {2u /* decorations given */, 0, 0, 0, 0};
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, atoms_[kMotifWmHints],
                            atoms_[kMotifWmHints], 32, 5, motif);
    }

    static Box clamp_size(const Box& r) {
        Box b = r;
        if (b.width() < 1) b.right = b.left + 1;
        if (b.height() < 1) b.bottom = b.top + 1;
        return b;
    }

    // At the program's own place and size, which the window manager keeps.
    void size_hints(const XSurface& s) {
        const Box r = on_root(clamp_size(s.info.rect));
        uint32_t h[18] = {};
        h[0] = 1u | 2u | 4u | 8u | 16u | 32u;  // US and P position and size, min and max
        h[1] = static_cast<uint32_t>(r.left);
        h[2] = static_cast<uint32_t>(r.top);
        h[3] = h[5] = h[7] = static_cast<uint32_t>(r.width());
        h[4] = h[6] = h[8] = static_cast<uint32_t>(r.height());
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, s.window, XCB_ATOM_WM_NORMAL_HINTS,
                            XCB_ATOM_WM_SIZE_HINTS, 32, 18, h);
    }

    // The properties a window manager reads of a surface.
    void describe(XSurface& s, bool first) {
        const SurfaceInfo& info = s.info;
        set_title(s.window, info.title);
        if (!first) return;
        set_class(s.window, info.program.empty() ? std::string("W16") : info.program);
        const uint32_t type =
            atoms_[info.kind == SurfaceKind::popup_menu ? kNetWmWindowTypePopupMenu
                   : info.owner != kDesktopSurface      ? kNetWmWindowTypeDialog
                                                        : kNetWmWindowTypeNormal];
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, s.window, atoms_[kNetWmWindowType],
                            XCB_ATOM_ATOM, 32, 1, &type);
        if (info.kind == SurfaceKind::popup_menu) return;
        no_decoration(s.window);
        size_hints(s);
        const uint32_t hints[9] = {1u, 1u /* input */};
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, s.window, XCB_ATOM_WM_HINTS,
                            XCB_ATOM_WM_HINTS, 32, 9, hints);
        const xcb_atom_t protocols[] = {atoms_[kWmDeleteWindow]};
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, s.window, atoms_[kWmProtocols],
                            XCB_ATOM_ATOM, 32, 1, protocols);
        const uint32_t pid = static_cast<uint32_t>(getpid());
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, s.window, atoms_[kNetWmPid],
                            XCB_ATOM_CARDINAL, 32, 1, &pid);
        if (auto o = surfaces_.find(info.owner); o != surfaces_.end())
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, s.window, XCB_ATOM_WM_TRANSIENT_FOR,
                                XCB_ATOM_WINDOW, 32, 1, &o->second.window);
        if (const Picture* p = info.icon.get(); p && p->width > 0 && p->height > 0) {
            std::vector<uint32_t> icon = {static_cast<uint32_t>(p->width),
                                          static_cast<uint32_t>(p->height)};
            const size_t n = static_cast<size_t>(p->width) * p->height;
            for (size_t i = 0; i < n; ++i) {
                const bool keep = i < p->and_mask.size() && p->and_mask[i];
                const uint32_t c = i < p->xor_color.size() ? p->xor_color[i] & 0xffffff : 0;
                icon.push_back(keep ? (c ? 0xff000000u : 0u) : 0xff000000u | c);
            }
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, s.window, atoms_[kNetWmIcon],
                                XCB_ATOM_CARDINAL, 32, static_cast<uint32_t>(icon.size()),
                                icon.data());
        }
    }

    // The server has read what was put before from the shared pixels (one round trip).
    void wait_for_server() {
        if (!shm_pending_) return;
        shm_pending_ = false;
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }

    // The covered pixels of box `p`, as rectangles: the runs of each row, rows of the same runs
    // made one band (so a box covered whole is one rectangle), in YX-banded order.
    void covered_runs(const Box& p, const CoverageView& cover) {
        runs_.clear();
        size_t band = 0;  // where the last band's rectangles start
        row_.clear();
        for (int y = p.top; y < p.bottom; ++y) {
            const std::uint64_t* bits = cover.bits + static_cast<size_t>(y) * cover.words_per_row;
            auto on = [&](int x) { return (bits[x / 64] >> (x % 64)) & 1u; };
            row_.clear();
            int x = p.left;
            while (x < p.right) {
                // Whole words of nothing, or of everything, go at once.
                if (x % 64 == 0 && x + 64 <= p.right && bits[x / 64] == 0) {
                    x += 64;
                    continue;
                }
                if (!on(x)) {
                    ++x;
                    continue;
                }
                const int from = x;
                while (x < p.right) {
                    if (x % 64 == 0 && x + 64 <= p.right && bits[x / 64] == ~std::uint64_t{0})
                        x += 64;
                    else if (on(x))
                        ++x;
                    else
                        break;
                }
                row_.push_back({static_cast<int16_t>(from), static_cast<int16_t>(y),
                                static_cast<uint16_t>(x - from), 1});
            }
            const size_t last = runs_.size() - band;
            bool same_runs = band < runs_.size() && last == row_.size() &&
                             runs_[band].y + runs_[band].height == y;
            for (size_t i = 0; same_runs && i < row_.size(); ++i)
                same_runs =
                    runs_[band + i].x == row_[i].x && runs_[band + i].width == row_[i].width;
            if (same_runs) {
                for (size_t i = band; i < runs_.size(); ++i) ++runs_[i].height;
            } else if (!row_.empty()) {
                band = runs_.size();
                runs_.insert(runs_.end(), row_.begin(), row_.end());
            }
        }
    }

    // The first drawing request of a present: what the server told of the window before it
    // (an exposure, a map) is drawn over by the present, as far as its boxes reach.
    void note_drawn(xcb_void_cookie_t c) {
        if (!shown_from_) shown_from_ = c.sequence ? c.sequence : 1;
    }

    // Whether the server's news of `sequence` came before the last present drew `b` whole.
    bool drawn_since(std::uint16_t sequence, const Box& b) const {
        if (!shown_from_) return false;
        const auto d =
            static_cast<std::uint16_t>(static_cast<std::uint16_t>(shown_from_) - sequence);
        if (d == 0 || d >= 0x8000) return false;
        // The changed boxes are a region's, so they do not overlap.
        long long area = 0;
        for (const Box& c : shown_boxes_) {
            const int l = std::max(b.left, c.left), t = std::max(b.top, c.top);
            const int r = std::min(b.right, c.right), bt = std::min(b.bottom, c.bottom);
            if (r > l && bt > t) area += static_cast<long long>(r - l) * (bt - t);
        }
        return area >= static_cast<long long>(b.width()) * b.height();
    }

    // The session's pixels of a box to the desktop window, through `gc`.
    void put_desktop(const Box& b, xcb_gcontext_t gc) {
        const int l = b.left, t = b.top, w = b.width(), h = b.height();
        if (shm_addr_ && picture_.pixels == shm_addr_ && picture_.stride == shm_width_) {
            note_drawn(xcb_shm_put_image(
                c_, desktop_, gc, static_cast<uint16_t>(shm_width_),
                static_cast<uint16_t>(shm_height_), static_cast<uint16_t>(l),
                static_cast<uint16_t>(t), static_cast<uint16_t>(w), static_cast<uint16_t>(h),
                static_cast<int16_t>(l), static_cast<int16_t>(t), screen_->root_depth,
                XCB_IMAGE_FORMAT_Z_PIXMAP, 0, shm_seg_, 0));
            shm_pending_ = true;
            return;
        }
        scratch_.resize(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            std::memcpy(&scratch_[static_cast<size_t>(y) * w],
                        picture_.pixels + static_cast<size_t>(t + y) * picture_.stride + l,
                        static_cast<size_t>(w) * 4);
        put_rows(desktop_, gc, scratch_.data(), w, l, t, w, h);
    }

    // Rows of `pixels` (`stride` pixels apart) to x, y of a window, in bands that fit a request.
    void put_rows(xcb_window_t w, xcb_gcontext_t gc, const std::uint32_t* pixels, int stride, int x,
                  int y, int width, int height) {
        const size_t limit = xcb_get_maximum_request_length(c_) * 4 - 64;
        const int band = std::max(1, static_cast<int>(limit / (static_cast<size_t>(stride) * 4)));
        for (int row = 0; row < height; row += band) {
            const int n = std::min(band, height - row);
            note_drawn(xcb_put_image(
                c_, XCB_IMAGE_FORMAT_Z_PIXMAP, w, gc, static_cast<uint16_t>(width),
                static_cast<uint16_t>(n), static_cast<int16_t>(x), static_cast<int16_t>(y + row), 0,
                screen_->root_depth, static_cast<uint32_t>(static_cast<size_t>(stride) * n * 4),
                reinterpret_cast<const uint8_t*>(pixels + static_cast<size_t>(row) * stride)));
        }
    }

    // A cursor of two colours from a Windows picture: its opaque pixels black or white by
    // brightness, pixels that invert the screen black. None: an invisible cursor.
    xcb_cursor_t make_cursor(const Picture* p) {
        const int w = p ? p->width : 1, h = p ? p->height : 1;
        const int bytes_per_row = (w + 7) / 8;
        std::vector<uint8_t> source(static_cast<size_t>(bytes_per_row) * h, 0),
            mask(source.size(), 0);
        if (p) {
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const size_t i = static_cast<size_t>(y) * w + x;
                    const bool keep = i < p->and_mask.size() && p->and_mask[i];
                    const uint32_t c = i < p->xor_color.size() ? p->xor_color[i] & 0xffffff : 0;
                    const size_t byte = static_cast<size_t>(y) * bytes_per_row + x / 8;
                    const uint8_t bit = static_cast<uint8_t>(1u << (x % 8));
                    if (!keep || c) mask[byte] |= bit;
                    const int bright = ((c >> 16) & 0xff) + ((c >> 8) & 0xff) + (c & 0xff);
                    if (!keep && bright > 3 * 127) source[byte] |= bit;
                }
        }
        auto bitmap = [&](const std::vector<uint8_t>& bits) {
            xcb_pixmap_t pm = xcb_generate_id(c_);
            xcb_create_pixmap(c_, 1, pm, root_, static_cast<uint16_t>(w), static_cast<uint16_t>(h));
            xcb_gcontext_t g = xcb_generate_id(c_);
            xcb_create_gc(c_, g, pm, 0, nullptr);
            // Bitmaps in the server's own bit order: a byte per 8 pixels, padded to 32 bits.
            const int pad = (bytes_per_row + 3) / 4 * 4;
            std::vector<uint8_t> data(static_cast<size_t>(pad) * h, 0);
            const bool msb =
                xcb_get_setup(c_)->bitmap_format_bit_order == XCB_IMAGE_ORDER_MSB_FIRST;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < bytes_per_row; ++x) {
                    uint8_t v = bits[static_cast<size_t>(y) * bytes_per_row + x];
                    if (msb) {
                        uint8_t r = 0;
                        for (int k = 0; k < 8; ++k)
                            if (v & (1u << k)) r |= static_cast<uint8_t>(0x80u >> k);
                        v = r;
                    }
                    data[static_cast<size_t>(y) * pad + x] = v;
                }
            xcb_put_image(c_, XCB_IMAGE_FORMAT_XY_BITMAP, pm, g, static_cast<uint16_t>(w),
                          static_cast<uint16_t>(h), 0, 0, 0, 1, static_cast<uint32_t>(data.size()),
                          data.data());
            xcb_free_gc(c_, g);
            return pm;
        };
        xcb_pixmap_t src = bitmap(source), msk = bitmap(mask);
        xcb_cursor_t cur = xcb_generate_id(c_);
        xcb_create_cursor(c_, cur, src, msk, 0, 0, 0, 0xffff, 0xffff, 0xffff,
                          static_cast<uint16_t>(p ? p->hotspot_x : 0),
                          static_cast<uint16_t>(p ? p->hotspot_y : 0));
        xcb_free_pixmap(c_, src);
        xcb_free_pixmap(c_, msk);
        return cur;
    }

    void set_cursor(xcb_window_t w) {
        const uint32_t v = cursor_;
        xcb_change_window_attributes(c_, w, XCB_CW_CURSOR, &v);
    }

    void grab(xcb_window_t w) {
        const uint16_t mask = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                              XCB_EVENT_MASK_POINTER_MOTION;
        std::free(xcb_grab_pointer_reply(
            c_,
            xcb_grab_pointer(c_, 0, w, mask, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE,
                             XCB_NONE, XCB_CURRENT_TIME),
            nullptr));
        std::free(xcb_grab_keyboard_reply(
            c_,
            xcb_grab_keyboard(c_, 0, w, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            nullptr));
        grabbed_ = w;
    }

    void ungrab() {
        xcb_ungrab_pointer(c_, XCB_CURRENT_TIME);
        xcb_ungrab_keyboard(c_, XCB_CURRENT_TIME);
        grabbed_ = 0;
    }

    // The surface of an X window; false for none of ours.
    bool surface_of(xcb_window_t w, SurfaceId* id) {
        if (w == desktop_ || w == input_) {
            *id = kDesktopSurface;
            return true;
        }
        for (auto& [sid, s] : surfaces_)
            if (s.window == w) {
                *id = sid;
                return true;
            }
        return false;
    }

    // The modifier keys that an X event's state tells were held.
    static Event::Modifiers modifiers_of(uint16_t state) {
        return {(state & XCB_MOD_MASK_SHIFT) != 0, (state & XCB_MOD_MASK_CONTROL) != 0,
                (state & XCB_MOD_MASK_1) != 0};
    }

    // A pointer position on the X screen, made relative to ev.surface where the session has
    // that surface now (the desktop: the session's screen's top left). The window's own
    // coordinates would be relative to where the server had it when the pointer moved: while a
    // caption drag moves the window, that lags behind the session's place for it, and each step
    // would add the lag to the move. The modifier keys come with it: the keyboard is often
    // another window's.
    void place_pointer(int root_x, int root_y, uint16_t state, Event& ev) {
        ev.modifiers = modifiers_of(state);
        ev.x = root_x - layout_.origin_x;
        ev.y = root_y - layout_.origin_y;
        if (auto it = surfaces_.find(ev.surface); it != surfaces_.end()) {
            ev.x -= it->second.info.rect.left;
            ev.y -= it->second.info.rect.top;
        } else {
            ev.x -= place_.left;
            ev.y -= place_.top;
        }
    }

    void translate(xcb_generic_event_t* e, std::vector<Event>& out) {
        Event ev;
        const int type = e->response_type & 0x7f;
        if (xfixes_event_ && type == xfixes_event_ + XCB_XFIXES_SELECTION_NOTIFY) {
            follow_desktop();  // the desktop manager's selection: the only one selected
            return;
        }
        if (randr_event_ && (type == randr_event_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
                             type == randr_event_ + XCB_RANDR_NOTIFY)) {
            follow_monitors(out);
            return;
        }
        if (type >= XCB_DESTROY_NOTIFY && type <= XCB_CIRCULATE_NOTIFY && type != XCB_MAP_REQUEST &&
            type != XCB_CONFIGURE_REQUEST) {
            // Told to the root for one of its children (the field after the sequence is the
            // window told): only the stacking matters. Our own windows tell theirs to themselves.
            xcb_window_t told;
            std::memcpy(&told, reinterpret_cast<const char*>(e) + 4, sizeof told);
            if (told == root_) {
                follow_stacking(e);
                return;
            }
        }
        switch (e->response_type & 0x7f) {
            case XCB_MOTION_NOTIFY: {
                auto* m = reinterpret_cast<xcb_motion_notify_event_t*>(e);
                if (!surface_of(m->event, &ev.surface)) return;
                ev.kind = Event::Kind::mouse_move;
                place_pointer(m->root_x, m->root_y, m->state, ev);
                break;
            }
            case XCB_BUTTON_PRESS:
            case XCB_BUTTON_RELEASE: {
                auto* b = reinterpret_cast<xcb_button_press_event_t*>(e);
                if (!surface_of(b->event, &ev.surface)) return;
                user_input(b->event, b->time);
                if (b->detail == 1)
                    ev.button = MouseButton::left;
                else if (b->detail == 2)
                    ev.button = MouseButton::middle;
                else if (b->detail == 3)
                    ev.button = MouseButton::right;
                else
                    return;  // wheels
                ev.kind = (e->response_type & 0x7f) == XCB_BUTTON_PRESS ? Event::Kind::button_down
                                                                        : Event::Kind::button_up;
                place_pointer(b->root_x, b->root_y, b->state, ev);
                break;
            }
            case XCB_KEY_PRESS:
            case XCB_KEY_RELEASE: {
                auto* k = reinterpret_cast<xcb_key_press_event_t*>(e);
                if (!surface_of(k->event, &ev.surface)) return;
                user_input(k->event, k->time);
                // Held before this key, so the key state is right even when an earlier release
                // went to another window.
                ev.modifiers = modifiers_of(k->state);
                const bool shift = (k->state & XCB_MOD_MASK_SHIFT) != 0;
                xcb_keysym_t sym = xcb_key_symbols_get_keysym(keysyms_, k->detail, shift ? 1 : 0);
                if (!sym) sym = xcb_key_symbols_get_keysym(keysyms_, k->detail, 0);
                ev.key = key_from_keysym(sym);
                const bool press = (e->response_type & 0x7f) == XCB_KEY_PRESS;
                const bool chord = (k->state & (XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1)) != 0;
                const char32_t ch = chord ? 0 : char_of_keysym(sym);
                if (ev.key != Key::none) {
                    ev.kind = press ? Event::Kind::key_down : Event::Kind::key_up;
                    ev.text_follows = press && ch != 0;
                    out.push_back(ev);
                }
                if (!press || !ch) return;
                ev.kind = Event::Kind::text;
                ev.text.clear();
                append_utf8(ev.text, ch);
                break;
            }
            case XCB_EXPOSE: {
                auto* x = reinterpret_cast<xcb_expose_event_t*>(e);
                if (x->window == desktop_) {
                    lost({x->x, x->y, x->x + x->width, x->y + x->height}, x->sequence, out);
                    return;
                }
                SurfaceId id;
                if (!surface_of(x->window, &id)) return;
                // The session keeps the surfaces' pixels: it shows them again.
                ev.kind = Event::Kind::repaint;
                break;
            }
            case XCB_MAP_NOTIFY: {
                auto* m = reinterpret_cast<xcb_map_notify_event_t*>(e);
                if (m->window == desktop_) {
                    on_screen_ = true;
                    remap_ms_ = 0;
                    arm_remap();
                    if (!input_mapped_) {
                        input_mapped_ = true;
                        xcb_map_window(c_, input_);
                        stack_input();
                    }
                    span_monitors();
                    // Mapped (again, when a window manager took it over): shown whole, as an
                    // Expose may not come for a window that a manager reparented mapped.
                    lost({0, 0, width_, height_}, m->sequence, out);
                    return;
                }
                SurfaceId id;
                if (!surface_of(m->window, &id)) return;
                if (surfaces_[id].info.kind == SurfaceKind::window) focus_mapped(m->window);
                return;
            }
            case XCB_UNMAP_NOTIFY:
                if (reinterpret_cast<xcb_unmap_notify_event_t*>(e)->window != desktop_) return;
                on_screen_ = false;
                if (input_mapped_) {  // no clicks on a desktop that is not there
                    input_mapped_ = false;
                    xcb_unmap_window(c_, input_);
                }
                if (mapped_ && !remap_ms_ && !withdrawing_) {  // still wanted: asked again
                    remap_ms_ = kRemapFirstMs;
                    arm_remap();
                }
                return;
            case XCB_REPARENT_NOTIFY: {
                // Given back to the root by a window manager that ended (or was killed: the
                // server's save-set), it comes on top of the others; it goes to the bottom
                // again, where the next window manager finds it, mapped, and takes it over.
                // Framed by a window manager, or given back: the pointer window follows the new
                // top-level window.
                auto* r = reinterpret_cast<xcb_reparent_notify_event_t*>(e);
                if (r->window != desktop_) return;
                if (r->parent == root_) {
                    desktop_top_ = desktop_;
                    const uint32_t below = XCB_STACK_MODE_BELOW;
                    xcb_configure_window(c_, desktop_, XCB_CONFIG_WINDOW_STACK_MODE, &below);
                } else {
                    find_desktop_top();
                }
                stack_input();
                return;
            }
            case XCB_CONFIGURE_NOTIFY: {
                auto* c = reinterpret_cast<xcb_configure_notify_event_t*>(e);
                SurfaceId id;
                if (c->window == desktop_) {
                    keep_place();
                    return;
                }
                if (!surface_of(c->window, &id)) return;
                XSurface& s = surfaces_[id];
                if (s.info.kind == SurfaceKind::popup_menu) return;
                // Where it is on the screen, through whatever frame the manager put around it.
                xcb_translate_coordinates_reply_t* t = xcb_translate_coordinates_reply(
                    c_, xcb_translate_coordinates(c_, c->window, root_, 0, 0), nullptr);
                if (!t) return;
                const int x = t->dst_x - layout_.origin_x, y = t->dst_y - layout_.origin_y;
                std::free(t);
                if (x == s.info.rect.left && y == s.info.rect.top) return;
                s.info.rect = {x, y, x + s.info.rect.width(), y + s.info.rect.height()};
                ev.kind = Event::Kind::moved;
                ev.surface = id;
                ev.x = x;
                ev.y = y;
                break;
            }
            case XCB_CLIENT_MESSAGE: {
                auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
                if (m->type != atoms_[kWmProtocols] ||
                    m->data.data32[0] != atoms_[kWmDeleteWindow] ||
                    !surface_of(m->window, &ev.surface))
                    return;
                ev.kind = Event::Kind::close_request;
                break;
            }
            case XCB_FOCUS_IN:
            case XCB_FOCUS_OUT: {
                auto* f = reinterpret_cast<xcb_focus_in_event_t*>(e);
                if (f->mode == XCB_NOTIFY_MODE_GRAB || f->mode == XCB_NOTIFY_MODE_UNGRAB) return;
                if (f->detail == XCB_NOTIFY_DETAIL_INFERIOR ||
                    f->detail == XCB_NOTIFY_DETAIL_POINTER)
                    return;
                if (!surface_of(f->event, &ev.surface) || ev.surface == kDesktopSurface) return;
                ev.kind = (e->response_type & 0x7f) == XCB_FOCUS_IN ? Event::Kind::focus_in
                                                                    : Event::Kind::focus_out;
                if (ev.kind == Event::Kind::focus_in)
                    focused_ = f->event;
                else if (focused_ == f->event)
                    focused_ = XCB_NONE;
                break;
            }
            case XCB_SELECTION_REQUEST:
                serve_selection(reinterpret_cast<xcb_selection_request_event_t*>(e));
                return;
            case XCB_MAPPING_NOTIFY:
                xcb_refresh_keyboard_mapping(keysyms_,
                                             reinterpret_cast<xcb_mapping_notify_event_t*>(e));
                return;
            case XCB_PROPERTY_NOTIFY: {
                auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
                if (p->window == desktop_) {
                    if (withdrawing_ && p->atom == atoms_[kWmState] &&
                        (p->state == XCB_PROPERTY_DELETE || withdrawn_state()))
                        withdrawn();
                    return;
                }
                if (p->window != root_) {
                    for (Serving& t : serving_) serve_next(t, p);
                    return;
                }
                if (p->atom == atoms_[kNetSupportingWmCheck] || p->atom == atoms_[kNetClientList])
                    follow_desktop();
                return;
            }
            default:
                return;
        }
        out.push_back(std::move(ev));
    }

    // The desktop window lost the pixels of `b` (the server tells it with `sequence`): the host
    // presents them again, unless a present since has drawn them. Losses that come one after
    // another are asked for as one.
    void lost(const Box& b, std::uint16_t sequence, std::vector<Event>& out) {
        if (drawn_since(sequence, b)) return;
        if (!out.empty() && out.back().kind == Event::Kind::repaint &&
            out.back().surface == kDesktopSurface) {
            Event& e = out.back();
            if (e.width == 0) return;  // all of it already
            const int l = std::min(e.x, b.left), t = std::min(e.y, b.top);
            const int r = std::max(e.x + e.width, b.right), bt = std::max(e.y + e.height, b.bottom);
            e.x = l;
            e.y = t;
            e.width = r - l;
            e.height = bt - t;
            return;
        }
        Event e;
        e.kind = Event::Kind::repaint;
        e.x = b.left;
        e.y = b.top;
        e.width = b.width();
        e.height = b.height();
        out.push_back(e);
    }

    // A press of a key or button in one of our windows: its time is the user's last input,
    // which the windows that come up next carry, and that one's too.
    void user_input(xcb_window_t w, xcb_timestamp_t time) {
        user_time_ = time;
        if (w != desktop_ && w != input_) note_user_time(w);
    }

    void note_user_time(xcb_window_t w) {
        if (user_time_ == XCB_CURRENT_TIME) return;  // none yet: the window manager decides
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, atoms_[kNetWmUserTime], XCB_ATOM_CARDINAL,
                            32, 1, &user_time_);
    }

    // The window manager, by its check window that names it; none when there is none, or when
    // the check window is a stale one of a manager that has gone: destroyed, or its id taken
    // since by another window, which does not name itself as the check window.
    xcb_window_t window_manager(std::string* name) {
        std::vector<uint32_t> check = cardinal_property(root_, atoms_[kNetSupportingWmCheck]);
        if (check.empty() || !check[0]) return XCB_NONE;
        if (cardinal_property(check[0], atoms_[kNetSupportingWmCheck]) != check) return XCB_NONE;
        *name = text_property(check[0], atoms_[kNetWmName]);
        return name->empty() ? XCB_NONE : check[0];
    }

    // A window of ours was mapped: it gets the keyboard, as of the user's last input, the way
    // the desktop wants it. A window manager that activates windows on request is asked (as the
    // application, so that it may refuse a window the user did not ask for); one that does not
    // leaves it to the client. With no window manager, nothing else gives it; and when the focus
    // went back to the root after that input (a window closed), it is nobody's, and taken now.
    void focus_mapped(xcb_window_t w) {
        std::string name;
        const xcb_window_t wm = window_manager(&name);
        if (wm) {
            const std::vector<uint32_t> supported = cardinal_property(root_, atoms_[kNetSupported]);
            if (std::find(supported.begin(), supported.end(), atoms_[kNetActiveWindow]) !=
                supported.end()) {
                if (user_time_ == XCB_CURRENT_TIME) return;  // nothing the user did asked for it
                xcb_client_message_event_t m{};
                m.response_type = XCB_CLIENT_MESSAGE;
                m.format = 32;
                m.window = w;
                m.type = atoms_[kNetActiveWindow];
                m.data.data32[0] = 1;  // from an application
                m.data.data32[1] = user_time_;
                m.data.data32[2] = focused_;
                xcb_send_event(
                    c_, 0, root_,
                    XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                    reinterpret_cast<const char*>(&m));
                return;
            }
        }
        xcb_set_input_focus(c_, XCB_INPUT_FOCUS_PARENT, w, user_time_);
        if (wm || user_time_ == XCB_CURRENT_TIME) return;
        xcb_get_input_focus_reply_t* f =
            xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr);
        const bool nobodys = f && (f->focus == XCB_NONE || f->focus == root_ ||
                                   f->focus == XCB_INPUT_FOCUS_POINTER_ROOT);
        std::free(f);
        if (nobodys) xcb_set_input_focus(c_, XCB_INPUT_FOCUS_PARENT, w, XCB_CURRENT_TIME);
    }

    void serve_selection(const xcb_selection_request_event_t* q) {
        xcb_selection_notify_event_t n{};
        n.response_type = XCB_SELECTION_NOTIFY;
        n.time = q->time;
        n.requestor = q->requestor;
        n.selection = q->selection;
        n.target = q->target;
        n.property = XCB_NONE;
        // A client of the old ways names no property: the target is the property then.
        const xcb_atom_t property = q->property != XCB_NONE ? q->property : q->target;
        const std::shared_ptr<const std::string> text =
            clip_ ? clip_ : std::make_shared<const std::string>();
        if (q->owner == holder_ && q->selection == atoms_[kClipboard]) {
            if (q->target == atoms_[kTargets]) {
                const xcb_atom_t targets[] = {atoms_[kTargets], atoms_[kUtf8String],
                                              XCB_ATOM_STRING, atoms_[kText]};
                xcb_change_property(c_, XCB_PROP_MODE_REPLACE, q->requestor, property,
                                    XCB_ATOM_ATOM, 32, 4, targets);
                n.property = property;
            } else if (q->target == atoms_[kUtf8String] || q->target == XCB_ATOM_STRING ||
                       q->target == atoms_[kText]) {
                const xcb_atom_t type = q->target == XCB_ATOM_STRING ? xcb_atom_t{XCB_ATOM_STRING}
                                                                     : atoms_[kUtf8String];
                if (text->size() <= serve_chunk()) {
                    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, q->requestor, property, type, 8,
                                        static_cast<uint32_t>(text->size()), text->data());
                    n.property = property;
                } else if (serving_.size() < kServingMost) {
                    // In parts: the size first; each part when the requestor deleted the last.
                    // A request again into the same property ends the one before.
                    std::erase_if(serving_, [&](const Serving& t) {
                        return t.requestor == q->requestor && t.property == property;
                    });
                    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
                    xcb_change_window_attributes(c_, q->requestor, XCB_CW_EVENT_MASK, &mask);
                    const uint32_t size = static_cast<uint32_t>(text->size());
                    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, q->requestor, property,
                                        atoms_[kIncr], 32, 1, &size);
                    serving_.push_back({q->requestor, property, type, text, 0, false, now_ms()});
                    n.property = property;
                }
            }
        }
        xcb_send_event(c_, 0, q->requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&n));
    }

    // A window manager or another desktop manager came or went: the desktop window changes its
    // way when another one fits better.
    void follow_desktop() {
        std::string wm;
        const Way now = pick_way(&wm);
        if (now == wanted_) return;
        // A window manager that went (killed, or ending to make room for another) gave the
        // window back to the root mapped: the server shows it as it is, and the next window
        // manager takes it over as it is. Switching in between would only unmap it for a while.
        if (wm.empty() && way_ != Way::override_redirect) return;
        wanted_ = now;
        std::fprintf(stderr,
                     "w16: the desktop on the X display '%s' is now %s (window manager: %s)\n",
                     display_.c_str(), way_name(now), wm.empty() ? "none" : wm.c_str());
        if (withdrawing_) return;  // set up once the window is withdrawn: the newest way wins
        if (!mapped_ || way_ == Way::override_redirect) {
            // No window manager holds it: it is unmapped, changed and mapped at once.
            if (mapped_) xcb_unmap_window(c_, desktop_);
            withdrawn();
            return;
        }
        // A managed window is withdrawn first (ICCCM: the unmap, and a synthetic UnmapNotify
        // to the root). The window manager then clears what it kept on it (WM_STATE,
        // _NET_WM_STATE, _NET_WM_DESKTOP): the new way's properties set before that would be
        // lost, and the window mapped again as a plain normal one. So they are set when
        // WM_STATE goes (or, with no window manager to answer, after a short wait).
        withdrawing_ = true;
        xcb_unmap_window(c_, desktop_);
        xcb_unmap_notify_event_t u{};
        u.response_type = XCB_UNMAP_NOTIFY;
        u.event = root_;
        u.window = desktop_;
        xcb_send_event(c_, 0, root_,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&u));
        remap_ms_ = kWithdrawWaitMs;
        arm_remap();
    }

    bool withdrawn_state() {
        std::vector<uint32_t> state = cardinal_property(desktop_, atoms_[kWmState]);
        return state.empty() || state[0] == 0;  // WithdrawnState
    }

    // The window is no window manager's: it takes the way wanted now, and is mapped again
    // when it is to be seen.
    void withdrawn() {
        withdrawing_ = false;
        remap_ms_ = 0;
        arm_remap();
        way_ = wanted_;
        const uint32_t redirect = way_ == Way::override_redirect ? 1u : 0u;
        xcb_change_window_attributes(c_, desktop_, XCB_CW_OVERRIDE_REDIRECT, &redirect);
        set_way_properties();
        if (mapped_) map_desktop();
    }

    // The window type and state that make the desktop window what its way says: on every
    // workspace, in no taskbar or pager, and below the other windows when kept below.
    void set_way_properties() {
        const uint32_t type =
            atoms_[way_ == Way::desktop_type ? kNetWmWindowTypeDesktop : kNetWmWindowTypeNormal];
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, desktop_, atoms_[kNetWmWindowType],
                            XCB_ATOM_ATOM, 32, 1, &type);
        std::vector<uint32_t> state = {atoms_[kNetWmStateSticky], atoms_[kNetWmStateSkipTaskbar],
                                       atoms_[kNetWmStateSkipPager]};
        // Kept below, it is a normal window, and a window manager keeps normal windows off the
        // panels' struts, wherever they ask to be (xfwm4 moves it down by a top panel's height,
        // so that all it shows is lower than where the pointer hits it). A full-screen window
        // covers its monitors, struts or not; the state counts only when set before the map
        // (asked for later, xfwm4 drops the keeping below). Over several monitors it is full
        // screen only where the window manager can span them all.
        full_screen_ = way_ == Way::keep_below && (layout_.monitors.size() <= 1 ||
                                                   supported(atoms_[kNetWmFullscreenMonitors]));
        if (way_ == Way::keep_below) state.push_back(atoms_[kNetWmStateBelow]);
        if (full_screen_) state.push_back(atoms_[kNetWmStateFullscreen]);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, desktop_, atoms_[kNetWmState], XCB_ATOM_ATOM,
                            32, static_cast<uint32_t>(state.size()), state.data());
        const uint32_t all_desktops = 0xffffffffu;
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, desktop_, atoms_[kNetWmDesktop],
                            XCB_ATOM_CARDINAL, 32, 1, &all_desktops);
    }

    bool supported(xcb_atom_t hint) {
        const std::vector<uint32_t> all = cardinal_property(root_, atoms_[kNetSupported]);
        return std::find(all.begin(), all.end(), hint) != all.end();
    }

    // A full-screen desktop over several monitors spans all of them: the window manager is
    // told which ones are at its top, bottom, left and right edges (in the display's order of
    // monitors).
    void span_monitors() {
        const std::vector<Monitor>& m = layout_.monitors;
        if (!full_screen_ || m.size() <= 1) return;
        uint32_t edge[4] = {0, 0, 0, 0};  // top, bottom, left, right
        for (uint32_t i = 1; i < m.size(); ++i) {
            if (m[i].rect.top < m[edge[0]].rect.top) edge[0] = i;
            if (m[i].rect.bottom > m[edge[1]].rect.bottom) edge[1] = i;
            if (m[i].rect.left < m[edge[2]].rect.left) edge[2] = i;
            if (m[i].rect.right > m[edge[3]].rect.right) edge[3] = i;
        }
        xcb_client_message_event_t msg{};
        msg.response_type = XCB_CLIENT_MESSAGE;
        msg.format = 32;
        msg.window = desktop_;
        msg.type = atoms_[kNetWmFullscreenMonitors];
        for (int i = 0; i < 4; ++i) msg.data.data32[i] = edge[i];
        msg.data.data32[4] = 1;  // from an application
        xcb_send_event(c_, 0, root_,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&msg));
    }

    xcb_connection_t* c_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    int screen_number_ = 0;
    xcb_window_t root_ = 0, desktop_ = 0, holder_ = 0, grabbed_ = 0;
    xcb_window_t input_ = 0;        // the desktop's pointer window, right above it
    xcb_window_t desktop_top_ = 0;  // the root's child that holds the desktop window
    bool input_mapped_ = false;
    bool reshape_all_ = true;  // the desktop's shape is made from all of the next coverage
    xcb_gcontext_t gc_ = 0;
    xcb_window_t focused_ = XCB_NONE;               // our window that has the keyboard
    xcb_timestamp_t user_time_ = XCB_CURRENT_TIME;  // of the last press seen; none yet
    xcb_cursor_t cursor_ = XCB_NONE;
    xcb_key_symbols_t* keysyms_ = nullptr;
    std::array<xcb_atom_t, kAtomCount> atoms_{};
    std::string display_;
    std::shared_ptr<const std::string> clip_;  // what the session put on the clipboard
    std::vector<Serving> serving_;             // texts that go to requestors in parts
    bool last_chunk_ = false;              // the part take_chunk took was the empty one at the end
    Way way_ = Way::override_redirect;     // the way the window is set up for
    Way wanted_ = Way::override_redirect;  // the way that fits now (differs while withdrawing)
    bool withdrawing_ = false;             // unmapped for a new way, waiting for the window manager
    bool full_screen_ = false;             // kept below as a full-screen window
    // Since the desktop was last mapped or placed: not yet asked back to its place, asked once,
    // told that it stays elsewhere.
    enum class PutBack { not_yet, asked, told } put_back_ = PutBack::not_yet;
    xcb_atom_t desktop_manager_ = XCB_NONE;  // _NET_DESKTOP_MANAGER_S<n>
    int xfixes_event_ = 0;                   // XFixes' first event number, 0 without XFixes
    int width_ = 0, height_ = 0;
    int wake_fd_ = -1, input_fd_ = -1, remap_fd_ = -1;
    static constexpr int kRemapFirstMs = 100, kRemapLongestMs = 1600, kWithdrawWaitMs = 500;
    int remap_ms_ = 0;  // the wait before the desktop's map is asked again, 0 when not armed
    std::vector<xcb_generic_event_t*> held_;
    std::vector<Event> pending_;  // events of the backend's own, for the next pump
    int randr_event_ = 0;         // RandR's first event number, 0 without RandR
    MonitorLayout layout_;        // the monitors, and where the session's 0, 0 is on the X screen
    Box place_;  // the session's screen, in its coordinates: the desktop window's place
    bool shown_ = false, mapped_ = false, covered_once_ = false, lost_ = false;
    bool on_screen_ = false;  // the desktop's MapNotify came (and no UnmapNotify since)
    // The session's picture (from a present to its coverage), in the segment shared with the
    // server when the host draws in it.
    PixelView picture_;
    std::vector<std::uint32_t> scratch_;
    std::vector<Box> pieces_;                  // the boxes a present shows
    std::vector<xcb_rectangle_t> runs_, row_;  // covered pixels as rectangles
    bool shm_usable_ = false;
    std::uint32_t* shm_addr_ = nullptr;
    int shm_width_ = 0, shm_height_ = 0;
    xcb_shm_seg_t shm_seg_ = 0;
    bool shm_pending_ = false;
    // The last present's first drawing request and its boxes, to tell what it drew over.
    unsigned shown_from_ = 0;
    std::vector<Box> shown_boxes_;
    std::vector<xcb_rectangle_t> shape_;
    std::map<SurfaceId, XSurface> surfaces_;
};

}  // namespace

bool x11_reachable() {
    const char* d = std::getenv("DISPLAY");
    return d && *d;
}

std::unique_ptr<Backend> make_x11_desktop(std::string_view session, int* width, int* height,
                                          std::string* error) {
    auto x = std::make_unique<X11>();
    if (!x->open(session, width, height, error)) return nullptr;
    return x;
}

}  // namespace w16::display
