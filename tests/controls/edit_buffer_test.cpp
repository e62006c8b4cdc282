// The text model of the single-line edit control: a table of key sequences over ASCII and
// Shift-JIS text, each ending in the text, the caret and the selection it must leave.
#include "user/edit_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using w16::EditBuffer;

namespace {

// One step: a typed byte string (each byte one WM_CHAR), or a key.
enum class Op {
    type,
    bksp,
    del,
    left,
    right,
    home,
    end,
    // The four s-prefixed moves make the same EditBuffer::move calls as their plain twins, but
    // with true as the second argument: the caret travels and the anchor stays. On "ab" + KAN,
    // sleft takes the caret from 4 to 2 and leaves the anchor at 4.
    sleft,
    sright,
    shome,
    send,
    // a becomes the anchor and b the caret, so {1, 99} on "abc" ends with anchor 1 and caret 3
    // after clamping.
    sel,
    paste,
    limit
};
// The op decides which fields count: bytes for type and paste, a and b for sel, a alone for limit.
// The defaults let a plain key be written as {Op::left}, while sel and limit need "" in second
// place because the fields are filled by position.
struct Step {
    Op op;
    std::string bytes = {};
    // Byte offsets, not character counts.
    size_t a = 0, b = 0;
};

struct Case {
    const char* name;
    std::string start;  // initial text, caret at its end
    std::vector<Step> steps;
    std::string text;
    // Byte offsets too. Equal values mean no selection; the caret may lie before the anchor, as
    // after shift+left.
    size_t caret, anchor;
};

// Shift-JIS: 0x82A0 is "a" in hiragana, 0x835C has the trail byte 0x5C ('\'), 0x8140 is the
// full-width blank; 0x88A2 is a kanji.
const std::string A = "\x82\xa0";
// The trail byte alone reads as an ASCII backslash, so backspace cannot judge by the last byte:
// from A + SO it must go from 4 to 2, not to 3.
const std::string SO = "\x83\x5c";
const std::string KAN = "\x88\xa2";

// Return values are dropped here, so a refused byte or a cut paste shows only in the final text
// and caret.
void run(EditBuffer& e, const Step& s) {
    switch (s.op) {
        case Op::type:
            // A double-byte character arrives in two calls, so the buffer has to hold the lead
            // byte until its trail byte comes.
            for (unsigned char c : s.bytes) e.type_byte(c);
            break;
        case Op::bksp:
            e.backspace();
            break;
        case Op::del:
            e.delete_forward();
            break;
        case Op::left:
            e.move(EditBuffer::Move::left, false);
            break;
        case Op::right:
            e.move(EditBuffer::Move::right, false);
            break;
        case Op::home:
            e.move(EditBuffer::Move::home, false);
            break;
        case Op::end:
            e.move(EditBuffer::Move::end, false);
            break;
        case Op::sleft:
            e.move(EditBuffer::Move::left, true);
            break;
        case Op::sright:
            e.move(EditBuffer::Move::right, true);
            break;
        case Op::shome:
            e.move(EditBuffer::Move::home, true);
            break;
        case Op::send:
            e.move(EditBuffer::Move::end, true);
            break;
        case Op::sel:
            e.set_selection(s.a, s.b);
            break;
        case Op::paste:
            // The whole string goes in by one call, which lets the buffer cut it at a line break
            // or at the limit. With limit 4, "a" + A + KAN is 5 bytes and is cut to 3, since 4
            // would split KAN.
            e.replace_selection(s.bytes);
            break;
        case Op::limit:
            e.set_limit(s.a);
            break;
    }
}

}  // namespace

TEST(EditBuffer, KeySequencesOverAsciiAndShiftJis) {
    // Two rows are easy to misread. Left on the selection 2 to 4 of "abcd" stops at 2, the
    // selection's start, and does not step on to 1. A lone 0x82 typed after "ab" never enters the
    // text: left discards it and moves from 2 to 1, so "x" gives "axb".
    const Case cases[] = {
        {"typing appends", "", {{Op::type, "abc"}}, "abc", 3, 3},
        {"typing inserts at the caret", "ac", {{Op::left}, {Op::type, "b"}}, "abc", 2, 2},
        {"backspace ascii", "abc", {{Op::bksp}}, "ab", 2, 2},
        {"backspace at start does nothing", "ab", {{Op::home}, {Op::bksp}}, "ab", 0, 0},
        {"delete at end does nothing", "ab", {{Op::del}}, "ab", 2, 2},
        {"delete ascii", "abc", {{Op::home}, {Op::del}}, "bc", 0, 0},
        {"double-byte typed as two chars", "", {{Op::type, A + KAN}}, A + KAN, 4, 4},
        {"backspace removes both bytes", "x" + A, {{Op::bksp}}, "x", 1, 1},
        {"backspace over trail 0x5C", A + SO, {{Op::bksp}}, A, 2, 2},
        {"delete removes both bytes", A + KAN, {{Op::home}, {Op::del}}, KAN, 0, 0},
        {"left steps over a whole character",
         "a" + KAN + "b",
         {{Op::left}, {Op::left}, {Op::type, "|"}},
         "a|" + KAN + "b",
         2,
         2},
        {"right steps over a whole character",
         KAN + SO,
         {{Op::home}, {Op::right}, {Op::type, "|"}},
         KAN + "|" + SO,
         3,
         3},
        {"shift+left selects one character", "ab" + KAN, {{Op::sleft}}, "ab" + KAN, 2, 4},
        {"typing replaces the selection",
         "ab" + KAN,
         {{Op::sleft}, {Op::sleft}, {Op::type, "X"}},
         "aX",
         2,
         2},
        {"backspace deletes the selection", "hello", {{Op::shome}, {Op::bksp}}, "", 0, 0},
        {"delete deletes the selection",
         A + "xy",
         {{Op::home}, {Op::sright}, {Op::del}},
         "xy",
         0,
         0},
        {"left collapses onto the selection start",
         "abcd",
         {{Op::sleft}, {Op::sleft}, {Op::left}},
         "abcd",
         2,
         2},
        {"right collapses onto the selection end",
         "abcd",
         {{Op::home}, {Op::sright}, {Op::sright}, {Op::right}},
         "abcd",
         2,
         2},
        {"shift+end from the middle", "abcd", {{Op::sel, "", 1, 1}, {Op::send}}, "abcd", 4, 1},
        {"setsel inside a double-byte character snaps back",
         "a" + KAN + "b",
         {{Op::sel, "", 2, 3}},
         "a" + KAN + "b",
         3,
         1},
        {"setsel past the end is clamped", "abc", {{Op::sel, "", 1, 99}}, "abc", 3, 1},
        {"paste keeps the first line", "ab", {{Op::paste, "12\r\n34"}}, "ab12", 4, 4},
        {"paste over a selection",
         "a" + KAN + "c",
         {{Op::sel, "", 1, 3}, {Op::paste, A}},
         "a" + A + "c",
         3,
         3},
        {"limit stops typing", "", {{Op::limit, "", 3}, {Op::type, "abcd"}}, "abc", 3, 3},
        {"limit never splits a double-byte character",
         "ab",
         {{Op::limit, "", 3}, {Op::type, KAN}},
         "ab",
         2,
         2},
        {"paste cut at the limit on a character boundary",
         "",
         {{Op::limit, "", 4}, {Op::paste, "a" + A + KAN}},
         "a" + A,
         3,
         3},
        {"a lone lead byte is dropped by a key",
         "ab",
         {{Op::type, "\x82"}, {Op::left}, {Op::type, "x"}},
         "axb",
         2,
         2},
    };
    for (const Case& c : cases) {
        // A new buffer for each row keeps a limit or a waiting lead byte from reaching the next
        // one.
        EditBuffer e;
        e.set_text(c.start);
        // Moving without extending brings the anchor along, so every row starts with nothing
        // selected.
        e.move(EditBuffer::Move::end, false);
        for (const Step& s : c.steps) run(e, s);
        EXPECT_EQ(e.text(), c.text) << c.name;
        EXPECT_EQ(e.caret(), c.caret) << c.name;
        EXPECT_EQ(e.anchor(), c.anchor) << c.name;
    }
}

// With CodePage{false} the bytes 0x82 0xA0 count as two characters, so one backspace takes only
// the last; the default buffer would remove both and leave "a".
TEST(EditBuffer, SingleByteCodePageHasNoLeadBytes) {
    EditBuffer e(w16::CodePage{false});
    e.set_text("a\x82\xa0");
    e.move(EditBuffer::Move::end, false);
    e.backspace();
    EXPECT_EQ(e.text(), "a\x82");
}

TEST(EditBuffer, TruncationIsReported) {
    EditBuffer e;
    e.set_limit(2);
    bool truncated = false;
    // True although "abc" was cut to "ab": the result tells that something went in, and the flag
    // tells that something was left out.
    EXPECT_TRUE(e.replace_selection("abc", &truncated));
    EXPECT_TRUE(truncated);
    // The buffer is full at 2 bytes, so nothing goes in and the result is false.
    EXPECT_FALSE(e.type_byte('d', &truncated));
    EXPECT_TRUE(truncated);
    EXPECT_EQ(e.text(), "ab");
}
