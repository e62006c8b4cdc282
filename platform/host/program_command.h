// A program's own command: the w16 command under the program's command name (bin/vornalis, a
// link to w16), with a description that the program's own folder provides and the build puts
// in share/w16/commands/NAME.command beside the other shared files:
//
//     Module: VORNALIS              the module the command starts (required)
//     Version: 1.60E                the program's version (else the platform's)
//     Desktop: vornalis.desktop     its desktop entry in share/applications
//     Autostart: yes                --autostart on|off applies (needs Desktop)
//     Defaults: --screen 800x600    options taken before the command line's own
//
//     usage: vornalis [OPTIONS]     after the first blank line: the text --help prints;
//     ...                           {drive_c} in it stands for the default drive C:
//
// Lines starting with '#' before the blank line are comments.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace w16 {

struct ProgramCommand {
    std::string name;     // the command's name: "vornalis"
    std::string module;   // the module it starts: "VORNALIS"
    std::string version;  // the program's own; empty: none given
    std::string usage;    // what --help prints, {drive_c} already filled in
    std::vector<std::string> defaults;
    std::string desktop_entry;  // file name in share/applications; empty: none
    bool autostart = false;
    std::filesystem::path share;  // the share directory the description came from
};

// The share directory of the running w16 command: ../share beside its bin/.
std::filesystem::path own_share_directory();

// The description of command `name` in `share` (share/w16/commands/NAME.command). nullopt, with
// `error` set to one line, when there is none or it is malformed.
std::optional<ProgramCommand> find_program_command(const std::filesystem::path& share,
                                                   const std::string& name, std::string* error);

// Parses the text of a description (tests, and find_program_command).
std::optional<ProgramCommand> parse_program_command(const std::string& name,
                                                    const std::string& text, std::string* error);

// The XDG autostart entry of the command: $XDG_CONFIG_HOME/autostart/NAME.desktop
// (~/.config when XDG_CONFIG_HOME is unset).
std::filesystem::path autostart_entry_path(const ProgramCommand& command);

// Adds (on) or removes (off) the autostart entry: the program's desktop entry with Exec set to
// `command_path`, the absolute path of the command. A line saying what was done; nullopt with
// `error` when it could not be done.
std::optional<std::string> set_autostart(const ProgramCommand& command, bool on,
                                         const std::filesystem::path& command_path,
                                         std::string* error);

}  // namespace w16
