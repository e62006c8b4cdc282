// The SDL2 backend: a window of the screen's size (times an integer zoom), the framebuffer in a
// streaming texture updated by dirty rectangles, the current cursor as the window's own cursor
// (so it never lands in the picture), and mouse, keyboard and text input.
#include <SDL.h>

#include <algorithm>
#include <cstdlib>

#include "display/backend.h"
#include "w16/constants.h"

namespace w16 {

namespace {

// Gives the virtual key for an SDL key, or 0 for one not listed, which makes translate drop the
// key event. A comma is such a key: its press and release go unreported, while SDL_TEXTINPUT still
// carries its character.
UINT vkey_from_sdl(SDL_Keycode sym) {
    // SDL's letter codes are lower-case ASCII and virtual keys use the capitals, so SDLK_c, two
    // past SDLK_a, gives 'C', with or without Shift.
    if (sym >= SDLK_a && sym <= SDLK_z) return static_cast<UINT>('A' + (sym - SDLK_a));
    if (sym >= SDLK_0 && sym <= SDLK_9) return static_cast<UINT>('0' + (sym - SDLK_0));
    if (sym >= SDLK_F1 && sym <= SDLK_F12) return static_cast<UINT>(VK_F1 + (sym - SDLK_F1));
    // SDL orders the keypad 1 to 9 and then 0, so 0 needs its own case below; SDLK_KP_5 gives
    // VK_NUMPAD0 + 1 + 4.
    if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9)
        return static_cast<UINT>(VK_NUMPAD0 + 1 + (sym - SDLK_KP_1));
    switch (sym) {
        case SDLK_KP_0:
            return VK_NUMPAD0;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return VK_RETURN;
        case SDLK_ESCAPE:
            return VK_ESCAPE;
        case SDLK_BACKSPACE:
            return VK_BACK;
        case SDLK_TAB:
            return VK_TAB;
        case SDLK_SPACE:
            return VK_SPACE;
        case SDLK_DELETE:
            return VK_DELETE;
        case SDLK_INSERT:
            return VK_INSERT;
        case SDLK_HOME:
            return VK_HOME;
        case SDLK_END:
            return VK_END;
        case SDLK_PAGEUP:
            return VK_PRIOR;
        case SDLK_PAGEDOWN:
            return VK_NEXT;
        case SDLK_LEFT:
            return VK_LEFT;
        case SDLK_RIGHT:
            return VK_RIGHT;
        case SDLK_UP:
            return VK_UP;
        case SDLK_DOWN:
            return VK_DOWN;
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
            return VK_SHIFT;
        case SDLK_LCTRL:
        case SDLK_RCTRL:
            return VK_CONTROL;
        case SDLK_LALT:
        case SDLK_RALT:
            return VK_MENU;
        case SDLK_CAPSLOCK:
            return VK_CAPITAL;
        case SDLK_KP_MULTIPLY:
            return VK_MULTIPLY;
        case SDLK_KP_PLUS:
            return VK_ADD;
        case SDLK_KP_MINUS:
            return VK_SUBTRACT;
        case SDLK_KP_PERIOD:
            return VK_DECIMAL;
        case SDLK_KP_DIVIDE:
            return VK_DIVIDE;
        default:
            return 0;
    }
}

// Keys whose character SDL reports as text input (unless Ctrl or Alt is held).
bool makes_text(SDL_Keycode sym) {
    // Printable ASCII, then SDL's keypad run from divide to period; Enter lies inside that run but
    // types no character.
    return (sym >= 0x20 && sym <= 0x7E) ||
           (sym >= SDLK_KP_DIVIDE && sym <= SDLK_KP_PERIOD && sym != SDLK_KP_ENTER);
}

// Owns the SDL window, renderer, texture and cursor; open has to succeed before the screen, cursor
// or input methods are used. The texture keeps the whole picture unzoomed: present changes parts
// of it and redraw stretches it over the window. Pointer positions are multiplied by scale_ on the
// way to SDL and divided by it on the way back, so scale_ must be at least 1.
class Sdl final : public DisplayBackend {
  public:
    // Frees in reverse order of creation, since the texture belongs to the renderer and the
    // renderer to the window. The null checks let it clean up after an open that stopped halfway.
    ~Sdl() override {
        if (cursor_) SDL_FreeCursor(cursor_);
        if (texture_) SDL_DestroyTexture(texture_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    bool open(int width, int height, int scale, std::string_view title, std::string* error) {
        width_ = width;
        height_ = height;
        scale_ = scale;
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");  // nearest pixel: the zoom stays exact
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");    // the session handles its signals
        SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
        // The software renderer draws into the window's own surface; without this hint SDL
        // puts an OpenGL texture behind that surface, and loading the GL driver costs start-up
        // time and some 90 MiB of resident memory for no gain in a 2-D screen.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail(error);
        std::string t(title);
        window_ = SDL_CreateWindow(t.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   width * scale, height * scale, SDL_WINDOW_SHOWN);
        if (!window_) return fail(error);
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        if (!renderer_) return fail(error);
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                     width, height);
        if (!texture_) return fail(error);
        wake_event_ = SDL_RegisterEvents(1);
        SDL_StartTextInput();
        return true;
    }

    std::string_view name() const override { return "sdl"; }

    void present(const PixelView& screen, std::span<const Box> dirty) override {
        for (const Box& b : dirty) {
            // Clip to the picture given and to the texture: on a 640 x 480 screen the box 630, 470
            // - 700, 500 comes down to 630, 470 - 640, 480. Boxes left with no pixels are skipped.
            int l = std::max(b.left, 0), t = std::max(b.top, 0);
            int r = std::min({b.right, screen.width, width_});
            int bt = std::min({b.bottom, screen.height, height_});
            if (r <= l || bt <= t) continue;
            SDL_Rect rc{l, t, r - l, bt - t};
            // The source pointer goes to the box's first pixel; stride counts pixels and SDL wants
            // the row length in bytes, hence the 4.
            SDL_UpdateTexture(texture_, &rc,
                              screen.pixels + static_cast<size_t>(t) * screen.stride + l,
                              screen.stride * 4);
        }
        redraw();
    }

    // Builds a zoomed ARGB cursor from the two masks. A null or empty image gives SDL's default
    // cursor, and if SDL can't make the surface or the new cursor, the one in use stays.
    void show_cursor(const IconImage* image, bool visible) override {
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
                // Each image pixel fills a scale_ x scale_ block: at zoom 2 in an image 32 wide, x
                // = 5, y = 3 reads index 1 * 32 + 2 = 34. Indexes past the end of either mask stay
                // transparent.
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
        // The old cursor goes only after the new one is set: SDL falls back to its default cursor
        // when the one in use is freed.
        if (cursor_) SDL_FreeCursor(cursor_);
        cursor_ = c;
    }

    // Aims at the top left of the pixel's zoomed block: 10 at zoom 3 is 30 in the window, which
    // translate divides back to 10.
    void warp_pointer(int x, int y) override {
        SDL_WarpMouseInWindow(window_, x * scale_, y * scale_);
    }

    // Waits at most timeout_ms for the first event, then takes what else is queued without
    // waiting; a timeout of 0 or less doesn't wait at all. It only appends to out, and adds
    // nothing for a wake or another event that translate drops.
    void pump(std::vector<DisplayEvent>& out, int timeout_ms) override {
        SDL_Event e;
        bool got = timeout_ms > 0 ? SDL_WaitEventTimeout(&e, timeout_ms) : SDL_PollEvent(&e);
        while (got) {
            translate(e, out);
            got = SDL_PollEvent(&e);
        }
    }

    // Pushes an event so that a waiting pump returns; SDL allows this from another thread.
    void wake() override {
        SDL_Event e{};
        e.type = wake_event_;
        SDL_PushEvent(&e);
    }

  private:
    bool fail(std::string* error) {
        if (error) *error = SDL_GetError();
        return false;
    }

    void redraw() {
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_RenderPresent(renderer_);
    }

    // Turns one SDL event into at most one of ours: break leads to the push at the end, return
    // drops the event.
    void translate(const SDL_Event& e, std::vector<DisplayEvent>& out) {
        DisplayEvent ev;
        switch (e.type) {
            case SDL_QUIT:
                ev.kind = DisplayEvent::Kind::quit;
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                    ev.kind = DisplayEvent::Kind::quit;
                    break;
                }
                // The texture still holds the picture, so an uncovered window is redrawn without a
                // new present.
                if (e.window.event == SDL_WINDOWEVENT_EXPOSED) redraw();
                return;
            case SDL_MOUSEMOTION:
                ev.kind = DisplayEvent::Kind::mouse_move;
                // Window pixels to screen pixels: at zoom 2 both 100 and 101 give 50.
                ev.x = e.motion.x / scale_;
                ev.y = e.motion.y / scale_;
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                ev.kind = e.type == SDL_MOUSEBUTTONDOWN ? DisplayEvent::Kind::button_down
                                                        : DisplayEvent::Kind::button_up;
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
                ev.vkey = vkey_from_sdl(e.key.keysym.sym);
                if (!ev.vkey) return;
                ev.kind = e.type == SDL_KEYDOWN ? DisplayEvent::Kind::key_down
                                                : DisplayEvent::Kind::key_up;
                // With Ctrl or Alt held no text is promised: plain A sets text_follows, Ctrl+A
                // doesn't.
                bool chord = (e.key.keysym.mod & (KMOD_CTRL | KMOD_ALT)) != 0;
                ev.text_follows = !chord && makes_text(e.key.keysym.sym);
                break;
            }
            case SDL_TEXTINPUT:
                ev.kind = DisplayEvent::Kind::text;
                ev.text = e.text.text;
                break;
            default:
                return;  // the wake event and everything else
        }
        out.push_back(std::move(ev));
    }

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    SDL_Cursor* cursor_ = nullptr;
    Uint32 wake_event_ = 0;
    int width_ = 0, height_ = 0, scale_ = 1;
};

}  // namespace

// Judges by the environment alone, without connecting; a variable set to an empty string counts as
// unset.
bool display_reachable() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && *driver) return true;  // asked for one by name: let SDL try it
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wl && *wl);
}

std::unique_ptr<DisplayBackend> make_sdl_display(int width, int height, int scale,
                                                 std::string_view title, std::string* error) {
    // If open fails, the unique_ptr destroys the half-opened Sdl, and error, where given, holds
    // SDL's message.
    auto sdl = std::make_unique<Sdl>();
    if (!sdl->open(width, height, scale, title, error)) return nullptr;
    return sdl;
}

}  // namespace w16
