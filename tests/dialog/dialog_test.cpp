// The dialog manager, the controls and message boxes in a headless session on the virtual clock,
// driven as a person drives them: clicks and keys through the system's input, and what the
// test program's dialog procedure saw compared with what Windows sends.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "dlgtest.h"
#include "golden.h"
#include "display/png.h"
#include "gdi/screen_dc.h"
#include "gdi/surface.h"
#include "kernel/drive.h"
#include "core/session.h"
#include "core/tasks.h"
#include "user/input.h"
#include "user/state.h"

namespace {

using namespace w16::test;

// ---- creation and focus

TEST_F(DialogTest, SetFontThenInitDialogThenTheFocusRule) {
    start();
    HWND dlg = open_modeless(kUpdataMemo, 17);
    ASSERT_TRUE(dlg);
    ASSERT_GE(st_->events.size(), 2u);
    // DS_SETFONT: the template's font reaches the dialog procedure before any control exists.
    const DlgEvent& font = st_->events[0];
    EXPECT_EQ(font.message, WM_SETFONT);
    EXPECT_EQ(HFONT(font.wParam), HFONT(GetStockObject(SYSTEM_FONT)));  // "System" 12
    EXPECT_EQ(font.lParam, 0);
    EXPECT_EQ(events_of(WM_SETFONT).size(), 1u);
    const DlgEvent& first = st_->events[1];
    EXPECT_EQ(first.message, WM_INITDIALOG);
    EXPECT_EQ(first.lParam, 17);                                    // the creation parameter
    EXPECT_EQ(HWND(first.wParam), GetDlgItem(dlg, IDC_MEMO_EDIT));  // the first tab stop
    EXPECT_EQ(events_of(WM_INITDIALOG).size(), 1u);
    // TRUE: the dialog manager gives the focus to the first tab stop.
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDC_MEMO_EDIT));
    EXPECT_TRUE(IsWindowVisible(dlg));
    EXPECT_EQ(GetActiveWindow(), dlg);

    // The template's place and size in dialog units of the System font (8 x 16: 2 pixels a
    // unit each way), the client area inside the dialog frame and caption.
    RECT client;
    GetClientRect(dlg, &client);
    EXPECT_EQ(client.right, 560);
    EXPECT_EQ(client.bottom, 122);
    RECT edit;
    GetWindowRect(GetDlgItem(dlg, IDC_MEMO_EDIT), &edit);
    POINT origin = screen_point(dlg, 0, 0);
    EXPECT_EQ(edit.left - origin.x, 26);
    EXPECT_EQ(edit.top - origin.y, 40);
    EXPECT_EQ(edit.right - edit.left, 512);
    RECT win;
    GetWindowRect(dlg, &win);
    EXPECT_EQ(win.left, 12);
    EXPECT_EQ(win.top, 36);
}

TEST_F(DialogTest, InitDialogFalseKeepsTheFocusTheProcedureSet) {
    start();
    st_->init_result = FALSE;
    HWND dlg = open_modal(kFontColor);
    ASSERT_TRUE(dlg);
    // The procedure put the focus on the check box: FALSE leaves it there, not on OK.
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDC_TRANSPARENT));
    press(VK_ESCAPE);
    EXPECT_EQ(st_->last_modal_result, IDCANCEL);
}

TEST_F(DialogTest, MissingTemplateGivesNoDialog) {
    start();
    post(DLGTEST_MODELESS, 9);
    EXPECT_FALSE(st_->last_dialog);
    post(DLGTEST_MODAL, 9);
    EXPECT_EQ(st_->last_modal_result, -1);
}

// ---- keyboard interface

TEST_F(DialogTest, TabOrderIsTemplateOrderOfTheTabStops) {
    struct Case {
        Template t;
        std::vector<INT> order;  // from the first tab stop on, Tab after Tab
    };
    const Case cases[] = {
        {kAddMemo, {IDC_MEMO_EDIT, IDOK, IDCANCEL, IDC_MEMO_EDIT}},
        {kUpdataMemo, {IDC_MEMO_EDIT, IDOK, IDCANCEL, IDC_DELETE, IDC_MEMO_EDIT}},
        {kFontColor,
         {IDOK, IDC_UPDATE, IDCANCEL, 100, 101, 102, 103, 104, 105, IDC_TRANSPARENT, IDOK}},
    };
    start();
    for (const Case& c : cases) {
        HWND dlg = c.t == kFontColor ? open_modal(c.t) : open_modeless(c.t);
        ASSERT_TRUE(dlg) << c.t;
        std::vector<INT> seen{focus_id()};
        for (size_t i = 1; i < c.order.size(); ++i) {
            press(VK_TAB);
            seen.push_back(focus_id());
        }
        EXPECT_EQ(seen, c.order) << "template " << c.t;
        // Shift+Tab walks back the same way.
        std::vector<INT> back{focus_id()};
        for (size_t i = 1; i < c.order.size(); ++i) {
            press(VK_TAB, true);
            back.push_back(focus_id());
        }
        std::vector<INT> reversed(c.order.rbegin(), c.order.rend());
        EXPECT_EQ(back, reversed) << "template " << c.t;
        press(VK_ESCAPE);
    }
}

TEST_F(DialogTest, ArrowsMoveInsideAGroupOnly) {
    start();
    HWND dlg = open_modal(kFontColor);
    ASSERT_EQ(focus_id(), IDOK);
    press(VK_RIGHT);
    EXPECT_EQ(focus_id(), IDC_UPDATE);
    press(VK_RIGHT);
    EXPECT_EQ(focus_id(), IDCANCEL);
    press(VK_RIGHT);  // the group of the three buttons ends at the first scroll bar
    EXPECT_EQ(focus_id(), IDOK);
    press(VK_LEFT);
    EXPECT_EQ(focus_id(), IDCANCEL);
    EXPECT_TRUE(dlg);
}

// The default look goes with the focus among push buttons, by click, by key and by SetFocus,
// and back to the dialog's default button when the focus leaves them.
TEST_F(DialogTest, APushButtonWithTheFocusShowsTheDefaultLook) {
    start();
    HWND dlg = open_modal(kFontColor);
    HWND ok = GetDlgItem(dlg, IDOK), update = GetDlgItem(dlg, IDC_UPDATE),
         cancel = GetDlgItem(dlg, IDCANCEL);
    // Which of the three shows the default look, in the code and on the screen: the default
    // outline is two lines thick, so the pixel just inside the outline is the frame's colour.
    auto defaults = [&] {
        std::string out;
        for (HWND b : {ok, update, cancel}) {
            const bool code = SendMessage(b, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON;
            RECT rc;
            GetWindowRect(b, &rc);
            const bool drawn =
                w16::screen(*session_).at(rc.left + 1, (rc.top + rc.bottom) / 2) == 0x000000;
            EXPECT_EQ(code, drawn) << "button " << GetDlgCtrlID(b);
            out += code ? 'D' : '-';
        }
        return out;
    };
    ASSERT_EQ(GetFocus(), ok);
    EXPECT_EQ(defaults(), "D--");
    // Pressed and let go outside: the button keeps the focus and the look, and is not clicked.
    RECT rc;
    GetClientRect(update, &rc);
    button(true, screen_point(update, 5, 5));
    EXPECT_EQ(GetFocus(), update);
    EXPECT_EQ(defaults(), "-D-");
    button(false, screen_point(update, 5, static_cast<INT>(rc.bottom + 30)));
    EXPECT_TRUE(clicks().empty());
    EXPECT_EQ(defaults(), "-D-");
    // To a control that is no push button: the look goes back to the default button.
    {
        w16::Entry e;
        SetFocus(GetDlgItem(dlg, IDC_TRANSPARENT));
    }
    ASSERT_TRUE(session_->wait_idle());
    EXPECT_EQ(defaults(), "D--");
    {
        w16::Entry e;
        SetFocus(cancel);
    }
    ASSERT_TRUE(session_->wait_idle());
    EXPECT_EQ(defaults(), "--D");
    press(VK_TAB);  // on to the first scroll bar
    EXPECT_EQ(focus_id(), 100);
    EXPECT_EQ(defaults(), "D--");
    press(VK_TAB, true);
    EXPECT_EQ(defaults(), "--D");
    press(VK_RETURN);  // Enter presses the focused button
    EXPECT_EQ(st_->last_modal_result, IDCANCEL);
}

TEST_F(DialogTest, EnterAndEscape) {
    start();
    // A modeless dialog without a default button: Enter is IDOK, Escape IDCANCEL.
    HWND dlg = open_modeless(kAddMemo);
    HWND ok = GetDlgItem(dlg, IDOK);
    // No button of the template is the default one: none shows it while the edit box has the
    // focus, yet Enter is OK.
    EXPECT_FALSE(SendMessage(ok, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON);
    press(VK_RETURN);
    auto cmds = clicks();
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0].wParam, IDOK);
    EXPECT_EQ(HWND(LOWORD(cmds[0].lParam)), ok);
    EXPECT_FALSE(IsWindow(dlg));

    dlg = open_modeless(kAddMemo);
    st_->events.clear();
    press(VK_ESCAPE);
    cmds = clicks();
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0].wParam, IDCANCEL);
    EXPECT_FALSE(IsWindow(dlg));

    // With the focus on a push button, Enter presses that button.
    dlg = open_modal(kFontColor);
    press(VK_TAB);  // Update
    st_->events.clear();
    press(VK_RETURN);
    cmds = clicks();
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0].wParam, IDC_UPDATE);
    EXPECT_TRUE(IsWindow(dlg));
    press(VK_TAB, true);                        // back on OK, the default button
    for (int i = 0; i < 3; ++i) press(VK_TAB);  // on to a scroll bar: OK shows the default look
    EXPECT_EQ(focus_id(), 100);
    EXPECT_TRUE(SendMessage(GetDlgItem(dlg, IDOK), WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON);
    EXPECT_FALSE(SendMessage(GetDlgItem(dlg, IDC_UPDATE), WM_GETDLGCODE, 0, 0) &
                 DLGC_DEFPUSHBUTTON);
    press(VK_RETURN);
    EXPECT_EQ(st_->last_modal_result, IDOK);
}

TEST_F(DialogTest, MnemonicsPressTheirControls) {
    start();
    HWND dlg = open_modal(kFontColor);
    HWND check = GetDlgItem(dlg, IDC_TRANSPARENT);
    ASSERT_EQ(SendMessage(check, BM_GETCHECK, 0, 0), 0);
    type("t");  // the focus is on a push button, which takes no characters
    EXPECT_EQ(GetFocus(), check);
    EXPECT_EQ(SendMessage(check, BM_GETCHECK, 0, 0), 1);
    auto cmds = clicks();
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0].wParam, IDC_TRANSPARENT);
    EXPECT_EQ(HIWORD(cmds[0].lParam), BN_CLICKED);
    type("u");
    EXPECT_EQ(clicks().back().wParam, IDC_UPDATE);
    type("c");
    EXPECT_EQ(st_->last_modal_result, IDCANCEL);
}

TEST_F(DialogTest, SystemCloseAndAltF4AreCancel) {
    start();
    open_modal(kFontColor);
    key(VK_MENU, true);
    {
        w16::Entry e;
        w16::deliver_key(*session_, VK_F4, true, now());
        w16::deliver_key(*session_, VK_F4, false, now());
    }
    key(VK_MENU, false);
    ASSERT_TRUE(session_->wait_idle());
    EXPECT_EQ(st_->last_modal_result, IDCANCEL);

    HWND dlg = open_modal(kFontColor);
    session_->send_message(dlg, WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(session_->wait_idle());
    EXPECT_EQ(st_->last_modal_result, IDCANCEL);
}

// ---- buttons

TEST_F(DialogTest, ButtonsClickOnReleaseInside) {
    start();
    HWND dlg = open_modal(kAllCtrl);
    HWND ok = GetDlgItem(dlg, IDOK), check = GetDlgItem(dlg, IDC_ALL_CHECK),
         autocheck = GetDlgItem(dlg, IDC_ALL_AUTOCHECK);
    // Pressed on the button and let go outside: no click.
    RECT rc;
    GetClientRect(ok, &rc);
    button(true, screen_point(ok, 5, 5));
    EXPECT_TRUE(SendMessage(ok, BM_GETSTATE, 0, 0) & 0x0004);  // drawn pressed
    move(screen_point(ok, static_cast<INT>(rc.right + 20), 5));
    EXPECT_FALSE(SendMessage(ok, BM_GETSTATE, 0, 0) & 0x0004);
    button(false, screen_point(ok, static_cast<INT>(rc.right + 20), 5));
    EXPECT_TRUE(clicks().empty());
    EXPECT_TRUE(IsWindow(dlg));

    // An automatic check box changes and tells; a plain one only tells.
    click_center(autocheck);
    click_center(check);
    auto cmds = clicks();
    ASSERT_EQ(cmds.size(), 2u);
    EXPECT_EQ(cmds[0].wParam, IDC_ALL_AUTOCHECK);
    EXPECT_EQ(HWND(LOWORD(cmds[0].lParam)), autocheck);
    EXPECT_EQ(HIWORD(cmds[0].lParam), BN_CLICKED);
    EXPECT_EQ(cmds[1].wParam, IDC_ALL_CHECK);
    EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_ALL_AUTOCHECK), 1u);
    EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_ALL_CHECK), 0u);
    CheckDlgButton(dlg, IDC_ALL_CHECK, 1);
    EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_ALL_CHECK), 1u);

    // Space presses the focused button.
    EXPECT_EQ(GetFocus(), check);
    press(VK_SPACE);
    EXPECT_EQ(clicks().size(), 3u);
    click_center(ok);
    EXPECT_EQ(st_->last_modal_result, IDOK);
}

// Automatic radio buttons: one of a group checked, by click and by arrow keys; another group
// keeps its own; and the look of a radio button, round with a dot, as a picture.
TEST_F(DialogTest, AutomaticRadioButtonsKeepOneCheckedInTheirGroup) {
    start();
    HWND dlg = open_modal(kRadios);
    ASSERT_TRUE(dlg);
    auto checks = [&] {
        std::string out;
        for (INT id : {IDC_RADIO_ONE, IDC_RADIO_TWO, IDC_RADIO_THREE, IDC_RADIO_OTHER})
            out += IsDlgButtonChecked(dlg, id) ? 'x' : '-';
        return out;
    };
    CheckDlgButton(dlg, IDC_RADIO_OTHER, 1);
    CheckDlgButton(dlg, IDC_RADIO_ONE, 1);
    EXPECT_EQ(checks(), "x--x");
    click_center(GetDlgItem(dlg, IDC_RADIO_TWO));
    EXPECT_EQ(checks(), "-x-x");
    click_center(GetDlgItem(dlg, IDC_RADIO_THREE));
    EXPECT_EQ(checks(), "--xx");
    EXPECT_EQ(focus_id(), IDC_RADIO_THREE);
    // Arrows move through the group, choosing as they go, round from the last to the first.
    press(VK_UP);
    EXPECT_EQ(focus_id(), IDC_RADIO_TWO);
    EXPECT_EQ(checks(), "-x-x");
    press(VK_DOWN);
    press(VK_DOWN);
    EXPECT_EQ(focus_id(), IDC_RADIO_ONE);
    EXPECT_EQ(checks(), "x--x");
    std::vector<WPARAM> ids;
    for (const DlgEvent& e : clicks()) ids.push_back(e.wParam);
    EXPECT_EQ(ids, (std::vector<WPARAM>{IDC_RADIO_TWO, IDC_RADIO_THREE, IDC_RADIO_TWO,
                                        IDC_RADIO_THREE, IDC_RADIO_ONE}));
    EXPECT_TRUE(
        w16::test::window_matches_golden(*session_, dlg, fs::path(W16_GOLDEN_DIR) / "radios.png"));
    press(VK_ESCAPE);
}

// A group box drawn around controls and made before them lies above them, yet clicks inside
// its frame reach the controls: the colour dialog's "Back" box holds its check box.
TEST_F(DialogTest, ClicksGoThroughAGroupBoxToTheControlsInIt) {
    start();
    HWND dlg = open_modal(kFontColor);
    HWND box = GetDlgItem(dlg, IDC_TRANSPARENT);
    ASSERT_TRUE(box);
    RECT rc;
    GetWindowRect(box, &rc);
    POINT centre{INT((rc.left + rc.right) / 2), INT((rc.top + rc.bottom) / 2)};
    EXPECT_EQ(WindowFromPoint(centre), box);
    click_center(box);
    EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_TRANSPARENT), 1u);
    auto cmds = clicks();
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0].wParam, IDC_TRANSPARENT);
    // The frame itself answers the hit test as transparent; other buttons do not.
    HWND frame;
    for (HWND w = GetWindow(dlg, GW_CHILD); w && w != box; w = GetWindow(w, GW_HWNDNEXT)) {
        RECT f;
        GetWindowRect(w, &f);
        if ((GetWindowLong(w, GWL_STYLE) & 0x0F) == BS_GROUPBOX && PtInRect(&f, centre)) frame = w;
    }
    ASSERT_TRUE(frame) << "no group box above the check box";
    EXPECT_EQ(SendMessage(frame, WM_NCHITTEST, 0, MAKELPARAM(centre.x, centre.y)), HTTRANSPARENT);
    EXPECT_NE(SendMessage(box, WM_NCHITTEST, 0, MAKELPARAM(centre.x, centre.y)), HTTRANSPARENT);
}

TEST_F(DialogTest, DisabledButtonsTakeNoInput) {
    start();
    HWND dlg = open_modal(kAllCtrl);
    EnableWindow(GetDlgItem(dlg, IDOK), FALSE);
    ASSERT_TRUE(session_->wait_idle());
    click_center(GetDlgItem(dlg, IDOK));
    press(VK_RETURN);  // the default button is disabled: a beep, no command
    EXPECT_TRUE(clicks().empty());
    EXPECT_TRUE(IsWindow(dlg));
    press(VK_ESCAPE);
}

// ---- scroll bars

TEST_F(DialogTest, ScrollBarPartsSendTheirCodes) {
    start();
    st_->scroll[0] = 128;
    HWND dlg = open_modal(kFontColor);
    HWND bar = GetDlgItem(dlg, 100);
    RECT rc;
    GetClientRect(bar, &rc);
    ASSERT_EQ(rc.right, 96);
    ASSERT_EQ(rc.bottom, 16);
    struct Case {
        const char* part;
        INT x;
        WPARAM code;
        INT after;
    };
    // The thumb of 128 of 255 stands at x 16 + 128 * 48 / 255 = 40.
    const Case cases[] = {
        {"left arrow", 4, SB_LINELEFT, 127},
        {"right arrow", 90, SB_LINERIGHT, 128},
        {"page left", 20, SB_PAGELEFT, 118},
        {"page right", 75, SB_PAGERIGHT, 128},
    };
    for (const Case& c : cases) {
        st_->events.clear();
        click(bar, c.x, 8);
        auto scrolls = events_of(WM_HSCROLL);
        ASSERT_EQ(scrolls.size(), 2u) << c.part;
        EXPECT_EQ(scrolls[0].wParam, c.code) << c.part;
        EXPECT_EQ(HWND(HIWORD(scrolls[0].lParam)), bar) << c.part;
        EXPECT_EQ(scrolls[1].wParam, SB_ENDSCROLL) << c.part;
        EXPECT_EQ(GetScrollPos(bar, SB_CTL), c.after) << c.part;
        EXPECT_EQ(st_->scroll[0], c.after) << c.part;
    }
    press(VK_ESCAPE);
}

TEST_F(DialogTest, ThumbDragTracksThenSetsThePosition) {
    start();
    HWND dlg = open_modal(kFontColor);  // bar 100 at 0: thumb at x 16..32
    HWND bar = GetDlgItem(dlg, 100);
    st_->events.clear();
    button(true, screen_point(bar, 20, 8));
    move(screen_point(bar, 44, 8));  // 24 pixels of 48: half way
    move(screen_point(bar, 92, 8));  // past the end: the last position
    button(false, screen_point(bar, 92, 8));
    auto scrolls = events_of(WM_HSCROLL);
    ASSERT_EQ(scrolls.size(), 4u);
    EXPECT_EQ(scrolls[0].wParam, SB_THUMBTRACK);
    EXPECT_EQ(LOWORD(scrolls[0].lParam), 128);
    EXPECT_EQ(scrolls[1].wParam, SB_THUMBTRACK);
    EXPECT_EQ(LOWORD(scrolls[1].lParam), 255);
    EXPECT_EQ(scrolls[2].wParam, SB_THUMBPOSITION);
    EXPECT_EQ(LOWORD(scrolls[2].lParam), 255);
    EXPECT_EQ(scrolls[3].wParam, SB_ENDSCROLL);
    for (const DlgEvent& e : scrolls) EXPECT_EQ(HWND(HIWORD(e.lParam)), bar);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 255);
    press(VK_ESCAPE);
}

TEST_F(DialogTest, AHeldArrowRepeatsOnTheClock) {
    start();
    st_->scroll[0] = 100;
    HWND dlg = open_modal(kFontColor);
    HWND bar = GetDlgItem(dlg, 100);
    st_->events.clear();
    button(true, screen_point(bar, 90, 8));
    EXPECT_EQ(events_of(WM_HSCROLL).size(), 1u);
    ASSERT_TRUE(session_->advance(399));
    EXPECT_EQ(events_of(WM_HSCROLL).size(), 1u);
    ASSERT_TRUE(session_->advance(1));  // the first repeat after 400 ms
    EXPECT_EQ(events_of(WM_HSCROLL).size(), 2u);
    ASSERT_TRUE(session_->advance(150));  // then every 50 ms
    EXPECT_EQ(events_of(WM_HSCROLL).size(), 5u);
    move(screen_point(bar, 50, 8));  // off the arrow: no more repeats
    ASSERT_TRUE(session_->advance(200));
    EXPECT_EQ(events_of(WM_HSCROLL).size(), 5u);
    button(false, screen_point(bar, 50, 8));
    EXPECT_EQ(events_of(WM_HSCROLL).back().wParam, SB_ENDSCROLL);
    EXPECT_EQ(st_->scroll[0], 105);  // the press and four repeats
    press(VK_ESCAPE);
}

TEST_F(DialogTest, ArrowKeysScrollTheFocusedBar) {
    start();
    st_->scroll[0] = 5;
    HWND dlg = open_modal(kFontColor);
    for (int i = 0; i < 3; ++i) press(VK_TAB);
    ASSERT_EQ(focus_id(), 100);
    st_->events.clear();
    press(VK_LEFT);
    press(VK_NEXT);
    auto scrolls = events_of(WM_HSCROLL);
    ASSERT_EQ(scrolls.size(), 4u);
    EXPECT_EQ(scrolls[0].wParam, SB_LINELEFT);
    EXPECT_EQ(scrolls[1].wParam, SB_ENDSCROLL);
    EXPECT_EQ(scrolls[2].wParam, SB_PAGERIGHT);
    EXPECT_EQ(st_->scroll[0], 14);
    EXPECT_EQ(focus_id(), 100);  // the arrows stay with the scroll bar
    EXPECT_TRUE(dlg);
    press(VK_ESCAPE);
}

TEST_F(DialogTest, ScrollRangeAndPositionCalls) {
    start();
    HWND dlg = open_modal(kAllCtrl);
    HWND bar = GetDlgItem(dlg, IDC_ALL_BAR);
    INT lo = -1, hi = -1;
    GetScrollRange(bar, SB_CTL, &lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 100);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 30);
    EXPECT_EQ(SetScrollPos(bar, SB_CTL, 500, FALSE), 30);  // kept inside the range
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 100);
    SetScrollRange(bar, SB_CTL, 0, 50, TRUE);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 50);
    // Not a scroll bar control, or a window bar: nothing to set.
    EXPECT_EQ(SetScrollPos(dlg, SB_CTL, 3, TRUE), 0);
    EXPECT_EQ(GetScrollPos(bar, SB_HORZ), 0);
    EXPECT_EQ(GetScrollPos(HWND(0x7777), SB_CTL), 0);
    press(VK_ESCAPE);
}

// ---- modal loops

TEST_F(DialogTest, DialogBoxDisablesItsOwnerUntilEndDialog) {
    start();
    HWND dlg = open_modal(kAllCtrl);
    ASSERT_TRUE(dlg);
    EXPECT_FALSE(IsWindowEnabled(st_->main));
    EXPECT_EQ(st_->last_modal_result, -100);  // DialogBox has not returned
    // The modal loop keeps the program's timers going: a held scroll bar repeats.
    HWND bar = GetDlgItem(dlg, IDC_ALL_BAR);
    move(screen_point(bar, 340, 8));
    button(true, screen_point(bar, 340, 8));
    ASSERT_TRUE(session_->advance(500));
    EXPECT_EQ(events_of(WM_HSCROLL).size(), 4u);
    button(false, screen_point(bar, 340, 8));
    click_center(GetDlgItem(dlg, IDCANCEL));
    EXPECT_EQ(st_->last_modal_result, IDCANCEL);
    EXPECT_FALSE(IsWindow(dlg));
    EXPECT_TRUE(IsWindowEnabled(st_->main));
}

TEST_F(DialogTest, AHandledQueryEndSessionAnswersZero) {
    start();
    HWND dlg = open_modeless(kAddMemo);
    // The procedure returns TRUE and sets no result: the window's answer is 0.
    EXPECT_EQ(session_->send_message(dlg, WM_QUERYENDSESSION, 0, 0), 0);
    EXPECT_FALSE(session_->end(Session::EndReason::user_asked));
    EXPECT_TRUE(IsWindow(dlg));
}

// A modal dialog or message box shows its owner's caption inactive while it is up (the owner is
// told with WM_NCACTIVATE), and active again once it has gone; the owner's frame draws its
// minimize and maximize boxes.
TEST_F(DialogTest, WhileAModalDialogRunsItsOwnersCaptionIsInactive) {
    start();
    HWND owner = st_->main;
    {
        w16::Entry e;
        SetWindowPos(owner, HWND(), 300, 300, 200, 100, SWP_NOZORDER | SWP_NOACTIVATE);
        ShowWindow(owner, SW_SHOWNORMAL);
    }
    ASSERT_TRUE(session_->wait_idle());
    ASSERT_EQ(GetActiveWindow(), owner);
    RECT wr;
    GetWindowRect(owner, &wr);
    const POINT caption{static_cast<INT>(wr.left + 100), static_cast<INT>(wr.top + 8)};
    auto at = [&](POINT p) { return w16::screen(*session_).at(p.x, p.y); };
    auto pixel_of = [](COLORREF c) {
        return (std::uint32_t{GetRValue(c)} << 16) | (std::uint32_t{GetGValue(c)} << 8) |
               GetBValue(c);
    };
    const std::uint32_t active = pixel_of(GetSysColor(COLOR_ACTIVECAPTION));
    const std::uint32_t inactive = pixel_of(GetSysColor(COLOR_INACTIVECAPTION));
    ASSERT_NE(active, inactive);
    EXPECT_EQ(at(caption), active);
    EXPECT_TRUE(w16::test::window_matches_golden(*session_, owner,
                                                 fs::path(W16_GOLDEN_DIR) / "overlapped.png"));

    for (bool box : {false, true}) {
        const char* what = box ? "message box" : "dialog";
        if (box)
            post(DLGTEST_MSGBOX, MB_OKCANCEL, 1);
        else
            open_modal(kAddMemo);
        HWND modal = top_dialog();
        ASSERT_TRUE(modal) << what;
        EXPECT_EQ(GetActiveWindow(), modal) << what;
        EXPECT_EQ(at(caption), inactive) << what;
        // Its frame painted again meanwhile, it stays inactive.
        session_->send_message(owner, WM_NCPAINT, 0, 0);
        ASSERT_TRUE(session_->wait_idle());
        EXPECT_EQ(at(caption), inactive) << what;
        press(VK_ESCAPE);
        EXPECT_FALSE(top_dialog()) << what;
        EXPECT_EQ(GetActiveWindow(), owner) << what;
        EXPECT_EQ(at(caption), active) << what;
    }
}

TEST_F(DialogTest, MessageBoxAnswersByClickAndByKey) {
    start();
    struct Case {
        UINT style;
        UINT vk;  // 0: click the button with `click_id`
        INT click_id;
        INT answer;
    };
    const Case cases[] = {
        {MB_OK | MB_ICONEXCLAMATION, 0, IDOK, IDOK},
        {MB_OKCANCEL | MB_ICONQUESTION, 0, IDCANCEL, IDCANCEL},
        {MB_OKCANCEL | MB_ICONQUESTION, 0, IDOK, IDOK},
        {MB_OKCANCEL, VK_RETURN, 0, IDOK},
        {MB_OKCANCEL, VK_ESCAPE, 0, IDCANCEL},
        {MB_OKCANCEL | MB_DEFBUTTON2, VK_RETURN, 0, IDCANCEL},
        {MB_OK | MB_ICONINFORMATION, VK_ESCAPE, 0, IDOK},
        {MB_OK | MB_ICONSTOP, VK_RETURN, 0, IDOK},
    };
    for (const Case& c : cases) {
        post(DLGTEST_MSGBOX, static_cast<WPARAM>(c.style), 1);
        HWND box = top_dialog();
        ASSERT_TRUE(box) << c.style;
        EXPECT_EQ(st_->last_box_result, -100);
        EXPECT_FALSE(IsWindowEnabled(st_->main));  // the owner waits
        char caption[32] = {};
        GetWindowText(box, caption, sizeof caption);
        EXPECT_STREQ(caption, "Question");
        EXPECT_EQ(text_of(box, -1), "First line\nSecond line");
        // Every button is on the screen as the box comes up, the focused one too (the box's own
        // erase must not wipe a button that drew itself for the focus).
        for (INT id : {IDOK, IDCANCEL}) {
            HWND b = GetDlgItem(box, id);
            if (!b) continue;
            RECT rc;
            GetClientRect(b, &rc);
            POINT top = screen_point(b, static_cast<INT>(rc.right / 2), 0);
            EXPECT_EQ(w16::screen(*session_).at(top.x, top.y), 0x000000u)
                << "button " << id << " of style " << c.style << " is not drawn";
        }
        if (c.vk)
            press(c.vk);
        else
            click_center(GetDlgItem(box, c.click_id));
        EXPECT_EQ(st_->last_box_result, c.answer) << "style " << c.style;
        EXPECT_FALSE(IsWindow(box));
        EXPECT_TRUE(IsWindowEnabled(st_->main));
        st_->last_box_result = -100;
    }
    // Close from the system menu is Cancel.
    post(DLGTEST_MSGBOX, MB_OKCANCEL, 0);
    session_->send_message(top_dialog(), WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(session_->wait_idle());
    EXPECT_EQ(st_->last_box_result, IDCANCEL);
}

TEST_F(DialogTest, TheSystemMenuBoxOpensTheMenuAndItsCloseIsCancel) {
    start();
    HWND dlg = open_modal(kFontColor);
    RECT wr;
    GetWindowRect(dlg, &wr);
    const size_t windows_before = session_->user().windows.size();
    // The box sits at the left end of the caption, inside the 4-pixel dialog frame.
    POINT box{static_cast<INT>(wr.left + 10), static_cast<INT>(wr.top + 10)};
    move(box);
    button(true, box);
    button(false, box);
    EXPECT_GT(session_->user().windows.size(), windows_before) << "no menu window came up";
    press(VK_ESCAPE);  // the menu goes, the dialog stays
    EXPECT_EQ(st_->last_modal_result, -100);
    EXPECT_TRUE(IsWindow(dlg));
    // Its Close item comes as the command SC_CLOSE, which the dialog takes as Cancel.
    session_->post_message(dlg, WM_COMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(session_->wait_idle());
    EXPECT_EQ(st_->last_modal_result, IDCANCEL);
}

TEST_F(DialogTest, ACaptionDragMovesTheDialog) {
    start();
    HWND dlg = open_modeless(kAddMemo);
    RECT before;
    GetWindowRect(dlg, &before);
    // Grab the caption right of the system-menu box and drag by (40, 30).
    POINT grab{static_cast<INT>(before.left + 100), static_cast<INT>(before.top + 10)};
    move(grab);
    button(true, grab);
    move(POINT{static_cast<INT>(grab.x + 20), static_cast<INT>(grab.y + 10)});
    move(POINT{static_cast<INT>(grab.x + 40), static_cast<INT>(grab.y + 30)});
    button(false, POINT{static_cast<INT>(grab.x + 40), static_cast<INT>(grab.y + 30)});
    RECT after;
    GetWindowRect(dlg, &after);
    EXPECT_EQ(after.left - before.left, 40);
    EXPECT_EQ(after.top - before.top, 30);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    // The mouse is free again: a later move does not drag it.
    move(POINT{static_cast<INT>(grab.x + 90), static_cast<INT>(grab.y + 90)});
    RECT still;
    GetWindowRect(dlg, &still);
    EXPECT_EQ(still.left, after.left);
}

TEST_F(DialogTest, WinExecStartsAModuleOfTheSession) {
    start();
    const size_t tasks = session_->tasks().tasks.size();
    UINT r = 0;
    {
        // Looked at before the session is idle again: a task that has ended is forgotten then.
        w16::Entry e;
        r = WinExec("dlgtest.exe second", SW_SHOW);
        ASSERT_EQ(session_->tasks().tasks.size(), tasks + 1);
        EXPECT_EQ(session_->tasks().tasks.back()->command_line, "second");
        EXPECT_EQ(WORD(session_->tasks().tasks.back()->instance), r);
    }
    EXPECT_GT(r, 32u);
    ASSERT_TRUE(session_->wait_idle());
}

// ---- dialog items

TEST_F(DialogTest, DlgItemIntegers) {
    start();
    HWND dlg = open_modeless(kAddMemo);
    struct Case {
        const char* text;
        BOOL is_signed;
        UINT value;
        BOOL translated;
    };
    const Case cases[] = {
        {"255", FALSE, 255, TRUE}, {"  42 ", FALSE, 42, TRUE},     {"-5", TRUE, 0xFFFB, TRUE},
        {"-5", FALSE, 0, FALSE},   {"65535", FALSE, 65535, TRUE},  {"65536", FALSE, 0, FALSE},
        {"32768", TRUE, 0, FALSE}, {"-32768", TRUE, 0x8000, TRUE}, {"12a", FALSE, 0, FALSE},
        {"", FALSE, 0, FALSE},     {"+7", TRUE, 7, TRUE},
    };
    for (const Case& c : cases) {
        SetDlgItemText(dlg, IDC_MEMO_EDIT, c.text);
        BOOL ok = 99;
        EXPECT_EQ(GetDlgItemInt(dlg, IDC_MEMO_EDIT, &ok, c.is_signed), c.value) << c.text;
        EXPECT_EQ(ok, c.translated) << c.text;
    }
    SetDlgItemInt(dlg, IDC_MEMO_EDIT, 0xFFFF, TRUE);
    EXPECT_EQ(text_of(dlg, IDC_MEMO_EDIT), "-1");
    SetDlgItemInt(dlg, IDC_MEMO_EDIT, 0xFFFF, FALSE);
    EXPECT_EQ(text_of(dlg, IDC_MEMO_EDIT), "65535");
    EXPECT_EQ(GetDlgItem(dlg, 999), HWND());
    EXPECT_EQ(GetDlgItemText(dlg, 999, nullptr, 0), 0);
    EXPECT_EQ(SendDlgItemMessage(dlg, 999, WM_GETTEXTLENGTH, 0, 0), 0);
    EXPECT_EQ(GetDlgItem(HWND(0x7777), IDOK), HWND());
}

// ---- edit control

TEST_F(DialogTest, EditBoxTypingSelectionAndClipboard) {
    start();
    HWND dlg = open_modeless(kAddMemo);
    HWND edit = GetDlgItem(dlg, IDC_MEMO_EDIT);
    ASSERT_EQ(GetFocus(), edit);
    type("ab");
    type("\xe3\x81\x82");  // hiragana A: Shift-JIS 82 A0, two WM_CHAR bytes
    EXPECT_EQ(text_of(dlg, IDC_MEMO_EDIT), "ab\x82\xa0");
    press(VK_BACK);
    EXPECT_EQ(text_of(dlg, IDC_MEMO_EDIT), "ab");
    type("\xe6\xbc\xa2x");  // kanji KAN (8A BF), x
    press(VK_LEFT);
    press(VK_LEFT, true);  // Shift+Left selects the kanji whole
    EXPECT_EQ(SendMessage(edit, EM_GETSEL, 0, 0), MAKELRESULT(2, 4));
    SendMessage(edit, WM_COPY, 0, 0);
    press(VK_DELETE);
    EXPECT_EQ(text_of(dlg, IDC_MEMO_EDIT), "abx");
    press(VK_HOME);
    SendMessage(edit, WM_PASTE, 0, 0);
    ASSERT_TRUE(session_->wait_idle());
    EXPECT_EQ(text_of(dlg, IDC_MEMO_EDIT),
              "\x8a\xbf"
              "abx");
    // The parent heard of every change.
    size_t changes = 0;
    for (const DlgEvent& e : events_of(WM_COMMAND)) {
        if (e.wParam == IDC_MEMO_EDIT && HIWORD(e.lParam) == EN_CHANGE) ++changes;
    }
    EXPECT_GE(changes, 6u);
    // Clicking in the box moves the caret there: before the second character.
    SendMessage(edit, EM_SETSEL, 0, MAKELPARAM(0, 0));
    click(edit, static_cast<INT>(2 + 16 + 2), 10);  // in the first half of "a", after the kanji
    EXPECT_EQ(SendMessage(edit, EM_GETSEL, 0, 0), MAKELRESULT(2, 2));
    SendMessage(edit, EM_LIMITTEXT, 6, 0);  // room for one more byte
    type("zz");
    EXPECT_EQ(text_of(dlg, IDC_MEMO_EDIT),
              "\x8a\xbf"
              "zabx");
}

// ---- colours

TEST_F(DialogTest, StaticAsksForColoursBeforeEveryPaint) {
    start();
    HWND dlg = open_modal(kFontColor);
    HWND sample = GetDlgItem(dlg, IDC_SAMPLE);
    st_->sample_brush = CreateSolidBrush(RGB(255, 255, 255));
    st_->sample_text = RGB(255, 0, 0);
    st_->events.clear();
    SetDlgItemText(dlg, IDC_SAMPLE, "AaBbYyZz");
    ASSERT_TRUE(session_->wait_idle());
    SetDlgItemText(dlg, IDC_SAMPLE, "AaBbYyZz");  // the same text paints again
    ASSERT_TRUE(session_->wait_idle());
    size_t asked = 0;
    for (const DlgEvent& e : events_of(WM_CTLCOLOR)) {
        if (HWND(LOWORD(e.lParam)) == sample) {
            EXPECT_EQ(HIWORD(e.lParam), CTLCOLOR_STATIC);
            ++asked;
        }
    }
    EXPECT_EQ(asked, 2u);
    // The sample's pixels: the returned brush behind, the text in the colour set.
    RECT rc;
    GetWindowRect(sample, &rc);
    const w16::Surface& screen = w16::screen(*session_);
    bool red = false, white = false;
    for (int y = rc.top; y < rc.bottom; ++y) {
        for (int x = rc.left; x < rc.right; ++x) {
            std::uint32_t p = screen.at(x, y);
            red |= p == 0xFF0000;
            white |= p == 0xFFFFFF;
        }
    }
    EXPECT_TRUE(red);
    EXPECT_TRUE(white);
    press(VK_ESCAPE);
    DeleteObject(st_->sample_brush);
}

// ---- pictures

class DialogPictureTest : public DialogTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(DialogPictureTest, EveryControlAsGolden) {
    start(GetParam());
    HWND dlg = open_modal(kAllCtrl);
    ASSERT_TRUE(dlg);
    CheckDlgButton(dlg, IDC_ALL_AUTOCHECK, 1);
    ASSERT_TRUE(session_->wait_idle());
    const std::string name =
        std::string("allctrl_") + (GetParam()[0] ? GetParam() : "plain") + ".png";
    EXPECT_TRUE(w16::test::window_matches_golden(*session_, dlg, fs::path(W16_GOLDEN_DIR) / name));
    press(VK_ESCAPE);
}

INSTANTIATE_TEST_SUITE_P(Looks, DialogPictureTest, ::testing::Values("", "ctl3d"),
                         [](const auto& info) { return info.param[0] ? "ctl3d" : "plain"; });

}  // namespace
