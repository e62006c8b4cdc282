// The monitor calls and the screen's metrics on a made-up layout of three monitors: the primary
// one at 0,0, one to its right and a smaller one left of it, lower down. And what a change of
// the monitors tells the windows.
#include <algorithm>
#include <vector>

#include "display/monitor_layout.h"
#include "fixture.h"
#include "gdi/screen_dc.h"

namespace w16::test {
namespace {

// Edges are left, top, right, bottom, with right and bottom exclusive: x 639 is on the primary and
// x 640 on the right monitor. The sizes are 640x480, 800x600 and 320x240.
constexpr MonitorPlace kPrimary{0, 0, 640, 480, true};
constexpr MonitorPlace kRight{640, 0, 1440, 600, false};
constexpr MonitorPlace kLeft{-320, 100, 0, 340, false};

class Monitors : public SessionTest {
  protected:
    // The primary is deliberately not first in the list, so the tests can see that the session
    // moves it to the front.
    void adjust(SessionOptions& o) override { o.monitors = {kRight, kPrimary, kLeft}; }

    // Which monitor of the layout a handle is: 0 primary, 1 right, 2 left, -1 none or unknown.
    static int which(HMONITOR h) {
        // GetMonitorInfo refuses a structure whose cbSize is not set. A null handle fails there
        // and gives -1. All four edges must agree, so a monitor that has changed its size is
        // unknown too.
        MONITORINFO mi{};
        mi.cbSize = sizeof mi;
        if (!GetMonitorInfo(h, &mi)) return -1;
        const MonitorPlace* all[] = {&kPrimary, &kRight, &kLeft};
        for (int i = 0; i < 3; i++) {
            if (mi.rcMonitor.left == all[i]->left && mi.rcMonitor.top == all[i]->top &&
                mi.rcMonitor.right == all[i]->right && mi.rcMonitor.bottom == all[i]->bottom)
                return i;
        }
        return -1;
    }
};

// The nearest monitor is judged by the distance to its edges. The point -20,95 is 20 columns from
// the primary but 5 rows above the left monitor, so the left one wins. The point 300,500 is just
// below the primary and 340 columns from the right monitor.
TEST_F(Monitors, PointsAndRectanglesFindTheirMonitorOrWhatTheFlagsAsk) {
    struct Case {
        POINT pt;
        DWORD flags;
        int want;
    } cases[] = {
        {{0, 0}, MONITOR_DEFAULTTONULL, 0},
        {{639, 479}, MONITOR_DEFAULTTONULL, 0},
        {{640, 0}, MONITOR_DEFAULTTONULL, 1},
        {{-1, 100}, MONITOR_DEFAULTTONULL, 2},
        {{-1, 99}, MONITOR_DEFAULTTONULL, -1},  // above the left monitor: none
        {{-1, 99}, MONITOR_DEFAULTTOPRIMARY, 0},
        {{-5, 90}, MONITOR_DEFAULTTONEAREST, 0},  // 5 away from the primary, 10 from the left
        {{-20, 95}, MONITOR_DEFAULTTONEAREST, 2},
        {{1000, 590}, MONITOR_DEFAULTTONULL, 1},  // below the primary, on the taller right one
        {{300, 500}, MONITOR_DEFAULTTONEAREST, 0},
        {{2000, 2000}, MONITOR_DEFAULTTONEAREST, 1},
    };
    for (const Case& c : cases) {
        HMONITOR h = MonitorFromPoint(c.pt, c.flags);
        EXPECT_EQ(which(h), c.want) << c.pt.x << "," << c.pt.y << " flags " << c.flags;
        // which gives -1 for an unknown monitor as well as for a null handle, so the handle itself
        // has to be checked for null.
        if (c.want < 0) {
            EXPECT_FALSE(h);
        }
    }
    // A rectangle goes with the monitor that has most of it.
    RECT mostly_right{600, 10, 700, 20};
    // Of the 100 columns from 600 to 700, 40 are on the primary and 60 on the right monitor. The
    // next rectangle has 20 on the primary and 10 on the right.
    EXPECT_EQ(which(MonitorFromRect(&mostly_right, MONITOR_DEFAULTTONULL)), 1);
    RECT mostly_primary{620, 10, 650, 20};
    EXPECT_EQ(which(MonitorFromRect(&mostly_primary, MONITOR_DEFAULTTONULL)), 0);
    RECT nowhere{-300, 0, -200, 50};
    // The rectangle ends at y 50, 50 rows above the left monitor, and at x -200, 200 columns from
    // the primary. It touches neither, and the left one is nearer.
    EXPECT_FALSE(MonitorFromRect(&nowhere, MONITOR_DEFAULTTONULL));
    EXPECT_EQ(which(MonitorFromRect(&nowhere, MONITOR_DEFAULTTONEAREST)), 2);
    // A null rectangle gives no monitor, even with the flag that otherwise falls back to the
    // primary. The destroyed window below is treated the same way.
    EXPECT_FALSE(MonitorFromRect(nullptr, MONITOR_DEFAULTTOPRIMARY));

    HWND top = make(WS_POPUP, {650, 5, 700, 50});
    EXPECT_EQ(which(MonitorFromWindow(top, MONITOR_DEFAULTTONULL)), 1);
    DestroyWindow(top);
    EXPECT_FALSE(MonitorFromWindow(top, MONITOR_DEFAULTTOPRIMARY)) << "no such window";
}

TEST_F(Monitors, InfoMarksThePrimaryAndRefusesWhatIsNoMonitor) {
    POINT origin{0, 0};
    HMONITOR primary = MonitorFromPoint(origin, MONITOR_DEFAULTTONULL);
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    ASSERT_TRUE(GetMonitorInfo(primary, &mi));
    EXPECT_EQ(mi.dwFlags, DWORD(MONITORINFOF_PRIMARY));
    // The work area reaches the monitor's full right and bottom edges: nothing on the desktop
    // reserves room.
    EXPECT_EQ(mi.rcWork.right, 640);
    EXPECT_EQ(mi.rcWork.bottom, 480);
    POINT right{700, 0};
    ASSERT_TRUE(GetMonitorInfo(MonitorFromPoint(right, MONITOR_DEFAULTTONULL), &mi));
    EXPECT_EQ(mi.dwFlags, 0u);

    // One byte short of the structure is enough for a refusal. The size is restored afterwards, so
    // that the next calls fail because of the handle and not the size.
    mi.cbSize = sizeof mi - 1;
    EXPECT_FALSE(GetMonitorInfo(primary, &mi));
    mi.cbSize = sizeof mi;
    EXPECT_FALSE(GetMonitorInfo(HMONITOR(), &mi));
    EXPECT_FALSE(GetMonitorInfo(HMONITOR(4), &mi));
    EXPECT_FALSE(GetMonitorInfo(primary, nullptr));
}

// Travels through the LPARAM of EnumDisplayMonitors. The default limit is far above the three
// monitors, so an enumeration runs to its end unless a test lowers it.
struct Seen {
    std::vector<RECT> rects;
    int stop_after = 100;
};

// Returns FALSE once stop_after rectangles are stored: with a limit of 1, the first call stores
// its rectangle and 1 < 1 ends the enumeration.
BOOL CALLBACK Collect(HMONITOR, HDC, LPRECT rc, LPARAM data) {
    Seen* seen = reinterpret_cast<Seen*>(data);
    seen->rects.push_back(*rc);
    return static_cast<int>(seen->rects.size()) < seen->stop_after;
}

bool same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(Monitors, EnumerationGivesEachMonitorsPartInsideTheClip) {
    Seen all;
    ASSERT_TRUE(EnumDisplayMonitors(HDC(), nullptr, Collect, reinterpret_cast<LPARAM>(&all)));
    ASSERT_EQ(all.rects.size(), 3u);
    EXPECT_TRUE(same(all.rects[0], RECT{0, 0, 640, 480})) << "the primary comes first";
    EXPECT_TRUE(same(all.rects[1], RECT{640, 0, 1440, 600}));
    EXPECT_TRUE(same(all.rects[2], RECT{-320, 100, 0, 340}));

    // The clip cuts each monitor's rectangle but leaves the order alone: primary, right, left, not
    // sorted by position. The left monitor keeps -100..0 of its columns, the right one 640..700.
    RECT clip{-100, 200, 700, 300};
    Seen clipped;
    EnumDisplayMonitors(HDC(), &clip, Collect, reinterpret_cast<LPARAM>(&clipped));
    ASSERT_EQ(clipped.rects.size(), 3u);
    EXPECT_TRUE(same(clipped.rects[0], RECT{0, 200, 640, 300}));
    EXPECT_TRUE(same(clipped.rects[1], RECT{640, 200, 700, 300}));
    EXPECT_TRUE(same(clipped.rects[2], RECT{-100, 200, 0, 300}));

    Seen first;
    first.stop_after = 1;
    EnumDisplayMonitors(HDC(), nullptr, Collect, reinterpret_cast<LPARAM>(&first));
    EXPECT_EQ(first.rects.size(), 1u) << "FALSE from the procedure ends it";
    EXPECT_FALSE(EnumDisplayMonitors(HDC(), nullptr, nullptr, 0));

    // A window's device context: its visible part, in its own coordinates.
    HWND top = make(WS_POPUP | WS_VISIBLE, {600, 400, 700, 500});
    // By its coordinates the window reaches onto the right monitor, but this session's screen
    // stays 640x480, so the visible part is 600..640 by 400..480. Measured from the window's
    // corner that is 0,0,40,80.
    HDC dc = GetDC(top);
    Seen in_dc;
    ASSERT_TRUE(EnumDisplayMonitors(dc, nullptr, Collect, reinterpret_cast<LPARAM>(&in_dc)));
    ReleaseDC(top, dc);
    ASSERT_EQ(in_dc.rects.size(), 1u) << "the window shows only on the primary monitor";
    EXPECT_TRUE(same(in_dc.rects[0], RECT{0, 0, 40, 80}));
    DestroyWindow(top);
}

TEST_F(Monitors, TheScreenMetricsAreThePrimaryMonitorsAndTheVirtualScreenAll) {
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 480);
    // The virtual screen is the box around all three monitors: from -320 to 1440 is 1760 columns,
    // and from 0 to 600 is 600 rows. The left monitor lies within that height.
    EXPECT_EQ(GetSystemMetrics(SM_XVIRTUALSCREEN), -320);
    EXPECT_EQ(GetSystemMetrics(SM_YVIRTUALSCREEN), 0);
    EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 1760);
    EXPECT_EQ(GetSystemMetrics(SM_CYVIRTUALSCREEN), 600);
    EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 3);
    // An index that names no metric gives 0.
    EXPECT_EQ(GetSystemMetrics(-1), 0);
    HDC dc = GetDC(HWND());
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 640);
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 480);
    ReleaseDC(HWND(), dc);
}

TEST_F(Monitors, AChangeTellsEveryTopLevelWindowOnceAndABadListChangesNothing) {
    std::vector<LPARAM> told;
    HWND top = make(WS_POPUP, {10, 10, 50, 50});
    // The child has the same class and so the same handler; were it told too, the count below
    // would be 2.
    make(WS_CHILD, {0, 0, 5, 5}, top);
    handler() = [&](HWND, UINT msg, WPARAM wp, LPARAM lp) -> std::optional<LRESULT> {
        if (msg == WM_DISPLAYCHANGE) {
            EXPECT_EQ(wp, 32u) << "bits per pixel";
            told.push_back(lp);
        }
        return std::nullopt;
    };
    // Each list breaks one rule, and set_monitors answers with the reason, or with an empty string
    // on success. The 800-wide primary is refused because the screen here keeps its starting size
    // of 640x480.
    const std::pair<std::vector<MonitorPlace>, const char*> bad[] = {
        {{}, "no monitor"},
        {{{0, 0, 640, 480, false}}, "not one primary monitor"},
        {{kPrimary, {0, 0, 100, 100, true}}, "not one primary monitor"},
        {{{10, 0, 650, 480, true}}, "the primary monitor is not at 0,0"},
        {{{0, 0, 800, 480, true}}, "the primary monitor is larger than the screen (640x480)"},
        {{kPrimary, {700, 0, 700, 10, false}}, "a monitor of no pixels"},
        {{kPrimary, {-40000, 0, 0, 10, false}}, "a monitor beyond -32768..32767"},
    };
    for (const auto& [list, why] : bad) EXPECT_EQ(session().set_monitors(list), why);
    // A refused list sends no message and leaves the earlier three monitors in place.
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(session().monitors().size(), 3u);

    // The right monitor unplugged, the primary shrunk: the windows hear it once.
    EXPECT_EQ(session().set_monitors({kLeft, {0, 0, 600, 400, true}}), "");
    // Nothing waits for idle between the change and this check, so the message has to arrive
    // before set_monitors returns.
    ASSERT_EQ(told.size(), 1u) << "the child is not told";
    EXPECT_EQ(told[0], MAKELPARAM(600, 400));
    // The list named the left monitor first; the session keeps the primary at the front.
    EXPECT_EQ(session().monitors().front(), (MonitorPlace{0, 0, 600, 400, true}));
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 600);
    EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 2);
    POINT on_right{700, 0};
    EXPECT_FALSE(MonitorFromPoint(on_right, MONITOR_DEFAULTTONULL));

    // The same two monitors in another order. They count as unchanged, so no second message goes
    // out.
    EXPECT_EQ(session().set_monitors({{0, 0, 600, 400, true}, kLeft}), "");
    EXPECT_EQ(told.size(), 1u) << "the same monitors are no change";
}

TEST(MonitorsAtStart, AListThatCannotBeIsTheOneScreenAndTheLogSaysWhy) {
    TestSession test([](SessionOptions& o) {
        small_desktop(o);
        o.monitors = {{-100, 0, 540, 480, true}, kPrimary};  // a primary right of the screen's 0,0
        o.monitors[1].primary = false;
    });
    // The second entry gave up its primary mark, so the list has exactly one primary and its
    // position is what gets it refused. The session still starts, with the whole 640x480 screen as
    // its one monitor.
    EXPECT_EQ(test.session().monitors(), (std::vector<MonitorPlace>{kPrimary}));
    const auto lines = test.session().log_lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "the display's monitors are not followed: the primary monitor is not at "
                         "0,0"),
              1)
        << (lines.empty() ? std::string("no log line") : lines.back());
}

// The display's monitors, measured from its corner, as the session's: from the primary's corner.
TEST(MonitorLayout, TheDisplaysMonitorsAreMeasuredFromThePrimarysCorner) {
    using display::Box;
    using display::Monitor;
    // The origin is the primary's corner in display coordinates, and each session rectangle is the
    // display rectangle minus that origin. The screen is the box around the results. Monitors keep
    // the order of the list here; the primary is not moved to the front.
    struct Case {
        const char* what;
        std::vector<Monitor> display;  // in a 1024 x 768 display
        std::vector<Monitor> session;
        int origin_x, origin_y;
        Box screen;
    } cases[] = {
        {"none listed: the whole display",
         {},
         {{{0, 0, 1024, 768}, true}},
         0,
         0,
         {0, 0, 1024, 768}},
        {"the primary right of another",
         {{{400, 0, 1024, 768}, true}, {{0, 0, 400, 768}, false}},
         {{{0, 0, 624, 768}, true}, {{-400, 0, 0, 768}, false}},
         400,
         0,
         {-400, 0, 624, 768}},
        {"none primary: the first one",
         {{{0, 300, 512, 768}, false}, {{512, 0, 1024, 768}, false}},
         {{{0, 0, 512, 468}, true}, {{512, -300, 1024, 468}, false}},
         0,
         300,
         {0, -300, 1024, 468}},
        {"cut to the display, one left with no pixels dropped",
         {{{-100, 0, 600, 900}, false}, {{600, 0, 1200, 768}, true}, {{1024, 0, 1100, 768}, false}},
         {{{-600, 0, 0, 768}, false}, {{0, 0, 424, 768}, true}},
         600,
         0,
         {-600, 0, 424, 768}},
        {"only one of two marked primary",
         {{{0, 0, 512, 768}, true}, {{512, 0, 1024, 768}, true}},
         {{{0, 0, 512, 768}, true}, {{512, 0, 1024, 768}, false}},
         0,
         0,
         {0, 0, 1024, 768}},
        {"all beyond the display: the whole display",
         {{{2000, 0, 3000, 768}, true}},
         {{{0, 0, 1024, 768}, true}},
         0,
         0,
         {0, 0, 1024, 768}},
    };
    for (const Case& c : cases) {
        // Rectangles are cut to 1024x768 and shifted. In the "cut" case -100..600 becomes 0..600
        // and 600..1200 becomes 600..1024; minus the origin 600 they are -600..0 and 0..424. The
        // third starts at 1024, has no columns left and is dropped. If nothing is left at all, the
        // whole display stands in as primary.
        const display::MonitorLayout got = display::lay_out_monitors(c.display, 1024, 768);
        EXPECT_EQ(got.monitors, c.session) << c.what;
        EXPECT_EQ(got.origin_x, c.origin_x) << c.what;
        EXPECT_EQ(got.origin_y, c.origin_y) << c.what;
        EXPECT_EQ(got.screen, c.screen) << c.what;
    }
}

// A screen that follows the monitors (the real desktop's): it is the box around them, left of
// the primary too, and changes with them.
class FollowedMonitors : public SessionTest {
  protected:
    // The box around these two runs from -320 to 640 and from 0 to 480, which gives the 960x480
    // framebuffer expected below.
    void adjust(SessionOptions& o) override {
        o.screen_follows_monitors = true;
        o.desktop_coverage = true;
        o.monitors = {kPrimary, kLeft};
    }
};

TEST_F(FollowedMonitors, TheScreenIsTheBoxAroundTheMonitorsAndFollowsThem) {
    // The framebuffer begins at the left monitor; the desktop covers all, and its client
    // coordinates are the screen's.
    EXPECT_EQ(screen(session()).width, 960);
    EXPECT_EQ(screen(session()).height, 480);
    // A framebuffer pixel is the screen point minus this origin, so x grows by 320 while the left
    // monitor is present.
    EXPECT_EQ(screen_origin(session()).x, -320);
    RECT rc;
    GetWindowRect(GetDesktopWindow(), &rc);
    EXPECT_EQ(std::vector<int>({rc.left, rc.top, rc.right, rc.bottom}),
              std::vector<int>({-320, 0, 640, 480}));
    POINT pt{-100, 150};
    // The desktop window begins at x -320, yet the conversion leaves the point as it was.
    ScreenToClient(GetDesktopWindow(), &pt);
    EXPECT_EQ(pt.x, -100);
    EXPECT_EQ(pt.y, 150);

    // Drawing on the desktop at a point of the left monitor lands in its pixels; a top-level
    // window there is drawn there and is found there.
    HDC dc = GetDC(GetDesktopWindow());
    EXPECT_EQ(GetDCOrg(dc), 0u);
    // The paint handler below uses this brush at each repaint, also after the monitors change, so
    // it is deleted only at the end of the test.
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT box{-300, 120, -290, 130};
    FillRect(dc, &box, red);
    ReleaseDC(GetDesktopWindow(), dc);
    // The filled box starts at -300,120, which is pixel 20,120. The framebuffer holds red in the
    // high byte of its 24-bit colour, unlike a COLORREF, where red is the lowest byte.
    EXPECT_EQ(screen(session()).at(20, 120), 0xff0000u);
    EXPECT_TRUE(desktop_coverage(session()).at(20, 120));
    HWND top = make(WS_POPUP | WS_VISIBLE, {-200, 200, -100, 260});
    HWND on_primary = make(WS_POPUP | WS_VISIBLE, {100, 300, 200, 360});
    // Paints both windows red over their whole 100x60 client area. Other messages and other
    // windows go on to DefWindowProc.
    handler() = [&](HWND h, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if ((h != top && h != on_primary) || msg != WM_PAINT) return std::nullopt;
        PAINTSTRUCT ps;
        HDC p = BeginPaint(h, &ps);
        RECT all{0, 0, 100, 60};
        FillRect(p, &all, red);
        EndPaint(h, &ps);
        return 0;
    };
    ASSERT_TRUE(session().wait_idle());
    // Screen point -150,230 in the middle of the window: -150 + 320 is 170.
    EXPECT_EQ(screen(session()).at(120 + 50, 230), 0xff0000u);
    EXPECT_EQ(WindowFromPoint(POINT{-150, 230}), top);

    // The left monitor unplugged: the screen is the primary's, the window keeps its place (off
    // the screen now), and the desktop is painted again.
    EXPECT_EQ(session().set_monitors({kPrimary}), "");
    // The repaint happens while the session runs to idle, so pixels are read only after this.
    ASSERT_TRUE(session().wait_idle());
    EXPECT_EQ(screen(session()).width, 640);
    EXPECT_EQ(screen_origin(session()).x, 0);
    GetWindowRect(GetDesktopWindow(), &rc);
    EXPECT_EQ(std::vector<int>({rc.left, rc.top, rc.right, rc.bottom}),
              std::vector<int>({0, 0, 640, 480}));
    GetWindowRect(top, &rc);
    EXPECT_EQ(rc.left, -200);
    // Painted again, the window's part too: a framebuffer made anew is black.
    const Surface picture = screen_picture(session());
    // The desktop's colour is not assumed, only that it is not black. The opposite corner must
    // have the same colour, which shows that the painting reached across the screen.
    const std::uint32_t paper = picture.at(0, 0);
    EXPECT_NE(paper, 0u) << "the desktop painted again";
    EXPECT_EQ(picture.at(639, 479), paper);
    // With the origin back at 0, screen points and pixels agree, and 150,330 is inside the window
    // at 100..200 by 300..360.
    EXPECT_EQ(picture.at(150, 330), 0xff0000u) << "the window on the primary";

    // A larger primary than the start's, and a monitor above it: the screen grows to hold them.
    EXPECT_EQ(session().set_monitors({{0, 0, 1280, 800, true}, {0, -200, 300, 0, false}}), "");
    ASSERT_TRUE(session().wait_idle());
    // The box spans 0..1280 and -200..800, so it is 1000 rows high. A primary larger than the
    // starting screen is accepted here, unlike in a session whose screen does not follow the
    // monitors.
    EXPECT_EQ(screen(session()).width, 1280);
    EXPECT_EQ(screen(session()).height, 1000);
    EXPECT_EQ(screen_origin(session()).y, -200);
    EXPECT_EQ(GetDeviceCaps(GetDC(HWND()), HORZRES), 1280);
    dc = GetDC(HWND());
    EXPECT_EQ(GetDCOrg(dc), 0u) << "the whole screen's DC begins at the primary's corner";
    // The rows -10..790 cross from above the primary into it. With 200 added they are pixels
    // 190..989, and the two checks read the first and the last of them.
    box = RECT{1200, -10, 1210, 790};
    FillRect(dc, &box, red);
    ReleaseDC(HWND(), dc);
    EXPECT_EQ(screen(session()).at(1205, 190), 0xff0000u);
    EXPECT_EQ(screen(session()).at(1205, 989), 0xff0000u);
    // The window's row 330 is now pixel row 530.
    EXPECT_EQ(screen(session()).at(150, 530), 0xff0000u) << "the window on the primary";

    // Monitors around a box too large to hold are refused, and nothing changes.
    EXPECT_EQ(session().set_monitors({{0, 0, 8192, 8192, true}, {-1, 0, 0, 1, false}}),
              "the monitors span more than 67108864 pixels");
    // 8192 x 8192 is exactly the limit of 67108864 pixels. The one-pixel monitor at x -1 widens
    // the box to 8193 columns and pushes it over, although the monitor itself is tiny.
    EXPECT_EQ(screen(session()).width, 1280);
    DeleteObject(red);
}

}  // namespace
}  // namespace w16::test
