// The host's signals end the session as Windows' end does: VORNALIS saves what only its end
// writes (the display mode here), also with its memo dialog open.
#include <csignal>

#include "reliability_fixture.h"

namespace reliability_test {
namespace {

class Ending : public FaultSession {};

TEST_F(Ending, SigtermAndSighupSaveTheMemosAndTheDisplayMode) {
    struct Case {
        int sig;
        bool dialog_open;
    };
    for (Case c :
         {Case{SIGTERM, false}, Case{SIGHUP, false}, Case{SIGTERM, true}, Case{SIGHUP, true}}) {
        SCOPED_TRACE(std::string(strsignal(c.sig)) + (c.dialog_open ? ", dialog open" : ""));
        WriteIni(kThreeMemos + "DspMode=ON\r\n");
        Start();
        ASSERT_TRUE(AddMemo("added before the end"));
        ASSERT_TRUE(CycleDisplay());
        if (c.dialog_open) {
            ASSERT_TRUE(Try({"click", "16", "16"}));
            ASSERT_TRUE(Try({"type", "never confirmed"}));
        }
        ASSERT_EQ(::kill(pid_, c.sig), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid_, &status, 0), pid_);
        pid_ = -1;
        EXPECT_TRUE(WIFEXITED(status)) << "the session did not end by itself";
        bool ok = false;
        auto memos = MemoTexts(Ini(), &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(memos.size(), 4u);
        EXPECT_EQ(memos[3], "added before the end");
        EXPECT_EQ(IniValue("MemoText", "DspMode"), "ON2");
    }
}

}  // namespace
}  // namespace reliability_test
