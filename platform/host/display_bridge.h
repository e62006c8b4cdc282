// Between a display backend and the window system: what the session's screen shows goes to the
// backend in its own terms (the desktop's picture and coverage, every other top-level window as
// a surface, the cursor as a picture), and what comes back from it (input, a close, a move, the
// focus) becomes the window system's own actions. Every call but the constructor is made by the
// thread that pumps the backend, holding the session as the system.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "display/backend.h"
#include "gdi/icon_image.h"
#include "user/input.h"
#include "w16/types.h"

namespace w16 {

class Session;

class DisplayBridge {
  public:
    // `host_clock`: message times of input come from the host's clock (a virtual session clock
    // stands still between commands, and a person's double clicks still need to be quick).
    DisplayBridge(display::Backend& backend, bool host_clock);

    // Tells the backend what changed of the surfaces, then shows what was drawn since the last
    // call: the desktop's picture (all of the screen for a backend without surfaces of their
    // own), each shown surface's, and the desktop's coverage where it changed.
    void present(Session& session);
    // The same, showing the part of the screen again that the display lost (all of it when
    // `part` is empty).
    void present_all(Session& session, const display::Box& part = {});

    // The session's cursor as the display shows it: its picture (none for the display's own
    // arrow) and whether it is visible.
    struct Cursor {
        std::optional<display::Picture> picture;
        bool visible = true;
    };
    Cursor cursor(Session& session);

    // Does what an event from the display asks of the window system. A quit is not for the
    // window system (the host ends the session) and is ignored here, like a repaint.
    void deliver(Session& session, const display::Event& event);

    // The translations, by themselves.
    static UINT vkey(display::Key key);
    static MouseButton button(display::MouseButton button);
    static display::Picture picture(const IconImage& image);

  private:
    void sync_surfaces(Session& session);
    display::SurfaceInfo describe(Session& session, HWND hwnd);
    std::shared_ptr<const display::Picture> program_icon(Session& session, HINSTANCE instance);
    POINT on_screen(const display::Event& event) const;
    void show(Session& session, const display::Box* again);

    display::Backend& backend_;
    const bool host_clock_;
    std::map<display::SurfaceId, display::SurfaceInfo> told_;  // what the backend knows
    std::optional<display::Box> screen_;        // the screen's place, as the backend knows it
    std::vector<display::SurfaceId> stacking_;  // top first
    std::map<WORD, std::shared_ptr<const display::Picture>> icons_;  // by module
};

}  // namespace w16
