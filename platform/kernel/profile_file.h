// A profile file (an .INI file) as text lines: section heads "[name]", key lines "key=value", and
// every other line (comments, blank lines, text the reader does not understand), which is kept as
// it is. A file that is not changed serialises back to the same bytes; a change touches only the
// line of its key, and new lines take the file's own line ending.
//
// Reading rules, as Windows applies them: names are trimmed of blanks (spaces and tabs) and
// matched without regard to case; the value is the text after the first '=' without the blanks
// at either end; the first section of a name and the first key of a name in it are the ones read.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kernel/text.h"

namespace w16 {

class ProfileFile {
    // Maps keyed by folded names, looked up with a folded name in a buffer of the caller's: a read
    // makes no string of its own.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    using NameIndex = std::unordered_map<std::string, size_t, NameHash, std::equal_to<>>;

  public:
    ProfileFile() : ProfileFile(CodePage{}) {}
    explicit ProfileFile(CodePage cp);

    static ProfileFile parse(std::string_view bytes, CodePage cp = {});
    std::string serialize() const;

    // The value of a key, or nullopt when the key or its section is absent.
    std::optional<std::string_view> get(std::string_view section, std::string_view key) const;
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
    std::string_view line_ending() const { return eol_; }

  private:
    enum class Kind : unsigned char { Other, Section, Key, Removed };
    struct Line {
        std::string text;  // without its line ending
        std::string_view eol;
        Kind kind = Kind::Other;
        // Section: the name; Key: the key and its value, each as [begin, end) in text.
        size_t name_begin = 0, name_end = 0, value_begin = 0, value_end = 0;
        std::string folded;  // the name in upper case, as names are matched

        std::string_view name() const {
            return std::string_view(text).substr(name_begin, name_end - name_begin);
        }
        std::string_view value() const {
            return std::string_view(text).substr(value_begin, value_end - value_begin);
        }
        bool is_blank_or_removed() const;
    };
    // A section head with the lines up to the next head; the first one holds the lines before
    // any head and has no head of its own.
    struct Section {
        std::optional<Line> head;
        std::vector<Line> body;
        bool removed = false;
        bool duplicate_keys = false;
        size_t removed_lines = 0;
        NameIndex keys;  // folded key -> first key line in body

        void index_keys();
    };

    Line classify(std::string text, std::string_view eol, bool in_section) const;
    std::string fold(std::string_view name) const { return fold_upper(trim_blanks(name), cp_); }
    // Folds a name as fold() does into `buf` when it fits, into `spill` when it does not.
    std::string_view fold_into(std::string_view name, char (&buf)[128], std::string& spill) const;
    const Section* find_section(std::string_view section) const;
    Section* find_section(std::string_view section);
    Line* last_line();
    // Gives the last line of the file a line ending before a line goes after it.
    void end_line(Line& l) const;
    void drop_removed_lines(Section& s);
    void drop_removed_sections();

    CodePage cp_;
    std::vector<Section> sections_;
    NameIndex section_index_;  // folded name -> first live section
    size_t removed_sections_ = 0;
    std::string_view eol_ = "\r\n";
};

}  // namespace w16
