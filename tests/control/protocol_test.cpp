/*
 * Checks the text form of control requests and replies without a socket. Requests must come back
 * unchanged from encoding and decoding, malformed ones must be refused with a named cause, and
 * replies must encode to exact bytes.
 */
#include <gtest/gtest.h>

#include "host/control_protocol.h"

namespace w16::control {
namespace {

TEST(ControlProtocol, WordsSurviveTheTripWhateverTheyHold) {
    std::vector<std::vector<std::string>> cases = {
        {"idle"},
        {"type", "hello world"},
        {"type", "100% \t tab\nline"},
        {"exec", ""},
        {"type", "\xE3\x81\x82\xE6\xBC\xA2"},
        {"send", "desktop", "0x0450", "0", "-1"},
    };
    for (const auto& words : cases) {
        std::string line = encode_request(words);
        // The newline ends a request, so it may stand only as the last byte; decode_request gets
        // the line without it.
        ASSERT_EQ(line.back(), '\n');
        line.pop_back();
        EXPECT_EQ(line.find('\n'), std::string::npos);
        std::string err;
        auto back = decode_request(line, &err);
        ASSERT_TRUE(back) << err;
        EXPECT_EQ(*back, words);
    }
}

TEST(ControlProtocol, MalformedRequestsAreRefusedWithACause) {
    struct Case {
        std::string line;
        const char* cause;
    } cases[] = {
        {"", "empty request"},
        {"type  two", "empty word"},
        {"type %4", "bad escape"},
        {"type %G0", "bad escape"},
        {"type %00", "NUL byte"},
        {"type a\x01", "control character"},
        {std::string(kMaxRequest + 1, 'a'), "too long"},
    };
    for (const auto& c : cases) {
        std::string err;
        EXPECT_FALSE(decode_request(c.line, &err)) << c.line.substr(0, 20);
        EXPECT_NE(err.find(c.cause), std::string::npos) << err;
    }
    std::string many = "idle";
    // "idle" plus kMaxWords more is one word over the limit.
    for (size_t i = 0; i < kMaxWords; ++i) many += " x";
    std::string err;
    EXPECT_FALSE(decode_request(many, &err));
    // A carriage return before the newline is forgiven (a request typed into a terminal).
    EXPECT_TRUE(decode_request("idle\r", &err));
}

TEST(ControlProtocol, RepliesKeepOneLinePerOutputLine) {
    Reply r;
    r.lines = {"a\tb", "two\nlines"};
    // A newline inside an output line becomes a space, or it would start a new reply line.
    EXPECT_EQ(encode_reply(r), "| a\tb\n| two lines\nok\n");
    Reply e = Reply::failure("bad\nthing");
    EXPECT_EQ(encode_reply(e), "error bad thing\n");
    Reply p;
    p.payload = std::string("\x89PNG\n", 5);
    // The count covers the payload alone: 7 bytes of header, 5 of payload, a newline and "ok\n"
    // make 16.
    EXPECT_EQ(encode_reply(p), std::string("data 5\n\x89PNG\n\nok\n", 16));
}

}  // namespace
}  // namespace w16::control
