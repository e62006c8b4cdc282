// SIGKILL while VORNALIS saves a full table of 50 memos, again and again: after every kill
// MEMO.INI is whole, holds all 50 memos as they were, and holds what the last completed save
// wrote. W16_ATTACK_KILLS sets the number of kills (the long run: 1000).
#include <atomic>
#include <random>

#include "attack_client.h"
#include "reliability_fixture.h"

namespace reliability_test {
namespace {

class Kills : public FaultSession {};

std::string FullTable() {
    std::string ini = "[MemoText]\r\nDspMode=ON\r\n";
    for (int i = 0; i < 50; i++) {
        ini += "Memo" + std::to_string(i) + "=memo number " + std::to_string(i) + " of fifty\r\n";
    }
    ini += "[MemoRect]\r\n";
    for (int i = 0; i < 50; i++) {
        const std::string n = std::to_string(i);
        ini += "MemoLeft" + n + "=" + std::to_string(10 + i) + "\r\nMemoTop" + n + "=" +
               std::to_string(20 + i) + "\r\nMemoRight" + n + "=" + std::to_string(110 + i) +
               "\r\nMemoBottom" + n + "=" + std::to_string(40 + i) + "\r\n";
    }
    return ini;
}

TEST_F(Kills, SigkillDuringSavesOfAFullTableLosesNothing) {
    WriteIni(FullTable());
    bool ok = false;
    const std::map<int, std::string> memos = MemoTexts(Ini(), &ok);
    ASSERT_EQ(memos.size(), 50u);
    const long kills = Count("W16_ATTACK_KILLS", 12);
    std::mt19937 random(29);
    std::string committed = IniValue("MemoText", "DspMode");
    long lost_memos = 0, lost_saves = 0, broken = 0, mid_save = 0, saves = 0;
    for (long round = 0; round < kills; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_NO_FATAL_FAILURE(Start());
        const pid_t victim = pid_;
        const int delay_us = std::uniform_int_distribution<int>(0, 60000)(random);
        std::atomic<bool> first_done{false};
        std::thread killer([victim, delay_us, &first_done] {
            while (!first_done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
            ::kill(victim, SIGKILL);
        });
        // The next display mode (a click on its button), then a save of all 50 slots and the
        // modes, until the kill.
        const std::vector<WindowInfo> dsp = WindowsOf("MemoDspButtonClass");
        ASSERT_EQ(dsp.size(), 1u);
        const std::string x = std::to_string(dsp[0].x + dsp[0].w / 2);
        const std::string y = std::to_string(dsp[0].y + dsp[0].h / 2);
        bool in_save = false;
        for (bool alive = true; alive;) {
            alive = Try({"click", x, y});
            first_done = true;
            if (!alive) break;
            in_save = true;
            alive = Try({"send", "desktop", std::to_string(kMemoSave), "0", "0"});
            if (alive) {
                in_save = false;
                saves++;
                committed = IniValue("MemoText", "DspMode");
            }
        }
        killer.join();
        int status = 0;
        ASSERT_EQ(waitpid(victim, &status, 0), victim);
        pid_ = -1;
        mid_save += in_save;

        const std::map<int, std::string> found = MemoTexts(Ini(), &ok);
        broken += !ok;
        for (const auto& [slot, text] : memos) {
            auto it = found.find(slot);
            lost_memos += it == found.end() || it->second != text;
        }
        // A save killed in flight leaves the file before it or after it; any other kill leaves
        // what the last completed save wrote.
        const std::string mode = IniValue("MemoText", "DspMode");
        if (mode != committed && !in_save) lost_saves++;
        committed = mode;
    }
    RecordProperty("kills", static_cast<int>(kills));
    RecordProperty("kills_mid_save", static_cast<int>(mid_save));
    RecordProperty("saves", static_cast<int>(saves));
    std::printf(
        "kills %ld (%ld while a save was in flight), saves completed %ld, memos lost %ld, "
        "saves lost %ld, broken files %ld\n",
        kills, mid_save, saves, lost_memos, lost_saves, broken);
    EXPECT_EQ(lost_memos, 0);
    EXPECT_EQ(lost_saves, 0);
    EXPECT_EQ(broken, 0);
    EXPECT_GT(saves, 0) << "no save completed in any round";
}

}  // namespace
}  // namespace reliability_test
