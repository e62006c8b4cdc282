// Hit tests: DefWindowProc's answer to WM_NCHITTEST for each part of the standard frames, and the
// mouse going by the answer of the window under the pointer (none asked while one holds the
// capture).
#include "core/tasks.h"
#include "fixture.h"
#include "user/input.h"

namespace w16::test {
namespace {

// Helpers that reach the hit test from two sides: hit asks one window directly, while button and
// move feed mouse input to the session and leave it to find the window.
class HitTest : public SessionTest {
  protected:
    // MAKELPARAM keeps the low 16 bits of each coordinate, x in the low word. The answer is
    // narrowed to 16 bits and widened again with its sign, so a low word of 0xFFFF reads as -1,
    // which is HTTRANSPARENT.
    INT hit(HWND h, INT x, INT y) {
        return static_cast<INT>(
            static_cast<std::int16_t>(SendMessage(h, WM_NCHITTEST, 0, MAKELPARAM(x, y))));
    }
    // The message time comes from the virtual clock. The capture test presses twice at 200,110 and
    // expects a plain WM_LBUTTONDOWN the second time, hence ClickPairing::never.
    void button(bool down, POINT p) {
        Entry e;
        deliver_mouse_button(session(), MouseButton::left, down, p,
                             static_cast<DWORD>(session().now_ms()), ClickPairing::never);
    }
    void move(POINT p) {
        Entry e;
        deliver_mouse_move(session(), p, static_cast<DWORD>(session().now_ms()));
    }
};

TEST_F(HitTest, DefWindowProcAnswersForEveryPartOfAStandardFrame) {
    struct Case {
        INT x, y, code;  // screen points
    };
    struct Window {
        const char* name;
        DWORD style, ex;
        RECT rect;
        std::vector<Case> cases;
    };
    // Right and bottom edges are exclusive: in the window 100..300 by 100..200, the point 299,199
    // is still its corner and 300,150 is outside. The caption points at y 110 lie below the sizing
    // frame and above the client area. Frames without WS_THICKFRAME answer HTBORDER, even at a
    // corner.
    const Window windows[] = {
        {"overlapped window",
         WS_OVERLAPPEDWINDOW,
         0,
         {100, 100, 300, 200},
         {{100, 100, HTTOPLEFT},
          {150, 101, HTTOP},
          {299, 199, HTBOTTOMRIGHT},
          {102, 150, HTLEFT},
          {298, 150, HTRIGHT},
          {150, 198, HTBOTTOM},
          {110, 110, HTSYSMENU},
          {290, 110, HTMAXBUTTON},
          {270, 110, HTMINBUTTON},
          {200, 110, HTCAPTION},
          {200, 150, HTCLIENT},
          {300, 150, HTNOWHERE}}},
        {"modal dialog frame",
         WS_POPUP | WS_CAPTION | WS_SYSMENU,
         WS_EX_DLGMODALFRAME,
         {10, 10, 110, 60},
         {{10, 10, HTBORDER},
          {13, 30, HTBORDER},
          {20, 20, HTSYSMENU},
          {60, 20, HTCAPTION},
          {60, 40, HTCLIENT},
          {109, 59, HTBORDER}}},
        {"bordered popup",
         WS_POPUP | WS_BORDER,
         0,
         {400, 10, 450, 40},
         {{400, 10, HTBORDER}, {401, 11, HTCLIENT}, {449, 39, HTBORDER}, {450, 40, HTNOWHERE}}},
        {"plain popup", WS_POPUP, 0, {400, 100, 450, 140}, {{400, 100, HTCLIENT}}},
    };
    for (const Window& w : windows) {
        // SetUp left the handler empty, so DefWindowProc gives the answer. The windows stay
        // hidden, which does not matter here because hit sends to the handle instead of searching
        // by position.
        HWND h = make(w.style, w.rect, HWND(), w.ex);
        ASSERT_TRUE(h) << w.name;
        for (const Case& c : w.cases)
            EXPECT_EQ(hit(h, c.x, c.y), c.code) << w.name << " at " << c.x << "," << c.y;
        DestroyWindow(h);
    }
}

TEST_F(HitTest, TheMouseGoesByTheAnswerAndNotAtAllWhileCaptured) {
    HWND w = make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{100, 100, 300, 200});
    HWND cover = make(WS_CHILD | WS_VISIBLE, RECT{10, 10, 60, 40}, w);
    HWND under = make(WS_CHILD | WS_VISIBLE, RECT{10, 10, 60, 40}, w);
    // Both children have the same rectangle, so only the Z order decides which is asked first.
    // Raising cover puts it ahead of under.
    SetWindowPos(cover, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // The lambda refers to locals of this test. TearDown empties the handler before it destroys
    // the session, so messages from that destruction do not reach dead references.
    handler() = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (h == cover && m == WM_NCHITTEST) return HTTRANSPARENT;
        return std::nullopt;
    };
    ASSERT_TRUE(session().wait_idle());
    log().watch(w);
    log().watch(cover);
    log().watch(under);
    // Activation is finished before the log is cleared, because expect_sequence rejects any call
    // its table does not list.
    SetActiveWindow(w);
    ASSERT_TRUE(session().wait_idle());

    // The caption: a non-client press in screen coordinates, told to WM_SETCURSOR as well.
    log().clear();
    button(true, POINT{200, 110});
    ASSERT_TRUE(session().wait_idle());
    expect_sequence(
        log(),
        {{WM_NCHITTEST, sent | lparam, 0, MAKELPARAM(200, 110), w},
         {WM_SETCURSOR, sent | lparam, 0, MAKELPARAM(HTCAPTION, WM_LBUTTONDOWN), w},
         {WM_NCLBUTTONDOWN, posted | wparam | lparam, HTCAPTION, MAKELPARAM(200, 110), w}},
        "press on the caption");
    // The release is not checked; the next clear drops whatever it logged.
    button(false, POINT{200, 110});
    ASSERT_TRUE(session().wait_idle());

    // The transparent child hands the point to the one beneath it.
    POINT inside{static_cast<INT>(100 + 4 + 20), static_cast<INT>(100 + 23 + 20)};
    log().clear();
    // The client area of w starts at 104,123 and both children at 114,133, so the screen point
    // 124,143 reaches the child as 10,10.
    move(inside);
    ASSERT_TRUE(session().wait_idle());
    expect_sequence(log(),
                    {{WM_NCHITTEST, sent, 0, 0, cover},
                     {WM_NCHITTEST, sent, 0, 0, under},
                     {WM_SETCURSOR, sent | lparam, 0, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE), under},
                     {WM_SETCURSOR, sent | defproc, 0, 0, w},  // the parent asked first
                     {WM_MOUSEMOVE, posted | lparam, 0, MAKELPARAM(10, 10), under}},
                    "over the transparent child");

    // With the capture: no hit test, and client messages even over the caption.
    SetCapture(under);
    // Cleared after SetCapture, so that only the move and the press are compared. Any WM_NCHITTEST
    // or WM_SETCURSOR would fail the table. The caption lies above the child, so its client point
    // is 86,-23, with the negative y cut to 16 bits by MAKELPARAM.
    log().clear();
    move(POINT{200, 110});
    button(true, POINT{200, 110});
    ASSERT_TRUE(session().wait_idle());
    expect_sequence(log(),
                    {{WM_MOUSEMOVE, posted | lparam, 0, MAKELPARAM(200 - 114, 110 - 133), under},
                     {WM_LBUTTONDOWN, posted, 0, 0, under}},
                    "captured");
    ReleaseCapture();
    button(false, POINT{200, 110});
    ASSERT_TRUE(session().wait_idle());
}

}  // namespace
}  // namespace w16::test
