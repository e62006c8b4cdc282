/*
 * Turns a resource script and the files it includes into one list of tokens, with comments
 * removed, conditionals decided and macros expanded, and evaluates integer expressions over such
 * tokens. run hands the script to process_file, which builds logical lines, gives most directives
 * to directive, sends other text through tokenize and expand into out_, and calls itself for an
 * include. Macros, file names and the code page are shared by the nested calls, so the order of
 * reading matters. ExprParser serves eval_if, and in a second mode takes a narrower grammar for
 * script values. Errors are thrown through fail.
 */
#include "pp.h"

#include <algorithm>
#include <cctype>

namespace rc {

namespace {

// These bounds make a file that includes itself, or macros that multiply one another, end in an
// error message before the stack or the memory runs out.
constexpr int kMaxIncludeDepth = 32;
constexpr std::size_t kMaxExpandedTokens = 1'000'000;
constexpr int kMaxExpandDepth = 200;

// Tells whether c opens a two-byte character of code page 932. The second byte can have the value
// of a backslash, as in 0x83 0x5C, so the scanners take both bytes at once; otherwise they would
// see an escape or a line continuation inside a character.
bool is_lead_932(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}
// The parameter is unsigned because isalpha must not be given a negative value, which a plain char
// above 0x7F can be.
bool ident_start(unsigned char c) {
    return std::isalpha(c) || c == '_';
}
bool ident_char(unsigned char c) {
    return std::isalnum(c) || c == '_';
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Decides whether an included file adds text to the script or just its directives. Case does not
// matter, and a dot in a directory name is no extension: v1.2/ids is not a script file.
bool is_script_file(const std::string& path) {
    auto dot = path.find_last_of('.');
    auto slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    std::string ext = lower(path.substr(dot));
    return ext == ".rc" || ext == ".rc2" || ext == ".dlg";
}

// A bare file name gives ".", so the result can be joined with "/" and another name.
std::string dir_of(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Parses a pp-number; false when it is not an integer (a float, a bad digit).
bool parse_number(const std::string& s, std::int64_t& value) {
    // Drops the suffixes l and u in any case and number, so 10UL is read as 10.
    std::size_t end = s.size();
    while (end > 0 &&
           (s[end - 1] == 'l' || s[end - 1] == 'L' || s[end - 1] == 'u' || s[end - 1] == 'U'))
        --end;
    std::string digits = s.substr(0, end);
    int base = 10;
    std::size_t i = 0;
    // 0x1F is base 16 and 017 is base 8, giving 15. A single 0 stays decimal, since the octal form
    // needs a digit after it.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        i = 2;
    } else if (digits.size() > 1 && digits[0] == '0') {
        base = 8;
        i = 1;
    }
    if (i >= digits.size()) return false;
    std::uint64_t v = 0;
    for (; i < digits.size(); ++i) {
        int d;
        unsigned char c = static_cast<unsigned char>(digits[i]);
        if (std::isdigit(c))
            d = c - '0';
        else if (std::isxdigit(c))
            d = std::tolower(c) - 'a' + 10;
        else
            return false;
        // Refuses 08, whose 8 is a decimal digit but not an octal one.
        if (d >= base) return false;
        // Unsigned arithmetic wraps without an error when there are too many digits;
        // 0xFFFFFFFFFFFFFFFF ends up as -1.
        v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    }
    value = static_cast<std::int64_t>(v);
    return true;
}

Token number_token(std::int64_t v, Loc loc) {
    Token t;
    t.kind = Tok::Number;
    t.value = v;
    t.text = std::to_string(v);
    t.loc = loc;
    return t;
}

const char* const kPuncts[] = {"||", "&&", "==", "!=", "<=", ">=", "<<", ">>", "##"};

}  // namespace

// loc.file is an index into names_. An index outside the list gives <input>, so a message can be
// formed for any location.
std::string Preprocessor::where(Loc loc) const {
    std::string file = loc.file >= 0 && loc.file < static_cast<int>(names_.size())
                           ? names_[loc.file]
                           : std::string("<input>");
    return file + ":" + std::to_string(loc.line);
}

// Always throws, and callers count on that: they go on after a check as if it had held. A newline
// in the message comes out as \x0a, while bytes from 0x80 up pass unchanged.
void Preprocessor::fail(Loc loc, const std::string& message) const {
    // One line whatever the script held: control characters of quoted text are spelled out.
    std::string line;
    for (unsigned char c : message) {
        if (c < 0x20 || c == 0x7F) {
            static const char* hex = "0123456789abcdef";
            line += "\\x";
            line += hex[c >> 4];
            line += hex[c & 15];
        } else {
            line += static_cast<char>(c);
        }
    }
    throw CompileError{where(loc) + ": " + line};
}

void Preprocessor::run(const std::string& path) {
    // Defined as 1 before any line is read, so that headers can test for it with #ifdef or #if.
    macros_["RC_INVOKED"] = Macro{false, {}, {number_token(1, {})}};
    auto text = files_.read(path);
    if (!text) throw CompileError{path + ": cannot open the resource script"};
    process_file(path, *text, false, 0);
    // The list always ends in an End token. It takes the location of the last real token, so an
    // error at the end of the script points near the last text read.
    Token end;
    end.kind = Tok::End;
    end.loc = {0, 0};
    if (!out_.empty()) end.loc = out_.back().loc;
    out_.push_back(end);
}

// Reads one file and appends its tokens to out_. With header set, lines that are not directives
// are dropped, so a C++ header can supply macros without its declarations reaching the script.
// depth is 0 for the script itself and grows by one with each include.
void Preprocessor::process_file(const std::string& path, const std::string& text, bool header,
                                int depth) {
    // Names are only ever appended, so an index stored in a Loc stays valid. A file included twice
    // gets two entries.
    int fidx = static_cast<int>(names_.size());
    names_.push_back(path);
    // Local to the call, so an #if must be closed in the file that opened it.
    std::vector<Cond> conds;
    auto active = [&] { return conds.empty() || conds.back().active; };

    std::string logical;
    int logical_line = 0;
    bool in_comment = false;
    int comment_line = 0;
    std::size_t p = 0;
    int line = 0;
    // The second condition gives one more round, with an empty line, when the text ends in a
    // newline but a joined line is still waiting to be handled.
    while (p < text.size() || (p == text.size() && !logical.empty())) {
        std::size_t nl = text.find('\n', p);
        std::string phys = text.substr(p, nl == std::string::npos ? std::string::npos : nl - p);
        // Going one past the end marks that the last line had no newline; more below depends on
        // it.
        p = nl == std::string::npos ? text.size() + 1 : nl + 1;
        ++line;
        if (!phys.empty() && phys.back() == '\r') phys.pop_back();
        // A joined line is reported under the number of its first physical line.
        if (logical.empty() && !in_comment) logical_line = line;
        bool dbcs = code_page_ == 932;
        // Strip comments; strings and character literals hide comment marks.
        char quote = 0;
        bool continued = false;
        for (std::size_t i = 0; i < phys.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(phys[i]);
            if (in_comment) {
                if (c == '*' && i + 1 < phys.size() && phys[i + 1] == '/') {
                    in_comment = false;
                    logical += ' ';
                    ++i;
                }
                continue;
            }
            // Must come before the tests for quotes and backslashes, since the second byte may
            // look like either kind of mark.
            if (dbcs && is_lead_932(c) && i + 1 < phys.size()) {
                logical += phys[i];
                logical += phys[i + 1];
                ++i;
                continue;
            }
            if (quote) {
                logical += phys[i];
                if (c == '\\') {
                    if (i + 1 == phys.size()) {
                        continued = true;  // a backslash ends the line inside a literal
                        logical.pop_back();
                        break;
                    }
                    // The character after a backslash is copied without being looked at, so \"
                    // does not end the literal. A doubled quote closes and reopens it at once,
                    // which hides comment marks just as well.
                    logical += phys[++i];
                } else if (c == static_cast<unsigned char>(quote)) {
                    quote = 0;
                }
                continue;
            }
            if (c == '"' || c == '\'') {
                quote = static_cast<char>(c);
                logical += phys[i];
            } else if (c == '/' && i + 1 < phys.size() && phys[i + 1] == '/') {
                break;
            } else if (c == '/' && i + 1 < phys.size() && phys[i + 1] == '*') {
                in_comment = true;
                comment_line = line;
                ++i;
            } else if (c == '\\' && i + 1 == phys.size()) {
                continued = true;
            } else {
                logical += phys[i];
            }
        }
        // On the last line there is nothing left to join, so it is handled even if it ends in a
        // backslash.
        bool more = p <= text.size();
        if ((continued || in_comment) && more) {
            if (in_comment) logical += ' ';
            continue;
        }
        Loc loc{fidx, logical_line};
        std::string l = logical;
        logical.clear();
        std::size_t s = l.find_first_not_of(" \t\f\v");
        if (s == std::string::npos) continue;
        if (l[s] == '#') {
            // The directive's name decides whether an inactive region looks at it at all.
            std::size_t n = l.find_first_not_of(" \t", s + 1);
            std::size_t e = n;
            while (e < l.size() && ident_char(static_cast<unsigned char>(l[e]))) ++e;
            std::string name = n == std::string::npos ? std::string() : l.substr(n, e - n);
            bool cond_dir = name == "if" || name == "ifdef" || name == "ifndef" || name == "elif" ||
                            name == "else" || name == "endif";
            // In a skipped region only the conditionals are looked at, to keep the nesting right.
            // Text there need not be valid, and an unknown directive is no error.
            if (!active() && !cond_dir) continue;
            if (name == "include") {
                if (depth >= kMaxIncludeDepth) fail(loc, "#include nested too deeply");
                // The name is taken from the raw line, so macros in it are not expanded and a
                // backslash is a path separator, not an escape.
                std::size_t q = l.find_first_not_of(" \t", e);
                char open = q == std::string::npos ? 0 : l[q];
                char close = open == '"' ? '"' : open == '<' ? '>' : 0;
                std::size_t qe = close ? l.find(close, q + 1) : std::string::npos;
                if (qe == std::string::npos)
                    fail(loc, "expected a file name in quotes or <> after #include");
                std::string file = l.substr(q + 1, qe - q - 1);
                std::replace(file.begin(), file.end(), '\\', '/');
                std::string found;
                auto content = find_include(file, open == '"', path, found);
                if (!content) {
                    // A C++ header of ids may include the standard library; its directives
                    // are of no use to a script.
                    if (header && open == '<') continue;
                    fail(loc, "cannot open include file \"" + file + "\"");
                }
                if (once_.count(found)) continue;
                int saved_cp = code_page_;
                // Whether the new file is a header depends on its own extension, not on the file
                // that includes it.
                process_file(found, *content, !is_script_file(found), depth + 1);
                code_page_ = saved_cp;
                continue;
            }
            if (name == "error") fail(loc, "#error" + l.substr(e));
            if (name == "pragma") {
                std::vector<Token> toks = tokenize(l.substr(e), loc, false);
                if (!toks.empty() && toks[0].kind == Tok::Ident && toks[0].text == "once") {
                    once_.insert(path);
                } else if (!toks.empty() && toks[0].kind == Tok::Ident &&
                           toks[0].text == "code_page") {
                    if (toks.size() != 4 || toks[1].text != "(" || toks[3].text != ")" ||
                        (toks[2].kind != Tok::Number && toks[2].text != "DEFAULT"))
                        fail(loc, "expected code_page(number)");
                    // Takes effect from the next line on, for comment stripping as well as for
                    // tokenize.
                    code_page_ =
                        toks[2].kind == Tok::Number ? static_cast<int>(toks[2].value) : 1252;
                }
                continue;  // other pragmas are for the C compiler
            }
            std::vector<Token> toks = tokenize(l.substr(s + 1), loc, true);
            directive(toks, header, depth, conds, path, loc);
            continue;
        }
        // This test comes before tokenize, so skipped lines and the C++ code of a header cannot
        // cause token errors.
        if (!active() || header) continue;
        std::vector<Token> toks = tokenize(l, loc, true);
        // Starts empty for each logical line. Lines are expanded one at a time, so the arguments
        // of a macro must end on the logical line where they begin.
        std::set<std::string> disabled;
        std::vector<Token> ex = expand(toks, disabled, 0);
        out_.insert(out_.end(), ex.begin(), ex.end());
    }
    // Tested before the conditionals, because an open comment also swallows any #endif behind it
    // and is then the real cause.
    if (in_comment) fail({fidx, comment_line}, "comment not closed at the end of the file");
    if (!conds.empty()) fail({fidx, line}, "expected #endif before the end of the file");
}

// Handles the conditionals and the macro definitions; toks starts with the directive's name.
// process_file calls it in skipped regions too, but just for conditionals, so #define and #undef
// need no test of active.
void Preprocessor::directive(std::vector<Token>& toks, bool, int, std::vector<Cond>& conds,
                             const std::string&, Loc loc) {
    if (toks.empty()) return;  // the null directive
    std::string name = toks[0].text;
    bool active = conds.empty() || conds.back().active;
    auto ident_arg = [&](const char* what) {
        if (toks.size() < 2 || toks[1].kind != Tok::Ident)
            fail(loc, std::string("expected a name after #") + what);
        return toks[1].text;
    };
    if (name == "ifdef" || name == "ifndef") {
        bool v = false;
        // The name is demanded only where the region is active. Otherwise v does not matter, since
        // active masks it in the entry pushed below.
        if (active) v = macros_.count(ident_arg(name.c_str())) > 0;
        if (name == "ifndef") v = !v;
        // The new entry starts as taken if its branch is active. It also remembers whether the
        // region around it was active, so that a later #else cannot switch on text inside a
        // skipped block.
        conds.push_back({active && v, active && v, active, false});
    } else if (name == "if") {
        // The && keeps a condition in a skipped region from being evaluated, so unknown syntax or
        // a division by zero there is no error.
        bool v = active && eval_if({toks.begin() + 1, toks.end()}, loc) != 0;
        conds.push_back({v, v, active, false});
    } else if (name == "elif") {
        if (conds.empty() || conds.back().seen_else) fail(loc, "#elif without #if");
        Cond& c = conds.back();
        // Once a branch has been taken the later conditions are not evaluated. With #if 1, #elif
        // 1, #else just the first part is read.
        bool v = c.parent_active && !c.taken && eval_if({toks.begin() + 1, toks.end()}, loc);
        c.active = v;
        c.taken = c.taken || v;
    } else if (name == "else") {
        if (conds.empty() || conds.back().seen_else) fail(loc, "#else without #if");
        Cond& c = conds.back();
        // Runs only if no earlier branch did. seen_else then makes a second #else or a following
        // #elif an error.
        c.active = c.parent_active && !c.taken;
        c.taken = true;
        c.seen_else = true;
    } else if (name == "endif") {
        if (conds.empty()) fail(loc, "#endif without #if");
        conds.pop_back();
    } else if (name == "define") {
        std::string mname = ident_arg("define");
        Macro m;
        std::size_t i = 2;
        // A '(' right after the name, without a space, makes a function-like macro.
        if (i < toks.size() && toks[i].text == "(" && toks[i].kind == Tok::Punct &&
            !toks[i].space_before) {
            // #define F(x) x has the parameter x, while #define F (x) is a plain macro with the
            // body (x).
            m.function_like = true;
            ++i;
            while (i < toks.size() && toks[i].text != ")") {
                if (toks[i].kind == Tok::Ident || toks[i].text == "...")
                    m.params.push_back(toks[i].text);
                else if (toks[i].text != ",")
                    fail(loc, "expected a parameter name in #define " + mname);
                ++i;
            }
            if (i == toks.size()) fail(loc, "expected ')' in #define " + mname);
            ++i;
        }
        // i is 2 for a plain macro and stands behind the ')' for the other kind. A define with no
        // body gives an empty list, so the name expands to nothing.
        m.body.assign(toks.begin() + static_cast<long>(i), toks.end());
        // A second definition replaces the first without a message.
        macros_[mname] = std::move(m);
    } else if (name == "undef") {
        macros_.erase(ident_arg("undef"));
    } else if (name == "line" || name == "warning" || name == "ident") {
        // nothing for a resource script
    } else {
        fail(loc, "unknown directive #" + name);
    }
}

// Splits one logical line, whose comments are already gone, into tokens. Strings are stored
// decoded and without their quotes. With strict unset, an unknown escape is kept as written and an
// unclosed string ends the list without an error, its own token left out.
std::vector<Token> Preprocessor::tokenize(const std::string& l, Loc loc, bool strict) {
    std::vector<Token> out;
    bool dbcs = code_page_ == 932;
    bool space = false;
    std::size_t i = 0;
    while (i < l.size()) {
        unsigned char c = static_cast<unsigned char>(l[i]);
        if (std::isspace(c)) {
            space = true;
            ++i;
            continue;
        }
        Token t;
        t.loc = loc;
        // Needed by #define, which tells F(x) from F (x) by this flag.
        t.space_before = space;
        space = false;
        if (ident_start(c)) {
            std::size_t e = i;
            while (e < l.size() && ident_char(static_cast<unsigned char>(l[e]))) ++e;
            t.kind = Tok::Ident;
            t.text = l.substr(i, e - i);
            i = e;
        } else if (std::isdigit(c)) {
            std::size_t e = i;
            while (e < l.size() && (ident_char(static_cast<unsigned char>(l[e])) || l[e] == '.'))
                ++e;
            t.text = l.substr(i, e - i);
            // A run such as 1.5 or 08 becomes a Punct token with its full text. The error comes
            // later, and only if a number is needed in that place.
            t.kind = parse_number(t.text, t.value) ? Tok::Number : Tok::Punct;
            i = e;
        } else if (c == '"') {
            t.kind = Tok::String;
            ++i;
            bool closed = false;
            while (i < l.size()) {
                unsigned char d = static_cast<unsigned char>(l[i]);
                if (dbcs && is_lead_932(d) && i + 1 < l.size()) {
                    t.text += l[i];
                    t.text += l[i + 1];
                    i += 2;
                } else if (d == '"') {
                    if (i + 1 < l.size() && l[i + 1] == '"') {  // "" is one quote
                        t.text += '"';
                        i += 2;
                    } else {
                        ++i;
                        closed = true;
                        break;
                    }
                } else if (d == '\\' && i + 1 < l.size()) {
                    char e = l[i + 1];
                    i += 2;
                    switch (e) {
                        case 'n':
                            t.text += '\n';
                            break;
                        case 't':
                            t.text += '\t';
                            break;
                        case 'r':
                            t.text += '\r';
                            break;
                        case 'a':
                            t.text += '\x08';
                            break;  // right-aligns the rest of a menu item
                        case '\\':
                            t.text += '\\';
                            break;
                        case '"':
                            t.text += '"';
                            break;
                        case 'x':
                        case 'X': {
                            // Takes at most two digits, so \x41B is the character 0x41 followed by
                            // the letter B.
                            int v = 0, n = 0;
                            while (n < 2 && i < l.size() &&
                                   std::isxdigit(static_cast<unsigned char>(l[i]))) {
                                unsigned char h = static_cast<unsigned char>(l[i++]);
                                v = v * 16 +
                                    (std::isdigit(h) ? h - '0' : std::tolower(h) - 'a' + 10);
                                ++n;
                            }
                            if (n == 0) fail(loc, "expected hexadecimal digits after \\x");
                            t.text += static_cast<char>(v);
                            break;
                        }
                        default:
                            // Takes at most three octal digits: \101 is 65, and \777 is 511, cut
                            // to 255 by the mask.
                            if (e >= '0' && e <= '7') {
                                int v = e - '0', n = 1;
                                while (n < 3 && i < l.size() && l[i] >= '0' && l[i] <= '7') {
                                    v = v * 8 + (l[i++] - '0');
                                    ++n;
                                }
                                t.text += static_cast<char>(v & 0xFF);
                            } else if (strict) {
                                fail(loc, std::string("unknown escape \\") + e + " in a string");
                            } else {
                                t.text += '\\';
                                t.text += e;
                            }
                    }
                } else {
                    t.text += l[i++];
                }
            }
            if (!closed) {
                if (strict) fail(loc, "expected '\"' to close the string");
                break;
            }
        } else if (c == '\'') {
            // A character constant, for #if.
            std::size_t e = l.find('\'', i + 1);
            // Accepts exactly one byte between the quotes, so 'A' is 65. An empty or longer
            // constant leaves a lone quote as a Punct token.
            if (e == i + 2) {
                t.kind = Tok::Number;
                t.value = static_cast<unsigned char>(l[i + 1]);
                t.text = l.substr(i, 3);
                i = e + 1;
            } else {
                t.kind = Tok::Punct;
                t.text = "'";
                ++i;
            }
        } else {
            t.kind = Tok::Punct;
            t.text = std::string(1, static_cast<char>(c));
            if (dbcs && is_lead_932(c) && i + 1 < l.size()) t.text += l[i + 1];
            for (const char* p : kPuncts) {
                // Each entry of kPuncts has two characters, so a match replaces the single
                // character: << is one token, not two.
                if (l.compare(i, 2, p) == 0) t.text = p;
            }
            if (l.compare(i, 3, "...") == 0) t.text = "...";
            // Moves on by the length of the text chosen above, which is 2 for a pair of code page
            // 932 bytes, so the second byte is not scanned again.
            i += t.text.size();
        }
        out.push_back(std::move(t));
    }
    return out;
}

// Replaces the macros in a token list and returns the result, calling itself on arguments and on
// each replaced body. disabled holds the names being replaced further up the calls, which is what
// stops recursion: with #define A A + 1, the inner A is left as a name.
std::vector<Token> Preprocessor::expand(const std::vector<Token>& in,
                                        std::set<std::string>& disabled, int depth) {
    if (depth > kMaxExpandDepth) fail(in.empty() ? Loc{} : in[0].loc, "macros nested too deeply");
    std::vector<Token> out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const Token& t = in[i];
        auto it = t.kind == Tok::Ident ? macros_.find(t.text) : macros_.end();
        if (it == macros_.end() || disabled.count(t.text)) {
            out.push_back(t);
            continue;
        }
        const Macro& m = it->second;
        std::vector<Token> body;
        if (!m.function_like) {
            body = m.body;
        } else {
            // The name of a function-like macro without a '(' behind it is an ordinary name.
            if (i + 1 >= in.size() || in[i + 1].text != "(" || in[i + 1].kind != Tok::Punct) {
                out.push_back(t);
                continue;
            }
            // Starts with one empty argument, and each comma outside inner parentheses opens
            // another: F((1,2),3) has two arguments.
            std::vector<std::vector<Token>> args(1);
            std::size_t j = i + 2;
            int level = 0;
            for (; j < in.size(); ++j) {
                const Token& a = in[j];
                if (a.kind == Tok::Punct && a.text == "(") ++level;
                if (a.kind == Tok::Punct && a.text == ")") {
                    if (level == 0) break;
                    --level;
                }
                if (a.kind == Tok::Punct && a.text == "," && level == 0)
                    args.emplace_back();
                else
                    args.back().push_back(a);
            }
            if (j >= in.size()) fail(t.loc, "expected ')' after the arguments of " + t.text);
            // F() is read as one empty argument. That fits a macro with one parameter, while one
            // without parameters needs the list emptied to pass the count below.
            if (args.size() == 1 && args[0].empty() && m.params.empty()) args.clear();
            if (args.size() != m.params.size())
                fail(t.loc, "macro " + t.text + " takes " + std::to_string(m.params.size()) +
                                " arguments, not " + std::to_string(args.size()));
            for (const Token& b : m.body) {
                auto p = std::find(m.params.begin(), m.params.end(), b.text);
                if (b.kind == Tok::Ident && p != m.params.end()) {
                    // Arguments are expanded before they are put in, with the same disabled set,
                    // because the macro's own name is not added until the body is rescanned.
                    // F(F(1)) therefore expands both.
                    std::vector<Token> arg =
                        expand(args[p - m.params.begin()], disabled, depth + 1);
                    body.insert(body.end(), arg.begin(), arg.end());
                } else {
                    body.push_back(b);
                }
            }
            // Jumps to the closing ')', and the loop's ++i then steps over it.
            i = j;
        }
        // Errors in replaced text point to the place where the macro is used, not to its
        // definition.
        for (Token& b : body) b.loc = t.loc;
        if (!body.empty()) body[0].space_before = t.space_before;
        disabled.insert(t.text);
        std::vector<Token> ex = expand(body, disabled, depth + 1);
        // The name was not in the set when it was inserted, as checked at the top of the loop, so
        // this restores the caller's set exactly.
        disabled.erase(t.text);
        // Adds up over the whole run. A token that passes through nested macros is counted at each
        // level, so the total can exceed the number of tokens in out_.
        expanded_ += ex.size();
        if (expanded_ > kMaxExpandedTokens) fail(t.loc, "macro expansion too large");
        out.insert(out.end(), ex.begin(), ex.end());
    }
    return out;
}

// Computes the value of an #if or #elif condition. It works in three passes: defined is resolved,
// macros are expanded, and the rest is parsed as a C integer expression.
std::int64_t Preprocessor::eval_if(std::vector<Token> toks, Loc loc) {
    std::vector<Token> resolved;
    for (std::size_t i = 0; i < toks.size(); ++i) {
        if (toks[i].kind == Tok::Ident && toks[i].text == "defined") {
            std::size_t j = i + 1;
            bool paren = j < toks.size() && toks[j].text == "(";
            if (paren) ++j;
            if (j >= toks.size() || toks[j].kind != Tok::Ident)
                fail(loc, "expected a name after defined");
            // Must come before expand, which would replace the name: with #define X 5, defined(X)
            // would turn into defined(5).
            bool v = macros_.count(toks[j].text) > 0;
            if (paren) {
                if (j + 1 >= toks.size() || toks[j + 1].text != ")")
                    fail(loc, "expected ')' after defined(" + toks[j].text);
                ++j;
            }
            resolved.push_back(number_token(v ? 1 : 0, loc));
            i = j;
        } else {
            resolved.push_back(toks[i]);
        }
    }
    std::set<std::string> disabled;
    std::vector<Token> ex = expand(resolved, disabled, 0);
    if (ex.empty()) fail(loc, "expected an expression after #if");
    Token end;
    end.kind = Tok::End;
    end.loc = loc;
    // ExprParser needs a closing token, because peek stays on the last one however far the
    // position moves.
    ex.push_back(end);
    std::size_t pos = 0;
    ExprParser parser(*this, ex, pos, true);
    std::int64_t v = parser.parse();
    // The parser stops at the first token it cannot use and leaves pos there, so 1 2 is refused
    // here.
    if (ex[pos].kind != Tok::End) fail(loc, "unexpected '" + ex[pos].text + "' in #if");
    return v;
}

// Returns the text of the first candidate that can be read and sets found to its path. found is
// left alone when there is none.
std::optional<std::string> Preprocessor::find_include(const std::string& name, bool quoted,
                                                      const std::string& from, std::string& found) {
    std::vector<std::string> dirs;
    // The directory of the including file goes first, and only for the quoted form; then come the
    // -I directories, then the system ones.
    if (quoted) dirs.push_back(dir_of(from));
    dirs.insert(dirs.end(), options_.include_dirs.begin(), options_.include_dirs.end());
    dirs.insert(dirs.end(), options_.system_dirs.begin(), options_.system_dirs.end());
    // An absolute name is tried as it stands, without any search directory.
    if (!name.empty() && name[0] == '/') dirs = {""};
    for (const std::string& d : dirs) {
        std::string path = d.empty() ? name : d + "/" + name;
        if (auto text = files_.read(path)) {
            found = path;
            return text;
        }
    }
    return std::nullopt;
}

// Finds a file named in the script text by the rules of a quoted #include, starting in the
// directory of the file that holds loc.
std::optional<std::string> Preprocessor::read_beside(Loc loc, const std::string& name,
                                                     std::string& found) {
    std::string file = name;
    std::replace(file.begin(), file.end(), '\\', '/');
    // Without a file index the name is empty, and dir_of turns that into the current directory.
    std::string from = loc.file >= 0 ? names_[loc.file] : std::string();
    return find_include(file, true, from, found);
}

// ---- expressions ----

const Token& ExprParser::peek() const {
    // Stays on the last token past the end, so callers need no bounds check; the list must not be
    // empty.
    return t_[std::min(pos_, t_.size() - 1)];
}

bool ExprParser::is(const char* punct) const {
    return peek().kind == Tok::Punct && peek().text == punct;
}

std::int64_t ExprParser::parse() {
    // In a script value the loosest operator is |, level 2 of the table in binary. An #if
    // condition starts at ?: instead.
    return full_c_ ? cond() : binary(2);
}

std::int64_t ExprParser::parse_no_or() {
    // Starts at &, so a | is left unread for the caller.
    return binary(4);
}

// Calling cond again for the part after ':' groups to the right, so 0 ? 1 : 0 ? 2 : 3 is 3.
std::int64_t ExprParser::cond() {
    std::int64_t c = binary(0);
    if (!is("?")) return c;
    ++pos_;
    std::int64_t a = cond();
    if (!is(":")) pp_.fail(peek().loc, "expected ':' in a conditional expression");
    ++pos_;
    std::int64_t b = cond();
    return c ? a : b;
}

// Parses the operators of one level, loosest first, and asks the next level for each operand, so *
// binds tighter than +: 1 + 2 * 3 is 7. The loop groups to the left, so 10 - 4 - 3 gives 6 and
// then 3. Levels that a script value may not use are passed over.
std::int64_t ExprParser::binary(int level) {
    static const std::vector<std::vector<std::string>> kLevels = {{"||"},
                                                                  {"&&"},
                                                                  {"|"},
                                                                  {"^"},
                                                                  {"&"},
                                                                  {"==", "!="},
                                                                  {"<", ">", "<=", ">="},
                                                                  {"<<", ">>"},
                                                                  {"+", "-"},
                                                                  {"*", "/", "%"}};
    if (level >= static_cast<int>(kLevels.size())) return unary();
    // A script's values know only | & + - * /; the rest is for #if.
    bool allowed = full_c_ || level == 2 || level == 4 || level == 8 || level == 9;
    if (!allowed) return binary(level + 1);
    std::int64_t v = binary(level + 1);
    for (;;) {
        const Token& t = peek();
        if (t.kind != Tok::Punct) return v;
        const auto& ops = kLevels[level];
        if (std::find(ops.begin(), ops.end(), t.text) == ops.end()) return v;
        // % shares a level with * and /, so it needs its own test to stay out of script values.
        if (!full_c_ && t.text == "%") return v;
        std::string op = t.text;
        Loc loc = t.loc;
        ++pos_;
        std::int64_t r = binary(level + 1);
        // The unsigned copies let +, -, * and << wrap modulo 2^64, where signed overflow would be
        // undefined. The mask with 63 keeps a shift count in range, so a count of 65 shifts by 1.
        auto u = static_cast<std::uint64_t>(v), ur = static_cast<std::uint64_t>(r);
        if (op == "||")
            v = v || r;
        else if (op == "&&")
            v = v && r;
        else if (op == "|")
            v = static_cast<std::int64_t>(u | ur);
        else if (op == "^")
            v = static_cast<std::int64_t>(u ^ ur);
        else if (op == "&")
            v = static_cast<std::int64_t>(u & ur);
        else if (op == "==")
            v = v == r;
        else if (op == "!=")
            v = v != r;
        else if (op == "<")
            v = v < r;
        else if (op == ">")
            v = v > r;
        else if (op == "<=")
            v = v <= r;
        else if (op == ">=")
            v = v >= r;
        else if (op == "<<")
            v = static_cast<std::int64_t>(u << (ur & 63));
        else if (op == ">>")
            v = v >> (ur & 63);
        else if (op == "+")
            v = static_cast<std::int64_t>(u + ur);
        else if (op == "-")
            v = static_cast<std::int64_t>(u - ur);
        else if (op == "*")
            v = static_cast<std::int64_t>(u * ur);
        else {
            if (r == 0) pp_.fail(loc, "division by zero");
            if (r == -1)
                v = static_cast<std::int64_t>(0 - u);  // no overflow trap
            else
                v = op == "/" ? v / r : v % r;
        }
    }
}

// Signs and parentheses both come back through here, so this one counter bounds the recursion for
// - - 1 as well as for ((1)). It is lowered on return, so it measures nesting and not length.
std::int64_t ExprParser::unary() {
    if (++depth_ > 200) pp_.fail(peek().loc, "expression nested too deeply");
    std::int64_t v;
    if (is("-")) {
        ++pos_;
        v = static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(unary()));
    } else if (is("+")) {
        ++pos_;
        v = unary();
    } else if (is("~")) {
        ++pos_;
        v = ~unary();
    } else if (full_c_ && is("!")) {
        ++pos_;
        v = !unary();
    } else {
        v = primary();
    }
    --depth_;
    return v;
}

// Reads a number or a parenthesised expression, and in an #if also a bare name. Anything else ends
// in fail, which throws, so the function needs no return at its end.
std::int64_t ExprParser::primary() {
    const Token& t = peek();
    if (t.kind == Tok::Number) {
        ++pos_;
        return t.value;
    }
    if (is("(")) {
        ++pos_;
        std::int64_t v = full_c_ ? cond() : binary(2);
        if (!is(")")) pp_.fail(peek().loc, "expected ')'");
        ++pos_;
        return v;
    }
    if (t.kind == Tok::Ident && full_c_) {  // an unknown name in #if counts as 0
        ++pos_;
        return 0;
    }
    // Macros are already replaced by now, so a name left in a script value has no definition.
    if (t.kind == Tok::Ident) pp_.fail(t.loc, "undefined symbol " + t.text);
    pp_.fail(t.loc,
             "expected a number, found " +
                 (t.kind == Tok::End ? std::string("the end of the script") : "'" + t.text + "'"));
}

}  // namespace rc
