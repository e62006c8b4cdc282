// The control protocol between `w16 ctl` and a running session, over a Unix socket.
//
// A request is one line: the command's words separated by single spaces, each word with the
// bytes below '!', '%' and DEL written as %XX (two hex digits); an empty word is a lone "%".
// The answer is any number of lines "| TEXT" (the command's output), at most one binary payload
// "data N" followed by N raw bytes and a newline, and then one final line: "ok", or
// "error TEXT". A client may send several requests on one connection, one after the other.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace w16::control {

constexpr size_t kMaxRequest = 64 * 1024;  // longer requests are refused
constexpr size_t kMaxWords = 64;

std::string encode_request(const std::vector<std::string>& words);

// The words of one request line (without its newline); nullopt with `error` set when the line
// is not a request: a bad escape, a NUL byte, too many words, an empty line.
std::optional<std::vector<std::string>> decode_request(std::string_view line, std::string* error);

struct Reply {
    bool ok = true;
    std::string error;               // the cause, when not ok: one line
    std::vector<std::string> lines;  // output, one line each
    std::string payload;             // binary output (a screenshot)

    static Reply failure(std::string why) {
        Reply r;
        r.ok = false;
        r.error = std::move(why);
        return r;
    }
};

std::string encode_reply(const Reply& reply);

}  // namespace w16::control
