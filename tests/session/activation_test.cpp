// Activation by the mouse: a press in an inactive top-level window asks it WM_MOUSEACTIVATE,
// makes it the active window, brings it to the top and gives it the keyboard; the desktop and its
// own child windows never take activation.
#include "fixture.h"
#include "gdi/screen_dc.h"
#include "gdi/surface.h"
#include "core/tasks.h"
#include "user/input.h"

namespace w16::test {
namespace {

// The screen holds 0x00RRGGBB; a COLORREF is 0x00BBGGRR.
std::uint32_t pixel_of(COLORREF c) {
    return (std::uint32_t{GetRValue(c)} << 16) | (std::uint32_t{GetGValue(c)} << 8) | GetBValue(c);
}

class Activation : public SessionTest {
  protected:
    // Two captioned popups, `lower` at the top left and `upper` over its lower right part, each
    // painting its client area in a colour of its own.
    void SetUp() override {
        SessionTest::SetUp();
        lower = make(WS_POPUP | WS_CAPTION | WS_VISIBLE, RECT{20, 20, 220, 170});
        upper = make(WS_POPUP | WS_CAPTION | WS_VISIBLE, RECT{120, 80, 320, 230});
        ASSERT_TRUE(lower && upper);
        handler() = [this](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (m == WM_MOUSEACTIVATE && answer && h == answering) return answer;
            if (m != WM_PAINT || (h != lower && h != upper)) return std::nullopt;
            PAINTSTRUCT ps;
            HDC hdc = BeginPaint(h, &ps);
            HBRUSH b = CreateSolidBrush(h == lower ? kLowerColor : kUpperColor);
            FillRect(hdc, &ps.rcPaint, b);
            DeleteObject(b);
            EndPaint(h, &ps);
            return 0;
        };
        InvalidateRect(lower, nullptr, TRUE);
        InvalidateRect(upper, nullptr, TRUE);
        SetActiveWindow(upper);
        ASSERT_TRUE(session().wait_idle());
        ASSERT_EQ(GetActiveWindow(), upper);
        ASSERT_EQ(GetFocus(), upper);
    }
    void button(bool down, POINT p) {
        Entry e;
        deliver_mouse_button(session(), MouseButton::left, down, p,
                             static_cast<DWORD>(session().now_ms()), ClickPairing::never);
    }
    void click(POINT p) {
        button(true, p);
        button(false, p);
        ASSERT_TRUE(session().wait_idle());
    }
    std::uint32_t at(POINT p) { return screen(session()).at(p.x, p.y); }
    HWND top() { return GetWindow(GetDesktopWindow(), GW_CHILD); }

    static constexpr COLORREF kLowerColor = RGB(0, 128, 0), kUpperColor = RGB(128, 0, 128);
    static constexpr POINT kOverlap{170, 130};     // client areas of both
    static constexpr POINT kLowerOnly{60, 60};     // the lower one's client area alone
    static constexpr POINT kUpperOnly{280, 200};   // the upper one's client area alone
    static constexpr POINT kLowerCaption{60, 25};  // captions, out of each other's way
    static constexpr POINT kUpperCaption{280, 85};
    HWND lower, upper;
    HWND answering;      // the window whose WM_MOUSEACTIVATE answer is `answer`
    LRESULT answer = 0;  // 0: DefWindowProc answers
};

TEST_F(Activation, AClickOnTheLowerWindowActivatesRaisesAndFocusesItBeforeThePress) {
    log().watch(lower);
    log().watch(upper);
    button(true, kLowerOnly);
    // All of it is sent before the press is even queued, after the hit test that says where
    // on the window the press is.
    expect_sequence(
        log(),
        {{WM_NCHITTEST, sent | lparam, 0, MAKELPARAM(kLowerOnly.x, kLowerOnly.y), lower},
         {WM_MOUSEACTIVATE, sent | wparam | lparam, WPARAM(WORD(lower)),
          MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN), lower},
         {WM_NCACTIVATE, sent | wparam, FALSE, 0, upper},
         {WM_GETTEXTLENGTH, sent | optional, 0, 0, upper},  // the caption repainted
         {WM_GETTEXT, sent | optional, 0, 0, upper},
         {WM_ACTIVATE, sent | wparam | lparam, WA_INACTIVE, MAKELPARAM(WORD(lower), 0), upper},
         {WM_WINDOWPOSCHANGING, sent, 0, 0, lower},
         {WM_WINDOWPOSCHANGED, sent, 0, 0, lower},
         {WM_NCACTIVATE, sent | wparam, TRUE, 0, lower},
         {WM_GETTEXTLENGTH, sent | optional, 0, 0, lower},
         {WM_GETTEXT, sent | optional, 0, 0, lower},
         {WM_ACTIVATE, sent | wparam | lparam, WA_CLICKACTIVE, MAKELPARAM(WORD(upper), 0), lower},
         {WM_KILLFOCUS, sent | defproc | wparam, WPARAM(WORD(lower)), 0, upper},
         {WM_SETFOCUS, sent | defproc | wparam, WPARAM(WORD(upper)), 0, lower},
         {WM_SETCURSOR, sent, 0, 0, lower}},
        "press on the lower window");
    button(false, kLowerOnly);
    ASSERT_TRUE(session().wait_idle());
    EXPECT_EQ(log().of(WM_LBUTTONDOWN).size(), 1u);
    EXPECT_EQ(log().of(WM_LBUTTONUP).size(), 1u);
    EXPECT_EQ(GetActiveWindow(), lower);
    EXPECT_EQ(GetFocus(), lower);
    EXPECT_EQ(top(), lower);
    // Its picture now covers the other one's, and the active caption moved.
    const std::uint32_t active = pixel_of(GetSysColor(COLOR_ACTIVECAPTION));
    const std::uint32_t inactive = pixel_of(GetSysColor(COLOR_INACTIVECAPTION));
    ASSERT_NE(active, inactive);
    EXPECT_EQ(at(kOverlap), pixel_of(kLowerColor));
    EXPECT_EQ(at(kLowerCaption), active);
    EXPECT_EQ(at(kUpperCaption), inactive);

    // A click back on the other one returns everything; one more click on it changes nothing.
    click(kUpperOnly);
    EXPECT_EQ(GetActiveWindow(), upper);
    EXPECT_EQ(top(), upper);
    EXPECT_EQ(at(kOverlap), pixel_of(kUpperColor));
    EXPECT_EQ(at(kLowerCaption), inactive);
    EXPECT_EQ(at(kUpperCaption), active);
    log().clear();
    click(kUpperOnly);
    EXPECT_TRUE(log().of(WM_MOUSEACTIVATE).empty());
    EXPECT_TRUE(log().of(WM_ACTIVATE).empty());
    EXPECT_EQ(log().of(WM_LBUTTONDOWN).size(), 1u);
}

TEST_F(Activation, AChildAsksItsParentAndAnActivateAndEatAnswerSwallowsTheClick) {
    HWND child = make(WS_CHILD | WS_VISIBLE, RECT{10, 10, 60, 40}, lower);
    ASSERT_TRUE(child);
    answering = lower;
    answer = MA_ACTIVATEANDEAT;
    ASSERT_TRUE(session().wait_idle());
    log().watch(lower);
    log().watch(child);
    POINT p{20, 20};
    ClientToScreen(child, &p);
    click(p);
    const LPARAM lp = MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN);
    auto asked = log().of(WM_MOUSEACTIVATE);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].hwnd, child);
    EXPECT_EQ(asked[1].hwnd, lower);
    EXPECT_TRUE(asked[1].in_defwindowproc);
    EXPECT_EQ(asked[1].wParam, WPARAM(WORD(lower)));
    EXPECT_EQ(asked[1].lParam, lp);
    EXPECT_EQ(GetActiveWindow(), lower);
    EXPECT_EQ(top(), lower);
    EXPECT_TRUE(log().of(WM_LBUTTONDOWN).empty());
    EXPECT_TRUE(log().of(WM_LBUTTONUP).empty());
    // The next click is the child's own.
    click(p);
    EXPECT_EQ(log().of(WM_LBUTTONDOWN).size(), 1u);
    EXPECT_EQ(log().of(WM_LBUTTONUP).size(), 1u);
}

// SetWindowPos activates the top-level window it handles unless told SWP_NOACTIVATE (the way a
// program brings up its window); GetActiveWindow and the keyboard follow.
TEST_F(Activation, SetWindowPosWithoutNoActivateActivates) {
    log().watch(lower);
    log().watch(upper);
    log().clear();
    SetWindowPos(lower, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ASSERT_TRUE(session().wait_idle());
    EXPECT_EQ(top(), lower);
    EXPECT_EQ(GetActiveWindow(), upper);
    EXPECT_TRUE(log().of(WM_ACTIVATE).empty());
    SetWindowPos(upper, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    log().clear();
    SetWindowPos(lower, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    expect_sequence(
        log(),
        {{WM_WINDOWPOSCHANGING, sent, 0, 0, lower},
         {WM_WINDOWPOSCHANGED, sent, 0, 0, lower},
         {WM_NCACTIVATE, sent | wparam, FALSE, 0, upper},
         {WM_ACTIVATE, sent | wparam | lparam, WA_INACTIVE, MAKELPARAM(WORD(lower), 0), upper},
         {WM_NCACTIVATE, sent | wparam, TRUE, 0, lower},
         {WM_ACTIVATE, sent | wparam | lparam, WA_ACTIVE, MAKELPARAM(WORD(upper), 0), lower},
         {WM_KILLFOCUS, sent | defproc | wparam, WPARAM(WORD(lower)), 0, upper},
         {WM_SETFOCUS, sent | defproc | wparam, WPARAM(WORD(upper)), 0, lower}},
        "SetWindowPos to the top");
    EXPECT_EQ(GetActiveWindow(), lower);
    EXPECT_EQ(GetFocus(), lower);
    ASSERT_TRUE(session().wait_idle());
    EXPECT_EQ(at(kLowerCaption), pixel_of(GetSysColor(COLOR_ACTIVECAPTION)));
    EXPECT_EQ(at(kUpperCaption), pixel_of(GetSysColor(COLOR_INACTIVECAPTION)));
    // A hidden or disabled window is moved, and not activated.
    EnableWindow(upper, FALSE);
    SetWindowPos(upper, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetActiveWindow(), lower);
    EnableWindow(upper, TRUE);
    ShowWindow(upper, SW_HIDE);
    SetWindowPos(upper, HWND(), 30, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_EQ(GetActiveWindow(), lower);
    // Hiding or destroying the active window hands the activation to the topmost window that
    // can take it.
    ShowWindow(upper, SW_SHOWNA);
    ShowWindow(lower, SW_HIDE);
    EXPECT_EQ(GetActiveWindow(), upper);
    EXPECT_EQ(GetFocus(), upper);
    ShowWindow(lower, SW_SHOWNORMAL);
    EXPECT_EQ(GetActiveWindow(), lower);
    DestroyWindow(lower);
    EXPECT_EQ(GetActiveWindow(), upper);
    EXPECT_EQ(GetFocus(), upper);
}

TEST_F(Activation, SetActiveWindowRaisesTheWindowWithTheWindowsItOwns) {
    // A popup owned by the lower window, lying over the upper one.
    HWND owned = CreateWindowEx(0, "TestWindow", "owned", WS_POPUP, 250, 150, 40, 40, lower,
                                HMENU(), HINSTANCE(), nullptr);
    ASSERT_TRUE(owned);
    ShowWindow(owned, SW_SHOWNA);  // shown, and not activated
    ASSERT_EQ(GetActiveWindow(), upper);
    SetWindowPos(upper, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ASSERT_TRUE(session().wait_idle());
    ASSERT_EQ(top(), upper);
    EXPECT_EQ(SetActiveWindow(lower), upper);
    ASSERT_TRUE(session().wait_idle());
    EXPECT_EQ(top(), owned);
    EXPECT_EQ(GetWindow(owned, GW_HWNDNEXT), lower);
    EXPECT_EQ(GetWindow(lower, GW_HWNDNEXT), upper);
    EXPECT_EQ(at(kOverlap), pixel_of(kLowerColor));
    // Activating the window that is on top already moves nothing.
    log().clear();
    SetActiveWindow(owned);
    EXPECT_EQ(top(), owned);
    EXPECT_TRUE(log().of(WM_WINDOWPOSCHANGING).empty());
    EXPECT_EQ(log().of(WM_ACTIVATE).size(), 2u);
    // Neither the desktop nor a child window takes activation.
    HWND child = make(WS_CHILD | WS_VISIBLE, RECT{0, 0, 10, 10}, lower);
    EXPECT_EQ(SetActiveWindow(GetDesktopWindow()), owned);
    EXPECT_EQ(SetActiveWindow(child), owned);
    EXPECT_EQ(GetActiveWindow(), owned);
}

TEST_F(Activation, TheDesktopItsChildrenAndADisabledWindowTakeNoActivation) {
    HWND strip = make(WS_CHILD | WS_VISIBLE, RECT{400, 300, 440, 340}, GetDesktopWindow());
    ASSERT_TRUE(strip);
    EnableWindow(lower, FALSE);
    ASSERT_TRUE(session().wait_idle());
    struct Case {
        const char* name;
        POINT p;
        HWND target;  // the window that gets the click; 0: none
    } cases[] = {
        {"the desktop", POINT{500, 420}, GetDesktopWindow()},
        {"a child of the desktop", POINT{410, 310}, strip},
        {"a disabled window", kLowerOnly, HWND()},
        {"a disabled window's caption", kLowerCaption, HWND()},
    };
    for (const Case& c : cases) {
        log().clear();
        click(c.p);
        EXPECT_TRUE(log().of(WM_MOUSEACTIVATE).empty()) << c.name;
        EXPECT_TRUE(log().of(WM_ACTIVATE).empty()) << c.name;
        EXPECT_TRUE(log().of(WM_NCACTIVATE).empty()) << c.name;
        EXPECT_EQ(GetActiveWindow(), upper) << c.name;
        EXPECT_EQ(GetWindow(upper, GW_HWNDNEXT), lower) << c.name;
        auto downs = log().of(WM_LBUTTONDOWN);
        if (c.target) {
            ASSERT_EQ(downs.size(), 1u) << c.name;
            EXPECT_EQ(downs[0].hwnd, c.target) << c.name;
        } else {
            EXPECT_TRUE(downs.empty()) << c.name;
            EXPECT_TRUE(log().of(WM_NCLBUTTONDOWN).empty()) << c.name;
        }
    }
}

// The window that calls an end of the session off is shown to the user: activated and brought
// in front of the others; when it is hidden, the visible window it owns takes its place.
TEST_F(Activation, TheWindowThatCallsTheEndOffIsActivatedAndInFront) {
    HWND owner = make(WS_POPUP, RECT{0, 0, 10, 10});  // hidden
    HWND dialog = CreateWindow("TestWindow", "", WS_POPUP | WS_CAPTION | WS_VISIBLE, 40, 40, 100,
                               80, owner, HMENU(), HINSTANCE(), nullptr);
    ASSERT_TRUE(owner && dialog);
    auto top_shown = [] {
        HWND w = GetWindow(GetDesktopWindow(), GW_CHILD);
        while (w && !IsWindowVisible(w)) w = GetWindow(w, GW_HWNDNEXT);
        return w;
    };
    struct Case {
        const char* name;
        HWND refusing;
        HWND shown;
    } cases[] = {
        {"a visible window", lower, lower},
        {"a hidden window that owns a dialog", owner, dialog},
    };
    for (const Case& c : cases) {
        BringWindowToTop(upper);
        SetActiveWindow(upper);
        ASSERT_EQ(top_shown(), upper) << c.name;
        handler() = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (m == WM_QUERYENDSESSION && h == c.refusing) return 0;
            return std::nullopt;
        };
        std::string who;
        EXPECT_FALSE(session().end(Session::EndReason::user_asked, &who)) << c.name;
        ASSERT_TRUE(session().wait_idle());
        EXPECT_EQ(GetActiveWindow(), c.shown) << c.name;
        EXPECT_EQ(top_shown(), c.shown) << c.name;
        EXPECT_EQ(who, "a program") << c.name;  // the system's own windows have no module
        handler() = nullptr;
    }
}

}  // namespace
}  // namespace w16::test
