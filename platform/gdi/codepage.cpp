/*
 * Turns the bytes of a named code page into UTF-32 characters with iconv. The constructor tries
 * all 256 single bytes and learns from iconv's errors which ones begin a double-byte character;
 * the pairs of such a byte are converted on first use and kept as a row of 256. A name iconv does
 * not know gives a one-to-one table instead.
 */
#include "gdi/codepage.h"

#include <cerrno>
#include <iconv.h>

#include "core/session.h"

namespace w16 {

namespace {

// Converts `len` bytes; 0 when they are not one whole character.
char32_t convert(iconv_t cd, const std::uint8_t* bytes, size_t len, int* err) {
    // Puts the descriptor back in its initial state, so an earlier failed call leaves no trace in
    // this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char in[2] = {static_cast<char>(bytes[0]), len > 1 ? static_cast<char>(bytes[1]) : '\0'};
    unsigned char out[8] = {};
    char* ip = in;
    char* op = reinterpret_cast<char*>(out);
    size_t il = len, ol = sizeof out;
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    *err = r == static_cast<size_t>(-1) ? errno : 0;
    // Four bytes out means exactly one character; a pair that reads as two characters gives 8 and
    // is refused.
    if (*err || il != 0 || sizeof out - ol != 4) return 0;
    return static_cast<char32_t>(out[0] | (out[1] << 8) | (out[2] << 16) |
                                 (static_cast<std::uint32_t>(out[3]) << 24));
}

}  // namespace

AnsiCodePage::AnsiCodePage(Session& session, const std::string& name) : rows_(256) {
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
    // Runs downward so that the lowest unassigned byte wins; with none, default_char_ keeps its
    // initial value.
    for (int b = 0xFF; b >= 0x20; --b) {
        if (!lead_[b] && single_[b] == kReplacement) default_char_ = static_cast<std::uint8_t>(b);
    }
}

AnsiCodePage::~AnsiCodePage() {
    if (cd_) iconv_close(static_cast<iconv_t>(cd_));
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

// s[0] is taken as a lead byte without a check; the result is how many bytes to step over.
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

}  // namespace w16
