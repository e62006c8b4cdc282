#include "kernel/dir_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace w16 {

namespace {
constexpr std::uint32_t kMask = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF;
}

DirectoryWatch::DirectoryWatch() = default;

DirectoryWatch::~DirectoryWatch() {
    if (fd_ >= 0) ::close(fd_);
}

int DirectoryWatch::watch(const std::filesystem::path& dir) {
    // The host's watches are few per user: a session takes one only once it reads a profile.
    if (fd_ < 0 && !tried_) {
        tried_ = true;
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    }
    if (fd_ < 0) return -1;
    int wd = ::inotify_add_watch(fd_, dir.c_str(), kMask);
    if (wd < 0) return -1;
    generations_.try_emplace(wd, 0);
    return wd;
}

void DirectoryWatch::drain() {
    alignas(inotify_event) char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        // A read takes every event that fits: with room left for one more of the largest, it
        // took all there were, and what comes later counts from now on.
        const bool all =
            sizeof buf - static_cast<size_t>(n) >= sizeof(inotify_event) + NAME_MAX + 1;
        for (ssize_t off = 0; off < n;) {
            inotify_event ev;
            std::memcpy(&ev, buf + off, sizeof ev);
            off += static_cast<ssize_t>(sizeof(inotify_event) + ev.len);
            if (ev.mask & IN_Q_OVERFLOW) {
                ++overflows_;
            } else if (ev.mask & IN_IGNORED) {
                generations_.erase(ev.wd);  // the directory went away with its watch
            } else if (auto it = generations_.find(ev.wd); it != generations_.end()) {
                ++it->second;
            }
        }
        if (all) return;
    }
}

std::optional<std::uint64_t> DirectoryWatch::generation(int wd) {
    if (fd_ < 0 || wd < 0) return std::nullopt;
    drain();
    auto it = generations_.find(wd);
    if (it == generations_.end()) return std::nullopt;
    return it->second + overflows_;
}

}  // namespace w16
