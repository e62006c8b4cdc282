#include "kernel/profile_file.h"

namespace w16 {

namespace {
constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kLf = "\n";
constexpr std::string_view kNone = "";
constexpr size_t npos = std::string_view::npos;

bool has_line_break(std::string_view s) {
    return s.find_first_of("\r\n") != npos;
}

bool is_blank_line(std::string_view s) {
    return trim_blanks(s).empty();
}

std::string key_line(std::string_view key, std::string_view value) {
    std::string line;
    line.reserve(key.size() + 1 + value.size());
    line.append(key).append(1, '=').append(value);
    return line;
}
}  // namespace

ProfileFile::Line ProfileFile::classify(std::string text, std::string_view eol,
                                        bool in_section) const {
    Line line;
    line.text = std::move(text);
    line.eol = eol;
    std::string_view t = line.text;
    size_t lead = 0;
    while (lead < t.size() && is_blank(t[lead])) ++lead;
    if (lead < t.size() && t[lead] == '[') {
        // A section head: the name runs to the closing bracket (or the end of a line that has
        // none), without blanks at either end.
        size_t b = lead + 1;
        size_t e = t.find(']', b);
        if (e == npos) e = t.size();
        while (b < e && is_blank(t[b])) ++b;
        while (e > b && is_blank(t[e - 1])) --e;
        line.kind = Kind::Section;
        line.name_begin = b;
        line.name_end = e;
        line.folded = fold_upper(line.name(), cp_);
        return line;
    }
    if (!in_section || (lead < t.size() && t[lead] == ';')) return line;
    size_t eq = t.find('=', lead);
    if (eq == npos) return line;
    size_t ke = eq;
    while (ke > lead && is_blank(t[ke - 1])) --ke;
    size_t vb = eq + 1, ve = t.size();
    while (vb < ve && is_blank(t[vb])) ++vb;
    while (ve > vb && is_blank(t[ve - 1])) --ve;
    line.kind = Kind::Key;
    line.name_begin = lead;
    line.name_end = ke;
    line.value_begin = vb;
    line.value_end = ve;
    line.folded = fold_upper(line.name(), cp_);
    return line;
}

ProfileFile ProfileFile::parse(std::string_view bytes, CodePage cp) {
    ProfileFile f(cp);
    bool eol_known = false;
    bool in_section = false;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t nl = bytes.find('\n', pos);
        std::string_view eol = kNone;
        size_t end = bytes.size();
        if (nl != npos) {
            end = nl;
            eol = kLf;
            if (nl > pos && bytes[nl - 1] == '\r') {
                end = nl - 1;
                eol = kCrLf;
            }
            if (!eol_known) {
                f.eol_ = eol;
                eol_known = true;
            }
        }
        Line line = f.classify(std::string(bytes.substr(pos, end - pos)), eol, in_section);
        if (line.kind == Kind::Section) in_section = true;
        f.lines_.push_back(std::move(line));
        pos = nl == npos ? bytes.size() : nl + 1;
    }
    return f;
}

std::string ProfileFile::serialize() const {
    size_t n = 0;
    for (const Line& l : lines_) n += l.text.size() + l.eol.size();
    std::string out;
    out.reserve(n);
    for (const Line& l : lines_) {
        out += l.text;
        out += l.eol;
    }
    return out;
}

ProfileFile::Range ProfileFile::find_section(std::string_view section) const {
    return find_folded_section(fold(section));
}

ProfileFile::Range ProfileFile::find_folded_section(const std::string& folded, size_t from) const {
    size_t i = from;
    for (; i < lines_.size(); ++i) {
        if (lines_[i].kind == Kind::Section && lines_[i].folded == folded) break;
    }
    if (i == lines_.size()) return {npos, npos};
    size_t e = i + 1;
    while (e < lines_.size() && lines_[e].kind != Kind::Section) ++e;
    return {i, e};
}

size_t ProfileFile::find_folded_key(Range r, const std::string& folded) const {
    for (size_t i = r.head + 1; i < r.end; ++i) {
        if (lines_[i].kind == Kind::Key && lines_[i].folded == folded) return i;
    }
    return npos;
}

std::optional<std::string_view> ProfileFile::get(std::string_view section,
                                                 std::string_view key) const {
    Range r = find_section(section);
    if (r.head == npos) return std::nullopt;
    size_t k = find_folded_key(r, fold(key));
    if (k == npos) return std::nullopt;
    return lines_[k].value();
}

bool ProfileFile::has_section(std::string_view section) const {
    return find_section(section).head != npos;
}

std::vector<std::string> ProfileFile::keys(std::string_view section) const {
    std::vector<std::string> out;
    Range r = find_section(section);
    if (r.head == npos) return out;
    for (size_t i = r.head + 1; i < r.end; ++i) {
        if (lines_[i].kind == Kind::Key && find_folded_key(r, lines_[i].folded) == i) {
            out.emplace_back(lines_[i].name());
        }
    }
    return out;
}

std::vector<std::string> ProfileFile::sections() const {
    std::vector<std::string> out;
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind == Kind::Section && find_folded_section(lines_[i].folded).head == i) {
            out.emplace_back(lines_[i].name());
        }
    }
    return out;
}

void ProfileFile::insert_line(size_t at, std::string text) {
    // The line before a new one must end, or the two would run together.
    if (at > 0 && lines_[at - 1].eol.empty()) lines_[at - 1].eol = eol_;
    bool in_section = false;
    for (size_t i = at; i-- > 0;) {
        if (lines_[i].kind == Kind::Section) {
            in_section = true;
            break;
        }
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at),
                  classify(std::move(text), eol_, in_section));
}

void ProfileFile::set(std::string_view section, std::string_view key, std::string_view value) {
    section = trim_blanks(section);
    key = trim_blanks(key);
    Range r = find_section(section);
    if (r.head == npos) {
        // A new section goes to the end of the file, after a blank line.
        if (!lines_.empty() && !is_blank_line(lines_.back().text)) {
            insert_line(lines_.size(), std::string());
        }
        std::string head(1, '[');
        head.append(section).push_back(']');
        insert_line(lines_.size(), std::move(head));
        insert_line(lines_.size(), key_line(key, value));
        return;
    }
    size_t k = find_folded_key(r, fold(key));
    if (k != npos) {
        // Only the value changes: the key's spelling and the blanks around '=' stay.
        Line& l = lines_[k];
        std::string text = l.text.substr(0, l.value_begin);
        text += value;
        text += std::string_view(l.text).substr(l.value_end);
        l = classify(std::move(text), l.eol, true);
        return;
    }
    // A new key goes to the end of its section, before the blank lines that end it.
    size_t at = r.end;
    while (at > r.head + 1 && is_blank_line(lines_[at - 1].text)) --at;
    insert_line(at, key_line(key, value));
}

void ProfileFile::remove_key(std::string_view section, std::string_view key) {
    Range r = find_section(section);
    if (r.head == npos) return;
    const std::string folded = fold(key);
    for (size_t k; (k = find_folded_key(r, folded)) != npos; --r.end) {
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(k));
    }
}

void ProfileFile::remove_section(std::string_view section) {
    const std::string folded = fold(section);
    for (Range r; (r = find_folded_section(folded)).head != npos;) {
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(r.head),
                     lines_.begin() + static_cast<std::ptrdiff_t>(r.end));
    }
}

bool ProfileFile::is_writable_section(std::string_view section) {
    return !has_line_break(section) && section.find(']') == npos;
}

bool ProfileFile::is_writable_key(std::string_view key) {
    std::string_view k = trim_blanks(key);
    return !has_line_break(key) && key.find('=') == npos &&
           !(k.starts_with('[') || k.starts_with(';'));
}

}  // namespace w16
