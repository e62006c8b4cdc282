// Byte-string helpers shared by the kernel's string, profile and path code. Texts are bytes of the
// session's ANSI code page; on a double-byte code page (932, Shift-JIS) the byte after a lead byte
// is a trail byte and is never case-folded, as the Japanese Windows does.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

namespace w16 {

class Session;

// Which bytes open a double-byte character.
struct CodePage {
    bool shift_jis = true;

    constexpr bool is_lead(unsigned char c) const {
        return shift_jis && ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC));
    }

    // The rule of a session's code page (kernel/code_page.h).
    static CodePage of(Session& session);
    // The code page of the calling thread's session, Shift-JIS when there is none.
    static CodePage current();
};

constexpr char ascii_upper(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

// The one case folding of the system, as AnsiUpper does it: the single-byte ASCII letters to
// upper case, double-byte characters (a lead byte and the trail byte after it, which may look
// like a letter) left alone. Each folded byte goes to `out`.
template <class Out>
constexpr void fold_upper_each(std::string_view s, CodePage cp, Out&& out) {
    for (size_t i = 0; i < s.size(); ++i) {
        if (cp.is_lead(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) {
            out(s[i]);
            out(s[++i]);
        } else {
            out(ascii_upper(s[i]));
        }
    }
}
std::string fold_upper(std::string_view s, CodePage cp);

// Compares two byte strings without regard to case; the result's sign is as in strcmp.
int compare_nocase(std::string_view a, std::string_view b, CodePage cp);
inline bool equal_nocase(std::string_view a, std::string_view b, CodePage cp) {
    return a.size() == b.size() && compare_nocase(a, b, cp) == 0;
}

// Blanks as the profile reader sees them: spaces and tabs (never byte 0xA0).
constexpr bool is_blank(char c) {
    return c == ' ' || c == '\t';
}
constexpr std::string_view trim_blanks(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && is_blank(s[b])) ++b;
    while (e > b && is_blank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// Whether a zero-terminated string holds exactly the bytes of `s`, which holds no NUL byte. Reads
// the string no further than its terminating zero (a byte of `s` never equals it) and needs no
// length of it first.
inline bool equals_zstring(std::string_view s, const char* z) {
    // strncmp stops at the first byte that differs, a zero of z's among them.
    if (s.empty()) return z[0] == '\0';
    return std::strncmp(z, s.data(), s.size()) == 0 && z[s.size()] == '\0';
}

// Where the first CR or LF is, or the size when there is none.
constexpr size_t line_break_at(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && s[i] != '\r' && s[i] != '\n') ++i;
    return i;
}

}  // namespace w16
