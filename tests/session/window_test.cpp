// Windows: the message sequences of creating, showing, moving, enabling and destroying, and the
// window calls' results.
#include "fixture.h"

namespace w16::test {
namespace {

using WindowSequence = SessionTest;

// Both windows go through the same creation messages. Only the one made with WS_VISIBLE then gets
// the show, position and activation messages.
TEST_F(WindowSequence, CreateHiddenAndVisible) {
    log();
    // The rectangle gives edges, not a size: 110 - 10 = 100 wide and 70 - 20 = 50 high. WM_SIZE
    // must carry that size, and WM_MOVE the corner 10, 20.
    HWND h = make(WS_OVERLAPPED, RECT{10, 20, 110, 70});
    ASSERT_TRUE(h);
    expect_sequence(log(),
                    {{WM_NCCREATE},
                     {WM_NCCALCSIZE},
                     {WM_CREATE},
                     {WM_SIZE, sent | lparam, 0, MAKELPARAM(100, 50)},
                     {WM_MOVE, sent | lparam, 0, MAKELPARAM(10, 20)}},
                    "hidden window");
    char text[16];
    EXPECT_EQ(GetWindowText(h, text, sizeof text), 4);
    EXPECT_STREQ(text, "test");

    // Dropping what the hidden window received makes the next sequence start with the second
    // window's own creation.
    log().clear();
    HWND v = make(WS_OVERLAPPED | WS_VISIBLE, RECT{0, 0, 50, 50});
    expect_sequence(log(),
                    {{WM_NCCREATE},
                     {WM_NCCALCSIZE},
                     {WM_CREATE},
                     {WM_SIZE},
                     {WM_MOVE},
                     {WM_SHOWWINDOW, sent | wparam, TRUE},
                     {WM_WINDOWPOSCHANGING},
                     {WM_WINDOWPOSCHANGED},
                     // A top-level window made visible is activated and takes the keyboard.
                     {WM_NCACTIVATE, sent | wparam, TRUE},
                     {WM_ACTIVATE, sent | wparam, WA_ACTIVE},
                     {WM_SETFOCUS, sent | defproc}},
                    "visible window");
    EXPECT_EQ(GetActiveWindow(), v);
    log().clear();
    // The sequence above ends without WM_PAINT because painting is deferred. It arrives only once
    // the session gets to run until it is idle.
    ASSERT_TRUE(session().wait_idle());
    expect_sequence(
        log(), {{WM_PAINT, posted, 0, 0, v}, {WM_ERASEBKGND, sent | defproc | beginpaint, 0, 0, v}},
        "first paint of the visible window");
    // The newer window is on top of its siblings.
    EXPECT_EQ(GetWindow(h, GW_HWNDFIRST), v);
    EXPECT_EQ(GetWindow(v, GW_HWNDNEXT), h);
}

TEST_F(WindowSequence, CreationFailures) {
    // WM_CREATE answering -1 destroys the window; WM_NCCREATE answering 0 never makes it.
    struct Case {
        UINT refused;
        LRESULT answer;
    } cases[] = {{WM_CREATE, -1}, {WM_NCCREATE, 0}};
    // Each round refuses one creation step and answers nullopt for the other messages, so a
    // failure can come only from that step.
    for (auto c : cases) {
        handler() = [&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (m == c.refused) return c.answer;
            return std::nullopt;
        };
        // A null handle alone would not show a half-made window left behind, so the session's
        // window count is compared as well.
        size_t before = session().window_count();
        EXPECT_FALSE(make(WS_OVERLAPPED | WS_VISIBLE, RECT{0, 0, 10, 10}));
        EXPECT_EQ(session().window_count(), before) << message_name(c.refused);
    }
    EXPECT_FALSE(
        CreateWindow("NoSuchClass", "", 0, 0, 0, 1, 1, HWND(), HMENU(), HINSTANCE(), nullptr));
    EXPECT_FALSE(make(WS_CHILD, RECT{0, 0, 1, 1}, HWND(0x7777)));  // no such parent
}

TEST_F(WindowSequence, ShowAndHide) {
    HWND h = make(WS_OVERLAPPED, RECT{0, 0, 40, 40});
    HWND other = make(WS_OVERLAPPED, RECT{50, 0, 90, 40});
    log().watch(h);
    // The steps depend on their order, each starting from the state the last one left. SW_SHOWNA
    // shows without activating, so the first SW_SHOW finds the window visible and only activates
    // it, and the second changes nothing. After the two hides, SW_SHOWNORMAL has to show and
    // activate at once.
    struct Step {
        INT cmd;
        // ShowWindow returns the visibility from before the call, not whether it succeeded.
        BOOL was_visible;
        // The first flag expects the show or hide messages, the second that the activation moves
        // to the window. Neither set means the call must send nothing.
        bool messages, activates;
    } steps[] = {{SW_SHOWNA, FALSE, true, false}, {SW_SHOW, TRUE, false, true},
                 {SW_SHOW, TRUE, false, false},   {SW_HIDE, TRUE, true, false},
                 {SW_HIDE, FALSE, false, false},  {SW_SHOWNORMAL, FALSE, true, true}};
    for (auto s : steps) {
        log().clear();
        EXPECT_EQ(ShowWindow(h, s.cmd), s.was_visible);
        const char* what = s.cmd == SW_HIDE ? "hide" : "show";
        // The hide step has the same flags as SW_SHOWNA, so the branches below must test for
        // SW_HIDE before they take the plain show.
        if (s.messages && s.activates) {
            expect_sequence(log(),
                            {{WM_SHOWWINDOW, sent | wparam, TRUE},
                             {WM_WINDOWPOSCHANGING},
                             {WM_WINDOWPOSCHANGED},
                             {WM_NCACTIVATE, sent | wparam, TRUE},
                             {WM_ACTIVATE, sent | wparam, WA_ACTIVE},
                             {WM_SETFOCUS, sent | defproc}},
                            "show and activate");
        } else if (s.messages && s.cmd == SW_HIDE) {
            // The active window hidden: no other window can take the activation here.
            expect_sequence(log(),
                            {{WM_SHOWWINDOW, sent | wparam, FALSE},
                             {WM_WINDOWPOSCHANGING},
                             {WM_WINDOWPOSCHANGED},
                             {WM_NCACTIVATE, sent | wparam, FALSE},
                             {WM_ACTIVATE, sent | wparam, WA_INACTIVE}},
                            what);
            // The second window was made without WS_VISIBLE, so it is no candidate and no window
            // is active.
            EXPECT_EQ(GetActiveWindow(), HWND());
        } else if (s.messages) {
            expect_sequence(log(),
                            {{WM_SHOWWINDOW, sent | wparam, TRUE},
                             {WM_WINDOWPOSCHANGING},
                             {WM_WINDOWPOSCHANGED}},
                            what);
        } else if (s.activates) {
            // Shown already: only activated.
            expect_sequence(log(),
                            {{WM_NCACTIVATE, sent | wparam, TRUE},
                             {WM_ACTIVATE, sent | wparam, WA_ACTIVE},
                             {WM_SETFOCUS, sent | defproc}},
                            "activate");
        } else {
            expect_sequence(log(), {}, "no change");
        }
        if (s.cmd == SW_SHOWNA) {
            EXPECT_NE(GetActiveWindow(), h) << "SW_SHOWNA";
        }
        if (s.activates) {
            EXPECT_EQ(GetActiveWindow(), h) << what;
        }
        // This runs only after the second hide, the one that finds the window hidden already. It
        // asks for the activation to go to the other window before the last step has to claim it.
        if (s.cmd == SW_HIDE && !s.was_visible) SetActiveWindow(other);
    }
}

TEST_F(WindowSequence, MoveLockedByItsProcedure) {
    // As the memo buttons do: every proposed position is overwritten with the window's own.
    handler() = [](HWND, UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
        if (m != WM_WINDOWPOSCHANGING) return std::nullopt;
        // WM_WINDOWPOSCHANGING passes a pointer to the proposed position, and whatever the
        // procedure writes there is what the move then uses.
        auto* wp = reinterpret_cast<WINDOWPOS*>(l);
        wp->x = 5;
        wp->y = 6;
        wp->cx = 32;
        wp->cy = 32;
        return 0;
    };
    // The edges 5, 6, 37, 38 make a 32 by 32 window at 5, 6, the same values the handler writes.
    // With any other start the first locked move would really move the window and add messages.
    HWND h = make(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, RECT{5, 6, 37, 38}, GetDesktopWindow(),
                  WS_EX_TRANSPARENT);
    log().watch(h);
    log().clear();
    // Both calls propose a new place and the first a new size too. As the handler undoes each
    // proposal, only the changing and changed pair appears per call, with no WM_NCCALCSIZE,
    // WM_MOVE or WM_SIZE.
    MoveWindow(h, 100, 200, 50, 60, TRUE);
    SetWindowPos(h, HWND_TOP, 300, 300, 0, 0, SWP_NOSIZE);
    expect_sequence(log(),
                    {{WM_WINDOWPOSCHANGING},
                     {WM_WINDOWPOSCHANGED},
                     {WM_WINDOWPOSCHANGING},
                     {WM_WINDOWPOSCHANGED}},
                    "locked moves");
    RECT r;
    // The parent is the desktop, so these screen coordinates equal the position given at creation:
    // 5 + 32 = 37 and 6 + 32 = 38.
    GetWindowRect(h, &r);
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.top, 6);
    EXPECT_EQ(r.right, 37);
    EXPECT_EQ(r.bottom, 38);

    // Without the lock the move happens, and DefWindowProc tells of it.
    handler() = nullptr;
    log().clear();
    // The size goes from 32 by 32 to 50 by 60, which is why WM_NCCALCSIZE and WM_SIZE join the
    // move. The bottom edge ends at 200 + 60 = 260.
    MoveWindow(h, 100, 200, 50, 60, FALSE);
    expect_sequence(log(),
                    {{WM_WINDOWPOSCHANGING},
                     {WM_NCCALCSIZE},
                     {WM_WINDOWPOSCHANGED},
                     {WM_MOVE, sent | defproc | lparam, 0, MAKELPARAM(100, 200)},
                     {WM_SIZE, sent | defproc | lparam, 0, MAKELPARAM(50, 60)}},
                    "free move");
    GetWindowRect(h, &r);
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.bottom, 260);
}

// EnableWindow returns whether the window was disabled before the call. The four steps switch off
// twice and on twice: the first call of each pair sends WM_ENABLE, the repeat sends nothing.
TEST_F(WindowSequence, Enable) {
    HWND h = make(WS_OVERLAPPED, RECT{0, 0, 10, 10});
    log().watch(h);
    struct Step {
        BOOL enable;
        BOOL was_disabled;
        bool message;
    } steps[] = {
        {FALSE, FALSE, true}, {FALSE, TRUE, false}, {TRUE, TRUE, true}, {TRUE, FALSE, false}};
    for (auto s : steps) {
        log().clear();
        EXPECT_EQ(EnableWindow(h, s.enable), s.was_disabled);
        EXPECT_EQ(IsWindowEnabled(h), s.enable);
        if (s.message) {
            expect_sequence(log(), {{WM_ENABLE, sent | wparam, static_cast<WPARAM>(s.enable)}},
                            "enable change");
        } else {
            expect_sequence(log(), {}, "no change");
        }
    }
    // A bad handle gives FALSE too, the same result as for a window that was enabled.
    EXPECT_FALSE(EnableWindow(HWND(0x7777), TRUE));
}

TEST_F(WindowSequence, DestroyFromInsideItsProcedure) {
    HWND parent = make(WS_OVERLAPPED | WS_VISIBLE, RECT{0, 0, 100, 100});
    HWND child = make(WS_CHILD | WS_VISIBLE, RECT{0, 0, 10, 10}, parent);
    HWND other = make(WS_OVERLAPPED, RECT{0, 0, 10, 10});
    // WM_CLOSE destroys the window itself; its WM_DESTROY destroys another window too.
    handler() = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        // The window is destroyed while its WM_CLOSE is still being handled, so it is gone before
        // the SendMessage below returns.
        if (h == parent && m == WM_CLOSE) return DestroyWindow(h);
        if (h == parent && m == WM_DESTROY) {
            EXPECT_TRUE(IsWindow(child));  // children still exist during the parent's WM_DESTROY
            // This call nests: both destroy messages of the other window come before the parent's
            // children get theirs. The parent's WM_NCDESTROY comes last of all.
            DestroyWindow(other);
        }
        return std::nullopt;
    };
    // Letting the session go idle first gets the paints of the visible windows out of the way, so
    // they cannot mix with the destroy messages.
    ASSERT_TRUE(session().wait_idle());
    log().clear();
    SendMessage(parent, WM_CLOSE, 0, 0);
    expect_sequence(log(),
                    {{WM_CLOSE, sent, 0, 0, parent},
                     {WM_WINDOWPOSCHANGING, sent, 0, 0, parent},
                     {WM_WINDOWPOSCHANGED, sent, 0, 0, parent},
                     // It was the active window: hidden, it is told it is no longer.
                     {WM_NCACTIVATE, sent | wparam, FALSE, 0, parent},
                     {WM_ACTIVATE, sent | wparam, WA_INACTIVE, 0, parent},
                     {WM_DESTROY, sent, 0, 0, parent},
                     {WM_DESTROY, sent, 0, 0, other},
                     {WM_NCDESTROY, sent, 0, 0, other},
                     {WM_DESTROY, sent, 0, 0, child},
                     {WM_NCDESTROY, sent, 0, 0, child},
                     {WM_NCDESTROY, sent, 0, 0, parent}},
                    "destroy from WM_CLOSE");
    EXPECT_FALSE(IsWindow(parent));
    EXPECT_FALSE(IsWindow(child));
    EXPECT_FALSE(IsWindow(other));
    EXPECT_FALSE(DestroyWindow(parent));  // a stale handle fails
    EXPECT_FALSE(DestroyWindow(GetDesktopWindow()));
}

TEST_F(WindowSequence, LongsWordsAndTree) {
    HWND top = make(WS_OVERLAPPED, RECT{0, 0, 10, 10});
    // For a child window the menu argument holds its control id, which GWW_ID reads back as 42.
    HWND child = CreateWindow("TestWindow", nullptr, WS_CHILD, 0, 0, 5, 5, top, HMENU(42),
                              HINSTANCE(), nullptr);
    EXPECT_EQ(GetWindowWord(child, GWW_ID), 42);
    EXPECT_EQ(GetParent(child), top);
    EXPECT_FALSE(GetParent(top));
    EXPECT_TRUE(IsChild(top, child));
    EXPECT_EQ(GetWindow(top, GW_CHILD), child);
    // A procedure round-trips through GWL_WNDPROC.
    auto proc = reinterpret_cast<WNDPROC>(GetWindowLong(top, GWL_WNDPROC));
    EXPECT_EQ(proc, &TestWindowProc);
    // SetWindowLong returns the value it replaces. DefWindowProc stays the procedure of this
    // window for the rest of the test, so the title calls below run through it.
    EXPECT_EQ(SetWindowLong(top, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&DefWindowProc)),
              reinterpret_cast<LONG_PTR>(&TestWindowProc));
    EXPECT_EQ(GetWindowLong(top, GWL_WNDPROC), reinterpret_cast<LONG_PTR>(&DefWindowProc));
    // The style is exactly WS_CHILD because the window was never shown; showing it would add
    // WS_VISIBLE.
    EXPECT_EQ(GetWindowLong(child, GWL_STYLE), static_cast<LONG>(WS_CHILD));
    // Bad handles and offsets give 0.
    EXPECT_EQ(GetWindowLong(HWND(0x7777), GWL_STYLE), 0);
    EXPECT_EQ(GetWindowLong(top, 400), 0);
    EXPECT_EQ(SetWindowWord(top, 4000, 1), 0);
    // The buffer starts with a letter so that the empty string afterwards proves the failed call
    // wrote a terminator.
    char text[8] = "x";
    EXPECT_EQ(GetWindowText(HWND(0x7777), text, sizeof text), 0);
    EXPECT_STREQ(text, "");
    SetWindowText(top, "a long title");
    // Eight bytes hold seven characters and the terminator, so the copy ends with the blank after
    // "long". The stored title keeps all 12 characters.
    EXPECT_EQ(GetWindowText(top, text, sizeof text), 7);  // cut to the buffer, terminated
    EXPECT_STREQ(text, "a long ");
    EXPECT_EQ(GetWindowTextLength(top), 12);
}

TEST_F(WindowSequence, EnumWindowsListsTopLevelWindowsAndTheDesktopsChildren) {
    HWND a = make(WS_OVERLAPPED, RECT{0, 0, 10, 10});
    HWND b = make(WS_CHILD, RECT{0, 0, 10, 10}, GetDesktopWindow());
    // This window is a child of a top-level window, so the enumeration must leave it out.
    HWND inner = make(WS_CHILD, RECT{0, 0, 1, 1}, a);
    std::vector<HWND> seen;
    // A lambda without captures converts to the plain callback pointer, so the vector has to
    // travel through the LPARAM.
    auto collect = [](HWND h, LPARAM l) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(l)->push_back(h);
        return TRUE;
    };
    EXPECT_TRUE(EnumWindows(collect, reinterpret_cast<LPARAM>(&seen)));
    EXPECT_EQ(seen, (std::vector<HWND>{b, a}));  // z-order, the newest on top
    (void)inner;
    // A callback that answers FALSE stops the enumeration.
    seen.clear();
    EnumWindows(
        [](HWND h, LPARAM l) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(l)->push_back(h);
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&seen));
    EXPECT_EQ(seen.size(), 1u);
    // With SWP_NOMOVE and SWP_NOSIZE the zeros are ignored and only the z-order changes, lifting
    // the older window above the newer one.
    SetWindowPos(a, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetWindow(b, GW_HWNDFIRST), a);
}

TEST_F(WindowSequence, PeekAndGetOnTheSystemsQueue) {
    HWND a = make(WS_OVERLAPPED, RECT{0, 0, 10, 10});
    HWND b = make(WS_OVERLAPPED, RECT{0, 0, 10, 10});
    PostMessage(a, WM_USER + 1, 1, 0);
    PostMessage(b, WM_USER + 2, 2, 0);
    PostMessage(a, WM_USER + 3, 3, 0);
    MSG m;
    // PM_NOREMOVE leaves it; filters pick by window and by range.
    ASSERT_TRUE(PeekMessage(&m, HWND(), 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, WM_USER + 1);
    // The window filter passes over the older message for the first window and leaves it queued.
    ASSERT_TRUE(PeekMessage(&m, b, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER + 2);
    ASSERT_TRUE(PeekMessage(&m, HWND(), WM_USER + 3, WM_USER + 3, PM_REMOVE));
    EXPECT_EQ(m.wParam, 3);
    // Nothing is left for this window, although a message for the other one still waits.
    EXPECT_FALSE(PeekMessage(&m, b, 0, 0, PM_REMOVE));
    ASSERT_TRUE(GetMessage(&m, HWND(), 0, 0));
    EXPECT_EQ(m.message, WM_USER + 1);
    EXPECT_EQ(m.hwnd, a);
    // WM_QUIT ends a GetMessage loop with its exit code.
    PostQuitMessage(5);
    // GetMessage returns 0 for WM_QUIT, so the loop body never runs, yet the structure is filled
    // with the message and its exit code.
    int seen = 0;
    while (GetMessage(&m, HWND(), 0, 0)) ++seen;
    EXPECT_EQ(seen, 0);
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 5);
    // WM_QUIT is delivered once; after that the queue is empty.
    EXPECT_FALSE(PeekMessage(&m, HWND(), 0, 0, PM_REMOVE));
}

TEST_F(WindowSequence, DesktopClassHasDoubleClicks) {
    WNDCLASS wc;
    char name[32];
    // The class name is read from the desktop window itself, so the test depends on no fixed name.
    ASSERT_GT(GetClassName(GetDesktopWindow(), name, sizeof name), 0);
    ASSERT_TRUE(GetClassInfo(HINSTANCE(), name, &wc));
    EXPECT_TRUE(wc.style & CS_DBLCLKS);
    RECT r;
    GetClientRect(GetDesktopWindow(), &r);
    EXPECT_EQ(r.right, 640);
    EXPECT_EQ(r.bottom, 480);
}

}  // namespace
}  // namespace w16::test
