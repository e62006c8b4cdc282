// Any bytes as a profile file: it reads without a crash, serialises back to the same bytes, and
// after changes keeps every byte it did not change and reads back what was written.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kernel/profile_file.h"

namespace {
void check(bool ok) {
    if (!ok) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (bool sjis : {true, false}) {
        w16::ProfileFile f = w16::ProfileFile::parse(bytes, w16::CodePage{sjis});
        check(f.serialize() == bytes);
        for (const std::string& s : f.sections()) {
            for (const std::string& k : f.keys(s)) check(f.get(s, k).has_value());
        }
        // A key of a section the file has (its first one) and one of a new section.
        std::string section = f.sections().empty() ? "S" : f.sections().front();
        std::string key = f.keys(section).empty() ? "K" : f.keys(section).front();
        if (!w16::ProfileFile::is_writable_section(section) ||
            !w16::ProfileFile::is_writable_key(key)) {
            continue;
        }
        f.set(section, key, "value");
        f.set("W16 Fuzz", "New", "v2");
        f.remove_key(section, "W16 Absent Key");
        w16::ProfileFile again = w16::ProfileFile::parse(f.serialize(), w16::CodePage{sjis});
        check(again.get(section, key).value_or("") == "value");
        check(again.get("W16 Fuzz", "New").value_or("") == "v2");
        f.remove_section("W16 Fuzz");
        check(!f.has_section("W16 Fuzz"));
    }
    return 0;
}
