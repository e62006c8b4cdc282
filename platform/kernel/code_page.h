// The session's ANSI code page (CP932 or CP1252), the one place that knows it: which bytes open a
// double-byte character, program text to Unicode characters and UTF-8 text to program text.
// Decoding tables are made through iconv once, a lead byte's row of double-byte characters when
// it is first met, so decoding a string costs table lookups only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/text.h"

namespace w16 {

class Session;

class AnsiCodePage {
  public:
    // The glyph shown for a byte or byte pair the code page has no character for.
    static constexpr char32_t kReplacement = 0xFFFD;

    // "CP932" and its other names (932, Shift-JIS, SJIS, MS932, Windows-31J) are the Japanese
    // code page; any other name is opened as iconv knows it, Latin-1 when it knows none.
    AnsiCodePage(Session& session, const std::string& name);
    ~AnsiCodePage();
    AnsiCodePage(const AnsiCodePage&) = delete;
    AnsiCodePage& operator=(const AnsiCodePage&) = delete;

    bool is_lead(std::uint8_t b) const { return lead_[b]; }
    bool is_dbcs() const { return dbcs_; }
    // The lead-byte rule the kernel's string, profile and path code folds case by.
    CodePage rule() const { return CodePage{shift_jis_}; }
    // The character of a byte that is not a lead byte.
    char32_t single(std::uint8_t b) const { return single_[b]; }
    // The first byte from 0x20 on that names no character and is no lead byte: text shows it with
    // the replacement glyph, the one shown for every character a font lacks (a font's default
    // character). '?' when every byte names a character.
    std::uint8_t default_char() const { return default_char_; }

    // The character at the start of `s` (n > 0 bytes), and how many bytes it takes. A lead byte
    // takes its trail byte with it when one follows that can be a trail byte; a lead byte at the
    // end, or before a byte that cannot follow it, is one replacement character of one byte.
    size_t next(const std::uint8_t* s, size_t n, char32_t& cp) {
        if (!lead_[s[0]]) {
            cp = single_[s[0]];
            return 1;
        }
        return next_double(s, n, cp);
    }

    // Program text as UTF-8; bytes that decode to no character (NUL) are left out.
    std::string to_utf8(std::string_view bytes);
    // UTF-8 text as program text; a character the code page lacks, or a byte that is not UTF-8,
    // is left out and counted in `dropped`.
    std::string from_utf8(std::string_view utf8, int* dropped = nullptr) const;

  private:
    size_t next_double(const std::uint8_t* s, size_t n, char32_t& cp);
    const std::array<char32_t, 256>& row(std::uint8_t lead);

    void* cd_ = nullptr;         // iconv_t, to UTF-32LE
    void* from_utf8_ = nullptr;  // iconv_t, from UTF-8
    bool dbcs_ = false;
    bool shift_jis_ = false;
    std::array<bool, 256> lead_{};
    std::array<char32_t, 256> single_{};
    std::uint8_t default_char_ = '?';
    std::vector<std::unique_ptr<std::array<char32_t, 256>>> rows_;
};

}  // namespace w16
