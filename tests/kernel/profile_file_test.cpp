// The parsed profile file on its own: reading rules, changes, and byte-identical round trips.
#include "kernel/profile_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <map>
#include <optional>
#include <random>

using w16::CodePage;
using w16::ProfileFile;

namespace {

using namespace std::string_literals;

struct GetCase {
    const char* name;
    std::string file;
    const char* section;
    const char* key;
    std::optional<std::string> value;
};

TEST(ProfileFileTest, ReadsKeysAsWindowsDoes) {
    const GetCase cases[] = {
        {"plain", "[S]\r\nK=v\r\n", "S", "K", "v"},
        {"empty value is present", "[S]\r\nK=\r\n", "S", "K", ""},
        {"blank value is present and empty", "[S]\r\nK= \t \r\n", "S", "K", ""},
        {"absent key", "[S]\r\nK=v\r\n", "S", "J", std::nullopt},
        {"absent section", "[S]\r\nK=v\r\n", "T", "K", std::nullopt},
        {"blanks trimmed at both ends", "[S]\r\n \tK \t= \t a b \t \r\n", "S", "K", "a b"},
        {"a blank before '=' alone", "[S]\r\nK =v\r\n", "S", "K", "v"},
        {"a blank after '=' alone", "[S]\r\nK= v\r\n", "S", "K", "v"},
        {"a blank after the value alone", "[S]\r\nK=v \r\n", "S", "K", "v"},
        {"a blank after '[' alone", "[ S]\r\nK=v\r\n", "S", "K", "v"},
        {"0xA0 is not a blank", "[S]\r\nK=\xA0\xA0x\xA0\r\n", "S", "K", "\xA0\xA0x\xA0"},
        {"value after the first '='", "[S]\r\nK=a=b\r\n", "S", "K", "a=b"},
        {"section and key without regard to case", "[memotext]\r\ntitle=x\r\n", "MemoText", "TITLE",
         "x"},
        {"asked names are trimmed", "[S]\r\nK=v\r\n", " S ", "\tK", "v"},
        {"section head with blanks", "  [ S ]  \r\nK=v\r\n", "S", "K", "v"},
        {"section head without ']'", "[S\r\nK=v\r\n", "S", "K", "v"},
        {"first key of a name wins", "[S]\r\nK=1\r\nk=2\r\n", "S", "K", "1"},
        {"first section of a name wins", "[S]\r\nA=1\r\n[s]\r\nA=2\r\nB=3\r\n", "S", "B",
         std::nullopt},
        {"key before any section is no key", "K=v\r\n[S]\r\n", "S", "K", std::nullopt},
        {"comment is no key", "[S]\r\n;K=v\r\n", "S", ";K", std::nullopt},
        {"line without '=' is no key", "[S]\r\nK\r\n", "S", "K", std::nullopt},
        {"key of another section", "[S]\r\n[T]\r\nK=v\r\n", "S", "K", std::nullopt},
        {"LF line endings", "[S]\nK=v\nJ=w\n", "S", "J", "w"},
        {"no line ending at the end", "[S]\r\nK=last", "S", "K", "last"},
        {"a CR alone ends a line", "[S]\rK=v\r\n", "S", "K", "v"},
        {"CR-only file", "[S]\rA=1\rB=2\r", "S", "B", "2"},
        {"a CR before CR LF ends a blank line", "[S]\r\r\nK=v", "S", "K", "v"},
        {"UTF-8 byte-order mark is no part of the first head", "\xEF\xBB\xBF[S]\r\nK=v\r\n", "S",
         "K", "v"},
        {"a byte-order mark further on is text", "[S]\r\n\xEF\xBB\xBFK=v\r\n", "S", "K",
         std::nullopt},
        {"NUL byte is kept in the value", "[S]\r\nK=a\0b\r\n"s, "S", "K", "a\0b"s},
        {"Shift-JIS bytes as they are", "[S]\r\nK=\x83\x65\x83\x58\x83\x67\r\n", "S", "K",
         "\x83\x65\x83\x58\x83\x67"},
        {"trail bytes are not case-folded", "[S]\r\n\x83\x61=v\r\n", "S", "\x83\x41", std::nullopt},
        {"empty file", "", "S", "K", std::nullopt},
    };
    for (const GetCase& c : cases) {
        ProfileFile f = ProfileFile::parse(c.file);
        auto v = f.get(c.section, c.key);
        EXPECT_EQ(v.has_value(), c.value.has_value()) << c.name;
        if (v && c.value) {
            EXPECT_EQ(std::string(*v), *c.value) << c.name;
        }
        EXPECT_EQ(f.read(c.section, c.key), v) << c.name << " (as the API reads it)";
    }
}

TEST(ProfileFileTest, ListsSectionsAndKeysOnceInFileOrder) {
    ProfileFile f =
        ProfileFile::parse("; top\r\n[A]\r\nx=1\r\nY=2\r\nX=3\r\n[B]\r\n[a]\r\nz=4\r\n");
    EXPECT_EQ(f.sections(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(f.keys("a"), (std::vector<std::string>{"x", "Y"}));
    EXPECT_TRUE(f.keys("B").empty());
    EXPECT_TRUE(f.keys("none").empty());
}

struct ChangeCase {
    const char* name;
    std::string before;
    std::function<void(ProfileFile&)> change;
    std::string after;
};

TEST(ProfileFileTest, ChangesTouchOnlyTheirLines) {
    const std::string base = "; comment\r\n[S]\r\nA = 1 ; x\r\nB=2\r\n\r\n[T]\r\nC=3\r\n";
    const ChangeCase cases[] = {
        {"value replaced, spelling and blanks kept", base,
         [](ProfileFile& f) { f.set("s", "a", "9"); },
         "; comment\r\n[S]\r\nA = 9\r\nB=2\r\n\r\n[T]\r\nC=3\r\n"},
        {"new key at the end of its section, before the blank line", base,
         [](ProfileFile& f) { f.set("S", "New", "x"); },
         "; comment\r\n[S]\r\nA = 1 ; x\r\nB=2\r\nNew=x\r\n\r\n[T]\r\nC=3\r\n"},
        {"new section at the end of the file after a blank line", base,
         [](ProfileFile& f) { f.set("U", "K", "v"); }, base + "\r\n[U]\r\nK=v\r\n"},
        {"key removed", base, [](ProfileFile& f) { f.remove_key("S", "b"); },
         "; comment\r\n[S]\r\nA = 1 ; x\r\n\r\n[T]\r\nC=3\r\n"},
        {"duplicate keys removed together", "[S]\r\nK=1\r\nJ=2\r\nk=3\r\n",
         [](ProfileFile& f) { f.remove_key("S", "K"); }, "[S]\r\nJ=2\r\n"},
        {"absent key removed: nothing changes", base,
         [](ProfileFile& f) { f.remove_key("S", "Z"); }, base},
        {"section removed with its lines", base, [](ProfileFile& f) { f.remove_section("s"); },
         "; comment\r\n[T]\r\nC=3\r\n"},
        {"every section of the name removed", "[S]\r\nA=1\r\n[T]\r\nB=2\r\n[s]\r\nC=3\r\n",
         [](ProfileFile& f) { f.remove_section("S"); }, "[T]\r\nB=2\r\n"},
        {"LF file keeps LF", "[S]\nA=1\n", [](ProfileFile& f) { f.set("S", "B", "2"); },
         "[S]\nA=1\nB=2\n"},
        {"last line without an ending gets one", "[S]\nA=1",
         [](ProfileFile& f) { f.set("S", "B", "2"); }, "[S]\nA=1\nB=2\n"},
        {"a CR that ends the last line ends it", "[S]\nK=1\r",
         [](ProfileFile& f) { f.set("S", "J", "2"); }, "[S]\nK=1\rJ=2\n"},
        {"a last head ending in CR is the head", "[S]\nK=1\n[T\r",
         [](ProfileFile& f) { f.set("t", "J", "2"); }, "[S]\nK=1\n[T\rJ=2\n"},
        {"CR-only file keeps CR", "[S]\rA=1\r", [](ProfileFile& f) { f.set("S", "B", "2"); },
         "[S]\rA=1\rB=2\r"},
        {"byte-order mark kept", "\xEF\xBB\xBF[S]\nA=1\n",
         [](ProfileFile& f) { f.set("S", "A", "2"); }, "\xEF\xBB\xBF[S]\nA=2\n"},
        {"byte-order mark alone, then a section", "\xEF\xBB\xBF",
         [](ProfileFile& f) { f.set("S", "K", "v"); }, "\xEF\xBB\xBF[S]\r\nK=v\r\n"},
        {"mixed endings: each line keeps its own", "[S]\nA=1\r\nB=2\n",
         [](ProfileFile& f) { f.set("S", "A", "7"); }, "[S]\nA=7\r\nB=2\n"},
        {"empty file gets CRLF lines", "", [](ProfileFile& f) { f.set("S", "K", "v"); },
         "[S]\r\nK=v\r\n"},
        {"value set to empty", "[S]\r\nK=v\r\n", [](ProfileFile& f) { f.set("S", "K", ""); },
         "[S]\r\nK=\r\n"},
        {"key into an empty section", "[S]\r\n[T]\r\n",
         [](ProfileFile& f) { f.set("S", "K", "v"); }, "[S]\r\nK=v\r\n[T]\r\n"},
        {"new key after a comment that ends the section", "[S]\r\nA=1\r\n; note\r\n",
         [](ProfileFile& f) { f.set("S", "B", "2"); }, "[S]\r\nA=1\r\n; note\r\nB=2\r\n"},
    };
    for (const ChangeCase& c : cases) {
        ProfileFile f = ProfileFile::parse(c.before);
        c.change(f);
        EXPECT_EQ(f.serialize(), c.after) << c.name;
        // What was written reads back as written.
        EXPECT_EQ(ProfileFile::parse(f.serialize()).serialize(), c.after) << c.name;
    }
}

TEST(ProfileFileTest, UnchangedFilesSerialiseToTheSameBytes) {
    std::vector<std::string> inputs = {
        "",
        "\r\n\r\n",
        "no section at all",
        "[S]\r\nK=v",
        "[S]\nA=1\r\n\rB=2\n\n;c\r\n",
        "[S]\r\nK=a\0b\r\n\0\0\r\n"s,
        "\r\r\r\n\n\r",
        "\xEF\xBB\xBF",
        "\xEF\xBB\xBF\xEF\xBB\xBF[S]\rK=v",
        std::string(1 << 20, 'x') + "\n[S]\nK=" + std::string(1 << 20, 'y'),
    };
    std::mt19937 rng(2);
    for (int i = 0; i < 20; ++i) {
        std::string garbage(static_cast<size_t>(rng() % 4096), '\0');
        for (char& ch : garbage) ch = static_cast<char>(rng());
        inputs.push_back(garbage);
    }
    for (const std::string& in : inputs) {
        EXPECT_EQ(ProfileFile::parse(in).serialize(), in);
    }
}

TEST(ProfileFileTest, GarbageSurvivesAChange) {
    std::mt19937 rng(7);
    for (int i = 0; i < 20; ++i) {
        std::string garbage(static_cast<size_t>(rng() % 4096), '\0');
        for (char& ch : garbage) ch = static_cast<char>(rng());
        ProfileFile f = ProfileFile::parse(garbage);
        f.set("Memo", "Key", "value");
        EXPECT_EQ(f.get("Memo", "Key").value_or("?"), "value");
        // The new section goes after everything that was there, which stays byte for byte.
        std::string out = f.serialize();
        EXPECT_EQ(out.substr(0, garbage.size()), garbage);
        EXPECT_GE(out.size(), garbage.size());
    }
}

TEST(ProfileFileTest, NamesThatWouldNotReadBackAreNotWritable) {
    EXPECT_TRUE(ProfileFile::is_writable_section("MemoText"));
    EXPECT_TRUE(ProfileFile::is_writable_key("Memo10"));
    for (const char* s : {"a]b", "a\nb", "a\r"}) EXPECT_FALSE(ProfileFile::is_writable_section(s));
    for (const char* k : {"a=b", "a\nb", "[x", " ;x", "a\r"}) {
        EXPECT_FALSE(ProfileFile::is_writable_key(k)) << k;
    }
}

}  // namespace

namespace {

// Random changes against a plain model of sections and keys: what the file reads, and what its
// bytes read back as, always match the model, however many lines were removed and added again.
TEST(ProfileFileTest, RandomChangesReadAsAPlainModelSays) {
    std::mt19937 rng(5);
    const char* sections[] = {"A", "b", "C", "MemoRect"};
    const char* keys[] = {"k0", "K1", "k2", "MemoLeft3", "x", "Y5"};
    for (int run = 0; run < 20; ++run) {
        ProfileFile f =
            ProfileFile::parse("; head\r\n[A]\r\nk0=start\r\nk0=dup\r\n\r\n[a]\r\nx=1\r\n");
        std::map<std::string, std::map<std::string, std::string>> model = {
            {"A", {{"K0", "start"}}}};
        auto up = [](std::string s) {
            for (char& c : s) c = w16::ascii_upper(c);
            return s;
        };
        for (int step = 0; step < 400; ++step) {
            std::string s = sections[rng() % std::size(sections)];
            std::string k = keys[rng() % std::size(keys)];
            switch (rng() % 8) {
                case 0:
                    f.remove_section(s);
                    model.erase(up(s));
                    break;
                case 1:
                case 2:
                case 3:
                    f.remove_key(s, k);
                    if (model.count(up(s))) model[up(s)].erase(up(k));
                    break;
                default: {
                    std::string v = std::to_string(rng() % 1000);
                    f.set(s, k, v);
                    model[up(s)][up(k)] = v;
                }
            }
            if (step % 40 != 39) continue;
            ProfileFile again = ProfileFile::parse(f.serialize());
            for (const ProfileFile* p : {&f, &again}) {
                for (const char* sec : sections) {
                    auto m = model.find(up(sec));
                    EXPECT_EQ(p->has_section(sec), m != model.end()) << sec;
                    for (const char* key : keys) {
                        std::optional<std::string> want;
                        if (m != model.end() && m->second.count(up(key))) {
                            want = m->second.at(up(key));
                        }
                        auto got = p->get(sec, key);
                        EXPECT_EQ(got ? std::optional<std::string>(*got) : std::nullopt, want)
                            << "run " << run << " step " << step << " " << sec << "." << key;
                    }
                    if (m != model.end()) {
                        EXPECT_EQ(p->keys(sec).size(), m->second.size()) << sec;
                    }
                }
            }
            EXPECT_EQ(f.serialize().substr(0, 8), "; head\r\n");
        }
    }
}

}  // namespace

namespace {

// The name index on its own, with hashes chosen so that names share home slots and their runs
// wrap around the end of the table: every name stays findable after any other one is removed.
TEST(ProfileFileTest, NameIndexKeepsEveryNameFindableAcrossRemovals) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> hashes;  // of the names 0, 1, 2 ... in insertion order
    };
    const Case cases[] = {
        {"one home slot", {3, 3, 3, 3, 3, 3}},
        {"runs that wrap around the end", {7, 7, 15, 15, 0, 6, 7}},
        {"mixed homes", {1, 2, 1, 9, 2, 17, 1, 3, 4, 25, 2}},
        {"enough names to grow", {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 6, 7, 5, 13, 21, 29}},
    };
    for (const Case& c : cases) {
        for (size_t removed = 0; removed < c.hashes.size(); ++removed) {
            w16::NameIndex index;
            for (size_t i = 0; i < c.hashes.size(); ++i) {
                auto same = [&](size_t at) { return at == i; };
                EXPECT_TRUE(index.insert(c.hashes[i], i, same)) << c.name;
                EXPECT_FALSE(index.insert(c.hashes[i], i, same)) << c.name << ": added twice";
            }
            EXPECT_TRUE(index.erase(c.hashes[removed], [&](size_t at) { return at == removed; }));
            EXPECT_FALSE(index.erase(c.hashes[removed], [&](size_t at) { return at == removed; }));
            for (size_t i = 0; i < c.hashes.size(); ++i) {
                size_t found = index.find(c.hashes[i], [&](size_t at) { return at == i; });
                EXPECT_EQ(found, i == removed ? w16::NameIndex::npos : i)
                    << c.name << ": name " << i << " after removing " << removed;
            }
        }
    }
}

// Names are folded eight bytes at a time; at every length and position a letter matches its
// other case and nothing else does, the bytes next to the letters ('@', '[', '`', '{') included.
TEST(ProfileFileTest, NamesOfEveryLengthMatchWithoutRegardToCase) {
    const std::string bytes = "aZ`{@[~0_mQ\x7f";
    for (size_t n = 1; n <= 20; ++n) {
        std::string name = "k";  // a key line never opens with '['
        for (size_t i = 1; i < n; ++i) name += bytes[(i * 5 + n) % bytes.size()];
        std::string upper = name, lower = name;
        for (char& c : upper) c = w16::ascii_upper(c);
        for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
        ProfileFile f = ProfileFile::parse("[S]\r\n" + name + "=v\r\n");
        for (const std::string& asked : {name, upper, lower}) {
            EXPECT_EQ(f.get("s", asked), "v") << n << " " << asked;
            EXPECT_EQ(f.read("s", asked.c_str()), "v") << n << " " << asked;
        }
        // A byte next to the letters is not a letter: '`' is no 'a'... '{' no '['.
        for (size_t i = 0; i < n; ++i) {
            std::string other = name;
            if (other[i] == '`')
                other[i] = '@';
            else if (other[i] == '{')
                other[i] = '[';
            else if (other[i] == '@')
                other[i] = '`';
            else if (other[i] == '[')
                other[i] = '{';
            else
                continue;
            EXPECT_EQ(f.get("S", other), std::nullopt) << n << " " << other;
        }
    }
}

// Removed sections are dropped for good once there are many of them, which moves the sections
// after them: a reader that had just read a section must still get the first one of its name.
TEST(ProfileFileTest, ReadsAfterSectionsMoveFindTheFirstSectionOfAName) {
    std::string file = "[A]\r\n[S]\r\nk=first\r\n[S]\r\nk=second\r\nonly=second\r\n";
    for (int i = 0; i < 17; ++i) file.append("[R").append(std::to_string(i)).append("]\r\n");
    ProfileFile f = ProfileFile::parse(file);
    EXPECT_EQ(f.read("S", "k"), "first");
    f.remove_section("A");
    for (int i = 0; i < 16; ++i) f.remove_section(std::string("R").append(std::to_string(i)));
    EXPECT_EQ(f.read("S", "k"), "first");
    EXPECT_EQ(f.read("S", "only"), std::nullopt);
    EXPECT_EQ(f.read("R16", "k"), std::nullopt);
}

// A name in the file may hold a NUL byte, which no name passed as a zero-terminated string can
// equal: a read compares up to the terminating zero and never past it (the names below are
// allocated to their exact size, so that reading past them is caught under AddressSanitizer).
TEST(ProfileFileTest, ReadsNeverGoPastTheNameAskedFor) {
    ProfileFile f = ProfileFile::parse("[S]\r\nj=0\r\nk\0=1\r\nk=2\r\n"s);
    auto exact = [](const char* text) {
        auto z = std::make_unique<char[]>(std::strlen(text) + 1);
        std::memcpy(z.get(), text, std::strlen(text) + 1);
        return z;
    };
    auto s = exact("S"), j = exact("j"), k = exact("k");
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(f.read(s.get(), j.get()), "0");
        EXPECT_EQ(f.read(s.get(), k.get()), "2");  // the line after "j" is "k\0", not "k"
    }
}

// A reader's guesses (the next key in file order, the sections read last) never give another
// answer than a lookup: reads in file order, out of order, in other spellings, with blanks around
// the names, and between changes that move lines and sections, always match get.
TEST(ProfileFileTest, ReadsInAnyOrderMatchLookups) {
    const std::string lead_at_word_end = "ABCDEFG\x83\x61";  // a lead byte as the 8th byte
    const std::string long_name(150, 'n');                   // longer than a name buffer
    const std::string file =
        "[A]\r\nk0=a0\r\nk1=a1\r\nk0=dup\r\n; note\r\nk2=a2\r\n\r\n"
        "[B]\r\nk0=b0\r\n" +
        lead_at_word_end + "=sj\r\n" + long_name +
        "=long\r\nMemoLeft12=b2\r\n"
        "[a]\r\nk1=second A\r\n"
        "[C]\r\n\r\n";
    std::vector<std::string> sections = {"A", "B", "C", "a", "b", " B ", "D"};
    std::vector<std::string> keys = {"k0",
                                     "k1",
                                     "k2",
                                     "K2",
                                     " k1\t",
                                     "MemoLeft12",
                                     "memoleft12",
                                     long_name,
                                     "k3",
                                     lead_at_word_end,
                                     "abcdefg\x83\x61",
                                     "ABCDEFG\x83\x41"};
    std::mt19937 rng(11);
    for (bool sjis : {true, false}) {
        ProfileFile f = ProfileFile::parse(file, CodePage{sjis});
        for (int step = 0; step < 3000; ++step) {
            const std::string& s = sections[rng() % sections.size()];
            const std::string& k = keys[rng() % keys.size()];
            switch (rng() % 16) {
                case 0:
                    f.set(s, k, std::to_string(step));
                    break;
                case 1:
                    f.remove_key(s, k);
                    break;
                case 2:
                    if (rng() % 8 == 0) f.remove_section(s);
                    break;
                case 3:
                    // A run of reads in file order, as a program loads its settings.
                    for (const std::string& key : keys) {
                        auto want = f.get(s, key);
                        EXPECT_EQ(f.read(s.c_str(), key.c_str()), want) << s << "." << key;
                    }
                    break;
                default: {
                    auto want = f.get(s, k);
                    EXPECT_EQ(f.read(s.c_str(), k.c_str()), want)
                        << "step " << step << " " << s << "." << k;
                }
            }
        }
        // And the file still reads back as itself.
        EXPECT_EQ(ProfileFile::parse(f.serialize(), CodePage{sjis}).serialize(), f.serialize());
    }
}

// Sections are ranges of one table of lines: a key added to or removed from one section moves
// the lines of every later one, and a section's key index is made when it is first looked up.
// Reads and lookups in every section follow the changes, and a copy (made while the original
// held key indexes and guesses of its own) reads and changes on its own after the original is
// gone.
TEST(ProfileFileTest, ManySectionsAndCopiesReadAsAPlainModelSays) {
    constexpr int kSections = 40;
    std::string file = "; lines before any section\r\n";
    std::map<std::string, std::map<std::string, std::string>> model;
    std::vector<std::string> names;
    for (int i = 0; i < kSections + 2; ++i)
        names.push_back(std::string(1, 'S').append(std::to_string(i)));
    auto name = [&](int i) { return names[static_cast<size_t>(i)]; };
    for (int i = 0; i < kSections; ++i) {
        file.append("[").append(name(i)).append("]\r\nk=").append(std::to_string(i));
        file.append("\r\n\r\n");
        model[name(i)]["K"] = std::to_string(i);
    }
    file += "[S7]\r\nk=hidden\r\nonly=hidden\r\n";  // a second S7: never read
    const char* keys[] = {"k", "j", "only"};
    std::mt19937 rng(3);
    auto f = std::make_unique<ProfileFile>(ProfileFile::parse(file));
    for (int step = 0; step < 2000; ++step) {
        const int si = static_cast<int>(rng() % (kSections + 2));
        const std::string s = name(si);
        const std::string k = keys[rng() % std::size(keys)];
        std::string up_k = k;
        for (char& c : up_k) c = w16::ascii_upper(c);
        switch (rng() % 10) {
            case 0:
                if (rng() % 4 == 0) {
                    f->remove_section(s);
                    model.erase(s);
                }
                break;
            case 1:
            case 2:
                f->remove_key(s, k);
                if (model.count(s)) model[s].erase(up_k);
                break;
            case 3: {
                auto copy = std::make_unique<ProfileFile>(*f);
                f = std::move(copy);
                break;
            }
            case 4:
            case 5: {
                const std::string v = std::to_string(step);
                f->set(s, k, v);
                model[s][up_k] = v;
                break;
            }
            default: {
                std::optional<std::string> want;
                if (model.count(s) && model[s].count(up_k)) want = model[s][up_k];
                auto got = f->read(s.c_str(), k.c_str());
                EXPECT_EQ(got ? std::optional<std::string>(*got) : std::nullopt, want)
                    << "step " << step << " " << s << "." << k;
                EXPECT_EQ(f->get(s, k), got);
            }
        }
    }
    ProfileFile again = ProfileFile::parse(f->serialize());
    EXPECT_EQ(again.serialize(), f->serialize());
    EXPECT_TRUE(f->serialize().starts_with("; lines before any section\r\n"));
    for (const auto& [s, ks] : model) {
        EXPECT_EQ(again.keys(s).size(), ks.size()) << s;
        for (const auto& [k, v] : ks) EXPECT_EQ(again.get(s, k), v) << s << "." << k;
    }
}

}  // namespace

// Names of every length read the same, the longest ones too (their length is not kept with their
// line, and they are found from the text at each lookup), with blanks around the parts and
// without any.
TEST(ProfileFileTest, NamesShortAndLongReadTheSame) {
    struct Spelling {
        const char *open, *close, *lead, *eq, *end;
    };
    for (const Spelling& sp :
         {Spelling{"[ ", " ]", " \t", " = ", " "}, Spelling{"[", "]", "", "=", ""}}) {
        for (size_t n : {size_t{1}, size_t{8190}, size_t{8191}, size_t{8192}, size_t{16382},
                         size_t{16383}, size_t{16384}, size_t{40000}}) {
            SCOPED_TRACE(testing::Message() << n << " \"" << sp.eq << "\"");
            const std::string section(n, 's'), key(n, 'k');
            const std::string head = sp.open + section + sp.close + "\r\n";
            auto line = [&](const std::string& k, const std::string& v) {
                return sp.lead + k + sp.eq + v + sp.end + "\r\n";
            };
            ProfileFile f = ProfileFile::parse(head + line(key, "v " + key));
            EXPECT_EQ(f.get(section, key), "v " + key);
            EXPECT_EQ(f.read(section.c_str(), key.c_str()), "v " + key);
            EXPECT_EQ(f.keys(section), std::vector<std::string>{key});
            EXPECT_EQ(f.sections(), std::vector<std::string>{section});
            f.set(section, key, "w");
            EXPECT_EQ(f.read(section.c_str(), key.c_str()), "w");
            EXPECT_EQ(f.serialize(), head + line(key, "w"));
            f.set(section, key + "2", "x");
            EXPECT_EQ(f.get(section, key + "2"), "x");
            EXPECT_EQ(f.get(section, key), "w");
            f.remove_key(section, key);
            EXPECT_EQ(f.get(section, key), std::nullopt);
            EXPECT_EQ(f.get(section, key + "2"), "x");
        }
    }
}
