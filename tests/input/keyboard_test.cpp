// Focus, key messages, TranslateMessage and typed text.
#include <gtest/gtest.h>

#include "fake_windows.h"
#include "user/input.h"

namespace w16::test {
namespace {

// Two visible siblings under the desktop, with handles 2 and 3 from the fake's counter. Neither
// has the focus at first, so a test calls SetFocus itself, then take() where the logged
// WM_SETFOCUS would get in the way.
struct Keys : InputFixture {
    HWND edit, other;
    Keys() {
        edit = windows->add(HWND(1), {0, 0, 100, 20});
        other = windows->add(HWND(1), {0, 30, 100, 50});
    }
    // The messages posted to the focus window, with TranslateMessage applied to each as a
    // message loop would.
    std::vector<Record> pump() {
        std::vector<Record> out;
        // The log grows during this loop: TranslateMessage posts its character to the same log.
        // Reading size() afresh on each pass picks that character up too, behind whatever was
        // already queued. The loop ends because a WM_CHAR translates to nothing further.
        for (size_t i = 0; i < windows->log.size(); ++i) {
            // A copy, not a reference: the post made by TranslateMessage may reallocate the log.
            Record r = windows->log[i];
            out.push_back(r);
            // Sent records, such as focus changes, are kept in the result but never pass through a
            // message loop, so they are not translated.
            if (r.posted) {
                MSG m{r.hwnd, r.message, r.wp, r.lp, 0, {0, 0}};
                TranslateMessage(&m);
            }
        }
        windows->log.clear();
        return out;
    }
};

Record posted(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    return {h, m, wp, lp, true};
}

TEST(Focus, SetFocusTellsTheLoserThenTheWinner) {
    Keys k;
    EXPECT_EQ(SetFocus(k.edit), HWND());
    EXPECT_EQ(SetFocus(k.other), k.edit);
    EXPECT_EQ(SetFocus(k.other), k.other);  // no change, no messages
    EXPECT_EQ(GetFocus(), k.other);
    // The fake hands out handles from 2 upwards, so 999 is no window here.
    EXPECT_EQ(SetFocus(HWND(999)), HWND());  // a bad handle fails and changes nothing
    EXPECT_EQ(GetFocus(), k.other);
    EXPECT_EQ(SetFocus(HWND()), k.other);
    // The wParam names the other party: the window gaining the focus in WM_KILLFOCUS, the one
    // losing it in WM_SETFOCUS, and 0 when there is none. All four are sent, not posted.
    EXPECT_EQ(k.take(), (std::vector<Record>{
                            {k.edit, WM_SETFOCUS, 0, 0, false},
                            {k.edit, WM_KILLFOCUS, WPARAM(WORD(k.other)), 0, false},
                            {k.other, WM_SETFOCUS, WPARAM(WORD(k.edit)), 0, false},
                            {k.other, WM_KILLFOCUS, 0, 0, false},
                        }));
    SetFocus(k.edit);
    // The fake only erases the window and logs no message, so GetFocus must stop reporting a
    // handle that is no longer a window.
    k.windows->destroy(k.edit);
    EXPECT_EQ(GetFocus(), HWND());
}

TEST(Keyboard, KeysGoToTheFocusWindowAndTranslateToCharacters) {
    Keys k;
    SetFocus(k.edit);
    k.take();
    // Each key is handled (and translated) before the next one arrives, as the system delivers
    // input one message at a time.
    std::vector<Record> log;
    // Pumping after each event matters because a key message does not carry the Shift state. If
    // the whole sequence were delivered first, Shift would already be up when the second A came to
    // be translated.
    auto key = [&](UINT vk, bool down) {
        deliver_key(k.session, vk, down, 0);
        for (const auto& r : k.pump()) log.push_back(r);
    };
    key('A', true);
    key('A', false);
    key(VK_SHIFT, true);
    key('A', true);
    key('A', true);  // held: a repeat
    key('A', false);
    key(VK_SHIFT, false);
    key(VK_LEFT, true);  // no character
    // Bit 31 marks a release, bit 30 says the key was down before, and the low word is a repeat
    // count of 1. The release of A is thus 0xC01E0001.
    constexpr LPARAM up = (LPARAM(1) << 31) | (LPARAM(1) << 30) | 1;
    // A held key sets bit 30 alone and keeps the count at 1, one message for each repeat:
    // 0x401E0001 for A.
    constexpr LPARAM repeat = (LPARAM(1) << 30) | 1;
    // The scan codes in bits 16-23: A, left Shift, and the grey Left arrow, an extended key.
    constexpr LPARAM a = LPARAM(0x1E) << 16, shift = LPARAM(0x2A) << 16;
    // Bit 24 is the extended-key flag, so the press of Left is 0x014B0001.
    constexpr LPARAM left = (LPARAM(0x4B) << 16) | (LPARAM(1) << 24);
    // WM_KEYDOWN has 'A' in both cases, since it carries the key; only WM_CHAR tells 'a' from 'A'.
    // The character repeats the lParam of its key message.
    EXPECT_EQ(log, (std::vector<Record>{
                       posted(k.edit, WM_KEYDOWN, 'A', a | 1),
                       posted(k.edit, WM_CHAR, 'a', a | 1),
                       posted(k.edit, WM_KEYUP, 'A', a | up),
                       posted(k.edit, WM_KEYDOWN, VK_SHIFT, shift | 1),
                       posted(k.edit, WM_KEYDOWN, 'A', a | 1),
                       posted(k.edit, WM_CHAR, 'A', a | 1),
                       posted(k.edit, WM_KEYDOWN, 'A', a | repeat),
                       posted(k.edit, WM_CHAR, 'A', a | repeat),
                       posted(k.edit, WM_KEYUP, 'A', a | up),
                       posted(k.edit, WM_KEYUP, VK_SHIFT, shift | up),
                       posted(k.edit, WM_KEYDOWN, VK_LEFT, left | 1),
                   }));
}

TEST(Keyboard, CharactersByKeyAndModifiers) {
    struct Case {
        UINT vk;
        bool shift, ctrl;
        int ch;  // 0: none
    } cases[] = {
        {'Q', false, false, 'q'},      {'Q', true, false, 'Q'},      {'C', false, true, 3},
        {'1', true, false, '!'},       {'7', false, false, '7'},     {VK_SPACE, false, false, ' '},
        {VK_RETURN, false, false, 13}, {VK_BACK, false, false, 8},   {VK_TAB, false, false, 9},
        {VK_ESCAPE, false, false, 27}, {VK_DELETE, false, false, 0}, {VK_F5, false, false, 0},
    };
    for (const auto& c : cases) {
        // A new session for each case, so that a held Shift or Ctrl does not leak into the next
        // one.
        Keys k;
        SetFocus(k.edit);
        hold_key(k.session, VK_SHIFT, c.shift);
        hold_key(k.session, VK_CONTROL, c.ctrl);
        k.take();
        // Built by hand with no scan code: the character has to come from the virtual key and the
        // held modifiers. The lParam of 1 must reach WM_CHAR unchanged.
        MSG m{k.edit, WM_KEYDOWN, WPARAM(c.vk), 1, 0, {0, 0}};
        EXPECT_EQ(TranslateMessage(&m), c.ch ? TRUE : FALSE) << c.vk;
        auto log = k.take();
        if (c.ch) {
            ASSERT_EQ(log.size(), 1u);
            EXPECT_EQ(log[0], posted(k.edit, WM_CHAR, WPARAM(c.ch), 1)) << c.vk;
        } else {
            EXPECT_TRUE(log.empty());
        }
    }
}

TEST(Keyboard, AltMakesSystemKeysAndSystemCharacters) {
    Keys k;
    SetFocus(k.edit);
    k.take();
    std::vector<Record> log;
    for (auto [vk, down] :
         {std::pair{VK_MENU, true}, {'X', true}, {'X', false}, {VK_MENU, false}}) {
        deliver_key(k.session, vk, down, 0);
        for (const auto& r : k.pump()) log.push_back(r);
    }
    // Bit 29 is set while Alt is down.
    constexpr LPARAM alt = LPARAM(1) << 29;
    constexpr LPARAM up = (LPARAM(1) << 31) | (LPARAM(1) << 30);
    constexpr LPARAM menu = LPARAM(0x38) << 16, x = LPARAM(0x2D) << 16;
    // Releasing Alt still gives WM_SYSKEYUP, but without bit 29, as Alt is up by then: 0xC0380001,
    // against 0xE02D0001 for the release of X.
    EXPECT_EQ(log, (std::vector<Record>{
                       posted(k.edit, WM_SYSKEYDOWN, VK_MENU, menu | alt | 1),
                       posted(k.edit, WM_SYSKEYDOWN, 'X', x | alt | 1),
                       posted(k.edit, WM_SYSCHAR, 'x', x | alt | 1),
                       posted(k.edit, WM_SYSKEYUP, 'X', x | alt | up | 1),
                       posted(k.edit, WM_SYSKEYUP, VK_MENU, menu | up | 1),
                   }));
    // GetKeyState is negative while a key is down.
    EXPECT_GE(GetKeyState(VK_MENU), 0);
}

TEST(Keyboard, KeyMessagesCarryTheScanCodeAndTheExtendedBit) {
    struct Case {
        UINT vk;
        LPARAM scan;  // bits 16-23
        bool extended;
    } cases[] = {
        {VK_ESCAPE, 0x01, false}, {'1', 0x02, false},      {'0', 0x0B, false},
        {'Q', 0x10, false},       {'M', 0x32, false},      {'Z', 0x2C, false},
        {VK_RETURN, 0x1C, false}, {VK_SPACE, 0x39, false}, {VK_F1, 0x3B, false},
        {VK_F10, 0x44, false},    {VK_F12, 0x58, false},   {VK_NUMPAD0 + 7, 0x47, false},
        {VK_HOME, 0x47, true},    {VK_DELETE, 0x53, true}, {VK_NEXT, 0x51, true},
        {VK_DOWN, 0x50, true},    {VK_DIVIDE, 0x35, true}, {0xBA, 0x27, false},
    };
    for (const auto& c : cases) {
        Keys k;
        SetFocus(k.edit);
        k.take();
        deliver_key(k.session, c.vk, true, 0);
        deliver_key(k.session, c.vk, false, 0);
        // take(), not pump(): translating would add a WM_CHAR for keys such as Q and break the
        // count of two.
        auto log = k.take();
        ASSERT_EQ(log.size(), 2u) << c.vk;
        for (const Record& r : log) {
            EXPECT_EQ((r.lp >> 16) & 0xFF, c.scan) << "key " << c.vk << " message " << r.message;
            // Home and numpad 7 share scan code 0x47, so this bit alone tells them apart.
            EXPECT_EQ((r.lp >> 24) & 1, c.extended ? 1 : 0) << "key " << c.vk;
        }
    }
}

TEST(Keyboard, AKeyWhoseTextComesSeparatelyMakesNoSecondCharacter) {
    Keys k;
    SetFocus(k.edit);
    k.take();
    deliver_key(k.session, 'A', true, 0, /*text_follows=*/true);
    deliver_text(k.session, "a", 0);
    deliver_key(k.session, 'A', false, 0);
    // Translation happens only now, with the text's own WM_CHAR already queued, so
    // TranslateMessage must add none for the key press.
    auto log = k.pump();
    int chars = 0;
    for (const auto& r : log) chars += r.message == WM_CHAR;
    EXPECT_EQ(chars, 1);
}

TEST(Keyboard, TypedTextArrivesAsCodePageBytesLeadByteFirst) {
    Keys k;
    SetFocus(k.edit);
    k.take();
    // "Aあ漢€ｱ": the euro sign has no place in code page 932 and is dropped; the half-width
    // katakana is one byte.
    EXPECT_EQ(deliver_text(k.session, "A\xE3\x81\x82\xE6\xBC\xA2\xE2\x82\xAC\xEF\xBD\xB1", 0), 1);
    std::vector<WPARAM> bytes;
    for (const auto& r : k.take()) {
        EXPECT_EQ(r.message, WM_CHAR);
        EXPECT_EQ(r.hwnd, k.edit);
        bytes.push_back(r.wp);
    }
    EXPECT_EQ(bytes, (std::vector<WPARAM>{'A', 0x82, 0xA0, 0x8A, 0xBF, 0xB1}));
    // Broken UTF-8 is dropped byte by byte, the rest still arrives; nothing without focus.
    EXPECT_EQ(deliver_text(k.session,
                           "\xE3\x81"
                           "b\xFF",
                           0),
              3);
    EXPECT_EQ(k.take().size(), 1u);
    SetFocus(HWND());
    // Drops the WM_KILLFOCUS, so the empty log below speaks for the text and the key alone.
    k.take();
    deliver_text(k.session, "abc", 0);
    deliver_key(k.session, 'A', true, 0);
    EXPECT_TRUE(k.take().empty());
}

TEST(Keyboard, KeyNames) {
    struct Case {
        const char* name;
        UINT vk;
        bool shifted;
    } cases[] = {{"Return", VK_RETURN, false},
                 {"BackSpace", VK_BACK, false},
                 {"F1", VK_F1, false},
                 {"F12", VK_F12, false},
                 {"F13", 0, false},
                 {"a", 'A', false},
                 {"A", 'A', true},
                 {"space", VK_SPACE, false},
                 {"Delete", VK_DELETE, false},
                 {"Bogus", 0, false},
                 {"", 0, false}};
    for (const auto& c : cases) {
        // Starts as true so that a call which leaves the flag unwritten fails, for unknown names
        // too.
        bool shifted = true;
        EXPECT_EQ(vkey_from_name(c.name, &shifted), c.vk) << c.name;
        EXPECT_EQ(shifted, c.shifted) << c.name;
    }
}

}  // namespace
}  // namespace w16::test
