// The w16 command: runs a session (w16 run), drives a running one (w16 ctl), and, under the name
// of a program's own command (host/program_command.h), starts that program in the running
// session or in a new one.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "host/command_line.h"
#include "host/control_server.h"
#include "host/program_command.h"
#include "host/session_loop.h"

namespace {

using namespace w16;
namespace cli = w16::cli;

using cli::error_line;

// The name the command was started under: "w16" for the command itself (and any name that
// starts so), else the name of a program's own command (a link to w16 named vornalis).
std::string base_name(const char* argv0) {
    std::string s = argv0 ? argv0 : "w16";
    if (auto slash = s.rfind('/'); slash != std::string::npos) s = s.substr(slash + 1);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (s.empty() || s.starts_with("w16")) return "w16";
    return s;
}

int run_ctl(const cli::Command& c) {
    std::vector<std::string> words = c.words;
    std::string file;
    if (words[0] == "screenshot") {
        // An empty name would write nothing and still report success.
        if (words.size() != 2 || words[1].empty()) {
            error_line("usage: w16 ctl screenshot FILE.png");
            return cli::kExitUsage;
        }
        file = words[1];
        words.resize(1);  // the picture comes back here; this side writes the file
    }
    // A command that waits is ended by Ctrl+C or SIGTERM as any command is: their default
    // action, which the session's own signal handling (blocked from the start of main) would
    // otherwise keep from this command.
    sigset_t ending;
    sigemptyset(&ending);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending, s);
    pthread_sigmask(SIG_UNBLOCK, &ending, nullptr);
    std::string err;
    bool not_running = false, timed_out = false;
    auto reply = control::request(c.session, words, &err, &not_running, {},
                                  std::chrono::seconds(c.timeout_seconds), &timed_out);
    if (!reply) {
        error_line(err);
        return not_running ? cli::kExitNoSession
               : timed_out ? cli::kExitTimeout
                           : cli::kExitFailure;
    }
    for (const auto& line : reply->lines) std::printf("%s\n", line.c_str());
    if (!reply->ok) {
        error_line(reply->error);
        return cli::kExitFailure;
    }
    if (!file.empty()) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reply->payload.data(), static_cast<std::streamsize>(reply->payload.size()));
        out.close();
        if (!out) {
            error_line("cannot write " + file);
            return cli::kExitFailure;
        }
    }
    return cli::kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    Signals signals;
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string invoked = base_name(argc > 0 ? argv[0] : nullptr);
    // A program's own command is described by the program (host/program_command.h).
    std::optional<ProgramCommand> program;
    cli::Command c;
    if (invoked == "w16") {
        c = cli::parse(args);
    } else {
        cli::set_command_name(invoked);
        std::string why;
        program = find_program_command(own_share_directory(), invoked, &why);
        if (!program) {
            error_line(why);
            return cli::kExitUsage;
        }
        c = cli::parse_program(args, *program);
    }
    switch (c.kind) {
        case cli::Command::Kind::help:
            std::fputs(program ? program->usage.c_str() : cli::usage().c_str(), stdout);
            return cli::kExitOk;
        case cli::Command::Kind::version:
            std::printf(
                "%s %s\n", invoked.c_str(),
                program && !program->version.empty() ? program->version.c_str() : W16_VERSION);
            return cli::kExitOk;
        case cli::Command::Kind::autostart: {
            std::string why;
            auto done = set_autostart(*program, c.autostart, own_directory() / invoked, &why);
            if (!done) {
                error_line(why);
                return cli::kExitFailure;
            }
            std::printf("%s\n", done->c_str());
            return cli::kExitOk;
        }
        case cli::Command::Kind::error:
            error_line(c.error);
            return cli::kExitUsage;
        case cli::Command::Kind::ctl:
            return run_ctl(c);
        case cli::Command::Kind::launch: {
            std::string err;
            bool not_running = false;
            auto reply = control::request(c.session, {"exec", c.programs[0]}, &err, &not_running);
            if (!reply && not_running) return run_session(c, signals);
            if (!reply) {
                error_line(err);
                return cli::kExitFailure;
            }
            if (!reply->ok) {
                error_line(reply->error);
                return cli::kExitFailure;
            }
            long result =
                reply->lines.empty() ? 0 : std::strtol(reply->lines[0].c_str(), nullptr, 10);
            if (result <= 32) {
                error_line("cannot start " + c.programs[0] + " in session '" + c.session +
                           "' (WinExec error " + std::to_string(result) + ")");
                return cli::kExitFailure;
            }
            return cli::kExitOk;
        }
        case cli::Command::Kind::run:
            return run_session(c, signals);
    }
    return cli::kExitUsage;
}
