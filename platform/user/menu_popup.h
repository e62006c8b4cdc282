// Popup menus as Windows 3.1 shows them: the layout and drawing of one menu level (System font,
// check marks, separators, grayed items, the submenu arrow, mnemonics underlined), and the
// tracking of a popup menu with its open submenus by mouse and keyboard. The window that shows
// the levels and the modal loop around them feed this the input and draw what it says.
#pragma once

#include <optional>
#include <vector>

#include "user/resource_state.h"
#include "w16/types.h"

namespace w16 {

struct PopupLayout {
    int width = 0;
    int height = 0;
    std::vector<RECT> items;  // one per item, in the menu's own coordinates (border included)
};

// Measures a menu with the font selected into `hdc` (the System font of a fresh DC).
PopupLayout layout_popup(HDC hdc, const Menu& menu);
// Draws the menu at (x, y) of `hdc`, item `highlight` (-1: none) in the highlight colours.
void draw_popup(HDC hdc, const Menu& menu, const PopupLayout& layout, int x, int y, int highlight);
// The item under a point in the menu's own coordinates; -1 when none.
int item_at(const PopupLayout& layout, int x, int y);

// The state of one TrackPopupMenu: the open levels, from the menu given to the deepest open
// submenu, each with its place on the screen and its highlighted item.
class PopupTracker {
  public:
    struct Level {
        HMENU menu;
        POINT origin;  // screen position of the level's top-left corner
        PopupLayout layout;
        int highlight = -1;
    };
    enum class Outcome { tracking, chosen, cancelled };

    // `measure` lays out a menu (layout_popup on a screen DC); `screen` is the monitor's box,
    // which every level is kept inside.
    PopupTracker(Session& session, HMENU menu, POINT at, UINT flags, RECT screen,
                 PopupLayout (*measure)(Session&, const Menu&));

    // Where the pointer was when the menu opened (the point given to the constructor unless
    // told otherwise). The release of the click that opened the menu chooses nothing: a release
    // chooses only after a press, or once the pointer has moved off what was under it then.
    void opened_under(POINT pointer);
    // Mouse input at a screen point. A release of the button that chooses (either button with
    // TPM_RIGHTBUTTON) on an enabled command chooses it; a press outside every level cancels.
    void mouse_move(POINT p);
    void button(bool right, bool down, POINT p);
    // Keys: VK_UP, VK_DOWN (skip separators), VK_RIGHT/VK_RETURN open a submenu, VK_LEFT closes
    // one, VK_ESCAPE closes one level (the last one cancels), VK_RETURN chooses; a character
    // chooses (or opens) the item whose mnemonic it is.
    void key(UINT vkey);
    void character(BYTE c);

    Outcome outcome() const { return outcome_; }
    UINT command() const { return command_; }
    const std::vector<Level>& levels() const { return levels_; }

  private:
    std::optional<std::pair<std::size_t, int>> hit(POINT p) const;
    void highlight(std::size_t level, int item);
    void open_submenu(std::size_t level, bool select_first);
    void choose(std::size_t level, int item);
    bool selectable(const MenuItem& it) const;
    Menu* menu_of(std::size_t level) const;

    Session& session_;
    UINT flags_;
    RECT screen_;
    PopupLayout (*measure_)(Session&, const Menu&);
    std::vector<Level> levels_;
    Outcome outcome_ = Outcome::tracking;
    UINT command_ = 0;
    bool pressed_inside_ = false;
    // What lay under the pointer when the menu opened, and whether a release may choose yet.
    std::optional<std::pair<std::size_t, int>> under_at_open_;
    bool release_chooses_ = false;
};

}  // namespace w16
