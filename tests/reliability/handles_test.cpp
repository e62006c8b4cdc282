// Stale, wrong-kind and made-up handles passed to every API family: each call gives its Windows
// failure result (or does nothing, for the calls that return nothing) and the session goes on.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/session.h"
#include "test_session.h"
#include "user/icon.h"

namespace {

// Drives a table of Windows calls with a list of handle words that are not valid for them. Calls()
// turns each API into a function from a 16-bit word to a long in which 0 stands for failure. The
// test creates real objects, destroys some to get stale numbers, and crosses the list with the
// table, skipping a live object for the calls that take its own kind. Results are compared with 0
// where the outcome is fixed; elsewhere it is enough that the call returns. At the end the objects
// left alive are used and destroyed, which shows that the bad calls did not damage them.
LRESULT CALLBACK PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// The fixture starts a session for the test and takes it down afterwards. The API calls in the
// test body take no session argument, so they rely on the one SetUp started; session_ is there for
// the places that need it by name, wait_idle and find_icon_image.
class Handles : public ::testing::Test {
  protected:
    void SetUp() override {
        // The optional is empty until here, so the session starts in SetUp, where an assertion can
        // stop the test, and not when the fixture object is constructed.
        test_.emplace(w16::test::small_desktop, "w16-handles-test");
        session_ = &test_->session();
        WNDCLASS wc{};
        wc.lpfnWndProc = PlainProc;
        wc.lpszClassName = "Plain";
        // The class has to exist before the test body creates its "Plain" windows. A fatal failure
        // in SetUp makes gtest skip the body, so the test does not run against a half-prepared
        // session.
        ASSERT_TRUE(RegisterClass(&wc));
        ASSERT_TRUE(session_->wait_idle());
    }
    void TearDown() override {
        // Destroying the TestSession comes first; session_ was obtained from it and is cleared so
        // that no dangling pointer stays behind.
        test_.reset();
        session_ = nullptr;
    }

    // Owns the session. session_ below is borrowed from it and must not be used once this is
    // reset.
    std::optional<w16::test::TestSession> test_;
    w16::Session* session_ = nullptr;
};

// One call with a bad handle word, and whether its result must be the failure result (0).
struct Call {
    // Shown in the failure trace. A variant of a call carries its special argument in brackets, as
    // in "SendMessage(WM_GETTEXT)".
    const char* name;
    // One letter for each kind the call accepts, so "DG" means the same word is passed both as the
    // DC and as the GDI object. The test searches this string for the kind of a live object and
    // skips the call on a match. A letter missing here would hand a live object to a call that can
    // really change or destroy it.
    const char*
        kinds;  // the kinds of handle it takes: W window, D DC, G GDI object, M menu, O other
    // Takes the bare word and does its own cast, so that calls with different handle types fit in
    // one table.
    std::function<long(WORD)> call;
    // When false, the result is ignored and the call has only to return. An entry for a call
    // without a result returns a constant 0, so its true is met as soon as the call comes back.
    bool must_fail;
};

// Builds the table. The lambdas capture the small cast helpers below by value and refer to the
// static buffers directly, so they stay usable after this function has returned.
std::vector<Call> Calls() {
    auto W = [](WORD h) { return (HWND)h; };
    auto D = [](WORD h) { return (HDC)h; };
    auto G = [](WORD h) { return (HGDIOBJ)h; };
    auto M = [](WORD h) { return (HMENU)h; };
    auto R = [](WORD h) { return (HRGN)h; };
    auto B = [](WORD h) { return (HBRUSH)h; };
    // Output buffers shared by the entries. They are static because the lambdas run after Calls()
    // has ended; as automatic variables they would be gone by then. What one call writes stays
    // there for the next, and no entry's check looks at the contents.
    static RECT rc;
    static char buf[64];
    static PAINTSTRUCT ps;
    static MSG msg;
    static LOGBRUSH lb;
    static TEXTMETRIC tm;
    static INT widths[4];
    static POINT pt;
    // The order is the order in which the calls run for each bad word. Where failure is not 0, the
    // entry translates it: GetMenuItemCount gives -1 for a bad menu, which becomes 0, while any
    // other count becomes 1. Handle results are cut to their 16-bit word before they are widened
    // to long.
    return {
        // Windows.
        {"DestroyWindow", "W", [=](WORD h) { return long(DestroyWindow(W(h))); }, true},
        {"IsWindow", "W", [=](WORD h) { return long(IsWindow(W(h))); }, true},
        {"IsWindowVisible", "W", [=](WORD h) { return long(IsWindowVisible(W(h))); }, true},
        {"EnableWindow", "W", [=](WORD h) { return long(EnableWindow(W(h), TRUE)); }, false},
        {"GetParent", "W", [=](WORD h) { return long(WORD(GetParent(W(h)))); }, true},
        {"GetWindow", "W", [=](WORD h) { return long(WORD(GetWindow(W(h), GW_CHILD))); }, true},
        {"GetClassName", "W", [=](WORD h) { return long(GetClassName(W(h), buf, sizeof buf)); },
         true},
        {"SetWindowText", "W",
         [=](WORD h) {
             // The call's own result, if it has one, is dropped and 0 is returned. Entries of this
             // shape test that the call comes back, not what it reports.
             SetWindowText(W(h), "x");
             return 0L;
         },
         true},
        {"GetWindowText", "W", [=](WORD h) { return long(GetWindowText(W(h), buf, sizeof buf)); },
         true},
        {"GetWindowTextLength", "W", [=](WORD h) { return long(GetWindowTextLength(W(h))); }, true},
        {"GetWindowLong", "W", [=](WORD h) { return long(GetWindowLong(W(h), GWL_STYLE)); }, true},
        {"SetWindowLong", "W", [=](WORD h) { return long(SetWindowLong(W(h), GWL_STYLE, 0)); },
         true},
        {"SetWindowLong(WNDPROC)", "W",
         [=](WORD h) { return long(SetWindowLong(W(h), GWL_WNDPROC, 0x1234)); }, true},
        {"GetWindowWord", "W", [=](WORD h) { return long(GetWindowWord(W(h), GWW_ID)); }, true},
        {"SetWindowWord", "W", [=](WORD h) { return long(SetWindowWord(W(h), 0, 1)); }, true},
        {"ShowWindow", "W", [=](WORD h) { return long(ShowWindow(W(h), SW_SHOW)); }, true},
        {"MoveWindow", "W",
         [=](WORD h) {
             MoveWindow(W(h), 1, 2, 3, 4, TRUE);
             return 0L;
         },
         true},
        {"SetWindowPos", "W",
         [=](WORD h) { return long(SetWindowPos(W(h), W(h), 1, 2, 3, 4, SWP_NOZORDER)); }, true},
        {"BringWindowToTop", "W",
         [=](WORD h) {
             BringWindowToTop(W(h));
             return 0L;
         },
         true},
        {"GetWindowRect", "W",
         [=](WORD h) {
             GetWindowRect(W(h), &rc);
             return 0L;
         },
         true},
        {"GetClientRect", "W",
         [=](WORD h) {
             GetClientRect(W(h), &rc);
             return 0L;
         },
         true},
        {"PostMessage", "W", [=](WORD h) { return long(PostMessage(W(h), WM_USER, 0, 0)); }, true},
        {"SendMessage", "W", [=](WORD h) { return long(SendMessage(W(h), WM_USER, 0, 0)); }, true},
        {"SendMessage(WM_GETTEXT)", "W",
         [=](WORD h) { return long(SendMessage(W(h), WM_GETTEXT, sizeof buf, (LPARAM)buf)); },
         true},
        {"SetTimer", "W", [=](WORD h) { return long(SetTimer(W(h), 1, 100, nullptr)); }, true},
        {"KillTimer", "W", [=](WORD h) { return long(KillTimer(W(h), 1)); }, true},
        {"GetWindowTask", "W", [=](WORD h) { return long(WORD(GetWindowTask(W(h)))); }, true},
        {"IsChild", "W", [=](WORD h) { return long(IsChild(W(h), W(h))); }, true},
        {"EnumChildWindows", "W",
         [=](WORD h) {
             // The callback returns TRUE so that an enumeration would run to its end. The entry is
             // marked false, so the value returned is not compared.
             return long(EnumChildWindows(
                 W(h), [](HWND, LPARAM) -> BOOL { return TRUE; }, 0));
         },
         false},
        // Painting.
        {"InvalidateRect", "W",
         [=](WORD h) {
             InvalidateRect(W(h), nullptr, TRUE);
             return 0L;
         },
         true},
        {"UpdateWindow", "W",
         [=](WORD h) {
             UpdateWindow(W(h));
             return 0L;
         },
         true},
        {"GetUpdateRect", "W", [=](WORD h) { return long(GetUpdateRect(W(h), &rc, FALSE)); }, true},
        {"BeginPaint", "W", [=](WORD h) { return long(WORD(BeginPaint(W(h), &ps))); }, true},
        {"EndPaint", "W",
         [=](WORD h) {
             // ps is the same static structure that the BeginPaint entry just above was given, so
             // it holds whatever that call left in it, or zeros if nothing was written.
             EndPaint(W(h), &ps);
             return 0L;
         },
         true},
        {"GetDC", "W", [=](WORD h) { return long(WORD(GetDC(W(h)))); }, false},
        {"ReleaseDC", "WD", [=](WORD h) { return long(ReleaseDC(W(h), D(h))); }, true},
        // Input and focus.
        {"ClientToScreen", "W",
         [=](WORD h) {
             ClientToScreen(W(h), &pt);
             return 0L;
         },
         true},
        {"SetCapture", "W",
         [=](WORD h) {
             SetCapture(W(h));
             return 0L;
         },
         true},
        {"SetFocus", "W",
         [=](WORD h) {
             SetFocus(W(h));
             return 0L;
         },
         true},
        {"SetActiveWindow", "W",
         [=](WORD h) {
             SetActiveWindow(W(h));
             return 0L;
         },
         true},
        {"SetCursor", "O",
         [=](WORD h) {
             // No word in the test's list is marked 'O', so the calls of that kind are skipped for
             // none of them: the live menu, brush and DC are passed here as cursors too.
             SetCursor((HCURSOR)h);
             return 0L;
         },
         true},
        // Dialogs and controls.
        {"GetDlgItem", "W", [=](WORD h) { return long(WORD(GetDlgItem(W(h), 1))); }, true},
        {"SetDlgItemText", "W",
         [=](WORD h) {
             SetDlgItemText(W(h), 1, "x");
             return 0L;
         },
         true},
        {"GetDlgItemText", "W",
         [=](WORD h) { return long(GetDlgItemText(W(h), 1, buf, sizeof buf)); }, true},
        {"GetDlgItemInt", "W", [=](WORD h) { return long(GetDlgItemInt(W(h), 1, nullptr, TRUE)); },
         true},
        {"SendDlgItemMessage", "W",
         [=](WORD h) { return long(SendDlgItemMessage(W(h), 1, WM_USER, 0, 0)); }, true},
        {"EndDialog", "W",
         [=](WORD h) {
             EndDialog(W(h), 1);
             return 0L;
         },
         true},
        {"IsDialogMessage", "W", [=](WORD h) { return long(IsDialogMessage(W(h), &msg)); }, true},
        {"MapDialogRect", "W",
         [=](WORD h) {
             MapDialogRect(W(h), &rc);
             return 0L;
         },
         true},
        {"CheckDlgButton", "W",
         [=](WORD h) {
             CheckDlgButton(W(h), 1, 1);
             return 0L;
         },
         true},
        {"IsDlgButtonChecked", "W", [=](WORD h) { return long(IsDlgButtonChecked(W(h), 1)); },
         true},
        {"GetNextDlgTabItem", "W",
         [=](WORD h) { return long(WORD(GetNextDlgTabItem(W(h), W(h), FALSE))); }, true},
        {"SetScrollPos", "W", [=](WORD h) { return long(SetScrollPos(W(h), SB_CTL, 5, TRUE)); },
         true},
        {"GetScrollPos", "W", [=](WORD h) { return long(GetScrollPos(W(h), SB_VERT)); }, true},
        // GDI.
        {"SelectObject", "DG", [=](WORD h) { return long(WORD(SelectObject(D(h), G(h)))); }, true},
        {"DeleteObject", "G", [=](WORD h) { return long(DeleteObject(G(h))); }, true},
        {"GetObject", "G", [=](WORD h) { return long(GetObject(G(h), sizeof lb, &lb)); }, true},
        {"DeleteDC", "D", [=](WORD h) { return long(DeleteDC(D(h))); }, true},
        {"CreateCompatibleDC", "D",
         [=](WORD h) {
             // If a DC is made after all, it is deleted so that it does not leak, but its number
             // is still returned. A result of 0x0123, for example, is then not 0 and fails the
             // check. A null word would not fit this entry, since a null DC is a valid argument
             // for this call; the test's list has no literal 0.
             HDC dc = CreateCompatibleDC(D(h));
             if (dc) DeleteDC(dc);
             return long(WORD(dc));
         },
         true},
        {"CreateCompatibleBitmap", "D",
         [=](WORD h) {
             // The same pattern as for the DC: an unexpected bitmap is freed, and its nonzero word
             // still reports that the call did not fail.
             HBITMAP b = CreateCompatibleBitmap(D(h), 4, 4);
             if (b) DeleteObject(b);
             return long(WORD(b));
         },
         true},
        {"SaveDC", "D", [=](WORD h) { return long(SaveDC(D(h))); }, true},
        {"RestoreDC", "D", [=](WORD h) { return long(RestoreDC(D(h), -1)); }, true},
        {"GetDeviceCaps", "D", [=](WORD h) { return long(GetDeviceCaps(D(h), HORZRES)); }, true},
        {"SetTextColor", "D", [=](WORD h) { return long(SetTextColor(D(h), 0)); }, false},
        {"SetBkMode", "D", [=](WORD h) { return long(SetBkMode(D(h), OPAQUE)); }, true},
        {"SelectClipRgn", "DG", [=](WORD h) { return long(SelectClipRgn(D(h), R(h))); }, true},
        {"IntersectClipRect", "D",
         [=](WORD h) { return long(IntersectClipRect(D(h), 0, 0, 9, 9)); }, true},
        {"GetClipBox", "D", [=](WORD h) { return long(GetClipBox(D(h), &rc)); }, true},
        {"CombineRgn", "G", [=](WORD h) { return long(CombineRgn(R(h), R(h), R(h), RGN_OR)); },
         true},
        {"OffsetRgn", "G", [=](WORD h) { return long(OffsetRgn(R(h), 1, 1)); }, true},
        {"GetRgnBox", "G", [=](WORD h) { return long(GetRgnBox(R(h), &rc)); }, true},
        {"SetRectRgn", "G",
         [=](WORD h) {
             SetRectRgn(R(h), 0, 0, 5, 5);
             return 0L;
         },
         true},
        {"PtInRegion", "G", [=](WORD h) { return long(PtInRegion(R(h), 1, 1)); }, true},
        {"FillRgn", "DG", [=](WORD h) { return long(FillRgn(D(h), R(h), B(h))); }, true},
        {"MoveToEx", "D", [=](WORD h) { return long(MoveToEx(D(h), 1, 1, nullptr)); }, true},
        {"LineTo", "D", [=](WORD h) { return long(LineTo(D(h), 5, 5)); }, true},
        {"Rectangle", "D", [=](WORD h) { return long(Rectangle(D(h), 0, 0, 5, 5)); }, true},
        {"FillRect", "DG",
         [=](WORD h) {
             // A proper rectangle, so that the handle word, used both as DC and as brush, is the
             // one thing wrong with the call.
             RECT r{0, 0, 5, 5};
             return long(FillRect(D(h), &r, B(h)));
         },
         true},
        {"FrameRect", "DG",
         [=](WORD h) {
             RECT r{0, 0, 5, 5};
             return long(FrameRect(D(h), &r, B(h)));
         },
         true},
        {"InvertRect", "D",
         [=](WORD h) {
             RECT r{0, 0, 5, 5};
             InvertRect(D(h), &r);
             return 0L;
         },
         true},
        {"PatBlt", "D", [=](WORD h) { return long(PatBlt(D(h), 0, 0, 5, 5, PATCOPY)); }, true},
        {"BitBlt", "D", [=](WORD h) { return long(BitBlt(D(h), 0, 0, 5, 5, D(h), 0, 0, SRCCOPY)); },
         true},
        {"SetPixel", "D", [=](WORD h) { return long(SetPixel(D(h), 1, 1, 0)); }, false},
        {"GetPixel", "D", [=](WORD h) { return long(GetPixel(D(h), 1, 1)); }, false},
        {"DrawIcon", "DO", [=](WORD h) { return long(DrawIcon(D(h), 0, 0, (HICON)h)); }, true},
        {"TextOut", "D", [=](WORD h) { return long(TextOut(D(h), 0, 0, "abc", 3)); }, true},
        {"GetTextExtent", "D", [=](WORD h) { return long(GetTextExtent(D(h), "abc", 3)); }, true},
        {"GetTextMetrics", "D", [=](WORD h) { return long(GetTextMetrics(D(h), &tm)); }, true},
        {"GetCharWidth", "D", [=](WORD h) { return long(GetCharWidth(D(h), 'a', 'd', widths)); },
         true},
        {"GetTextFace", "D", [=](WORD h) { return long(GetTextFace(D(h), sizeof buf, buf)); },
         true},
        {"DrawText", "D",
         [=](WORD h) {
             RECT r{0, 0, 50, 50};
             return long(DrawText(D(h), "abc", 3, &r, DT_LEFT));
         },
         true},
        // Menus.
        {"DestroyMenu", "M", [=](WORD h) { return long(DestroyMenu(M(h))); }, true},
        {"AppendMenu", "M", [=](WORD h) { return long(AppendMenu(M(h), MF_STRING, 1, "x")); },
         true},
        {"InsertMenu", "M",
         [=](WORD h) { return long(InsertMenu(M(h), 0, MF_BYPOSITION | MF_STRING, 1, "x")); },
         true},
        {"ModifyMenu", "M",
         [=](WORD h) { return long(ModifyMenu(M(h), 0, MF_BYPOSITION | MF_STRING, 1, "x")); },
         true},
        {"DeleteMenu", "M", [=](WORD h) { return long(DeleteMenu(M(h), 0, MF_BYPOSITION)); }, true},
        {"RemoveMenu", "M", [=](WORD h) { return long(RemoveMenu(M(h), 0, MF_BYPOSITION)); }, true},
        {"CheckMenuItem", "M",
         [=](WORD h) { return long(CheckMenuItem(M(h), 1, MF_CHECKED)) == -1 ? 0L : 1L; }, true},
        {"EnableMenuItem", "M",
         [=](WORD h) { return long(EnableMenuItem(M(h), 1, MF_GRAYED)) == -1 ? 0L : 1L; }, true},
        {"GetSubMenu", "M", [=](WORD h) { return long(WORD(GetSubMenu(M(h), 0))); }, true},
        {"GetMenuItemCount", "M",
         [=](WORD h) { return long(GetMenuItemCount(M(h))) == -1 ? 0L : 1L; }, true},
        {"GetMenuItemID", "M", [=](WORD h) { return GetMenuItemID(M(h), 0) == UINT(-1) ? 0L : 1L; },
         false},
        {"GetMenuState", "M",
         [=](WORD h) { return GetMenuState(M(h), 0, MF_BYPOSITION) == UINT(-1) ? 0L : 1L; }, true},
        {"GetMenuString", "M",
         [=](WORD h) { return long(GetMenuString(M(h), 0, buf, sizeof buf, MF_BYPOSITION)); },
         true},
        {"TrackPopupMenu", "WM",
         [=](WORD h) { return long(TrackPopupMenu(M(h), 0, 0, 0, 0, W(h), nullptr)); }, true},
        {"GetSystemMenu", "W", [=](WORD h) { return long(WORD(GetSystemMenu(W(h), FALSE))); },
         true},
        // Resources and modules.
        {"DestroyIcon", "O", [=](WORD h) { return long(DestroyIcon((HICON)h)); }, true},
        {"DestroyCursor", "O", [=](WORD h) { return long(DestroyCursor((HCURSOR)h)); }, true},
        {"LoadString", "O",
         [=](WORD h) { return long(LoadString((HINSTANCE)h, 1, buf, sizeof buf)); }, true},
        {"LoadMenu", "O", [=](WORD h) { return long(WORD(LoadMenu((HINSTANCE)h, "M"))); }, true},
        {"GetProcAddress", "O",
         [=](WORD h) { return GetProcAddress((HINSTANCE)h, "WinMain") ? 1L : 0L; }, true},
        {"FreeLibrary", "O",
         [=](WORD h) {
             FreeLibrary((HINSTANCE)h);
             return 0L;
         },
         true},
    };
}

// Runs in three steps: make the live and stale objects, pass each bad word to the calls in the
// table, then use and free what was live. The setup uses ASSERT because the later steps depend on
// it.
TEST_F(Handles, StaleWrongKindAndMadeUpHandlesGetTheFailureResult) {
    // Handles of every kind, some made stale at once.
    HWND live = CreateWindow("Plain", "live", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 100, 80,
                             HWND(), HMENU(), HINSTANCE(), nullptr);
    ASSERT_TRUE(live);
    HWND gone = CreateWindow("Plain", "gone", WS_OVERLAPPED, 0, 0, 50, 50, HWND(), HMENU(),
                             HINSTANCE(), nullptr);
    // The variable keeps the old number after the window is destroyed, and that number is what the
    // test needs. The menu, brush, DC and region below are made stale in the same way.
    ASSERT_TRUE(DestroyWindow(gone));
    HMENU menu = CreatePopupMenu();
    // Gives the menu exactly one item, which the count at the end relies on.
    ASSERT_TRUE(AppendMenu(menu, MF_STRING, 1, "item"));
    HMENU gone_menu = CreateMenu();
    ASSERT_TRUE(DestroyMenu(gone_menu));
    HBRUSH gone_brush = CreateSolidBrush(RGB(1, 2, 3));
    ASSERT_TRUE(DeleteObject(gone_brush));
    // Kept until the end: it is the model for the memory DC, then the live DC given to calls of
    // other kinds, and last the target of the closing FillRect.
    HDC screen = GetDC(live);
    HDC gone_dc = CreateCompatibleDC(screen);
    ASSERT_TRUE(DeleteDC(gone_dc));
    HRGN gone_rgn = CreateRectRgn(0, 0, 4, 4);
    ASSERT_TRUE(DeleteObject(gone_rgn));
    HBRUSH brush = CreateSolidBrush(RGB(9, 9, 9));

    struct Bad {
        const char* what;
        WORD word;
        bool stale_or_made_up;  // no object of any kind has this number
        // Left at 0 for stale and made-up words, which turns the skip in the loop off, so they go
        // to the whole table.
        char kind = 0;          // else the kind it is, whose own calls it is not given to
    };
    // The first seven words should be refused, so their results are checked. The last three are
    // live objects of the wrong kind, for which the calls only have to return and leave the object
    // intact.
    std::vector<Bad> bads = {
        {"a destroyed window", WORD(gone), true},
        {"a destroyed menu", WORD(gone_menu), true},
        {"a deleted brush", WORD(gone_brush), true},
        {"a deleted memory DC", WORD(gone_dc), true},
        {"a deleted region", WORD(gone_rgn), true},
        {"0xFFFE", 0xFFFE, true},  // 0xFFFF is HWND_BROADCAST, a good window for PostMessage
        {"0xBEEF", 0xBEEF, true},
        {"a live menu", WORD(menu), false, 'M'},
        {"a live brush", WORD(brush), false, 'G'},
        {"a live window DC", WORD(screen), false, 'D'},
    };
    const std::vector<Call> calls = Calls();
    int tried = 0;
    for (const Bad& bad : bads) {
        for (const Call& c : calls) {
            // The live menu, 'M', skips TrackPopupMenu with its "WM" but still goes to LineTo with
            // "D". The live brush, 'G', skips FillRgn with "DG". Without this, DestroyMenu or
            // DeleteObject would free objects that are needed after the loop.
            if (bad.kind && std::string(c.kinds).find(bad.kind) != std::string::npos) continue;
            // The EXPECT below is shared by all pairs, so the trace is what tells them apart, as
            // in "LineTo with 0xBEEF".
            SCOPED_TRACE(std::string(c.name) + " with " + bad.what);
            // A number that one kind reuses is no longer made up for the calls of that kind.
            const bool reused = IsWindow(HWND(bad.word)) ||
                                GetMenuItemCount(HMENU(bad.word)) != -1 ||
                                GetObject(HGDIOBJ(bad.word), 0, nullptr) != 0 ||
                                w16::find_icon_image(*session_, HICON(bad.word)) != nullptr;
            // Has to come after the probe for reuse: a call such as DestroyWindow could remove the
            // very object that made the number valid, and the probe would then miss it.
            long result = c.call(bad.word);
            tried++;
            // All three conditions are needed. A live menu passed as a window fails the first,
            // GetDC fails the second, and a stale number that a newer object has taken over fails
            // the third.
            if (bad.stale_or_made_up && c.must_fail && !reused) {
                // EXPECT and not ASSERT, so one bad pair does not stop the others or the cleanup
                // after the loop.
                EXPECT_EQ(result, 0) << "a bad handle did not fail";
            }
        }
    }
    // Stored in the test report. Skipped pairs are not counted; calls whose result was not checked
    // are.
    RecordProperty("bad_handle_calls", tried);
    // Everything that was live still works.
    EXPECT_TRUE(IsWindow(live));
    // Still the one item appended at the start: the calls that edit or destroy menus were skipped
    // for this word, and the others must have left it alone.
    EXPECT_EQ(GetMenuItemCount(menu), 1);
    RECT r{0, 0, 5, 5};
    // Tests two survivors at once, since it needs both the DC and the brush to be valid.
    EXPECT_TRUE(FillRect(screen, &r, brush));
    // The DC is given back after its last use and before its window is destroyed. The result 1
    // means that it was really released.
    EXPECT_EQ(ReleaseDC(live, screen), 1);
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_TRUE(DestroyMenu(menu));
    EXPECT_TRUE(DestroyWindow(live));
    // Checked last, so that the session is also shown to settle after the cleanup.
    EXPECT_TRUE(session_->wait_idle());
}

}  // namespace
