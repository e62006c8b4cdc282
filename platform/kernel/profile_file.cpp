#include "kernel/profile_file.h"

#include <utility>

namespace w16 {

namespace {
constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kLf = "\n";
constexpr std::string_view kNone = "";
constexpr size_t npos = std::string_view::npos;

// Removed lines are kept as gaps until there are this many in a section (or that many sections),
// and more gaps than lines: removing and adding a key then costs no moving of the lines after it.
constexpr size_t kGapsKept = 16;

bool has_line_break(std::string_view s) {
    return line_break_at(s) != s.size();
}

std::string key_line(std::string_view key, std::string_view value) {
    std::string line;
    line.reserve(key.size() + 1 + value.size());
    line.append(key).append(1, '=').append(value);
    return line;
}
}  // namespace

bool ProfileFile::Line::is_blank_or_removed() const {
    return kind == Kind::Removed || (kind == Kind::Other && trim_blanks(text).empty());
}

void ProfileFile::Section::index_keys() {
    keys.clear();
    duplicate_keys = false;
    removed_lines = 0;
    for (size_t i = 0; i < body.size(); ++i) {
        if (body[i].kind == Kind::Removed) ++removed_lines;
        if (body[i].kind != Kind::Key) continue;
        if (!keys.try_emplace(body[i].folded, i).second) duplicate_keys = true;
    }
}

ProfileFile::ProfileFile(CodePage cp) : cp_(cp) {
    sections_.emplace_back();
}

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
        const bool in_section = f.sections_.size() > 1;
        Line line = f.classify(std::string(bytes.substr(pos, end - pos)), eol, in_section);
        if (line.kind == Kind::Section) {
            f.section_index_.try_emplace(line.folded, f.sections_.size());
            f.sections_.emplace_back().head = std::move(line);
        } else {
            f.sections_.back().body.push_back(std::move(line));
        }
        pos = nl == npos ? bytes.size() : nl + 1;
    }
    for (Section& s : f.sections_) s.index_keys();
    return f;
}

std::string ProfileFile::serialize() const {
    std::string out;
    auto put = [&](const Line& l) {
        if (l.kind == Kind::Removed) return;
        out += l.text;
        out += l.eol;
    };
    for (const Section& s : sections_) {
        if (s.removed) continue;
        if (s.head) put(*s.head);
        for (const Line& l : s.body) put(l);
    }
    return out;
}

std::string_view ProfileFile::fold_into(std::string_view name, char (&buf)[128],
                                        std::string& spill) const {
    name = trim_blanks(name);
    if (name.size() > sizeof buf) {
        spill = fold_upper(name, cp_);
        return spill;
    }
    for (size_t i = 0; i < name.size(); ++i) {
        if (cp_.is_lead(static_cast<unsigned char>(name[i]))) {
            buf[i] = name[i];
            if (++i < name.size()) buf[i] = name[i];  // the trail byte is not a letter
        } else {
            buf[i] = ascii_upper(name[i]);
        }
    }
    return std::string_view(buf, name.size());
}

const ProfileFile::Section* ProfileFile::find_section(std::string_view section) const {
    char buf[128];
    std::string spill;
    auto it = section_index_.find(fold_into(section, buf, spill));
    return it == section_index_.end() ? nullptr : &sections_[it->second];
}

ProfileFile::Section* ProfileFile::find_section(std::string_view section) {
    return const_cast<Section*>(std::as_const(*this).find_section(section));
}

std::optional<std::string_view> ProfileFile::get(std::string_view section,
                                                 std::string_view key) const {
    const Section* s = find_section(section);
    if (!s) return std::nullopt;
    char buf[128];
    std::string spill;
    auto it = s->keys.find(fold_into(key, buf, spill));
    if (it == s->keys.end()) return std::nullopt;
    return s->body[it->second].value();
}

bool ProfileFile::has_section(std::string_view section) const {
    return find_section(section) != nullptr;
}

std::vector<std::string> ProfileFile::keys(std::string_view section) const {
    std::vector<std::string> out;
    const Section* s = find_section(section);
    if (!s) return out;
    for (size_t i = 0; i < s->body.size(); ++i) {
        const Line& l = s->body[i];
        if (l.kind == Kind::Key && s->keys.at(l.folded) == i) out.emplace_back(l.name());
    }
    return out;
}

std::vector<std::string> ProfileFile::sections() const {
    std::vector<std::string> out;
    for (size_t i = 1; i < sections_.size(); ++i) {
        const Section& s = sections_[i];
        if (!s.removed && section_index_.at(s.head->folded) == i) {
            out.emplace_back(s.head->name());
        }
    }
    return out;
}

void ProfileFile::end_line(Line& l) const {
    if (!l.eol.empty()) return;
    // A line that ends in a CR of its own keeps it: "\r\n" after it, since a CR right before the
    // LF would be read as part of the line ending.
    l.eol = !l.text.empty() && l.text.back() == '\r' ? kCrLf : eol_;
}

ProfileFile::Line* ProfileFile::last_line() {
    for (size_t i = sections_.size(); i-- > 0;) {
        Section& s = sections_[i];
        if (s.removed) continue;
        for (size_t j = s.body.size(); j-- > 0;) {
            if (s.body[j].kind != Kind::Removed) return &s.body[j];
        }
        if (s.head) return &*s.head;
    }
    return nullptr;
}

void ProfileFile::set(std::string_view section, std::string_view key, std::string_view value) {
    section = trim_blanks(section);
    key = trim_blanks(key);
    Section* s = find_section(section);
    if (!s) {
        // A new section goes to the end of the file, after a blank line.
        Line* last = last_line();
        if (last) {
            end_line(*last);
            if (!last->is_blank_or_removed()) {
                Section* before = &sections_.back();
                for (size_t i = sections_.size(); sections_[i - 1].removed && i > 1; --i) {
                    before = &sections_[i - 2];
                }
                before->body.push_back(classify(std::string(), eol_, before->head.has_value()));
            }
        }
        std::string head(1, '[');
        head.append(section).push_back(']');
        section_index_[fold(section)] = sections_.size();
        Section& n = sections_.emplace_back();
        n.head = classify(std::move(head), eol_, false);
        n.body.push_back(classify(key_line(key, value), eol_, true));
        n.index_keys();
        return;
    }
    std::string folded = fold(key);
    if (auto it = s->keys.find(folded); it != s->keys.end()) {
        // Only the value changes: the key's spelling and the blanks around '=' stay.
        Line& l = s->body[it->second];
        std::string text = l.text.substr(0, l.value_begin);
        text += value;
        text += std::string_view(l.text).substr(l.value_end);
        l = classify(std::move(text), l.eol, true);
        return;
    }
    // A new key goes to the end of its section, before the blank lines that end it. Only blank
    // and removed lines move, so the key index stays right.
    size_t at = s->body.size();
    while (at > 0 && s->body[at - 1].is_blank_or_removed()) --at;
    Line* before = nullptr;
    for (size_t j = at; j-- > 0 && !before;) {
        if (s->body[j].kind != Kind::Removed) before = &s->body[j];
    }
    if (!before) before = &*s->head;
    end_line(*before);
    s->body.insert(s->body.begin() + static_cast<std::ptrdiff_t>(at),
                   classify(key_line(key, value), eol_, true));
    s->keys.emplace(std::move(folded), at);
}

void ProfileFile::drop_removed_lines(Section& s) {
    std::erase_if(s.body, [](const Line& l) { return l.kind == Kind::Removed; });
    s.index_keys();
}

void ProfileFile::remove_key(std::string_view section, std::string_view key) {
    Section* s = find_section(section);
    if (!s) return;
    std::string folded = fold(key);
    auto it = s->keys.find(folded);
    if (it == s->keys.end()) return;
    auto remove = [&](Line& l) {
        l = Line();
        l.kind = Kind::Removed;
        ++s->removed_lines;
    };
    remove(s->body[it->second]);
    if (s->duplicate_keys) {
        for (Line& l : s->body) {
            if (l.kind == Kind::Key && l.folded == folded) remove(l);
        }
    }
    s->keys.erase(it);
    if (s->removed_lines > kGapsKept && 2 * s->removed_lines > s->body.size()) {
        drop_removed_lines(*s);
    }
}

void ProfileFile::drop_removed_sections() {
    std::erase_if(sections_, [](const Section& s) { return s.removed; });
    section_index_.clear();
    for (size_t i = 1; i < sections_.size(); ++i) {
        section_index_.try_emplace(sections_[i].head->folded, i);
    }
    removed_sections_ = 0;
}

void ProfileFile::remove_section(std::string_view section) {
    std::string folded = fold(section);
    if (section_index_.erase(folded) == 0) return;
    for (size_t i = 1; i < sections_.size(); ++i) {
        Section& s = sections_[i];
        if (!s.removed && s.head->folded == folded) {
            s.removed = true;
            s.body.clear();
            s.keys.clear();
            ++removed_sections_;
        }
    }
    if (removed_sections_ > kGapsKept && 2 * removed_sections_ > sections_.size()) {
        drop_removed_sections();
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
