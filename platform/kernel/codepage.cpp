// The code page of a session, the one the options name.
#include "kernel/code_page.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <iconv.h>

#include "core/session.h"
#include "core/tasks.h"

namespace w16 {

namespace {

// Converts `len` bytes; 0 when they are not one whole character.
char32_t convert(iconv_t cd, const std::uint8_t* bytes, size_t len, int* err) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char in[2] = {static_cast<char>(bytes[0]), len > 1 ? static_cast<char>(bytes[1]) : '\0'};
    unsigned char out[8] = {};
    char* ip = in;
    char* op = reinterpret_cast<char*>(out);
    size_t il = len, ol = sizeof out;
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    *err = r == static_cast<size_t>(-1) ? errno : 0;
    if (*err || il != 0 || sizeof out - ol != 4) return 0;
    return static_cast<char32_t>(out[0] | (out[1] << 8) | (out[2] << 16) |
                                 (static_cast<std::uint32_t>(out[3]) << 24));
}

// Compared in place, without a folded copy.
bool is_shift_jis_name(std::string_view given) {
    using namespace std::string_view_literals;
    for (std::string_view name :
         {"CP932"sv, "932"sv, "SHIFT_JIS"sv, "SJIS"sv, "SHIFT-JIS"sv, "MS932"sv, "WINDOWS-31J"sv}) {
        if (equal_nocase(given, name, CodePage{false})) return true;
    }
    return false;
}

// Length of the UTF-8 sequence that starts with `c`; 0 for a byte that starts none.
size_t utf8_length(unsigned char c) {
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) return c >= 0xC2 ? 2 : 0;
    if ((c & 0xF0) == 0xE0) return 3;
    if ((c & 0xF8) == 0xF0 && c <= 0xF4) return 4;
    return 0;
}

bool utf8_valid(std::string_view seq) {
    for (size_t i = 1; i < seq.size(); ++i)
        if ((static_cast<unsigned char>(seq[i]) & 0xC0) != 0x80) return false;
    return true;
}

// One character into `out`; false when the code page has no such character.
bool encode(iconv_t cd, std::string_view in, std::string& out) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char buf[16];
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    char* dst = buf;
    size_t dst_left = sizeof buf;
    if (iconv(cd, &src, &src_left, &dst, &dst_left) == static_cast<size_t>(-1)) return false;
    if (iconv(cd, nullptr, nullptr, &dst, &dst_left) == static_cast<size_t>(-1)) return false;
    out.assign(buf, static_cast<size_t>(dst - buf));
    return !out.empty();
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

AnsiCodePage::AnsiCodePage(Session& session, const std::string& given) : rows_(256) {
    shift_jis_ = is_shift_jis_name(given);
    const std::string name = shift_jis_ ? std::string("CP932") : given;
    iconv_t to_cp = iconv_open(name.c_str(), "UTF-8");
    if (to_cp != reinterpret_cast<iconv_t>(-1)) from_utf8_ = to_cp;
    iconv_t cd = iconv_open("UTF-32LE", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        session.log("code page " + name + " is not known here; text is read as Latin-1");
        for (size_t b = 0; b < 256; ++b) single_[b] = static_cast<char32_t>(b);
        return;
    }
    cd_ = cd;
    for (int b = 0; b < 256; ++b) {
        auto byte = static_cast<std::uint8_t>(b);
        int err = 0;
        char32_t cp = convert(cd, &byte, 1, &err);
        if (err == EINVAL) {
            lead_[byte] = true;  // the start of a double-byte character
            dbcs_ = true;
        }
        single_[byte] = cp || b == 0 ? cp : kReplacement;
    }
    for (int b = 0xFF; b >= 0x20; --b) {
        if (!lead_[b] && single_[b] == kReplacement) default_char_ = static_cast<std::uint8_t>(b);
    }
}

AnsiCodePage::~AnsiCodePage() {
    if (cd_) iconv_close(static_cast<iconv_t>(cd_));
    if (from_utf8_) iconv_close(static_cast<iconv_t>(from_utf8_));
}

const std::array<char32_t, 256>& AnsiCodePage::row(std::uint8_t lead) {
    auto& r = rows_[lead];
    if (!r) {
        r = std::make_unique<std::array<char32_t, 256>>();
        for (int t = 0; t < 256; ++t) {
            std::uint8_t pair[2] = {lead, static_cast<std::uint8_t>(t)};
            int err = 0;
            (*r)[static_cast<size_t>(t)] =
                t ? convert(static_cast<iconv_t>(cd_), pair, 2, &err) : 0;
        }
    }
    return *r;
}

size_t AnsiCodePage::next_double(const std::uint8_t* s, size_t n, char32_t& cp) {
    if (n >= 2) {
        char32_t c = row(s[0])[s[1]];
        if (c) {
            cp = c;
            return 2;
        }
        // Windows pairs any two bytes after a lead byte; a trail byte in the code page's trail
        // range that names no character is still one (unknown) character of two bytes.
        if (s[1] >= 0x40 && s[1] != 0x7F) {
            cp = kReplacement;
            return 2;
        }
    }
    cp = kReplacement;
    return 1;
}

std::string AnsiCodePage::to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
    for (size_t i = 0, n = bytes.size(); i < n;) {
        char32_t c = 0;
        i += next(s + i, n - i, c);
        if (c == 0) continue;
        append_utf8(out, c);
    }
    return out;
}

std::string AnsiCodePage::from_utf8(std::string_view utf8, int* dropped) const {
    int lost = 0;
    std::string out, bytes;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        size_t n = utf8_length(static_cast<unsigned char>(utf8[i]));
        if (n == 0 || i + n > utf8.size() || !utf8_valid(utf8.substr(i, n))) {
            ++lost;  // not UTF-8: the byte is dropped
            ++i;
            continue;
        }
        std::string_view ch = utf8.substr(i, n);
        i += n;
        if (!from_utf8_ || !encode(static_cast<iconv_t>(from_utf8_), ch, bytes)) {
            ++lost;
            continue;
        }
        out += bytes;
    }
    if (dropped) *dropped = lost;
    return out;
}

// The name last asked about on this thread and its rule: plain bytes, reached from the thread
// pointer like the thread's record (core/tasks.h). Empty at first, which is no Shift-JIS name.
namespace {
struct CodePageMemo {
    char name[16];
    std::size_t size;
    bool shift_jis;
};
[[gnu::tls_model("initial-exec")]] constinit thread_local CodePageMemo t_code_page{};
}  // namespace

// Read from the options rather than the kernel's state: the profiles are written at the end of
// the kernel's state, and their paths fold case by this rule. Asked for every byte a program
// tests with IsDBCSLeadByte, so the name is looked at again only when it is another one.
CodePage CodePage::of(Session& session) {
    const std::string& name = session.options().code_page;
    CodePageMemo& memo = t_code_page;
    if (name.size() == memo.size && std::memcmp(name.data(), memo.name, memo.size) == 0) {
        return CodePage{memo.shift_jis};
    }
    const bool shift_jis = is_shift_jis_name(name);
    if (name.size() <= sizeof memo.name) {
        std::memcpy(memo.name, name.data(), name.size());
        memo.size = name.size();
        memo.shift_jis = shift_jis;
    }
    return CodePage{shift_jis};
}

CodePage CodePage::current() {
    Entry entry;
    Session* s = entry ? &entry.session() : nullptr;
    return s ? of(*s) : CodePage{};
}

}  // namespace w16
