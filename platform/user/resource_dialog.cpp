/*
 * Turns the packed bytes of a dialog template into a DialogTemplate with its items. A bounded
 * reader steps through the bytes, and the order of the reads is the layout itself, so moving or
 * skipping one shifts all that follows. Fields with several forms are told apart by peeking at
 * their first byte. The result is built in a local and handed over at the end, so a failed parse
 * leaves the caller's object untouched.
 */
#include "user/resource_dialog.h"

#include <cctype>

#include "kernel/text.h"
#include "w16/constants.h"

namespace w16 {

namespace {

// A read past the end returns false. u32 and str may have consumed bytes by then, so parsing stops
// at the first failure.
class Reader {
  public:
    explicit Reader(std::span<const std::uint8_t> b) : b_(b) {}
    bool u8(std::uint8_t& v) {
        if (at_ + 1 > b_.size()) return false;
        v = b_[at_++];
        return true;
    }
    bool u16(WORD& v) {
        if (at_ + 2 > b_.size()) return false;
        // The low byte comes first: 0x34 0x12 reads as 0x1234.
        v = static_cast<WORD>(b_[at_] | (b_[at_ + 1] << 8));
        at_ += 2;
        return true;
    }
    bool i16(INT& v) {
        WORD w;
        if (!u16(w)) return false;
        v = static_cast<INT>(w);
        return true;
    }
    bool u32(DWORD& v) {
        WORD lo, hi;
        if (!u16(lo) || !u16(hi)) return false;
        v = lo | (static_cast<DWORD>(hi) << 16);
        return true;
    }
    bool str(std::string& s) {
        s.clear();
        for (;;) {
            std::uint8_t c;
            if (!u8(c)) return false;
            if (c == 0) return true;
            s += static_cast<char>(c);
        }
    }
    // At the end this gives 0, which sends the caller to a string read that then fails.
    std::uint8_t peek() const { return at_ < b_.size() ? b_[at_] : 0; }

  private:
    std::span<const std::uint8_t> b_;
    std::size_t at_ = 0;
};

// Indexed by the class byte less 0x80, so the order matters: 0x80 is BUTTON, 0x85 COMBOBOX.
const char* const kClasses[] = {"BUTTON", "EDIT", "STATIC", "LISTBOX", "SCROLLBAR", "COMBOBOX"};

}  // namespace

bool parse_dialog_template(std::span<const std::uint8_t> bytes, DialogTemplate& out) {
    Reader r(bytes);
    DialogTemplate t;
    std::uint8_t count;
    if (!r.u32(t.style) || !r.u8(count) || !r.i16(t.x) || !r.i16(t.y) || !r.i16(t.cx) ||
        !r.i16(t.cy))
        return false;
    // The menu: none (0), a number (0xFF and a WORD) or a name.
    if (r.peek() == 0xFF) {
        std::uint8_t ff;
        t.has_menu = true;
        t.menu.is_id = true;
        if (!r.u8(ff) || !r.u16(t.menu.id)) return false;
    } else {
        // A lone 0 byte reads as an empty name, which covers the case of no menu.
        if (!r.str(t.menu.name)) return false;
        t.has_menu = !t.menu.name.empty();
        t.menu.name = fold_upper(t.menu.name, CodePage::current());
    }
    if (!r.str(t.class_name) || !r.str(t.caption)) return false;
    if (t.style & DS_SETFONT) {
        if (!r.u16(t.point_size) || !r.str(t.face_name)) return false;
    }
    for (int i = 0; i < count; ++i) {
        DialogItemTemplate item;
        if (!r.i16(item.x) || !r.i16(item.y) || !r.i16(item.cx) || !r.i16(item.cy) ||
            !r.u16(item.id) || !r.u32(item.style))
            return false;
        if (r.peek() & 0x80) {
            std::uint8_t cls = 0;
            // The peek has ensured at least 0x80; above 0x85 the table has no entry.
            if (!r.u8(cls) || cls > 0x85) return false;
            item.class_name = kClasses[cls - 0x80];
        } else if (!r.str(item.class_name)) {
            return false;
        }
        if (r.peek() == 0xFF) {
            std::uint8_t ff;
            item.text_is_id = true;
            if (!r.u8(ff) || !r.u16(item.text_id)) return false;
        } else if (!r.str(item.text)) {
            return false;
        }
        std::uint8_t extra;
        // The length byte is there even when no creation data follows.
        if (!r.u8(extra)) return false;
        for (int k = 0; k < extra; ++k) {
            std::uint8_t b;
            if (!r.u8(b)) return false;
            item.data.push_back(b);
        }
        t.items.push_back(std::move(item));
    }
    out = std::move(t);
    return true;
}

}  // namespace w16
