// Popup menus: the picture of an open menu, and tracking it by mouse and keyboard.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "gdi/region.h"
#include "gdi/screen_dc.h"
#include "session_fixture.h"
#include "test_session.h"
#include "user/menu_model.h"
#include "user/menu_popup.h"

namespace {

using w16::PopupTracker;

w16::PopupLayout measure(w16::Session& s, const w16::Menu& m) {
    HDC dc = w16::open_screen_dc(s, nullptr, POINT{0, 0}, w16::Region(w16::Box{0, 0, 1, 1}));
    w16::PopupLayout l = w16::layout_popup(dc, m);
    w16::close_screen_dc(s, dc);
    return l;
}

class Popup : public SessionTest {
  protected:
    void SetUp() override {
        sub_ = CreatePopupMenu();
        AppendMenu(sub_, 0, 11, "&One");
        AppendMenu(sub_, 0, 12, "&Two");
        menu_ = CreatePopupMenu();
        AppendMenu(menu_, 0, 1, "&Add memo...");
        AppendMenu(menu_, MF_CHECKED, 2, "Display &only on icon");
        AppendMenu(menu_, MF_GRAYED, 3, "&Grayed");
        AppendMenu(menu_, MF_SEPARATOR, 0, nullptr);
        AppendMenu(menu_, MF_POPUP, (UINT)(WORD)sub_, "Program &launcher");
        AppendMenu(menu_, 0, 4, "E&xit\tAlt+F4");
    }
    void TearDown() override { DestroyMenu(menu_); }
    PopupTracker track(POINT at, UINT flags = TPM_LEFTBUTTON) {
        return PopupTracker(session(), menu_, at, flags, RECT{0, 0, 640, 480}, measure);
    }
    // The screen point in the middle of item `i` of level `l`.
    static POINT at_item(const PopupTracker& t, std::size_t l, int i) {
        const auto& lv = t.levels()[l];
        const RECT& r = lv.layout.items[i];
        return POINT{static_cast<INT>(lv.origin.x + (r.left + r.right) / 2),
                     static_cast<INT>(lv.origin.y + (r.top + r.bottom) / 2)};
    }
    HMENU menu_, sub_;
};

TEST_F(Popup, LayoutFollowsTheSystemFont) {
    PopupTracker t = track({10, 20});
    const w16::PopupLayout& l = t.levels()[0].layout;
    ASSERT_EQ(l.items.size(), 6u);
    EXPECT_EQ(l.items[0].bottom - l.items[0].top, 18);  // 16-pixel System font and a pixel around
    EXPECT_EQ(l.items[3].bottom - l.items[3].top, 9);   // a separator is half a line
    EXPECT_EQ(l.height, 5 * 18 + 9 + 2);
    EXPECT_EQ(t.levels()[0].origin.x, 10);
}

TEST_F(Popup, ChoosingByMouseWithEachButton) {
    struct Case {
        UINT flags;
        bool right;
        PopupTracker::Outcome outcome;
    };
    const Case cases[] = {
        {TPM_LEFTBUTTON, false, PopupTracker::Outcome::chosen},
        {TPM_LEFTBUTTON, true, PopupTracker::Outcome::tracking},  // the right button does not
        {TPM_RIGHTBUTTON, true, PopupTracker::Outcome::chosen},
        {TPM_RIGHTBUTTON, false, PopupTracker::Outcome::chosen},
    };
    for (const Case& c : cases) {
        PopupTracker t = track({100, 100}, c.flags);
        // The release of the button that opened the menu, at the corner, chooses nothing.
        t.button(c.right, false, {100, 100});
        EXPECT_EQ(t.outcome(), PopupTracker::Outcome::tracking);
        POINT p = at_item(t, 0, 1);
        t.mouse_move(p);
        EXPECT_EQ(t.levels()[0].highlight, 1);
        t.button(c.right, true, p);
        t.button(c.right, false, p);
        EXPECT_EQ(t.outcome(), c.outcome) << c.flags << c.right;
        if (c.outcome == PopupTracker::Outcome::chosen) {
            EXPECT_EQ(t.command(), 2u);
        }
    }
}

TEST_F(Popup, TheOpeningReleaseChoosesOnlyWhatThePointerMovedOnto) {
    // Opened in the bottom-right corner, the menu is pushed up and left under the pointer.
    const POINT corner{635, 475};
    for (UINT flags : {UINT(TPM_RIGHTBUTTON), UINT(TPM_LEFTBUTTON)}) {
        bool right = flags == TPM_RIGHTBUTTON;
        PopupTracker t = track(corner, flags);
        ASSERT_LT(t.levels()[0].origin.x, corner.x);
        POINT exit = at_item(t, 0, 5);
        t.opened_under(exit);  // the pointer rests on the last item
        t.mouse_move(exit);    // a move that does not leave it
        t.button(right, false, exit);
        EXPECT_EQ(t.outcome(), PopupTracker::Outcome::tracking) << flags;

        PopupTracker away = track(corner, flags);
        away.opened_under(exit);
        away.mouse_move(at_item(away, 0, 0));
        away.mouse_move(exit);  // back onto it: now it was moved onto
        away.button(right, false, exit);
        EXPECT_EQ(away.outcome(), PopupTracker::Outcome::chosen) << flags;
        EXPECT_EQ(away.command(), 4u);

        PopupTracker other = track(corner, flags);
        other.opened_under(exit);
        POINT add = at_item(other, 0, 0);
        other.mouse_move(add);
        other.button(right, false, add);
        EXPECT_EQ(other.outcome(), PopupTracker::Outcome::chosen) << flags;
        EXPECT_EQ(other.command(), 1u);
    }
}

TEST_F(Popup, SubmenusOpenOnHover) {
    PopupTracker t = track({100, 100});
    t.mouse_move(at_item(t, 0, 4));
    ASSERT_EQ(t.levels().size(), 2u);
    EXPECT_EQ(t.levels()[1].menu, sub_);
    EXPECT_EQ(t.levels()[1].origin.x, 100 + t.levels()[0].layout.width - 3);
    POINT two = at_item(t, 1, 1);
    t.mouse_move(two);
    EXPECT_EQ(t.levels().size(), 2u);  // the submenu stays open while its items are hovered
    t.button(false, true, two);
    t.button(false, false, two);
    EXPECT_EQ(t.outcome(), PopupTracker::Outcome::chosen);
    EXPECT_EQ(t.command(), 12u);

    PopupTracker u = track({100, 100});
    u.mouse_move(at_item(u, 0, 4));
    u.mouse_move(at_item(u, 0, 0));  // another item of the first level closes the submenu
    EXPECT_EQ(u.levels().size(), 1u);
    u.button(false, false, at_item(u, 0, 2));  // a grayed item chooses nothing
    u.button(false, false, at_item(u, 0, 3));  // nor does a separator
    EXPECT_EQ(u.outcome(), PopupTracker::Outcome::tracking);
}

TEST_F(Popup, AClickOutsideCancels) {
    PopupTracker t = track({100, 100});
    t.button(false, true, {5, 5});
    EXPECT_EQ(t.outcome(), PopupTracker::Outcome::cancelled);
    PopupTracker r = track({100, 100}, TPM_RIGHTBUTTON);
    r.button(true, true, {600, 400});
    EXPECT_EQ(r.outcome(), PopupTracker::Outcome::cancelled);
}

TEST_F(Popup, Keyboard) {
    PopupTracker t = track({100, 100});
    t.key(VK_DOWN);
    t.key(VK_DOWN);
    t.key(VK_DOWN);
    EXPECT_EQ(t.levels()[0].highlight, 2);
    t.key(VK_DOWN);  // past the separator
    EXPECT_EQ(t.levels()[0].highlight, 4);
    t.key(VK_RIGHT);
    ASSERT_EQ(t.levels().size(), 2u);
    EXPECT_EQ(t.levels()[1].highlight, 0);
    t.key(VK_ESCAPE);  // closes the submenu only
    EXPECT_EQ(t.levels().size(), 1u);
    t.key(VK_UP);  // back over the separator to the grayed item
    EXPECT_EQ(t.levels()[0].highlight, 2);
    t.key(VK_RETURN);  // grayed: nothing
    EXPECT_EQ(t.outcome(), PopupTracker::Outcome::tracking);
    t.key(VK_UP);
    t.key(VK_RETURN);
    EXPECT_EQ(t.outcome(), PopupTracker::Outcome::chosen);
    EXPECT_EQ(t.command(), 2u);

    PopupTracker m = track({100, 100});
    m.character('l');  // the mnemonic of the launcher opens it
    ASSERT_EQ(m.levels().size(), 2u);
    m.character('T');
    EXPECT_EQ(m.command(), 12u);

    PopupTracker x = track({100, 100});
    x.character('x');
    EXPECT_EQ(x.command(), 4u);

    PopupTracker e = track({100, 100});
    e.key(VK_ESCAPE);
    EXPECT_EQ(e.outcome(), PopupTracker::Outcome::cancelled);
}

TEST_F(Popup, KeptOnTheScreen) {
    PopupTracker t = track({630, 470});
    const PopupTracker::Level l = t.levels()[0];  // a copy: opening a submenu adds a level
    EXPECT_EQ(l.origin.x, 640 - l.layout.width);
    EXPECT_EQ(l.origin.y, 480 - l.layout.height);
    t.mouse_move(at_item(t, 0, 4));
    ASSERT_EQ(t.levels().size(), 2u);
    EXPECT_LE(t.levels()[1].origin.x + t.levels()[1].layout.width, 640);
    EXPECT_LT(t.levels()[1].origin.x, l.origin.x);  // opened to the left instead
    PopupTracker bad(session(), HMENU(0x7777), {0, 0}, 0, RECT{0, 0, 640, 480}, measure);
    EXPECT_EQ(bad.outcome(), PopupTracker::Outcome::cancelled);
}

// The picture of the open menu, pixel for pixel, in the Windows 3.1 look.
TEST_F(Popup, GoldenPicture) {
    w16::test::TestSession test([](w16::SessionOptions& o) {
        o.screen_width = 200;
        o.screen_height = 110;
    });
    w16::Session& s = test.session();
    HMENU sub = CreatePopupMenu();
    AppendMenu(sub, 0, 11, "One");
    HMENU m = CreatePopupMenu();
    AppendMenu(m, 0, 1, "&Add memo...");
    AppendMenu(m, MF_CHECKED, 2, "Display only");
    AppendMenu(m, MF_GRAYED, 3, "Grayed");
    AppendMenu(m, MF_SEPARATOR, 0, nullptr);
    AppendMenu(m, MF_POPUP, (UINT)(WORD)sub, "Launcher");
    AppendMenu(m, 0, 4, "Exit\tF4");
    HDC dc = w16::open_screen_dc(s, nullptr, POINT{0, 0}, w16::Region(w16::Box{0, 0, 200, 110}));
    const w16::Menu* menu = w16::find_menu(s, m);
    w16::PopupLayout layout = w16::layout_popup(dc, *menu);
    w16::draw_popup(dc, *menu, layout, 4, 2, 0);
    w16::close_screen_dc(s, dc);
    const w16::Surface& screen = w16::screen(s);
    const std::map<std::uint32_t, char> names = {
        {0x000000, 'K'}, {0xFFFFFF, 'W'}, {0x000080, 'b'}, {0x808080, 'D'}};
    std::string got;
    for (int y = 0; y < std::min(screen.height, layout.height + 4); ++y) {
        for (int x = 0; x < std::min(screen.width, layout.width + 8); ++x) {
            auto it = names.find(screen.at(x, y));
            got += it == names.end() ? '?' : it->second;
        }
        got += '\n';
    }
    std::string path = std::string(W16_MENU_GOLDEN_DIR) + "/popup.txt";
    if (std::getenv("W16_UPDATE_GOLDEN")) std::ofstream(path) << got;
    std::ifstream in(path);
    std::stringstream want;
    want << in.rdbuf();
    EXPECT_EQ(got, want.str()) << "the picture drawn:\n" << got;
    DestroyMenu(m);
}

}  // namespace
