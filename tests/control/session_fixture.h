// A real session in a process of its own (w16 run --headless), driven with w16 ctl commands in
// processes of their own, as a script would.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern "C" char** environ;

namespace w16::test {

namespace fs = std::filesystem;

struct Outcome {
    std::string out;  // standard output and standard error together
    int status = -1;
};

class W16Process {
  public:
    // Starts `w16 run --headless ARGS...` with its own runtime directory and drive.
    // With `binary`, starts that (a link to w16 under a program's name) with `run_args` instead.
    // `env` is added to the environment; `headless` false lets the session find a display.
    explicit W16Process(std::vector<std::string> run_args, std::string binary = {},
                        std::vector<std::string> env = {}, bool headless = true) {
        for (size_t i = 0; i + 1 < run_args.size(); ++i)
            if (run_args[i] == "--session") name_ = run_args[i + 1];
        char tmpl[] = "/tmp/w16-ctl-test-XXXXXX";
        dir_ = ::mkdtemp(tmpl);
        fs::create_directories(dir_ / "run");
        fs::permissions(dir_ / "run", fs::perms::owner_all);
        env_.push_back("XDG_RUNTIME_DIR=" + (dir_ / "run").string());
        env_.push_back("W16_PROBE_LOG=" + log_path().string());
        for (auto& e : env) env_.push_back(e);
        for (char** e = environ; *e; ++e) {
            std::string s = *e;
            if (!s.starts_with("XDG_RUNTIME_DIR=") && !s.starts_with("W16_PROBE_LOG=") &&
                !s.starts_with("DISPLAY=") && !s.starts_with("SDL_VIDEODRIVER=") &&
                !s.starts_with("WAYLAND_DISPLAY="))
                env_.push_back(s);
        }
        // Wait for the session's socket to appear (it is renamed into place once it listens).
        fs::create_directories(dir_ / "run" / "w16");
        fs::permissions(dir_ / "run" / "w16", fs::perms::owner_all);
        int in = ::inotify_init1(IN_CLOEXEC);
        ::inotify_add_watch(in, (dir_ / "run" / "w16").c_str(), IN_MOVED_TO | IN_CREATE);
        std::vector<std::string> args = {W16_BINARY, "run"};
        if (!binary.empty()) args = {binary};
        if (headless) args.push_back("--headless");
        args.push_back("--root");
        args.push_back((dir_ / "root").string());
        args.insert(args.end(), run_args.begin(), run_args.end());
        pid_ = spawn(args, &stderr_fd_);
        for (int i = 0; i < 100 && !fs::exists(socket()); ++i) {
            pollfd p{in, POLLIN, 0};
            if (::poll(&p, 1, 100) > 0) {
                char buf[4096];
                (void)::read(in, buf, sizeof buf);
            }
            int status;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                break;
            }
        }
        ::close(in);
        // The first answer comes once the session has started its programs and is idle.
        if (running()) ctl({"--session", name_, "idle"});
    }
    ~W16Process() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (stderr_fd_ >= 0) ::close(stderr_fd_);
        fs::remove_all(dir_);
    }

    fs::path socket() const { return dir_ / "run" / "w16" / (name_ + ".sock"); }
    fs::path log_path() const { return dir_ / "probe.log"; }
    const fs::path& dir() const { return dir_; }
    bool running() const { return pid_ > 0 && fs::exists(socket()); }

    // Runs `w16 ARGS...` (ctl commands, as a script would) and waits for it.
    Outcome w16(std::vector<std::string> args, std::string binary = W16_BINARY) {
        args.insert(args.begin(), binary);
        int fd = -1;
        pid_t pid = spawn(args, &fd, true);
        Outcome r;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
        ::close(fd);
        int status = 0;
        ::waitpid(pid, &status, 0);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return r;
    }
    Outcome ctl(std::vector<std::string> args) {
        args.insert(args.begin(), "ctl");
        return w16(std::move(args));
    }

    // The probe's log lines written since the last call.
    std::vector<std::string> new_log() {
        std::ifstream in(log_path());
        std::vector<std::string> all;
        for (std::string line; std::getline(in, line);) all.push_back(line);
        std::vector<std::string> fresh(all.begin() + std::min(seen_, all.size()), all.end());
        seen_ = all.size();
        return fresh;
    }

    // Waits for the session process to end; its exit status (-1 when a signal ended it, which
    // fails the test unless `killed` says it was meant).
    int wait(bool killed = false) {
        if (pid_ <= 0) return exit_status_;
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (WIFSIGNALED(status) && !killed)
            ADD_FAILURE() << "the session died of signal " << WTERMSIG(status);
        return exit_status_;
    }
    std::string session_stderr() {
        std::string text;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(stderr_fd_, buf, sizeof buf)) > 0)
            text.append(buf, static_cast<size_t>(n));
        return text;
    }
    void signal(int sig) { ::kill(pid_, sig); }

  private:
    pid_t spawn(std::vector<std::string> args, int* out_fd, bool merge_stdout = false) {
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env_) envp.push_back(e.data());
        envp.push_back(nullptr);
        int p[2];
        EXPECT_EQ(::pipe2(p, O_CLOEXEC), 0);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, p[1], 2);
        if (merge_stdout)
            posix_spawn_file_actions_adddup2(&fa, p[1], 1);
        else
            posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&fa);
        ::close(p[1]);
        *out_fd = p[0];
        return pid;
    }

    fs::path dir_;
    std::string name_ = "default";
    std::vector<std::string> env_;
    pid_t pid_ = -1;
    int exit_status_ = -1;
    int stderr_fd_ = -1;
    size_t seen_ = 0;
};

}  // namespace w16::test
