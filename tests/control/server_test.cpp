// The control socket from outside: a client in another process, bad requests, two clients at
// once, a peer of another user.
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "host/control_server.h"

namespace w16::control {
namespace {

namespace fs = std::filesystem;

struct TempDir {
    fs::path path;
    TempDir() {
        char tmpl[] = "/tmp/w16-control-test-XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(path); }
};

extern "C" char** environ;

// Runs the probe client in a process of its own; its output and exit status.
std::pair<std::string, int> probe(const fs::path& dir, const std::string& name,
                                  std::vector<std::string> words) {
    std::vector<std::string> args = {CONTROL_PROBE, dir.string(), name};
    args.insert(args.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    EXPECT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    pid_t pid;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return {text, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

int connect_raw(const fs::path& sock) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", sock.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads until the final line of one answer.
std::string read_answer(int fd) {
    std::string text;
    char c;
    std::string line;
    while (::read(fd, &c, 1) == 1) {
        text += c;
        if (c != '\n') {
            line += c;
            continue;
        }
        if (line == "ok" || line.starts_with("error ")) break;
        line.clear();
    }
    return text;
}

Handler echo() {
    return [](const std::vector<std::string>& w) {
        Reply r;
        if (w[0] == "fail") return Reply::failure("it failed");
        for (const auto& s : w) r.lines.push_back("[" + s + "]");
        return r;
    };
}

TEST(ControlServer, AnswersAClientInAnotherProcess) {
    TempDir dir;
    std::string err;
    auto server = Server::start("test", echo(), &err, dir.path);
    ASSERT_TRUE(server) << err;
    struct stat st;
    ASSERT_EQ(::stat(server->path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    auto [out, status] = probe(dir.path, "test", {"type", "a b%c", ""});
    EXPECT_EQ(out, "[type]\n[a b%c]\n[]\nok\n");
    EXPECT_EQ(status, 0);
    std::tie(out, status) = probe(dir.path, "test", {"fail"});
    EXPECT_EQ(out, "error it failed\n");
    EXPECT_EQ(status, 1);
    std::tie(out, status) = probe(dir.path, "other", {"idle"});
    EXPECT_EQ(out, "unreachable no session named 'other' is running\n");
    server.reset();
    EXPECT_FALSE(fs::exists(dir.path / "test.sock"));
}

TEST(ControlServer, OneLiveSessionPerNameAndStaleSocketsAreReplaced) {
    TempDir dir;
    std::string err;
    // A socket file left by a session that was killed: nobody holds its lock.
    int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", (dir.path / "s.sock").c_str());
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::close(stale);
    auto first = Server::start("s", echo(), &err, dir.path);
    ASSERT_TRUE(first) << err;
    EXPECT_EQ(probe(dir.path, "s", {"idle"}).first, "[idle]\nok\n");
    auto second = Server::start("s", echo(), &err, dir.path);
    EXPECT_FALSE(second);
    EXPECT_NE(err.find("already running"), std::string::npos) << err;
    EXPECT_EQ(probe(dir.path, "s", {"idle"}).first, "[idle]\nok\n");  // the first one still serves
    for (const char* bad : {"", ".hidden", "-x", "a/b", "a b"}) {
        EXPECT_FALSE(Server::start(bad, echo(), &err, dir.path)) << bad;
    }
}

TEST(ControlServer, SocketsLiveUnderTheRuntimeDirectoryOrAPrivateOneInTmp) {
    TempDir runtime;
    ::setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
    std::string err;
    EXPECT_EQ(socket_dir(&err), runtime.path / "w16") << err;
    ::unsetenv("XDG_RUNTIME_DIR");
    fs::path tmp = "/tmp/w16-" + std::to_string(::geteuid());
    EXPECT_EQ(socket_dir(&err), tmp) << err;
    struct stat st;
    ASSERT_EQ(::lstat(tmp.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
}

TEST(ControlServer, RefusesADirectoryOthersCanEnter) {
    TempDir dir;
    ::chmod(dir.path.c_str(), 0755);
    std::string err;
    EXPECT_FALSE(Server::start("x", echo(), &err, dir.path));
    EXPECT_NE(err.find("not a private directory"), std::string::npos) << err;
    fs::create_directory_symlink(dir.path, dir.path.string() + "-link");
    ::chmod(dir.path.c_str(), 0700);
    EXPECT_FALSE(Server::start("x", echo(), &err, dir.path.string() + "-link"));
    fs::remove(dir.path.string() + "-link");
}

TEST(ControlServer, BadRequestsGetAnErrorLineAndHarmNothing) {
    TempDir dir;
    std::string err;
    auto server = Server::start("t", echo(), &err, dir.path);
    ASSERT_TRUE(server) << err;
    int fd = connect_raw(server->path());
    ASSERT_GE(fd, 0);
    auto say = [&](std::string_view s) {
        ASSERT_EQ(::write(fd, s.data(), s.size()), ssize_t(s.size()));
    };
    say("type %zz\n");
    EXPECT_EQ(read_answer(fd), "error malformed request: bad escape\n");
    say("\n");
    EXPECT_EQ(read_answer(fd), "error empty request\n");
    say("idle\n");  // the same connection goes on
    EXPECT_EQ(read_answer(fd), "| [idle]\nok\n");
    // A request that never ends: refused, and the connection closed.
    std::string huge(kMaxRequest + 8192, 'x');
    ::send(fd, huge.data(), huge.size(), MSG_NOSIGNAL);
    EXPECT_EQ(read_answer(fd), "error request too long\n");
    ::close(fd);
    EXPECT_EQ(probe(dir.path, "t", {"idle"}).first, "[idle]\nok\n");
}

TEST(ControlServer, ASecondClientIsServedWhileTheFirstHoldsItsConnection) {
    TempDir dir;
    std::string err;
    std::atomic<int> inside{0}, overlaps{0};
    auto server = Server::start(
        "t",
        [&](const std::vector<std::string>& w) {
            if (inside++ > 0) ++overlaps;
            Reply r;
            r.lines.push_back(w[0]);
            --inside;
            return r;
        },
        &err, dir.path);
    ASSERT_TRUE(server) << err;
    int slow = connect_raw(server->path());
    ASSERT_EQ(::write(slow, "idl", 3), 3);  // half a request, and then nothing for a while
    std::vector<std::thread> clients;
    std::atomic<int> good{0};
    for (int i = 0; i < 4; ++i)
        clients.emplace_back([&] {
            for (int k = 0; k < 5; ++k)
                good += probe(dir.path, "t", {"idle"}).first == "idle\nok\n";
        });
    for (auto& t : clients) t.join();
    EXPECT_EQ(good, 20);
    EXPECT_EQ(overlaps, 0);  // requests reach the session one at a time
    ASSERT_EQ(::write(slow, "e\n", 2), 2);
    EXPECT_EQ(read_answer(slow), "| idle\nok\n");
    ::close(slow);
}

TEST(ControlServer, APeerOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    TempDir dir;
    std::string err;
    std::atomic<int> calls{0};
    auto server = Server::start(
        "t",
        [&](const std::vector<std::string>&) {
            ++calls;
            return Reply{};
        },
        &err, dir.path);
    ASSERT_TRUE(server) << err;
    // Open the way in, so that only the peer check stands between the other user and the session.
    ::chmod(dir.path.c_str(), 0755);
    ::chmod(server->path().c_str(), 0777);
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", server->path().c_str());
    pid_t pid = ::fork();
    if (pid == 0) {
        // Only system calls from here: the parent has threads.
        ::close(out[0]);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) ::_exit(4);
        static const char req[] = "idle\n";
        // The server may already have refused and closed: no SIGPIPE for that.
        (void)::send(fd, req, sizeof req - 1, MSG_NOSIGNAL);
        char buf[256];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0)
            (void)::write(out[1], buf, static_cast<size_t>(n));
        ::_exit(0);
    }
    ::close(out[1]);
    std::string text;
    char buf[256];
    ssize_t n;
    while ((n = ::read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(text, "error permission denied: not the session's user\n");
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace w16::control
