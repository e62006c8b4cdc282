/*
 * Tests how words become a Command, how a description becomes a ProgramCommand, and what switching
 * autostart on and off does to the disk. The parsing tests hand word lists to parse or
 * parse_program and check the kind before the fields that belong to it. A description is header
 * lines, a blank line and a usage text; memo_command supplies the last two, and its result is then
 * passed to parse_program or set_autostart. The autostart test writes files and changes
 * XDG_CONFIG_HOME, so it works in a temporary directory and restores the variable at its end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/command_line.h"

namespace w16::cli {
namespace {

// The vector parameter lets a test write its words as a brace list; the first word is the command
// itself, with no program name before it.
Command parse_words(std::vector<std::string> words) {
    return parse(words);
}

// A program's command as its description gives it.
ProgramCommand memo_command(const std::string& header) {
    std::string error;
    // The blank line closes the header, and what follows is the usage text. Its {drive_c} is there
    // so that a test can see the placeholder replaced.
    auto c = parse_program_command("memo", header + "\n\nusage: memo, on {drive_c}\n", &error);
    EXPECT_TRUE(c) << error;
    // EXPECT_TRUE does not stop the helper, so a description that fails to parse is reported with
    // its error and the test goes on with an empty command instead of reading an empty optional.
    return c.value_or(ProgramCommand{});
}

TEST(CommandLine, RunTakesItsOptionsAndPrograms) {
    // Mixes both spellings of an option's value, "--scale=2" and "--screen 800x600"; the words
    // left over at the end are the programs, kept in order and as typed.
    auto c = parse_words({"run", "--headless", "--screen", "800x600", "--scale=2", "--root", "/r",
                          "--session", "s1", "--clock", "virtual", "--date", "2024-02-29",
                          "VORNALIS", "TELMIRA.EXE"});
    ASSERT_EQ(c.kind, Command::Kind::run) << c.error;
    EXPECT_TRUE(c.options.headless);
    EXPECT_EQ(c.options.screen_width, 800);
    EXPECT_EQ(c.options.screen_height, 600);
    EXPECT_EQ(c.options.scale, 2);
    EXPECT_EQ(c.options.root, "/r");
    EXPECT_EQ(c.options.name, "s1");
    EXPECT_TRUE(c.options.virtual_clock);
    EXPECT_EQ(c.options.date, "2024-02-29");
    EXPECT_EQ(c.programs, (std::vector<std::string>{"VORNALIS", "TELMIRA.EXE"}));
    // With nothing but "run" the defaults show through: a screen 1024 wide, the session named
    // "default" and no program to start.
    auto plain = parse_words({"run"});
    ASSERT_EQ(plain.kind, Command::Kind::run);
    EXPECT_EQ(plain.options.screen_width, 1024);
    EXPECT_EQ(plain.options.name, "default");
    EXPECT_TRUE(plain.programs.empty());
}

TEST(CommandLine, BadCommandLinesGetOneLineErrors) {
    struct Case {
        std::vector<std::string> words;
        const char* says;
    } cases[] = {
        {{}, "missing command"},
        {{"frobnicate"}, "unknown command"},
        {{"run", "--screen", "800"}, "--screen"},
        {{"run", "--screen", "10x10"}, "--screen"},
        {{"run", "--scale", "0"}, "--scale"},
        {{"run", "--scale", "2x"}, "--scale"},
        {{"run", "--clock", "fast"}, "--clock"},
        {{"run", "--date", "2023-02-29"}, "--date"},
        {{"run", "--date", "2024-13-01"}, "--date"},
        {{"run", "--session", "../x"}, "session name"},
        {{"run", "--bogus"}, "unknown option"},
        {{"run", "--root"}, "needs a value"},
        {{"ctl"}, "missing command"},
        {{"ctl", "--session"}, "needs a name"},
        {{"ctl", "--timeout"}, "needs a number"},
        {{"ctl", "--timeout", "0", "idle"}, "bad --timeout"},
        {{"ctl", "--timeout=1.5", "idle"}, "bad --timeout"},
        {{"ctl", "--timeout", "x", "idle"}, "bad --timeout"},
    };
    // Some values have the right form and are still refused: "10x10" for its size, and 2023-02-29
    // because that year has no such day, while the test above accepts 2024-02-29.
    for (const auto& c : cases) {
        auto r = parse_words(c.words);
        EXPECT_EQ(r.kind, Command::Kind::error);
        EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
        EXPECT_EQ(r.error.find('\n'), std::string::npos);
    }
}

TEST(CommandLine, CtlHelpVersionAndTheProgramNames) {
    // The options of ctl itself stand before the control command. From "click" on, the words are
    // passed along untouched, so "--double" ends up in words and is not taken for an unknown
    // option.
    auto c = parse_words({"ctl", "--session", "s2", "click", "1", "2", "--double"});
    ASSERT_EQ(c.kind, Command::Kind::ctl);
    EXPECT_EQ(c.session, "s2");
    EXPECT_EQ(c.words, (std::vector<std::string>{"click", "1", "2", "--double"}));
    EXPECT_EQ(c.timeout_seconds, kDefaultCtlTimeoutSeconds);
    EXPECT_EQ(parse_words({"ctl", "--timeout", "3", "idle"}).timeout_seconds, 3);
    EXPECT_EQ(parse_words({"ctl", "--timeout=7", "--session", "s", "idle"}).timeout_seconds, 7);
    EXPECT_EQ(parse_words({"--help"}).kind, Command::Kind::help);
    EXPECT_EQ(parse_words({"--version"}).kind, Command::Kind::version);
    // Help wins even after other options of run, so the result is help and not a session to start.
    EXPECT_EQ(parse_words({"run", "--headless", "--help"}).kind, Command::Kind::help);
}

TEST(CommandLine, AProgramsCommandTakesTheOptionsOfRunAfterItsDefaults) {
    ProgramCommand memo = memo_command("Module: MEMO\nDefaults: --screen 800x600 --session m");
    auto v = parse_program(std::vector<std::string>{"--session", "work", "--headless"}, memo);
    ASSERT_EQ(v.kind, Command::Kind::launch) << v.error;
    EXPECT_EQ(v.session, "work");  // the command line's own win over the defaults
    // No --screen was typed, so 800 can come only from the Defaults line; --session stands in both
    // places and shows which one wins.
    EXPECT_EQ(v.options.screen_width, 800);
    EXPECT_TRUE(v.options.headless);
    // The program to start comes from the Module line, since the words typed name none.
    EXPECT_EQ(v.programs, (std::vector<std::string>{"MEMO"}));

    // Has the Desktop line because "Autostart: yes" is refused without one. The same words
    // "--autostart on" are a command for this program and an unknown option for memo, which does
    // not offer it.
    ProgramCommand autostarting =
        memo_command("Module: MEMO\nDesktop: memo.desktop\nAutostart: yes");
    struct Case {
        std::vector<std::string> words;
        const ProgramCommand& program;
        Command::Kind kind;
        const char* says;  // the error, for Kind::error
    } cases[] = {
        {{"-h"}, memo, Command::Kind::help, ""},
        {{"--headless", "--help"}, memo, Command::Kind::help, ""},
        {{"--version"}, memo, Command::Kind::version, ""},
        {{"--autostart", "on"}, autostarting, Command::Kind::autostart, ""},
        {{"--autostart=off"}, autostarting, Command::Kind::autostart, ""},
        {{"--autostart", "on"}, memo, Command::Kind::error, "unknown option '--autostart'"},
        {{"--autostart", "maybe"}, autostarting, Command::Kind::error, "takes 'on' or 'off'"},
        {{"--autostart", "on", "--headless"}, autostarting, Command::Kind::error, "goes alone"},
        {{"extra"}, memo, Command::Kind::error, "unexpected argument 'extra'"},
        {{"--scale", "9"}, memo, Command::Kind::error, "--scale"},
    };
    for (const Case& c : cases) {
        auto r = parse_program(c.words, c.program);
        EXPECT_EQ(r.kind, c.kind) << c.words[0] << " " << r.error;
        EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
    }
    // The table compares only the kind, so the direction is checked here: "on" must arrive as
    // true.
    EXPECT_TRUE(
        parse_program(std::vector<std::string>{"--autostart", "on"}, autostarting).autostart);
}

TEST(CommandLine, ADescriptionIsCheckedLineByLine) {
    // The comment line comes first to show that it is skipped and does not count as a bad "Key:
    // value" line. Autostart is left out, and a Desktop line alone does not turn it on.
    ProgramCommand memo =
        memo_command("# a comment\nModule: MEMO\nDesktop: memo.desktop\nVersion: 1.2");
    EXPECT_EQ(memo.module, "MEMO");
    EXPECT_EQ(memo.version, "1.2");
    EXPECT_EQ(memo.desktop_entry, "memo.desktop");
    EXPECT_FALSE(memo.autostart);
    EXPECT_EQ(memo.usage.find("{drive_c}"), std::string::npos) << "filled in: " << memo.usage;
    struct Case {
        const char* text;
        const char* says;
    } cases[] = {
        {"Desktop: memo.desktop\n", "no Module"},
        {"Module: MEMO\nAutostart: yes\n", "Autostart needs a Desktop"},
        {"Module: MEMO\nAutostart: sometimes\n", "yes or no"},
        {"Module: MEMO\nDesktop: ../memo.desktop\n", "no path"},
        {"Module: MEMO\nModul: X\n", "line 2: unknown key 'Modul'"},
        {"Module MEMO\n", "line 1: not 'Key: value'"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(parse_program_command("memo", c.text, &error)) << c.text;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
    std::string error;
    // A directory that does not exist gives the ordinary "is no command" error.
    EXPECT_FALSE(find_program_command("/nonexistent", "memo", &error));
    EXPECT_NE(error.find("'memo' is no command"), std::string::npos) << error;
}

// --autostart on writes the program's desktop entry, started by the command's absolute path, into
// the XDG autostart directory; off removes it; each says what it did.
TEST(CommandLine, AutostartAddsAndRemovesTheEntry) {
    namespace fs = std::filesystem;
    // A writable array, because mkdtemp replaces the X's in place.
    char tmpl[] = "/tmp/w16-autostart-XXXXXX";
    fs::path dir = ::mkdtemp(tmpl);
    fs::create_directories(dir / "share" / "applications");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before set_autostart needs it.
    std::ofstream(dir / "share" / "applications" / "memo.desktop")
        << "[Desktop Entry]\nType=Application\nName=MEMO\nExec=/old/memo\nIcon=memo\n";
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied at once, because setenv may invalidate the pointer from getenv. Afterwards old only
    // tells whether the variable was set at all.
    std::string saved = old ? old : "";
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    ProgramCommand memo = memo_command("Module: MEMO\nDesktop: memo.desktop\nAutostart: yes");
    memo.share = dir / "share";
    fs::path entry = dir / "config" / "autostart" / "memo.desktop";
    EXPECT_EQ(autostart_entry_path(memo), entry);

    std::string error;
    // The path has a space in it so that the test sees it quoted in the Exec line.
    auto on = set_autostart(memo, true, "/opt/w 16/bin/memo", &error);
    ASSERT_TRUE(on) << error;
    EXPECT_NE(on->find("starts when you log in"), std::string::npos) << *on;
    std::ifstream in(entry);
    std::stringstream text;
    text << in.rdbuf();
    // Compares the whole file: only Exec differs from the shared entry, and the other lines keep
    // their text and order.
    EXPECT_EQ(text.str(),
              "[Desktop Entry]\nType=Application\nName=MEMO\nExec=\"/opt/w 16/bin/memo\"\n"
              "Icon=memo\n");
    auto off = set_autostart(memo, false, "/opt/w 16/bin/memo", &error);
    ASSERT_TRUE(off) << error;
    EXPECT_FALSE(fs::exists(entry));
    // Switching off what is already off succeeds; only the message differs.
    auto again = set_autostart(memo, false, "/x", &error);
    ASSERT_TRUE(again);
    EXPECT_NE(again->find("no autostart entry"), std::string::npos) << *again;

    memo.share = dir / "elsewhere";  // no desktop entry to start from: an error, nothing written
    EXPECT_FALSE(set_autostart(memo, true, "/x", &error));
    EXPECT_NE(error.find("no desktop entry"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(entry));

    // A variable that was unset must be removed again, since setting it to an empty value is not
    // the same.
    if (old)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(dir);
}

}  // namespace
}  // namespace w16::cli
