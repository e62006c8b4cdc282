// Hostile input from every side VORNALIS reads: its own MEMO.INI broken in every way, a missing or
// broken wallpaper, broken control requests and hostile messages. Each gets the documented
// failure or a one-line error; the session keeps running and nothing stored is lost.
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <random>

#include "reliability_fixture.h"

namespace reliability_test {
namespace {

class BadInput : public FaultSession {
  protected:
    // The session answers, paints, saves and ends normally.
    void ExpectHealthy() {
        EXPECT_TRUE(Try({"idle"}));
        EXPECT_TRUE(Try({"screenshot", (Dir() / "shot.png").string()}));
        EXPECT_EQ(SendDesktop(kMemoSave, 0, 0), 1);
        EXPECT_EQ(End(), 0);
    }
};

// What the session tells on its standard error, which the fixture sends to w16.log.
std::string SessionLog(const fs::path& dir) {
    std::ifstream in(dir / "w16.log", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string RandomBytes(size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(random());
    return s;
}

TEST_F(BadInput, BrokenMemoIniFilesStartTheProgramAndKeepWhatTheyHold) {
    const std::string big_value(1 << 20, 'a');
    std::string out_of_range = "[MemoText]\r\nMemo0=Alpha\r\nMemo1=Bravo\r\n";
    for (const char* key :
         {"DspMode", "SrtMode", "PosMode", "CmpMode", "DspTime", "TextRed", "TextGreen", "TextBlue",
          "TextBkRed", "TextBkGreen", "TextBkBlue", "LineSpace"})
        out_of_range += std::string(key) + "=-2147483649\r\n";
    out_of_range +=
        "[MemoRect]\r\nMemoLeft0=99999999999\r\nMemoTop0=-99999999999\r\n"
        "MemoRight0=-5\r\nMemoBottom0=70000\r\n[Environ]\r\n";
    for (const char* key : {"lfHeight", "lfWidth", "lfEscapement", "lfOrientation", "lfWeight",
                            "lfItalic", "lfUnderline", "lfStrikeOut", "lfCharSet", "lfOutPrecision",
                            "lfClipPrecision", "lfQuality", "lfPitchAndFamily"})
        out_of_range += std::string(key) + "=4294967296\r\n";
    out_of_range += "lfFaceName=" + std::string(200, 'F') + "\r\n";

    static constexpr char kNuls[] = "[MemoText]\r\nMemo0=Alpha\r\nMemo1=Br\0vo\r\n\0\0\0=\0\r\n";
    struct Row {
        const char* what;
        std::string bytes;
        const char* memo0;  // what a well-formed memo in the file still reads as, or null
    };
    const Row rows[] = {
        {"random bytes", RandomBytes(64 * 1024, 7), nullptr},
        {"a 1 MB line", "[MemoText]\r\nMemo1=Bravo\r\nMemo0=" + big_value + "\r\n", nullptr},
        {"NUL bytes", std::string(kNuls, sizeof kNuls - 1), "Alpha"},
        {"every number out of range", out_of_range, "Alpha"},
        {"a line break in a key", "[MemoText]\r\nMemo0=Alpha\rMemo1=Bravo\n\n[MemoText\r\n=\r\n",
         nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        WriteIni(row.bytes);
        ASSERT_NO_FATAL_FAILURE(Start());
        if (row.memo0) {
            EXPECT_EQ(IniValue("MemoText", "Memo0"), row.memo0);
        }
        ExpectHealthy();
        // A save rewrites the program's own keys; every section and key it does not own stays.
        if (row.memo0) {
            EXPECT_EQ(IniValue("MemoText", "Memo0"), row.memo0);
        }
    }
}

TEST_F(BadInput, AHundredMegabyteMemoIniReadsItsFirstPartAndIsNeverWrittenCut) {
    {
        std::ofstream out(IniPath(), std::ios::binary);
        out << kThreeMemos << "[Junk]\r\n";
        std::string line = "Key=" + std::string(90, 'j') + "\r\n";  // 96 bytes
        for (int i = 0; i < 100 * 1024 * 1024 / 96; i++) out << line;
        out << "[Tail]\r\nLast=kept\r\n";
    }
    const auto size = fs::file_size(IniPath());
    Start();
    // The memos at its start are read; the memo added stays in the table, not in the file.
    EXPECT_EQ(WindowsOf("MemoCmpButtonClass").size(), 1u);
    EXPECT_TRUE(AddMemo("fourth"));
    ExpectHealthy();
    EXPECT_EQ(fs::file_size(IniPath()), size);
    EXPECT_EQ(IniValue("Tail", "Last"), "kept");
    EXPECT_EQ(IniValue("MemoText", "Memo2"), "Charlie");
    EXPECT_EQ(IniValue("MemoText", "Memo3"), "<absent>");
    const std::string log = SessionLog(Dir());
    EXPECT_NE(log.find("larger than 64 MiB"), std::string::npos) << log;
    fs::remove(IniPath());
}

TEST_F(BadInput, AMissingOrBrokenWallpaperLeavesTheBackgroundColour) {
    fs::path win = Root() / "WINDOWS";
    {
        std::ofstream bmp(win / "BROKEN.BMP", std::ios::binary);
        bmp << "BM" << RandomBytes(4000, 3);
        std::ofstream lie(win / "LIES.BMP", std::ios::binary);
        // A header that claims a picture of 65535 x 65535 at 24 bits with no pixels after it.
        const unsigned char header[] = {'B', 'M', 0, 0, 0,   0,   0, 0, 0,   0,   54, 0, 0, 0,
                                        40,  0,   0, 0, 255, 255, 0, 0, 255, 255, 0,  0, 1, 0,
                                        24,  0,   0, 0, 0,   0,   0, 0, 0,   0,   0,  0, 0, 0,
                                        0,   0,   0, 0, 0,   0,   0, 0, 0,   0,   0,  0};
        lie.write(reinterpret_cast<const char*>(header), sizeof header);
    }
    for (const char* name : {"C:\\WINDOWS\\MISSING.BMP", "C:\\WINDOWS\\BROKEN.BMP",
                             "C:\\WINDOWS\\LIES.BMP", "C:\\..\\..\\..\\etc\\passwd"}) {
        SCOPED_TRACE(name);
        {
            std::ofstream ini(win / "WIN.INI", std::ios::binary | std::ios::trunc);
            ini << "[Desktop]\r\nWallpaper=" << name << "\r\nTileWallpaper=1\r\n";
        }
        WriteIni(kThreeMemos);
        ASSERT_NO_FATAL_FAILURE(Start());
        vornalis_test::Image shot = Screenshot();
        ASSERT_GT(shot.width, 0);
        EXPECT_EQ(shot.at(639, 479), vornalis_test::kTeal) << "the desktop's own colour";
        ExpectHealthy();
    }
}

// Raw bytes to the session's socket, as a broken or hostile client sends them; the answer.
std::string RawRequest(const fs::path& socket_path, const std::string& bytes, bool close_early) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return "<no socket>";
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket_path.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return "<no connection>";
    }
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;  // the session may close an oversized request's connection
        sent += size_t(n);
    }
    std::string answer;
    if (!close_early) {
        ::shutdown(fd, SHUT_WR);
        char buf[4096];
        ssize_t n;
        while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) answer.append(buf, size_t(n));
    }
    ::close(fd);
    return answer;
}

// One line of random bytes.
std::string Garbage() {
    std::string s = RandomBytes(300, 5);
    for (char& c : s)
        if (c == '\n') c = 'x';
    return s + "\n";
}

std::string ManyWords() {
    std::string s = "idle";
    for (int i = 0; i < 100; i++) s += " a";
    return s + "\n";
}

TEST_F(BadInput, ControlRequestsAndMessagesWithHostileValuesHarmNothing) {
    WriteIni(kThreeMemos);
    Start();
    const fs::path sock = Dir() / "run" / "w16" / (name_ + ".sock");
    ASSERT_TRUE(fs::exists(sock)) << sock;

    struct Row {
        const char* what;
        std::string bytes;
        bool close_early;
        const char* answer;  // how the answer starts ("" when the connection is only dropped)
    };
    const Row rows[] = {
        {"garbage", Garbage(), false, "error "},
        {"a bad escape", "send desktop %G1 0 0\n", false, "error "},
        {"a NUL byte", std::string("idle\0x\n", 7), false, "error "},
        {"too many words", ManyWords(), false, "error "},
        {"an unknown command", "format c:\n", false, "error "},
        {"truncated", "send desktop 0x04", true, ""},
        {"oversized", std::string(200 * 1024, 'x') + "\n", false, "error request too long\n"},
        {"oversized without a line end", std::string(200 * 1024, 'x'), true, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::string answer = RawRequest(sock, row.bytes, row.close_early);
        EXPECT_EQ(answer.substr(0, std::strlen(row.answer)), row.answer) << answer.substr(0, 80);
        EXPECT_LE(std::count(answer.begin(), answer.end(), '\n'), 1) << "one line at most";
        EXPECT_TRUE(Try({"idle"})) << "the session stopped answering";
    }

    // Commands with arguments out of every range: a one-line error and exit code 1 (2 for a bad
    // command line), never a success that did nothing.
    const std::vector<std::vector<std::string>> bad_commands = {
        {"click", "99999999999", "-5"},
        {"down", "-2147483648", "2147483647"},
        {"move", "1e9", "x"},
        {"send", "0xFFFF", "1", "0", "0"},
        {"send", "desktop", "0x10000", "0", "0"},
        {"send", "desktop", "0x0111", "99999999999", "0"},
        {"key", "NoSuchKey"},
        {"advance", "-1"},
        {"advance", "99999999999999999999"},
        {"date", "9999-99-99"},
        {"screenshot", ""},
        {"screenshot", (Dir() / "no" / "such" / "dir.png").string()},
        {"windows", "extra"},
    };
    for (const auto& args : bad_commands) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        CtlResult r = Ctl(args);
        EXPECT_TRUE(r.status == 1 || r.status == 2) << r.status;
    }
    EXPECT_TRUE(Try({"idle"}));

    // System messages whose lParam is a pointer are refused; the program's own with hostile
    // values are handled without harm.
    for (const char* msg : {"0x000C", "0x000D", "0x0081", "0x0046", "0x0024"}) {  // WM_SETTEXT ...
        SCOPED_TRACE(msg);
        CtlResult r = Ctl({"send", "desktop", msg, "0", "12345"});
        EXPECT_NE(r.status, 0) << r.out;
    }
    EXPECT_EQ(SendDesktop(0x0455, 0, 12345), 1);  // MEMO_SETFONT, a pointer to nowhere
    EXPECT_EQ(SendDesktop(0x0455, 0, -1), 1);     // and the last address there is
    unsigned main = Handle("MemoCmpButtonClass");
    EXPECT_EQ(SendTo(main, 0x0403, 1000, 0), 1);       // MEMO_OPENUPDATE of slot 1000
    EXPECT_EQ(SendTo(main, 0x0403, -1, 0), 1);         // and of slot 65535
    EXPECT_EQ(SendDesktop(0x0452, 0, 0x7FFFFFFF), 1);  // MEMO_SETLINESPACE
    ExpectHealthy();
    bool ok = false;
    EXPECT_EQ(MemoTexts(Ini(), &ok).size(), 3u);
    EXPECT_TRUE(ok);
}

}  // namespace
}  // namespace reliability_test

namespace reliability_test {
namespace {

TEST_F(BadInput, AMemoIniThatIsADirectoryAndNoFontsAreToldInOneLine) {
    struct Row {
        const char* what;
        bool ini_is_directory;
        bool no_fonts;
        const char* told;  // a part of the line the session writes
    };
    const Row rows[] = {
        {"MEMO.INI is a directory", true, false, "is a directory, not a regular file"},
        {"fontconfig finds no font", false, true, "not installed"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove_all(IniPath());
        if (row.ini_is_directory) fs::create_directories(IniPath());
        fs::path conf = Dir() / "fonts.conf";
        if (row.no_fonts) {
            std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<fontconfig><cachedir>"
                                << Dir().string() << "/fc</cachedir></fontconfig>\n";
            setenv("FONTCONFIG_FILE", conf.c_str(), 1);
        }
        ASSERT_NO_FATAL_FAILURE(Start());
        EXPECT_TRUE(AddMemo("kept in the table"));
        ExpectHealthy();
        unsetenv("FONTCONFIG_FILE");
        const std::string log = SessionLog(Dir());
        EXPECT_NE(log.find(row.told), std::string::npos) << log;
        std::istringstream lines(log);
        for (std::string line; std::getline(lines, line);) {
            EXPECT_LT(line.size(), 200u) << "a line of the session's, not a dump: " << line;
        }
        EXPECT_EQ(fs::is_directory(IniPath()), row.ini_is_directory)
            << "the directory was replaced";
    }
}

}  // namespace
}  // namespace reliability_test
