// TrackPopupMenu in a running session: a program shows the menu of its own script, the test
// drives the mouse and the keyboard as the user would, and the program gets its command.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "gdi/screen_dc.h"
#include "popupapp.h"
#include "popupapp_ids.h"
#include "core/session.h"
#include "core/tasks.h"
#include "test_session.h"
#include "user/input.h"
#include "user/resource_state.h"

namespace {

struct Heard {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<Heard>* g_heard = nullptr;

LRESULT CALLBACK PROBEPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg >= PROBE_STARTED && msg <= PROBE_TICK && g_heard) {
        g_heard->push_back({msg, wParam, lParam});
        return 1;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

class Track : public ::testing::Test {
  protected:
    void SetUp() override {
        test_.emplace(
            [](w16::SessionOptions& o) {
                o.screen_width = 640;
                o.screen_height = 480;
            },
            "w16-menu-test");
        session_ = &test_->session();
        session_->add_program_directory(W16_TEST_PROGRAMS);
        g_heard = &heard_;
        WNDCLASS wc{};
        wc.lpfnWndProc = PROBEPROC;
        wc.lpszClassName = "MenuProbe";
        ASSERT_TRUE(RegisterClass(&wc));
        probe_ = CreateWindow("MenuProbe", "", WS_POPUP, 0, 0, 1, 1, NULL, NULL, NULL, nullptr);
        ASSERT_TRUE(session_->wait_idle());
        ASSERT_GT(session_->start("POPUPAPP " + std::to_string(static_cast<WORD>(probe_))), 32);
        ASSERT_TRUE(session_->wait_idle());
        ASSERT_FALSE(heard_.empty());
        ASSERT_EQ(heard_[0].message, PROBE_STARTED);
        app_ = HWND(heard_[0].wParam);
        loaded_ = heard_[0].lParam;
        heard_.clear();
    }
    void TearDown() override {
        session_->end(w16::Session::EndReason::host_down);
        g_heard = nullptr;
        test_.reset();
        session_ = nullptr;
    }
    void move(int x, int y) {
        {
            w16::Entry e;
            w16::deliver_mouse_move(*session_, POINT{INT(x), INT(y)}, ++time_);
        }
        ASSERT_TRUE(session_->wait_idle());
    }
    void button(w16::MouseButton b, bool down, int x, int y) {
        {
            w16::Entry e;
            w16::deliver_mouse_button(*session_, b, down, POINT{INT(x), INT(y)}, time_ += 1000,
                                      w16::ClickPairing::never);
        }
        ASSERT_TRUE(session_->wait_idle());
    }
    void key(UINT vk) {
        {
            w16::Entry e;
            w16::deliver_key(*session_, vk, true, ++time_);
            w16::deliver_key(*session_, vk, false, ++time_);
        }
        ASSERT_TRUE(session_->wait_idle());
    }
    void click(w16::MouseButton b, int x, int y) {
        button(b, true, x, y);
        button(b, false, x, y);
    }
    bool menu_open() { return session_->resources().tracking != nullptr; }
    std::vector<Heard> heard_of(UINT m) const {
        std::vector<Heard> out;
        for (const Heard& h : heard_) {
            if (h.message == m) out.push_back(h);
        }
        return out;
    }
    std::uint32_t pixel(int x, int y) { return w16::screen(*session_).at(x, y); }

    std::optional<w16::test::TestSession> test_;
    w16::Session* session_ = nullptr;
    std::vector<Heard> heard_;
    HWND probe_, app_;
    LPARAM loaded_ = 0;
    DWORD time_ = 0;
};

constexpr auto kLeft = w16::MouseButton::left;
constexpr auto kRight = w16::MouseButton::right;

// Items are 18 pixels high below a 1-pixel border: the middle of item i of a menu at y0.
int item_y(int y0, int i) {
    return y0 + 1 + 18 * i + 9;
}

TEST_F(Track, TheProgramLoadsItsOwnIconCursorAndMenu) {
    EXPECT_EQ(loaded_, LOADED_ICON | LOADED_CURSOR | LOADED_MENU | ICON_SHARED);
}

TEST_F(Track, RightClickOpensAndEitherButtonChooses) {
    button(kRight, true, 150, 150);
    ASSERT_TRUE(menu_open());
    EXPECT_EQ(pixel(150, 150), 0x000000u);  // the menu's frame at the point
    EXPECT_EQ(pixel(151, 151), 0xFFFFFFu);  // and its face
    button(kRight, false, 150, 150);        // the release where it opened chooses nothing
    EXPECT_TRUE(menu_open());
    move(170, item_y(150, 0));
    click(kLeft, 170, item_y(150, 0));
    EXPECT_FALSE(menu_open());
    auto commands = heard_of(PROBE_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam, IDM_FIRST);
    EXPECT_EQ(commands[0].lParam, 0);
    EXPECT_EQ(heard_of(PROBE_TRACKED).size(), 1u);
    // What the menu covered is the program's white window again.
    EXPECT_EQ(pixel(151, 151), 0xFFFFFFu);
    EXPECT_EQ(pixel(150, 150), 0xFFFFFFu);

    heard_.clear();
    button(kRight, true, 150, 150);
    button(kRight, false, 150, 150);
    click(kRight, 170, item_y(150, 1));
    ASSERT_EQ(heard_of(PROBE_COMMAND).size(), 1u);
    EXPECT_EQ(heard_of(PROBE_COMMAND)[0].wParam, IDM_SECOND);
}

TEST_F(Track, InTheCornerTheOpeningReleaseChoosesNothing) {
    // The menu is pushed up and left to stay on the screen, so it opens under the pointer.
    {
        w16::Entry e;
        MoveWindow(app_, 340, 280, 300, 200, TRUE);
    }
    ASSERT_TRUE(session_->wait_idle());
    for (auto b : {kRight, kLeft}) {
        // Pushed up to 397, the menu has its second item under the pointer.
        button(b, true, 635, 420);
        ASSERT_TRUE(menu_open());
        button(b, false, 635, 420);
        EXPECT_TRUE(menu_open());
        EXPECT_TRUE(heard_of(PROBE_COMMAND).empty());
        key(VK_ESCAPE);
        ASSERT_FALSE(menu_open());
    }
}

TEST_F(Track, LeftButtonMenusIgnoreTheRightButton) {
    click(kLeft, 150, 150);
    ASSERT_TRUE(menu_open());
    button(kRight, true, 170, item_y(150, 0));
    button(kRight, false, 170, item_y(150, 0));
    EXPECT_TRUE(menu_open());
    EXPECT_TRUE(heard_of(PROBE_COMMAND).empty());
    click(kLeft, 170, item_y(150, 0));
    EXPECT_EQ(heard_of(PROBE_COMMAND).size(), 1u);
}

TEST_F(Track, ASubmenuOpensOnHoverAndItsCommandComes) {
    button(kRight, true, 150, 150);
    button(kRight, false, 150, 150);
    // Item 2 is the separator (9 pixels), item 3 "More" begins at 1 + 18 + 18 + 9.
    int more_y = 150 + 1 + 36 + 9 + 9;
    move(170, more_y);
    ASSERT_NE(session_->resources().tracking, nullptr);
    move(170, more_y);  // a second look: the submenu stays
    // The submenu stands to the right; its first item at the height of "More".
    int deep_x = 150 + 100, deep_y = more_y;
    for (int x = 170; x <= deep_x; x += 20) move(x, more_y);
    click(kLeft, deep_x, deep_y);
    ASSERT_EQ(heard_of(PROBE_COMMAND).size(), 1u);
    EXPECT_EQ(heard_of(PROBE_COMMAND)[0].wParam, IDM_DEEP);
}

TEST_F(Track, AClickOutsideClosesWithoutACommand) {
    button(kRight, true, 150, 150);
    button(kRight, false, 150, 150);
    ASSERT_TRUE(menu_open());
    button(kLeft, true, 600, 20);
    EXPECT_FALSE(menu_open());
    button(kLeft, false, 600, 20);
    EXPECT_TRUE(heard_of(PROBE_COMMAND).empty());
    EXPECT_EQ(heard_of(PROBE_TRACKED).size(), 1u);
}

TEST_F(Track, TimersKeepRunningWhileTheMenuIsOpen) {
    button(kRight, true, 150, 150);
    ASSERT_TRUE(menu_open());
    ASSERT_TRUE(session_->advance(1000));
    EXPECT_EQ(heard_of(PROBE_TICK).size(), 1u);
    EXPECT_TRUE(menu_open());
}

TEST_F(Track, Keyboard) {
    // The keys go to the focus window, which is the program's.
    {
        w16::Entry e;
        SetFocus(app_);
    }
    button(kRight, true, 150, 150);
    button(kRight, false, 150, 150);
    key(VK_DOWN);
    key(VK_DOWN);
    key(VK_RETURN);
    ASSERT_EQ(heard_of(PROBE_COMMAND).size(), 1u);
    EXPECT_EQ(heard_of(PROBE_COMMAND)[0].wParam, IDM_SECOND);

    heard_.clear();
    button(kRight, true, 150, 150);
    key('M');  // the mnemonic of "More" opens it
    key('D');
    ASSERT_EQ(heard_of(PROBE_COMMAND).size(), 1u);
    EXPECT_EQ(heard_of(PROBE_COMMAND)[0].wParam, IDM_DEEP);

    heard_.clear();
    button(kRight, true, 150, 150);
    key(VK_ESCAPE);
    EXPECT_FALSE(menu_open());
    EXPECT_TRUE(heard_of(PROBE_COMMAND).empty());
}

}  // namespace

namespace {

TEST_F(Track, SystemMenusFollowTheFrameAndRevert) {
    w16::Entry e;
    HWND plain = probe_;
    HWND full =
        CreateWindow("MenuProbe", "", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, NULL, NULL, NULL, nullptr);
    struct Case {
        HWND hwnd;
        std::vector<UINT> ids;
    } cases[] = {
        {plain, {SC_MOVE, 0, SC_CLOSE, 0, SC_TASKLIST}},
        {full,
         {SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, 0, SC_CLOSE, 0, SC_TASKLIST}},
    };
    for (const Case& c : cases) {
        HMENU m = GetSystemMenu(c.hwnd, FALSE);
        ASSERT_TRUE(m);
        EXPECT_EQ(GetSystemMenu(c.hwnd, FALSE), m);  // the window keeps its copy
        ASSERT_EQ(GetMenuItemCount(m), static_cast<INT>(c.ids.size()));
        for (std::size_t i = 0; i < c.ids.size(); ++i)
            EXPECT_EQ(GetMenuItemID(m, static_cast<INT>(i)), c.ids[i]) << i;
        // A program may add its own lines, as the colour setter does.
        EXPECT_TRUE(AppendMenu(m, MF_SEPARATOR, 0, nullptr));
        EXPECT_TRUE(AppendMenu(m, MF_STRING, 0xFFFF, "About"));
        EXPECT_EQ(GetSystemMenu(c.hwnd, TRUE), HMENU(NULL));
        EXPECT_EQ(GetMenuItemCount(m), -1);  // reverting destroyed the copy
        EXPECT_NE(GetSystemMenu(c.hwnd, FALSE), HMENU(NULL));
    }
    HMENU copy = GetSystemMenu(full, FALSE);
    EXPECT_EQ(GetMenuState(copy, SC_RESTORE, MF_BYCOMMAND), static_cast<UINT>(MF_GRAYED));
    EXPECT_EQ(GetSystemMenu(HWND(0x7777), FALSE), HMENU(NULL));
    EXPECT_FALSE(TrackPopupMenu(HMENU(0x7777), 0, 0, 0, 0, plain, nullptr));
    EXPECT_FALSE(TrackPopupMenu(GetSystemMenu(full, FALSE), 0, 0, 0, 0, HWND(0x7777), nullptr));
    // The test's own thread is no task: it has no messages to wait for.
    EXPECT_FALSE(TrackPopupMenu(GetSystemMenu(full, FALSE), 0, 0, 0, 0, plain, nullptr));
    DestroyWindow(full);
    EXPECT_EQ(GetMenuItemCount(copy), -1);  // the copy went with its window
}

}  // namespace
