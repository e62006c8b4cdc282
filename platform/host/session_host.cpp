/*
 * Carries out control requests against a running session and describes its windows as text. A
 * request reaches the host object, which binds the session to the calling thread and enters it,
 * runs a short callback and hands back a copied result. Some calls go straight to the session
 * instead, without entering it here first. Window listing and the asking end are free functions,
 * so the session loop can call the end directly as well as through the host.
 */
#include "host/session_host.h"

#include <iconv.h>

#include <unistd.h>

#include <cstdio>

#include "display/png.h"
#include "gdi/screen_dc.h"
#include "host/command_line.h"
#include "core/session.h"
#include "core/tasks.h"
#include "user/state.h"
#include "user/wm.h"
#include "w16/kernel.h"

namespace w16 {

namespace {

// Bytes of the session's code page as UTF-8; a byte sequence that does not convert shows as '?'.
std::string to_utf8(const std::string& code_page, const std::string& text) {
    std::string out;
    iconv_t cd = iconv_open("UTF-8", code_page.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return text;
    char* in = const_cast<char*>(text.data());
    size_t in_left = text.size();
    // Four bytes for each input byte plus 8, so a 3-byte text gets 20; a UTF-8 character takes at
    // most four.
    std::string buf(text.size() * 4 + 8, '\0');
    while (in_left > 0) {
        char* dst = buf.data();
        size_t dst_left = buf.size();
        size_t r = iconv(cd, &in, &in_left, &dst, &dst_left);
        out.append(buf.data(), static_cast<size_t>(dst - buf.data()));
        if (r == static_cast<size_t>(-1)) {
            // What was converted is already in out and iconv has moved the input on, so the loop
            // resumes with an empty buffer.
            if (errno == E2BIG) continue;
            out += '?';  // a byte the code page does not know, or a lead byte at the end
            // Skipping exactly one byte guarantees progress: when only the middle byte of three
            // fails, the result is the first character, '?', then the third. The null call below
            // returns the converter to its initial state before the next byte.
            ++in;
            --in_left;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    // list_windows separates columns with tabs and gives each window one line, so a caption
    // holding either would break the row.
    for (char& c : out)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return out;
}

// Keeps only a reference, so the session must outlive the host.
class Host final : public SessionHost {
  public:
    explicit Host(Session& s) : s_(s) {}

    // The binding comes before the entry and, being destroyed in reverse, outlasts it. Unlike the
    // loop's holding_session, the entry is given no time limit.
    void with_session(const std::function<void(Session&)>& fn) override {
        SessionBinding bind(s_);
        Entry entry;
        fn(s_);
    }
    void wait_idle() override {
        if (!s_.has_ended()) s_.wait_idle();
    }
    DWORD now_ms() override {
        SessionBinding bind(s_);
        Entry entry;
        return static_cast<DWORD>(s_.now_ms());
    }
    bool has_virtual_clock() override { return s_.virtual_clock(); }
    void advance(DWORD ms) override { s_.advance(ms); }
    bool set_date(std::string_view ymd) override {
        int y = 0, m = 0, d = 0;
        std::string text(ymd);
        char tail = 0;
        // Both tests are needed: "1995-3-7" yields three fields but is too short, while
        // "1995-3-7xx" has ten characters but fills tail, making the count 4.
        if (text.size() != 10 || std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3)
            return false;
        return s_.set_date(y, m, d);
    }
    UINT exec(std::string_view cmdline) override {
        // A string_view need not end in a null, which WinExec requires.
        std::string line(cmdline);
        UINT result = 0;
        with_session([&](Session&) { result = WinExec(line.c_str(), 1 /* SW_SHOWNORMAL */); });
        return result;
    }
    bool is_window(HWND h) override {
        bool live = false;
        with_session([&](Session& s) { live = s.user().find(h) != nullptr; });
        return live;
    }
    std::string system_class(HWND h) override {
        std::string cls;
        with_session([&](Session& s) {
            const Window* w = s.user().find(h);
            // Only a class without a module counts; a class owned by a module gives an empty
            // string, as does an unknown window.
            if (w && w->cls && !w->cls->module) cls = w->cls->name;
        });
        return cls;
    }
    HWND desktop() override {
        HWND d;
        with_session([&](Session& s) { d = s.user().desktop; });
        return d;
    }
    std::optional<LRESULT> send(HWND h, UINT m, WPARAM wp, LPARAM lp) override {
        return s_.send_message_until_idle(h, m, wp, lp);
    }
    bool end_session() override { return w16::end_session(s_, Session::EndReason::user_asked); }
    std::vector<std::string> window_lines() override { return list_windows(s_); }
    std::string screenshot_png() override {
        std::string png;
        with_session([&](Session& s) {
            // The view points into this local picture, so the encoding has to finish inside the
            // callback.
            const Surface screen = screen_picture(s);
            png = encode_png(display::PixelView{screen.pixels().data(), screen.width, screen.height,
                                                screen.width});
        });
        return png;
    }
    MonitorPlace screen_place() override {
        MonitorPlace p;
        with_session([&](Session& s) { p = s.screen_place(); });
        return p;
    }
    std::vector<MonitorPlace> monitors() override { return s_.monitors(); }
    std::string set_monitors(const std::vector<MonitorPlace>& monitors) override {
        return s_.set_monitors(monitors);
    }

  private:
    Session& s_;
};

}  // namespace

// The pid printed is this process's own: the session loop turns SIGTERM into host_down, the reason
// that does not ask.
bool end_session(Session& session, Session::EndReason reason) {
    std::string program;
    if (session.end(reason, &program)) return true;
    cli::error_line(program +
                    " called the end off, and its window is in front; SIGTERM ends the session "
                    "without asking (kill " +
                    std::to_string(::getpid()) + ")");
    return false;
}

std::unique_ptr<SessionHost> make_session_host(Session& session) {
    return std::make_unique<Host>(session);
}

std::vector<std::string> list_windows(Session& session) {
    SessionBinding bind(session);
    Entry entry;
    UserState& user = session.user();
    std::vector<std::string> lines;
    for (HWND h : all_windows(user)) {
        const Window* w = user.find(h);
        if (!w || h == user.desktop) continue;
        Box b = window_box(user, *w);
        std::string flags;
        // Visible and enabled gives "ve", hidden but enabled "e"; the "-" keeps the column from
        // being empty.
        if (w->style & WS_VISIBLE) flags += 'v';
        if (!(w->style & WS_DISABLED)) flags += 'e';
        if (flags.empty()) flags = "-";
        std::string module = "-";
        HINSTANCE mod = module_of(session, w->instance);
        // A window whose instance maps to no module, or to one not in the list, keeps "-".
        for (const auto& m : session.tasks().modules)
            if (mod && m->handle == mod) module = m->name;
        char head[32];
        // Handles are cut to 16 bits, so the two columns take 14 characters and fit head.
        std::snprintf(head, sizeof head, "0x%04X\t0x%04X\t", static_cast<unsigned>(WORD(h)),
                      static_cast<unsigned>(WORD(w->parent)));
        std::string cls = w->cls ? w->cls->name : "";
        lines.push_back(std::string(head) + to_utf8(session.options().code_page, cls) + "\t" +
                        to_utf8(session.options().code_page, w->text) + "\t" +
                        std::to_string(b.left) + "\t" + std::to_string(b.top) + "\t" +
                        std::to_string(b.width()) + "\t" + std::to_string(b.height()) + "\t" +
                        flags + "\t" + module);
    }
    return lines;
}

}  // namespace w16
