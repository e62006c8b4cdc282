// Compiling scripts held in memory, with the platform's headers reachable on disk.
#pragma once

#include <map>
#include <string>

#include "rc.h"

namespace rc_test {

// Names are looked up in the map first, and only absolute paths go on to the disk. A relative name
// missing from the map is thus reported as not found, even if such a file lies in the working
// directory.
class TestFiles : public rc::FileSource {
  public:
    std::map<std::string, std::string> files;
    std::optional<std::string> read(const std::string& path) override {
        // Leading "./" is dropped as often as it occurs, so "././t.rc" finds the entry "t.rc".
        std::string p = path;
        while (p.rfind("./", 0) == 0) p = p.substr(2);
        auto it = files.find(p);
        if (it != files.end()) return it->second;
        if (p.rfind("/", 0) == 0) return disk_.read(p);
        return std::nullopt;
    }

  private:
    rc::DiskFiles disk_;
};

inline rc::Result compile(std::map<std::string, std::string> files,
                          const std::string& script = "t.rc") {
    TestFiles fs;
    fs.files = std::move(files);
    rc::Options options;
    options.include_dirs = {"inc"};
    options.system_dirs = {W16_PLATFORM_INCLUDE};
    return rc::compile(fs, script, options);
}

inline rc::Result compile_script(const std::string& text) {
    return compile({{"t.rc", text}});
}

// Two lower-case digits a byte with single spaces between: bytes 0x0A and 0xFF give "0a ff", no
// bytes give an empty string.
inline std::string hex(const rc::Bytes& b) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (auto c : b) {
        if (!s.empty()) s += ' ';
        s += d[c >> 4];
        s += d[c & 15];
    }
    return s;
}

}  // namespace rc_test
