// VORNALIS in a headless session of its own: a `w16 run` process on a virtual clock with a fresh
// C: drive, driven through `w16 ctl` as a script would. Every case starts the program anew, so its
// tables start fresh; every ctl command returns when the session is idle again.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace vornalis_test {

namespace fs = std::filesystem;

struct CtlResult {
    int status = -1;  // exit code of w16 ctl
    std::string out;  // its standard output
};

// One line of `w16 ctl windows`.
struct WindowInfo {
    unsigned handle = 0;
    unsigned parent = 0;
    std::string cls;
    std::string text;
    int x = 0, y = 0, w = 0, h = 0;
    bool visible = false;
    bool enabled = false;
    std::string module;
};

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, row by row from the top

    uint32_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
    bool operator==(const Image&) const = default;
};

inline Image ReadPng(const fs::path& file) {
    Image img;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, file.c_str())) return img;
    png.format = PNG_FORMAT_BGRA;
    std::vector<uint32_t> buf(size_t(png.width) * png.height);
    if (!png_image_finish_read(&png, nullptr, buf.data(), 0, nullptr)) return img;
    img.width = int(png.width);
    img.height = int(png.height);
    img.pixels.resize(buf.size());
    for (size_t i = 0; i < buf.size(); i++) img.pixels[i] = buf[i] & 0x00FFFFFF;
    return img;
}

inline void WritePng(const fs::path& file, const Image& img) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = unsigned(img.width);
    png.height = unsigned(img.height);
    png.format = PNG_FORMAT_BGRA;
    std::vector<uint32_t> buf(img.pixels);
    for (auto& p : buf) p |= 0xFF000000;
    png_image_write_to_file(&png, file.c_str(), 0, buf.data(), 0, nullptr);
}

inline constexpr uint32_t kTeal = 0x008080;
inline constexpr uint32_t kWhite = 0xFFFFFF;

// Runs a program with its arguments, without a shell, and collects its standard output.
inline CtlResult RunCommand(const std::vector<std::string>& argv) {
    CtlResult r;
    int fds[2];
    if (pipe(fds) != 0) return r;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return r;
    }
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) r.out.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

class VornalisSession : public ::testing::Test {
  protected:
    void SetUp() override {
        // Short names: the session's socket path must fit a Unix socket address.
        static int cases = 0;
        char name[32], dir[48];
        std::snprintf(name, sizeof name, "v%d", ++cases);
        std::snprintf(dir, sizeof dir, "vt%d-%s", int(getpid()), name);
        name_ = name;
        dir_ = fs::temp_directory_path() / dir;
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "root" / "WINDOWS");
        fs::create_directories(dir_ / "run");
        fs::permissions(dir_ / "run", fs::perms::owner_all, fs::perm_options::replace);
        // Sessions of this test are private to it.
        setenv("XDG_RUNTIME_DIR", (dir_ / "run").c_str(), 1);
    }

    void TearDown() override {
        if (pid_ > 0) End();
        if (!HasFailure()) fs::remove_all(dir_);
    }

    fs::path Root() const { return dir_ / "root"; }
    fs::path IniPath() const { return Root() / "WINDOWS" / "MEMO.INI"; }
    fs::path Dir() const { return dir_; }

    // MEMO.INI as a person writes it.
    void WriteIni(const std::string& bytes) {
        std::ofstream out(IniPath(), std::ios::binary | std::ios::trunc);
        out << bytes;
    }

    std::string Ini() const {
        std::ifstream in(IniPath(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // The value of one key as the file holds it; "<absent>" when it is not there.
    std::string IniValue(const std::string& section, const std::string& key) const {
        std::istringstream in(Ini());
        std::string line, current;
        auto lower = [](std::string s) {
            for (auto& c : s) c = char(std::tolower((unsigned char)c));
            return s;
        };
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.size() > 1 && line[0] == '[') {
                current = lower(line.substr(1, line.find(']') - 1));
                continue;
            }
            auto eq = line.find('=');
            if (eq == std::string::npos || current != lower(section)) continue;
            std::string k = line.substr(0, eq);
            while (!k.empty() && k.back() == ' ') k.pop_back();
            if (lower(k) != lower(key)) continue;
            std::string v = line.substr(eq + 1);
            while (!v.empty() && v.front() == ' ') v.erase(0, 1);
            while (!v.empty() && v.back() == ' ') v.pop_back();
            return v;
        }
        return "<absent>";
    }

    // Starts `w16 run` with VORNALIS and waits until its session answers and is idle.
    void Start(const std::string& screen = "640x480", const std::string& date = "1995-12-25",
               const std::vector<std::string>& programs = {"VORNALIS"}) {
        std::vector<std::string> argv = {W16_COMMAND, "run",    "--headless", "--clock", "virtual",
                                         "--root",    Root(),   "--session",  name_,     "--screen",
                                         screen,      "--date", date};
        for (const auto& p : programs) argv.push_back(p);
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, (dir_ / "w16.log").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        ASSERT_EQ(posix_spawn(&pid_, args[0], &fa, nullptr, args.data(), environ), 0);
        posix_spawn_file_actions_destroy(&fa);
        // The session's socket appears once it is up; until then ctl fails at once.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (Ctl({"idle"}).status != 0) {
            int status;
            ASSERT_EQ(waitpid(pid_, &status, WNOHANG), 0) << "w16 run ended early";
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the session did not answer";
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // Ends the session as Windows ends and waits for the w16 process. An open memo dialog calls
    // a user's end off, so it is cancelled first, as the user would before ending.
    int End() {
        for (const auto& w : Windows()) {
            if (w.cls == "#32770" && w.module == "VORNALIS.EXE") {
                Ctl({"send", Hex(w.handle), "0x0111", "2",  // WM_COMMAND, IDCANCEL
                     "0"});
            }
        }
        // A session whose end is called off is taken down as the host going down takes it.
        CtlResult r = Ctl({"end"});
        if (r.status != 0 || r.out.find("called off") != std::string::npos) {
            ADD_FAILURE() << "the end of the session was called off";
            kill(pid_, SIGTERM);
        }
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    CtlResult Ctl(const std::vector<std::string>& args) const {
        std::vector<std::string> argv = {W16_COMMAND, "ctl", "--session", name_};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunCommand(argv);
    }

    // A command that must succeed; returns its output.
    std::string Do(const std::vector<std::string>& args) const {
        CtlResult r = Ctl(args);
        EXPECT_EQ(r.status, 0) << "w16 ctl " << (args.empty() ? "" : args[0]) << ": " << r.out;
        return r.out;
    }

    std::vector<WindowInfo> Windows() const {
        std::vector<WindowInfo> list;
        std::istringstream in(Do({"windows"}));
        std::string line;
        while (std::getline(in, line)) {
            std::vector<std::string> f;
            std::string field;
            std::istringstream ls(line);
            while (std::getline(ls, field, '\t')) f.push_back(field);
            if (f.size() < 9) continue;
            WindowInfo w;
            w.handle = unsigned(std::stoul(f[0], nullptr, 16));
            w.parent = unsigned(std::stoul(f[1], nullptr, 16));
            w.cls = f[2];
            w.text = f[3];
            w.x = std::stoi(f[4]);
            w.y = std::stoi(f[5]);
            w.w = std::stoi(f[6]);
            w.h = std::stoi(f[7]);
            w.visible = f[8].find('v') != std::string::npos;
            w.enabled = f[8].find('e') != std::string::npos;
            if (f.size() > 9) w.module = f[9];
            list.push_back(w);
        }
        return list;
    }

    // The windows of one class, in the order the session lists them.
    std::vector<WindowInfo> WindowsOf(const std::string& cls) const {
        std::vector<WindowInfo> out;
        for (const auto& w : Windows()) {
            if (w.cls == cls) out.push_back(w);
        }
        return out;
    }

    static std::string Hex(unsigned v) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "0x%04X", v);
        return buf;
    }

    // SendMessage to the desktop window; returns the result.
    long SendDesktop(unsigned msg, long wParam, long lParam) const {
        std::string out = Do({"send", "desktop", std::to_string(msg), std::to_string(wParam),
                              std::to_string(lParam)});
        return out.empty() ? -1 : std::stol(out);
    }

    long SendTo(unsigned hwnd, unsigned msg, long wParam, long lParam) const {
        std::string out = Do({"send", Hex(hwnd), std::to_string(msg), std::to_string(wParam),
                              std::to_string(lParam)});
        return out.empty() ? -1 : std::stol(out);
    }

    Image Screenshot() const {
        fs::path file = dir_ / "shot.png";
        Do({"screenshot", file.string()});
        return ReadPng(file);
    }

    void Click(int x, int y, const std::vector<std::string>& flags = {}) const {
        std::vector<std::string> a = {"click", std::to_string(x), std::to_string(y)};
        a.insert(a.end(), flags.begin(), flags.end());
        Do(a);
    }
    void Move(int x, int y, const std::vector<std::string>& flags = {}) const {
        std::vector<std::string> a = {"move", std::to_string(x), std::to_string(y)};
        a.insert(a.end(), flags.begin(), flags.end());
        Do(a);
    }
    void Down(int x, int y, const std::vector<std::string>& flags = {}) const {
        std::vector<std::string> a = {"down", std::to_string(x), std::to_string(y)};
        a.insert(a.end(), flags.begin(), flags.end());
        Do(a);
    }
    void Up(int x, int y, const std::vector<std::string>& flags = {}) const {
        std::vector<std::string> a = {"up", std::to_string(x), std::to_string(y)};
        a.insert(a.end(), flags.begin(), flags.end());
        Do(a);
    }

    // Compares a screenshot with a golden picture in tests/vornalis/golden/. With
    // W16_UPDATE_GOLDEN set, writes it instead.
    void ExpectGolden(const Image& shot, const std::string& name) const {
        fs::path golden = fs::path(VORNALIS_GOLDEN_DIR) / (name + ".png");
        if (std::getenv("W16_UPDATE_GOLDEN")) {
            WritePng(golden, shot);
            return;
        }
        Image want = ReadPng(golden);
        ASSERT_GT(want.width, 0) << "no golden picture " << golden;
        if (!(shot == want)) {
            WritePng(dir_ / (name + ".actual.png"), shot);
            ADD_FAILURE() << "screen differs from " << golden << "; see " << dir_ << "/" << name
                          << ".actual.png";
        }
    }

    std::string name_;
    fs::path dir_;
    pid_t pid_ = -1;
};

}  // namespace vornalis_test
