/*
 * Reads the description of a program's own command and manages the desktop entry that starts the
 * program at login. find_program_command loads the file below the share directory, has
 * parse_program_command turn its header and usage text into a ProgramCommand, and then records the
 * share directory in it. set_autostart depends on that last step, because it builds the login
 * entry from the desktop entry installed there. A nullopt result comes with a message in `error`
 * when the caller passed one.
 */
#include "host/program_command.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/session.h"
#include "kernel/drive.h"

namespace w16 {

namespace fs = std::filesystem;

namespace {

std::string trim(std::string s) {
    size_t b = s.find_first_not_of(" \t\r");
    size_t e = s.find_last_not_of(" \t\r");
    // Text that is empty or all blanks has no first character to keep, and substr would throw for
    // npos. For " ab ", b is 1 and e is 2, which keeps 2 characters.
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

std::vector<std::string> words(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

void replace_all(std::string& s, const std::string& what, const std::string& with) {
    // The search goes on behind the inserted text, so a replacement that contains `what` is not
    // replaced again. `what` must not be empty, as an empty string is found at every position.
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
        s.replace(at, what.size(), with);
}

// Writes `text` to `path` whole or not at all: a temporary file beside it, renamed over it.
bool write_whole(const fs::path& path, const std::string& text) {
    // += extends the file name itself, where /= would add a path component. Staying in the same
    // directory keeps both names on one file system, which rename needs.
    fs::path tmp = path;
    tmp += ".new";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text;
        // Closing flushes the buffer, so a full disk shows in the stream's state before it is
        // tested.
        out.close();
        if (!out) return false;
    }
    std::error_code ec;
    fs::rename(tmp, path, ec);
    if (ec) fs::remove(tmp, ec);
    return !ec;
}

// A path as a desktop entry's Exec key takes it: quoted when it holds more than plain characters.
std::string exec_argument(const std::string& path) {
    // An empty path does not count as plain and comes out as a pair of quotes, not as nothing.
    bool plain = !path.empty();
    for (char ch : path)
        plain &= (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                 ch == '/' || ch == '.' || ch == '_' || ch == '-' || ch == '+';
    if (plain) return path;
    std::string q = "\"";
    for (char ch : path) {
        if (ch == '"' || ch == '`' || ch == '$' || ch == '\\') q += '\\';
        // A single % starts a field code in an Exec key, so a literal one is doubled: /opt/100% x
        // becomes "/opt/100%% x".
        if (ch == '%') q += '%';
        q += ch;
    }
    return q + "\"";
}

}  // namespace

fs::path own_share_directory() {
    fs::path bin = own_directory();
    // The share directory lies beside the one that holds the command: /usr/bin gives /usr/share.
    // An unknown directory stays empty.
    return bin.empty() ? fs::path() : bin.parent_path() / "share";
}

// The header is "Key: value" lines up to the first blank line, and everything after that is the
// usage text. A repeated key takes its last value.
std::optional<ProgramCommand> parse_program_command(const std::string& name,
                                                    const std::string& text, std::string* error) {
    ProgramCommand c;
    c.name = name;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    // Captures `number` by reference, so the message names the line last read. For the checks
    // after the loop, that is where the header ended.
    auto fail = [&](const std::string& why) -> std::optional<ProgramCommand> {
        if (error)
            *error =
                "the description of '" + name + "', line " + std::to_string(number) + ": " + why;
        return std::nullopt;
    };
    bool body = false;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (trim(line).empty()) {
            body = true;
            break;
        }
        // Only a '#' in the first column makes a comment; an indented one is read as part of a
        // key.
        if (line[0] == '#') continue;
        // The first colon splits the line, so a value may contain colons itself.
        auto colon = line.find(':');
        if (colon == std::string::npos) return fail("not 'Key: value'");
        std::string key = trim(line.substr(0, colon)), value = trim(line.substr(colon + 1));
        if (key == "Module") {
            c.module = value;
        } else if (key == "Version") {
            c.version = value;
        } else if (key == "Desktop") {
            if (value.find('/') != std::string::npos) return fail("Desktop names a file, no path");
            c.desktop_entry = value;
        } else if (key == "Autostart") {
            if (value != "yes" && value != "no") return fail("Autostart takes yes or no");
            c.autostart = value == "yes";
        } else if (key == "Defaults") {
            c.defaults = words(value);
        } else {
            return fail("unknown key '" + key + "'");
        }
    }
    if (c.module.empty()) return fail("no Module");
    if (c.autostart && c.desktop_entry.empty()) return fail("Autostart needs a Desktop entry");
    if (body) {
        std::ostringstream rest;
        // getline has already taken the blank line, so this copies the text from the next line on,
        // unchanged.
        rest << in.rdbuf();
        c.usage = rest.str();
    }
    // Covers a missing body as well as an empty one.
    if (c.usage.empty()) c.usage = "usage: " + name + " [OPTIONS]\n";
    replace_all(c.usage, "{drive_c}", default_drive_root().string());
    return c;
}

std::optional<ProgramCommand> find_program_command(const fs::path& share, const std::string& name,
                                                   std::string* error) {
    fs::path file = share / "w16" / "commands" / (name + ".command");
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        if (error)
            *error = "'" + name + "' is no command of this installation (no " + file.string() + ")";
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    auto c = parse_program_command(name, text.str(), error);
    // The parser sees only the text, so the directory is added here for set_autostart.
    if (c) c->share = share;
    return c;
}

fs::path autostart_entry_path(const ProgramCommand& command) {
    fs::path config;
    // A relative value is ignored, since the result would depend on the current directory.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
        config = xdg;
    } else {
        const char* home = std::getenv("HOME");
        // Without a usable HOME the entry goes below /tmp/.config.
        config = fs::path(home && *home ? home : "/tmp") / ".config";
    }
    return config / "autostart" / (command.name + ".desktop");
}

std::optional<std::string> set_autostart(const ProgramCommand& command, bool on,
                                         const fs::path& command_path, std::string* error) {
    fs::path entry = autostart_entry_path(command);
    std::error_code ec;
    if (!on) {
        // remove returns false both when it fails and when there was no file; only `ec` tells the
        // two apart. A missing entry counts as success, so switching autostart off twice is no
        // error.
        if (!fs::remove(entry, ec)) {
            if (ec) {
                if (error) *error = "cannot remove " + entry.string() + ": " + ec.message();
                return std::nullopt;
            }
            return "no autostart entry to remove (" + entry.string() + ")";
        }
        return "removed " + entry.string() + ": " + command.name + " no longer starts at login";
    }
    fs::path source = command.share / "applications" / command.desktop_entry;
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        if (error) *error = "no desktop entry " + source.string() + " to start from";
        return std::nullopt;
    }
    // The program's own entry, started by the absolute path of this command, so that it works
    // wherever the command is (a build tree as well as an install) and whatever PATH holds.
    std::string out;
    bool exec = false;
    for (std::string line; std::getline(in, line);) {
        // Each such line is replaced whole, with its arguments. TryExec= is kept, because the
        // match is at the start of the line.
        if (line.starts_with("Exec=")) {
            line = "Exec=" + exec_argument(command_path.string());
            exec = true;
        }
        out += line + "\n";
    }
    if (!exec) {
        if (error) *error = source.string() + " has no Exec line";
        return std::nullopt;
    }
    // Directories that already exist make this return false without an error, so `ec` is tested
    // and not the result.
    fs::create_directories(entry.parent_path(), ec);
    if (ec || !write_whole(entry, out)) {
        if (error) *error = "cannot write " + entry.string();
        return std::nullopt;
    }
    return "wrote " + entry.string() + ": " + command.name + " starts when you log in";
}

}  // namespace w16
