#include "kernel/profile_file.h"

#include <bit>
#include <cstring>
#include <utility>

namespace w16 {

namespace {
constexpr size_t npos = std::string_view::npos;

// Removed lines are kept as gaps until there are this many in a section (or that many sections),
// and more gaps than lines: removing and adding a key then costs no moving of the lines after it.
constexpr size_t kGapsKept = 16;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool has_line_break(std::string_view s) {
    return line_break_at(s) != s.size();
}

std::string key_line(std::string_view key, std::string_view value) {
    std::string line;
    line.reserve(key.size() + 1 + value.size());
    line.append(key).append(1, '=').append(value);
    return line;
}

// Names are folded and hashed eight bytes at a time while no byte can open a double-byte
// character, byte by byte from the first word that holds one.
constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// The eight bytes of a word, every one below 0x80, with their lower-case letters upper-cased.
constexpr std::uint64_t upper8(std::uint64_t w) {
    const std::uint64_t from_a = w + kOnes * (0x80 - 'a');      // high bit set: byte >= 'a'
    const std::uint64_t past_z = w + kOnes * (0x80 - 'z' - 1);  // high bit set: byte > 'z'
    return w ^ (((from_a & ~past_z) & kHighBits) >> 2);
}
static_assert(upper8(0x7B7A61605B5A4140ULL) == 0x7B5A41605B5A4140ULL);

std::uint64_t load8(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// The hash takes the folded bytes as little-endian words, the last one filled up with zeros: the
// words loaded whole and the ones put together byte by byte must agree.
static_assert(std::endian::native == std::endian::little);
std::uint64_t mix(std::uint64_t h, std::uint64_t w) {
    h = (h ^ w) * 0xFF51AFD7ED558CCDULL;
    return h ^ (h >> 32);
}

std::uint32_t finish(std::uint64_t h) {
    h *= 0xC4CEB9FE1A85EC53ULL;
    h ^= h >> 29;
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}
}  // namespace

void NameIndex::clear() {
    slots_.clear();
    used_ = 0;
}

void NameIndex::reserve(size_t count) {
    if (count * 4 > slots_.size() * 3) grow(count);
}

void NameIndex::grow(size_t count) {
    size_t n = 8;
    while (count * 4 > n * 3) n *= 2;
    std::vector<Slot> old(n);
    old.swap(slots_);
    for (const Slot& s : old) {
        if (s.at != kFree) place(s.hash, s.at);
    }
}

void NameIndex::place(std::uint32_t hash, size_t at) {
    const size_t mask = slots_.size() - 1;
    size_t i = hash & mask;
    while (slots_[i].at != kFree) i = (i + 1) & mask;
    slots_[i] = Slot{static_cast<std::uint32_t>(at), hash};
}

void NameIndex::remove_slot(size_t i) {
    // Moves back the entries after the gap that could not be found past it any more, so that no
    // entry ever sits behind an empty slot on its way from its home slot.
    const size_t mask = slots_.size() - 1;
    for (size_t j = (i + 1) & mask; slots_[j].at != kFree; j = (j + 1) & mask) {
        const size_t home = slots_[j].hash & mask;
        const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
        if (stays) continue;
        slots_[i] = slots_[j];
        i = j;
    }
    slots_[i] = Slot{};
    --used_;
}

bool ProfileFile::is_blank_or_removed(const Line& l) const {
    return l.kind == Kind::Removed || (l.kind == Kind::Other && trim_blanks(text(l)).empty());
}

std::string_view ProfileFile::name(const Line& l) const {
    std::string_view t = text(l);
    Parts p;
    parts_of(t, l.kind == Kind::Key, p);
    return t.substr(p.name_begin, p.name_end - p.name_begin);
}

std::string_view ProfileFile::value(const Line& l) const {
    std::string_view t = text(l);
    Parts p;
    parts_of(t, true, p);
    return t.substr(p.value_begin, p.value_end - p.value_begin);
}

ProfileFile::ProfileFile(CodePage cp) : cp_(cp) {
    sections_.emplace_back();
}

// Folds n bytes into `out` (when not null) and gives their hash; tells in `has_nul` (when not
// null) whether one of them is a NUL. `readable` bytes from `in` on may be read (at least n): the
// last word may then be read past the name's end.
std::uint32_t ProfileFile::fold_bytes(const char* in, size_t n, char* out, size_t readable,
                                      bool* has_nul) const {
    auto zero_in = [](std::uint64_t w) { return ((w - kOnes) & ~w & kHighBits) != 0; };
    std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ n;
    bool nul = false;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w = load8(in + i);
        if (w & kHighBits) break;
        nul |= zero_in(w);
        w = upper8(w);
        if (out) std::memcpy(out + i, &w, sizeof w);
        h = mix(h, w);
    }
    if (i < n && i + 8 > n && i + 8 <= readable) {
        // The last part word: the bytes after the name are read with it and dropped.
        const unsigned rest = static_cast<unsigned>(n - i);
        const std::uint64_t mask = (std::uint64_t{1} << (8 * rest)) - 1;
        std::uint64_t w = load8(in + i) & mask;
        if (!(w & kHighBits)) {
            if (has_nul) *has_nul = nul || zero_in(w | ~mask);
            w = upper8(w);
            if (out) std::memcpy(out + i, &w, rest);
            return finish(mix(h, w));
        }
    }
    std::uint64_t w = 0;
    bool trail = false;  // the byte is the second of a double-byte character: not a letter
    for (; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        unsigned char f = c;
        nul |= c == 0;
        if (trail) {
            trail = false;
        } else if (cp_.is_lead(c)) {
            trail = true;
        } else {
            f = static_cast<unsigned char>(ascii_upper(static_cast<char>(c)));
        }
        if (out) out[i] = static_cast<char>(f);
        w |= static_cast<std::uint64_t>(f) << (8 * (i & 7));
        if ((i & 7) == 7) {
            h = mix(h, w);
            w = 0;
        }
    }
    if (n & 7) h = mix(h, w);
    if (has_nul) *has_nul = nul;
    return finish(h);
}

ProfileFile::Folded ProfileFile::fold(std::string_view name, char (&buf)[128],
                                      std::string& spill) const {
    name = trim_blanks(name);
    char* out = buf;
    if (name.size() > sizeof buf) {
        spill.resize(name.size());
        out = spill.data();
    }
    std::uint32_t hash = fold_bytes(name.data(), name.size(), out, name.size());
    return Folded{std::string_view(out, name.size()), hash};
}

bool ProfileFile::folds_to(std::string_view name, std::string_view folded) const {
    const size_t n = name.size();
    if (n != folded.size()) return false;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const std::uint64_t w = load8(name.data() + i);
        if (w & kHighBits) break;
        if (upper8(w) != load8(folded.data() + i)) return false;
    }
    bool trail = false;
    for (; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        char f = name[i];
        if (trail) {
            trail = false;
        } else if (cp_.is_lead(c)) {
            trail = true;
        } else {
            f = ascii_upper(f);
        }
        if (f != folded[i]) return false;
    }
    return true;
}

bool ProfileFile::same_name(const Line& a, const Line& b) const {
    return a.hash == b.hash && equal_nocase(name(a), name(b), cp_);
}

ProfileFile::Line ProfileFile::line_of(std::string text, Eol eol, bool in_section, size_t slot) {
    Line line;
    if (slot == npos_slot) {
        slot = owned_.size();
        owned_.push_back(std::move(text));
    } else {
        owned_[slot] = std::move(text);
    }
    line.at = static_cast<std::uint32_t>(slot);
    line.own = true;
    line.eol = eol;
    classify(line, in_section);
    return line;
}

void ProfileFile::drop_text(Line& l) {
    if (l.own) std::string().swap(owned_[l.at]);
}

ProfileFile::Kind ProfileFile::parts_of(std::string_view t, bool in_section, Parts& parts) {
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
        parts.name_begin = b;
        parts.name_end = e;
        return Kind::Section;
    }
    if (!in_section || (lead < t.size() && t[lead] == ';')) return Kind::Other;
    size_t eq = t.find('=', lead);
    if (eq == npos) return Kind::Other;
    size_t ke = eq;
    while (ke > lead && is_blank(t[ke - 1])) --ke;
    size_t vb = eq + 1, ve = t.size();
    while (vb < ve && is_blank(t[vb])) ++vb;
    while (ve > vb && is_blank(t[ve - 1])) --ve;
    parts.name_begin = lead;
    parts.name_end = ke;
    parts.value_begin = vb;
    parts.value_end = ve;
    return Kind::Key;
}

void ProfileFile::classify(Line& line, bool in_section) const {
    std::string_view t = text(line);
    Parts p;
    line.kind = parts_of(t, in_section, p);
    if (line.kind == Kind::Other) return;
    // The bytes after the name belong to the line or the file's later lines (or the text's
    // terminating zero): they may be read with the name's last word.
    const char* name = t.data() + p.name_begin;
    const char* end = line.own ? owned_[line.at].data() + owned_[line.at].size() + 1
                               : source_->data() + source_->size() + 1;
    line.hash = fold_bytes(name, p.name_end - p.name_begin, nullptr,
                           static_cast<size_t>(end - name), &line.name_has_nul);
}

void ProfileFile::index_keys(Section& s) const {
    s.keys.clear();
    s.duplicate_keys = false;
    s.removed_lines = 0;
    // No room made ahead for every key line: a file of one key name over and over needs one.
    for (size_t i = 0; i < s.body.size(); ++i) {
        const Line& l = s.body[i];
        if (l.kind == Kind::Removed) ++s.removed_lines;
        if (l.kind != Kind::Key) continue;
        if (!s.keys.insert(l.hash, i, [&](size_t j) { return same_name(s.body[j], l); })) {
            s.duplicate_keys = true;
        }
    }
}

void ProfileFile::index_sections() {
    section_index_.clear();
    for (size_t i = 1; i < sections_.size(); ++i) {
        const Line& head = *sections_[i].head;
        if (sections_[i].removed) continue;
        section_index_.insert(head.hash, i,
                              [&](size_t j) { return same_name(*sections_[j].head, head); });
    }
}

ProfileFile ProfileFile::parse(std::string_view bytes, CodePage cp) {
    return adopt(std::string(bytes), cp);
}

ProfileFile ProfileFile::adopt(std::string bytes, CodePage cp) {
    ProfileFile f(cp);
    // Offsets are 32 bits; the cache never reads more than a small part of that.
    if (bytes.size() >= 0xFFFFFFFFu) bytes.resize(0xFFFFFFFEu);
    f.source_ = std::make_shared<const std::string>(std::move(bytes));
    const std::string_view all = *f.source_;
    const size_t n = all.size();
    size_t start = 0;
    if (all.starts_with(kByteOrderMark)) {
        f.bom_ = true;
        start = kByteOrderMark.size();
    }

    // The lines one after the other. The next LF and the next CR at or after pos (the size when
    // there is none) are each searched for again only once pos has passed it: a file of lone
    // CRs costs no search to its end per line.
    size_t pos = 0, next_lf = 0, next_cr = 0;
    auto find_from = [&](char c, size_t from) {
        const void* hit = std::memchr(all.data() + from, c, n - from);
        return hit ? static_cast<size_t>(static_cast<const char*>(hit) - all.data()) : n;
    };
    auto rewind = [&] {
        pos = start;
        next_lf = find_from('\n', pos);
        next_cr = find_from('\r', pos);
    };
    auto next_line = [&](size_t& begin, size_t& end, Eol& eol, bool& head) {
        if (pos >= n) return false;
        if (next_lf < pos) next_lf = find_from('\n', pos);
        if (next_cr < pos) next_cr = find_from('\r', pos);
        begin = pos;
        end = n;
        size_t next = n;
        eol = Eol::None;
        if (next_cr < next_lf) {
            end = next_cr;
            eol = next_cr + 1 == next_lf && next_lf < n ? Eol::CrLf : Eol::Cr;
            next = eol == Eol::CrLf ? next_lf + 1 : next_cr + 1;
        } else if (next_lf < n) {
            end = next_lf;
            eol = Eol::Lf;
            next = next_lf + 1;
        }
        size_t lead = pos;
        while (lead < end && is_blank(all[lead])) ++lead;
        head = lead < end && all[lead] == '[';
        pos = next;
        return true;
    };

    // First how many lines each section has, so that every line is made once, where it stays
    // (a file may hold millions of them); then the lines.
    std::vector<std::uint32_t> counts(1, 0);
    size_t begin = 0, end = 0;
    Eol eol = Eol::None;
    bool head = false, eol_known = false;
    rewind();
    while (next_line(begin, end, eol, head)) {
        if (eol != Eol::None && !eol_known) {
            f.eol_ = eol;
            eol_known = true;
        }
        if (head) {
            counts.push_back(0);
        } else {
            ++counts.back();
        }
    }
    // Room for some lines more in each section, and for some sections more: adding a key or two
    // to a section of millions of lines, or a section to millions of them, then moves none of
    // them (nor holds them twice while it does).
    auto room = [](size_t count) { return count + count / 8; };
    f.sections_.reserve(room(counts.size()) + 4);
    f.sections_.back().body.reserve(room(counts[0]));
    rewind();
    while (next_line(begin, end, eol, head)) {
        Line* l = nullptr;
        if (head) {
            Section& s = f.sections_.emplace_back();
            s.body.reserve(room(counts[f.sections_.size() - 1]));
            l = &s.head.emplace();
        } else {
            l = &f.sections_.back().body.emplace_back();
        }
        l->at = static_cast<std::uint32_t>(begin);
        l->size = static_cast<std::uint32_t>(end - begin);
        l->eol = eol;
        f.classify(*l, !head && f.sections_.size() > 1);
    }
    for (Section& s : f.sections_) f.index_keys(s);
    f.index_sections();
    return f;
}

std::string ProfileFile::serialize() const {
    size_t size = 0;
    auto measure = [&](const Line& l) {
        if (l.kind != Kind::Removed) size += text(l).size() + eol_text(l.eol).size();
    };
    for (const Section& s : sections_) {
        if (s.removed) continue;
        if (s.head) measure(*s.head);
        for (const Line& l : s.body) measure(l);
    }
    if (bom_) size += kByteOrderMark.size();
    std::string out;
    out.reserve(size);
    if (bom_) out += kByteOrderMark;
    auto put = [&](const Line& l) {
        if (l.kind == Kind::Removed) return;
        out += text(l);
        out += eol_text(l.eol);
    };
    for (const Section& s : sections_) {
        if (s.removed) continue;
        if (s.head) put(*s.head);
        for (const Line& l : s.body) put(l);
    }
    return out;
}

const ProfileFile::Section* ProfileFile::find_section(const Folded& section) const {
    size_t i = section_index_.find(
        section.hash, [&](size_t j) { return folds_to(name(*sections_[j].head), section.name); });
    return i == NameIndex::npos ? nullptr : &sections_[i];
}

ProfileFile::Section* ProfileFile::find_section(const Folded& section) {
    return const_cast<Section*>(std::as_const(*this).find_section(section));
}

size_t ProfileFile::find_key(const Section& s, const Folded& key) const {
    return s.keys.find(key.hash, [&](size_t j) { return folds_to(name(s.body[j]), key.name); });
}

std::optional<std::string_view> ProfileFile::get(std::string_view section,
                                                 std::string_view key) const {
    char buf[128];
    std::string spill;
    const Section* s = find_section(fold(section, buf, spill));
    if (!s) return std::nullopt;
    size_t at = find_key(*s, fold(key, buf, spill));
    if (at == NameIndex::npos) return std::nullopt;
    return value(s->body[at]);
}

std::optional<std::string_view> ProfileFile::read(const char* section, const char* key) {
    // A section or key spelled exactly as the file spells it is the same name; the guesses below
    // take only such a match (a name asked for with blanks around it goes the long way). A
    // guessed section is the first live one of its name: sections are only ever added at the end
    // under a name that no live section has, and the guesses are forgotten whenever sections
    // move. A guessed key line is the first of its name while the section has never held two
    // keys of one name.
    Section* s = nullptr;
    for (size_t i : read_sections_) {
        if (i == 0 || i >= sections_.size()) continue;
        Section& c = sections_[i];
        if (!c.removed && !c.head->name_has_nul && equals_zstring(name(*c.head), section)) {
            s = &c;
            break;
        }
    }
    if (s && !s->duplicate_keys) {
        // The next key line after the last one read, past at most a few lines of other kinds.
        for (size_t i = s->next_read, end = std::min(s->body.size(), i + 4); i < end; ++i) {
            const Line& l = s->body[i];
            if (l.kind != Kind::Key) continue;
            if (l.name_has_nul || !equals_zstring(name(l), key)) break;
            if (read_sections_[0] != static_cast<size_t>(s - sections_.data())) {
                std::swap(read_sections_[0], read_sections_[1]);
            }
            s->next_read = i + 1;
            return value(l);
        }
    }
    return read_looked_up(s, section, key);
}

std::optional<std::string_view> ProfileFile::read_looked_up(Section* s, const char* section,
                                                            const char* key) {
    char buf[128];
    std::string spill;
    if (!s) {
        s = find_section(fold(section, buf, spill));
        if (!s) return std::nullopt;
    }
    const size_t si = static_cast<size_t>(s - sections_.data());
    if (read_sections_[0] != si) {
        read_sections_[1] = read_sections_[0];
        read_sections_[0] = si;
    }
    size_t at = find_key(*s, fold(key, buf, spill));
    if (at == NameIndex::npos) return std::nullopt;
    s->next_read = at + 1;
    return value(s->body[at]);
}

bool ProfileFile::has_section(std::string_view section) const {
    char buf[128];
    std::string spill;
    return find_section(fold(section, buf, spill)) != nullptr;
}

std::vector<std::string> ProfileFile::keys(std::string_view section) const {
    std::vector<std::string> out;
    char buf[128];
    std::string spill;
    const Section* s = find_section(fold(section, buf, spill));
    if (!s) return out;
    for (size_t i = 0; i < s->body.size(); ++i) {
        const Line& l = s->body[i];
        if (l.kind != Kind::Key) continue;
        if (s->keys.find(l.hash, [&](size_t j) { return same_name(s->body[j], l); }) == i) {
            out.emplace_back(name(l));
        }
    }
    return out;
}

std::vector<std::string> ProfileFile::sections() const {
    std::vector<std::string> out;
    for (size_t i = 1; i < sections_.size(); ++i) {
        const Section& s = sections_[i];
        if (s.removed) continue;
        const Line& head = *s.head;
        if (section_index_.find(
                head.hash, [&](size_t j) { return same_name(*sections_[j].head, head); }) == i) {
            out.emplace_back(name(head));
        }
    }
    return out;
}

void ProfileFile::end_line(Line& l) const {
    if (l.eol != Eol::None) return;
    // A line that ends in a CR of its own keeps it: "\r\n" after it, since a CR right before the
    // LF would be read as part of the line ending.
    std::string_view t = text(l);
    l.eol = !t.empty() && t.back() == '\r' ? Eol::CrLf : eol_;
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
    char buf[128];
    std::string spill;
    Section* s = find_section(fold(section, buf, spill));
    if (!s) {
        // A new section goes to the end of the file, after a blank line.
        Line* last = last_line();
        if (last) {
            end_line(*last);
            if (!is_blank_or_removed(*last)) {
                Section* before = &sections_.back();
                for (size_t i = sections_.size(); sections_[i - 1].removed && i > 1; --i) {
                    before = &sections_[i - 2];
                }
                before->body.push_back(line_of(std::string(), eol_, before->head.has_value()));
            }
        }
        std::string head(1, '[');
        head.append(section).push_back(']');
        Section& n = sections_.emplace_back();
        n.head = line_of(std::move(head), eol_, false);
        n.body.push_back(line_of(key_line(key, value), eol_, true));
        index_keys(n);
        const size_t at = sections_.size() - 1;
        const Line& h = *sections_[at].head;
        section_index_.insert(h.hash, at,
                              [&](size_t j) { return same_name(*sections_[j].head, h); });
        return;
    }
    Folded k = fold(key, buf, spill);
    if (size_t at = find_key(*s, k); at != NameIndex::npos) {
        // Only the value changes: the key's spelling and the blanks around '=' stay.
        Line& l = s->body[at];
        std::string_view old = text(l);
        Parts p;
        parts_of(old, true, p);
        std::string changed;
        changed.reserve(old.size() - (p.value_end - p.value_begin) + value.size());
        changed.append(old.substr(0, p.value_begin)).append(value).append(old.substr(p.value_end));
        l = line_of(std::move(changed), l.eol, true, l.own ? l.at : npos_slot);
        return;
    }
    // A new key goes to the end of its section, before the blank lines that end it. Only blank
    // and removed lines move, so the key index stays right.
    size_t at = s->body.size();
    while (at > 0 && is_blank_or_removed(s->body[at - 1])) --at;
    Line* before = nullptr;
    for (size_t j = at; j-- > 0 && !before;) {
        if (s->body[j].kind != Kind::Removed) before = &s->body[j];
    }
    if (!before) before = &*s->head;
    end_line(*before);
    s->body.insert(s->body.begin() + static_cast<std::ptrdiff_t>(at),
                   line_of(key_line(key, value), eol_, true));
    s->keys.insert(k.hash, at, [](size_t) { return false; });
}

void ProfileFile::drop_removed_lines(Section& s) {
    std::erase_if(s.body, [](const Line& l) { return l.kind == Kind::Removed; });
    index_keys(s);
}

void ProfileFile::remove_key(std::string_view section, std::string_view key) {
    char buf[128];
    std::string spill;
    Section* s = find_section(fold(section, buf, spill));
    if (!s) return;
    Folded k = fold(key, buf, spill);
    size_t at = find_key(*s, k);
    if (at == NameIndex::npos) return;
    s->keys.erase(k.hash, [&](size_t j) { return j == at; });
    auto remove = [&](Line& l) {
        drop_text(l);
        l = Line();
        l.kind = Kind::Removed;
        ++s->removed_lines;
    };
    remove(s->body[at]);
    if (s->duplicate_keys) {
        for (Line& l : s->body) {
            if (l.kind == Kind::Key && l.hash == k.hash && folds_to(name(l), k.name)) remove(l);
        }
    }
    if (s->removed_lines > kGapsKept && 2 * s->removed_lines > s->body.size()) {
        drop_removed_lines(*s);
    }
}

void ProfileFile::drop_removed_sections() {
    std::erase_if(sections_, [](const Section& s) { return s.removed; });
    read_sections_[0] = read_sections_[1] = 0;
    index_sections();
    removed_sections_ = 0;
}

void ProfileFile::remove_section(std::string_view section) {
    char buf[128];
    std::string spill;
    Folded f = fold(section, buf, spill);
    if (!section_index_.erase(
            f.hash, [&](size_t j) { return folds_to(name(*sections_[j].head), f.name); })) {
        return;
    }
    for (size_t i = 1; i < sections_.size(); ++i) {
        Section& s = sections_[i];
        if (!s.removed && s.head->hash == f.hash && folds_to(name(*s.head), f.name)) {
            s.removed = true;
            for (Line& l : s.body) drop_text(l);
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
