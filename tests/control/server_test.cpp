// The control socket from outside: a client in another process, bad requests, many clients at
// once, slow and deaf clients, descriptors running out, a peer of another user.
#include <fcntl.h>
#include <spawn.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "host/control_server.h"

namespace w16::control {
namespace {

namespace fs = std::filesystem;

// A directory of its own for each test. mkdtemp creates it with mode 0700, which Server::start
// insists on, and the destructor removes it with whatever is left inside.
struct TempDir {
    fs::path path;
    TempDir() {
        char tmpl[] = "/tmp/w16-control-test-XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(path); }
};

// C linkage makes this the C library's environ, although it is declared inside namespaces.
extern "C" char** environ;

// Runs the probe client in a process of its own; its output and exit status.
std::pair<std::string, int> probe(const fs::path& dir, const std::string& name,
                                  std::vector<std::string> words) {
    // The order matches what the probe reads: its own path, the directory, the session name, then
    // the words.
    std::vector<std::string> args = {CONTROL_PROBE, dir.string(), name};
    args.insert(args.end(), words.begin(), words.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of args, so args must not change or go away before the
    // spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    EXPECT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The child's standard output becomes the write end of the pipe; its standard error stays that
    // of the test.
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    pid_t pid;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    // The parent's write end is closed by now; while it stayed open, the read loop below would
    // never see end of file. Reading also comes before waitpid, because a child with more output
    // than the pipe holds would block and never exit.
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal has no exit status and is reported as -1, which no real status
    // equals.
    return {text, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// Connects without the client library, so that a test can send broken or partial requests. Returns
// -1 when the connection fails; otherwise the caller closes the descriptor.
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
    // Reading one byte at a time takes nothing beyond the final line, so the next answer on the
    // same connection stays whole. If the server closes first, the text so far is returned.
    while (::read(fd, &c, 1) == 1) {
        text += c;
        if (c != '\n') {
            line += c;
            continue;
        }
        // Output lines carry a "| " prefix, so a handler that prints "ok" does not end the answer
        // early.
        if (line == "ok" || line.starts_with("error ")) break;
        line.clear();
    }
    return text;
}

// A handler that gives each word back in brackets, so that empty words and inner spaces show in
// the reply. The word "fail" produces a failure instead. w[0] is there because an empty request is
// refused before any handler runs.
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
    // A space, a percent sign and an empty word are what the encoding must carry across unchanged.
    auto [out, status] = probe(dir.path, "test", {"type", "a b%c", ""});
    EXPECT_EQ(out, "[type]\n[a b%c]\n[]\nok\n");
    EXPECT_EQ(status, 0);
    std::tie(out, status) = probe(dir.path, "test", {"fail"});
    EXPECT_EQ(out, "error it failed\n");
    EXPECT_EQ(status, 1);
    std::tie(out, status) = probe(dir.path, "other", {"idle"});
    EXPECT_EQ(out, "unreachable no session named 'other' is running\n");
    // Destroying the server must remove its socket file.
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
    // bind creates the file and closing the descriptor does not remove it, which leaves just what
    // a killed session leaves.
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::close(stale);
    auto first = Server::start("s", echo(), &err, dir.path);
    ASSERT_TRUE(first) << err;
    EXPECT_EQ(probe(dir.path, "s", {"idle"}).first, "[idle]\nok\n");
    // The refused start must also leave the first session's socket in place, which the probe after
    // it checks.
    auto second = Server::start("s", echo(), &err, dir.path);
    EXPECT_FALSE(second);
    EXPECT_NE(err.find("already running"), std::string::npos) << err;
    EXPECT_EQ(probe(dir.path, "s", {"idle"}).first, "[idle]\nok\n");  // the first one still serves
    // The name becomes part of a file name, as in test.sock, so a slash, a space, a leading dot or
    // dash and an empty name are refused.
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
    // Without a runtime directory the path carries the effective user id, so that two users never
    // share one directory.
    fs::path tmp = "/tmp/w16-" + std::to_string(::geteuid());
    EXPECT_EQ(socket_dir(&err), tmp) << err;
    struct stat st;
    // lstat does not follow links, so a symbolic link at this path would fail the directory check.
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
    // The link's target gets mode 0700 again before the second start, so the link itself is the
    // only cause left for a refusal.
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
    // An ASSERT inside a lambda leaves only the lambda; the test goes on to the next read.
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
    // No newline was sent, so it is the length limit alone that ends this request.
    EXPECT_EQ(read_answer(fd), "error request too long\n");
    ::close(fd);
    // Closing one client's connection must not affect a new one.
    EXPECT_EQ(probe(dir.path, "t", {"idle"}).first, "[idle]\nok\n");
}

// Whether the server closes the connection (after whatever it says) within `limit`.
bool closed_within(int fd, std::chrono::seconds limit) {
    // The deadline is fixed once, so a server that keeps sending cannot stretch the limit; each
    // poll waits only for what is left of it.
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        char buf[256];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        // recv gives 0 on an orderly close. An error such as a reset is negative and counts as not
        // closed; received bytes are dropped and the loop goes on.
        if (n <= 0) return n == 0;
    }
}

TEST(ControlServer, OneClientsPendingRequestNeverHoldsAnothers) {
    TempDir dir;
    std::string err;
    // The handler uses these three by reference, so they are declared before the server and
    // outlive it.
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    auto server = Server::start(
        "t",
        [&](const std::vector<std::string>& w) {
            if (w[0] == "block") {  // a request that waits, as a send into a modal loop did
                std::unique_lock lock(m);
                cv.wait(lock, [&] { return release; });
            }
            Reply r;
            r.lines.push_back(w[0]);
            return r;
        },
        &err, dir.path);
    ASSERT_TRUE(server) << err;
    int blocked = connect_raw(server->path());
    ASSERT_EQ(::write(blocked, "block\n", 6), 6);
    // 24 clients at once, each answered while the first request still waits.
    std::vector<std::thread> clients;
    std::atomic<int> good{0};
    // Each thread runs a probe process of its own, hence the atomic counter. If requests were
    // handled one after another, all of them would hang behind the blocked one.
    for (int i = 0; i < 24; ++i)
        clients.emplace_back([&] { good += probe(dir.path, "t", {"idle"}).first == "idle\nok\n"; });
    for (auto& t : clients) t.join();
    EXPECT_EQ(good, 24);
    {
        // The flag changes under the mutex, so the handler cannot miss the wakeup between testing
        // the flag and starting to wait.
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    EXPECT_EQ(read_answer(blocked), "| block\nok\n");
    ::close(blocked);
}

TEST(ControlServer, SlowClientsAreDroppedAndNeverHoldTheOthersNorTheEnd) {
    TempDir dir;
    std::string err;
    // 32 << 20 is 33,554,432 bytes. The handler refers to this string, so it too must outlive the
    // server.
    const std::string huge(32 << 20, 'x');  // more than any socket buffer holds
    auto server = Server::start(
        "t",
        [&](const std::vector<std::string>& w) {
            Reply r;
            if (w[0] == "huge") r.payload = huge;
            r.lines.push_back(w[0]);
            return r;
        },
        &err, dir.path);
    ASSERT_TRUE(server) << err;
    // Clients that connect and send nothing, or half a request: they are dropped after their
    // 2 s, and everyone else is served meanwhile.
    std::vector<int> silent;
    for (int i = 0; i < 40; ++i) {
        int fd = connect_raw(server->path());
        ASSERT_GE(fd, 0);
        // Odd clients send three bytes and no newline, so 20 of the 40 are silent and 20 hold half
        // a request.
        if (i % 2) {
            ASSERT_EQ(::write(fd, "idl", 3), 3);
        }
        silent.push_back(fd);
    }
    // One that asks for a big answer and never reads it.
    int deaf = connect_raw(server->path());
    ASSERT_EQ(::write(deaf, "huge\n", 5), 5);
    // With 41 stuck connections open, a normal client must still get its answer.
    EXPECT_EQ(probe(dir.path, "t", {"idle"}).first, "idle\nok\n");
    for (int fd : silent) {
        // The 10 s limit leaves ample room above the server's 2 s, so a slow machine does not fail
        // the test.
        EXPECT_TRUE(closed_within(fd, std::chrono::seconds(10))) << "a silent client was kept";
        ::close(fd);
    }
    EXPECT_EQ(probe(dir.path, "t", {"idle"}).first, "idle\nok\n");
    // The end does not wait for the client that does not read.
    auto start = std::chrono::steady_clock::now();
    server.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    ::close(deaf);
}

TEST(ControlServer, AcceptingBacksOffWhenDescriptorsRunOutAndRecovers) {
    TempDir dir;
    std::string err;
    auto server = Server::start("t", echo(), &err, dir.path);
    ASSERT_TRUE(server) << err;
    // Sockets made first, then every other descriptor of the process taken.
    std::vector<int> sockets;
    // These must exist before the descriptors run out, since connect needs no new descriptor but
    // socket does.
    for (int i = 0; i < 3; ++i) sockets.push_back(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    // Only the soft limit is lowered, so the saved value can be set again without privileges. 256
    // also keeps the number of files to open small.
    low.rlim_cur = 256;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> taken;
    // The loop ends when open fails, which is when every descriptor below the limit is in use.
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", server->path().c_str());
    auto ask = [&](int fd) {
        // connect can succeed before the server accepts, because the kernel queues the connection.
        // That lets a client wait while the server has no descriptor for it.
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return std::string("?");
        (void)::send(fd, "idle\n", 5, MSG_NOSIGNAL);
        return read_answer(fd);
    };
    // The first client is told why; the acceptor does not spin meanwhile.
    rusage before{}, after{};
    ::getrusage(RUSAGE_SELF, &before);
    EXPECT_EQ(ask(sockets[0]), "error the session has no descriptor left\n");
    int waiting = sockets[1];
    ASSERT_EQ(::connect(waiting, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    (void)::send(waiting, "idle\n", 5, MSG_NOSIGNAL);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ::getrusage(RUSAGE_SELF, &after);
    // Adds user and system time in microseconds: 0.3 s and 0.1 s give 400,000. RUSAGE_SELF covers
    // all threads of the process, the server's included.
    auto cpu_us = [](const rusage& r) {
        return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1'000'000L + r.ru_utime.tv_usec +
               r.ru_stime.tv_usec;
    };
    // A spinning thread would use close to a full second of processor time during the sleep, so
    // half a second tells it from one that waits.
    EXPECT_LT(cpu_us(after) - cpu_us(before), 500'000) << "the acceptor spins";
    // Descriptors back: the clients are served again.
    for (int fd : taken) ::close(fd);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    // Whether this client was turned away during the shortage or served after it depends on
    // timing, so both answers are accepted.
    std::string answer = read_answer(waiting);
    EXPECT_TRUE(answer == "| [idle]\nok\n" ||
                answer == "error the session has no descriptor left\n")
        << answer;
    // This client connects only after the descriptors are back, so it must be served.
    EXPECT_EQ(ask(sockets[2]), "| [idle]\nok\n");
    for (int fd : sockets) ::close(fd);
}

TEST(ControlServer, APeerOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    TempDir dir;
    std::string err;
    // Counts handler calls, to show that a refused peer's request never reaches the handler.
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
    // The address is filled in before the fork, because snprintf is not among the calls allowed in
    // the child of a process with threads.
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", server->path().c_str());
    pid_t pid = ::fork();
    if (pid == 0) {
        // Only system calls from here: the parent has threads.
        ::close(out[0]);
        // The group goes first: after setuid the process would no longer have the right to change
        // it. The exit codes 3 and 4 tell which step failed.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) ::_exit(4);
        // The send below uses sizeof req - 1 to leave out the terminating NUL.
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
    // Status 0 means that the change of user and the connect both worked, so the refusal comes
    // from the server and not from file permissions.
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(text, "error permission denied: not the session's user\n");
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace w16::control
