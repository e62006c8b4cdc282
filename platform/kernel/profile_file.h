// A profile file (an .INI file) as text lines: section heads "[name]", key lines "key=value", and
// every other line (comments, blank lines, text the reader does not understand), which is kept as
// it is. A file that is not changed serialises back to the same bytes; a change touches only the
// line of its key, and new lines take the file's own line ending. A line ends at LF, CR LF or a
// CR on its own; a UTF-8 byte-order mark at the start is no part of the first line and is kept.
//
// Reading rules, as Windows applies them: names are trimmed of blanks (spaces and tabs) and
// matched without regard to case; the value is the text after the first '=' without the blanks
// at either end; the first section of a name and the first key of a name in it are the ones read.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kernel/text.h"

namespace w16 {

// An index of names folded to upper case: open addressing over one array of (hash, position)
// pairs. It holds no names itself; the caller tells whether the name at a position is the one
// looked for, so a lookup builds no string and follows no chain of nodes.
class NameIndex {
  public:
    static constexpr size_t npos = static_cast<size_t>(-1);

    // The position of the name of this hash for which `same(position)` holds, or npos.
    template <class Same>
    size_t find(std::uint32_t hash, Same&& same) const {
        if (slots_.empty()) return npos;
        const size_t mask = slots_.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& s = slots_[i];
            if (s.at == kFree) return npos;
            if (s.hash == hash && same(s.at)) return s.at;
        }
    }
    // Adds a name at `at` unless the index has it already (then false).
    template <class Same>
    bool insert(std::uint32_t hash, size_t at, Same&& same) {
        if (find(hash, same) != npos) return false;
        if ((used_ + 1) * 4 > slots_.size() * 3) grow(used_ + 1);
        place(hash, at);
        ++used_;
        return true;
    }
    // Removes a name; false when the index does not have it.
    template <class Same>
    bool erase(std::uint32_t hash, Same&& same) {
        if (slots_.empty()) return false;
        const size_t mask = slots_.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& s = slots_[i];
            if (s.at == kFree) return false;
            if (s.hash == hash && same(s.at)) {
                remove_slot(i);
                return true;
            }
        }
    }
    void clear();
    // Makes room for `count` names at once.
    void reserve(size_t count);

  private:
    static constexpr std::uint32_t kFree = 0xFFFFFFFF;
    struct Slot {
        std::uint32_t at = kFree;  // a position (below 4 G), or kFree
        std::uint32_t hash = 0;
    };
    void grow(size_t count);
    void place(std::uint32_t hash, size_t at);
    void remove_slot(size_t i);

    std::vector<Slot> slots_;  // a power of two of them (or none), at most three quarters used
    size_t used_ = 0;
};

class ProfileFile {
  public:
    ProfileFile() : ProfileFile(CodePage{}) {}
    explicit ProfileFile(CodePage cp);

    static ProfileFile parse(std::string_view bytes, CodePage cp = {});
    // The same for bytes the file then keeps, without a copy of them. A file is at most 4 GiB.
    static ProfileFile adopt(std::string bytes, CodePage cp = {});
    std::string serialize() const;
    // The bytes the file was parsed from.
    std::string_view bytes() const { return source_ ? std::string_view(*source_) : ""; }

    // The value of a key, or nullopt when the key or its section is absent.
    std::optional<std::string_view> get(std::string_view section, std::string_view key) const;
    // The same as get for names as the API passes them (zero-terminated), remembering where the
    // key was: a reader that asks for keys in the order of the file, spelled as the file spells
    // them, finds each next one without a lookup.
    std::optional<std::string_view> read(const char* section, const char* key);
    bool has_section(std::string_view section) const;
    // The key names of a section (as spelled in the file, each once, in file order).
    std::vector<std::string> keys(std::string_view section) const;
    std::vector<std::string> sections() const;

    // Sets a key, adding it at the end of its section, or the section at the end of the file.
    // The names and the value must hold no line break (see is_writable).
    void set(std::string_view section, std::string_view key, std::string_view value);
    void remove_key(std::string_view section, std::string_view key);
    // Removes every section of the name with all its lines.
    void remove_section(std::string_view section);

    // Whether a section and key name can be written so that they read back as themselves: no line
    // break, no ']' in a section name, no '=' in a key name, and a key that a reader would not take
    // for a section head or a comment.
    static bool is_writable_section(std::string_view section);
    static bool is_writable_key(std::string_view key);

    // The line ending the file uses, which new lines get ("\r\n" for a file that has none yet).
    std::string_view line_ending() const { return eol_text(eol_); }
    // Whether the file starts with a UTF-8 byte-order mark (which serialize writes back).
    bool has_byte_order_mark() const { return bom_; }

  private:
    enum class Kind : unsigned char { Other, Section, Key, Removed };
    enum class Eol : unsigned char { None, Lf, CrLf, Cr };
    static std::string_view eol_text(Eol e) {
        switch (e) {
            case Eol::Lf:
                return "\n";
            case Eol::CrLf:
                return "\r\n";
            case Eol::Cr:
                return "\r";
            case Eol::None:
                break;
        }
        return "";
    }

    // A line in 16 bytes, since a file may hold millions of them: where its text is, and what
    // the text is. The parts of the text (a head's name, a key's name and value) are found again
    // from it when they are asked for.
    struct Line {
        // Made by this constructor, not value-initialised: the members say what they start as,
        // and a line is not cleared as a whole first.
        Line() {}

        // The text without its line ending: `size` bytes at `at` in the parsed bytes, or, once
        // the line has been changed or added (`own`), the text owned_[at].
        std::uint32_t at = 0;
        std::uint32_t size = 0;
        std::uint32_t hash = 0;  // of the name folded to upper case (Section, Key)
        Kind kind = Kind::Other;
        Eol eol = Eol::None;
        std::uint16_t own : 1 = 0;
        std::uint16_t name_has_nul : 1 = 0;  // no name passed as a zero-terminated string can
                                             // equal it
        // The text is the name and its value and nothing else: "[name" and what follows it
        // (Section), "name=value" (Key). The parts are then where this says, found without a
        // look at the text.
        std::uint16_t plain : 1 = 0;
        // The length of the name (Section, Key), or kLongName for a name too long to say here:
        // a lookup then finds the name's end without looking for ']' or '=' again.
        std::uint16_t name_size : 13 = kLongName;
    };
    static constexpr std::uint16_t kLongName = 0x1FFF;
    static_assert(sizeof(Line) == 16);
    // Where a line's name and value are in its text, as [begin, end).
    struct Parts {
        size_t name_begin = 0, name_end = 0, value_begin = 0, value_end = 0;
    };
    // The kind of a line's text and where its parts are.
    static Kind parts_of(std::string_view text, bool in_section, Parts& parts);
    std::string_view text(const Line& l) const {
        return l.own ? std::string_view(owned_[l.at])
                     : std::string_view(source_->data() + l.at, l.size);
    }
    std::string_view name(const Line& l) const {
        if (!l.plain) return found_name(l);
        return std::string_view(text(l).data() + (l.kind == Kind::Section ? 1 : 0), l.name_size);
    }
    std::string_view value(const Line& l) const {
        if (!l.plain || l.kind != Kind::Key) return found_value(l);
        const std::string_view t = text(l);
        return std::string_view(t.data() + l.name_size + 1, t.size() - l.name_size - 1);
    }
    // The same for a line that is not plain.
    std::string_view found_name(const Line& l) const;
    std::string_view found_value(const Line& l) const;
    bool is_blank_or_removed(const Line& l) const;
    // The lines of the file are one table in file order, heads among them; a section is a range
    // of it, from its head to the next head (the first one, the lines before any head, has no
    // head). A section is thus 4 bytes besides its head line, since a file may hold millions of
    // them; what a lookup in it needs (its key index) is made when it is first looked up.
    struct Keys {
        NameIndex index;       // folded key -> first key line, counted from the body's start
        size_t next_read = 0;  // the line after the key read last (see read)
        std::uint32_t removed_lines = 0;
        bool duplicate_keys = false;
    };
    size_t section_end(size_t s) const {
        return s + 1 < starts_.size() ? starts_[s + 1] : lines_.size();
    }
    size_t body_begin(size_t s) const { return starts_[s] + (s > 0 ? 1 : 0); }
    size_t body_size(size_t s) const { return section_end(s) - body_begin(s); }
    Line& body(size_t s, size_t i) { return lines_[body_begin(s) + i]; }
    const Line& body(size_t s, size_t i) const { return lines_[body_begin(s) + i]; }
    const Line& head(size_t s) const { return lines_[starts_[s]]; }
    // A removed section keeps its lines, every one of them (its head too) a removed line.
    bool removed(size_t s) const { return s > 0 && head(s).kind == Kind::Removed; }
    static constexpr size_t npos_section = static_cast<size_t>(-1);
    // A name as names are matched: without blanks at either end, in upper case, with its hash.
    struct Folded {
        std::string_view name;
        std::uint32_t hash;
    };

    std::uint32_t fold_bytes(const char* in, size_t n, char* out, size_t readable,
                             bool* has_nul = nullptr) const;
    // Folds a name into `buf` when it fits, into `spill` when it does not.
    Folded fold(std::string_view name, char (&buf)[128], std::string& spill) const;
    // Whether a name as the file spells it folds to `folded`.
    bool folds_to(std::string_view name, std::string_view folded) const;
    bool same_name(const Line& a, const Line& b) const;

    // A changed or added line, its text kept in `slot` of owned_ (a new one when npos).
    Line line_of(std::string text, Eol eol, bool in_section, size_t slot = npos_slot);
    void drop_text(Line& l);
    void classify(Line& line, bool in_section) const;
    static constexpr size_t npos_slot = static_cast<size_t>(-1);
    // The key index of a section, made when first asked for.
    Keys& keys_of(size_t s) const;
    void index_keys(size_t s, Keys& k) const;
    void index_sections();
    // The first live section of a name, or npos_section.
    size_t find_section(const Folded& section) const;
    size_t find_key(size_t s, const Keys& k, const Folded& key) const;
    std::optional<std::string_view> read_looked_up(size_t s, Keys* k, const char* section,
                                                   const char* key);
    // Puts a line into a section's body at `at`, moving the lines after it.
    void insert_line(size_t s, size_t at, Line line);
    Line* last_line();
    // Gives the last line of the file a line ending before a line goes after it.
    void end_line(Line& l) const;
    void drop_removed_lines(size_t s, Keys& k);
    void drop_removed_sections();

    CodePage cp_;
    // The bytes the file was parsed from, which unchanged lines point into; copies share them.
    std::shared_ptr<const std::string> source_;
    // The texts of the lines changed or added since.
    std::vector<std::string> owned_;
    std::vector<Line> lines_;
    std::vector<std::uint32_t> starts_;  // the first line of each section (its head)
    // The key indexes made so far, by section; the sections a lookup never reached have none.
    mutable std::unordered_map<size_t, Keys> keys_;
    NameIndex section_index_;  // folded name -> first live section
    // The sections read last, the latest first, with their key indexes (see read); section 0
    // for none. A copy starts without them: its key indexes are its own.
    struct ReadSections {
        size_t at[2] = {0, 0};
        Keys* keys[2] = {nullptr, nullptr};
        ReadSections() = default;
        ReadSections(const ReadSections&) {}
        ReadSections(ReadSections&&) = default;
        ReadSections& operator=(const ReadSections&) {
            *this = ReadSections();
            return *this;
        }
        ReadSections& operator=(ReadSections&&) = default;
        void swap() {
            std::swap(at[0], at[1]);
            std::swap(keys[0], keys[1]);
        }
        void clear() { *this = ReadSections(); }
    };
    ReadSections read_sections_;
    size_t removed_sections_ = 0;
    Eol eol_ = Eol::CrLf;
    bool bom_ = false;
};

}  // namespace w16
