/*
 * Carries out the commands of a control script on a running session. make_control_handler wraps a
 * Commands object, which picks a method by the first word; the method checks its words, calls the
 * SessionHost and packs the outcome into a Reply, as lines of text or, for a screenshot, as a
 * payload. Mouse, key and text input goes through step, which waits for the session to be idle
 * before the next event, so a script sees settled results. Messages sent to a window first pass
 * message_takes_integers, because a script can supply numbers but no memory for a pointer to refer
 * to.
 */
#include "host/control_commands.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "user/controls.h"
#include "user/input.h"
#include "w16/constants.h"

namespace w16 {

namespace {

using control::Reply;
using Words = std::vector<std::string>;

// A number in decimal (a leading '-' allowed) or 0x hex, within [lo, hi].
std::optional<long long> integer(std::string_view s, long long lo, long long hi) {
    // The sign is taken off first, so "-0x10" is read as minus 16. from_chars takes no minus for
    // an unsigned type, so a second one, as in "--5", fails.
    bool neg = false;
    if (!s.empty() && s[0] == '-') {
        neg = true;
        s.remove_prefix(1);
    }
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty()) return std::nullopt;
    unsigned long long v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    // The cap of 2^40 keeps the conversion to signed and the negation from overflowing, and is
    // wider than the ranges asked for in this file.
    if (ec != std::errc() || end != s.data() + s.size() || v > (1ull << 40)) return std::nullopt;
    long long r = neg ? -static_cast<long long>(v) : static_cast<long long>(v);
    if (r < lo || r > hi) return std::nullopt;
    return r;
}

struct Flags {
    bool right = false, dbl = false, shift = false, ctrl = false, alt = false;
};

// Splits the words after the command into positional ones and the flags it allows.
std::optional<Words> split_flags(const Words& w, std::string_view allowed, Flags* f,
                                 std::string* error) {
    Words pos;
    for (size_t i = 1; i < w.size(); ++i) {
        const std::string& a = w[i];
        // Two dashes mark a flag, so a negative coordinate such as "-5" stays positional.
        if (a.starts_with("--")) {
            std::string name = a.substr(2);
            // find matches parts of words too, so "--igh" gets past it where "right" is allowed;
            // the full comparisons below then refuse it. A new flag needs its name in the
            // command's allowed string and a branch here.
            bool ok = allowed.find(name) != std::string_view::npos && !name.empty();
            if (ok && name == "right")
                f->right = true;
            else if (ok && name == "double")
                f->dbl = true;
            else if (ok && name == "shift")
                f->shift = true;
            else if (ok && name == "ctrl")
                f->ctrl = true;
            else if (ok && name == "alt")
                f->alt = true;
            else {
                *error = w[0] + ": unknown option '" + a + "'";
                return std::nullopt;
            }
        } else {
            pos.push_back(a);
        }
    }
    return pos;
}

std::string join(const Words& w, size_t from) {
    std::string out;
    for (size_t i = from; i < w.size(); ++i) {
        if (i > from) out += ' ';
        out += w[i];
    }
    return out;
}

}  // namespace

// "1024x768-1024+0" has its 'x' at index 4 and its signs at 8 and 13, which gives 1024, 768, -1024
// and 0, and so the edges left -1024, top 0, right 0 and bottom 768. Text of another form gives
// nothing. The primary mark is left false for the caller to set.
std::optional<MonitorPlace> parse_monitor(std::string_view text) {
    // WIDTHxHEIGHT, then two signed coordinates, each with its own sign.
    auto x = text.find('x');
    if (x == std::string_view::npos) return std::nullopt;
    auto sign = text.find_first_of("+-", x);
    if (sign == std::string_view::npos) return std::nullopt;
    auto sign2 = text.find_first_of("+-", sign + 1);
    if (sign2 == std::string_view::npos) return std::nullopt;
    auto num = [](std::string_view t, bool signed_) -> std::optional<int> {
        bool negative = false;
        if (signed_) {
            if (t.empty()) return std::nullopt;
            negative = t[0] == '-';
            t.remove_prefix(1);
        }
        // With five digits at most the value cannot overflow an int. A sign too many, as in
        // "+0+0+0", fails in the digit loop.
        if (t.empty() || t.size() > 5) return std::nullopt;
        int v = 0;
        for (char c : t) {
            if (c < '0' || c > '9') return std::nullopt;
            v = v * 10 + (c - '0');
        }
        return negative ? -v : v;
    };
    auto w = num(text.substr(0, x), false), h = num(text.substr(x + 1, sign - x - 1), false);
    auto left = num(text.substr(sign, sign2 - sign), true), top = num(text.substr(sign2), true);
    if (!w || !h || !left || !top) return std::nullopt;
    return MonitorPlace{*left, *top, *left + *w, *top + *h, false};
}

// The sign is printed apart from the absolute value, so zero shows as "+0" and the result has the
// form parse_monitor reads, except for the " primary" suffix.
std::string monitor_text(const MonitorPlace& m) {
    char line[64];
    std::snprintf(line, sizeof line, "%dx%d%c%d%c%d%s", m.right - m.left, m.bottom - m.top,
                  m.left < 0 ? '-' : '+', std::abs(m.left), m.top < 0 ? '-' : '+', std::abs(m.top),
                  m.primary ? " primary" : "");
    return line;
}

namespace {

// Runs one command per call and keeps nothing between calls but a reference to the host, which
// must outlive it. The word list must hold at least the command name.
class Commands {
  public:
    explicit Commands(SessionHost& host) : host_(host) {}

    Reply operator()(const Words& w) {
        const std::string& cmd = w[0];
        if (cmd == "windows") return windows(w);
        if (cmd == "exec") return exec(w);
        if (cmd == "move" || cmd == "down" || cmd == "up" || cmd == "click") return mouse(w);
        if (cmd == "key") return key(w);
        if (cmd == "type") return type(w);
        if (cmd == "send") return send(w);
        if (cmd == "date") return date(w);
        if (cmd == "monitors") return monitors(w);
        if (cmd == "advance") return advance(w);
        if (cmd == "screenshot") return screenshot(w);
        if (cmd == "idle") return idle(w);
        if (cmd == "end") return end(w);
        return Reply::failure("unknown command '" + cmd + "'");
    }

  private:
    // r is filled before the wait, so its lines report the command's own result and not what the
    // session did afterwards.
    Reply idle_reply(Reply r = {}) {
        host_.wait_idle();
        return r;
    }

    static Reply usage(std::string_view text) {
        return Reply::failure("usage: " + std::string(text));
    }

    Reply windows(const Words& w) {
        if (w.size() != 1) return usage("windows");
        // The wait comes before the list is read, so windows that earlier work is still opening or
        // closing are settled in the answer.
        host_.wait_idle();
        Reply r;
        r.lines = host_.window_lines();
        return r;
    }

    Reply exec(const Words& w) {
        if (w.size() < 2) return usage("exec CMDLINE");
        UINT result = host_.exec(join(w, 1));
        Reply r;
        r.lines.push_back(std::to_string(result));
        return idle_reply(std::move(r));
    }

    // One input step: delivered as the system, then the session runs until it is idle, so the
    // next step sees what this one did.
    void step(const std::function<void(Session&, DWORD)>& fn) {
        DWORD now = host_.now_ms();
        host_.with_session([&](Session& s) { fn(s, now); });
        host_.wait_idle();
    }

    Reply mouse(const Words& w) {
        const std::string& cmd = w[0];
        Flags f;
        std::string err;
        std::string_view allowed = cmd == "click"  ? "right double shift"
                                   : cmd == "move" ? "shift"
                                                   : "right shift";
        auto pos = split_flags(w, allowed, &f, &err);
        if (!pos) return Reply::failure(err);
        if (pos->size() != 2) return usage(cmd + " X Y");
        // The edges are asked for on each command, as `monitors` can change them. Right and bottom
        // are exclusive: a screen from 0 to 1024 takes x from 0 to 1023.
        const MonitorPlace screen = host_.screen_place();
        auto x = integer((*pos)[0], screen.left, screen.right - 1);
        auto y = integer((*pos)[1], screen.top, screen.bottom - 1);
        if (!x || !y)
            return Reply::failure(
                cmd + ": the point must be on the screen (" + std::to_string(screen.left) + "..." +
                std::to_string(screen.right - 1) + ", " + std::to_string(screen.top) + "..." +
                std::to_string(screen.bottom - 1) + ")");
        POINT pt{static_cast<INT>(*x), static_cast<INT>(*y)};
        MouseButton b = f.right ? MouseButton::right : MouseButton::left;
        // The refusals are all above this line, so no error return leaves Shift held; the release
        // follows after the last step.
        if (f.shift) host_.with_session([](Session& s) { hold_key(s, VK_SHIFT, true); });
        if (cmd == "move") {
            step([&](Session& s, DWORD t) { deliver_mouse_move(s, pt, t); });
        } else if (cmd == "down" || cmd == "up") {
            step([&](Session& s, DWORD t) { deliver_mouse_button(s, b, cmd == "down", pt, t); });
        } else {
            // A scripted click is a press of its own; --double makes the second press a double
            // click whatever the clock says.
            step([&](Session& s, DWORD t) {
                deliver_mouse_button(s, b, true, pt, t, ClickPairing::never);
            });
            step([&](Session& s, DWORD t) { deliver_mouse_button(s, b, false, pt, t); });
            if (f.dbl) {
                step([&](Session& s, DWORD t) {
                    deliver_mouse_button(s, b, true, pt, t, ClickPairing::always);
                });
                step([&](Session& s, DWORD t) { deliver_mouse_button(s, b, false, pt, t); });
            }
            host_.with_session([](Session& s) { forget_last_press(s); });
        }
        if (f.shift) host_.with_session([](Session& s) { hold_key(s, VK_SHIFT, false); });
        return idle_reply();
    }

    Reply key(const Words& w) {
        Flags f;
        std::string err;
        auto pos = split_flags(w, "shift ctrl alt", &f, &err);
        if (!pos) return Reply::failure(err);
        if (pos->size() != 1) return usage("key NAME [--shift] [--ctrl] [--alt]");
        bool shifted = false;
        // Zero means an unknown name. shifted reports that the name itself calls for Shift; it is
        // merged with the flag, so Shift goes down once even if both ask for it.
        UINT vk = vkey_from_name((*pos)[0], &shifted);
        if (!vk) return Reply::failure("key: unknown key name '" + (*pos)[0] + "'");
        f.shift |= shifted;
        std::vector<UINT> mods;
        if (f.shift) mods.push_back(VK_SHIFT);
        if (f.ctrl) mods.push_back(VK_CONTROL);
        if (f.alt) mods.push_back(VK_MENU);
        // With --ctrl and --alt the order is Ctrl down, Alt down, key down, key up, Alt up, Ctrl
        // up. Each is a step with its own wait, so the session has settled after a modifier before
        // the key arrives.
        for (UINT m : mods) step([&](Session& s, DWORD t) { deliver_key(s, m, true, t); });
        step([&](Session& s, DWORD t) { deliver_key(s, vk, true, t); });
        step([&](Session& s, DWORD t) { deliver_key(s, vk, false, t); });
        for (auto it = mods.rbegin(); it != mods.rend(); ++it)
            step([&](Session& s, DWORD t) { deliver_key(s, *it, false, t); });
        return idle_reply();
    }

    Reply type(const Words& w) {
        if (w.size() < 2) return usage("type TEXT");
        // Flags are not split off here, so a word such as "--shift" is typed as text. Separate
        // words are joined by one space and delivered in a single step.
        std::string text = join(w, 1);
        step([&](Session& s, DWORD t) { deliver_text(s, text, t); });
        return idle_reply();
    }

    Reply send(const Words& w) {
        if (w.size() != 5) return usage("send WINDOW|desktop MSG WPARAM LPARAM");
        HWND hwnd;
        if (w[1] == "desktop") {
            hwnd = host_.desktop();
        } else {
            auto h = integer(w[1], 1, 0xFFFF);
            if (!h) return Reply::failure("send: bad window handle '" + w[1] + "'");
            hwnd = HWND(static_cast<WORD>(*h));
            if (!host_.is_window(hwnd)) return Reply::failure("send: no window " + w[1]);
        }
        auto msg = integer(w[2], 0, 0xFFFF);
        // Signed and unsigned spellings both fit: -1 and 0xFFFF end up as the same 16 bits through
        // the mask at the call. LPARAM works the same way with 32 bits.
        auto wp = integer(w[3], -0x8000, 0xFFFF);
        auto lp = integer(w[4], -0x80000000ll, 0xFFFFFFFFll);
        if (!msg) return Reply::failure("send: bad message '" + w[2] + "'");
        if (!wp) return Reply::failure("send: WPARAM is 16 bits: '" + w[3] + "'");
        if (!lp) return Reply::failure("send: LPARAM is 32 bits: '" + w[4] + "'");
        UINT m = static_cast<UINT>(*msg);
        // The class matters for messages from WM_USER on, where one number can mean different
        // things to different controls.
        std::string cls = host_.system_class(hwnd);
        if (!message_takes_integers(m, cls)) {
            char buf[160];
            std::snprintf(buf, sizeof buf,
                          "send: message 0x%04X%s%s carries a pointer or a structure; refused", m,
                          m >= WM_USER ? " of class " : "", m >= WM_USER ? cls.c_str() : "");
            return Reply::failure(buf);
        }
        // LPARAM holds the 32 bits a Windows 3.1 program sees, sign-extended as a LONG.
        LPARAM l = static_cast<LPARAM>(static_cast<LONG>(static_cast<DWORD>(*lp & 0xFFFFFFFF)));
        std::optional<LRESULT> result = host_.send(hwnd, m, static_cast<WPARAM>(*wp & 0xFFFF), l);
        Reply r;
        // A receiver in a modal loop waits for input: the script is told, and can give it.
        r.lines.push_back(result ? std::to_string(static_cast<LONG>(*result)) : "modal");
        return idle_reply(std::move(r));
    }

    Reply date(const Words& w) {
        if (w.size() != 2) return usage("date YYYY-MM-DD");
        if (!host_.set_date(w[1]))
            return Reply::failure("date: not a date YYYY-MM-DD: '" + w[1] + "'");
        return idle_reply();
    }

    // Without arguments: the monitors, one a line. With them: the new list, the first one the
    // primary monitor; the programs get WM_DISPLAYCHANGE.
    Reply monitors(const Words& w) {
        if (w.size() > 1) {
            std::vector<MonitorPlace> list;
            for (size_t i = 1; i < w.size(); ++i) {
                auto m = parse_monitor(w[i]);
                if (!m) return Reply::failure("monitors: not WIDTHxHEIGHT+X+Y: '" + w[i] + "'");
                m->primary = i == 1;
                list.push_back(*m);
            }
            // The words have all been parsed by now, so a malformed one leaves the monitors as
            // they were. The host returns its reason for a refusal, or an empty string when it
            // took the list.
            std::string fault = host_.set_monitors(list);
            if (!fault.empty()) return Reply::failure("monitors: " + fault);
            host_.wait_idle();
        }
        Reply r;
        for (const MonitorPlace& m : host_.monitors()) r.lines.push_back(monitor_text(m));
        return r;
    }

    Reply advance(const Words& w) {
        if (w.size() != 2) return usage("advance MS");
        if (!host_.has_virtual_clock())
            return Reply::failure(
                "advance: the session runs on the real clock (w16 run --clock virtual)");
        // The largest step, 0x7FFFFFFF milliseconds, is a little under 25 days; a longer jump
        // takes several commands.
        auto ms = integer(w[1], 0, 0x7FFFFFFF);
        if (!ms) return Reply::failure("advance: bad number of milliseconds '" + w[1] + "'");
        host_.advance(static_cast<DWORD>(*ms));
        return idle_reply();
    }

    Reply screenshot(const Words& w) {
        if (w.size() > 2) return usage("screenshot FILE.png");
        host_.wait_idle();
        Reply r;
        // The picture goes back as bytes in the payload. The file name is only counted here, not
        // opened, and may be left out.
        r.payload = host_.screenshot_png();
        if (r.payload.empty()) return Reply::failure("screenshot: the screen could not be encoded");
        return r;
    }

    Reply idle(const Words& w) {
        if (w.size() != 1) return usage("idle");
        return idle_reply();
    }

    Reply end(const Words& w) {
        if (w.size() != 1) return usage("end");
        Reply r;
        // No idle wait follows: the reply is the outcome of the ending itself, "called off" when
        // end_session returns false.
        r.lines.push_back(host_.end_session() ? "ended" : "called off");
        return r;
    }

    SessionHost& host_;
};

}  // namespace

// A script's LPARAM is a bare number, and a receiver that followed it as a pointer would touch
// memory at a made-up address. So a message below WM_USER passes only if it is listed or falls in
// one of the ranges at the end; another one is refused until it is added.
bool message_takes_integers(UINT msg, std::string_view system_class) {
    if (msg >= WM_USER) return !control_message_carries_pointer(system_class, msg);
    // The system's messages whose parameters are numbers, flags, points or handles (handles
    // are checked wherever they are used). Everything else below WM_USER carries a pointer
    // (WM_SETTEXT, WM_CREATE, WM_WINDOWPOSCHANGING, ...) and is refused.
    static constexpr UINT kIntegers[] = {
        WM_NULL,
        WM_DESTROY,
        WM_MOVE,
        WM_SIZE,
        WM_ACTIVATE,
        WM_SETFOCUS,
        WM_KILLFOCUS,
        WM_ENABLE,
        WM_SETREDRAW,
        WM_GETTEXTLENGTH,
        WM_PAINT,
        WM_CLOSE,
        WM_QUERYENDSESSION,
        WM_QUIT,
        WM_QUERYOPEN,
        WM_ERASEBKGND,
        WM_SYSCOLORCHANGE,
        WM_ENDSESSION,
        WM_SHOWWINDOW,
        WM_CTLCOLOR,
        WM_ACTIVATEAPP,
        WM_TIMECHANGE,
        WM_CANCELMODE,
        WM_SETCURSOR,
        WM_MOUSEACTIVATE,
        WM_CHILDACTIVATE,
        WM_PAINTICON,
        WM_ICONERASEBKGND,
        WM_NEXTDLGCTL,
        WM_SETFONT,
        WM_GETFONT,
        WM_QUERYDRAGICON,
        WM_NCHITTEST,
        WM_NCACTIVATE,
        WM_GETDLGCODE,
        WM_COMMAND,
        WM_SYSCOMMAND,
        WM_HSCROLL,
        WM_VSCROLL,
        WM_INITMENU,
        WM_INITMENUPOPUP,
        WM_MENUSELECT,
        WM_MENUCHAR,
        WM_ENTERIDLE,
        WM_CUT,
        WM_COPY,
        WM_PASTE,
        WM_CLEAR,
        WM_UNDO,
    };
    for (UINT m : kIntegers)
        if (m == msg) return true;
    if (msg >= WM_KEYFIRST && msg <= WM_KEYLAST) return true;
    if (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) return true;
    // The four numbers after WM_NCRBUTTONUP are the right button's double click and the middle
    // button's down, up and double click in the non-client area.
    if (msg >= WM_NCMOUSEMOVE && msg <= WM_NCRBUTTONUP + 4) return true;
    return false;
}

// Copies of the handler share one Commands through the shared_ptr, which lives as long as the last
// of them. The host is held by reference and is not kept alive by it.
control::Handler make_control_handler(SessionHost& host) {
    auto commands = std::make_shared<Commands>(host);
    return [commands](const std::vector<std::string>& words) { return (*commands)(words); };
}

}  // namespace w16
