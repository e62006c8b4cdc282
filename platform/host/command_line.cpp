/*
 * Turns the words after a command's name into a Command value that says what to do; no session is
 * started or contacted here. parse handles the w16 forms and parse_program a program's own
 * command, and both hand session options to parse_session_options, so the two accept the same
 * options within the same limits. A bad command line comes back as a Command of kind error with
 * one line of text, so callers must look at kind before they use the other fields. The name that
 * error_line prints is one string shared by the whole process.
 */
#include "host/command_line.h"

#include <charconv>
#include <cstdio>
#include <optional>

#include "host/control_server.h"

namespace w16::cli {

namespace {

// from_chars skips no blanks and takes no plus sign, and the end test refuses trailing characters,
// so "12" gives 12 while "12a", " 12" and an empty string give nothing. A minus sign is accepted,
// so callers check the lower bound themselves.
std::optional<int> number(std::string_view s) {
    int v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// Starts from a fresh Command, so options parsed before the mistake do not reach the caller.
Command error(std::string why) {
    Command c;
    c.kind = Command::Kind::error;
    c.error = std::move(why);
    return c;
}

// The texts of the --screen and --scale errors spell these limits out as digits, so a change here
// has to be made there too.
constexpr int kMaxScreen = 4096;
constexpr int kMaxScale = 8;

std::string& the_command_name() {
    static std::string name = "w16";
    return name;
}

}  // namespace

void set_command_name(std::string name) {
    the_command_name() = std::move(name);
}

const std::string& command_name() {
    return the_command_name();
}

void error_line(const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", command_name().c_str(), text.c_str());
}

bool valid_date(std::string_view t) {
    // The length test comes first, so the fixed positions read after it exist: "2024-02-29" is cut
    // into "2024", "02" and "29". The month is then known to be 1 to 12 before it indexes kDays.
    if (t.size() != 10 || t[4] != '-' || t[7] != '-') return false;
    auto y = number(t.substr(0, 4)), m = number(t.substr(5, 2)), d = number(t.substr(8, 2));
    if (!y || !m || !d || *y < 1980 || *y > 2099 || *m < 1 || *m > 12 || *d < 1) return false;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2024 is a leap year, so February has 28 + 1 days and 2024-02-29 passes; 2023-02-29 fails
    // because 29 is more than 28. The year 2000 counts through its division by 400.
    bool leap = (*y % 4 == 0 && *y % 100 != 0) || *y % 400 == 0;
    int days = kDays[*m - 1] + (*m == 2 && leap ? 1 : 0);
    return *d <= days;
}

std::string usage() {
    return "usage: w16 run [--headless | --window] [--screen WxH] [--scale N] [--root DIR] "
           "[--session NAME]\n"
           "               [--clock virtual] [--date YYYY-MM-DD] [PROGRAM...]\n"
           "       w16 ctl [--session NAME] [--timeout SECONDS] COMMAND [ARGS...]\n"
           "       w16 --help | --version\n"
           "\n"
           "run starts a session (one Windows desktop) running the named programs: module names\n"
           "found beside the w16 command (VORNALIS, TELMIRA.EXE) or paths of module files.\n"
           "  --headless        show no window (also when no display is set; a display that\n"
           "                    is set and does not answer is an error)\n"
           "                    Unless told otherwise, on an X display the session's screen\n"
           "                    is the real desktop: memos on its wallpaper, dialogs as its\n"
           "                    windows\n"
           "  --window          a Windows desktop in a window of its own\n"
           "  --screen WxH      screen size in pixels (default 1024x768; implies --window)\n"
           "  --scale N         draw each pixel N x N in the window (default 1)\n"
           "  --root DIR        host directory of drive C: (default under $XDG_DATA_HOME)\n"
           "  --session NAME    the session's name for w16 ctl (default: default)\n"
           "  --clock virtual   time moves only when told (w16 ctl advance)\n"
           "  --date DATE       the session's date, YYYY-MM-DD\n"
           "SIGINT (Ctrl+C), SIGTERM, SIGHUP and closing the window end the session as Windows\n"
           "ends: every program is asked, and may save.\n"
           "\n"
           "ctl drives a running session; each command returns when the session is idle again:\n"
           "  windows                        one tab-separated line per window\n"
           "  exec CMDLINE                   WinExec; prints its result\n"
           "  move X Y | down X Y | up X Y   the left button (down/up) or the pointer (move)\n"
           "  click X Y [--right] [--double] [--shift]\n"
           "  key NAME [--shift] [--ctrl] [--alt]   X keysym names: Return, Escape, F1, a ...\n"
           "  type TEXT                      UTF-8 text, typed into the focus window\n"
           "  send WINDOW|desktop MSG WPARAM LPARAM   integers, decimal or 0x hex; prints the\n"
           "                                 result, or modal when the window opened a box or a\n"
           "                                 menu before answering (answer it with key, click)\n"
           "  date YYYY-MM-DD | advance MS   set the date; move the virtual clock\n"
           "  monitors [WxH+X+Y...]          the monitors; with arguments, sets them (the\n"
           "                                 first the primary one, at +0+0)\n"
           "  screenshot FILE.png | idle | end\n"
           "  (down, up and move also take --shift; down and up take --right)\n"
           "\n"
           "A program's own command (w16 under the name its program gives it; see its --help)\n"
           "starts the program in the running session of that name (--session NAME, default:\n"
           "default), or in a new one with the options of run.\n"
           "ctl waits --timeout SECONDS for the answer (default 600); Ctrl+C and SIGTERM end it.\n"
           "Exit codes: 0 done, 1 failed, 2 bad command line, 3 no such session running,\n"
           "4 (ctl) no answer within the timeout.\n";
}

namespace {

// The options of a new session, from args[i] on, up to the first word that is no option (or
// past "--"); false, with `c` made an error, on a bad one.
bool parse_session_options(std::span<const std::string> args, size_t& i, Command& c) {
    auto bad = [&](std::string why) {
        c = error(std::move(why));
        return false;
    };
    for (; i < args.size(); ++i) {
        std::string_view a = args[i];
        if (a == "--") {
            ++i;
            break;
        }
        // A word without two leading dashes ends the options and stays at index i for the caller.
        // A single dash is not enough, so "-h" ends them as well.
        if (!a.starts_with("--")) break;
        // Help wins at once and the rest stays unread. The result is still true, so a caller that
        // treats help apart has to test c.kind.
        if (a == "--help") {
            c.kind = Command::Kind::help;
            return true;
        }
        if (a == "--headless") {
            c.options.headless = true;
            continue;
        }
        if (a == "--window") {
            c.options.window = true;
            continue;
        }
        std::string name(a), value;
        // Both spellings end up as a name and a value: "--scale=2" splits at its first '=', while
        // "--scale" "2" takes the next word. A value may therefore contain '=' itself.
        if (auto eq = a.find('='); eq != std::string_view::npos) {
            name = std::string(a.substr(0, eq));
            value = std::string(a.substr(eq + 1));
        } else {
            // Only the spaced spelling needs this list, to know whether to consume another word.
            // An option that takes a value must be added both here and in the chain below; left
            // out here, it would work only with '='.
            static constexpr std::string_view kWithValue[] = {"--screen",  "--scale", "--root",
                                                              "--session", "--clock", "--date"};
            bool takes = false;
            for (auto k : kWithValue) takes |= a == k;
            if (!takes) return bad("unknown option '" + name + "'");
            if (i + 1 >= args.size()) return bad(name + " needs a value");
            value = args[++i];
        }
        if (name == "--screen") {
            // "800x600" splits at index 3 into 800 and 600. A missing 'x' leaves both empty, and a
            // negative size fails the lower bound of 64.
            auto x = value.find('x');
            auto w = x == std::string::npos ? std::nullopt
                                            : number(std::string_view(value).substr(0, x));
            auto h = x == std::string::npos ? std::nullopt
                                            : number(std::string_view(value).substr(x + 1));
            if (!w || !h || *w < 64 || *h < 64 || *w > kMaxScreen || *h > kMaxScreen)
                return bad("--screen takes WIDTHxHEIGHT, each 64 to 4096: '" + value + "'");
            c.options.screen_width = *w;
            c.options.window = true;
            c.options.screen_height = *h;
        } else if (name == "--scale") {
            auto n = number(value);
            if (!n || *n < 1 || *n > kMaxScale) return bad("--scale takes 1 to 8: '" + value + "'");
            c.options.scale = *n;
        } else if (name == "--root") {
            if (value.empty()) return bad("--root needs a directory");
            c.options.root = value;
        } else if (name == "--session") {
            if (!control::valid_session_name(value)) return bad("bad session name '" + value + "'");
            c.options.name = value;
            c.session = value;
        } else if (name == "--clock") {
            // Accepting "real" lets a later word undo an earlier "virtual", for instance one from
            // a program's defaults.
            if (value != "virtual" && value != "real")
                return bad("--clock takes 'virtual' or 'real': '" + value + "'");
            c.options.virtual_clock = value == "virtual";
        } else if (name == "--date") {
            if (!valid_date(value)) return bad("--date takes a date YYYY-MM-DD: '" + value + "'");
            c.options.date = value;
        } else {
            // Reached by the '=' spelling alone, since names given without it have already been
            // checked against the list above; "--headless=1" ends here too.
            return bad("unknown option '" + name + "'");
        }
    }
    return true;
}

}  // namespace

Command parse(std::span<const std::string> args) {
    Command c;
    if (args.empty()) return error("missing command; try 'w16 --help'");
    const std::string& first = args[0];
    if (first == "--help" || first == "-h" || first == "help") {
        c.kind = Command::Kind::help;
        return c;
    }
    if (first == "--version") {
        c.kind = Command::Kind::version;
        return c;
    }
    if (first == "ctl") {
        c.kind = Command::Kind::ctl;
        size_t i = 1;
        // Options count as ctl's own only before the command word. The first other word stops the
        // loop, so the "--shift" of "ctl click 5 5 --shift" stays in c.words for the command to
        // read.
        for (; i < args.size(); ++i) {
            std::string_view a = args[i];
            if (a == "--session" || a.starts_with("--session=")) {
                std::string v;
                if (a == "--session") {
                    if (i + 1 >= args.size()) return error("--session needs a name");
                    v = args[++i];
                } else {
                    // "--session=" is 10 characters long, so the name starts at index 10;
                    // "--timeout=" below has the same length.
                    v = std::string(a.substr(10));
                }
                if (!control::valid_session_name(v)) return error("bad session name '" + v + "'");
                c.session = v;
                continue;
            }
            if (a == "--timeout" || a.starts_with("--timeout=")) {
                std::string v;
                if (a == "--timeout") {
                    if (i + 1 >= args.size()) return error("--timeout needs a number of seconds");
                    v = args[++i];
                } else {
                    v = std::string(a.substr(10));
                }
                int n = 0;
                auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
                if (ec != std::errc() || end != v.data() + v.size() || n < 1 || n > 86400)
                    return error("bad --timeout '" + v + "' (whole seconds, 1 to 86400)");
                c.timeout_seconds = n;
                continue;
            }
            break;
        }
        if (i >= args.size()) return error("ctl: missing command; try 'w16 --help'");
        c.words.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
        return c;
    }
    if (first != "run") return error("unknown command '" + first + "'; try 'w16 --help'");
    c.kind = Command::Kind::run;
    size_t i = 1;
    if (!parse_session_options(args, i, c) || c.kind == Command::Kind::help) return c;
    // What is left is taken as program names, dashes or not: after the first name or "--" no word
    // is read as an option. An empty list is accepted.
    for (; i < args.size(); ++i) c.programs.push_back(args[i]);
    return c;
}

Command parse_program(std::span<const std::string> args, const ProgramCommand& program) {
    Command c;
    c.kind = Command::Kind::launch;
    // The defaults go in front and later values overwrite earlier ones, so with a default of
    // "--scale 2" the user's "--scale 1" gives 1.
    std::vector<std::string> all = program.defaults;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Help and version are looked for before the session options are parsed, so they answer
        // even when an earlier session option is wrong.
        if (a == "--help" || a == "-h") {
            c.kind = Command::Kind::help;
            return c;
        }
        if (a == "--version") {
            c.kind = Command::Kind::version;
            return c;
        }
        if (a == "--autostart" || a.starts_with("--autostart=")) {
            if (!program.autostart) return error("unknown option '--autostart'");
            // "--autostart" has 11 characters. A longer word carries its value after the '=', from
            // index 12; otherwise the next word is the value, and if there is none the empty
            // string fails the on/off test.
            std::string v = a.size() > 11 ? a.substr(12) : (i + 1 < args.size() ? args[++i] : "");
            if (v != "on" && v != "off") return error("--autostart takes 'on' or 'off'");
            if (args.size() != (a.size() > 11 ? 1u : 2u))
                return error("--autostart goes alone: " + program.name + " --autostart on|off");
            c.kind = Command::Kind::autostart;
            c.autostart = v == "on";
            return c;
        }
        all.push_back(a);
    }
    size_t i = 0;
    if (!parse_session_options(all, i, c)) return c;
    // The program is fixed by the command itself, so a word left over cannot be a program name and
    // is refused.
    if (i < all.size()) return error("unexpected argument '" + all[i] + "'");
    c.programs.push_back(program.module);
    return c;
}

}  // namespace w16::cli
