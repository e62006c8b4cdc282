// A display backend: where the session's screen is shown and where input comes from. The
// session's host picks one (headless or SDL2) in one place and speaks to it only through this
// contract: plain boxes, pixels, pictures, keys and text, and surfaces. A backend knows nothing
// of windows, device contexts or the session; the host translates both ways.
//
// Surfaces: the screen's desktop is surface 0 and always there. Every other top-level window of
// the session is a surface of its own, created, moved, restacked, shown, hidden and destroyed as
// the window is. A backend that shows them as windows of its own (shows_surfaces) gets their
// pixels one by one; the others get everything composed into the desktop's picture, and may
// ignore the surface calls.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace w16::display {

// A rectangle of pixels: left and top inside, right and bottom outside.
struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return right <= left || bottom <= top; }
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    friend bool operator==(const Box&, const Box&) = default;
};

// Pixels: 0x00RRGGBB, row by row, `stride` pixels from one row to the next.
struct PixelView {
    const std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};

// Which pixels of the desktop anything but the desktop's own erase (its wallpaper) painted: one
// bit a pixel, bit x % 64 of word x / 64 of a row, `words_per_row` words from one row to the next.
struct CoverageView {
    const std::uint64_t* bits = nullptr;
    int width = 0;
    int height = 0;
    int words_per_row = 0;
    bool at(int x, int y) const {
        return (bits[static_cast<size_t>(y) * words_per_row + x / 64] >> (x % 64)) & 1u;
    }
};

// A cursor or icon picture, drawn as on Windows: screen = (screen AND mask) XOR colour, per pixel
// row by row from the top (and_mask 1: keep the screen pixel; colour 0x00RRGGBB).
struct Picture {
    int width = 0;
    int height = 0;
    int hotspot_x = 0;  // cursors
    int hotspot_y = 0;
    std::vector<std::uint8_t> and_mask;
    std::vector<std::uint32_t> xor_color;
    friend bool operator==(const Picture&, const Picture&) = default;
};

enum class MouseButton { left, right, middle };

// A key by what it is on the keyboard. Letters and digits are their character ('A'..'Z',
// '0'..'9'); the rest have names.
enum class Key : std::uint16_t {
    none = 0,
    back = 0x100,
    tab,
    enter,
    escape,
    space,
    del,
    insert,
    home,
    end,
    page_up,
    page_down,
    left,
    right,
    up,
    down,
    shift,
    control,
    alt,
    caps_lock,
    f1,  // f1 + n - 1 is Fn, up to f12
    f12 = f1 + 11,
    numpad0,  // numpad0 + n is the keypad's digit n
    numpad9 = numpad0 + 9,
    numpad_multiply,
    numpad_add,
    numpad_subtract,
    numpad_decimal,
    numpad_divide,
};

// The most of the desktop's clipboard text (UTF-8 bytes) a backend hands over.
inline constexpr size_t kClipboardLimit = 64 * 1024;

// 0 is the desktop.
using SurfaceId = std::uint32_t;
inline constexpr SurfaceId kDesktopSurface = 0;

enum class SurfaceKind {
    desktop,     // the screen's desktop, under everything
    window,      // a captioned window or dialog, with its own frame drawn in its pixels
    popup_menu,  // a menu open while the pointer and the keyboard are its own
};

// What a surface is, as the host tells it.
struct SurfaceInfo {
    SurfaceId id = kDesktopSurface;
    SurfaceKind kind = SurfaceKind::window;
    Box rect;                             // on the screen
    SurfaceId owner = kDesktopSurface;    // a dialog's owner (kDesktopSurface: none)
    std::string title;                    // UTF-8
    std::string program;                  // the program it belongs to ("VORNALIS")
    std::shared_ptr<const Picture> icon;  // the program's icon
    bool visible = false;
    friend bool operator==(const SurfaceInfo& a, const SurfaceInfo& b) {
        return a.id == b.id && a.kind == b.kind && a.rect == b.rect && a.owner == b.owner &&
               a.title == b.title && a.program == b.program && a.visible == b.visible &&
               (a.icon == b.icon || (a.icon && b.icon && *a.icon == *b.icon));
    }
};

// One monitor of the display: its place in screen coordinates, and whether it is the primary
// one. The primary monitor's top left is 0, 0 (a backend whose display puts it elsewhere moves
// everything it says and is told by as much); the others lie around it, left of or above it at
// negative coordinates.
struct Monitor {
    Box rect;
    bool primary = false;
    friend bool operator==(const Monitor&, const Monitor&) = default;
};

// Input and requests as a backend reports them, in screen pixels (a zoom already taken out).
struct Event {
    enum class Kind {
        mouse_move,
        button_down,
        button_up,
        key_down,
        key_up,
        text,
        quit,     // the display is closed: the session is asked to end
        repaint,  // the display lost its picture: the box x, y, width, height of the screen
                  // (all of it when width is 0) is to be presented again
        monitors_changed,  // a monitor came, went or changed: monitors() tells the new list
        // From a surface other than the desktop:
        close_request,  // the desktop's close of that window
        moved,          // the desktop moved or sized it: x, y, width, height on the screen
        focus_in,       // it has the keyboard now
        focus_out,      // it has lost the keyboard (to another program, or to none)
    };
    Kind kind = Kind::mouse_move;
    SurfaceId surface = kDesktopSurface;  // where it happened
    int x = 0, y = 0;                     // mouse: inside the surface; moved: on the screen
    int width = 0, height = 0;            // moved
    MouseButton button = MouseButton::left;
    Key key = Key::none;
    bool text_follows = false;  // key_down: its character comes as a text event
    std::string text;           // UTF-8
    // Mouse and keys: the modifier keys held, where the backend knows them. The keyboard may be
    // another window's (the real desktop never takes it), so no key event said that Shift went
    // down; and a release may go to another window (Alt let go after an Alt shortcut closed the
    // window that had the keyboard), so none said that Alt came up.
    struct Modifiers {
        bool shift = false, control = false, alt = false;
    };
    std::optional<Modifiers> modifiers;
};

class Backend {
  public:
    virtual ~Backend() = default;
    virtual std::string_view name() const = 0;

    // Whether each surface is shown as a window of its own (else all is in the desktop's
    // picture).
    virtual bool shows_surfaces() const { return false; }
    // The changes of the surfaces, in their order. `info` is the whole state after the change;
    // restacked gives every surface but the desktop, the top one first.
    virtual void surface_created(const SurfaceInfo& /*info*/) {}
    virtual void surface_changed(const SurfaceInfo& /*info*/) {}  // moved, sized, titled, ...
    virtual void surface_shown(SurfaceId /*id*/) {}
    virtual void surface_hidden(SurfaceId /*id*/) {}
    virtual void surfaces_restacked(std::span<const SurfaceId> /*top_first*/) {}
    virtual void surface_destroyed(SurfaceId /*id*/) {}

    // Memory for the screen's picture that the display reads as it is (shared with its server),
    // so that showing a change copies nothing: width x height pixels, rows width apart, black at
    // first. The host draws the screen in it and presents from it; it stays the backend's, and
    // asking again (a new size) gives up what was given before. Null: the host keeps its own.
    // The display has read what a present shows by the time the present's last call returns.
    virtual std::uint32_t* screen_memory(int /*width*/, int /*height*/) { return nullptr; }

    // Shows the given rectangles of the desktop's picture (screen coordinates, inside it): the
    // whole screen composed, for a backend that does not show surfaces of their own.
    virtual void present(const PixelView& screen, std::span<const Box> dirty) = 0;
    // What changed of a surface's picture, for a backend that shows surfaces: `dirty` in the
    // surface's own coordinates; `pixels` is the part of it that lies on the screen, its first
    // pixel the surface's point (x, y) (0, 0 unless the surface reaches past the screen's top
    // or left edge).
    virtual void present_surface(SurfaceId /*id*/, const PixelView& /*pixels*/, int /*x*/,
                                 int /*y*/, std::span<const Box> /*dirty*/) {}
    // What of the desktop is covered, after a present that changed it, where the host keeps it
    // (for a backend that shows the session over a desktop of its own): the pixels (changed only
    // inside the boxes `changed`), and the whole input region (the boxes the covering drawing
    // filled or drew in, so a click between the letters of a text is the text's).
    virtual void desktop_covered(const CoverageView& /*pixels*/, std::span<const Box> /*input*/,
                                 std::span<const Box> /*changed*/) {}

    // The display's monitors, one of them primary; empty for a display that is one screen (the
    // session's whole screen is its one monitor). A change is reported by a monitors_changed
    // event.
    virtual std::vector<Monitor> monitors() const { return {}; }
    // Where the session's screen (the desktop's picture) lies, in screen coordinates: told
    // before the first present, and again when it moved or changed size (it follows the
    // monitors on a display that has them), the next present then giving all of it. The
    // desktop's picture and its boxes, and a mouse event's point on the desktop, are measured
    // from the screen's top left.
    virtual void screen_placed(const Box& /*screen*/) {}

    // Puts the display on the screen once the first picture is presented; before that it shows
    // nothing, so no one sees a window that is not painted yet.
    virtual void show() {}
    // The cursor picture that follows the pointer: none when not visible, the display's own
    // arrow when there is no picture.
    virtual void show_cursor(const Picture* picture, bool visible) = 0;
    virtual void warp_pointer(int x, int y) = 0;
    // Waits up to `timeout_ms` (0: not at all) for input and appends what came.
    virtual void pump(std::vector<Event>& out, int timeout_ms) = 0;
    // Makes a pump that waits return at once; callable from any thread.
    virtual void wake() = 0;
    // What the session's loop sleeps on for this display's input once a pump without waiting
    // has taken what came: a descriptor that turns readable when input may be there (the
    // connection to the display server), kNoInput for a display that never has input, or
    // kPumpForInput when input is only seen by pumping now and then.
    static constexpr int kNoInput = -1;
    static constexpr int kPumpForInput = -2;
    virtual int input_descriptor() const { return kPumpForInput; }

    // The desktop's clipboard, for displays that have one (has_clipboard), called only on the
    // thread that pumps. Its text in UTF-8, at most kClipboardLimit bytes of it (empty when it
    // holds no text); nullopt when there is no clipboard to read.
    virtual bool has_clipboard() const { return false; }
    virtual std::optional<std::string> clipboard_text() { return std::nullopt; }
    virtual void set_clipboard_text(std::string_view /*utf8*/) {}
};

// Shows nothing and reports no input: for tests, scripts and machines without a display.
std::unique_ptr<Backend> make_headless();

// A window of width x height screen pixels, each drawn `scale` x `scale`. Null, with `error`
// set, when no display can be reached.
std::unique_ptr<Backend> make_sdl(int width, int height, int scale, std::string_view title,
                                  std::string* error);

// The real X desktop of the display DISPLAY names: the session's screen covers the X screen's
// monitors (the box around them put in `width` and `height`), the primary one's top left at
// 0, 0 of the session's coordinates. One session a display: null, with `error` naming the
// session that shows it already, or saying why the display cannot be used.
std::unique_ptr<Backend> make_x11_desktop(std::string_view session, int* width, int* height,
                                          std::string* error);
// Whether an X display is set (DISPLAY), before trying it.
bool x11_reachable();

// Whether a graphical display is set at all (X11, Wayland, or an SDL video driver named by
// SDL_VIDEODRIVER that shows something), before trying one.
bool reachable();

}  // namespace w16::display
