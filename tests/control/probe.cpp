/*
 * Sends one request to a session and prints the reply; exits 0 on ok, 1 on failure and 2 on
 * missing arguments.
 */
#include <cstdio>

#include "host/control_server.h"

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    // argv[1] is the socket directory, argv[2] the session, the rest the request.
    std::vector<std::string> words(argv + 3, argv + argc);
    std::string err;
    auto reply = w16::control::request(argv[2], words, &err, nullptr, argv[1]);
    if (!reply) {
        std::printf("unreachable %s\n", err.c_str());
        return 1;
    }
    for (const auto& l : reply->lines) std::printf("%s\n", l.c_str());
    if (!reply->payload.empty()) std::printf("payload %zu\n", reply->payload.size());
    std::printf("%s\n", reply->ok ? "ok" : ("error " + reply->error).c_str());
    return reply->ok ? 0 : 1;
}
