// The session's C: drive: a host directory holding \WINDOWS and \WINDOWS\SYSTEM, reached with DOS
// paths. DOS names match without regard to case, so each component of a path is looked up that
// way in the host directory; a component that does not exist yet keeps the spelling it was given.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace w16 {

class Session;
struct KernelState;

inline constexpr std::string_view kWindowsDirectory = "C:\\WINDOWS";
inline constexpr std::string_view kSystemDirectory = "C:\\WINDOWS\\SYSTEM";

// The host directory of the C: drive: SessionOptions::root, or when that is empty
// $XDG_DATA_HOME/w16/drive_c ($HOME/.local/share when XDG_DATA_HOME is unset).
std::filesystem::path drive_root(const Session& session);
// The C: drive of a session given no root.
std::filesystem::path default_drive_root();

// The full DOS form of a path ("C:\WINDOWS\MEMO.INI"): drive C: only, '/' and '\' both separate,
// "." is dropped and ".." goes up but never above the root, as DOS does. A path without a drive
// or a leading separator is taken relative to `base` (itself a full path). nullopt when the path
// names another drive, is empty, or holds a byte no DOS name may hold.
std::optional<std::string> dos_full_path(std::string_view dos_path, std::string_view base = "C:\\");

// The host path of a DOS path (relative paths are relative to C:\). Creates the drive's
// directories on first use. nullopt for a path that can't be mapped.
std::optional<std::filesystem::path> host_path(Session& session, std::string_view dos_path);
// The same for the kernel's own use, also while the session is ending.
std::optional<std::filesystem::path> host_path(KernelState& kernel, std::string_view dos_path);

// Finds `name` in the host directory `dir` without regard to case (an exact match first);
// nullopt when there is none.
std::optional<std::filesystem::path> find_nocase(const std::filesystem::path& dir,
                                                 std::string_view name);

}  // namespace w16
