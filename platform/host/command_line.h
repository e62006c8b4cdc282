// The command line of `w16`, and of a program's own command (`w16` under the name of that
// command, described by the program: host/program_command.h): what to do, with which options.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/session.h"
#include "host/program_command.h"

namespace w16::cli {

// Exit codes of the w16 command.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;    // the session could not start, or a ctl command failed
constexpr int kExitUsage = 2;      // a bad command line
constexpr int kExitNoSession = 3;  // ctl: no session of that name is running
constexpr int kExitTimeout = 4;    // ctl: the session did not answer within --timeout
// How long w16 ctl waits for an answer unless told (--timeout): beyond anything a command takes
// in a session that still answers.
constexpr int kDefaultCtlTimeoutSeconds = 600;

struct Command {
    enum class Kind { help, version, run, ctl, launch, autostart, error };
    Kind kind = Kind::error;
    std::string error;                                // Kind::error: one line
    SessionOptions options;                           // run and launch
    std::vector<std::string> programs;                // run; launch: the one program
    std::string session = "default";                  // ctl and launch: the session's name
    std::vector<std::string> words;                   // ctl: the command and its arguments
    int timeout_seconds = kDefaultCtlTimeoutSeconds;  // ctl: how long to wait for the answer
    bool autostart = false;                           // autostart: on (true) or off
};

// `args` are the arguments after the command's own name.
Command parse(std::span<const std::string> args);
// The command line of a program's own command: the options of `w16 run` (after the program's
// defaults), -h/--help, --version, and --autostart on|off where the program allows it.
Command parse_program(std::span<const std::string> args, const ProgramCommand& program);

// A date YYYY-MM-DD that exists in the calendar.
bool valid_date(std::string_view text);

std::string usage();

// The name the command's lines to the terminal begin with: w16, or the program's own command it
// runs as (vornalis).
void set_command_name(std::string name);
const std::string& command_name();
// One line to standard error: "NAME: text".
void error_line(const std::string& text);

}  // namespace w16::cli
