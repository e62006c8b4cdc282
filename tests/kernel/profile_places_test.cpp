// Profiles that are not the plain file in a writable directory a save expects: other kinds of
// file in a profile's place, files too large or in another encoding, links, modes, directories
// that cannot be written, and an editor that saves the file while a flush is under way.
#include <sys/socket.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "kernel/profile.h"
#include "kernel/profile_file.h"
#include "kernel_fixture.h"
#include "windows.h"

namespace w16::test {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

class ProfilePlaces : public DriveFixture {
  protected:
    std::vector<std::string> log() const { return session_->log_lines(); }
    std::string read(const char* file, const char* section, const char* key) {
        char buf[128];
        GetPrivateProfileString(section, key, "<absent>", buf, sizeof buf, file);
        return buf;
    }
    bool flush(const char* file) {
        return WritePrivateProfileString(nullptr, nullptr, nullptr, file) != FALSE;
    }
};

// Makes a Unix socket at a path; the descriptor stays open until the test ends.
int make_socket(const fs::path& p) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", p.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

TEST_F(ProfilePlaces, WhatIsNoRegularFileReadsAsAbsentAndIsNeverWritten) {
    const fs::path win = windows_dir();
    int sock = -1;
    struct Row {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* told;
    };
    const Row rows[] = {
        {"FIFO.INI", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
         "is a FIFO, not a regular file"},
        {"DIR.INI", [](const fs::path& p) { fs::create_directory(p); },
         "is a directory, not a regular file"},
        {"ZERO.INI", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
         "is a device, not a regular file"},
        {"NULL.INI", [](const fs::path& p) { fs::create_symlink("/dev/null", p); },
         "is a device, not a regular file"},
        {"DANGLING.INI", [](const fs::path& p) { fs::create_symlink("nowhere.ini", p); },
         "is a symbolic link to nothing"},
        {"SOCKET.INI", [&](const fs::path& p) { ASSERT_GE(sock = make_socket(p), 0); },
         "is a socket, not a regular file"},
        {"UTF16.INI",
         [](const fs::path& p) { write_bytes(p, "\xFF\xFE[\0S\0]\0\r\0\n\0K\0=\0v\0\r\0\n\0"s); },
         "is UTF-16 text"},
        {"UTF16BE.INI", [](const fs::path& p) { write_bytes(p, "\0[\0S\0]\0\n\0K\0=\0v\0\n"s); },
         "is UTF-16 text"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path p = win / row.name;
        row.make(p);
        const auto type = fs::symlink_status(p).type();
        const std::string bytes = fs::is_regular_file(p) ? read_bytes(p) : "";
        const size_t lines = log().size();
        EXPECT_EQ(read(row.name, "S", "K"), "<absent>");
        EXPECT_EQ(GetPrivateProfileInt("S", "K", 7, row.name), 7u);
        EXPECT_FALSE(WritePrivateProfileString("S", "K", "v2", row.name));
        EXPECT_FALSE(WritePrivateProfileString("S", nullptr, nullptr, row.name));
        EXPECT_EQ(read(row.name, "S", "K"), "<absent>") << "a refused write is not seen either";
        EXPECT_TRUE(flush(row.name)) << "nothing is pending";
        end_session();  // the end's flush writes nothing there either
        start_session();
        EXPECT_EQ(read(row.name, "S", "K"), "<absent>");
        EXPECT_EQ(fs::symlink_status(p).type(), type) << "replaced";
        if (!bytes.empty()) {
            EXPECT_EQ(read_bytes(p), bytes);
        }
        std::string tmp = std::string(".") + row.name;
        tmp += ".w16tmp";
        EXPECT_FALSE(fs::exists(win / tmp));
        // One line for the file, in the session that met it.
        const auto now = log();
        ASSERT_EQ(now.size(), lines < now.size() ? now.size() : 1u);
        EXPECT_NE(now.back().find(row.told), std::string::npos) << now.back();
    }
    EXPECT_EQ(fs::status("/dev/null").type(), fs::file_type::character);
    if (sock >= 0) ::close(sock);
}

TEST_F(ProfilePlaces, AFileOverTheLimitReadsAsItsFirstWholeLinesAndIsNeverWritten) {
    std::string bytes = "[S]\r\nK=first\r\n[Filler]\r\n";
    const std::string line = "Key=" + std::string(90, 'f') + "\r\n";
    while (bytes.size() + line.size() <= kMaxProfileBytes - 200) bytes += line;
    bytes += ';';
    bytes.append(kMaxProfileBytes - 18 - bytes.size() - 2, 'c');
    bytes += "\r\n";
    bytes += "[T]\r\nCut=0123456789\r\nL=beyond\r\n";  // Cut's line runs over the limit
    ASSERT_EQ(bytes.find("Cut=0123456789"), kMaxProfileBytes - 13);
    write_bytes(ini("BIG.INI"), bytes);
    EXPECT_EQ(read("BIG.INI", "S", "K"), "first");
    EXPECT_EQ(read("BIG.INI", "T", "Cut"), "<absent>") << "a value cut at the limit is not read";
    EXPECT_EQ(read("BIG.INI", "T", "L"), "<absent>");
    EXPECT_FALSE(WritePrivateProfileString("S", "K", "second", "BIG.INI"));
    EXPECT_FALSE(WritePrivateProfileString("U", "New", "x", "BIG.INI"));
    EXPECT_EQ(read("BIG.INI", "S", "K"), "first");
    end_session();
    EXPECT_EQ(read_bytes(ini("BIG.INI")), bytes);
    start_session();
    ASSERT_EQ(log().size(), 0u);
    EXPECT_EQ(read("BIG.INI", "S", "K"), "first");
    ASSERT_EQ(log().size(), 1u);
    EXPECT_NE(log()[0].find("larger than 64 MiB"), std::string::npos) << log()[0];

    // Cut down to the limit, it is a profile like any other.
    bytes.resize(kMaxProfileBytes);
    write_bytes(ini("BIG.INI"), bytes);
    EXPECT_TRUE(WritePrivateProfileString("S", "K", "second", "BIG.INI"));
    EXPECT_TRUE(flush("BIG.INI"));
    EXPECT_EQ(read_bytes(ini("BIG.INI")).substr(0, 17), "[S]\r\nK=second\r\n[F");
}

TEST_F(ProfilePlaces, AByteOrderMarkAndLoneCarriageReturnsKeepEveryKeyReadable) {
    // A UTF-8 byte-order mark before the first head, and a file of CR line ends (as old Macs and
    // some editors write): every key reads, a write goes beside them and the file keeps its form.
    write_bytes(ini("BOM.INI"), "\xEF\xBB\xBF[MemoText]\r\nMemo0=a\r\n");
    write_bytes(ini("CR.INI"), "[MemoText]\rMemo0=a\rMemo1=b\r");
    EXPECT_EQ(read("BOM.INI", "MemoText", "Memo0"), "a");
    EXPECT_EQ(read("CR.INI", "MemoText", "Memo1"), "b");
    EXPECT_TRUE(WritePrivateProfileString("MemoText", "Memo1", "new", "BOM.INI"));
    EXPECT_TRUE(WritePrivateProfileString("MemoText", "Memo2", "new", "CR.INI"));
    EXPECT_TRUE(flush_pending_profiles(*session_));
    EXPECT_EQ(read_bytes(ini("BOM.INI")), "\xEF\xBB\xBF[MemoText]\r\nMemo0=a\r\nMemo1=new\r\n");
    EXPECT_EQ(read_bytes(ini("CR.INI")), "[MemoText]\rMemo0=a\rMemo1=b\rMemo2=new\r");
}

TEST_F(ProfilePlaces, ASymbolicLinkIsWrittenThroughToItsTarget) {
    const fs::path elsewhere = root_ / "elsewhere";
    fs::create_directory(elsewhere);
    write_bytes(elsewhere / "real.ini", "[S]\r\nK=old\r\n");
    fs::permissions(elsewhere / "real.ini", fs::perms(0640));
    fs::create_symlink(elsewhere / "real.ini", ini("LINKED.INI"));
    EXPECT_EQ(read("LINKED.INI", "S", "K"), "old");
    EXPECT_TRUE(WritePrivateProfileString("S", "K", "new", "LINKED.INI"));
    EXPECT_TRUE(flush("LINKED.INI"));
    EXPECT_TRUE(fs::is_symlink(ini("LINKED.INI")));
    EXPECT_EQ(read_bytes(elsewhere / "real.ini"), "[S]\r\nK=new\r\n");
    EXPECT_EQ(fs::status(elsewhere / "real.ini").permissions(), fs::perms(0640));
    EXPECT_FALSE(fs::exists(elsewhere / ".real.ini.w16tmp"));
    // An edit of the target (in a directory the session does not watch) is seen and kept.
    write_bytes(elsewhere / "real.ini", "[S]\r\nK=edited\r\nJ=1\r\n");
    EXPECT_EQ(read("LINKED.INI", "S", "K"), "edited");
    EXPECT_TRUE(WritePrivateProfileString("S", "M", "2", "LINKED.INI"));
    EXPECT_TRUE(flush("LINKED.INI"));
    EXPECT_EQ(read_bytes(elsewhere / "real.ini"), "[S]\r\nK=edited\r\nJ=1\r\nM=2\r\n");
}

TEST_F(ProfilePlaces, AFileOfSeveralNamesIsWrittenInPlace) {
    write_bytes(ini("HARD.INI"), "[S]\r\nK=old value\r\n");
    fs::create_hard_link(ini("HARD.INI"), root_ / "other-name.ini");
    const auto inode = [](const fs::path& p) {
        struct stat st {};
        ::stat(p.c_str(), &st);
        return st.st_ino;
    };
    const auto before = inode(ini("HARD.INI"));
    EXPECT_TRUE(WritePrivateProfileString("S", "K", "new", "HARD.INI"));
    EXPECT_TRUE(flush("HARD.INI"));
    EXPECT_EQ(inode(ini("HARD.INI")), before);
    EXPECT_EQ(read_bytes(root_ / "other-name.ini"), "[S]\r\nK=new\r\n") << "shorter: cut to size";
    EXPECT_EQ(fs::hard_link_count(ini("HARD.INI")), 2u);
}

TEST_F(ProfilePlaces, AWriteKeepsTheModeAndANewFileTakesTheUmask) {
    write_bytes(ini("SECRET.INI"), "[S]\r\nK=1\r\n");
    fs::permissions(ini("SECRET.INI"), fs::perms(0600));
    EXPECT_TRUE(WritePrivateProfileString("S", "K", "2", "SECRET.INI"));
    EXPECT_TRUE(WritePrivateProfileString("S", "K", "2", "NEW.INI"));
    EXPECT_TRUE(WritePrivateProfileString("S", "K", "2", "PRIVATE.INI"));
    EXPECT_TRUE(flush("SECRET.INI"));
    EXPECT_TRUE(flush("NEW.INI"));
    const mode_t was = ::umask(077);
    EXPECT_TRUE(flush("PRIVATE.INI"));
    ::umask(was);
    EXPECT_EQ(fs::status(ini("SECRET.INI")).permissions(), fs::perms(0600));
    EXPECT_EQ(fs::status(ini("NEW.INI")).permissions(), fs::perms(0666 & ~was));
    EXPECT_EQ(fs::status(ini("PRIVATE.INI")).permissions(), fs::perms(0600));
}

TEST_F(ProfilePlaces, AWritableFileInADirectoryThatIsNotIsWrittenInPlace) {
    write_bytes(ini("MEMO.INI"), "[MemoText]\r\nMemo0=old\r\n");
    ASSERT_EQ(::chown(ini("MEMO.INI").c_str(), 65534, 65534), 0);
    fs::permissions(windows_dir(), fs::perms(0555));
    {
        WithoutRoot unprivileged;
        if (!unprivileged.ok()) GTEST_SKIP() << "runs as root and cannot drop root's rights";
        EXPECT_TRUE(WritePrivateProfileString("MemoText", "Memo0", "new", "MEMO.INI"));
        EXPECT_TRUE(flush("MEMO.INI"));
        EXPECT_EQ(read_bytes(ini("MEMO.INI")), "[MemoText]\r\nMemo0=new\r\n");
        EXPECT_TRUE(WritePrivateProfileString("MemoText", "Memo1", "more", "MEMO.INI"));
        EXPECT_TRUE(flush("MEMO.INI"));
        EXPECT_EQ(read_bytes(ini("MEMO.INI")), "[MemoText]\r\nMemo0=new\r\nMemo1=more\r\n");
    }
    ASSERT_EQ(log().size(), 1u) << "one line, however often";
    EXPECT_NE(log()[0].find("written in place"), std::string::npos) << log()[0];
}

TEST_F(ProfilePlaces, AnEditorsSaveDuringAFlushIsMergedNotOverwritten) {
    // An editor that saves the file over and over, each time with one more key of its own, as
    // editors save: a new file renamed over the old one, without a lock. The session flushes a
    // key of its own meanwhile (a flush takes milliseconds, its fsync most of them). Every save
    // the editor finished must still be there. (An editor that writes the file in place can
    // still lose a save: one that opened the file just before the flush's rename writes into the
    // file that rename took away. So can one that reads and saves again within the microseconds
    // between the flush's exchange and its look at what it replaced: its save is based on the
    // flush's file, which then goes back. This editor rests a little between saves, as no person
    // saves that quickly; without the rest a loaded machine preempts the flush in that window.)
    write_bytes(ini("EDIT.INI"), "[Session]\r\nN=0\r\n[Editor]\r\n");
    constexpr int kSaves = 300;
    std::atomic<bool> done{false};
    std::thread editor([&] {
        const fs::path p = ini("EDIT.INI");
        const fs::path tmp = windows_dir() / "EDIT.INI~";
        for (int i = 0; i < kSaves; ++i) {
            std::string bytes = read_bytes(p);
            bytes += 'E';
            bytes += std::to_string(i);
            bytes += "=1\r\n";
            write_bytes(tmp, bytes);
            fs::rename(tmp, p);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        done = true;
    });
    int n = 0;
    while (!done) {
        const std::string v = std::to_string(++n);
        WritePrivateProfileString("Session", "N", v.c_str(), "EDIT.INI");
        flush("EDIT.INI");
    }
    editor.join();
    ProfileFile f = ProfileFile::parse(read_bytes(ini("EDIT.INI")));
    int lost = 0;
    for (int i = 0; i < kSaves; ++i) {
        std::string key = std::to_string(i);
        key.insert(key.begin(), 'E');
        lost += !f.get("Editor", key);
    }
    EXPECT_EQ(lost, 0) << "of " << kSaves << " saves, against " << n << " flushes";
}

}  // namespace
}  // namespace w16::test
