/*
 * Decodes the packed bytes of a dialog template through a bounds-checked cursor. The cursor has a
 * sticky failure flag: once a read would pass the end, later reads yield zero or empty values, so
 * the parser can read a run of fields and test the flag at each turn of the loop and once more at
 * the end. The order of the reads is the layout of the data, so they cannot be rearranged.
 */
#include "user/dialog_template.h"

#include "w16/constants.h"

namespace w16 {

namespace {

class Reader {
  public:
    Reader(const void* data, size_t size) : p_(static_cast<const BYTE*>(data)), n_(size) {}

    bool ok() const { return ok_; }

    BYTE byte() {
        if (!need(1)) return 0;
        return p_[i_++];
    }
    WORD word() {
        if (!need(2)) return 0;
        // Built byte by byte, low byte first, so the position need not be aligned: 34 12 gives
        // 0x1234.
        WORD v = static_cast<WORD>(p_[i_] | (p_[i_ + 1] << 8));
        i_ += 2;
        return v;
    }
    DWORD dword() {
        DWORD lo = word();
        DWORD hi = word();
        return lo | (hi << 16);
    }
    std::string str() {
        std::string s;
        while (ok_) {
            if (i_ >= n_) {
                // The characters read so far are still returned, so a caller learns of the missing
                // zero only from ok().
                ok_ = false;
                break;
            }
            BYTE c = p_[i_++];
            if (c == 0) break;
            s += static_cast<char>(c);
        }
        return s;
    }
    // A name that is a string, or 0xFF and a 16-bit ordinal.
    void name(std::string& s, std::optional<WORD>& ordinal) {
        if (!need(1)) return;
        // The bytes FF 05 00 give ordinal 5 and leave the string alone; a lone zero byte gives an
        // empty string and no ordinal.
        if (p_[i_] == 0xFF) {
            ++i_;
            ordinal = word();
        } else {
            s = str();
        }
    }
    std::vector<BYTE> bytes(size_t count) {
        if (!need(count)) return {};
        std::vector<BYTE> v(p_ + i_, p_ + i_ + count);
        i_ += count;
        return v;
    }

  private:
    bool need(size_t k) {
        // Compared with the bytes left, because i_ + k could wrap for a large k; i_ stays within
        // n_, so the subtraction cannot.
        if (!ok_ || n_ - i_ < k) ok_ = false;
        return ok_;
    }
    const BYTE* p_;
    size_t n_;
    size_t i_ = 0;
    bool ok_ = true;
};

}  // namespace

const char* predefined_class_name(BYTE code) {
    switch (code) {
        case 0x80:
            return "BUTTON";
        case 0x81:
            return "EDIT";
        case 0x82:
            return "STATIC";
        case 0x83:
            return "LISTBOX";
        case 0x84:
            return "SCROLLBAR";
        case 0x85:
            return "COMBOBOX";
        default:
            return nullptr;
    }
}

std::optional<DialogTemplate> parse_dialog_template(const void* data, size_t size) {
    if (!data) return std::nullopt;
    Reader r(data, size);
    DialogTemplate t;
    t.style = r.dword();
    BYTE count = r.byte();
    t.x = static_cast<INT>(r.word());
    t.y = static_cast<INT>(r.word());
    t.cx = static_cast<INT>(r.word());
    t.cy = static_cast<INT>(r.word());
    r.name(t.menu, t.menu_ordinal);
    t.class_name = r.str();
    t.caption = r.str();
    // Without DS_SETFONT these fields are absent, and reading them would eat the first control's
    // bytes.
    if (t.style & DS_SETFONT) {
        t.point_size = r.word();
        t.face = r.str();
    }
    for (int k = 0; k < count && r.ok(); ++k) {
        DialogItemTemplate item;
        item.x = static_cast<INT>(r.word());
        item.y = static_cast<INT>(r.word());
        item.cx = static_cast<INT>(r.word());
        item.cy = static_cast<INT>(r.word());
        item.id = r.word();
        item.style = r.dword();
        BYTE first = r.byte();
        if (first & 0x80) {
            const char* name = predefined_class_name(first);
            if (!name) return std::nullopt;
            item.class_name = name;
        } else if (first != 0) {
            // The byte already taken is the name's first letter, so it goes back in front of the
            // rest.
            item.class_name = static_cast<char>(first) + r.str();
        } else {
            return std::nullopt;  // a control needs a class
        }
        r.name(item.text, item.text_ordinal);
        BYTE extra = r.byte();
        item.extra = r.bytes(extra);
        t.items.push_back(std::move(item));
    }
    // Catches a short header with no controls as well as a last control cut off.
    if (!r.ok()) return std::nullopt;
    return t;
}

}  // namespace w16
