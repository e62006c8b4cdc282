// A client of a session's control socket for the attacks: one request line, the answer read
// with a deadline (a session that stops answering is a hang, not a test that never ends), and
// the counts of a long run taken from the environment.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace reliability_test {

// A connection to the socket at `path`; -1 when it cannot be made.
inline int Connect(const std::filesystem::path& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads one whole answer (up to its final "ok" or "error ..." line) by `deadline`; the text,
// "<timeout>" or "<closed>" with what came before it.
inline std::string ReadAnswer(int fd, std::chrono::steady_clock::time_point deadline) {
    std::string answer;
    for (;;) {
        // The final line is the last one: "ok\n" or "error ...\n" after any "| " lines.
        size_t end = answer.size();
        if (end > 0 && answer[end - 1] == '\n') {
            size_t start = answer.rfind('\n', end - 2);
            start = start == std::string::npos ? 0 : start + 1;
            std::string last = answer.substr(start, end - start);
            if (last == "ok\n" || last.rfind("error ", 0) == 0) return answer;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return answer + "<timeout>";
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buf[65536];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return answer + "<closed>";
        answer.append(buf, static_cast<size_t>(n));
    }
}

// One request on a connection of its own; the answer as ReadAnswer gives it.
inline std::string Request(const std::filesystem::path& path, const std::string& line,
                           std::chrono::milliseconds limit = std::chrono::seconds(8)) {
    int fd = Connect(path);
    if (fd < 0) return "<no connection>";
    std::string req = line + "\n";
    if (::send(fd, req.data(), req.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(req.size())) {
        ::close(fd);
        return "<closed>";
    }
    std::string answer = ReadAnswer(fd, std::chrono::steady_clock::now() + limit);
    ::close(fd);
    return answer;
}

// The count of a long run, from the environment variable `name`, else `short_count`.
inline long Count(const char* name, long short_count) {
    const char* v = std::getenv(name);
    if (!v || !*v) return short_count;
    long n = std::strtol(v, nullptr, 10);
    return n > 0 ? n : short_count;
}

}  // namespace reliability_test
