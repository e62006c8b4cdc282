#include "kernel/profile_file.h"

#include <algorithm>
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

std::string_view ProfileFile::found_name(const Line& l) const {
    std::string_view t = text(l);
    if (l.name_size != kLongName && (l.kind == Kind::Key || l.kind == Kind::Section)) {
        // The name starts after the leading blanks (and a head's '[' and the blanks after it).
        size_t b = 0;
        while (b < t.size() && is_blank(t[b])) ++b;
        if (l.kind == Kind::Section) {
            ++b;
            while (b < t.size() && is_blank(t[b])) ++b;
        }
        return t.substr(b, l.name_size);
    }
    Parts p;
    parts_of(t, l.kind == Kind::Key, p);
    return t.substr(p.name_begin, p.name_end - p.name_begin);
}

std::string_view ProfileFile::found_value(const Line& l) const {
    std::string_view t = text(l);
    if (l.name_size != kLongName && l.kind == Kind::Key) {
        // After the name come blanks, the '=', and blanks before the value.
        size_t vb = 0;
        while (vb < t.size() && is_blank(t[vb])) ++vb;
        vb += l.name_size;
        while (vb < t.size() && t[vb] != '=') ++vb;
        ++vb;
        size_t ve = t.size();
        while (vb < ve && is_blank(t[vb])) ++vb;
        while (ve > vb && is_blank(t[ve - 1])) --ve;
        return t.substr(vb, ve - vb);
    }
    Parts p;
    parts_of(t, true, p);
    return t.substr(p.value_begin, p.value_end - p.value_begin);
}

ProfileFile::ProfileFile(CodePage cp) : cp_(cp), starts_(1, 0) {}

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
    if (name.size() + 8 <= sizeof buf) {
        // Folded where it was copied to: the last word of the name may then be read whole.
        std::memcpy(buf, name.data(), name.size());
        const std::uint32_t hash = fold_bytes(buf, name.size(), buf, sizeof buf);
        return Folded{std::string_view(buf, name.size()), hash};
    }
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
    line.name_size = kLongName;
    line.plain = false;
    if (line.kind == Kind::Other) return;
    const size_t name_size = p.name_end - p.name_begin;
    if (name_size < kLongName) {
        line.name_size = static_cast<std::uint16_t>(name_size & kLongName);
        line.plain = line.kind == Kind::Section
                         ? p.name_begin == 1
                         : p.name_begin == 0 && p.value_begin == name_size + 1 &&
                               t[name_size] == '=' && p.value_end == t.size();
    }
    // The bytes after the name belong to the line or the file's later lines (or the text's
    // terminating zero): they may be read with the name's last word.
    const char* name = t.data() + p.name_begin;
    const char* end = line.own ? owned_[line.at].data() + owned_[line.at].size() + 1
                               : source_->data() + source_->size() + 1;
    bool has_nul = false;
    line.hash = fold_bytes(name, name_size, nullptr, static_cast<size_t>(end - name), &has_nul);
    line.name_has_nul = has_nul;
}

ProfileFile::Keys& ProfileFile::keys_of(size_t s) const {
    auto [it, made] = keys_.try_emplace(s);
    if (made) index_keys(s, it->second);
    return it->second;
}

void ProfileFile::index_keys(size_t s, Keys& k) const {
    k.index.clear();
    k.duplicate_keys = false;
    k.removed_lines = 0;
    // No room made ahead for every key line: a file of one key name over and over needs one.
    const size_t n = body_size(s);
    for (size_t i = 0; i < n; ++i) {
        const Line& l = body(s, i);
        if (l.kind == Kind::Removed) ++k.removed_lines;
        if (l.kind != Kind::Key) continue;
        if (!k.index.insert(l.hash, i, [&](size_t j) { return same_name(body(s, j), l); })) {
            k.duplicate_keys = true;
        }
    }
}

void ProfileFile::index_sections() {
    section_index_.clear();
    for (size_t i = 1; i < starts_.size(); ++i) {
        if (removed(i)) continue;
        const Line& h = head(i);
        section_index_.insert(h.hash, i, [&](size_t j) { return same_name(head(j), h); });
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

    // First how many lines and sections there are, so that every line is made once, where it
    // stays (a file may hold millions of them); then the lines.
    size_t begin = 0, end = 0, lines = 0, sections = 1;
    Eol eol = Eol::None;
    bool head = false, eol_known = false;
    rewind();
    while (next_line(begin, end, eol, head)) {
        if (eol != Eol::None && !eol_known) {
            f.eol_ = eol;
            eol_known = true;
        }
        ++lines;
        sections += head ? 1 : 0;
    }
    // Room for some lines more, and for some sections more: adding a key or two to a file of
    // millions of lines, or a section to millions of them, then moves none of them to a new
    // place (nor holds them twice while it does).
    auto room = [](size_t count) { return count + count / 8 + 4; };
    f.lines_.reserve(room(lines));
    f.starts_.reserve(room(sections));
    rewind();
    while (next_line(begin, end, eol, head)) {
        if (head) f.starts_.push_back(static_cast<std::uint32_t>(f.lines_.size()));
        Line& l = f.lines_.emplace_back();
        l.at = static_cast<std::uint32_t>(begin);
        l.size = static_cast<std::uint32_t>(end - begin);
        l.eol = eol;
        f.classify(l, !head && f.starts_.size() > 1);
    }
    f.index_sections();
    return f;
}

std::string ProfileFile::serialize() const {
    size_t size = bom_ ? kByteOrderMark.size() : 0;
    for (const Line& l : lines_) {
        if (l.kind != Kind::Removed) size += text(l).size() + eol_text(l.eol).size();
    }
    std::string out;
    out.reserve(size);
    if (bom_) out += kByteOrderMark;
    for (const Line& l : lines_) {
        if (l.kind == Kind::Removed) continue;
        out += text(l);
        out += eol_text(l.eol);
    }
    return out;
}

size_t ProfileFile::find_section(const Folded& section) const {
    size_t i = section_index_.find(section.hash,
                                   [&](size_t j) { return folds_to(name(head(j)), section.name); });
    return i == NameIndex::npos ? npos_section : i;
}

size_t ProfileFile::find_key(size_t s, const Keys& k, const Folded& key) const {
    return k.index.find(key.hash, [&](size_t j) { return folds_to(name(body(s, j)), key.name); });
}

std::optional<std::string_view> ProfileFile::get(std::string_view section,
                                                 std::string_view key) const {
    char buf[128];
    std::string spill;
    const size_t s = find_section(fold(section, buf, spill));
    if (s == npos_section) return std::nullopt;
    size_t at = find_key(s, keys_of(s), fold(key, buf, spill));
    if (at == NameIndex::npos) return std::nullopt;
    return value(body(s, at));
}

std::optional<std::string_view> ProfileFile::read(const char* section, const char* key) {
    // A section or key spelled exactly as the file spells it is the same name; the guesses below
    // take only such a match (a name asked for with blanks around it goes the long way). A
    // guessed section is the first live one of its name: sections are only ever added at the end
    // under a name that no live section has, and the guesses are forgotten whenever sections
    // move or a section is removed. A guessed key line is the first of its name while the
    // section has never held two keys of one name.
    size_t s = npos_section;
    Keys* k = nullptr;
    for (size_t r = 0; r < 2; ++r) {
        const size_t i = read_sections_.at[r];
        if (i == 0 || i >= starts_.size() || removed(i)) continue;
        const Line& h = head(i);
        if (!h.name_has_nul && equals_zstring(name(h), section)) {
            s = i;
            k = read_sections_.keys[r];
            if (r == 1) read_sections_.swap();
            break;
        }
    }
    if (k && !k->duplicate_keys) {
        // The next key line after the last one read, past at most a few lines of other kinds.
        for (size_t i = k->next_read, end = std::min(body_size(s), i + 4); i < end; ++i) {
            const Line& l = body(s, i);
            if (l.kind != Kind::Key) continue;
            if (l.name_has_nul || !equals_zstring(name(l), key)) break;
            k->next_read = i + 1;
            return value(l);
        }
    }
    return read_looked_up(s, k, section, key);
}

std::optional<std::string_view> ProfileFile::read_looked_up(size_t s, Keys* k, const char* section,
                                                            const char* key) {
    char buf[128];
    std::string spill;
    if (s == npos_section) {
        s = find_section(fold(section, buf, spill));
        if (s == npos_section) return std::nullopt;
        k = &keys_of(s);
        if (read_sections_.at[0] != s) {
            read_sections_.at[1] = read_sections_.at[0];
            read_sections_.keys[1] = read_sections_.keys[0];
            read_sections_.at[0] = s;
            read_sections_.keys[0] = k;
        }
    }
    size_t at = find_key(s, *k, fold(key, buf, spill));
    if (at == NameIndex::npos) return std::nullopt;
    k->next_read = at + 1;
    return value(body(s, at));
}

bool ProfileFile::has_section(std::string_view section) const {
    char buf[128];
    std::string spill;
    return find_section(fold(section, buf, spill)) != npos_section;
}

std::vector<std::string> ProfileFile::keys(std::string_view section) const {
    std::vector<std::string> out;
    char buf[128];
    std::string spill;
    const size_t s = find_section(fold(section, buf, spill));
    if (s == npos_section) return out;
    const Keys& k = keys_of(s);
    const size_t n = body_size(s);
    for (size_t i = 0; i < n; ++i) {
        const Line& l = body(s, i);
        if (l.kind != Kind::Key) continue;
        if (k.index.find(l.hash, [&](size_t j) { return same_name(body(s, j), l); }) == i) {
            out.emplace_back(name(l));
        }
    }
    return out;
}

std::vector<std::string> ProfileFile::sections() const {
    std::vector<std::string> out;
    for (size_t i = 1; i < starts_.size(); ++i) {
        if (removed(i)) continue;
        const Line& h = head(i);
        if (section_index_.find(h.hash, [&](size_t j) { return same_name(head(j), h); }) == i) {
            out.emplace_back(name(h));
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
    // The lines of removed sections are removed lines, their heads too.
    for (size_t i = lines_.size(); i-- > 0;) {
        if (lines_[i].kind != Kind::Removed) return &lines_[i];
    }
    return nullptr;
}

void ProfileFile::insert_line(size_t s, size_t at, Line line) {
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(body_begin(s) + at), line);
    for (size_t j = s + 1; j < starts_.size(); ++j) ++starts_[j];
}

void ProfileFile::set(std::string_view section, std::string_view key, std::string_view value) {
    section = trim_blanks(section);
    key = trim_blanks(key);
    char buf[128];
    std::string spill;
    const size_t s = find_section(fold(section, buf, spill));
    if (s == npos_section) {
        // A new section goes to the end of the file, after a blank line.
        Line* last = last_line();
        if (last) {
            end_line(*last);
            if (!is_blank_or_removed(*last)) {
                size_t before = starts_.size() - 1;
                while (before > 0 && removed(before)) --before;
                const Line blank = line_of(std::string(), eol_, before > 0);
                insert_line(before, body_size(before), blank);
            }
        }
        std::string h(1, '[');
        h.append(section).push_back(']');
        const Line head_line = line_of(std::move(h), eol_, false);
        const Line key_line_ = line_of(key_line(key, value), eol_, true);
        const size_t at = starts_.size();
        starts_.push_back(static_cast<std::uint32_t>(lines_.size()));
        lines_.push_back(head_line);
        lines_.push_back(key_line_);
        const Line& hl = head(at);
        section_index_.insert(hl.hash, at, [&](size_t j) { return same_name(head(j), hl); });
        return;
    }
    Keys& k = keys_of(s);
    Folded f = fold(key, buf, spill);
    if (size_t at = find_key(s, k, f); at != NameIndex::npos) {
        // Only the value changes: the key's spelling and the blanks around '=' stay.
        Line& l = body(s, at);
        std::string_view old = text(l);
        Parts p;
        parts_of(old, true, p);
        std::string changed;
        changed.reserve(old.size() - (p.value_end - p.value_begin) + value.size());
        changed.append(old.substr(0, p.value_begin)).append(value).append(old.substr(p.value_end));
        const Line n = line_of(std::move(changed), l.eol, true, l.own ? l.at : npos_slot);
        body(s, at) = n;
        return;
    }
    // A new key goes to the end of its section, before the blank lines that end it. Only blank
    // and removed lines move, so the key index stays right.
    size_t at = body_size(s);
    while (at > 0 && is_blank_or_removed(body(s, at - 1))) --at;
    Line* before = nullptr;
    for (size_t j = at; j-- > 0 && !before;) {
        if (body(s, j).kind != Kind::Removed) before = &body(s, j);
    }
    if (!before) before = &lines_[starts_[s]];
    end_line(*before);
    const Line n = line_of(key_line(key, value), eol_, true);
    // A removed line among those that end the section makes room for the key: the blank lines
    // before it move down by one, and the lines of the later sections stay where they are.
    const size_t size = body_size(s);
    size_t gap = at;
    while (gap < size && body(s, gap).kind != Kind::Removed) ++gap;
    if (gap < size) {
        for (size_t j = gap; j > at; --j) body(s, j) = body(s, j - 1);
        body(s, at) = n;
        --k.removed_lines;
    } else {
        insert_line(s, at, n);
    }
    k.index.insert(f.hash, at, [](size_t) { return false; });
}

void ProfileFile::drop_removed_lines(size_t s, Keys& k) {
    const auto first = lines_.begin() + static_cast<std::ptrdiff_t>(body_begin(s));
    const auto last = lines_.begin() + static_cast<std::ptrdiff_t>(section_end(s));
    const auto kept =
        std::remove_if(first, last, [](const Line& l) { return l.kind == Kind::Removed; });
    const auto dropped = static_cast<std::uint32_t>(last - kept);
    lines_.erase(kept, last);
    for (size_t j = s + 1; j < starts_.size(); ++j) starts_[j] -= dropped;
    index_keys(s, k);
}

void ProfileFile::remove_key(std::string_view section, std::string_view key) {
    char buf[128];
    std::string spill;
    const size_t s = find_section(fold(section, buf, spill));
    if (s == npos_section) return;
    Keys& k = keys_of(s);
    Folded f = fold(key, buf, spill);
    size_t at = find_key(s, k, f);
    if (at == NameIndex::npos) return;
    k.index.erase(f.hash, [&](size_t j) { return j == at; });
    auto remove = [&](Line& l) {
        drop_text(l);
        l = Line();
        l.kind = Kind::Removed;
        ++k.removed_lines;
    };
    remove(body(s, at));
    if (k.duplicate_keys) {
        const size_t n = body_size(s);
        for (size_t i = 0; i < n; ++i) {
            Line& l = body(s, i);
            if (l.kind == Kind::Key && l.hash == f.hash && folds_to(name(l), f.name)) remove(l);
        }
    }
    if (k.removed_lines > kGapsKept && 2 * k.removed_lines > body_size(s)) {
        drop_removed_lines(s, k);
    }
}

void ProfileFile::drop_removed_sections() {
    // Every removed line goes, and with them the removed sections; the key indexes are made
    // again when next asked for.
    std::vector<std::uint32_t> starts;
    starts.reserve(starts_.size() - removed_sections_ + 4);
    size_t w = 0;
    for (size_t s = 0; s < starts_.size(); ++s) {
        if (removed(s)) continue;
        starts.push_back(static_cast<std::uint32_t>(w));
        for (size_t i = starts_[s], end = section_end(s); i < end; ++i) {
            if (lines_[i].kind != Kind::Removed) lines_[w++] = lines_[i];
        }
    }
    lines_.resize(w);
    starts_.swap(starts);
    keys_.clear();
    read_sections_.clear();
    index_sections();
    removed_sections_ = 0;
}

void ProfileFile::remove_section(std::string_view section) {
    char buf[128];
    std::string spill;
    Folded f = fold(section, buf, spill);
    if (!section_index_.erase(f.hash, [&](size_t j) { return folds_to(name(head(j)), f.name); })) {
        return;
    }
    for (size_t s = 1; s < starts_.size(); ++s) {
        if (removed(s) || head(s).hash != f.hash || !folds_to(name(head(s)), f.name)) continue;
        for (size_t i = starts_[s], end = section_end(s); i < end; ++i) {
            Line& l = lines_[i];
            drop_text(l);
            l = Line();
            l.kind = Kind::Removed;
        }
        keys_.erase(s);
        ++removed_sections_;
    }
    read_sections_.clear();
    if (removed_sections_ > kGapsKept && 2 * removed_sections_ > starts_.size()) {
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
