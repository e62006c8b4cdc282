// What GDI reads from WIN.INI (the desktop wallpaper, the colour scheme) and the one place where it
// maps a DOS path of the C: drive to the host.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace w16 {

class Session;

// A value of WIN.INI (through GetProfileString), or `def` when the key is missing.
std::string win_ini_string(Session& session, std::string_view section, std::string_view key,
                           std::string_view def);

// The host file of a DOS path; a name without a directory lives in C:\WINDOWS. Empty when the
// path is on another drive or the file does not exist.
std::filesystem::path dos_to_host(Session& session, std::string_view dos_path);

}  // namespace w16
