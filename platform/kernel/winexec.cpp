#include "kernel/winexec.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/session.h"
#include "core/tasks.h"
#include "w16/kernel.h"

extern char** environ;

namespace w16 {

std::vector<std::string> split_dos_command_line(std::string_view line) {
    std::vector<std::string> words;
    size_t i = 0;
    const size_t n = line.size();
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (true) {
        while (i < n && blank(line[i])) ++i;
        if (i >= n) break;
        std::string word;
        bool quoted = false;
        while (i < n && (quoted || !blank(line[i]))) {
            if (line[i] == '\\') {
                size_t count = 0;
                while (i < n && line[i] == '\\') ++count, ++i;
                if (i < n && line[i] == '"') {
                    word.append(count / 2, '\\');
                    if (count % 2 == 1) {
                        word += '"';
                        ++i;
                    }
                    // An even count leaves the quote for the grouping rule below.
                } else {
                    word.append(count, '\\');
                }
                continue;
            }
            if (line[i] == '"') {
                // Inside quotes, "" stands for one literal quote, as the C runtime reads it.
                if (quoted && i + 1 < n && line[i + 1] == '"') {
                    word += '"';
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            word += line[i++];
        }
        words.push_back(std::move(word));
    }
    return words;
}

ExecState::~ExecState() {
    reap_children();
}

void ExecState::reap_children() {
    std::erase_if(children, [](pid_t pid) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        return r == pid || (r < 0 && errno == ECHILD);
    });
}

namespace {

// The text after the first word of the command line, as a task's lpCmdLine sees it.
std::string_view command_tail(std::string_view line) {
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    bool quoted = false;
    while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
        if (line[i] == '"') quoted = !quoted;
        ++i;
    }
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    return line.substr(i);
}

// The module name a program word names: the part after any DOS directory or drive.
std::string_view dos_base_name(std::string_view word) {
    size_t cut = word.find_last_of("\\:");
    return cut == std::string_view::npos ? word : word.substr(cut + 1);
}

// Windows 3.1's WinExec error codes for what the host says about a program it cannot start.
UINT error_code_for(int err) {
    switch (err) {
        case ENOENT:
            return 2;  // file not found
        case ENOTDIR:
            return 3;  // path not found
        case EACCES:
        case EPERM:
            return 5;  // sharing or network-protection error
        case ENOMEM:
            return 8;  // not enough memory to start the program
        case ENOEXEC:
            return 11;  // invalid .EXE file
        default:
            return 0;
    }
}

UINT spawn_host_program(ExecState& state, const std::vector<std::string>& words) {
    const std::string& program = words.front();
    // A program given as a DOS path (C:\..., ..\X.EXE) is not a host program.
    if (program.find('\\') != std::string::npos || (program.size() >= 2 && program[1] == ':')) {
        return 2;
    }
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    if (posix_spawn_file_actions_init(&actions) != 0) return 0;
    if (posix_spawnattr_init(&attr) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return 0;
    }
    // Detached from the session: its own session id, no terminal, standard streams on
    // /dev/null, none of the session's descriptors, default signal handling.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    int err = posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) return error_code_for(err);
    state.children.push_back(pid);
    return kHostProgramStarted;
}

}  // namespace

}  // namespace w16

UINT WinExec(LPCSTR cmd_line, UINT show) {
    w16::Entry entry;
    w16::Session* session = entry ? &entry.session() : nullptr;
    if (!session) return 0;
    w16::ExecState& state = session->exec();
    state.reap_children();
    if (!cmd_line) return 2;
    std::string_view line(cmd_line);
    std::vector<std::string> words = w16::split_dos_command_line(line);
    if (words.empty() || words.front().empty()) return 2;
    if (state.module_starter) {
        std::string name(w16::dos_base_name(words.front()));
        if (!name.empty()) {
            if (name.find('.') == std::string::npos) name += ".EXE";
            if (auto started = state.module_starter(name, w16::command_tail(line), show)) {
                return *started;
            }
        }
    }
    UINT result = w16::spawn_host_program(state, words);
    if (result <= 32) {
        session->log("WinExec: cannot start \"" + words.front() + "\" (error " +
                     std::to_string(result) + ")");
    }
    return result;
}
