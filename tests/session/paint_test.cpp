// The painting model: update regions, the erase, what a window uncovers, visible regions.
#include "fixture.h"
#include "gdi/screen_dc.h"
#include "core/tasks.h"
#include "user/wm.h"

namespace w16::test {
namespace {

// Drives painting through the window calls and checks it from four sides: the logged message
// order, the PAINTSTRUCT kept from each window's last paint, the model's update and visible
// regions, and the screen's pixels. Tests usually call wait_idle after creating windows, so that
// first paints are over before the log is cleared and the step under test begins. Update regions
// are read before the next wait_idle, since a paint would empty them. Code that reaches into the
// session directly, for regions or pixels, holds an Entry while it does so.
class Painting : public SessionTest {
  protected:
    // Windows that record their last BeginPaint and answer WM_ERASEBKGND with `erase_answer`.
    void record_paints() {
        // Captures this, so erase_answer is read when the message arrives and a test can change it
        // between paints. An empty optional means that the handler gives no answer of its own.
        handler() = [this](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (m == WM_ERASEBKGND) return erase_answer;
            if (m != WM_PAINT) return std::nullopt;
            PAINTSTRUCT ps;
            // A pending erase sends WM_ERASEBKGND from inside this call, which enters this handler
            // again. Its answer is therefore already reflected in ps.fErase when ps is stored.
            BeginPaint(h, &ps);
            last_paint[static_cast<WORD>(h)] = ps;
            EndPaint(h, &ps);
            return 0;
        };
    }
    Region visible(HWND h, bool client = true) {
        Entry e;
        // h must name a live window, because the result of find is dereferenced unchecked.
        return visible_region(session().user(), *session().user().find(h), client);
    }
    LRESULT erase_answer = 1;
    std::map<WORD, PAINTSTRUCT> last_paint;
};

// Compares the edges exactly, so two empty rectangles at different places are not the same.
bool same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(Painting, EraseComesBeforePaintAndEmptiesTheUpdateRegion) {
    record_paints();
    HWND h = make(WS_OVERLAPPED | WS_VISIBLE, RECT{0, 0, 100, 100});
    ASSERT_TRUE(session().wait_idle());
    log().watch(h);
    struct Case {
        BOOL erase;
        LRESULT answer;
        BOOL fErase;  // still to be erased: the erase was asked and WM_ERASEBKGND answered 0
    } cases[] = {{TRUE, 1, FALSE}, {TRUE, 0, TRUE}, {FALSE, 1, FALSE}};
    for (auto c : cases) {
        erase_answer = c.answer;
        log().clear();
        InvalidateRect(h, nullptr, c.erase);
        // Delivers WM_PAINT at once, without waiting for the queue to run dry.
        UpdateWindow(h);
        if (c.erase) {
            expect_sequence(log(), {{WM_PAINT}, {WM_ERASEBKGND, sent | beginpaint}}, "with erase");
        } else {
            expect_sequence(log(), {{WM_PAINT}}, "without erase");
        }
        EXPECT_EQ(last_paint[static_cast<WORD>(h)].fErase, c.fErase);
        EXPECT_TRUE(same(last_paint[static_cast<WORD>(h)].rcPaint, RECT{0, 0, 100, 100}));
        // The region is empty after each case, even the one whose erase was declined: fErase tells
        // the painter about the background but does not keep the area invalid.
        EXPECT_FALSE(GetUpdateRect(h, nullptr, FALSE));
        log().clear();
        UpdateWindow(h);  // nothing to update: no WM_PAINT
        expect_sequence(log(), {}, "empty update region");
    }
}

TEST_F(Painting, UpdateRegionCollectsAndValidates) {
    record_paints();
    HWND h = make(WS_OVERLAPPED | WS_VISIBLE, RECT{0, 0, 100, 100});
    ASSERT_TRUE(session().wait_idle());
    RECT a{10, 10, 20, 20}, b{30, 40, 50, 60}, r;
    InvalidateRect(h, &a, FALSE);
    InvalidateRect(h, &b, FALSE);
    ASSERT_TRUE(GetUpdateRect(h, &r, FALSE));
    // The result is the bounding box of both rectangles: left and top 10 from a, right 50 and
    // bottom 60 from b.
    EXPECT_TRUE(same(r, RECT{10, 10, 50, 60}));
    ValidateRect(h, &a);
    ASSERT_TRUE(GetUpdateRect(h, &r, FALSE));
    // Shows that the region is kept as separate areas. Had the box 10,10,50,60 been stored,
    // cutting a out of its corner would leave the same bounds.
    EXPECT_TRUE(same(r, b));
    RECT outside{200, 200, 300, 300};  // outside the client area: nothing
    InvalidateRect(h, &outside, TRUE);
    ASSERT_TRUE(GetUpdateRect(h, &r, FALSE));
    EXPECT_TRUE(same(r, b));
    ValidateRect(h, nullptr);
    EXPECT_FALSE(GetUpdateRect(h, &r, FALSE));
    // With nothing to update, r is overwritten with zeros and does not keep the earlier value of
    // b.
    EXPECT_TRUE(same(r, RECT{}));
    // Bad handles fail quietly.
    InvalidateRect(HWND(0x7777), nullptr, TRUE);
    EXPECT_FALSE(GetUpdateRect(HWND(0x7777), &r, FALSE));
    PAINTSTRUCT ps;
    EXPECT_FALSE(BeginPaint(HWND(0x7777), &ps));
    EXPECT_EQ(ReleaseDC(HWND(), HDC()), 0);
}

TEST_F(Painting, GetUpdateRectWithEraseErasesNow) {
    record_paints();
    HWND h = make(WS_OVERLAPPED | WS_VISIBLE, RECT{0, 0, 100, 100});
    ASSERT_TRUE(session().wait_idle());
    log().watch(h);
    log().clear();
    InvalidateRect(h, nullptr, TRUE);
    // TRUE sends the pending erase from this call but leaves the area invalid. UpdateWindow
    // therefore still paints, and BeginPaint has no erase left to send.
    EXPECT_TRUE(GetUpdateRect(h, nullptr, TRUE));
    UpdateWindow(h);
    expect_sequence(log(), {{WM_ERASEBKGND, sent | beginpaint}, {WM_PAINT}}, "erase then paint");
}

TEST_F(Painting, WhatAWindowUncoversIsPaintedBeneath) {
    enum Action { move, hide, destroy };
    for (Action action : {move, hide, destroy}) {
        record_paints();
        HWND bottom = make(WS_OVERLAPPED | WS_VISIBLE, RECT{0, 0, 200, 200});
        HWND top = make(WS_OVERLAPPED | WS_VISIBLE, RECT{50, 50, 100, 100});
        ASSERT_TRUE(session().wait_idle());
        // The first paints must be forgotten here, or they could satisfy the checks below without
        // any uncovering.
        last_paint.clear();
        log().clear();
        switch (action) {
            case move:
                // The last sizes are a width and a height, so top now covers 300,300 to 350,350,
                // clear of bottom, and its whole old area is exposed.
                MoveWindow(top, 300, 300, 50, 50, TRUE);
                break;
            case hide:
                ShowWindow(top, SW_HIDE);
                break;
            case destroy:
                DestroyWindow(top);
                break;
        }
        ASSERT_TRUE(session().wait_idle());
        auto erases = log().of(WM_ERASEBKGND);
        EXPECT_TRUE(std::any_of(erases.begin(), erases.end(),
                                [&](const ProcCall& c) { return c.hwnd == bottom; }))
            << "action " << action;
        // Checked before the lookup, because operator[] would insert a zeroed PAINTSTRUCT for a
        // window that had not painted.
        ASSERT_TRUE(last_paint.contains(static_cast<WORD>(bottom)));
        // Just the uncovered part is painted, not all 200 by 200. With bottom at 0,0, screen and
        // client coordinates agree.
        EXPECT_TRUE(same(last_paint[static_cast<WORD>(bottom)].rcPaint, RECT{50, 50, 100, 100}))
            << "action " << action;
        DestroyWindow(bottom);
        // Both windows must be gone before the next round, which builds its own pair; in the
        // destroy case top already is.
        if (action != destroy) DestroyWindow(top);
        ASSERT_TRUE(session().wait_idle());
    }
}

TEST_F(Painting, MoveWithoutRepaintInvalidatesNothing) {
    HWND bottom = make(WS_OVERLAPPED | WS_VISIBLE, RECT{0, 0, 200, 200});
    HWND top = make(WS_OVERLAPPED | WS_VISIBLE, RECT{50, 50, 100, 100});
    ASSERT_TRUE(session().wait_idle());
    MoveWindow(top, 120, 120, 50, 50, FALSE);
    // Asked before any wait_idle, so an empty region here means that none was made, not that a
    // paint has already used it up.
    EXPECT_FALSE(GetUpdateRect(bottom, nullptr, FALSE));
    EXPECT_FALSE(GetUpdateRect(top, nullptr, FALSE));
}

TEST_F(Painting, TransparentWindowsArePaintedThrough) {
    record_paints();
    HWND parent = make(WS_OVERLAPPED | WS_VISIBLE | WS_CLIPCHILDREN, RECT{0, 0, 200, 200});
    HWND glass = make(WS_CHILD | WS_VISIBLE, RECT{10, 10, 50, 50}, parent, WS_EX_TRANSPARENT);
    HWND solid = make(WS_CHILD | WS_VISIBLE, RECT{100, 100, 150, 150}, parent);
    ASSERT_TRUE(session().wait_idle());
    // The parent's region keeps the transparent child's area and loses the solid one's.
    Region v = visible(parent);
    EXPECT_TRUE(v.contains(20, 20));
    EXPECT_FALSE(v.contains(120, 120));
    log().watch(parent);
    log().watch(glass);
    // Watched although it is expected to stay silent: a stray paint of it would show up in the
    // sequence and fail the test.
    log().watch(solid);
    log().clear();
    InvalidateRect(parent, nullptr, TRUE);
    ASSERT_TRUE(session().wait_idle());
    // The parent paints first; the transparent child paints again over it; the solid one is
    // not touched.
    expect_sequence(log(),
                    {{WM_PAINT, posted, 0, 0, parent},
                     {WM_ERASEBKGND, sent | beginpaint, 0, 0, parent},
                     {WM_PAINT, posted, 0, 0, glass},
                     {WM_ERASEBKGND, sent | beginpaint, 0, 0, glass}},
                    "paint through a transparent child");
}

TEST_F(Painting, VisibleRegions) {
    HWND desktop = GetDesktopWindow();
    HWND opaque = make(WS_OVERLAPPED | WS_VISIBLE, RECT{0, 0, 100, 100});
    HWND glass = make(WS_CHILD | WS_VISIBLE, RECT{200, 0, 300, 100}, desktop, WS_EX_TRANSPARENT);
    // The desktop's DC leaves out its visible children, unless they are transparent.
    Region d = visible(desktop);
    EXPECT_FALSE(d.contains(50, 50));
    EXPECT_TRUE(d.contains(250, 50));
    EXPECT_TRUE(d.contains(400, 400));
    // A window loses what lies above it; a transparent one above takes nothing.
    HWND under = make(WS_OVERLAPPED | WS_VISIBLE, RECT{150, 50, 400, 150});
    // The zero position and size are ignored because of SWP_NOMOVE and SWP_NOSIZE; these two calls
    // change just the stacking order, putting glass above under.
    SetWindowPos(under, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetWindowPos(glass, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // The point is in screen coordinates and lies where glass (200 to 300 across) overlaps under.
    // In client coordinates x = 250 would already be past the right edge of under, which is 250
    // wide.
    EXPECT_TRUE(visible(under).contains(250, 60));
    // Child siblings: only WS_CLIPSIBLINGS takes the ones above out.
    for (DWORD clip : {DWORD(0), DWORD(WS_CLIPSIBLINGS)}) {
        HWND low = make(WS_CHILD | WS_VISIBLE | clip, RECT{0, 0, 50, 50}, opaque);
        HWND high = make(WS_CHILD | WS_VISIBLE, RECT{25, 25, 75, 75}, opaque);
        // 30,30 lies where the two children overlap, from 25,25 to 50,50. The later child stands
        // above, so low keeps the point without WS_CLIPSIBLINGS and loses it with the style.
        EXPECT_EQ(visible(low).contains(30, 30), clip == 0);
        EXPECT_TRUE(visible(high).contains(30, 30));
        // The parent's area under its children stays unless it has WS_CLIPCHILDREN.
        EXPECT_TRUE(visible(opaque).contains(30, 30));
        DestroyWindow(low);
        DestroyWindow(high);
    }
    ShowWindow(opaque, SW_HIDE);
    EXPECT_TRUE(visible(opaque).empty());
    // The same point was outside the desktop's region while opaque was shown; hiding the window
    // gives it back.
    EXPECT_TRUE(visible(desktop).contains(50, 50));
}

TEST_F(Painting, PostedMessagesComeBeforePaintAndPaintBeforeTimers) {
    HWND h = make(WS_OVERLAPPED | WS_VISIBLE, RECT{0, 0, 10, 10});
    ASSERT_TRUE(session().wait_idle());
    log().watch(h);
    log().clear();
    // All three are ready at once when the system's queue is next read.
    SetTimer(h, 7, 10, nullptr);
    InvalidateRect(h, nullptr, FALSE);
    PostMessage(h, WM_USER + 1, 0, 0);
    {
        Entry e;
        // Time 10 is exactly when the timer falls due. The Entry ends with this block, before
        // wait_idle lets the messages run.
        advance_clock_to(session(), 10);
    }
    ASSERT_TRUE(session().wait_idle());
    expect_sequence(log(),
                    {{WM_USER + 1, posted}, {WM_PAINT, posted}, {WM_TIMER, posted | wparam, 7}},
                    "queue order");
    KillTimer(h, 7);
}

TEST_F(Painting, TheScreenShowsWhatTheModelPaints) {
    constexpr std::uint32_t teal = 0x008080, white = 0xFFFFFF;
    auto pixel = [&](int x, int y) {
        Entry e;
        return screen(session()).at(x, y);
    };
    EXPECT_EQ(pixel(5, 5), teal);  // the desktop's first paint
    WNDCLASS wc{};
    // With DefWindowProc as the class procedure, the white comes from the default erase with the
    // class brush, not from a test handler.
    wc.lpfnWndProc = DefWindowProc;
    wc.hbrBackground = HBRUSH(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = "WhiteWindow";
    ASSERT_TRUE(RegisterClass(&wc));
    HWND w = CreateWindow("WhiteWindow", "", WS_POPUP | WS_VISIBLE, 100, 100, 100, 100, HWND(),
                          HMENU(), HINSTANCE(), nullptr);
    ASSERT_TRUE(session().wait_idle());
    EXPECT_EQ(pixel(150, 150), white);
    // The window covers x from 100 to 199, so 99 is the first column outside it.
    EXPECT_EQ(pixel(99, 150), teal);
    // A transparent window on it hides nothing: the desktop paints through it.
    HWND glass =
        make(WS_CHILD | WS_VISIBLE, RECT{20, 20, 60, 60}, GetDesktopWindow(), WS_EX_TRANSPARENT);
    InvalidateRect(GetDesktopWindow(), nullptr, TRUE);
    ASSERT_TRUE(session().wait_idle());
    EXPECT_EQ(pixel(30, 30), teal);
    EXPECT_EQ(pixel(150, 150), white);  // the desktop's DC leaves the opaque window alone
    (void)glass;
    MoveWindow(w, 300, 100, 100, 100, TRUE);
    ASSERT_TRUE(session().wait_idle());
    // 150,150 is the middle of the old place and 350,150 the middle of the new one, which spans
    // 300 to 399.
    EXPECT_EQ(pixel(150, 150), teal);  // uncovered and painted again
    EXPECT_EQ(pixel(350, 150), white);
    DestroyWindow(w);
    ASSERT_TRUE(session().wait_idle());
    EXPECT_EQ(pixel(350, 150), teal);
}

TEST_F(Painting, FramesAndCaptionsArePaintedBeforeTheClientArea) {
    WNDCLASS wc{};
    wc.lpfnWndProc = TestWindowProc;
    wc.hbrBackground = HBRUSH(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = "Framed";
    ASSERT_TRUE(RegisterClass(&wc));
    HWND h = CreateWindow("Framed", "Hi", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 50, 50,
                          200, 100, HWND(), HMENU(), HINSTANCE(), nullptr);
    RECT client;
    GetClientRect(h, &client);
    // Across: 200 less two borders of 1 is 198. Down: 100 less two borders and the caption, 100 -
    // 2 - 19, is 79.
    EXPECT_EQ(client.right, 198);  // a border of 1 and a caption of 19
    EXPECT_EQ(client.bottom, 79);
    // Watching starts after CreateWindow, so creation messages stay out of the sequence, while the
    // first paint is still waiting for wait_idle.
    log().watch(h);
    log().clear();
    ASSERT_TRUE(session().wait_idle());
    expect_sequence(log(),
                    {{WM_PAINT, posted},
                     {WM_NCPAINT, sent | defproc},
                     {WM_ERASEBKGND, sent | defproc | beginpaint}},
                    "first paint of a framed window");
    auto pixel = [&](int x, int y) {
        Entry e;
        return screen(session()).at(x, y);
    };
    EXPECT_EQ(pixel(50, 50), to_pixel(GetSysColor(COLOR_WINDOWFRAME)));
    EXPECT_EQ(pixel(240, 55), to_pixel(GetSysColor(COLOR_ACTIVECAPTION)));
    EXPECT_EQ(pixel(52, 52), to_pixel(GetSysColor(COLOR_BTNFACE)));       // the system-menu box
    // The caption takes rows 51 to 69, below the border at 50. Row 69 is its last and holds the
    // dividing line; the client area starts at row 70.
    EXPECT_EQ(pixel(150, 69), to_pixel(GetSysColor(COLOR_WINDOWFRAME)));  // under the caption
    EXPECT_EQ(pixel(150, 100), 0xFFFFFFu);                                // the client area
    // A covered frame comes back when it is uncovered.
    HWND cover = make(WS_POPUP | WS_VISIBLE, RECT{40, 40, 300, 60});
    ASSERT_TRUE(session().wait_idle());
    log().clear();
    DestroyWindow(cover);
    ASSERT_TRUE(session().wait_idle());
    // Exactly one frame repaint is expected, because the log was cleared after the cover had
    // appeared and settled.
    EXPECT_EQ(log().of(WM_NCPAINT).size(), 1u);
    EXPECT_EQ(pixel(240, 55), to_pixel(GetSysColor(COLOR_ACTIVECAPTION)));
}

}  // namespace
}  // namespace w16::test
