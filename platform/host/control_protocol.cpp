/*
 * Turns command words into one request line and back, and a Reply into the text sent in answer.
 * Spaces separate words and a newline ends the line, so encode_request writes such bytes inside a
 * word as %XX and decode_request reverses that, refusing a malformed line whole. Replies aren't
 * escaped: clean_line flattens their text, and a payload goes out raw behind its length. The
 * functions share no state.
 */
#include "host/control_protocol.h"

namespace w16::control {

namespace {

bool needs_escape(unsigned char c) {
    // Bytes from 0x80 up pass unescaped, so UTF-8 text travels as it is.
    return c <= ' ' || c == '%' || c == 0x7F;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// One output line: anything that would break the framing becomes a space.
std::string clean_line(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c == '\n' || c == '\r') c = ' ';
    return out;
}

}  // namespace

std::string encode_request(const std::vector<std::string>& words) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i) out += ' ';
        // No clash with a word that is itself "%", which is written "%25".
        if (words[i].empty()) out += '%';
        for (unsigned char c : words[i]) {
            if (needs_escape(c)) {
                out += '%';
                out += kHex[c >> 4];
                out += kHex[c & 15];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '\n';
    return out;
}

std::optional<std::vector<std::string>> decode_request(std::string_view line, std::string* error) {
    auto fail = [&](const char* why) -> std::optional<std::vector<std::string>> {
        if (error) *error = why;
        return std::nullopt;
    };
    if (line.size() > kMaxRequest) return fail("request too long");
    // The encoder writes a carriage return as %0D, so a raw one at the end is never part of a
    // word.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) return fail("empty request");
    std::vector<std::string> words;
    size_t start = 0;
    // With <=, a trailing space still yields a last, empty token, which is refused.
    while (start <= line.size()) {
        size_t end = line.find(' ', start);
        if (end == std::string_view::npos) end = line.size();
        std::string_view token = line.substr(start, end - start);
        if (token.empty()) return fail("malformed request: empty word");
        if (words.size() == kMaxWords) return fail("malformed request: too many words");
        std::string word;
        if (token != "%") {
            for (size_t i = 0; i < token.size(); ++i) {
                unsigned char c = static_cast<unsigned char>(token[i]);
                if (c == '%') {
                    // Both digits must lie inside the token: "%4" fails (0 + 2 >= 2), "%41"
                    // passes.
                    if (i + 2 >= token.size()) return fail("malformed request: bad escape");
                    int hi = hex_value(token[i + 1]), lo = hex_value(token[i + 2]);
                    if (hi < 0 || lo < 0) return fail("malformed request: bad escape");
                    c = static_cast<unsigned char>(hi * 16 + lo);
                    i += 2;
                } else if (c < ' ' || c == 0x7F) {
                    return fail("malformed request: control character");
                }
                // Reached by a decoded %00; a raw NUL is already refused above as a control
                // character.
                if (c == 0) return fail("malformed request: NUL byte");
                word += static_cast<char>(c);
            }
        }
        words.push_back(std::move(word));
        start = end + 1;
    }
    return words;
}

std::string encode_reply(const Reply& reply) {
    std::string out;
    for (const auto& line : reply.lines) out += "| " + clean_line(line) + "\n";
    if (!reply.payload.empty()) {
        // The size counts the payload alone, not the newline after it.
        out += "data " + std::to_string(reply.payload.size()) + "\n";
        out += reply.payload;
        out += "\n";
    }
    out += reply.ok ? std::string("ok\n") : "error " + clean_line(reply.error) + "\n";
    return out;
}

}  // namespace w16::control
