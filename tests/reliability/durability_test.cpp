// MEMO.INI under faults: the session killed at random moments while memos are added, dragged and
// saved; a C:\WINDOWS that cannot be written; a disk that is full. Whatever happens, the file
// reads as a whole and holds every completed operation, and a living session keeps running.
#include <atomic>
#include <random>
#include <set>

#include "reliability_fixture.h"

namespace reliability_test {
namespace {

class Durability : public FaultSession {};

std::string Describe(const std::multiset<std::string>& memos) {
    std::string s;
    for (const std::string& text : memos) s += text + " ";
    return s;
}

TEST_F(Durability, SigkillAtRandomMomentsKeepsEveryCompletedOperation) {
    WriteIni(kThreeMemos);
    // The texts only: a drag in list placement renumbers the slots at the next save.
    std::multiset<std::string> committed = {"Alpha", "Bravo", "Charlie"};
    std::mt19937 random(13);  // the moments differ from run to run only by the host's speed
    constexpr int kRounds = 16;
    int kills_mid_operation = 0;
    for (int round = 0; round < kRounds; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_NO_FATAL_FAILURE(Start());
        const pid_t victim = pid_;
        const int delay_us = std::uniform_int_distribution<int>(0, 250000)(random);
        // The moment is counted from the end of the round's first operation, so that every round
        // completes one whatever the host's speed (a slow or sanitized build included), and the
        // kills fall among the operations that follow.
        std::atomic<bool> first_done{false};
        std::thread killer([victim, delay_us, &first_done] {
            while (!first_done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
            ::kill(victim, SIGKILL);
        });
        // Operations until the session is gone: adds (written at once), drags and saves.
        std::string in_flight;
        bool alive = true;
        for (int op = 0; alive && op < 60 && committed.size() < 48; op++) {
            if (op % 3 == 0) {
                in_flight = "r" + std::to_string(round) + "m" + std::to_string(op);
                alive = AddMemo(in_flight);
                if (alive) {
                    committed.insert(in_flight);
                    in_flight.clear();
                }
            } else if (op % 3 == 1) {
                alive = DragFirstMemo(200 + op, 150 + op);
            } else {
                alive = Try({"send", "desktop", std::to_string(kMemoSave), "0", "0"});
            }
            first_done = true;
        }
        first_done = true;  // a round that stopped early still ends its killer
        killer.join();
        int status = 0;
        ASSERT_EQ(waitpid(victim, &status, 0), victim);
        pid_ = -1;
        if (!in_flight.empty()) kills_mid_operation++;

        bool ok = false;
        std::multiset<std::string> found;
        for (const auto& [slot, text] : MemoTexts(Ini(), &ok)) found.insert(text);
        EXPECT_TRUE(ok) << "MEMO.INI is not well formed after the kill:\n" << Ini();
        // Either the state before the operation in flight or the state after it.
        std::multiset<std::string> after = committed;
        if (!in_flight.empty()) after.insert(in_flight);
        EXPECT_TRUE(found == committed || found == after)
            << "found " << Describe(found) << "\ncompleted " << Describe(committed);
        committed = found;
    }
    RecordProperty("kills_mid_add", kills_mid_operation);
    EXPECT_GT(committed.size(), 3u) << "no operation completed in any round";
}

TEST_F(Durability, AReadOnlyWindowsDirectoryKeepsTheFileAndTheSession) {
    WriteIni(kThreeMemos);
    if (std::string why = MakeWindowsReadOnly(); !why.empty()) GTEST_SKIP() << why;
    const std::string before = Ini();
    Start();
    EXPECT_TRUE(AddMemo("cannot be written"));
    EXPECT_TRUE(CycleDisplay());
    EXPECT_TRUE(DragFirstMemo(300, 200));
    EXPECT_EQ(SendDesktop(kMemoSave, 0, 0), 1);
    EXPECT_TRUE(Try({"idle"}));
    EXPECT_EQ(Ini(), before);
    // The memo stays in the session's table, shown, though the file could not take it.
    EXPECT_EQ(SendDesktop(kMemoReload, 0, 0), 1);
    EXPECT_TRUE(Try({"idle"}));
    EXPECT_EQ(End(), 0);
    EXPECT_EQ(Ini(), before);
}

TEST_F(Durability, AFullDiskKeepsTheFileAndTheNextWriteSucceedsOnceThereIsRoom) {
    if (std::string why = MountSmallWindows("64k"); !why.empty()) GTEST_SKIP() << why;
    WriteIni(kThreeMemos);
    const std::string before = Ini();
    // Everything else the tmpfs can hold goes to a filler file.
    fs::path filler = Root() / "WINDOWS" / "FILLER.BIN";
    {
        int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        std::string block(512, 'x');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        ASSERT_EQ(errno, ENOSPC);
        ::close(fd);
    }
    Start();
    EXPECT_TRUE(AddMemo("no room"));
    EXPECT_TRUE(CycleDisplay());
    EXPECT_EQ(SendDesktop(kMemoSave, 0, 0), 1);
    EXPECT_TRUE(Try({"idle"}));
    bool ok = false;
    EXPECT_EQ(Ini(), before);
    EXPECT_EQ(MemoTexts(Ini(), &ok).size(), 3u);
    EXPECT_TRUE(ok);

    // Room again: the next write carries the memo that waited and the new one.
    fs::remove(filler);
    EXPECT_TRUE(AddMemo("room again"));
    std::map<int, std::string> found = MemoTexts(Ini(), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(found,
              (std::map<int, std::string>{
                  {0, "Alpha"}, {1, "Bravo"}, {2, "Charlie"}, {3, "no room"}, {4, "room again"}}));
    EXPECT_EQ(End(), 0);
}

}  // namespace
}  // namespace reliability_test
