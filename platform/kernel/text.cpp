// The pure byte-string helpers: no session needed (the profile fuzz target builds this alone).
#include "kernel/text.h"

namespace w16 {

std::string fold_upper(std::string_view s, CodePage cp) {
    // fold_upper_each, in place in a copy (a byte appended at a time costs more than the fold).
    std::string out(s);
    for (size_t i = 0; i < out.size(); ++i) {
        if (cp.is_lead(static_cast<unsigned char>(out[i])) && i + 1 < out.size()) {
            ++i;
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

}  // namespace w16
