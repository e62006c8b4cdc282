// An X server of a test's own (Xvfb), started at construction and ended with the object; its
// display name comes back through -displayfd once it accepts clients (empty if it did not start).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace w16::test {

class Xvfb {
  public:
    explicit Xvfb(const std::string& screen = "800x600x24") {
        // No session bus: SDL would have D-Bus start one by forking this process, which the
        // sanitizer's allocator cannot take while another thread holds its lock.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/w16-no-bus", 0);
        int p[2];
        if (::pipe2(p, O_CLOEXEC) != 0) return;
        std::string fd = std::to_string(p[1]);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, p[1], p[1] + 0);  // keep it open across exec
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> args = {"Xvfb", "-displayfd", fd,          "-screen",
                                         "0",    screen,       "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::fcntl(p[1], F_SETFD, 0);
        if (posix_spawnp(&pid_, "Xvfb", &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        ::close(p[1]);
        std::string number;
        char c;
        while (pid_ > 0 && ::read(p[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(p[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~Xvfb() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    const std::string& display() const { return display_; }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace w16::test
