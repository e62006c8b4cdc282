// The CPU time of one memcpy of a screen of 32-bit pixels, the floor present.py compares the
// cost of showing a full-screen change with. Both buffers are touched before, so the copies
// time the copy and no first-touch page faults.
//
//   screen_copy WIDTH HEIGHT [COPIES]   prints the median nanoseconds of CPU time per copy
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::int64_t cpu_ns() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
    const long width = argc > 2 ? std::strtol(argv[1], nullptr, 10) : 0;
    const long height = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 0;
    const long copies = argc > 3 ? std::strtol(argv[3], nullptr, 10) : 200;
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || copies <= 0 ||
        copies > 100000) {
        std::fprintf(stderr, "usage: screen_copy WIDTH HEIGHT [COPIES]\n");
        return 2;
    }
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    std::vector<std::uint8_t> from(bytes, 0x5a), to(bytes, 0);
    std::vector<std::int64_t> took;
    took.reserve(static_cast<size_t>(copies));
    for (long i = 0; i < copies; ++i) {
        from[static_cast<size_t>(i) % bytes] = static_cast<std::uint8_t>(i);
        const std::int64_t t0 = cpu_ns();
        std::memcpy(to.data(), from.data(), bytes);
        asm volatile("" : : "r"(to.data()) : "memory");  // the copy is used
        took.push_back(cpu_ns() - t0);
    }
    std::nth_element(took.begin(), took.begin() + static_cast<long>(took.size() / 2), took.end());
    std::printf("%lld\n", static_cast<long long>(took[took.size() / 2]));
    return 0;
}
