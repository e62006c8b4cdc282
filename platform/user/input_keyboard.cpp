// The keyboard: key messages to the focus window, the key state, TranslateMessage, and typed
// text in the session's code page.
#include <array>
#include <cstring>
#include <string>

#include "core/session.h"
#include "core/tasks.h"
#include "kernel/code_page.h"
#include "kernel/state.h"
#include "user/input.h"
#include "user/input_state.h"
#include "w16/constants.h"
#include "w16/input.h"

namespace w16 {

namespace {

// lParam of a key message: repeat count, scan code, extended key, context (Alt held), previous
// state, transition. Bit 25 is reserved by Windows; here it marks a key whose character comes as
// typed text, so that TranslateMessage makes no second one.
constexpr LPARAM kAltHeld = LPARAM(1) << 29;
constexpr LPARAM kWasDown = LPARAM(1) << 30;
constexpr LPARAM kGoingUp = LPARAM(1) << 31;
constexpr LPARAM kTextFollows = LPARAM(1) << 25;

constexpr LPARAM kExtended = LPARAM(1) << 24;

// The scan code a key of the standard 101/102-key keyboard sends (its make code, as the keyboard
// driver puts it in bits 16-23), with kExtended for the keys of the extended set: the grey
// cursor and editing keys and the keypad's divide. 0 for a key it does not know.
LPARAM scan_bits(UINT vk) {
    static constexpr unsigned char kLetters[] = {
        0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,  // A-M
        0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,  // N-Z
    };
    static constexpr unsigned char kKeypad[] = {0x52, 0x4F, 0x50, 0x51, 0x4B,
                                                0x4C, 0x4D, 0x47, 0x48, 0x49};
    struct Key {
        UINT vk;
        unsigned char code;
        bool extended;
    };
    static constexpr Key kOthers[] = {
        {'0', 0x0B, false},         {VK_ESCAPE, 0x01, false},  {VK_BACK, 0x0E, false},
        {VK_TAB, 0x0F, false},      {VK_RETURN, 0x1C, false},  {VK_CONTROL, 0x1D, false},
        {VK_SHIFT, 0x2A, false},    {VK_MENU, 0x38, false},    {VK_SPACE, 0x39, false},
        {VK_CAPITAL, 0x3A, false},  {VK_NUMLOCK, 0x45, false}, {VK_MULTIPLY, 0x37, false},
        {VK_SUBTRACT, 0x4A, false}, {VK_ADD, 0x4E, false},     {VK_DECIMAL, 0x53, false},
        {VK_CLEAR, 0x4C, false},    {VK_F11, 0x57, false},     {VK_F12, 0x58, false},
        {0xBA, 0x27, false},  // ;
        {0xBB, 0x0D, false},  // =
        {0xBC, 0x33, false},  // ,
        {0xBD, 0x0C, false},  // -
        {0xBE, 0x34, false},  // .
        {0xBF, 0x35, false},  // /
        {0xC0, 0x29, false},  // `
        {0xDB, 0x1A, false},  // [
        {0xDC, 0x2B, false},  // backslash
        {0xDD, 0x1B, false},  // ]
        {0xDE, 0x28, false},  // '
        {VK_DIVIDE, 0x35, true},    {VK_INSERT, 0x52, true},   {VK_DELETE, 0x53, true},
        {VK_HOME, 0x47, true},      {VK_END, 0x4F, true},      {VK_PRIOR, 0x49, true},
        {VK_NEXT, 0x51, true},      {VK_LEFT, 0x4B, true},     {VK_UP, 0x48, true},
        {VK_RIGHT, 0x4D, true},     {VK_DOWN, 0x50, true},
    };
    auto plain = [](unsigned code) { return static_cast<LPARAM>(code) << 16; };
    if (vk >= 'A' && vk <= 'Z') return plain(kLetters[vk - 'A']);
    if (vk >= '1' && vk <= '9') return plain(0x02 + (vk - '1'));
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return plain(kKeypad[vk - VK_NUMPAD0]);
    if (vk >= VK_F1 && vk <= VK_F10) return plain(0x3B + (vk - VK_F1));
    for (const Key& k : kOthers) {
        if (k.vk == vk) return plain(k.code) | (k.extended ? kExtended : 0);
    }
    return 0;
}

bool down(const std::array<std::uint8_t, 256>& keys, UINT vk) {
    return keys[vk & 0xFF] & 0x80;
}

void post_to_focus(InputState& in, UINT message, WPARAM wp, LPARAM lp, DWORD time) {
    WindowSystem& ws = in.windows();
    if (in.focus && !ws.is_window(in.focus)) in.focus = HWND();
    // With no focus, keys go to the window that holds the mouse: an open popup menu takes the
    // keyboard that way even when its program has no window with the focus (the memo program's
    // buttons never take it).
    HWND target = in.focus;
    if (!target && in.capture && ws.is_window(in.capture)) target = in.capture;
    if (!target) return;
    MSG msg{};
    msg.hwnd = target;
    msg.message = message;
    msg.wParam = wp;
    msg.lParam = lp;
    msg.time = time;
    msg.pt = in.cursor_pos;
    ws.post(msg);
}

// The character a key makes with the shift, control and caps-lock state of `keys`; 0 for none.
int key_char(UINT vk, const std::array<std::uint8_t, 256>& keys) {
    bool shift = down(keys, VK_SHIFT);
    bool ctrl = down(keys, VK_CONTROL);
    bool caps = keys[VK_CAPITAL] & 0x01;
    if (vk >= 'A' && vk <= 'Z') {
        if (ctrl) return static_cast<int>(vk - 'A' + 1);
        return (shift != caps) ? static_cast<int>(vk) : static_cast<int>(vk - 'A' + 'a');
    }
    if (vk >= '0' && vk <= '9') {
        if (ctrl) return 0;
        static constexpr char kShifted[] = ")!@#$%^&*(";
        return shift ? kShifted[vk - '0'] : static_cast<int>(vk);
    }
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return static_cast<int>('0' + vk - VK_NUMPAD0);
    switch (vk) {
        case VK_SPACE:
            return ' ';
        case VK_RETURN:
            return ctrl ? '\n' : '\r';
        case VK_BACK:
            return 8;
        case VK_TAB:
            return ctrl ? 0 : 9;
        case VK_ESCAPE:
            return 0x1B;
        case VK_MULTIPLY:
            return '*';
        case VK_ADD:
            return '+';
        case VK_SUBTRACT:
            return '-';
        case VK_DECIMAL:
            return '.';
        case VK_DIVIDE:
            return '/';
        default:
            return 0;
    }
}

}  // namespace

void deliver_key(Session& session, UINT vkey, bool is_down, DWORD time, bool text_follows) {
    InputState& in = input_state(session);
    SessionBinding bind(session);
    UINT vk = vkey & 0xFF;
    bool was_down = down(in.async_keys, vk);
    std::uint8_t& async = in.async_keys[vk];
    if (is_down) {
        if (!was_down) async ^= 0x01;  // the toggle flips at each new press
        async |= 0x80;
    } else {
        async &= static_cast<std::uint8_t>(~0x80);
    }
    in.keys[vk] = async;

    bool alt = down(in.keys, VK_MENU);
    // With Alt held, and for Alt and F10 themselves, keys are system keys (menus, shortcuts).
    bool sys = alt || vk == VK_MENU || vk == VK_F10;
    LPARAM lp = 1 | scan_bits(vk);
    if (alt) lp |= kAltHeld;
    if (was_down) lp |= kWasDown;
    if (!is_down) lp |= kGoingUp | kWasDown;
    if (text_follows) lp |= kTextFollows;
    UINT message = is_down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    post_to_focus(in, message, static_cast<WPARAM>(vk), lp, time);
}

int deliver_text(Session& session, std::string_view utf8, DWORD time) {
    InputState& in = input_state(session);
    SessionBinding bind(session);
    int dropped = 0;
    std::string bytes = session.kernel().code_page->from_utf8(utf8, &dropped);
    for (unsigned char b : bytes) post_to_focus(in, WM_CHAR, static_cast<WPARAM>(b), 1, time);
    return dropped;
}

void hold_key(Session& session, UINT vkey, bool is_down) {
    InputState& in = input_state(session);
    UINT vk = vkey & 0xFF;
    if (((in.async_keys[vk] & 0x80) != 0) == is_down) return;  // as it is: the toggle bit stays
    if (is_down) {
        in.async_keys[vk] |= 0x80;
    } else {
        in.async_keys[vk] &= static_cast<std::uint8_t>(~0x80);
    }
    in.keys[vk] = in.async_keys[vk];
}

UINT vkey_from_name(std::string_view name, bool* shifted) {
    if (shifted) *shifted = false;
    if (name.size() == 1) {
        char c = name[0];
        if (c >= 'a' && c <= 'z') return static_cast<UINT>(c - 'a' + 'A');
        if (c >= 'A' && c <= 'Z') {
            if (shifted) *shifted = true;
            return static_cast<UINT>(c);
        }
        if (c >= '0' && c <= '9') return static_cast<UINT>(c);
    }
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
        int n = 0;
        for (char c : name.substr(1)) {
            if (c < '0' || c > '9') return 0;
            n = n * 10 + (c - '0');
        }
        return n >= 1 && n <= 12 ? static_cast<UINT>(VK_F1 + n - 1) : 0;
    }
    static constexpr struct {
        const char* name;
        UINT vk;
    } kNames[] = {
        {"Return", VK_RETURN},     {"KP_Enter", VK_RETURN}, {"Escape", VK_ESCAPE},
        {"Tab", VK_TAB},           {"BackSpace", VK_BACK},  {"Delete", VK_DELETE},
        {"Insert", VK_INSERT},     {"Home", VK_HOME},       {"End", VK_END},
        {"Left", VK_LEFT},         {"Right", VK_RIGHT},     {"Up", VK_UP},
        {"Down", VK_DOWN},         {"Prior", VK_PRIOR},     {"Page_Up", VK_PRIOR},
        {"Next", VK_NEXT},         {"Page_Down", VK_NEXT},  {"space", VK_SPACE},
        {"Shift_L", VK_SHIFT},     {"Shift_R", VK_SHIFT},   {"Control_L", VK_CONTROL},
        {"Control_R", VK_CONTROL}, {"Alt_L", VK_MENU},      {"Alt_R", VK_MENU},
    };
    for (const auto& k : kNames)
        if (name == k.name) return k.vk;
    return 0;
}

BOOL translate_key(const MSG* msg) {
    Entry entry;
    Session* s = entry ? &entry.session() : nullptr;
    if (!s || !msg) return FALSE;
    if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return FALSE;
    if (msg->lParam & kTextFollows) return FALSE;
    InputState& in = input_state(*s);
    int ch = key_char(msg->wParam, in.keys);
    if (ch == 0) return FALSE;
    MSG out = *msg;
    out.message = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    out.wParam = static_cast<WPARAM>(ch);
    return in.windows().post(out) ? TRUE : FALSE;
}

}  // namespace w16

INT GetKeyState(INT vkey) {
    w16::Entry entry;
    w16::Session* s = entry ? &entry.session() : nullptr;
    if (!s) return 0;
    std::uint8_t k = w16::input_state(*s).keys[static_cast<UINT>(vkey) & 0xFF];
    return static_cast<INT>(((k & 0x80) ? 0x8000 : 0) | (k & 0x01));
}

INT GetAsyncKeyState(INT vkey) {
    w16::Entry entry;
    w16::Session* s = entry ? &entry.session() : nullptr;
    if (!s) return 0;
    std::uint8_t k = w16::input_state(*s).async_keys[static_cast<UINT>(vkey) & 0xFF];
    return static_cast<INT>((k & 0x80) ? 0x8000 : 0);
}
