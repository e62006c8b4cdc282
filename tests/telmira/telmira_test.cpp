// The colour setter in a headless session on the virtual clock: what it reads from MEMO.INI, what
// it shows, what it sends to the desktop window and what it writes back, with COLPROBE.EXE on the
// desktop in the memo program's place.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "colprobe.h"
#include "golden.h"
#include "display/png.h"
#include "gdi/screen_dc.h"
#include "gdi/surface.h"
#include "kernel/drive.h"
#include "core/session.h"
#include "test_session.h"
#include "core/tasks.h"
#include "user/input.h"

namespace fs = std::filesystem;

namespace {

constexpr char kCaption[] = "Text color change for VORNALIS";
constexpr UINT kText = 0x0450, kBack = 0x0451;
constexpr LPARAM kTransparent = 0x80000000L;
constexpr INT kUpdate = 130, kTransp = 160, kSample = 120;

class TelmiraTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test_.emplace(w16::test::small_desktop, "w16-telmira");
        session_ = &test_->session();
        session_->add_program_directory(W16_TEST_PROGRAMS);
        ASSERT_TRUE(session_->wait_idle());
    }
    void TearDown() override {
        if (HasFailure()) {
            for (const std::string& line : session_->log_lines())
                std::fprintf(stderr, "log: %s\n", line.c_str());
        }
        test_.reset();
        session_ = nullptr;
    }

    fs::path windows_file(const char* dos) { return *w16::host_path(*session_, dos); }
    void write_profile(const std::string& text) {
        fs::path p = windows_file("C:\\WINDOWS\\MEMO.INI");
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    std::string profile_bytes() {
        std::ifstream in(windows_file("C:\\WINDOWS\\MEMO.INI"), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // A key as another program reading the profile sees it; "absent" when it is not there.
    std::string key(const char* name) {
        char buf[64];
        GetPrivateProfileString("MemoText", name, "absent", buf, sizeof buf, "MEMO.INI");
        return buf;
    }
    // The session puts the 3-D control library into C:\WINDOWS\SYSTEM; a plain run takes it away.
    fs::path ctl3d() { return windows_file("C:\\WINDOWS\\SYSTEM\\CTL3DV2.DLL"); }

    void start_probe() {
        WORD inst = session_->start("COLPROBE");
        ASSERT_GT(inst, 32);
        ASSERT_TRUE(session_->wait_idle());
        w16::Entry e;
        HINSTANCE module = w16::module_of(*session_, HINSTANCE(inst));
        auto fn = reinterpret_cast<ColProbeState* (*)()>(
            w16::module_symbol(*session_, module, "colprobe_state"));
        ASSERT_NE(fn, nullptr);
        probe_ = fn();
    }
    // Starts TELMIRA and finds its dialog by the caption.
    void start() {
        ASSERT_GT(session_->start("TELMIRA"), 32);
        ASSERT_TRUE(session_->wait_idle());
        dlg_ = find_dialog();
        ASSERT_TRUE(dlg_);
    }
    HWND find_dialog() {
        for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
            char text[64] = {};
            GetWindowText(w, text, sizeof text);
            if (std::string(text) == kCaption) return w;
        }
        return HWND();
    }
    void command(INT id) {
        session_->send_message(dlg_, WM_COMMAND, static_cast<WPARAM>(id),
                               MAKELPARAM((WORD)GetDlgItem(dlg_, id), BN_CLICKED));
        ASSERT_TRUE(session_->wait_idle());
    }
    void scroll(int component, WPARAM code, WORD pos = 0) {
        HWND bar = GetDlgItem(dlg_, static_cast<INT>(100 + component));
        session_->send_message(dlg_, WM_HSCROLL, code, MAKELPARAM(pos, (WORD)bar));
        ASSERT_TRUE(session_->wait_idle());
    }
    std::string shown(int component) {
        char buf[16] = {};
        GetDlgItemText(dlg_, static_cast<INT>(110 + component), buf, sizeof buf);
        return buf;
    }
    bool enabled(INT id) { return IsWindowEnabled(GetDlgItem(dlg_, id)); }
    bool checked() { return SendMessage(GetDlgItem(dlg_, kTransp), BM_GETCHECK, 0, 0) != 0; }
    // The colours the probe received as (text, background) pairs.
    std::vector<std::pair<LPARAM, LPARAM>> sent() {
        std::vector<std::pair<LPARAM, LPARAM>> out;
        const auto& r = probe_->received;
        for (size_t i = 0; i + 1 < r.size(); i += 2) {
            EXPECT_EQ(r[i].message, kText);
            EXPECT_EQ(r[i + 1].message, kBack);
            out.emplace_back(r[i].lParam, r[i + 1].lParam);
        }
        EXPECT_EQ(r.size() % 2, 0u) << "the colours always go in pairs";
        return out;
    }
    bool telmira_ended() {
        return !find_dialog() && session_->live_task_count() == (probe_ ? 1u : 0u);
    }

    std::optional<w16::test::TestSession> test_;
    w16::Session* session_ = nullptr;
    ColProbeState* probe_ = nullptr;
    HWND dlg_;
};

const char kOpaque[] =
    "[MemoText]\r\nTextRed=255\r\nTextGreen=0\r\nTextBlue=0\r\n"
    "TextBkRed=0\r\nTextBkGreen=0\r\nTextBkBlue=255\r\n";

TEST_F(TelmiraTest, OkWithAnOpaqueBackgroundStoresSixKeysAndSendsPackedColours) {
    write_profile(kOpaque);
    start_probe();
    start();
    EXPECT_FALSE(checked());
    EXPECT_TRUE(enabled(104));
    EXPECT_EQ(shown(0), "255");
    EXPECT_EQ(shown(5), "255");
    scroll(1, SB_PAGERIGHT);  // text green 0 -> 10
    command(IDOK);
    EXPECT_TRUE(telmira_ended());
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].first, 0x000AFF);
    EXPECT_EQ(sent()[0].second, 0xFF0000);
    EXPECT_EQ(key("TextGreen"), "10");
    EXPECT_EQ(key("TextBkBlue"), "255");
    EXPECT_EQ(key("TextBkRed"), "0");
}

// One background value of -1, or an absent key, makes the background transparent.
TEST_F(TelmiraTest, AMissingBackgroundKeyStartsTransparentAndOkRemovesTheThreeKeys) {
    write_profile("[MemoText]\r\nTextRed=1\r\nTextBkRed=10\r\nTextBkBlue=30\r\n");
    start_probe();
    start();
    EXPECT_TRUE(checked());
    for (INT id : {103, 104, 105, 113, 114, 115, 173, 174, 175}) EXPECT_FALSE(enabled(id)) << id;
    EXPECT_EQ(shown(3), "255");
    EXPECT_EQ(shown(0), "1");
    EXPECT_EQ(shown(1), "255");  // absent text keys read as 255
    command(IDOK);
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].first, 0xFFFF01);
    EXPECT_EQ(sent()[0].second, kTransparent);
    EXPECT_EQ(key("TextBkRed"), "absent");
    EXPECT_EQ(key("TextBkBlue"), "absent");
    EXPECT_EQ(key("TextRed"), "1");
    EXPECT_EQ(key("TextBlue"), "255");
}

TEST_F(TelmiraTest, ClearingTransparenceEnablesTheBackgroundAtWhite) {
    start_probe();
    start();  // no profile at all
    EXPECT_TRUE(checked());
    command(kTransp);
    EXPECT_FALSE(checked());
    EXPECT_TRUE(enabled(103) && enabled(113) && enabled(173));
    command(kUpdate);
    command(kTransp);  // ticked again: Update sends transparent whatever the bars show
    EXPECT_TRUE(checked());
    EXPECT_FALSE(enabled(105));
    command(kUpdate);
    ASSERT_EQ(sent().size(), 2u);
    EXPECT_EQ(sent()[0].second, 0xFFFFFF);
    EXPECT_EQ(sent()[1].second, kTransparent);
}

TEST_F(TelmiraTest, ScrollStepsStopAtTheEnds) {
    write_profile(
        "[MemoText]\nTextRed=250\nTextGreen=5\nTextBlue=255\nTextBkRed=0\nTextBkGreen=128\n"
        "TextBkBlue=7\n");
    start_probe();
    start();
    struct Case {
        int component;
        WPARAM code;
        WORD pos;
        const char* expect;
    } cases[] = {
        {0, SB_PAGERIGHT, 0, "255"},      // 250 + 10 is cut to 255
        {1, SB_PAGELEFT, 0, "0"},         // 5 - 10 is cut to 0
        {2, SB_LINERIGHT, 0, "255"},      // already at the top
        {3, SB_LINELEFT, 0, "0"},         // already at the bottom
        {4, SB_THUMBTRACK, 77, "77"},     // the thumb is followed at once
        {4, SB_THUMBPOSITION, 90, "77"},  // letting it go changes nothing further
        {5, SB_LINERIGHT, 0, "8"},       {5, SB_ENDSCROLL, 0, "8"},
    };
    for (const Case& c : cases) {
        scroll(c.component, c.code, c.pos);
        EXPECT_EQ(shown(c.component), c.expect)
            << "component " << c.component << " code " << c.code;
    }
    // A scroll bar that is not one of the six is ignored.
    session_->send_message(dlg_, WM_HSCROLL, SB_LINERIGHT, MAKELPARAM(0, 0x7777));
    command(kUpdate);
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].first, 0xFF00FF);
    EXPECT_EQ(sent()[0].second, 0x084D00);
}

TEST_F(TelmiraTest, UpdateThenCancelSendsTheStoredColoursAndWritesNothing) {
    write_profile(kOpaque);
    start_probe();
    start();
    const std::string before = profile_bytes();
    scroll(0, SB_PAGELEFT);
    command(kTransp);
    command(kUpdate);
    command(IDCANCEL);
    EXPECT_TRUE(telmira_ended());
    ASSERT_EQ(sent().size(), 2u);
    EXPECT_EQ(sent()[0].first, 0x0000F5);
    EXPECT_EQ(sent()[0].second, kTransparent);
    // Cancel: the stored opaque background again, not the transparent one tried.
    EXPECT_EQ(sent()[1].first, 0x0000FF);
    EXPECT_EQ(sent()[1].second, 0xFF0000);
    EXPECT_EQ(profile_bytes(), before);
}

TEST_F(TelmiraTest, AStoredValueAbove255IsShownAndWrittenBackUnchanged) {
    write_profile(
        "[MemoText]\nTextRed=300\nTextGreen=0\nTextBlue=0\nTextBkRed=1\nTextBkGreen=2\n"
        "TextBkBlue=3\n");
    start_probe();
    start();
    EXPECT_EQ(shown(0), "300");
    command(kUpdate);
    command(IDOK);
    ASSERT_EQ(sent().size(), 2u);
    EXPECT_EQ(sent()[0].first, 300 & 0xFF);  // only the low 8 bits enter the colour
    EXPECT_EQ(key("TextRed"), "300");
}

TEST_F(TelmiraTest, WithNoMemoProgramTheColoursReachThePlainDesktop) {
    write_profile(kOpaque);
    start();
    command(kUpdate);
    command(IDOK);
    EXPECT_TRUE(telmira_ended());
    EXPECT_EQ(session_->exit_codes().back(), 0);
    EXPECT_EQ(key("TextBkBlue"), "255");
}

// With the memo program itself on the desktop: the colours are on the screen by the time the
// dialog's Update has returned, since the desktop hook repaints inside the SendMessage.
TEST_F(TelmiraTest, UpdateRepaintsTheMemosBeforeItReturns) {
    write_profile(
        "[MemoText]\r\nMemo0=WWWWWWWWWWWWWWWW\r\nTextRed=255\r\nTextGreen=255\r\n"
        "TextBlue=255\r\n");
    ASSERT_GT(session_->start("VORNALIS"), 32);
    ASSERT_TRUE(session_->wait_idle());
    start();
    // The memo stands in the list beside the strip at the top left, below the dialog's reach.
    const w16::Surface& screen = w16::screen(*session_);
    auto count = [&](std::uint32_t color) {
        int n = 0;
        for (int y = 33; y < 60; ++y)
            for (int x = 0; x < 200; ++x) n += screen.at(x, y) == color;
        return n;
    };
    const int white = count(0xFFFFFF);
    ASSERT_GT(white, 50) << "the memo is drawn in white";
    scroll(1, SB_PAGELEFT);  // green 255 -> 245
    scroll(2, SB_THUMBTRACK, 0);
    EXPECT_EQ(count(0xFFF500), 0);
    session_->send_message(dlg_, WM_COMMAND, kUpdate, 0);  // no wait for idle afterwards
    // The text takes the new colour; the frame stays white.
    const int recoloured = count(0xFFF500);
    EXPECT_GT(recoloured, 100);
    EXPECT_EQ(count(0xFFFFFF) + recoloured, white);
    command(IDCANCEL);
    EXPECT_EQ(count(0xFFFFFF), white);  // the stored colours again
}

TEST_F(TelmiraTest, ASecondStartRaisesTheFirstDialogAndEnds) {
    start();
    // Another window on top of the dialog.
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "Cover";
    ASSERT_TRUE(RegisterClass(&wc));
    HWND cover = CreateWindow("Cover", "cover", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, HWND(),
                              HMENU(), HINSTANCE(), nullptr);
    ASSERT_TRUE(session_->wait_idle());
    ASSERT_EQ(GetWindow(GetDesktopWindow(), GW_CHILD), cover);
    // The new window took the activation and the keyboard.
    ASSERT_EQ(GetActiveWindow(), cover);
    ASSERT_EQ(GetFocus(), cover);
    const size_t windows = session_->window_count();
    ASSERT_GT(session_->start("TELMIRA"), 32);
    ASSERT_TRUE(session_->wait_idle());
    EXPECT_EQ(GetWindow(GetDesktopWindow(), GW_CHILD), dlg_);
    EXPECT_EQ(session_->window_count(), windows);  // the second instance made no window
    ASSERT_FALSE(session_->exit_codes().empty());
    EXPECT_EQ(session_->exit_codes().back(), 0);
    EXPECT_EQ(find_dialog(), dlg_);
    // The raised dialog is the active window and has the keyboard: Escape reaches it.
    EXPECT_EQ(GetActiveWindow(), dlg_);
    EXPECT_TRUE(IsChild(dlg_, GetFocus()));
    for (bool down : {true, false}) {
        {
            w16::Entry e;
            w16::deliver_key(*session_, VK_ESCAPE, down, static_cast<DWORD>(session_->now_ms()));
        }
        ASSERT_TRUE(session_->wait_idle());
    }
    EXPECT_FALSE(find_dialog());
    DestroyWindow(cover);
}

// With the memo program's ADDMEMO dialog open over the colour dialog, a click on the part of the
// colour dialog still in sight activates it and brings all of it to the front; a click back on
// the memo dialog returns both.
TEST_F(TelmiraTest, AClickActivatesTheDialogBehindAndAClickBackReturnsTheOther) {
    write_profile(kOpaque);
    ASSERT_GT(session_->start("VORNALIS"), 32);
    ASSERT_TRUE(session_->wait_idle());
    start();
    HWND telmira_focus = GetFocus();
    ASSERT_TRUE(IsChild(dlg_, telmira_focus));
    // The memo program's main button opens ADDMEMO, which comes up active, on top.
    HWND main_button = HWND();
    for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
        char cls[32] = {};
        GetClassName(w, cls, sizeof cls);
        if (std::string(cls) == "MemoCmpButtonClass") main_button = w;
    }
    ASSERT_TRUE(main_button);
    session_->send_message(main_button, 0x0401 /* open ADDMEMO */, 0, 0);
    ASSERT_TRUE(session_->wait_idle());
    HWND memo = GetActiveWindow();
    ASSERT_TRUE(memo);
    ASSERT_NE(memo, dlg_);
    ASSERT_EQ(GetWindow(GetDesktopWindow(), GW_CHILD), memo);
    HWND memo_focus = GetFocus();
    ASSERT_TRUE(IsChild(memo, memo_focus));
    RECT memo_rect, dlg_rect, overlap;
    GetWindowRect(memo, &memo_rect);
    GetWindowRect(dlg_, &dlg_rect);
    ASSERT_TRUE(IntersectRect(&overlap, &memo_rect, &dlg_rect)) << "the dialogs overlap";

    // A point of a dialog's own background (no control there) outside the other's rectangle.
    auto background_point = [](HWND dlg, const RECT& other) {
        RECT client;
        GetClientRect(dlg, &client);
        for (INT y = static_cast<INT>(client.bottom - 2); y > 0; y -= 2) {
            for (INT x = 2; x < client.right; x += 2) {
                POINT screen{x, y};
                ClientToScreen(dlg, &screen);
                if (!PtInRect(&other, screen) && ChildWindowFromPoint(dlg, POINT{x, y}) == dlg)
                    return screen;
            }
        }
        return POINT{-1, -1};
    };
    auto click = [&](POINT p) {
        {
            w16::Entry e;
            DWORD now = static_cast<DWORD>(session_->now_ms());
            w16::deliver_mouse_move(*session_, p, now);
            w16::deliver_mouse_button(*session_, w16::MouseButton::left, true, p, now,
                                      w16::ClickPairing::never);
            w16::deliver_mouse_button(*session_, w16::MouseButton::left, false, p, now,
                                      w16::ClickPairing::never);
        }
        ASSERT_TRUE(session_->wait_idle());
    };
    const POINT on_telmira = background_point(dlg_, memo_rect);
    ASSERT_GE(on_telmira.x, 0);
    click(on_telmira);
    EXPECT_EQ(GetActiveWindow(), dlg_);
    EXPECT_EQ(GetWindow(GetDesktopWindow(), GW_CHILD), dlg_);
    EXPECT_EQ(GetFocus(), telmira_focus);  // back on the control that had it
    // The whole dialog shows again, active caption and all, as when it first came up.
    EXPECT_TRUE(w16::test::window_matches_golden(*session_, dlg_,
                                                 fs::path(W16_GOLDEN_DIR) / "fontcolor_ctl3d.png"));
    const auto whole = w16::test::screen_pixels(*session_, dlg_rect);
    const auto whole_overlap = w16::test::screen_pixels(*session_, overlap);

    const POINT on_memo = background_point(memo, dlg_rect);
    ASSERT_GE(on_memo.x, 0);
    click(on_memo);
    EXPECT_EQ(GetActiveWindow(), memo);
    EXPECT_EQ(GetWindow(GetDesktopWindow(), GW_CHILD), memo);
    EXPECT_EQ(GetFocus(), memo_focus);
    // The memo dialog covers the overlap again.
    EXPECT_NE(w16::test::screen_pixels(*session_, overlap), whole_overlap);
    EXPECT_NE(w16::test::screen_pixels(*session_, dlg_rect), whole);
    command(IDCANCEL);
    EXPECT_FALSE(find_dialog());
}

// The dialog's picture with the 3-D control library bound from C:\WINDOWS\SYSTEM, and plain when
// the library is not there.
class TelmiraPictureTest : public TelmiraTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TelmiraPictureTest, TheDialogAsGolden) {
    write_profile(kOpaque);
    ASSERT_TRUE(fs::exists(ctl3d()));
    if (!GetParam()) fs::remove(ctl3d());
    start();
    const fs::path golden =
        fs::path(W16_GOLDEN_DIR) / (GetParam() ? "fontcolor_ctl3d.png" : "fontcolor_plain.png");
    EXPECT_TRUE(w16::test::window_matches_golden(*session_, dlg_, golden));
    command(IDCANCEL);
    EXPECT_TRUE(telmira_ended());
}

INSTANTIATE_TEST_SUITE_P(Looks, TelmiraPictureTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ctl3d" : "plain"; });

}  // namespace
