// Where mouse messages go: the window under the pointer, WM_SETCURSOR first, the capture,
// disabled windows, double clicks, the key flags.
#include <gtest/gtest.h>

#include <algorithm>

#include "fake_windows.h"
#include "user/input.h"

namespace w16::test {
namespace {

LPARAM pt(int x, int y) {
    return MAKELPARAM(x, y);
}

Record sent(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    return {h, m, wp, lp, false};
}
Record posted(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    return {h, m, wp, lp, true};
}
Record setcursor(HWND h, INT hit, UINT m) {
    return sent(h, WM_SETCURSOR, WPARAM(WORD(h)), MAKELPARAM(static_cast<WORD>(hit), m));
}

Record hittest(HWND h, int x, int y) {
    return sent(h, WM_NCHITTEST, 0, pt(x, y));
}

Record mouseactivate(HWND h, HWND top, INT hit, UINT m) {
    return sent(h, WM_MOUSEACTIVATE, WPARAM(WORD(top)), MAKELPARAM(static_cast<WORD>(hit), m));
}
Record clickactivated(HWND top) {
    return sent(top, WM_ACTIVATE, WA_CLICKACTIVE, 0);
}

// desktop 640 x 480; a captioned popup A with a child B; a hidden window C; a button D.
struct Tree : InputFixture {
    HWND a, b, c, d;
    Tree() {
        a = windows->add(HWND(1), {100, 100, 300, 200}, WS_VISIBLE | WS_POPUP | WS_CAPTION,
                         CS_DBLCLKS);
        windows->win(a).client = {104, 120, 296, 196};
        b = windows->add(a, {110, 130, 150, 150});
        c = windows->add(HWND(1), {0, 0, 50, 50}, 0);
        d = windows->add(HWND(1), {400, 400, 432, 432});
    }
    void move(int x, int y, DWORD t = 0) { deliver_mouse_move(session, POINT{INT(x), INT(y)}, t); }
    void button(bool down, int x, int y, DWORD t = 0, ClickPairing p = ClickPairing::by_time,
                MouseButton which = MouseButton::left) {
        deliver_mouse_button(session, which, down, POINT{INT(x), INT(y)}, t, p);
    }
};

TEST(MouseRouting, TheDeepestVisibleWindowUnderThePointerGetsTheMessage) {
    Tree t;
    HWND desk(1);
    struct Case {
        int x, y;
        HWND target;
        LPARAM client;
    } cases[] = {
        {120, 140, t.b, pt(10, 10)},  // the child of the popup
        {200, 150, t.a, pt(96, 30)},  // the popup's client area, beside the child
        {10, 10, desk, pt(10, 10)},   // the hidden window lets the desktop have it
        {431, 431, t.d, pt(31, 31)},  // right and bottom edges are outside
        {432, 432, desk, pt(432, 432)},
    };
    for (const auto& c : cases) {
        t.move(c.x, c.y);
        // Only the window found under the pointer is asked, not the parents it lies in.
        EXPECT_EQ(t.take(), (std::vector<Record>{hittest(c.target, c.x, c.y),
                                                 setcursor(c.target, HTCLIENT, WM_MOUSEMOVE),
                                                 posted(c.target, WM_MOUSEMOVE, 0, c.client)}))
            << c.x << "," << c.y;
        EXPECT_EQ(WindowFromPoint(POINT{INT(c.x), INT(c.y)}), c.target);
    }
    // Outside the client area the popup gets non-client messages in screen coordinates.
    t.move(150, 110);
    EXPECT_EQ(t.take(),
              (std::vector<Record>{hittest(t.a, 150, 110), setcursor(t.a, HTCAPTION, WM_MOUSEMOVE),
                                   posted(t.a, WM_NCMOUSEMOVE, HTCAPTION, pt(150, 110))}));
}

// The message goes by the window's own answer to WM_NCHITTEST, wherever the point lies on it.
TEST(MouseRouting, TheHitTestAnswerDecidesTheMessage) {
    struct Case {
        const char* name;
        INT answer;
        std::vector<UINT> posted;  // the press and the release
        WPARAM wparam;             // of the press
    } cases[] = {
        {"client", HTCLIENT, {WM_LBUTTONDOWN, WM_LBUTTONUP}, MK_LBUTTON},
        {"caption in the client area", HTCAPTION, {WM_NCLBUTTONDOWN, WM_NCLBUTTONUP}, HTCAPTION},
        {"a sizing corner", HTBOTTOMRIGHT, {WM_NCLBUTTONDOWN, WM_NCLBUTTONUP}, HTBOTTOMRIGHT},
        {"minimize box", HTMINBUTTON, {WM_NCLBUTTONDOWN, WM_NCLBUTTONUP}, HTMINBUTTON},
        {"nowhere", HTNOWHERE, {WM_NCLBUTTONDOWN, WM_NCLBUTTONUP}, HTNOWHERE},
        {"error: the press is refused", HTERROR, {}, 0},
    };
    for (const auto& c : cases) {
        Tree t;
        t.windows->active_window = t.d;
        t.windows->on_hit_test = [&](HWND h, POINT p) {
            return h == t.a ? c.answer : t.windows->default_hit_test(h, p);
        };
        t.button(true, 200, 150);
        t.button(false, 200, 150);
        auto log = t.take();
        std::vector<UINT> posted;
        WPARAM wp = 0;
        for (const Record& r : log) {
            if (!r.posted) continue;
            if (posted.empty()) wp = r.wp;
            posted.push_back(r.message);
            EXPECT_EQ(r.hwnd, t.a) << c.name;
        }
        EXPECT_EQ(posted, c.posted) << c.name;
        EXPECT_EQ(wp, c.wparam) << c.name;
        ASSERT_GE(log.size(), 3u) << c.name;
        EXPECT_EQ(log[0], hittest(t.a, 200, 150)) << c.name;
        EXPECT_EQ(log[1], mouseactivate(t.a, t.a, c.answer, WM_LBUTTONDOWN)) << c.name;
        EXPECT_EQ(log[3], setcursor(t.a, c.answer, WM_LBUTTONDOWN)) << c.name;
    }
}

// HTTRANSPARENT hands the point to the window beneath: a sibling lower in the z-order, else the
// parent; WindowFromPoint asks no window that is not a group box.
TEST(MouseRouting, ATransparentAnswerPassesThePointToTheWindowBeneath) {
    Tree t;
    HWND over = t.windows->add(t.a, {110, 130, 150, 150});  // on top of B, in the same place
    HWND desk(1);
    std::vector<HWND> transparent{over};
    t.windows->on_hit_test = [&](HWND h, POINT p) {
        return std::ranges::count(transparent, h) ? INT(HTTRANSPARENT)
                                                  : t.windows->default_hit_test(h, p);
    };
    t.move(120, 140);
    EXPECT_EQ(t.take(), (std::vector<Record>{hittest(over, 120, 140), hittest(t.b, 120, 140),
                                             setcursor(t.b, HTCLIENT, WM_MOUSEMOVE),
                                             posted(t.b, WM_MOUSEMOVE, 0, pt(10, 10))}));
    transparent.push_back(t.b);
    t.move(120, 140);
    EXPECT_EQ(t.take(),
              (std::vector<Record>{hittest(over, 120, 140), hittest(t.b, 120, 140),
                                   hittest(t.a, 120, 140), setcursor(t.a, HTCLIENT, WM_MOUSEMOVE),
                                   posted(t.a, WM_MOUSEMOVE, 0, pt(16, 20))}));
    transparent.push_back(t.a);  // the whole popup: the desktop beneath takes it
    t.move(120, 140);
    auto log = t.take();
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[3], hittest(desk, 120, 140));
    EXPECT_EQ(log[5], posted(desk, WM_MOUSEMOVE, 0, pt(120, 140)));
    EXPECT_EQ(WindowFromPoint(POINT{120, 140}), over);
    EXPECT_TRUE(t.take().empty());
}

TEST(MouseRouting, ADisabledWindowGetsNothing) {
    Tree t;
    t.windows->win(t.b).style |= WS_DISABLED;
    // A disabled child leaves the point to its parent, as WindowFromPoint says.
    t.move(120, 140);
    t.button(true, 120, 140);
    EXPECT_EQ(t.take(),
              (std::vector<Record>{hittest(t.a, 120, 140), setcursor(t.a, HTCLIENT, WM_MOUSEMOVE),
                                   posted(t.a, WM_MOUSEMOVE, 0, pt(16, 20)), hittest(t.a, 120, 140),
                                   mouseactivate(t.a, t.a, HTCLIENT, WM_LBUTTONDOWN),
                                   clickactivated(t.a), setcursor(t.a, HTCLIENT, WM_LBUTTONDOWN),
                                   posted(t.a, WM_LBUTTONDOWN, MK_LBUTTON, pt(16, 20))}));
    EXPECT_EQ(WindowFromPoint(POINT{120, 140}), t.a);
    t.button(false, 120, 140);
    t.take();
    // A disabled top-level window takes the point and drops it: nobody gets anything.
    t.windows->win(t.a).style |= WS_DISABLED;
    t.move(120, 140);
    t.button(true, 200, 150);
    t.button(false, 200, 150);
    EXPECT_TRUE(t.take().empty());
}

TEST(MouseActivation, TheAnswerToWmMouseActivateDecidesActivationAndThePress) {
    struct Case {
        const char* name;
        LRESULT answer;
        bool activates, eats;
    } cases[] = {
        {"MA_ACTIVATE", MA_ACTIVATE, true, false},
        {"MA_ACTIVATEANDEAT", MA_ACTIVATEANDEAT, true, true},
        {"MA_NOACTIVATE", MA_NOACTIVATE, false, false},
        {"MA_NOACTIVATEANDEAT", MA_NOACTIVATEANDEAT, false, true},
        {"0 counts as MA_ACTIVATE", 0, true, false},
    };
    for (const auto& c : cases) {
        Tree t;
        t.windows->active_window = t.d;
        t.windows->on_send = [&](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
            return m == WM_MOUSEACTIVATE ? c.answer : 0;
        };
        // A right press on the child of the popup: the child is asked, for the popup.
        t.button(true, 120, 140, 0, ClickPairing::by_time, MouseButton::right);
        t.button(false, 120, 140, 0, ClickPairing::by_time, MouseButton::right);
        std::vector<Record> want{mouseactivate(t.b, t.a, HTCLIENT, WM_RBUTTONDOWN)};
        if (c.activates) want.push_back(clickactivated(t.a));
        want.push_back(setcursor(t.b, HTCLIENT, WM_RBUTTONDOWN));
        if (!c.eats) {
            want.push_back(posted(t.b, WM_RBUTTONDOWN, MK_RBUTTON, pt(10, 10)));
            want.push_back(setcursor(t.b, HTCLIENT, WM_RBUTTONUP));
            want.push_back(posted(t.b, WM_RBUTTONUP, 0, pt(10, 10)));
        }
        EXPECT_EQ(t.take_without_hit_tests(), want) << c.name;
        EXPECT_EQ(t.windows->active(), c.activates ? t.a : t.d) << c.name;
        // The next press, answered with the default, goes on; it asks again only while the popup
        // is not active.
        t.windows->on_send = nullptr;
        t.button(true, 200, 150);
        auto log = t.take_without_hit_tests();
        ASSERT_FALSE(log.empty()) << c.name;
        EXPECT_EQ(log.front().message, c.activates ? UINT(WM_SETCURSOR) : UINT(WM_MOUSEACTIVATE))
            << c.name;
        EXPECT_EQ(log.back(), posted(t.a, WM_LBUTTONDOWN, MK_LBUTTON, pt(96, 30))) << c.name;
    }
}

TEST(MouseActivation, WhereAPressActivatesNothing) {
    Tree t;
    // A child of the desktop itself stands for the desktop, which is never activated.
    HWND strip = t.windows->add(HWND(1), {500, 0, 540, 40}, WS_VISIBLE | WS_CHILD);
    t.windows->active_window = t.d;
    struct Case {
        const char* name;
        int x, y;
        HWND target;
    } cases[] = {
        {"the desktop", 10, 300, HWND(1)},
        {"a child of the desktop", 510, 10, strip},
        {"the active window", 410, 410, t.d},
    };
    for (const auto& c : cases) {
        t.button(true, c.x, c.y);
        t.button(false, c.x, c.y);
        for (const Record& r : t.take()) EXPECT_NE(r.message, UINT(WM_MOUSEACTIVATE)) << c.name;
        EXPECT_EQ(t.windows->active(), t.d) << c.name;
    }
    // Nor does a press while a window holds the capture: the press is the capture window's.
    SetCapture(t.d);
    t.button(true, 200, 150);
    EXPECT_EQ(t.take(),
              (std::vector<Record>{posted(t.d, WM_LBUTTONDOWN, MK_LBUTTON, pt(-200, -250))}));
    ReleaseCapture();
    t.button(false, 200, 150);
    // The caption of an inactive popup is a press outside the client area.
    t.take();
    t.button(true, 150, 110);
    auto log = t.take_without_hit_tests();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), mouseactivate(t.a, t.a, HTCAPTION, WM_LBUTTONDOWN));
    EXPECT_EQ(log.back(), posted(t.a, WM_NCLBUTTONDOWN, HTCAPTION, pt(150, 110)));
}

TEST(MouseRouting, CaptureKeepsMessagesWhileThePointerIsOutsideAndSkipsSetCursor) {
    Tree t;
    EXPECT_EQ(SetCapture(t.d), HWND());
    EXPECT_EQ(GetCapture(), t.d);
    t.button(true, 410, 410);
    t.move(10, 10);             // over the desktop
    t.move(120, 140);           // over another window
    t.button(false, 700, 500);  // off the screen
    EXPECT_EQ(t.take(), (std::vector<Record>{
                            posted(t.d, WM_LBUTTONDOWN, MK_LBUTTON, pt(10, 10)),
                            posted(t.d, WM_MOUSEMOVE, MK_LBUTTON, pt(-390, -390)),
                            posted(t.d, WM_MOUSEMOVE, MK_LBUTTON, pt(-280, -260)),
                            posted(t.d, WM_LBUTTONUP, 0, pt(300, 100)),
                        }));
    // A disabled capture window still gets its messages: it asked for them.
    t.windows->win(t.d).style |= WS_DISABLED;
    t.move(1, 1);
    EXPECT_EQ(t.take().size(), 1u);
    EXPECT_EQ(SetCapture(t.b), t.d);
    ReleaseCapture();
    EXPECT_EQ(GetCapture(), HWND());
    t.move(10, 10);
    EXPECT_EQ(t.take(), (std::vector<Record>{hittest(HWND(1), 10, 10),
                                             setcursor(HWND(1), HTCLIENT, WM_MOUSEMOVE),
                                             posted(HWND(1), WM_MOUSEMOVE, 0, pt(10, 10))}));
    // A destroyed capture window holds the capture no longer; bad handles change nothing.
    SetCapture(t.d);
    t.windows->destroy(t.d);
    EXPECT_EQ(GetCapture(), HWND());
    EXPECT_EQ(SetCapture(HWND(999)), HWND());
    EXPECT_EQ(GetCapture(), HWND());
}

TEST(MouseRouting, DoubleClicksOnlyForClassesThatAskWithinTimeAndDistance) {
    struct Case {
        const char* name;
        bool dblclks_class;
        DWORD dt;
        int dx, dy;
        ClickPairing pairing;
        UINT second;
    } cases[] = {
        {"quick, same place", true, 300, 0, 0, ClickPairing::by_time, WM_LBUTTONDBLCLK},
        {"at the time limit", true, 500, 2, -2, ClickPairing::by_time, WM_LBUTTONDBLCLK},
        {"too late", true, 501, 0, 0, ClickPairing::by_time, WM_LBUTTONDOWN},
        {"too far", true, 100, 3, 0, ClickPairing::by_time, WM_LBUTTONDOWN},
        {"class without CS_DBLCLKS", false, 100, 0, 0, ClickPairing::by_time, WM_LBUTTONDOWN},
        {"scripted clicks never pair", true, 0, 0, 0, ClickPairing::never, WM_LBUTTONDOWN},
        {"asked double, any time", true, 90000, 0, 0, ClickPairing::always, WM_LBUTTONDBLCLK},
        {"asked double, plain class", false, 0, 0, 0, ClickPairing::always, WM_LBUTTONDOWN},
    };
    for (const auto& c : cases) {
        Tree t;
        t.windows->win(t.d).class_style = c.dblclks_class ? CS_DBLCLKS : 0;
        t.button(true, 410, 410, 1000);
        t.button(false, 410, 410, 1000);
        t.take();
        t.button(true, 410 + c.dx, 410 + c.dy, 1000 + c.dt, c.pairing);
        auto log = t.take_without_hit_tests();
        ASSERT_EQ(log.size(), 2u) << c.name;
        EXPECT_EQ(log[1].message, c.second) << c.name;
        EXPECT_EQ(log[0], setcursor(t.d, HTCLIENT, WM_LBUTTONDOWN)) << c.name;
    }
    // A third quick press starts over; a press on another window does not pair.
    Tree t;
    t.windows->win(t.d).class_style = CS_DBLCLKS;
    for (DWORD time : {0u, 10u, 20u}) {
        t.button(true, 410, 410, time);
        t.button(false, 410, 410, time);
    }
    t.button(true, 10, 10, 30);
    t.button(false, 10, 10, 30);
    std::vector<UINT> downs;
    for (const auto& r : t.take())
        if (r.posted && r.message != WM_LBUTTONUP) downs.push_back(r.message);
    EXPECT_EQ(downs, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN,
                                        WM_LBUTTONDOWN}));
    // The right button pairs on its own.
    t.button(true, 410, 410, 100, ClickPairing::by_time, MouseButton::right);
    t.button(false, 410, 410, 100, ClickPairing::by_time, MouseButton::right);
    t.button(true, 410, 410, 200, ClickPairing::by_time, MouseButton::right);
    auto log = t.take();
    EXPECT_EQ(log.back(), posted(t.d, WM_RBUTTONDBLCLK, MK_RBUTTON, pt(10, 10)));
}

TEST(MouseRouting, ShiftHeldDuringADragShowsInFlagsAndKeyState) {
    Tree t;
    SetCapture(t.d);
    t.button(true, 410, 410);
    EXPECT_LT(GetKeyState(VK_LBUTTON), 0);
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    hold_key(t.session, VK_SHIFT, true);
    t.move(415, 410);
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    EXPECT_LT(GetAsyncKeyState(VK_SHIFT), 0);
    hold_key(t.session, VK_SHIFT, false);
    t.move(420, 410);
    hold_key(t.session, VK_CONTROL, true);
    t.button(false, 420, 410);
    auto log = t.take();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[1].wp, MK_LBUTTON | MK_SHIFT);
    EXPECT_EQ(log[2].wp, MK_LBUTTON);
    EXPECT_EQ(log[3].wp, MK_CONTROL);
    EXPECT_GE(GetKeyState(VK_LBUTTON), 0);
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
}

TEST(MouseRouting, DefaultSetCursorAsksTheParentFirstThenUsesTheClassCursor) {
    Tree t;
    HCURSOR hand = LoadCursor(HINSTANCE(), IDC_CROSS);
    HCURSOR arrow = LoadCursor(HINSTANCE(), IDC_ARROW);
    ASSERT_TRUE(hand && arrow && hand != arrow);
    t.windows->win(t.b).cursor = hand;
    bool parent_answers = true;
    t.windows->on_send = [&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m != WM_SETCURSOR) return 0;
        if (h == t.a) return parent_answers ? TRUE : default_set_cursor(h, wp, lp);
        return default_set_cursor(h, wp, lp);
    };
    SetCursor(arrow);
    t.move(120, 140);
    EXPECT_EQ(GetCursor(), arrow);  // the parent chose
    auto log = t.take_without_hit_tests();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], setcursor(t.b, HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(log[1],
              sent(t.a, WM_SETCURSOR, WPARAM(WORD(t.b)), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
    parent_answers = false;
    t.move(121, 140);
    EXPECT_EQ(GetCursor(), hand);
    // The desktop is not asked: its children are top-level windows.
    t.take();
    t.windows->win(t.d).cursor = hand;
    t.move(410, 410);
    auto top = t.take_without_hit_tests();
    EXPECT_EQ(top.size(), 2u);
}

TEST(Cursor, SetCursorReturnsThePreviousOneAndShowsTheNewAtOnce) {
    InputFixture f;
    std::vector<CursorShown> shown;
    input_state(f.session).on_cursor = [&](const CursorShown& c) { shown.push_back(c); };
    HCURSOR a = LoadCursor(HINSTANCE(), IDC_ARROW), b = LoadCursor(HINSTANCE(), IDC_IBEAM);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(SetCursor(a), HCURSOR());
    EXPECT_EQ(SetCursor(b), a);
    EXPECT_EQ(SetCursor(b), b);                        // the same one: nothing to show
    EXPECT_EQ(SetCursor(HCURSOR(0x7777)), HCURSOR());  // no such cursor: nothing changes
    EXPECT_EQ(GetCursor(), b);
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_EQ(ShowCursor(FALSE), -2);
    EXPECT_EQ(ShowCursor(TRUE), -1);
    EXPECT_EQ(ShowCursor(TRUE), 0);
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].cursor, a);
    EXPECT_EQ(shown[1].cursor, b);
    EXPECT_FALSE(shown[2].visible);
    EXPECT_TRUE(shown[3].visible);
}

TEST(Points, ClientAndScreenCoordinates) {
    Tree t;
    POINT p{10, 10};
    ClientToScreen(t.a, &p);
    EXPECT_EQ(p.x, 114);
    EXPECT_EQ(p.y, 130);
    ScreenToClient(t.b, &p);
    EXPECT_EQ(p.x, 4);
    EXPECT_EQ(p.y, 0);
    POINT q{5, 5};
    ClientToScreen(HWND(999), &q);  // a bad handle leaves the point alone
    EXPECT_EQ(q.x, 5);
    // ChildWindowFromPoint: immediate children in any state; the parent itself; none outside.
    t.windows->win(t.b).style = 0;
    EXPECT_EQ(ChildWindowFromPoint(t.a, POINT{10, 15}), t.b);
    EXPECT_EQ(ChildWindowFromPoint(t.a, POINT{100, 15}), t.a);
    EXPECT_EQ(ChildWindowFromPoint(t.a, POINT{500, 15}), HWND());
    EXPECT_EQ(ChildWindowFromPoint(HWND(1), POINT{20, 20}), t.c);
    SetCursorPos(33, 44);
    GetCursorPos(&q);
    EXPECT_EQ(q.x, 33);
    EXPECT_EQ(q.y, 44);
}

}  // namespace
}  // namespace w16::test
