// MEMO.INI changed by someone else while the session runs: a text editor that replaces the file
// (new file, then rename) with comments, another section and another program's keys. What the
// memo program does not itself write survives its writes, and its next read sees the edit.
#include <set>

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

}  // namespace
}  // namespace reliability_test
