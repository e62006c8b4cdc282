// The text of a single-line edit control and what keys do to it: caret, selection, typing,
// Backspace and Delete, always on whole characters of the session's code page (a double-byte
// character of CP932 is a lead byte 0x81-0x9F or 0xE0-0xFC and the byte after it).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "kernel/text.h"

namespace w16 {

class EditBuffer {
  public:
    // Windows' default limit of a single-line edit control.
    static constexpr size_t kDefaultLimit = 30000;

    explicit EditBuffer(CodePage code_page = CodePage{});

    const std::string& text() const { return text_; }
    size_t caret() const { return caret_; }
    size_t anchor() const { return anchor_; }
    size_t sel_start() const { return caret_ < anchor_ ? caret_ : anchor_; }
    size_t sel_end() const { return caret_ < anchor_ ? anchor_ : caret_; }
    bool has_selection() const { return caret_ != anchor_; }
    std::string selected_text() const;
    size_t limit() const { return limit_; }

    // Replaces all text (WM_SETTEXT): caret and selection at the start, no limit applied, a
    // pending lead byte dropped.
    void set_text(std::string_view text);
    // EM_LIMITTEXT: 0 is Windows' default.
    void set_limit(size_t limit) { limit_ = limit ? limit : kDefaultLimit; }
    // EM_SETSEL: both ends clamped to the text and moved back onto character starts; the caret is
    // at `end`.
    void set_selection(size_t start, size_t end);

    // Replaces the selection with `bytes` (typing, paste, EM_REPLACESEL), as much of it as the
    // limit allows in whole characters and up to a line break. Returns true when the text changed;
    // `truncated` tells that the limit cut it.
    bool replace_selection(std::string_view bytes, bool* truncated = nullptr);
    // One WM_CHAR byte: a lead byte waits for the byte after it, and the pair goes in together.
    bool type_byte(unsigned char byte, bool* truncated = nullptr);
    bool backspace();
    bool delete_forward();

    enum class Move { left, right, home, end };
    // Moves the caret; with `extend` the anchor stays (Shift held), else the selection collapses
    // (Left and Right onto the selection's own edge first, as Windows does).
    void move(Move how, bool extend);
    // Puts the caret at a character start (a click, a drag with `extend`).
    void place_caret(size_t pos, bool extend);

    // The start of the character before `pos` and the end of the one at `pos`.
    size_t prev_char(size_t pos) const;
    size_t next_char(size_t pos) const;
    // `pos` moved back onto the start of the character that holds it.
    size_t char_start(size_t pos) const;

  private:
    bool lead(unsigned char c) const { return code_page_.is_lead(c); }

    std::string text_;
    size_t caret_ = 0;
    size_t anchor_ = 0;
    size_t limit_ = kDefaultLimit;
    CodePage code_page_;
    int pending_lead_ = -1;
};

}  // namespace w16
