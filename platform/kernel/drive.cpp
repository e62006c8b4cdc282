/*
 * Maps DOS paths on the single drive C: to paths under a host directory, and answers the Windows
 * directory calls and OpenFile from that mapping. A path is first reduced to a list of components
 * without touching the disk. host_path then walks that list down from the drive root, matching
 * each name without regard to case. Before the walk, ensure_drive makes the standard directories,
 * with its progress kept in KernelState under drive_mutex. OpenFile builds full DOS names first
 * and hands them to host_path one by one.
 */
#include "kernel/drive.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

#include "kernel/state.h"
#include "kernel/text.h"
#include "core/session.h"
#include "core/tasks.h"
#include "windows.h"

namespace fs = std::filesystem;

namespace w16 {

namespace {

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

// Splits the part of a DOS path after the drive into its components.
void push_components(std::string_view s, std::vector<std::string>& parts) {
    // Runs of separators count as one, and `parts` may already hold the components of a base
    // directory, which ".." can remove. With `parts` holding WINDOWS, "..\A\\.\B" leaves A, B.
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && is_separator(s[i])) ++i;
        size_t b = i;
        while (i < s.size() && !is_separator(s[i])) ++i;
        std::string_view c = s.substr(b, i - b);
        if (c.empty() || c == ".") continue;
        if (c == "..") {
            if (!parts.empty()) parts.pop_back();  // at the root, ".." stays at the root
            continue;
        }
        parts.emplace_back(c);
    }
}

// A name's DOS components, or nullopt.
std::optional<std::vector<std::string>> components(std::string_view path, std::string_view base) {
    // An embedded NUL would cut the name short once it reached a host call as a C string.
    if (path.empty() || path.find('\0') != std::string_view::npos) return std::nullopt;
    std::vector<std::string> parts;
    if (path.size() >= 2 && path[1] == ':') {
        if (ascii_upper(path[0]) != 'C') return std::nullopt;
        path.remove_prefix(2);
        // "C:NAME" is relative to the drive's current directory, its root here.
        if (path.empty() || !is_separator(path[0])) {
            push_components(path, parts);
            return parts;
        }
    } else if (!is_separator(path[0])) {
        // The base goes through the same parser. The recursion ends because "C:\" names its drive
        // and so needs no base of its own.
        auto b = components(base, "C:\\");
        if (!b) return std::nullopt;
        parts = std::move(*b);
    }
    if (path.find(':') != std::string_view::npos) return std::nullopt;
    push_components(path, parts);
    return parts;
}

}  // namespace

fs::path drive_root(const Session& session) {
    const fs::path& given = session.options().root;
    // A relative root is resolved against the process's current directory at each call, since the
    // result is not kept.
    if (!given.empty()) return fs::absolute(given).lexically_normal();
    return default_drive_root();
}

fs::path default_drive_root() {
    fs::path data;
    // A relative XDG_DATA_HOME is ignored, as the XDG convention asks, and the home directory is
    // used instead.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
        data = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            // Without HOME the user database is asked, and /tmp is the last resort, so there is
            // always a root to return.
            if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) home = pw->pw_dir;
        }
        data = fs::path(home ? home : "/tmp") / ".local" / "share";
    }
    return data / "w16" / "drive_c";
}

std::optional<std::string> dos_full_path(std::string_view dos_path, std::string_view base) {
    auto parts = components(dos_path, base);
    if (!parts) return std::nullopt;
    std::string out = "C:\\";
    // The separator goes only between components: no parts give "C:\", while WINDOWS and MEMO.INI
    // give "C:\WINDOWS\MEMO.INI". Letter case is kept as given.
    for (size_t i = 0; i < parts->size(); ++i) {
        if (i) out += '\\';
        out += (*parts)[i];
    }
    return out;
}

std::optional<fs::path> find_nocase(const fs::path& dir, std::string_view name) {
    std::error_code ec;
    fs::path exact = dir / std::string(name);
    // symlink_status does not follow links, so a link whose target is missing still counts as an
    // existing name.
    if (fs::symlink_status(exact, ec).type() != fs::file_type::not_found && !ec) return exact;
    CodePage cp = CodePage::current();
    // An unreadable directory ends the scan and reads as no match. When several entries differ
    // only in case, the host's listing order decides which one is returned.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (equal_nocase(entry, name, cp)) return it->path();
    }
    return std::nullopt;
}

namespace {

// Creates the root, \WINDOWS and \WINDOWS\SYSTEM once; tells the log once when it can't.
void ensure_drive(KernelState& k) {
    Session& session = k.session;
    std::lock_guard lock(k.drive_mutex);
    if (k.drive_ready) return;
    fs::path root = drive_root(session);
    std::error_code ec;
    fs::create_directories(root, ec);
    fs::path dir = root;
    for (std::string_view name : {"WINDOWS", "SYSTEM"}) {
        // Stopping here leaves `dir` at the directory that failed, which is the one the log line
        // names.
        if (ec) break;
        // An existing "windows" or "Windows" is reused, so no second directory differing only in
        // case appears beside it.
        auto found = find_nocase(dir, name);
        dir = found ? *found : dir / std::string(name);
        if (!found) fs::create_directory(dir, ec);
    }
    if (ec) {
        if (!k.drive_error_logged) {
            session.log("drive C: cannot prepare " + dir.string() + ": " + ec.message());
            k.drive_error_logged = true;
        }
        return;
    }
    // Set only on success, so after a failure the next call tries again, though the log is told
    // just once.
    k.drive_ready = true;
}

}  // namespace

std::optional<fs::path> host_path(Session& session, std::string_view dos_path) {
    return host_path(session.kernel(), dos_path);
}

std::optional<fs::path> host_path(KernelState& kernel, std::string_view dos_path) {
    auto parts = components(dos_path, "C:\\");
    if (!parts) return std::nullopt;
    ensure_drive(kernel);
    fs::path p = drive_root(kernel.session);
    // Once one component is missing, nothing below it can exist, so the rest is appended without
    // lookups. If the host has "Windows" but no "new", "C:\WINDOWS\new\A.TXT" becomes
    // Windows/new/A.TXT under the root. A returned path therefore does not mean that the file
    // exists.
    bool exists = true;
    for (const std::string& c : *parts) {
        if (exists) {
            if (auto found = find_nocase(p, c)) {
                p = *found;
                continue;
            }
            exists = false;
        }
        p /= c;
    }
    return p;
}

}  // namespace w16

using namespace w16;

UINT GetWindowsDirectory(LPSTR lpBuffer, UINT uSize) {
    Entry entry;
    // The directory is prepared before its name is handed out; without a session the name is still
    // returned.
    if (Session* s = entry ? &entry.session() : nullptr) ensure_drive(s->kernel());
    // The length leaves out the terminator: "C:\WINDOWS" has 10 characters, so a buffer of 10 gets
    // nothing and the result 11, while one of 11 is filled and the result is 10.
    const UINT len = static_cast<UINT>(kWindowsDirectory.size());
    // A buffer too short gets nothing; the result is then the size the path needs.
    if (!lpBuffer || uSize <= len) return len + 1;
    std::memcpy(lpBuffer, kWindowsDirectory.data(), len);
    lpBuffer[len] = '\0';
    return len;
}

UINT GetSystemDirectory(LPSTR lpBuffer, UINT uSize) {
    Entry entry;
    if (Session* s = entry ? &entry.session() : nullptr) ensure_drive(s->kernel());
    const UINT len = static_cast<UINT>(kSystemDirectory.size());
    if (!lpBuffer || uSize <= len) return len + 1;
    std::memcpy(lpBuffer, kSystemDirectory.data(), len);
    lpBuffer[len] = '\0';
    return len;
}

namespace {

// The DOS error codes OpenFile reports in nErrCode.
constexpr UINT kFileNotFound = 2;
constexpr UINT kPathNotFound = 3;
constexpr UINT kAccessDenied = 5;
constexpr UINT kInvalidFunction = 1;

HFILE open_file_failed(LPOFSTRUCT of, UINT code) {
    if (of) of->nErrCode = code;
    return HFILE_ERROR;
}

}  // namespace

HFILE OpenFile(LPCSTR lpFileName, LPOFSTRUCT lpReOpenBuff, UINT wStyle) {
    if (!lpReOpenBuff) return HFILE_ERROR;
    // Clearing the structure also leaves nErrCode at 0 for the calls that succeed.
    std::memset(lpReOpenBuff, 0, sizeof(OFSTRUCT));
    lpReOpenBuff->cBytes = sizeof(OFSTRUCT);
    lpReOpenBuff->fFixedDisk = 1;
    Entry entry;
    Session* s = entry ? &entry.session() : nullptr;
    if (!s || !lpFileName) return open_file_failed(lpReOpenBuff, kFileNotFound);
    std::string_view name = lpFileName;
    CodePage cp = CodePage::of(*s);

    // A bare file name is searched for as Windows does: the current directory (the root here),
    // then the Windows directory, then the system directory.
    std::vector<std::string> candidates;
    bool bare = name.find_first_of("\\/:") == std::string_view::npos;
    for (std::string_view base : {std::string_view("C:\\"), kWindowsDirectory, kSystemDirectory}) {
        auto full = dos_full_path(name, base);
        if (!full) return open_file_failed(lpReOpenBuff, kPathNotFound);
        // The upper-case form is what the program sees in szPathName; host_path still finds files
        // spelled otherwise because its lookup ignores case.
        candidates.push_back(fold_upper(*full, cp));
        if (!bare) break;
    }
    auto fill_path = [&](const std::string& full) {
        size_t n = std::min(full.size(), sizeof(lpReOpenBuff->szPathName) - 1);
        std::memcpy(lpReOpenBuff->szPathName, full.data(), n);
        lpReOpenBuff->szPathName[n] = '\0';
    };
    // Filled before the length check, so even a path that is too long leaves its truncated,
    // terminated start in the buffer.
    fill_path(candidates.front());
    if (candidates.front().size() >= sizeof(lpReOpenBuff->szPathName)) {
        return open_file_failed(lpReOpenBuff, kPathNotFound);
    }
    // Parsing alone reports the first candidate and never looks at the disk. It is tested before
    // OF_EXIST, so it wins when both are set.
    if (wStyle & OF_PARSE) return 0;
    if (!(wStyle & OF_EXIST)) {
        // Only existence tests are offered; opening files for reading or writing is not.
        return open_file_failed(lpReOpenBuff, kInvalidFunction);
    }
    // Holds the most telling failure so far: a bare name refused in one directory and absent from
    // the later ones still reports access denied.
    UINT error = kFileNotFound;
    for (const std::string& full : candidates) {
        auto host = host_path(*s, full);
        if (!host) continue;
        struct stat st {};
        if (::stat(host->c_str(), &st) != 0) {
            // For a name given with a path, a missing parent directory turns "file not found" into
            // "path not found".
            if (!bare && errno == ENOENT && ::stat(host->parent_path().c_str(), &st) != 0) {
                error = kPathNotFound;
            }
            continue;
        }
        if (S_ISDIR(st.st_mode) || ::access(host->c_str(), R_OK) != 0) {
            error = kAccessDenied;
            continue;
        }
        // Replaces the first candidate with the one that matched, so the program learns which
        // directory held the file.
        fill_path(full);
        // OF_EXIST opens and closes the file again; the result is the handle it had.
        return 5;
    }
    return open_file_failed(lpReOpenBuff, error);
}
