// The statements of a resource script: MENU, DIALOG, ICON, CURSOR and STRINGTABLE, compiled into
// the Windows 3.1 binary layouts.
#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "icofile.h"
#include "pp.h"
#include "rc.h"

namespace rc {

namespace {

// Window and control styles that the statements imply.
constexpr std::uint32_t kWsPopup = 0x80000000, kWsChild = 0x40000000, kWsVisible = 0x10000000,
                        kWsCaption = 0x00C00000, kWsBorder = 0x00800000, kWsSysMenu = 0x00080000,
                        kWsGroup = 0x00020000, kWsTabStop = 0x00010000;
// dialog() writes the font size and face exactly when this bit is set, so the bit and those fields
// have to stay in step.
constexpr std::uint32_t kDsSetFont = 0x40;

// The cast to unsigned char matters: std::toupper is undefined for negative values, which a plain
// char above 0x7F can be.
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Only the low byte is kept and larger values are cut without an error, so callers check ranges
// first where it matters; 256 would be written as 0.
void put8(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v & 0xFF));
}
// Low byte first: 0x1234 becomes the bytes 34 12. put32 builds on this, so all the numbers in the
// output are little-endian whatever the host.
void put16(Bytes& b, std::uint32_t v) {
    put8(b, v);
    put8(b, v >> 8);
}
void put32(Bytes& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
// Copying stops at a zero byte inside the string. Written out, it would end the field early for a
// reader, and the rest of the text would be taken for the next field.
void put_str(Bytes& b, const std::string& s) {
    for (char c : s) {
        if (c == 0) break;
        b.push_back(static_cast<std::uint8_t>(c));
    }
    b.push_back(0);
}
// The leading 0xFF tells a number from a name: id 5 becomes FF 05 00, while a name is its bytes
// and a terminating zero.
void put_name(Bytes& b, const NameOrId& n) {
    if (n.is_id) {
        put8(b, 0xFF);
        put16(b, n.id);
    } else {
        put_str(b, n.name);
    }
}

// One node of a menu tree. A popup uses children and has no id of its own in the output; a command
// uses id; a separator is an item left at these defaults.
struct MenuItem {
    std::uint16_t flags = 0;
    std::uint16_t id = 0;
    std::string text;
    std::vector<MenuItem> children;
    bool popup = false;
};

// One shorthand control statement. form picks the operand list that control() reads, and style is
// added to the child and visible bits there.
struct ControlKind {
    const char* keyword;
    int form;  // 0: text, id, x, y, cx, cy [, style]; 1: id, x, y, cx, cy [, style]; 2: ICON
    std::uint8_t cls;
    std::uint32_t style;
};

constexpr std::uint8_t kButton = 0x80, kEdit = 0x81, kStatic = 0x82, kScrollBar = 0x84;

const ControlKind kControls[] = {
    {"LTEXT", 0, kStatic, 0x0000 | kWsGroup},
    {"CTEXT", 0, kStatic, 0x0001 | kWsGroup},
    {"RTEXT", 0, kStatic, 0x0002 | kWsGroup},
    {"PUSHBUTTON", 0, kButton, 0x0000 | kWsTabStop},
    {"DEFPUSHBUTTON", 0, kButton, 0x0001 | kWsTabStop},
    {"CHECKBOX", 0, kButton, 0x0002 | kWsTabStop},
    {"AUTOCHECKBOX", 0, kButton, 0x0003 | kWsTabStop},
    {"RADIOBUTTON", 0, kButton, 0x0004 | kWsTabStop},
    {"AUTORADIOBUTTON", 0, kButton, 0x0009 | kWsTabStop},
    {"GROUPBOX", 0, kButton, 0x0007},
    {"EDITTEXT", 1, kEdit, 0x0000 | kWsBorder | kWsTabStop},
    {"SCROLLBAR", 1, kScrollBar, 0x0000},
    {"ICON", 2, kStatic, 0x0003},
};

// Classes that a CONTROL statement can name and that are stored as one byte. Each byte is
// non-zero, because control() takes zero to mean that no entry matched.
const std::pair<const char*, std::uint8_t> kClassNames[] = {
    {"BUTTON", 0x80},  {"EDIT", 0x81},      {"STATIC", 0x82},
    {"LISTBOX", 0x83}, {"SCROLLBAR", 0x84}, {"COMBOBOX", 0x85},
};

const std::pair<const char*, std::uint16_t> kMenuOptions[] = {
    {"CHECKED", 0x0008},      {"GRAYED", 0x0001},    {"INACTIVE", 0x0002},
    {"MENUBARBREAK", 0x0020}, {"MENUBREAK", 0x0040}, {"HELP", 0x4000},
};

// A single forward pass over the preprocessed tokens, with one method for each statement. Most
// resources are appended as soon as they are parsed; strings are held back until the end. Errors
// leave through pp_.fail, and compile() catches them.
class Parser {
  public:
    explicit Parser(Preprocessor& pp) : pp_(pp), t_(pp.tokens()) {}

    // STRINGTABLE is tested first because it is the one statement without a name in front. The
    // strings are flushed only after the loop, since several tables may add to the same block of
    // sixteen.
    void run() {
        while (peek().kind != Tok::End) {
            if (is_kw("STRINGTABLE"))
                string_table();
            else
                resource();
        }
        flush_strings();
    }

    std::vector<Resource> resources;
    std::vector<std::string> files_read;

  private:
    // Looking past the end gives the last token again, so a lookahead needs no bounds check. The
    // list must hold at least one token, as size() - 1 would wrap around on an empty one.
    const Token& peek(std::size_t ahead = 0) const {
        return t_[std::min(pos_ + ahead, t_.size() - 1)];
    }
    // Returns the token that was current and then advances, but never beyond the last token. Loops
    // therefore cannot run off the list, though they must themselves treat Tok::End as an error or
    // a stop.
    const Token& next() {
        const Token& t = peek();
        if (pos_ < t_.size() - 1) ++pos_;
        return t;
    }
    // kw has to be given in capitals, since only the script's text is folded. A quoted "MENU" does
    // not match, because its kind is String.
    bool is_kw(const char* kw, std::size_t ahead = 0) const {
        const Token& t = peek(ahead);
        return t.kind == Tok::Ident && upper(t.text) == kw;
    }
    bool is_punct(const char* p) const { return peek().kind == Tok::Punct && peek().text == p; }
    static std::string describe(const Token& t) {
        switch (t.kind) {
            case Tok::End:
                return "the end of the script";
            case Tok::String:
                return "\"" + t.text + "\"";
            default:
                return "'" + t.text + "'";
        }
    }
    // Reported on the line of the token before the unexpected one, where the missing part
    // belongs.
    [[noreturn]] void expected(const std::string& what, bool at_token = false) const {
        // at_token keeps the report on the found token itself, for places where that token is
        // wrong rather than something missing before it. At the end of the script the location is
        // not moved back either.
        Loc loc = peek().loc;
        if (pos_ > 0 && peek().kind != Tok::End && !at_token) {
            const Loc& before = t_[pos_ - 1].loc;
            if (before.file != loc.file || before.line != loc.line) loc = before;
        }
        pp_.fail(loc, "expected " + what + ", found " + describe(peek()));
    }
    void expect_punct(const char* p) {
        if (!is_punct(p)) expected(std::string("'") + p + "'");
        next();
    }
    void comma() { expect_punct(","); }
    // Either opening form may be closed by either ending that at_end_kw() accepts. That test does
    // not consume the ending, so each block calls next() after its loop.
    void begin() {
        if (is_kw("BEGIN") || is_punct("{")) {
            next();
            return;
        }
        expected("BEGIN or '{'");
    }
    bool at_end_kw() const { return is_kw("END") || is_punct("}"); }

    // pos_ is handed to the ExprParser, which has to move it past the expression: word() makes no
    // next() call of its own afterwards.
    std::int64_t expr() {
        ExprParser e(pp_, t_, pos_, false);
        return e.parse();
    }
    // Reads a 16-bit field. Macros are already expanded at this point, so a remaining identifier
    // gets the clearer message about an undefined symbol.
    std::uint16_t word(const char* what) {
        Loc loc = peek().loc;
        if (peek().kind == Tok::Ident) pp_.fail(loc, "undefined symbol " + peek().text);
        // Only tokens that can start an expression pass; anything else is reported with the name
        // of the field that was expected.
        if (peek().kind != Tok::Number && !is_punct("-") && !is_punct("(") && !is_punct("~") &&
            !is_punct("+"))
            expected(what);
        std::int64_t v = expr();
        // The range covers both signed and unsigned use: -1 is accepted and stored as 65535, while
        // 65536 and -32769 are errors.
        if (v < -32768 || v > 65535)
            pp_.fail(loc, std::string(what) + " " + std::to_string(v) + " does not fit in 16 bits");
        return static_cast<std::uint16_t>(v);
    }
    // A style: terms joined by '|', where "NOT term" clears the bits of the term from what the
    // statement would give by default.
    std::uint32_t style(std::uint32_t base) {
        // Terms apply from left to right. With base 0x50000000, "NOT 0x10000000 | 0x00800000"
        // first gives 0x40000000 and then 0x40800000.
        std::uint32_t v = base;
        for (;;) {
            if (is_kw("NOT")) {
                next();
                ExprParser e(pp_, t_, pos_, false);
                // The term must be parsed without taking in a following '|'. Otherwise the next
                // term would be cleared along with this one, and the loop would not see its
                // separator.
                v &= ~static_cast<std::uint32_t>(e.parse_no_or());
            } else {
                ExprParser e(pp_, t_, pos_, false);
                v |= static_cast<std::uint32_t>(e.parse_no_or());
            }
            if (!is_punct("|")) return v;
            next();
        }
    }
    std::string string_lit(const char* what) {
        if (peek().kind != Tok::String) expected(what);
        return next().text;
    }

    // Starts from the caller's defaults and applies the words in script order, so a later one
    // overrides an earlier opposite: PRELOAD LOADONCALL ends with kPreload cleared.
    std::uint16_t memory_options(std::uint16_t flags) {
        for (;;) {
            if (is_kw("PRELOAD"))
                flags |= kPreload;
            else if (is_kw("LOADONCALL"))
                flags &= ~kPreload;
            else if (is_kw("MOVEABLE"))
                flags |= kMoveable;
            else if (is_kw("FIXED"))
                flags &= ~kMoveable;
            else if (is_kw("DISCARDABLE"))
                flags |= kDiscardable;
            else if (is_kw("PURE"))
                flags |= kPure;
            else if (is_kw("IMPURE"))
                flags &= ~kPure;
            else
                return flags;
            next();
        }
    }

    // A name may repeat under another type, but not within one. resource() has already put names
    // in capitals, so "Main" and "MAIN" collide here.
    void add(Resource r, Loc loc) {
        for (const Resource& o : resources) {
            if (o.type == r.type && o.name == r.name)
                pp_.fail(loc, "duplicate resource " +
                                  (r.name.is_id ? std::to_string(r.name.id) : r.name.name));
        }
        resources.push_back(std::move(r));
    }

    // The name comes before the type, so it is read first and its location kept for errors that
    // show up only once the whole statement has been parsed.
    void resource() {
        Loc loc = peek().loc;
        NameOrId name;
        const Token& n = peek();
        if (n.kind == Tok::Number) {
            if (n.value < 0 || n.value > 65535) pp_.fail(loc, "resource number out of range");
            name = NameOrId::of(static_cast<std::uint16_t>(n.value));
        } else if (n.kind == Tok::Ident || n.kind == Tok::String) {
            if (n.text.empty()) pp_.fail(loc, "empty resource name");
            name = NameOrId::of(upper(n.text));
        } else {
            expected("a resource name", true);
        }
        next();
        if (is_kw("ICON") || is_kw("CURSOR")) {
            bool cursor = is_kw("CURSOR");
            next();
            icon(name, cursor, loc);
        } else if (is_kw("MENU")) {
            next();
            menu(name, loc);
        } else if (is_kw("DIALOG")) {
            next();
            dialog(name, loc);
        } else {
            // Reported without at_token, so when the type is missing and the next token is on
            // another line, the error points to the line of the name.
            expected("a resource type (ICON, CURSOR, MENU, DIALOG) after the name");
        }
    }

    // ---- ICON, CURSOR ----

    std::string file_name() {
        if (peek().kind == Tok::String) return next().text;
        // An unquoted file name is the run of tokens written without spaces between them.
        if (peek().kind == Tok::End || is_punct(",")) expected("a file name");
        Loc loc = peek().loc;
        std::string s = next().text;
        // Joins tokens such as those of icons/app.ico back into one name. A space, a new line or a
        // change of source file ends the run, so the next statement is not swallowed.
        while (peek().kind != Tok::End && !peek().space_before && peek().loc.line == loc.line &&
               peek().loc.file == loc.file)
            s += next().text;
        return s;
    }

    // One file gives several resources: one for each image, and then a group under the script's
    // name that lists the images by id. The memory options are read before the file name.
    void icon(const NameOrId& name, bool cursor, Loc loc) {
        std::uint16_t flags = memory_options(kMoveable | kDiscardable);
        Loc floc = peek().loc;
        std::string file = file_name();
        std::string found;
        auto text = pp_.read_beside(floc, file, found);
        if (!text)
            pp_.fail(floc, "cannot open " + std::string(cursor ? "cursor" : "icon") + " file \"" +
                               file + "\"");
        // Recorded so that compile() can report the image as an input beside the files the
        // preprocessor read.
        files_read.push_back(found);
        IcoFile ico;
        std::string error;
        if (!read_ico(Bytes(text->begin(), text->end()), ico, error))
            pp_.fail(floc, found + ": " + error);
        // Cursor images are stored with a hotspot and use a different group entry, so a file of
        // the wrong kind cannot simply be written under the other type.
        if (ico.is_cursor != cursor)
            pp_.fail(floc, found + " is " + (ico.is_cursor ? "a cursor" : "an icon") +
                               " file, expected " + (cursor ? "a cursor" : "an icon"));
        // The group starts with a zero word, the kind (1 for icons, 2 for cursors) and the image
        // count; one entry for each image follows in file order.
        Bytes group;
        put16(group, 0);
        put16(group, cursor ? 2 : 1);
        put16(group, static_cast<std::uint32_t>(ico.images.size()));
        for (const IcoImage& img : ico.images) {
            // The counters run across the whole script, so image ids stay unique within their
            // type: two icon files of two images each get 1, 2 and then 3, 4, while cursors count
            // from 1 separately.
            std::uint16_t& counter = cursor ? next_cursor_ : next_icon_;
            std::uint16_t id = counter++;
            // Of the options on the statement only PRELOAD carries over to the images; the others
            // affect just the group resource.
            Resource r{NameOrId::of(cursor ? kRtCursor : kRtIcon),
                       NameOrId::of(id),
                       static_cast<std::uint16_t>(kMoveable | kDiscardable | (flags & kPreload)),
                       {}};
            // The hotspot takes four bytes in front of the bitmap and is part of the resource, so
            // the size recorded in the group includes it.
            if (cursor) {
                put16(r.data, img.hotspot_x);
                put16(r.data, img.hotspot_y);
            }
            r.data.insert(r.data.end(), img.dib.begin(), img.dib.end());
            if (cursor) {
                put16(group, img.width);
                // The cursor entry counts the height of the colour and mask bitmaps together, so a
                // 32 by 32 cursor is listed as 32 by 64.
                put16(group, img.height * 2);
                put16(group, img.planes);
                put16(group, img.bit_count);
            } else {
                // Icon entries hold the dimensions in single bytes, where a size of 256 would come
                // out as 0.
                put8(group, img.width);
                put8(group, img.height);
                put8(group, img.color_count);
                put8(group, 0);
                put16(group, img.planes);
                put16(group, img.bit_count);
            }
            // The size has to be taken before add() below, because r is moved from there.
            put32(group, static_cast<std::uint32_t>(r.data.size()));
            put16(group, id);
            add(std::move(r), loc);
        }
        add({NameOrId::of(cursor ? kRtGroupCursor : kRtGroupIcon), name,
             static_cast<std::uint16_t>(flags | kPure), std::move(group)},
            loc);
    }

    // ---- MENU ----

    std::uint16_t menu_options() {
        // Commas are skipped wherever they stand, so the options may be separated by commas,
        // spaces or both: "GRAYED, CHECKED" gives 0x0009.
        std::uint16_t flags = 0;
        for (;;) {
            if (is_punct(",")) {
                next();
                continue;
            }
            bool found = false;
            // The loop does not stop at a match, so an option later in the table may match the
            // next token in the same pass. Only a pass that finds nothing ends the list.
            for (auto [kw, f] : kMenuOptions) {
                if (is_kw(kw)) {
                    flags |= f;
                    next();
                    found = true;
                }
            }
            if (!found) return flags;
        }
    }

    // Parses one level, with its BEGIN and END, and calls itself for each popup. The top level has
    // depth 0, so 17 levels are accepted; the limit keeps a script from exhausting the stack.
    std::vector<MenuItem> menu_items(int depth) {
        if (depth > 16) pp_.fail(peek().loc, "menus nested too deeply");
        Loc loc = peek().loc;
        begin();
        std::vector<MenuItem> items;
        // At the end of the script neither an item nor an ending matches, so an unclosed block
        // ends in the error below and not in an endless loop.
        while (!at_end_kw()) {
            MenuItem item;
            if (is_kw("MENUITEM")) {
                next();
                if (is_kw("SEPARATOR")) {
                    next();
                } else {
                    item.text = string_lit("the item's text in quotes");
                    comma();
                    item.id = word("a command id");
                    item.flags = menu_options();
                }
            } else if (is_kw("POPUP")) {
                next();
                item.popup = true;
                item.text = string_lit("the popup's text in quotes");
                // 0x0010 marks a popup in the binary. A reader needs it to know that the text
                // follows directly, with no command id between.
                item.flags = menu_options() | 0x0010;
                item.children = menu_items(depth + 1);
            } else {
                expected("MENUITEM, POPUP or END", true);
            }
            items.push_back(std::move(item));
        }
        next();
        // An empty level could not be written: put_items() marks the end of a level on its last
        // item, and there would be none to carry the mark.
        if (items.empty()) pp_.fail(loc, "a menu needs at least one item");
        return items;
    }

    // Writes the tree depth first, each popup followed at once by its children. No counts are
    // stored, so the 0x0080 flag alone ends a level; a plain popup that comes last has the flags
    // 0x0090.
    static void put_items(Bytes& b, const std::vector<MenuItem>& items) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            const MenuItem& m = items[i];
            std::uint16_t flags = m.flags | (i + 1 == items.size() ? 0x0080 : 0);  // MF_END
            put16(b, flags);
            if (!m.popup) put16(b, m.id);
            put_str(b, m.text);
            if (m.popup) put_items(b, m.children);
        }
    }

    void menu(const NameOrId& name, Loc loc) {
        std::uint16_t flags = memory_options(kMoveable | kPure | kDiscardable);
        std::vector<MenuItem> items = menu_items(0);
        Bytes b;
        put16(b, 0);  // version
        put16(b, 0);  // offset of the items after this header
        put_items(b, items);
        add({NameOrId::of(kRtMenu), name, flags, std::move(b)}, loc);
    }

    // ---- DIALOG ----

    struct Control {
        std::uint16_t x = 0, y = 0, cx = 0, cy = 0, id = 0;
        std::uint32_t style = 0;
        // Zero means that the class is given by cls_name instead; dialog() writes one or the
        // other.
        std::uint8_t cls_byte = 0;
        std::string cls_name;
        // Stays empty for the form 1 statements, EDITTEXT and SCROLLBAR, which take no text
        // operand.
        NameOrId text = NameOrId::of(std::string());
    };

    // A number stands for a resource id in place of text, and put_name() keeps the two apart in
    // the output.
    NameOrId control_text() {
        if (peek().kind == Tok::String) return NameOrId::of(next().text);
        if (peek().kind == Tok::Number) return NameOrId::of(word("the control's text"));
        expected("the control's text in quotes");
    }

    // Handles two syntaxes. CONTROL spells out the class and puts the style before the rectangle;
    // the shorthand statements take both from kControls and allow a style only at the end.
    Control control() {
        Control c;
        if (is_kw("CONTROL")) {
            next();
            c.text = control_text();
            comma();
            c.id = word("a control id");
            comma();
            if (peek().kind != Tok::String && peek().kind != Tok::Ident)
                expected("a control class");
            std::string cls = next().text;
            for (auto [n, b] : kClassNames) {
                if (upper(cls) == n) c.cls_byte = b;
            }
            // A class outside the table is kept by name, in the case the script used.
            if (!c.cls_byte) c.cls_name = cls;
            comma();
            c.style = style(kWsChild | kWsVisible);
            comma();
            c.x = word("x");
            comma();
            c.y = word("y");
            comma();
            c.cx = word("a width");
            comma();
            c.cy = word("a height");
            return c;
        }
        const ControlKind* kind = nullptr;
        for (const ControlKind& k : kControls) {
            // kind points into the static table, so it stays valid after next() moves on from the
            // keyword.
            if (is_kw(k.keyword)) kind = &k;
        }
        if (!kind) expected("a control statement or END", true);
        next();
        c.cls_byte = kind->cls;
        if (kind->form == 0) {
            c.text = control_text();
            comma();
        } else if (kind->form == 2) {
            // An icon may be named by a bare identifier, which control_text() would reject.
            if (peek().kind == Tok::Ident)
                c.text = NameOrId::of(next().text);
            else
                c.text = control_text();
            comma();
        }
        c.id = word("a control id");
        comma();
        c.x = word("x");
        comma();
        c.y = word("y");
        std::uint32_t base = kWsChild | kWsVisible | kind->style;
        if (kind->form == 2) {
            c.style = base;
            // ICON may leave out its size, in which case cx and cy stay 0. The other statements
            // must give both.
            if (!is_punct(",")) return c;
            next();
        } else {
            comma();
        }
        c.cx = word("a width");
        comma();
        c.cy = word("a height");
        // The trailing style is added to these defaults, not put in their place; a script needs
        // NOT to remove one, such as the visible bit.
        c.style = base;
        if (is_punct(",")) {
            next();
            c.style = style(base);
        }
        return c;
    }

    // The statements between the header and the body may come in any order, so their values are
    // gathered first and written afterwards in the fixed order of the binary layout.
    void dialog(const NameOrId& name, Loc loc) {
        std::uint16_t flags = memory_options(kMoveable | kPure | kDiscardable);
        std::uint16_t x = word("x");
        comma();
        std::uint16_t y = word("y");
        comma();
        std::uint16_t cx = word("a width");
        comma();
        std::uint16_t cy = word("a height");
        std::uint32_t st = kWsPopup | kWsBorder | kWsSysMenu;
        std::string caption, font_face, cls;
        // Optional so that a dialog without a menu, written as a single zero byte, differs from
        // one whose menu has a numeric id.
        std::optional<NameOrId> menu_name;
        bool has_caption = false, has_font = false;
        std::uint16_t font_size = 0;
        for (;;) {
            if (is_kw("STYLE")) {
                next();
                // Starts from 0 and so replaces the default style, unlike the style of a control.
                // If STYLE is repeated, the last one counts.
                st = style(0);
            } else if (is_kw("CAPTION")) {
                next();
                caption = string_lit("the caption in quotes");
                has_caption = true;
            } else if (is_kw("FONT")) {
                next();
                font_size = word("a point size");
                comma();
                font_face = string_lit("the face name in quotes");
                has_font = true;
            } else if (is_kw("CLASS")) {
                next();
                if (peek().kind != Tok::String && peek().kind != Tok::Ident)
                    expected("a class name");
                cls = next().text;
            } else if (is_kw("MENU")) {
                next();
                if (peek().kind == Tok::Number)
                    menu_name = NameOrId::of(word("a menu"));
                else if (peek().kind == Tok::Ident || peek().kind == Tok::String)
                    menu_name = NameOrId::of(upper(next().text));
                else
                    expected("a menu name");
            } else {
                break;
            }
        }
        // Added after the loop, so a STYLE that follows CAPTION or FONT cannot drop these bits.
        if (has_caption) st |= kWsCaption;
        if (has_font) st |= kDsSetFont;
        if ((st & kDsSetFont) && !has_font)
            pp_.fail(loc, "DS_SETFONT needs a FONT statement in the dialog");
        begin();
        std::vector<Control> controls;
        while (!at_end_kw()) controls.push_back(control());
        next();
        // The count is stored in one byte below, where 256 controls would be written as 0.
        if (controls.size() > 255) pp_.fail(loc, "a dialog holds at most 255 controls");
        Bytes b;
        put32(b, st);
        put8(b, static_cast<std::uint32_t>(controls.size()));
        put16(b, x);
        put16(b, y);
        put16(b, cx);
        put16(b, cy);
        if (menu_name)
            put_name(b, *menu_name);
        else
            put8(b, 0);
        put_str(b, cls);
        put_str(b, caption);
        if (st & kDsSetFont) {
            put16(b, font_size);
            put_str(b, font_face);
        }
        for (const Control& c : controls) {
            put16(b, c.x);
            put16(b, c.y);
            put16(b, c.cx);
            put16(b, c.cy);
            put16(b, c.id);
            put32(b, c.style);
            if (c.cls_byte)
                put8(b, c.cls_byte);
            else
                put_str(b, c.cls_name);
            put_name(b, c.text);
            put8(b, 0);  // no creation data
        }
        add({NameOrId::of(kRtDialog), name, flags, std::move(b)}, loc);
    }

    // ---- STRINGTABLE ----

    void string_table() {
        // Only collects the strings. The memory options are read to get past them and then
        // dropped, because flush_strings() gives every block the same flags.
        next();
        memory_options(0);
        begin();
        while (!at_end_kw()) {
            Loc loc = peek().loc;
            std::uint16_t id = word("a string id");
            if (is_punct(",")) next();
            std::string s = string_lit("the string in quotes");
            // The length is stored in a single byte, which sets this limit.
            if (s.size() > 255) pp_.fail(loc, "a string of a string table holds at most 255 bytes");
            // emplace() leaves an existing entry alone and reports it, and strings_ is shared by
            // all tables, so an id repeated in a later STRINGTABLE is caught too.
            if (!strings_.emplace(id, std::move(s)).second)
                pp_.fail(loc, "duplicate string id " + std::to_string(id));
        }
        next();
    }

    void flush_strings() {
        // Strings go in blocks of sixteen: block n + 1 holds the ids 16n to 16n + 15, each as a
        // length byte and its bytes.
        std::map<std::uint16_t, std::array<std::string, 16>> blocks;
        // Id 37 goes to block 2, slot 5, as 37 = 2 * 16 + 5, and that block is written as resource
        // 3.
        for (auto& [id, s] : strings_) blocks[static_cast<std::uint16_t>(id >> 4)][id & 15] = s;
        for (auto& [block, texts] : blocks) {
            Bytes b;
            // All sixteen slots are written, the unused ones as a zero length byte, because a
            // string's id follows only from its position in the block.
            for (const std::string& s : texts) {
                put8(b, static_cast<std::uint32_t>(s.size()));
                b.insert(b.end(), s.begin(), s.end());
            }
            // Added without the duplicate check: the map has each block once, and resource()
            // cannot create this type.
            resources.push_back(
                {NameOrId::of(kRtString), NameOrId::of(static_cast<std::uint16_t>(block + 1)),
                 static_cast<std::uint16_t>(kMoveable | kPure | kDiscardable), std::move(b)});
        }
    }

    // Held by reference, as is the token list, so the preprocessor has to outlive the parser; in
    // compile() it is declared first.
    Preprocessor& pp_;
    const std::vector<Token>& t_;
    std::size_t pos_ = 0;
    std::uint16_t next_icon_ = 1;
    std::uint16_t next_cursor_ = 1;
    std::map<std::uint16_t, std::string> strings_;
};

}  // namespace

// Binary mode keeps image data intact. An empty file sets the fail bit on s and not on in, so it
// comes back as an empty string, while a file that cannot be opened gives nullopt.
std::optional<std::string> DiskFiles::read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return s.str();
}

// Each leading "./" is removed, so "././a.rc" finds the key "a.rc". The keys themselves must be
// stored without that prefix.
std::optional<std::string> MemoryFiles::read(const std::string& path) {
    std::string p = path;
    while (p.rfind("./", 0) == 0) p = p.substr(2);
    auto it = files.find(p);
    if (it == files.end()) return std::nullopt;
    return it->second;
}

// The preprocessor has to run before the Parser is built on its tokens. A CompileError becomes
// r.error, with the files read by the preprocessor still listed.
Result compile(FileSource& files, const std::string& script, const Options& options) {
    Result r;
    Preprocessor pp(files, options);
    try {
        pp.run(script);
        Parser parser(pp);
        parser.run();
        // Moved only after run() has succeeded, so a failed compile returns no partial resources.
        r.resources = std::move(parser.resources);
        r.files_read = pp.files();
        for (const std::string& f : parser.files_read) r.files_read.push_back(f);
        r.ok = true;
    } catch (const CompileError& e) {
        r.error = e.message;
        r.files_read = pp.files();
    }
    return r;
}

// Records follow one another without padding or a count: type, name, flags, data size, data. A
// reader finds the next record from the size alone.
Bytes write_res(const std::vector<Resource>& resources) {
    Bytes b;
    for (const Resource& r : resources) {
        put_name(b, r.type);
        put_name(b, r.name);
        put16(b, r.flags);
        put32(b, static_cast<std::uint32_t>(r.data.size()));
        b.insert(b.end(), r.data.begin(), r.data.end());
    }
    return b;
}

std::string write_cpp(const Bytes& res, const std::string& prefix, const std::string& from) {
    std::string s = "// Resources compiled by w16rc from " + from + ".\n";
    s += "#define W16_EXPORT __attribute__((visibility(\"default\")))\n";
    // In C++ a const object at namespace scope has internal linkage by default; the extern
    // declarations come first so that the definitions after them are visible to other files.
    s += "extern \"C\" {\n";
    s += "W16_EXPORT extern const unsigned char " + prefix + "_data[];\n";
    s += "W16_EXPORT extern const unsigned long " + prefix + "_size;\n";
    s += "const unsigned char " + prefix + "_data[] = {";
    static const char* hex = "0123456789abcdef";
    for (std::size_t i = 0; i < res.size(); ++i) {
        if (i % 16 == 0) s += "\n   ";
        s += " 0x";
        // High half first, so the byte 0x3C is printed as 0x3c.
        s += hex[res[i] >> 4];
        s += hex[res[i] & 15];
        s += ',';
    }
    // An array needs at least one element, so empty input gets a dummy 0, while the size written
    // below is still 0.
    if (res.empty()) s += "0";
    s += "\n};\n";
    s += "const unsigned long " + prefix + "_size = " + std::to_string(res.size()) + ";\n";
    s += "}\n";
    return s;
}

std::string write_depfile(const std::string& target, const std::vector<std::string>& deps) {
    auto esc = [](const std::string& p) {
        std::string o;
        for (char c : p) {
            if (c == ' ' || c == '#') o += '\\';
            if (c == '$') o += '$';
            o += c;
        }
        return o;
    };
    std::string s = esc(target) + ":";
    for (const std::string& d : deps) s += " \\\n  " + esc(d);
    return s + "\n";
}

}  // namespace rc
