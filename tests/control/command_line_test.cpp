#include <gtest/gtest.h>

#include "host/command_line.h"

namespace w16::cli {
namespace {

Command parse_words(std::vector<std::string> words, std::string_view as = "w16") {
    return parse(words, as);
}

TEST(CommandLine, RunTakesItsOptionsAndPrograms) {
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
    };
    for (const auto& c : cases) {
        auto r = parse_words(c.words);
        EXPECT_EQ(r.kind, Command::Kind::error);
        EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
        EXPECT_EQ(r.error.find('\n'), std::string::npos);
    }
}

TEST(CommandLine, CtlHelpVersionAndTheProgramNames) {
    auto c = parse_words({"ctl", "--session", "s2", "click", "1", "2", "--double"});
    ASSERT_EQ(c.kind, Command::Kind::ctl);
    EXPECT_EQ(c.session, "s2");
    EXPECT_EQ(c.words, (std::vector<std::string>{"click", "1", "2", "--double"}));
    EXPECT_EQ(parse_words({"--help"}).kind, Command::Kind::help);
    EXPECT_EQ(parse_words({"--version"}).kind, Command::Kind::version);
    auto v = parse_words({"--session", "work", "--headless"}, "vornalis");
    ASSERT_EQ(v.kind, Command::Kind::launch) << v.error;
    EXPECT_EQ(v.session, "work");
    EXPECT_EQ(v.programs, (std::vector<std::string>{"VORNALIS"}));
    EXPECT_EQ(parse_words({"extra"}, "telmira").kind, Command::Kind::error);
}

}  // namespace
}  // namespace w16::cli
