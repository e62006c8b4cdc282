// A small reader of WIN.INI, used until the kernel's profile functions are there to call.
#include "gdi/win_ini.h"

#include <algorithm>
#include <fstream>
#include <vector>

#include "session/session.h"

namespace w16 {

namespace {

bool iequal(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

// The entry of `dir` named `name` without regard to case, as DOS names are matched.
std::filesystem::path find_entry(const std::filesystem::path& dir, std::string_view name) {
    std::error_code ec;
    if (std::filesystem::exists(dir / std::string(name), ec)) return dir / std::string(name);
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        if (iequal(e.path().filename().string(), name)) return e.path();
    }
    return {};
}

std::filesystem::path walk(std::filesystem::path at, const std::vector<std::string>& parts) {
    for (const std::string& p : parts) {
        at = find_entry(at, p);
        if (at.empty()) return {};
    }
    return at;
}

std::vector<std::string> split_dos(std::string_view path) {
    std::vector<std::string> parts;
    std::string cur;
    for (char ch : path) {
        if (ch == '\\' || ch == '/') {
            if (!cur.empty()) parts.push_back(std::move(cur));
            cur.clear();
        } else {
            cur += ch;
        }
    }
    if (!cur.empty()) parts.push_back(std::move(cur));
    // "." stays, ".." goes up but never above the drive's root, as in DOS.
    std::vector<std::string> out;
    for (std::string& p : parts) {
        if (p == ".") continue;
        if (p == "..") {
            if (!out.empty()) out.pop_back();
            continue;
        }
        out.push_back(std::move(p));
    }
    return out;
}

}  // namespace

std::filesystem::path dos_to_host(Session& session, std::string_view dos_path) {
    const std::filesystem::path& root = session.options().root;
    dos_path = trim(dos_path);
    if (root.empty() || dos_path.empty()) return {};
    bool absolute = false;
    if (dos_path.size() >= 2 && dos_path[1] == ':') {
        if (std::tolower(static_cast<unsigned char>(dos_path[0])) != 'c') return {};
        dos_path.remove_prefix(2);
        absolute = true;
    }
    if (!dos_path.empty() && (dos_path[0] == '\\' || dos_path[0] == '/')) absolute = true;
    std::vector<std::string> parts = split_dos(dos_path);
    if (!absolute) parts.insert(parts.begin(), "WINDOWS");
    return walk(root, parts);
}

std::string win_ini_string(Session& session, std::string_view section, std::string_view key,
                           std::string_view def) {
    std::filesystem::path file = dos_to_host(session, "C:\\WINDOWS\\WIN.INI");
    if (file.empty()) return std::string(def);
    std::ifstream in(file, std::ios::binary);
    std::string line;
    bool in_section = false;
    while (std::getline(in, line)) {
        std::string_view l = trim(line);
        if (l.empty() || l[0] == ';') continue;
        if (l[0] == '[') {
            size_t end = l.find(']');
            in_section =
                end != std::string_view::npos && iequal(trim(l.substr(1, end - 1)), section);
            continue;
        }
        if (!in_section) continue;
        size_t eq = l.find('=');
        if (eq == std::string_view::npos || !iequal(trim(l.substr(0, eq)), key)) continue;
        std::string_view v = trim(l.substr(eq + 1));
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
            v = v.substr(1, v.size() - 2);
        }
        return std::string(v);
    }
    return std::string(def);
}

}  // namespace w16
