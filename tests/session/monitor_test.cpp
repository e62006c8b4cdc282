// The monitor calls and the screen's metrics on a made-up layout of three monitors: the primary
// one at 0,0, one to its right and a smaller one left of it, lower down. And what a change of
// the monitors tells the windows.
#include <algorithm>
#include <vector>

#include "fixture.h"

namespace w16::test {
namespace {

constexpr MonitorPlace kPrimary{0, 0, 640, 480, true};
constexpr MonitorPlace kRight{640, 0, 1440, 600, false};
constexpr MonitorPlace kLeft{-320, 100, 0, 340, false};

class Monitors : public SessionTest {
  protected:
    void adjust(SessionOptions& o) override { o.monitors = {kRight, kPrimary, kLeft}; }

    // Which monitor of the layout a handle is: 0 primary, 1 right, 2 left, -1 none or unknown.
    static int which(HMONITOR h) {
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
        if (c.want < 0) {
            EXPECT_FALSE(h);
        }
    }
    // A rectangle goes with the monitor that has most of it.
    RECT mostly_right{600, 10, 700, 20};
    EXPECT_EQ(which(MonitorFromRect(&mostly_right, MONITOR_DEFAULTTONULL)), 1);
    RECT mostly_primary{620, 10, 650, 20};
    EXPECT_EQ(which(MonitorFromRect(&mostly_primary, MONITOR_DEFAULTTONULL)), 0);
    RECT nowhere{-300, 0, -200, 50};
    EXPECT_FALSE(MonitorFromRect(&nowhere, MONITOR_DEFAULTTONULL));
    EXPECT_EQ(which(MonitorFromRect(&nowhere, MONITOR_DEFAULTTONEAREST)), 2);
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
    EXPECT_EQ(mi.rcWork.right, 640);
    EXPECT_EQ(mi.rcWork.bottom, 480);
    POINT right{700, 0};
    ASSERT_TRUE(GetMonitorInfo(MonitorFromPoint(right, MONITOR_DEFAULTTONULL), &mi));
    EXPECT_EQ(mi.dwFlags, 0u);

    mi.cbSize = sizeof mi - 1;
    EXPECT_FALSE(GetMonitorInfo(primary, &mi));
    mi.cbSize = sizeof mi;
    EXPECT_FALSE(GetMonitorInfo(HMONITOR(), &mi));
    EXPECT_FALSE(GetMonitorInfo(HMONITOR(4), &mi));
    EXPECT_FALSE(GetMonitorInfo(primary, nullptr));
}

struct Seen {
    std::vector<RECT> rects;
    int stop_after = 100;
};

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
    EXPECT_EQ(GetSystemMetrics(SM_XVIRTUALSCREEN), -320);
    EXPECT_EQ(GetSystemMetrics(SM_YVIRTUALSCREEN), 0);
    EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 1760);
    EXPECT_EQ(GetSystemMetrics(SM_CYVIRTUALSCREEN), 600);
    EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 3);
    EXPECT_EQ(GetSystemMetrics(-1), 0);
    HDC dc = GetDC(HWND());
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 640);
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 480);
    ReleaseDC(HWND(), dc);
}

TEST_F(Monitors, AChangeTellsEveryTopLevelWindowOnceAndABadListChangesNothing) {
    std::vector<LPARAM> told;
    HWND top = make(WS_POPUP, {10, 10, 50, 50});
    make(WS_CHILD, {0, 0, 5, 5}, top);
    handler() = [&](HWND, UINT msg, WPARAM wp, LPARAM lp) -> std::optional<LRESULT> {
        if (msg == WM_DISPLAYCHANGE) {
            EXPECT_EQ(wp, 32u) << "bits per pixel";
            told.push_back(lp);
        }
        return std::nullopt;
    };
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
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(session().monitors().size(), 3u);

    // The right monitor unplugged, the primary shrunk: the windows hear it once.
    EXPECT_EQ(session().set_monitors({kLeft, {0, 0, 600, 400, true}}), "");
    ASSERT_EQ(told.size(), 1u) << "the child is not told";
    EXPECT_EQ(told[0], MAKELPARAM(600, 400));
    EXPECT_EQ(session().monitors().front(), (MonitorPlace{0, 0, 600, 400, true}));
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 600);
    EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 2);
    POINT on_right{700, 0};
    EXPECT_FALSE(MonitorFromPoint(on_right, MONITOR_DEFAULTTONULL));

    EXPECT_EQ(session().set_monitors({{0, 0, 600, 400, true}, kLeft}), "");
    EXPECT_EQ(told.size(), 1u) << "the same monitors are no change";
}

TEST(MonitorsAtStart, AListThatCannotBeIsTheOneScreenAndTheLogSaysWhy) {
    TestSession test([](SessionOptions& o) {
        small_desktop(o);
        o.monitors = {{-100, 0, 540, 480, true}, kPrimary};  // a primary right of the screen's 0,0
        o.monitors[1].primary = false;
    });
    EXPECT_EQ(test.session().monitors(), (std::vector<MonitorPlace>{kPrimary}));
    const auto lines = test.session().log_lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "the display's monitors are not followed: the primary monitor is not at "
                         "0,0"),
              1)
        << (lines.empty() ? std::string("no log line") : lines.back());
}

}  // namespace
}  // namespace w16::test
