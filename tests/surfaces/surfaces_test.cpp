// The surfaces a display is told of and the events it hands back: VORNALIS and TELMIRA in a
// headless session on the virtual clock, shown through the host's bridge on the headless backend,
// which records every surface change; input goes in as the backend's own events.
#include <gtest/gtest.h>
#include <unistd.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/session.h"
#include "core/tasks.h"
#include "display/headless.h"
#include "gdi/screen_dc.h"
#include "host/display_bridge.h"
#include "user/icon.h"

namespace fs = std::filesystem;
using w16::display::Event;
using w16::display::Headless;
using w16::display::SurfaceId;
using w16::display::SurfaceInfo;
using w16::display::SurfaceKind;
using Change = Headless::Change;

namespace {

// The caption VORNALIS gives its new-memo dialog, in UTF-8 (full-width brackets in Shift-JIS).
constexpr char kAddCaption[] = "Orvandel's Notepad\xef\xbc\x88New memo\xef\xbc\x89";
constexpr char kSetterCaption[] = "Text color change for VORNALIS";
constexpr UINT kSetBack = 0x0451;  // VORNALIS's message for the memo background
constexpr LPARAM kTransparent = 0x80000000L;

class SurfacesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("w16-surfaces-" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "WINDOWS");
        std::ofstream(root_ / "WINDOWS" / "MEMO.INI", std::ios::binary)
            << "[MemoText]\r\nMemo0=WIDE memo text\r\nSrtMode=ON\r\n"
               // An opaque background of the wallpaper's own colour: covered all the same.
               "TextBkRed=0\r\nTextBkGreen=128\r\nTextBkBlue=128\r\n";
        w16::SessionOptions o;
        o.root = root_;
        o.headless = true;
        o.virtual_clock = true;
        o.date = "2024-03-01";
        o.log_to_stderr = false;
        o.screen_width = 640;
        o.screen_height = 480;
        o.desktop_coverage = true;
        session_ = std::make_unique<w16::Session>(o);
        bind_.emplace(*session_);
        session_->add_program_directory(W16_TEST_PROGRAMS);
        bridge_ = std::make_unique<w16::DisplayBridge>(display_, false);
        ASSERT_GT(session_->start("VORNALIS"), 32);
        settle();
        display_.take_changes();
    }
    void TearDown() override {
        bridge_.reset();
        bind_.reset();
        session_.reset();
        fs::remove_all(root_);
    }

    // Waits until the session is idle and shows what changed.
    void settle() {
        ASSERT_TRUE(session_->wait_idle());
        w16::Entry e;
        bridge_->present(*session_);
    }
    // Events as the display reports them, each handled before the next.
    void events(std::vector<Event> list) {
        for (Event& e : list) display_.inject(std::move(e));
        std::vector<Event> got;
        display_.pump(got, 0);
        for (const Event& e : got) {
            {
                w16::Entry entry;
                bridge_->deliver(*session_, e);
            }
            settle();
        }
    }
    static Event mouse(Event::Kind kind, int x, int y, SurfaceId on = 0,
                       w16::display::MouseButton b = w16::display::MouseButton::left) {
        Event e;
        e.kind = kind;
        e.surface = on;
        e.x = x;
        e.y = y;
        e.button = b;
        return e;
    }
    void click(int x, int y, SurfaceId on = 0,
               w16::display::MouseButton b = w16::display::MouseButton::left) {
        events({mouse(Event::Kind::button_down, x, y, on, b),
                mouse(Event::Kind::button_up, x, y, on, b)});
    }
    static Event about(Event::Kind kind, SurfaceId id) {
        Event e;
        e.kind = kind;
        e.surface = id;
        return e;
    }
    static SurfaceId id_of(HWND h) { return static_cast<SurfaceId>(WORD(h)); }

    HWND find(const char* caption) {
        for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
            char text[128] = {};
            GetWindowText(w, text, sizeof text);
            if (std::string(text).find(caption) != std::string::npos) return w;
        }
        return HWND();
    }
    // Opens the new-memo dialog with a click on the strip's first button.
    HWND open_add() {
        click(16, 16);
        return find("New memo");
    }
    std::shared_ptr<const w16::display::Picture> application_icon() {
        w16::Entry e;
        const w16::IconImage* img =
            w16::find_icon_image(*session_, LoadIcon(HINSTANCE(), IDI_APPLICATION));
        return img ? std::make_shared<w16::display::Picture>(w16::DisplayBridge::picture(*img))
                   : nullptr;
    }
    SurfaceInfo told(SurfaceId id) {
        auto all = display_.surfaces();
        auto it = all.find(id);
        return it == all.end() ? SurfaceInfo{} : it->second;
    }

    fs::path root_;
    std::unique_ptr<w16::Session> session_;
    std::optional<w16::SessionBinding> bind_;
    Headless display_;
    std::unique_ptr<w16::DisplayBridge> bridge_;
};

// The new-memo dialog through its life: each change reaches the display once, in order, and
// what the display's window manager does to it comes back as the window's own move and close.
TEST_F(SurfacesTest, TheMemoDialogIsASurfaceFromCreationToDestruction) {
    HWND dlg = open_add();
    ASSERT_TRUE(dlg);
    const SurfaceId id = id_of(dlg);
    RECT rc;
    GetWindowRect(dlg, &rc);
    std::vector<Change> c = display_.take_changes();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].kind, Change::Kind::created);
    const SurfaceInfo& info = c[0].info;
    EXPECT_EQ(info.id, id);
    EXPECT_EQ(info.kind, SurfaceKind::window);
    EXPECT_EQ(info.title, kAddCaption);
    EXPECT_EQ(info.program, "VORNALIS");
    EXPECT_EQ(info.owner, w16::display::kDesktopSurface);
    EXPECT_TRUE(info.visible);
    EXPECT_EQ(info.rect, (w16::display::Box{rc.left, rc.top, rc.right, rc.bottom}));
    // The program's own icon (its strip's), not the system's.
    ASSERT_TRUE(info.icon);
    EXPECT_EQ(info.icon->width, 32);
    EXPECT_NE(*info.icon, *application_icon());
    EXPECT_EQ(c[1].kind, Change::Kind::restacked);
    EXPECT_EQ(c[1].order, std::vector<SurfaceId>{id});

    // Moved by the window manager: the window is there, and the display is not told back what
    // it did itself.
    Event moved = about(Event::Kind::moved, id);
    moved.x = 100;
    moved.y = 120;
    events({moved});
    GetWindowRect(dlg, &rc);
    EXPECT_EQ(rc.left, 100);
    EXPECT_EQ(rc.top, 120);
    EXPECT_TRUE(display_.take_changes().empty());

    // Hidden and shown by the program.
    ShowWindow(dlg, SW_HIDE);
    settle();
    ShowWindow(dlg, SW_SHOWNA);
    settle();
    c = display_.take_changes();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].kind, Change::Kind::hidden);
    EXPECT_EQ(c[1].kind, Change::Kind::shown);
    EXPECT_EQ(c[1].info.id, id);

    // The window manager's close is the system menu's Close: the dialog is cancelled.
    events({about(Event::Kind::close_request, id)});
    EXPECT_FALSE(IsWindow(dlg));
    c = display_.take_changes();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].kind, Change::Kind::destroyed);
    EXPECT_EQ(c[0].info.id, id);
    EXPECT_EQ(c[1].kind, Change::Kind::restacked);
    EXPECT_TRUE(c[1].order.empty());
    EXPECT_TRUE(display_.surfaces().empty());
}

// Input on a surface is counted from the surface's corner; keys and text reach the focus.
TEST_F(SurfacesTest, InputOnASurfaceReachesItsWindow) {
    HWND dlg = open_add();
    ASSERT_TRUE(dlg);
    const SurfaceId id = id_of(dlg);
    Event moved = about(Event::Kind::moved, id);
    moved.x = 200;
    moved.y = 200;
    events({moved});
    // Typed into the memo line, then the Cancel button clicked at its place in the surface.
    Event text;
    text.kind = Event::Kind::text;
    text.text = "\xe3\x83\xa1\xe3\x83\xa2";  // メモ
    events({text});
    HWND edit = HWND();
    char typed[32] = {};
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        char cls[16] = {};
        GetClassName(c, cls, sizeof cls);
        if (std::string(cls) == "Edit" || std::string(cls) == "EDIT") edit = c;
    }
    GetWindowText(edit, typed, sizeof typed);
    EXPECT_EQ(std::string(typed), "\x83\x81\x83\x82");  // in Shift-JIS
    HWND cancel = GetDlgItem(dlg, IDCANCEL);
    RECT rc, dr;
    GetWindowRect(cancel, &rc);
    GetWindowRect(dlg, &dr);
    click((rc.left + rc.right) / 2 - dr.left, (rc.top + rc.bottom) / 2 - dr.top, id);
    EXPECT_FALSE(IsWindow(dlg));

    // Escape from the display's keyboard cancels the next one.
    dlg = open_add();
    ASSERT_TRUE(dlg);
    Event esc;
    esc.kind = Event::Kind::key_down;
    esc.key = w16::display::Key::escape;
    Event up = esc;
    up.kind = Event::Kind::key_up;
    events({esc, up});
    EXPECT_FALSE(IsWindow(dlg));
}

// A drag on a dialog's caption moves it with the pointer, and it ends where the button is let
// go even when the pointer's last moves never came (a display may drop moves under load).
TEST_F(SurfacesTest, ACaptionDragEndsWhereTheButtonIsLetGo) {
    HWND dlg = open_add();
    ASSERT_TRUE(dlg);
    const SurfaceId id = id_of(dlg);
    RECT was;
    GetWindowRect(dlg, &was);
    const int gx = (was.right - was.left) / 2, gy = 10;  // on the caption, in the surface
    events({mouse(Event::Kind::button_down, gx, gy, id),
            mouse(Event::Kind::mouse_move, gx + 5, gy + 3, id)});
    RECT now;
    GetWindowRect(dlg, &now);
    EXPECT_EQ(now.left - was.left, 5);
    EXPECT_EQ(now.top - was.top, 3);
    // Let go 40 pixels further right and 20 further down with no move before it.
    events({mouse(Event::Kind::button_up, gx + 40, gy + 20, id)});
    GetWindowRect(dlg, &now);
    EXPECT_EQ(now.left - was.left, 45);
    EXPECT_EQ(now.top - was.top, 23);
    // Over: a later move leaves it.
    events({mouse(Event::Kind::mouse_move, gx + 80, gy + 80, id)});
    RECT after;
    GetWindowRect(dlg, &after);
    EXPECT_EQ(after.left, now.left);
    EXPECT_EQ(after.top, now.top);
}

// The modifiers a pointer event tells are the key state, for the keyboard may be another
// program's; a pointer event that tells none leaves the key state as the keys left it.
TEST_F(SurfacesTest, ThePointersModifiersAreTheKeyState) {
    const auto held = [](INT vk) {
        w16::Entry e;
        return GetKeyState(vk) < 0;
    };
    Event move = mouse(Event::Kind::mouse_move, 300, 300);
    move.modifiers = Event::Modifiers{true, false};
    events({move});
    EXPECT_TRUE(held(VK_SHIFT));
    EXPECT_FALSE(held(VK_CONTROL));
    move.modifiers = Event::Modifiers{false, true};
    events({move});
    EXPECT_FALSE(held(VK_SHIFT));
    EXPECT_TRUE(held(VK_CONTROL));

    Event shift;
    shift.kind = Event::Kind::key_down;
    shift.key = w16::display::Key::shift;
    move.modifiers.reset();
    events({shift, move});
    EXPECT_TRUE(held(VK_SHIFT));
    EXPECT_TRUE(held(VK_CONTROL));
}

// A key's modifiers are the key state too: Alt let go in another window (an Alt shortcut closed
// the one that had the keyboard) is up when the next key says so, and Escape is Escape again.
TEST_F(SurfacesTest, AKeysModifiersAreTheKeyState) {
    HWND dlg = open_add();
    ASSERT_TRUE(dlg);
    Event alt;
    alt.kind = Event::Kind::key_down;
    alt.key = w16::display::Key::alt;
    alt.modifiers = Event::Modifiers{};
    events({alt});  // its release went elsewhere
    {
        w16::Entry e;
        EXPECT_LT(GetKeyState(VK_MENU), 0);
    }
    Event esc;
    esc.kind = Event::Kind::key_down;
    esc.key = w16::display::Key::escape;
    esc.modifiers = Event::Modifiers{};
    Event up = esc;
    up.kind = Event::Kind::key_up;
    events({esc, up});
    EXPECT_FALSE(IsWindow(dlg));
    w16::Entry e;
    EXPECT_GE(GetKeyState(VK_MENU), 0);
}

// Focus in and out from the desktop are activation; activating raises, which restacks.
TEST_F(SurfacesTest, FocusIsActivationAndRestacks) {
    ASSERT_GT(session_->start("TELMIRA"), 32);
    settle();
    HWND setter = find(kSetterCaption);
    ASSERT_TRUE(setter);
    HWND dlg = open_add();
    ASSERT_TRUE(dlg);
    display_.take_changes();
    EXPECT_EQ(GetActiveWindow(), dlg);
    const std::vector<SurfaceId> before = display_.stacking();
    ASSERT_GE(before.size(), 2u);
    EXPECT_EQ(before[0], id_of(dlg));

    events({about(Event::Kind::focus_out, id_of(dlg))});
    EXPECT_EQ(GetActiveWindow(), HWND());
    events({about(Event::Kind::focus_in, id_of(setter))});
    EXPECT_EQ(GetActiveWindow(), setter);
    std::vector<Change> c = display_.take_changes();
    ASSERT_FALSE(c.empty());
    EXPECT_EQ(c.back().kind, Change::Kind::restacked);
    EXPECT_EQ(display_.stacking()[0], id_of(setter));
    events({about(Event::Kind::focus_in, id_of(dlg))});
    EXPECT_EQ(GetActiveWindow(), dlg);
    EXPECT_EQ(display_.stacking()[0], id_of(dlg));
}

// TELMIRA's dialog: its own program, the system's icon (it has none), owned by its main window.
TEST_F(SurfacesTest, TheSetterDialogIsOwnedAndIconedAsItsProgram) {
    ASSERT_GT(session_->start("TELMIRA"), 32);
    settle();
    HWND setter = find(kSetterCaption);
    ASSERT_TRUE(setter);
    const SurfaceInfo info = told(id_of(setter));
    EXPECT_EQ(info.title, kSetterCaption);
    EXPECT_EQ(info.program, "TELMIRA");
    ASSERT_TRUE(info.icon);
    EXPECT_EQ(*info.icon, *application_icon());
    HWND owner = GetWindow(setter, GW_OWNER);
    ASSERT_TRUE(owner);
    EXPECT_EQ(info.owner, id_of(owner));
    EXPECT_EQ(told(id_of(owner)).program, "TELMIRA");
}

// A popup menu is a surface of its kind while it is open.
TEST_F(SurfacesTest, APopupMenuIsASurfaceWhileOpen) {
    click(16, 16, 0, w16::display::MouseButton::right);
    std::vector<Change> c = display_.take_changes();
    auto menu = std::find_if(c.begin(), c.end(), [](const Change& ch) {
        return ch.kind == Change::Kind::created && ch.info.kind == SurfaceKind::popup_menu;
    });
    ASSERT_NE(menu, c.end());
    const SurfaceId id = menu->info.id;
    EXPECT_TRUE(menu->info.visible);
    EXPECT_EQ(menu->info.program, "VORNALIS");
    EXPECT_EQ(display_.stacking().front(), id);  // above everything
    Event esc;
    esc.kind = Event::Kind::key_down;
    esc.key = w16::display::Key::escape;
    events({esc});
    EXPECT_FALSE(display_.surfaces().contains(id));
}

// What of the desktop the memos cover: with a transparent background only the letters' pixels
// (the wallpaper shows between them), but clicks between them are still the memo's; with an
// opaque one the whole box. The wallpaper's erase uncovers what it paints.
TEST_F(SurfacesTest, DesktopCoverageOfAMemoBetweenItsLettersAndNot) {
    // Inside the memo's frame, below the strip: the cells of its text.
    auto scan = [&](bool* any_letter, bool* any_gap, bool* gap_is_input) {
        *any_letter = *any_gap = false;
        *gap_is_input = true;
        const std::vector<w16::display::Box> input = display_.input();
        auto in_input = [&](int x, int y) {
            for (const auto& b : input)
                if (x >= b.left && x < b.right && y >= b.top && y < b.bottom) return true;
            return false;
        };
        w16::Entry e;
        const w16::Surface screen = w16::screen_picture(*session_);
        const std::uint32_t wallpaper = screen.at(600, 400);
        for (int y = 39; y < 51; ++y) {
            for (int x = 24; x < 60; ++x) {
                if (screen.at(x, y) != wallpaper) {
                    EXPECT_TRUE(display_.covered(x, y)) << x << "," << y;
                    *any_letter = true;
                } else if (!display_.covered(x, y)) {
                    *any_gap = true;
                    if (!in_input(x, y)) *gap_is_input = false;
                }
            }
        }
    };
    EXPECT_FALSE(display_.covered(600, 400));
    {
        // The display shows its own desktop where nothing covers this one: the erase leaves
        // those pixels alone, and the session's picture of them is its wallpaper.
        w16::Entry e;
        EXPECT_EQ(w16::screen(*session_).at(600, 400), 0u);
        EXPECT_EQ(w16::screen_picture(*session_).at(600, 400), 0x008080u);
    }
    bool letter, gap, gap_input;
    scan(&letter, &gap, &gap_input);
    EXPECT_TRUE(letter);
    EXPECT_FALSE(gap) << "an opaque memo covers its whole box";

    session_->send_message(GetDesktopWindow(), kSetBack, 0, kTransparent);
    settle();
    scan(&letter, &gap, &gap_input);
    EXPECT_TRUE(letter);
    EXPECT_TRUE(gap) << "the wallpaper shows between the letters";
    EXPECT_TRUE(gap_input) << "and a click there is the memo's";
    EXPECT_FALSE(display_.covered(600, 400));
    for (const auto& b : display_.input()) EXPECT_LT(b.bottom, 60) << "only the memo and strip";
}

// A display that shows surfaces of their own gets each one's pixels, counted from its corner,
// also for a surface that reaches past the screen's left edge.
class SurfaceDisplay final : public w16::display::Backend {
  public:
    struct Shown {
        SurfaceId id;
        int width, height, x, y;
        std::uint32_t first;
        std::vector<w16::display::Box> dirty;
    };
    std::string_view name() const override { return "surfaces"; }
    bool shows_surfaces() const override { return true; }
    void present(const w16::display::PixelView&, std::span<const w16::display::Box>) override {}
    void present_surface(SurfaceId id, const w16::display::PixelView& px, int x, int y,
                         std::span<const w16::display::Box> dirty) override {
        shown.push_back(
            {id, px.width, px.height, x, y, px.pixels[0], {dirty.begin(), dirty.end()}});
    }
    void show_cursor(const w16::display::Picture*, bool) override {}
    void warp_pointer(int, int) override {}
    void pump(std::vector<Event>&, int) override {}
    void wake() override {}
    std::vector<Shown> shown;
};

TEST_F(SurfacesTest, ASurfaceGetsItsOwnPixels) {
    HWND dlg = open_add();
    ASSERT_TRUE(dlg);
    SetWindowPos(dlg, HWND(), -50, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    settle();
    SurfaceDisplay surfaces;
    w16::DisplayBridge bridge(surfaces, false);
    RECT rc;
    GetWindowRect(dlg, &rc);
    std::uint32_t corner;
    {
        w16::Entry e;
        bridge.present_all(*session_);
        corner = w16::screen(*session_).at(0, 100);
    }
    ASSERT_EQ(surfaces.shown.size(), 1u);
    const SurfaceDisplay::Shown& s = surfaces.shown[0];
    EXPECT_EQ(s.id, id_of(dlg));
    EXPECT_EQ(s.x, 50);
    EXPECT_EQ(s.y, 0);
    EXPECT_EQ(s.width, rc.right);
    EXPECT_EQ(s.height, rc.bottom - rc.top);
    EXPECT_EQ(s.first, corner);
    ASSERT_EQ(s.dirty.size(), 1u);
    EXPECT_EQ(s.dirty[0], (w16::display::Box{50, 0, rc.right - rc.left, rc.bottom - rc.top}));
}

TEST(DisplayBridgeKeys, KeysAreTheirVirtualKeys) {
    using w16::display::Key;
    const struct {
        Key key;
        UINT vk;
    } cases[] = {
        {static_cast<Key>('A'), 'A'},
        {static_cast<Key>('7'), '7'},
        {Key::f1, VK_F1},
        {static_cast<Key>(static_cast<int>(Key::f1) + 4), VK_F5},
        {Key::f12, VK_F12},
        {Key::numpad0, VK_NUMPAD0},
        {Key::numpad9, VK_NUMPAD0 + 9},
        {Key::enter, VK_RETURN},
        {Key::del, VK_DELETE},
        {Key::alt, VK_MENU},
        {Key::numpad_divide, VK_DIVIDE},
        {Key::none, 0},
        {static_cast<Key>('a'), 0},  // no lower-case keys
    };
    for (const auto& c : cases)
        EXPECT_EQ(w16::DisplayBridge::vkey(c.key), c.vk) << static_cast<int>(c.key);
}

}  // namespace
