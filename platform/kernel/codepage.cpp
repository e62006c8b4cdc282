// The code page of a session, as its options name it.
#include "kernel/text.h"
#include "core/session.h"

namespace w16 {

CodePage CodePage::of(const Session& session) {
    std::string name = fold_upper(session.options().code_page, CodePage{false});
    bool sjis = name == "CP932" || name == "932" || name == "SHIFT_JIS" || name == "SJIS" ||
                name == "SHIFT-JIS" || name == "MS932" || name == "WINDOWS-31J";
    return CodePage{sjis};
}

CodePage CodePage::current() {
    Session* s = current_session();
    return s ? of(*s) : CodePage{};
}

}  // namespace w16
