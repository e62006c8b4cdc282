// Any bytes as a stream of edit-control operations (typing, keys, selections, pastes, limits) on
// a CP932 and a single-byte buffer: never a crash, and after every step the caret and anchor sit
// inside the text on character starts, typing never grows the text past the limit, and the text
// never holds a line break it was not given by WM_SETTEXT.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "user/edit_buffer.h"

namespace {
// Turns the input into edit operations and applies them to two buffers, one CP932 and one
// single-byte, each starting fresh from the same bytes. An operation byte picks the call and the
// bytes after it supply its arguments. Every step ends with the shared state checks, then the
// limit and line-break rules. A failed check traps, so the fuzzer sees it as a crash.
void check(bool ok) {
    if (!ok) __builtin_trap();
}

void check_state(const w16::EditBuffer& b) {
    check(b.caret() <= b.text().size() && b.anchor() <= b.text().size());
    // char_start must leave an offset unchanged when it is already a character start; an offset on
    // the second byte of a double-byte character would move back.
    check(b.char_start(b.caret()) == b.caret());
    check(b.char_start(b.anchor()) == b.anchor());
    check(b.sel_start() <= b.sel_end());
    check(b.selected_text().size() == b.sel_end() - b.sel_start());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (const bool sjis : {true, false}) {
        w16::EditBuffer b(w16::CodePage{sjis});
        bool given_break = false;
        size_t i = 0;
        // Gives 0 once the input is used up, so an operation cut off in the middle still has
        // arguments.
        auto next = [&]() -> unsigned { return i < size ? data[i++] : 0; };
        // Each turn takes at least the operation byte, so the loop ends.
        while (i < size) {
            const unsigned op = next() % 10;
            const size_t before = b.text().size();
            bool truncated = false;
            bool grew_by_typing = false;
            switch (op) {
                case 0:
                case 1:
                    b.type_byte(static_cast<unsigned char>(next()), &truncated);
                    grew_by_typing = true;
                    break;
                case 2: {
                    size_t n = next() % 16;
                    // Cut to what remains, since the view points straight into the input: a wish
                    // for 10 with 3 bytes left gives 3.
                    n = std::min(n, size - i);
                    b.replace_selection(
                        std::string_view(reinterpret_cast<const char*>(data + i), n), &truncated);
                    i += n;
                    grew_by_typing = true;
                    break;
                }
                case 3:
                    b.backspace();
                    check(b.text().size() <= before);
                    break;
                case 4:
                    b.delete_forward();
                    check(b.text().size() <= before);
                    break;
                case 5:
                    b.move(static_cast<w16::EditBuffer::Move>(next() % 4), next() & 1);
                    check(b.text().size() == before);
                    break;
                case 6: {
                    size_t s = next(), e = next();
                    // Scaling by 3 reaches offsets up to 765, often past the end or inside a
                    // character; check_state then demands valid positions.
                    b.set_selection(s * 3, e * 3);
                    break;
                }
                case 7:
                    b.place_caret(next() * 2, next() & 1);
                    break;
                case 8:
                    // The new limit, 0 to 39, may be below the current length.
                    b.set_limit(next() % 40);
                    break;
                case 9: {
                    size_t n = next() % 32;
                    n = std::min(n, size - i);
                    std::string_view t(reinterpret_cast<const char*>(data + i), n);
                    i += n;
                    b.set_text(t);
                    // Replaced, not accumulated: a new text without breaks brings the strict check
                    // back.
                    given_break = t.find_first_of("\r\n") != std::string_view::npos;
                    check(b.text() == t);
                    break;
                }
            }
            check_state(b);
            // Text may already exceed the limit after set_text or a lower limit, so only growth is
            // tested. With limit 10 and 25 bytes held, staying at 25 passes and 26 traps.
            if (grew_by_typing && b.text().size() > before) check(b.text().size() <= b.limit());
            if (!given_break) check(b.text().find_first_of("\r\n") == std::string::npos);
        }
    }
    return 0;
}
