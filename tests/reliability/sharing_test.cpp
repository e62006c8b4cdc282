// MEMO.INI changed by someone else while the session runs: a text editor that replaces the file
// (new file, then rename) with comments, another section and another program's keys. What the
// memo program does not itself write survives its writes, and its next read sees the edit.
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <set>
#include <sstream>
#include <thread>

#include "reliability_fixture.h"

namespace reliability_test {
namespace {

class Sharing : public FaultSession {};

TEST_F(Sharing, AnEditorReplacingTheFileKeepsItsKeysThroughTheProgramsWrites) {
    WriteIni(kThreeMemos);
    Start();
    ASSERT_TRUE(AddMemo("before the edit"));

    // The editor's save: a new file beside the old one, renamed over it.
    const std::string edited =
        "; kept by hand\r\n[MemoText]\r\nMemo0=Alpha edited\r\nMemo1=Bravo\r\nMemo2=Charlie\r\n"
        "Memo3=before the edit\r\nMemo9=typed in the editor\r\n[Telmira]\r\nTheme=Dusk\r\n";
    {
        std::ofstream out(Root() / "WINDOWS" / "MEMO.NEW", std::ios::binary);
        out << edited;
    }
    fs::rename(Root() / "WINDOWS" / "MEMO.NEW", IniPath());

    // A write of one key keeps every other line of the edited file.
    ASSERT_TRUE(AddMemo("after the edit"));
    EXPECT_NE(Ini().find("; kept by hand\r\n"), std::string::npos) << Ini();
    EXPECT_EQ(IniValue("Telmira", "Theme"), "Dusk");
    EXPECT_EQ(IniValue("MemoText", "Memo0"), "Alpha edited");
    EXPECT_EQ(IniValue("MemoText", "Memo9"), "typed in the editor");
    EXPECT_EQ(IniValue("MemoText", "Memo4"), "after the edit");

    // The next read takes the edit in; a save then writes the table it read (numbered as the
    // table holds it), and the lines that are not the program's own stay.
    EXPECT_EQ(SendDesktop(kMemoReload, 0, 0), 1);
    EXPECT_EQ(SendDesktop(kMemoSave, 0, 0), 1);
    bool ok = false;
    std::multiset<std::string> texts;
    for (const auto& [slot, text] : MemoTexts(Ini(), &ok)) texts.insert(text);
    EXPECT_TRUE(ok);
    EXPECT_EQ(texts,
              (std::multiset<std::string>{"Alpha edited", "Bravo", "Charlie", "before the edit",
                                          "typed in the editor", "after the edit"}));
    EXPECT_NE(Ini().find("; kept by hand\r\n"), std::string::npos);
    EXPECT_EQ(IniValue("Telmira", "Theme"), "Dusk");
    EXPECT_EQ(End(), 0);
    EXPECT_EQ(MemoTexts(Ini(), &ok).size(), 6u);
}

// The colour setter in a second session on the same drive stores its keys while the memo program
// runs with the file it read before: the memo program's later writes and its save at the end
// keep the colour keys, and the colour setter's write kept the memos.
TEST_F(Sharing, TheColourSetterInASecondSessionKeepsItsKeysThroughTheMemoProgramsWrites) {
    WriteIni(kThreeMemos);
    Start();
    ASSERT_TRUE(AddMemo("first"));

    const std::string other = "o" + std::to_string(getpid() % 100000);
    pid_t setter = -1;
    {
        std::vector<std::string> argv = {W16_COMMAND, "run",    "--headless",    "--clock",
                                         "virtual",   "--root", Root().string(), "--session",
                                         other,       "TELMIRA"};
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        ASSERT_EQ(posix_spawn(&setter, args[0], nullptr, nullptr, args.data(), environ), 0);
    }
    auto ctl = [&](std::vector<std::string> words) {
        std::vector<std::string> argv = {W16_COMMAND, "ctl", "--session", other};
        argv.insert(argv.end(), words.begin(), words.end());
        return vornalis_test::RunCommand(argv);
    };
    // The dialog, once its session answers.
    std::string dialog;
    for (int tries = 0; tries < 2000 && dialog.empty(); ++tries) {
        vornalis_test::CtlResult r = ctl({"windows"});
        std::istringstream in(r.out);
        std::string line;
        while (std::getline(in, line)) {
            if (line.find("\tText color change for VORNALIS\t") != std::string::npos)
                dialog = line.substr(0, line.find('\t'));
        }
        if (dialog.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(dialog.empty()) << "the colour setter's dialog did not come up";
    // Transparence off, then OK: six colour keys written by the other session.
    EXPECT_EQ(ctl({"send", dialog, "0x0111", "160", "0"}).status, 0);
    EXPECT_EQ(ctl({"send", dialog, "0x0111", "1", "0"}).status, 0);
    int status = 0;
    waitpid(setter, &status, 0);  // its session ends with its program
    EXPECT_EQ(IniValue("MemoText", "TextBkRed"), "255");
    EXPECT_EQ(IniValue("MemoText", "Memo3"), "first");

    ASSERT_TRUE(AddMemo("second"));
    EXPECT_EQ(SendDesktop(kMemoSave, 0, 0), 1);
    EXPECT_EQ(End(), 0);
    for (const char* key :
         {"TextRed", "TextGreen", "TextBlue", "TextBkRed", "TextBkGreen", "TextBkBlue"}) {
        EXPECT_EQ(IniValue("MemoText", key), "255") << key;
    }
    EXPECT_EQ(IniValue("MemoText", "Memo4"), "second");
    EXPECT_EQ(IniValue("MemoText", "Memo0"), "Alpha");
}

// Two sessions on one drive would each save their whole memo table at the end, the later one
// undoing the other's memos: the memo program runs in one session of a drive at a time. In a
// second session on the drive (here reached through a link) it ends at once as a second copy
// does, and the command names the session that holds the drive. The hold goes with the process
// that holds it, however it ends.
TEST_F(Sharing, TheMemoProgramRunsInOneSessionOfADriveAtATime) {
    WriteIni(kThreeMemos);
    Start();
    const fs::path link = Dir() / "same-drive";
    fs::create_directory_symlink(Root(), link);
    const std::string other = "o" + std::to_string(getpid() % 100000);
    auto run_other = [&](pid_t* pid, const fs::path& log) {
        std::vector<std::string> argv = {W16_COMMAND, "run",     "--headless",  "--clock",
                                         "virtual",   "--root",  link.string(), "--session",
                                         other,       "VORNALIS"};
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int rc = posix_spawn(pid, args[0], &fa, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        return rc == 0;
    };
    auto text_of = [](const fs::path& file) {
        std::ifstream in(file);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };

    auto ctl = [&](std::vector<std::string> words) {
        std::vector<std::string> argv = {W16_COMMAND, "ctl", "--session", other};
        argv.insert(argv.end(), words.begin(), words.end());
        return vornalis_test::RunCommand(argv);
    };
    // Whether the memo program comes up in the other session before that session's process
    // ends; one that came up is ended again.
    auto comes_up = [&](pid_t pid) {
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (ctl({"windows"}).out.find("MemoCmpButtonClass") != std::string::npos) {
                EXPECT_EQ(ctl({"end"}).status, 0);
                waitpid(pid, &status, 0);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        return false;
    };

    // The second session's only program ends at once, and so does the session.
    pid_t second = -1;
    ASSERT_TRUE(run_other(&second, Dir() / "second.log"));
    EXPECT_FALSE(comes_up(second));
    const std::string said = text_of(Dir() / "second.log");
    EXPECT_NE(said.find("is held by VORNALIS.EXE in session '" + name_ + "'"), std::string::npos)
        << said;
    EXPECT_NE(said.find(fs::canonical(Root()).string()), std::string::npos) << said;
    EXPECT_NE(said.find("--root DIR gives this session another drive"), std::string::npos);
    ASSERT_TRUE(AddMemo("kept"));
    EXPECT_EQ(IniValue("MemoText", "Memo3"), "kept");

    // The holder killed outright: the next session on the drive runs the program.
    int status = 0;
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = -1;
    pid_t third = -1;
    ASSERT_TRUE(run_other(&third, Dir() / "third.log"));
    EXPECT_TRUE(comes_up(third)) << text_of(Dir() / "third.log");
    EXPECT_EQ(text_of(Dir() / "third.log").find("is held by"), std::string::npos);
    EXPECT_EQ(IniValue("MemoText", "Memo3"), "kept");
}

}  // namespace
}  // namespace reliability_test
