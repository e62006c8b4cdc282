// The preprocessor of resource scripts: #include, #define (object- and function-like), #undef,
// #if/#ifdef/#ifndef/#elif/#else/#endif, #pragma code_page, #error. Included headers (anything
// but .rc, .rc2 and .dlg files) contribute their directives only, so a C or C++ header of ids
// can be shared with the program.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "rc.h"

namespace rc {

struct Loc {
    int file = -1;  // index into Preprocessor::files()
    int line = 0;
};

enum class Tok { Ident, Number, String, Punct, End };

struct Token {
    Tok kind = Tok::End;
    std::string text;        // identifier, punctuator, the number's spelling, or the string's bytes
    std::int64_t value = 0;  // numbers
    bool space_before = false;
    Loc loc;
};

// A failure of the build input: "file:line: message".
struct CompileError {
    std::string message;
};

class Preprocessor {
  public:
    Preprocessor(FileSource& files, const Options& options) : files_(files), options_(options) {}

    // Runs the script; throws CompileError. The tokens of the script itself follow.
    void run(const std::string& path);
    const std::vector<Token>& tokens() const { return out_; }
    const std::vector<std::string>& files() const { return names_; }
    std::string where(Loc loc) const;
    [[noreturn]] void fail(Loc loc, const std::string& message) const;
    // Reads a file that the script names (an icon), relative to the script's directory first.
    std::optional<std::string> read_beside(Loc loc, const std::string& name, std::string& found);

  private:
    struct Macro {
        bool function_like = false;
        std::vector<std::string> params;
        std::vector<Token> body;
    };
    struct Cond {
        bool active;  // this branch is taken
        bool taken;   // some branch of this #if was taken
        bool parent_active;
        bool seen_else;
    };

    void process_file(const std::string& path, const std::string& text, bool header, int depth);
    void directive(std::vector<Token>& toks, bool header, int depth, std::vector<Cond>& conds,
                   const std::string& path, Loc loc);
    std::vector<Token> tokenize(const std::string& line, Loc loc, bool strict);
    std::vector<Token> expand(const std::vector<Token>& in, std::set<std::string>& disabled,
                              int depth);
    std::int64_t eval_if(std::vector<Token> toks, Loc loc);
    std::optional<std::string> find_include(const std::string& name, bool quoted,
                                            const std::string& from, std::string& found);

    FileSource& files_;
    const Options& options_;
    std::vector<std::string> names_;
    std::set<std::string> once_;
    std::map<std::string, Macro> macros_;
    std::vector<Token> out_;
    int code_page_ = 1252;
    std::size_t expanded_ = 0;
};

// C-style integer expressions over tokens, as #if reads them and as the script's values use
// them. The script form also knows NOT (clear bits), handled by the caller.
class ExprParser {
  public:
    ExprParser(const Preprocessor& pp, const std::vector<Token>& toks, std::size_t& pos,
               bool full_c)
        : pp_(pp), t_(toks), pos_(pos), full_c_(full_c) {}
    std::int64_t parse();        // a whole expression: conditional in C mode, or | chain
    std::int64_t parse_no_or();  // stops before a top-level '|' (style lists with NOT)

  private:
    const Token& peek() const;
    bool is(const char* punct) const;
    std::int64_t cond();
    std::int64_t binary(int level);
    std::int64_t unary();
    std::int64_t primary();

    const Preprocessor& pp_;
    const std::vector<Token>& t_;
    std::size_t& pos_;
    bool full_c_;
    int depth_ = 0;
};

}  // namespace rc
