// w16 run with its SDL2 window in a real X server: the desktop shows, a click made through the
// X server reaches a window of the session, and X's picture of the window is the session's own.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include "display/png.h"
#include "session_fixture.h"
#include "xvfb.h"

namespace w16::test {

// Asks the window to close, as a window manager's close button does (x11_close.cpp).
bool close_window(const std::string& display, unsigned long win);

namespace {

bool on_path(const char* tool) {
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        fs::path p = fs::path(path.substr(start, end - start)) / tool;
        if (::access(p.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Runs a tool with DISPLAY set; its standard output.
std::string tool(const std::string& display, std::vector<std::string> args, int* status = nullptr) {
    std::vector<std::string> env = {"DISPLAY=" + display};
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "DISPLAY=", 8) != 0) env.push_back(*e);
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, p[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    ::close(p[1]);
    std::string out;
    char buf[65536];
    ssize_t n;
    while (rc == 0 && (n = ::read(p[0], buf, sizeof buf)) > 0)
        out.append(buf, static_cast<size_t>(n));
    ::close(p[0]);
    int st = -1;
    if (rc == 0) ::waitpid(pid, &st, 0);
    if (status) *status = rc == 0 && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

std::uint32_t be32(const std::string& s, size_t at) {
    auto b = [&](size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + i]));
    };
    return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
}

// An xwd dump (ZPixmap, 24-bit colour in 32-bit pixels) as 0x00RRGGBB pixels.
bool read_xwd(const std::string& d, int* w, int* h, std::vector<std::uint32_t>* px) {
    if (d.size() < 100) return false;
    std::uint32_t header = be32(d, 0), format = be32(d, 8), width = be32(d, 16),
                  height = be32(d, 20), byte_order = be32(d, 28), bpp = be32(d, 44),
                  line = be32(d, 48), red = be32(d, 56), green = be32(d, 60), blue = be32(d, 64),
                  ncolors = be32(d, 76);
    if (format != 2 || bpp != 32 || red != 0xFF0000 || green != 0xFF00 || blue != 0xFF)
        return false;
    size_t data = header + static_cast<size_t>(ncolors) * 12;
    if (d.size() < data + static_cast<size_t>(line) * height) return false;
    px->assign(static_cast<size_t>(width) * height, 0);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            size_t at = data + static_cast<size_t>(y) * line + x * 4;
            std::uint32_t v = byte_order == 0
                                  ? (std::uint32_t(static_cast<unsigned char>(d[at])) |
                                     std::uint32_t(static_cast<unsigned char>(d[at + 1])) << 8 |
                                     std::uint32_t(static_cast<unsigned char>(d[at + 2])) << 16)
                                  : be32(d, at);
            (*px)[static_cast<size_t>(y) * width + x] = v & 0xFFFFFF;
        }
    *w = static_cast<int>(width);
    *h = static_cast<int>(height);
    return true;
}

// The session's own picture (w16 ctl screenshot), each pixel repeated `scale` x `scale`.
// A session in an SDL2 window on the given X server, running `args` (w16 run's arguments). The X
// and D-Bus libraries under SDL keep memory to the end, some of it in modules already unloaded
// then; the headless tests check our own leaks.
W16Process windowed_session(const std::string& display, std::vector<std::string> args) {
    return W16Process(std::move(args), {},
                      {"DISPLAY=" + display, "SDL_VIDEODRIVER=x11", "LSAN_OPTIONS=detect_leaks=0"},
                      /*headless=*/false);
}

// The session's window, once X has mapped it; empty when none shows.
std::string mapped_window(const std::string& display) {
    std::string win =
        tool(display, {"xdotool", "search", "--sync", "--onlyvisible", "--name", "^w16: default$"});
    return win.substr(0, win.find('\n'));
}

bool session_picture(W16Process& s, int scale, int* w, int* h, std::vector<std::uint32_t>* px) {
    fs::path shot = s.dir() / "shot.png";
    if (s.ctl({"screenshot", shot.string()}).status != 0) return false;
    std::ifstream f(shot, std::ios::binary);
    std::string png((std::istreambuf_iterator<char>(f)), {});
    std::vector<std::uint32_t> one;
    int ow = 0, oh = 0;
    if (!decode_png(png, &ow, &oh, &one)) return false;
    *w = ow * scale;
    *h = oh * scale;
    px->assign(static_cast<size_t>(*w) * *h, 0);
    for (int y = 0; y < *h; ++y)
        for (int x = 0; x < *w; ++x)
            (*px)[static_cast<size_t>(y) * *w + x] =
                one[static_cast<size_t>(y / scale) * ow + x / scale];
    return true;
}

// Polls X's picture of the window until it is `want` (the last paint may still be on its way).
bool x_shows(const std::string& display, const std::string& win, int w, int h,
             const std::vector<std::uint32_t>& want, std::string* shown) {
    std::vector<std::uint32_t> x_px;
    int xw = 0, xh = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string dump = tool(display, {"xwd", "-silent", "-id", win});
        if (!read_xwd(dump, &xw, &xh, &x_px)) {
            *shown = "xwd gave " + std::to_string(dump.size()) + " bytes";
            return false;
        }
        if (xw == w && xh == h && x_px == want) return true;
    }
    std::ostringstream o;
    o << "X shows " << xw << "x" << xh << ", first pixel " << std::hex
      << (x_px.empty() ? 0 : x_px[0]) << "; the session " << (want.empty() ? 0 : want[0]);
    *shown = o.str();
    return false;
}

TEST(X11, TheWindowShowsTheDesktopAndTakesClicksThroughTheXServer) {
    for (const char* t : {"Xvfb", "xdotool", "xwd"})
        if (!on_path(t)) GTEST_SKIP() << t << " is not installed";
    Xvfb x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    W16Process s = windowed_session(x.display(), {"--screen", "320x240", "INPUTPROBE"});
    ASSERT_TRUE(s.running()) << s.session_stderr();
    std::string win = mapped_window(x.display());
    ASSERT_FALSE(win.empty()) << "no window on the X server";

    // X's picture of the window becomes the session's own once the last paint is presented.
    int w = 0, h = 0;
    std::vector<std::uint32_t> session_px;
    ASSERT_TRUE(session_picture(s, 1, &w, &h, &session_px));
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 240);
    std::string shown;
    EXPECT_TRUE(x_shows(x.display(), win, w, h, session_px, &shown)) << shown;
    EXPECT_EQ(session_px[230 * 320 + 10], 0x008080u);  // the desktop

    // A click through the X server on the probe's window A (screen 100,100).
    s.new_log();
    int st = -1;
    tool(x.display(), {"xdotool", "mousemove", "--window", win, "110", "120", "click", "1"}, &st);
    ASSERT_EQ(st, 0);
    bool clicked = false;
    std::vector<std::string> seen;
    for (int attempt = 0; attempt < 200 && !clicked; ++attempt) {
        s.ctl({"idle"});
        for (auto& l : s.new_log()) {
            seen.push_back(l);
            clicked |= l == "A WM_LBUTTONUP 0x0000 10,20 shift=0";
        }
    }
    EXPECT_TRUE(clicked) << ::testing::PrintToString(seen);
    EXPECT_NE(std::find(seen.begin(), seen.end(), "A WM_LBUTTONDOWN 0x0001 10,20 shift=0"),
              seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), "A WM_SETCURSOR A 1 0x0201"), seen.end());

    // Keys through the X server: the character of a letter comes once, as SDL's text input.
    tool(x.display(), {"xdotool", "key", "--window", win, "a"}, &st);
    ASSERT_EQ(st, 0);
    std::vector<std::string> keys;
    for (int attempt = 0; attempt < 200; ++attempt) {
        s.ctl({"idle"});
        for (auto& l : s.new_log()) keys.push_back(l);
        if (!keys.empty() && keys.back() == "A WM_KEYUP 0x0041") break;
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"A WM_KEYDOWN 0x0041", "A WM_CHAR 0x0061",
                                              "A WM_KEYUP 0x0041"}));

    // Closing the window ends the session as Windows ends.
    ASSERT_TRUE(close_window(x.display(), std::stoul(win)));
    EXPECT_EQ(s.wait(), 0) << s.session_stderr();
}

// Runs a tool with DISPLAY set, its input from `input` (a file) and its output nowhere, and
// waits for it; its exit status. xclip leaves a process of its own behind that serves the text
// until another client owns the clipboard or the X server goes.
int quiet_tool(const std::string& display, std::vector<std::string> args, const fs::path& input) {
    std::vector<std::string> env = {"DISPLAY=" + display};
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "DISPLAY=", 8) != 0) env.push_back(*e);
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    int st = -1;
    if (rc == 0) ::waitpid(pid, &st, 0);
    return rc == 0 && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// One row of `w16 ctl windows`: class, text (UTF-8) and the screen rectangle.
struct WindowRow {
    std::string cls, text;
    int x = 0, y = 0, w = 0, h = 0;
};

std::optional<WindowRow> find_window(W16Process& s, const std::string& cls) {
    std::istringstream rows(s.ctl({"windows"}).out);
    for (std::string line; std::getline(rows, line);) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string x; std::getline(fields, x, '\t');) f.push_back(x);
        if (f.size() < 10 || f[2] != cls || f[8].find('v') == std::string::npos) continue;
        return WindowRow{f[2],           f[3], std::stoi(f[4]), std::stoi(f[5]), std::stoi(f[6]),
                         std::stoi(f[7])};
    }
    return std::nullopt;
}

// Polls (each round waits for the session to be idle) until `done` holds.
template <class F>
bool poll_until(W16Process& s, F done) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        s.ctl({"idle"});
        if (done()) return true;
    }
    return false;
}

TEST(X11, TheMemoDialogPastesFromAndCopiesToTheDesktopsClipboard) {
    for (const char* t : {"Xvfb", "xdotool", "xclip"})
        if (!on_path(t)) GTEST_SKIP() << t << " is not installed";
    Xvfb x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    W16Process s = windowed_session(x.display(), {"--screen", "640x480", "VORNALIS"});
    ASSERT_TRUE(s.running()) << s.session_stderr();
    std::string win = mapped_window(x.display());
    ASSERT_FALSE(win.empty()) << "no window on the X server";

    // Another program puts a memo on the clipboard, two lines of it: the dialog takes the first.
    const std::string memo = "\xe4\xbc\x9a\xe8\xad\xb0\xe3\x81\xaf\xe5\x8d\x88\xe5\xbe\x8c 3 pm";
    fs::path file = s.dir() / "clip.txt";
    std::ofstream(file, std::ios::binary) << memo << "\nnot this line\n";
    ASSERT_EQ(quiet_tool(x.display(), {"xclip", "-selection", "clipboard", "-i"}, file), 0);

    auto open_add_dialog = [&] {
        auto add = find_window(s, "MemoAddButtonClass");
        ASSERT_TRUE(add) << "no Add button";
        tool(x.display(),
             {"xdotool", "mousemove", "--window", win, std::to_string(add->x + add->w / 2),
              std::to_string(add->y + add->h / 2), "click", "1"});
        ASSERT_TRUE(poll_until(s, [&] { return find_window(s, "EDIT").has_value(); }))
            << "the new-memo dialog did not open";
    };
    auto edit_text = [&] {
        auto e = find_window(s, "EDIT");
        return e ? e->text : std::string("(no edit box)");
    };
    open_add_dialog();
    if (HasFatalFailure()) return;
    tool(x.display(), {"xdotool", "key", "--window", win, "ctrl+v"});
    EXPECT_TRUE(poll_until(s, [&] { return edit_text() == memo; })) << edit_text();
    tool(x.display(), {"xdotool", "key", "--window", win, "Return"});
    ASSERT_TRUE(poll_until(s, [&] { return !find_window(s, "EDIT"); }));
    // MEMO.INI holds it, in Shift-JIS.
    const std::string sjis = "\x89\xef\x8b\x63\x82\xcd\x8c\xdf\x8c\xe3 3 pm";
    fs::path ini = s.dir() / "root" / "WINDOWS" / "MEMO.INI";
    auto ini_holds = [&] {
        std::ifstream in(ini, std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(in)), {});
        return all.find("=" + sjis + "\r\n") != std::string::npos ||
               all.find("=" + sjis + "\n") != std::string::npos;
    };
    EXPECT_TRUE(poll_until(s, ini_holds)) << "MEMO.INI lacks the pasted memo";

    // The other way: text selected in the dialog and copied is the desktop's clipboard.
    open_add_dialog();
    if (HasFatalFailure()) return;
    tool(x.display(), {"xdotool", "key", "--window", win, "ctrl+v"});
    ASSERT_TRUE(poll_until(s, [&] { return edit_text() == memo; })) << edit_text();
    tool(x.display(), {"xdotool", "type", "--window", win, "!"});
    ASSERT_TRUE(poll_until(s, [&] { return edit_text() == memo + "!"; })) << edit_text();
    tool(x.display(), {"xdotool", "key", "--window", win, "shift+Home", "ctrl+c"});
    std::string copied;
    EXPECT_TRUE(poll_until(s, [&] {
        copied = tool(x.display(), {"xclip", "-selection", "clipboard", "-o"});
        return copied == memo + "!";
    })) << copied;
}

TEST(X11, AZoomedWindowShowsEachScreenPixelAsASquare) {
    for (const char* t : {"Xvfb", "xdotool", "xwd"})
        if (!on_path(t)) GTEST_SKIP() << t << " is not installed";
    Xvfb x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    W16Process s =
        windowed_session(x.display(), {"--screen", "200x150", "--scale", "3", "INPUTPROBE"});
    ASSERT_TRUE(s.running()) << s.session_stderr();
    std::string win = mapped_window(x.display());
    ASSERT_FALSE(win.empty()) << "no window on the X server";
    int w = 0, h = 0;
    std::vector<std::uint32_t> want;
    ASSERT_TRUE(session_picture(s, 3, &w, &h, &want));
    ASSERT_EQ(w, 600);
    ASSERT_EQ(h, 450);
    std::string shown;
    EXPECT_TRUE(x_shows(x.display(), win, w, h, want, &shown)) << shown;
}

}  // namespace
}  // namespace w16::test
