// MEMO.INI (and WIN.INI) that are not the plain file a save expects, under a running VORNALIS:
// other kinds of file in their place, other encodings and line ends, links, and an editor that
// saves the file while the program saves it. W16_ATTACK_EDITOR_SAVES sets the editor's number of
// saves (the long run: 400).
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <atomic>
#include <functional>

#include "attack_client.h"
#include "reliability_fixture.h"

namespace reliability_test {
namespace {

class Files : public FaultSession {
  protected:
    std::string Log() const {
        std::ifstream in(Dir() / "w16.log", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static void Write(const fs::path& p, const std::string& bytes) {
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
};

TEST_F(Files, WhatIsNoRegularFileStartsTheProgramAndStaysAsItWas) {
    const fs::path win = Root() / "WINDOWS";
    struct Row {
        const char* what;
        const char* name;  // MEMO.INI or WIN.INI
        std::function<void(const fs::path&)> make;
        const char* told;
    };
    const Row rows[] = {
        {"a FIFO as MEMO.INI", "MEMO.INI",
         [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, "is a FIFO"},
        {"a FIFO as WIN.INI", "WIN.INI",
         [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, "is a FIFO"},
        {"/dev/zero as MEMO.INI", "MEMO.INI",
         [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "is a device"},
        {"/dev/null as MEMO.INI", "MEMO.INI",
         [](const fs::path& p) { fs::create_symlink("/dev/null", p); }, "is a device"},
        {"UTF-16 text as MEMO.INI", "MEMO.INI",
         [](const fs::path& p) {
             std::string utf16 = "\xFF\xFE";
             for (char c : kThreeMemos) {
                 utf16.push_back(c);
                 utf16.push_back('\0');
             }
             Write(p, utf16);
         },
         "is UTF-16 text"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        for (const char* n : {"MEMO.INI", "WIN.INI"}) fs::remove(win / n);
        const fs::path p = win / row.name;
        row.make(p);
        const auto type = fs::symlink_status(p).type();
        const std::string bytes = fs::is_regular_file(p) ? Read(p) : "";
        ASSERT_NO_FATAL_FAILURE(Start());
        EXPECT_TRUE(AddMemo("kept in the table"));
        EXPECT_EQ(SendDesktop(kMemoSave, 0, 0), 1);
        EXPECT_EQ(End(), 0);
        EXPECT_EQ(fs::symlink_status(p).type(), type) << "replaced";
        if (!bytes.empty()) {
            EXPECT_EQ(Read(p), bytes);
        }
        EXPECT_NE(Log().find(row.told), std::string::npos) << Log();
    }
    EXPECT_EQ(fs::status("/dev/null").type(), fs::file_type::character);
    EXPECT_EQ(fs::status("/dev/null").permissions() & fs::perms::others_write,
              fs::perms::others_write);
}

TEST_F(Files, MemosInOtherLineEndsAndBehindAByteOrderMarkAreReadAndKept) {
    // Written as the program adds a memo and ends: the three memos in the file are seen, so the
    // new one goes under the next number instead of over the first.
    struct Row {
        const char* what;
        std::string bytes;
        const char* starts;  // what the file still starts with afterwards
    };
    const Row rows[] = {
        {"CR line ends", "[MemoText]\rMemo0=Alpha\rMemo1=Bravo\rMemo2=Charlie\r", "[MemoText]\r"},
        {"a UTF-8 byte-order mark", "\xEF\xBB\xBF" + kThreeMemos, "\xEF\xBB\xBF[MemoText]\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        WriteIni(row.bytes);
        ASSERT_NO_FATAL_FAILURE(Start());
        EXPECT_TRUE(AddMemo("Delta"));
        EXPECT_EQ(End(), 0);
        bool ok = false;
        EXPECT_EQ(
            MemoTexts(Ini(), &ok),
            (std::map<int, std::string>{{0, "Alpha"}, {1, "Bravo"}, {2, "Charlie"}, {3, "Delta"}}));
        EXPECT_TRUE(ok);
        EXPECT_EQ(Ini().substr(0, std::string(row.starts).size()), row.starts);
    }
}

TEST_F(Files, ALinkedMemoIniIsSavedThroughItsLinks) {
    const fs::path elsewhere = Dir() / "elsewhere";
    fs::create_directories(elsewhere);
    struct Row {
        const char* what;
        std::function<fs::path()> make;  // the file's other name
    };
    const Row rows[] = {
        {"a symbolic link",
         [&] {
             Write(elsewhere / "memo.ini", kThreeMemos);
             fs::create_symlink(elsewhere / "memo.ini", IniPath());
             return elsewhere / "memo.ini";
         }},
        {"a second hard link",
         [&] {
             Write(elsewhere / "hard.ini", kThreeMemos);
             fs::create_hard_link(elsewhere / "hard.ini", IniPath());
             return elsewhere / "hard.ini";
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove(IniPath());
        const fs::path other = row.make();
        const auto type = fs::symlink_status(IniPath()).type();
        ASSERT_NO_FATAL_FAILURE(Start());
        EXPECT_TRUE(AddMemo("Delta"));
        EXPECT_TRUE(CycleDisplay());
        EXPECT_EQ(End(), 0);
        EXPECT_EQ(fs::symlink_status(IniPath()).type(), type);
        bool ok = false;
        EXPECT_EQ(
            MemoTexts(Read(other), &ok),
            (std::map<int, std::string>{{0, "Alpha"}, {1, "Bravo"}, {2, "Charlie"}, {3, "Delta"}}));
        EXPECT_TRUE(ok);
        EXPECT_EQ(Read(other), Ini());
    }
}

TEST_F(Files, AWritableMemoIniInADirectoryThatIsNotIsSavedInPlace) {
    // Root passes over directory modes; an immutable directory stops root too, and leaves the
    // files in it writable.
    if (::geteuid() != 0) GTEST_SKIP() << "an immutable directory needs root";
    WriteIni(kThreeMemos);
    const fs::path win = Root() / "WINDOWS";
    int dfd = ::open(win.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dfd, 0);
    int flags = 0;
    if (::ioctl(dfd, FS_IOC_GETFLAGS, &flags) != 0) {
        ::close(dfd);
        GTEST_SKIP() << "the file system has no file flags";
    }
    int immutable = flags | FS_IMMUTABLE_FL;
    if (::ioctl(dfd, FS_IOC_SETFLAGS, &immutable) != 0) {
        ::close(dfd);
        GTEST_SKIP() << "cannot make the directory immutable";
    }
    Start();
    EXPECT_TRUE(AddMemo("Delta"));
    EXPECT_EQ(SendDesktop(kMemoSave, 0, 0), 1);
    EXPECT_TRUE(AddMemo("Echo"));
    EXPECT_EQ(End(), 0);
    ::ioctl(dfd, FS_IOC_SETFLAGS, &flags);
    ::close(dfd);
    bool ok = false;
    EXPECT_EQ(MemoTexts(Ini(), &ok),
              (std::map<int, std::string>{
                  {0, "Alpha"}, {1, "Bravo"}, {2, "Charlie"}, {3, "Delta"}, {4, "Echo"}}));
    EXPECT_TRUE(ok);
    const std::string log = Log();
    size_t lines = 0;
    for (size_t at = log.find("written in place"); at != std::string::npos;
         at = log.find("written in place", at + 1))
        lines++;
    EXPECT_EQ(lines, 1u) << log;
}

TEST_F(Files, AnEditorSavingMemoIniWhileTheProgramSavesLosesNoSave) {
    // An editor saves MEMO.INI over and over, each time with one more key of its own in a
    // section the program does not know, by a new file renamed over the old one; the program
    // saves its table meanwhile, as often as it can.
    WriteIni(kThreeMemos + "[Editor]\r\n");
    const long editor_saves = Count("W16_ATTACK_EDITOR_SAVES", 40);
    Start();
    std::atomic<bool> done{false};
    std::thread editor([&] {
        const fs::path tmp = Root() / "WINDOWS" / "MEMO.INI~";
        for (long i = 0; i < editor_saves; ++i) {
            // Its key goes first in its section, wherever the program's saves put that.
            std::string bytes = Read(IniPath());
            std::string line = "E" + std::to_string(i);
            line += "=1\r\n";
            const size_t head = bytes.find("[Editor]\r\n");
            if (head == std::string::npos) break;  // the editor's section is gone: all is lost
            bytes.insert(head + 10, line);
            Write(tmp, bytes);
            fs::rename(tmp, IniPath());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        done = true;
    });
    const std::vector<WindowInfo> dsp = WindowsOf("MemoDspButtonClass");
    ASSERT_EQ(dsp.size(), 1u);
    const std::string x = std::to_string(dsp[0].x + dsp[0].w / 2);
    const std::string y = std::to_string(dsp[0].y + dsp[0].h / 2);
    long saves = 0;
    while (!done) {
        if (!Try({"click", x, y}) || SendDesktop(kMemoSave, 0, 0) != 1) break;
        saves++;
    }
    editor.join();
    EXPECT_EQ(End(), 0);
    w16::ProfileFile f = w16::ProfileFile::parse(Ini(), w16::CodePage{true});
    long lost = 0;
    for (long i = 0; i < editor_saves; ++i) lost += !f.get("Editor", "E" + std::to_string(i));
    std::printf("editor saves %ld, program saves %ld, editor saves lost %ld\n", editor_saves, saves,
                lost);
    EXPECT_EQ(lost, 0) << "of " << editor_saves << " editor saves, against " << saves;
    bool ok = false;
    EXPECT_EQ(MemoTexts(Ini(), &ok).size(), 3u);
    EXPECT_TRUE(ok);
}

}  // namespace
}  // namespace reliability_test
