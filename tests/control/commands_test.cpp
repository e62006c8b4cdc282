// The control commands over a session whose window tree is a small fake: what reaches the
// windows, and what is refused.
#include <gtest/gtest.h>

#include "input/fake_windows.h"
#include "host/control_commands.h"

namespace w16::test {
namespace {

using control::Reply;

// Stands in for the host that the control commands act through. with_session calls straight
// through on the test's thread, wait_idle returns at once, and advance, set_date, exec and send
// note themselves in calls as text, so a test can check what arrived and that a refused command
// sent nothing. The answers are fixed, so a reply can be traced back to the host.
struct FakeHost : SessionHost {
    // Not owned: the session belongs to the fixture and must outlive this host.
    Session& s;
    bool virtual_clock = true;
    std::vector<std::string> calls;
    explicit FakeHost(Session& session) : s(session) {}
    void with_session(const std::function<void(Session&)>& fn) override { fn(s); }
    void wait_idle() override {}
    DWORD now_ms() override { return 1000; }  // time stands still: only pairing rules decide
    bool has_virtual_clock() override { return virtual_clock; }
    void advance(DWORD ms) override { calls.push_back("advance " + std::to_string(ms)); }
    bool set_date(std::string_view d) override {
        // Noted before the answer is given, so a date the host turns down still appears in calls.
        calls.push_back("date " + std::string(d));
        return d == "2025-01-31";
    }
    UINT exec(std::string_view line) override {
        calls.push_back("exec " + std::string(line));
        return 2;
    }
    // Asks the fake window tree, so only windows a test has added, and what the tree holds itself,
    // count as existing.
    bool is_window(HWND h) override { return input_state(s).windows().is_window(h); }
    // The window with handle 3 plays the system's edit control; the others count as a program's
    // own class. The send test relies on this number.
    std::string system_class(HWND h) override { return WORD(h) == 3 ? "Edit" : ""; }
    HWND desktop() override { return HWND(1); }
    std::optional<LRESULT> send(HWND h, UINT m, WPARAM wp, LPARAM lp) override {
        // The numbers are written in decimal, so a message given as 0x0450 is recorded as 1104.
        calls.push_back("send " + std::to_string(WORD(h)) + " " + std::to_string(m) + " " +
                        std::to_string(wp) + " " + std::to_string(lp));
        // Negative, so that a reply of "-5" proves the result is printed with its sign.
        return -5;
    }
    // False means that the session did not end, which the "end" command reports as "called off".
    bool end_session() override { return false; }
    std::vector<std::string> window_lines() override { return {"0x0002\t..."}; }
    std::string screenshot_png() override { return "PNG"; }
    MonitorPlace screen_place() override { return {0, 0, 640, 480, false}; }
    std::vector<MonitorPlace> monitor_list{{0, 0, 640, 480, true}};
    std::vector<MonitorPlace> monitors() override { return monitor_list; }
    std::string set_monitors(const std::vector<MonitorPlace>& list) override {
        // Checked against the same 640 x 480 that screen_place reports. The list is taken over
        // only when there is no fault, so a refused one leaves the old monitors in place.
        std::string fault = monitors_fault(list, 640, 480);
        if (fault.empty()) monitor_list = list;
        return fault;
    }
};

// Joins the fake host to the real command handler over InputFixture's session and windows. The
// member order matters: run is made from host, so host must be declared first.
struct Fixture : InputFixture {
    FakeHost host{session};
    control::Handler run = make_control_handler(host);
    HWND button;
    // The button covers 100 to 131 both ways, so the points 110,110 and 120,110 fall on it.
    // Without CS_DBLCLKS a window gets no WM_LBUTTONDBLCLK, and the pairing checks could not see
    // one.
    Fixture() { button = windows->add(HWND(1), {100, 100, 132, 132}, WS_VISIBLE, CS_DBLCLKS); }
    Reply operator()(std::vector<std::string> w) { return run(w); }
    std::vector<UINT> posted() {
        // take() empties the log, so each call returns only what was posted since the last one;
        // entries that were not posted are dropped.
        std::vector<UINT> out;
        for (const auto& r : take())
            if (r.posted) out.push_back(r.message);
        return out;
    }
};

TEST(ControlCommands, ClicksNeverPairUnlessAskedAndDoubleAlwaysDoes) {
    Fixture f;
    // Both clicks hit the same point while the clock stands still, so time and place alone would
    // make them a double click. The command has to keep them apart.
    ASSERT_TRUE(f({"click", "110", "110"}).ok);
    ASSERT_TRUE(f({"click", "110", "110"}).ok);
    EXPECT_EQ(f.posted(),
              (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}));
    // One command sends both clicks. It starts with a plain WM_LBUTTONDOWN, so it does not pair
    // with the click before it either.
    ASSERT_TRUE(f({"click", "110", "110", "--double"}).ok);
    EXPECT_EQ(f.posted(),
              (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}));
    ASSERT_TRUE(f({"click", "110", "110", "--right"}).ok);
    EXPECT_EQ(f.posted(), (std::vector<UINT>{WM_RBUTTONDOWN, WM_RBUTTONUP}));
    // down and up as separate commands pair by time and place, as a mouse would.
    ASSERT_TRUE(f({"down", "110", "110"}).ok);
    ASSERT_TRUE(f({"up", "110", "110"}).ok);
    // One pixel to the right is still close enough to pair, and the time is 1000 for both presses.
    ASSERT_TRUE(f({"down", "111", "110"}).ok);
    ASSERT_TRUE(f({"up", "111", "110"}).ok);
    EXPECT_EQ(f.posted(),
              (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}));
}

TEST(ControlCommands, ShiftHoldsForTheEventOnly) {
    Fixture f;
    // Shift is given for down and move but not for up, to show that it is not carried over from
    // one command to the next.
    ASSERT_TRUE(f({"down", "110", "110", "--shift"}).ok);
    ASSERT_TRUE(f({"move", "120", "110", "--shift"}).ok);
    ASSERT_TRUE(f({"up", "120", "110"}).ok);
    std::vector<WPARAM> flags;
    for (const auto& r : f.take())
        if (r.posted) flags.push_back(r.wp);
    // The button stays held between commands, so the move carries MK_LBUTTON; at the release both
    // flags are gone, which leaves 0.
    EXPECT_EQ(flags, (std::vector<WPARAM>{MK_LBUTTON | MK_SHIFT, MK_LBUTTON | MK_SHIFT, 0}));
    // GetKeyState is negative while a key is down, so this says that Shift was not left held.
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
}

TEST(ControlCommands, KeysWithModifiersAndTypedText) {
    Fixture f;
    // Key messages go to the window with the focus. The take() after it throws away what the focus
    // change itself logged.
    SetFocus(f.button);
    f.take();
    ASSERT_TRUE(f({"key", "Return", "--ctrl", "--alt"}).ok);
    // Ctrl goes down before Alt and comes up after it, so its two messages are the plain ones at
    // the ends; Alt and Return lie between them as WM_SYSKEY messages.
    EXPECT_EQ(f.posted(), (std::vector<UINT>{WM_KEYDOWN, WM_SYSKEYDOWN, WM_SYSKEYDOWN, WM_SYSKEYUP,
                                             WM_SYSKEYUP, WM_KEYUP}));
    ASSERT_TRUE(f({"key", "A"}).ok);  // a capital letter holds Shift
    auto log = f.take();
    // Shift and the letter each go down and up, which makes four; Shift has to come first for the
    // letter to be a capital.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].wp, VK_SHIFT);
    ASSERT_TRUE(f({"type", "\xE3\x81\x82", "b"}).ok);  // the words are one text, spaces kept
    std::vector<WPARAM> bytes;
    for (const auto& r : f.take()) bytes.push_back(r.wp);
    // The UTF-8 character becomes two Shift-JIS bytes, 0x82 and 0xA0, each in a message of its
    // own; the space comes from joining the two words.
    EXPECT_EQ(bytes, (std::vector<WPARAM>{0x82, 0xA0, ' ', 'b'}));
    EXPECT_FALSE(f({"key", "Hyper_Q"}).ok);
}

TEST(ControlCommands, SendPassesIntegersAndRefusesPointerMessages) {
    Fixture f;
    // call_or_error holds the whole recorded call when the command should pass, and a part of the
    // error text when it should be refused.
    struct Case {
        std::vector<std::string> words;
        bool ok;
        std::string call_or_error;
    } cases[] = {
        {{"send", "desktop", "0x0450", "0", "0x00FF00FF"}, true, "send 1 1104 0 16711935"},
        {{"send", "desktop", "1105", "0", "0x80000000"}, true, "send 1 1105 0 -2147483648"},
        {{"send", "desktop", "1106", "-1", "-1"}, true, "send 1 1106 65535 -1"},
        {{"send", "0x0002", "16", "0", "0"}, true, "send 2 16 0 0"},  // WM_CLOSE
        {{"send", "desktop", "0x000C", "0", "1234"}, false, "0x000C carries a pointer"},
        {{"send", "desktop", "0x0046", "0", "1234"}, false, "0x0046 carries a pointer"},
        {{"send", "desktop", "0x0113", "1", "99"}, false, "0x0113"},  // WM_TIMER: a callback
        {{"send", "0x7777", "16", "0", "0"}, false, "no window"},
        {{"send", "desktop", "0x10000", "0", "0"}, false, "bad message"},
        {{"send", "desktop", "16", "65536", "0"}, false, "WPARAM"},
        {{"send", "desktop", "16", "0", "0x100000000"}, false, "LPARAM"},
        {{"send", "desktop", "16", "0x", "0"}, false, "WPARAM"},
        {{"send", "desktop", "16", "0"}, false, "usage"},
        // The edit control's pointer messages are refused; its others, and the same numbers
        // for a program's own class, pass.
        {{"send", "0x0003", "0x0412", "0", "12345"}, false, "0x0412 of class Edit carries"},
        {{"send", "0x0003", "0x0402", "0", "12345"}, false, "0x0402 of class Edit carries"},
        {{"send", "0x0003", "0x0401", "0", "5"}, true, "send 3 1025 0 5"},
        {{"send", "0x0002", "0x0412", "0", "7"}, true, "send 2 1042 0 7"},
    };
    // The button already has handle 2, so this window gets 3, the one FakeHost calls "Edit". The
    // assertion guards that, because the table names 0x0003 directly.
    HWND edit = f.windows->add(HWND(1), {0, 0, 50, 20}, WS_VISIBLE, 0);
    ASSERT_EQ(WORD(edit), 3);
    // WPARAM has 16 bits and LPARAM 32: -1 arrives as 65535 in the first and as -1 in the second,
    // 0x80000000 becomes -2147483648, and 65536 or 0x100000000 no longer fit and are refused.
    for (const auto& c : cases) {
        // Cleared for each case, so that exactly one call, or none after a refusal, can be
        // expected below.
        f.host.calls.clear();
        Reply r = f(c.words);
        EXPECT_EQ(r.ok, c.ok) << c.words[2] << " " << r.error;
        if (c.ok) {
            ASSERT_EQ(f.host.calls.size(), 1u);
            EXPECT_EQ(f.host.calls[0], c.call_or_error);
            EXPECT_EQ(r.lines, (std::vector<std::string>{"-5"}));  // the result, in decimal
        } else {
            EXPECT_TRUE(f.host.calls.empty());
            EXPECT_NE(r.error.find(c.call_or_error), std::string::npos) << r.error;
        }
    }
}

TEST(ControlCommands, TheOtherCommandsAndTheirErrors) {
    Fixture f;
    Reply r = f({"exec", "NOTEPAD", "a.txt"});
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.lines, (std::vector<std::string>{"2"}));
    EXPECT_TRUE(f({"date", "2025-01-31"}).ok);
    EXPECT_FALSE(f({"date", "2025-02-31"}).ok);
    EXPECT_TRUE(f({"advance", "60000"}).ok);
    EXPECT_FALSE(f({"advance", "-1"}).ok);
    // The refused date is in the list because the host judges it, while "advance -1" is missing
    // because the command refuses it before the host is asked.
    EXPECT_EQ(f.host.calls, (std::vector<std::string>{"exec NOTEPAD a.txt", "date 2025-01-31",
                                                      "date 2025-02-31", "advance 60000"}));
    // On a real clock time cannot be moved, so advance must fail even with a good number.
    f.host.virtual_clock = false;
    r = f({"advance", "10"});
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("real clock"), std::string::npos);
    EXPECT_EQ(f({"screenshot"}).payload, "PNG");
    EXPECT_EQ(f({"windows"}).lines.size(), 1u);
    EXPECT_EQ(f({"end"}).lines, (std::vector<std::string>{"called off"}));
    EXPECT_TRUE(f({"idle"}).ok);
    struct Bad {
        std::vector<std::string> words;
        const char* says;
    } bad[] = {
        {{"bogus"}, "unknown command"},
        {{"click", "640", "0"}, "on the screen"},
        {{"click", "-1", "0"}, "on the screen"},
        {{"click", "1"}, "usage"},
        {{"move", "1", "1", "--double"}, "unknown option"},
        {{"idle", "now"}, "usage"},
        {{"exec"}, "usage"},
        {{"type"}, "usage"},
    };
    // The screen is 640 wide, so x runs from 0 to 639 and 640 is the first column outside.
    // "--double" belongs to click, and move does not know it.
    for (const auto& b : bad) {
        Reply e = f(b.words);
        EXPECT_FALSE(e.ok) << b.words[0];
        EXPECT_NE(e.error.find(b.says), std::string::npos) << e.error;
    }
    EXPECT_TRUE(f.take().empty());  // nothing reached a window
}

TEST(ControlCommands, MonitorsAreReadAndSetAsWidthByHeightAtAPlace) {
    Fixture f;
    EXPECT_EQ(f({"monitors"}).lines, (std::vector<std::string>{"640x480+0+0 primary"}));
    // The sign before each offset is part of the number: "800x600-800-100" lies at -800,-100. The
    // first monitor listed becomes the primary one, with no word for it.
    Reply r = f({"monitors", "640x480+0+0", "800x600-800-100", "1024x768+640+0"});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.lines, (std::vector<std::string>{"640x480+0+0 primary", "800x600-800-100",
                                                 "1024x768+640+0"}));
    // The place is kept as edges: left -800 plus 800 gives right 0, and top -100 plus 600 gives
    // bottom 500.
    EXPECT_EQ(f.host.monitor_list[1], (MonitorPlace{-800, -100, 0, 500, false}));
    struct Bad {
        std::vector<std::string> words;
        const char* says;
    } bad[] = {
        {{"monitors", "640x480"}, "not WIDTHxHEIGHT+X+Y: '640x480'"},
        {{"monitors", "640x480+0"}, "not WIDTHxHEIGHT+X+Y"},
        {{"monitors", "x480+0+0"}, "not WIDTHxHEIGHT+X+Y"},
        {{"monitors", "640x480+0+0", "10x10++5+0"}, "not WIDTHxHEIGHT+X+Y"},
        {{"monitors", "640x480+0+0", "10x10+5+0z"}, "not WIDTHxHEIGHT+X+Y"},
        {{"monitors", "640x480+0+0", "999999x10+0+0"}, "not WIDTHxHEIGHT+X+Y"},
        {{"monitors", "800x600+0+0"}, "monitors: the primary monitor is larger than the screen"},
        {{"monitors", "320x200+10+0", "640x480-640+0"}, "the primary monitor is not at 0,0"},
    };
    // The first six fail on their form. The last two are well formed and fail as a layout: 800x600
    // is larger than the 640x480 screen, and a primary monitor at 10,0 is not at the origin.
    for (const auto& b : bad) {
        Reply e = f(b.words);
        EXPECT_FALSE(e.ok) << b.words[1];
        EXPECT_NE(e.error.find(b.says), std::string::npos) << e.error;
    }
    // Still the three monitors set before the loop.
    EXPECT_EQ(f.host.monitor_list.size(), 3u) << "a refused list changes nothing";
}

}  // namespace
}  // namespace w16::test
