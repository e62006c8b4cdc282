#include "kernel/text.h"

#include "session/session.h"

namespace w16 {

CodePage CodePage::of(const Session& session) {
    std::string name = fold_upper(session.options().code_page, CodePage{false});
    bool sjis = name == "CP932" || name == "932" || name == "SHIFT_JIS" || name == "SJIS" ||
                name == "SHIFT-JIS" || name == "MS932" || name == "WINDOWS-31J";
    return CodePage{sjis};
}

CodePage CodePage::current() {
    Session* s = current_session();
    return s ? of(*s) : CodePage{};
}

std::string fold_upper(std::string_view s, CodePage cp) {
    std::string out(s);
    for (size_t i = 0; i < out.size(); ++i) {
        if (cp.is_lead(static_cast<unsigned char>(out[i]))) {
            ++i;  // the trail byte is not a letter
        } else {
            out[i] = ascii_upper(out[i]);
        }
    }
    return out;
}

int compare_nocase(std::string_view a, std::string_view b, CodePage cp) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    bool trail = false;
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(trail ? a[i] : ascii_upper(a[i]));
        unsigned char y = static_cast<unsigned char>(trail ? b[i] : ascii_upper(b[i]));
        if (x != y) return x < y ? -1 : 1;
        trail = !trail && cp.is_lead(x);
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

std::string_view trim_blanks(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && is_blank(s[b])) ++b;
    while (e > b && is_blank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

}  // namespace w16
