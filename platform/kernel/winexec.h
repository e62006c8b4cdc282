// WinExec: how a command line becomes a running program. A module of the session is started as a
// task by the session core; anything else is a host program found on PATH, started without a
// shell, detached from the session's standard streams.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "w16/types.h"

namespace w16 {

class Session;

// Splits a command line the way the DOS C runtime builds argv: blanks and tabs separate words;
// double quotes group blanks into a word and are removed; a backslash is literal except before a
// quote, where 2n backslashes and a quote give n backslashes (the quote groups) and 2n+1 give n
// backslashes and a literal quote. No other character means anything.
std::vector<std::string> split_dos_command_line(std::string_view line);

// The module part of WinExec. Given the DOS file name that the first word of the command line
// names (its directory dropped, ".EXE" added when it has no extension: "TELMIRA.EXE",
// "telmira.exe"; matched without regard to case), the rest of the line after it, and the show
// command, a starter returns nullopt when the session has no such module, else WinExec's result (an
// instance handle above 32, or a Windows error code).
using ModuleStarter =
    std::function<std::optional<UINT>(std::string_view name, std::string_view tail, UINT show)>;

struct ExecState {
    explicit ExecState(Session& session) : session(session) {}
    ~ExecState();
    ExecState(const ExecState&) = delete;
    ExecState& operator=(const ExecState&) = delete;

    // The session core installs its module starter here; without one only host programs start.
    void set_module_starter(ModuleStarter starter) { module_starter = std::move(starter); }

    // Host processes started and not yet seen to end; reaped without waiting on every WinExec
    // and when the session ends, so none is left a zombie for long.
    void reap_children();

    Session& session;
    ModuleStarter module_starter;
    std::vector<pid_t> children;
};

// The value WinExec returns for a host program: Windows gives an instance handle, which a host
// process does not have, so it is a fixed value above 32 that names no instance.
inline constexpr UINT kHostProgramStarted = 33;

}  // namespace w16
