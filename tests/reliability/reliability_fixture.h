// A VORNALIS session with the few moves the fault cases make: add a memo through its dialog, drag
// one, cycle the display mode, and read MEMO.INI's memo texts back through the profile reader.
#pragma once

#include <sys/mount.h>

#include <cstring>
#include <map>
#include <string>

#include "kernel/profile_file.h"
#include "session_fixture.h"

namespace reliability_test {

using vornalis_test::CtlResult;
using vornalis_test::WindowInfo;
namespace fs = std::filesystem;

inline constexpr unsigned kMemoSave = 0x0453;
inline constexpr unsigned kMemoReload = 0x0454;

inline const std::string kThreeMemos =
    "[MemoText]\r\nMemo0=Alpha\r\nMemo1=Bravo\r\nMemo2=Charlie\r\n";

class FaultSession : public vornalis_test::VornalisSession {
  protected:
    void TearDown() override {
        if (pid_ > 0) End();
        if (!mounted_.empty()) ::umount2(mounted_.c_str(), MNT_DETACH);
        std::error_code ec;  // a read-only C:\WINDOWS made by its mode, for the clean-up
        fs::permissions(Root() / "WINDOWS", fs::perms::owner_all, fs::perm_options::add, ec);
        vornalis_test::VornalisSession::TearDown();
    }

    // A command that may fail (the session may be gone): true when it succeeded.
    bool Try(const std::vector<std::string>& args) const { return Ctl(args).status == 0; }

    unsigned Handle(const std::string& cls) const {
        auto list = WindowsOf(cls);
        return list.empty() ? 0 : list[0].handle;
    }

    // A memo added as a person adds one: the Add button, the text, Return. False as soon as a
    // step fails.
    bool AddMemo(const std::string& text) const {
        return Try({"click", "16", "16"}) && Try({"type", text}) && Try({"key", "Return"});
    }

    // Drags the memo on the first line somewhere else on the desktop.
    bool DragFirstMemo(int to_x, int to_y) const {
        return Try({"down", "25", "44"}) &&
               Try({"move", std::to_string(to_x), std::to_string(to_y)}) &&
               Try({"up", std::to_string(to_x), std::to_string(to_y)});
    }

    // The Dsp button's click: the next display mode, which only a save writes.
    bool CycleDisplay() const {
        auto list = WindowsOf("MemoDspButtonClass");
        if (list.empty()) return false;
        return Try({"click", std::to_string(list[0].x + list[0].w / 2),
                    std::to_string(list[0].y + list[0].h / 2)});
    }

    // MEMO.INI read as the session reads it; `ok` is false when it is not a well-formed file
    // (a line that is neither a section, a key, a comment nor blank, or bytes that do not read
    // back the same).
    static std::map<int, std::string> MemoTexts(const std::string& bytes, bool* ok) {
        *ok = true;
        w16::ProfileFile f = w16::ProfileFile::parse(bytes, w16::CodePage{true});
        if (f.serialize() != bytes) *ok = false;
        size_t start = bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0;  // a UTF-8 byte-order mark
        while (start < bytes.size()) {
            size_t end = bytes.find('\n', start);
            if (end == std::string::npos) end = bytes.size();
            std::string line = bytes.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            bool good = line.empty() || line[0] == ';' || line[0] == '[' ||
                        line.find('=') != std::string::npos;
            if (!good) *ok = false;
            start = end + 1;
        }
        std::map<int, std::string> memos;
        for (int s = 0; s < 50; s++) {
            if (auto v = f.get("MemoText", "Memo" + std::to_string(s))) memos[s] = *v;
        }
        return memos;
    }

    // Makes C:\WINDOWS read-only for the session: a read-only bind mount for root, whom file
    // modes do not stop, or the directory's mode for anyone else. Empty, or why it cannot be.
    std::string MakeWindowsReadOnly() {
        fs::path win = Root() / "WINDOWS";
        if (::geteuid() != 0) {
            fs::permissions(win, fs::perms::owner_read | fs::perms::owner_exec,
                            fs::perm_options::replace);
            return {};
        }
        if (::mount(win.c_str(), win.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return std::string("cannot bind-mount C:\\WINDOWS: ") + std::strerror(errno);
        mounted_ = win;
        if (::mount(nullptr, win.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            return std::string("cannot make the mount read-only: ") + std::strerror(errno);
        return {};
    }

    // Puts a small tmpfs on C:\WINDOWS (root only). Empty, or why it cannot be.
    std::string MountSmallWindows(const char* size) {
        if (::geteuid() != 0) return "a tmpfs needs root";
        fs::path win = Root() / "WINDOWS";
        std::string opts = std::string("size=") + size;
        if (::mount("tmpfs", win.c_str(), "tmpfs", 0, opts.c_str()) != 0)
            return std::string("cannot mount a tmpfs: ") + std::strerror(errno);
        mounted_ = win;
        return {};
    }

    fs::path mounted_;
};

}  // namespace reliability_test
