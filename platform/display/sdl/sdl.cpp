// The SDL2 backend: a window of the screen's size (times an integer zoom) whose own surface takes
// the dirty rectangles of the framebuffer straight (no texture or copy between), the current
// cursor as the window's own cursor (so it never lands in the picture), and mouse, keyboard and
// text input.
#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "display/backend.h"
#include "display/sdl_drivers.h"
#include "display/sdl/sdl_x11.h"

namespace w16::display {

namespace {

Key key_from_sdl(SDL_Keycode sym) {
    if (sym >= SDLK_a && sym <= SDLK_z) return static_cast<Key>('A' + (sym - SDLK_a));
    if (sym >= SDLK_0 && sym <= SDLK_9) return static_cast<Key>('0' + (sym - SDLK_0));
    auto after = [](Key first, int n) {
        return static_cast<Key>(static_cast<std::uint16_t>(first) + n);
    };
    if (sym >= SDLK_F1 && sym <= SDLK_F12) return after(Key::f1, sym - SDLK_F1);
    if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9) return after(Key::numpad0, 1 + (sym - SDLK_KP_1));
    switch (sym) {
        case SDLK_KP_0:
            return Key::numpad0;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return Key::enter;
        case SDLK_ESCAPE:
            return Key::escape;
        case SDLK_BACKSPACE:
            return Key::back;
        case SDLK_TAB:
            return Key::tab;
        case SDLK_SPACE:
            return Key::space;
        case SDLK_DELETE:
            return Key::del;
        case SDLK_INSERT:
            return Key::insert;
        case SDLK_HOME:
            return Key::home;
        case SDLK_END:
            return Key::end;
        case SDLK_PAGEUP:
            return Key::page_up;
        case SDLK_PAGEDOWN:
            return Key::page_down;
        case SDLK_LEFT:
            return Key::left;
        case SDLK_RIGHT:
            return Key::right;
        case SDLK_UP:
            return Key::up;
        case SDLK_DOWN:
            return Key::down;
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
            return Key::shift;
        case SDLK_LCTRL:
        case SDLK_RCTRL:
            return Key::control;
        case SDLK_LALT:
        case SDLK_RALT:
            return Key::alt;
        case SDLK_CAPSLOCK:
            return Key::caps_lock;
        case SDLK_KP_MULTIPLY:
            return Key::numpad_multiply;
        case SDLK_KP_PLUS:
            return Key::numpad_add;
        case SDLK_KP_MINUS:
            return Key::numpad_subtract;
        case SDLK_KP_PERIOD:
            return Key::numpad_decimal;
        case SDLK_KP_DIVIDE:
            return Key::numpad_divide;
        default:
            return Key::none;
    }
}

// Keys whose character SDL reports as text input (unless Ctrl or Alt is held).
bool makes_text(SDL_Keycode sym) {
    return (sym >= 0x20 && sym <= 0x7E) ||
           (sym >= SDLK_KP_DIVIDE && sym <= SDLK_KP_PERIOD && sym != SDLK_KP_ENTER);
}

class Sdl final : public Backend {
  public:
    ~Sdl() override {
        if (cursor_) SDL_FreeCursor(cursor_);
        if (window_) SDL_DestroyWindow(window_);
        if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    bool open(int width, int height, int scale, std::string_view title, std::string* error) {
        width_ = width;
        height_ = height;
        scale_ = scale;
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // the session handles its signals
        SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
        // The picture goes into the window's own surface; without this hint SDL puts an OpenGL
        // texture behind that surface, and loading the GL driver costs start-up time and some
        // 90 MiB of resident memory for no gain in a 2-D screen.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (!init_video(error)) return false;
        std::string t(title);
        // Hidden until the first picture is in it (show), so that it never appears empty.
        window_ = SDL_CreateWindow(t.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   width * scale, height * scale, SDL_WINDOW_HIDDEN);
        if (!window_) return fail(error);
        if (!SDL_GetWindowSurface(window_)) return fail(error);
        wake_event_ = SDL_RegisterEvents(1);
        SDL_StartTextInput();
        int fd = sdl_x11_descriptor(window_);
        input_fd_ = fd >= 0 ? fd : kPumpForInput;
        return true;
    }

    std::string_view name() const override { return "sdl"; }

    void present(const PixelView& screen, std::span<const Box> dirty) override {
        SDL_Surface* target = SDL_GetWindowSurface(window_);
        if (!target) return;
        rects_.clear();
        if (SDL_MUSTLOCK(target)) SDL_LockSurface(target);
        for (const Box& b : dirty) {
            int l = std::max(b.left, 0), t = std::max(b.top, 0);
            int r = std::min({b.right, screen.width, width_, target->w / scale_});
            int bt = std::min({b.bottom, screen.height, height_, target->h / scale_});
            if (r <= l || bt <= t) continue;
            copy(screen, target, l, t, r, bt);
            rects_.push_back(SDL_Rect{l * scale_, t * scale_, (r - l) * scale_, (bt - t) * scale_});
        }
        if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
        if (shown_ && !rects_.empty())
            SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size()));
    }

    void show() override {
        if (shown_) return;
        shown_ = true;
        SDL_ShowWindow(window_);
        redraw();
    }

    void show_cursor(const Picture* image, bool visible) override {
        if (!visible) {
            SDL_ShowCursor(SDL_DISABLE);
            return;
        }
        if (!image || image->width <= 0 || image->height <= 0) {
            SDL_SetCursor(SDL_GetDefaultCursor());
            SDL_ShowCursor(SDL_ENABLE);
            return;
        }
        int w = image->width * scale_, h = image->height * scale_;
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!s) return;
        auto* px = static_cast<std::uint32_t*>(s->pixels);
        int pitch = s->pitch / 4;
        size_t n = static_cast<size_t>(image->width) * image->height;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                size_t i = static_cast<size_t>(y / scale_) * image->width + x / scale_;
                std::uint32_t argb = 0;
                if (i < n && i < image->and_mask.size() && i < image->xor_color.size()) {
                    bool keep = image->and_mask[i] != 0;
                    std::uint32_t c = image->xor_color[i] & 0xFFFFFF;
                    // Transparent where the screen is kept as it is; a pixel that inverts the
                    // screen has no colour of its own here, so it shows black.
                    if (!keep)
                        argb = 0xFF000000u | c;
                    else if (c)
                        argb = 0xFF000000u;
                }
                px[static_cast<size_t>(y) * pitch + x] = argb;
            }
        }
        SDL_Cursor* c =
            SDL_CreateColorCursor(s, image->hotspot_x * scale_, image->hotspot_y * scale_);
        SDL_FreeSurface(s);
        if (!c) return;
        SDL_SetCursor(c);
        SDL_ShowCursor(SDL_ENABLE);
        if (cursor_) SDL_FreeCursor(cursor_);
        cursor_ = c;
    }

    void warp_pointer(int x, int y) override {
        SDL_WarpMouseInWindow(window_, x * scale_, y * scale_);
    }

    void pump(std::vector<Event>& out, int timeout_ms) override {
        SDL_Event e;
        bool got = timeout_ms > 0 ? SDL_WaitEventTimeout(&e, timeout_ms) : SDL_PollEvent(&e);
        while (got) {
            translate(e, out);
            got = SDL_PollEvent(&e);
        }
    }

    void wake() override {
        SDL_Event e{};
        e.type = wake_event_;
        SDL_PushEvent(&e);
    }

    int input_descriptor() const override { return input_fd_; }

    bool has_clipboard() const override { return true; }

    std::optional<std::string> clipboard_text() override {
        char* text = SDL_GetClipboardText();  // "" when the desktop holds no text
        if (!text) return std::nullopt;
        std::string out(text, ::strnlen(text, kClipboardLimit));
        SDL_free(text);
        return out;
    }

    void set_clipboard_text(std::string_view utf8) override {
        std::string text(utf8);
        SDL_SetClipboardText(text.c_str());
    }

  private:
    // Starts SDL's video on a driver that reaches a real display: the one SDL_VIDEODRIVER names,
    // else X11 where DISPLAY is set, then Wayland where WAYLAND_DISPLAY is. SDL on its own falls
    // back to drivers that show nothing (offscreen, dummy), and the session would seem to run
    // while no one can see it; those are never used.
    bool init_video(std::string* error) {
        std::vector<std::string> drivers;
        if (std::string asked = env("SDL_VIDEODRIVER"); !shows_nothing(asked))
            drivers.push_back(asked);
        if (drivers.empty() && set("DISPLAY")) drivers.emplace_back("x11");
        if (drivers.empty() || drivers[0] == "x11")
            if (set("WAYLAND_DISPLAY")) drivers.emplace_back("wayland");
        std::string why = "no X11 or Wayland display is set";
        for (const std::string& d : drivers) {
            // Over SDL_VIDEODRIVER too, which may name a driver that shows nothing.
            SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, d.c_str(), SDL_HINT_OVERRIDE);
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
                const char* got = SDL_GetCurrentVideoDriver();
                if (got && !shows_nothing(got)) {
                    video_ = true;
                    return true;
                }
                SDL_QuitSubSystem(SDL_INIT_VIDEO);
            }
            why = d == "x11" ? "the X display '" + env("DISPLAY") + "' does not answer"
                  : d == "wayland"
                      ? "the Wayland display '" + env("WAYLAND_DISPLAY") + "' does not answer"
                      : "SDL's video driver '" + d + "' does not start";
        }
        if (error) *error = why;
        return false;
    }

    bool fail(std::string* error) {
        if (error) *error = SDL_GetError();
        return false;
    }

    void redraw() {
        if (shown_) SDL_UpdateWindowSurface(window_);
    }

    // Box l,t - r,b of the screen into the window's surface, each pixel scale_ x scale_.
    void copy(const PixelView& screen, SDL_Surface* target, int l, int t, int r, int b) {
        auto src_row = [&](int y) {
            return screen.pixels + static_cast<size_t>(y) * screen.stride + l;
        };
        if (target->format->format != SDL_PIXELFORMAT_RGB888) {
            // A display of another depth: SDL converts, and stretches nearest-pixel.
            SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(
                const_cast<std::uint32_t*>(src_row(t)), r - l, b - t, 32, screen.stride * 4,
                SDL_PIXELFORMAT_RGB888);
            if (!src) return;
            SDL_Rect to{l * scale_, t * scale_, (r - l) * scale_, (b - t) * scale_};
            if (scale_ == 1)
                SDL_BlitSurface(src, nullptr, target, &to);
            else
                SDL_BlitScaled(src, nullptr, target, &to);
            SDL_FreeSurface(src);
            return;
        }
        // The window's pixels are the framebuffer's own format, 0x00RRGGBB.
        const size_t n = static_cast<size_t>(r - l) * scale_;
        for (int y = t; y < b; ++y) {
            auto* first =
                reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(target->pixels) +
                                                 static_cast<size_t>(y) * scale_ * target->pitch) +
                static_cast<size_t>(l) * scale_;
            const std::uint32_t* from = src_row(y);
            if (scale_ == 1) {
                std::memcpy(first, from, n * 4);
                continue;
            }
            for (int x = 0; x < r - l; ++x)
                std::fill_n(first + static_cast<size_t>(x) * scale_, scale_, from[x]);
            for (int k = 1; k < scale_; ++k)
                std::memcpy(
                    reinterpret_cast<std::uint8_t*>(first) + static_cast<size_t>(k) * target->pitch,
                    first, n * 4);
        }
    }

    void translate(const SDL_Event& e, std::vector<Event>& out) {
        Event ev;
        switch (e.type) {
            case SDL_QUIT:
                ev.kind = Event::Kind::quit;
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                    ev.kind = Event::Kind::quit;
                    break;
                }
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    // SDL makes the window a new, empty surface of the new size.
                    ev.kind = Event::Kind::repaint;
                    break;
                }
                if (e.window.event == SDL_WINDOWEVENT_EXPOSED) redraw();
                return;
            case SDL_MOUSEMOTION:
                ev.kind = Event::Kind::mouse_move;
                ev.x = e.motion.x / scale_;
                ev.y = e.motion.y / scale_;
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                ev.kind = e.type == SDL_MOUSEBUTTONDOWN ? Event::Kind::button_down
                                                        : Event::Kind::button_up;
                ev.x = e.button.x / scale_;
                ev.y = e.button.y / scale_;
                if (e.button.button == SDL_BUTTON_LEFT)
                    ev.button = MouseButton::left;
                else if (e.button.button == SDL_BUTTON_RIGHT)
                    ev.button = MouseButton::right;
                else if (e.button.button == SDL_BUTTON_MIDDLE)
                    ev.button = MouseButton::middle;
                else
                    return;
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                ev.key = key_from_sdl(e.key.keysym.sym);
                if (ev.key == Key::none) return;
                ev.kind = e.type == SDL_KEYDOWN ? Event::Kind::key_down : Event::Kind::key_up;
                bool chord = (e.key.keysym.mod & (KMOD_CTRL | KMOD_ALT)) != 0;
                ev.text_follows = !chord && makes_text(e.key.keysym.sym);
                break;
            }
            case SDL_TEXTINPUT:
                ev.kind = Event::Kind::text;
                ev.text = e.text.text;
                break;
            default:
                return;  // the wake event and everything else
        }
        out.push_back(std::move(ev));
    }

    SDL_Window* window_ = nullptr;
    SDL_Cursor* cursor_ = nullptr;
    std::vector<SDL_Rect> rects_;
    bool shown_ = false;
    bool video_ = false;
    Uint32 wake_event_ = 0;
    int input_fd_ = kPumpForInput;
    int width_ = 0, height_ = 0, scale_ = 1;
};

}  // namespace

}  // namespace w16::display

// The entry of this module, which the platform opens only for a session in a window of its own
// (display/sdl_module.cpp): SDL2 and the libraries under it cost nothing elsewhere.
extern "C" __attribute__((visibility("default"))) w16::display::Backend* w16_sdl_open(
    int width, int height, int scale, const char* title, std::string* error) {
    auto sdl = std::make_unique<w16::display::Sdl>();
    if (!sdl->open(width, height, scale, title, error)) return nullptr;
    return sdl.release();
}
