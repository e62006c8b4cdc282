// The fixture of the dialog tests: a headless session on the virtual clock running DLGTEST.EXE,
// driven as a person drives it (clicks and keys through the system's input).
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dlgtest.h"
#include "kernel/drive.h"
#include "core/session.h"
#include "core/tasks.h"
#include "test_session.h"
#include "user/input.h"

namespace w16::test {

namespace fs = std::filesystem;
using w16::Session;

// open_modeless and open_modal send these values unchanged as the wParam of a message to the
// program, so the numbers themselves matter.
enum Template : WPARAM { kAddMemo = 0, kUpdataMemo = 1, kFontColor = 2, kAllCtrl = 3, kRadios = 4 };

// The order is SetUp, then start, then the helpers that open dialogs or read st_. Input helpers
// end their Entry before wait_idle, so it is not held while the program handles the input, and
// they return once the session is idle again.
class DialogTest : public ::testing::Test {
  protected:
    // A failed ASSERT leaves only the function it stands in, so a derived SetUp has to check
    // HasFatalFailure after calling this one.
    void SetUp() override {
        test_.emplace(w16::test::small_desktop, "w16-dialog");
        session_ = &test_->session();
        session_->add_program_directory(W16_TEST_PROGRAMS);
        ASSERT_TRUE(session_->wait_idle());
    }
    void TearDown() override {
        // The log belongs to the session, so it must be read before test_.reset() destroys it.
        if (HasFailure()) {
            for (const std::string& line : session_->log_lines())
                std::fprintf(stderr, "log: %s\n", line.c_str());
        }
        test_.reset();
        session_ = nullptr;
    }

    // Starts DLGTEST.EXE and finds its record.
    void start(const char* args = "") {
        st_ = &unstarted_;  // a failed start fails the test without touching a null record
        std::string cmd = std::string("DLGTEST ") + args;
        if (std::string(args) == "ctl3d") {
            // The session put the library where programs find it.
            auto dll = w16::host_path(*session_, "C:\\WINDOWS\\SYSTEM\\CTL3DV2.DLL");
            ASSERT_TRUE(dll && fs::exists(*dll));
        }
        WORD inst = session_->start(cmd);
        // By the Windows convention a value of 32 or less is an error code, and a larger one is
        // the instance handle.
        ASSERT_GT(inst, 32);
        ASSERT_TRUE(session_->wait_idle());
        w16::Entry e;
        HINSTANCE module = w16::module_of(*session_, HINSTANCE(inst));
        // The program exports a function that returns its own state record. The tests read that
        // record directly, so st_ shows new events and dialogs as the program adds them.
        auto fn = reinterpret_cast<DlgTestState* (*)()>(
            w16::module_symbol(*session_, module, "dlgtest_state"));
        ASSERT_NE(fn, nullptr);
        st_ = fn();
        ASSERT_TRUE(st_->main);
    }
    // The message has been handled when this returns, which is why open_modeless can read
    // last_dialog straight afterwards.
    void post(UINT msg, WPARAM wp = 0, LPARAM lp = 0) {
        session_->post_message(st_->main, msg, wp, lp);
        ASSERT_TRUE(session_->wait_idle());
    }
    HWND open_modeless(Template t, LPARAM param = 0) {
        post(DLGTEST_MODELESS, t, param);
        return st_->last_dialog;
    }
    // The modal dialog that DialogBoxParam put up (the topmost window of the program's class
    // "#32770"), found after it went idle.
    HWND open_modal(Template t, LPARAM param = 0) {
        post(DLGTEST_MODAL, t, param);
        return top_dialog();
    }
    HWND top_dialog() {
        // GW_CHILD of the desktop is the topmost window and GW_HWNDNEXT goes down from there, so
        // the first match is the frontmost visible dialog.
        for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
            // Longer class names are cut to 15 characters, which still cannot equal the 6 of
            // "#32770".
            char cls[16] = {};
            GetClassName(w, cls, sizeof cls);
            if (std::string(cls) == "#32770" && IsWindowVisible(w)) return w;
        }
        return HWND();
    }
    POINT screen_point(HWND hwnd, INT x, INT y) {
        POINT p{x, y};
        ClientToScreen(hwnd, &p);
        return p;
    }
    DWORD now() { return static_cast<DWORD>(session_->now_ms()); }
    void button(bool down, POINT p) {
        {
            w16::Entry e;
            w16::deliver_mouse_button(*session_, w16::MouseButton::left, down, p, now(),
                                      w16::ClickPairing::never);
        }
        ASSERT_TRUE(session_->wait_idle());
    }
    void move(POINT p) {
        {
            w16::Entry e;
            w16::deliver_mouse_move(*session_, p, now());
        }
        ASSERT_TRUE(session_->wait_idle());
    }
    void click(HWND hwnd, INT x, INT y) {
        // The point is worked out once, so the release lands where the press did even if the press
        // moves the window.
        POINT p = screen_point(hwnd, x, y);
        move(p);
        button(true, p);
        button(false, p);
    }
    void click_center(HWND hwnd) {
        RECT rc;
        GetClientRect(hwnd, &rc);
        // A client area starts at 0,0, so half its right and bottom is the middle: 75 x 23 gives
        // 37,11.
        click(hwnd, static_cast<INT>(rc.right / 2), static_cast<INT>(rc.bottom / 2));
    }
    void key(UINT vk, bool down) {
        {
            w16::Entry e;
            w16::deliver_key(*session_, vk, down, now());
        }
        ASSERT_TRUE(session_->wait_idle());
    }
    void press(UINT vk, bool shift = false) {
        // Shift goes down first and comes up last, so it is held for both the press and the
        // release of vk.
        if (shift) key(VK_SHIFT, true);
        key(vk, true);
        key(vk, false);
        if (shift) key(VK_SHIFT, false);
    }
    void type(const std::string& utf8) {
        {
            w16::Entry e;
            w16::deliver_text(*session_, utf8, now());
        }
        ASSERT_TRUE(session_->wait_idle());
    }
    // The WM_COMMAND rows of buttons (BN_CLICKED), without the edit boxes' notifications.
    std::vector<DlgEvent> clicks() const {
        std::vector<DlgEvent> out;
        for (const DlgEvent& e : st_->events) {
            // In 16-bit WM_COMMAND the high word of lParam is the notification code. BN_CLICKED is
            // 0, so a command with lParam 0, such as one from a menu, is counted as well.
            if (e.message == WM_COMMAND && HIWORD(e.lParam) == BN_CLICKED) out.push_back(e);
        }
        return out;
    }
    std::vector<DlgEvent> events_of(UINT msg) const {
        std::vector<DlgEvent> out;
        for (const DlgEvent& e : st_->events) {
            if (e.message == msg) out.push_back(e);
        }
        return out;
    }
    std::string text_of(HWND dlg, INT id) {
        // Text beyond 255 bytes is cut, so longer contents need another way to be checked.
        char buf[256] = {};
        GetDlgItemText(dlg, id, buf, sizeof buf);
        return buf;
    }
    INT focus_id() { return GetDlgCtrlID(GetFocus()); }

    std::optional<w16::test::TestSession> test_;
    // Points into test_ and owns nothing; valid only between SetUp and TearDown.
    Session* session_ = nullptr;
    DlgTestState unstarted_;
    DlgTestState* st_ = &unstarted_;
};

}  // namespace w16::test
