// wsprintf and wvsprintf: the formatting subset of Windows. The output is at most 1024 bytes with
// its terminating zero, as Windows caps it.
#include <cstring>
#include <string_view>

#include "windows.h"

namespace {

constexpr size_t kMaxOutput = 1024;
constexpr int kMaxField = static_cast<int>(kMaxOutput);

class Output {
  public:
    explicit Output(char* buf) : begin_(buf), out_(buf), limit_(buf + kMaxOutput - 1) {}
    void put(char c) {
        if (out_ < limit_) *out_++ = c;
    }
    // Texts here are short (names, numbers): a plain loop costs less than a call.
    void put(std::string_view s) {
        const char* in = s.data();
        for (size_t n = s.size(); n > 0 && out_ < limit_; --n) *out_++ = *in++;
    }
    // Copies format text up to the next '%' or the end; returns where it stopped. Most bytes are
    // above '%', which one comparison tells.
    const char* put_text(const char* p) {
        for (;; ++p) {
            const char c = *p;
            if (static_cast<unsigned char>(c) <= '%' && (c == '%' || c == '\0')) return p;
            if (out_ < limit_) *out_++ = c;
        }
    }
    void pad(char c, int count) {
        for (; count > 0 && out_ < limit_; --count) *out_++ = c;
    }
    INT finish() {
        *out_ = '\0';
        return static_cast<INT>(out_ - begin_);
    }

  private:
    char* begin_;
    char* out_;
    char* limit_;
};

struct Conversion {
    bool left = false, zero = false, alternate = false, is_long = false;
    int width = 0, precision = -1;
};

// Writes a field: a prefix (sign, "0x"), then the body, padded to the width.
inline void field(Output& out, const Conversion& conv, std::string_view prefix,
                  std::string_view body, bool numeric) {
    int len = static_cast<int>(prefix.size() + body.size());
    int fill = conv.width > len ? conv.width - len : 0;
    if (fill == 0) {
        out.put(prefix);
        out.put(body);
    } else if (conv.left) {
        out.put(prefix);
        out.put(body);
        out.pad(' ', fill);
    } else if (conv.zero && numeric) {
        out.put(prefix);
        out.pad('0', fill);
        out.put(body);
    } else {
        out.pad(' ', fill);
        out.put(prefix);
        out.put(body);
    }
}

// The digits of a value in base 10 or 16, at least `min_digits` of them. The divisions are by
// constants, which the compiler turns into multiplications.
template <unsigned base>
std::string_view digits_in(char (&buf)[48], unsigned long v, const char* set, int min_digits) {
    char* end = buf + sizeof buf;
    char* p = end;
    do {
        *--p = set[v % base];
        v /= base;
    } while (v && p > buf);
    if (min_digits > 40) min_digits = 40;
    while (end - p < min_digits) *--p = '0';
    return std::string_view(p, static_cast<size_t>(end - p));
}

std::string_view digits(char (&buf)[48], unsigned long v, unsigned base, bool upper,
                        int min_digits) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    return base == 16 ? digits_in<16>(buf, v, set, min_digits)
                      : digits_in<10>(buf, v, set, min_digits);
}

// The formatting of both calls, reached by wsprintf without a call through the symbol table.
INT format(LPSTR lpszOutput, LPCSTR lpszFormat, va_list args) {
    if (!lpszOutput) return 0;
    Output out(lpszOutput);
    if (!lpszFormat) return out.finish();
    for (const char* p = lpszFormat; *p; ++p) {
        if (*p != '%') {
            p = out.put_text(p) - 1;
            continue;
        }
        ++p;
        if (*p == 'd' || *p == 'i') {
            // A plain "%d", the most common conversion by far: no flags, width or precision.
            char buf[48];
            const long v = static_cast<INT>(va_arg(args, int));  // the low 16 bits, signed
            const unsigned long magnitude =
                v < 0 ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
            if (v < 0) out.put('-');
            out.put(digits_in<10>(buf, magnitude, "0123456789", 1));
            continue;
        }
        Conversion conv;
        for (;; ++p) {
            if (*p == '-') {
                conv.left = true;
            } else if (*p == '0') {
                conv.zero = true;
            } else if (*p == '#') {
                conv.alternate = true;
            } else {
                break;
            }
        }
        for (; *p >= '0' && *p <= '9'; ++p) {
            conv.width = std::min(conv.width * 10 + (*p - '0'), kMaxField);
        }
        if (*p == '.') {
            conv.precision = 0;
            for (++p; *p >= '0' && *p <= '9'; ++p) {
                conv.precision = std::min(conv.precision * 10 + (*p - '0'), kMaxField);
            }
        }
        if (*p == 'l' || *p == 'L') {
            conv.is_long = true;
            ++p;
        }
        if (!*p) break;
        char buf[48];
        const int min_digits = conv.precision < 0 ? 1 : conv.precision;
        switch (*p) {
            case 'd':
            case 'i': {
                // An INT argument arrives promoted to int; its value is the low 16 bits.
                long v = conv.is_long ? static_cast<long>(va_arg(args, LONG))
                                      : static_cast<long>(static_cast<INT>(va_arg(args, int)));
                unsigned long magnitude =
                    v < 0 ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
                field(out, conv, v < 0 ? "-" : "", digits(buf, magnitude, 10, false, min_digits),
                      true);
                break;
            }
            case 'u':
            case 'x':
            case 'X': {
                unsigned long v =
                    conv.is_long
                        ? static_cast<unsigned long>(static_cast<DWORD>(va_arg(args, LONG)))
                        : static_cast<unsigned long>(static_cast<UINT>(va_arg(args, int)));
                bool hex = *p != 'u';
                std::string_view prefix = "";
                if (hex && conv.alternate && v != 0) prefix = *p == 'x' ? "0x" : "0X";
                field(out, conv, prefix, digits(buf, v, hex ? 16 : 10, *p == 'X', min_digits),
                      true);
                break;
            }
            case 'c': {
                char c = static_cast<char>(va_arg(args, int));
                field(out, conv, "", std::string_view(&c, 1), false);
                break;
            }
            case 's': {
                const char* s = va_arg(args, const char*);
                if (!s) s = "(null)";
                size_t len = conv.precision < 0 ? std::strlen(s)
                                                : strnlen(s, static_cast<size_t>(conv.precision));
                field(out, conv, "", std::string_view(s, len), false);
                break;
            }
            default:
                // "%%" and any character that is not a type stand for themselves.
                out.put(*p);
                break;
        }
    }
    return out.finish();
}

}  // namespace

INT wvsprintf(LPSTR lpszOutput, LPCSTR lpszFormat, va_list args) {
    return format(lpszOutput, lpszFormat, args);
}

INT wsprintf(LPSTR lpszOutput, LPCSTR lpszFormat, ...) {
    va_list args;
    va_start(args, lpszFormat);
    INT n = format(lpszOutput, lpszFormat, args);
    va_end(args);
    return n;
}
