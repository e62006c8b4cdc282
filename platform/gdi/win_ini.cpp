// WIN.INI through the kernel's profile functions, DOS paths through its drive mapping.
#include "gdi/win_ini.h"

#include <vector>

#include "kernel/drive.h"
#include "core/session.h"
#include "w16/kernel.h"

namespace w16 {

std::filesystem::path dos_to_host(Session& session, std::string_view dos_path) {
    while (!dos_path.empty() && (dos_path.front() == ' ' || dos_path.front() == '\t')) {
        dos_path.remove_prefix(1);
    }
    std::optional<std::string> full = dos_full_path(dos_path, kWindowsDirectory);
    if (!full) return {};
    std::optional<std::filesystem::path> host = host_path(session, *full);
    std::error_code ec;
    // The error_code overload reports a failed lookup as false instead of throwing, and a
    // directory gives the same empty path as a missing file.
    if (!host || !std::filesystem::is_regular_file(*host, ec)) return {};
    return *host;
}

std::string win_ini_string(Session& session, std::string_view section, std::string_view key,
                           std::string_view def) {
    SessionBinding bind(session);
    // A value longer than 259 characters is cut: the last of the 260 bytes is kept for the
    // terminator set below.
    std::vector<char> buf(260);
    // A string_view need not end in a zero, so these copies supply the C strings the profile call
    // takes.
    std::string s(section), k(key), d(def);
    GetProfileString(s.c_str(), k.c_str(), d.c_str(), buf.data(), static_cast<INT>(buf.size()));
    buf.back() = '\0';
    return std::string(buf.data());
}

}  // namespace w16
