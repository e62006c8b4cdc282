// The edit control over the desktop's clipboard: copy and cut hand the selection to the desktop
// in UTF-8, paste takes the desktop's text in the session's code page (CP932), first line only,
// and text from outside that is broken or huge does no harm. Then the relay that brings a task's
// request to the display's own thread.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "dialog_fixture.h"
#include "display/backend.h"
#include "host/clipboard_relay.h"
#include "user/clipboard.h"

namespace {

using namespace w16::test;

// A desktop clipboard that answers at once, on any thread.
class FakeDesktop final : public w16::DesktopClipboard {
  public:
    std::optional<std::string> held;  // nullopt: the desktop does not answer
    std::optional<std::string> text() override { return held; }
    void set_text(std::string utf8) override { held = std::move(utf8); }
};

class ClipboardTest : public DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        if (HasFatalFailure()) return;
        desktop_ = std::make_shared<FakeDesktop>();
        {
            w16::Entry e;
            w16::set_desktop_clipboard(*session_, desktop_);
        }
        start();
        if (HasFatalFailure()) return;
        dlg_ = open_modeless(kAddMemo);
        edit_ = GetDlgItem(dlg_, IDC_MEMO_EDIT);
        ASSERT_TRUE(edit_);
    }
    // The edit box holding `text`, bytes [from, to) selected.
    void set(const std::string& text, WORD from, WORD to) {
        SetWindowText(edit_, text.c_str());
        SendMessage(edit_, EM_SETSEL, 0, MAKELPARAM(from, to));
    }
    std::string text() { return text_of(dlg_, IDC_MEMO_EDIT); }
    size_t text_length() { return static_cast<size_t>(SendMessage(edit_, WM_GETTEXTLENGTH, 0, 0)); }
    void chord(UINT modifier, UINT vk) {
        key(modifier, true);
        press(vk);
        key(modifier, false);
    }

    std::shared_ptr<FakeDesktop> desktop_;
    HWND dlg_;
    HWND edit_;
};

TEST_F(ClipboardTest, PasteTakesTheDesktopsTextInTheCodePageUpToItsFirstLineBreak) {
    const struct {
        std::string desktop;  // UTF-8, or not
        std::string pasted;   // CP932
    } cases[] = {
        {"plain", "plain"},
        {"\xe4\xbc\x9a\xe8\xad\xb0", "\x89\xef\x8b\x63"},  // kanji: two double-byte characters
        {"\xef\xbd\xb1", "\xb1"},                          // half-width katakana: one byte
        {"first\r\nsecond", "first"},
        {"one\ntwo", "one"},
        {"a\xff"
         "b\xc0\xaf"
         "c\xe3\x81",
         "abc"},                         // bytes that are not UTF-8 are dropped
        {std::string("x\0y", 3), "xy"},  // so is a NUL
        {"a\xf0\x9f\x98\x80"
         "b\xe2\x82\xac",
         "ab"},  // characters CP932 has not: an emoji, the euro sign
    };
    for (const auto& c : cases) {
        desktop_->held = c.desktop;
        set("<>", 1, 1);
        SendMessage(edit_, WM_PASTE, 0, 0);
        EXPECT_EQ(text(), "<" + c.pasted + ">") << ::testing::PrintToString(c.desktop);
    }
    // An empty desktop clipboard pastes nothing: the selection stays.
    desktop_->held = "";
    set("<sel>", 1, 4);
    SendMessage(edit_, WM_PASTE, 0, 0);
    EXPECT_EQ(text(), "<sel>");
    EXPECT_EQ(SendMessage(edit_, EM_GETSEL, 0, 0), MAKELRESULT(1, 4));
}

TEST_F(ClipboardTest, CopyAndCutHandTheSelectionToTheDesktopInUtf8) {
    // "a", kanji KAI GI, a byte pair CP932 names no character for, "b".
    set("a\x89\xef\x8b\x63\x85\x40"
        "b",
        1, 7);
    SendMessage(edit_, WM_COPY, 0, 0);
    EXPECT_EQ(desktop_->held, "\xe4\xbc\x9a\xe8\xad\xb0\xef\xbf\xbd");
    SendMessage(edit_, EM_SETSEL, 0, MAKELPARAM(0, 3));
    SendMessage(edit_, WM_CUT, 0, 0);
    EXPECT_EQ(desktop_->held, "a\xe4\xbc\x9a");
    EXPECT_EQ(text(),
              "\x8b\x63\x85\x40"
              "b");
    // The session keeps its own copy: pasted when the desktop does not answer.
    desktop_->held.reset();
    SendMessage(edit_, EM_SETSEL, 0, MAKELPARAM(0xFFFF, 0));
    SendMessage(edit_, WM_PASTE, 0, 0);
    EXPECT_EQ(text(),
              "a\x89\xef\x8b\x63\x85\x40"
              "b");
}

TEST_F(ClipboardTest, TheClipboardKeysGoThroughTheDesktop) {
    set("abc", 0, 1);
    chord(VK_CONTROL, 'C');
    EXPECT_EQ(desktop_->held, "a");
    SendMessage(edit_, EM_SETSEL, 0, MAKELPARAM(1, 2));
    chord(VK_CONTROL, VK_INSERT);
    EXPECT_EQ(desktop_->held, "b");
    chord(VK_SHIFT, VK_DELETE);  // cuts "b"
    EXPECT_EQ(text(), "ac");
    SendMessage(edit_, EM_SETSEL, 0, MAKELPARAM(0, 1));
    chord(VK_CONTROL, 'X');
    EXPECT_EQ(desktop_->held, "a");
    EXPECT_EQ(text(), "c");
    desktop_->held = "\xe3\x81\x82";  // hiragana A from another program
    chord(VK_CONTROL, 'V');
    EXPECT_EQ(text(),
              "\x82\xa0"
              "c");
    desktop_->held = "Z";
    chord(VK_SHIFT, VK_INSERT);
    EXPECT_EQ(text(), "\x82\xa0Zc");
}

TEST_F(ClipboardTest, HugeDesktopTextIsCutToWhatTheBoxTakes) {
    desktop_->held = std::string(3 << 20, 'x');
    set("", 0, 0);
    SendMessage(edit_, WM_PASTE, 0, 0);
    EXPECT_EQ(text_length(), 30000u);  // the default limit of a single-line edit control
    desktop_->held = "short\n" + std::string(3 << 20, 'y');
    set("", 0, 0);
    SendMessage(edit_, WM_PASTE, 0, 0);
    EXPECT_EQ(text(), "short");
    // A limit that falls inside a double-byte character keeps only whole characters.
    SendMessage(edit_, EM_LIMITTEXT, 5, 0);
    desktop_->held = "\xe4\xbc\x9a\xe8\xad\xb0\xe4\xbc\x9a";
    set("", 0, 0);
    SendMessage(edit_, WM_PASTE, 0, 0);
    EXPECT_EQ(text(), "\x89\xef\x8b\x63");
    // Megabytes of bytes that are no UTF-8 at all paste nothing.
    desktop_->held = std::string(2 << 20, '\xff');
    set("keep", 0, 4);
    SendMessage(edit_, WM_PASTE, 0, 0);
    EXPECT_EQ(text(), "keep");
}

// A display whose clipboard tells which thread used it.
class ClipboardDisplay final : public w16::display::Backend {
  public:
    std::string_view name() const override { return "clipboard"; }
    void present(const w16::display::PixelView&, std::span<const w16::display::Box>) override {}
    void show_cursor(const w16::display::Picture*, bool) override {}
    void warp_pointer(int, int) override {}
    void pump(std::vector<w16::display::Event>&, int) override {}
    void wake() override {}
    bool has_clipboard() const override { return true; }
    std::optional<std::string> clipboard_text() override {
        used_by = std::this_thread::get_id();
        return held;
    }
    void set_clipboard_text(std::string_view utf8) override {
        used_by = std::this_thread::get_id();
        held = std::string(utf8);
    }
    std::string held;
    std::thread::id used_by;
};

TEST_F(ClipboardTest, TheRelayServesTasksOnTheDisplaysThread) {
    ClipboardDisplay display;
    auto relay = std::make_shared<w16::ClipboardRelay>(*session_, display);  // this thread's
    {
        w16::Entry e;
        w16::set_desktop_clipboard(*session_, relay);
    }
    auto asked = [&] { return relay->pending(); };
    // A paste in the program's task waits, the session lock given up, until this thread
    // serves it.
    display.held = "from the desktop\nsecond line";
    set("", 0, 0);
    session_->post_message(edit_, WM_PASTE, 0, 0);
    ASSERT_FALSE(session_->wait_idle(std::chrono::seconds(30), asked));
    EXPECT_TRUE(relay->pending());
    relay->serve();
    ASSERT_TRUE(session_->wait_idle());
    EXPECT_EQ(text(), "from the desktop");
    EXPECT_EQ(display.used_by, std::this_thread::get_id());
    // A copy does not wait: it is handed over when this thread serves next.
    display.used_by = {};
    SendMessage(edit_, EM_SETSEL, 0, MAKELPARAM(5, 8));
    session_->post_message(edit_, WM_COPY, 0, 0);
    ASSERT_TRUE(session_->wait_idle());
    ASSERT_TRUE(relay->pending());
    relay->serve();
    EXPECT_EQ(display.held, "the");
    EXPECT_EQ(display.used_by, std::this_thread::get_id());
}

}  // namespace
