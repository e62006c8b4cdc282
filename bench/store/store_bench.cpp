// LoadProfile and SaveProfile of a full table (50 memos of 99 bytes, 20 launcher entries),
// each beside its floor measured in the same run: reading the same file once, and writing it
// once atomically (temporary file, fsync, rename, fsync of the directory). The counter "ratio"
// is the operation's time over its floor; the goal is at most 2.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "memo.h"
#include "core/session.h"
#include "core/tasks.h"
#include "store/store_reset.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A full profile as the program writes it, plus the font and launcher sections.
std::string FullProfile() {
    std::string ini = "[MemoText]\r\nTitle=Bench\r\n";
    for (int s = 0; s < MEMO_MAX; s++) {
        std::string text = std::to_string(s) + " ";
        text += std::string(99 - text.size(), (char)('a' + s % 26));
        ini += "Memo" + std::to_string(s) + "=" + text + "\r\n";
    }
    ini += "DspMode=ON\r\nSrtMode=OFF\r\nPosMode=2\r\nCmpMode=0\r\nDspTime=0\r\n";
    ini += "TextRed=255\r\nTextGreen=255\r\nTextBlue=0\r\n";
    ini += "[MemoRect]\r\n";
    for (int s = 0; s < MEMO_MAX; s++) {
        std::string n = std::to_string(s);
        ini += "MemoLeft" + n + "=" + std::to_string(10 * s) + "\r\nMemoTop" + n + "=" +
               std::to_string(20 * s) + "\r\nMemoRight" + n + "=" + std::to_string(10 * s + 400) +
               "\r\nMemoBottom" + n + "=" + std::to_string(20 * s + 16) + "\r\n";
    }
    ini += "[Environ]\r\nlfHeight=16\r\nlfWeight=400\r\nlfCharSet=128\r\nlfFaceName=System\r\n";
    ini += "[AddCmd]\r\n";
    for (int k = 0; k < LAUNCH_MAX; k++) {
        std::string n = std::to_string(k);
        ini += "CmdLine" + n + "=c:\\tools\\prog" + n + ".exe /x\r\nCmdName" + n + "=Program " + n +
               "\r\n";
    }
    return ini;
}

struct Drive {
    fs::path root;
    fs::path ini;
    std::string bytes = FullProfile();
    std::unique_ptr<w16::Session> session;
    std::unique_ptr<w16::SessionBinding> binding;

    Drive() {
        std::string templ = (fs::temp_directory_path() / "memo-bench-XXXXXX").string();
        root = mkdtemp(templ.data());
        fs::create_directories(root / "WINDOWS");
        ini = root / "WINDOWS" / "MEMO.INI";
        std::ofstream(ini, std::ios::binary) << bytes;
        w16::SessionOptions o;
        o.root = root;
        o.headless = true;
        o.virtual_clock = true;
        o.log_to_stderr = false;
        ResetMemoStore();
        session = std::make_unique<w16::Session>(o);
        binding = std::make_unique<w16::SessionBinding>(*session);
    }
    ~Drive() {
        binding.reset();
        session.reset();
        ResetMemoStore();
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

// The floor of a load: open the file, read all of it, close it.
void ReadOnce(const fs::path& path) {
    char buf[65536];
    int fd = open(path.c_str(), O_RDONLY);
    size_t total = 0;
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) total += (size_t)n;
    close(fd);
    benchmark::DoNotOptimize(total);
}

// The floor of a save: one atomic replacement of the file with the same bytes.
void WriteAtomicallyOnce(const fs::path& path, const std::string& bytes) {
    fs::path tmp = path;
    tmp += ".floor";
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ssize_t w = write(fd, bytes.data(), bytes.size());
    benchmark::DoNotOptimize(w);
    fsync(fd);
    close(fd);
    rename(tmp.c_str(), path.c_str());
    int dfd = open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
    fsync(dfd);
    close(dfd);
}

template <class F>
double SecondsPerCall(int calls, F f) {
    auto t0 = Clock::now();
    for (int i = 0; i < calls; i++) f();
    return std::chrono::duration<double>(Clock::now() - t0).count() / calls;
}

void Report(benchmark::State& state, double op_seconds, double floor_seconds) {
    state.counters["op_us"] = op_seconds * 1e6;
    state.counters["floor_us"] = floor_seconds * 1e6;
    state.counters["ratio"] = op_seconds / floor_seconds;
}

// LoadProfile as the program runs it: its task holds the session lock for the whole load (one
// time slice), and each load is a slice of its own.
void LoadInSlice() {
    w16::Entry entry;
    LoadProfile();
}

// LoadProfile with the profile's cache current: MEMO_RELOAD when nothing changed on disk.
void BM_LoadProfile(benchmark::State& state) {
    Drive drive;
    LoadInSlice();  // the first load fills the cache
    double floor = SecondsPerCall(200, [&] { ReadOnce(drive.ini); });
    double total = 0;
    int64_t n = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        LoadInSlice();
        total += std::chrono::duration<double>(Clock::now() - t0).count();
        n++;
    }
    floor = (floor + SecondsPerCall(200, [&] { ReadOnce(drive.ini); })) / 2;
    Report(state, total / n, floor);
}
BENCHMARK(BM_LoadProfile);

// The same from a thread that holds no session lock (the host's, a test's): every profile call
// then looks for changes on disk.
void BM_LoadProfileWithoutLock(benchmark::State& state) {
    Drive drive;
    LoadProfile();
    double floor = SecondsPerCall(200, [&] { ReadOnce(drive.ini); });
    double total = 0;
    int64_t n = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        LoadProfile();
        total += std::chrono::duration<double>(Clock::now() - t0).count();
        n++;
    }
    floor = (floor + SecondsPerCall(200, [&] { ReadOnce(drive.ini); })) / 2;
    Report(state, total / n, floor);
}
BENCHMARK(BM_LoadProfileWithoutLock);

// LoadProfile after another writer replaced the file: the cache must read it again.
void BM_LoadProfileAfterOutsideChange(benchmark::State& state) {
    Drive drive;
    LoadProfile();
    double floor = SecondsPerCall(200, [&] { ReadOnce(drive.ini); });
    double total = 0;
    int64_t n = 0;
    int generation = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Another program's save: same size, new contents, a new file (and inode) in place.
        std::string bytes = drive.bytes;
        bytes[bytes.find("Title=Bench") + 10] = (char)('0' + generation++ % 10);
        WriteAtomicallyOnce(drive.ini, bytes);
        state.ResumeTiming();
        auto t0 = Clock::now();
        LoadInSlice();
        total += std::chrono::duration<double>(Clock::now() - t0).count();
        n++;
    }
    floor = (floor + SecondsPerCall(200, [&] { ReadOnce(drive.ini); })) / 2;
    Report(state, total / n, floor);
}
BENCHMARK(BM_LoadProfileAfterOutsideChange);

// SaveProfile of the full table and the flush that puts it on disk, as shutdown does.
void BM_SaveProfile(benchmark::State& state) {
    Drive drive;
    LoadProfile();
    WritePrivateProfileString(NULL, NULL, NULL, "MEMO.INI");
    auto floor_once = [&] { WriteAtomicallyOnce(drive.ini, drive.bytes); };
    double floor = SecondsPerCall(20, floor_once);
    double total = 0;
    int64_t n = 0;
    int generation = 0;
    for (auto _ : state) {
        // A changed memo each time, so every save has something to write.
        MemoTable.Text[0][0] = (char)('0' + generation++ % 10);
        auto t0 = Clock::now();
        SaveProfile();
        WritePrivateProfileString(NULL, NULL, NULL, "MEMO.INI");
        total += std::chrono::duration<double>(Clock::now() - t0).count();
        n++;
    }
    floor = (floor + SecondsPerCall(20, floor_once)) / 2;
    Report(state, total / n, floor);
}
BENCHMARK(BM_SaveProfile)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
