// Writes profile keys from a process of its own, for the tests of crashes and of two writers.
//   profile_writer ROOT loop FILE           forever: [Crash] A, B and C get the next number
//                                           together, then a flush; one '.' on stdout each time
//   profile_writer ROOT keys FILE PREFIX N  [Shared] PREFIX0..PREFIX<N-1>, a flush after each
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/session.h"
#include "windows.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: profile_writer ROOT loop|keys FILE [PREFIX N]\n");
        return 2;
    }
    w16::SessionOptions o;
    o.root = argv[1];
    o.headless = true;
    w16::Session session(o);
    w16::SessionBinding bind(session);
    const std::string mode = argv[2];
    const char* file = argv[3];
    if (mode == "loop") {
        for (;;) {
            UINT i = static_cast<UINT>(GetPrivateProfileInt("Crash", "A", 0, file) + 1);
            char n[16];
            wsprintf(n, "%u", i);
            // C changes the file's size from one round to the next.
            std::string c = std::string(i % 50, '.') + n;
            WritePrivateProfileString("Crash", "A", n, file);
            WritePrivateProfileString("Crash", "B", n, file);
            WritePrivateProfileString("Crash", "C", c.c_str(), file);
            if (!WritePrivateProfileString(nullptr, nullptr, nullptr, file)) return 1;
            if (::write(1, ".", 1) != 1) return 1;
        }
    }
    if (mode == "keys" && argc == 6) {
        const char* prefix = argv[4];
        int count = std::atoi(argv[5]);
        for (int j = 0; j < count; ++j) {
            char key[64], value[16];
            wsprintf(key, "%s%d", prefix, j);
            wsprintf(value, "%d", j);
            WritePrivateProfileString("Shared", key, value, file);
            if (!WritePrivateProfileString(nullptr, nullptr, nullptr, file)) return 1;
        }
        return 0;
    }
    std::fprintf(stderr, "profile_writer: unknown mode %s\n", mode.c_str());
    return 2;
}
