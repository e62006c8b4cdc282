/*
 * Keeps one line of code-page bytes with a caret and an anchor, both byte offsets, and edits it in
 * whole characters. Typed text and the removal of a selection go through replace_selection, where
 * the length limit is applied; with no selection, Backspace and Delete cut one character out of
 * the string directly. A lead byte given to type_byte waits in pending_lead_ for the next byte,
 * and set_text, set_selection, deletions and caret moves drop it.
 */
#include "user/edit_buffer.h"

#include <algorithm>
#include <cctype>

namespace w16 {

EditBuffer::EditBuffer(CodePage code_page) : code_page_(code_page) {}

std::string EditBuffer::selected_text() const {
    return text_.substr(sel_start(), sel_end() - sel_start());
}

void EditBuffer::set_text(std::string_view text) {
    text_.assign(text);
    caret_ = anchor_ = 0;
    pending_lead_ = -1;
}

size_t EditBuffer::char_start(size_t pos) const {
    // Trail bytes share values with lead bytes, so only a walk from the start finds the
    // character boundaries.
    pos = std::min(pos, text_.size());
    size_t i = 0;
    while (i < pos) {
        size_t next = next_char(i);
        // With the CP932 bytes 82 A0 41 and pos 1, the first character ends at 2, past pos, so the
        // result is 0.
        if (next > pos) return i;
        i = next;
    }
    return i;
}

size_t EditBuffer::next_char(size_t pos) const {
    if (pos >= text_.size()) return text_.size();
    // A lead byte that ends the text counts as one byte, so the result never passes the end.
    if (lead(static_cast<unsigned char>(text_[pos])) && pos + 1 < text_.size()) return pos + 2;
    return pos + 1;
}

size_t EditBuffer::prev_char(size_t pos) const {
    if (pos == 0) return 0;
    // pos - 1 may be a trail byte; char_start then steps back to its lead byte.
    return char_start(pos - 1);
}

void EditBuffer::set_selection(size_t start, size_t end) {
    anchor_ = char_start(start);
    caret_ = char_start(end);
    pending_lead_ = -1;
}

bool EditBuffer::replace_selection(std::string_view bytes, bool* truncated) {
    if (truncated) *truncated = false;
    // A single line holds no line break: what follows one is left out.
    size_t brk = bytes.find_first_of("\r\n");
    if (brk != std::string_view::npos) bytes = bytes.substr(0, brk);
    const size_t s = sel_start(), e = sel_end();
    const size_t kept = text_.size() - (e - s);
    // set_text ignores the limit, so the kept text can already exceed it; the test stops the
    // unsigned subtraction from wrapping to a huge room.
    size_t room = limit_ > kept ? limit_ - kept : 0;
    size_t take = 0;
    while (take < bytes.size()) {
        size_t step = 1;
        if (lead(static_cast<unsigned char>(bytes[take]))) {
            if (take + 1 >= bytes.size()) break;  // a lead byte without its trail byte
            step = 2;
        }
        // With one byte of room, a double-byte character is left out whole rather than split.
        if (take + step > room) {
            if (truncated) *truncated = true;
            break;
        }
        take += step;
    }
    // An empty insertion still deletes a selection, which backspace and delete_forward rely on.
    if (take == 0 && s == e) return false;
    text_.replace(s, e - s, bytes.substr(0, take));
    caret_ = anchor_ = s + take;
    return true;
}

bool EditBuffer::type_byte(unsigned char byte, bool* truncated) {
    if (truncated) *truncated = false;
    if (pending_lead_ >= 0) {
        char pair[2] = {static_cast<char>(pending_lead_), static_cast<char>(byte)};
        // Cleared before the insertion, so the pair is used up even when the limit refuses it.
        pending_lead_ = -1;
        return replace_selection(std::string_view(pair, 2), truncated);
    }
    if (lead(byte)) {
        pending_lead_ = byte;
        return false;
    }
    char c = static_cast<char>(byte);
    return replace_selection(std::string_view(&c, 1), truncated);
}

bool EditBuffer::backspace() {
    pending_lead_ = -1;
    if (has_selection()) return replace_selection({});
    if (caret_ == 0) return false;
    size_t from = prev_char(caret_);
    text_.erase(from, caret_ - from);
    caret_ = anchor_ = from;
    return true;
}

bool EditBuffer::delete_forward() {
    pending_lead_ = -1;
    if (has_selection()) return replace_selection({});
    if (caret_ >= text_.size()) return false;
    size_t to = next_char(caret_);
    text_.erase(caret_, to - caret_);
    anchor_ = caret_;
    return true;
}

void EditBuffer::move(Move how, bool extend) {
    pending_lead_ = -1;
    size_t pos = caret_;
    switch (how) {
        case Move::left:
            // Without extend, a selection collapses to its edge and the caret goes no further;
            // otherwise it steps one character from the caret, not from the selection's edge.
            if (!extend && has_selection()) {
                pos = sel_start();
            } else {
                pos = prev_char(caret_);
            }
            break;
        case Move::right:
            if (!extend && has_selection()) {
                pos = sel_end();
            } else {
                pos = next_char(caret_);
            }
            break;
        case Move::home:
            pos = 0;
            break;
        case Move::end:
            pos = text_.size();
            break;
    }
    caret_ = pos;
    if (!extend) anchor_ = pos;
}

void EditBuffer::place_caret(size_t pos, bool extend) {
    pending_lead_ = -1;
    caret_ = char_start(pos);
    if (!extend) anchor_ = caret_;
}

}  // namespace w16
