// A display backend: where the session's screen is shown and where input comes from. The
// session's host picks one (headless or SDL2) in one place; nothing else knows which one runs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gdi/region.h"
#include "user/clipboard.h"
#include "user/icon.h"
#include "user/input.h"

namespace w16 {

// Pixels of the screen: 0x00RRGGBB, row by row, `stride` pixels from one row to the next.
struct PixelView {
    const std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};

// Input as a backend reports it, in screen pixels (the zoom already taken out).
struct DisplayEvent {
    // repaint: the display lost its picture (its window was given a new size); the whole
    // screen is to be presented again.
    enum class Kind { mouse_move, button_down, button_up, key_down, key_up, text, quit, repaint };
    Kind kind = Kind::mouse_move;
    int x = 0, y = 0;
    MouseButton button = MouseButton::left;
    UINT vkey = 0;
    bool text_follows = false;  // key_down: its character comes as a text event
    std::string text;           // UTF-8
};

class DisplayBackend {
  public:
    virtual ~DisplayBackend() = default;
    virtual std::string_view name() const = 0;
    // Shows the given rectangles of the screen (screen coordinates, inside the screen).
    virtual void present(const PixelView& screen, std::span<const Box> dirty) = 0;
    // Puts the display on the screen once the first picture is presented; before that it shows
    // nothing, so no one sees a window that is not painted yet.
    virtual void show() {}
    // The cursor picture that follows the pointer: none when not visible, the display's own
    // arrow when there is no picture.
    virtual void show_cursor(const IconImage* image, bool visible) = 0;
    virtual void warp_pointer(int x, int y) = 0;
    // Waits up to `timeout_ms` (0: not at all) for input and appends what came.
    virtual void pump(std::vector<DisplayEvent>& out, int timeout_ms) = 0;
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
    // thread that pumps. Its text in UTF-8, at most kDesktopClipboardLimit bytes of it (empty
    // when it holds no text); nullopt when there is no clipboard to read.
    virtual bool has_clipboard() const { return false; }
    virtual std::optional<std::string> clipboard_text() { return std::nullopt; }
    virtual void set_clipboard_text(std::string_view /*utf8*/) {}
};

// Shows nothing and reports no input: for tests, scripts and machines without a display.
std::unique_ptr<DisplayBackend> make_headless_display();

// A window of width x height screen pixels, each drawn `scale` x `scale`. Null, with `error`
// set, when no display can be reached.
std::unique_ptr<DisplayBackend> make_sdl_display(int width, int height, int scale,
                                                 std::string_view title, std::string* error);

// Whether a graphical display is set at all (X11, Wayland, or an SDL video driver named by
// SDL_VIDEODRIVER that shows something), before trying one.
bool display_reachable();

}  // namespace w16
