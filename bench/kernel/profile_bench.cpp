// What the memo program's save costs: about 500 key writes and removals on MEMO.INI with 50 memos
// (a save after half the memos were deleted, then a save with all of them again), then one flush.
// The floor, measured in the same run, is one atomic write of the same file's bytes (temporary
// file, fsync, rename, fsync of the directory): the least any durable save can do.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "kernel/drive.h"
#include "kernel/profile.h"
#include "core/session.h"
#include "core/tasks.h"
#include "windows.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kFile = "MEMO.INI";

std::string memo_file() {
    std::string s =
        "[MemoText]\r\nTitle=Orvandel's Notepad\r\nDspMode=ON\r\nSrtMode=ON\r\n"
        "PosMode=0\r\nCmpMode=0\r\nDspTime=0\r\nLineSpace=4\r\nTextRed=255\r\n"
        "TextGreen=255\r\nTextBlue=255\r\n";
    for (int i = 0; i < 50; ++i) {
        s += std::string("Memo") + std::to_string(i) + std::string("=12/24 memo number ") +
             std::to_string(i) + " with some words in it\r\n";
    }
    s += "\r\n[MemoRect]\r\n";
    for (int i = 0; i < 50; ++i) {
        for (const char* k : {"MemoLeft", "MemoTop", "MemoRight", "MemoBottom"}) {
            s += std::string(k) + std::to_string(i) + std::string("=") + std::to_string(100 + i) +
                 "\r\n";
        }
    }
    s += "\r\n[Environ]\r\nlfHeight=16\r\nlfWeight=400\r\nlfCharSet=128\r\nlfFaceName=System\r\n"
         "\r\n[AddCmd]\r\nCmdLine0=notepad.exe\r\nCmdName0=Notepad\r\n";
    return s;
}

// One SaveProfile of the memo program: every slot's five keys written or removed, then the modes.
void save_profile(int used, int round) {
    char key[32], value[128];
    for (int s = 0; s < 50; ++s) {
        wsprintf(key, "Memo%d", s);
        if (s < used) {
            wsprintf(value, "12/24 memo number %d of round %d", s, round);
            WritePrivateProfileString("MemoText", key, value, kFile);
        } else {
            WritePrivateProfileString("MemoText", key, nullptr, kFile);
        }
        for (const char* k : {"MemoLeft%d", "MemoTop%d", "MemoRight%d", "MemoBottom%d"}) {
            wsprintf(key, k, s);
            if (s < used) {
                wsprintf(value, "%d", 100 + s + round % 7);
                WritePrivateProfileString("MemoRect", key, value, kFile);
            } else {
                WritePrivateProfileString("MemoRect", key, nullptr, kFile);
            }
        }
    }
    WritePrivateProfileString("MemoText", "DspMode", "ON", kFile);
    WritePrivateProfileString("MemoText", "SrtMode", "ON", kFile);
    WritePrivateProfileString("MemoText", "PosMode", "0", kFile);
    WritePrivateProfileString("MemoText", "CmpMode", "0", kFile);
    WritePrivateProfileString("MemoText", "DspTime", "1", kFile);
}

// The same as the program makes it: its task holds the session lock for the whole save (one time
// slice, in which the cache looks at the disk once).
void save_in_slice(int used, int round) {
    w16::Entry entry;
    save_profile(used, round);
}

// The floor: the file's bytes replaced atomically and durably.
void atomic_write(const fs::path& dir, const std::string& bytes) {
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    int fd = ::openat(dfd, ".FLOOR.INI.tmp", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        std::abort();
    }
    ::fsync(fd);
    ::close(fd);
    ::renameat(dfd, ".FLOOR.INI.tmp", dfd, "FLOOR.INI");
    ::fsync(dfd);
    ::close(dfd);
}

void BM_MemoSaveBesideAtomicWrite(benchmark::State& state) {
    std::string tmpl = (fs::temp_directory_path() / "w16-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) {
        state.SkipWithError("no temporary directory");
        return;
    }
    fs::path root = tmpl;
    w16::SessionOptions o;
    o.root = root;
    o.headless = true;
    o.log_to_stderr = false;
    double save_s = 0, floor_s = 0;
    int ops = 0;
    {
        w16::Session session(o);
        w16::SessionBinding bind(session);
        fs::path dir = *w16::host_path(session, "C:\\WINDOWS");
        { std::ofstream(dir / kFile, std::ios::binary) << memo_file(); }
        int round = 0;
        for (auto _ : state) {
            ++round;
            auto t0 = std::chrono::steady_clock::now();
            save_in_slice(25, round);
            save_in_slice(50, round);
            if (!WritePrivateProfileString(nullptr, nullptr, nullptr, kFile)) {
                state.SkipWithError("flush failed");
                break;
            }
            auto t1 = std::chrono::steady_clock::now();
            state.PauseTiming();
            std::ifstream in(dir / kFile, std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            state.ResumeTiming();
            auto t2 = std::chrono::steady_clock::now();
            atomic_write(dir, bytes.str());
            auto t3 = std::chrono::steady_clock::now();
            save_s += std::chrono::duration<double>(t1 - t0).count();
            floor_s += std::chrono::duration<double>(t3 - t2).count();
            ops = 2 * (50 * 5 + 5);
        }
    }
    fs::remove_all(root);
    const double n = static_cast<double>(state.iterations());
    state.counters["profile_ops"] = ops;
    state.counters["save_us"] = 1e6 * save_s / n;
    state.counters["floor_us"] = 1e6 * floor_s / n;
    state.counters["ratio"] = floor_s > 0 ? save_s / floor_s : 0;
}
BENCHMARK(BM_MemoSaveBesideAtomicWrite)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// The key changes alone, without the flush: the part of the save that is the cache's own work.
// `in_slice`: as the program saves, in one time slice; otherwise from a thread that holds no
// session lock, each call then a slice of its own, in which the cache looks at the disk again
// (one read of the directory watch, when nothing changed).
void MemoSaveChanges(benchmark::State& state, bool in_slice) {
    std::string tmpl = (fs::temp_directory_path() / "w16-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) {
        state.SkipWithError("no temporary directory");
        return;
    }
    fs::path root = tmpl;
    w16::SessionOptions o;
    o.root = root;
    o.headless = true;
    o.log_to_stderr = false;
    {
        w16::Session session(o);
        w16::SessionBinding bind(session);
        fs::path dir = *w16::host_path(session, "C:\\WINDOWS");
        { std::ofstream(dir / kFile, std::ios::binary) << memo_file(); }
        int round = 0;
        for (auto _ : state) {
            ++round;
            if (in_slice) {
                save_in_slice(25, round);
                save_in_slice(50, round);
            } else {
                save_profile(25, round);
                save_profile(50, round);
            }
        }
        state.counters["per_change"] =
            benchmark::Counter(static_cast<double>(state.iterations()) * 2 * (50 * 5 + 5),
                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
    fs::remove_all(root);
}

void BM_MemoSaveChangesOnly(benchmark::State& state) {
    MemoSaveChanges(state, true);
}
BENCHMARK(BM_MemoSaveChangesOnly)->Unit(benchmark::kMicrosecond);

void BM_MemoSaveChangesWithoutLock(benchmark::State& state) {
    MemoSaveChanges(state, false);
}
BENCHMARK(BM_MemoSaveChangesWithoutLock)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
