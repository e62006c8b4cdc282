// Any bytes as a control request line: decoded or refused with a reason, never a crash; the words
// of a request that decodes encode to a line that decodes to the same words, and any reply encodes
// to lines that keep the framing (no stray line break before the final line).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/control_protocol.h"

namespace {
void check(bool ok) {
    if (!ok) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace control = w16::control;
    std::string_view line(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto words = control::decode_request(line, &error);
    if (!words) {
        check(!error.empty() && error.find('\n') == std::string::npos);
    } else {
        check(!words->empty() && words->size() <= control::kMaxWords);
        std::string again = control::encode_request(*words);
        check(!again.empty() && again.back() == '\n');
        again.pop_back();
        check(again.find('\n') == std::string::npos);
        auto back = control::decode_request(again, &error);
        check(back && *back == *words);
    }

    // The same bytes as a reply's output line and error text.
    control::Reply reply = control::Reply::failure(std::string(line));
    reply.lines.push_back(std::string(line));
    std::string out = control::encode_reply(reply);
    size_t breaks = 0;
    for (char c : out) breaks += c == '\n';
    check(breaks == 2 && out.back() == '\n' &&
          out.rfind("error ", out.size() - 1) != std::string::npos);
    return 0;
}
